// The native table, the adapter and its parameter check, the print buffer,
// the environment variables, the key names and the natives built so far.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../script/qel_helpers.h"
#include "engine/console.h"
#include "engine/font.h"
#include "engine/maths.h"
#include "engine/tree.h"
#include "game/frontend.h"
#include "game/natives.h"
#include "game/resource_load.h"
#include "game/players.h"
#include "script/space.h"

using namespace script;

namespace {

// The names by index, as the native interface lists them.
const char* const kNames =
    "DD pri prs prf cr iccr strcpy_cr strcpy strcat_cr strcat sort_asc sort_ip_asc sort_desc "
    "sort_ip_desc shuffle "
    "shift shift_ints gcr G_cr gPrint G_Print gInitFontStyle G_InitFontStyle G_DrawImage "
    "G_DrawImageA G_Draw2DImage G_DrawImage2D G_GetStringWidth G_GetViewCenter G_SetViewCenter "
    "G_GetViewScale G_SetViewScale randomize rnd random sin cos fabs abs sqrt atan2 vExtract vSet3f "
    "vSetv vAdd "
    "vSub vdAdd vdSub vMulf vdMulf vSProd vDProd vdDProd vNorm vdNorm vLen vRClamp MSet16f MSetM "
    "MSetI "
    "MSetf MGetOffset MGetGGOffset MGGOffset MAdd MdAdd MSub MdSub MMul MdMul MPreMul MdPreMul MMulf "
    "MdMulf MMulTransv "
    "MdMulTransv MMulTrans3f MdMulTrans3f vMulByOffset vdMulByOffset vuMulByOffset vduMulByOffset "
    "vMulM vdMulM vdRaysCrossing vdGetRaysCrossing GI_AddCutScreen GI_SetEnvVar GI_GetEnvVar "
    "GI_InitLogo "
    "GI_InitTextures GI_InitSounds GI_InitMenuSounds DefState_m DefStateEx_m DefState_s "
    "DefStateEx_s DefState_b SetStateExtras DefClass DefEntityClass M_InitMenu M_ResetMenu "
    "M_AddSwitch M_AddCase "
    "M_AddCaseDefault M_EnableOn M_MakeEnabledOn M_AddBlankLine HS_SetNominationName "
    "HS_GetNominationNameS HS_GetNominationNameP HS_GetEntry HS_Insert CS_SetCutScreen "
    "MI_InitWorld MI_InitWorldSimple MI_AddDecoration MI_AddDecor GPE_CreateEntity "
    "GPE_CreateAvatarEntity GPE_RemoveEntity GPE_LocateEntity GPE_AttachEntityTo "
    "GPE_InitEntityClass GPE_InitEntityAsClass GPE_SetNextState GPE_SetNextStateI "
    "GPE_SetNextState_i GPE_SetNextStatei GPE_ChangeState GPE_ChangeStateI GPE_ChangeState_i "
    "GPE_ChangeStatei GPE_GetLocation "
    "GPE_RemoveLocation GPE_GetTrail GPE_ReleaseTrail GPE_GetAndInitTrail GPE_IsQuiteFree "
    "GPE_GetRightShelterCoord GPE_GetRightShelterCrd GPE_GetLeftShelterCoord "
    "GPE_GetLeftShelterCrd GPT_AddTrailSeg GPP_SpawnParticles GPB_SpawnBlood GM_GetMapCell "
    "GM_GetCell GM_IsMapCellFree "
    "GM_IsCellFree GM_GetFreeRndMapCell GM_GetFreeRndCell GM_GetFreeRndMapCellOdd "
    "GM_GetFreeRndCellOdd GM_GetFreeRndMapCell2 GM_GetFreeRndCell2 GM_GetMapCellCoord "
    "GM_GetCellCoord GP_ScreenShake L_GetPlayer L_LocalPlayer L_SetGameState "
    "CT_ResetCollisionList CT_ResetList "
    "CT_ResetCollList CT_DoCollisionTest CT_DoTest CT_DoCollTest CT_DoCollisionTestEx CT_DoTestEx "
    "CT_DoCollTestEx CT_DoCollisionTestR CT_DoTestR CT_DoCollTestR CT_GetCollisionList CT_GetList "
    "CT_GetCollList CT_GetLineBoxColl CT_PickFirst "
    "CT_PickNext CT_MoreInList CT_NotEndOfList AIL_GetLocations AIL_GetLocs AIL_BuildLocationList "
    "AIL_BuildLocList AIL_GetLocationsByCode AIL_GetLocsByCode AIL_BuildLocationListByCode "
    "AIL_BuildLocListByCode AIL_Loc AIL_GetLoc AIL_LocFromList AIL_GetLocFromList "
    "AIL_LocationFromList AIL_GetLocationFromList AIL_FindClosestLoc AIL_PickClosestLoc "
    "GPE_LockLocation AIL_LockLocation GPE_LockLocationC AIL_LockLocationC AIL_UnlockLocation "
    "GPE_UnlockLocation AIL_GetSumFromLocs AIL_TestShotLine GPE_CheckControls "
    "GPE_CheckControlFlags GPE_CheckXControls "
    "GPE_CheckXControlFlags GPS_PlayMP3 GPS_PlaySound GPS_PlaySFX GPS_PlaySoundAtEntity "
    "GPS_StopSoundAtEntity GPS_PlaySoundAt GPS_PlaySoundOnEntity GPS_StopSoundOnEntity "
    "GPS_PlaySoundAmbient GPS_PlaySFXAmbient GPS_SetLastSoundVolume GPS_SetLastSFXVolume "
    "GPS_SetSoundVolume GPS_SetSFXVolume";

// An unknown name records a failure and yields index 0, a valid row, so the caller can go on
// indexing the table; results after that failure belong to the wrong native.
int index_of(const char* name) {
  for (int i = 0; i < N_NATIVE_COUNT; ++i)
    if (std::strcmp(N_NativeTable[i].name, name) == 0) return i;
  ADD_FAILURE() << "no native " << name;
  return 0;
}

// A packed parameter block in scratch memory.
struct Block {
  // Values are appended without padding, in the order of the native's parameters: i16, i16, u32
  // and u8 give the 9 bytes of G_DrawImageA. The C++ type passed to put decides the width, so a
  // literal needs a cast where its type is not the one wanted.
  std::vector<uint8_t> bytes;
  template <class T>
  Block& put(T v) {
    uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    bytes.insert(bytes.end(), b, b + sizeof(T));
    return *this;
  }
  Block& i16(int16_t v) { return put(v); }
  Block& u8(uint8_t v) { return put(v); }
  Block& u32(uint32_t v) { return put(v); }
  Block& f32(float v) { return put(v); }
};

// The result is a script address, not a pointer; host() turns it into one for a given length.
// Nothing in these tests gives the memory back, so separate calls yield separate areas.
uint32_t scratch(uint32_t bytes) {
  return ScriptSpace::get().allocate(Region::Scratch, bytes, 16);
}

class NativesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NativesUnit_InitStatics();
    // The table is shared by all tests and both call() and the compiler write totals into it, so
    // it goes back to -1, the value for a native with no recorded call.
    for (int i = 0; i < N_NATIVE_COUNT; ++i) N_NativeTable[i].par_bytes = -1;
  }
  void TearDown() override {
    QC_SetNativeTable(nullptr);
    QC_Reset();
    NativesUnit_FreeStatics();
  }
  // Calls the native as the machine does, with the compiler's total recorded first.
  int32_t call(const char* name, const Block& b = {}) {
    int i = index_of(name);
    // Recording the native's own total makes its parameter check pass. Tests of the check itself
    // therefore call the wrapper directly.
    N_NativeTable[i].par_bytes = N_TypeTextBytes(N_NativeTable[i].par_types);
    // One 256-byte area serves all calls in the process and is overwritten by the next call's
    // parameters, so data a native points at must live in other scratch memory. The largest block
    // built here is the 68 bytes of MSet16f.
    static const uint32_t at = scratch(256);
    if (!b.bytes.empty())
      std::memcpy(ScriptSpace::get().host(at, uint32_t(b.bytes.size())), b.bytes.data(),
                  b.bytes.size());
    // The wrapper gets its own table index as well as the block, because aliases share one wrapper
    // and the index tells them apart.
    return N_NativeTable[i].func(i, at);
  }
  std::string thrown(const char* name, const Block& b = {}) {
    try {
      call(name, b);
    } catch (const char* t) {
      return t;
    }
    return "";
  }
  // Natives return floats as raw bits in the int32_t result; a cast would convert the number
  // instead of reinterpreting it.
  static float as_float(int32_t v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }
};

