// One game: its start, the phases of a step in their order, the state
// machine with its switch budget, the end of a game by the end mode and the
// keys, movement with drift and damping, and the failure capture.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../common/script_recorder.h"
#include "engine/trace.h"
#include "game/entities.h"
#include "game/entity_tables.h"
#include "game/game_logic.h"
#include "game/game_play.h"
#include "game/game_u.h"
#include "game/pools.h"
#include "game/world.h"
#include "platform/input.h"

using script::ScriptSpace;

namespace {

// Returns a copy of a field, so the gtest macros, which take their arguments by reference, bind to
// a temporary instead of to the record. The unary plus on the addr and avatar fields does the same
// for integers.
template <class T>
T V(T v) {
  return v;
}

// Script function indices the tests bind.
enum Fn : int32_t {
  // These values index both rec.bodies and the names table in name(), so a new function needs an
  // entry at the same position there. They stay consecutive because SetUp fills the bodies from
  // kInit to kLeave, and -1 stays free to mean no function.
  kInit = 1, kOver, kAi, kGlobal, kLoop, kExist, kRemove, kEnter, kStay, kLeave
};

// Each script function is bound to a body that writes its name and arguments into log. A test
// builds entities and states with the make helpers, runs GP_DoGameLoop and compares take() with
// the calls it expects, so order and arguments are checked together.
class GameStep : public ::testing::Test {
 protected:
  // The pools region is cleared and all pools are allocated before the world and the entity tables
  // are reset. The handlers are bound after GP_ResetBindings, so that call cannot undo them.
  void SetUp() override {
    ScriptSpace& s = ScriptSpace::get();
    s.clear(script::Region::Pools);
    ASSERT_TRUE(G1_GraphicPool.Allocate(G1_GRAPHIC_CAPACITY));
    ASSERT_TRUE(G1_TrailPool.Allocate(G1_TRAIL_CAPACITY));
    ASSERT_TRUE(G1_BloodPool.Allocate(G1_BLOOD_CAPACITY));
    ASSERT_TRUE(G1_ParticlePool.Allocate(G1_PARTICLE_CAPACITY));
    ASSERT_TRUE(G1_DecorationPool.Allocate(G1_DECORATION_CAPACITY));
    ASSERT_TRUE(E_EntityPool.Allocate(E_ENTITY_CAPACITY));
    ASSERT_TRUE(E_LocationPool.Allocate(E_LOCATION_CAPACITY));
    Pools_WriteSelfPointers();
    G1_ResetWorld();
    E_ResetTables();
    E_ClearWorld();
    GP_ResetBindings();
    pf_release_injected_keys();
    CT_ResetTrace();
    GAME_INIT_HANDLER = kInit;
    GAME_OVER_HANDLER = kOver;
    GAME_AI_HANDLER = kAi;
    GAME_GLOBAL_LOOP_HANDLER = kGlobal;
    GAME_LOOP_HANDLER = kLoop;
    player()->avatar = 0;
    G1_World.end_mode = 0;
    GP_EndDelay = 0;
    GP_LocalPlayer = 0;
    GU_SetError("");
    // Every function gets a logging body that returns 0. A test that needs other behaviour
    // replaces single entries of rec.bodies afterwards.
    for (int32_t f = kInit; f <= kLeave; ++f)
      rec.bodies[f] = [this, f](std::span<const uint32_t> a) {
        log.push_back(name(f, a));
        return 0;
      };
  }
  // Injected keys, queued events and handler bindings are global and outlive the fixture, so they
  // are dropped here before the next test starts.
  void TearDown() override {
    pf_release_injected_keys();
    pf_clear_events();
    GP_ResetBindings();
  }

  // Without the per-step handlers, so the log shows the entities' functions alone.
  static void quiet() { GAME_GLOBAL_LOOP_HANDLER = GAME_LOOP_HANDLER = -1; }
  static L_Player* player() { return L_GetPlayer(0); }
  // Formats one call as a log line: kEnter with the second entity and the first state becomes
  // "enter e1 s0".
  std::string name(int32_t f, std::span<const uint32_t> a) {
    static const char* const names[] = {"", "init", "over", "ai", "global", "loop",
                                        "exist", "remove", "enter", "stay", "leave"};
    std::string s = names[f];
    for (uint32_t w : a) s += " " + label(w);
    return s;
  }
  // Turns an argument word into a stable label. Entities are searched first, then states, both
  // numbered by creation order in the test. Any other word prints as a signed number, so a null
  // state shows as "0".
  std::string label(uint32_t w) {
    for (size_t i = 0; i < made.size(); ++i)
      if (E_HandleOf(made[i]) == w) return "e" + std::to_string(i);
    for (size_t i = 0; i < states.size(); ++i)
      if (ScriptSpace::get().addr_of(states[i]) == w) return "s" + std::to_string(i);
    return std::to_string(int32_t(w));
  }

