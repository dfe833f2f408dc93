/*
 * Plays music and samples through SDL2_mixer behind the engine's sound interface. Init has to
 * succeed before anything can be loaded or started. Each start gives its slot a new serial and
 * packs index and serial into a handle, and the calls that take a handle pass it through index_of,
 * which turns a stale one into -1. Music has the library's one music channel and is tracked by
 * playing_ and music_; samples share the mixing channels, which pf_sound_pick_channel hands out.
 */
#include "platform/sound.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/paths.h"

struct PF_Stream {
  Mix_Music* music;
  bool loop;
};

struct PF_Sample {
  Mix_Chunk* chunk;
  Uint8* bidi_buffer;  // the forward-plus-reversed sound of a bidi loop, owned here
  bool loop;
  int priority;
};

int pf_sound_mixer_volume(int volume) {
  volume = std::clamp(volume, 0, 255);
  // Adding 127, about half the divisor, rounds to the nearest step: 255 gives 128, 128 gives 64,
  // and 1 gives 1 instead of falling to 0.
  return (volume * MIX_MAX_VOLUME + 127) / 255;
}

void pf_sound_mixer_panning(int pan, std::uint8_t& left, std::uint8_t& right) {
  pan = std::clamp(pan, 0, 255);
  // Each side stays full over its own half and loses 2 per step across the other: pan 64 gives 255
  // and 128, pan 192 gives 126 and 255, and pan 128 gives 254 and 255.
  left = std::uint8_t(std::min(255, 2 * (255 - pan)));
  right = std::uint8_t(std::min(255, 2 * pan));
}

int pf_sound_pick_channel(const PF_ChannelState* channels, int count, int priority) {
  int best = -1;
  for (int i = 0; i < count; ++i) {
    const PF_ChannelState& c = channels[i];
    // A free channel wins even when a playing one was already noted as `best`.
    if (!c.playing) return i;
    // An equal priority may be replaced, only a higher one may not. For a new sound of priority 3
    // over playing ones of 5, 3 and 3, started in that order, channel 1 is taken.
    if (c.priority > priority) continue;
    if (best < 0 || c.priority < channels[best].priority ||
        (c.priority == channels[best].priority && c.order < channels[best].order))
      best = i;
  }
  return best;
}

namespace {

// A regular file of at most max_bytes: what the library may be given.
bool sound_file_fits(const std::string& path, std::uint64_t max_bytes) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
         std::uint64_t(st.st_size) <= max_bytes;
}

class MixerBackend : public PF_SoundBackend {
 public:
  ~MixerBackend() override { Close(); }

  bool SetWindow(void*) override { return true; }

