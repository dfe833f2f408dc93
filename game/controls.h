// Player controls: once per game step the polled key state and the mouse
// offset of the frame become the controls word, the extra controls word and
// the mouse offsets of the local player's avatar. Each word holds a down bit
// (the key is held now) and a pressed bit (it went down since the scripts
// last consumed it) per key; the scripts consume them through
// GPE_CheckControls and GPE_CheckXControls.
#pragma once

#include <cstdint>

struct E_Entity;

// Updates the control fields of the avatar of player record `player`.
void GP_CheckControls(int32_t player);
// Bit 0: the fire key is down; bit 1: Esc (slot 7) is down.
int32_t GP_ReadEndKeys();

// The control update of one avatar, given whether it belongs to the local
// player, the frame's mouse offset and the window's pixel size.
void GP_UpdateAvatarControls(E_Entity& avatar, bool local, int32_t mouse_x, int32_t mouse_y,
                             int32_t window_w, int32_t window_h);
// What GPE_CheckControls and GPE_CheckXControls return: word & mask, the
// returned pressed bits cleared in the word.
uint16_t GP_ConsumeControls(uint16_t& word, uint16_t mask);
