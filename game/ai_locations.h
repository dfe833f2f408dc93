// AI locations: scored places on the map that the scripts' AI uses to choose
// where to go.
//
// Each entity owns up to twelve locations (its AI-location slots). A collect
// fills the one shared list with the locations whose area holds a point, or
// with those of a code; the weighted sum keeps the best listed location for a
// point; the closest search picks, from a script array of locations, the one
// whose area holds a point with its centre nearest; the shot line walks the
// map cells between two points. Locks tie a location and its partner to one
// entity (its locked-location field) and are kept consistent here: a release
// clears a holder only where it is the releasing entity, and a takeover
// clears the old holder's field.
#pragma once

#include <cstdint>

#include "engine/maths.h"
#include "game/pools.h"

#pragma pack(push, 1)

// The filter of the weighted sum.
struct AIL_Filter {
  uint16_t code;  // only locations with this code are considered
  uint32_t mask_a;
  uint32_t mask_b;
  uint32_t value_a;
  uint32_t value_b;
  uint8_t invert;  // 0: take the locations that match, other: those that do not
};
static_assert(sizeof(AIL_Filter) == 19);
static_assert(offsetof(AIL_Filter, mask_a) == 2 && offsetof(AIL_Filter, mask_b) == 6);
static_assert(offsetof(AIL_Filter, value_a) == 10 && offsetof(AIL_Filter, value_b) == 14);
static_assert(offsetof(AIL_Filter, invert) == 18);

// A shot line between two points and up to three cells that never block it.
struct ETSL_Params {
  float x1, y1, x2, y2;
  uint16_t flags;  // bit 0: the first half (start cell included), bit 1: the second half
  int16_t exempt[3][2];  // column, row of each exempt cell
};
static_assert(sizeof(ETSL_Params) == 30);
static_assert(offsetof(ETSL_Params, flags) == 16 && offsetof(ETSL_Params, exempt) == 18);

#pragma pack(pop)

inline constexpr int32_t AIL_LIST_SIZE = 4096;
inline constexpr int32_t AIL_SLOTS = 12;

// The shared list, rebuilt by each collect, and the asker of the last
// position collect with its flag word at that moment.
struct AIL_ListState {
  uint32_t entries[AIL_LIST_SIZE];  // AI_Location handles
  int32_t count;
  uint32_t asker;  // E_Entity handle, 0 for none
  uint16_t asker_flags;
  uint32_t pool_resets;  // the location pool's reset count the list was built under
};
extern AIL_ListState AIL_List;

// The unit's statics: an empty list and no asker; the pool header is the
// pool unit's.
void AIL_InitStatics();
void AIL_FreeStatics();

// A fresh record from the location pool with owner and lock holder null; 0
// when the pool is exhausted.
uint32_t AIL_NewLocation();

// The host view of a live location handle, null when the handle names no
// record in use of the location pool.
AI_Location* AIL_Location(uint32_t handle);

// Squared distance of the point from the location's shifted centre when the
// area holds the point, else -1.
float AIL_LocationDistSq(const AI_Location& loc, float x, float y);

// Rebuild the list by position (remembering the asker) or by code; the count.
int32_t AIL_CollectLocationsAt(uint32_t asker, uint16_t flags, float x, float y);
int32_t AIL_CollectLocationsByCode(int32_t code);
// The list's count and entry i (0 outside the list); both see an empty list
// once the location pool has been reset.
int32_t AIL_ListCount();
uint32_t AIL_ListEntry(int32_t i);

// The value (0 to 1) and direction of a location for a point. The
// half-sizes below 1 are raised to 1 in the location.
struct AIL_Evaluation {
  float value;
  Vector direction;
};
AIL_Evaluation AIL_EvaluateLocation(AI_Location& loc, float x, float y);

// The cell probes beside a point: -0.5, 0 or +0.5 (dir is +1 or -1).
float AIL_ProbeCellsX(int32_t dir, float x, float y, float half_width, float reference);
float AIL_ProbeCellsY(int32_t dir, float x, float y, float half_width, float reference);

// Keeps the best listed location for the point: value and position come in
// as the threshold and go out as the best; the location variable (a script
// address, 0 for none) receives the best location when one beats the
// threshold.
void AIL_SumFromLocations(float x, float y, float weight, const AIL_Filter& filter,
                          Vector& position, float& value, uint32_t location_variable);

// Index of the location among the `count` handles packed at `list` whose area
// holds the point with the nearest centre (the first of equals), or -1. Null
// entries hold nothing.
int32_t AIL_FindClosestLocation(const uint8_t* list, int16_t count, float x, float y);

// True when the line between the two points is free.
bool AIL_TraceShotLine(const ETSL_Params& p);

// Locks. The entity's previous lock is released first; a null location or
// entity does nothing.
void AIL_ReleaseLock(E_Entity& e);
void AIL_Lock(AI_Location& loc, E_Entity& e);
void AIL_LockWithPriority(AI_Location& loc, E_Entity& e, float priority);

// Slots: the slot's location, created on first use (0 for a slot outside
// 0..11 or an exhausted pool); emptying a slot releases any lock on it.
uint32_t AIL_GetSlotLocation(E_Entity& e, int32_t slot);
void AIL_RemoveSlotLocation(E_Entity& e, int32_t slot);
