/*
 * Checks the registry that maps names to entity class and state records in script memory. Each
 * lookup either finds the record already bound to a name or takes the next free one and fills it
 * with defaults, so the tests follow addresses, counts and default bytes. The tables and their
 * counters are globals shared by the tests, which is why the fixture resets them first. Scripts
 * read the same records through raw addresses, so the byte layout is checked along with the C++
 * fields.
 */
#include "game/entity_tables.h"

#include <gtest/gtest.h>

#include <string>

using namespace script;

namespace {

// Packed fields are copied out before a comparison binds them.
template <class T>
T V(T v) {
  return v;
}

class EntityTables : public ::testing::Test {
 protected:
  // Without this reset the counts and the "first record" addresses below would depend on which
  // test ran before.
  void SetUp() override { E_ResetTables(); }
};

TEST_F(EntityTables, RecordsLieAtFixedScriptAddresses) {
  ScriptSpace& s = ScriptSpace::get();
  EXPECT_EQ(E_ClassTableAddr(), s.base(Region::ClassTable));
  EXPECT_EQ(E_StateTableAddr(), s.base(Region::StateTable));
  E_EntityClass* a = E_GetClassByName("A");
  E_EntityClass* b = E_GetClassByName("B");
  E_State* st = E_GetStateByName("S");
  EXPECT_EQ(s.addr_of(a), E_ClassTableAddr());
  // Records are packed one after another: a 2-byte word, three 2-byte sizes, a 4-byte state
  // address and three 4-byte function indices make 24 bytes.
  EXPECT_EQ(s.addr_of(b), E_ClassTableAddr() + 24);
  EXPECT_EQ(s.addr_of(st), E_StateTableAddr());
}

TEST_F(EntityTables, RepeatsAndCase) {
  E_EntityClass* dragon = E_GetClassByName("Dragon");
  EXPECT_EQ(E_GetClassByName("Dragon"), dragon);
  EXPECT_EQ(E_ClassCount, 1);
  EXPECT_NE(E_GetClassByName("DRAGON"), dragon);  // the registry itself is case-sensitive
  EXPECT_EQ(E_ClassCount, 2);
  E_State* fly = E_GetStateByName("fly");
  EXPECT_EQ(E_GetStateByName("fly"), fly);
  EXPECT_NE(E_GetStateByName("FLY"), fly);
  EXPECT_EQ(E_StateCount, 2);
  // Classes and states are separate name spaces.
  EXPECT_EQ(E_ClassCount, 2);
}

TEST_F(EntityTables, FreshRecordsHoldTheDefaults) {
  // Whatever the table held before, a created record is fresh.
  E_ClassTable[0].half_x = 99;
  // Both dirtied values differ from the defaults checked below (99 against 1, 1 against 3), so a
  // lookup that only bumped the count would fail here.
  E_StateTable[0].kind = 1;
  E_EntityClass c = *E_GetClassByName("c");
  EXPECT_EQ(V(c.flags), 0);
  EXPECT_EQ(V(c.half_x), 1);
  EXPECT_EQ(V(c.half_y), 1);
  EXPECT_EQ(V(c.height), 1);
  EXPECT_EQ(V(c.initial_state.addr), 0u);
  EXPECT_EQ(V(c.InitFunc), -1);
  EXPECT_EQ(V(c.ExistFunc), -1);
  EXPECT_EQ(V(c.RemoveFunc), -1);

  E_State s = *E_GetStateByName("s");
  EXPECT_EQ(V(s.next.addr), 0u);
  EXPECT_EQ(V(s.kind), 3);
  EXPECT_EQ(V(s.extra_word), 0);
  EXPECT_EQ(V(s.extra_long), 0u);
  EXPECT_EQ(V(s.duration), -1);
  EXPECT_EQ(V(s.model), 0u);
  EXPECT_EQ(V(s.model_frame), 0xFFFF);
  EXPECT_EQ(V(s.texture), 0u);
  EXPECT_EQ(V(s.frame_row), 0xFF);
  EXPECT_EQ(V(s.frame_col), 0xFF);
  // In these word fields, as in model_frame, the default is all bits set rather than 0.
  for (uint16_t v : {s.sprite_w, s.sprite_h, s.sprite_dx, s.sprite_dy, s.sprite_dz, s.alpha})
    EXPECT_EQ(v, 0xFFFF);
  EXPECT_EQ(s.red + s.green + s.blue, 0);
  EXPECT_EQ(V(s.EnterFunc), -1);
  EXPECT_EQ(V(s.LeaveFunc), -1);
  EXPECT_EQ(V(s.StayFunc), -1);

  // The bytes a script sees through the record's address.
  ScriptSpace& sp = ScriptSpace::get();
  // The second lookup of "s" returns the existing record, so this is the address of the record
  // just checked.
  uint32_t a = sp.addr_of(E_GetStateByName("s"));
  // Offsets follow the packed state layout: kind at 4 after the 4-byte next, duration at 11,
  // frame_row at 23 and StayFunc at 48, the last 4 bytes of a 52-byte record.
  EXPECT_EQ(sp.load<uint8_t>(a + 4), 3);
  EXPECT_EQ(sp.load<int16_t>(a + 11), -1);
  EXPECT_EQ(sp.load<uint8_t>(a + 23), 0xFF);
  EXPECT_EQ(sp.load<int32_t>(a + 48), -1);
}

TEST_F(EntityTables, TheTablesFillUp) {
  std::vector<E_EntityClass*> first;
  for (int i = 0; i < E_MAX_CLASSES; ++i) first.push_back(E_GetClassByName(("C" + std::to_string(i)).c_str()));
  EXPECT_EQ(first[255], &E_ClassTable[255]);
  // Names C0 to C255 use up the 256 records, so a new name gets null and the count must not move.
  // Known names are still found in a full table.
  EXPECT_EQ(E_GetClassByName("C256"), nullptr);
  EXPECT_EQ(E_ClassCount, 256);
  EXPECT_EQ(E_GetClassByName("C256"), nullptr);
  EXPECT_EQ(E_GetClassByName("C0"), first[0]);
  EXPECT_EQ(E_GetClassByName("C255"), first[255]);

  // Creation order fixes the index, so S0 must land in record 0 and S4095 in the last one. The
  // assertion stops at the first mismatch instead of reporting thousands.
  for (int i = 0; i < E_MAX_STATES; ++i)
    ASSERT_EQ(E_GetStateByName(("S" + std::to_string(i)).c_str()), &E_StateTable[i]);
  EXPECT_EQ(E_GetStateByName("one more"), nullptr);
  EXPECT_EQ(E_StateCount, 4096);
  EXPECT_EQ(E_GetStateByName("S4095"), &E_StateTable[4095]);
}

}  // namespace
