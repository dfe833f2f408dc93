/*
 * Shows a code page 1251 message in an SDL message box, or writes it to standard error when the
 * environment asks for that or the box fails. Both ways turn the texts into UTF-8 and use the
 * stored title when the caption is empty.
 */
#include "platform/dialog.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cp1251.h"

namespace {

std::string g_app_title;

bool dialogs_to_stderr() {
  const char* v = std::getenv("OSTRUN_DIALOGS");
  return v && std::strcmp(v, "stderr") == 0;
}

SDL_Window* owner_window(PF_MessageKind kind) {
  // Without the video subsystem there is no window to ask for, so the box goes without an owner,
  // as errors do.
  if (kind == PF_MessageKind::Error || !SDL_WasInit(SDL_INIT_VIDEO)) return nullptr;
  return SDL_GL_GetCurrentWindow() ? SDL_GL_GetCurrentWindow() : SDL_GetKeyboardFocus();
}

}  // namespace

void pf_set_app_title(std::string_view title1251) { g_app_title = title1251; }

std::string pf_message_line(std::string_view text1251, std::string_view caption1251) {
  std::string_view caption = caption1251.empty() ? std::string_view(g_app_title) : caption1251;
  return "[" + cp1251::to_utf8(caption) + "] " + cp1251::to_utf8(text1251);
}

void pf_show_message(std::string_view text1251, std::string_view caption1251,
                     PF_MessageKind kind) {
  if (dialogs_to_stderr()) {
    std::string line = pf_message_line(text1251, caption1251) + "\n";
    // The explicit length keeps a NUL byte inside the text from cutting the line short.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return;
  }
  std::string caption =
      cp1251::to_utf8(caption1251.empty() ? std::string_view(g_app_title) : caption1251);
  std::string text = cp1251::to_utf8(text1251);
  Uint32 flags = kind == PF_MessageKind::Error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  if (SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), owner_window(kind)) != 0) {
    // No way to show it (no display): keep the message on standard error.
    std::string line = pf_message_line(text1251, caption1251) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}
