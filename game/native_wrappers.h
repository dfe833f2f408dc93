// The native wrappers, one per distinct native (aliases share one), grouped
// by the file that holds them. Each takes its parameters in the order and
// with the C++ type of its parameter-type text:
//   byte, tiny -> uint8_t   word -> uint16_t   int -> int16_t
//   dword -> uint32_t       long -> int32_t    float -> float
//   any name ending in '&' -> SPtr<record> (the script address of the record)
// The native table (natives.cpp) checks at compile time that every row's type
// text matches its wrapper's parameters, and its adapter decodes the packed
// parameter block into these arguments.
#pragma once

#include <cstdint>

#include "engine/maths.h"
#include "script/space.h"

// Script records that natives take by reference; their layouts belong to the
// units that own them.
struct G_Image;
// These forward declarations are enough for the prototypes below, which name the records only as
// the target type of a script pointer. A unit that reads a record's fields has to include the
// header that defines it.
struct G_FontStyle;
struct int_pair;
struct E_Entity;
struct E_EntityClass;
struct E_State;
struct L_Player;
struct G1_Graphic;
struct G1_Trail;
struct G1_TrailSeg;
struct G1_SpawnParticleInfo;
struct G1_MapCell;
struct AI_Location;
struct AIL_Filter;
struct ETSL_Params;

namespace nw {
using B = uint8_t;
using W = uint16_t;
using I = int16_t;
using D = uint32_t;
using L = int32_t;
using F = float;
// A parameter of this type takes four bytes in the block and reaches the wrapper by value, so
// writing through it changes script memory. The compile-time check gives every R<T> the same kind
// letter whatever T is, so a wrong T is not noticed there.
template <class T>
using R = script::SPtr<T>;
}  // namespace nw

// ---------------------------------------------------------------- natives_text.cpp
int32_t N_DD(nw::D value);
int32_t N_pri(nw::D value);
// A text declared as dword arrives as a bare 32-bit value. The adapter checks only the parameter
// block, not the place such a value points to, so any range check on it belongs in the wrapper.
int32_t N_prs(nw::D text);
int32_t N_prf(nw::F value);
// With no parameters, the adapter calls the wrapper directly and never looks at the block address
// or the recorded byte total.
int32_t N_cr();
int32_t N_iccr();
// Scripts reach this wrapper as both "strcpy_cr" and "strcpy", so a change affects both names. The
// block holds only the destination; whatever is copied must come from state outside the
// parameters.
int32_t N_strcpy_cr(nw::D dest);
int32_t N_strcat_cr(nw::D dest);
// The count is a signed 16-bit script int, so it can be at most 32767 and may arrive as zero or
// negative. In the six-byte block the array address is at offset 0 and n at offset 4.
int32_t N_sort_asc(nw::R<int_pair> array, nw::I n);
int32_t N_sort_desc(nw::R<int_pair> array, nw::I n);
// A script int is 16 bits wide, hence int16_t elements. R<int32_t> would get the same kind letter
// and still compile, but would step through the array at twice the right distance.
int32_t N_shuffle(nw::R<int16_t> array, nw::I n);
int32_t N_shift(nw::R<int16_t> array, nw::I n);
int32_t N_G_Print(nw::I x, nw::I y, nw::R<G_FontStyle> style);
int32_t N_G_InitFontStyle(nw::R<G_FontStyle> style);
int32_t N_G_DrawImage(nw::I x, nw::I y, nw::R<G_Image> image);
// Mixed widths are packed without gaps: x is at offset 0, y at 2, image at 4 and alpha at 8, nine
// bytes in all.
int32_t N_G_DrawImageA(nw::I x, nw::I y, nw::R<G_Image> image, nw::B alpha);
int32_t N_G_Draw2DImage(nw::I x, nw::I y, nw::D picture);
int32_t N_G_GetStringWidth(nw::R<G_FontStyle> style);
int32_t N_randomize();
// From here to N_atan2 the wrappers are registered as pure, so the machine may call them straight
// on its stack block. They must go on taking only scalars, touching no script memory and never
// failing.
int32_t N_rnd(nw::L n);
int32_t N_sin(nw::F x);
int32_t N_cos(nw::F x);
int32_t N_fabs(nw::F x);
int32_t N_abs(nw::L x);
int32_t N_sqrt(nw::F x);
// The order is y before x, as in the C library. Both are floats, so swapping them would pass the
// compile-time check and change the result unnoticed.
int32_t N_atan2(nw::F y, nw::F x);
int32_t N_GI_InitTextures(nw::D floor, nw::D outer_floor, nw::D shadow);
int32_t N_GI_InitLogo(nw::D model, nw::D texture);
int32_t N_GI_InitSounds(nw::D music, nw::D move_sample, nw::D select_sample);

