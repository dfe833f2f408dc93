// The class, state, world set-up, entity, control and attachment natives,
// run through small Qel programs on the machine.
// Packed fields go into a comparison as copies (a unary +), never bound to a reference.
#include <gtest/gtest.h>
#include "../common/native_check.h"

#include <cstring>
#include <string>

#include "../script/qel_helpers.h"
#include "common/world_fixture.h"
#include "engine/maths.h"
#include "game/entities.h"
#include "game/entity_tables.h"
#include "game/natives.h"
#include "game/resource_sets.h"
#include "game/players.h"
#include "game/world.h"
#include "script/space.h"

using namespace script;

namespace {

// The structs repeat the engine's packed records, so align 1 must stay and a field's size or order
// can't change on one side alone. Each callback appends its own digit to log, which makes the
// order of calls readable: 41 is init_a (4) followed by a_enter (1). The small wrapper functions
// take handles as plain longs, so a test can pass addresses that name no record and see the native
// refuse them.
const char* const kProgram = R"(
align 1;
struct Vector { float x, y, z; }
struct Matrix { float m[16]; }
struct E_State {
  E_State &next; byte kind; word extra_word; dword extra_long; int duration; dword model;
  word model_frame; dword texture; byte frame_row, frame_col;
  word sprite_w, sprite_h, sprite_dx, sprite_dy, sprite_dz; word alpha; byte red, green, blue;
  long EnterFunc, LeaveFunc, StayFunc;
}
struct E_EntityClass {
  word flags; int half_x, half_y, height; E_State &initial_state; long InitFunc, ExistFunc, RemoveFunc;
}
struct G1_Graphic {
  dword self; float x, y, z; tiny kind; dword age; dword texture; tiny frame_row, frame_col;
  G1_Graphic &parent; tiny parent_point; dword model; int model_frame; float angle; tiny pivot;
  byte full_bright; dword group_mask; int sprite_h, sprite_w, sprite_dx, sprite_dy, sprite_dz;
  byte alpha, red, green, blue;
}
struct S_Channel { long channel, level; }
struct E_Entity {
  byte alive; dword age; dword self; E_Entity &cell_prev, &cell_next; E_EntityClass &eclass;
  G1_Graphic &graphic; dword trail; S_Channel sounds[6]; E_State &state, &next_state;
  E_Entity &parent, &ref; int steps_left; Vector pos, step_motion, drift; float damping;
  word flags, controls, extra_controls, flags2;
}
struct L_Player { byte reserved[6]; E_Entity &avatar; }

const {
  CL_A = <class>"A",
  CL_B = <class>"B",
  CL_C = <class>"C",
  ST_A = <state>"a",
  ST_B = <state>"b",
  ST_S = <state>"s",
  ST_L = <state>"l";
}

vars {
  dword e, c, d;  // entity handles: the natives write them through their addresses
  long log;
  Vector v, w;
  Matrix m;
  dword textures[2];
}

func a_enter(E_Entity &x; E_State &s) { log := log * 10 + 1; }
func b_enter(E_Entity &x; E_State &s) { log := log * 10 + 2; }
func a_leave(E_Entity &x; E_State &s) { log := log * 10 + 3; }
func init_a(E_Entity &x) { log := log * 10 + 4; }
func remove_a(E_Entity &x) { log := log * 10 + 5; }

func define() {
  DefState_m(ST_A, ST_B, 10, <func>"a_enter", -1, <func>"a_leave", 3);
  DefStateEx_m(ST_A, 77, 88, 1, 2);
  DefState_m(ST_B, 0, -1, <func>"b_enter", -1, -1, 4);
  DefState_s(ST_S, ST_A, 5, -1, -1, -1, 1, 2, 200, 9);
  DefStateEx_s(ST_S, 66, 11, 12, 13, 14, 15);
  DefState_b(ST_L, ST_L, 2, -1, -1, -1, 10, 20, 30);
  SetStateExtras(ST_L, $BEEF, -5);
  DefClass(CL_A, $0302, 5, 6, 7, ST_A, <func>"init_a", -1, <func>"remove_a");
  DefEntityClass(CL_B, 0, 1, 1, 1, 0, -1, -1, -1);
}

func make() {
  GPE_CreateEntity(&e);
  GPE_LocateEntity(E_Entity&(e), 100.0, 200.0, 0.0);
  GPE_InitEntityClass(E_Entity&(e), E_EntityClass&(CL_A));
  GPE_CreateEntity(&c);
  GPE_InitEntityAsClass(E_Entity&(c), E_EntityClass&(CL_B));
  GPE_AttachEntityTo(E_Entity&(c), E_Entity&(e), 3);
}

func create_into_d() { GPE_CreateEntity(&d); }
func avatar(long p) { GPE_CreateAvatarEntity(&d, L_Player&(p)); }
func attach(long child; long parent; int node) { GPE_AttachEntityTo(E_Entity&(child), E_Entity&(parent), node); }
func locate(long x) { GPE_LocateEntity(E_Entity&(x), 1.0, 2.0, 3.0); }
func change(long x; long s) { GPE_ChangeState(E_Entity&(x), E_State&(s)); }
func change_i(long x; long s) { GPE_ChangeStateI(E_Entity&(x), E_State&(s)); }
func next(long x; long s) { GPE_SetNextState(E_Entity&(x), E_State&(s)); }
func next_i(long x; long s) { GPE_SetNextStateI(E_Entity&(x), E_State&(s)); }
func remove(long x) { GPE_RemoveEntity(E_Entity&(x)); }
func init_class(long x; long k) { GPE_InitEntityClass(E_Entity&(x), E_EntityClass&(k)); }
func def_state(long s) { DefState_m(s, 0, 1, -1, -1, -1, 0); }
func def_class(long k) { DefClass(k, 0, 1, 1, 1, 0, -1, -1, -1); }
func controls(long x; word mask) { return GPE_CheckControls(E_Entity&(x), mask); }
func xcontrols(long x; word mask) { return GPE_CheckXControlFlags(E_Entity&(x), mask); }
func init_world() { MI_InitWorld(textures, 0, 0); }
func init_world_simple() { MI_InitWorldSimple; }
func offset(long g; int node) { return MGetOffset(m, G1_Graphic&(g), node); }
func mul(long g; int node) { vSet3f(v, 1.0, 0.0, 0.0); vMulByOffset(v, G1_Graphic&(g), node); }
func dmul(long g; int node) { vSet3f(v, 1.0, 0.0, 0.0); vdMulByOffset(w, v, G1_Graphic&(g), node); }
func umul(long g; int node) { vSet3f(v, 1.0, 0.0, 0.0); vuMulByOffset(v, G1_Graphic&(g), node); }
func dumul(long g; int node) { vSet3f(v, 1.0, 0.0, 0.0); vduMulByOffset(w, v, G1_Graphic&(g), node); }
func init_c(E_Entity &x) { DefClass(CL_C, 0, 1, 1, 1, ST_B, -1, -1, -1); }
func init_c_bad(E_Entity &x) { DefClass(CL_C, 0, 1, 1, 1, 12345, -1, -1, -1); }
func class_c(long init) { DefClass(CL_C, 0, 1, 1, 1, ST_A, init, -1, -1); }
func gg(long g; int node) { MGetGGOffset(m, G1_Graphic&(g), node); MGGOffset(m, G1_Graphic&(g), node); }
)";

