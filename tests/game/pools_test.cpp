#include "game/pools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <deque>
#include <random>
#include <set>
#include <vector>

using namespace script;

namespace {

// Every test starts from an empty, garbage-filled Pools region, so element
// constructors are seen to write what they must.
class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptSpace& s = ScriptSpace::get();
    s.clear(Region::Pools);
    const RegionInfo& r = s.region(Region::Pools);
    std::memset(s.host(r.addr, r.size), 0xAB, r.size);
  }
};

// Holds standard error for the scope (also when an assertion returns early).
struct StderrCapture {
  StderrCapture() { ::testing::internal::CaptureStderr(); }
  ~StderrCapture() {
    if (!taken) ::testing::internal::GetCapturedStderr();
  }
  std::string take() {
    taken = true;
    return ::testing::internal::GetCapturedStderr();
  }
  bool taken = false;
};

// The pool as the rules describe it: a LIFO free stack, a used list in
// taking order, the high-water index.
struct Model {
  int cap;
  std::deque<int> free;  // front is the free head
  std::vector<int> used;
  int high_water = 0;

  explicit Model(int n) : cap(n) { reset(); }
  void reset() {
    free.clear();
    for (int i = 0; i < cap; ++i) free.push_back(i);
    used.clear();
    high_water = 0;
  }
  int get() {
    if (free.empty()) return -1;
    int r = free.front();
    free.pop_front();
    used.push_back(r);
    if (!free.empty() && free.front() > high_water) high_water = free.front();
    return r;
  }
  bool release(int r) {
    auto it = std::find(used.begin(), used.end(), r);
    if (it == used.end()) return false;
    used.erase(it);
    free.push_front(r);
    return true;
  }
};

template <class P>
std::vector<int> walk_used(const arrList<P>& pool) {
  std::vector<int> out;
  for (uint32_t rec = pool.used_head; rec; rec = pool.next_used(rec)) {
    out.push_back(pool.index_of(rec));
    if (out.size() > size_t(pool.capacity)) break;  // a cycle
  }
  return out;
}

template <class P>
std::vector<int> walk_free(const arrList<P>& pool) {
  std::vector<int> out;
  for (uint32_t rec = pool.free_head; rec; rec = pool.at(pool.index_of(rec))->link.next_free) {
    out.push_back(pool.index_of(rec));
    if (out.size() > size_t(pool.capacity)) break;
  }
  return out;
}

template <class P>
void expect_same(const arrList<P>& pool, const Model& m, int step) {
  ASSERT_EQ(walk_used(pool), m.used) << "step " << step;
  ASSERT_EQ(walk_free(pool), std::vector<int>(m.free.begin(), m.free.end())) << "step " << step;
  ASSERT_EQ(pool.high_water, m.high_water) << "step " << step;
  uint32_t tail = m.used.empty() ? 0 : pool.record(m.used.back());
  ASSERT_EQ(pool.used_tail, tail) << "step " << step;
}

TEST_F(PoolTest, RandomSequencesMatchTheModel) {
  StderrCapture quiet;  // debug builds report every ignored release
  for (int cap : {1, 2, 3, 7, 64}) {
    SetUp();
    arrList<G1_BloodSpot> pool;
    ASSERT_NE(pool.Allocate(cap), 0u);
    Model m(cap);
    std::mt19937 rng(uint32_t(cap) * 7919u);
    for (int step = 0; step < 4000; ++step) {
      int op = int(rng() % 100);
      if (op < 45) {
        uint32_t rec = pool.Get();
        int want = m.get();
        ASSERT_EQ(rec ? pool.index_of(rec) : -1, want) << "step " << step;
      } else if (op < 80) {
        // Release any record, used or not: a free one must be ignored.
        int r = int(rng() % uint32_t(cap));
        bool want = m.release(r);
        ASSERT_EQ(pool.Release(arrList<G1_BloodSpot>::handle_of(pool.record(r))), want);
      } else if (op < 97) {
        // Walk the used list, releasing about half of the records we stand on.
        std::vector<int> visited;
        for (uint32_t rec = pool.used_head; rec;) {
          uint32_t next = pool.next_used(rec);
          int i = pool.index_of(rec);
          visited.push_back(i);
          if (rng() % 2) {
            ASSERT_TRUE(pool.Release(arrList<G1_BloodSpot>::handle_of(rec)));
            ASSERT_TRUE(m.release(i));
            // The released record still leads on to its former successor.
            ASSERT_EQ(pool.next_used(rec), next);
          }
          rec = pool.next_used(rec);
        }
        ASSERT_EQ(visited.size(), std::set<int>(visited.begin(), visited.end()).size());
      } else {
        pool.Reset();
        m.reset();
      }
      expect_same(pool, m, step);
    }
  }
}

