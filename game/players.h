// The player record: one, player 0, in the Player region of the script
// address space. The start-up fills in the names; the avatar is set and
// cleared by the entity natives, the world's set-up and the game step.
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
