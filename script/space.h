// The script address space.
//
// Scripts hold 32-bit addresses. Everything a script can address lives in one
// arena reserved once at start (zero-filled, never moved or freed); a script
// address is ARENA_BASE + offset. The arena is carved into fixed regions in a
// fixed order, so every region, and everything placed in it in a fixed order,
// has the same script address in every run. This is the only code that turns
// a 32-bit value into a host pointer, and every conversion is bounds-checked.
#pragma once

#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <type_traits>
#include <vector>

namespace script {

inline constexpr uint32_t ARENA_BASE = 0x00400000;

// In arena order. The main script's stack lies directly after the code buffer.
enum class Region : int {
  Code,           // the compiler's code buffer (1 MB)
  MainStack,      // MainScript's stack (4096 bytes)
  ClassTable,     // entity classes
  StateTable,     // entity states
  MapGrid,        // map cells
  CollisionList,  // collision test results
  HighScores,     // the high-score table
  Player,         // the local player record
  Pools,          // the seven record pools
  StringPool,     // strings requested at compile time
  Scratch,        // records natives hand out, test machines' stacks
  Count
};

inline constexpr uint32_t CODE_BUFFER_SIZE = 0x100000;
inline constexpr uint32_t MAIN_STACK_SIZE = 4096;

struct RegionInfo {
  const char* name;
  uint32_t addr;  // script address of the first byte
  uint32_t size;  // bytes
};

// A script address that does not name `len` bytes of the arena.
class ScriptAddressError : public std::exception {
 public:
  ScriptAddressError(uint32_t addr, uint32_t len);
  const char* what() const noexcept override { return text_.c_str(); }
  uint32_t addr() const { return addr_; }

 private:
  uint32_t addr_;
  std::string text_;
};

class ScriptSpace {
 public:
  static ScriptSpace& get() {
    static ScriptSpace* space = new ScriptSpace();  // never freed: addresses outlive everything
    return *space;
  }

  const RegionInfo& region(Region r) const { return regions_[int(r)]; }
  uint32_t base(Region r) const { return region(r).addr; }
  uint32_t end() const { return ARENA_BASE + size_; }

  // True when [addr, addr + len) lies inside the arena (len 0 needs addr inside or at its end).
  bool contains(uint32_t addr, uint32_t len) const noexcept {
    uint64_t a = addr, l = len;
    return a >= ARENA_BASE && a + l <= uint64_t(ARENA_BASE) + size_ && (l > 0 || a <= end());
  }
  // True when [addr, addr + len) lies inside region r.
  bool in_region(Region r, uint32_t addr, uint32_t len) const noexcept {
    const RegionInfo& g = region(r);
    uint64_t a = addr;
    return a >= g.addr && a + len <= uint64_t(g.addr) + g.size;
  }

  // Host pointer to `len` bytes at `addr`; throws ScriptAddressError when outside.
  uint8_t* host(uint32_t addr, uint32_t len) const {
    if (!contains(addr, len)) throw ScriptAddressError(addr, len);
    watch(addr, len);
    return mem_ + (addr - ARENA_BASE);
  }
  // Host pointer to `len` bytes at `addr` that are only read, never written
  // through (a native's parameter block as its adapter decodes it): checked
  // as host() checks it, and no business of the code watch.
  const uint8_t* view(uint32_t addr, uint32_t len) const {
    if (uint64_t(addr) - ARENA_BASE + len > size_) [[unlikely]]  // below the arena: wraps far above
      throw_outside(addr, len);
    return mem_ + (addr - ARENA_BASE);
  }
  // The same without throwing: null when outside.
  uint8_t* try_host(uint32_t addr, uint32_t len) const noexcept {
    if (!contains(addr, len)) return nullptr;
    watch(addr, len);
    return mem_ + (addr - ARENA_BASE);
  }

  // The code watch. The script machine keeps translations of the code it
  // runs and marks the bytes they were made from in a byte map over
  // [lo, lo + len) (nonzero: translated). Every pointer handed out by host()
  // and try_host() may be written through, so one that covers a marked byte
  // counts as a possible change: the count rises and the range is kept until
  // the machine takes it. Clearing the code region and writing code in place
  // (note_code_write) count the same way. `pages` holds one byte per
  // WATCH_PAGE bytes of the map, nonzero where the map's page has a marked
  // byte: a pointer into pages without one is passed at one look per page.
  static constexpr uint32_t WATCH_PAGE_BITS = 6;
  void set_watch(uint32_t lo, uint32_t len, const uint8_t* map, const uint8_t* pages) noexcept {
    watch_lo_ = lo;
    watch_len_ = map && pages ? len : 0;
    watch_map_ = map;
    watch_pages_ = pages;
  }
  uint32_t watch_hits() const noexcept { return watch_hits_; }
  // The range hit since the last take, as [lo, hi); empty when none.
  void take_watch_range(uint32_t& lo, uint32_t& hi) noexcept {
    lo = hit_lo_;
    hi = hit_hi_;
    hit_lo_ = 0xFFFFFFFFu;
    hit_hi_ = 0;
  }
  void note_code_write(uint32_t addr, uint32_t len) const noexcept {
    if (watch_len_ && overlaps_watch(addr, len)) record_hit(addr, len);
  }
  // A store the machine made itself: counts when it covers a marked byte.
  void note_store(uint32_t addr, uint32_t len) const noexcept { watch(addr, len); }
  // Script address of a host pointer into the arena; throws when it is not one.
  uint32_t addr_of(const void* p) const;
  bool holds(const void* p) const noexcept {
    auto* b = static_cast<const uint8_t*>(p);
    return b >= mem_ && b < mem_ + size_;
  }

