// Window messages, the polled key state and the mouse.
//
// pf_pump_messages moves what the window system has delivered into one event
// queue that the game's loop drains with pf_next_event; nothing is delivered
// between two pumps. Keys come as Windows virtual-key codes (platform/keys.h):
// a held key repeats as further KeyDown events with `repeat` set; Shift, Ctrl
// and Alt come as the generic codes 16, 17 and 18. Alt+F4 queues a Close
// after its KeyDown, as Windows turns it into the window's close.
//
// pf_key_down stands in for the high bit of GetAsyncKeyState: the key (or
// mouse button) is held now, as of the last pump. Tests and scripted runs can
// feed input with pf_post_event and pf_inject_key.
#pragma once

#include <string>

enum class PF_EventKind {
  KeyDown,    // vk, repeat, shift, ctrl, alt
  KeyUp,      // vk
  Text,       // text: typed characters in code page 1251
  MouseDown,  // vk (PF_VK_LBUTTON ...), x, y in window pixels
  MouseUp,    // vk, x, y
  MouseMove,  // x, y
  Close,      // the window's close (Alt+F4, the close button)
  FocusGained,
  FocusLost,
  Repaint,    // the window needs to be drawn again
  Resized,    // x, y: the drawable's new size in pixels
};

struct PF_Event {
  PF_EventKind kind = PF_EventKind::KeyDown;
  int vk = 0;
  bool repeat = false;
  bool shift = false, ctrl = false, alt = false;
  int x = 0, y = 0;
  std::string text;
};

// Moves pending window messages into the queue.
void pf_pump_messages();
// Takes the oldest queued event; false when the queue is empty.
bool pf_next_event(PF_Event& event);
// Queues an event as if the window system had sent it.
void pf_post_event(const PF_Event& event);
// Drops every queued event.
void pf_clear_events();

// True when the key or mouse button of that virtual-key code is held.
bool pf_key_down(int vk);
// Holds or releases a key as if it were pressed (queues KeyDown, a repeat
// when it is already held, or KeyUp). Sided modifier codes hold the generic
// code too.
void pf_inject_key(int vk, bool down);
// Releases every injected key (no events).
void pf_release_injected_keys();

// Mouse position in window pixels (relative to the window's top left corner).
void pf_mouse_position(int& x, int& y);
// Moves the mouse to window pixels (x, y), or to screen pixels when no window
// is open; false when the system refused.
bool pf_mouse_warp(int x, int y);
// A cursor the game hides stays hidden only while the window has the focus:
// it shows again the moment the focus goes (the pointer is the desktop's
// then) and hides when the focus comes back.
void pf_cursor_show(bool visible);

// Text input for edits (on by default while the window is open).
void pf_text_input(bool on);
