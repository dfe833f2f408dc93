/*
 * Draws the credits page and passes back the result of its key check. The texts are constants
 * converted to code page 1251 at compile time, and a table ties them to positions. Each frame
 * drawn runs from the background to the four credits and then down through the closing paragraphs.
 */
#include "game/authors_screen.h"

#include "game/frontend.h"
#include "game/game_u.h"
#include "game/resource_sets.h"
#include "game/screen_text.h"
#include "platform/cp1251.h"

namespace {

struct Credit {
  int x, y;  // of the picture; the texts stand 78 pixels to its right
  const char* name;
  const char* roles;
};

// The converted strings need names of their own because the table keeps only pointers into them.
constexpr auto kName1 = "Вадим Воскресенский"_cp1251;
constexpr auto kRoles1 = "идея, программа,\nскрипты Qel"_cp1251;
constexpr auto kName2 = "Борис Брелль"_cp1251;
constexpr auto kRoles2 = "модели драконов,\nанимация"_cp1251;
constexpr auto kName3 = "Полина Прунова"_cp1251;
constexpr auto kRoles3 = "рисунки, текстуры,\nзаставки кампании"_cp1251;
constexpr auto kName4 = "Семён Сивехин"_cp1251;
constexpr auto kRoles4 = "музыка и звуки,\nуровни"_cp1251;

// The order must match GU_CreditsImages, since the drawing loop uses one index for both.
constexpr Credit kCredits[4] = {
    {16, 256, kName1.c_str(), kRoles1.c_str()},
    {528, 256, kName2.c_str(), kRoles2.c_str()},
    {16, 376, kName3.c_str(), kRoles3.c_str()},
    {528, 376, kName4.c_str(), kRoles4.c_str()},
};

constexpr auto kTitle = "Gromvale War v1.00 - драконья война в долине Громвале\n"
                        "\x06" "https://gromvale.example.org/\x08"_cp1251;
constexpr auto kSound = "Звук и музыка играют через библиотеку SDL_mixer\n"
                        "\x06" "https://www.libsdl.org/projects/SDL_mixer/\x08"_cp1251;
constexpr auto kThanks = "Спасибо участникам форумов \"Драконье логово\" и \"Мастерская Qel\" "
                         "за терпеливое бета-тестирование и тысячи сгоревших хвостов."_cp1251;
constexpr auto kClosing = "Ни один настоящий дракон при создании игры не пострадал."_cp1251;

G_FontStyle name_style() {
  G_FontStyle s = ST_Style(0, 255, 0);
  // Repeats the green given to ST_Style, so a new name colour has to be set in both places.
  s.reset_colour[0] = 0;
  s.reset_colour[1] = 255;
  s.reset_colour[2] = 0;
  ST_SetShadow(s, 0, 80, 0, 128, 2, 2);
  s.slant = 4;
  s.scale_x = s.scale_y = 1.5f;
  return s;
}

G_FontStyle body_style() {
  G_FontStyle s = G_DEFAULT_TEXT_STYLE;
  ST_SetShadow(s, 55, 55, 55, 128, 2, 2);
  return s;
}

}  // namespace

// The full picture goes first because everything later is drawn over it.
void M_DrawAuthors() {
  ST_DrawPictureCentred(ST_Picture(M_ScreenPictures[M_SCREEN_CREDITS]));
  M_DrawLogo(512, 96);
  const G_FontStyle name = name_style(), body = body_style();
  for (int i = 0; i < 4; ++i) {
    const Credit& c = kCredits[i];
    ST_DrawPicture(GU_CreditsImages[i], c.x, c.y);
    const int tx = c.x + 78;
    ST_DrawText(tx, c.y, 418, c.name, name, 0);
    // Roles start 24 below the name: for the first credit, at x 16 + 78 = 94 and y 256 + 24 = 280.
    ST_DrawText(tx, c.y + 24, 418, c.roles, body, 0);
  }
  // Each call's returned y places the next paragraph, so a longer text pushes the later ones down;
  // a return of 560 puts the next at 576.
  int32_t y = ST_DrawText(16, 496, 992, kTitle.c_str(), body, 0);
  y = ST_DrawText(16, y + 16, 992, kSound.c_str(), body, 0);
  y = ST_DrawText(16, y + 24, 992, kThanks.c_str(), body, 0);
  ST_DrawText(16, y + 16, 992, kClosing.c_str(), body, 0);
  // This position is fixed and does not follow y.
  M_DrawNavHints(750, true, 128);
}

int32_t M_DoAuthors() {
  M_DrawAuthors();
  return ST_PageKeys();
}