// ---------------------------------------------------------------- natives_vector.cpp
int32_t N_vExtract(nw::R<Vector> v, nw::R<float> x, nw::R<float> y, nw::R<float> z);
int32_t N_vSet3f(nw::R<Vector> v, nw::F x, nw::F y, nw::F z);
int32_t N_vSetv(nw::R<Vector> d, nw::R<Vector> v);
int32_t N_vAdd(nw::R<Vector> a, nw::R<Vector> b);
int32_t N_vSub(nw::R<Vector> a, nw::R<Vector> b);
int32_t N_vdAdd(nw::R<Vector> d, nw::R<Vector> a, nw::R<Vector> b);
int32_t N_vdSub(nw::R<Vector> d, nw::R<Vector> a, nw::R<Vector> b);
int32_t N_vMulf(nw::R<Vector> v, nw::F k);
int32_t N_vdMulf(nw::R<Vector> d, nw::R<Vector> v, nw::F k);
int32_t N_vSProd(nw::R<Vector> a, nw::R<Vector> b);
int32_t N_vDProd(nw::R<Vector> a, nw::R<Vector> b);
int32_t N_vNorm(nw::R<Vector> v);
int32_t N_vdNorm(nw::R<Vector> d, nw::R<Vector> v);
int32_t N_vLen(nw::R<Vector> v);
int32_t N_vRClamp(nw::R<Vector> v, nw::F r);
// The longest block in the table: a four-byte matrix address and sixteen floats, 4 + 16 * 4 = 68
// bytes.
int32_t N_MSet16f(nw::R<Matrix> m, nw::F e0, nw::F e1, nw::F e2, nw::F e3, nw::F e4, nw::F e5,
                  nw::F e6, nw::F e7, nw::F e8, nw::F e9, nw::F e10, nw::F e11, nw::F e12,
                  nw::F e13, nw::F e14, nw::F e15);
int32_t N_MSetM(nw::R<Matrix> d, nw::R<Matrix> m);
int32_t N_MSetI(nw::R<Matrix> m);
int32_t N_MSetf(nw::R<Matrix> m, nw::F k);
// One wrapper behind three script names: MGetOffset, MGetGGOffset and MGGOffset.
int32_t N_MGetOffset(nw::R<Matrix> m, nw::R<G1_Graphic> g, nw::I node);
int32_t N_MAdd(nw::R<Matrix> a, nw::R<Matrix> b);
int32_t N_MdAdd(nw::R<Matrix> d, nw::R<Matrix> a, nw::R<Matrix> b);
int32_t N_MSub(nw::R<Matrix> a, nw::R<Matrix> b);
int32_t N_MdSub(nw::R<Matrix> d, nw::R<Matrix> a, nw::R<Matrix> b);
int32_t N_MMul(nw::R<Matrix> a, nw::R<Matrix> b);
// The adapter does not compare addresses, so a script can pass the same matrix as d and as an
// operand. A body that writes d before it has finished reading a and b has to allow for that.
int32_t N_MdMul(nw::R<Matrix> d, nw::R<Matrix> a, nw::R<Matrix> b);
int32_t N_MPreMul(nw::R<Matrix> a, nw::R<Matrix> b);
int32_t N_MdPreMul(nw::R<Matrix> d, nw::R<Matrix> a, nw::R<Matrix> b);
int32_t N_MMulf(nw::R<Matrix> m, nw::F k);
int32_t N_MdMulf(nw::R<Matrix> d, nw::R<Matrix> m, nw::F k);
int32_t N_MMulTransv(nw::R<Matrix> m, nw::R<Vector> t);
int32_t N_MdMulTransv(nw::R<Matrix> d, nw::R<Matrix> m, nw::R<Vector> t);
int32_t N_MMulTrans3f(nw::R<Matrix> m, nw::F x, nw::F y, nw::F z);
int32_t N_MdMulTrans3f(nw::R<Matrix> d, nw::R<Matrix> m, nw::F x, nw::F y, nw::F z);
int32_t N_vMulByOffset(nw::R<Vector> v, nw::R<G1_Graphic> g, nw::I node);
int32_t N_vdMulByOffset(nw::R<Vector> d, nw::R<Vector> v, nw::R<G1_Graphic> g, nw::I node);
int32_t N_vuMulByOffset(nw::R<Vector> v, nw::R<G1_Graphic> g, nw::I node);
int32_t N_vduMulByOffset(nw::R<Vector> d, nw::R<Vector> v, nw::R<G1_Graphic> g, nw::I node);
int32_t N_vMulM(nw::R<Vector> v, nw::R<Matrix> m);
int32_t N_vdMulM(nw::R<Vector> d, nw::R<Vector> v, nw::R<Matrix> m);
int32_t N_vdRaysCrossing(nw::R<Vector> d, nw::R<Vector> p1, nw::R<Vector> dir1, nw::R<Vector> p2,
                         nw::R<Vector> dir2);

