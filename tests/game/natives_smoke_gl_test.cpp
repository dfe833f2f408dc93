// Every native called once through the machine: natives_smoke.qel on top of
// the sample game's scripts, in a copy of the sample data, run after a
// practice game has started. Each call must pass the parameter check (the
// compiler's parameter bytes equal the native's own) and do its work.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "game/game_play.h"
#include "game/natives.h"
#include "sample_fixture.h"
#include "script/amx.h"

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const fs::path kSmoke = fs::path(OSTRUN_SOURCE_DIR) / "tests" / "game" / "natives_smoke.qel";

class NativesSmoke : public sample_test::SampleGame {
 protected:
  fs::path data_dir() override {
    const fs::path sample = fs::path(OSTRUN_SAMPLE_DIR);
    const fs::path copy = fs::path(OSTRUN_BINARY_DIR) / "natives-smoke-data";
    if (!fs::is_directory(sample / "scripts")) return sample;
    fs::remove_all(copy);
    fs::copy(sample, copy, fs::copy_options::recursive);
    fs::copy_file(kSmoke, copy / "scripts" / "smoke.qel");
    std::ofstream(copy / "scripts" / "base.qel", std::ios::app) << "\ninclude \"smoke.qel\"\n";
    return copy;
  }
  void SetUp() override {
    sample_test::SampleGame::SetUp();
    // Unset until the compiler records the bytes of a call.
    for (int i = 0; i < N_NATIVE_COUNT; ++i) N_NativeTable[i].par_bytes = -1;
  }
};

TEST_F(NativesSmoke, EveryNativeOnceWithItsParameters) {
  ASSERT_EQ(N_NATIVE_COUNT, 225);
  const std::string source = read_text(kSmoke);
  ASSERT_FALSE(source.empty());
  // The smoke script calls every native by name.
  for (int i = 0; i < N_NATIVE_COUNT; ++i) {
    const std::regex call(std::string("[@ (=]") + N_NativeTable[i].name + "[(;]");
    EXPECT_TRUE(std::regex_search(source, call)) << N_NativeTable[i].name << " is not called";
  }

  ASSERT_TRUE(GP_LoadGameLogic());
  // Every call compiled with the native's own parameter bytes.
  for (int i = 0; i < N_NATIVE_COUNT; ++i)
    EXPECT_EQ(N_NativeTable[i].par_bytes, N_TypeTextBytes(N_NativeTable[i].par_types))
        << N_NativeTable[i].name;

  ASSERT_TRUE(GP_InitGame(0, 0));
  const int32_t smoke = script::QC_FindFunction("natives_smoke");
  ASSERT_GE(smoke, 0);
  int32_t calls = 0;
  try {
    calls = MainScript.execute(smoke);
  } catch (const std::exception& e) {
    FAIL() << "the smoke script failed: " << e.what();
  } catch (const char* e) {
    FAIL() << "the smoke script failed: " << e;
  }
  EXPECT_EQ(calls, N_NATIVE_COUNT);

  // A few of the results, read back through the script.
  const int32_t value = script::QC_FindFunction("smoke_value");
  auto result = [&](uint32_t i) { return MainScript.execute(value, i); };
  EXPECT_EQ(result(1), 3);        // the largest key first after the descending sort
  EXPECT_EQ(result(2), 3741);     // |(1, 2, 3)| x 1000
  EXPECT_EQ(result(3), 12);       // the environment variable set before
  EXPECT_NE(result(4), 0);        // a high-score entry's address
  EXPECT_GE(result(5), 1);        // the swept test meets the entity ahead
  EXPECT_GE(result(6), 1);        // and so does the radius test
  EXPECT_GE(result(7), 1);        // the location around the avatar is listed at a point in it
  GP_EndGame(3);
}

}  // namespace
