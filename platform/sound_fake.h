// A sound back-end that plays nothing and records every call, for tests.
//
// Each call appends one line to `calls`, e.g. "Init 44100 32",
// "StreamOpen mp3/a.mp3 loop", "PlaySound shot.wav -> 129",
// "SetVolume 129 253", "SetPan 129 -1". Streams and samples are named by the
// path they were opened with. Channels behave like the real ones: a started
// sound plays until it is stopped, its channel is taken by another sound or
// the test ends it (EndSound); handles of ended sounds are stale.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/sound.h"

class PF_RecordingSound : public PF_SoundBackend {
 public:
  std::vector<std::string> calls;
  bool window_ok = true;              // SetWindow's answer
  bool init_ok = true;                // Init's answer
  std::set<std::string> unreadable;   // paths that StreamOpen and SampleLoad refuse

  ~PF_RecordingSound() override;

  // The sound on the channel ends by itself.
  void EndSound(std::int32_t channel);
  // The calls so far, one a line, and forgets them.
  std::string TakeCalls();
  // The last value SetVolume gave a live channel (-1 for none).
  int VolumeOf(std::int32_t channel) const;
  int PanOf(std::int32_t channel) const;

  bool SetWindow(void* window) override;
  bool Init(int rate, int channels) override;
  void Close() override;
  PF_Stream* StreamOpen(const char* path, bool loop) override;
  void StreamClose(PF_Stream* stream) override;
  std::int32_t StreamPlay(PF_Stream* stream) override;
  void StreamStop(PF_Stream* stream) override;
  void StreamRewind(PF_Stream* stream) override;
  PF_Sample* SampleLoad(const char* path, PF_LoopMode loop) override;
  bool SampleSetPriority(PF_Sample* sample, int priority) override;
  void SampleFree(PF_Sample* sample) override;
  std::int32_t PlaySound(PF_Sample* sample) override;
  bool IsPlaying(std::int32_t channel) override;
  int GetPriority(std::int32_t channel) override;
  void SetVolume(std::int32_t channel, int volume) override;
  void SetPan(std::int32_t channel, int pan) override;
  void StopSound(std::int32_t channel) override;

 private:
  struct Channel {
    std::uint32_t serial = 0;
    bool playing = false;
    int priority = 0;
    std::uint64_t order = 0;
    int volume = -1;
    int pan = -1;
    const PF_Sample* sample = nullptr;  // what the channel plays (null for music)
  };
  Channel* live(std::int32_t handle);
  const Channel* live(std::int32_t handle) const;
  void log(std::string line);

  std::vector<Channel> channels_;
  Channel music_;
  PF_Stream* playing_stream_ = nullptr;
  std::uint64_t starts_ = 0;
  std::vector<PF_Stream*> streams_;
  std::vector<PF_Sample*> samples_;
};
