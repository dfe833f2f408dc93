/*
 * Translates SDL scancodes and mouse buttons into Windows virtual-key codes. kKeys is the single
 * source: the compiler checks it and derives from it kRowOf, an index from scancode to row. Single
 * lookups go through that index, while callers that search by virtual-key code walk the rows
 * through pf_key_table. A result of 0 means "no code" in the lookups, so the table must not
 * contain it.
 */
#include "platform/keys.h"

#include <SDL_mouse.h>
#include <SDL_scancode.h>

#include <array>

namespace {

// A key that ignores Num Lock: both columns get the same code. The casts are needed because brace
// initialisation refuses to narrow an int parameter to the smaller field types.
constexpr PF_KeyRow key(SDL_Scancode sc, int vk) {
  return {static_cast<std::int16_t>(sc), static_cast<std::uint8_t>(vk),
          static_cast<std::uint8_t>(vk)};
}
// A keypad key with two meanings: keypad 7 is 0x67 (digit 7) with Num Lock on and 0x24 (Home) with
// it off.
constexpr PF_KeyRow pad(SDL_Scancode sc, int vk_on, int vk_off) {
  return {static_cast<std::int16_t>(sc), static_cast<std::uint8_t>(vk_on),
          static_cast<std::uint8_t>(vk_off)};
}

// The row count is deduced, so adding a key takes one new entry and no other edit. A scancode may
// stand here once, but a virtual-key code may repeat: 0xDC serves both BACKSLASH and NONUSHASH.
// Modifiers are stored with their sided codes; folding them is left to pf_vk_generic, so that the
// polled state can still tell left from right.
constexpr std::array kKeys = {
    // Letters and digits: their capital letter and digit codes.
    key(SDL_SCANCODE_A, 'A'), key(SDL_SCANCODE_B, 'B'), key(SDL_SCANCODE_C, 'C'),
    key(SDL_SCANCODE_D, 'D'), key(SDL_SCANCODE_E, 'E'), key(SDL_SCANCODE_F, 'F'),
    key(SDL_SCANCODE_G, 'G'), key(SDL_SCANCODE_H, 'H'), key(SDL_SCANCODE_I, 'I'),
    key(SDL_SCANCODE_J, 'J'), key(SDL_SCANCODE_K, 'K'), key(SDL_SCANCODE_L, 'L'),
    key(SDL_SCANCODE_M, 'M'), key(SDL_SCANCODE_N, 'N'), key(SDL_SCANCODE_O, 'O'),
    key(SDL_SCANCODE_P, 'P'), key(SDL_SCANCODE_Q, 'Q'), key(SDL_SCANCODE_R, 'R'),
    key(SDL_SCANCODE_S, 'S'), key(SDL_SCANCODE_T, 'T'), key(SDL_SCANCODE_U, 'U'),
    key(SDL_SCANCODE_V, 'V'), key(SDL_SCANCODE_W, 'W'), key(SDL_SCANCODE_X, 'X'),
    key(SDL_SCANCODE_Y, 'Y'), key(SDL_SCANCODE_Z, 'Z'),
    key(SDL_SCANCODE_1, '1'), key(SDL_SCANCODE_2, '2'), key(SDL_SCANCODE_3, '3'),
    key(SDL_SCANCODE_4, '4'), key(SDL_SCANCODE_5, '5'), key(SDL_SCANCODE_6, '6'),
    key(SDL_SCANCODE_7, '7'), key(SDL_SCANCODE_8, '8'), key(SDL_SCANCODE_9, '9'),
    key(SDL_SCANCODE_0, '0'),
    // Control keys.
    key(SDL_SCANCODE_BACKSPACE, 0x08), key(SDL_SCANCODE_TAB, 0x09),
    key(SDL_SCANCODE_CLEAR, 0x0C), key(SDL_SCANCODE_RETURN, 0x0D),
    key(SDL_SCANCODE_RETURN2, 0x0D), key(SDL_SCANCODE_PAUSE, 0x13),
    key(SDL_SCANCODE_CAPSLOCK, 0x14), key(SDL_SCANCODE_ESCAPE, 0x1B),
    key(SDL_SCANCODE_SPACE, 0x20), key(SDL_SCANCODE_PAGEUP, 0x21),
    key(SDL_SCANCODE_PAGEDOWN, 0x22), key(SDL_SCANCODE_END, 0x23), key(SDL_SCANCODE_HOME, 0x24),
    key(SDL_SCANCODE_LEFT, 0x25), key(SDL_SCANCODE_UP, 0x26), key(SDL_SCANCODE_RIGHT, 0x27),
    key(SDL_SCANCODE_DOWN, 0x28), key(SDL_SCANCODE_SELECT, 0x29),
    key(SDL_SCANCODE_EXECUTE, 0x2B), key(SDL_SCANCODE_PRINTSCREEN, 0x2C),
    key(SDL_SCANCODE_INSERT, 0x2D), key(SDL_SCANCODE_DELETE, 0x2E), key(SDL_SCANCODE_HELP, 0x2F),
    key(SDL_SCANCODE_LGUI, 0x5B), key(SDL_SCANCODE_RGUI, 0x5C),
    key(SDL_SCANCODE_APPLICATION, 0x5D),
    // Keypad: with Num Lock on, with it off.
    pad(SDL_SCANCODE_KP_0, 0x60, 0x2D), pad(SDL_SCANCODE_KP_1, 0x61, 0x23),
    pad(SDL_SCANCODE_KP_2, 0x62, 0x28), pad(SDL_SCANCODE_KP_3, 0x63, 0x22),
    pad(SDL_SCANCODE_KP_4, 0x64, 0x25), pad(SDL_SCANCODE_KP_5, 0x65, 0x0C),
    pad(SDL_SCANCODE_KP_6, 0x66, 0x27), pad(SDL_SCANCODE_KP_7, 0x67, 0x24),
    pad(SDL_SCANCODE_KP_8, 0x68, 0x26), pad(SDL_SCANCODE_KP_9, 0x69, 0x21),
    pad(SDL_SCANCODE_KP_PERIOD, 0x6E, 0x2E),
    key(SDL_SCANCODE_KP_MULTIPLY, 0x6A), key(SDL_SCANCODE_KP_PLUS, 0x6B),
    key(SDL_SCANCODE_KP_COMMA, 0x6C), key(SDL_SCANCODE_SEPARATOR, 0x6C),
    key(SDL_SCANCODE_KP_MINUS, 0x6D), key(SDL_SCANCODE_KP_DIVIDE, 0x6F),
    key(SDL_SCANCODE_KP_ENTER, 0x0D), key(SDL_SCANCODE_KP_CLEAR, 0x0C),
    key(SDL_SCANCODE_NUMLOCKCLEAR, 0x90),
    // Function keys F1 to F24.
    key(SDL_SCANCODE_F1, 0x70), key(SDL_SCANCODE_F2, 0x71), key(SDL_SCANCODE_F3, 0x72),
    key(SDL_SCANCODE_F4, 0x73), key(SDL_SCANCODE_F5, 0x74), key(SDL_SCANCODE_F6, 0x75),
    key(SDL_SCANCODE_F7, 0x76), key(SDL_SCANCODE_F8, 0x77), key(SDL_SCANCODE_F9, 0x78),
    key(SDL_SCANCODE_F10, 0x79), key(SDL_SCANCODE_F11, 0x7A), key(SDL_SCANCODE_F12, 0x7B),
    key(SDL_SCANCODE_F13, 0x7C), key(SDL_SCANCODE_F14, 0x7D), key(SDL_SCANCODE_F15, 0x7E),
    key(SDL_SCANCODE_F16, 0x7F), key(SDL_SCANCODE_F17, 0x80), key(SDL_SCANCODE_F18, 0x81),
    key(SDL_SCANCODE_F19, 0x82), key(SDL_SCANCODE_F20, 0x83), key(SDL_SCANCODE_F21, 0x84),
    key(SDL_SCANCODE_F22, 0x85), key(SDL_SCANCODE_F23, 0x86), key(SDL_SCANCODE_F24, 0x87),
    // Locks and sided modifiers.
    key(SDL_SCANCODE_SCROLLLOCK, 0x91),
    key(SDL_SCANCODE_LSHIFT, 0xA0), key(SDL_SCANCODE_RSHIFT, 0xA1),
    key(SDL_SCANCODE_LCTRL, 0xA2), key(SDL_SCANCODE_RCTRL, 0xA3),
    key(SDL_SCANCODE_LALT, 0xA4), key(SDL_SCANCODE_RALT, 0xA5),
    // Punctuation of the main block (the US layout's OEM codes).
    key(SDL_SCANCODE_SEMICOLON, 0xBA), key(SDL_SCANCODE_EQUALS, 0xBB),
    key(SDL_SCANCODE_COMMA, 0xBC), key(SDL_SCANCODE_MINUS, 0xBD),
    key(SDL_SCANCODE_PERIOD, 0xBE), key(SDL_SCANCODE_SLASH, 0xBF),
    key(SDL_SCANCODE_GRAVE, 0xC0), key(SDL_SCANCODE_LEFTBRACKET, 0xDB),
    key(SDL_SCANCODE_BACKSLASH, 0xDC), key(SDL_SCANCODE_NONUSHASH, 0xDC),
    key(SDL_SCANCODE_RIGHTBRACKET, 0xDD), key(SDL_SCANCODE_APOSTROPHE, 0xDE),
    key(SDL_SCANCODE_NONUSBACKSLASH, 0xE2),
};

// Compares each pair of rows once. Without this check a duplicate would go unnoticed: the later
// row would overwrite the earlier one in kRowOf, while a scan of the table would still see both.
constexpr bool scancodes_unique() {
  for (std::size_t i = 0; i < kKeys.size(); ++i)
    for (std::size_t j = i + 1; j < kKeys.size(); ++j)
      if (kKeys[i].scancode == kKeys[j].scancode) return false;
  return true;
}
static_assert(scancodes_unique(), "a scancode stands twice in the key table");

// Guards the meaning of 0: a row holding it would look like an unknown key, and translate in
// platform/input.cpp would drop its events.
constexpr bool codes_nonzero() {
  for (const PF_KeyRow& r : kKeys)
    if (r.vk_numlock_on == 0 || r.vk_numlock_off == 0) return false;
  return true;
}
static_assert(codes_nonzero());

// Direct lookup by scancode, built once at compile time.
constexpr std::array<std::int16_t, SDL_NUM_SCANCODES> kRowOf = [] {
  std::array<std::int16_t, SDL_NUM_SCANCODES> a{};
  // Scancodes without a row need a marker of their own, since the zero left by the initialiser is
  // a real row number, that of the letter A.
  for (auto& x : a) x = -1;
  // As this runs at compile time, a scancode beyond the array would stop the build instead of
  // writing out of bounds.
  for (std::size_t i = 0; i < kKeys.size(); ++i) a[kKeys[i].scancode] = static_cast<std::int16_t>(i);
  return a;
}();

}  // namespace

