// Sound natives and the last-sound rule: every GPS_Play* native (the music
// native excepted) remembers the channel record of the sound it started and
// that sound's base volume, so that GPS_SetLastSoundVolume can change the
// sound a script started last, whatever else has played since.

#include <algorithm>

#include "engine/sound.h"
#include "game/entities.h"
#include "game/entity_states.h"
#include "game/game_play.h"
#include "game/native_wrappers.h"
#include "game/natives.h"
#include "game/resource_load.h"

S_Channel* GPS_LastSound = nullptr;
int32_t GPS_LastSoundBase = 0;

namespace {

// The base volume of a sound that plays in an entity's slot: the entity's
// sound update sets its volume from then on.
constexpr int32_t kBaseEntitySlot = -1;

S_Sample* sample_of(uint32_t handle) { return S_SampleHandles.find(handle); }

void remember(S_Channel* record, int32_t base) {
  GPS_LastSound = record;
  GPS_LastSoundBase = base;
}

// The entity's sound slot, or null for a null entity or a slot outside 0..5.
S_Channel* entity_slot(uint32_t entity, int16_t slot, E_Entity** owner) {
  if (!entity || slot < 0 || slot >= 6) return nullptr;
  E_Entity* e = E_CheckEntity(entity);
  *owner = e;
  return &e->sounds[slot];
}

}  // namespace

void GPS_ForgetLastSound() { remember(nullptr, 0); }


int32_t N_GPS_PlayMP3(nw::D stream) {
  S_RequestedMP3 = S_StreamHandles.find(stream);
  return N_TRUE;
}

int32_t N_GPS_PlaySound(nw::D sample) {
  S_Channel fresh = {-1, 255};
  S_Sample::Play(sample_of(sample), &fresh);
  S_RefreshChannel(&fresh);
  GPS_LastSoundRecord = fresh;
  remember(&GPS_LastSoundRecord, 255);
  return N_TRUE;
}

int32_t N_GPS_PlaySoundAt(nw::D sample, nw::F x, nw::F y) {
  S_Channel fresh = {-1, 255};
  S_Sample::Play(sample_of(sample), &fresh);
  int32_t d = E_SoundDistanceOf(x);
  int32_t volume = E_SoundVolumeAt(d);
  S_SetChannelVolume(&fresh, volume);
  S_SetChannelPan(&fresh, E_SoundPanAt(d));
  GPS_LastSoundRecord = fresh;
  remember(&GPS_LastSoundRecord, volume);
  return N_TRUE;
}

int32_t N_GPS_PlaySoundAtEntity(nw::R<E_Entity> e, nw::D sample, nw::I slot) {
  E_Entity* owner = nullptr;
  S_Channel* record = entity_slot(e.addr, slot, &owner);
  if (!record) return 0;
  if (S_Sample::Play(sample_of(sample), record)) record->level = 255;
  E_UpdateEntitySounds(owner);
  remember(record, kBaseEntitySlot);
  return N_TRUE;
}

int32_t N_GPS_StopSoundAtEntity(nw::R<E_Entity> e, nw::I slot) {
  E_Entity* owner = nullptr;
  S_Channel* record = entity_slot(e.addr, slot, &owner);
  if (!record) return 0;
  S_StopChannel(record);
  return N_TRUE;
}

int32_t N_GPS_PlaySoundAmbient(nw::D sample) {
  if (S_Sample::Play(sample_of(sample), &GP_AmbientChannel)) GP_AmbientChannel.level = 255;
  S_RefreshChannel(&GP_AmbientChannel);
  remember(&GP_AmbientChannel, 255);
  return N_TRUE;
}

int32_t N_GPS_SetLastSoundVolume(nw::I v) {
  int32_t volume = std::clamp<int32_t>(v, 0, 255);
  if (!GPS_LastSound) return N_TRUE;
  if (GPS_LastSoundBase == kBaseEntitySlot)
    GPS_LastSound->level = volume;
  else
    S_SetChannelVolume(GPS_LastSound, (volume * GPS_LastSoundBase * 255) >> 16);
  return N_TRUE;
}
