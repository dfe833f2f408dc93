/*
 * Builds a sound engine by hand and takes it down in reverse, children before the engine.
 */
#include "sound_engine.h"

#include "engine/sound.h"
#include "engine/tree.h"
#include "game/resource_load.h"

namespace test_sound {

void start(PF_SoundBackend* backend) {
  S_UseBackend(backend);
  S_SoundOn = true;
  S_SoundEngine = new S_Engine(nullptr, 16);
  CSICTL_Base::Attach(S_SoundEngine, G_EngineRoot);
}

void stop() {
  // The loop ends only because deleting a child also unlinks it from first_child.
  if (S_SoundEngine) {
    while (CSICTL_Base* c = S_SoundEngine->first_child) delete c;
    S_StreamHandles.clear();
    S_SampleHandles.clear();
    delete S_SoundEngine;
    S_SoundEngine = nullptr;
  }
  S_UseBackend(nullptr);
}

}  // namespace test_sound
