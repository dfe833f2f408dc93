/*
 * Turns the text of a script's resource request into a loaded object and a 32-bit value the script
 * can keep. Requests with several fields are split by a scanner with scanf-like rules; then the
 * object is created, hung under the engine root or the sound engine, and entered in the handle
 * table of its type. Classes and states are instead looked up by upper-cased name and returned as
 * script addresses. Each request function returns null on success or a message saying why it was
 * refused, and the loaders report progress on the console.
 */
#include "game/resource_load.h"

#include <GL/gl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "engine/console.h"
#include "engine/model_holder.h"
#include "engine/picture.h"
#include "engine/sound.h"
#include "engine/texture.h"
#include "engine/tree.h"
#include "game/entity_tables.h"
#include "game/natives.h"
#include "game/resource_sets.h"
#include "platform/paths.h"
#include "script/space.h"

script::HandleTable<G_Texture> G_TextureHandles(script::TAG_TEXTURE);
script::HandleTable<G_2DImage> G_ImageHandles(script::TAG_IMAGE);
script::HandleTable<G_Model> G_ModelHandles(script::TAG_MODEL);
script::HandleTable<S_MP3> S_StreamHandles(script::TAG_STREAM);
script::HandleTable<S_Sample> S_SampleHandles(script::TAG_SAMPLE);

// ------------------------------------------------------------ request fields

namespace {

// Reads a request text the way a formatted scan reads it with the patterns
// of the requests: once a directive fails, every later one fails too.
struct FieldScan {
  // The read position; it moves past what has matched and stays put when a set, word or literal
  // fails.
  const char* p;
  bool ok = true;
  // Set apart from ok because an over-long field refuses the request, while a plain mismatch
  // merely ends the scan.
  bool too_long = false;

  // "%[^;]": one or more characters up to the next ';' (blanks kept).
  bool set(std::string& out, size_t limit) {
    if (!ok) return false;
    size_t n = std::strcspn(p, ";");
    if (n == 0) return ok = false;
    // The limit counts a terminating zero, as a char buffer would: with a limit of 64, 63
    // characters pass and 64 are refused.
    if (n >= limit) {
      too_long = true;
      return ok = false;
    }
    out.assign(p, n);
    p += n;
    return true;
  }
  // "%s": blanks skipped, then one or more non-blank characters.
  bool word(std::string& out, size_t limit) {
    if (!ok) return false;
    // Unlike set, which keeps leading blanks as part of the field.
    blanks();
    size_t n = 0;
    while (p[n] && !is_blank(p[n])) ++n;
    if (n == 0) return ok = false;
    if (n >= limit) {
      too_long = true;
      return ok = false;
    }
    out.assign(p, n);
    p += n;
    return true;
  }
  // A literal character of the pattern.
  bool lit(char c) {
    if (!ok) return false;
    if (*p != c) return ok = false;
    ++p;
    return true;
  }
  // A blank of the pattern: any number of blanks, none included.
  void blanks() {
    if (!ok) return;
    while (is_blank(*p)) ++p;
  }
  // "; " of the pattern: the separator and the blanks after it.
  bool sep() {
    if (!lit(';')) return false;
    blanks();
    return true;
  }
  // "%d".
  bool num(int32_t& out) {
    if (!ok) return false;
    // Scanned into a local so that a failed directive leaves the caller's value as it was.
    int32_t v;
    if (!RS_ScanInt(p, v)) return ok = false;
    out = v;
    return true;
  }
  // "%f".
  bool real(float& out) {
    if (!ok) return false;
    blanks();
    char* end = nullptr;
    float v = std::strtof(p, &end);
    // strtof leaves end at the start when it converts nothing, which is how a missing number is
    // told from a real 0.
    if (end == p) return ok = false;
    out = v;
    p = end;
    return true;
  }
  // A request that stops matching early still gives null here; the fields it did not reach keep
  // the values the caller's struct had.
  const char* result() const { return too_long ? RS_FIELD_TOO_LONG : nullptr; }

  // The range from tab to carriage return also takes in newline, vertical tab and form feed, the
  // same set as isspace in the C locale.
  static bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
};

}  // namespace