// ---------------------------------------------------------------- natives_entity.cpp
int32_t N_DefState_m(nw::D state, nw::D next, nw::I ticks, nw::D enter, nw::D stay, nw::D leave,
                     nw::I frame);
// The row's type text says "tiny" for row and column; it has the same kind and width as "byte", so
// both arrive as unsigned uint8_t.
int32_t N_DefStateEx_m(nw::D state, nw::D model, nw::D texture, nw::B row, nw::B column);
// The 16-bit ticks at offset 8 puts enter at offset 10, which is not a multiple of four. Fields
// therefore have to be copied out of the block, not read through a typed pointer.
int32_t N_DefState_s(nw::D state, nw::D next, nw::I ticks, nw::D enter, nw::D stay, nw::D leave,
                     nw::B row, nw::B column, nw::I alpha, nw::I s5);
int32_t N_DefStateEx_s(nw::D state, nw::D texture, nw::I s1, nw::I s2, nw::I s3, nw::I s4,
                       nw::I s5);
int32_t N_DefState_b(nw::D state, nw::D next, nw::I ticks, nw::D enter, nw::D stay, nw::D leave,
                     nw::B red, nw::B green, nw::B blue);
int32_t N_SetStateExtras(nw::D state, nw::W w, nw::L l);
int32_t N_DefClass(nw::D cls, nw::W flags, nw::I half_x, nw::I half_y, nw::I height,
                   nw::D initial_state, nw::D init_func, nw::D exist_func, nw::D remove_func);
// The row spells the first parameter "dword&", so textures is the address of 32-bit values, while
// both counts are 16-bit ints.
int32_t N_MI_InitWorld(nw::R<uint32_t> textures, nw::I count, nw::I texture_count);
int32_t N_MI_InitWorldSimple();
int32_t N_MI_AddDecoration(nw::D texture, nw::L x, nw::L y, nw::I angle, nw::I c1, nw::I c2,
                           nw::I c3, nw::F half_x, nw::F half_y);