TEST_F(NativesTest, TableOrderWrappersAndTypes) {
  std::istringstream names(kNames);
  std::string name;
  int i = 0;
  while (names >> name) {
    // Stops on a name too many before the table is read past its rows; the comparison after the
    // loop catches a name too few.
    ASSERT_LT(i, N_NATIVE_COUNT);
    EXPECT_STREQ(N_NativeTable[i].name, name.c_str()) << i;
    ++i;
  }
  EXPECT_EQ(i, N_NATIVE_COUNT);
  // The row after the last native is a terminator, so this index is valid to read. Its total is 0
  // rather than -1.
  const native_data& end = N_NativeTable[N_NATIVE_COUNT];
  EXPECT_EQ(end.name, nullptr);
  EXPECT_EQ(end.func, nullptr);
  EXPECT_EQ(end.par_types, nullptr);
  EXPECT_EQ(end.par_bytes, 0);
  EXPECT_EQ(end.par_count, 0);

  // Aliases such as gcr and G_cr are separate rows with one wrapper, so the number of distinct
  // functions is compared with the wrapper count, not the native count.
  std::set<QC_NativeFunc> wrappers;
  for (int k = 0; k < N_NATIVE_COUNT; ++k) {
    const native_data& n = N_NativeTable[k];
    wrappers.insert(n.func);
    EXPECT_EQ(n.par_bytes, -1);
    std::istringstream types(n.par_types);
    int count = 0;
    std::string t;
    while (types >> t) ++count;
    // The type text holds one word for each parameter: "int int G_Image& byte" has 4.
    EXPECT_EQ(n.par_count, count) << n.name;
    // A negative total would mean a type word whose size is not known, which would make the
    // parameter check impossible to pass.
    EXPECT_GE(N_TypeTextBytes(n.par_types), 0) << n.name;
    // Rows that share a wrapper must agree on their parameters, since the wrapper reads the block
    // in one layout.
    for (int j = 0; j < k; ++j) {
      if (N_NativeTable[j].func == n.func) {
        EXPECT_STREQ(N_NativeTable[j].par_types, n.par_types);
      }
    }
  }
  EXPECT_EQ(wrappers.size(), size_t(N_WRAPPER_COUNT));

  // Samples of the type texts and their totals.
  EXPECT_STREQ(N_NativeTable[index_of("G_DrawImageA")].par_types, "int int G_Image& byte");
  // Two 2-byte ints, a 4-byte reference and one byte: 2 + 2 + 4 + 1 = 9.
  EXPECT_EQ(N_TypeTextBytes("int int G_Image& byte"), 9);
  // A 4-byte matrix address and sixteen floats: 4 + 16 x 4 = 68.
  EXPECT_EQ(N_TypeTextBytes(N_NativeTable[index_of("MSet16f")].par_types), 68);
  EXPECT_EQ(N_TypeTextBytes(N_NativeTable[index_of("DefClass")].par_types), 28);
  EXPECT_EQ(N_TypeTextBytes(N_NativeTable[index_of("CT_DoCollisionTestEx")].par_types), 34);
  // A bare Vector has no size as a parameter; structures are passed by reference.
  EXPECT_EQ(N_TypeTextBytes("Vector"), -1);
  // The compiler counts the natives up to the terminator.
  EXPECT_EQ(QC_FindNative("GPS_SetSFXVolume"), 224);
  EXPECT_EQ(QC_FindNative("gPrint"), 19);
  EXPECT_EQ(QC_FindNative("F11"), -1);
}

TEST_F(NativesTest, ParameterCheck) {
  int i = index_of("G_DrawImageA");
  // One byte short of the 9 the type text asks for. The wrapper is called directly because call()
  // would put the right total back.
  N_NativeTable[i].par_bytes = 8;
  std::string got;
  try {
    N_NativeTable[i].func(i, ScriptSpace::get().base(Region::Scratch));
  } catch (const char* t) {
    got = t;
    // What is thrown is the shared message buffer itself, so the text has to be copied before the
    // next error overwrites it.
    EXPECT_EQ(t, static_cast<const char*>(message_buffer));
  }
  EXPECT_EQ(got, "QEL_ASSERT_NF_PARS in 'G_DrawImageA': have 8 bytes of 9");
  // An alias reports its own name.
  int g = index_of("gcr");
  N_NativeTable[g].par_bytes = -1;
  try {
    // Block address 0 is never read: the total is checked first, and the thrown text shows that
    // the check stopped the call.
    N_NativeTable[g].func(g, 0);
  } catch (const char* t) {
    got = t;
  }
  EXPECT_EQ(got, "QEL_ASSERT_NF_PARS in 'gcr': have -1 bytes of 8");
  // Wrappers without parameters, and CT_GetLineBoxColl, make no check.
  int cr = index_of("cr");
  // A total that fits nothing still lets the call through, which shows that this wrapper does not
  // look at it.
  N_NativeTable[cr].par_bytes = 77;
  EXPECT_EQ(N_NativeTable[cr].func(cr, 0), 0);
  int lb = index_of("CT_GetLineBoxColl");
  N_NativeTable[lb].par_bytes = 3;
  uint32_t at = scratch(32);
  // Eight zero floats fill the 32 bytes, so the native takes its early exit for a line with no
  // extent in x.
  std::memset(ScriptSpace::get().host(at, 32), 0, 32);
  EXPECT_EQ(N_NativeTable[lb].func(lb, at), 0);  // dx = 0
  // A block outside the script memory fails as an address fault, not a wild read.
  int p = index_of("pri");
  // The right total gets the call past the check, so the fault comes from reading the parameter at
  // 0x10.
  N_NativeTable[p].par_bytes = 4;
  EXPECT_THROW(N_NativeTable[p].func(p, 0x10), ScriptAddressError);
}

