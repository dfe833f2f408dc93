// Music and sound effects.
//
// Music tracks (S_MP3) play one at a time; switching tracks fades the old one
// out by 10 volume units a frame and then starts the new one at the music
// volume (S_MP3ProcessStep, once a frame). The rest of the game changes the
// music only through S_RequestedMP3. Effects (S_Sample) play on channels
// picked by priority; each place that starts effects keeps an S_Channel
// record through which it later changes the volume or pan of the sound it
// started, or stops it.
//
// Everything goes through a PF_SoundBackend (platform/sound.h): the SDL2_mixer
// one unless S_UseBackend installed another. While sound is off nothing here
// calls the back-end, except closing it when the sound engine is released.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/tree.h"
#include "platform/sound.h"

// Settings (kept in the settings file).
extern bool S_SoundOn;            // [on]; cleared when the sound device cannot open
extern bool S_ReverseStereo;      // [off]
extern std::int32_t S_MusicVolume;  // 0..255 [200]
extern std::int32_t S_SoundVolume;  // 0..255 [255]

inline constexpr int S_SAMPLE_RATE = 44100;

// The sound of one place that plays effects; packed, part of script records.
#pragma pack(push, 1)
struct S_Channel {
  std::int32_t channel;  // of the sound started through this record, -1 for none
  std::int32_t level;    // 0..255, this record's own volume factor
};
#pragma pack(pop)
static_assert(sizeof(S_Channel) == 8);
static_assert(offsetof(S_Channel, channel) == 0 && offsetof(S_Channel, level) == 4);

// The back-end every sound call goes to; null restores the SDL2_mixer one.
// The caller keeps ownership of a back-end it installs.
void S_UseBackend(PF_SoundBackend* backend);
PF_SoundBackend* S_Backend();

// The sound engine: opens the sound device; its children are the tracks and samples.
class S_Engine : public CSICTL_Base {
 public:
  // valid = 0 when the back-end refuses the window; a device that cannot
  // open turns S_SoundOn off and the game goes on silent.
  S_Engine(void* window, std::int32_t channels);
  ~S_Engine() override { S_Engine::Destroy(false); }
  // Releases the tracks and samples, then closes the device (sound on or not).
  void Destroy(bool all) override;

 private:
  bool open_ = true;
};

class S_MP3 : public CSICTL_Base {
 public:
  PF_Stream* stream = nullptr;  // null when none
  std::int32_t channel = -1;    // -1 when not playing
  std::int32_t volume = 0;      // the current fade level, 0..255

  S_MP3(const char* file, bool loop);
  ~S_MP3() override { S_MP3::Destroy(false); }
  void Destroy(bool all) override;

  // Plays the track from its start unless it is the playing track.
  static void Play(S_MP3* track);
  // Stops and rewinds it.
  static void Stop(S_MP3* track);
  // Sets its channel's volume.
  static void SetVolume(S_MP3* track, std::int32_t volume);
};

class S_Sample : public CSICTL_Base {
 public:
  PF_Sample* sample = nullptr;  // null when none
  std::int32_t priority = 0;

  // loop: 0 once, 1 loop, 2 back and forth (anything else: once).
  S_Sample(const char* file, std::int32_t priority, std::int32_t loop);
  ~S_Sample() override { S_Sample::Destroy(false); }
  void Destroy(bool all) override;

  // Starts the sample through the record: false with sound off, without a
  // record or sample, or when the record's sound still plays at a higher
  // priority (equal priority lets the new sound replace it).
  static bool Play(S_Sample* sample, S_Channel* record);
};

extern S_MP3* S_PlayingMP3;    // the track now playing, null for none
extern S_MP3* S_RequestedMP3;  // the track that should play
extern S_Engine* S_SoundEngine;  // the one sound engine, set by the start-up

// One step of the music fade; once a frame.
void S_MP3ProcessStep();

// Each does nothing when sound is off or the record's channel is -1.
void S_SetChannelVolume(S_Channel* record, std::int32_t volume);
void S_RefreshChannel(S_Channel* record);
void S_SetChannelPan(S_Channel* record, std::int32_t pan);
void S_StopChannel(S_Channel* record);
