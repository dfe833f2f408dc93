/*
 * Checks the call trace, a fixed stack of named slots that CT_Stub objects enter on construction
 * and leave on destruction. Leaving lowers CT_TraceDepth but keeps the slot, so the chain that led
 * to a failure can still be printed after the stack has unwound. Each entry takes a rising number
 * from CT_TraceSerial, and those numbers tell slots of the latest chain from older leftovers. All
 * of this is global state, reset around each test.
 */
#include "engine/trace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_files.h"

namespace {

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override { CT_ResetTrace(); }
  void TearDown() override { CT_ResetTrace(); }
};

// Builds the expected text, outermost call first.
std::string dump_of(std::initializer_list<const char*> names) {
  std::string s = "\nEngine call trace:\nbegin -->\n";
  for (const char* n : names) s += std::string(n) + "\n";
  return s + "<-- end\n";
}

// Unrelated to CT_Error, so a test can tell an ordinary failure from one the trace throws itself.
struct Failure {};

// Chains of calls as the edge cases give them; each ends with a failure thrown
// from the innermost function, caught outside every scope.
TEST_F(TraceTest, DumpShowsTheLatestChain) {
  struct Case {
    const char* what;
    std::function<void()> run;
    std::string dump;
  };
  const std::vector<Case> cases = {
      {"A -> B returns, then A -> C fails",
       [] {
         CT_Stub a("A");
         { CT_Stub b("B"); }
         CT_Stub c("C");
         throw Failure{};
       },
       dump_of({"A", "C"})},
      {"A -> C -> D, D returned before C failed",
       [] {
         CT_Stub a("A");
         CT_Stub c("C");
         { CT_Stub d("D"); }
         throw Failure{};
       },
       dump_of({"A", "C", "D"})},
      {"A -> B -> E returns, then A -> C fails: E was under B",
       [] {
         CT_Stub a("A");
         {
           CT_Stub b("B");
           CT_Stub e("E");
         }
         // Takes slot 1 again with number 4, while slot 2 still holds E with number 3. A number
         // lower than the one before it belongs to an older chain, so the dump ends at C. In the
         // case above, D follows C with a higher number and is shown.
         CT_Stub c("C");
         throw Failure{};
       },
       dump_of({"A", "C"})},
      {"nothing traced",
       [] { throw Failure{}; },
       dump_of({})},
  };
  for (const Case& c : cases) {
    // Slots outlive their scopes, so without this a case would print leftovers of the one before.
    CT_ResetTrace();
    EXPECT_THROW(c.run(), Failure) << c.what;
    // Unwinding has left every scope, yet the dump below is still complete.
    EXPECT_EQ(CT_TraceDepth, 0) << c.what;
    EXPECT_EQ(CT_FormatTrace(), c.dump) << c.what;
  }
}

TEST_F(TraceTest, EntryNumbersSlotsAndExitKeepsThem) {
  {
    CT_Stub a("A");
    EXPECT_EQ(CT_TraceDepth, 1);
    {
      CT_Stub b("B");
      EXPECT_EQ(CT_TraceDepth, 2);
    }
    EXPECT_EQ(CT_TraceDepth, 1);
  }
  EXPECT_EQ(CT_TraceDepth, 0);
  // The serial is the number the next entry will get: it starts at 1, and two entries make it 3.
  EXPECT_EQ(CT_TraceSerial, 3);
  EXPECT_STREQ(CT_TraceStack[0].name, "A");
  EXPECT_EQ(CT_TraceStack[0].number, 1);
  EXPECT_STREQ(CT_TraceStack[1].name, "B");
  EXPECT_EQ(CT_TraceStack[1].number, 2);
}

TEST_F(TraceTest, OverflowAtTheFiveHundredThirteenthEntry) {
  // Scopes on the heap give 512 live entries without 512 nested calls.
  std::vector<std::unique_ptr<CT_Stub>> scopes;
  for (int i = 0; i < CT_TRACE_SIZE; ++i) scopes.push_back(std::make_unique<CT_Stub>("deep"));
  EXPECT_EQ(CT_TraceDepth, 512);
  try {
    // The constructor throws, so no destructor runs for this object and the depth must not have
    // been raised.
    CT_Stub one_more("too deep");
    FAIL() << "no overflow";
  } catch (CT_Error* e) {
    // The trace throws a pointer to one shared object, which the catcher must not delete.
    EXPECT_EQ(e, &CT_ErrorObject);
    EXPECT_STREQ(e->message, "Trace overflow");
  }
  EXPECT_EQ(CT_TraceDepth, 512);  // nothing pushed
  // The refused entry used up no number either.
  EXPECT_EQ(CT_TraceSerial, 513);
  while (!scopes.empty()) scopes.pop_back();  // innermost first
  EXPECT_EQ(CT_TraceDepth, 0);
}

