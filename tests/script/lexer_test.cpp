/*
 * Checks how source text is split into tokens, how numbers are converted and how lines are mapped
 * to code addresses. Most token tests go through a helper that attaches a text to the compiler's
 * global state and then alternates between looking at a token and skipping it, until an empty
 * token marks the end. Others set the current line directly or call the classifying and parsing
 * functions on single strings. The line table tests run a whole compile and then read the table it
 * left behind.
 */
#include "script/lexer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "qel_helpers.h"
#include "script/input.h"

using namespace script;
using namespace qeltest;

namespace {

// Every token of a text, read as the compiler reads a file.
std::vector<std::string> tokens(const std::string& text, bool const_expr = false) {
  // The state is set up by hand because no compile runs. The empty current line makes the first
  // request for a token fetch a line from the input.
  QC_Reset();
  MemoryInput in(text.data(), int32_t(text.size()));
  qc.input = &in;
  qc.compile_line = 0;
  qc.in_comment = false;
  qc.const_expr = const_expr;
  QC_SetLexLine("");
  std::vector<std::string> out;
  char tok[QC_MAX_TOKEN];
  for (;;) {
    // Reading a token does not consume it; without the QC_SkipToken() below, the loop would get
    // the same token again.
    QC_NextToken(tok);
    if (!tok[0]) break;
    out.emplace_back(tok);
    QC_SkipToken();
  }
  // The input is a local object, so the global pointer to it is cleared before it goes away.
  qc.input = nullptr;
  qc.const_expr = false;
  return out;
}

using Toks = std::vector<std::string>;

// The longest operator that fits is taken, so ".<=." is one token and not three. A number ends
// where it can no longer continue: "1.5.2" gives "1.5", "." and "2", and "12ab" gives a number and
// a name.
TEST(Lexer, GreedyOperatorsAndNames) {
  struct Case {
    const char* text;
    Toks expect;
  } cases[] = {
      {"a:=b", {"a", ":=", "b"}},
      {".<=.", {".<=."}},
      {">>>", {">>>"}},
      {"-/ -%", {"-/", "-%"}},
      {"a-1", {"a", "-", "1"}},
      {"1.5.2", {"1.5", ".", "2"}},
      {"12ab", {"12", "ab"}},
      {"$1Fz", {"$1F", "z"}},
      {"$", {"$"}},
      {"<=+ >=+ <+ >+ <>", {"<=+", ">=+", "<+", ">+", "<>"}},
      {"x.#y#.z", {"x", ".#", "y", "#.", "z"}},
      {"#x", {"#", "x"}},
      {"a;b,{c}", {"a", ";", "b", ",", "{", "c", "}"}},
      {"f(x)[1]", {"f", "(", "x", ")", "[", "1", "]"}},
      {".+..-.", {".+.", ".-."}},
      {"a /* c */ b", {"a", "b"}},
      {"a // rest\nb", {"a", "b"}},
      {"a /* x.*/ y */ b", {"a", "b"}},  // ".*" hides the first closing mark
      {"a /* \" */ b", {"a", "b"}},      // quotes mean nothing in a comment
      {"a \"unclosed\nb", {"a", "b"}},
      {"\"a\\\nb", {"b"}},  // a backslash at the end of the line leaves the string open
      {"x 'c' y", {"x", "'c'", "y"}},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(c.text), c.expect) << c.text;
}

// With the flag set, a minus directly before a digit becomes part of the number, even after a
// name: "a-1" gives two tokens here and three without the flag. A blank between them prevents
// this, and "-." stays an operator.
TEST(Lexer, ConstantExpressionFlagGluesTheMinus) {
  EXPECT_EQ(tokens("a-1", true), (Toks{"a", "-1"}));
  EXPECT_EQ(tokens("-1.5", true), (Toks{"-1.5"}));
  EXPECT_EQ(tokens("- 1", true), (Toks{"-", "1"}));
  EXPECT_EQ(tokens("-.", true), (Toks{"-."}));
}

TEST(Lexer, CyrillicIdentifiers) {
  std::string name = "\xC8\xEC\xFF_1";  // three letters of code page 1251, "_" and a digit
  EXPECT_TRUE(QC_IsIdentifier(name.c_str()));
  EXPECT_EQ(tokens(name + "+x"), (Toks{name, "+", "x"}));
  EXPECT_FALSE(QC_IsIdentifier(""));
  EXPECT_FALSE(QC_IsIdentifier("1a"));
}

TEST(Lexer, StringEscapes) {
  // A string token keeps its opening quote but loses the closing one, so the expected values below
  // start with a quote and do not end with one.
  Toks t = tokens("\"A\\nB\" \"a\\\\b\" \"\\r\\t\\\"\" \"\\7\"");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0], std::string("\"A\rB"));  // \n gives byte 13
  EXPECT_EQ(t[1], "\"a\\b");
  EXPECT_EQ(t[2], std::string("\"\nt\""));  // \r gives byte 10, \t is the letter t
  EXPECT_EQ(t[3], std::string("\"\x07"));
  // A character literal keeps its quotes; a backslash makes the next character plain.
  EXPECT_EQ(tokens("'\\''"), (Toks{"'''"}));
}