// The text natives over the main font and the start-up console.
TEST_F(NativesTest, TextNatives) {
  const ScriptSpace& s = ScriptSpace::get();
  const uint32_t style = scratch(sizeof(G_FontStyle));
  // The 0xAA fill makes a field that the native leaves unset show up in the checks below.
  std::memset(s.host(style, sizeof(G_FontStyle)), 0xAA, sizeof(G_FontStyle));
  EXPECT_EQ(call("gInitFontStyle", Block().u32(style)), 0);
  G_FontStyle st = s.load<G_FontStyle>(style);
  const uint8_t white[4] = {255, 255, 255, 255}, none[4] = {0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(st.colour, white, 4), 0);
  EXPECT_EQ(std::memcmp(st.reset_colour, white, 4), 0);
  EXPECT_EQ(std::memcmp(st.shadow_colour, none, 4), 0);
  // The fields are copied to locals first, because the EXPECT macros bind references and the
  // record is packed.
  const int32_t dx = st.shadow_dx, dy = st.shadow_dy, slant = st.slant;
  const float sx = st.scale_x, sy = st.scale_y, extra = st.extra;
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
  EXPECT_EQ(slant, 0);
  EXPECT_EQ(sx, 1.0f);
  EXPECT_EQ(sy, 1.0f);
  EXPECT_EQ(extra, 1.2f);

  // The width of the buffer's text leaves the buffer as it was; without a
  // font it is 0.
  call("cr");
  N_PrintAppend("ab");
  // The main font is still null here, so the two characters in the buffer measure 0.
  EXPECT_EQ(call("G_GetStringWidth", Block().u32(style)), 0);
  G_Font font;
  font.width[int('a')] = 5;
  font.width[int('b')] = 7;
  G_MainFont = &font;
  // The extra spacing is added after each character, and the sum of 14.4 is cut to 14.
  EXPECT_EQ(call("G_GetStringWidth", Block().u32(style)), 14);  // 5 + 1.2 + 7 + 1.2
  EXPECT_STREQ(N_PrintBuffer, "ab");
  // G_Print (no display here: nothing is drawn) empties the buffer.
  EXPECT_EQ(call("gPrint", Block().i16(10).i16(20).u32(style)), 0);
  EXPECT_STREQ(N_PrintBuffer, "");
  // font is a local of this test, so the global pointer must be cleared before it goes out of
  // scope.
  G_MainFont = nullptr;

  // iccr adds the buffer as a console line and empties it; without a console it only empties.
  IC_ConsoleClass console(nullptr, G_DEFAULT_TEXT_STYLE);
  // The start-up console is put back at the end, since the local one does not outlive the test.
  IC_ConsoleClass* const saved = IC_Console;
  IC_Console = &console;
  N_PrintAppend("line one");
  EXPECT_EQ(call("iccr"), 0);
  EXPECT_EQ(console.count, 1);
  EXPECT_STREQ(console.lines[0], "line one");
  EXPECT_STREQ(N_PrintBuffer, "");
  IC_Console = nullptr;
  N_PrintAppend("x");
  EXPECT_EQ(call("iccr"), 0);
  EXPECT_STREQ(N_PrintBuffer, "");
  IC_Console = saved;
}

// The picture natives return -1 (nothing is drawn without a display or for an
// unknown handle); the hand-over natives turn handles into the front-end's media.
TEST_F(NativesTest, PictureAndMediaHandOver) {
  const ScriptSpace& s = ScriptSpace::get();
  const uint32_t image = scratch(10);
  // A zeroed image record names no picture, so both drawing calls below return -1.
  std::memset(s.host(image, 10), 0, 10);
  EXPECT_EQ(call("G_DrawImage", Block().i16(1).i16(2).u32(image)), -1);
  EXPECT_EQ(call("G_DrawImageA", Block().i16(1).i16(2).u32(image).u8(128)), -1);
  EXPECT_EQ(call("G_DrawImage2D", Block().i16(1).i16(2).u32(0x12345678)), -1);

  // The elements just supply five distinct addresses. The test compares the cast pointers and
  // never reads through them, so no real media objects are needed.
  int objects[5];
  const uint32_t model = G_ModelHandles.add(reinterpret_cast<G_Model*>(&objects[0]));
  const uint32_t skin = G_TextureHandles.add(reinterpret_cast<G_Texture*>(&objects[1]));
  const uint32_t music = S_StreamHandles.add(reinterpret_cast<S_MP3*>(&objects[2]));
  const uint32_t move = S_SampleHandles.add(reinterpret_cast<S_Sample*>(&objects[3]));
  const uint32_t select = S_SampleHandles.add(reinterpret_cast<S_Sample*>(&objects[4]));
  EXPECT_EQ(call("GI_InitLogo", Block().u32(model).u32(skin)), 0);
  EXPECT_EQ(static_cast<void*>(M_LogoModel), &objects[0]);
  EXPECT_EQ(static_cast<void*>(M_LogoTexture), &objects[1]);
  EXPECT_EQ(call("GI_InitMenuSounds", Block().u32(music).u32(move).u32(select)), 0);
  EXPECT_EQ(static_cast<void*>(M_MenuMusic), &objects[2]);
  EXPECT_EQ(static_cast<void*>(M_MoveSample), &objects[3]);
  EXPECT_EQ(static_cast<void*>(M_SelectSample), &objects[4]);
  // Handle 0 becomes a null pointer and replaces what was set before: music and select are cleared
  // while move keeps its sample.
  EXPECT_EQ(call("GI_InitSounds", Block().u32(0).u32(move).u32(0)), 0);
  EXPECT_EQ(M_MenuMusic, nullptr);
  EXPECT_EQ(M_SelectSample, nullptr);
  G_ModelHandles.remove(model);
  G_TextureHandles.remove(skin);
  S_StreamHandles.remove(music);
  S_SampleHandles.remove(move);
  S_SampleHandles.remove(select);
  // The handles were removed above, so the same numbers now resolve to null instead of to the old
  // objects.
  EXPECT_EQ(call("GI_InitLogo", Block().u32(model).u32(skin)), 0);
  EXPECT_EQ(M_LogoModel, nullptr);
  EXPECT_EQ(M_LogoTexture, nullptr);
  // The last global still pointing into the local array; the others became null through the calls
  // above.
  M_MoveSample = nullptr;
}