TEST_F(TraceTest, RenumberingCompactsAndTheNextEntryFollows) {
  CT_Stub a("A");
  { CT_Stub gone("gone"); }  // slot 1 dies
  CT_Stub b("B");            // takes slot 1 again
  CT_Stub c("C");
  { CT_Stub dead("dead"); }  // slot 3 keeps a number above the depth
  // Before this the slots hold 1, 3, 4 and the dead 5. Live ones become 1, 2, 3, and the dead one
  // gets 0, which ends the dump before it.
  CT_RenumberTrace();
  EXPECT_EQ(CT_TraceStack[0].number, 1);
  EXPECT_EQ(CT_TraceStack[1].number, 2);
  EXPECT_EQ(CT_TraceStack[2].number, 3);
  EXPECT_EQ(CT_TraceStack[3].number, 0);
  EXPECT_EQ(CT_TraceSerial, 4);
  EXPECT_EQ(CT_FormatTrace(), dump_of({"A", "B", "C"}));
  CT_Stub d("D");
  EXPECT_EQ(CT_TraceStack[3].number, 4);
  EXPECT_EQ(CT_FormatTrace(), dump_of({"A", "B", "C", "D"}));
}

TEST_F(TraceTest, SerialNearItsLimitRenumbersOnEntry) {
  CT_Stub a("A");
  CT_Stub b("B");
  // One below the largest 32-bit int. The next entry first renumbers A and B to 1 and 2 and then
  // takes 3, so the serial does not overflow.
  CT_TraceSerial = 0x7FFFFFFE;
  CT_Stub c("C");
  EXPECT_EQ(CT_TraceStack[0].number, 1);
  EXPECT_EQ(CT_TraceStack[1].number, 2);
  EXPECT_EQ(CT_TraceStack[2].number, 3);
  EXPECT_EQ(CT_TraceSerial, 4);
}

TEST_F(TraceTest, UnderflowThrowsOnlyWhenNoFailureIsInFlight) {
  // An explicit exit with nothing live.
  try {
    CT_Leave();
    FAIL() << "no underflow";
  } catch (CT_Error* e) {
    EXPECT_STREQ(e->message, "Trace underflow");
  }
  // A scope whose depth was reset under it, left normally: the scope throws.
  bool thrown = false;
  try {
    CT_Stub a("A");
    // The scope's destructor now finds nothing to leave and throws at the closing brace.
    CT_TraceDepth = 0;
  } catch (CT_Error* e) {
    thrown = true;
    EXPECT_STREQ(e->message, "Trace underflow");
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(CT_TraceDepth, 0);
  // The same while another failure unwinds it: that failure arrives intact.
  CT_ErrorObject.message = nullptr;
  // A destructor that throws during unwinding would end the program, so here the scope only
  // records its message in CT_ErrorObject and Failure goes on to the catcher.
  EXPECT_THROW(
      {
        CT_Stub a("A");
        CT_TraceDepth = 0;
        throw Failure{};
      },
      Failure);
  EXPECT_STREQ(CT_ErrorObject.message, "Trace underflow");
  EXPECT_EQ(CT_TraceDepth, 0);
}

TEST_F(TraceTest, DumpWritesAndAppendsTheFile) {
  auto path = std::filesystem::temp_directory_path() /
              ("ostrun_trace_" + std::to_string(::getpid()) + ".txt");
  std::filesystem::remove(path);
  {
    CT_Stub a("A");
    CT_Stub b("B");
  }
  // Both scopes have ended, so this prints kept slots. The mode goes by the rules of fopen: "wt"
  // starts the file afresh, "at" adds to it.
  CT_DumpTrace(path.c_str(), "wt");
  CT_DumpTrace(path.c_str(), "at");
  EXPECT_EQ(test_files::read_text(path), dump_of({"A", "B"}) + dump_of({"A", "B"}));
  CT_DumpTrace(path.c_str(), "wt");
  EXPECT_EQ(test_files::read_text(path), dump_of({"A", "B"}));
  std::filesystem::remove(path);
  CT_DumpTrace("/nonexistent-dir/ct_log.txt", "wt");  // cannot open: nothing happens
}

}  // namespace