int32_t N_GPE_CreateEntity(nw::D variable);
int32_t N_GPE_CreateAvatarEntity(nw::D variable, nw::R<L_Player> player);
int32_t N_GPE_RemoveEntity(nw::R<E_Entity> e);
int32_t N_GPE_LocateEntity(nw::R<E_Entity> e, nw::F x, nw::F y, nw::F z);
int32_t N_GPE_AttachEntityTo(nw::R<E_Entity> child, nw::R<E_Entity> parent, nw::I node);
int32_t N_GPE_InitEntityClass(nw::R<E_Entity> e, nw::R<E_EntityClass> cls);
int32_t N_GPE_SetNextState(nw::R<E_Entity> e, nw::R<E_State> s);
int32_t N_GPE_SetNextStateI(nw::R<E_Entity> e, nw::R<E_State> s);
int32_t N_GPE_ChangeState(nw::R<E_Entity> e, nw::R<E_State> s);
int32_t N_GPE_GetTrail(nw::R<E_Entity> e, nw::D variable);
int32_t N_GPE_ReleaseTrail(nw::R<E_Entity> e);
int32_t N_GPE_GetAndInitTrail(nw::R<E_Entity> e, nw::D variable);
int32_t N_GPT_AddTrailSeg(nw::R<G1_Trail> trail, nw::R<G1_TrailSeg> seg);
int32_t N_GPP_SpawnParticles(nw::R<G1_SpawnParticleInfo> info, nw::I min, nw::I max);
int32_t N_GPB_SpawnBlood(nw::F x, nw::F y, nw::B b1, nw::B b2, nw::B b3, nw::B b4);
int32_t N_GPE_CheckControls(nw::R<E_Entity> e, nw::W mask);
int32_t N_GPE_CheckXControls(nw::R<E_Entity> e, nw::W mask);

// ---------------------------------------------------------------- natives_world.cpp
int32_t N_GPE_IsQuiteFree(nw::R<E_Entity> e);
int32_t N_GPE_GetRightShelterCoord(nw::R<E_Entity> e, nw::R<int16_t> col, nw::R<int16_t> row);
int32_t N_GPE_GetLeftShelterCoord(nw::R<E_Entity> e, nw::R<int16_t> col, nw::R<int16_t> row);
int32_t N_GM_GetMapCell(nw::D variable, nw::I col, nw::I row);
int32_t N_GM_IsMapCellFree(nw::I col, nw::I row);
int32_t N_GM_GetFreeRndMapCell(nw::D variable);
int32_t N_GM_GetFreeRndMapCellOdd(nw::D variable);
int32_t N_GM_GetFreeRndMapCell2(nw::D variable, nw::W mask1, nw::W mask2);
int32_t N_GM_GetMapCellCoord(nw::R<G1_MapCell> cell, nw::R<int16_t> col, nw::R<int16_t> row);
int32_t N_L_GetPlayer(nw::I i);
int32_t N_L_LocalPlayer();
int32_t N_CT_ResetCollisionList();
// Six script names lead here, among them CT_DoTest and CT_GetList. The block is 4 + 3 * 4 + 3 * 2
// + 3 * 2 = 28 bytes.
int32_t N_CT_DoCollisionTest(nw::R<E_Entity> e, nw::F dx, nw::F dy, nw::F dz, nw::W w1, nw::W w2,
                             nw::W w3, nw::I i1, nw::I i2, nw::I i3);
// Takes the parameters of N_CT_DoCollisionTest in the same order, then three more ints, which
// makes the block 34 bytes.
int32_t N_CT_DoCollisionTestEx(nw::R<E_Entity> e, nw::F dx, nw::F dy, nw::F dz, nw::W w1,
                               nw::W w2, nw::W w3, nw::I i1, nw::I i2, nw::I i3, nw::I e1,
                               nw::I e2, nw::I e3);
int32_t N_CT_DoCollisionTestR(nw::R<E_Entity> e, nw::F radius, nw::W w1, nw::W w2, nw::W w3);
// The one wrapper whose row turns off the comparison with the recorded byte total at each call.
// Its eight floats, 32 bytes, are still matched with the type text at compile time.
int32_t N_CT_GetLineBoxColl(nw::F ax, nw::F ay, nw::F dx, nw::F dy, nw::F cx, nw::F cy, nw::F hx,
                            nw::F hy);
int32_t N_CT_PickFirst(nw::D variable);
int32_t N_CT_PickNext(nw::D variable);
int32_t N_CT_MoreInList(nw::D variable);

