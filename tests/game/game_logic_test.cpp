// The game-logic start-up on small script trees written at test time, one
// per console line of the start-up, checked line by line.
#include "game/game_logic.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/test_files.h"
#include "engine/console.h"
#include "game/entity_tables.h"
#include "game/natives.h"
#include "game/pools.h"
#include "game/resource_sets.h"
#include "script/amx.h"
#include "script/space.h"
#include "script/tables.h"

namespace fs = std::filesystem;
using namespace script;

namespace {

// The start-up console, kept without a display; its lines are what a test reads.
IC_ConsoleClass& test_console() {
  // Built on first use and kept for the whole run, since IC_Console points at it between tests.
  static IC_ConsoleClass console(nullptr, G_FontStyle{});
  return console;
}
// Only the count is reset; older text may stay in the array, but readers stop at the count. It
// also makes this console the one the start-up prints to.
void console_clear() {
  test_console().count = 0;
  IC_Console = &test_console();
}
// Returns copies, so the result stays valid after the console is cleared for the next case.
std::vector<std::string> GP_TestConsoleLines() {
  IC_ConsoleClass& c = test_console();
  return std::vector<std::string>(c.lines, c.lines + c.count);
}
// The lowest and highest code addresses the script machine holds after a start-up, as a pair so
// that one comparison checks both.
std::pair<uint32_t, uint32_t> GP_TestCodeRange() { return {MainScript.min_code, MainScript.max_code}; }

// The start-up's state as a fresh program has it.
void GP_TestReset() {
  // Bindings, tables, compiler state and pools are globals that outlive a start-up, so each one is
  // put back here. Without clearing the pool region, the space taken by an earlier run would still
  // be in use and a later allocation could fail.
  NativesUnit_InitStatics();
  ScriptSpace::get().clear(Region::Pools);
  E_ResetTables();
  RS_ResetState();
  GP_ResetBindings();
  QC_Reset();
  compile_file[0] = '\0';
  compile_line = 0;
  console_clear();
}

// The host records and a constructor every passing tree starts from.
const char* kHost =
    "align 1;\n"
    "struct E_State { dword next; byte kind; word xw; dword xl; int dur; dword model; word mf;\n"
    "  dword tex; byte row, col; word w, h, dx, dy, dz, alpha; byte r, g, b;\n"
    "  long EnterFunc, LeaveFunc, StayFunc; }\n"
    "struct E_EntityClass { word flags; int hx, hy, h; dword init; long InitFunc, ExistFunc, RemoveFunc; }\n"
    "struct E_Entity { byte alive; byte rest[350]; }\n"
    "struct L_Player { byte reserved[6]; E_Entity &avatar; byte name[33], dative[33]; }\n";

// Listed in the order the pools are allocated; the failing-pool test takes its first three lines
// from here and expects the fourth to fail.
const std::vector<std::string> kAllocLines = {
    "Allocating data memory (G1_Graphics)... done",  "Allocating data memory (G1_Trails)... done",
    "Allocating data memory (G1_Blood)... done",     "Allocating data memory (G1_Particles)... done",
    "Allocating data memory (G1_Decorations)... done", "Allocating data memory (E_Entities)... done",
    "Allocating data memory (E_Locations)... done",
};

// Builds the full expected console from the part that differs: the seven pool lines and the two
// compile lines come first in each start-up that gets past the pools.
std::vector<std::string> lines_after_compile(std::vector<std::string> tail) {
  std::vector<std::string> v = kAllocLines;
  v.push_back("Compiling game logic scripts...");
  v.push_back("----------------");
  v.insert(v.end(), tail.begin(), tail.end());
  return v;
}

// The console lines of a start-up that compiled and reached the checks.
std::vector<std::string> lines_after_checks(std::vector<std::string> tail) {
  // These three lines mean that the compile and the constructor both succeeded, so the tail holds
  // only what the final checks report. An empty tail is a start-up that passed.
  std::vector<std::string> v = lines_after_compile(
      {"----------------", "Executing GEN_INIT_CONSTRUCTOR...", "Performing final checks..."});
  v.insert(v.end(), tail.begin(), tail.end());
  return v;
}

// Gives each test its own directory as the working directory, a fresh global state and both floor
// textures set. A test writes its scripts, calls run() and compares the returned lines and ok_.
// Table-driven tests call SetUp() again for each case, so SetUp() has to work more than once
// within a test.
class GameLogic : public ::testing::Test {
 protected:
  void SetUp() override {
    start_dir_ = fs::current_path();
    root_ = fs::path(OSTRUN_BINARY_DIR) / "test-gamelogic" /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root_);
    fs::create_directories(root_);
    // On a repeated SetUp() the old working directory has just been deleted and created anew, so
    // it must be entered again before relative paths work.
    fs::current_path(root_);
    GP_TestReset();
    // Set by default because the final checks refuse a start-up without floor textures, and most
    // scripts here have a constructor that does not set them.
    floor_textures(true);
  }
  void TearDown() override { fs::current_path(start_dir_); }

