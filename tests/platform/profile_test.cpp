/*
 * Checks the PF_Profile functions at two levels. The first tests work in memory: text is parsed,
 * looked up or set, and turned back into bytes, so that lookup rules, the length limit and the
 * exact placement of written lines are compared without touching the disk. The ProfileFileTest
 * cases then go through real files in a directory of their own and check loading, saving, name
 * lookup and what a failed save leaves. Comparisons of whole files are byte for byte, since
 * unrelated lines, blanks and mixed line ends must survive a write.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps CR and LF as they are on disk. A file that cannot be opened reads as an empty
// string, not as an error.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces the whole file. The stream is a temporary, so it is flushed and closed by the end of
// the statement and the bytes are on disk when the caller goes on.
void write_file(const fs::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

TEST(Profile, ReadsValuesAsWindowsDid) {
  // One text holds all the odd forms, so each lookup also has to step over the others. The second
  // [display] comes after [ Sound ], and OnlyHere exists only there, which shows that duplicate
  // sections are not merged. The bytes above 0x7F must come through unconverted.
  const std::string file =
      "; settings\r\n"
      "[Display]\r\n"
      "Full Screen=1\r\n"
      "  BPP Index  =   0   \r\n"
      "Empty=\r\n"
      "NoEquals\r\n"
      ";Commented=7\r\n"
      "Quoted=\"  padded  \"\r\n"
      "Single='x'\r\n"
      "HalfQuote=\"open\r\n"
      "LoneQuote=\"\r\n"
      "Inner=a \"b\" c\r\n"
      "Twice=first\r\n"
      "twice=second\r\n"
      "Tab=\tv\t\r\n"
      "[ Sound ]\r\n"
      "Music Volume=100\n"
      "[display]\r\n"
      "Full Screen=0\r\n"
      "OnlyHere=2\r\n"
      "[Profile]\r\n"
      "NameIm=\xCF\xF0\xEE\xF1\xF2\xEE\r\n"
      "Last=no line end";
  PF_Profile p = pf_profile_parse(file);
  // The default passed below is "<def>", a text that occurs nowhere in the file, so a default can
  // be told from a key whose value is empty.
  struct Case {
    const char* section;
    const char* key;
    const char* want;
  } cases[] = {
      {"Display", "Full Screen", "1"},
      {"DISPLAY", "full screen", "1"},     // case does not matter
      {"Display", "BPP Index", "0"},       // blanks around '=' and the value are dropped
      {"Display", "Empty", ""},            // key= is an empty value, not the default
      {"Display", "Missing", "<def>"},     // a missing key gives the default
      {"Display", "NoEquals", "<def>"},    // a line without '=' is no key
      {"Display", ";Commented", "<def>"},  // nor is a comment
      {"Display", "Commented", "<def>"},
      {"Display", "Quoted", "  padded  "},  // a pair of quotes goes, the inside stays
      {"Display", "Single", "x"},
      {"Display", "HalfQuote", "\"open"},
      {"Display", "LoneQuote", "\""},
      {"Display", "Inner", "a \"b\" c"},
      {"Display", "Twice", "first"},       // the first key wins
      {"Display", "OnlyHere", "<def>"},    // the first section wins
      {"Display", "Tab", "v"},
      {"Sound", "Music Volume", "100"},   // LF-only lines, blanks inside the brackets
      {"Missing", "Full Screen", "<def>"},
      {"Profile", "NameIm", "\xCF\xF0\xEE\xF1\xF2\xEE"},
      {"Profile", "Last", "no line end"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pf_profile_get(p, c.section, c.key, "<def>"), c.want) << c.section << "/" << c.key;
  // An untouched file gives its bytes back.
  EXPECT_EQ(pf_profile_bytes(p), file);
  // Lookups must leave the flag alone too; it is read here after all of them.
  EXPECT_FALSE(p.changed);
}

TEST(Profile, CutsValuesTo255Characters) {
  // Index 254 is the 255th character and the last one kept; index 255 is the first one dropped. A
  // result ending in 'b' therefore shows that the cut is neither one short nor one over.
  std::string longv(300, 'a');
  longv[254] = 'b';
  longv[255] = 'c';
  PF_Profile p = pf_profile_parse("[S]\r\nk=" + longv + "\r\n");
  std::string got = pf_profile_get(p, "S", "k", "");
  EXPECT_EQ(got.size(), 255u);
  EXPECT_EQ(got.back(), 'b');
  // The default goes through the same limit: 300 characters in, 255 out.
  EXPECT_EQ(pf_profile_get(p, "S", "none", longv).size(), 255u);
  // Quotes are taken off before the cut.
  PF_Profile q = pf_profile_parse("[S]\r\nk=\"" + std::string(255, 'z') + "\"\r\n");
  // With its quotes the value is 257 characters long. A cut made first would leave the opening
  // quote and 254 z's, with no closing quote to pair it with.
  EXPECT_EQ(pf_profile_get(q, "S", "k", ""), std::string(255, 'z'));
}

TEST(Profile, WritesInPlaceAfterTheLastKeyAndAtTheEnd) {
  struct Case {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    // The whole file is expected, not just the new line. A replaced line keeps its own line end,
    // while an added line ends in CR LF. CR and LF turn into one blank each, so "one\r\ntwo" gets
    // two blanks and "two\nthree" one.
    std::string after;
  } cases[] = {
      {"empty file", "", "Display", "Full Screen", "1", "[Display]\r\nFull Screen=1\r\n"},
      {"in place keeps the file's key spelling and the neighbours' bytes",
       "[Display]\nfull screen = 0 \nBPP Index=1\n", "DISPLAY", "Full Screen", "1",
       "[Display]\nfull screen=1\nBPP Index=1\n"},
      {"new key after the last key, before blanks and comments",
       "[A]\r\nx=1\r\n\r\n; about B\r\n[B]\r\ny=2\r\n", "a", "z", "3",
       "[A]\r\nx=1\r\nz=3\r\n\r\n; about B\r\n[B]\r\ny=2\r\n"},
      {"new key in a section without keys", "[A]\r\n; none\r\n[B]\r\n", "A", "k", "v",
       "[A]\r\nk=v\r\n; none\r\n[B]\r\n"},
      {"new section at the end of a file without a final line end", "[A]\r\nx=1", "B", "k",
       "v", "[A]\r\nx=1\r\n[B]\r\nk=v\r\n"},
      {"new key at the end of a file without a final line end", "[A]\r\nx=1", "A", "k", "v",
       "[A]\r\nx=1\r\nk=v\r\n"},
      {"first of duplicate sections", "[A]\r\nx=1\r\n[a]\r\nx=2\r\n", "A", "x", "9",
       "[A]\r\nx=9\r\n[a]\r\nx=2\r\n"},
      {"first of duplicate keys", "[A]\r\nx=1\r\nX=2\r\n", "A", "x", "9",
       "[A]\r\nx=9\r\nX=2\r\n"},
      {"a commented key is not replaced", "[A]\r\n;x=1\r\n", "A", "x", "2",
       "[A]\r\nx=2\r\n;x=1\r\n"},
      {"CR and LF in a value become blanks", "[A]\r\n", "A", "x", "one\r\ntwo\nthree",
       "[A]\r\nx=one  two three\r\n"},
      {"CR and LF in names become blanks", "", "S\nT", "k\r", "v", "[S T]\r\nk =v\r\n"},
      {"empty value", "[A]\r\nx=1\r\n", "A", "x", "", "[A]\r\nx=\r\n"},
  };
  for (const Case& c : cases) {
    // Parsed afresh for each case, so the changed flag checked below can only come from this one
    // set.
    PF_Profile p = pf_profile_parse(c.before);
    pf_profile_set(p, c.section, c.key, c.value);
    EXPECT_EQ(pf_profile_bytes(p), c.after) << c.name;
    EXPECT_TRUE(p.changed) << c.name;
  }
  // Writing the value a key already has changes nothing.
  PF_Profile same = pf_profile_parse("[A]\r\nx=1\r\n");
  // The key differs in case from the one in the file, but only the value counts as a change.
  pf_profile_set(same, "A", "X", "1");
  EXPECT_FALSE(same.changed);
}

TEST(Profile, WrittenValuesReadBack) {
  PF_Profile p;
  // Values that could be mistaken for syntax: a comment sign, a second '=', and brackets. They are
  // harmless after "VarN=", because the line starts with the key.
  const char* values[] = {"", "0", "a;b", "x=y", "[not a section]", "\xC4\xF0\xE0\xEA\xEE\xED"};
  int i = 0;
  for (const char* v : values) pf_profile_set(p, "Vars", "Var" + std::to_string(i++), v);
  PF_Profile back = pf_profile_parse(pf_profile_bytes(p));
  // Restarted so that the names Var0 to Var5 meet the same values again. Var0 is empty, and
  // "<def>" would show it had been lost.
  i = 0;
  for (const char* v : values)
    EXPECT_EQ(pf_profile_get(back, "Vars", "Var" + std::to_string(i++), "<def>"), v);
}

// The process id in the directory name keeps test processes running at the same time apart. Tests
// within one process share the name, so SetUp first removes whatever an earlier or aborted run
// left there.
class ProfileFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("ostrun_profile_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(ProfileFileTest, SavesThroughATemporaryFileAndARename) {
  fs::path f = dir_ / "Gromvale.INI";
  // Mixed line ends, blanks around '=' and no final line end: anything the save normalised would
  // show up in the comparison.
  const std::string original = "[Display]\nFull Screen = 1\n\n; kept\n[Sound]\r\nSound On=1";
  write_file(f, original);
  // Differs from the 0644 a new file gets under a umask of 022 and from the 0600 of mkstemp, so
  // the mode check at the end is not met by chance under either.
  fs::permissions(f, fs::perms(0640));

  // The resolver finds the file whatever the case of its name.
  std::string game_path = (dir_ / "gromvale.ini").string();
  PF_Profile p;
  ASSERT_TRUE(pf_profile_load(p, game_path));
  ASSERT_TRUE(pf_profile_save(p, game_path));
  EXPECT_EQ(read_file(f), original);  // byte-exact round trip

  EXPECT_TRUE(pf_write_profile_string("Sound", "Sound On", "0", game_path));
  EXPECT_EQ(read_file(f), "[Display]\nFull Screen = 1\n\n; kept\n[Sound]\r\nSound On=0");
  EXPECT_EQ(pf_get_profile_string("sound", "SOUND ON", "1", game_path), "0");

  // No temporary file is left behind, and the file is an ordinary one.
  int files = 0;
  for (auto& e : fs::directory_iterator(dir_)) {
    (void)e;
    ++files;
  }
  // One entry also means that the save replaced Gromvale.INI and did not put a gromvale.ini beside
  // it.
  EXPECT_EQ(files, 1);
  struct stat st;
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the mode of the file it replaced
}

TEST_F(ProfileFileTest, MissingFileGivesDefaultsAndAFailedSaveLeavesTheFile) {
  std::string game_path = (dir_ / "none.ini").string();
  PF_Profile p;
  // A failed load still leaves a usable, empty profile; it is filled and saved below.
  EXPECT_FALSE(pf_profile_load(p, game_path));
  EXPECT_TRUE(p.lines.empty());
  EXPECT_EQ(pf_get_profile_string("A", "b", "dflt", game_path), "dflt");

  // A directory that cannot be written: the save fails and nothing changes.
  std::string bad = (dir_ / "nodir" / "x.ini").string();
  pf_profile_set(p, "A", "b", "c");
  EXPECT_FALSE(pf_profile_save(p, bad));
  // The save must not create the missing parent directory either.
  EXPECT_FALSE(fs::exists(dir_ / "nodir"));
}

}  // namespace
