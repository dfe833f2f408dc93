// Fixture files for the media tests, made by code in a fresh directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/test_files.h"
#include "engine/picture.h"
#include "engine/texture.h"
#include "engine/tree.h"

namespace media_test {

using test_files::TempDir;
using test_files::write_file;

// A picture encoded as JPEG (quality 95) into the file; false when it cannot be encoded.
inline bool write_jpeg(const std::string& path, const G_SharedPicture& picture) {
  std::vector<std::uint8_t> bytes;
  if (!G_EncodeJpeg(picture, 95, bytes)) return false;
  write_file(path, bytes);
  return true;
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
  std::vector<std::uint8_t> v;
  v.reserve(4 + indices.size());
  for (int field : {width - 1, height - 1}) {
    v.push_back(std::uint8_t(field & 0xFF));
    v.push_back(std::uint8_t(field >> 8));
  }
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
