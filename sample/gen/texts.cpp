// Copies the hand-written part of the sample game (sample/data: scripts and
// other texts, kept in UTF-8) into the data directory, converting text files
// to code page 1251 as the game reads them.
#include <fstream>
#include <sstream>

#include "platform/cp1251.h"
#include "gen/generator.h"

namespace fs = std::filesystem;

namespace {

bool is_text(const fs::path& p) {
  std::string ext = p.extension().string();
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".qel" || ext == ".txt" || ext == ".ini";
}

void copy_texts(const SampleContext& ctx) {
  fs::path data = ctx.source / "data";
  if (!fs::exists(data)) return;
  for (const auto& e : fs::recursive_directory_iterator(data)) {
    if (!e.is_regular_file()) continue;
    fs::path rel = fs::relative(e.path(), data);
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string bytes = ss.str();
    if (is_text(e.path())) bytes = cp1251::from_utf8(bytes);
    sample_write_file(ctx.out / rel, bytes);
  }
}

SampleGenerator reg("texts", 0, copy_texts);

}  // namespace
