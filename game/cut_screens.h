// The cut-screens that tell the campaign's story between games: a text typed
// out one character a frame over a picture (or two pictures sliding past),
// with its own music. The scripts add them while the game logic starts and
// choose one before a game ends.
#pragma once

#include <cstdint>
#include <vector>

struct M_CutScreen {
  uint32_t text = 0;          // script address of the text
  uint32_t picture1 = 0;      // "jpg" handles; 0 for none
  uint32_t picture1_alt = 0;
  uint32_t picture2 = 0;
  uint32_t picture2_alt = 0;
  int32_t slide = 0;          // slide distance in pixels
  uint32_t music = 0;         // "mp3" handle; 0 for none
};

extern std::vector<M_CutScreen> M_CutScreens;
extern int32_t M_CutScreenIndex;   // -1 for none
extern bool M_CutScreenAlternative;
extern int32_t M_SlideOffset;
extern int32_t M_LastCutScreen;    // -1 for none

// The typewriter text: the characters typed so far, a byte 1 while more follow, the zero.
inline constexpr int CS_TYPEWRITER_SIZE = 4096;
extern char CS_Typewriter[CS_TYPEWRITER_SIZE];
extern int32_t CS_TypewriterPos;   // where the next character goes
extern uint32_t CS_ReadPos;        // script address of the next character of the text

// Appends a cut-screen; returns its index.
int32_t CS_AddCutScreen(const M_CutScreen& cut);
// Chooses a cut-screen (an index outside the list chooses none) and its pictures.
void CS_SetCutScreen(int32_t index, bool alternative);
// One frame of the typewriter: the next character of the text, if any.
void CS_TypeStep();

void M_DrawCutScreen();
// -1 as index: 2 at once. Else draws; Enter, Esc, 'X' or 'Z' end it (2); else 0.
int32_t M_DoCutScreen();

// Frees the list and puts the cut-screen state back to its program-start values.
void M_FreeCutScreens();
