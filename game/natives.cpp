// The native table, its adapter and parameter check, and the natives unit's
// shared state: print buffer, random numbers, environment variables, key
// names and statics.
#include "game/natives.h"

#include <cstdio>
#include <cstring>
#include <tuple>
#include <utility>

#include "engine/tree.h"
#include "game/native_wrappers.h"
#include "game/players.h"
#include "game/world.h"
#include "script/space.h"

using script::native_data;
using script::QC_NativeFunc;

// ---------------------------------------------------------------- the adapter

namespace {

// How a wrapper's C++ parameter type is packed: its kind letter (the same
// letters as token_kind below) and, by its size, its width in the block.
template <class T>
struct ParamKind;
// The primary template has no body, so a wrapper with a parameter of another type, such as bool or
// double, stops the build here. Supporting a new type needs a specialization and a matching name
// in token_kind.
template <>
struct ParamKind<uint8_t> {
  static constexpr char kind = 'b';
};
template <>
struct ParamKind<uint16_t> {
  static constexpr char kind = 'w';
};
template <>
struct ParamKind<int16_t> {
  static constexpr char kind = 'i';
};
template <>
struct ParamKind<uint32_t> {
  static constexpr char kind = 'd';
};
// Signed and unsigned types of equal width get different letters, so a row that says "dword" for
// an int32_t parameter is rejected although the bytes would fit.
template <>
struct ParamKind<int32_t> {
  static constexpr char kind = 'l';
};
template <>
struct ParamKind<float> {
  static constexpr char kind = 'f';
};
// Matches a script pointer to any record. T does not affect the letter, so "Vector&" and "Matrix&"
// look alike to the row check.
template <class T>
struct ParamKind<script::SPtr<T>> {
  static constexpr char kind = '&';
};
// The parameter block holds a pointer as a 32-bit script address. A wider SPtr would make take
// read too many bytes and shift every field after it.
static_assert(sizeof(script::SPtr<Vector>) == 4);

// The kind of one name of a parameter-type text.
constexpr char token_kind(std::string_view t) {
  // Tested first because a pointer's name may begin with a scalar's: "int&" has to give '&', not
  // 'i'. The empty test guards back(), which is undefined on an empty view.
  if (!t.empty() && t.back() == '&') return '&';
  if (t == "byte" || t == "tiny") return 'b';
  if (t == "word") return 'w';
  if (t == "int") return 'i';
  if (t == "dword") return 'd';
  // "fixed" is accepted as a second spelling of the signed 32-bit kind, just as "tiny" is for the
  // byte kind.
  if (t == "long" || t == "fixed") return 'l';
  if (t == "float") return 'f';
  // No ParamKind uses '?', so a misspelt type name can match no parameter and the table check
  // fails at compile time.
  return '?';
}

// Reads one field at off and moves off past it, so the calls must follow the parameter order. For
// "int int G_Image& byte" the offsets are 0, 2, 4 and 8, and off ends at 9.
template <class T>
T take(const uint8_t* block, size_t& off) {
  T v;
  // Fields are packed and may lie at odd addresses, where a typed read would be undefined; memcpy
  // has no alignment requirement. The cast to void* avoids GCC's warning about copying raw bytes
  // into a class type such as SPtr.
  std::memcpy(static_cast<void*>(&v), block + off, sizeof(T));
  off += sizeof(T);
  return v;
}

// Only the specialization below is defined, so a wrapper that returns anything but int32_t does
// not compile.
template <class F>
struct Wrapper;
template <class... A>
struct Wrapper<int32_t (*)(A...)> {
  // The closing zero lets row_matches walk the letters like a C string, and keeps the array from
  // being empty for a wrapper without parameters. N_G_DrawImageA gives "ii&b".
  static constexpr char kinds[] = {ParamKind<A>::kind..., '\0'};
  // The leading 0 makes the sum valid for an empty parameter list. For N_G_DrawImageA it is 2 + 2
  // + 4 + 1 = 9.
  static constexpr int bytes = (0 + ... + int(sizeof(A)));
  static constexpr int count = int(sizeof...(A));
  // Decodes the packed block in declaration order (a braced list evaluates left to right).
  static int32_t call(int32_t (*f)(A...), const uint8_t* block) {
    size_t off = 0;
    // The braces matter: as ordinary function arguments the take calls could run in any order and
    // read the fields from the wrong offsets. The finished tuple is then spread over the wrapper's
    // parameters.
    return std::apply(f, std::tuple<A...>{take<A>(block, off)...});
  }
};

// The script space, taken once before any script runs (its accessor's
// first-use test then stays off the adapters' path).
const script::ScriptSpace* const kSpace = &script::ScriptSpace::get();

// Decodes the parameter block and calls the wrapper. The block is checked
// against the script memory once, then read field by field; it is only read
// (a wrapper's own pointers into script memory are what may write).
template <auto F>
int32_t adapt_call(uint32_t params) {
  using W = Wrapper<decltype(F)>;
  // The size passed to view is the one derived from the wrapper's signature, so the range that is
  // checked is exactly the range the take calls read.
  return W::call(F, kSpace->view(params, uint32_t(W::bytes)));
}
// A call whose recorded byte total differs: the check throws its text. Out
// of line, so that the adapter's own path saves no registers for it.
template <auto F>
[[gnu::noinline, gnu::cold]] int32_t adapt_mismatch(int32_t index, uint32_t params) {
  // Reached when adapt has just found the totals unequal, so this call throws; the line after it
  // runs only if the recorded total matches after all.
  N_CheckParams(index, Wrapper<decltype(F)>::bytes);
  return adapt_call<F>(params);
}
// The one adapter: the machine's call (index, parameter block address) to a typed wrapper.
template <auto F, bool Check>
int32_t adapt(int32_t index, uint32_t params) {
  using W = Wrapper<decltype(F)>;
  // Set before the wrapper runs, so code below it can tell which native is active. It is not
  // restored on return: if a native is called inside another, the inner index stays.
  N_CurrentNative = index;
  // Decided at compile time, so a wrapper without parameters has neither the byte check nor the
  // block access in its adapter.
  if constexpr (W::count == 0) {
    return F();
  } else {
    // Compares the total recorded in the installed table, read at each call, with the one fixed by
    // the wrapper's type. Without this test a block of another size would be decoded into the
    // wrong fields.
    if constexpr (Check)
      if (script::QC_NativeTable()[index].par_bytes != W::bytes) [[unlikely]]
        return adapt_mismatch<F>(index, params);
    // Also the direct path when Check is false, where the recorded total is not consulted.
    return adapt_call<F>(params);
  }
}

// The call of a native that only reads its parameters, on the block itself
// (the machine has checked that the block lies in its stack and has the
// wrapper's byte total).
template <auto F>
int32_t pure_call(int32_t index, const uint8_t* params) {
  // Kept in step with adapt, so the current native is right whichever of the two entries the
  // machine uses.
  N_CurrentNative = index;
  // Here params is already a host pointer, so the lookup in the script space is skipped. This is
  // only valid under the conditions stated above; the function checks nothing itself.
  return Wrapper<decltype(F)>::call(F, params);
}

// One row as it exists at compile time. build_table copies the name, types, function and pure
// fields into the run-time table; kinds, bytes and wrapper_id serve only the static assertions.
struct NativeDef {
  const char* name;
  const char* types;
  QC_NativeFunc func;
  // Null for a row made by def; def_pure fills it in addition to func, so a pure native can still
  // be called through the ordinary adapter.
  script::QC_NativePure pure;  // for a native that only reads its scalar parameters
  // The byte total that goes with pure, 0 when pure is null. It equals bytes for a pure row.
  int pure_bytes;
  const char* kinds;     // the wrapper's parameter kinds
  int bytes;             // the wrapper's parameter byte total
  uint64_t wrapper_id;   // names the wrapper at compile time (addresses of functions
                         // are not comparable there in every build)
};

// A hash of the function template's own signature, which names F.
template <auto F>
constexpr uint64_t wrapper_id() {
  // The hash starts from a fixed value and wraps modulo 2 to the 64th, which is well defined for
  // unsigned numbers.
  uint64_t h = 14695981039346656037ull;
  // GCC and Clang include the template argument in __PRETTY_FUNCTION__, so each wrapper yields its
  // own text. The cast to uint8_t keeps a negative char from being sign-extended over the upper
  // bits. Two wrappers with equal hashes would be taken for aliases by the checks below.
  for (const char* c = __PRETTY_FUNCTION__; *c; ++c) h = (h ^ uint8_t(*c)) * 1099511628211ull;
  return h;
}

// Builds an ordinary row. Check stays true unless a row names it; passing false removes the
// comparison of byte totals from that row's adapter.
template <auto F, bool Check = true>
constexpr NativeDef def(const char* name, const char* types) {
  using W = Wrapper<decltype(F)>;
  // The null and 0 mean that there is no pure entry. Everything derived from F comes from its
  // type, so only the name and type text are written by hand and need checking.
  return {name, types, &adapt<F, Check>, nullptr, 0, W::kinds, W::bytes, wrapper_id<F>()};
}
// A native of scalar parameters that touches no script memory and never
// fails: the arithmetic ones.
template <auto F>
constexpr NativeDef def_pure(const char* name, const char* types) {
  using W = Wrapper<decltype(F)>;
  // A wrapper without parameters gains nothing here, since its ordinary adapter already skips the
  // block.
  static_assert(W::count > 0);
  // The table is constexpr, so reaching the throw stops the build instead of raising an exception
  // at run time.
  for (const char* k = W::kinds; *k; ++k)
    if (*k == '&') throw "a pure native takes no pointer";
  // Starts from the ordinary row, so func, kinds and bytes are filled in the same way, and then
  // adds the direct entry.
  NativeDef d = def<F>(name, types);
  d.pure = &pure_call<F>;
  d.pure_bytes = W::bytes;
  return d;
}

// The natives, by index. Aliases name the same wrapper and carry the same type text.
constexpr NativeDef kNatives[] = {
    // 0-14
    def<N_DD>("DD", "dword"),
    def<N_pri>("pri", "dword"),
    def<N_prs>("prs", "dword"),
    def<N_prf>("prf", "float"),
    def<N_cr>("cr", ""),
    def<N_iccr>("iccr", ""),
    def<N_strcpy_cr>("strcpy_cr", "dword"),
    def<N_strcpy_cr>("strcpy", "dword"),
    def<N_strcat_cr>("strcat_cr", "dword"),
    def<N_strcat_cr>("strcat", "dword"),
    def<N_sort_asc>("sort_asc", "int_pair& int"),
    def<N_sort_asc>("sort_ip_asc", "int_pair& int"),
    def<N_sort_desc>("sort_desc", "int_pair& int"),
    def<N_sort_desc>("sort_ip_desc", "int_pair& int"),
    def<N_shuffle>("shuffle", "int& int"),
    // 15-29
    def<N_shift>("shift", "int& int"),
    def<N_shift>("shift_ints", "int& int"),
    def<N_G_Print>("gcr", "int int G_FontStyle&"),
    def<N_G_Print>("G_cr", "int int G_FontStyle&"),
    def<N_G_Print>("gPrint", "int int G_FontStyle&"),
    def<N_G_Print>("G_Print", "int int G_FontStyle&"),
    def<N_G_InitFontStyle>("gInitFontStyle", "G_FontStyle&"),
    def<N_G_InitFontStyle>("G_InitFontStyle", "G_FontStyle&"),
    def<N_G_DrawImage>("G_DrawImage", "int int G_Image&"),
    def<N_G_DrawImageA>("G_DrawImageA", "int int G_Image& byte"),
    def<N_G_Draw2DImage>("G_Draw2DImage", "int int dword"),
    def<N_G_Draw2DImage>("G_DrawImage2D", "int int dword"),
    def<N_G_GetStringWidth>("G_GetStringWidth", "G_FontStyle&"),
    def<N_G_GetViewCenter>("G_GetViewCenter", "Vector&"),
    def<N_G_SetViewCenter>("G_SetViewCenter", "float float"),
    // 30-44
    def<N_G_GetViewScale>("G_GetViewScale", ""),
    def<N_G_SetViewScale>("G_SetViewScale", "float"),
    def<N_randomize>("randomize", ""),
    def_pure<N_rnd>("rnd", "long"),
    def_pure<N_rnd>("random", "long"),
    def_pure<N_sin>("sin", "float"),
    def_pure<N_cos>("cos", "float"),
    def_pure<N_fabs>("fabs", "float"),
    def_pure<N_abs>("abs", "long"),
    def_pure<N_sqrt>("sqrt", "float"),
    def_pure<N_atan2>("atan2", "float float"),
    def<N_vExtract>("vExtract", "Vector& float& float& float&"),
    def<N_vSet3f>("vSet3f", "Vector& float float float"),
    def<N_vSetv>("vSetv", "Vector& Vector&"),
    def<N_vAdd>("vAdd", "Vector& Vector&"),
    // 45-59
    def<N_vSub>("vSub", "Vector& Vector&"),
    def<N_vdAdd>("vdAdd", "Vector& Vector& Vector&"),
    def<N_vdSub>("vdSub", "Vector& Vector& Vector&"),
    def<N_vMulf>("vMulf", "Vector& float"),
    def<N_vdMulf>("vdMulf", "Vector& Vector& float"),
    def<N_vSProd>("vSProd", "Vector& Vector&"),
    def<N_vDProd>("vDProd", "Vector& Vector&"),
    def<N_vDProd>("vdDProd", "Vector& Vector&"),
    def<N_vNorm>("vNorm", "Vector&"),
    def<N_vdNorm>("vdNorm", "Vector& Vector&"),
    def<N_vLen>("vLen", "Vector&"),
    def<N_vRClamp>("vRClamp", "Vector& float"),
    def<N_MSet16f>("MSet16f",
                   "Matrix& float float float float float float float float "
                   "float float float float float float float float"),
    def<N_MSetM>("MSetM", "Matrix& Matrix&"),
    def<N_MSetI>("MSetI", "Matrix&"),
    // 60-74
    def<N_MSetf>("MSetf", "Matrix& float"),
    def<N_MGetOffset>("MGetOffset", "Matrix& G1_Graphic& int"),
    def<N_MGetOffset>("MGetGGOffset", "Matrix& G1_Graphic& int"),
    def<N_MGetOffset>("MGGOffset", "Matrix& G1_Graphic& int"),
    def<N_MAdd>("MAdd", "Matrix& Matrix&"),
    def<N_MdAdd>("MdAdd", "Matrix& Matrix& Matrix&"),
    def<N_MSub>("MSub", "Matrix& Matrix&"),
    def<N_MdSub>("MdSub", "Matrix& Matrix& Matrix&"),
    def<N_MMul>("MMul", "Matrix& Matrix&"),
    def<N_MdMul>("MdMul", "Matrix& Matrix& Matrix&"),
    def<N_MPreMul>("MPreMul", "Matrix& Matrix&"),
    def<N_MdPreMul>("MdPreMul", "Matrix& Matrix& Matrix&"),
    def<N_MMulf>("MMulf", "Matrix& float"),
    def<N_MdMulf>("MdMulf", "Matrix& Matrix& float"),
    def<N_MMulTransv>("MMulTransv", "Matrix& Vector&"),
    // 75-89
    def<N_MdMulTransv>("MdMulTransv", "Matrix& Matrix& Vector&"),
    def<N_MMulTrans3f>("MMulTrans3f", "Matrix& float float float"),
    def<N_MdMulTrans3f>("MdMulTrans3f", "Matrix& Matrix& float float float"),
    def<N_vMulByOffset>("vMulByOffset", "Vector& G1_Graphic& int"),
    def<N_vdMulByOffset>("vdMulByOffset", "Vector& Vector& G1_Graphic& int"),
    def<N_vuMulByOffset>("vuMulByOffset", "Vector& G1_Graphic& int"),
    def<N_vduMulByOffset>("vduMulByOffset", "Vector& Vector& G1_Graphic& int"),
    def<N_vMulM>("vMulM", "Vector& Matrix&"),
    def<N_vdMulM>("vdMulM", "Vector& Vector& Matrix&"),
    def<N_vdRaysCrossing>("vdRaysCrossing", "Vector& Vector& Vector& Vector& Vector&"),
    def<N_vdRaysCrossing>("vdGetRaysCrossing", "Vector& Vector& Vector& Vector& Vector&"),
    def<N_GI_AddCutScreen>("GI_AddCutScreen", "dword dword dword dword dword long dword"),
    def<N_GI_SetEnvVar>("GI_SetEnvVar", "dword int"),
    def<N_GI_GetEnvVar>("GI_GetEnvVar", "dword int"),
    def<N_GI_InitLogo>("GI_InitLogo", "dword dword"),
    // 90-104
    def<N_GI_InitTextures>("GI_InitTextures", "dword dword dword"),
    def<N_GI_InitSounds>("GI_InitSounds", "dword dword dword"),
    def<N_GI_InitSounds>("GI_InitMenuSounds", "dword dword dword"),
    def<N_DefState_m>("DefState_m", "dword dword int dword dword dword int"),
    def<N_DefStateEx_m>("DefStateEx_m", "dword dword dword tiny tiny"),
    def<N_DefState_s>("DefState_s", "dword dword int dword dword dword tiny tiny int int"),
    def<N_DefStateEx_s>("DefStateEx_s", "dword dword int int int int int"),
    def<N_DefState_b>("DefState_b", "dword dword int dword dword dword byte byte byte"),
    def<N_SetStateExtras>("SetStateExtras", "dword word long"),
    def<N_DefClass>("DefClass", "dword word int int int dword dword dword dword"),
    def<N_DefClass>("DefEntityClass", "dword word int int int dword dword dword dword"),
    def<N_M_InitMenu>("M_InitMenu", "int"),
    def<N_M_ResetMenu>("M_ResetMenu", "int"),
    def<N_M_AddSwitch>("M_AddSwitch", "dword int&"),
    def<N_M_AddCase>("M_AddCase", "dword int"),
    // 105-119
    def<N_M_AddCaseDefault>("M_AddCaseDefault", "dword int"),
    def<N_M_EnableOn>("M_EnableOn", "int& int"),
    def<N_M_EnableOn>("M_MakeEnabledOn", "int& int"),
    def<N_M_AddBlankLine>("M_AddBlankLine", ""),
    def<N_HS_SetNominationName>("HS_SetNominationName", "int dword dword"),
    def<N_HS_GetNominationNameS>("HS_GetNominationNameS", "int"),
    def<N_HS_GetNominationNameP>("HS_GetNominationNameP", "int"),
    def<N_HS_GetEntry>("HS_GetEntry", "int int"),
    def<N_HS_Insert>("HS_Insert", "long long long byte&"),
    def<N_CS_SetCutScreen>("CS_SetCutScreen", "int int"),
    def<N_MI_InitWorld>("MI_InitWorld", "dword& int int"),
    def<N_MI_InitWorldSimple>("MI_InitWorldSimple", ""),
    def<N_MI_AddDecoration>("MI_AddDecoration", "dword long long int int int int float float"),
    def<N_MI_AddDecoration>("MI_AddDecor", "dword long long int int int int float float"),
    def<N_GPE_CreateEntity>("GPE_CreateEntity", "dword"),
    // 120-134
    def<N_GPE_CreateAvatarEntity>("GPE_CreateAvatarEntity", "dword L_Player&"),
    def<N_GPE_RemoveEntity>("GPE_RemoveEntity", "E_Entity&"),
    def<N_GPE_LocateEntity>("GPE_LocateEntity", "E_Entity& float float float"),
    def<N_GPE_AttachEntityTo>("GPE_AttachEntityTo", "E_Entity& E_Entity& int"),
    def<N_GPE_InitEntityClass>("GPE_InitEntityClass", "E_Entity& E_EntityClass&"),
    def<N_GPE_InitEntityClass>("GPE_InitEntityAsClass", "E_Entity& E_EntityClass&"),
    def<N_GPE_SetNextState>("GPE_SetNextState", "E_Entity& E_State&"),
    def<N_GPE_SetNextStateI>("GPE_SetNextStateI", "E_Entity& E_State&"),
    def<N_GPE_SetNextStateI>("GPE_SetNextState_i", "E_Entity& E_State&"),
    def<N_GPE_SetNextStateI>("GPE_SetNextStatei", "E_Entity& E_State&"),
    def<N_GPE_ChangeState>("GPE_ChangeState", "E_Entity& E_State&"),
    def<N_GPE_ChangeState>("GPE_ChangeStateI", "E_Entity& E_State&"),
    def<N_GPE_ChangeState>("GPE_ChangeState_i", "E_Entity& E_State&"),
    def<N_GPE_ChangeState>("GPE_ChangeStatei", "E_Entity& E_State&"),
    def<N_GPE_GetLocation>("GPE_GetLocation", "E_Entity& int dword"),
    // 135-149
    def<N_GPE_RemoveLocation>("GPE_RemoveLocation", "E_Entity& int"),
    def<N_GPE_GetTrail>("GPE_GetTrail", "E_Entity& dword"),
    def<N_GPE_ReleaseTrail>("GPE_ReleaseTrail", "E_Entity&"),
    def<N_GPE_GetAndInitTrail>("GPE_GetAndInitTrail", "E_Entity& dword"),
    def<N_GPE_IsQuiteFree>("GPE_IsQuiteFree", "E_Entity&"),
    def<N_GPE_GetRightShelterCoord>("GPE_GetRightShelterCoord", "E_Entity& int& int&"),
    def<N_GPE_GetRightShelterCoord>("GPE_GetRightShelterCrd", "E_Entity& int& int&"),
    def<N_GPE_GetLeftShelterCoord>("GPE_GetLeftShelterCoord", "E_Entity& int& int&"),
    def<N_GPE_GetLeftShelterCoord>("GPE_GetLeftShelterCrd", "E_Entity& int& int&"),
    def<N_GPT_AddTrailSeg>("GPT_AddTrailSeg", "G1_Trail& G1_TrailSeg&"),
    def<N_GPP_SpawnParticles>("GPP_SpawnParticles", "G1_SpawnParticleInfo& int int"),
    def<N_GPB_SpawnBlood>("GPB_SpawnBlood", "float float byte byte byte byte"),
    def<N_GM_GetMapCell>("GM_GetMapCell", "dword int int"),
    def<N_GM_GetMapCell>("GM_GetCell", "dword int int"),
    def<N_GM_IsMapCellFree>("GM_IsMapCellFree", "int int"),
    // 150-164
    def<N_GM_IsMapCellFree>("GM_IsCellFree", "int int"),
    def<N_GM_GetFreeRndMapCell>("GM_GetFreeRndMapCell", "dword"),
    def<N_GM_GetFreeRndMapCell>("GM_GetFreeRndCell", "dword"),
    def<N_GM_GetFreeRndMapCellOdd>("GM_GetFreeRndMapCellOdd", "dword"),
    def<N_GM_GetFreeRndMapCellOdd>("GM_GetFreeRndCellOdd", "dword"),
    def<N_GM_GetFreeRndMapCell2>("GM_GetFreeRndMapCell2", "dword word word"),
    def<N_GM_GetFreeRndMapCell2>("GM_GetFreeRndCell2", "dword word word"),
    def<N_GM_GetMapCellCoord>("GM_GetMapCellCoord", "G1_MapCell& int& int&"),
    def<N_GM_GetMapCellCoord>("GM_GetCellCoord", "G1_MapCell& int& int&"),
    def<N_GP_ScreenShake>("GP_ScreenShake", "int"),
    def<N_L_GetPlayer>("L_GetPlayer", "int"),
    def<N_L_LocalPlayer>("L_LocalPlayer", ""),
    def<N_L_SetGameState>("L_SetGameState", "int int"),
    def<N_CT_ResetCollisionList>("CT_ResetCollisionList", ""),
    def<N_CT_ResetCollisionList>("CT_ResetList", ""),
    // 165-179
    def<N_CT_ResetCollisionList>("CT_ResetCollList", ""),
    def<N_CT_DoCollisionTest>("CT_DoCollisionTest",
                              "E_Entity& float float float word word word int int int"),
    def<N_CT_DoCollisionTest>("CT_DoTest", "E_Entity& float float float word word word int int int"),
    def<N_CT_DoCollisionTest>("CT_DoCollTest",
                              "E_Entity& float float float word word word int int int"),
    def<N_CT_DoCollisionTestEx>("CT_DoCollisionTestEx",
                                "E_Entity& float float float word word word int int int int int int"),
    def<N_CT_DoCollisionTestEx>("CT_DoTestEx",
                                "E_Entity& float float float word word word int int int int int int"),
    def<N_CT_DoCollisionTestEx>("CT_DoCollTestEx",
                                "E_Entity& float float float word word word int int int int int int"),
    def<N_CT_DoCollisionTestR>("CT_DoCollisionTestR", "E_Entity& float word word word"),
    def<N_CT_DoCollisionTestR>("CT_DoTestR", "E_Entity& float word word word"),
    def<N_CT_DoCollisionTestR>("CT_DoCollTestR", "E_Entity& float word word word"),
    def<N_CT_DoCollisionTest>("CT_GetCollisionList",
                              "E_Entity& float float float word word word int int int"),
    def<N_CT_DoCollisionTest>("CT_GetList", "E_Entity& float float float word word word int int int"),
    def<N_CT_DoCollisionTest>("CT_GetCollList",
                              "E_Entity& float float float word word word int int int"),
    def<N_CT_GetLineBoxColl, false>("CT_GetLineBoxColl",
                                    "float float float float float float float float"),
    def<N_CT_PickFirst>("CT_PickFirst", "dword"),
    // 180-194
    def<N_CT_PickNext>("CT_PickNext", "dword"),
    def<N_CT_MoreInList>("CT_MoreInList", "dword"),
    def<N_CT_MoreInList>("CT_NotEndOfList", "dword"),
    def<N_AIL_GetLocations>("AIL_GetLocations", "E_Entity& float float"),
    def<N_AIL_GetLocations>("AIL_GetLocs", "E_Entity& float float"),
    def<N_AIL_GetLocations>("AIL_BuildLocationList", "E_Entity& float float"),
    def<N_AIL_GetLocations>("AIL_BuildLocList", "E_Entity& float float"),
    def<N_AIL_GetLocationsByCode>("AIL_GetLocationsByCode", "int"),
    def<N_AIL_GetLocationsByCode>("AIL_GetLocsByCode", "int"),
    def<N_AIL_GetLocationsByCode>("AIL_BuildLocationListByCode", "int"),
    def<N_AIL_GetLocationsByCode>("AIL_BuildLocListByCode", "int"),
    def<N_AIL_Loc>("AIL_Loc", "dword int"),
    def<N_AIL_Loc>("AIL_GetLoc", "dword int"),
    def<N_AIL_Loc>("AIL_LocFromList", "dword int"),
    def<N_AIL_Loc>("AIL_GetLocFromList", "dword int"),
    // 195-209
    def<N_AIL_Loc>("AIL_LocationFromList", "dword int"),
    def<N_AIL_Loc>("AIL_GetLocationFromList", "dword int"),
    def<N_AIL_FindClosestLoc>("AIL_FindClosestLoc", "float float dword int"),
    def<N_AIL_FindClosestLoc>("AIL_PickClosestLoc", "float float dword int"),
    def<N_GPE_LockLocation>("GPE_LockLocation", "AI_Location& E_Entity&"),
    def<N_GPE_LockLocation>("AIL_LockLocation", "AI_Location& E_Entity&"),
    def<N_GPE_LockLocationC>("GPE_LockLocationC", "AI_Location& E_Entity& float"),
    def<N_GPE_LockLocationC>("AIL_LockLocationC", "AI_Location& E_Entity& float"),
    def<N_AIL_UnlockLocation>("AIL_UnlockLocation", "E_Entity&"),
    def<N_AIL_UnlockLocation>("GPE_UnlockLocation", "E_Entity&"),
    def<N_AIL_GetSumFromLocs>("AIL_GetSumFromLocs",
                              "float float float Vector& AIL_Filter& dword float&"),
    def<N_AIL_TestShotLine>("AIL_TestShotLine", "ETSL_Params&"),
    def<N_GPE_CheckControls>("GPE_CheckControls", "E_Entity& word"),
    def<N_GPE_CheckControls>("GPE_CheckControlFlags", "E_Entity& word"),
    def<N_GPE_CheckXControls>("GPE_CheckXControls", "E_Entity& word"),
    // 210-224
    def<N_GPE_CheckXControls>("GPE_CheckXControlFlags", "E_Entity& word"),
    def<N_GPS_PlayMP3>("GPS_PlayMP3", "dword"),
    def<N_GPS_PlaySound>("GPS_PlaySound", "dword"),
    def<N_GPS_PlaySound>("GPS_PlaySFX", "dword"),
    def<N_GPS_PlaySoundAtEntity>("GPS_PlaySoundAtEntity", "E_Entity& dword int"),
    def<N_GPS_StopSoundAtEntity>("GPS_StopSoundAtEntity", "E_Entity& int"),
    def<N_GPS_PlaySoundAt>("GPS_PlaySoundAt", "dword float float"),
    def<N_GPS_PlaySoundAtEntity>("GPS_PlaySoundOnEntity", "E_Entity& dword int"),
    def<N_GPS_StopSoundAtEntity>("GPS_StopSoundOnEntity", "E_Entity& int"),
    def<N_GPS_PlaySoundAmbient>("GPS_PlaySoundAmbient", "dword"),
    def<N_GPS_PlaySoundAmbient>("GPS_PlaySFXAmbient", "dword"),
    def<N_GPS_SetLastSoundVolume>("GPS_SetLastSoundVolume", "int"),
    def<N_GPS_SetLastSoundVolume>("GPS_SetLastSFXVolume", "int"),
    def<N_GPS_SetLastSoundVolume>("GPS_SetSoundVolume", "int"),
    def<N_GPS_SetLastSoundVolume>("GPS_SetSFXVolume", "int"),
};
// A row's position is its index, so inserting one in the middle renumbers every later native. A
// new row needs N_NATIVE_COUNT raised, and a new wrapper needs N_WRAPPER_COUNT raised as well.
static_assert(std::size(kNatives) == N_NATIVE_COUNT);

// ---------------------------------------------------------------- compile-time checks

constexpr int type_text_count(std::string_view t) {
  // Counts the words of a type text by skipping spaces and then a word. An empty text gives 0, and
  // "int int G_Image& byte" gives 4.
  int n = 0;
  size_t i = 0;
  while (i < t.size()) {
    while (i < t.size() && t[i] == ' ') ++i;
    // Trailing spaces end the text here, before they could be counted as one more name.
    if (i == t.size()) break;
    ++n;
    while (i < t.size() && t[i] != ' ') ++i;
  }
  return n;
}

// Whether a row's type text names, in order, the kinds of its wrapper's parameters.
constexpr bool row_matches(const NativeDef& d) {
  // Walks the type text and the kind letters side by side: i and j bound the current name, and n
  // is the parameter it has to match.
  std::string_view t = d.types;
  size_t i = 0;
  int n = 0;
  while (i < t.size()) {
    while (i < t.size() && t[i] == ' ') ++i;
    size_t j = i;
    while (j < t.size() && t[j] != ' ') ++j;
    // An empty word means that only spaces were left, so the names are used up.
    if (j == i) break;
    // The end of the letters is tested first: when the text has more names than the wrapper has
    // parameters, the row fails before n can run past the closing zero.
    if (d.kinds[n] == '\0' || token_kind(t.substr(i, j - i)) != d.kinds[n]) return false;
    ++n;
    i = j;
  }
  // Catches the opposite case, a text that is too short. "int int" against "ii&" passes both names
  // but stops at '&' instead of the closing zero.
  return d.kinds[n] == '\0';
}

// The first row whose type text does not fit its wrapper, -1 when all fit.
constexpr int first_mismatched_row() {
  // Tests two things for each row: the kinds in order, and the byte total N_TypeTextBytes computes
  // from the text against the sum of the parameter sizes. Returning the row index rather than a
  // bool lets a compiler that prints the failed comparison point at the row.
  for (int i = 0; i < N_NATIVE_COUNT; ++i)
    if (!row_matches(kNatives[i]) || N_TypeTextBytes(kNatives[i].types) != kNatives[i].bytes)
      return i;
  return -1;
}
static_assert(first_mismatched_row() == -1, "a native's type text differs from its wrapper");

// A strcmp-like test that can run at compile time. The loop stops at the first difference or at
// the end of a, so the last comparison is true only if both texts end together; "vAdd" and "vAddX"
// differ there.
constexpr bool same_text(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// The first row whose name repeats an earlier one, -1 when all are unique.
constexpr int first_duplicate_name() {
  // Compares each row with all earlier ones, so of two equal names the later row is reported. The
  // cost grows with the square of the table but is paid only while compiling.
  for (int i = 0; i < N_NATIVE_COUNT; ++i)
    for (int j = 0; j < i; ++j)
      if (same_text(kNatives[i].name, kNatives[j].name)) return i;
  return -1;
}
// The comparison respects case, so GPE_SetNextStateI and GPE_SetNextStatei count as two names and
// may both stand in the table.
static_assert(first_duplicate_name() == -1, "native names are unique");

// Rows sharing a wrapper share the type text.
constexpr int first_alias_with_other_types() {
  // Stricter than row_matches, which sees only kinds: "long" and "fixed", or "Vector&" and
  // "Matrix&", would pass there, but may not differ between two aliases.
  for (int i = 0; i < N_NATIVE_COUNT; ++i)
    for (int j = 0; j < i; ++j)
      if (kNatives[i].wrapper_id == kNatives[j].wrapper_id &&
          !same_text(kNatives[i].types, kNatives[j].types))
        return i;
  return -1;
}
static_assert(first_alias_with_other_types() == -1);

// Counts a row only if no earlier row has the same wrapper id. The first ten rows give 8, because
// strcpy and strcat repeat the wrappers of the rows before them.
constexpr int distinct_wrappers() {
  int n = 0;
  for (int i = 0; i < N_NATIVE_COUNT; ++i) {
    bool seen = false;
    for (int j = 0; j < i && !seen; ++j) seen = kNatives[i].wrapper_id == kNatives[j].wrapper_id;
    n += !seen;
  }
  return n;
}
// Notices a row that names an existing wrapper by mistake, or a wrapper added without raising the
// count, which the other checks would let through.
static_assert(distinct_wrappers() == N_WRAPPER_COUNT);

// Expands the index pack into one record per row and adds an end record with a null name, hence
// the size plus one. The parameter count fits uint8_t easily: the longest row, MSet16f, has 17.
template <size_t... I>
constexpr std::array<native_data, sizeof...(I) + 1> build_table(std::index_sequence<I...>) {
  return {{native_data{-1, kNatives[I].name, uint8_t(type_text_count(kNatives[I].types)),
                       kNatives[I].types, kNatives[I].func, kNatives[I].pure,
                       kNatives[I].pure_bytes}...,
           native_data{0, nullptr, 0, nullptr, nullptr}}};
}

}  // namespace

// With constinit the table is filled before any code runs, so it does not depend on the order of
// static initialization. Unlike constexpr, it leaves the records writable.
constinit std::array<native_data, N_NATIVE_COUNT + 1> N_NativeTable =
    build_table(std::make_index_sequence<N_NATIVE_COUNT>{});

// Index of the native called last, written by adapt and pure_call before they enter the wrapper.
int32_t N_CurrentNative = 0;

// Returns quietly when the recorded total equals the expected one and throws otherwise. index has
// to be a valid row of the installed table, because it is used without a range check.
void N_CheckParams(int32_t index, int32_t expected) {
  const native_data& nd = script::QC_NativeTable()[index];
  if (nd.par_bytes == expected) return;
  // For a vAdd record of 4 bytes, where two addresses need 8, the text ends in "in 'vAdd': have 4
  // bytes of 8". snprintf cuts a text that is too long for the buffer.
  std::snprintf(script::message_buffer, sizeof script::message_buffer,
                "QEL_ASSERT_NF_PARS in '%s': have %d bytes of %d", nd.name, nd.par_bytes, expected);
  // The thrown value is a const char* into the shared message buffer, not a copy. A handler has to
  // use or copy the text before anything else writes to that buffer.
  throw static_cast<const char*>(script::message_buffer);
}

// ---------------------------------------------------------------- print buffer

char N_PrintBuffer[N_PRINT_SIZE];

// Appends as much of the text as fits and drops the rest without a report. The buffer must already
// be terminated, since strlen finds the end, and text must not overlap the bytes being written.
void N_PrintAppend(std::string_view text) {
  size_t len = std::strlen(N_PrintBuffer);
  // One byte is kept back for the terminator, so a full buffer leaves room 0 and the append
  // changes nothing.
  size_t room = N_PRINT_SIZE - 1 - len;
  // With 3 free places and a text of 5 characters, the first 3 are copied.
  size_t n = text.size() < room ? text.size() : room;
  std::memcpy(N_PrintBuffer + len, text.data(), n);
  // A string_view need not end in a zero, so the terminator is written here; the next append
  // relies on it.
  N_PrintBuffer[len + n] = '\0';
}

// Ending the string at its first byte is enough, because N_PrintAppend measures the length anew
// each time. The old characters stay in memory behind it.
void N_PrintClear() { N_PrintBuffer[0] = '\0'; }

// ---------------------------------------------------------------- random numbers

namespace {
// State of the generator. The start value gives the same sequence in every run until N_SeedRandom
// changes it.
uint32_t rng_state = 1;
// Set by the first successful seeding and cleared by N_ResetRandom; while it is set, further seeds
// are refused.
bool rng_seeded = false;
}  // namespace

// A linear congruential generator; the high bits of the state give 0 to 32767.
int32_t N_Random() {
  // Unsigned arithmetic wraps modulo 2 to the 32nd, which the generator depends on. The state
  // advances before it is read: from 1 it becomes 214013 + 2531011 = 2745024.
  rng_state = rng_state * 214013u + 2531011u;
  // The low bits of such a generator repeat after very short cycles, the lowest simply
  // alternating, so they are shifted out. State 2745024 gives 2745024 / 65536, rounded down to 41.
  return int32_t((rng_state >> 16) & 0x7FFF);
}

// Only the first call after start or reset takes effect. Later calls return false and leave the
// running sequence alone, so seeding again in the middle of a game cannot restart it.
bool N_SeedRandom(uint32_t seed) {
  if (rng_seeded) return false;
  rng_seeded = true;
  rng_state = seed;
  return true;
}

// Restores both start values together. Resetting only the state would leave the flag set, and the
// next seed would be ignored.
void N_ResetRandom() {
  rng_state = 1;
  rng_seeded = false;
}

// ---------------------------------------------------------------- environment variables

std::map<std::string, int16_t> GI_EnvVars;

// Reading a name that is not there stores the default under it, so the first default stays: after
// a get of a new name with 3, a get with 5 still returns 3. name must not be null, as a
// std::string is built from it.
int16_t GI_EnvVarGet(const char* name, int16_t default_value) {
  auto [it, inserted] = GI_EnvVars.try_emplace(name, default_value);
  return it->second;
}

// Overwrites an existing value or creates the name, so a set made after a get replaces the default
// stored by that get.
void GI_EnvVarSet(const char* name, int16_t value) { GI_EnvVars[name] = value; }

// ---------------------------------------------------------------- key names

const N_KeyName N_KeyNames[N_KEY_NAME_COUNT + 1] = {
    // mouse and control keys
    {"LBUTTON", 1}, {"RBUTTON", 2}, {"BACK", 8}, {"TAB", 9}, {"CLEAR", 12}, {"RETURN", 13},
    {"ENTER", 13}, {"SHIFT", 16}, {"CONTROL", 17}, {"MENU", 18}, {"PAUSE", 19}, {"CAPITAL", 20},
    {"CAPSLOCK", 20}, {"SPACE", 32}, {"SPACEBAR", 32}, {"PRIOR", 33}, {"NEXT", 34}, {"END", 35},
    {"HOME", 36}, {"LEFT", 37}, {"UP", 38}, {"RIGHT", 39}, {"DOWN", 40}, {"SELECT", 41},
    {"PRINT", 42}, {"EXECUTE", 43}, {"SNAPSHOT", 44}, {"INSERT", 45}, {"INS", 45},
    {"DELETE", 46}, {"DEL", 46}, {"HELP", 47}, {"LWIN", 91}, {"RWIN", 92}, {"APPS", 93},
    // keypad
    {"NUMPAD0", 96}, {"NUMPAD1", 97}, {"NUMPAD2", 98}, {"NUMPAD3", 99}, {"NUMPAD4", 100},
    {"NUMPAD5", 101}, {"NUMPAD6", 102}, {"NUMPAD7", 103}, {"NUMPAD8", 104}, {"NUMPAD9", 105},
    {"MULTIPLY", 106}, {"GRAY ASTERISK", 106}, {"GRAY *", 106}, {"ADD", 107},
    {"GRAY PLUS", 107}, {"GRAY +", 107}, {"SEPARATOR", 108}, {"SUBTRACT", 109},
    {"GRAY MINUS", 109}, {"GRAY -", 109}, {"DECIMAL", 110}, {"DOT", 110}, {".", 110},
    {"DIVIDE", 111}, {"SLASH", 111}, {"GRAY /", 111},
    // function keys (no F11)
    {"F1", 112}, {"F2", 113}, {"F3", 114}, {"F4", 115}, {"F5", 116}, {"F6", 117}, {"F7", 118},
    {"F8", 119}, {"F9", 120}, {"F10", 121}, {"F12", 123}, {"F13", 124}, {"F14", 125},
    {"F15", 126}, {"F16", 127}, {"F17", 128}, {"F18", 129}, {"F19", 130}, {"F20", 131},
    {"F21", 132}, {"F22", 133}, {"F23", 134}, {"F24", 135},
    // locks and sided keys
    {"NUMLOCK", 144}, {"SCROLL", 145}, {"SCROLLLOCK", 145}, {"LSHIFT", 160}, {"RSHIFT", 161},
    {"LCONTROL", 162}, {"LCTRL", 162}, {"RCONTROL", 163}, {"RCTRL", 163}, {"LMENU", 164},
    {"LALT", 164}, {"RMENU", 165}, {"RALT", 165},
    // the main block in keyboard order, each holding its character code
    {"`", 96}, {"-", 45}, {"=", 61}, {"Q", 81}, {"W", 87}, {"E", 69}, {"R", 82}, {"T", 84},
    {"Y", 89}, {"U", 85}, {"I", 73}, {"O", 79}, {"P", 80}, {"[", 91}, {"]", 93}, {"A", 65},
    {"S", 83}, {"D", 68}, {"F", 70}, {"G", 71}, {"H", 72}, {"J", 74}, {"K", 75}, {"L", 76},
    {";", 59}, {"'", 39}, {"\\", 92}, {"Z", 90}, {"X", 88}, {"C", 67}, {"V", 86}, {"B", 66},
    {"N", 78}, {"M", 77}, {",", 44}, {".", 46}, {"/", 47},
    {nullptr, -1},
};

namespace {
// Folds only the ASCII letters a to z and does not depend on the locale; other bytes have to match
// exactly.
bool equal_nocase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // As unsigned char, bytes above 127 stay positive and compare the same whether plain char is
    // signed or not.
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
    // The two characters are equal at this point, so a zero means that both texts have ended
    // together.
    if (x == 0) return true;
  }
}
}  // namespace

