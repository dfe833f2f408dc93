// The start-up console: 48 lines of text over the loading picture. Every
// change redraws the whole screen and shows it at once, so the player sees
// the start-up's progress although it runs without returning to the message
// loop.
#pragma once

#include <cstdint>

#include "engine/font.h"
#include "engine/picture.h"

inline constexpr int IC_CONSOLE_LINES = 48;
inline constexpr int IC_CONSOLE_LINE_SIZE = 128;  // 127 characters and the terminator
inline constexpr int IC_CONSOLE_LINE_STEP = 16;   // virtual units between lines

class IC_ConsoleClass {
 public:
  char lines[IC_CONSOLE_LINES][IC_CONSOLE_LINE_SIZE] = {};
  G_Font* font;
  G_FontStyle style;
  std::int32_t count = 0;

  IC_ConsoleClass(G_Font* f, const G_FontStyle& s) : font(f), style(s) {}

  // Appends a line (cut to 127 characters), scrolling once 48 are in use; redraws.
  void AddLine(const char* text);
  // Overwrites the last line and redraws; nothing when there is no line.
  void ReplaceLastLine(const char* text);
  // Draw, then shows the picture (swap). Without a GL context there is
  // nothing to draw on and nothing happens.
  void Redraw();
  // Clears the screen and draws the loading picture centred and the lines.
  void Draw();
};

// The console, null until the start-up creates it; never cleared afterwards.
extern IC_ConsoleClass* IC_Console;
// The holder of the loading picture ("graf\loading.jpg") drawn behind the
// console; null for none. The start-up sets and clears it.
extern CG_Image* IC_LoadingImage;
