// Ostrun: the launcher window, and the game inside its "Start!" button.
#include "engine/console.h"
#include "engine/font.h"
#include "game/game_play.h"
#include "game/game_u.h"
#include "game/highscore.h"
#include "game/natives.h"
#include "platform/cp1251.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "script/amx.h"

#include <signal.h>

namespace {

// SIGTERM and SIGINT: a script that is running stops at its next jump or
// call, and the program then closes as the window's close does.
extern "C" void on_close_signal(int) {
  script::SC_RequestStop();
  GU_CloseRequested = 1;
}

void catch_close_signals() {
  struct sigaction sa {};
  sa.sa_handler = on_close_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

// A host call that has run this long without returning is stopped: no frame
// takes anywhere near it.
constexpr uint32_t kScriptRunLimitMs = 10000;

}  // namespace

// SDL's audio start-up reaches D-Bus on a desktop session, which keeps an
// allocation of its own until the process ends; the sanitizer build's leak
// check leaves exactly that one out.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main() {
  // Before the window: the platform leaves handlers already set in place.
  catch_close_signals();
  script::SC_WatchRuns(kScriptRunLimitMs);
  pf_set_app_title("Gromvale War 1.00");
  NativesUnit_InitStatics();
  HS_InitStatics();
  GP_InitStatics();
  try {
    TForm1 form;
    Form1 = &form;
    if (!pf_window_open(form.form.caption, form.form.width, form.form.height)) {
      pf_show_message("Unable to open the window", "Fatal error", PF_MessageKind::Error);
      Form1 = nullptr;
      return 0;
    }
    GU_RunApplication();
    Form1 = nullptr;
  } catch (...) {
    GU_ShowException();
  }
  Form1 = nullptr;
  // The console is a plain object outside the ownership tree; it and every
  // pointer into the tree go before the tree releases what they point at.
  delete IC_Console;
  IC_Console = nullptr;
  IC_LoadingImage = nullptr;
  G_MainFont = nullptr;
  for (G_2DImage*& image : GU_CreditsImages) image = nullptr;
  NativesUnit_FreeStatics();
  pf_window_close();
  return 0;
}
