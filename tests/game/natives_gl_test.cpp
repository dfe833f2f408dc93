// The picture and text natives on a real GL context: a G_Image record in
// script memory draws its frame of a texture through the native table.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>

#include "common/gl_fixture.h"
#include "common/media_files.h"
#include "engine/texture.h"
#include "game/natives.h"
#include "game/resource_load.h"
#include "script/space.h"

using namespace script;

namespace {

class NativesGL : public GLTest {
 protected:
  media_test::TempDir dir;
  G_RGB pal[256] = {};
  void SetUp() override {
    GLTest::SetUp();
    G_ResetBindCache();
    pal[1] = {63, 0, 0};
    pal[2] = {0, 63, 0};
    QC_SetNativeTable(N_NativeTable.data());
  }
  void TearDown() override { QC_SetNativeTable(nullptr); }
  // Calls a native as the machine does, with the compiler's total recorded.
  int32_t call(const char* name, const std::vector<uint8_t>& block) {
    const int i = QC_FindNative(name);
    EXPECT_GE(i, 0) << name;
    N_NativeTable[i].par_bytes = N_TypeTextBytes(N_NativeTable[i].par_types);
    static const uint32_t at = ScriptSpace::get().allocate(Region::Scratch, 64, 16);
    std::memcpy(ScriptSpace::get().host(at, uint32_t(block.size())), block.data(), block.size());
    return N_NativeTable[i].func(i, at);
  }
};

void put16(std::vector<uint8_t>& b, int16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(uint16_t(v) >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k)));
}

TEST_F(NativesGL, DrawImageDrawsTheRecordsFrame) {
  // 16 x 8 pixels, two 8 x 8 frames side by side: red, then green.
  std::vector<uint8_t> idx(16 * 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) idx[y * 16 + x] = x < 8 ? 1 : 2;
  media_test::write_file(dir.file("frames.tx"), media_test::texture_file(16, 8, idx));
  G_Texture t;
  ASSERT_TRUE(G_Texture::Load(&t, dir.file("frames.tx").c_str(), 1, 2, GL_RGB, pal));
  const uint32_t handle = G_TextureHandles.add(&t);

  // G_Image: height 64, width 48, row 0, column 1, the texture.
  const uint32_t image = ScriptSpace::get().allocate(Region::Scratch, 10, 16);
  std::vector<uint8_t> rec;
  put16(rec, 64);
  put16(rec, 48);
  rec.push_back(0);
  rec.push_back(1);
  put32(rec, handle);
  std::memcpy(ScriptSpace::get().host(image, 10), rec.data(), 10);

  std::vector<uint8_t> args;
  put16(args, 100);
  put16(args, 200);
  put32(args, image);
  EXPECT_EQ(call("G_DrawImage", args), -1);
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(120, 240), {0, 255, 0}, 8)) << gl_read_virtual(120, 240);
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(140, 255), {0, 255, 0}, 8)) << gl_read_virtual(140, 255);
  EXPECT_EQ(gl_read_virtual(150, 240), (GL_Pixel{0, 0, 0})) << "the width is the record's";
  EXPECT_EQ(gl_read_virtual(120, 266), (GL_Pixel{0, 0, 0})) << "the height is the record's";

  // Column 0 with alpha 128: blended red.
  ScriptSpace::get().store<uint8_t>(image + 5, 0);
  args.clear();
  put16(args, 400);
  put16(args, 200);
  put32(args, image);
  args.push_back(128);
  EXPECT_EQ(call("G_DrawImageA", args), -1);
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(420, 240), {128, 0, 0}, 10)) << gl_read_virtual(420, 240);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  G_TextureHandles.remove(handle);
}

}  // namespace