  // Sets (or clears) the two floor textures the way the scripts' constructor would.
  static void floor_textures(bool set) { GI_InitTextures(set ? 0x11000001 : 0, set ? 0x11000002 : 0, 0); }

  // Creates the directories on the way, so a test that never writes a script has no scripts
  // directory at all.
  void write(const std::string& name, const std::string& text) {
    fs::path p = root_ / "scripts" / name;
    fs::create_directories(p.parent_path());
    test_files::write_text(p, text);
  }
  // base.qel with the host records, then `body`.
  void base(const std::string& body) { write("base.qel", std::string(kHost) + body); }

  // Runs one start-up, keeps its result in ok_ and returns the console lines. The start-up may
  // change the working directory while it compiles, so its return to the test's directory is
  // checked on success and on failure alike.
  std::vector<std::string> run() {
    ok_ = GP_LoadGameLogic();
    EXPECT_EQ(fs::current_path(), root_) << "the working directory must be restored";
    return GP_TestConsoleLines();
  }

  fs::path start_dir_, root_;
  bool ok_ = false;
};

TEST_F(GameLogic, APoolThatCannotBeAllocated) {
  // Room for the first three pools only.
  ScriptSpace& s = ScriptSpace::get();
  // Record count times record size for the graphics, trails and blood pools: 303104 + 381952 +
  // 83968 = 769024 bytes.
  uint32_t three = 4096 * 74 + 256 * 1492 + 2048 * 41;
  // Takes all but those bytes and 100 more. The slack is far too small for the 4096 particle
  // records, so the fourth allocation is the one that fails, and nothing is compiled after it.
  ASSERT_NE(s.allocate(Region::Pools, s.region(Region::Pools).size - three - 100), 0u);
  base("func init() {}\nconst { GEN_INIT_CONSTRUCTOR = <func>\"init\"; }\n");
  EXPECT_EQ(run(), (std::vector<std::string>{kAllocLines[0], kAllocLines[1], kAllocLines[2],
                                             "Allocating data memory (G1_Particles)... failed"}));
  EXPECT_FALSE(ok_);
}

TEST_F(GameLogic, MissingScriptsDirectory) {
  EXPECT_EQ(run(), lines_after_compile({"----------------", "Compile-time error at file '', line 0:",
                                        "'SCRIPTS' dir not found"}));
  EXPECT_FALSE(ok_);
}

TEST_F(GameLogic, CompileErrorNamesFileAndLine) {
  // The script asks for the file with capitals and a backslash, while the disk has lower case and
  // a slash; the include must still find it. The message shows the name in lower case with the
  // backslash.
  base("include \"Parts\\\\More.qel\"\n");
  // The unknown name stands on the third line of the included file, so the error must count lines
  // in that file and not in base.qel.
  write("parts/more.qel", "// more\n\nconst { A = 1, B = nothing; }\n");
  EXPECT_EQ(run(), lines_after_compile({"----------------",
                                        "Compile-time error at file 'parts\\more.qel', line 3:",
                                        "Numeric value or constant expected"}));
  EXPECT_FALSE(ok_);
}

TEST_F(GameLogic, ARefusedRequestStopsTheCompile) {
  base("const { K = <key>\"ESC\"; }\n");
  EXPECT_EQ(run(), lines_after_compile({"----------------", "Compile-time error at file 'base.qel', line 8:",
                                        "Request of <key>\"ESC\" was rejected: ESC key is reserved for Abort"}));
}