  // The class count goes into the name, so a count of 3 asks for "C3". Removal is always logged,
  // the exist function only on request, which keeps it out of logs that are not about it.
  E_EntityClass* make_class(bool exist = false) {
    E_EntityClass* c = E_GetClassByName(("C" + std::to_string(E_ClassCount)).c_str());
    c->ExistFunc = exist ? kExist : -1;
    c->RemoveFunc = kRemove;
    return c;
  }
  // A duration of -1 lasts for ever and 0 is passed through within a switch. Without a next state
  // the address is 0, which leads to the entity's removal once the state has run out.
  E_State* make_state(int16_t duration, E_State* next = nullptr, bool stay = true) {
    E_State* s = E_GetStateByName(("S" + std::to_string(E_StateCount)).c_str());
    s->duration = duration;
    s->next.addr = next ? ScriptSpace::get().addr_of(next) : 0;
    s->EnterFunc = kEnter;
    s->StayFunc = stay ? kStay : -1;
    s->LeaveFunc = kLeave;
    states.push_back(s);
    return s;
  }
  // Puts the entity straight into its state by writing the fields, so no enter function is logged.
  // steps_left and next_state must be copied from the state here because no switch has done it.
  E_Entity* make(float x, float y, E_EntityClass* c = nullptr, E_State* s = nullptr,
                 uint16_t flags = 0) {
    E_Entity* e = E_AddEntity();
    EXPECT_NE(e, nullptr);
    e->pos = Vector3f{x, y, 0};
    e->flags = flags;
    E_DetachEntity(e);
    if (c) e->eclass.addr = ScriptSpace::get().addr_of(c);
    if (s) {
      e->state.addr = ScriptSpace::get().addr_of(s);
      e->steps_left = s->duration;
      e->next_state.addr = s->next.addr;
    }
    made.push_back(e);
    return e;
  }
  // The loop handler receives the player's script address, which matches no entity or state and is
  // therefore logged as a plain number.
  static std::string take_loop() {
    return "loop " + std::to_string(ScriptSpace::get().addr_of(player()));
  }
  // The swap leaves log empty, so each call returns just the calls made since the previous one.
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }

  ScriptRecorder rec;
  std::vector<std::string> log;
  // Entries stay here after an entity is removed, so the labels of the others do not shift and a
  // remove call can still be named.
  std::vector<E_Entity*> made;
  std::vector<E_State*> states;
};

using Log = std::vector<std::string>;

// Each phase finishes for all entities before the next begins: both stay calls come before the
// first exist call. Only e0 carries E_FLAG_AI, so the AI handler is called once.
TEST_F(GameStep, PhasesRunInTheirOrder) {
  E_State* forever = make_state(-1);
  E_EntityClass* c = make_class(true);
  make(100, 100, c, forever, E_FLAG_AI);
  make(200, 100, c, forever);
  uint32_t before = GP_StepCounter;
  EXPECT_EQ(GP_DoGameLoop(), 0);
  EXPECT_EQ(GP_StepCounter, before + 1);
  uint32_t p = ScriptSpace::get().addr_of(player());
  EXPECT_EQ(take(), (Log{"ai e0", "stay e0 s0", "stay e1 s0", "exist e0", "exist e1", "global",
                         "loop " + std::to_string(p)}));
}

// The class has no exist function and the state no stay function either, so the step has nothing
// to call and still returns 0.
TEST_F(GameStep, HandlersOfMinusOneAreSkipped) {
  GAME_AI_HANDLER = GAME_GLOBAL_LOOP_HANDLER = GAME_LOOP_HANDLER = -1;
  make(100, 100, make_class(false), make_state(-1, nullptr, false), E_FLAG_AI);
  EXPECT_EQ(GP_DoGameLoop(), 0);
  EXPECT_TRUE(take().empty());
}

