/*
 * Brings a data folder up to date from a freshly made one without overwriting files that were
 * changed there. The merge first lists and vets the whole made tree, then decides file by file
 * from three digests: of the fresh bytes, of the bytes present and the one the manifest recorded.
 * The manifest is read at the start and saved once at the end, so an entry may change only when
 * the data folder really holds those bytes.
 */
#include "gen/data_dir.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "gen/generator.h"

namespace fs = std::filesystem;

namespace {

const char* const kManifest = ".generated";

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// False means the file could not be opened; an empty file gives true and an empty string.
bool read_whole(const fs::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// FNV-1a, 64 bits: tells one version of a file from another.
std::uint64_t digest(const std::string& bytes) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001B3ull;
  return h;
}

std::map<std::string, std::uint64_t> read_manifest(const fs::path& data) {
  std::map<std::string, std::uint64_t> m;
  std::ifstream in(data / kManifest, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    auto space = line.find(' ');
    // The 16 hex digits put the space at index 16, so the name starts at 17 and may itself hold
    // spaces. Other lines are passed over.
    if (space != 16) continue;
    m[line.substr(17)] = std::strtoull(line.substr(0, 16).c_str(), nullptr, 16);
  }
  return m;
}

void write_manifest(const fs::path& data, const std::map<std::string, std::uint64_t>& m) {
  std::string text;
  char hex[20];
  for (const auto& [name, h] : m) {
    std::snprintf(hex, sizeof hex, "%016llx ", static_cast<unsigned long long>(h));
    text += hex + name + "\n";
  }
  // Written beside the manifest and then renamed over it, so a failed write leaves the old one
  // whole.
  fs::path tmp = data / (std::string(kManifest) + ".tmp");
  sample_write_file(tmp, text);
  fs::rename(tmp, data / kManifest);
}

}  // namespace

bool sample_is_game_output(const fs::path& relative) {
  if (relative.has_parent_path()) return false;  // the game writes into its working directory only
  std::string n = lower(relative.string());
  if (n == "gromvale.ini" || n == "gromvale.hsc" || n == "fc_log.txt" || n == "ct_log.txt" ||
      n == "$qel_ct.txt")
    return true;
  // Matches names such as screen07.jpg: 6 + 2 + 4 gives the 12 characters.
  return n.size() == 12 && n.compare(0, 6, "screen") == 0 && n[6] >= '0' && n[6] <= '9' &&
         n[7] >= '0' && n[7] <= '9' && n.compare(8, 4, ".jpg") == 0;
}

SampleMergeReport sample_merge_into(const fs::path& made, const fs::path& data) {
  SampleMergeReport report;
  fs::create_directories(data);
  std::map<std::string, std::uint64_t> manifest = read_manifest(data);
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(made)) {
    if (!e.is_regular_file()) continue;
    fs::path rel = fs::relative(e.path(), made);
    if (sample_is_game_output(rel))
      throw std::runtime_error(rel.generic_string() + " is the game's own file, not the generator's");
    files.push_back(rel);
  }
  for (const fs::path& rel : files) {
    std::string name = rel.generic_string();
    std::string fresh;
    if (!read_whole(made / rel, fresh)) throw std::runtime_error("cannot read " + (made / rel).string());
    std::uint64_t h = digest(fresh);
    fs::path target = data / rel;
    std::string present;
    bool exists = read_whole(target, present);
    // Differing bytes without an entry count as the player's; a deleted file is written again.
    auto last = manifest.find(name);
    if (exists && digest(present) == h) {
      // Already what the generator makes.
    } else if (!exists || (last != manifest.end() && digest(present) == last->second)) {
      sample_write_file(target, fresh);
      report.written.push_back(name);
    } else {
      // The player's version: kept; the generator's goes beside it. The
      // manifest keeps the old digest, so the file stays the player's.
      sample_write_file(target.string() + ".new", fresh);
      report.kept.push_back(name);
      continue;
    }
    // Reached for matching bytes too, so files written by a run that failed before saving the
    // manifest get their entry here.
    manifest[name] = h;
  }
  write_manifest(data, manifest);
  return report;
}