// Looks a native up by its exact, case-sensitive name. An unknown name marks the test as failed
// but doesn't stop it; the 0 only keeps the caller's table index valid.
int index_of(const char* name) {
  for (int i = 0; i < N_NATIVE_COUNT; ++i)
    if (std::strcmp(N_NativeTable[i].name, name) == 0) return i;
  ADD_FAILURE() << "no native " << name;
  return 0;
}

class EntityNativesTest : public ::testing::Test {
 protected:
  // The compile comes after the install and the world, because the program text calls natives by
  // name and refers to classes and states through literals. Then define runs as a script, so every
  // test starts with the same classes and states. The limit of eight entities is what the creation
  // test later exhausts. A fatal failure here skips the test body, while TearDown still runs.
  void SetUp() override {
    NativesUnit_InitStatics();
    RS_ResetState();
    RS_Install();
    world_test::BuildWorld({.graphics = 16, .entities = 8});
    qeltest::Compiled c = qeltest::compile_text(kProgram);
    ASSERT_TRUE(c.ok) << c.error << " at line " << c.line;
    MainScript.min_code = qeltest::code_base();
    MainScript.max_code = qeltest::code_base() + uint32_t(code_size) + 4;
    ASSERT_EQ(run("define"), "");
  }
  void TearDown() override {
    QC_SetResourceSetTable(nullptr);
    QC_SetNativeTable(nullptr);
    QC_Reset();
    NativesUnit_FreeStatics();
  }
  // Runs a script function; the thrown text, or "" when it returned.
  template <class... A>
  std::string run(const char* func, A... args) {
    int32_t f = QC_FindFunction(func);
    EXPECT_GE(f, 0) << func;
    try {
      // Every argument travels as one 32-bit word, so a negative number arrives in two's
      // complement. When the script throws, the assignment doesn't happen and result keeps the
      // value of an earlier run.
      result = MainScript.execute(f, uint32_t(args)...);
    } catch (const char* t) {
      return t;
    }
    return "";
  }
  // For a variable, the value in the id table is its address in script space, not its content;
  // reading the content takes a further load, as in handle_var and log.
  uint32_t global(const char* name) {
    int32_t id = QC_FindId("", name);
    EXPECT_GE(id, 0) << name;
    return uint32_t(id_table[id].value);
  }
  uint32_t handle_var(const char* name) { return ScriptSpace::get().load<uint32_t>(global(name)); }
  E_Entity* entity_var(const char* name) { return E_FindEntity(handle_var(name)); }
  int32_t log() { return ScriptSpace::get().load<int32_t>(global("log")); }
  void clear_log() { ScriptSpace::get().store<int32_t>(global("log"), 0); }
  static uint32_t addr(const void* p) { return ScriptSpace::get().addr_of(p); }
  // The request texts are upper-cased into the names.
  E_State* state(const char* n) { return E_GetStateByName(upper(n).c_str()); }
  E_EntityClass* cls(const char* n) { return E_GetClassByName(upper(n).c_str()); }
  static std::string upper(std::string s) {
    for (char& ch : s) ch = ch >= 'a' && ch <= 'z' ? char(ch - 32) : ch;
    return s;
  }

