// A sound engine of the test's own, over a recording or fake backend, and its
// clean-up: the tree releases but never frees, so the test frees what it made.
#pragma once

class PF_SoundBackend;

namespace test_sound {

// Installs `backend`, turns sound on and hangs a new sound engine (16 voices)
// under the engine root.
void start(PF_SoundBackend* backend);

// Frees the sound engine (when there is one), the objects under it and their
// handles, and takes the backend out again.
void stop();

}  // namespace test_sound