TEST_F(NativesTest, PrintBuffer) {
  uint32_t text = scratch(256);
  std::string x = "x=";
  // Three bytes, so the terminator goes along with the two characters.
  std::memcpy(ScriptSpace::get().host(text, 3), x.c_str(), 3);
  testing::internal::CaptureStdout();
  call("prs", Block().u32(text));
  // prs writes its text to standard output as well as to the print buffer, which the following
  // checks rely on still holding it.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "x=");
  call("pri", Block().u32(uint32_t(-5)));
  EXPECT_STREQ(N_PrintBuffer, "x=-5");
  call("prf", Block().f32(2.0f / 3.0f));
  // prf writes three decimals, rounded: 2/3 becomes 0.667, appended straight after the 5 with no
  // separator.
  EXPECT_STREQ(N_PrintBuffer, "x=-50.667");
  // strcpy_cr copies with the terminator and empties; strcat_cr appends.
  uint32_t dest = scratch(400);
  EXPECT_EQ(call("strcpy_cr", Block().u32(dest)), -1);
  EXPECT_STREQ(N_PrintBuffer, "");
  call("pri", Block().u32(42));
  EXPECT_EQ(call("strcat", Block().u32(dest)), -1);
  // The copied text is 9 characters long; strcat finds its end and adds the 42 there.
  EXPECT_EQ(ScriptSpace::get().load_string(dest), "x=-50.66742");
  // 200 characters keep their first 179; more to a full buffer changes nothing.
  call("cr");
  std::string long_text(200, 'a');
  // Marks index 178, the last character that fits in the 179 kept, so both the length and the cut
  // position are checked.
  long_text[178] = 'b';
  std::memcpy(ScriptSpace::get().host(text, 201), long_text.c_str(), 201);
  testing::internal::CaptureStdout();
  call("prs", Block().u32(text));
  // The echo is not cut: all 200 characters are printed although the buffer keeps just part of
  // them.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), long_text);
  EXPECT_EQ(std::strlen(N_PrintBuffer), 179u);
  EXPECT_EQ(N_PrintBuffer[178], 'b');
  call("pri", Block().u32(7));
  EXPECT_EQ(std::strlen(N_PrintBuffer), 179u);
  EXPECT_EQ(N_PrintBuffer[178], 'b');
}

TEST_F(NativesTest, ArrayNatives) {
  uint32_t a = scratch(64);
  auto put = [&](std::vector<int16_t> v) {
    std::memcpy(ScriptSpace::get().host(a, uint32_t(v.size() * 2)), v.data(), v.size() * 2);
  };
  auto get = [&](size_t n) {
    std::vector<int16_t> v(n);
    std::memcpy(v.data(), ScriptSpace::get().host(a, uint32_t(n * 2)), n * 2);
    return v;
  };
  // Each element is two 16-bit ints, a key and its value, and the count passed to the sorts is in
  // pairs: 3 here, not 6. A value moves with its key.
  put({3, 30, 1, 10, 2, 20});  // int_pair keys and values
  EXPECT_EQ(call("sort_desc", Block().u32(a).i16(3)), -1);
  EXPECT_EQ(get(6), (std::vector<int16_t>{3, 30, 2, 20, 1, 10}));
  call("sort_ip_asc", Block().u32(a).i16(3));
  EXPECT_EQ(get(6), (std::vector<int16_t>{1, 10, 2, 20, 3, 30}));
  // A count of 0 leaves the array as it is.
  call("sort_asc", Block().u32(a).i16(0));
  EXPECT_EQ(get(6), (std::vector<int16_t>{1, 10, 2, 20, 3, 30}));
  put({7, 8, 9});
  // One element has nothing to move down, so the array stays unchanged.
  call("shift", Block().u32(a).i16(1));
  EXPECT_EQ(get(3), (std::vector<int16_t>{7, 8, 9}));
  call("shift_ints", Block().u32(a).i16(3));
  // The elements move one place towards the front and the last one stays in its place too, which
  // is why 9 appears twice.
  EXPECT_EQ(get(3), (std::vector<int16_t>{8, 9, 9}));
  put({1, 2, 3, 4, 5});
  call("shuffle", Block().u32(a).i16(5));
  std::vector<int16_t> s = get(5);
  // The shuffled order is not predictable, so both sides are compared sorted: no element may be
  // lost or doubled.
  std::sort(s.begin(), s.end());
  EXPECT_EQ(s, (std::vector<int16_t>{1, 2, 3, 4, 5}));
  call("shuffle", Block().u32(a).i16(-3));  // a negative count does nothing
  // A count running past the script memory is an address fault.
  EXPECT_THROW(call("shift", Block().u32(ScriptSpace::get().end() - 4).i16(100)),
               ScriptAddressError);
}

TEST_F(NativesTest, RandomAndMaths) {
  // rnd of 0 gives 0 without drawing.
  N_ResetRandom();
  // The first draw after a reset is the yardstick: if rnd(0) used up a number, the draw after it
  // would be the second one and differ.
  const int32_t draw1 = N_Random();
  N_ResetRandom();
  EXPECT_EQ(call("rnd", Block().put(int32_t(0))), 0);
  EXPECT_EQ(N_Random(), draw1);
  for (int k = 0; k < 50; ++k) {
    // A negative bound works by its size: -4 gives 0 to 3, as 4 would.
    int32_t r = call("random", Block().put(int32_t(-4)));
    EXPECT_TRUE(r >= 0 && r <= 3) << r;
  }
  // Without randomize the sequence is the same in every run.
  N_ResetRandom();
  int32_t first = N_Random();
  N_ResetRandom();
  EXPECT_EQ(N_Random(), first);
  for (int k = 0; k < 1000; ++k) {
    int32_t r = N_Random();
    ASSERT_TRUE(r >= 0 && r <= 32767);
  }
  EXPECT_EQ(call("randomize"), 0);
  EXPECT_FALSE(N_SeedRandom(5));  // a second randomize does not reseed

  EXPECT_FLOAT_EQ(as_float(call("sin", Block().f32(0.5f))), std::sin(0.5f));
  EXPECT_FLOAT_EQ(as_float(call("cos", Block().f32(0.5f))), std::cos(0.5f));
  EXPECT_EQ(as_float(call("sqrt", Block().f32(9.0f))), 3.0f);
  EXPECT_EQ(as_float(call("fabs", Block().f32(-2.5f))), 2.5f);
  // The first argument is y and the second x, so (1, -1) lies in the second quadrant, at 135
  // degrees.
  EXPECT_FLOAT_EQ(as_float(call("atan2", Block().f32(1.0f).f32(-1.0f))), 3.0f * 3.14159265f / 4);
  EXPECT_EQ(call("abs", Block().put(int32_t(-7))), 7);
  // The negation of INT32_MIN does not fit in 32 bits, so the value comes back unchanged and still
  // negative.
  EXPECT_EQ(call("abs", Block().put(INT32_MIN)), INT32_MIN);
}

