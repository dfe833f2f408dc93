// Every compile-time message, with the file and line it is reported at;
// includes; the compiler's limits.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "common/test_files.h"
#include "qel_helpers.h"
#include "script/compiler.h"

using namespace script;
using namespace qeltest;

namespace {

// 32 parameters of 4 bytes: one byte over the limit of a native's parameters.
const char kManyLongs[] =
    "long long long long long long long long long long long long long long long long "
    "long long long long long long long long long long long long long long long long";

// Parameter types are given as one string of names separated by spaces, and a row with a null name
// ends the table. The unknown type of "broken" is reported when a script calls it, not when the
// table is installed, so the other cases can share this table.
native_data g_natives[] = {
    {-1, "pri", 1, "long", nullptr},
    {-1, "broken", 1, "Nothing", nullptr},
    {-1, "many", 32, kManyLongs, nullptr},
    {0, nullptr, 0, nullptr, nullptr},
};
// A resource callback returns null for success, with the result stored through the second
// argument, or else the reason for refusing. The compiler puts that reason after "was rejected:"
// in its message.
const char* refuse(const char*, int32_t*) { return "Function not found"; }
const char* accept(const char*, int32_t* v) {
  *v = 5;
  return nullptr;
}
// The name "2dimage" starts with a digit, so the lexer splits it into "2" and "dimage". The
// request therefore fails with a message about <2>, although the table has an entry of the full
// name.
const resset_data g_sets[] = {{"func", refuse}, {"enum", accept}, {"2dimage", accept}, {nullptr, nullptr}};

// The two tables are installed for the whole process, not for one compile. TearDown() takes them
// out again so that tests outside this fixture run without them.
struct Errors : ::testing::Test {
  void SetUp() override {
    QC_SetNativeTable(g_natives);
    QC_SetResourceSetTable(g_sets);
  }
  void TearDown() override {
    QC_SetNativeTable(nullptr);
    QC_SetResourceSetTable(nullptr);
  }
};

// Compiles one faulty source per row and compares the message, the file and the line. The tables
// of the fixture have to be in place, because the rows on natives and resource sets depend on
// them.
TEST_F(Errors, EveryMessageWithItsLine) {
  struct Case {
    const char* source;
    const char* message;
    int line;
  } cases[] = {
      {"\nalign 0;", "Bad align size", 2},
      {"align 513;", "Bad align size", 1},
      {"align 4\nfunc", "'func' got, ';' expected", 2},
      {"include foo;", "Include: file name expected", 1},
      {"\n\ninclude \"no_such_file.qel\"", "File not found: 'no_such_file.qel'", 3},
      {"int x;", "Bad declaration", 1},
      {"\xC0\xC1 x;", "Bad declaration", 1},
      {"vars { int 1a; }", "Bad declaration", 1},
      {"vars { int a b; }", "Bad declaration", 1},
      {"vars { nosuch a; }", "Type identifier expected", 1},
      {"struct S {\n S s; }", "Self-enclosed structure", 2},
      {"vars { int a[0]; }", "Bad array dimension in declaration", 1},
      {"vars { int a[-1]; }", "Bad array dimension in declaration", 1},
      {"vars { int a; }\nvars { long a; }", "Duplicated symbol 'a'", 2},
      {"func f() { }\nconst { f = 1; }\nvars { int f; }", "Duplicated symbol 'f'", 3},
      {"const { A = 1, A = 2; }", "Duplicated symbol 'A'", 1},
      {"func f(int a, a) { }", "Duplicated symbol 'a'", 1},
      {"struct S { int a; }\nstruct S { }", "Duplicated symbol 'S'", 2},
      {"labels { a,\n a; }", "Duplicated symbol 'a@'", 2},  // a label's identifier carries its '@'
      {"func f() {\n @1;\n", "Unexpected end of file", 3},
      {"{ {\n", "Unexpected end of file", 2},
      {"func f() { goto nowhere; }", "All labels need preceding declaration", 1},
      {"func f() { :nowhere ; }", "All labels need preceding declaration", 1},
      {"labels { top; }\nfunc f() { goto top; }", "All labels need preceding declaration", 2},
      {"func f() { break; }", "'break' outside 'for'", 1},
      {"func f() { for (break; ; ;) ; }", "'break' outside 'for'", 1},
      {"func f() {\n continue; }", "'continue' outside 'for'", 2},
      {"vars { long a; }\n{ a = 1; }", "Invalid expression", 2},
      {"vars { long a; }\n{ a := 1 2; }", "Invalid expression", 2},
      {"vars { fixed a; }\n{ a := 1; }", "'fixed' cannot be assigned directly", 2},
      {"struct S { int a; }\nvars { S s; }\n{ s := 1; }", "Cannot cast from integral to 'S'", 3},
      {"struct S { int a; }\nfunc f(S s) { }\n{ f(1); }", "Cannot cast from integral to 'S'", 3},
      {"vars { long a; }\n{ a := ~!~!~!~!~!~!~!~!~a; }", "Too many consecutive unary operators", 2},
      {"vars { long a; }\n{ a := .#.#a; }", "Duplicated int-to-float (.#) conversion operator", 2},
      {"vars { long a; }\n{ a := #.#.a; }", "Duplicated float-to-int (#.) conversion operator", 2},
      {"struct S { int a; }\nvars { S s; long r; }\n{ r := s; }",
       "Nonintegral ('S') type operand cannot be used in expression", 3},
      {"{ x := 1; }", "Undefined symbol 'x'", 1},
      {"struct S { int a; }\nvars { S s; }\n{ s.b := 1; }", "b is not member of S", 3},
      {"vars { word w; }\nfunc f(int &p) { }\n{ f(w); }", "Reference to 'int' expected", 3},
      {"{ broken(1); }", "Internal: undefined type 'Nothing'", 1},
      {"const { A = sizeof(nothing); }", "sizeof: type or identifier expected", 1},
      {"const { A = <texture>\"a\"; }", "Resource set <texture> is not defined in host application", 1},
      {"const { A = <2dimage>\"a\"; }", "Resource set <2> is not defined in host application", 1},
      {"const { A = <enum> x; }", "Invalid resource set request syntax", 1},
      {"const { A = <func>\"main\"; }", "Request of <func>\"main\" was rejected: Function not found", 1},
      {"const { A = B; }", "Numeric value or constant expected", 1},
      {"vars { long a; }\n{ a := \"text\"; }", "Numeric value or constant expected", 2},
      {"func f( { }", "Type identifier expected", 1},
      {"func f() { if 1) ; }", "'1' got, '(' expected", 1},
      {"vars { int a[2; }", "';' got, ']' expected", 1},
      {"func f() {\n\n\n @ int(0); }", "'(' got, '&' expected", 4},
      {"func f() { }\nfunc f { }", "'{' got, ':' expected", 2},
      {"const { A 1; }", "'1' got, '=' expected", 1},
      {"const { A = 1 }", "Bad declaration", 1},
      {"labels { a }", "Bad declaration", 1},
  };
  for (const Case& c : cases) {
    Compiled r = compile_text(c.source, "Err.QEL");
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the source
    // printed with it tells which row failed.
    EXPECT_FALSE(r.ok) << c.source;
    EXPECT_EQ(r.error, c.message) << c.source;
    // The name is passed in as "Err.QEL"; the compiler reports it in lower case.
    EXPECT_EQ(r.file, "err.qel") << c.source;
    EXPECT_EQ(r.line, c.line) << c.source;
  }
}

// The call passes 32 arguments, 0 to 31, which matches the declared count, so the refusal comes
// from the 32 * 4 = 128 bytes they take and not from a wrong number of arguments.
TEST_F(Errors, NativeParameterBytesAreLimited) {
  std::string args = "0";
  for (int i = 1; i < 32; ++i) args += ", " + std::to_string(i);
  Compiled r = compile_text("{ many(" + args + "); }");
  EXPECT_EQ(r.error, "Limit: Out of compiler table");
}

// Tests the end of the code buffer three times: with the emitters alone and a capacity of 8 bytes,
// with a compile that fills the real buffer exactly, and with a stated capacity larger than the
// code region.
TEST(Limits, CodeBufferEnd) {
  QC_Reset();
  // No compile runs here, so the write position and the capacity have to be set by hand after the
  // reset.
  qc.code_ptr = code_base();
  qc.capacity = 8;
  QC_EmitByte(1);
  QC_EmitDword(2);
  // 1 + 4 bytes are in use and 4 more would make 9. The refused dword must leave nothing behind:
  // the three single bytes that follow still fit and bring the size to exactly 8.
  EXPECT_THROW(QC_EmitDword(3), const char*);
  QC_EmitByte(4);
  QC_EmitByte(5);
  QC_EmitByte(6);
  EXPECT_EQ(code_size, 8);
  try {
    QC_EmitByte(7);
    FAIL();
  } catch (const char* text) {
    EXPECT_STREQ(text, "Code size limit exceeded");
  }
  Compiled big = compile_text("vars { byte a[1048575]; }\nvars { byte b; }\nvars { byte c; }");
  EXPECT_EQ(big.error, "Code size limit exceeded");
  EXPECT_EQ(big.line, 3);
  EXPECT_EQ(big.code.size(), size_t(CODE_BUFFER_SIZE));
  // A capacity beyond the code region still stops at its end.
  QC_Reset();
  try {
    // One byte more than the code region holds. The length passed below leaves out the literal's
    // terminating zero.
    const char src[] = "vars { byte a[1048577]; }";
    QC_CompileText(src, sizeof src - 1, "x.qel", code_base(), 0x7FFFFFFF);
    FAIL();
  } catch (const char* text) {
    EXPECT_STREQ(text, "Code size limit exceeded");
  }
}

TEST(Limits, The2049thConstant) {
  // The file's own record takes one entry of the constant table.
  std::string src = "const {";
  for (int i = 0; i < 2047; ++i) src += "\n k" + std::to_string(i) + " = " + std::to_string(i) + ",";
  src += " }\n";
  Compiled ok = compile_text(src);
  ASSERT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(constant_count, 2048);
  Compiled full = compile_text(src + "const { last = 1; }");
  EXPECT_EQ(full.error, "Limit: Out of compiler table");
  EXPECT_EQ(full.line, 2049);
}

TEST(Limits, The56thStructure) {
  std::string src;
  for (int i = 0; i < 55; ++i) src += "struct S" + std::to_string(i) + " { }\n";
  Compiled ok = compile_text(src);
  ASSERT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(type_count, 64);
  Compiled full = compile_text(src + "struct S55 { }");
  EXPECT_EQ(full.error, "Limit: Out of compiler table");
  EXPECT_EQ(full.line, 56);
}

// Fills the function table with 1024 prototypes and then tries one more. The second half does the
// same with the parameters of a single function, where 127 are accepted and 128 are refused.
TEST(Limits, FunctionsIdentifiersAndParameters) {
  std::string src;
  for (int i = 0; i < 1024; ++i) src += "func f" + std::to_string(i) + "();\n";
  Compiled ok = compile_text(src);
  ASSERT_TRUE(ok.ok) << ok.error;
  Compiled full = compile_text(src + "func g();");
  EXPECT_EQ(full.error, "Limit: Out of compiler table");

  // A parameter without a type takes that of the one before it, so p0 to p126 are 127 parameters
  // of type byte.
  std::string params = "func f(byte p0";
  for (int i = 1; i < 127; ++i) params += ", p" + std::to_string(i);
  Compiled p127 = compile_text(params + ") { }");
  ASSERT_TRUE(p127.ok) << p127.error;
  Compiled p128 = compile_text(params + ", p127) { }");
  EXPECT_EQ(p128.error, "Limit: Out of compiler table");
}

// Sizes on both sides of the limits. Locals of 32000 + 763 bytes and the 4 bytes between
// parameters and locals make a frame of 32767, and one byte more is refused. A type may have up to
// 2147483647 bytes: two elements of 1073741824 are one byte too many. Sums and products beyond 32
// bits must be refused too and not wrap to a small size.
TEST(Limits, FramesAndSizes) {
  struct Case {
    const char* source;
    // Null means that the source has to compile.
    const char* message;
  } cases[] = {
      {"func f() { vars { byte a[32000]; byte b[763]; } }", nullptr},
      {"func f() { vars { byte a[32000]; byte b[764]; } }", "Limit: Stack frame of 'f' exceeds 32767 bytes"},
      {"func f() { vars { long a[100000]; } }", "Limit: Stack frame of 'f' exceeds 32767 bytes"},
      {"struct B { byte m[20000]; }\nfunc f(B a, b) { }", "Limit: Stack frame of 'f' exceeds 32767 bytes"},
      {"struct B { byte m[2147483647]; }\nfunc f(byte x; B b) { }", "Limit: Stack frame of 'f' exceeds 32767 bytes"},
      {"struct S { long a[1000000000]; }", "Limit: Size of 'a' out of range"},
      {"struct S { byte a[2000000000]; byte b[2000000000]; }", "Limit: Size of 'S' out of range"},
      {"struct T { byte a[1073741824]; }\nstruct S { T x[2]; }", "Limit: Size of 'x' out of range"},
      {"struct S { byte a[2147483647]; }", nullptr},
  };
  for (const Case& c : cases) {
    Compiled r = compile_text(c.source);
    if (c.message)
      EXPECT_EQ(r.error, c.message) << c.source;
    else
      EXPECT_TRUE(r.ok) << c.source << ": " << r.error;
  }
}

// Nesting is refused with a message before recursion can exhaust the host's stack. A depth of 150
// must still work, so the bound cannot simply be made very small.
TEST(Limits, NestingIsBounded) {
  std::string deep = "vars { long a; }\n{ a := " + std::string(5000, '(') + "1" + std::string(5000, ')') + "; }";
  Compiled r = compile_text(deep);
  EXPECT_EQ(r.error, "Limit: Statements or expressions nested too deeply");
  // These braces are never closed, but the nesting limit has to be reported before the end of the
  // text is reached.
  std::string blocks = "{" + std::string(5000, '{');
  EXPECT_EQ(compile_text(blocks).error, "Limit: Statements or expressions nested too deeply");
  std::string fine = "vars { long a; }\n{ a := " + std::string(150, '(') + "1" + std::string(150, ')') + "; }";
  EXPECT_TRUE(compile_text(fine).ok);
}

TEST(Limits, LongNamesAndMessagesStayInTheirBuffers) {
  // The sources below put line breaks around this name because a line is read in pieces of at most
  // 1023 bytes. With two such names on one line, the second would be cut apart.
  std::string name(1000, 'n');
  Compiled ok = compile_text("struct " + name + "\n{ int\n" + name + "; }\nvars { " + name + "\n" + name +
                             "; }\nlabels {\n" + name + "; }\nfunc\n" + name + "x() { vars { long\n" + name +
                             "; } }");
  ASSERT_TRUE(ok.ok) << ok.error;
  Compiled dup = compile_text("vars { int\n" + name + ";\nlong\n" + name + "; }");
  EXPECT_EQ(dup.error, "Duplicated symbol '" + name + "'");
  Compiled member = compile_text("struct " + name + " { int a; }\nvars {\n" + name + " s; }\n{ s.\n" + name + " := 1; }");
  EXPECT_EQ(member.error, name + " is not member of " + name);
  // A request refused with a long reason is cut at the message buffer.
  static std::string reason(3000, 'r');
  struct Local {
    static const char* refuse_long(const char*, int32_t*) { return reason.c_str(); }
  };
  const resset_data sets[] = {{"long", Local::refuse_long}, {nullptr, nullptr}};
  // The table is a local array, so it has to be uninstalled again before this test returns.
  QC_SetResourceSetTable(sets);
  Compiled cut = compile_text("const { A = <long>\"" + std::string(1000, 'q') + "\"; }");
  QC_SetResourceSetTable(nullptr);
  // The 1000 characters of the request and the 3000 of the reason exceed the buffer; one byte of
  // it is left for the terminating zero.
  EXPECT_EQ(cut.error.size(), size_t(QC_MESSAGE_SIZE - 1));
  // Searching backwards from position 0 can match only at the start, so this checks the beginning
  // of the message.
  EXPECT_EQ(cut.error.rfind("Request of <long>\"qqq", 0), 0u);
}

// A function may be given a second body with "func f:", which replaces the first. Its locals have
// to start again right after the parameters instead of following those of the first body.
TEST(Faults, SecondBodyStartsAFreshFrame) {
  Compiled c = compile_text(
      "func f(int p) { vars { long a; } @ &a; }\n"
      "func f: { vars { long b; } @ &b; }");
  ASSERT_TRUE(c.ok) << c.error;
  int16_t cursor = func_table[0].local_cursor;
  // Two bytes for p, four between the parameters and the locals, and four for b. Had the first
  // body's frame been continued, b would lie at FP + 10 and the cursor would be 14.
  EXPECT_EQ(cursor, 2 + 4 + 4);
  // Both bodies address their first local at FP + 6.
  std::string l = listing(c.code);
  size_t first = l.find("OPC_ADDC 6");
  ASSERT_NE(first, std::string::npos);
  // Searching on from first + 1 finds a second occurrence, the one of the other body.
  EXPECT_NE(l.find("OPC_ADDC 6", first + 1), std::string::npos);
  EXPECT_EQ(l.find("OPC_ADDC 10"), std::string::npos);
  // The entry slot holds the second body.
  uint32_t slot = func_table[0].entry_slot;
  uint32_t entry = ScriptSpace::get().load<uint32_t>(slot);
  EXPECT_GT(entry, code_base() + 20);
}

// The body form "func name:" repeats no parameters and needs an earlier declaration, whose table
// entry it shares; hence the count of 1. For an undeclared name the compiler wants a parameter
// list, so the colon itself is the error.
TEST(Faults, ProtoypeThenBody) {
  Compiled c = compile_text(
      "func fact(long n);\n"
      "func fact: { if (n < 2) return 1; return n * fact(n - 1); }");
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(func_count, 1);
  Compiled undeclared = compile_text("func g: { }");
  EXPECT_EQ(undeclared.error, "':' got, '(' expected");
  Compiled proto = compile_text("func h(int a);\nvars { long x; }");
  ASSERT_TRUE(proto.ok);
  uint32_t slot = func_table[0].entry_slot;
  EXPECT_EQ(ScriptSpace::get().load<uint32_t>(slot), 0xFFFFFFFFu);  // no body: the slot stays -1
}

// ---------------------------------------------------------------- includes

struct Includes : ::testing::Test {
  test_files::TempDir dir{"qel-includes"};
  char saved[4096];
  // The tests name their files relative to the working directory, so each test runs inside its own
  // temporary directory.
  void SetUp() override {
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
  }
  // Goes back before the fixture, and the temporary directory it owns, is destroyed.
  void TearDown() override { ASSERT_EQ(chdir(saved), 0); }
  static void write(const std::string& path, const std::string& text) {
    test_files::write_text(path, text);
  }
  // Compiles a file from disk and collects the outcome in the same form as compile_text(). Code,
  // file and line are taken after a failure as well, when they show how far the compiler got.
  static Compiled compile_file(const char* name) {
    QC_Reset();
    ScriptSpace::get().clear(Region::Code);
    Compiled c;
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s", name);
    try {
      QC_CompileFile(buf, code_base(), int32_t(CODE_BUFFER_SIZE));
      c.ok = true;
    } catch (const char* text) {
      c.error = text;
    }
    // The qualifier is needed: inside this struct the plain name means this method, not the
    // compiler's variable.
    c.file = script::compile_file;
    c.line = compile_line;
    const uint8_t* p = ScriptSpace::get().host(code_base(), uint32_t(code_size));
    c.code.assign(p, p + code_size);
    return c;
  }
};

// The files are written in mixed case and included with other spellings and with backslashes. The
// second include of the library and the base file's include of itself must have no effect.
TEST_F(Includes, MixedCaseBackslashesAndOnce) {
  ASSERT_EQ(mkdir("Sub", 0755), 0);
  write("Sub/Lib.Qel", "vars { long libvar; }\nconst { LIB = 7; }\n");
  write("Base.qel",
        "vars { byte first; }\n"
        "include \"sub\\\\LIB.qel\"\n"
        "include \"SUB\\\\lib.QEL\"\n"
        "include \"base.qel\"\n"
        "const { AFTER = LIB; }\n");
  Compiled c = compile_file("Base.qel");
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(c.file, "base.qel");
  // The file has five lines, and its final newline opens an empty sixth.
  EXPECT_EQ(c.line, 6);
  // One byte for "first" and four for "libvar"; a second inclusion would make 9.
  EXPECT_EQ(c.code.size(), 5u);  // the library's variable once
  EXPECT_EQ(constant_table[QC_FindConstant("AFTER")].value, 7);
  // A compiled file is recorded in the constant table under its lower-case name with the backslash
  // kept.
  EXPECT_GE(QC_FindConstant("sub\\lib.qel"), 0);
  EXPECT_GE(QC_FindConstant("base.qel"), 0);
  // The included lines lie between those of the base file.
  ASSERT_GE(line_table.size(), 5u);
  EXPECT_STREQ(line_table[1].file->name, "base.qel");
  EXPECT_STREQ(line_table[2].file->name, "sub\\lib.qel");
  EXPECT_EQ(line_table[2].line, 1);
  // The variable "first" has already taken one byte when the library's first line is read.
  EXPECT_EQ(line_table[2].code_addr, code_base() + 1);
}

TEST_F(Includes, AnErrorInAnIncludedFileNamesThatFile) {
  write("inc.qel", ";\n;\n;\n;\n;\n;\n{ x := 1; }\n");
  write("main.qel", "\n\n\n\n\n\n\n\n\n\ninclude \"INC.qel\"\n");
  Compiled c = compile_file("main.qel");
  EXPECT_EQ(c.error, "Undefined symbol 'x'");
  EXPECT_EQ(c.file, "inc.qel");
  EXPECT_EQ(c.line, 7);
}

// A name that exists but is not a regular file counts as not found. Without that rule, reading
// /dev/zero would never come to an end.
TEST_F(Includes, DirectoriesAndMissingFilesAreNotFound) {
  ASSERT_EQ(mkdir("dir.qel", 0755), 0);
  write("main.qel", "include \"dir.qel\"\n");
  Compiled c = compile_file("main.qel");
  EXPECT_EQ(c.error, "File not found: 'dir.qel'");
  Compiled missing = compile_file("Missing.QEL");
  EXPECT_EQ(missing.error, "File not found: 'Missing.QEL'");  // the name as the caller gave it
  Compiled dev = compile_file("/dev/zero");
  EXPECT_EQ(dev.error, "File not found: '/dev/zero'");
}

// The failed read has to be reported as an error, neither taken for the end of the file nor tried
// again for ever. The message names the included file, not main.qel.
TEST_F(Includes, ReadErrorsFailInsteadOfLooping) {
  // A regular file of the proc file system whose first read fails.
  write("main.qel", "vars { long a; }\ninclude \"/proc/self/mem\"\n");
  Compiled c = compile_file("main.qel");
  EXPECT_EQ(c.error, "Read error in file '/proc/self/mem'");
  EXPECT_EQ(c.file, "/proc/self/mem");
}

}  // namespace
