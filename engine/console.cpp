/*
 * Keeps a fixed array of text lines and shows it at each change: the line methods copy text in,
 * then Redraw calls Draw and swaps the buffers if a GL context exists.
 */
#include "engine/console.h"

#include <GL/gl.h>

#include <cstring>

#include "engine/display.h"

IC_ConsoleClass* IC_Console = nullptr;
CG_Image* IC_LoadingImage = nullptr;

namespace {

void copy_line(char* line, const char* text) {
  // strncpy leaves no terminator when the text fills all 128 bytes, so the next line forces one.
  std::strncpy(line, text ? text : "", IC_CONSOLE_LINE_SIZE);
  line[IC_CONSOLE_LINE_SIZE - 1] = 0;
}

}  // namespace

void IC_ConsoleClass::AddLine(const char* text) {
  if (count < IC_CONSOLE_LINES) {
    copy_line(lines[count++], text);
  } else {
    std::memmove(lines[0], lines[1], sizeof lines - sizeof lines[0]);
    copy_line(lines[IC_CONSOLE_LINES - 1], text);
  }
  Redraw();
}

void IC_ConsoleClass::ReplaceLastLine(const char* text) {
  if (count <= 0) return;
  copy_line(lines[count - 1], text);
  Redraw();
}

void IC_ConsoleClass::Redraw() {
  if (!G_IsContextValid()) return;
  Draw();
  G_SwapBuffers();
}

void IC_ConsoleClass::Draw() {
  glClear(GL_COLOR_BUFFER_BIT);
  if (IC_LoadingImage && IC_LoadingImage->image) {
    G_2DImage* image = IC_LoadingImage->image;
    G_2DImage::Draw(image, G_VIRTUAL_WIDTH / 2 - (image->width >> 1),
                    G_VIRTUAL_HEIGHT / 2 - (image->height >> 1));
  }
  // Colour codes in a line alter the shared style, so they carry into later lines.
  if (font)
    for (int i = 0; i < count; ++i)
      G_Font::DrawString(font, 0, IC_CONSOLE_LINE_STEP * i, lines[i], &style, 256);
}
