// The sound back-end: what the engine's sound layer asks of a sound library.
//
// Music tracks are streams played one at a time; effects are samples played
// on mixing channels picked by priority. A channel is named by a handle, a
// positive number that names one start of one sound: once that sound has
// ended or its channel has been given to another sound, every call with the
// old handle is ignored (IsPlaying answers false), so a record kept from an
// earlier start can never stop or change another sound. -1 means none.
//
// Volumes are 0..255 and pans 0 (left) to 255 (right), with
// PF_SOUND_STEREO_PAN for the full, unattenuated centre; the back-end maps
// them to its library. A channel's volume and pan are reset to full and
// centre before every start.
//
// Two implementations: the SDL2_mixer back-end of the game and a recording
// fake for tests (platform/sound_fake.h).
#pragma once

#include <cstdint>
#include <memory>

inline constexpr int PF_SOUND_STEREO_PAN = -1;

// Loop modes of samples.
enum class PF_LoopMode { Off, Normal, Bidi };

struct PF_Stream;  // an opened music track (opaque)
struct PF_Sample;  // a loaded sample (opaque)

class PF_SoundBackend {
 public:
  virtual ~PF_SoundBackend() = default;

  // Whether the back-end can serve the game's window (the window handle of
  // the original); false makes the sound engine invalid.
  virtual bool SetWindow(void* window) = 0;
  // Opens the sound device at `rate` Hz with `channels` mixing channels.
  // False when the device cannot be opened.
  virtual bool Init(int rate, int channels) = 0;
  // Closes the device; everything opened through it must be released first.
  virtual void Close() = 0;

  // Streams. Open is null when the file cannot be opened as music.
  virtual PF_Stream* StreamOpen(const char* path, bool loop) = 0;
  virtual void StreamClose(PF_Stream* stream) = 0;
  // Starts the stream from its position; the channel handle or -1.
  virtual std::int32_t StreamPlay(PF_Stream* stream) = 0;
  virtual void StreamStop(PF_Stream* stream) = 0;
  virtual void StreamRewind(PF_Stream* stream) = 0;

  // Samples. Load is null when the file cannot be read as a sample.
  virtual PF_Sample* SampleLoad(const char* path, PF_LoopMode loop) = 0;
  // The default priority of the sample's sounds (0..255, higher wins).
  virtual bool SampleSetPriority(PF_Sample* sample, int priority) = 0;
  virtual void SampleFree(PF_Sample* sample) = 0;
  // Starts the sample on a free channel, or on the channel of the lowest
  // priority not above the sample's; the handle, or -1 when every channel
  // plays a more important sound.
  virtual std::int32_t PlaySound(PF_Sample* sample) = 0;

  // Channels.
  virtual bool IsPlaying(std::int32_t channel) = 0;
  // The priority of the sound on the channel; -1 for a stale handle.
  virtual int GetPriority(std::int32_t channel) = 0;
  virtual void SetVolume(std::int32_t channel, int volume) = 0;
  virtual void SetPan(std::int32_t channel, int pan) = 0;
  virtual void StopSound(std::int32_t channel) = 0;
};

// The largest files the mixer back-end opens: a sample is decoded whole into
// memory, a stream is read as it plays. Anything that is not a regular file
// (a directory, a device) is refused as well.
inline constexpr std::uint64_t PF_SOUND_SAMPLE_FILE_MAX = std::uint64_t(64) << 20;
inline constexpr std::uint64_t PF_SOUND_STREAM_FILE_MAX = std::uint64_t(1) << 30;

// The SDL2_mixer back-end (one per process).
std::unique_ptr<PF_SoundBackend> pf_sound_create_mixer();

// The library's volume (0..128) of a volume 0..255, rounded.
int pf_sound_mixer_volume(int volume);
// The library's left and right levels (0..255) of a pan: the centre (128)
// keeps both sides nearly full, 0 is left only, 255 right only.
void pf_sound_mixer_panning(int pan, std::uint8_t& left, std::uint8_t& right);

// ---- shared by the back-ends

// Handles: the channel index in the low 7 bits, the start's serial above it.
inline constexpr int PF_SOUND_MAX_CHANNELS = 127;
inline constexpr int PF_SOUND_MUSIC_INDEX = 127;  // the music channel's index
constexpr std::int32_t pf_sound_handle(int index, std::uint32_t serial) {
  return std::int32_t((serial & 0xFFFFFFu) << 7 | std::uint32_t(index));
}
constexpr int pf_sound_handle_index(std::int32_t handle) { return handle & 0x7F; }
constexpr std::uint32_t pf_sound_handle_serial(std::int32_t handle) { return std::uint32_t(handle) >> 7; }
// The next serial after `serial`: 1 .. 0xFFFFFF, never 0, so a handle is never 0 or -1.
constexpr std::uint32_t pf_sound_next_serial(std::uint32_t serial) { return serial % 0xFFFFFFu + 1; }
static_assert(pf_sound_handle(0, 1) > 0 && pf_sound_handle(126, 0xFFFFFF) > 0);

// One mixing channel as the channel picker sees it.
struct PF_ChannelState {
  bool playing;
  int priority;         // of the sound playing
  std::uint64_t order;  // when it started (larger is later)
};
// The channel for a new sound of `priority`: the first free one, else the
// playing one of the lowest priority not above it (the oldest among equals);
// -1 when every channel plays a more important sound.
int pf_sound_pick_channel(const PF_ChannelState* channels, int count, int priority);
