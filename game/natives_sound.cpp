// Sound natives and the last-sound rule. They wait for the sound layer and
// the entity sound slots; until then each throws "native '%s' is not built yet".

#include "game/native_wrappers.h"
#include "game/natives.h"

int32_t N_GPS_PlayMP3(nw::D stream) { N_NotBuilt(); }
int32_t N_GPS_PlaySound(nw::D sample) { N_NotBuilt(); }
int32_t N_GPS_PlaySoundAtEntity(nw::R<E_Entity> e, nw::D sample, nw::I slot) { N_NotBuilt(); }
int32_t N_GPS_StopSoundAtEntity(nw::R<E_Entity> e, nw::I slot) { N_NotBuilt(); }
int32_t N_GPS_PlaySoundAt(nw::D sample, nw::F x, nw::F y) { N_NotBuilt(); }
int32_t N_GPS_PlaySoundAmbient(nw::D sample) { N_NotBuilt(); }
int32_t N_GPS_SetLastSoundVolume(nw::I v) { N_NotBuilt(); }
