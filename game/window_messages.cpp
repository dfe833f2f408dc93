#include "game/window_messages.h"

#include <exception>

#include "engine/display.h"
#include "game/launcher_form.h"
#include "game/main_loop.h"
#include "platform/cp1251.h"
#include "platform/dialog.h"
#include "platform/form.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "script/amx.h"

bool GU_FormClosed = false;
volatile std::sig_atomic_t GU_CloseRequested = 0;
bool GU_Started = false;

namespace {

// Draws the form into the window while no GL context is on it: the launcher,
// or the empty borderless form a refused mode or GL set-up leaves behind.
void show_form() {
  if (!Form1 || G_IsContextValid()) return;
  PF_Pixels px;
  pf_form_render(Form1->form, px);
  pf_window_blit(px.px.data(), px.width, px.height);
}

// The window got another size from outside (a window manager, a mode
// change): the view and the mouse centre follow it.
void follow_window_size(int width, int height) {
  if (width <= 0 || height <= 0) return;
  Form1->form.width = width;
  Form1->form.height = height;
  if (G_IsContextValid()) G_Setup2D(width, height);
}

// The focus came back while the game holds the pointer at the centre: it goes
// there at once, so the first frame does not read the way back as a move.
void take_pointer() {
  if (G_IsContextValid()) GU_Sys.set_cursor(G_ScreenWidth >> 1, G_ScreenHeight >> 1);
}

// One window message before the game starts: the launcher's controls.
void launcher_event(const PF_Event& e) {
  PF_Form& f = Form1->form;
  switch (e.kind) {
    case PF_EventKind::KeyDown: pf_form_key_down(f, e.vk, e.shift); break;
    case PF_EventKind::Text: pf_form_text_input(f, cp1251::to_utf8(e.text)); break;
    case PF_EventKind::MouseDown:
      if (e.vk == PF_VK_LBUTTON) pf_form_mouse_down(f, e.x, e.y);
      break;
    default: break;
  }
}

}  // namespace

void GU_ShowException() {
  try {
    throw;
  } catch (const char* text) {
    pf_show_message(text ? text : "");
  } catch (const std::exception& e) {
    pf_show_message(e.what());
  } catch (...) {
    pf_show_message("Unknown exception");
  }
}

// A failure that escapes the handler of one message (the game started by the
// "Start!" click among them) is shown and the messages go on, so the window
// stays open and its close still writes the logs and saves.
void GU_ProcessMessages() {
  GU_TakeCloseRequest();
  pf_pump_messages();
  PF_Event e;
  while (pf_next_event(e) && Form1 && !GU_FormClosed) {
    try {
      if (e.kind == PF_EventKind::Close) {
        GU_CloseForm();
      } else if (GU_Started) {
        if (e.kind == PF_EventKind::KeyDown) Form1->FormKeyDown(e.vk);
        if (e.kind == PF_EventKind::Repaint) show_form();
        if (e.kind == PF_EventKind::Resized) follow_window_size(e.x, e.y);
        if (e.kind == PF_EventKind::FocusGained) take_pointer();
      } else {
        launcher_event(e);
        show_form();
      }
    } catch (...) {
      GU_ShowException();
    }
  }
}

// The quit path closes a form the window's close may have closed already; its
// FormClose then runs a second time, saving again.
void GU_CloseForm() {
  if (!Form1) return;
  Form1->FormClose();
  GU_FormClosed = true;
}

void GU_TakeCloseRequest() {
  if (!GU_CloseRequested) return;
  GU_CloseRequested = 0;
  script::SC_ClearStop();
  if (Form1 && !GU_FormClosed) GU_Sys.close_form();
}

void GU_RunApplication() {
  show_form();
  while (Form1 && !GU_FormClosed) {
    GU_ProcessMessages();
    pf_sleep_ms(5);
  }
}
