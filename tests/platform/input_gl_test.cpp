/*
 * Drives the window and input layer against a real display. Events come from three sources: SDL
 * events pushed into the queue, keys injected through pf_inject_key, and xdotool presses sent to
 * the window. pf_pump_messages turns SDL events into PF_Events, which the tests then take with
 * pf_next_event, while pf_key_down is polled for held keys. The tests share the one window of the
 * process, so the fixture clears queued events and injected keys before each.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/keys.h"
#include "platform/timer.h"
#include "platform/window.h"

// Last: the X11 headers define macros such as None.
#include <SDL_syswm.h>

namespace {

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(pf_window_open("input test", 640, 480), nullptr) << "needs a display";
    // Settle first: events still on their way from the X server would otherwise arrive after the
    // clear and mix with the test's own.
    settle();
    pf_clear_events();
    pf_release_injected_keys();
  }
  void TearDown() override { pf_release_injected_keys(); }
  // Lets the X server deliver what is under way.
  static void settle() {
    // Twenty rounds of 5 ms, about 100 ms in all, pumping each time so that arriving events are
    // handled while waiting.
    for (int i = 0; i < 20; ++i) {
      pf_pump_messages();
      pf_sleep_ms(5);
    }
  }
  // Empties the whole queue but returns only events of the wanted kind; the others are lost to
  // later calls.
  static std::vector<PF_Event> drain(PF_EventKind only) {
    pf_pump_messages();
    std::vector<PF_Event> out;
    PF_Event e;
    while (pf_next_event(e))
      if (e.kind == only) out.push_back(e);
    return out;
  }
};

// The modifiers travel in the event itself, so a case can claim Num Lock or Alt without the real
// keyboard state changing.
void push_key(Uint32 type, SDL_Scancode sc, Uint16 mod, bool repeat) {
  SDL_Event s{};
  s.type = type;
  s.key.type = type;
  s.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  s.key.repeat = repeat;
  s.key.keysym.scancode = sc;
  s.key.keysym.mod = mod;
  SDL_PushEvent(&s);
}

TEST_F(InputTest, KeyMessagesBecomeVirtualKeyEvents) {
  struct Case {
    SDL_Scancode sc;
    Uint16 mod;
    bool repeat;
    int vk;
  };
  // Keypad 4 shows the Num Lock rule: 100 with KMOD_NUM, 37 (left arrow) without. Left and right
  // modifier keys are reported by their generic code, 16 to 18.
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, KMOD_NONE, false, 27},
      {SDL_SCANCODE_Y, KMOD_NONE, false, 89},
      {SDL_SCANCODE_Y, KMOD_NONE, true, 89},  // auto-repeat
      {SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, false, 16},
      {SDL_SCANCODE_RCTRL, KMOD_RCTRL, false, 17},
      {SDL_SCANCODE_RALT, KMOD_RALT, false, 18},
      {SDL_SCANCODE_KP_MULTIPLY, KMOD_NUM, false, 106},
      {SDL_SCANCODE_KP_4, KMOD_NUM, false, 100},
      {SDL_SCANCODE_KP_4, KMOD_NONE, false, 37},
      {SDL_SCANCODE_F11, KMOD_NONE, false, 122},
  };
  for (const Case& c : cases) push_key(SDL_KEYDOWN, c.sc, c.mod, c.repeat);
  push_key(SDL_KEYDOWN, SDL_SCANCODE_MUTE, KMOD_NONE, false);  // no code: dropped
  std::vector<PF_Event> got = drain(PF_EventKind::KeyDown);
  ASSERT_EQ(got.size(), std::size(cases));
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].vk, cases[i].vk) << i;
    EXPECT_EQ(got[i].repeat, cases[i].repeat) << i;
  }
  // Rows 3 to 5 of the cases are the Shift, Ctrl and Alt presses.
  EXPECT_TRUE(got[3].shift);
  EXPECT_TRUE(got[4].ctrl);
  EXPECT_TRUE(got[5].alt);
}

TEST_F(InputTest, CloseTextAndMouseMessages) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::snprintf(text.text.text, sizeof text.text.text, "%s", "Жa");
  SDL_PushEvent(&text);
  SDL_Event button{};
  button.type = SDL_MOUSEBUTTONDOWN;
  button.button.button = SDL_BUTTON_RIGHT;
  button.button.x = 17;
  button.button.y = 23;
  SDL_PushEvent(&button);
  pf_pump_messages();
  // Window events may be mixed in with the three pushed ones, so each is looked up by kind rather
  // than by position.
  std::vector<PF_Event> all;
  PF_Event e;
  while (pf_next_event(e)) all.push_back(e);
  auto find = [&](PF_EventKind k) -> const PF_Event* {
    for (const PF_Event& x : all)
      if (x.kind == k) return &x;
    return nullptr;
  };
  ASSERT_NE(find(PF_EventKind::Close), nullptr);
  ASSERT_NE(find(PF_EventKind::Text), nullptr);
  // Ж becomes the single CP1251 byte 0xC6. The literal is split because the a would otherwise be
  // read as another hex digit.
  EXPECT_EQ(find(PF_EventKind::Text)->text, "\xC6" "a");
  const PF_Event* m = find(PF_EventKind::MouseDown);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->vk, PF_VK_RBUTTON);
  EXPECT_EQ(m->x, 17);
  EXPECT_EQ(m->y, 23);
}

TEST_F(InputTest, AltF4ClosesTheWindow) {
  push_key(SDL_KEYDOWN, SDL_SCANCODE_F4, KMOD_LALT, false);
  // Without Alt in its modifiers F4 is an ordinary key, so this press adds one KeyDown and no
  // second Close.
  push_key(SDL_KEYDOWN, SDL_SCANCODE_F4, KMOD_NONE, false);
  pf_pump_messages();
  std::vector<PF_EventKind> kinds;
  PF_Event e;
  while (pf_next_event(e)) kinds.push_back(e.kind);
  EXPECT_EQ(kinds, (std::vector<PF_EventKind>{PF_EventKind::KeyDown, PF_EventKind::Close,
                                              PF_EventKind::KeyDown}));
}

TEST_F(InputTest, InjectedKeysAreHeldAndQueued) {
  EXPECT_FALSE(pf_key_down(90));
  pf_inject_key(90, true);
  // 90 is already down, so this one is queued with repeat set.
  pf_inject_key(90, true);
  // Holding the left Shift also sets the generic code, but queues a single KeyDown.
  pf_inject_key(PF_VK_LSHIFT, true);
  EXPECT_TRUE(pf_key_down(90));
  EXPECT_TRUE(pf_key_down(PF_VK_LSHIFT));
  EXPECT_TRUE(pf_key_down(PF_VK_SHIFT));
  EXPECT_FALSE(pf_key_down(PF_VK_RSHIFT));
  pf_inject_key(90, false);
  EXPECT_FALSE(pf_key_down(90));
  std::vector<std::pair<PF_EventKind, bool>> got;
  PF_Event e;
  while (pf_next_event(e)) got.push_back({e.kind, e.repeat});
  EXPECT_EQ(got, (std::vector<std::pair<PF_EventKind, bool>>{{PF_EventKind::KeyDown, false},
                                                             {PF_EventKind::KeyDown, true},
                                                             {PF_EventKind::KeyDown, false},
                                                             {PF_EventKind::KeyUp, false}}));
  // Codes outside 0 to 255 read as not held.
  EXPECT_FALSE(pf_key_down(-1));
  EXPECT_FALSE(pf_key_down(256));
}

// The pointer is shared by every test program on the display: a warp and its
// read-back are retried when another program moved the pointer in between.
bool warp_and_read(int x, int y) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (!pf_mouse_warp(x, y)) return false;
    int gx = -1, gy = -1;
    pf_mouse_position(gx, gy);
    if (gx == x && gy == y) return true;
    pf_sleep_ms(20);
  }
  return false;
}

TEST_F(InputTest, MouseWarpAndPosition) {
  EXPECT_TRUE(warp_and_read(100, 50));
  EXPECT_TRUE(warp_and_read(320, 240));
  EXPECT_TRUE(warp_and_read(0, 0));
  pf_cursor_show(false);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  // Shown again at the end, since the cursor state outlives the test.
  pf_cursor_show(true);
}

// Real key presses from the X server (xdotool) reach the polled state.
TEST_F(InputTest, PolledStateFollowsTheKeyboard) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
  SDL_SysWMinfo info;
  // SDL requires the version to be filled in before SDL_GetWindowWMInfo is called.
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(SDL_GL_GetCurrentWindow() ? SDL_GL_GetCurrentWindow()
                                                             : SDL_GetWindowFromID(1),
                                  &info));
  ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
  // Sent to this window, so other programs on the display do not take them.
  std::string window = " --window " + std::to_string(info.info.x11.window) + " ";
  settle();
  struct Case {
    const char* key;
    std::vector<int> down;
  };
  const Case cases[] = {
      {"Shift_L", {PF_VK_SHIFT, PF_VK_LSHIFT}},
      {"Control_R", {PF_VK_CONTROL, PF_VK_RCONTROL}},
      {"z", {90}},
      {"Up", {38}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(std::system(("xdotool keydown" + window + c.key).c_str()), 0);
    settle();
    for (int vk : c.down) EXPECT_TRUE(pf_key_down(vk)) << c.key << " " << vk;
    ASSERT_EQ(std::system(("xdotool keyup" + window + c.key).c_str()), 0);
    settle();
    for (int vk : c.down) EXPECT_FALSE(pf_key_down(vk)) << c.key << " " << vk;
  }
}

TEST_F(InputTest, WindowGeometry) {
  pf_window_set_size(500, 400);
  // X applies geometry changes asynchronously, so the size is read back only after a wait.
  settle();
  int w = 0, h = 0;
  pf_window_get_size(w, h);
  EXPECT_EQ(w, 500);
  EXPECT_EQ(h, 400);
  pf_window_set_borderless(true);
  pf_window_set_position(0, 0);
  settle();
  int left = -1, top = -1;
  pf_window_get_position(left, top);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(top, 0);
  EXPECT_EQ(pf_window_open("again", 10, 10), pf_window());  // the one window
}

}  // namespace
