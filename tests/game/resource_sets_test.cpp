/*
 * Checks the resource-set handlers both by direct calls through run() and from small scripts built
 * by compile(), whose results constant() reads back from the constant table. The handlers keep
 * state between calls, such as the enum counter, the string pool, the class and state tables and
 * the help pages, so the fixture resets it before each test and the order of requests within a
 * test matters. The RequestFields tests call only the text parsers and small classifiers, and need
 * no fixture.
 */
#include "game/resource_sets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/entity_tables.h"
#include "game/resource_load.h"
#include "script/space.h"
#include "script/tables.h"

using namespace script;

namespace {

// Installs the handlers over freshly reset state. The installation outlasts the QC_Reset in
// compile(), so a test can compile several scripts without installing again.
class ResourceSets : public ::testing::Test {
 protected:
  void SetUp() override {
    RS_ResetState();
    E_ResetTables();
    QC_Reset();
    RS_Install();
  }
};

// Runs a handler; returns its reason ("" when accepted) and the value.
struct Outcome {
  std::string reason;
  int32_t value;
};
// `start` is what the value holds before the call. With the default 0, a result of -1 proves that
// the handler wrote it. The text is copied because the class handler upper-cases its argument in
// place, which must not happen to a literal.
Outcome run(QC_ResSetHandler h, const char* text, int32_t start = 0) {
  Outcome o{"", start};
  std::string copy(text);  // writable, as the compiler's copy of the literal is
  if (const char* r = h(copy.data(), &o.value)) o.reason = r;
  return o;
}

// Compiles `source` as the file "rs.qel"; returns "" or the failure text.
std::string compile(const std::string& source) {
  // Each source starts with a reset compiler and an emptied code region, since output begins at
  // the region's base every time. The entity tables are left as they are, which lets a test fill
  // one first and then compile against it.
  QC_Reset();
  ScriptSpace::get().clear(Region::Code);
  try {
    QC_CompileText(source.data(), source.size(), "rs.qel", ScriptSpace::get().base(Region::Code),
                   int32_t(CODE_BUFFER_SIZE));
  } catch (const char* text) {
    // The compiler reports failure by throwing a C string; anything else thrown would end the test
    // as an unexpected exception.
    return text;
  }
  return "";
}
// An unknown name marks the test as failed and gives 0, so the table is not indexed with -1.
int32_t constant(const char* name) {
  int i = QC_FindConstant(name);
  EXPECT_GE(i, 0) << name;
  return i < 0 ? 0 : constant_table[i].value;
}

TEST_F(ResourceSets, TableOrder) {
  const char* keywords[] = {"enum", "string", "ID", "func", "texture", "2dimage", "jpg", "jpeg",
                            "model", "mp3", "sound", "sfx", "class", "eclass", "state", "estate",
                            "new_page", "new_help_page", "help_background", "help_page_background",
                            "line", "hiscore_background", "credits_background",
                            "deathmatch_background", "train_background", "campaign_background",
                            "main_background", "key"};
  // The position in the table is the number QC_FindResourceSet returns, so moving an entry changes
  // the results checked below.
  for (int i = 0; i < RS_TABLE_SIZE; ++i) {
    EXPECT_STREQ(RS_Table[i].keyword, keywords[i]);
    EXPECT_NE(RS_Table[i].handler, nullptr);
  }
  // One entry past the counted ones has a null keyword and ends the table.
  EXPECT_EQ(RS_Table[RS_TABLE_SIZE].keyword, nullptr);
  // Aliases share one handler.
  EXPECT_EQ(RS_Table[5].handler, RS_Table[6].handler);
  EXPECT_EQ(RS_Table[6].handler, RS_Table[7].handler);
  EXPECT_EQ(RS_Table[10].handler, RS_Table[11].handler);
  EXPECT_EQ(RS_Table[12].handler, RS_Table[13].handler);
  EXPECT_EQ(RS_Table[14].handler, RS_Table[15].handler);
  EXPECT_EQ(RS_Table[16].handler, RS_Table[17].handler);
  EXPECT_EQ(RS_Table[18].handler, RS_Table[19].handler);
  // The compiler finds keywords exactly, case-sensitively.
  EXPECT_EQ(QC_FindResourceSet("ID"), 2);
  EXPECT_EQ(QC_FindResourceSet("id"), -1);
  EXPECT_EQ(QC_FindResourceSet("key"), 27);
}

TEST_F(ResourceSets, EnumCounts) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"10", 10}, {"", 11}, {"-1", -1}, {"", 0},  {"  +7xyz", 7},
               {"abc", 8}, {"- 3", 9}, {"4294967296", 0}, {"\t12", 12}};
  // The cases run in order on one counter. A number sets it, a text without one takes the current
  // count, and both then add one: "10" gives 10, "" gives 11, "-1" gives -1 and the next "" gives
  // 0. "- 3" is no number because of the blank, so it gives 9 after the 8 of "abc". 4294967296 is
  // 2^32 and wraps to 0.
  for (const Case& c : cases) {
    Outcome o = run(RS_Enum, c.text);
    EXPECT_EQ(o.reason, "") << c.text;
    EXPECT_EQ(o.value, c.value) << '"' << c.text << '"';
  }
  EXPECT_EQ(RS_EnumCounter, 13);
}

