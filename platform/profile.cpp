/*
 * Reads, edits and writes ini-style text while leaving the lines it does not set byte for byte
 * alone. Parsing only splits the bytes into lines with their own line ends; what a line means is
 * worked out afresh by classify at each lookup, so the stored text is the only state to keep
 * right. A lookup finds the section header and then scans its body, and a write uses the same scan
 * to choose between replacing a line and inserting one. The one-call functions load the file every
 * time, while a batch shares one loaded profile until its outermost end.
 */
#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/paths.h"

namespace {

enum class LineKind { Other, Section, Key };

struct LineView {
  LineKind kind = LineKind::Other;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key value, trimmed
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// The views in the result point into `text`, so they are good only until that line is changed.
// Blanks go before the first character is looked at, so an indented ';' or '[' counts too.
LineView classify(std::string_view text) {
  std::string_view s = trim(text);
  LineView v;
  if (s.empty() || s.front() == ';') return v;
  if (s.front() == '[') {
    s.remove_prefix(1);
    std::size_t close = s.find(']');
    v.kind = LineKind::Section;
    // Without a ']' the rest of the line is the name: "[video" and "[ video ] x" both name
    // "video".
    v.name = trim(close == std::string_view::npos ? s : s.substr(0, close));
    return v;
  }
  // Only the first '=' splits the line: "a = b=c" is key "a" with value "b=c".
  std::size_t eq = s.find('=');
  if (eq == std::string_view::npos) return v;
  v.kind = LineKind::Key;
  v.name = trim(s.substr(0, eq));
  v.value = trim(s.substr(eq + 1));
  return v;
}

// The index of the first header of `section`, if any.
std::optional<std::size_t> find_section(const PF_Profile& p, std::string_view section) {
  for (std::size_t i = 0; i < p.lines.size(); ++i) {
    LineView v = classify(p.lines[i].text);
    if (v.kind == LineKind::Section && pf_equal_nocase(v.name, section)) return i;
  }
  return std::nullopt;
}

// Scans the body of the section whose header is at `header`: the first line
// holding `key` (or none) and the last key line of the section (or the header).
struct SectionScan {
  std::optional<std::size_t> key_line;
  std::size_t last_key = 0;
};

SectionScan scan_section(const PF_Profile& p, std::size_t header, std::string_view key) {
  SectionScan s;
  // Starting from the header makes the first key of an empty section go in right below it.
  s.last_key = header;
  for (std::size_t i = header + 1; i < p.lines.size(); ++i) {
    LineView v = classify(p.lines[i].text);
    // The next header ends the body, even one that repeats this section's name.
    if (v.kind == LineKind::Section) break;
    if (v.kind != LineKind::Key) continue;
    s.last_key = i;
    if (!s.key_line && pf_equal_nocase(v.name, key)) s.key_line = i;
  }
  return s;
}

std::string_view unquote(std::string_view v) {
  // The size test keeps a lone quote, which is its own first and last character, from counting as
  // a pair.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

std::string cut(std::string_view v) {
  return std::string(v.substr(0, std::min(v.size(), PF_PROFILE_VALUE_MAX)));
}

std::string one_line(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

// Gives the line before an insertion point a line end, so the new line starts a line.
void end_line_before(PF_Profile& p, std::size_t at) {
  // After parsing, only a last line without a line end has an empty `end`. Left so, "a=1" followed
  // by a new "b=2" would be saved as "a=1b=2".
  if (at > 0 && p.lines[at - 1].end.empty()) p.lines[at - 1].end = "\r\n";
}

// Only a regular file is read, and only up to PF_PROFILE_FILE_MAX bytes: a
// link to a device or a directory in the file's place reads as no file.
bool read_all(const std::string& path, std::string& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  struct stat st;
  // fstat asks about the file already open, so the checks and the reads concern the same file even
  // if the path is replaced in between.
  bool ok = ::fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) &&
            std::uint64_t(st.st_size) <= PF_PROFILE_FILE_MAX;
  char buf[65536];
  std::size_t n;
  while (ok && (n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    out.append(buf, n);
    ok = out.size() <= PF_PROFILE_FILE_MAX;  // a file that grows while read
  }
  // fread gives 0 at the end of the file and on an error alike; ferror tells them apart, so a
  // partly read file does not pass for a whole one.
  ok = ok && !std::ferror(f);
  std::fclose(f);
  if (!ok) out.clear();
  return ok;
}

// The temporary file gets the mode of the file it replaces, or a new file's
// usual mode.
mode_t file_mode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
  // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives a new
  // file 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

PF_Profile pf_profile_parse(std::string_view bytes) {
  PF_Profile p;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t nl = bytes.find('\n', pos);
    PF_ProfileLine line;
    if (nl == std::string_view::npos) {
      line.text.assign(bytes.substr(pos));
      pos = bytes.size();
    } else {
      std::size_t end = nl;
      // The '\r' of a CRLF belongs to the line end, not the text. The `end > pos` test keeps an
      // empty first line from looking before the buffer.
      if (end > pos && bytes[end - 1] == '\r') --end;
      line.text.assign(bytes.substr(pos, end - pos));
      line.end.assign(bytes.substr(end, nl + 1 - end));
      pos = nl + 1;
    }
    p.lines.push_back(std::move(line));
  }
  return p;
}

std::string pf_profile_bytes(const PF_Profile& p) {
  std::string out;
  for (const PF_ProfileLine& l : p.lines) {
    out += l.text;
    out += l.end;
  }
  return out;
}

bool pf_profile_load(PF_Profile& p, std::string_view game_path) {
  // Emptied first, so a failed load leaves neither old lines nor an old `changed` flag.
  p = PF_Profile{};
  std::string bytes;
  if (!read_all(pf_resolve_path(game_path), bytes)) return false;
  p = pf_profile_parse(bytes);
  return true;
}

std::string pf_profile_temp_path(std::string_view game_path) {
  return pf_resolve_path(game_path) + ".tmp";
}

bool pf_profile_save(const PF_Profile& p, std::string_view game_path, std::string* reason) {
  std::string path = pf_resolve_path(game_path);
  std::string tmp = pf_profile_temp_path(game_path);
  // One fixed temporary name: what a save cut short left behind goes now.
  ::unlink(tmp.c_str());
  // Holds the first failure; the later steps that matter run only while it is 0, so the reason
  // given is that of the first step that failed.
  int err = 0;
  // O_EXCL refuses anything still standing at the temporary name, a link included. Mode 0600 holds
  // until the fchmod below.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) err = errno;
  std::string bytes = pf_profile_bytes(p);
  std::size_t done = 0;
  while (fd >= 0 && !err && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write is tried again; a short one just moves `done` on.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    else if (n == 0) err = ENOSPC;
    else done += std::size_t(n);
  }
  if (fd >= 0) {
    if (!err && ::fchmod(fd, file_mode(path)) != 0) err = errno;
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && std::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
    if (err) ::unlink(tmp.c_str());
  }
  if (err && reason) *reason = std::strerror(err);
  return !err;
}

std::string pf_profile_get(const PF_Profile& p, std::string_view section, std::string_view key,
                           std::string_view def) {
  std::optional<std::size_t> header = find_section(p, section);
  if (!header) return cut(def);
  SectionScan s = scan_section(p, *header, key);
  if (!s.key_line) return cut(def);
  // The quotes go before the cut, so they do not use up any of the 255 characters.
  return cut(unquote(classify(p.lines[*s.key_line].text).value));
}

void pf_profile_set(PF_Profile& p, std::string_view section, std::string_view key,
                    std::string_view value) {
  std::string sec = one_line(section), k = one_line(key), val = one_line(value);
  std::optional<std::size_t> header = find_section(p, sec);
  if (!header) {
    end_line_before(p, p.lines.size());
    p.lines.push_back({"[" + sec + "]", "\r\n"});
    p.lines.push_back({k + "=" + val, "\r\n"});
    p.changed = true;
    return;
  }
  SectionScan s = scan_section(p, *header, k);
  if (s.key_line) {
    PF_ProfileLine& line = p.lines[*s.key_line];
    // The key keeps the file's spelling but loses the blanks around it: setting "volume" to 5 on
    // "Volume = 3" gives "Volume=5". The name is copied here because it points into the text about
    // to be replaced.
    std::string text = std::string(classify(line.text).name) + "=" + val;
    if (text != line.text) {
      line.text = std::move(text);
      p.changed = true;
    }
    return;
  }
  std::size_t at = s.last_key + 1;
  end_line_before(p, at);
  p.lines.insert(p.lines.begin() + std::ptrdiff_t(at), PF_ProfileLine{k + "=" + val, "\r\n"});
  p.changed = true;
}

std::string pf_get_profile_string(std::string_view section, std::string_view key,
                                  std::string_view def, std::string_view game_path) {
  PF_Profile p;
  pf_profile_load(p, game_path);
  return pf_profile_get(p, section, key, def);
}

bool pf_write_profile_string(std::string_view section, std::string_view key,
                             std::string_view value, std::string_view game_path) {
  PF_Profile p;
  pf_profile_load(p, game_path);
  pf_profile_set(p, section, key, value);
  // A key line that already reads exactly the same leaves `changed` false, and the call succeeds
  // without a save.
  return !p.changed || pf_profile_save(p, game_path);
}

void pf_file_begin(PF_ProfileFile& f) {
  // Only the outermost begin reads the file; a nested one just counts, so it cannot throw away
  // sets not yet saved.
  if (f.batch++ == 0) pf_profile_load(f.profile, f.game_path);
}

bool pf_file_end(PF_ProfileFile& f) {
  // An end without a begin is ignored, and an inner end leaves the saving to the outermost one.
  if (f.batch == 0 || --f.batch > 0) return true;
  f.save_error.clear();
  bool ok = !f.profile.changed || pf_profile_save(f.profile, f.game_path, &f.save_error);
  // Dropped whether or not the save worked; the next batch reads the file again.
  f.profile = PF_Profile{};
  return ok;
}

std::string pf_file_get(PF_ProfileFile& f, std::string_view section, std::string_view key,
                        std::string_view def) {
  if (f.batch == 0) return pf_get_profile_string(section, key, def, f.game_path);
  // Inside a batch a get sees the sets made earlier in it, though the file does not hold them yet.
  return pf_profile_get(f.profile, section, key, def);
}

void pf_file_set(PF_ProfileFile& f, std::string_view section, std::string_view key,
                 std::string_view value) {
  if (f.batch == 0) {
    pf_write_profile_string(section, key, value, f.game_path);
    return;
  }
  pf_profile_set(f.profile, section, key, value);
}
