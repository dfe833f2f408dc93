// Pelvane: turns one plain model file into the .bcm file the game loads.
//
//   pelvane <input>[;<texture width>;<texture height>] <output>
//
// Prints "<input> [<width>,<height>] = <1 loaded | 0 failed>" and then
// "<1 written | 0 not written>". Exits 0 when the file was written, else 1.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/model.h"

namespace {

G_Model PV_Model;  // released at exit

struct PV_Input {
  std::string name;
  int32_t texture_width = 128;
  int32_t texture_height = 256;
};

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One signed decimal integer at `pos`, after optional white space; false when
// there is none. Values beyond the 32-bit range saturate.
bool scan_int(std::string_view s, std::size_t& pos, int32_t& out) {
  std::size_t i = pos;
  while (i < s.size() && is_space(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  int64_t v = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > int64_t(INT32_MAX) + 1) v = int64_t(INT32_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  out = int32_t(v);
  pos = i;
  return true;
}

// The pattern "%[^;];%d;%d" with a name of any length: the scan stops at the
// first part that does not match, and every later part keeps its default.
PV_Input PV_SplitInput(std::string_view arg) {
  PV_Input in;
  std::size_t semi = arg.find(';');
  in.name = std::string(arg.substr(0, semi));
  if (in.name.empty() || semi == std::string_view::npos) return in;
  std::size_t pos = semi + 1;
  if (!scan_int(arg, pos, in.texture_width)) return in;
  if (pos >= arg.size() || arg[pos] != ';') return in;
  ++pos;
  scan_int(arg, pos, in.texture_height);
  return in;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 1;
  PV_Input in = PV_SplitInput(argv[1]);
  const char* output = argv[2];

  bool loaded = G_Model::LoadPlain(&PV_Model, in.name.c_str(), in.texture_width, in.texture_height, 1.0f);
  std::printf("%s [%d,%d] = %d\n", in.name.c_str(), in.texture_width, in.texture_height, loaded ? 1 : 0);
  bool written = loaded && G_Model::SaveBcm(&PV_Model, output, in.texture_width, in.texture_height);
  std::printf("%d\n", written ? 1 : 0);
  bool flushed = std::fflush(stdout) == 0;
  return written && flushed ? 0 : 1;
}