// ---------------------------------------------------------------- natives_ai.cpp
int32_t N_GPE_GetLocation(nw::R<E_Entity> e, nw::I slot, nw::D variable);
int32_t N_GPE_RemoveLocation(nw::R<E_Entity> e, nw::I slot);
int32_t N_AIL_GetLocations(nw::R<E_Entity> e, nw::F x, nw::F y);
int32_t N_AIL_GetLocationsByCode(nw::I code);
// Six script names share this wrapper, from AIL_Loc to AIL_GetLocationFromList, so a changed
// signature means changing six rows.
int32_t N_AIL_Loc(nw::D variable, nw::I i);
int32_t N_AIL_FindClosestLoc(nw::F x, nw::F y, nw::D list, nw::I count);
int32_t N_GPE_LockLocation(nw::R<AI_Location> loc, nw::R<E_Entity> e);
int32_t N_GPE_LockLocationC(nw::R<AI_Location> loc, nw::R<E_Entity> e, nw::F priority);
int32_t N_AIL_UnlockLocation(nw::R<E_Entity> e);
int32_t N_AIL_GetSumFromLocs(nw::F x, nw::F y, nw::F weight, nw::R<Vector> position,
                             nw::R<AIL_Filter> filter, nw::D variable, nw::R<float> value);
int32_t N_AIL_TestShotLine(nw::R<ETSL_Params> params);

// ---------------------------------------------------------------- natives_sound.cpp
int32_t N_GPS_PlayMP3(nw::D stream);
int32_t N_GPS_PlaySound(nw::D sample);
int32_t N_GPS_PlaySoundAtEntity(nw::R<E_Entity> e, nw::D sample, nw::I slot);
int32_t N_GPS_StopSoundAtEntity(nw::R<E_Entity> e, nw::I slot);
int32_t N_GPS_PlaySoundAt(nw::D sample, nw::F x, nw::F y);
int32_t N_GPS_PlaySoundAmbient(nw::D sample);
int32_t N_GPS_SetLastSoundVolume(nw::I v);

// ---------------------------------------------------------------- natives_front.cpp
int32_t N_G_GetViewCenter(nw::R<Vector> v);
int32_t N_G_SetViewCenter(nw::F x, nw::F y);
int32_t N_G_GetViewScale();
int32_t N_G_SetViewScale(nw::F s);
int32_t N_GP_ScreenShake(nw::I v);
int32_t N_L_SetGameState(nw::I mode, nw::I delay);
int32_t N_M_InitMenu(nw::I n);
int32_t N_M_ResetMenu(nw::I n);
// The variable is typed as a signed script int, while the menu entry keeps its plain 32-bit
// address and treats the variable as 16 bits.
int32_t N_M_AddSwitch(nw::D text, nw::R<int16_t> variable);
// The value is signed here but uint16_t in M_MenuKey, so a script's -1 becomes 65535 when
// converted to that type.
int32_t N_M_AddCase(nw::D text, nw::I value);
int32_t N_M_AddCaseDefault(nw::D text, nw::I value);
int32_t N_M_EnableOn(nw::R<int16_t> variable, nw::I value);
int32_t N_M_AddBlankLine();
int32_t N_HS_SetNominationName(nw::I i, nw::D name1, nw::D name2);
int32_t N_HS_GetNominationNameS(nw::I i);
int32_t N_HS_GetNominationNameP(nw::I i);
int32_t N_HS_GetEntry(nw::I nomination, nw::I entry);
// Takes the nomination and position as 32-bit longs, unlike N_HS_GetEntry, which takes 16-bit
// ints. The two blocks differ in size, 16 bytes against 4.
int32_t N_HS_Insert(nw::L nomination, nw::L position, nw::L score, nw::R<uint8_t> score_text);
int32_t N_GI_AddCutScreen(nw::D text, nw::D picture_a, nw::D alt_a, nw::D picture_b,
                          nw::D alt_b, nw::L slide, nw::D music);
int32_t N_CS_SetCutScreen(nw::I index, nw::I alternative);
int32_t N_GI_SetEnvVar(nw::D name, nw::I value);
// The default has the same 16-bit signed type as the values in GI_EnvVars, so nothing is narrowed
// between them.
int32_t N_GI_GetEnvVar(nw::D name, nw::I default_value);
