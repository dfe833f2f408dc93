/*
 * Keeps the menus as lists of entries and ties them to 16-bit variables in script memory. Entries
 * and cases are appended to M_BuildMenu, movement works on M_ShownMenu, and M_CurrentMenu with
 * M_CurrentEntry marks the chosen entry. Changing a case writes its value to the entry's variable
 * at once. An added case is compared with what the variable holds, so the variable must have its
 * value before the cases are added. Selections can be saved as a short text and loaded back into a
 * menu already built.
 */
#include "game/menus.h"

#include "game/frontend.h"
#include "game/frontend_draw.h"
#include "game/screen_text.h"
#include "script/space.h"

M_Menu M_Menus[M_MENU_COUNT];
int M_BuildMenu = M_MENU_DEATHMATCH;
int M_ShownMenu = M_MENU_DEATHMATCH;
int M_CurrentMenu = -1;
int32_t M_CurrentEntry = -1;
int32_t M_MenuPulse = 55;

char M_DeathmatchState[M_STATE_TEXT_SIZE];
char M_CampaignState[M_STATE_TEXT_SIZE];
char M_TrainState[M_STATE_TEXT_SIZE];

namespace {

// Numbers a state text can hold: '0' + n must read back as n from a signed byte.
constexpr int kMaxStateNumber = 79;
// Entries past 79 are left out as well, so a text holds at most 80 pairs: 160 characters and the
// closing zero.
constexpr int kMaxStatePairs = 127;

uint16_t load16(uint32_t addr) { return script::ScriptSpace::get().load<uint16_t>(addr); }
void store16(uint32_t addr, uint16_t v) { script::ScriptSpace::get().store<uint16_t>(addr, v); }

bool valid_menu(int n) { return n >= 0 && n < M_MENU_COUNT; }

// The pointer leads into the menu's vector, so it must not be kept once that menu is added to or
// cleared. Null when nothing is chosen or the index is past the end.
M_MenuEntry* current() {
  if (!valid_menu(M_CurrentMenu)) return nullptr;
  M_Menu& m = M_Menus[M_CurrentMenu];
  if (M_CurrentEntry < 0 || M_CurrentEntry >= int32_t(m.size())) return nullptr;
  return &m[size_t(M_CurrentEntry)];
}

// 0xFFFF in the variable means not set yet, and the default case then writes its value there.
// Otherwise the case whose value is held becomes selected: with 2 held and cases 0, 1, 2 added in
// turn, selected ends at 2.
void add_case(uint32_t text, uint16_t value, bool is_default) {
  M_Menu& m = M_Menus[M_BuildMenu];
  if (m.empty()) return;
  M_MenuEntry& e = m.back();
  e.cases.push_back(M_MenuKey{value, text});
  if (!e.variable) return;
  const int32_t added = int32_t(e.cases.size()) - 1;
  const uint16_t held = load16(e.variable);
  if (held == 0xFFFF) {
    if (is_default) {
      store16(e.variable, value);
      e.selected = added;
    }
  } else if (held == value) {
    e.selected = added;
  }
}

}  // namespace

void M_SetCurrentMenu(int n) {
  if (valid_menu(n)) M_BuildMenu = n;
}

void M_ClearMenu(int n) {
  if (!valid_menu(n)) return;
  M_Menus[n].clear();
  // The current entry belonged to the list just freed.
  if (M_CurrentMenu == n) {
    M_CurrentMenu = -1;
    M_CurrentEntry = -1;
  }
}

void M_AddEntry(uint32_t text, uint32_t variable) {
  M_MenuEntry e;
  e.text = text;
  e.variable = variable;
  M_Menus[M_BuildMenu].push_back(std::move(e));
}

void M_AddBlank() { M_AddEntry(0, 0); }

void M_AddEntryCase(uint32_t text, uint16_t value) { add_case(text, value, false); }
void M_AddEntryCaseDefault(uint32_t text, uint16_t value) { add_case(text, value, true); }

void M_SetEntryEnableOn(uint32_t variable, uint16_t value) {
  M_Menu& m = M_Menus[M_BuildMenu];
  if (m.empty()) return;
  m.back().enable_var = variable;
  m.back().enable_value = value;
}

bool M_IsSwitch(const M_MenuEntry& e) { return e.variable != 0 && !e.cases.empty(); }

bool M_IsEnabled(const M_MenuEntry& e) {
  return e.enable_var == 0 || load16(e.enable_var) == e.enable_value;
}

void M_SetShownMenu(int menu) {
  if (valid_menu(menu)) M_ShownMenu = menu;
}

// Skips headings, blanks and disabled switches. With nothing to choose in that direction the
// selection stays as it was, without wrapping. The direction must be 1 or -1, since 0 would never
// move on from an entry that cannot be chosen.
void M_SelectEntry(int from, int direction) {
  const M_Menu& m = M_Menus[M_ShownMenu];
  const int count = int(m.size());
  // Upwards from past the end (an index of another, longer menu) starts at the last entry.
  int i = from < 0 ? 0 : from;
  if (direction < 0 && i >= count) i = count - 1;
  for (; i >= 0 && i < count; i += direction) {
    if (M_IsSwitch(m[size_t(i)]) && M_IsEnabled(m[size_t(i)])) {
      M_CurrentMenu = M_ShownMenu;
      M_CurrentEntry = i;
      return;
    }
  }
}

