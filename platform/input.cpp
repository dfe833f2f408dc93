/*
 * Feeds the game input from SDL through one queue and answers direct questions about held keys and
 * the mouse. Pumping polls SDL and passes each event to translate, which queues it, merges it into
 * the previous move or drops it; the game then takes events from the front. Injected keys live in
 * a table of their own, so they work before SDL video is up, and they enter the same queue through
 * queue_key.
 */
#include "platform/input.h"

#include <SDL.h>

#include <array>
#include <deque>

#include "platform/cp1251.h"
#include "platform/keys.h"
#include "platform/window.h"

namespace {

std::deque<PF_Event> g_queue;
// Indexed by virtual-key code 0 to 255; pf_key_down and pf_inject_key check that range before they
// touch it.
std::array<bool, 256> g_injected{};
bool g_pointer_taken = false;  // the game has hidden the cursor

bool numlock_on() { return (SDL_GetModState() & KMOD_NUM) != 0; }

PF_Event key_event(const SDL_KeyboardEvent& k) {
  PF_Event e;
  e.kind = k.type == SDL_KEYDOWN ? PF_EventKind::KeyDown : PF_EventKind::KeyUp;
  // Folding to the generic code makes left Shift (0xA0) arrive as 0x10. A scancode without a table
  // row gives 0, which translate uses to drop the event.
  e.vk = pf_vk_generic(pf_vk_from_scancode(k.keysym.scancode, (k.keysym.mod & KMOD_NUM) != 0));
  e.repeat = k.repeat != 0;
  e.shift = (k.keysym.mod & KMOD_SHIFT) != 0;
  e.ctrl = (k.keysym.mod & KMOD_CTRL) != 0;
  e.alt = (k.keysym.mod & KMOD_ALT) != 0;
  return e;
}

void queue_motion(int x, int y) {
  // Only the latest position of a run of moves matters.
  if (!g_queue.empty() && g_queue.back().kind == PF_EventKind::MouseMove) {
    // Merging looks at the last event only, so a click between moves keeps its place: moves to
    // (5,5) and (9,9), a press, then a move to (12,9) leave (9,9), the press and (12,9).
    g_queue.back().x = x;
    g_queue.back().y = y;
    return;
  }
  PF_Event e;
  e.kind = PF_EventKind::MouseMove;
  e.x = x;
  e.y = y;
  g_queue.push_back(e);
}

// Alt+F4 closes the window, as the system does on Windows; under a window
// manager it never reaches the program, without one (Xvfb) it does.
void queue_key(PF_Event e) {
  // 0x73 is F4. Excluding repeats means that holding Alt+F4 queues one Close. This is worked out
  // before e is moved into the queue.
  bool close = e.kind == PF_EventKind::KeyDown && e.vk == 0x73 && e.alt && !e.repeat;
  g_queue.push_back(std::move(e));
  if (close) {
    PF_Event c;
    c.kind = PF_EventKind::Close;
    g_queue.push_back(c);
  }
}

void translate(const SDL_Event& s) {
  PF_Event e;
  switch (s.type) {
    case SDL_QUIT:
      e.kind = PF_EventKind::Close;
      break;
    case SDL_WINDOWEVENT:
      switch (s.window.event) {
        case SDL_WINDOWEVENT_CLOSE: return;  // SDL_QUIT follows for the one window
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          // The hidden cursor comes back into force here; g_pointer_taken keeps the game's wish
          // while FOCUS_LOST shows the pointer.
          if (g_pointer_taken) SDL_ShowCursor(SDL_DISABLE);
          e.kind = PF_EventKind::FocusGained;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          if (g_pointer_taken) SDL_ShowCursor(SDL_ENABLE);
          e.kind = PF_EventKind::FocusLost;
          break;
        case SDL_WINDOWEVENT_EXPOSED: e.kind = PF_EventKind::Repaint; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          e.kind = PF_EventKind::Resized;
          pf_window_get_size(e.x, e.y);
          break;
        default: return;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      e = key_event(s.key);
      if (e.vk != 0) queue_key(std::move(e));
      return;
    case SDL_TEXTINPUT:
      e.kind = PF_EventKind::Text;
      e.text = cp1251::from_utf8(s.text.text);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      e.kind = s.type == SDL_MOUSEBUTTONDOWN ? PF_EventKind::MouseDown : PF_EventKind::MouseUp;
      e.vk = pf_vk_from_mouse_button(s.button.button);
      if (e.vk == 0) return;
      e.x = s.button.x;
      e.y = s.button.y;
      break;
    case SDL_MOUSEMOTION:
      queue_motion(s.motion.x, s.motion.y);
      return;
    default:
      return;
  }
  // Reached by the cases that break; those that return have queued their event themselves or want
  // none.
  g_queue.push_back(std::move(e));
}

// Accepts both forms of a modifier: the left Shift scancode gives 0xA0, so it answers for 0xA0
// and, through the generic code, for 0x10.
bool scancode_gives(int scancode, int vk, bool numlock) {
  int code = pf_vk_from_scancode(scancode, numlock);
  return code == vk || pf_vk_generic(code) == vk;
}

// A result of 0 means the code is no mouse button, and pf_key_down goes on to the keyboard.
Uint32 mouse_mask(int vk) {
  switch (vk) {
    case PF_VK_LBUTTON: return SDL_BUTTON_LMASK;
    case PF_VK_RBUTTON: return SDL_BUTTON_RMASK;
    case PF_VK_MBUTTON: return SDL_BUTTON_MMASK;
    case PF_VK_XBUTTON1: return SDL_BUTTON_X1MASK;
    case PF_VK_XBUTTON2: return SDL_BUTTON_X2MASK;
    default: return 0;
  }
}

}  // namespace

void pf_pump_messages() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  SDL_Event s;
  while (SDL_PollEvent(&s)) translate(s);
}

