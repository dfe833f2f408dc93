/*
 * Reserves the script arena in one mapping and does the work behind its address checks, bump
 * allocation and code watch. The constructor gives each region a fixed address, so script
 * addresses and host pointers differ by a constant offset from then on. Allocation only moves a
 * per-region cursor, which clear() rewinds. Accesses that overlap the watched range end up in
 * watch_scan(), and record_hit() widens one pending range until take_watch_range() collects it.
 */
#include "script/space.h"

#include <sys/mman.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>

namespace script {

namespace {

struct RegionSize {
  Region id;
  const char* name;
  uint32_t size;
};

// The fixed layout. Sizes are upper bounds; owners check that their records fit.
constexpr RegionSize kLayout[] = {
    {Region::Code, "code", CODE_BUFFER_SIZE},
    {Region::MainStack, "main stack", MAIN_STACK_SIZE},
    {Region::ClassTable, "class table", 0x40000},
    {Region::StateTable, "state table", 0x100000},
    {Region::MapGrid, "map grid", 0x100000},
    {Region::CollisionList, "collision list", 0x40000},
    {Region::HighScores, "high scores", 0x10000},
    {Region::Player, "player", 0x1000},
    {Region::Pools, "pools", 0x800000},
    {Region::StringPool, "string pool", 0x400000},
    {Region::Scratch, "scratch", 0x400000},
};
static_assert(std::size(kLayout) == std::size_t(Region::Count));

constexpr uint32_t kPage = 4096;

}  // namespace

void ScriptSpace::throw_outside(uint32_t addr, uint32_t len) { throw ScriptAddressError(addr, len); }

ScriptAddressError::ScriptAddressError(uint32_t addr, uint32_t len) : addr_(addr) {
  // The longest text, with a ten-digit length, is 71 characters, so it fits with its terminator.
  char buf[80];
  std::snprintf(buf, sizeof buf, "script address %08X (%u bytes) is outside the script memory",
                addr, len);
  text_ = buf;
}

ScriptSpace::ScriptSpace() {
  uint32_t off = 0;
  for (int i = 0; i < int(Region::Count); ++i) {
    const RegionSize& r = kLayout[i];
    // region() indexes by enum value, so a row out of order would give a region another one's
    // address and size.
    if (r.id != Region(i)) std::abort();
    // Regions start on a page, except that the main stack follows the code directly.
    if (r.id != Region::MainStack) off = (off + kPage - 1) / kPage * kPage;
    regions_[i] = {r.name, ARENA_BASE + off, r.size};
    off += r.size;
  }
  size_ = (off + kPage - 1) / kPage * kPage;
  void* p = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
  if (p == MAP_FAILED) {
    std::fprintf(stderr, "cannot reserve the script memory (%u bytes)\n", size_);
    std::abort();
  }
  mem_ = static_cast<uint8_t*>(p);
}

uint32_t ScriptSpace::addr_of(const void* p) const {
  if (!holds(p)) throw ScriptAddressError(0, 0);
  return ARENA_BASE + uint32_t(static_cast<const uint8_t*>(p) - mem_);
}

std::string ScriptSpace::load_string(uint32_t addr, uint32_t max) const {
  std::string out;
  for (uint32_t i = 0; i < max; ++i) {
    // Each byte is checked by itself, so a string that ends on the arena's last byte still loads.
    char c = char(*host(addr + i, 1));
    if (c == '\0') break;
    out.push_back(c);
  }
  return out;
}

uint32_t ScriptSpace::allocate(Region r, uint32_t bytes, uint32_t align) {
  const RegionInfo& g = region(r);
  uint64_t cur = cursor_[int(r)];
  // Rounds the offset up: cursor 5 with align 4 gives 8. Regions start on page boundaries, so
  // alignments that divide 4096 hold for the address too.
  if (align > 1) cur = (cur + align - 1) / align * align;
  // The sum is 64-bit and cannot wrap. A refused request leaves the cursor alone, and 0 is below
  // ARENA_BASE, so it cannot be a real address.
  if (cur + bytes > g.size) return 0;
  cursor_[int(r)] = uint32_t(cur + bytes);
  return g.addr + uint32_t(cur);
}

void ScriptSpace::clear(Region r) {
  const RegionInfo& g = region(r);
  std::memset(mem_ + (g.addr - ARENA_BASE), 0, g.size);
  cursor_[int(r)] = 0;
  // The memset bypasses host(), so the change has to be reported to the watch here.
  note_code_write(g.addr, g.size);
}

void ScriptSpace::watch_scan(uint32_t addr, uint32_t len) const noexcept {
  const uint64_t from = addr > watch_lo_ ? addr : watch_lo_;
  const uint64_t to = std::min<uint64_t>(uint64_t(addr) + len, uint64_t(watch_lo_) + watch_len_);
  constexpr uint32_t page = uint32_t(1) << WATCH_PAGE_BITS;
  // Page by page: only a page holding a marked byte has its bytes looked at.
  for (uint64_t at = from; at < to;) {
    const uint64_t off = at - watch_lo_;
    // With 64-byte pages, offset 70 is in page 1, which ends at offset 128.
    const uint64_t page_end = std::min<uint64_t>(to, watch_lo_ + ((off >> WATCH_PAGE_BITS) + 1) * page);
    if (watch_pages_[off >> WATCH_PAGE_BITS]) {
      const uint8_t* p = watch_map_ + off;
      const uint8_t* end = watch_map_ + (page_end - watch_lo_);
      for (; p + 8 <= end; p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        // Records the whole access and stops, so one access counts once however many marked bytes
        // it covers.
        if (w) return record_hit(addr, len);
      }
      for (; p < end; ++p)
        if (*p) return record_hit(addr, len);
    }
    at = page_end;
  }
}

void ScriptSpace::record_hit(uint32_t addr, uint32_t len) const noexcept {
  ++watch_hits_;
  const uint32_t hi = uint64_t(addr) + len > 0xFFFFFFFFu ? 0xFFFFFFFFu : addr + len;
  if (addr < hit_lo_) hit_lo_ = addr;
  if (hi > hit_hi_) hit_hi_ = hi;
}

}  // namespace script