  // Return value of the last script function that ran to its end.
  int32_t result = 0;
};

// Checks the records that define left behind, field by field. The suffix of the defining native
// sets the kind: 1 for _s, 2 for _m and 3 for _b.
TEST_F(EntityNativesTest, ClassesAndStatesAreDefined) {
  const E_State* a = state("a");
  EXPECT_EQ(+a->next.addr, addr(state("b")));
  EXPECT_EQ(+a->kind, 2);
  EXPECT_EQ(+a->duration, 10);
  // The native takes enter, stay, leave, while the record stores enter, leave, stay. The -1 for no
  // function stands between two real ones in the call, so a mix-up of the order would show here.
  EXPECT_EQ(+a->EnterFunc, QC_FindFunction("a_enter"));
  EXPECT_EQ(+a->StayFunc, -1);
  EXPECT_EQ(+a->LeaveFunc, QC_FindFunction("a_leave"));
  EXPECT_EQ(+a->model, 77u);  // DefStateEx_m after DefState_m
  EXPECT_EQ(+a->texture, 88u);
  EXPECT_EQ(+a->model_frame, 3);
  EXPECT_EQ(+a->frame_row, 1);
  EXPECT_EQ(+a->frame_col, 2);
  const E_State* b = state("b");
  // Only DefState_m ran for b, so the fields that DefStateEx_m would fill hold the values meaning
  // "keep the graphic's own": 0 for the model, 0xFF for the frame row.
  EXPECT_EQ(+b->model, 0u);  // left to the graphic
  EXPECT_EQ(+b->frame_row, 0xFF);
  EXPECT_EQ(+b->duration, -1);

  const E_State* s = state("s");
  EXPECT_EQ(+s->kind, 1);
  EXPECT_EQ(+s->texture, 66u);
  EXPECT_EQ(+s->alpha, 200);
  EXPECT_EQ(+s->sprite_w, 11);
  EXPECT_EQ(+s->sprite_h, 12);
  EXPECT_EQ(+s->sprite_dx, 13);
  EXPECT_EQ(+s->sprite_dy, 14);
  EXPECT_EQ(+s->sprite_dz, 15);
  EXPECT_EQ(+s->frame_col, 2);

  const E_State* l = state("l");
  EXPECT_EQ(+l->kind, 3);
  EXPECT_EQ(+l->red, 10);
  EXPECT_EQ(+l->green, 20);
  EXPECT_EQ(+l->blue, 30);
  EXPECT_EQ(+l->extra_word, 0xBEEF);
  EXPECT_EQ(+l->extra_long, uint32_t(-5));

  const E_EntityClass* k = cls("A");
  EXPECT_EQ(+k->flags, 0x0302);
  EXPECT_EQ(+k->half_x, 5);
  EXPECT_EQ(+k->half_y, 6);
  EXPECT_EQ(+k->height, 7);
  EXPECT_EQ(+k->initial_state.addr, addr(a));
  EXPECT_EQ(+k->InitFunc, QC_FindFunction("init_a"));
  EXPECT_EQ(+k->ExistFunc, -1);
  EXPECT_EQ(+k->RemoveFunc, QC_FindFunction("remove_a"));

  // A definition on something that is no state or class record.
  EXPECT_EQ(run("def_state", addr(a) + 1), "DefState_m: bad handle");
  EXPECT_EQ(run("def_state", 0), "DefState_m: bad handle");
  // A class record takes 24 bytes (2 + 3 * 2 + 4 + 3 * 4), so this address lies a whole number of
  // records after k. It is refused for being outside the table, not for pointing into the middle
  // of a record.
  EXPECT_EQ(run("def_class", addr(k) + 24 * 200), "DefClass: bad handle");
}