// Labels follow creation order: last is s0, zero is s1 and two is s2. Both the leave and the enter
// function receive the state being entered, so leaving s2 for s1 is logged as "leave e0 s1".
TEST_F(GameStep, StatesCountDownSwitchAndChain) {
  quiet();
  // Duration 2 then a zero-duration state then one lasting for ever.
  E_State* last = make_state(-1);
  E_State* zero = make_state(0, last);
  E_State* two = make_state(2, zero);
  E_Entity* e = make(100, 100, nullptr, two);
  GP_DoGameLoop();
  EXPECT_EQ(take(), (Log{"stay e0 s2"}));
  EXPECT_EQ(V(e->steps_left), 1);
  GP_DoGameLoop();
  // The last step of a state runs its stay function, then the switch passes
  // through the zero-duration state into the next one in the same step.
  EXPECT_EQ(take(), (Log{"stay e0 s2", "leave e0 s1", "enter e0 s1", "leave e0 s0",
                         "enter e0 s0"}));
  EXPECT_EQ(+e->state.addr, ScriptSpace::get().addr_of(last));
  GP_DoGameLoop();
  EXPECT_EQ(take(), (Log{"stay e0 s0"}));
}

// The two states point at each other and have no stay or leave function, so each log entry is one
// switch. Without a budget the first step would never return.
TEST_F(GameStep, ZeroDurationCycleStopsAtTheSwitchBudget) {
  quiet();
  E_State* a = make_state(0, nullptr, false);
  E_State* b = make_state(0, a, false);
  // The cycle can only be closed once b exists, since make_state takes the next state as an
  // argument.
  a->next.addr = ScriptSpace::get().addr_of(b);
  for (E_State* s : {a, b}) s->LeaveFunc = -1;
  E_Entity* e = make(100, 100, nullptr, a);
  GP_DoGameLoop();
  EXPECT_EQ(take().size(), 9u);  // nine enters: the first switch and eight chained
  EXPECT_TRUE(e->alive);
  // The budget is counted afresh in each step: the entity is kept and makes nine more switches.
  GP_DoGameLoop();
  EXPECT_EQ(take().size(), 9u);
}

// The single step of the state runs out, leave gets 0 and the entity stays alive without a state.
// The following step finds the null state and removes it, calling the class's remove function.
TEST_F(GameStep, NullNextStateRemovesTheEntityAtItsNextStatePhase) {
  quiet();
  E_State* once = make_state(1, nullptr, false);
  E_Entity* e = make(100, 100, make_class(), once);
  EXPECT_EQ(GP_DoGameLoop(), 0);
  EXPECT_EQ(take(), (Log{"leave e0 0"}));
  EXPECT_TRUE(e->alive);
  EXPECT_EQ(+e->state.addr, 0u);
  GP_DoGameLoop();
  EXPECT_EQ(take(), (Log{"remove e0"}));
  EXPECT_FALSE(e->alive);
}

TEST_F(GameStep, EntityCreatedDuringAStepJoinsTheNextStep) {
  E_State* forever = make_state(-1);
  make(100, 100, nullptr, forever);
  // The size check limits the creation to the first call. Without it every stay call would add
  // another entity and the second log would grow.
  rec.bodies[kStay] = [this, forever](std::span<const uint32_t> a) {
    log.push_back(name(kStay, a));
    if (made.size() == 1) make(300, 300, nullptr, forever);
    return 0;
  };
  GP_DoGameLoop();
  EXPECT_EQ(take(), (Log{"stay e0 s0", "global", take_loop()}));
  GP_DoGameLoop();
  EXPECT_EQ(take(), (Log{"stay e0 s0", "stay e1 s0", "global", take_loop()}));
}

TEST_F(GameStep, ALoopWrittenIntoTheEntityLinksEndsTheListWalk) {
  // A script zeroed an entity's alive byte and pointed its next link at
  // itself: the walk ends after as many steps as the pool has records.
  make(100, 100);
  E_Entity* dead = make(200, 200);
  dead->alive = 0;
  // used_tail is a handle, not an index, so it goes through index_of before the record is reached.
  // next_used takes the handle itself.
  const uint32_t tail = E_EntityPool.used_tail;
  E_EntityPool.at(E_EntityPool.index_of(tail))->link.next_used = tail;
  quiet();
  EXPECT_EQ(GP_DoGameLoop(), 0);
  // The dead record is met again and again on the walk but never listed, so the step works on the
  // living entity alone.
  ASSERT_EQ(GP_StepEntityCount, 1);
  EXPECT_EQ(GP_StepEntities[0], E_HandleOf(made[0]));
}

