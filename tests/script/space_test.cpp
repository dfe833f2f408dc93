/*
 * Checks the script address space and the handle tables against fixed expectations: region layout,
 * bounds checks, typed access through SPtr, region allocation and handle reuse. The ScriptSpace
 * tests share the one instance that get() returns, so bytes written by one test stay until their
 * region is cleared. Handle tables are local to their test, and their handles must stay outside
 * the range the space accepts as addresses.
 */
#include "script/space.h"

#include <gtest/gtest.h>

using namespace script;

namespace {

#pragma pack(push, 1)
struct Rec {
  uint8_t tag;
  uint32_t value;
  SPtr<Rec> next;
};
#pragma pack(pop)
// Packed, next starts at 1 + 4 = 5 and the record ends at 9, so value sits at the odd offset 1
// that the a + 1 accesses below rely on.
static_assert(sizeof(Rec) == 9 && offsetof(Rec, next) == 5);

TEST(ScriptSpace, FixedLayout) {
  ScriptSpace& s = ScriptSpace::get();
  EXPECT_EQ(s.base(Region::Code), ARENA_BASE);
  EXPECT_EQ(s.region(Region::Code).size, CODE_BUFFER_SIZE);
  EXPECT_EQ(s.base(Region::MainStack), ARENA_BASE + CODE_BUFFER_SIZE);
  EXPECT_EQ(s.region(Region::MainStack).size, MAIN_STACK_SIZE);
  for (int i = 1; i < int(Region::Count); ++i) {
    const RegionInfo& prev = s.region(Region(i - 1));
    const RegionInfo& cur = s.region(Region(i));
    EXPECT_GE(cur.addr, prev.addr + prev.size) << cur.name;
    // The main stack is exempt from page alignment because it must start exactly where the code
    // buffer ends.
    if (Region(i) != Region::MainStack) {
      EXPECT_EQ(cur.addr % 4096, 0u) << cur.name;
    }
  }
  EXPECT_LE(s.end(), 0x10000000u);  // below every handle tag
}

TEST(ScriptSpace, CheckedConversions) {
  ScriptSpace& s = ScriptSpace::get();
  // A range may touch the end but not cross it: 4 bytes at end - 4 fit, 4 bytes at end - 3 run one
  // over, and an empty range at the end itself is accepted.
  struct Case {
    uint32_t addr, len;
    bool ok;
  } cases[] = {
      {0, 1, false},
      {ARENA_BASE - 1, 1, false},
      {ARENA_BASE, 4, true},
      {s.end() - 4, 4, true},
      {s.end() - 3, 4, false},
      {s.end(), 0, true},
      {s.end(), 1, false},
      {0xFFFFFFFF, 2, false},  // wraps past 2^32
      {0xFFFFFFFC, 4, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.contains(c.addr, c.len), c.ok) << std::hex << c.addr;
    EXPECT_EQ(s.try_host(c.addr, c.len) != nullptr, c.ok) << std::hex << c.addr;
    if (!c.ok) {
      EXPECT_THROW(s.host(c.addr, c.len), ScriptAddressError);
    }
  }
  uint8_t* p = s.host(ARENA_BASE + 100, 1);
  EXPECT_EQ(s.addr_of(p), ARENA_BASE + 100);
  int local = 0;
  EXPECT_THROW(s.addr_of(&local), ScriptAddressError);
}

TEST(ScriptSpace, LoadsStoresAndRecords) {
  ScriptSpace& s = ScriptSpace::get();
  s.clear(Region::Scratch);
  uint32_t a = s.allocate(Region::Scratch, sizeof(Rec));
  uint32_t b = s.allocate(Region::Scratch, sizeof(Rec));
  ASSERT_NE(a, 0u);
  EXPECT_EQ(b, a + sizeof(Rec));
  s.store<uint32_t>(a + 1, 0xDEADBEEF);  // unaligned
  EXPECT_EQ(s.load<uint32_t>(a + 1), 0xDEADBEEFu);
  SPtr<Rec> pa{a}, pb{b};
  Rec r = pa.load();
  r.next = pb;
  pa.store(r);
  uint32_t next = pa->next.addr;  // copied out: never bind a reference to a packed member
  EXPECT_EQ(next, b);
  EXPECT_EQ(SPtr<Rec>::of(pb.get()).addr, b);
  // Only 4 bytes remain there, too few for the 9 of a Rec.
  EXPECT_THROW(SPtr<Rec>{s.end() - 4}.get(), ScriptAddressError);

  std::memcpy(s.host(b, 6), "hello", 6);
  EXPECT_EQ(s.load_string(b), "hello");
  EXPECT_EQ(s.load_string(b, 3), "hel");
  s.store<char>(s.end() - 1, 'x');
  EXPECT_THROW(s.load_string(s.end() - 1), ScriptAddressError);  // no terminator before the end

  EXPECT_EQ(s.allocate(Region::Scratch, 3, 8) % 8, 0u);
  // A request that cannot fit yields address 0 instead of throwing, so callers must test for it.
  EXPECT_EQ(s.allocate(Region::Scratch, s.region(Region::Scratch).size), 0u);  // full
  s.clear(Region::Scratch);
  // Clearing both zeroes the bytes, here the stored 0xDEADBEEF, and rewinds allocation to the
  // region's base.
  EXPECT_EQ(s.load<uint32_t>(a + 1), 0u);
  EXPECT_EQ(s.allocate(Region::Scratch, 1), s.base(Region::Scratch));
}

TEST(HandleTable, HandlesAreTaggedAndStaleSafe) {
  HandleTable<int> t(TAG_TEXTURE);
  int x = 1, y = 2;
  uint32_t hx = t.add(&x);
  uint32_t hy = t.add(&y);
  EXPECT_NE(hx, 0u);
  EXPECT_NE(hx, 0xFFFFFFFFu);
  EXPECT_FALSE(ScriptSpace::get().contains(hx, 1));
  EXPECT_EQ(t.find(hx), &x);
  EXPECT_EQ(t.find(hy), &y);
  EXPECT_TRUE(t.remove(hx));
  EXPECT_FALSE(t.remove(hx));
  EXPECT_EQ(t.find(hx), nullptr);
  uint32_t hz = t.add(&x);  // reuses the slot with a new generation
  EXPECT_NE(hz, hx);
  EXPECT_EQ(t.find(hx), nullptr);
  EXPECT_EQ(t.find(hz), &x);
  HandleTable<int> other(TAG_MODEL);
  EXPECT_EQ(other.find(hz), nullptr);
  for (uint32_t bad : {0u, 0xFFFFFFFFu, ARENA_BASE, hz & 0xFFFF0000u}) EXPECT_EQ(t.find(bad), nullptr);
  t.clear();
  EXPECT_EQ(t.find(hy), nullptr);
}

}  // namespace