// The span views a constant with static lifetime, so callers may keep it for the whole run.
std::span<const PF_KeyRow> pf_key_table() { return kKeys; }

int pf_vk_from_scancode(int scancode, bool numlock) {
  // The range tests come first because they protect the index into kRowOf. An out-of-range
  // scancode and one without a row both give 0.
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES || kRowOf[scancode] < 0) return 0;
  const PF_KeyRow& r = kKeys[kRowOf[scancode]];
  return numlock ? r.vk_numlock_on : r.vk_numlock_off;
}

// SDL numbers the middle button 2 and the right one 3, while the Windows codes are 4 and 2, so the
// number can't be passed through. Other buttons give 0, and translate then drops the event.
int pf_vk_from_mouse_button(int button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return PF_VK_LBUTTON;
    case SDL_BUTTON_RIGHT: return PF_VK_RBUTTON;
    case SDL_BUTTON_MIDDLE: return PF_VK_MBUTTON;
    case SDL_BUTTON_X1: return PF_VK_XBUTTON1;
    case SDL_BUTTON_X2: return PF_VK_XBUTTON2;
    default: return 0;
  }
}

// Applying it twice changes nothing: 0xA3 becomes 0x11, and 0x11 stays. pf_inject_key relies on
// unchanged codes to see whether there is a second, generic entry to set.
int pf_vk_generic(int vk) {
  switch (vk) {
    case PF_VK_LSHIFT: case PF_VK_RSHIFT: return PF_VK_SHIFT;
    case PF_VK_LCONTROL: case PF_VK_RCONTROL: return PF_VK_CONTROL;
    case PF_VK_LMENU: case PF_VK_RMENU: return PF_VK_MENU;
    default: return vk;
  }
}