bool pf_next_event(PF_Event& event) {
  if (g_queue.empty()) return false;
  event = std::move(g_queue.front());
  g_queue.pop_front();
  return true;
}

// Bypasses queue_key, so a posted Alt+F4 brings no Close with it.
void pf_post_event(const PF_Event& event) { g_queue.push_back(event); }

void pf_clear_events() { g_queue.clear(); }

bool pf_key_down(int vk) {
  if (vk < 0 || vk > 255) return false;
  // Tested before the SDL check, so injected keys count as held even without video.
  if (g_injected[vk]) return true;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  if (Uint32 mask = mouse_mask(vk)) return (SDL_GetMouseState(nullptr, nullptr) & mask) != 0;
  int n = 0;
  const Uint8* state = SDL_GetKeyboardState(&n);
  bool numlock = numlock_on();
  // The whole table is scanned because several keys can share a code: 0x0D comes from both Return
  // scancodes and from keypad Enter. The bound n keeps the index inside SDL's state array.
  for (const PF_KeyRow& r : pf_key_table())
    if (r.scancode < n && state[r.scancode] && scancode_gives(r.scancode, vk, numlock))
      return true;
  return false;
}

void pf_inject_key(int vk, bool down) {
  if (vk < 0 || vk > 255) return;
  // Read before the new state is stored: it tells a repeat from a first press, and a release of a
  // key that was not held queues nothing.
  bool was_down = g_injected[vk];
  g_injected[vk] = down;
  int generic = pf_vk_generic(vk);
  if (generic != vk) g_injected[generic] = down;
  if (!down && !was_down) return;
  PF_Event e;
  e.kind = down ? PF_EventKind::KeyDown : PF_EventKind::KeyUp;
  e.vk = generic;
  e.repeat = down && was_down;
  // The flags are read after the update, so an injected Shift press carries shift set and its
  // release carries it clear.
  e.shift = g_injected[PF_VK_SHIFT];
  e.ctrl = g_injected[PF_VK_CONTROL];
  e.alt = g_injected[PF_VK_MENU];
  queue_key(std::move(e));
}

void pf_release_injected_keys() { g_injected.fill(false); }

void pf_mouse_position(int& x, int& y) {
  x = y = 0;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  // The position is taken on the screen and made relative by subtraction: pointer (500,300) with
  // the window at (400,200) gives (100,100). Left of or above the window the result is negative.
  SDL_GetGlobalMouseState(&x, &y);
  int left = 0, top = 0;
  if (pf_window()) pf_window_get_position(left, top);
  x -= left;
  y -= top;
}

bool pf_mouse_warp(int x, int y) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  if (!pf_window()) return SDL_WarpMouseGlobal(x, y) == 0;
  int left = 0, top = 0;
  pf_window_get_position(left, top);
  return SDL_WarpMouseGlobal(left + x, top + y) == 0;
}

void pf_cursor_show(bool visible) {
  g_pointer_taken = !visible;
  SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void pf_text_input(bool on) {
  if (on)
    SDL_StartTextInput();
  else
    SDL_StopTextInput();
}
