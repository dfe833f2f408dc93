// The high-score table and "gromvale.hsc".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/cp1251.h"
#include "script/space.h"
#include "shell_fixture.h"

namespace {

using shell_test::read_file;
using shell_test::write_file;

class HighScoreTest : public shell_test::ShellTest {};

// The name of an unused place, in the CP1251 bytes that the table and the file hold.
const std::string kVacant = "(вакантно)"_cp1251.c_str();

struct Plain {
  std::string name;
  int32_t score;
  std::string sscore;
};

// Copies the entry, so the result stays valid when a later insert or load changes the table. The
// texts are read up to their zero byte, so both fields must have one.
Plain entry(int n, int p) {
  const HS_Entry* e = HS_GetEntry(n, p);
  int32_t score = e->score;
  return {e->name, score, e->sscore};
}

TEST_F(HighScoreTest, StartsVacantAndLivesInTheScriptSpace) {
  for (int n = 0; n < HS_NOMINATIONS; ++n)
    for (int p = 0; p < HS_PLACES; ++p) {
      Plain e = entry(n, p);
      EXPECT_EQ(e.name, kVacant);
      EXPECT_EQ(e.score, 0);
      EXPECT_EQ(e.sscore, "");
    }
  script::ScriptSpace& s = script::ScriptSpace::get();
  // An entry takes 132 bytes: 64 for the name, 4 for the score and 64 for the text. With ten
  // places per nomination, entry (7, 9) is number 7 * 10 + 9 = 79.
  uint32_t base = s.base(script::Region::HighScores);
  EXPECT_EQ(HS_EntryAddress(0, 0), base);
  EXPECT_EQ(HS_EntryAddress(0, 9), base + 9 * 132);
  EXPECT_EQ(HS_EntryAddress(1, 0), base + 1320);
  EXPECT_EQ(HS_EntryAddress(7, 9), base + 79 * 132);
  // Scripts read the fields by offset.
  HS_InsertEntry(2, 3, "abc", "12 kills", 0x01020304);
  EXPECT_EQ(s.load<int32_t>(HS_EntryAddress(2, 3) + 64), 0x01020304);
  EXPECT_EQ(s.load_string(HS_EntryAddress(2, 3) + 68), "12 kills");
}

// Inserting at place 4 keeps scores 0 to 3, puts the new entry next, moves 4 to 8 down and drops
// 9. A place or nomination outside the table changes nothing.
TEST_F(HighScoreTest, InsertMovesDownAndDropsTheLast) {
  for (int p = 0; p < HS_PLACES; ++p)
    HS_InsertEntry(0, p, ("n" + std::to_string(p)).c_str(), "", p);
  struct Case {
    int nomination, position;
    std::vector<int> scores;  // nomination 0 afterwards, -1 for the new entry
  } cases[] = {
      {0, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8, -1}},
      {0, 0, {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {0, 4, {0, 1, 2, 3, -1, 4, 5, 6, 7, 8}},
      {0, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {0, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {8, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {-1, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    // Filling from the top down restores 0 to 9 whatever the previous case left, because each
    // insert pushes the older entries below it and finally out.
    for (int p = 0; p < HS_PLACES; ++p) HS_InsertEntry(0, p, "", "", p);
    HS_InsertEntry(c.nomination, c.position, "new", "txt", -1);
    for (int p = 0; p < HS_PLACES; ++p)
      EXPECT_EQ(entry(0, p).score, c.scores[std::size_t(p)])
          << c.nomination << "/" << c.position << " place " << p;
    for (int n = 1; n < HS_NOMINATIONS; ++n) EXPECT_EQ(entry(n, 0).name, kVacant);
  }
  // A field of 64 bytes keeps 63 characters and the closing zero.
  std::string longname(100, 'L');
  HS_InsertEntry(5, 0, longname.c_str(), longname.c_str(), 1);
  EXPECT_EQ(entry(5, 0).name, std::string(63, 'L'));
  EXPECT_EQ(entry(5, 0).sscore, std::string(63, 'L'));
}

TEST_F(HighScoreTest, SavesAndLoadsTheWholeTable) {
  // The first and the last entry of the table are filled, so both ends of the file can be compared
  // exactly.
  HS_InsertEntry(0, 0, "Горыныч"_cp1251.c_str(), "7 побед"_cp1251.c_str(), 700);
  HS_InsertEntry(7, 9, "last", "", -5);
  HS_Save();
  std::string file = read_file("gromvale.hsc");
  std::string start = std::string("[0]\r\nname0=") + "Горыныч"_cp1251.c_str() +
                      "\r\nscore0=700\r\nsscore0=" + "7 побед"_cp1251.c_str() +
                      "\r\nname1=" + kVacant + "\r\nscore1=0\r\nsscore1=\r\n";
  EXPECT_EQ(file.substr(0, start.size()), start);
  EXPECT_NE(file.find("[7]\r\n"), std::string::npos);
  const std::string tail = "name9=last\r\nscore9=-5\r\nsscore9=\r\n";
  EXPECT_EQ(file.substr(file.size() - tail.size()), tail);
  // Each of the 8 sections has a header and three lines for each of ten places: 8 * 31 = 248
  // lines.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 8 * (1 + 30));

  // The table is reset first, so the values checked below can only come from the file.
  HS_InitStatics();
  HS_Load();
  Plain top = entry(0, 0);
  EXPECT_EQ(top.name, "Горыныч"_cp1251.c_str());
  EXPECT_EQ(top.score, 700);
  EXPECT_EQ(top.sscore, "7 побед"_cp1251.c_str());
  EXPECT_EQ(entry(7, 9).score, -5);
  EXPECT_EQ(entry(3, 3).name, kVacant);

  // Saving again writes the same bytes.
  HS_Save();
  EXPECT_EQ(read_file("gromvale.hsc"), file);
}

TEST_F(HighScoreTest, BrokenFilesGiveDefaultsWhereTheyBreak) {
  write_file("gromvale.hsc",
             "[0]\r\n"
             "name0=" + std::string(80, 'x') + "\r\n"
             "score0=abc\r\n"        // not a number: the score stays as it was
             "score1=  42xyz\r\n"    // leading number
             "score2=99999999999999\r\n"  // beyond 32 bits: the nearest limit
             "score4=-99999999999999\r\n"
             "name3\r\n"             // no '='
             "sscore3=\"quoted\"\r\n"
             "[1]\r\n"
             "garbage line\r\n"
             "[2\r\n"
             "name0=unclosed section\r\n"
             "\x01\x02=\x03\r\n");
  HS_InsertEntry(0, 0, "old", "", 11);  // the score that "abc" leaves alone
  HS_Load();
  EXPECT_EQ(entry(0, 0).name, std::string(63, 'x'));
  EXPECT_EQ(entry(0, 0).score, 11);
  EXPECT_EQ(entry(0, 1).score, 42);
  EXPECT_EQ(entry(0, 2).score, INT32_MAX);
  EXPECT_EQ(entry(0, 4).score, INT32_MIN);
  EXPECT_EQ(entry(0, 3).name, kVacant);
  EXPECT_EQ(entry(0, 3).sscore, "quoted");
  EXPECT_EQ(entry(1, 0).name, kVacant);
  // A section header without its closing bracket still opens section 2.
  EXPECT_EQ(entry(2, 0).name, "unclosed section");
}

TEST_F(HighScoreTest, LineBreaksInSavedTextsBecomeBlanks) {
  // Written as they are, these breaks would form a new section header and change nomination 0 on
  // loading. Each CR or LF becomes one blank, so a CR LF pair leaves two.
  HS_InsertEntry(1, 0, "evil\r\n[0]\r\nname0=hacked", "a\nb", 3);
  HS_Save();
  HS_InitStatics();
  HS_Load();
  EXPECT_EQ(entry(1, 0).name, "evil  [0]  name0=hacked");
  EXPECT_EQ(entry(1, 0).sscore, "a b");
  EXPECT_EQ(entry(0, 0).name, kVacant);
}

// Loading without a file clears the entry that was already in the table, and does not create the
// file.
TEST_F(HighScoreTest, MissingFileGivesDefaults) {
  HS_InsertEntry(0, 0, "x", "y", 5);
  HS_Load();
  EXPECT_EQ(entry(0, 0).name, kVacant);
  EXPECT_EQ(entry(0, 0).score, 0);
  EXPECT_FALSE(std::filesystem::exists("gromvale.hsc"));
}

// Scripts write entries by address and may fill a text field to its last
// byte: the save writes at most the 63 characters that loading keeps, never
// the bytes of the following fields.
TEST_F(HighScoreTest, TextsWithoutTheirEndSaveAsWhatLoadingKeeps) {
  HS_Entry* e = HS_GetEntry(2, 0);
  std::memset(e->name, 'n', sizeof e->name);
  // No byte of this score is zero, so reading the unterminated name as a C string would run on
  // through the score into the next text. In decimal it is the 1094795585 expected in the file.
  e->score = 0x41414141;
  std::memset(e->sscore, 's', sizeof e->sscore);
  // This fills the whole name of the next place too, while its score stays 0.
  std::memset(HS_GetEntry(2, 1)->name, 'N', 64);
  HS_Save();
  std::string file = read_file("gromvale.hsc");
  EXPECT_NE(file.find("[2]\r\nname0=" + std::string(63, 'n') + "\r\nscore0=1094795585\r\nsscore0=" +
                      std::string(63, 's') + "\r\nname1=" + std::string(63, 'N') + "\r\n"),
            std::string::npos)
      << file;
  HS_InitStatics();
  HS_Load();
  EXPECT_EQ(entry(2, 0).name, std::string(63, 'n'));
  EXPECT_EQ(entry(2, 0).sscore, std::string(63, 's'));
  HS_Save();
  EXPECT_EQ(read_file("gromvale.hsc"), file) << "a second round trip changes nothing";
}

}  // namespace