// In make, e is placed before it gets its class, and c is attached without ever being placed. That
// gives one entity filed in a cell and one that only follows its parent.
TEST_F(EntityNativesTest, EntitiesAreCreatedPlacedAttachedAndClassed) {
  ASSERT_EQ(run("make"), "");
  E_Entity* e = entity_var("e");
  E_Entity* c = entity_var("c");
  ASSERT_NE(e, nullptr);
  ASSERT_NE(c, nullptr);
  // init_a, then a's enter function.
  EXPECT_EQ(log(), 41);
  EXPECT_EQ(+e->eclass.addr, addr(cls("A")));
  EXPECT_EQ(+e->state.addr, addr(state("a")));
  EXPECT_EQ(+e->steps_left, 10);
  // Class flags 0x0302 with bits 0 and 8 the entity's own (bit 0 set by the placing).
  EXPECT_EQ(+e->flags, 0x0203);
  G1_Graphic* g = world_test::GraphicOf(e);
  EXPECT_EQ(+g->kind, 2);
  EXPECT_EQ(+g->model, 77u);
  EXPECT_EQ(+g->texture, 88u);
  EXPECT_EQ(+g->model_frame, 3);
  EXPECT_EQ(+g->x, 100.0f);
  // With cells 84 units wide, x 100 falls into column 1 and y 200 into row 2.
  EXPECT_EQ(E_FiledCell(e).col, 1);
  EXPECT_EQ(E_FiledCell(e).row, 2);

  // c hangs on point 3 of e's graphic, at e's position, in no list.
  G1_Graphic* cg = world_test::GraphicOf(c);
  EXPECT_EQ(+c->parent.addr, E_HandleOf(e));
  EXPECT_EQ(+cg->parent.addr, +e->graphic.addr);
  EXPECT_EQ(+cg->parent_point, 3);
  EXPECT_EQ(+cg->y, 200.0f);
  EXPECT_EQ(E_FiledCell(c).col, -1);
  EXPECT_EQ(world_test::CheckCellLists(), "");

  // Attachment points outside -1..7 are none.
  for (int16_t node : {int16_t(8), int16_t(-2), int16_t(300)}) {
    // The script's int has 16 bits, so the node goes through uint16_t first: -2 is passed as
    // 0xFFFE. Attaching c again to the parent it already has is no loop and is accepted.
    ASSERT_EQ(run("attach", E_HandleOf(c), E_HandleOf(e), uint32_t(uint16_t(node))), "");
    EXPECT_EQ(+cg->parent_point, -1) << node;
  }
  // Loops are refused: onto itself, onto a descendant.
  EXPECT_EQ(run("attach", E_HandleOf(e), E_HandleOf(e), 0), "GPE_AttachEntityTo: attachment loop");
  EXPECT_EQ(run("attach", E_HandleOf(e), E_HandleOf(c), 0), "GPE_AttachEntityTo: attachment loop");
  // A refused attachment must leave the parent as it was, here none.
  EXPECT_EQ(+e->parent.addr, 0u);

  // Locating frees it again and clears its graphic's parent.
  ASSERT_EQ(run("locate", E_HandleOf(c)), "");
  EXPECT_EQ(+c->parent.addr, 0u);
  EXPECT_EQ(+cg->parent.addr, 0u);
  EXPECT_EQ(+c->pos.z, 3.0f);
  EXPECT_EQ(E_FiledCell(c).col, 0);
  EXPECT_EQ(world_test::CheckCellLists(), "");
}

