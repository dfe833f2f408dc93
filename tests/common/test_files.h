// Files for the tests: whole files read and written, and a fresh directory of
// each test's own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test_files {

// The whole file; empty when it cannot be read.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);
std::string read_text(const std::filesystem::path& path);

// The file made or replaced with exactly these bytes; nothing when it cannot be opened.
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
void write_text(const std::filesystem::path& path, const std::string& text);

// A directory of its own for the running test (named after it and the
// process), made empty on construction and removed with everything in it.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "ostrun-media");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace test_files