// For "a.tga; 2; 4; RGB; p.pal" the scan fills file, rows 2, cols 4, mode and palette, then fails
// at the missing separator. Both overlays stay untouched and the result is null. An empty field
// also stops the scan, so overlay2 cannot be given with overlay1 left empty.
const char* RS_ParseTexture(const char* text, RS_TextureRequest& out) {
  // "%[^;]; %d; %d; %[^;]; %[^;]; %[^;]; %[^;]"
  FieldScan s{text};
  s.set(out.file, RS_TEXTURE_FILE_MAX);
  s.sep();
  s.num(out.rows);
  s.sep();
  s.num(out.cols);
  s.sep();
  s.set(out.mode, RS_TEXTURE_MODE_MAX);
  s.sep();
  s.set(out.palette, RS_PALETTE_NAME_MAX);
  s.sep();
  s.set(out.overlay1, RS_PALETTE_NAME_MAX);
  s.sep();
  s.set(out.overlay2, RS_PALETTE_NAME_MAX);
  return s.result();
}

// "tank.bcm; 64; 32; 0.5" gives the file, tex_w 64, tex_h 32 and scale 0.5. Without the last
// field, scale keeps its earlier value.
const char* RS_ParseModel(const char* text, RS_ModelRequest& out) {
  // "%[^;]; %d; %d; %f"
  FieldScan s{text};
  s.set(out.file, RS_MODEL_FILE_MAX);
  s.sep();
  s.num(out.tex_w);
  s.sep();
  s.num(out.tex_h);
  s.sep();
  s.real(out.scale);
  return s.result();
}

const char* RS_ParseMP3(const char* text, RS_MP3Request& out) {
  // "%[^;];%s"
  FieldScan s{text};
  s.set(out.file, RS_MP3_FIELD_MAX);
  // No blanks are skipped after this separator by the pattern itself; word skips them before the
  // option.
  s.lit(';');
  s.word(out.option, RS_MP3_FIELD_MAX);
  return s.result();
}

const char* RS_ParseSound(const char* text, RS_SoundRequest& out) {
  // "%[^;];%d;%[^;]"
  FieldScan s{text};
  s.set(out.file, RS_SAMPLE_FILE_MAX);
  s.lit(';');
  s.num(out.priority);
  s.lit(';');
  s.set(out.mode, RS_SAMPLE_MODE_MAX);
  return s.result();
}

// The result is a GL format constant; 0 marks an unknown mode, which RS_Texture turns into a
// refusal. Case does not matter.
uint32_t RS_TextureFormat(const std::string& mode) {
  if (pf_equal_nocase(mode, "RGB")) return GL_RGB;
  if (pf_equal_nocase(mode, "RGBA")) return GL_RGBA;
  if (pf_equal_nocase(mode, "RGBI")) return GL_ALPHA;
  return 0;
}

// Any mode other than the two named, a missing one included, gives 0 and is not an error.
int32_t RS_SampleLoopKind(const std::string& mode) {
  if (pf_equal_nocase(mode, "loop")) return 1;
  if (pf_equal_nocase(mode, "bidi")) return 2;
  return 0;
}

// Matches the text anywhere in the path, not just at its end, and only in all lower or all upper
// case: "a.Bcm" goes to the plain loader.
bool RS_IsBcmPath(const std::string& path) {
  return path.find(".bcm") != std::string::npos || path.find(".BCM") != std::string::npos;
}

// ------------------------------------------------------------ classes and states

namespace {

// The request text is the compiler's own writable copy of the literal; it is
// upper-cased in place, so a refusal quotes the name as it was looked up.
void upper_ascii_in_place(const char* text) {
  for (char* c = const_cast<char*>(text); *c; ++c)
    if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
}

// Shared by classes and states, which differ only in the lookup function and the message for a
// null result. The value is written only on success.
template <class T>
const char* registry_request(const char* text, int32_t* value, T* (*find)(const char*),
                             const char* full) {
  upper_ascii_in_place(text);
  T* rec;
  // An exception from the lookup becomes a refusal message here instead of passing on to the
  // caller of the request.
  try {
    rec = find(text);
  } catch (const std::exception&) {
    return "(internal) STL exception";
  }
  if (!rec) return full;
  *value = int32_t(script::ScriptSpace::get().addr_of(rec));
  return nullptr;
}

}  // namespace

