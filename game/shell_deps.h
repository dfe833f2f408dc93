// What the launcher, the start-up and the main loop use of units that are not
// on this branch yet: the player record and game play. The stand-in
// definitions live in shell_deps.cpp and go when those units land.
#pragma once

#include <cstddef>
#include <cstdint>

// The player record (one, player 0), packed and script-visible.
#pragma pack(push, 1)
struct L_Player {
  uint8_t reserved[6];
  uint32_t avatar;  // E_Entity*, script address
  char name_im[33];
  char name_dat[33];
};
#pragma pack(pop)
static_assert(sizeof(L_Player) == 76);
static_assert(offsetof(L_Player, avatar) == 6);
static_assert(offsetof(L_Player, name_im) == 10);
static_assert(offsetof(L_Player, name_dat) == 43);
L_Player* L_GetPlayerRecord();
// The index of the local player (0 at start; the game start sets it).
extern int32_t GP_LocalPlayer;