// e starts in state a with its leave function set, so a change has something to run on both sides.
// The order of the steps matters: the null state set halfway is what later leaves the class's init
// with no state to leave.
TEST_F(EntityNativesTest, StatesChangeNowOrNext) {
  ASSERT_EQ(run("make"), "");
  E_Entity* e = entity_var("e");
  const uint32_t he = E_HandleOf(e);
  clear_log();
  ASSERT_EQ(run("change", he, addr(state("b"))), "");
  EXPECT_EQ(log(), 32);  // a's leave, b's enter
  EXPECT_EQ(+e->state.addr, addr(state("b")));
  EXPECT_EQ(+world_test::GraphicOf(e)->model_frame, 4);
  EXPECT_EQ(+world_test::GraphicOf(e)->model, 77u);  // b leaves the model alone

  e->steps_left = 9;
  ASSERT_EQ(run("next", he, addr(state("s"))), "");
  EXPECT_EQ(+e->next_state.addr, addr(state("s")));
  // GPE_SetNextState only stores the state and lets the current one run out its 9 steps.
  // GPE_SetNextStateI also sets the steps left to 0, which ends the current state early.
  EXPECT_EQ(+e->steps_left, 9);
  ASSERT_EQ(run("next_i", he, addr(state("a"))), "");
  EXPECT_EQ(+e->next_state.addr, addr(state("a")));
  EXPECT_EQ(+e->steps_left, 0);
  // A null state stops the entity; change_i is the same native.
  ASSERT_EQ(run("change_i", he, 0), "");
  EXPECT_EQ(+e->state.addr, 0u);

  // Handles that name nothing.
  EXPECT_EQ(run("change", he, addr(state("a")) + 2), "GPE_ChangeState: bad handle");
  EXPECT_EQ(run("change_i", he, 0x12345678), "GPE_ChangeStateI: bad handle");
  EXPECT_EQ(run("next", he + 1, 0), "GPE_SetNextState: bad handle");
  EXPECT_EQ(run("next_i", 0, 0), "GPE_SetNextStateI: bad handle");
  EXPECT_EQ(run("init_class", he, addr(state("a"))), "GPE_InitEntityClass: bad handle");
  EXPECT_EQ(run("locate", world_test::GraphicOf(e)->self + 12), "GPE_LocateEntity: bad handle");
  EXPECT_EQ(run("remove", 0), "GPE_RemoveEntity: bad handle");
  EXPECT_EQ(run("controls", 4, 1), "GPE_CheckControls: bad handle");
  // The initial state is the one the class holds after its init function ran;
  // one the init function made bad is refused under this native's name.
  ASSERT_EQ(run("class_c", QC_FindFunction("init_c")), "");
  clear_log();
  ASSERT_EQ(run("init_class", he, addr(cls("C"))), "");
  EXPECT_EQ(+e->state.addr, addr(state("b")));
  EXPECT_EQ(log(), 2);  // b's enter; the entity had no state to leave
  ASSERT_EQ(run("class_c", QC_FindFunction("init_c_bad")), "");
  // The text names GPE_InitEntityClass, so DefClass stored the value 12345 without an error and
  // the check came only when the state was about to be entered.
  EXPECT_EQ(run("init_class", he, addr(cls("C"))), "GPE_InitEntityClass: bad handle");
  // A class whose initial state names no state is refused before anything changes.
  cls("B")->initial_state.addr = 0x00400001;
  uint32_t before = e->eclass.addr;
  EXPECT_EQ(run("init_class", he, addr(cls("B"))), "GPE_InitEntityClass: bad handle");
  EXPECT_EQ(+e->eclass.addr, before);
}

