// Both model readers on arbitrary bytes. A file either loader accepts must
// hold a consistent model; a plain model must convert to a .bcm file that
// loads back with the same counts.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/model.h"

namespace {

void check(const G_Model& m) {
  if (m.vertex_count < 0 || m.vertex_count > GM_MAX_VERTICES || m.face_count < 0 ||
      m.face_count > GM_MAX_FACES || m.frame_count < 1 || m.frame_count > GM_MAX_FRAMES)
    std::abort();
  for (int i = 0; i < m.face_count; ++i) {
    const GM_Face f = m.faces[i];
    if (f.a < 0 || f.a >= m.vertex_count || f.b < 0 || f.b >= m.vertex_count || f.c < 0 ||
        f.c >= m.vertex_count || f.group > 31)
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  G_Model plain;
  if (G_Model::LoadPlainBytes(&plain, bytes, 128, 256, 1.0f)) {
    check(plain);
    std::vector<uint8_t> bcm;
    if (!GM_EncodeBcm(&plain, 128, 256, bcm)) std::abort();
    G_Model back;
    if (!G_Model::LoadBcmBytes(&back, bcm, 128, 256, 1.0f)) std::abort();
    if (back.vertex_count != plain.vertex_count || back.face_count != plain.face_count ||
        back.frame_count != plain.frame_count)
      std::abort();
  }
  G_Model bcm;
  if (G_Model::LoadBcmBytes(&bcm, bytes, 64, 64, 0.5f)) check(bcm);
  return 0;
}
