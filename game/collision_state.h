// The collision unit's section of the world record.
#pragma once

#include <cstdint>

struct CT_ListState {
  int32_t count = 0;        // entries in the collision list
  int32_t pick_count = 0;   // the natives' copy of the count of their last test
  int32_t pick_cursor = 0;  // index of the entry the natives last handed out
};