// The first character goes into the highest byte, short texts are filled with zeros and characters
// after the fourth are ignored: "ABCD" is 0x41424344. Since the terms are signed and added, a
// negative one borrows from the byte above: "A\xFF" "CD" gives 0x40FF4344, not 0x41FF4344.
TEST_F(ResourceSets, IdPacksFourSignedCharacters) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"ABCD", 1094861636},
      {"AB", 1094844416},
      {"", 0},
      {"ABCDEF", 1094861636},
      // \xFF is -1: (65 << 24) + (-1 << 16) + (67 << 8) + 68, the terms added.
      {"A\xFF" "CD", int32_t((65u << 24) - (1u << 16) + (67u << 8) + 68u)},
      {"\x80", int32_t(0x80000000u)},
      {"\x01\x80", int32_t((1u << 24) - (128u << 16))},
  };
  for (const Case& c : cases) {
    Outcome o = run(RS_ID, c.text);
    EXPECT_EQ(o.reason, "");
    EXPECT_EQ(o.value, c.value) << c.text;
  }
}

TEST_F(ResourceSets, StringsArePooledInScriptMemory) {
  ScriptSpace& s = ScriptSpace::get();
  Outcome a = run(RS_String, "Hello");
  Outcome b = run(RS_String, "hello");
  Outcome c = run(RS_String, "Hello");
  EXPECT_EQ(a.reason, "");
  EXPECT_EQ(a.value, c.value);
  EXPECT_NE(a.value, b.value);
  EXPECT_EQ(RS_StringCount, 2);
  // Six bytes: the five letters and the terminating zero.
  EXPECT_TRUE(s.in_region(Region::StringPool, uint32_t(a.value), 6));
  EXPECT_EQ(s.load_string(uint32_t(a.value)), "Hello");
  EXPECT_EQ(s.load_string(uint32_t(b.value)), "hello");
  Outcome empty = run(RS_String, "");
  EXPECT_EQ(s.load_string(uint32_t(empty.value)), "");

  // The pool holds 2049 texts; the next new one is refused, known ones are still found.
  for (int i = RS_StringCount; i < RS_MAX_STRINGS; ++i)
    ASSERT_EQ(run(RS_String, ("s" + std::to_string(i)).c_str()).reason, "");
  EXPECT_EQ(run(RS_String, "one too many").reason, "No room for <string>\"one too many\"");
  EXPECT_EQ(run(RS_String, "Hello").value, a.value);
  // A long refusal is cut to the 180-character buffer.
  std::string longer(400, 'x');
  std::string r = run(RS_String, longer.c_str()).reason;
  // The terminating zero takes the last place, so 179 characters remain. The fixed opening is 20
  // characters long and survives; only the quoted text is cut.
  EXPECT_EQ(r.size(), size_t(RS_REFUSAL_SIZE - 1));
  EXPECT_EQ(r.substr(0, 20), "No room for <string>");
}

