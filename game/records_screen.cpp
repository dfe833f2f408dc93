/*
 * Draws one nomination of the high-score table as a title, ranked names and scores, and handles
 * its keys. M_NominationIndex selects the nomination for drawing, and M_NextNomination steps it.
 */
#include "game/records_screen.h"

#include <algorithm>
#include <cstdio>

#include "game/frontend.h"
#include "game/highscore.h"
#include "game/resource_sets.h"
#include "game/screen_text.h"

int32_t M_NominationIndex = 0;

void M_DrawRecords() {
  ST_DrawPictureCentred(ST_Picture(M_ScreenPictures[M_SCREEN_HISCORE]));
  M_DrawLogo(512, 96);
  // Keeps the table lookups in range whatever the index holds.
  const int n = std::clamp(M_NominationIndex, 0, HS_NOMINATIONS - 1);
  G_FontStyle style = ST_Style(255, 0, 0);
  ST_SetShadow(style, 55, 55, 55, 128, 2, 2);
  style.scale_x = style.scale_y = 1.5f;
  style.slant = 2;
  char title[HS_TEXT_MAX + 1];
  std::snprintf(title, sizeof title, "%.63s", HS_NominationNames[n][1]);
  ST_DrawCentred(title, 240, style);

  // Scripts may write the entries through their addresses: read no text past its field.
  char ranked[HS_PLACES][HS_TEXT_MAX + 16];
  char score[HS_PLACES][HS_TEXT_MAX + 1];
  int32_t widest = 0;
  for (int k = 0; k < HS_PLACES; ++k) {
    std::snprintf(ranked[k], sizeof ranked[k], "%d. %.63s", k + 1, HS_GetEntry(n, k)->name);
    std::snprintf(score[k], sizeof score[k], "%.63s", HS_GetEntry(n, k)->sscore);
    widest = std::max(widest, ST_Width(ranked[k], style));
  }
  // A second pass, because the name column starts at 500 minus the widest line: a widest of 180
  // puts every name at x 320. Row k sits at 280 + 20k, so the third is at 320.
  for (int k = 0; k < HS_PLACES; ++k) {
    const int y = 280 + 20 * k;
    style.colour[0] = style.colour[1] = style.colour[2] = 255;
    ST_DrawString(500 - widest, y, ranked[k], style);
    style.colour[0] = style.colour[1] = style.colour[2] = 200;
    ST_DrawString(524, y, score[k], style);
  }
  M_DrawNavHints(500, true, 128);
}

int32_t M_DoRecords() {
  M_DrawRecords();
  const int32_t r = ST_PageKeys();
  if (r == 2) M_IdleTimer = M_IDLE_FRAMES;
  return r;
}

void M_NextNomination() {
  if (++M_NominationIndex >= HS_NOMINATIONS) M_NominationIndex = 0;
  // A nomination with an empty second name ends the round, so stepping never reaches named ones
  // beyond it.
  if (HS_NominationNames[M_NominationIndex][1][0] == 0) M_NominationIndex = 0;
}