TEST_F(PoolTest, EdgeCases) {
  using Pool = arrList<G1_Particle>;
  {
    Pool one;
    ASSERT_NE(one.Allocate(1), 0u);
    uint32_t r = one.Get();
    EXPECT_EQ(r, one.records);
    EXPECT_EQ(one.Get(), 0u);
    EXPECT_EQ(one.high_water, 0);  // the Get that empties the pool stores nothing
    EXPECT_TRUE(one.Release(Pool::handle_of(r)));
    EXPECT_EQ(one.Get(), r);
  }
  Pool p;
  ASSERT_NE(p.Allocate(8), 0u);
  uint32_t a = p.Get(), b = p.Get(), c = p.Get();
  EXPECT_EQ(p.high_water, 3);
  EXPECT_TRUE(p.Release(Pool::handle_of(b)));
  EXPECT_EQ(walk_used(p), (std::vector<int>{0, 2}));
  EXPECT_TRUE(p.Release(Pool::handle_of(a)));
  EXPECT_EQ(p.used_head, c);
  EXPECT_TRUE(p.Release(Pool::handle_of(c)));
  EXPECT_EQ(p.used_head, 0u);
  EXPECT_EQ(p.used_tail, 0u);
  // Last in, first out.
  EXPECT_EQ(p.Get(), c);
  EXPECT_EQ(p.Get(), a);
  EXPECT_EQ(p.Get(), b);

  // Reset keeps payloads and hands records out in address order again.
  uint32_t h = Pool::handle_of(a);
  p.payload(h)->gravity = 77;
  p.Reset();
  EXPECT_EQ(p.high_water, 0);
  EXPECT_EQ(p.used_head, 0u);
  EXPECT_EQ(p.Get(), p.record(0));
  EXPECT_EQ(p.high_water, 1);
  uint8_t gravity = p.payload(h)->gravity;
  EXPECT_EQ(gravity, 77);
}

TEST_F(PoolTest, ReleaseChecksTheHandle) {
  using Pool = arrList<G1_Decoration>;
  Pool p, other;
  ASSERT_NE(p.Allocate(4), 0u);
  ASSERT_NE(other.Allocate(4), 0u);
  uint32_t r0 = p.Get(), r1 = p.Get();
  uint32_t foreign = other.Get();

  EXPECT_FALSE(p.Release(Pool::handle_of(foreign)));  // another pool's record
  EXPECT_FALSE(p.Release(r0));                         // a record address, not a handle
  EXPECT_FALSE(p.Release(Pool::handle_of(r0) + 1));    // inside a record
  EXPECT_FALSE(p.Release(0));
  EXPECT_FALSE(p.Release(Pool::handle_of(p.record(4))));  // one past the end
  EXPECT_EQ(walk_used(p), (std::vector<int>{0, 1}));

  // A second release is ignored (and reported in debug builds), so the record
  // is never handed out twice.
  EXPECT_TRUE(p.Release(Pool::handle_of(r0)));
  std::string report;
  {
    StderrCapture err;
    EXPECT_FALSE(p.Release(Pool::handle_of(r0)));
    report = err.take();
  }
#ifndef NDEBUG
  char want[80];
  std::snprintf(want, sizeof want, "arrList::Release(%08X) ignored: record is already free\n",
                Pool::handle_of(r0));
  EXPECT_EQ(report, want);
#else
  EXPECT_EQ(report, "");
#endif
  EXPECT_EQ(walk_used(p), (std::vector<int>{1}));
  EXPECT_EQ(p.Get(), r0);
  uint32_t next = p.Get();
  EXPECT_NE(next, r0);
  EXPECT_NE(next, r1);
  EXPECT_EQ(walk_used(p), (std::vector<int>{1, 0, 2}));
}