// End mode 3 with the fire key returns 3 and calls over with 1; mode 2 returns 4 and calls over
// with 2. Esc returns 1 with over 0 in each mode that waits for keys, and 0 means the game goes
// on.
TEST_F(GameStep, EndModesKeysAndDelays) {
  struct Row {
    int32_t mode, delay;
    bool fire, esc;
    int32_t result;
    const char* over;  // the game-over handler's call, "" for none
  } rows[] = {
      {-1, 0, false, false, 1, "over 0"},
      {-1, 5, false, false, 1, "over 0"},  // no delay, no keys
      {3, 0, true, false, 3, "over 1"},
      {3, 0, false, true, 1, "over 0"},
      {3, 0, true, true, 1, "over 0"},  // Esc wins
      {2, 0, true, false, 4, "over 2"},
      {2, 0, false, true, 1, "over 0"},
      {1, 0, true, false, 1, "over 0"},
      {4, 0, false, true, 1, "over 0"},
      {2, 0, false, false, 0, ""},
      {2, 1, true, false, 0, ""},   // the delay counts down first
      {2, -1, true, false, 0, ""},  // a negative delay never reaches 0
  };
  GAME_GLOBAL_LOOP_HANDLER = GAME_LOOP_HANDLER = -1;
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.mode) + "/" + std::to_string(r.delay));
    G1_World.end_mode = r.mode;
    GP_EndDelay = r.delay;
    pf_inject_key('Z', r.fire);
    pf_inject_key(27, r.esc);
    EXPECT_EQ(GP_DoGameLoop(), r.result);
    // A row with an empty text expects an empty log, so it also proves that the game-over handler
    // was not called.
    Log want;
    if (*r.over) want.push_back(r.over);
    EXPECT_EQ(take(), want);
    pf_release_injected_keys();
  }
}

// A delay of 2 lets two full steps pass although the key is already down. The third step finds the
// delay at 0, ends the game and logs only the over call, so the rest of that step is skipped.
TEST_F(GameStep, WaitingForTheEndKeysRunsTheRestOfTheStep) {
  G1_World.end_mode = 2;
  GP_EndDelay = 2;
  make(100, 100, nullptr, make_state(-1));
  pf_inject_key('Z', true);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(GP_DoGameLoop(), 0);
    EXPECT_EQ(take().size(), 3u);  // stay, global, loop
  }
  EXPECT_EQ(GP_EndDelay, 0);
  EXPECT_EQ(GP_DoGameLoop(), 4);
  EXPECT_EQ(take(), (Log{"over 2"}));
}

// Entity a moves by drift and step motion together, from (100, 100) to (104, 110). Damping then
// halves its drift from 4 to 2, and its step motion is cleared because it lacks
// E_FLAG_KEEP_MOTION.
TEST_F(GameStep, DriftDampingAndStepMotion) {
  E_State* forever = make_state(-1, nullptr, false);
  E_Entity* a = make(100, 100, nullptr, forever);
  a->drift = Vector3f{4, 0, 0};
  a->damping = 0.5f;
  a->step_motion = Vector3f{0, 10, 0};
  E_Entity* b = make(300, 100, nullptr, forever, E_FLAG_KEEP_MOTION);
  b->drift = Vector3f{0.0004f, 0.0004f, 0.0003f};  // just above the cut-off
  b->damping = 1.0f;
  b->step_motion = Vector3f{1, 0, 0};
  E_Entity* parent = make(500, 100, nullptr, forever);
  E_Entity* child = make(0, 0, nullptr, forever);
  E_AttachEntity(child, parent);
  child->drift = Vector3f{5, 5, 0};
  child->damping = 0.5f;

  GP_DoGameLoop();
  EXPECT_FLOAT_EQ(V(a->pos).x, 104);
  EXPECT_FLOAT_EQ(V(a->pos).y, 110);
  EXPECT_FLOAT_EQ(V(a->drift).x, 2);
  EXPECT_FLOAT_EQ(V(a->step_motion).y, 0);
  // Kept motion; a drift of 0.0011 in all stays with damping 1; attached
  // entities are not moved or damped.
  EXPECT_FLOAT_EQ(V(b->pos).x, 301.0004f);
  EXPECT_FLOAT_EQ(V(b->step_motion).x, 1);
  EXPECT_FLOAT_EQ(V(b->drift).x, 0.0004f);
  EXPECT_FLOAT_EQ(V(child->drift).x, 5);

  b->damping = 0.5f;  // 0.00055 after damping: below the cut-off
  GP_DoGameLoop();
  EXPECT_EQ(V(b->drift).x, 0.0f);
  EXPECT_EQ(V(b->drift).y, 0.0f);
  EXPECT_EQ(V(b->drift).z, 0.0f);
}