const char* RS_Class(const char* text, int32_t* value) {
  return registry_request(text, value, &E_GetClassByName, "Too many entity classes");
}

const char* RS_State(const char* text, int32_t* value) {
  return registry_request(text, value, &E_GetStateByName, "Too many entity states");
}

// ------------------------------------------------------------ console

void RS_ConsoleLine(bool replace, size_t size, const char* format, ...) {
  char line[RS_CONSOLE_LINE_MAX];
  // The caller's size can shorten the line but never lets vsnprintf write beyond the local buffer;
  // longer text is cut.
  if (size > sizeof line) size = sizeof line;
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, size, format, ap);
  va_end(ap);
  // Requests may run before a console exists; the line is then dropped.
  if (!IC_Console) return;
  if (replace)
    IC_Console->ReplaceLastLine(line);
  else
    IC_Console->AddLine(line);
}

namespace {

// The natives unit's working palette, seen as palette entries.
G_RGB* working_palette() {
  // The cast below is valid only while both palettes have the same total size.
  static_assert(sizeof(N_WorkPalette) == sizeof(G_RGB) * G_PALETTE_ENTRIES);
  return reinterpret_cast<G_RGB*>(&N_WorkPalette[0][0]);
}

template <class... A>
void add_line(const char* format, A... args) {
  RS_ConsoleLine(false, RS_CONSOLE_LINE_MAX, format, args...);
}
template <class... A>
void replace_line(const char* format, A... args) {
  RS_ConsoleLine(true, RS_CONSOLE_LINE_MAX, format, args...);
}

// Creates an object and the holder that owns it and hangs the holder under
// `owner`; null (and nothing left behind) when either cannot be made.
template <class Holder, class Object>
Object* new_held(CSICTL_Base* owner) {
  // Each step cleans up for the one before: without a holder the object is deleted directly, but
  // once a holder exists it owns the object, so deleting the holder is enough and deleting both
  // would free the object twice.
  Object* obj = new (std::nothrow) Object();
  if (!obj) return nullptr;
  Holder* holder = new (std::nothrow) Holder(obj);
  if (!holder) {
    delete obj;
    return nullptr;
  }
  if (!holder->valid) {
    delete holder;
    return nullptr;
  }
  // Attached last, so a half-made holder never enters the tree. From here on the object belongs to
  // the tree, and the callers do not delete it when a later load fails.
  CSICTL_Base::Attach(holder, owner);
  return obj;
}

}  // namespace

// ------------------------------------------------------------ graphics

const char* RS_Texture(const char* text, int32_t* value) {
  RS_TextureRequest r;
  // A refused request returns before any console line is added, so no "Loading" line is left
  // waiting for its outcome.
  if (const char* why = RS_ParseTexture(text, r)) return why;
  uint32_t format = RS_TextureFormat(r.mode);
  if (!format) return "Unknown texture format specified (not RGB/RGBA)";
  const char* file = r.file.c_str();
  add_line("Loading texture %s...", file);
  const char* why = nullptr;
  G_Texture* tex = new_held<CG_Texture, G_Texture>(G_EngineRoot);
  if (!tex) {
    why = "Cannot create texture object";
  } else {
    // The palette must be complete before the image load, which takes it as an argument. The base
    // goes in first, then the overlays in order into the same shared buffer; the first failure
    // skips the rest, and an empty overlay name is passed over.
    bool pals = G_LoadPalette(("..\\pals\\" + r.palette).c_str(), working_palette(), false);
    for (const std::string* over : {&r.overlay1, &r.overlay2})
      if (pals && !over->empty())
        pals = G_LoadPalette(("..\\pals\\" + *over).c_str(), working_palette(), true);
    if (!pals)
      why = "Cannot load one palette file";
    else if (!G_Texture::Load(tex, ("..\\graf\\" + r.file).c_str(), r.rows, r.cols, format,
                              working_palette()))
      why = "Cannot load texture image file";
    else if (!(*value = int32_t(G_TextureHandles.add(tex))))
      why = "Cannot create texture object";
  }
  // Overwrites the console's last line, which is meant to be the "Loading" line added above, with
  // the outcome.
  replace_line(why ? "Loading texture %s... failed" : "Loading texture %s... done", file);
  return why;
}

