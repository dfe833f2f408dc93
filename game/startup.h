// The start-up sequence inside the click on "Start!": the launcher window
// turned into the game view, the engine objects the whole game shares, the
// game logic loaded, and the main loop entered.
#pragma once

// Mode tables, indexed by the radio groups' ItemIndex.
inline constexpr int GU_ModeWidth[4] = {640, 800, 1024, 1280};
inline constexpr int GU_ModeHeight[4] = {480, 600, 768, 1024};
inline constexpr int GU_ModeBPP[2] = {16, 32};
inline constexpr int GU_ModeChannels[4] = {16, 32, 48, 64};

// The four credits pictures, published once the start-up has made them all.
struct G_2DImage;
extern G_2DImage* GU_CreditsImages[4];

struct TForm1;

// Start-up step 5: the edits' texts into the player record's names, each cut
// to 32 characters.
void GU_TakePlayerNames(const TForm1& f);