TEST_F(ResourceSets, RequestsFromAScript) {
  // f is compiled before the const block, so <func> can find it. The enums count on from "5": B
  // takes 6 and the last one 7, which the minus sign, applied after the handler has returned,
  // turns into -7. The two equal strings share one address.
  std::string err = compile(
      "func f(int a) { return a; }\n"
      "const { A = <enum>\"5\", B = <enum>\"\", S = <string>\"text\", S2 = <string>\"text\",\n"
      "        I = <ID>\"ABCD\", F = <func>\"f\", N = -<enum>\"\", K = <key>\"space\" ; }\n");
  ASSERT_EQ(err, "");
  EXPECT_EQ(constant("A"), 5);
  EXPECT_EQ(constant("B"), 6);
  EXPECT_EQ(constant("S"), constant("S2"));
  EXPECT_EQ(ScriptSpace::get().load_string(uint32_t(constant("S"))), "text");
  EXPECT_EQ(constant("I"), 0x41424344);
  EXPECT_EQ(constant("F"), QC_FindFunction("f"));
  EXPECT_EQ(constant("N"), -7);
  EXPECT_EQ(constant("K"), 32);
}

// A function must stand before its request, so "later" is not found although it follows. The last
// case shows that <2dimage> cannot be written in a script: the error names only set 2. The jpg and
// jpeg keywords lead to the same handler.
TEST_F(ResourceSets, Refusals) {
  struct Case {
    const char* source;
    const char* error;
  } cases[] = {
      {"const { F = <func>\"later\"; }\nfunc later() {}\n",
       "Request of <func>\"later\" was rejected: Function not found"},
      {"const { K = <key>\"f11\"; }", "Request of <key>\"f11\" was rejected: F11 key is reserved for Screenshot"},
      {"const { K = <key>\"Esc\"; }", "Request of <key>\"Esc\" was rejected: ESC key is reserved for Abort"},
      {"const { K = <key>\"nokey\"; }", "Request of <key>\"nokey\" was rejected: Invalid key code specified"},
      {"const { X = <help_background>\"PIC\"; }",
       "Request of <help_background>\"PIC\" was rejected: Undefined constant name"},
      {"const { X = <main_background>\"pic\"; }",
       "Request of <main_background>\"pic\" was rejected: Undefined constant name"},
      {"const { X = <2dimage>\"a.jpg\"; }", "Resource set <2> is not defined in host application"},
  };
  for (const Case& c : cases) EXPECT_EQ(compile(c.source), c.error) << c.source;
  // A refused func request leaves -1 as the value.
  EXPECT_EQ(run(RS_Func, "nothing").value, -1);
  EXPECT_EQ(run(RS_Key, "nokey").value, -1);
}