const char* RS_Image(const char* text, int32_t* value) {
  add_line("Loading image %s...", text);
  const char* why = nullptr;
  G_2DImage* img = new_held<CG_Image, G_2DImage>(G_EngineRoot);
  // The chain stops at the first failure, so a handle is requested only for an image that loaded;
  // a handle of 0 counts as failure.
  if (!img)
    why = "Cannot create image object";
  else if (!G_2DImage::Load(img, (std::string("..\\graf\\") + text).c_str()))
    why = "Cannot load image file";
  else if (!(*value = int32_t(G_ImageHandles.add(img))))
    why = "Cannot create image object";
  replace_line(why ? "Loading image %s... failed" : "Loading image %s... done", text);
  return why;
}

const char* RS_Model(const char* text, int32_t* value) {
  RS_ModelRequest r;
  if (const char* why = RS_ParseModel(text, r)) return why;
  const char* file = r.file.c_str();
  add_line("Loading model %s...", file);
  const char* why = nullptr;
  G_Model* model = new_held<CG_Model, G_Model>(G_EngineRoot);
  if (!model) {
    why = "Cannot create model object";
  } else {
    std::string path = "..\\models\\" + r.file;
    // The name alone picks the loader; both take the same texture size and scale.
    bool ok = RS_IsBcmPath(path)
                  ? G_Model::LoadBcm(model, path.c_str(), r.tex_w, r.tex_h, r.scale)
                  : G_Model::LoadPlain(model, path.c_str(), r.tex_w, r.tex_h, r.scale);
    if (!ok)
      why = "Cannot load model file";
    else if (!(*value = int32_t(G_ModelHandles.add(model))))
      why = "Cannot create model object";
  }
  replace_line(why ? "Loading model %s... failed" : "Loading model %s... done", file);
  return why;
}

// ------------------------------------------------------------ sound

namespace {

// Hangs a freshly made sound object under the sound engine and gives the
// script its handle; an object that could not be made, or is not valid, is
// dropped and `why` returned.
template <class Sound, class Handles>
const char* hand_to_sound_engine(Sound* sound, Handles& handles, int32_t* value,
                                 const char* why) {
  // Covers a failed allocation as well as a constructor that left the object invalid; deleting
  // null does nothing. The object is not attached yet, so it is still this function's to delete.
  if (!sound || !sound->valid) {
    delete sound;
    return why;
  }
  CSICTL_Base::Attach(sound, S_SoundEngine);
  *value = int32_t(handles.add(sound));
  // A zero handle refuses the request, though the sound is by then attached to the engine.
  return *value ? nullptr : why;
}

}  // namespace

const char* RS_MP3(const char* text, int32_t* value) {
  RS_MP3Request r;
  if (const char* why = RS_ParseMP3(text, r)) return why;
  add_line("Creating MP3 stream: %s...", r.file.c_str());
  // Looping is the default: only "noloop", in any case, turns it off, and any other word loops.
  bool loop = !pf_equal_nocase(r.option, "noloop");
  S_MP3* mp3 = new (std::nothrow) S_MP3(("..\\mp3\\" + r.file).c_str(), loop);
  return hand_to_sound_engine(mp3, S_StreamHandles, value, "Cannot create MP3 stream");
}

const char* RS_Sound(const char* text, int32_t* value) {
  RS_SoundRequest r;
  if (const char* why = RS_ParseSound(text, r)) return why;
  // The mode is turned into a loop kind first because the sample's constructor takes it along with
  // the priority.
  int32_t loop = RS_SampleLoopKind(r.mode);
  add_line("Loading sample: %s...", r.file.c_str());
  S_Sample* s = new (std::nothrow) S_Sample(("..\\sfx\\" + r.file).c_str(), r.priority, loop);
  return hand_to_sound_engine(s, S_SampleHandles, value, "Cannot load sample");
}