// Wraps at both ends: with 3 cases, a step of 1 from 2 gives 0, and a step of -1 from 0 gives 2.
bool M_CycleCase(int step) {
  M_MenuEntry* e = current();
  if (!e || !e->variable || e->cases.empty()) return false;
  const int32_t count = int32_t(e->cases.size());
  e->selected += step;
  if (e->selected < 0) e->selected = count - 1;
  if (e->selected >= count) e->selected = 0;
  store16(e->variable, e->cases[size_t(e->selected)].value);
  return true;
}

// Draws first and then takes one key, so the key's effect shows in the next call. Returns 1 for
// keys 27 and 88, 2 for 13 and 90, otherwise 0.
int32_t M_DoMenu(int menu) {
  M_DrawMenu(menu);
  switch (M_PopKey()) {
    case 40:
      M_SelectEntry(M_CurrentEntry + 1, 1);
      FE_PlayMove();
      return 0;
    case 38:
      M_SelectEntry(M_CurrentEntry - 1, -1);
      FE_PlayMove();
      return 0;
    case 39:
      if (M_CycleCase(1)) FE_PlayMove();
      return 0;
    case 37:
      if (M_CycleCase(-1)) FE_PlayMove();
      return 0;
    case 27:
    case 88:
      FE_PlaySelect();
      return 1;
    case 13:
    case 90:
      FE_PlaySelect();
      return 2;
  }
  return 0;
}

void M_DrawMenu(int menu) {
  M_DrawLogo(512, 96);
  int y = 256;
  if (valid_menu(menu)) {
    const M_Menu& m = M_Menus[menu];
    for (size_t i = 0; i < m.size(); ++i) {
      const M_MenuEntry& e = m[i];
      const bool enabled = M_IsEnabled(e);
      if (M_IsSwitch(e)) {
        // A disabled switch takes no line, so the entries below it move up.
        if (!enabled) continue;
        const uint32_t case_text = e.cases[size_t(e.selected)].text;
        if (case_text) {
          const bool is_current = menu == M_CurrentMenu && int32_t(i) == M_CurrentEntry;
          const uint8_t c = is_current ? uint8_t(M_MenuPulse) : 255;
          G_FontStyle label = ST_Style(c, c, c);
          ST_SetShadow(label, 55, 55, 55, is_current ? 255 : 128, 2, 2);
          const std::string text = ST_ScriptText(e.text);
          // Names end at 512 and values start at 524, which leaves a gap of 12 between them.
          ST_DrawString(512 - ST_Width(text.c_str(), label), y, text.c_str(), label);
          G_FontStyle value = ST_Style(180, 180, 180);
          ST_SetShadow(value, 55, 55, 55, 128, 2, 2);
          value.slant = 4;
          ST_DrawString(524, y, ST_ScriptText(case_text).c_str(), value);
        }
        y += 16;
      } else if (enabled && e.text) {
        y += 12;
        G_FontStyle head = ST_Style(255, 128, 0);
        ST_SetShadow(head, 55, 55, 55, 255, 2, 2);
        head.scale_x = 1.2f;
        head.slant = 4;
        ST_DrawCentred(ST_ScriptText(e.text).c_str(), y, head);
        y += 4 + 16;
      } else {
        y += 16;
      }
    }
  }
  M_MenuPulse = M_NextPulse(M_MenuPulse);
  M_DrawNavHints(y + 20, true, 128);
}

void M_SaveMenuState(int menu, char* text) {
  int n = 0;
  if (valid_menu(menu)) {
    const M_Menu& m = M_Menus[menu];
    for (size_t i = 0; i < m.size() && i <= size_t(kMaxStateNumber) && n < kMaxStatePairs; ++i) {
      const M_MenuEntry& e = m[i];
      // A case that a text cannot carry is left out rather than cut the text short.
      if (!e.variable || e.selected < 0 || e.selected > kMaxStateNumber) continue;
      // Entry 3 with case 2 is written as "32", entry 10 with case 0 as ":0".
      text[2 * n] = char('0' + int(i));
      text[2 * n + 1] = char('0' + e.selected);
      ++n;
    }
  }
  text[2 * n] = 0;
}

// The menu needs its entries and cases first, as pairs that do not fit it are skipped. A lone last
// character is ignored.
void M_LoadMenuState(int menu, const char* text) {
  if (!valid_menu(menu)) return;
  M_Menu& m = M_Menus[menu];
  for (const char* p = text; p[0] && p[1]; p += 2) {
    const int e = int(int8_t(p[0])) - '0';
    const int c = int(int8_t(p[1])) - '0';
    if (e < 0 || e >= int(m.size())) continue;
    M_MenuEntry& entry = m[size_t(e)];
    if (!entry.variable || c < 0 || c >= int(entry.cases.size())) continue;
    entry.selected = c;
    store16(entry.variable, entry.cases[size_t(c)].value);
  }
}

void M_FreeMenus() {
  // Swapping with an empty list gives the memory back, which clear() need not do.
  for (M_Menu& m : M_Menus) M_Menu().swap(m);
  M_BuildMenu = M_ShownMenu = M_MENU_DEATHMATCH;
  M_CurrentMenu = -1;
  M_CurrentEntry = -1;
  M_MenuPulse = 55;
}
