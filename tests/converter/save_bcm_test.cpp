// The .bcm writer on models built in memory: rounding and wrapping of the
// 12-bit fields, and the models it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/model_bytes.h"
#include "engine/model.h"

namespace {

// One frame of two vertices, all coordinates 0 but vertex 0's x.
void one_coordinate_model(G_Model& m, float x) {
  // Whatever the model held is released first, since the pointers are overwritten below.
  G_Model::Free(&m);
  m.vertex_count = 2;
  m.face_count = 0;
  m.frame_count = 1;
  m.faces = new GM_Face[0];
  m.group_masks = new uint32_t[2]();
  m.frames = new GM_Frame[1];
  // The parentheses zero the vertices, so a stray bit in the output can only come from the
  // packing.
  m.frames[0].vertices = new GM_Vertex[2]();
  m.frames[0].vertices[0].x = x;
}

TEST(SaveBcm, RoundsHalvesAwayFromZeroAndWraps) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Halves round away from zero and the low 12 bits are kept: 2047.5 becomes 2048, or 0x800, and
  // -0.5 becomes -1, or 0xFFF. NaN gives 0.
  struct Case {
    float x;
    int field;
  } cases[] = {
      {2047.4f, 0x7FF}, {-2048.0f, 0x800}, {0.6f, 0x001}, {-1.3f, 0xFFF}, {-1.7f, 0xFFE},
      {0.5f, 0x001},    {-0.5f, 0xFFF},    {1.5f, 0x002}, {0.49f, 0x000}, {2047.5f, 0x800},
      {2048.0f, 0x800}, {4095.0f, 0xFFF},  {4096.0f, 0x000}, {-2049.0f, 0x7FF}, {nan, 0x000},
  };
  for (const Case& c : cases) {
    G_Model m;
    one_coordinate_model(m, c.x);
    std::vector<uint8_t> out;
    ASSERT_TRUE(GM_EncodeBcm(&m, 128, 256, out));
    ASSERT_EQ(out.size(), GM_BcmFileSize(2, 0, 1));
    // With no faces the vertices follow the ten header bytes, so x is byte 10 and the low half of
    // byte 11.
    int field = out[10] | ((out[11] & 0x0F) << 8);
    EXPECT_EQ(field, c.field) << c.x;
    for (std::size_t i = 11; i < 19; ++i) EXPECT_EQ(out[i] & (i == 11 ? 0xF0 : 0xFF), 0) << c.x;
  }
}

TEST(SaveBcm, RefusesIncompleteModels) {
  G_Model empty;
  EXPECT_FALSE(G_Model::SaveBcm(&empty, "/tmp/never_written.bcm", 128, 256));
  G_Model m;
  one_coordinate_model(m, 1.0f);
  // Freed by hand, because clearing the pointer alone would leak the array.
  delete[] m.frames[0].vertices;
  m.frames[0].vertices = nullptr;
  std::vector<uint8_t> out;
  EXPECT_FALSE(GM_EncodeBcm(&m, 128, 256, out));
}

}  // namespace
