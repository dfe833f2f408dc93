// The sample game's generator run again over a data folder a player has used:
// the player's files stay, only what the generator now makes differently is
// written.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "common/test_files.h"

namespace fs = std::filesystem;
using test_files::read_text;
using test_files::write_text;

namespace {

// Runs the build's generator (without Pelvane: the models' .bcm are left out).
int generate(const fs::path& source, const fs::path& data, const fs::path& log) {
  std::string cmd = std::string("'") + OSTRUN_BINARY_DIR + "/sample_gen' '" + source.string() +
                    "' '" + data.string() + "' >'" + log.string() + "' 2>&1";
  return std::system(cmd.c_str());
}

TEST(SampleGenerator, RegeneratesOnlyWhatChangedAndKeepsThePlayersFiles) {
  test_files::TempDir tmp("ostrun-sample-gen");
  const fs::path source = tmp.path() / "sample", data = tmp.path() / "data", log = tmp.path() / "log";
  fs::create_directories(source);
  fs::copy(fs::path(OSTRUN_SOURCE_DIR) / "sample" / "data", source / "data", fs::copy_options::recursive);
  ASSERT_EQ(generate(source, data, log), 0) << read_text(log);
  ASSERT_TRUE(fs::exists(data / "graf" / "font.bmp"));
  ASSERT_TRUE(fs::exists(data / "scripts" / "help.qel"));

  // A player ran the game there and edited a script.
  const std::pair<const char*, const char*> players[] = {
      {"gromvale.ini", "[Profile]\r\nShow Help=0\r\n"},
      {"gromvale.hsc", "[0]\r\nname0=x\r\n"},
      {"screen00.jpg", "not really a picture"},
      {"fc_log.txt", "QEL AMX DUMP"},
      {"scripts/game.qel", "// my own game\n"},
  };
  for (const auto& [name, text] : players) write_text(data / name, text);
  const auto font_time = fs::last_write_time(data / "graf" / "font.bmp");
  const auto help_time = fs::last_write_time(data / "scripts" / "help.qel");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));

  // The sources changed in two scripts, one of them the player's.
  write_text(source / "data" / "scripts" / "help.qel", "// \xD0\xBF\xD0\xBE\xD0\xBC\xD0\xBE\xD1\x89\xD1\x8C\n");
  write_text(source / "data" / "scripts" / "game.qel", "// the new game\n");
  ASSERT_EQ(generate(source, data, log), 0) << read_text(log);

  for (const auto& [name, text] : players) EXPECT_EQ(read_text(data / name), text) << name;
  EXPECT_EQ(read_text(data / "scripts" / "game.qel.new"), "// the new game\n");
  EXPECT_NE(read_text(log).find("scripts/game.qel was changed here and is kept"), std::string::npos)
      << read_text(log);
  EXPECT_EQ(read_text(data / "scripts" / "help.qel"), "// \xEF\xEE\xEC\xEE\xF9\xFC\n");  // in 1251
  EXPECT_NE(fs::last_write_time(data / "scripts" / "help.qel"), help_time);
  EXPECT_EQ(fs::last_write_time(data / "graf" / "font.bmp"), font_time);  // made the same: not written

  // A file the player did not touch follows the sources; one deleted comes back.
  fs::remove(data / "graf" / "font.bmp");
  write_text(source / "data" / "scripts" / "help.qel", "// help\n");
  ASSERT_EQ(generate(source, data, log), 0) << read_text(log);
  EXPECT_EQ(read_text(data / "scripts" / "help.qel"), "// help\n");
  EXPECT_TRUE(fs::exists(data / "graf" / "font.bmp"));
  EXPECT_EQ(read_text(data / "scripts" / "game.qel"), "// my own game\n");
}

TEST(SampleGenerator, NamesTheGameWritesAreNeverGenerated) {
  // A source file under a name the game writes is refused, and nothing of
  // the player's is touched.
  test_files::TempDir tmp("ostrun-sample-gen");
  const fs::path source = tmp.path() / "sample", data = tmp.path() / "data", log = tmp.path() / "log";
  fs::create_directories(source / "data" / "scripts");
  write_text(source / "data" / "Gromvale.INI", "[Display]\r\n");
  write_text(source / "data" / "scripts" / "base.qel", "// a game\n");
  fs::create_directories(data);
  write_text(data / "gromvale.ini", "mine");
  EXPECT_NE(generate(source, data, log), 0);
  EXPECT_NE(read_text(log).find("the game's own file"), std::string::npos) << read_text(log);
  EXPECT_EQ(read_text(data / "gromvale.ini"), "mine");
  EXPECT_FALSE(fs::exists(data / "scripts"));  // refused before anything was written
}

}  // namespace
