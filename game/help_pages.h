// The help pages: the store of pages (page 0 built in, the scripts' pages
// added through the resource sets while the game logic compiles) and the help
// screen that shows one page at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A page: its lines (private copies; the first character is the format code)
// and its background picture (a "jpg" handle, 0 for none).
struct M_HelpPage {
  std::vector<std::string> lines;
  uint32_t background = 0;
};

// Format codes of help lines.
inline constexpr char HP_HEADING = '!';
inline constexpr char HP_PARAGRAPH = '#';
inline constexpr char HP_PLAIN = '<';
inline constexpr char HP_WARNING = '>';

extern std::vector<M_HelpPage> M_HelpPages;  // page 0 exists from program start
extern int32_t M_HelpPageIndex;              // the page the help screen shows

bool M_AddHelpPage();
bool M_AddHelpLine(const char* text);
void M_SetHelpBackground(uint32_t picture);
// Back to the program-start store: page 0 alone.
void M_ResetHelpPages();

void M_DrawHelpPage(int32_t page);
// Draws the page and takes one key: 2 forward (Enter, 'Z'), 1 back (Esc, 'X'), else 0.
int32_t M_DoHelp(int32_t page);
