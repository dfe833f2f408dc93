#include "game/resource_load.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "game/entity_tables.h"
#include "game/resource_sets.h"
#include "platform/paths.h"
#include "script/space.h"

// ------------------------------------------------------------ request fields

namespace {

// Reads a request text the way a formatted scan reads it with the patterns
// of the requests: once a directive fails, every later one fails too.
struct FieldScan {
  const char* p;
  bool ok = true;
  bool too_long = false;

  // "%[^;]": one or more characters up to the next ';' (blanks kept).
  bool set(std::string& out, size_t limit) {
    if (!ok) return false;
    size_t n = std::strcspn(p, ";");
    if (n == 0) return ok = false;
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
  // "%d".
  bool num(int32_t& out) {
    if (!ok) return false;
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
    if (end == p) return ok = false;
    out = v;
    p = end;
    return true;
  }
  const char* result() const { return too_long ? RS_FIELD_TOO_LONG : nullptr; }

  static bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
};

}  // namespace

const char* RS_ParseTexture(const char* text, RS_TextureRequest& out) {
  // "%[^;]; %d; %d; %[^;]; %[^;]; %[^;]; %[^;]"
  FieldScan s{text};
  s.set(out.file, RS_TEXTURE_FILE_MAX);
  s.lit(';');
  s.blanks();
  s.num(out.rows);
  s.lit(';');
  s.blanks();
  s.num(out.cols);
  s.lit(';');
  s.blanks();
  s.set(out.mode, RS_TEXTURE_MODE_MAX);
  s.lit(';');
  s.blanks();
  s.set(out.palette, RS_PALETTE_NAME_MAX);
  s.lit(';');
  s.blanks();
  s.set(out.overlay1, RS_PALETTE_NAME_MAX);
  s.lit(';');
  s.blanks();
  s.set(out.overlay2, RS_PALETTE_NAME_MAX);
  return s.result();
}

const char* RS_ParseModel(const char* text, RS_ModelRequest& out) {
  // "%[^;]; %d; %d; %f"
  FieldScan s{text};
  s.set(out.file, RS_MODEL_FILE_MAX);
  s.lit(';');
  s.blanks();
  s.num(out.tex_w);
  s.lit(';');
  s.blanks();
  s.num(out.tex_h);
  s.lit(';');
  s.blanks();
  s.real(out.scale);
  return s.result();
}

const char* RS_ParseMP3(const char* text, RS_MP3Request& out) {
  // "%[^;];%s"
  FieldScan s{text};
  s.set(out.file, RS_MP3_FIELD_MAX);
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

uint32_t RS_TextureFormat(const std::string& mode) {
  if (pf_equal_nocase(mode, "RGB")) return GL_RGB;
  if (pf_equal_nocase(mode, "RGBA")) return GL_RGBA;
  if (pf_equal_nocase(mode, "RGBI")) return GL_ALPHA;
  return 0;
}

int32_t RS_SampleLoopKind(const std::string& mode) {
  if (pf_equal_nocase(mode, "loop")) return 1;
  if (pf_equal_nocase(mode, "bidi")) return 2;
  return 0;
}

bool RS_IsBcmPath(const std::string& path) {
  return path.find(".bcm") != std::string::npos || path.find(".BCM") != std::string::npos;
}

// ------------------------------------------------------------ classes and states

namespace {

std::string upper_ascii(const char* text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

template <class T>
const char* registry_request(const char* text, int32_t* value, T* (*find)(const char*),
                             const char* full) {
  T* rec;
  try {
    rec = find(upper_ascii(text).c_str());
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

// ------------------------------------------------------------ media (until the engine's loaders land)

const char* RS_Texture(const char* text, int32_t* value) {
  RS_TextureRequest r;
  if (const char* why = RS_ParseTexture(text, r)) return why;
  if (!RS_TextureFormat(r.mode)) return "Unknown texture format specified (not RGB/RGBA)";
  return "Cannot create texture object";
}
const char* RS_Image(const char*, int32_t*) { return "Cannot create image object"; }
const char* RS_Model(const char*, int32_t*) { return "Cannot create model object"; }
const char* RS_MP3(const char*, int32_t*) { return "Cannot create MP3 stream"; }
const char* RS_Sound(const char*, int32_t*) { return "Cannot load sample"; }
