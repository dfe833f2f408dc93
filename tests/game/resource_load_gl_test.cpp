// The texture and picture requests, which need a GL context, on palettes,
// paletted textures and JPEG pictures written at test time.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/gl_fixture.h"
#include "common/media_files.h"
#include "common/model_bytes.h"
#include "engine/console.h"
#include "engine/picture.h"
#include "engine/texture.h"
#include "engine/tree.h"
#include "game/natives.h"
#include "game/resource_load.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own directory tree and an empty console. Requests resolve their paths from
// "scripts", with the resource folders beside it, so the working directory is part of the set-up
// and is put back afterwards. GLTest::SetUp runs first because the requests need its context.
class ResourceLoadGL : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    NativesUnit_InitStatics();
    start_ = fs::current_path();
    root_ = fs::path(OSTRUN_BINARY_DIR) / "test-resource-load-gl" /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Clears what an earlier run left, so a file that a test expects to be missing cannot be
    // found.
    fs::remove_all(root_);
    for (const char* d : {"scripts", "graf", "pals"}) fs::create_directories(root_ / d);
    fs::current_path(root_ / "scripts");
    console_.count = 0;
    IC_Console = &console_;
  }
  void TearDown() override { fs::current_path(start_); }

  void file(const std::string& rel, const std::vector<uint8_t>& bytes) {
    model_bytes::write_file(root_ / rel, bytes);
  }
  // Turns a null reason into "" so that one comparison covers acceptance and refusal. value_ is
  // zeroed first, so a handle from the previous request cannot pass for the result of this one.
  std::string request(script::QC_ResSetHandler h, const std::string& text) {
    value_ = 0;
    const char* why = h(text.c_str(), &value_);
    return why ? why : "";
  }
  std::vector<std::string> lines() const {
    return std::vector<std::string>(console_.lines, console_.lines + console_.count);
  }

  IC_ConsoleClass console_{nullptr, G_FontStyle{}};
  fs::path start_, root_;
  int32_t value_ = 0;
};

TEST_F(ResourceLoadGL, Textures) {
  // Index 1 is red in main.pal; pal1.pal makes it green, over.pal makes 2 blue
  // and leaves 1 (black in the overlay) as pal1.pal has it.
  file("pals/main.pal", media_test::palette_file({{1, {63, 0, 0}}}));
  // Written with a capital P but requested as pal1.pal, so the lookup has to disregard case. Its
  // dim blue for index 2 is there to be replaced: without the overlay, pixel 2 would not be full
  // blue.
  file("pals/Pal1.pal", media_test::palette_file({{1, {0, 63, 0}}, {2, {0, 0, 20}}}));
  file("pals/over.pal", media_test::palette_file({{2, {0, 0, 63}}}));
  file("graf/tex.tx", media_test::texture_file(4, 2, {1, 1, 2, 2, 1, 2, 1, 2}));

  ASSERT_EQ(request(RS_Texture, "tex.tx"), "");
  G_Texture* t = G_TextureHandles.find(uint32_t(value_));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->gl_format, uint32_t(GL_RGB));
  EXPECT_FLOAT_EQ(t->frame_width, 1.0f);
  EXPECT_NE(t->gl_name, 0u);
  EXPECT_EQ(t->pixels[0], 255);  // red through main.pal
  EXPECT_EQ(t->pixels[1], 0);

  // Rows come before columns in the text: 4 rows give a frame height of 1/4, 2 columns a width of
  // 1/2. Requesting the same image file again gives a second texture, not the first one.
  ASSERT_EQ(request(RS_Texture, "tex.tx; 4; 2; rgba; pal1.pal; over.pal"), "");
  G_Texture* t2 = G_TextureHandles.find(uint32_t(value_));
  ASSERT_NE(t2, nullptr);
  EXPECT_NE(t2, t);
  EXPECT_EQ(t2->gl_format, uint32_t(GL_RGBA));
  EXPECT_FLOAT_EQ(t2->frame_width, 0.5f);    // 2 columns
  EXPECT_FLOAT_EQ(t2->frame_height, 0.25f);  // 4 rows
  // Pixel 0 (index 1): green from pal1.pal; pixel 2 (index 2): blue from the overlay.
  EXPECT_EQ(std::vector<int>(t2->pixels, t2->pixels + 4), (std::vector<int>{0, 255, 0, 255}));
  EXPECT_EQ(std::vector<int>(t2->pixels + 8, t2->pixels + 12), (std::vector<int>{0, 0, 255, 255}));
  // The newest holder is the first child of the root, so this one belongs to the second request.
  auto* holder = dynamic_cast<CG_Texture*>(G_EngineRoot->first_child);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->texture, t2);

  // tex.tx exists, so the palette alone decides here; the next request shows that a missing
  // overlay gives the same reason. The console line names the texture in both cases.
  EXPECT_EQ(request(RS_Texture, "tex.tx;1;1;RGB;nopal.pal"), "Cannot load one palette file");
  EXPECT_EQ(request(RS_Texture, "tex.tx;1;1;RGB;main.pal;none.pal"), "Cannot load one palette file");
  EXPECT_EQ(request(RS_Texture, "none.tx"), "Cannot load texture image file");
  // Zero rows are refused with the reason for an unreadable image, although the file is there.
  EXPECT_EQ(request(RS_Texture, "tex.tx; 0; 1"), "Cannot load texture image file");
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "Loading texture tex.tx... done", "Loading texture tex.tx... done",
                         "Loading texture tex.tx... failed", "Loading texture tex.tx... failed",
                         "Loading texture none.tx... failed", "Loading texture tex.tx... failed"}));
}

TEST_F(ResourceLoadGL, Pictures) {
  G_SharedPicture pic;
  pic.width = 8;
  pic.height = 4;
  pic.pixels.assign(8 * 4 * 3, 200);
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(G_EncodeJpeg(pic, 95, jpeg));
  // Stored in other capitals than the request uses, in name and extension alike.
  file("graf/Back.JPG", jpeg);

  ASSERT_EQ(request(RS_Image, "back.jpg"), "");
  G_2DImage* img = G_ImageHandles.find(uint32_t(value_));
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->width, 8);
  EXPECT_EQ(img->height, 4);
  auto* holder = dynamic_cast<CG_Image*>(G_EngineRoot->first_child);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->image, img);
  EXPECT_EQ(request(RS_Image, "missing.jpg"), "Cannot load image file");
  // The whole text is the name, blanks and ';' included.
  EXPECT_EQ(request(RS_Image, "back.jpg; 2"), "Cannot load image file");
  EXPECT_EQ(lines(), (std::vector<std::string>{"Loading image back.jpg... done",
                                               "Loading image missing.jpg... failed",
                                               "Loading image back.jpg; 2... failed"}));
}

}  // namespace