// A missing constant has a message of its own. A constant that is defined but names a function
// with parameters, or no function at all (5 and -1 here), gets the parameter message. All are
// reported after the "Executing" line, before the final checks.
TEST_F(GameLogic, Constructor) {
  struct Case {
    const char* body;
    const char* line;
  } cases[] = {
      {"func init() {}\n", "Error: GEN_INIT_CONSTRUCTOR constant not defined"},
      {"func init(int a) {}\nconst { GEN_INIT_CONSTRUCTOR = <func>\"init\"; }\n",
       "Error: constructor function must have no parameters"},
      {"func init() {}\nconst { GEN_INIT_CONSTRUCTOR = 5; }\n",
       "Error: constructor function must have no parameters"},
      {"func init() {}\nconst { GEN_INIT_CONSTRUCTOR = -1; }\n",
       "Error: constructor function must have no parameters"},
  };
  for (const Case& c : cases) {
    // Gives this case an empty script tree, console and bindings; otherwise the lines of the case
    // before would still be there.
    SetUp();
    base(c.body);
    EXPECT_EQ(run(), lines_after_compile({"----------------", "Executing GEN_INIT_CONSTRUCTOR...", c.line}))
        << c.body;
    EXPECT_FALSE(ok_);
  }
}

TEST_F(GameLogic, ConstructorRunTimeError) {
  // Script variables start at zero, so the division compiles and fails only when the constructor
  // runs.
  base("vars { long zero; }\n"
       "func init() { vars { long x; } x := 7 / zero; }\n"
       "const { GEN_INIT_CONSTRUCTOR = <func>\"init\"; }\n");
  // Removed beforehand so that finding the file afterwards shows that this run wrote it.
  fs::remove(root_ / "$qel_ct.txt");
  std::vector<std::string> got = run();
  // Four lines follow the compile header: the separator, the "Executing" line, "Runtime error:"
  // and the message. The assertion also guards the indexing from the end below.
  ASSERT_EQ(got.size(), lines_after_compile({}).size() + 4);
  std::vector<std::string> head(got.begin(), got.end() - 2);
  EXPECT_EQ(head, lines_after_compile({"----------------", "Executing GEN_INIT_CONSTRUCTOR..."}));
  EXPECT_EQ(got[got.size() - 2], "Runtime error:");
  const std::string& text = got.back();
  const std::string want = "Division by zero (div opcode) error (AMX 'MainScript' at ";
  // Only the text before the address is compared, as the address depends on the compiled code; the
  // length check then covers the rest.
  EXPECT_EQ(text.substr(0, want.size()), want);
  EXPECT_EQ(text.size(), want.size() + 9);  // eight hex digits and ')'
  EXPECT_TRUE(fs::exists(root_ / "$qel_ct.txt"));
  EXPECT_FALSE(ok_);
}

TEST_F(GameLogic, FunctionWithoutBody) {
  // Of the two functions declared without a body, "later" gets one further down and is accepted,
  // so only "unused" is reported.
  base("func init() {}\nfunc unused(int a);\nfunc later();\nfunc later: { }\n"
       "const { GEN_INIT_CONSTRUCTOR = <func>\"init\"; }\n");
  EXPECT_EQ(run(), lines_after_checks({"Error: function 'unused' declared but not implemented"}));
}

TEST_F(GameLogic, LongConsoleLinesAreCut) {
  std::string name(150, 'f');
  base("func init() {}\nfunc " + name + "();\nconst { GEN_INIT_CONSTRUCTOR = <func>\"init\"; }\n");
  std::vector<std::string> got = run();
  ASSERT_FALSE(got.empty());
  // A console line keeps 127 characters. The text before the name takes 17, so 110 of the 150
  // letters remain and the rest of the message is lost.
  EXPECT_EQ(got.back(), ("Error: function '" + name).substr(0, 127));
}

TEST_F(GameLogic, FloorTexturesMustBeSet) {
  base("func init() {}\nconst { GEN_INIT_CONSTRUCTOR = <func>\"init\"; }\n");
  // Clears the textures after SetUp() set them; this constructor does not set them again, so the
  // check sees zeros.
  floor_textures(false);
  EXPECT_EQ(run(), lines_after_checks({"Error: engine floor textures not set"}));
  SetUp();
  base("func init() {}\nconst { GEN_INIT_CONSTRUCTOR = <func>\"init\"; }\n");
  // One texture alone is not enough: with the second handle still 0 the same error is printed.
  GI_InitTextures(0x11000001, 0, 0);
  EXPECT_EQ(run(), lines_after_checks({"Error: engine floor textures not set"}));
}

