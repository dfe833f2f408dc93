/*
 * Plays one music track at a time and any number of recorded effects through a replaceable
 * back-end. Music is driven by two pointers: the game sets the requested track, and the per-frame
 * step fades out the playing one until it can be swapped. Effects go through a caller's channel
 * record, whose channel number is set when a sound starts and returns to -1 when it is stopped or
 * found finished. S_SoundOn gates nearly all of this, so a device that fails to open silences
 * later calls without further error handling.
 */
#include "engine/sound.h"

#include <memory>

#include "engine/profiler.h"
#include "engine/trace.h"

bool S_SoundOn = true;
bool S_ReverseStereo = false;
std::int32_t S_MusicVolume = 200;
std::int32_t S_SoundVolume = 255;

S_MP3* S_PlayingMP3 = nullptr;
S_MP3* S_RequestedMP3 = nullptr;
S_Engine* S_SoundEngine = nullptr;

namespace {

PF_SoundBackend* g_backend = nullptr;

PF_SoundBackend& backend() { return *S_Backend(); }

bool live(const S_Channel* record) { return S_SoundOn && record && record->channel != -1; }

PF_LoopMode loop_mode(std::int32_t index) {
  switch (index) {
    case 1: return PF_LoopMode::Normal;
    case 2: return PF_LoopMode::Bidi;
    default: return PF_LoopMode::Off;
  }
}

// (a x b x c) >> 16 in unsigned 32-bit arithmetic, taken as signed 16-bit.
int scaled_volume(std::int32_t a, std::int32_t b, std::int32_t c) {
  // Three factors of 255 give 16581375, which shifts down to 253, so full volume comes out
  // slightly below 255. The unsigned type makes an oversized product wrap instead of being
  // undefined.
  const std::uint32_t product = std::uint32_t(a) * std::uint32_t(b) * std::uint32_t(c);
  return std::int16_t(std::uint16_t(product >> 16));
}

}  // namespace

void S_UseBackend(PF_SoundBackend* b) { g_backend = b; }

PF_SoundBackend* S_Backend() {
  if (g_backend) return g_backend;
  // The mixer is created by the first call that finds no installed back-end and is then kept, so
  // removing an installed one later brings the same mixer back.
  static std::unique_ptr<PF_SoundBackend> mixer = pf_sound_create_mixer();
  return mixer.get();
}

// ---------------------------------------------------------------- engine

S_Engine::S_Engine(void* window, std::int32_t channels) {
  if (!S_SoundOn) return;
  if (!backend().SetWindow(window)) {
    valid = 0;
    return;
  }
  if (!backend().Init(S_SAMPLE_RATE, channels)) S_SoundOn = false;
}

void S_Engine::Destroy(bool all) {
  CSICTL_Base::Destroy(all);
  if (!open_) return;
  // The destructor calls Destroy again after an explicit call; the cleared flag keeps the device
  // from being closed twice.
  open_ = false;
  backend().Close();
  if (S_SoundEngine == this) S_SoundEngine = nullptr;
}

// ---------------------------------------------------------------- music

S_MP3::S_MP3(const char* file, bool loop) {
  if (!S_SoundOn) return;
  stream = backend().StreamOpen(file, loop);
  if (!stream) {
    valid = 0;
    return;
  }
  volume = S_MusicVolume;
  channel = -1;
}

void S_MP3::Destroy(bool all) {
  CSICTL_Base::Destroy(all);
  // Both pointers are cleared before the sound check, so that neither is left pointing at a
  // destroyed track when sound is off.
  if (S_PlayingMP3 == this) S_PlayingMP3 = nullptr;
  if (S_RequestedMP3 == this) S_RequestedMP3 = nullptr;
  if (!S_SoundOn || !stream) return;
  backend().StreamStop(stream);
  backend().StreamClose(stream);
  stream = nullptr;
  channel = -1;
}

void S_MP3::Play(S_MP3* track) {
  if (!S_SoundOn || track == S_PlayingMP3 || !track->stream) return;
  // Stop also clears S_PlayingMP3. If the new track then gets no channel, nothing counts as
  // playing, and S_MP3ProcessStep tries the requested track again on the next frame.
  if (S_PlayingMP3) Stop(S_PlayingMP3);
  backend().StreamRewind(track->stream);
  track->channel = backend().StreamPlay(track->stream);
  if (track->channel == -1) return;
  backend().SetPan(track->channel, PF_SOUND_STEREO_PAN);
  SetVolume(track, S_MusicVolume);
  S_PlayingMP3 = track;
}

