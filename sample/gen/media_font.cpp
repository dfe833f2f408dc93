#include "gen/media_font.h"

#include <fontconfig/fontconfig.h>

#include <stdexcept>

std::string sample_font_file(const char* pattern) {
  if (!FcInit()) throw std::runtime_error("fontconfig does not start");
  FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
  if (!p) throw std::runtime_error(std::string("bad font pattern ") + pattern);
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, p, &result);
  FcPatternDestroy(p);
  std::string file;
  FcChar8* name = nullptr;
  if (match && FcPatternGetString(match, FC_FILE, 0, &name) == FcResultMatch) file = reinterpret_cast<char*>(name);
  if (match) FcPatternDestroy(match);
  if (file.empty()) throw std::runtime_error(std::string("no font for ") + pattern);
  return file;
}

SampleFont::SampleFont(const char* pattern, int point_size) {
  if (!TTF_WasInit() && TTF_Init() != 0) throw std::runtime_error(std::string("SDL_ttf: ") + TTF_GetError());
  const std::string file = sample_font_file(pattern);
  font_ = TTF_OpenFont(file.c_str(), point_size);
  if (!font_) throw std::runtime_error("cannot open font " + file + ": " + TTF_GetError());
  TTF_SetFontHinting(font_, TTF_HINTING_NORMAL);
}

SampleFont::~SampleFont() {
  if (font_) TTF_CloseFont(font_);
}