// Each handler constant is optional, and -1 counts as absent. Any other value must be the index of
// a function with exactly the parameters its message names: by type, by number, and by reference
// where the message has "&".
TEST_F(GameLogic, HandlerSignatures) {
  struct Case {
    const char* decl;
    const char* line;  // null: passes
  } cases[] = {
      {"func h(int a; int b) {}\nconst { GAME_INIT_HANDLER = <func>\"h\"; }",
       "Error: GAME_INIT_HANDLER, if exists, must have one int parameter"},
      {"func h(float a) {}\nconst { GAME_PRE_INIT_HANDLER = <func>\"h\"; }",
       "Error: GAME_PRE_INIT_HANDLER, if exists, must have one int parameter"},
      {"func h(word a) {}\nconst { GAME_OVER_HANDLER = <func>\"h\"; }",
       "Error: GAME_OVER_HANDLER, if exists, must have one int parameter"},
      {"func h(L_Player p) {}\nconst { GAME_LOOP_HANDLER = <func>\"h\"; }",
       "Error: GAME_LOOP_HANDLER, if exists, must have one L_Player& parameter"},
      {"func h() {}\nconst { GAME_LOCAL_LOOP_HANDLER = <func>\"h\"; }",
       "Error: GAME_LOCAL_LOOP_HANDLER, if exists, must have one L_Player& parameter"},
      {"func h(int a) {}\nconst { GAME_GLOBAL_LOOP_HANDLER = <func>\"h\"; }",
       "Error: GAME_GLOBAL_LOOP_HANDLER, if exists, must have no parameters"},
      {"func h(E_Entity &e; int x) {}\nconst { GAME_AI_HANDLER = <func>\"h\"; }",
       "Error: GAME_AI_HANDLER, if exists, must have one E_Entity& parameter"},
      // Not a function index: the handler's own line, nothing read outside the table.
      {"func h(int a) {}\nconst { GAME_OVER_HANDLER = 999; }",
       "Error: GAME_OVER_HANDLER, if exists, must have one int parameter"},
      {"func h(int a) {}\nconst { GAME_AI_HANDLER = -2; }",
       "Error: GAME_AI_HANDLER, if exists, must have one E_Entity& parameter"},
      // The first wrong handler in the check order is reported.
      {"func h(int a; int b) {}\nconst { GAME_AI_HANDLER = <func>\"h\", GAME_PRE_INIT_HANDLER = <func>\"h\"; }",
       "Error: GAME_PRE_INIT_HANDLER, if exists, must have one int parameter"},
      {"func a(int m) {}\nfunc l(L_Player &p) {}\nfunc g() {}\nfunc e(E_Entity &e) {}\n"
       "const { GAME_PRE_INIT_HANDLER = <func>\"a\", GAME_INIT_HANDLER = <func>\"a\",\n"
       "  GAME_OVER_HANDLER = <func>\"a\", GAME_LOOP_HANDLER = <func>\"l\", GAME_LOCAL_LOOP_HANDLER = <func>\"l\",\n"
       "  GAME_GLOBAL_LOOP_HANDLER = <func>\"g\", GAME_AI_HANDLER = <func>\"e\"; }",
       nullptr},
      {"const { GAME_INIT_HANDLER = -1; }", nullptr},
  };
  for (const Case& c : cases) {
    SetUp();
    // The constructor stays valid in every case, so that the start-up reaches the handler checks.
    base(std::string("func init() {}\n") + c.decl + "\nconst { GEN_INIT_CONSTRUCTOR = <func>\"init\"; }\n");
    std::vector<std::string> want = lines_after_checks({});
    if (c.line) want.push_back(c.line);
    EXPECT_EQ(run(), want) << c.decl;
    // A null line marks a case that passes, so the start-up must return true exactly when no error
    // line was expected.
    EXPECT_EQ(ok_, c.line == nullptr) << c.decl;
  }
}

// The plainest tree that starts up, used to check the values that stay in place when the scripts
// define no constants: -1 for each handler, and the default map size and keys.
TEST_F(GameLogic, NoHandlersAtAll) {
  base("func init() {}\nconst { GEN_INIT_CONSTRUCTOR = <func>\"init\"; }\n");
  EXPECT_EQ(run(), lines_after_checks({}));
  EXPECT_TRUE(ok_);
  for (int32_t v : {GAME_PRE_INIT_HANDLER, GAME_INIT_HANDLER, GAME_OVER_HANDLER, GAME_LOOP_HANDLER,
                    GAME_GLOBAL_LOOP_HANDLER, GAME_LOCAL_LOOP_HANDLER, GAME_AI_HANDLER})
    EXPECT_EQ(v, -1);
  EXPECT_EQ(MAPDIM_X, 80);
  EXPECT_EQ(MAPDIM_Y, 20);
  EXPECT_EQ(MAPCELL_SIZE, 84);
  // The slots run up, down, left, right, fire, block, strafe, escape, custom and then custom 1 to
  // 8; -1 in the last eight means no key is bound.
  EXPECT_EQ(std::vector<int32_t>(GP_ControlKeys.begin(), GP_ControlKeys.end()),
            (std::vector<int32_t>{38, 40, 37, 39, 90, 88, 16, 27, 32, -1, -1, -1, -1, -1, -1, -1, -1}));
}

