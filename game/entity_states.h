// State switching and entity sounds: one transition of an entity's state
// machine (leave, visuals, enter) and keeping the entity's sound slots in
// step with its place on the screen.
#pragma once

#include <cstdint>

struct E_Entity;
struct E_State;

// Leaves the current state (its leave function gets the new state), takes
// over the new one's kind, duration, successor and visuals, then enters it.
// A null state only runs the leave function and clears the current state.
void E_SetState(E_Entity* e, E_State* state);

// The volume and pan of an entity's sounds at horizontal distance d from the
// view centre (d already clamped to -1024..1023).
int32_t E_SoundVolumeAt(int32_t d);
int32_t E_SoundPanAt(int32_t d);
// That distance of world x: trunc(x - view centre x), clamped to -1024..1023.
int32_t E_SoundDistanceOf(float x);
// Sets the volume and pan of the entity's six sound slots by its distance.
void E_UpdateEntitySounds(E_Entity* e);