// Removal has to give records back to the pool, and the last part relies on that: all eight
// creations succeed only if e, c and the avatar were returned and the refused avatar call kept no
// record.
TEST_F(EntityNativesTest, RemovalCreationLimitsAndAvatar) {
  ASSERT_EQ(run("make"), "");
  E_Entity* e = entity_var("e");
  clear_log();
  ASSERT_EQ(run("remove", E_HandleOf(e)), "");
  EXPECT_EQ(log(), 5);  // remove_a once: no leave function runs, the child's class has none
  // An empty used list shows that c, attached to e, was removed along with it.
  EXPECT_EQ(+E_EntityPool.used_head, 0u);
  // Removing it again does no harm; a handle that is no entity record is refused.
  ASSERT_EQ(run("remove", E_HandleOf(e)), "");
  EXPECT_EQ(log(), 5);
  EXPECT_EQ(+E_EntityPool.used_head, 0u);
  EXPECT_EQ(run("remove", E_HandleOf(e) + 1), "GPE_RemoveEntity: bad handle");

  // The avatar: created into the variable and the player record, cleared on removal.
  L_Player* player = L_GetPlayerRecord();
  ASSERT_EQ(run("avatar", addr(player)), "");
  EXPECT_EQ(+player->avatar, handle_var("d"));
  EXPECT_NE(+player->avatar, 0u);
  EXPECT_EQ(run("avatar", addr(player) + 1), "GPE_CreateAvatarEntity: bad handle");
  ASSERT_EQ(run("remove", player->avatar), "");
  EXPECT_EQ(+player->avatar, 0u);

  // Eight entity records: the ninth creation leaves the variable 0 and throws.
  for (int i = 0; i < 8; ++i) ASSERT_EQ(run("create_into_d"), "");
  EXPECT_NE(handle_var("d"), 0u);
  // The variable held a valid handle just before, so the 0 read afterwards was written by the
  // failing call. A script can't go on using the previous entity by mistake.
  EXPECT_EQ(run("create_into_d"), "E_AddEntity: no more free entities");
  EXPECT_EQ(handle_var("d"), 0u);
}

