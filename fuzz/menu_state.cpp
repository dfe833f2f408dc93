// Switch-menu state texts from the settings file on any bytes: reading one
// never selects a case outside its switch, and what a menu writes reads back
// into the same selections.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/menus.h"
#include "script/space.h"

namespace {

using script::Region;
using script::ScriptSpace;

constexpr int kEntries = 100;

// A menu of headers, blank lines and switches of 1 to 100 cases, each switch
// bound to its own variable.
void build(uint32_t vars) {
  M_FreeMenus();
  M_SetCurrentMenu(M_MENU_TRAIN);
  for (int i = 0; i < kEntries; ++i) {
    if (i % 7 == 3) {
      M_AddBlank();
      continue;
    }
    const uint32_t v = vars + 2 * uint32_t(i);
    ScriptSpace::get().store<uint16_t>(v, 0xFFFF);
    M_AddEntry(vars, i % 11 == 5 ? 0 : v);
    for (int c = 0; c <= (i * 37) % 100; ++c) M_AddEntryCase(vars, uint16_t(c * 3));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint32_t vars = ScriptSpace::get().allocate(Region::Scratch, 2 * kEntries, 2);
  char text[M_STATE_TEXT_SIZE];
  const size_t n = size < M_STATE_TEXT_SIZE - 1 ? size : M_STATE_TEXT_SIZE - 1;
  std::memcpy(text, data, n);
  text[n] = 0;

  build(vars);
  M_LoadMenuState(M_MENU_TRAIN, text);
  const M_Menu& m = M_Menus[M_MENU_TRAIN];
  int32_t selected[kEntries];
  for (int i = 0; i < kEntries; ++i) {
    const M_MenuEntry& e = m[size_t(i)];
    selected[i] = e.selected;
    if (e.selected < 0 || (e.selected > 0 && e.selected >= int32_t(e.cases.size()))) std::abort();
    if (e.selected > 0 && ScriptSpace::get().load<uint16_t>(e.variable) != e.cases[size_t(e.selected)].value)
      std::abort();
  }

  char saved[M_STATE_TEXT_SIZE];
  std::memset(saved, 'x', sizeof saved);
  M_SaveMenuState(M_MENU_TRAIN, saved);
  if (std::memchr(saved, 0, sizeof saved) == nullptr) std::abort();
  build(vars);
  M_LoadMenuState(M_MENU_TRAIN, saved);
  for (int i = 0; i < kEntries; ++i) {
    const int32_t want = i < 80 && selected[i] < 80 ? selected[i] : 0;
    if (m[size_t(i)].selected != want) std::abort();
  }
  return 0;
}
