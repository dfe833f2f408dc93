// Loading resource sets: the requests that load the game's media while the
// scripts compile ("texture", "2dimage"/"jpg"/"jpeg", "model", "mp3",
// "sound"/"sfx") and declare entity classes and states ("class"/"eclass",
// "state"/"estate"). Each loader reports on the start-up console.
//
// The compilation runs in the directory "scripts", so the resource folders
// are "..\pals\", "..\graf\", "..\models\", "..\mp3\" and "..\sfx\"; every
// path goes through the platform's path resolver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "script/space.h"

struct G_Texture;
struct G_2DImage;
struct G_Model;
class S_MP3;
class S_Sample;

const char* RS_Texture(const char* text, int32_t* value);
const char* RS_Image(const char* text, int32_t* value);
const char* RS_Model(const char* text, int32_t* value);
const char* RS_MP3(const char* text, int32_t* value);
const char* RS_Sound(const char* text, int32_t* value);
// The class and state requests upper-case the request text in place (the
// compiler hands every handler a writable copy of the literal).
const char* RS_Class(const char* text, int32_t* value);
const char* RS_State(const char* text, int32_t* value);

// The script handles of the objects the requests load. Scripts hold these
// values; host code turns them back into objects with find().
extern script::HandleTable<G_Texture> G_TextureHandles;
extern script::HandleTable<G_2DImage> G_ImageHandles;
extern script::HandleTable<G_Model> G_ModelHandles;
extern script::HandleTable<S_MP3> S_StreamHandles;
extern script::HandleTable<S_Sample> S_SampleHandles;

// Adds (or, with `replace`, overwrites the last) start-up console line,
// formatted into at most `size` characters with the terminator.
void RS_ConsoleLine(bool replace, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Field limits of the request texts, terminator included.
inline constexpr size_t RS_TEXTURE_FILE_MAX = 48;
inline constexpr size_t RS_PALETTE_NAME_MAX = 32;
inline constexpr size_t RS_TEXTURE_MODE_MAX = 180;
inline constexpr size_t RS_MODEL_FILE_MAX = 48;
inline constexpr size_t RS_MP3_FIELD_MAX = 80;
inline constexpr size_t RS_SAMPLE_FILE_MAX = 64;
inline constexpr size_t RS_SAMPLE_MODE_MAX = 32;
inline constexpr size_t RS_CONSOLE_LINE_MAX = 180;

// The refusal of a request whose field does not fit its limit.
inline constexpr const char* RS_FIELD_TOO_LONG = "request field too long";

// The request texts read into their fields. Reading stops at the first field
// that does not match; the fields after it keep their defaults. Each parser
// returns null, or RS_FIELD_TOO_LONG when a field exceeds its limit.
struct RS_TextureRequest {
  std::string file;
  int32_t rows = 1;
  int32_t cols = 1;
  std::string mode = "RGB";
  std::string palette = "main.pal";
  std::string overlay1;  // empty: none
  std::string overlay2;
};
struct RS_ModelRequest {
  std::string file;
  int32_t tex_w = 1;
  int32_t tex_h = 1;
  float scale = 1.0f;
};
struct RS_MP3Request {
  std::string file;
  std::string option;
};
struct RS_SoundRequest {
  std::string file;
  int32_t priority = 64;
  std::string mode = "normal";
};
const char* RS_ParseTexture(const char* text, RS_TextureRequest& out);
const char* RS_ParseModel(const char* text, RS_ModelRequest& out);
const char* RS_ParseMP3(const char* text, RS_MP3Request& out);
const char* RS_ParseSound(const char* text, RS_SoundRequest& out);

// The GL format of a texture mode ("RGB", "RGBA", "RGBI", any letter case);
// 0 for any other text.
uint32_t RS_TextureFormat(const std::string& mode);
// The loop kind of a sample mode: "loop" 1, "bidi" 2, anything else 0.
int32_t RS_SampleLoopKind(const std::string& mode);
// Whether a model path is read as a ".bcm" file (".bcm" or ".BCM" anywhere).
bool RS_IsBcmPath(const std::string& path);
