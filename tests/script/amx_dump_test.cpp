// SC_AMX::dump: every line of the report, and golden dumps of failed runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/test_files.h"
#include "amx_helpers.h"

namespace amxtest {
namespace {

// The golden files are in the source tree, so an update rewrites them there and not in the test's
// working directory.
std::string golden_path(const char* name) {
  return std::string(OSTRUN_SOURCE_DIR) + "/tests/script/golden/" + name;
}

// Compares a dump with its golden file; OSTRUN_UPDATE_GOLDEN=1 rewrites the file.
void expect_golden(const std::string& text, const char* name) {
  // Only the presence of the variable counts, whatever its value. Nothing is compared in that
  // case, so the changed files have to be looked over by hand.
  if (std::getenv("OSTRUN_UPDATE_GOLDEN")) {
    test_files::write_text(golden_path(name), text);
    return;
  }
  EXPECT_EQ(text, file_text(golden_path(name).c_str())) << name;
}

class DumpTest : public MachineTest {
 protected:
  // The relative name lands in the private directory that SetUp enters. Removing the file makes
  // sure the next call cannot read an old report.
  std::string dump_text() {
    m.dump("amx_dump_test.txt");
    std::string t = file_text("amx_dump_test.txt");
    std::remove("amx_dump_test.txt");
    return t;
  }
  // The machine as the game-logic start-up sets it up, over the code just compiled.
  void main_script_on_compiled_code() {
    // Call this after compile_text, because the code range is computed from the code_size it
    // leaves. The init replaces the fixture's "Test" machine and its 4096-byte stack, which is why
    // the errors below name 'MainScript'.
    QC_SetNativeTable(natives);
    native_count = 3;
    m.init("MainScript", ScriptSpace::get().base(Region::MainStack), MAIN_STACK_SIZE);
    m.min_code = code_base();
    m.max_code = code_base() + uint32_t(code_size) + 4;
  }
};

TEST_F(DumpTest, BeforeAnyCodeIsLoaded) {
  char expect[1024];
  // The stack's address is not fixed, so it is formatted in. SP is still at the base, hence
  // stack_base appears twice among the arguments.
  std::snprintf(expect, sizeof expect,
                "QEL AMX DUMP\n\n\n"
                "0 bytes of code (00000000...00000000)\n"
                "AMX::IP = 00000000\n"
                "Source halt location not detected\n"
                "4096 bytes of stack (%08X...%08X)\n"
                "AMX::SP = %08X (0 bytes of stack consumed)\n"
                "Call trace:\n----------\n\nbegin -->\n<-- end\n"
                "\n0 functions:\n"
                "\n3 native functions:\n 0) capture\n 1) hook\n 2) spare\n",
                m.stack_base, m.stack_top, m.stack_base);
  EXPECT_EQ(dump_text(), expect);
}

TEST_F(DumpTest, RangesAndTraceRecords) {
  // These get the indices 0 and 1, which the trace records below refer to.
  add_function("main", code_base());
  add_function("helper", code_base() + 4);
  m.min_code = code_base();
  m.max_code = code_base() + 100;
  // The first three records are valid, one of each kind. Then come bad indices: 300 is past the
  // three natives, -1 is negative and 2 is past the two functions. The last record has a kind, 7,
  // that does not exist.
  m.call_trace = {{QEL_CTT_MAIN, 0, 0},     {QEL_CTT_SCRIPT, 1, code_base() + 9},
                  {QEL_CTT_NATIVE, 2, 0},   {QEL_CTT_NATIVE, 300, 0},
                  {QEL_CTT_SCRIPT, -1, 0},  {QEL_CTT_MAIN, 2, 0},
                  {7, 0, 0}};
  // Both ends of each range. IP equal to max_code still counts as inside, one more does not. The
  // 4096-byte stack has its top at base + 4095, so SP there means 4095 bytes consumed, and one
  // step further, or one below the base, is reported as damage.
  struct {
    uint32_t ip, sp;
    const char* ip_line;
    const char* sp_remark;
  } states[] = {
      {code_base() + 100, m.stack_top + 1, "", "stack overflow/underflow or fatal AMX damage"},
      {code_base() + 101, m.stack_base, " (out of code range)", "0 bytes of stack consumed"},
      {code_base() - 1, m.stack_base - 1, " (out of code range)",
       "stack overflow/underflow or fatal AMX damage"},
      {code_base(), m.stack_top, "", "4095 bytes of stack consumed"},
  };
  for (const auto& s : states) {
    m.IP = s.ip;
    m.SP = s.sp;
    std::string t = dump_text();
    char line[128];
    // The line ends on both sides make the match exact: with an empty ip_line, a range remark
    // after the address would break it.
    std::snprintf(line, sizeof line, "\nAMX::IP = %08X%s\n", s.ip, s.ip_line);
    EXPECT_NE(t.find(line), std::string::npos) << line << t;
    std::snprintf(line, sizeof line, "\nAMX::SP = %08X (%s)\n", s.sp, s.sp_remark);
    EXPECT_NE(t.find(line), std::string::npos) << line << t;
    std::snprintf(line, sizeof line, "\n100 bytes of code (%08X...%08X)\n", code_base(),
                  code_base() + 100);
    EXPECT_NE(t.find(line), std::string::npos) << t;
    EXPECT_NE(t.find("begin -->\n"
                     "script, from main: main\n"
                     "script, from script: helper\n"
                     "native, from script: spare\n"
                     "native, from script: 300 (invalid n_func value)\n"
                     "script, from script: -1 (invalid n_func value)\n"
                     "script, from main: 2 (invalid n_func value)\n"
                     "[corrupted trace entry]\n"
                     "<-- end\n"
                     "\n2 functions:\n 0) main\n 1) helper\n"),
              std::string::npos)
        << t;
  }
}

TEST_F(DumpTest, UncreatableFileWritesNothing) {
  // The call must return quietly, without throwing and without creating the directories.
  m.dump("no/such/dir/dump.txt");
  EXPECT_FALSE(std::filesystem::exists("no/such/dir/dump.txt"));
}

// A failed run of a compiled program: the error path's "$qel_ct.txt" with
// the source line, the stack and the trace as they were at the failure.
TEST_F(DumpTest, GoldenDumpOfADivisionByZero) {
  const char* source =
      "func helper(long a; long b) { return a / b; }\n"
      "func main() {\n"
      "  vars { long x; }\n"
      "  x := 7;\n"
      "  return helper(x, 0);\n"
      "}\n";
  std::string first;
  // The second round compiles and runs over whatever the first left behind. Leftover stack bytes,
  // or a report appended to the old file, would make the two dumps differ.
  for (int run = 0; run < 2; ++run) {
    qeltest::Compiled c = qeltest::compile_text(source, "Golden.qel");
    ASSERT_TRUE(c.ok) << c.error;
    main_script_on_compiled_code();
    std::string err = run_error(QC_FindFunction("main"));
    // Only the start is compared, since the address that follows depends on the generated code.
    EXPECT_TRUE(starts_with(err, "Division by zero (div opcode) error (AMX 'MainScript' at "))
        << err;
    std::string dump = file_text("$qel_ct.txt");
    EXPECT_NE(dump.find("Halted at or just before: golden.qel, line 1\n"), std::string::npos)
        << dump;
    if (run == 0) {
      // Compared in the first round only; the second is held against the first, so it is checked
      // in update mode as well.
      expect_golden(dump, "amx_divide_by_zero.txt");
      first = dump;
    } else {
      EXPECT_EQ(dump, first);  // byte-identical from run to run
    }
  }
}

// A failure at the machine's entry: the range error with the host-call chain empty.
TEST_F(DumpTest, GoldenDumpOfAnExecuteRangeError) {
  qeltest::Compiled c = qeltest::compile_text("func only() { return 1; }\n", "range.qel");
  ASSERT_TRUE(c.ok) << c.error;
  main_script_on_compiled_code();
  // With one function, index 1 is the first one out of range; the upper number in the text is the
  // count, not the last valid index. IP is still zero because no instruction has run.
  EXPECT_EQ(run_error(1), "SC_AMX::execute: n_func (1) out of range (0...1) error (AMX 'MainScript' at 00000000)");
  std::string dump = file_text("$qel_ct.txt");
  char code_line[80];
  // The same 4 bytes that main_script_on_compiled_code adds to max_code.
  std::snprintf(code_line, sizeof code_line, "\n%d bytes of code (", code_size + 4);
  EXPECT_NE(dump.find(code_line), std::string::npos) << dump;
  expect_golden(dump, "amx_execute_range.txt");
}

}  // namespace
}  // namespace amxtest