// Gives -1 for a null or unknown name. Case is ignored, so "Enter" finds ENTER and returns 13.
int32_t KeyNameToCode(const char* name) {
  if (!name) return -1;
  // The scan runs in table order and stops at the first match, so order decides when a name occurs
  // twice. The row with the null name ends the loop and has to stay last.
  for (const N_KeyName* k = N_KeyNames; k->name; ++k)
    if (equal_nocase(k->name, name)) return k->code;
  return -1;
}

// ---------------------------------------------------------------- statics

S_Channel GPS_LastSoundRecord = {-1, 0};
// 256 entries of three bytes each, 768 bytes in all, cleared by NativesUnit_InitStatics.
uint8_t N_WorkPalette[256][3];
script::SC_AMX MainScript;

// Puts the unit's shared state back to its start values and installs the native table. It has to
// run before any script calls a native, because adapt looks up the recorded byte total in the
// installed table.
void NativesUnit_InitStatics() {
  GI_EnvVars.clear();
  GPS_LastSoundRecord = {-1, 0};
  // Created only if there is none, so an engine tree that already exists survives another call.
  if (!G_EngineRoot) G_EngineRoot = new G_Engine;
  // The player record's constructor: both names empty.
  L_Player* player = L_GetPlayerRecord();
  // Writing the terminator is enough to make the names read as empty; the other fields of the
  // record are left as they are.
  player->name_im[0] = '\0';
  player->name_dat[0] = '\0';
  // Gives the main script its stack: it starts at the base of the MainStack region and is
  // MAIN_STACK_SIZE long.
  MainScript.init("MainScript", script::ScriptSpace::get().base(script::Region::MainStack),
                  script::MAIN_STACK_SIZE);
  std::memset(N_WorkPalette, 0, sizeof N_WorkPalette);
  N_PrintClear();
  // Also clears the seeded flag, so the next N_SeedRandom takes effect again.
  N_ResetRandom();
  G1_ResetWorld();
  script::QC_SetNativeTable(N_NativeTable.data());
}

// The counterpart of NativesUnit_InitStatics: releases the call trace, the engine tree and the
// environment variables. The fixed-size buffers own no heap memory and need nothing here.
void NativesUnit_FreeStatics() {
  // Swapping with an empty temporary hands the old storage to it, and it is freed at the end of
  // the statement. clear() alone would keep the capacity allocated.
  std::vector<script::Qel_CallTraceEntry>().swap(MainScript.call_trace);
  G_DeleteEngineTree(G_EngineRoot);
  GI_EnvVars.clear();
}