// Class and state functions are set by the constructor through the records'
// addresses, as the definition natives would.
TEST_F(GameLogic, ClassAndStateSignatures) {
  // The two cases that set two bad functions on one record also fix the order of the checks:
  // RemoveFunc is reported before ExistFunc, and StayFunc before LeaveFunc. An index outside the
  // function table, such as 77, is shown as '#77' because it has no name.
  struct Case {
    const char* fields;
    const char* line;
  } cases[] = {
      {"E_EntityClass&(C).InitFunc := <func>\"bad1\";",
       "Classes check - bad func 'bad1': InitFunc must have one E_Entity& parameter"},
      {"E_EntityClass&(C).RemoveFunc := <func>\"bad1\"; E_EntityClass&(C).ExistFunc := <func>\"bad2\";",
       "Classes check - bad func 'bad1': RemoveFunc must have one E_Entity& parameter"},
      {"E_EntityClass&(C).ExistFunc := <func>\"bad2\"; E_EntityClass&(C).InitFunc := <func>\"ent\";",
       "Classes check - bad func 'bad2': ExistFunc must have one E_Entity& parameter"},
      {"E_EntityClass&(C2).InitFunc := 77;",
       "Classes check - bad func '#77': InitFunc must have one E_Entity& parameter"},
      {"E_State&(S).EnterFunc := <func>\"ent\";",
       "States check - bad func 'ent': EnterFunc must have (E_Entity&; E_State&) parameters"},
      {"E_State&(S).StayFunc := <func>\"bad1\"; E_State&(S).LeaveFunc := <func>\"bad2\";",
       "States check - bad func 'bad1': StayFunc must have (E_Entity&; E_State&) parameters"},
      {"E_State&(S2).LeaveFunc := <func>\"ent\"; E_State&(S).EnterFunc := <func>\"st\";",
       "States check - bad func 'ent': LeaveFunc must have (E_Entity&; E_State&) parameters"},
      // Classes are checked before states.
      {"E_State&(S).EnterFunc := <func>\"ent\"; E_EntityClass&(C2).ExistFunc := <func>\"st\";",
       "Classes check - bad func 'st': ExistFunc must have one E_Entity& parameter"},
      {"E_EntityClass&(C).InitFunc := <func>\"ent\"; E_EntityClass&(C).ExistFunc := <func>\"ent\";"
       " E_EntityClass&(C).RemoveFunc := <func>\"ent\"; E_State&(S).EnterFunc := <func>\"st\";"
       " E_State&(S).StayFunc := <func>\"st\"; E_State&(S).LeaveFunc := <func>\"st\";",
       nullptr},
  };
  for (const Case& c : cases) {
    SetUp();
    // Two functions have the right parameters, "ent" for classes and "st" for states, and two are
    // wrong for both. The constructor stores them in the records at run time, so the checks can
    // see them only after it has run.
    base(std::string("func ent(E_Entity &e) {}\nfunc st(E_Entity &e; E_State &s) {}\n"
                     "func bad1(int a) {}\nfunc bad2(E_State &s) {}\n"
                     "const { C = <class>\"one\", C2 = <eclass>\"two\", S = <state>\"a\", S2 = <estate>\"b\"; }\n"
                     "func init() { ") +
         c.fields + " }\nconst { GEN_INIT_CONSTRUCTOR = <func>\"init\"; }\n");
    std::vector<std::string> want = lines_after_checks({});
    if (c.line) want.push_back(c.line);
    EXPECT_EQ(run(), want) << c.fields;
    EXPECT_EQ(ok_, c.line == nullptr) << c.fields;
  }
}

