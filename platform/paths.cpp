/*
 * Finds files whose names are spelled with backslashes or in another letter case. pf_resolve_path
 * walks the path from the left and lets match_component look up each name in the directory
 * resolved so far; pf_fopen and pf_is_regular_file go through it. Nothing is cached, so each call
 * consults the disk again.
 */
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

char pf_lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string pf_lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = pf_lower_ascii(c);
  return out;
}

bool pf_equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (pf_lower_ascii(a[i]) != pf_lower_ascii(b[i])) return false;
  return true;
}

namespace {

bool exists(const std::string& p) {
  struct stat st;
  // lstat does not follow links, so a link with a missing target still counts as an existing name.
  return ::lstat(p.c_str(), &st) == 0;
}

// The on-disk spelling of `name` inside `dir`, or `name` itself when nothing matches.
std::string match_component(const std::string& dir, const std::string& name) {
  // An empty dir stands for the current directory, at the start of a relative path.
  std::string probe = dir.empty() ? name : (dir == "/" ? "/" + name : dir + "/" + name);
  if (exists(probe)) return name;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return name;
  std::vector<std::string> hits;
  while (dirent* e = ::readdir(d)) {
    std::string_view n(e->d_name);
    if (pf_equal_nocase(n, name)) hits.emplace_back(n);
  }
  ::closedir(d);
  if (hits.empty()) return name;
  // readdir promises no order; sorting makes the choice repeatable. Capitals sort first, so
  // "Main.pal" wins over "main.PAL".
  std::sort(hits.begin(), hits.end());
  return hits.front();
}

}  // namespace

std::string pf_resolve_path(std::string_view game_path) {
  std::string path(game_path);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.empty()) return path;

  std::string out;
  std::size_t pos = 0;
  if (path[0] == '/') {
    out = "/";
    pos = 1;
  }
  bool first = true;
  while (pos <= path.size()) {
    std::size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string comp = path.substr(pos, next - pos);
    pos = next + 1;
    if (comp.empty()) continue;  // "a//b" and a trailing '/'
    std::string resolved =
        (comp == "." || comp == "..") ? comp : match_component(out, comp);
    // No separator goes before the first component or after the root slash: "..\PALS\main.pal"
    // grows as "..", "../pals", "../pals/main.pal" if the disk has those names.
    if (!first && out != "/") out += '/';
    out += resolved;
    first = false;
    if (next == path.size()) break;
  }
  return out;
}

std::FILE* pf_fopen(std::string_view game_path, const char* mode) {
  // Writing to "SAVE.DAT" opens an existing "save.dat" instead of creating a second file.
  return std::fopen(pf_resolve_path(game_path).c_str(), mode);
}

bool pf_is_regular_file(std::string_view game_path) {
  struct stat st;
  // stat follows links, so a link to a regular file counts.
  return ::stat(pf_resolve_path(game_path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
