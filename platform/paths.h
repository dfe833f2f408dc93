// Game paths as the data spells them ("..\pals\main.pal", "graf\font.bmp")
// turned into paths of this file system: backslashes become slashes and each
// component is matched against the directory without regard to ASCII letter case.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// ASCII-only case-insensitive comparison (no locale is ever set).
bool pf_equal_nocase(std::string_view a, std::string_view b);
char pf_lower_ascii(char c);
std::string pf_lower_ascii(std::string_view s);

// The path with '\' turned into '/' and every existing component replaced by
// the spelling found on disk. Components that do not exist (a file about to
// be written) keep the spelling given. An exact match is preferred; among
// several case-insensitive matches the first in sorted order wins.
std::string pf_resolve_path(std::string_view game_path);

// fopen through the resolver.
std::FILE* pf_fopen(std::string_view game_path, const char* mode);

// True when the resolved path names a regular file.
bool pf_is_regular_file(std::string_view game_path);