// Map dimensions are held between 1 and 128, so -3 becomes 1 and 129 becomes 128. The cell size
// has the lower limit of 1 but is not cut at 128: 1000 stays. The last case sets one constant and
// the other two keep their defaults.
TEST_F(GameLogic, ConstantsAndClamps) {
  struct Case {
    const char* consts;
    int32_t x, y, cell;
  } cases[] = {
      {"MAPDIM_X = 0, MAPDIM_Y = -3, MAPCELL_SIZE = 0", 1, 1, 1},
      {"MAPDIM_X = 500, MAPDIM_Y = 129, MAPCELL_SIZE = 1000", 128, 128, 1000},
      {"MAPDIM_X = 128, MAPDIM_Y = 1, MAPCELL_SIZE = 1", 128, 1, 1},
      {"MAPDIM_X = 40", 40, 20, 84},
  };
  for (const Case& c : cases) {
    // Puts the defaults back; without it the last case would find the height of 1 left by the case
    // before instead of 20.
    SetUp();
    base(std::string("func init() {}\nconst { GEN_INIT_CONSTRUCTOR = <func>\"init\", ") + c.consts + "; }\n");
    run();
    EXPECT_TRUE(ok_) << c.consts;
    EXPECT_EQ(MAPDIM_X, c.x) << c.consts;
    EXPECT_EQ(MAPDIM_Y, c.y) << c.consts;
    EXPECT_EQ(MAPCELL_SIZE, c.cell) << c.consts;
  }

  SetUp();
  // Key names are accepted in either case ("A" and "d"), and left and right modifiers have codes
  // of their own: 162 for lctrl, 161 for rshift. A value of -1 replaces the default fire key. The
  // script's ESCAPE constant does not touch the escape slot, which stays 27.
  base("func init() {}\nconst { GEN_INIT_CONSTRUCTOR = <func>\"init\",\n"
       "  CTRL_FIRE = -1, CTRL_LEFT = <key>\"A\", CTRL_RIGHT = <key>\"d\", CTRL_UP = <key>\"w\",\n"
       "  CTRL_DOWN = <key>\"S\", CTRL_BLOCK = <key>\"lctrl\", CTRL_STRAFE = <key>\"rshift\",\n"
       "  CTRL_CUSTOM = <key>\"TAB\", CTRL_CUSTOM1 = <key>\"F1\", CTRL_CUSTOM8 = <key>\"F12\",\n"
       "  GAME_AI_HANDLER = -1, ESCAPE = 1; }\n");
  run();
  EXPECT_TRUE(ok_);
  EXPECT_EQ(std::vector<int32_t>(GP_ControlKeys.begin(), GP_ControlKeys.end()),
            (std::vector<int32_t>{87, 83, 65, 68, -1, 162, 161, 27, 9, 112, -1, -1, -1, -1, -1, -1, 123}));
}

TEST_F(GameLogic, CodeRangeAndSelfPointers) {
  base("vars { long v; }\nfunc init() { v := 5; }\nconst { GEN_INIT_CONSTRUCTOR = <func>\"init\"; }\n");
  run();
  ASSERT_TRUE(ok_);
  uint32_t code = ScriptSpace::get().base(Region::Code);
  // The range starts at the base of the code region and ends 4 bytes past the compiled size.
  EXPECT_EQ(GP_TestCodeRange(), std::make_pair(code, code + uint32_t(code_size) + 4));
  // The constructor ran: the variable at the start of the code holds 5.
  EXPECT_EQ(ScriptSpace::get().load<int32_t>(code), 5);
  ScriptSpace& s = ScriptSpace::get();
  uint32_t e = E_EntityPool.record(100);
  // A pool record starts with a 12-byte header, and each payload holds the address of its own
  // record. In an entity that field lies 5 bytes into the payload; in graphics and locations it
  // comes first.
  EXPECT_EQ(s.load<uint32_t>(e + 12 + 5), e);
  EXPECT_EQ(s.load<uint32_t>(G1_GraphicPool.record(7) + 12), G1_GraphicPool.record(7));
  EXPECT_EQ(s.load<uint32_t>(E_LocationPool.record(4095) + 12), E_LocationPool.record(4095));
  // A successful start-up also fixes the pool sizes. The counts of 256 trails and 2048 blood
  // records are the ones used in the failing-pool test's sum, so a change here has to be made
  // there too.
  EXPECT_EQ(E_EntityPool.capacity, 2048);
  EXPECT_EQ(G1_TrailPool.capacity, 256);
  EXPECT_EQ(G1_BloodPool.capacity, 2048);
  EXPECT_EQ(G1_ParticlePool.capacity, 4096);
  EXPECT_EQ(G1_DecorationPool.capacity, 256);
}

}  // namespace