TEST_F(EntityNativesTest, ControlsAndWorldSetUp) {
  ASSERT_EQ(run("make"), "");
  E_Entity* e = entity_var("e");
  const uint32_t he = E_HandleOf(e);
  e->controls = 0x0305;
  ASSERT_EQ(run("controls", he, 0x0101), "");
  // The low byte holds keys that are down, the high byte presses that are reported once. 0x0305 &
  // 0x0101 gives 0x0101, then the tested bit 8 is cleared and 0x0205 remains. Bit 9 was not in the
  // mask and stays.
  EXPECT_EQ(result, 0x0101);
  EXPECT_EQ(+e->controls, 0x0205);
  ASSERT_EQ(run("controls", he, 0x0101), "");
  EXPECT_EQ(result, 0x0001);  // pressed once, held still
  e->extra_controls = 0xFF80;
  ASSERT_EQ(run("xcontrols", he, 0x8080), "");
  // The word comes back without sign extension, otherwise bit 15 would make the result negative.
  // Only that bit is used up: 0xFF80 becomes 0x7F80.
  EXPECT_EQ(result, 0x8080);
  EXPECT_EQ(+e->extra_controls, 0x7F80);

  // Puts a value other than the reset one into each part of the world that is checked below, so
  // that a reset which skips one of them is noticed.
  L_GetPlayerRecord()->avatar = he;
  G1_SetViewCenter(500, 500);
  G1_World.view.shake = 12;
  G1_GetMapCell(1, 1)->flags = 3;
  G1_DecorationPool.Get();
  GPS_LastSound = &GPS_LastSoundRecord;
  GPS_LastSoundBase = 255;
  ASSERT_EQ(run("init_world"), "");
  EXPECT_EQ(+E_EntityPool.used_head, 0u);
  EXPECT_EQ(+G1_GraphicPool.used_head, 0u);
  EXPECT_EQ(+G1_DecorationPool.used_head, 0u);
  EXPECT_EQ(+L_GetPlayerRecord()->avatar, 0u);
  EXPECT_EQ(+G1_World.view.centre_x, 0.0f);
  // The left edge of the view follows from the centre: 0 - 512.
  EXPECT_EQ(+G1_World.view.left, -512.0f);
  EXPECT_EQ(+G1_World.view.shake, 0);
  EXPECT_EQ(+G1_GetMapCell(1, 1)->flags, 0);
  EXPECT_EQ(GPS_LastSound, nullptr);  // the last sound is forgotten
  EXPECT_EQ(world_test::CheckCellLists(), "");
  // Fills the pools again, as the simple variant would otherwise have nothing to clear. That this
  // works at all also shows the world is usable after a reset.
  ASSERT_EQ(run("make"), "");
  ASSERT_EQ(run("init_world_simple"), "");
  EXPECT_EQ(+E_EntityPool.used_head, 0u);
}

