/*
 * Checks the table that maps SDL scancodes and mouse buttons to Windows virtual-key codes. The
 * first test works backwards: every_code collects what the table can give, and the codes listed in
 * kNamedCodes must be among them. The other tests look up chosen keys, buttons and modifiers one
 * by one. Nothing here starts SDL or opens a window, since the lookups take plain numbers.
 */
#include "platform/keys.h"

#include <SDL_mouse.h>
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <set>

namespace {

// Every code the key-name table of the scripts' "key" resource set holds.
// 42 (PRINT) has no key on a PC keyboard; 59 and 61 (the rows of ';' and '=')
// are character codes that no Windows key gives.
constexpr int kNamedCodes[] = {
    1,   2,   8,   9,   12,  13,  16,  17,  18,  19,  20,  32,  33,  34,  35,  36,  37,
    38,  39,  40,  41,  43,  44,  45,  46,  47,  91,  92,  93,  96,  97,  98,  99,  100,
    101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117,
    118, 119, 120, 121, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135,
    144, 145, 160, 161, 162, 163, 164, 165, 81,  87,  69,  82,  84,  89,  85,  73,  79,
    80,  65,  83,  68,  70,  71,  72,  74,  75,  76,  90,  88,  67,  86,  66,  78,  77};

// Sided codes, such as 160 for left Shift, come straight from the rows; generic ones, such as 16,
// are added through pf_vk_generic. A set suits this because several keys share a code, as both
// Enter keys do with 13.
std::set<int> every_code() {
  std::set<int> codes;
  for (const PF_KeyRow& r : pf_key_table()) {
    codes.insert(r.vk_numlock_on);
    codes.insert(r.vk_numlock_off);
    codes.insert(pf_vk_generic(r.vk_numlock_on));
  }
  // SDL numbers the buttons 1 to 5 as left, middle, right, X1 and X2, which give 1, 4, 2, 5 and 6.
  for (int b = 1; b <= 5; ++b) codes.insert(pf_vk_from_mouse_button(b));
  return codes;
}

TEST(KeyTable, GivesEveryCodeOfTheKeyNames) {
  std::set<int> codes = every_code();
  for (int code : kNamedCodes) EXPECT_TRUE(codes.count(code)) << "no key gives " << code;
  for (int d = '0'; d <= '9'; ++d) EXPECT_TRUE(codes.count(d)) << d;
  // 0x70 is F1, so the loop runs from 112 to 135 (F24). It also covers 122, which kNamedCodes
  // lacks.
  for (int f = 0; f < 24; ++f) EXPECT_TRUE(codes.count(0x70 + f)) << "F" << f + 1;
  EXPECT_TRUE(codes.count(27));  // Esc, not named but the game's own key
}

TEST(KeyTable, Scancodes) {
  struct Case {
    SDL_Scancode sc;
    bool numlock;
    int vk;
  };
  // Num Lock changes the code of the keypad digits and period: KP_0 gives 96 with it and 45
  // (Insert) without, while KP_MULTIPLY gives 106 even without it. Modifiers come out sided here,
  // 160 to 165, and keys with no code give 0.
  const Case cases[] = {
      {SDL_SCANCODE_A, true, 'A'},          {SDL_SCANCODE_Z, false, 'Z'},
      {SDL_SCANCODE_0, true, '0'},          {SDL_SCANCODE_9, true, '9'},
      {SDL_SCANCODE_ESCAPE, true, 27},      {SDL_SCANCODE_RETURN, true, 13},
      {SDL_SCANCODE_KP_ENTER, true, 13},    {SDL_SCANCODE_SPACE, true, 32},
      {SDL_SCANCODE_LEFT, true, 37},        {SDL_SCANCODE_DOWN, true, 40},
      {SDL_SCANCODE_F11, true, 122},        {SDL_SCANCODE_F24, true, 135},
      {SDL_SCANCODE_KP_0, true, 96},        {SDL_SCANCODE_KP_0, false, 45},
      {SDL_SCANCODE_KP_5, true, 101},       {SDL_SCANCODE_KP_5, false, 12},
      {SDL_SCANCODE_KP_9, false, 33},       {SDL_SCANCODE_KP_PERIOD, true, 110},
      {SDL_SCANCODE_KP_PERIOD, false, 46},  {SDL_SCANCODE_KP_MULTIPLY, false, 106},
      {SDL_SCANCODE_KP_PLUS, true, 107},    {SDL_SCANCODE_KP_MINUS, true, 109},
      {SDL_SCANCODE_KP_DIVIDE, true, 111},  {SDL_SCANCODE_LSHIFT, true, 160},
      {SDL_SCANCODE_RSHIFT, true, 161},     {SDL_SCANCODE_LCTRL, true, 162},
      {SDL_SCANCODE_RCTRL, true, 163},      {SDL_SCANCODE_LALT, true, 164},
      {SDL_SCANCODE_RALT, true, 165},       {SDL_SCANCODE_MINUS, true, 0xBD},
      {SDL_SCANCODE_GRAVE, true, 0xC0},     {SDL_SCANCODE_APOSTROPHE, true, 0xDE},
      {SDL_SCANCODE_PRINTSCREEN, true, 44}, {SDL_SCANCODE_NUMLOCKCLEAR, true, 144},
      {SDL_SCANCODE_SCROLLLOCK, true, 145}, {SDL_SCANCODE_LGUI, true, 91},
      {SDL_SCANCODE_APPLICATION, true, 93}, {SDL_SCANCODE_UNKNOWN, true, 0},
      {SDL_SCANCODE_MUTE, true, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pf_vk_from_scancode(c.sc, c.numlock), c.vk) << "scancode " << int(c.sc) << " numlock " << c.numlock;
  // Numbers below and above the scancode range give 0 as well.
  EXPECT_EQ(pf_vk_from_scancode(-1, true), 0);
  EXPECT_EQ(pf_vk_from_scancode(100000, true), 0);
}

TEST(KeyTable, MouseButtonsAndGenericModifiers) {
  EXPECT_EQ(pf_vk_from_mouse_button(SDL_BUTTON_LEFT), 1);
  EXPECT_EQ(pf_vk_from_mouse_button(SDL_BUTTON_RIGHT), 2);
  EXPECT_EQ(pf_vk_from_mouse_button(SDL_BUTTON_MIDDLE), 4);
  EXPECT_EQ(pf_vk_from_mouse_button(SDL_BUTTON_X1), 5);
  EXPECT_EQ(pf_vk_from_mouse_button(SDL_BUTTON_X2), 6);
  EXPECT_EQ(pf_vk_from_mouse_button(9), 0);
  // Codes with no left and right form pass through unchanged, as do 16, which is already generic,
  // and 0.
  const int sided[][2] = {{160, 16}, {161, 16}, {162, 17}, {163, 17}, {164, 18}, {165, 18},
                          {16, 16},  {65, 65},  {0, 0}};
  for (auto [vk, generic] : sided) EXPECT_EQ(pf_vk_generic(vk), generic) << vk;
}

}  // namespace