  bool Init(int rate, int channels) override {
    // A second Init keeps the open device with its first rate and channel count.
    if (open_) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(rate, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
      // Gives the subsystem back, since Close does nothing while open_ is false.
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    Mix_Init(MIX_INIT_MP3);
    channels = std::clamp(channels, 1, PF_SOUND_MAX_CHANNELS);
    Mix_AllocateChannels(channels);
    // One slot for each mixing channel, under the same index. The limit of 127 channels leaves
    // index 127 to the music.
    slots_.assign(std::size_t(channels), Slot{});
    open_ = true;
    return true;
  }

  void Close() override {
    // Makes a second Close harmless, such as the destructor's after an explicit one.
    if (!open_) return;
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    slots_.clear();
    playing_ = nullptr;
    open_ = false;
  }

  PF_Stream* StreamOpen(const char* path, bool loop) override {
    if (!open_) return nullptr;
    const std::string file = pf_resolve_path(path);
    if (!sound_file_fits(file, PF_SOUND_STREAM_FILE_MAX)) return nullptr;
    Mix_Music* m = Mix_LoadMUS(file.c_str());
    return m ? new PF_Stream{m, loop} : nullptr;
  }

  void StreamClose(PF_Stream* s) override {
    if (!s) return;
    // Stopped first, so playing_ does not go on pointing to a deleted stream.
    StreamStop(s);
    Mix_FreeMusic(s->music);
    delete s;
  }

  std::int32_t StreamPlay(PF_Stream* s) override {
    if (!open_ || !s) return -1;
    Mix_VolumeMusic(MIX_MAX_VOLUME);
    if (Mix_PlayMusic(s->music, s->loop ? -1 : 0) != 0) return -1;
    playing_ = s;
    // The new serial makes the handle of any earlier track stale.
    music_.serial = pf_sound_next_serial(music_.serial);
    return pf_sound_handle(PF_SOUND_MUSIC_INDEX, music_.serial);
  }

  void StreamStop(PF_Stream* s) override {
    if (!open_ || !s || playing_ != s) return;
    Mix_HaltMusic();
    playing_ = nullptr;
    music_.serial = pf_sound_next_serial(music_.serial);
  }

  void StreamRewind(PF_Stream* s) override {
    if (open_ && s && playing_ == s) Mix_RewindMusic();
  }

  PF_Sample* SampleLoad(const char* path, PF_LoopMode loop) override {
    if (!open_) return nullptr;
    // The file is closed here: the library does not close it on every
    // failure it reports.
    const std::string name = pf_resolve_path(path);
    if (!sound_file_fits(name, PF_SOUND_SAMPLE_FILE_MAX)) return nullptr;
    SDL_RWops* file = SDL_RWFromFile(name.c_str(), "rb");
    if (!file) return nullptr;
    Mix_Chunk* chunk = Mix_LoadWAV_RW(file, 0);
    SDL_RWclose(file);
    if (!chunk) return nullptr;
    // The priority is 0 until SampleSetPriority is called. If make_bidi gives up, the sample
    // remains a plain forward loop.
    auto* s = new PF_Sample{chunk, nullptr, loop != PF_LoopMode::Off, 0};
    if (loop == PF_LoopMode::Bidi) make_bidi(*s);
    return s;
  }

  bool SampleSetPriority(PF_Sample* s, int priority) override {
    if (!s) return false;
    // Copied to the slot when a sound starts, so sounds already playing keep their old priority.
    s->priority = std::clamp(priority, 0, 255);
    return true;
  }

  void SampleFree(PF_Sample* s) override {
    if (!s) return;
    Mix_FreeChunk(s->chunk);  // halts the channels that play it
    // The chunk of a bidi loop only borrows this buffer, so it is freed here, after the channels
    // reading it have been halted.
    SDL_free(s->bidi_buffer);
    delete s;
  }

  std::int32_t PlaySound(PF_Sample* s) override {
    if (!open_ || !s) return -1;
    // On the stack: sounds start in every game step, and Init holds the
    // channels to the most there can be.
    PF_ChannelState states[PF_SOUND_MAX_CHANNELS];
    const int count = int(slots_.size());
    for (int k = 0; k < count; ++k)
      states[k] = {Mix_Playing(k) != 0, slots_[std::size_t(k)].priority,
                   slots_[std::size_t(k)].order};
    const int i = pf_sound_pick_channel(states, count, s->priority);
    if (i < 0) return -1;
    // Halted before the resets, so the sound being replaced does not jump to full volume.
    Mix_HaltChannel(i);
    Mix_Volume(i, MIX_MAX_VOLUME);
    Mix_SetPanning(i, 255, 255);
    if (Mix_PlayChannel(i, s->chunk, s->loop ? -1 : 0) < 0) return -1;
    Slot& slot = slots_[std::size_t(i)];
    // Changed only once the sound has started; from here the channel's earlier handle is stale.
    slot.serial = pf_sound_next_serial(slot.serial);
    slot.priority = s->priority;
    // One count across all channels, so the picker can compare their ages.
    slot.order = ++starts_;
    return pf_sound_handle(i, slot.serial);
  }

  bool IsPlaying(std::int32_t h) override {
    const int i = index_of(h);
    // playing_ stays set when a track runs out by itself, so the library is asked as well.
    if (i == PF_SOUND_MUSIC_INDEX) return playing_ && Mix_PlayingMusic();
    return i >= 0 && Mix_Playing(i) != 0;
  }

  int GetPriority(std::int32_t h) override {
    const int i = index_of(h);
    if (i < 0 || i == PF_SOUND_MUSIC_INDEX) return i < 0 ? -1 : 255;
    return slots_[std::size_t(i)].priority;
  }

  void SetVolume(std::int32_t h, int volume) override {
    const int i = index_of(h);
    if (i == PF_SOUND_MUSIC_INDEX)
      Mix_VolumeMusic(pf_sound_mixer_volume(volume));
    else if (i >= 0)
      Mix_Volume(i, pf_sound_mixer_volume(volume));
  }

  void SetPan(std::int32_t h, int pan) override {
    const int i = index_of(h);
    if (i < 0 || i == PF_SOUND_MUSIC_INDEX) return;  // music stays centred
    std::uint8_t left = 255, right = 255;
    // Tested before the mapping, which would clamp -1 to 0 and send the sound fully left.
    if (pan != PF_SOUND_STEREO_PAN) pf_sound_mixer_panning(pan, left, right);
    Mix_SetPanning(i, left, right);
  }

  void StopSound(std::int32_t h) override {
    const int i = index_of(h);
    if (i == PF_SOUND_MUSIC_INDEX)
      StreamStop(playing_);
    else if (i >= 0)
      Mix_HaltChannel(i);
  }

 private:
  // The last start on a channel. Serial 0 means none yet, as pf_sound_next_serial does not return
  // 0.
  struct Slot {
    std::uint32_t serial = 0;
    int priority = 0;
    std::uint64_t order = 0;
  };

  // The channel index of a live handle, or -1 for none or a stale one.
  int index_of(std::int32_t h) const {
    if (!open_ || h < 0) return -1;
    // Handle 386 is 3 * 128 + 2: index 2, serial 3. It is live only while slot 2 still has serial
    // 3.
    const int i = pf_sound_handle_index(h);
    const std::uint32_t serial = pf_sound_handle_serial(h);
    if (i == PF_SOUND_MUSIC_INDEX) return music_.serial == serial && playing_ ? i : -1;
    if (std::size_t(i) >= slots_.size() || slots_[std::size_t(i)].serial != serial) return -1;
    return i;
  }

  // A bidi loop is the sound forwards and then backwards, looped.
  static void make_bidi(PF_Sample& s) {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (!Mix_QuerySpec(&rate, &format, &channels)) return;
    // Samples are converted to the device's format on loading, so its spec describes the chunk's
    // bytes. A 16-bit stereo frame is 16 / 8 * 2 = 4 bytes.
    const Uint32 frame = Uint32(SDL_AUDIO_BITSIZE(format) / 8 * channels);
    if (frame == 0) return;
    // A broken frame at the end is left out, or the reversed half would be out of step.
    const Uint32 len = s.chunk->alen - s.chunk->alen % frame;
    if (len == 0) return;
    auto* buf = static_cast<Uint8*>(SDL_malloc(std::size_t(len) * 2));
    if (!buf) return;
    std::memcpy(buf, s.chunk->abuf, len);
    // Reversed by whole frames, not bytes, which keeps each value and the left-right order intact:
    // A B C becomes A B C C B A.
    for (Uint32 f = 0; f < len / frame; ++f)
      std::memcpy(buf + len + f * frame, s.chunk->abuf + len - (f + 1) * frame, frame);
    // The library plays from `buf` without copying it, so the buffer has to outlive the chunk.
    Mix_Chunk* both = Mix_QuickLoad_RAW(buf, len * 2);
    if (!both) {
      SDL_free(buf);
      return;
    }
    // The forward sound is given up only now that its replacement exists; every earlier return
    // leaves the sample as it was.
    Mix_FreeChunk(s.chunk);
    s.chunk = both;
    s.bidi_buffer = buf;
  }

  bool open_ = false;
  std::vector<Slot> slots_;
  Slot music_;
  PF_Stream* playing_ = nullptr;
  std::uint64_t starts_ = 0;
};

}  // namespace

std::unique_ptr<PF_SoundBackend> pf_sound_create_mixer() { return std::make_unique<MixerBackend>(); }
