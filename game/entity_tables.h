// Entity classes and states: two fixed tables of script-defined records,
// created by name while the scripts compile and never removed.
//
// The tables lie at the start of the ClassTable and StateTable regions of the
// script address space, so a record's address is the same in every run and
// never moves. Scripts fill the records through the definition natives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/space.h"

#pragma pack(push, 1)

struct E_State;

struct E_EntityClass {
  uint16_t flags;
  int16_t half_x;
  int16_t half_y;
  int16_t height;
  script::SPtr<E_State> initial_state;
  int32_t InitFunc;
  int32_t ExistFunc;
  int32_t RemoveFunc;
};
static_assert(sizeof(E_EntityClass) == 24);
static_assert(offsetof(E_EntityClass, half_x) == 2 && offsetof(E_EntityClass, height) == 6);
static_assert(offsetof(E_EntityClass, initial_state) == 8 && offsetof(E_EntityClass, InitFunc) == 12);
static_assert(offsetof(E_EntityClass, ExistFunc) == 16 && offsetof(E_EntityClass, RemoveFunc) == 20);

struct E_State {
  script::SPtr<E_State> next;
  uint8_t kind;
  uint16_t extra_word;
  uint32_t extra_long;
  int16_t duration;
  uint32_t model;
  uint16_t model_frame;
  uint32_t texture;
  uint8_t frame_row;
  uint8_t frame_col;
  uint16_t sprite_w;
  uint16_t sprite_h;
  uint16_t sprite_dx;
  uint16_t sprite_dy;
  uint16_t sprite_dz;
  uint16_t alpha;
  uint8_t red, green, blue;
  int32_t EnterFunc;
  int32_t LeaveFunc;
  int32_t StayFunc;
};
static_assert(sizeof(E_State) == 52);
static_assert(offsetof(E_State, kind) == 4 && offsetof(E_State, extra_word) == 5);
static_assert(offsetof(E_State, extra_long) == 7 && offsetof(E_State, duration) == 11);
static_assert(offsetof(E_State, model) == 13 && offsetof(E_State, model_frame) == 17);
static_assert(offsetof(E_State, texture) == 19 && offsetof(E_State, frame_row) == 23);
static_assert(offsetof(E_State, frame_col) == 24 && offsetof(E_State, sprite_w) == 25);
static_assert(offsetof(E_State, sprite_h) == 27 && offsetof(E_State, sprite_dx) == 29);
static_assert(offsetof(E_State, sprite_dy) == 31 && offsetof(E_State, sprite_dz) == 33);
static_assert(offsetof(E_State, alpha) == 35 && offsetof(E_State, red) == 37);
static_assert(offsetof(E_State, EnterFunc) == 40 && offsetof(E_State, LeaveFunc) == 44);
static_assert(offsetof(E_State, StayFunc) == 48);

#pragma pack(pop)

inline constexpr int32_t E_MAX_CLASSES = 256;
inline constexpr int32_t E_MAX_STATES = 4096;

// The tables (host views of the records at their fixed script addresses) and
// how many records are defined.
extern E_EntityClass* const E_ClassTable;
extern E_State* const E_StateTable;
extern int32_t E_ClassCount;
extern int32_t E_StateCount;

// Script addresses of the tables' first records.
uint32_t E_ClassTableAddr();
uint32_t E_StateTableAddr();

// The record of a name (compared byte by byte, case-sensitive), created with
// the defaults on first request; null when the name is new and the table is
// full. A failure of the name map's allocation propagates as an exception.
E_EntityClass* E_GetClassByName(const char* name);
E_State* E_GetStateByName(const char* name);

// Defaults of a fresh record.
E_EntityClass E_DefaultClass();
E_State E_DefaultState();

// Back to the program-start state: every record at its defaults, no names.
void E_ResetTables();
