/*
 * Turns a fontconfig pattern into a font file and holds that file open as an SDL_ttf font, with
 * each failure thrown as std::runtime_error.
 */
#include "gen/media_font.h"

#include <stdexcept>

#include "platform/font_file.h"

std::string sample_font_file(const char* pattern) {
  PF_FontFailure failure;
  std::string file = pf_font_file(pattern, &failure);
  switch (failure) {
    case PF_FontFailure::None:
      return file;
    case PF_FontFailure::NoFontconfig:
      throw std::runtime_error("fontconfig does not start");
    case PF_FontFailure::BadPattern:
      throw std::runtime_error(std::string("bad font pattern ") + pattern);
    // Leaves the switch for the throw at the end, which names the pattern.
    case PF_FontFailure::NoMatch:
      break;
  }
  throw std::runtime_error(std::string("no font for ") + pattern);
}

SampleFont::SampleFont(const char* pattern, int point_size) {
  // Only the first font starts SDL_ttf; it must run before TTF_OpenFont.
  if (!TTF_WasInit() && TTF_Init() != 0) throw std::runtime_error(std::string("SDL_ttf: ") + TTF_GetError());
  const std::string file = sample_font_file(pattern);
  font_ = TTF_OpenFont(file.c_str(), point_size);
  // The destructor does not run after this throw, and no font is open yet to close.
  if (!font_) throw std::runtime_error("cannot open font " + file + ": " + TTF_GetError());
  TTF_SetFontHinting(font_, TTF_HINTING_NORMAL);
}

SampleFont::~SampleFont() {
  if (font_) TTF_CloseFont(font_);
}