TEST_F(NativesTest, EnvironmentVariables) {
  uint32_t name = scratch(16);
  std::memcpy(ScriptSpace::get().host(name, 4), "lvl", 4);
  // Reading an unknown variable also creates it with the given default. The 5 is therefore stored,
  // and the default of 7 in the later read has no effect.
  EXPECT_EQ(call("GI_GetEnvVar", Block().u32(name).i16(5)), 5);
  EXPECT_EQ(GI_EnvVars.at("lvl"), 5);
  EXPECT_EQ(call("GI_GetEnvVar", Block().u32(name).i16(7)), 5);
  EXPECT_EQ(call("GI_SetEnvVar", Block().u32(name).i16(-300)), -1);
  EXPECT_EQ(call("GI_GetEnvVar", Block().u32(name).i16(0)), -300);  // sign-extended
  EXPECT_EQ(GI_EnvVarGet("LVL", 1), 1);                               // names are case-sensitive
  // TearDown frees the statics again after this, so the call has to work twice in a row.
  NativesUnit_FreeStatics();
  EXPECT_TRUE(GI_EnvVars.empty());
}

TEST_F(NativesTest, KeyNames) {
  int rows = 0;
  while (N_KeyNames[rows].name) ++rows;
  EXPECT_EQ(rows, N_KEY_NAME_COUNT);
  // The row with a null name ends the list and carries -1, the same code that an unknown name
  // gives.
  EXPECT_EQ(N_KeyNames[rows].code, -1);
  struct {
    const char* name;
    int32_t code;
  } keys[] = {{"lctrl", 162}, {"LCtrl", 162}, {"CTRL", -1},  {".", 110},      {"F11", -1},
              {"ESC", -1},    {"f12", 123},   {"F24", 135},  {"'", 39},      {"`", 96},
              {"\\", 92},     {"gray +", 107}, {"NUMPAD9", 105}, {"enter", 13}, {"1", -1},
              {"", -1},       {"q", 81},      {"/", 47}};
  // Letter case does not matter for a known name, as lctrl and LCtrl show; a name outside the
  // table, such as F11 or ESC, gives -1.
  for (const auto& k : keys) EXPECT_EQ(KeyNameToCode(k.name), k.code) << k.name;
}

TEST_F(NativesTest, VectorNatives) {
  uint32_t v = scratch(64), d = scratch(64);
  const ScriptSpace& s = ScriptSpace::get();
  auto set = [&](uint32_t at, Vector x) { s.store(at, x); };
  auto get = [&](uint32_t at) { return s.load<Vector>(at); };
  set(v, {0.0005f, 0, 0});
  // A vector this short becomes zero instead of being scaled up to length 1. The result is the
  // script address of the vector, so calls can be nested in a script.
  EXPECT_EQ(call("vNorm", Block().u32(v)), int32_t(v));
  Vector r = get(v);
  EXPECT_EQ(r.x, 0.0f);
  set(v, {3, 0, 4});
  // The length of (3, 0, 4) is 5, giving 3/5 and 4/5; the source vector stays as it was for the
  // calls below.
  call("vdNorm", Block().u32(d).u32(v));
  r = get(d);
  EXPECT_FLOAT_EQ(r.x, 0.6f);
  EXPECT_FLOAT_EQ(r.z, 0.8f);
  EXPECT_EQ(as_float(call("vLen", Block().u32(v))), 5.0f);
  // The length equals the limit, so nothing is scaled.
  call("vRClamp", Block().u32(v).f32(5.0f));
  r = get(v);
  EXPECT_EQ(r.x, 3.0f);
  // The limit is half the length of 5, so each component is halved.
  call("vRClamp", Block().u32(v).f32(2.5f));
  r = get(v);
  EXPECT_FLOAT_EQ(r.x, 1.5f);
  EXPECT_FLOAT_EQ(r.z, 2.0f);
  // Rays: parallel ones meet at the midpoint of their half-way points; t1 = 2 falls back.
  uint32_t p1 = scratch(12), d1 = scratch(12), p2 = scratch(12), d2 = scratch(12);
  set(p1, {0, 0, 0});
  set(d1, {2, 0, 0});
  set(p2, {0, 0, 2});
  set(d2, {2, 0, 0});
  // Half-way along the rays are (1, 0, 0) and (1, 0, 2), whose midpoint is (1, 0, 1).
  EXPECT_EQ(call("vdRaysCrossing", Block().u32(d).u32(p1).u32(d1).u32(p2).u32(d2)), -1);
  r = get(d);
  EXPECT_FLOAT_EQ(r.x, 1.0f);
  EXPECT_FLOAT_EQ(r.z, 1.0f);
  set(d1, {0.5f, 0, 0});  // meets the ray x = 1 at t1 = 2
  set(p2, {1, 0, -1});
  set(d2, {0, 0, 1});
  // The half-way points are (0.25, 0, 0) and (1, 0, -0.5); their midpoint is the result, not the
  // true crossing at x = 1.
  call("vdGetRaysCrossing", Block().u32(d).u32(p1).u32(d1).u32(p2).u32(d2));
  r = get(d);
  EXPECT_FLOAT_EQ(r.x, (0.25f + 1.0f) * 0.5f);
  EXPECT_FLOAT_EQ(r.z, (0.0f - 0.5f) * 0.5f);
  // vExtract returns -1 and writes three floats.
  uint32_t f = scratch(12);
  set(v, {1, 2, 3});
  EXPECT_EQ(call("vExtract", Block().u32(v).u32(f).u32(f + 4).u32(f + 8)), -1);
  EXPECT_EQ(s.load<float>(f + 8), 3.0f);
  // The cross product into its first operand.
  set(v, {1, 0, 0});
  set(d, {0, 1, 0});
  // x cross y is z. The result replaces the first operand, so v is read back rather than d.
  call("vdDProd", Block().u32(v).u32(d));
  r = get(v);
  EXPECT_EQ(r.z, 1.0f);
}

