/*
 * Builds a small tree with mixed-case names in the temporary directory, then checks that
 * Windows-style paths in another case find the real files. Relative paths start in Data/scripts,
 * which the fixture makes the current directory.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart.
    root_ = fs::temp_directory_path() / ("ostrun_paths_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "Data" / "Graf");
    fs::create_directories(root_ / "Data" / "PALS");
    fs::create_directories(root_ / "Data" / "scripts");
    std::ofstream(root_ / "Data" / "Graf" / "Font.BMP") << "x";
    std::ofstream(root_ / "Data" / "PALS" / "main.pal") << "x";
    // Differs from main.pal only in case, so the tree needs a case-sensitive file system.
    std::ofstream(root_ / "Data" / "PALS" / "MAIN.PAL") << "y";
    old_ = fs::current_path();
    fs::current_path(root_ / "Data" / "scripts");
  }
  void TearDown() override {
    // Step out before the tree that holds the current directory is deleted.
    fs::current_path(old_);
    fs::remove_all(root_);
  }
  fs::path root_, old_;
};

TEST_F(PathsTest, ResolvesEachComponentWithoutCase) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"..\\graf\\font.bmp", "../Graf/Font.BMP"},
      {"..\\GRAF\\FONT.bmp", "../Graf/Font.BMP"},
      {"../graf/font.bmp", "../Graf/Font.BMP"},
      {"..\\pals\\main.pal", "../PALS/main.pal"},  // the exact spelling wins
      {"..\\pals\\Main.Pal", "../PALS/MAIN.PAL"},  // else the first in sorted order
      {"..\\graf\\new.jpg", "../Graf/new.jpg"},    // a file still to be written
      {"..\\nodir\\x.txt", "../nodir/x.txt"},
      {"..\\\\graf\\", "../Graf"},
      {"", ""},
  };
  // Main.Pal matches neither file exactly; MAIN.PAL is chosen because capitals sort before small
  // letters in ASCII. Doubled and trailing separators disappear.
  for (const Case& c : cases) EXPECT_EQ(pf_resolve_path(c.in), c.out) << c.in;
  std::string abs = (root_ / "data" / "graf" / "FONT.bmp").string();
  EXPECT_EQ(pf_resolve_path(abs), (root_ / "Data" / "Graf" / "Font.BMP").string());
}

TEST_F(PathsTest, OpensAndTestsRegularFiles) {
  std::FILE* f = pf_fopen("..\\GRAF\\font.bmp", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fgetc(f), 'x');
  std::fclose(f);
  EXPECT_TRUE(pf_is_regular_file("..\\graf\\font.bmp"));
  EXPECT_FALSE(pf_is_regular_file("..\\graf"));
  EXPECT_FALSE(pf_is_regular_file("..\\graf\\none.bmp"));
}

TEST(PathsNoCase, AsciiOnly) {
  EXPECT_TRUE(pf_equal_nocase("Base.QEL", "base.qel"));
  EXPECT_FALSE(pf_equal_nocase("base.qel", "base.qe"));
  // 0xC0 and 0xE0 are the capital and small А of CP1251.
  EXPECT_FALSE(pf_equal_nocase("\xC0", "\xE0"));  // 1251 letters are not folded
  EXPECT_EQ(pf_lower_ascii("ScRiPtS\\Base.Qel"), "scripts\\base.qel");
}

}  // namespace
