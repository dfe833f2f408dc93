// The .bcm writer: Pelvane's output, kept beside the loaders so that the
// converter links it without the rest of the engine.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/model.h"
#include "platform/paths.h"

namespace {

// Works on the unsigned value so that negatives split bytewise: -2 becomes FE, then FF.
void put16(std::vector<uint8_t>& out, int16_t v) {
  out.push_back(uint8_t(uint16_t(v) & 0xFF));
  out.push_back(uint8_t(uint16_t(v) >> 8));
}

// Texture coordinate back to the pixel byte of the skin frame.
uint8_t texel(float t, int32_t size) { return uint8_t(M_TruncToInt(double(t) * double(size)) & 0xFF); }

// Nearest whole unit, halves away from zero; the low 12 bits of its two's complement.
uint32_t pack12(float c) { return uint32_t(M_TruncToInt(std::round(c))) & 0xFFF; }

// Packs two vertices into nine bytes, 72 bits lowest first: x, y, z of v0 in bits 0 to 35, then
// those of v1. Without v1 the upper half is zero but the block keeps its nine bytes, so five
// vertices take three blocks, 27 bytes.
void put_block(std::vector<uint8_t>& out, const GM_Vertex& v0, const GM_Vertex* v1) {
  uint64_t lo = uint64_t(pack12(v0.x)) | uint64_t(pack12(v0.y)) << 12 | uint64_t(pack12(v0.z)) << 24;
  uint32_t hi = 0;
  if (v1) {
    uint32_t x1 = pack12(v1->x), y1 = pack12(v1->y), z1 = pack12(v1->z);
    // The shift by 60 keeps only the low four bits of z1, and hi takes the other eight: for 0xABC,
    // C ends up in lo and AB becomes the ninth byte.
    lo |= uint64_t(x1) << 36 | uint64_t(y1) << 48 | uint64_t(z1) << 60;
    hi = z1 >> 4;
  }
  for (int b = 0; b < 8; ++b) out.push_back(uint8_t(lo >> (8 * b)));
  out.push_back(uint8_t(hi));
}

// A load can fail after some frames are filled, so every frame's vertex pointer is tested before
// the encoder follows it. Empty vertex or face lists are accepted without their arrays.
bool complete(const G_Model* model) {
  if (model->frame_count < 1 || !model->frames) return false;
  if (model->face_count > 0 && !model->faces) return false;
  if (model->vertex_count < 0 || model->face_count < 0) return false;
  for (int k = 0; k < model->frame_count; ++k)
    if (model->vertex_count > 0 && !model->frames[k].vertices) return false;
  return true;
}

}  // namespace

bool GM_EncodeBcm(const G_Model* model, int32_t texture_width, int32_t texture_height,
                  std::vector<uint8_t>& out) {
  out.clear();
  if (!complete(model)) return false;
  if (texture_width < 1) texture_width = 1;
  if (texture_height < 1) texture_height = 1;
  const int vertices = model->vertex_count;
  out.reserve(GM_BcmFileSize(vertices, model->face_count, model->frame_count));

  for (char c : {'B', 'H', 'C', 'M'}) out.push_back(uint8_t(c));
  put16(out, model->vertex_count);
  put16(out, model->face_count);
  put16(out, model->frame_count);

  for (int i = 0; i < model->face_count; ++i) {
    const GM_Face& f = model->faces[i];
    put16(out, f.a);
    put16(out, f.b);
    put16(out, f.c);
    out.push_back(texel(f.ua, texture_width));
    out.push_back(texel(f.va, texture_height));
    out.push_back(texel(f.ub, texture_width));
    out.push_back(texel(f.vb, texture_height));
    out.push_back(texel(f.uc, texture_width));
    out.push_back(texel(f.vc, texture_height));
    // One byte holds the group, as groups run from 0 to 31.
    out.push_back(uint8_t(f.group));
  }

  for (int k = 0; k < model->frame_count; ++k) {
    const GM_Frame& frame = model->frames[k];
    for (int j = 0; j < vertices; j += 2)
      put_block(out, frame.vertices[j], j + 1 < vertices ? &frame.vertices[j + 1] : nullptr);
    // Only the first four of the eight matrices are written, copied in the host's byte order,
    // which must be little endian to match the format.
    for (int m = 0; m < GM_BCM_ATTACHMENTS; ++m) {
      const uint8_t* raw = reinterpret_cast<const uint8_t*>(&frame.matrices[m]);
      out.insert(out.end(), raw, raw + sizeof(Matrix));
    }
  }
  return true;
}

bool G_Model::SaveBcm(const G_Model* model, const char* path, int32_t texture_width,
                      int32_t texture_height) {
  // Encoding in memory first means that an incomplete model never creates or truncates a file.
  std::vector<uint8_t> bytes;
  if (!GM_EncodeBcm(model, texture_width, texture_height, bytes)) return false;

  std::string resolved = pf_resolve_path(path);
  std::FILE* f = std::fopen(resolved.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fflush(f) == 0 && ok;
  // The close stands left of && so that it runs even after a failed write.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    struct stat st;
    if (::stat(resolved.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(resolved.c_str());
  }
  return ok;
}
