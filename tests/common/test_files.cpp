/*
 * Reads and writes whole files in binary mode, with the byte versions going through the text ones,
 * and gives a test a directory that lasts as long as its TempDir.
 */
#include "test_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

namespace test_files {

std::string read_text(const std::filesystem::path& path) {
  std::string out;
  if (std::FILE* f = std::fopen(path.string().c_str(), "rb")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  const std::string text = read_text(path);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  write_text(path, std::string(bytes.begin(), bytes.end()));
}

TempDir::TempDir(const std::string& prefix) {
  // The info is null when no test is running, and the name then ends in "x".
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = prefix + "-" + std::to_string(::getpid()) + "-" +
                     (info ? std::string(info->test_suite_name()) + "." + info->name() : "x");
  // Parameterized tests have slashes in their names, which would otherwise make nested
  // directories.
  for (char& c : name)
    if (c == '/') c = '_';
  path_ = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Owner rights come back first, since a directory left read-only could not be emptied. Errors go
  // to ec because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(path_, ec);
}

}  // namespace test_files
