// The system font the sample pictures are drawn with: DejaVu found through
// fontconfig and opened with SDL2_ttf.
#pragma once

#include <SDL_ttf.h>

#include <string>

// The file of the best match for a fontconfig pattern ("DejaVu Sans:bold");
// throws std::runtime_error when there is none.
std::string sample_font_file(const char* pattern);

// An open font; closed with the object.
class SampleFont {
 public:
  SampleFont(const char* pattern, int point_size);
  ~SampleFont();
  SampleFont(const SampleFont&) = delete;
  SampleFont& operator=(const SampleFont&) = delete;
  TTF_Font* get() const { return font_; }

 private:
  TTF_Font* font_ = nullptr;
};