// The avatar is held as a handle. When its entity is gone, the step sets the handle to 0 and
// leaves the view where it last was.
TEST_F(GameStep, ViewFollowsTheAvatarAndARemovedAvatarIsDropped) {
  E_Entity* e = make(420, 260, nullptr, make_state(-1, nullptr, false));
  player()->avatar = E_HandleOf(e);
  GP_DoGameLoop();
  EXPECT_FLOAT_EQ(G1_World.view.centre_x, 420);
  EXPECT_FLOAT_EQ(G1_World.view.centre_y, 260);
  E_RemoveEntity(e, false);
  GP_DoGameLoop();
  EXPECT_EQ(+player()->avatar, 0u);
  EXPECT_FLOAT_EQ(G1_World.view.centre_x, 420);
}

TEST_F(GameStep, InitAndEndOfAGame) {
  G1_World.end_mode = 2;
  GP_EndDelay = 9;
  G1_SetViewCenter(77, 77);
  EXPECT_TRUE(GP_InitGame(0, 4));
  EXPECT_EQ(take(), (Log{"init 4"}));
  EXPECT_EQ(G1_World.end_mode, 0);
  EXPECT_EQ(GP_EndDelay, 0);
  EXPECT_EQ(G1_World.view.centre_x, 0);
  EXPECT_EQ(G1_World.view.scale, 1.0f);

  // The return type is written out because a body that only throws would be deduced as void, which
  // does not fit a script function returning a number.
  rec.bodies[kInit] = [](std::span<const uint32_t>) -> int32_t { throw "boom"; };
  GP_LocalPlayer = 0;
  // A failed start reports false and leaves GP_LocalPlayer at 0 instead of the 5 passed in.
  EXPECT_FALSE(GP_InitGame(5, 0));
  EXPECT_STREQ(GU_ErrorText, "RUNTIME ERROR! boom");
  EXPECT_EQ(GP_LocalPlayer, 0);

  E_Entity* e = make(100, 100, nullptr, make_state(-1));
  player()->avatar = E_HandleOf(e);
  // Ending the game passes 3 on to the over handler and empties the pools; a used_head of 0 means
  // an empty list.
  GP_EndGame(3);
  EXPECT_EQ(take(), (Log{"over 3"}));
  EXPECT_EQ(E_EntityPool.used_head, 0u);
  EXPECT_EQ(G1_GraphicPool.used_head, 0u);
  // The next game must not drive or follow the released record.
  EXPECT_EQ(+player()->avatar, 0u);
}

// The thrown type selects the message: a C string is appended to the runtime error, a
// ScriptAddressError gives the access violation, and anything else the generic text. All three
// return 2, which no regular end uses.
TEST_F(GameStep, FailuresInsideTheStepAreCaptured) {
  make(100, 100, nullptr, make_state(-1));
  rec.bodies[kStay] = [](std::span<const uint32_t>) -> int32_t { throw "bad native"; };
  EXPECT_EQ(GP_DoGameLoop(), 2);
  EXPECT_STREQ(GU_ErrorText, "RUNTIME ERROR! bad native");
  rec.bodies[kStay] = [](std::span<const uint32_t>) -> int32_t {
    throw script::ScriptAddressError(0x10, 4);
  };
  EXPECT_EQ(GP_DoGameLoop(), 2);
  EXPECT_STREQ(GU_ErrorText, "ACCESS VIOLATION! (GP_DoGameLoop)");
  rec.bodies[kStay] = [](std::span<const uint32_t>) -> int32_t { throw 5; };
  EXPECT_EQ(GP_DoGameLoop(), 2);
  EXPECT_STREQ(GU_ErrorText, "GENERIC EXCEPTION! (GP_DoGameLoop)");
  // The exceptions left the step early three times, yet the call trace is back at depth 0.
  EXPECT_EQ(CT_TraceDepth, 0);
}

}  // namespace