TEST_F(PoolTest, AllocateConstructsEveryRecord) {
  arrList<E_Entity> ents;
  arrList<G1_Trail> trails;
  arrList<G1_BloodSpot> blood;
  arrList<G1_Particle> parts;
  ASSERT_NE(ents.Allocate(5), 0u);
  ASSERT_NE(trails.Allocate(3), 0u);
  ASSERT_NE(blood.Allocate(3), 0u);
  ASSERT_NE(parts.Allocate(3), 0u);
  for (int i = 0; i < 5; ++i) {
    E_Entity& e = ents.at(i)->payload;
    uint8_t alive = e.alive;
    EXPECT_EQ(alive, 0);
    for (int s = 0; s < 6; ++s) {
      int32_t ch = e.sounds[s].channel, level = e.sounds[s].level;
      EXPECT_EQ(ch, -1);
      EXPECT_EQ(level, int32_t(0xABABABABu));  // the level is not the constructor's
    }
    arrLink link = ents.at(i)->link;
    EXPECT_EQ(link.next_used, 0u);
    EXPECT_EQ(link.prev_used, 0u);
    EXPECT_EQ(link.next_free, i < 4 ? ents.record(i + 1) : 0u);
  }
  for (int i = 0; i < 3; ++i) {
    G1_Trail& t = trails.at(i)->payload;
    int32_t head = t.head;
    EXPECT_EQ(head, 0);
    for (int s = 0; s < G1_TRAIL_SEGS; ++s) {
      uint8_t life = t.segs[s].life, thin = t.segs[s].thin;
      EXPECT_EQ(life, 0);
      EXPECT_EQ(thin, 0xAB);
    }
    uint8_t b0 = blood.at(i)->payload.life, p2 = parts.at(i)->payload.size,
            p0 = parts.at(i)->payload.life;
    EXPECT_EQ(b0, 0);
    EXPECT_EQ(p2, 0);
    EXPECT_EQ(p0, 0xAB);
  }
  // Records are packed back to back, each handed out just past its header.
  EXPECT_EQ(ents.record(1) - ents.record(0), 363u);
  EXPECT_EQ(trails.record(1) - trails.record(0), 1492u);
  EXPECT_EQ(arrList<E_Entity>::handle_of(ents.Get()), ents.records + 12);
}

TEST_F(PoolTest, SelfPointersOfTheStartUpPools) {
  ASSERT_NE(E_EntityPool.Allocate(E_ENTITY_CAPACITY), 0u);
  ASSERT_NE(G1_GraphicPool.Allocate(G1_GRAPHIC_CAPACITY), 0u);
  ASSERT_NE(E_LocationPool.Allocate(E_LOCATION_CAPACITY), 0u);
  Pools_WriteSelfPointers();
  ScriptSpace& s = ScriptSpace::get();
  for (int i : {0, 1, 2047}) {
    uint32_t rec = E_EntityPool.record(i);
    EXPECT_EQ(s.load<uint32_t>(rec + 12 + 5), rec);
  }
  for (int i : {0, 4095}) {
    EXPECT_EQ(s.load<uint32_t>(G1_GraphicPool.record(i) + 12), G1_GraphicPool.record(i));
    EXPECT_EQ(s.load<uint32_t>(E_LocationPool.record(i) + 12), E_LocationPool.record(i));
  }
  // A self pointer survives use and Reset.
  uint32_t r = E_EntityPool.Get();
  E_EntityPool.Reset();
  EXPECT_EQ(s.load<uint32_t>(r + 12 + 5), r);
}

TEST_F(PoolTest, AllocationFailureLeavesTheHeader) {
  arrList<G1_Trail> p;
  uint32_t too_many = ScriptSpace::get().region(Region::Pools).size / 1492 + 1;
  EXPECT_EQ(p.Allocate(int32_t(too_many)), 0u);
  EXPECT_EQ(p.capacity, 0);
  EXPECT_EQ(p.records, 0u);
  EXPECT_EQ(p.Get(), 0u);
  EXPECT_FALSE(p.Release(12));
}

}  // namespace
