/*
 * Asks fontconfig for the file of the font that best matches a pattern and reports which stage
 * failed.
 */
#include "platform/font_file.h"

#include <fontconfig/fontconfig.h>

namespace {

// fontconfig's tables are freed at program exit once it has been started here.
struct FontconfigAtExit {
  bool started = false;
  ~FontconfigAtExit() {
    if (started) FcFini();
  }
} g_fontconfig;

std::string matched_file(const char* pattern, PF_FontFailure& failure) {
  g_fontconfig.started = true;
  if (!FcInit()) {
    failure = PF_FontFailure::NoFontconfig;
    return {};
  }
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
  if (!pat) {
    failure = PF_FontFailure::BadPattern;
    return {};
  }
  // FcFontMatch expects a pattern that has been through both substitutions: the configuration's
  // rules first, then defaults for what is still unset.
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  std::string file;
  FcChar8* path = nullptr;
  // The path belongs to the match pattern, so it is copied into the string before that pattern is
  // destroyed.
  if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
    file = reinterpret_cast<const char*>(path);
  if (match) FcPatternDestroy(match);
  failure = file.empty() ? PF_FontFailure::NoMatch : PF_FontFailure::None;
  return file;
}

}  // namespace

std::string pf_font_file(const char* pattern, PF_FontFailure* failure) {
  PF_FontFailure why = PF_FontFailure::None;
  std::string file = matched_file(pattern, why);
  if (failure) *failure = why;
  return file;
}