TEST_F(ResourceSets, HelpPagesAndScreenPictures) {
  std::string err = compile(
      "const { PIC = 1234, PIC2 = 99,\n"
      "  P1 = <new_page>\"\", L1 = <line>\"!Heading\", L2 = <line>\"#Text\", B = <help_background>\"PIC\",\n"
      "  P2 = <new_help_page>\"ignored\", L3 = <line>\"<plain\", B2 = <help_page_background>\"PIC2\",\n"
      "  H = <hiscore_background>\"PIC\", C = <credits_background>\"PIC2\", D = <deathmatch_background>\"PIC\",\n"
      "  T = <train_background>\"PIC2\", CA = <campaign_background>\"PIC\", M = <main_background>\"PIC\",\n"
      "  M2 = <main_background>\"PIC2\"; }\n");
  ASSERT_EQ(err, "");
  // The script opens two pages, but they are entries 1 and 2; entry 0 is not one of them. Lines
  // and backgrounds go to the page opened last, so the order of the constants decides where they
  // land.
  ASSERT_EQ(M_HelpPages.size(), 3u);
  EXPECT_EQ(M_HelpPages[1].lines, (std::vector<std::string>{"!Heading", "#Text"}));
  EXPECT_EQ(M_HelpPages[1].background, 1234u);
  EXPECT_EQ(M_HelpPages[2].lines, (std::vector<std::string>{"<plain"}));
  EXPECT_EQ(M_HelpPages[2].background, 99u);
  EXPECT_EQ(M_ScreenPictures[M_SCREEN_HISCORE], 1234u);
  EXPECT_EQ(M_ScreenPictures[M_SCREEN_CREDITS], 99u);
  EXPECT_EQ(M_ScreenPictures[M_SCREEN_DEATHMATCH], 1234u);
  EXPECT_EQ(M_ScreenPictures[M_SCREEN_TRAIN], 99u);
  EXPECT_EQ(M_ScreenPictures[M_SCREEN_CAMPAIGN], 1234u);
  EXPECT_EQ(M_ScreenPictures[M_SCREEN_MAIN], 99u);  // a later request replaces the picture
  // The page requests write no value.
  EXPECT_EQ(constant("P1"), 0);
  EXPECT_EQ(constant("L1"), 0);
  EXPECT_EQ(constant("B"), 0);
}

TEST_F(ResourceSets, ClassesAndStatesByName) {
  std::string err = compile(
      "const { C1 = <class>\"Dragon\", C2 = <eclass>\"DRAGON\", C3 = <class>\"imp\",\n"
      "        S1 = <state>\"fly\", S2 = <estate>\"FLY\"; }\n");
  ASSERT_EQ(err, "");
  EXPECT_EQ(constant("C1"), constant("C2"));
  EXPECT_NE(constant("C1"), constant("C3"));
  // The value is the address of the table entry, not an index. Entries are 24 bytes apart, so the
  // second distinct name, "imp", lies at the base plus 24.
  EXPECT_EQ(uint32_t(constant("C1")), E_ClassTableAddr());
  EXPECT_EQ(uint32_t(constant("C3")), E_ClassTableAddr() + 24);
  EXPECT_EQ(uint32_t(constant("S1")), E_StateTableAddr());
  EXPECT_EQ(constant("S1"), constant("S2"));
  EXPECT_EQ(E_ClassCount, 2);
  EXPECT_EQ(E_StateCount, 1);

  // Starts at the current count, so the new names use up exactly the free entries. Names already
  // known are still found in the full table.
  for (int i = E_ClassCount; i < E_MAX_CLASSES; ++i)
    ASSERT_EQ(run(RS_Class, ("c" + std::to_string(i)).c_str()).reason, "");
  EXPECT_EQ(run(RS_Class, "one more").reason, "Too many entity classes");
  EXPECT_EQ(run(RS_Class, "dragon").value, int32_t(E_ClassTableAddr()));
  // The name is upper-cased in place, so the refusal quotes it so.
  EXPECT_EQ(compile("const { X = <eclass>\"Wyvern\"; }"),
            "Request of <eclass>\"WYVERN\" was rejected: Too many entity classes");
  for (int i = E_StateCount; i < E_MAX_STATES; ++i)
    ASSERT_EQ(run(RS_State, ("s" + std::to_string(i)).c_str()).reason, "");
  EXPECT_EQ(run(RS_State, "one more").reason, "Too many entity states");
  EXPECT_EQ(compile("const { X = <state>\"walk\"; }"),
            "Request of <state>\"WALK\" was rejected: Too many entity states");
}

// ------------------------------------------------------------ request texts

