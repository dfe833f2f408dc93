// Request texts of the resource sets: arbitrary bytes through every parser
// and every handler that only reads text. Nothing may crash, overrun a field
// or accept a field longer than its limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/entity_tables.h"
#include "game/resource_load.h"
#include "game/resource_sets.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text = text.c_str();  // a request text ends at its first zero byte
  int32_t value = 0;
  switch (data[0] % 8) {
    case 0: {
      RS_TextureRequest r;
      if (!RS_ParseTexture(text.c_str(), r)) {
        check(r.file.size() < RS_TEXTURE_FILE_MAX && r.mode.size() < RS_TEXTURE_MODE_MAX);
        check(r.palette.size() < RS_PALETTE_NAME_MAX && r.overlay1.size() < RS_PALETTE_NAME_MAX &&
              r.overlay2.size() < RS_PALETTE_NAME_MAX);
      }
      break;
    }
    case 1: {
      RS_ModelRequest r;
      if (!RS_ParseModel(text.c_str(), r)) check(r.file.size() < RS_MODEL_FILE_MAX);
      RS_IsBcmPath(r.file);
      break;
    }
    case 2: {
      RS_MP3Request r;
      if (!RS_ParseMP3(text.c_str(), r))
        check(r.file.size() < RS_MP3_FIELD_MAX && r.option.size() < RS_MP3_FIELD_MAX);
      break;
    }
    case 3: {
      RS_SoundRequest r;
      if (!RS_ParseSound(text.c_str(), r))
        check(r.file.size() < RS_SAMPLE_FILE_MAX && r.mode.size() < RS_SAMPLE_MODE_MAX);
      RS_SampleLoopKind(r.mode);
      break;
    }
    case 4:
      check(RS_Enum(text.c_str(), &value) == nullptr);
      check(RS_ID(text.c_str(), &value) == nullptr);
      break;
    case 5:
      if (RS_StringCount >= RS_MAX_STRINGS) RS_ResetState();
      RS_String(text.c_str(), &value);
      break;
    case 6:
      if (E_ClassCount >= E_MAX_CLASSES) E_ResetTables();
      check(RS_Class(text.data(), &value) == nullptr);
      break;
    default:
      if (E_StateCount >= E_MAX_STATES) E_ResetTables();
      check(RS_State(text.data(), &value) == nullptr);
      break;
  }
  return 0;
}
