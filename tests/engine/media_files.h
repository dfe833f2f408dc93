// Fixture files for the media tests, made by code in a fresh directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/texture.h"
#include "engine/tree.h"

namespace media_test {

// A directory of its own for each test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("ostrun-media-") + std::to_string(::getpid()) + "-" +
                       (info ? std::string(info->test_suite_name()) + "." + info->name() : "x");
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The shared picture buffers that an engine root would own; other tests
// create and destroy roots of their own, so install them whenever missing.
inline void ensure_engine() {
  static G_SharedPicture bitmap, jpeg;
  if (!G_SharedBitmap) G_SharedBitmap = &bitmap;
  if (!G_SharedJpeg) G_SharedJpeg = &jpeg;
}

// A paletted texture file: the header (width - 1, height - 1) and the indices.
inline std::vector<std::uint8_t> texture_file(int width, int height, const std::vector<std::uint8_t>& indices) {
  std::vector<std::uint8_t> v = {std::uint8_t((width - 1) & 0xFF), std::uint8_t((width - 1) >> 8),
                                 std::uint8_t((height - 1) & 0xFF), std::uint8_t((height - 1) >> 8)};
  v.insert(v.end(), indices.begin(), indices.end());
  return v;
}

// A palette of 6-bit entries; unlisted entries are black.
inline std::vector<std::uint8_t> palette_file(const std::vector<std::pair<int, G_RGB>>& entries) {
  std::vector<std::uint8_t> v(768, 0);
  for (const auto& [i, c] : entries) {
    v[3 * i] = c.r;
    v[3 * i + 1] = c.g;
    v[3 * i + 2] = c.b;
  }
  return v;
}

}  // namespace media_test
