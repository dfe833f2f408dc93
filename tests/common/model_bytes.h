// Test fixtures for model files: plain and .bcm files packed byte by byte,
// little endian, independently of the engine's own reader and writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/test_files.h"

namespace model_bytes {

struct Bytes {
  std::vector<uint8_t> b;

  Bytes& u8(int v) {
    b.push_back(uint8_t(v));
    return *this;
  }
  Bytes& i16(int v) {
    b.push_back(uint8_t(v & 0xFF));
    b.push_back(uint8_t((v >> 8) & 0xFF));
    return *this;
  }
  Bytes& f32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    for (int k = 0; k < 4; ++k) b.push_back(uint8_t(u >> (8 * k)));
    return *this;
  }
  Bytes& text(const char* s) {
    while (*s) b.push_back(uint8_t(*s++));
    return *this;
  }
  Bytes& raw(std::initializer_list<int> bytes) {
    for (int v : bytes) b.push_back(uint8_t(v));
    return *this;
  }
  // Sixteen floats in element order.
  Bytes& matrix(const float (&e)[16]) {
    for (float f : e) f32(f);
    return *this;
  }
  Bytes& identity_with(float tx, float ty, float tz) {
    const float e[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, tx, ty, tz, 1};
    return matrix(e);
  }
};

struct PlainFace {
  int a, b, c;
  int uv[6];  // ua, va, ub, vb, uc, vc in skin pixels
  int group;
};

struct PlainVertex {
  int x, y, z;
  int nx, ny, nz;  // component x 127
};

struct PlainFrame {
  std::vector<PlainVertex> vertices;
  // Attachment k is the identity moved by (k + 1) x translation step.
  float tx = 0, ty = 0, tz = 0;
};

inline void face_bytes(Bytes& out, const PlainFace& f) {
  out.i16(f.a).i16(f.b).i16(f.c);
  for (int t : f.uv) out.u8(t);
  out.u8(f.group);
}

// A plain file; `frame_count` is the header's value (0 still needs one frame's data).
inline std::vector<uint8_t> plain_file(int vertex_count, const std::vector<PlainFace>& faces,
                                       const std::vector<PlainFrame>& frames, int frame_count) {
  Bytes out;
  out.text("PLMF").i16(vertex_count).i16(int(faces.size())).i16(frame_count);
  for (const PlainFace& f : faces) face_bytes(out, f);
  for (const PlainFrame& fr : frames) {
    for (const PlainVertex& v : fr.vertices) out.i16(v.x).i16(v.y).i16(v.z).u8(v.nx).u8(v.ny).u8(v.nz);
    for (int k = 0; k < 8; ++k) out.identity_with(fr.tx * (k + 1), fr.ty * (k + 1), fr.tz * (k + 1));
  }
  return out.b;
}

inline std::vector<uint8_t> plain_file(int vertex_count, const std::vector<PlainFace>& faces,
                                       const std::vector<PlainFrame>& frames) {
  return plain_file(vertex_count, faces, frames, int(frames.size()));
}

using test_files::read_file;
using test_files::write_file;

// A fresh empty directory for one test.
inline std::filesystem::path temp_dir(const std::string& name) {
  std::filesystem::path p = std::filesystem::temp_directory_path() /
                            ("ostrun_" + name + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

}  // namespace model_bytes