TEST_F(NativesTest, MatrixNatives) {
  const ScriptSpace& s = ScriptSpace::get();
  uint32_t a = scratch(64), b = scratch(64);
  Block set16;
  set16.u32(a);
  for (int k = 0; k < 16; ++k) set16.f32(float(k + 1));
  EXPECT_EQ(call("MSet16f", set16), int32_t(a));
  call("MSetf", Block().u32(b).f32(2.0f));
  Matrix mb = s.load<Matrix>(b);
  EXPECT_EQ(mb.m[0], 2.0f);
  // MSetf puts the factor on the first three diagonal elements and leaves the last at 1, which
  // scales points without changing their fourth coordinate.
  EXPECT_EQ(mb.m[15], 1.0f);
  EXPECT_EQ(mb.m[1], 0.0f);
  // MdMul with d the same as a: the product is formed before it is stored.
  Matrix before = s.load<Matrix>(a);
  // If the product were stored while it was being formed, later elements would be computed from
  // rows already overwritten.
  call("MdMul", Block().u32(a).u32(a).u32(b));
  Matrix after = s.load<Matrix>(a);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float sum = 0;
      // Matrices are stored row by row, and an element is a row of the left operand times a column
      // of the right one.
      for (int k = 0; k < 4; ++k) sum += before.m[4 * r + k] * mb.m[4 * k + c];
      EXPECT_FLOAT_EQ(after.m[4 * r + c], sum);
    }
  call("MSetI", Block().u32(a));
  call("MMulTrans3f", Block().u32(a).f32(1).f32(2).f32(3));
  after = s.load<Matrix>(a);
  // The translation sits in the last row, elements 12 to 14, which fits points being row vectors
  // multiplied from the left.
  EXPECT_EQ(after.m[12], 1.0f);
  EXPECT_EQ(after.m[14], 3.0f);
  uint32_t v = scratch(12);
  s.store(v, Vector{1, 1, 1});
  call("vMulM", Block().u32(v).u32(a));
  Vector p = s.load<Vector>(v);
  // The point (1, 1, 1) moved by (1, 2, 3) has y = 1 + 2.
  EXPECT_EQ(p.y, 3.0f);
}

// Every vector and matrix native against its formula, with integer-valued
// operands (exact in float) and matrices whose products depend on the order.
TEST_F(NativesTest, VectorAndMatrixNativesByFormula) {
  const ScriptSpace& s = ScriptSpace::get();
  const uint32_t va = scratch(12), vb = scratch(12), vd = scratch(12);
  const uint32_t ma = scratch(64), mb = scratch(64), md = scratch(64);
  // One half is exact in binary, so these results too can be compared for equality without a
  // tolerance.
  const Vector A{1, 2, 3}, B{-4, 5, 0.5f};
  Matrix MA, MB;
  for (int i = 0; i < 16; ++i) {
    MA.m[i] = float(i + 1);
    // The pattern starts -2, 0, 2, -1, 1 and is not symmetric, so swapped operands or a transposed
    // matrix give different products.
    MB.m[i] = float((i * 7) % 5 - 2);
  }
  // An independent version of the product, returned by value, so its result cannot be disturbed by
  // operands that overlap.
  auto mul = [](const Matrix& x, const Matrix& y) {
    Matrix c;
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) {
        float sum = 0;
        for (int j = 0; j < 4; ++j) sum += x.m[4 * r + j] * y.m[4 * j + k];
        c.m[4 * r + k] = sum;
      }
    return c;
  };
  auto trans = [](float x, float y, float z) {
    Matrix t{};
    t.m[0] = t.m[5] = t.m[10] = t.m[15] = 1;
    t.m[12] = x, t.m[13] = y, t.m[14] = z;
    return t;
  };
  // Applies f element by element. The one-operand natives pass the same matrix twice and ignore
  // the second value.
  auto each = [](const Matrix& x, const Matrix& y, float (*f)(float, float)) {
    Matrix c;
    for (int i = 0; i < 16; ++i) c.m[i] = f(x.m[i], y.m[i]);
    return c;
  };
  auto vec = [&](uint32_t at) {
    Vector v = s.load<Vector>(at);
    return std::vector<float>{v.x, v.y, v.z};
  };
  auto mat = [&](uint32_t at) {
    Matrix m = s.load<Matrix>(at);
    return std::vector<float>(m.m, m.m + 16);
  };
  auto mvals = [](const Matrix& m) { return std::vector<float>(m.m, m.m + 16); };
  // Puts all operands back to their starting values. It runs before each case because many natives
  // write over an operand, and the 9s in vd show when a destination was not written.
  auto reset = [&] {
    s.store(va, A);
    s.store(vb, B);
    s.store(vd, Vector{9, 9, 9});
    s.store(ma, MA);
    s.store(mb, MB);
    s.store(md, Matrix{});
  };
  const Matrix AB = mul(MA, MB), BA = mul(MB, MA);

  // dest serves twice: it is the address the native must return and the place where its result is
  // read.
  struct VecCase {
    const char* name;
    Block args;
    uint32_t dest;
    std::vector<float> expect;
  };
  // The blocks hold addresses, not vector values, so they can be built once here and still see the
  // operands that reset() stores before each call. Cases whose destination is also a source check
  // that the operands are read before they are overwritten.
  const VecCase vcases[] = {
      {"vSet3f", Block().u32(vd).f32(1).f32(-2).f32(3), vd, {1, -2, 3}},
      {"vSetv", Block().u32(vd).u32(vb), vd, {-4, 5, 0.5f}},
      {"vAdd", Block().u32(va).u32(vb), va, {-3, 7, 3.5f}},
      {"vSub", Block().u32(va).u32(vb), va, {5, -3, 2.5f}},
      {"vdAdd", Block().u32(vd).u32(va).u32(vb), vd, {-3, 7, 3.5f}},
      {"vdSub", Block().u32(vd).u32(va).u32(vb), vd, {5, -3, 2.5f}},
      {"vdSub", Block().u32(vb).u32(va).u32(vb), vb, {5, -3, 2.5f}},  // d is b
      {"vMulf", Block().u32(va).f32(-2), va, {-2, -4, -6}},
      {"vdMulf", Block().u32(vd).u32(va).f32(0.5f), vd, {0.5f, 1, 1.5f}},
      // a x b = (2 * 0.5 - 3 * 5, 3 * -4 - 1 * 0.5, 1 * 5 - 2 * -4)
      {"vDProd", Block().u32(va).u32(vb), va, {-14, -12.5f, 13}},
      {"vdDProd", Block().u32(vb).u32(va), vb, {14, 12.5f, -13}},
      // the point (1, 2, 3, 1) times MA: column k is MA[k] + 2 MA[4 + k] + 3 MA[8 + k] + MA[12 + k]
      {"vMulM", Block().u32(va).u32(ma), va, {1 + 10 + 27 + 13, 2 + 12 + 30 + 14, 3 + 14 + 33 + 15}},
      {"vdMulM", Block().u32(vd).u32(va).u32(ma), vd, {51, 58, 65}},
  };
  for (const VecCase& c : vcases) {
    SCOPED_TRACE(c.name);
    reset();
    EXPECT_EQ(call(c.name, c.args), int32_t(c.dest));
    EXPECT_EQ(vec(c.dest), c.expect);
  }
  reset();
  // 1 x -4 + 2 x 5 + 3 x 0.5 = 7.5, returned as float bits, unlike the other vector natives here,
  // which return an address.
  EXPECT_EQ(as_float(call("vSProd", Block().u32(va).u32(vb))), -4.0f + 10.0f + 1.5f);
  EXPECT_EQ(vec(va), (std::vector<float>{1, 2, 3}));  // operands unchanged

  struct MatCase {
    const char* name;
    Block args;
    uint32_t dest;
    Matrix expect;
  };
  // MMul expects AB and MPreMul BA, so the two differ only in which side the second matrix
  // multiplies from. The translation cases expect the translation on the right.
  const MatCase mcases[] = {
      {"MSetM", Block().u32(md).u32(mb), md, MB},
      {"MAdd", Block().u32(ma).u32(mb), ma, each(MA, MB, [](float x, float y) { return x + y; })},
      {"MdAdd", Block().u32(md).u32(ma).u32(mb), md,
       each(MA, MB, [](float x, float y) { return x + y; })},
      {"MSub", Block().u32(ma).u32(mb), ma, each(MA, MB, [](float x, float y) { return x - y; })},
      {"MdSub", Block().u32(md).u32(ma).u32(mb), md,
       each(MA, MB, [](float x, float y) { return x - y; })},
      {"MMul", Block().u32(ma).u32(mb), ma, AB},
      {"MdMul", Block().u32(md).u32(ma).u32(mb), md, AB},
      {"MdMul", Block().u32(mb).u32(ma).u32(mb), mb, AB},  // d is b
      {"MPreMul", Block().u32(ma).u32(mb), ma, BA},
      {"MdPreMul", Block().u32(md).u32(ma).u32(mb), md, BA},
      {"MMulf", Block().u32(ma).f32(-3), ma, each(MA, MA, [](float x, float) { return -3 * x; })},
      {"MdMulf", Block().u32(md).u32(ma).f32(2), md,
       each(MA, MA, [](float x, float) { return 2 * x; })},
      {"MMulTransv", Block().u32(ma).u32(vb), ma, mul(MA, trans(-4, 5, 0.5f))},
      {"MdMulTransv", Block().u32(md).u32(ma).u32(vb), md, mul(MA, trans(-4, 5, 0.5f))},
      {"MMulTrans3f", Block().u32(ma).f32(1).f32(2).f32(3), ma, mul(MA, trans(1, 2, 3))},
      {"MdMulTrans3f", Block().u32(md).u32(ma).f32(1).f32(2).f32(3), md, mul(MA, trans(1, 2, 3))},
  };
  for (const MatCase& c : mcases) {
    SCOPED_TRACE(c.name);
    reset();
    EXPECT_EQ(call(c.name, c.args), int32_t(c.dest));
    EXPECT_EQ(mat(c.dest), mvals(c.expect));
  }
  reset();
  EXPECT_EQ(call("MSetI", Block().u32(ma)), int32_t(ma));
  // A translation by nothing is the identity matrix.
  EXPECT_EQ(mat(ma), mvals(trans(0, 0, 0)));
  call("MSetf", Block().u32(ma).f32(0));
  Matrix zero_diag{};
  zero_diag.m[15] = 1;
  EXPECT_EQ(mat(ma), mvals(zero_diag));
}