TEST(Lexer, LongTokensAreCut) {
  std::string id(1100, 'a');
  Toks t = tokens(id);  // the line itself is read in pieces of 1023 bytes
  ASSERT_GE(t.size(), 2u);
  EXPECT_EQ(t[0].size(), 1022u);
  std::string lit = "\"" + std::string(1500, 'x');
  // The literal has its opening quote and 1019 letters before the closing quote, which is dropped
  // from the token: 1020 characters.
  QC_SetLexLine((lit.substr(0, 1020) + "\"").c_str());
  char tok[QC_MAX_TOKEN];
  ASSERT_TRUE(QC_PeekToken(tok));
  EXPECT_EQ(std::strlen(tok), 1020u);
  std::string longer = "\"" + std::string(1021, 'y') + "\"";  // 1023 bytes: the line's limit
  QC_SetLexLine(longer.c_str());
  ASSERT_TRUE(QC_PeekToken(tok));
  EXPECT_EQ(std::strlen(tok), 1022u);
}

// The whole string has to form a single token of the kinds tested here. A lone "$" passes although
// QC_ParseNumber() refuses it as a number, and "-1" fails because it is two tokens outside
// constant expressions.
TEST(Lexer, IsToken) {
  for (const char* op : qc_operators) EXPECT_TRUE(QC_IsToken(op)) << op;
  EXPECT_TRUE(QC_IsToken("12.5"));
  EXPECT_FALSE(QC_IsToken("1.2.3"));
  EXPECT_TRUE(QC_IsToken("$"));
  EXPECT_TRUE(QC_IsToken("$aF09"));
  EXPECT_FALSE(QC_IsToken("$g"));
  EXPECT_FALSE(QC_IsToken("-1"));
  EXPECT_FALSE(QC_IsToken(":"));
  EXPECT_FALSE(QC_IsToken(""));
}

uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

TEST(Lexer, ParseNumber) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t value;
  } cases[] = {
      {"0", true, 0},
      {"4294967295", true, 0xFFFFFFFFu},
      {"4294967296", true, 0},            // keeps the low 32 bits
      {"99999999999", true, 0x4876E7FFu},  // 99999999999 mod 2^32
      {"-1", true, 0xFFFFFFFFu},
      {"-4294967297", true, 0xFFFFFFFFu},
      {"$FF", true, 255},
      {"$ffffffff", true, 0xFFFFFFFFu},
      {"$123456789", true, 0x23456789u},
      {"$", false, 0},
      {"1.5", true, bits(1.5f)},
      {"-1.5", true, bits(-1.5f)},
      {"12.", true, bits(12.0f)},
      {"0.1", true, bits(0.1f)},
      {"16777217.0", true, bits(16777216.0f)},  // ties to even
      {"abc", false, 0},
      {"-", false, 0},
      {".", false, 0},
  };
  for (const Case& c : cases) {
    // The start value 77 shows that a failed parse also stores a result: the rows that fail expect
    // 0.
    int32_t v = 77;
    EXPECT_EQ(QC_ParseNumber(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(uint32_t(v), c.value) << c.text;
  }
  int32_t v;
  // About 1e60, far above the largest float of about 3.4e38, so the result is infinity and not a
  // failure.
  std::string huge = std::string(60, '9') + ".0";
  ASSERT_TRUE(QC_ParseNumber(huge.c_str(), &v));
  EXPECT_EQ(uint32_t(v), bits(INFINITY));
  // About 1e-81, too small for a float, so the result is zero with all bits clear.
  std::string tiny = "0." + std::string(80, '0') + "1";
  ASSERT_TRUE(QC_ParseNumber(tiny.c_str(), &v));
  EXPECT_EQ(v, 0);
}

// Three lines that each end in a newline give four entries, the last for the empty rest; without
// the final newline there are three.
TEST(Lexer, LineTableCountsTheFinalEmptyLine) {
  Compiled c = compile_text("; \n;\n;\n");
  ASSERT_TRUE(c.ok) << c.error;
  ASSERT_EQ(line_table.size(), 4u);
  EXPECT_EQ(line_table[3].line, 4);
  EXPECT_STREQ(line_table[0].file->name, "test.qel");
  Compiled d = compile_text(";\n;\n;");
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(line_table.size(), 3u);
}

// An address before the first entry finds nothing, nor does the address of the last entry or a
// lookup in the empty table after a reset.
TEST(Lexer, FindLineEntry) {
  Compiled c = compile_text("func f()\n{\n@ 1;\n}\n");
  ASSERT_TRUE(c.ok) << c.error;
  uint32_t base = code_base();
  // Lines 1 and 2 start at base (entry slot pending) and base + 4; line 3 holds "@ 1;".
  EXPECT_EQ(QC_FindLineEntry(base - 1), nullptr);
  const Qel_LineEntry* e = QC_FindLineEntry(base + 4);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->line, 3);
  EXPECT_EQ(QC_FindLineEntry(line_table.back().code_addr), nullptr);
  QC_Reset();
  EXPECT_EQ(QC_FindLineEntry(base), nullptr);
}

// With no input attached there is no next line to fetch, so the comment has to end in an empty
// token.
TEST(Lexer, ALineCommentWithoutAnInputEndsTheText) {
  QC_Reset();
  QC_SetLexLine("a // b");
  char tok[QC_MAX_TOKEN];
  QC_NextToken(tok);
  EXPECT_STREQ(tok, "a");
  QC_SkipToken();
  QC_NextToken(tok);  // used to rescan the same "//" for ever
  EXPECT_STREQ(tok, "");
}

// At the end of the input the current token is empty, and the message shows it as a pair of quotes
// with nothing between them.
TEST(Lexer, ExpectAtTheEndOfTheInput) {
  QC_Reset();
  MemoryInput in("", 0);
  qc.input = &in;
  QC_SetLexLine("");
  try {
    QC_Expect(";");
    FAIL();
  } catch (const char* text) {
    EXPECT_STREQ(text, "'' got, ';' expected");
  }
  qc.input = nullptr;
}

}  // namespace
