// Windows virtual-key codes of the keyboard and the mouse buttons.
//
// One table maps every physical key (an SDL scancode, that is a USB HID usage
// number, so the mapping is the US layout's whatever the active layout; the
// Russian layout gives Windows the same codes) to the code Windows gives it.
// Keypad keys depend on Num Lock as on Windows: digits and the decimal point
// with it on, the cursor block (and CLEAR for 5) with it off.
//
// Key events report the generic SHIFT, CONTROL and MENU codes for either side;
// the polled state answers both the generic and the sided codes.
#pragma once

#include <cstdint>
#include <span>

inline constexpr int PF_VK_LBUTTON = 0x01, PF_VK_RBUTTON = 0x02, PF_VK_MBUTTON = 0x04,
                     PF_VK_XBUTTON1 = 0x05, PF_VK_XBUTTON2 = 0x06;
inline constexpr int PF_VK_SHIFT = 0x10, PF_VK_CONTROL = 0x11, PF_VK_MENU = 0x12;
inline constexpr int PF_VK_ESCAPE = 0x1B;
inline constexpr int PF_VK_NUMPAD0 = 0x60;
inline constexpr int PF_VK_F1 = 0x70, PF_VK_F11 = 0x7A;
inline constexpr int PF_VK_LSHIFT = 0xA0, PF_VK_RSHIFT = 0xA1, PF_VK_LCONTROL = 0xA2,
                     PF_VK_RCONTROL = 0xA3, PF_VK_LMENU = 0xA4, PF_VK_RMENU = 0xA5;

// One physical key: its scancode, the code with Num Lock on and with it off
// (the same for every key outside the keypad).
struct PF_KeyRow {
  std::int16_t scancode;
  std::uint8_t vk_numlock_on;
  std::uint8_t vk_numlock_off;
};

// The whole table.
std::span<const PF_KeyRow> pf_key_table();
// The code of a scancode (0 when the key has no Windows code).
int pf_vk_from_scancode(int scancode, bool numlock);
// The code of an SDL mouse button number (1 left, 2 middle, 3 right, 4, 5 extra), or 0.
int pf_vk_from_mouse_button(int button);
// SHIFT, CONTROL and MENU for the sided codes; any other code unchanged.
int pf_vk_generic(int vk);