TEST(RequestFields, Texture) {
  struct Case {
    const char* text;
    const char* file;
    int rows, cols;
    const char *mode, *palette, *over1, *over2;
  } cases[] = {
      {"tex.tx", "tex.tx", 1, 1, "RGB", "main.pal", "", ""},
      {"tex.tx; 4; 2; RGBA; pal1.pal; over.pal", "tex.tx", 4, 2, "RGBA", "pal1.pal", "over.pal", ""},
      {"a.tx;3;5;rgbi;p.pal;o1.pal;o2.pal", "a.tx", 3, 5, "rgbi", "p.pal", "o1.pal", "o2.pal"},
      {"a.tx; 2", "a.tx", 2, 1, "RGB", "main.pal", "", ""},
      {"a.tx; x; 3; RGBA", "a.tx", 1, 1, "RGB", "main.pal", "", ""},  // stops at the first mismatch
      {"a.tx ; 2", "a.tx ", 2, 1, "RGB", "main.pal", "", ""},         // the name keeps its blank
      {"a.tx; 2; 2; RGBA ; x.pal", "a.tx", 2, 2, "RGBA ", "x.pal", "", ""},
      {"a.tx;;3", "a.tx", 1, 1, "RGB", "main.pal", "", ""},
  };
  // Reading stops at the first field that does not match, and the later ones keep their defaults:
  // in "a.tx;;3" the empty row field ends it, so cols stays 1. A new request object for each case
  // keeps one case's values from showing up in the next.
  for (const Case& c : cases) {
    RS_TextureRequest r;
    EXPECT_EQ(RS_ParseTexture(c.text, r), nullptr) << c.text;
    EXPECT_EQ(r.file, c.file) << c.text;
    EXPECT_EQ(r.rows, c.rows) << c.text;
    EXPECT_EQ(r.cols, c.cols) << c.text;
    EXPECT_EQ(r.mode, c.mode) << c.text;
    EXPECT_EQ(r.palette, c.palette) << c.text;
    EXPECT_EQ(r.overlay1, c.over1) << c.text;
    EXPECT_EQ(r.overlay2, c.over2) << c.text;
  }
  // The numbers are GL_RGB, GL_RGBA and GL_ALPHA. Case does not matter, but a trailing blank does,
  // and 0 means an unknown mode.
  EXPECT_EQ(RS_TextureFormat("RGB"), 0x1907u);
  EXPECT_EQ(RS_TextureFormat("rgba"), 0x1908u);
  EXPECT_EQ(RS_TextureFormat("RgBi"), 0x1906u);
  EXPECT_EQ(RS_TextureFormat("RGBA "), 0u);
  EXPECT_EQ(RS_TextureFormat("RGBX"), 0u);
}

TEST(RequestFields, LimitsRefuseOverLongFields) {
  // Each pair straddles a limit: 47 characters fit a file name and 48 do not, 31 fit a palette
  // name and 32 do not.
  std::string name47(47, 'n'), name48(48, 'n'), pal31(31, 'p'), pal32(32, 'p');
  RS_TextureRequest t;
  EXPECT_EQ(RS_ParseTexture(name47.c_str(), t), nullptr);
  EXPECT_EQ(t.file, name47);
  EXPECT_STREQ(RS_ParseTexture(name48.c_str(), t), "request field too long");
  EXPECT_EQ(RS_ParseTexture(("a;1;1;RGB;" + pal31).c_str(), t), nullptr);
  EXPECT_STREQ(RS_ParseTexture(("a;1;1;RGB;" + pal32).c_str(), t), "request field too long");
  EXPECT_STREQ(RS_ParseTexture(("a;1;1;RGB;p;o;" + pal32).c_str(), t), "request field too long");
  EXPECT_STREQ(RS_ParseTexture(("a;1;1;" + std::string(180, 'm')).c_str(), t), "request field too long");
  // A field after the point where reading stopped is not read, so not refused.
  EXPECT_EQ(RS_ParseTexture(("a;x;1;" + std::string(500, 'm')).c_str(), t), nullptr);

  RS_ModelRequest m;
  EXPECT_STREQ(RS_ParseModel(name48.c_str(), m), "request field too long");
  RS_MP3Request a;
  EXPECT_EQ(RS_ParseMP3(std::string(79, 'f').c_str(), a), nullptr);
  EXPECT_STREQ(RS_ParseMP3(std::string(80, 'f').c_str(), a), "request field too long");
  EXPECT_STREQ(RS_ParseMP3(("f;" + std::string(80, 'o')).c_str(), a), "request field too long");
  RS_SoundRequest s;
  EXPECT_EQ(RS_ParseSound(std::string(63, 's').c_str(), s), nullptr);
  EXPECT_STREQ(RS_ParseSound(std::string(64, 's').c_str(), s), "request field too long");
  EXPECT_STREQ(RS_ParseSound(("s;1;" + std::string(32, 'm')).c_str(), s), "request field too long");
}

