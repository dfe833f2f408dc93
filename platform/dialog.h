// Message dialogs. The texts are code page 1251.
//
// The dialog blocks until the player dismisses it. With the environment
// variable OSTRUN_DIALOGS=stderr (tests) nothing is shown: the dialog is
// written to standard error as one line in UTF-8,
//     [<caption>] <text>
// and returns at once.
#pragma once

#include <string>
#include <string_view>

enum class PF_MessageKind {
  Info,   // an application message (ShowMessage): owned by the window
  Error,  // a task-modal message box without an owner window
};

// The caption of messages shown without one (the application's title).
void pf_set_app_title(std::string_view title1251);
// Shows a message; an empty caption gives the application's title.
void pf_show_message(std::string_view text1251, std::string_view caption1251 = {},
                     PF_MessageKind kind = PF_MessageKind::Info);
// The line pf_show_message writes in the stderr mode (without its line end).
std::string pf_message_line(std::string_view text1251, std::string_view caption1251);