  // Checked, alignment-free loads and stores of plain values.
  template <class T>
  T load(uint32_t addr) const {
    static_assert(std::is_trivially_copyable_v<T>);
    T v;
    std::memcpy(&v, host(addr, sizeof(T)), sizeof(T));
    return v;
  }
  template <class T>
  void store(uint32_t addr, const T& v) const {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(host(addr, sizeof(T)), &v, sizeof(T));
  }
  // A NUL-terminated string at addr, read at most `max` bytes; throws when it runs out of the arena.
  std::string load_string(uint32_t addr, uint32_t max = 0xFFFFFFFFu) const;

  // Bump allocation inside a region, for records placed once in a fixed order
  // (pools, the string pool, scratch records). Returns 0 when the region is full.
  uint32_t allocate(Region r, uint32_t bytes, uint32_t align = 1);
  uint32_t allocated(Region r) const { return cursor_[int(r)]; }
  // Zero-fills a region and rewinds its allocation cursor.
  void clear(Region r);

 private:
  ScriptSpace();
  bool overlaps_watch(uint32_t addr, uint32_t len) const noexcept {
    return uint64_t(addr) + len > watch_lo_ && addr < uint64_t(watch_lo_) + watch_len_;
  }
  void watch(uint32_t addr, uint32_t len) const noexcept {
    if (watch_len_ && overlaps_watch(addr, len)) watch_scan(addr, len);
  }
  void watch_scan(uint32_t addr, uint32_t len) const noexcept;
  [[noreturn]] static void throw_outside(uint32_t addr, uint32_t len);
  void record_hit(uint32_t addr, uint32_t len) const noexcept;

  uint8_t* mem_ = nullptr;
  const uint8_t* watch_map_ = nullptr;
  const uint8_t* watch_pages_ = nullptr;
  uint32_t watch_lo_ = 0, watch_len_ = 0;
  mutable uint32_t watch_hits_ = 0;
  mutable uint32_t hit_lo_ = 0xFFFFFFFFu, hit_hi_ = 0;
  uint32_t size_ = 0;
  RegionInfo regions_[int(Region::Count)];
  uint32_t cursor_[int(Region::Count)] = {};
};

// A pointer field of a script-visible record: a 32-bit script address.
template <class T>
struct SPtr {
  uint32_t addr;

  explicit operator bool() const { return addr != 0; }
  // Host pointer to the whole record; T must be a packed record (alignment 1).
  T* get() const {
    static_assert(alignof(T) == 1, "SPtr::get needs a packed record; use load/store");
    return reinterpret_cast<T*>(ScriptSpace::get().host(addr, sizeof(T)));
  }
  T* operator->() const { return get(); }
  T load() const { return ScriptSpace::get().load<T>(addr); }
  void store(const T& v) const { ScriptSpace::get().store<T>(addr, v); }
  static SPtr of(const T* p) { return SPtr{ScriptSpace::get().addr_of(p)}; }
};

// Handles of engine objects that scripts only hold (textures, pictures, models,
// streams, samples). A handle is (tag << 24) | (generation << 16) | (slot + 1):
// never 0, never -1 and never a script address, and a removed object's handle
// stays dead when its slot is reused.
template <class T>
class HandleTable {
 public:
  explicit HandleTable(uint8_t tag) : tag_(tag) {}

  uint32_t add(T* obj) {
    uint32_t slot;
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
    } else {
      if (slots_.size() >= 0xFFFE) return 0;
      slot = uint32_t(slots_.size());
      slots_.push_back({nullptr, 0});
    }
    slots_[slot].obj = obj;
    return make(slot, slots_[slot].gen);
  }
  T* find(uint32_t handle) const {
    uint32_t slot;
    if (!decode(handle, slot)) return nullptr;
    return slots_[slot].obj;
  }
  bool remove(uint32_t handle) {
    uint32_t slot;
    if (!decode(handle, slot) || !slots_[slot].obj) return false;
    slots_[slot].obj = nullptr;
    slots_[slot].gen = uint8_t(slots_[slot].gen + 1);
    free_.push_back(slot);
    return true;
  }
  void clear() {
    for (uint32_t i = 0; i < slots_.size(); ++i)
      if (slots_[i].obj) remove(make(i, slots_[i].gen));
  }
  uint8_t tag() const { return tag_; }

 private:
  struct Slot {
    T* obj;
    uint8_t gen;
  };
  uint32_t make(uint32_t slot, uint8_t gen) const {
    return (uint32_t(tag_) << 24) | (uint32_t(gen) << 16) | (slot + 1);
  }
  bool decode(uint32_t h, uint32_t& slot) const {
    if ((h >> 24) != tag_ || (h & 0xFFFF) == 0) return false;
    slot = (h & 0xFFFF) - 1;
    return slot < slots_.size() && slots_[slot].gen == uint8_t(h >> 16) && slots_[slot].obj;
  }
  uint8_t tag_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
};

// Handle tags, one per kind of engine object; all above the arena's addresses.
enum HandleTag : uint8_t {
  TAG_TEXTURE = 0x11,
  TAG_IMAGE = 0x12,
  TAG_MODEL = 0x13,
  TAG_STREAM = 0x14,
  TAG_SAMPLE = 0x15,
  TAG_FONT = 0x16,
};

}  // namespace script