TEST(RequestFields, ModelMusicSample) {
  RS_ModelRequest m;
  EXPECT_EQ(RS_ParseModel("dragon.bcm; 128; 256; 0.5", m), nullptr);
  EXPECT_EQ(m.file, "dragon.bcm");
  EXPECT_EQ(m.tex_w, 128);
  EXPECT_EQ(m.tex_h, 256);
  EXPECT_EQ(m.scale, 0.5f);
  RS_ModelRequest d;
  EXPECT_EQ(RS_ParseModel("m.txt", d), nullptr);
  EXPECT_EQ(d.tex_w, 1);
  EXPECT_EQ(d.tex_h, 1);
  EXPECT_EQ(d.scale, 1.0f);
  // The ending counts only in all small or all capital letters, and it need not be last:
  // "x.bcm.txt" matches too.
  EXPECT_TRUE(RS_IsBcmPath("..\\models\\a.bcm"));
  EXPECT_TRUE(RS_IsBcmPath("..\\models\\A.BCM"));
  EXPECT_FALSE(RS_IsBcmPath("..\\models\\a.Bcm"));
  EXPECT_TRUE(RS_IsBcmPath("..\\models\\x.bcm.txt"));

  RS_MP3Request a;
  EXPECT_EQ(RS_ParseMP3("track.mp3;NOLOOP", a), nullptr);
  EXPECT_EQ(a.file, "track.mp3");
  EXPECT_EQ(a.option, "NOLOOP");
  RS_MP3Request b;
  // The option loses its leading blank and ends at the next one, so "extra" is dropped.
  EXPECT_EQ(RS_ParseMP3("track.mp3; noloop extra", b), nullptr);
  EXPECT_EQ(b.option, "noloop");
  RS_MP3Request c;
  EXPECT_EQ(RS_ParseMP3("track.mp3", c), nullptr);
  EXPECT_EQ(c.option, "");

  RS_SoundRequest s;
  EXPECT_EQ(RS_ParseSound("hit.wav", s), nullptr);
  EXPECT_EQ(s.priority, 64);
  EXPECT_EQ(RS_SampleLoopKind(s.mode), 0);
  RS_SoundRequest l;
  EXPECT_EQ(RS_ParseSound("hit.wav;10; loop", l), nullptr);
  EXPECT_EQ(l.priority, 10);
  // Unlike the music option, the sample mode keeps its leading blank. The kinds are 0 for no loop,
  // 1 for "loop" and 2 for "bidi", compared without regard to case.
  EXPECT_EQ(l.mode, " loop");
  EXPECT_EQ(RS_SampleLoopKind(l.mode), 0);  // the blank makes it no "loop"
  RS_SoundRequest b2;
  EXPECT_EQ(RS_ParseSound("hit.wav; 5;BiDi", b2), nullptr);
  EXPECT_EQ(b2.priority, 5);
  EXPECT_EQ(RS_SampleLoopKind(b2.mode), 2);
  EXPECT_EQ(RS_SampleLoopKind("LOOP"), 1);
}

}  // namespace