TEST_F(NativesTest, LineBoxAndListEnd) {
  // The arguments are the start of the line, its direction, the centre of the box and its half
  // sizes. Hits give -1 and misses 0.
  auto box = [&](float ax, float ay, float dx, float dy, float cx, float cy, float hx, float hy) {
    return call("CT_GetLineBoxColl",
                Block().f32(ax).f32(ay).f32(dx).f32(dy).f32(cx).f32(cy).f32(hx).f32(hy));
  };
  EXPECT_EQ(box(0, 0, 0, 1, 5, 0, 1, 1), 0);      // dx = 0
  EXPECT_EQ(box(0, 0, 1, 0, 5, 0, 1, 1), -1);     // through the box
  EXPECT_EQ(box(0, 0, 1, 0, -5, 0, 1, 1), 0);     // behind the start
  // The box spans y from 2 to 4, while the line stays at y = 0.
  EXPECT_EQ(box(0, 0, 1, 0, 5, 3, 1, 1), 0);      // above the line
  EXPECT_EQ(box(0, 0, 1, 1, 5, 5, 1, 1), -1);     // along the diagonal
  // Runs towards smaller x: the box covers x from 4 to 6 and y from -0.5 to 1.5, so the line at y
  // = 0 enters it.
  EXPECT_EQ(box(10, 0, -1, 0, 5, 0.5f, 1, 1), -1);
  uint32_t var = scratch(4);
  ScriptSpace::get().store<uint32_t>(var, 0);
  // A list variable of 0 means the end has been reached; the nonzero value below counts as more to
  // come.
  EXPECT_EQ(call("CT_MoreInList", Block().u32(var)), 0);
  ScriptSpace::get().store<uint32_t>(var, 0x00500010);
  EXPECT_EQ(call("CT_NotEndOfList", Block().u32(var)), -1);
}

// Natives reached through the machine: a compiled call records its total,
// the wrapper runs, and an out-of-range index stops the run.
// The natives the translated form calls straight on their parameter block
// give what their usual call gives, and name themselves the current native
// alike. rnd's draw starts from the same seed each time.
TEST_F(NativesTest, PureNativesGiveWhatTheirUsualCallsGive) {
  // Covers negative, zero and the one int whose negation overflows; the floats below add a
  // negative square-root argument and a NaN.
  const int32_t ints[] = {-7, 0, 5, INT32_MIN, 1000};
  const float floats[] = {0.5f, -2.5f, 9.0f, 0.0f, std::nanf("")};
  int pure = 0;
  for (int i = 0; i < N_NATIVE_COUNT; ++i) {
    const native_data& nd = N_NativeTable[i];
    // Natives without a direct form are passed over; the count after the loop guards against the
    // test checking nothing.
    if (!nd.pure) continue;
    ++pure;
    EXPECT_EQ(nd.pure_bytes, N_TypeTextBytes(nd.par_types)) << nd.name;
    std::istringstream types(nd.par_types);
    std::vector<std::string> kinds{std::istream_iterator<std::string>(types), {}};
    for (size_t v = 0; v < std::size(ints); ++v) {
      Block b;
      for (size_t k = 0; k < kinds.size(); ++k) {
        // The index v + k gives neighbouring parameters different values, so swapped arguments
        // would show: in the first round a native with two floats gets 0.5 and -2.5.
        if (kinds[k] == "float")
          b.f32(floats[(v + k) % std::size(floats)]);
        else
          b.put(ints[(v + k) % std::size(ints)]);
      }
      N_ResetRandom();
      // Cleared before both calls, so each must set the current native itself instead of passing
      // on what the other left.
      N_CurrentNative = -1;
      const int32_t usual = call(nd.name, b);
      EXPECT_EQ(N_CurrentNative, i);
      N_ResetRandom();
      N_CurrentNative = -1;
      // The direct form takes a host pointer to the packed bytes, not a script address. Results
      // are compared as raw 32-bit values, so equal NaN patterns match although NaN never equals
      // itself as a float.
      EXPECT_EQ(nd.pure(i, b.bytes.data()), usual) << nd.name << " case " << v;
      EXPECT_EQ(N_CurrentNative, i);
    }
  }
  EXPECT_GE(pure, 8);  // rnd, random, sin, cos, fabs, abs, sqrt, atan2
}

