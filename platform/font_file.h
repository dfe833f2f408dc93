// System fonts found through fontconfig.
#pragma once

#include <string>

// Why no font file was found.
enum class PF_FontFailure { None, NoFontconfig, BadPattern, NoMatch };

// The file of fontconfig's best match for a pattern ("DejaVu Sans:bold");
// empty when there is none, with the cause in `failure` when it is given.
std::string pf_font_file(const char* pattern, PF_FontFailure* failure = nullptr);
