// Entities and cell lists: creating, placing, attaching, detaching,
// relocating and removing entities, the per-cell entity lists with their
// integrity checks, and clearing the whole world.
//
// Entities are records of E_EntityPool (game/pools.h); host code holds
// E_Entity* views of them, scripts the script address (the handle). Every
// map cell keeps the list of the free entities filed in it. Where an entity
// is filed is kept on the host side as well (E_FiledCell), because scripts
// can write the position and flag bit 0 at will: the lists are unlinked from
// the cell an entity was filed in, never from one derived from those fields.
#pragma once

#include <cstdint>

#include "game/pools.h"
#include "game/world.h"

struct E_EntityClass;
struct E_State;

// One cell's list of free entities (script addresses, 0 for none).
struct E_CellEntities {
  uint32_t first;
  uint32_t last;
  uint32_t visit_stamp;  // the collision tests visit a cell once per stamp
};

// The grid of lists, 128 x 128 row-major; col and row in 0..127.
E_CellEntities& E_GetCellEntities(int32_t col, int32_t row);
inline E_CellEntities& E_GetCellEntities(G1_CellPos p) { return E_GetCellEntities(p.col, p.row); }

// The entity flag bits the host reads.
inline constexpr uint16_t E_FLAG_IN_CELL = 0x0001;
inline constexpr uint16_t E_FLAG_BLOCKED_BIT0 = 0x0002;
inline constexpr uint16_t E_FLAG_COLLIDE_MODE4 = 0x0008;
inline constexpr uint16_t E_FLAG_BOX_BELOW = 0x0010;
inline constexpr uint16_t E_FLAG_NEIGHBOUR_LEFT = 0x0020;
inline constexpr uint16_t E_FLAG_KEEP_MOTION = 0x0040;
inline constexpr uint16_t E_FLAG_PLAYER_KEYS = 0x0080;
inline constexpr uint16_t E_FLAG_AI = 0x0100;
inline constexpr uint16_t E_FLAG_BLOCKED_BIT1 = 0x0200;
inline constexpr uint16_t E_FLAG_CLAMP_TO_MAP = 0x0400;

// Handles and host views. E_HandleOf gives the script address of a view.
inline uint32_t E_HandleOf(const E_Entity* e) {
  return e ? script::ScriptSpace::get().addr_of(e) : 0;
}
// The entity of a handle when it names a record in use of the entity pool,
// else null.
E_Entity* E_FindEntity(uint32_t handle);
// A defined class or state of the tables, else null.
E_EntityClass* E_FindClass(uint32_t handle);
E_State* E_FindState(uint32_t handle);
// The same, but a bad handle throws "<native>: bad handle" (the running
// native's name) down the machine's error path.
E_Entity* E_CheckEntity(uint32_t handle);
G1_Graphic* E_CheckGraphic(uint32_t handle);
E_State* E_CheckState(uint32_t handle);
E_EntityClass* E_CheckClass(uint32_t handle);
// The same for a null-allowed handle: 0 gives null.
E_State* E_CheckStateOrNull(uint32_t handle);
// Throws "<native>: bad handle" for the running native.
[[noreturn]] void E_ThrowBadHandle();

// The cell an entity is filed in (its list), or {-1, -1} when in none.
G1_CellPos E_FiledCell(const E_Entity* e);

// Creates an entity with a fresh graphic; null when either pool is exhausted
// (both pools then as they were).
E_Entity* E_AddEntity();
// Frees the entity from its parent and files it in the cell of its position;
// nothing when it is already filed.
void E_DetachEntity(E_Entity* e);
// Takes the entity out of the cell lists and attaches it to the parent (null: nothing).
void E_AttachEntity(E_Entity* e, E_Entity* parent);
// Sets the position (and the graphic's), refiles the entity, records its
// neighbour cells and moves its AI locations.
void E_RelocateEntity(E_Entity* e, float x, float y, float z);
// Records the two neighbour cells of the entity's position (flag bit 1 set).
void E_RecordNeighbourCells(E_Entity* e);
// Removes the entity, its children (depth first, each with its remove
// function), its AI locations, its graphic and its sounds; references to it
// are cleared. An entity no longer alive is left alone.
void E_RemoveEntity(E_Entity* e, bool run_remove_func);
// Removes every entity at once without running any script; the caller resets
// the graphic and AI-location pools right after.
void E_ClearWorld();

// True when `ancestor` is e itself or one of e's parents.
bool E_IsSelfOrAncestor(const E_Entity* e, const E_Entity* ancestor);

// Stops the six sound slots of an entity.
void E_StopEntitySounds(E_Entity* e);
