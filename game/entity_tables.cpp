/*
 * Keeps the class and state records in script memory and finds them by name. A map for each table
 * turns a name into an index, and a new name takes the next free record, filled with defaults.
 * Records are handed out in order and not freed singly, so the count is both the number in use and
 * the next index. The table pointers are defined above the start-up reset because initialisation
 * within a file runs in order, and the reset writes through them.
 */
#include "game/entity_tables.h"

#include <map>
#include <string>

namespace {

using script::Region;
using script::ScriptSpace;

// 256 classes of 24 bytes take 6144 bytes, and 4096 states of 52 bytes take 212992, both well
// inside their regions.
static_assert(sizeof(E_EntityClass) * E_MAX_CLASSES <= 0x40000, "class table region too small");
static_assert(sizeof(E_State) * E_MAX_STATES <= 0x100000, "state table region too small");

template <class T>
T* table_view(Region r, int32_t count) {
  ScriptSpace& s = ScriptSpace::get();
  return reinterpret_cast<T*>(s.host(s.base(r), uint32_t(sizeof(T)) * uint32_t(count)));
}

// A function-local static is built on first use, so the map exists when the start-up reset clears
// it.
std::map<std::string, int32_t>& class_names() {
  static std::map<std::string, int32_t> m;
  return m;
}
std::map<std::string, int32_t>& state_names() {
  static std::map<std::string, int32_t> m;
  return m;
}

template <class T>
T* get_by_name(const char* name, std::map<std::string, int32_t>& names, T* table, int32_t& count,
               int32_t limit, T (*fresh)()) {
  std::string key(name);
  auto it = names.find(key);
  if (it != names.end()) return &table[it->second];
  // Tested after the lookup, so known names are still found when the table is full.
  if (count >= limit) return nullptr;
  names.emplace(std::move(key), count);
  table[count] = fresh();
  // The count grows last: if the map insertion throws, no record has been taken.
  return &table[count++];
}

}  // namespace

E_EntityClass* const E_ClassTable = table_view<E_EntityClass>(Region::ClassTable, E_MAX_CLASSES);
E_State* const E_StateTable = table_view<E_State>(Region::StateTable, E_MAX_STATES);
int32_t E_ClassCount = 0;
int32_t E_StateCount = 0;

uint32_t E_ClassTableAddr() { return ScriptSpace::get().base(Region::ClassTable); }
uint32_t E_StateTableAddr() { return ScriptSpace::get().base(Region::StateTable); }

E_EntityClass E_DefaultClass() {
  E_EntityClass c{};
  c.flags = 0;
  c.half_x = c.half_y = c.height = 1;
  c.initial_state = {0};
  // -1 stands for no function. Zero is a valid function index, so zeroed memory would not do as a
  // default.
  c.InitFunc = c.ExistFunc = c.RemoveFunc = -1;
  return c;
}

E_State E_DefaultState() {
  E_State s{};
  s.next = {0};
  s.kind = 3;
  s.extra_word = 0;
  s.extra_long = 0;
  s.duration = -1;
  s.model = 0;
  // These are the values copy_visuals skips, so a fresh state leaves the graphic's visuals alone;
  // only its kind, 3, is copied by E_SetState.
  s.model_frame = 0xFFFF;
  s.texture = 0;
  s.frame_row = s.frame_col = 0xFF;
  s.sprite_w = s.sprite_h = s.sprite_dx = s.sprite_dy = s.sprite_dz = 0xFFFF;
  s.alpha = 0xFFFF;
  s.red = s.green = s.blue = 0;
  s.EnterFunc = s.LeaveFunc = s.StayFunc = -1;
  return s;
}

E_EntityClass* E_GetClassByName(const char* name) {
  return get_by_name(name, class_names(), E_ClassTable, E_ClassCount, E_MAX_CLASSES,
                     &E_DefaultClass);
}

E_State* E_GetStateByName(const char* name) {
  return get_by_name(name, state_names(), E_StateTable, E_StateCount, E_MAX_STATES,
                     &E_DefaultState);
}

void E_ResetTables() {
  for (int32_t i = 0; i < E_MAX_CLASSES; ++i) E_ClassTable[i] = E_DefaultClass();
  for (int32_t i = 0; i < E_MAX_STATES; ++i) E_StateTable[i] = E_DefaultState();
  // Names and counts must go together: a name left behind would still lead to an index that a new
  // name can take.
  class_names().clear();
  state_names().clear();
  E_ClassCount = 0;
  E_StateCount = 0;
}

namespace {
// Program start: every record of both tables at its defaults.
const bool tables_ready = (E_ResetTables(), true);
}  // namespace