TEST_F(NativesTest, ThroughTheMachine) {
  qeltest::Compiled c =
      qeltest::compile_text("func f() { cr; pri(12); pri(-3); return abs(-9); }\n");
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(native_count, N_NATIVE_COUNT);
  // Written by the compiler while it translated the two pri calls, as SetUp had reset it to -1.
  EXPECT_EQ(N_NativeTable[index_of("pri")].par_bytes, 4);
  MainScript.min_code = qeltest::code_base();
  MainScript.max_code = qeltest::code_base() + uint32_t(code_size) + 4;
  EXPECT_EQ(MainScript.execute(QC_FindFunction("f")), 9);
  EXPECT_STREQ(N_PrintBuffer, "12-3");
  // A run that ends normally leaves no entries behind in the call trace.
  EXPECT_TRUE(MainScript.call_trace.empty());

  // OPC_NCALL 225 against the 225 natives.
  uint32_t at = qeltest::code_base() + uint32_t(code_size) + 16;
  qeltest::Asm a;
  // The valid indices are 0 to 224, so 225 is the first one refused. It would hit the terminator
  // row, whose function pointer is null.
  a.op(OPC_NCALL, 225).op(OPC_PUSHC, 0).op(OPC_RET);
  std::memcpy(ScriptSpace::get().host(at, uint32_t(a.bytes.size())), a.bytes.data(), a.bytes.size());
  ScriptSpace::get().store<uint32_t>(at - 4, at);
  // Function 0 is redirected: its entry slot now names the word holding the new code's address, so
  // execute(0) starts the assembled function instead of f.
  func_table[0].entry_slot = at - 4;
  // The code range must grow to take in the added function, which lies beyond the end set for f.
  MainScript.max_code = at + uint32_t(a.bytes.size());
  std::string err;
  try {
    MainScript.execute(0);
  } catch (const char* t) {
    err = t;
  }
  char expect[128];
  std::snprintf(expect, sizeof expect,
                "OPC_NCALL: n_native_func (225) out of range (0...225) error (AMX 'MainScript' at "
                "%08X)",
                at + 5);
  EXPECT_EQ(err, expect);
}

// strcat_cr onto a text with no end within the read limit stops the run
// with the machine's error instead of appending inside the text.
TEST_F(NativesTest, StrcatOntoATextWithoutEndFailsThroughTheMachine) {
  qeltest::Compiled c = qeltest::compile_text("func f(long dest) { cr; pri(7); strcat(dest); return 1; }\n");
  ASSERT_TRUE(c.ok) << c.error;
  MainScript.min_code = qeltest::code_base();
  MainScript.max_code = qeltest::code_base() + uint32_t(code_size) + 4;
  // One mebibyte, the number of bytes within which the end of the text has to be found.
  const uint32_t limit = 1u << 20;
  uint32_t text = scratch(limit + 16);
  ASSERT_NE(text, 0u);
  // The fill has no zero byte and runs 16 bytes beyond the limit, so the search meets readable
  // memory without an end rather than an address fault.
  std::memset(ScriptSpace::get().host(text, limit + 16), 'a', limit + 16);
  std::string err;
  try {
    MainScript.execute(QC_FindFunction("f"), int32_t(text));
  } catch (const char* t) {
    err = t;
  }
  // rfind with position 0 tests for a prefix, which leaves out the address and whatever follows it
  // in the message.
  EXPECT_EQ(err.rfind("Generic exception thrown error (AMX 'MainScript' at ", 0), 0u) << err;
  EXPECT_EQ(ScriptSpace::get().load<uint8_t>(text + limit), 'a') << "nothing appended";
  // One byte shorter, the text ends inside the limit and takes the buffer.
  ScriptSpace::get().store<uint8_t>(text + limit - 1, 0);
  EXPECT_EQ(MainScript.execute(QC_FindFunction("f"), int32_t(text)), 1);
  // Reads from where the old terminator stood. The script's cr empties the buffer first, so the 7
  // of the failed run is not appended as well.
  EXPECT_EQ(ScriptSpace::get().load_string(text + limit - 1), "7");
}

TEST_F(NativesTest, StaticsOfTheUnit) {
  // The player record is built with both names empty.
  std::strcpy(L_GetPlayerRecord()->name_im, "im");
  std::strcpy(L_GetPlayerRecord()->name_dat, "dat");
  NativesUnit_InitStatics();
  EXPECT_STREQ(L_GetPlayerRecord()->name_im, "");
  EXPECT_STREQ(L_GetPlayerRecord()->name_dat, "");
  EXPECT_STREQ(MainScript.name, "MainScript");
  EXPECT_EQ(MainScript.stack_base, ScriptSpace::get().base(Region::MainStack));
  // The main stack begins right where the code buffer ends, so the two regions must stay
  // neighbours and keep this order.
  EXPECT_EQ(MainScript.stack_base, ScriptSpace::get().base(Region::Code) + CODE_BUFFER_SIZE);
  EXPECT_EQ(MainScript.stack_top, MainScript.stack_base + 4095);
  // An empty stack has SP at its base.
  EXPECT_EQ(MainScript.SP, MainScript.stack_base);
  // The code range starts out empty, which is why the tests that run scripts set both ends after
  // compiling.
  EXPECT_EQ(MainScript.min_code, 0u);
  EXPECT_EQ(MainScript.max_code, 0u);
  EXPECT_EQ(GPS_LastSoundRecord.channel, -1);
  EXPECT_NE(G_EngineRoot, nullptr);
  EXPECT_EQ(QC_NativeTable(), N_NativeTable.data());
  NativesUnit_FreeStatics();
  EXPECT_EQ(G_EngineRoot, nullptr);
  // A capacity of 0 means the storage itself was released; clearing the trace would leave its
  // capacity in place.
  EXPECT_EQ(MainScript.call_trace.capacity(), 0u);
}

}  // namespace