void S_MP3::Stop(S_MP3* track) {
  if (!S_SoundOn || track->channel == -1) return;
  backend().StreamStop(track->stream);
  backend().StreamRewind(track->stream);
  track->channel = -1;
  if (track == S_PlayingMP3) S_PlayingMP3 = nullptr;
}

void S_MP3::SetVolume(S_MP3* track, std::int32_t v) {
  if (!S_SoundOn || track->channel == -1) return;
  backend().SetVolume(track->channel, v);
}

void S_MP3ProcessStep() {
  PRF_BLOCK("S_MP3ProcessStep");
  CT_Stub trace("S_MP3ProcessStep");
  if (!S_SoundOn) return;
  S_MP3* playing = S_PlayingMP3;
  if (playing && playing == S_RequestedMP3) {
    // Moving by 10 towards the music volume and clamping there from either
    // side always lands on it: volume changes take effect at once.
    playing->volume = S_MusicVolume;
    S_MP3::SetVolume(playing, playing->volume);
    return;
  }
  if (playing == S_RequestedMP3) return;  // both null
  // A track at volume 200 takes 19 steps to reach 10; the 20th stops it and starts the requested
  // one in the same call. With no track requested, the fade ends in silence.
  if (playing && playing->volume > 10) {
    playing->volume -= 10;
    S_MP3::SetVolume(playing, playing->volume);
    return;
  }
  if (playing) S_MP3::Stop(playing);
  if (S_RequestedMP3) {
    if (S_PlayingMP3) S_PlayingMP3->volume = S_MusicVolume;
    // Play sets only the channel's volume. The field may still hold the low end of an earlier
    // fade, and the next fade counts down from it.
    S_RequestedMP3->volume = S_MusicVolume;
    S_MP3::Play(S_RequestedMP3);
  }
}

// ---------------------------------------------------------------- samples

S_Sample::S_Sample(const char* file, std::int32_t prio, std::int32_t loop) {
  if (!S_SoundOn) return;
  sample = backend().SampleLoad(file, loop_mode(loop));
  if (!sample) {
    valid = 0;
    return;
  }
  priority = prio;
  if (!backend().SampleSetPriority(sample, prio)) {
    // Freed here and set to null, so that Destroy does not free it a second time.
    backend().SampleFree(sample);
    sample = nullptr;
    valid = 0;
  }
}

void S_Sample::Destroy(bool all) {
  CSICTL_Base::Destroy(all);
  if (!S_SoundOn || !sample) return;
  backend().SampleFree(sample);
  sample = nullptr;
}

bool S_Sample::Play(S_Sample* s, S_Channel* record) {
  if (!S_SoundOn || !record || !s || !s->sample) return false;
  const std::int32_t ch = record->channel;
  // Only a strictly higher priority protects the old sound: a playing 5 refuses a 3 but gives way
  // to another 5.
  if (ch != -1 && backend().IsPlaying(ch) && backend().GetPriority(ch) > s->priority) return false;
  S_StopChannel(record);
  record->channel = backend().PlaySound(s->sample);
  // The level has to be set before the next call, which multiplies by it.
  record->level = 255;
  S_SetChannelVolume(record, 255);
  return true;
}

// ---------------------------------------------------------------- channels

void S_SetChannelVolume(S_Channel* record, std::int32_t v) {
  if (!live(record)) return;
  const std::int32_t ch = record->channel;
  if (!backend().IsPlaying(ch)) {
    // A finished sound gives up its channel number, so later calls through this record leave that
    // channel alone.
    record->channel = -1;
    return;
  }
  backend().SetVolume(ch, scaled_volume(v, record->level, S_SoundVolume));
}

void S_RefreshChannel(S_Channel* record) {
  if (!live(record)) return;
  const std::int32_t ch = record->channel;
  // The v of an earlier S_SetChannelVolume is not stored in the record, so 255 stands in its place
  // and that scaling is lost here.
  backend().SetVolume(ch, scaled_volume(record->level, S_SoundVolume, 255));
  backend().SetPan(ch, PF_SOUND_STEREO_PAN);
}

void S_SetChannelPan(S_Channel* record, std::int32_t p) {
  if (!live(record)) return;
  const std::int32_t ch = record->channel;
  if (!backend().IsPlaying(ch)) {
    record->channel = -1;
    return;
  }
  // Mirrors the pan around the middle of 0..255: 0 becomes 255 and 64 becomes 191.
  backend().SetPan(ch, S_ReverseStereo ? 255 - p : p);
}

void S_StopChannel(S_Channel* record) {
  if (!live(record)) return;
  backend().StopSound(record->channel);
  record->channel = -1;
}
