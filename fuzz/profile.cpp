// The private-profile reader and writer on any bytes: an untouched file comes
// back byte for byte, values never exceed 255 characters, and a written value
// reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  PF_Profile p = pf_profile_parse(bytes);
  if (pf_profile_bytes(p) != bytes) std::abort();

  // Section and key names taken from the input itself.
  std::size_t cut = size / 3;
  std::string section(bytes.substr(0, std::min<std::size_t>(cut, 12)));
  std::string key(bytes.substr(cut, std::min<std::size_t>(cut, 12)));
  if (pf_profile_get(p, section, key, bytes).size() > PF_PROFILE_VALUE_MAX) std::abort();

  // A plain value written under plain names reads back, cut to 255.
  std::string value;
  for (char c : bytes)
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) value += c;
  pf_profile_set(p, "Fuzz Section", "Fuzz Key", value);
  if (pf_profile_get(p, "fuzz section", "FUZZ KEY", "") != value.substr(0, PF_PROFILE_VALUE_MAX))
    std::abort();
  // Whatever was written, the bytes parse back into the same lines.
  std::string written = pf_profile_bytes(p);
  if (pf_profile_bytes(pf_profile_parse(written)) != written) std::abort();
  return 0;
}
