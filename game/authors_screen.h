// The authors screen: the four people behind the game beside their credits
// pictures, and a few paragraphs about the game.
#pragma once

#include <cstdint>

void M_DrawAuthors();
// Draws and takes one key: 2 on Enter or 'Z', 1 on Esc or 'X', else 0.
int32_t M_DoAuthors();
