// Private-profile files ("gromvale.ini", "gromvale.hsc"): sections in
// brackets and key=value lines, read and written the way the game's files
// were made on Windows.
//
// - Sections and keys are matched without regard to ASCII letter case; the
//   first matching section and, inside it, the first matching key win.
// - A key line is "key = value": blanks around the key and the value are
//   dropped; a value wrapped in a pair of equal quotes (" or ') loses them;
//   a value is cut to 255 characters (a reader's buffer of 256).
// - A line starting with ';' is a comment; a line without '=' is no key.
// - Writing replaces the value of an existing key in place, adds a new key
//   after the last key of its section, and a new section at the end of the
//   file. Written lines end in CRLF; every untouched line keeps its bytes, so
//   a file read and saved without changes is byte for byte the same.
// - CR and LF inside a written section, key or value become blanks, so a
//   value can never break the file into extra lines.
// - Saving goes through a temporary file in the same directory (the file's
//   name with ".tmp", one fixed name that the next save replaces) and a
//   rename, so a crash never leaves half a file.
// - Only regular files of at most PF_PROFILE_FILE_MAX bytes are read; anything
//   else (a directory, a link to a device) reads as a missing file.
//
// Texts are bytes (code page 1251 in the game's files); nothing is converted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t PF_PROFILE_VALUE_MAX = 255;
inline constexpr std::size_t PF_PROFILE_FILE_MAX = 1u << 20;

struct PF_ProfileLine {
  std::string text;  // the line without its end
  std::string end;   // "\r\n", "\n" or "" (the last line of a file without a final line end)
};

struct PF_Profile {
  std::vector<PF_ProfileLine> lines;
  bool changed = false;  // set by every write that altered the lines
};

// The lines of a file's bytes; pf_profile_bytes gives the same bytes back.
PF_Profile pf_profile_parse(std::string_view bytes);
std::string pf_profile_bytes(const PF_Profile& p);

// Reads a file through the path resolver; a missing or unreadable file gives
// an empty profile and false.
bool pf_profile_load(PF_Profile& p, std::string_view game_path);
// Writes the profile through a temporary file and a rename; false on failure,
// with the system's reason in `reason` (when given). The old file stays as it
// was when the save fails.
bool pf_profile_save(const PF_Profile& p, std::string_view game_path,
                     std::string* reason = nullptr);
// The temporary file of a save.
std::string pf_profile_temp_path(std::string_view game_path);

// The value of the key, or `def` when the section or the key is missing; both
// cut to 255 characters.
std::string pf_profile_get(const PF_Profile& p, std::string_view section, std::string_view key,
                           std::string_view def);
// Sets the key's value (see above).
void pf_profile_set(PF_Profile& p, std::string_view section, std::string_view key,
                    std::string_view value);

// One-call forms that read (and for a write, save) the file each time.
std::string pf_get_profile_string(std::string_view section, std::string_view key,
                                  std::string_view def, std::string_view game_path);
bool pf_write_profile_string(std::string_view section, std::string_view key,
                             std::string_view value, std::string_view game_path);

// A profile file used through many calls (a settings file read key by key).
// Outside a batch every get reads the file and every set saves it, as the
// one-call forms do; inside pf_file_begin / pf_file_end the file is read once
// and saved once at the end (when anything changed).
struct PF_ProfileFile {
  std::string game_path;
  PF_Profile profile;
  int batch = 0;  // open batches
  std::string save_error;  // the reason the last batch's save failed, empty after a good one
};

void pf_file_begin(PF_ProfileFile& f);
// Ends a batch; the outermost end saves. False when that save failed (the
// reason in save_error).
bool pf_file_end(PF_ProfileFile& f);
std::string pf_file_get(PF_ProfileFile& f, std::string_view section, std::string_view key,
                        std::string_view def);
void pf_file_set(PF_ProfileFile& f, std::string_view section, std::string_view key,
                 std::string_view value);