TEST_F(EntityNativesTest, AttachmentPointNatives) {
  const float tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  auto model = world_test::MakeModel(1, tri);
  MatTranslation(Vector{3, 4, 5}, model->frame(0).matrices[2]);
  Matrix twice;
  MatSetDiagonal(twice, 2.0f);
  // The doubling is applied to a point before the shift, so the translation stays (3, 4, 5) and is
  // not doubled. A point (1, 0, 0) becomes (2 + 3, 4, 5).
  MatMul(twice, model->frame(0).matrices[2], model->frame(0).matrices[2]);
  ASSERT_EQ(run("make"), "");
  G1_Graphic* g = world_test::GraphicOf(entity_var("e"));
  // Replaces model 77 and frame 3 that state a gave the graphic; the attachment matrices are taken
  // from the model and frame set here.
  g->model = model->handle;
  g->model_frame = 0;
  g->angle = -90;  // no turn
  const uint32_t hg = entity_var("e")->graphic.addr;
  const ScriptSpace& s = ScriptSpace::get();
  auto vec = [&](const char* name) { return s.load<Vector>(global(name)); };

  // Point 2 at (100, 200): the doubled shift, mirrored in x.
  ASSERT_EQ(run("offset", hg, 2), "");
  // The native returns the address of the matrix it filled.
  EXPECT_EQ(result, int32_t(global("m")));
  Matrix m = s.load<Matrix>(global("m"));
  EXPECT_EQ(+m.m[12], 100.0f - 3);
  EXPECT_EQ(+m.m[13], 204.0f);
  EXPECT_EQ(+m.m[14], 5.0f);
  ASSERT_EQ(run("mul", hg, 2), "");
  // The point's x is 1 * 2 + 3 = 5, mirrored to -5 and added to the graphic's x of 100.
  EXPECT_EQ(vec("v").x, 100.0f - 5);
  ASSERT_EQ(run("dmul", hg, 2), "");
  EXPECT_EQ(vec("w").x, 100.0f - 5);
  // The d variants write to a separate vector and must leave their source alone.
  EXPECT_EQ(vec("v").x, 1.0f);
  // Directions: the doubling and the mirror, no shift.
  ASSERT_EQ(run("umul", hg, 2), "");
  EXPECT_EQ(vec("v").x, -2.0f);
  EXPECT_EQ(vec("v").y, 0.0f);
  ASSERT_EQ(run("dumul", hg, 2), "");
  EXPECT_EQ(vec("w").x, -2.0f);
  EXPECT_EQ(vec("w").z, 0.0f);
  // Nodes outside -1..7 use no attachment.
  ASSERT_EQ(run("mul", hg, 9), "");
  // Without the attachment matrix, just the mirror and the position are left: 100 - 1.
  EXPECT_EQ(vec("v").x, 99.0f);
  ASSERT_EQ(run("gg", hg, -1), "");
  EXPECT_EQ(+s.load<Matrix>(global("m")).m[12], 100.0f);
  // An entity is no graphic.
  EXPECT_EQ(run("offset", E_HandleOf(entity_var("e")), 0), "MGetOffset: bad handle");
  EXPECT_EQ(run("dumul", 0, 0), "vduMulByOffset: bad handle");
}

// Each native's compiled parameter total, and its refusal of a different one.
TEST_F(EntityNativesTest, ParameterBytesOfEachNative) {
  // The total is the sum of the script types' sizes: 4 for a handle, dword, long or float, 2 for
  // an int or word, 1 for a byte. DefState_m has 4 + 4 + 2 + 3 * 4 + 2 = 24. A native whose
  // parameters change needs its row changed too.
  struct Row {
    const char* name;
    int bytes;
  } rows[] = {
      {"DefState_m", 24},         {"DefStateEx_m", 14},       {"DefState_s", 28},
      {"DefStateEx_s", 18},       {"DefState_b", 25},         {"SetStateExtras", 10},
      {"DefClass", 28},           {"DefEntityClass", 28},     {"MI_InitWorld", 8},
      {"GPE_CreateEntity", 4},    {"GPE_CreateAvatarEntity", 8}, {"GPE_RemoveEntity", 4},
      {"GPE_LocateEntity", 16},   {"GPE_AttachEntityTo", 10}, {"GPE_InitEntityClass", 8},
      {"GPE_InitEntityAsClass", 8}, {"GPE_SetNextState", 8},  {"GPE_SetNextStateI", 8},
      {"GPE_ChangeState", 8},     {"GPE_ChangeStateI", 8},    {"GPE_CheckControls", 6},
      {"GPE_CheckXControlFlags", 6}, {"MGetOffset", 10},      {"MGetGGOffset", 10},
      {"MGGOffset", 10},          {"vMulByOffset", 10},       {"vdMulByOffset", 14},
      {"vuMulByOffset", 10},      {"vduMulByOffset", 14},
  };
  const uint32_t block = ScriptSpace::get().allocate(Region::Scratch, 64, 16);
  for (const Row& r : rows) {
    int i = index_of(r.name);
    EXPECT_EQ(+N_NativeTable[i].par_bytes, +r.bytes) << r.name << " as compiled";
    // One byte less than the total is already refused, so the comparison is exact. The text must
    // name the native, the total it was given and the one it expects.
    EXPECT_EQ(native_test::ThrownWithRecorded(i, r.bytes - 1, block),
              native_test::CheckText(r.name, r.bytes - 1, r.bytes));
  }
}

}  // namespace
