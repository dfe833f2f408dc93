// The compiler's conformance programs, compiled and run on the script
// machine: every "// expect NAME VALUE" line of tests/script/conformance.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_files.h"
#include "qel_helpers.h"
#include "script/amx.h"
#include "script/lexer.h"

using namespace script;
using namespace qeltest;

namespace {

TEST(AmxConformance, ProgramsGiveTheirExpectedResultsOnTheMachine) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(OSTRUN_SOURCE_DIR) / "tests" / "script" / "conformance";
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".qel") files.push_back(entry.path());
  // Directory order is unspecified; sorting makes the programs run, and fail, in the same order
  // each time.
  std::sort(files.begin(), files.end());
  int checks = 0;
  for (const fs::path& path : files) {
    const std::string text = test_files::read_text(path);
    std::string name = path.filename().string();
    Compiled c = compile_text(text, name.c_str());
    // A program that does not compile ends the whole test, so later programs are not run.
    ASSERT_TRUE(c.ok) << name << ": " << c.error << " at line " << c.line;

    // The machine as the game-logic start-up sets it up.
    SC_AMX m;
    m.init("MainScript", ScriptSpace::get().base(Region::MainStack), MAIN_STACK_SIZE);
    m.min_code = code_base();
    // Taken after compile_text, since code_size belongs to the program just compiled.
    m.max_code = code_base() + uint32_t(code_size) + 4;
    for (const Expectation& e : expectations(text)) {
      int n = QC_FindFunction(e.name.c_str());
      ASSERT_GE(n, 0) << name << ": " << e.name;
      // The machine reports errors by throwing text. Catching it here records the failure and lets
      // the remaining expectations run.
      try {
        EXPECT_EQ(m.execute(n), e.value) << name << ": " << e.name;
      } catch (const char* text) {
        ADD_FAILURE() << name << ": " << e.name << ": " << text;
      }
      // The same machine serves the next expectation, so the stack and trace must be back at their
      // start, even after a throw.
      EXPECT_EQ(m.SP, m.stack_base) << name << ": " << e.name;
      EXPECT_TRUE(m.call_trace.empty()) << name << ": " << e.name;
      ++checks;
    }
  }
  // Lower limits, so that an empty directory or unrecognised expect lines cannot pass as success.
  EXPECT_GE(files.size(), 10u);
  EXPECT_GE(checks, 60);
}

}  // namespace
