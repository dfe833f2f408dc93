/*
 * Switches an entity from one script-defined state to another and sets its sounds by its
 * horizontal place in the view. A switch runs the old state's leave function, stores the new
 * handle, copies the new record into the entity and its graphic, and runs the enter function last.
 * The script functions get handles, not pointers. The sound half turns world x into a clamped
 * distance, from which volume and pan follow.
 */
#include "game/entity_states.h"

#include <cstdlib>

#include "engine/maths.h"
#include "engine/sound.h"
#include "game/entities.h"
#include "game/entity_tables.h"
#include "game/script_call.h"
#include "game/world.h"

namespace {

uint32_t state_handle(const E_State* s) { return s ? script::ScriptSpace::get().addr_of(s) : 0; }

// Copies the state's visuals into the graphic, each unless it holds the
// value that means "leave the graphic's own".
void copy_visuals(const E_State& s, G1_Graphic* g) {
  // Both 0 and 0xFFFFFFFF keep the graphic's model, and likewise its texture.
  if (s.model != 0 && s.model != 0xFFFFFFFFu) g->model = s.model;
  if (s.texture != 0 && s.texture != 0xFFFFFFFFu) g->texture = s.texture;
  if (s.model_frame != 0xFFFF) g->model_frame = int16_t(s.model_frame);
  if (s.sprite_w != 0xFFFF) g->sprite_w = int16_t(s.sprite_w);
  if (s.sprite_h != 0xFFFF) g->sprite_h = int16_t(s.sprite_h);
  if (s.sprite_dx != 0xFFFF) g->sprite_dx = int16_t(s.sprite_dx);
  if (s.sprite_dy != 0xFFFF) g->sprite_dy = int16_t(s.sprite_dy);
  if (s.sprite_dz != 0xFFFF) g->sprite_dz = int16_t(s.sprite_dz);
  // The full 16 bits are tested before narrowing, so alpha 255 can be set while 0xFFFF still means
  // keep.
  if (s.alpha != 0xFFFF) g->alpha = uint8_t(s.alpha & 0xFF);
  if (s.frame_row != 0xFF) g->frame_row = int8_t(s.frame_row);
  if (s.frame_col != 0xFF) g->frame_col = int8_t(s.frame_col);
  // Zero means keep for the colours, so a state cannot set a channel to 0.
  if (s.red != 0) g->red = s.red;
  if (s.green != 0) g->green = s.green;
  if (s.blue != 0) g->blue = s.blue;
}

}  // namespace

void E_SetState(E_Entity* e, E_State* state) {
  const uint32_t self = E_HandleOf(e);
  const uint32_t next = state_handle(state);
  if (const E_State* current = E_FindState(e->state.addr)) {
    int32_t leave = current->LeaveFunc;
    if (leave != -1) SC_Execute(leave, self, next);
  }
  // Stored after the leave function, so this handle wins over one that function may have put here.
  e->state.addr = next;
  if (!state) return;
  const E_State s = *state;  // as it stands after the leave function
  G1_Graphic* g = G1_GraphicPool.payload(e->graphic.addr);
  if (g) g->kind = int8_t(s.kind);
  e->steps_left = s.duration;
  e->next_state = s.next;
  if (g) copy_visuals(s, g);
  // Last step, so nothing here overwrites what the enter function changes.
  if (s.EnterFunc != -1) SC_Execute(s.EnterFunc, self, next);
}

// Loudest at the centre: d = 0 gives (1024 * 192 >> 11) + 63 = 159, and both ends give 63.
int32_t E_SoundVolumeAt(int32_t d) { return (((1024 - std::abs(d)) * 192) >> 11) + 63; }
// Runs from 0 at d = -1024 through 127 at d = 0 to 254 at d = 1023.
int32_t E_SoundPanAt(int32_t d) { return ((d + 1024) * 255) >> 11; }

int32_t E_SoundDistanceOf(float x) {
  int32_t d = M_TruncToInt(x - G1_World.view.centre_x);
  if (d < -1024) d = -1024;
  if (d > 1023) d = 1023;
  return d;
}

void E_UpdateEntitySounds(E_Entity* e) {
  const Vector3f pos = e->pos;
  const int32_t d = E_SoundDistanceOf(pos.x);
  const int32_t volume = E_SoundVolumeAt(d), pan = E_SoundPanAt(d);
  for (int i = 0; i < 6; ++i) {
    // The calls work on a local copy, which is written back to keep any change they make to the
    // channel.
    S_Channel ch = e->sounds[i];
    S_SetChannelVolume(&ch, volume);
    S_SetChannelPan(&ch, pan);
    e->sounds[i] = ch;
  }
}
