/*
 * Takes the place of a sound library in tests: it plays nothing, writes each interface call down
 * as a line of text and keeps the channels' state in memory. Channels and handles come from the
 * same shared functions the mixer back-end uses, so takeovers and stale handles follow the same
 * rules. No sound runs out with time; a test ends one with EndSound. Failures are set up through
 * window_ok, init_ok and `unreadable`.
 */
#include "platform/sound_fake.h"

#include <algorithm>

struct PF_Stream {
  std::string name;
  bool loop;
};

struct PF_Sample {
  std::string name;
  PF_LoopMode loop;
  int priority;
};

namespace {

const char* loop_name(PF_LoopMode m) {
  switch (m) {
    case PF_LoopMode::Off: return "off";
    case PF_LoopMode::Normal: return "normal";
    case PF_LoopMode::Bidi: return "bidi";
  }
  return "?";
}

std::string num(long long v) { return std::to_string(v); }

}  // namespace

// Streams and samples are owned here until closed or freed; this deletes what a test left open.
PF_RecordingSound::~PF_RecordingSound() {
  for (PF_Stream* s : streams_) delete s;
  for (PF_Sample* s : samples_) delete s;
}

void PF_RecordingSound::log(std::string line) { calls.push_back(std::move(line)); }

// Empties the log as it returns it, so the next call shows only what happened in between, one call
// to a line.
std::string PF_RecordingSound::TakeCalls() {
  std::string all;
  for (const std::string& c : calls) all += c + "\n";
  calls.clear();
  return all;
}

PF_RecordingSound::Channel* PF_RecordingSound::live(std::int32_t h) {
  // The cast only takes off the const added for the lookup; the object itself is not const here.
  return const_cast<Channel*>(static_cast<const PF_RecordingSound*>(this)->live(h));
}

const PF_RecordingSound::Channel* PF_RecordingSound::live(std::int32_t h) const {
  if (h < 0) return nullptr;
  const int i = pf_sound_handle_index(h);
  const Channel* c = i == PF_SOUND_MUSIC_INDEX ? &music_
                     : std::size_t(i) < channels_.size() ? &channels_[std::size_t(i)]
                                                          : nullptr;
  // The sound must also still be playing, so a handle is dead as soon as its sound ends, before
  // the channel is used again. Handle 129 is index 1 with serial 1.
  if (!c || c->serial != pf_sound_handle_serial(h) || !c->playing) return nullptr;
  return c;
}

// Plays the part of a sound that runs out by itself: it changes the state as StopSound does but
// writes no log line, since no caller asked for it.
void PF_RecordingSound::EndSound(std::int32_t h) {
  if (Channel* c = live(h)) {
    c->playing = false;
    if (c == &music_) playing_stream_ = nullptr;
  }
}

int PF_RecordingSound::VolumeOf(std::int32_t h) const {
  const Channel* c = live(h);
  return c ? c->volume : -1;
}

int PF_RecordingSound::PanOf(std::int32_t h) const {
  const Channel* c = live(h);
  return c ? c->pan : -1;
}

bool PF_RecordingSound::SetWindow(void*) {
  log("SetWindow");
  return window_ok;
}

bool PF_RecordingSound::Init(int rate, int channels) {
  // Logged before the refusal, so a failed attempt shows up too.
  log("Init " + num(rate) + " " + num(channels));
  if (!init_ok) return false;
  // Every successful Init starts with fresh channels, held to the same range as in the mixer
  // back-end.
  channels_.assign(std::size_t(std::clamp(channels, 1, PF_SOUND_MAX_CHANNELS)), Channel{});
  return true;
}

void PF_RecordingSound::Close() { log("Close"); }

PF_Stream* PF_RecordingSound::StreamOpen(const char* path, bool loop) {
  log(std::string("StreamOpen ") + path + (loop ? " loop" : " once"));
  if (unreadable.count(path)) return nullptr;
  streams_.push_back(new PF_Stream{path, loop});
  return streams_.back();
}

// The stream must come from StreamOpen and not be closed yet: the name is read at once, and the
// erase needs the search to find it.
void PF_RecordingSound::StreamClose(PF_Stream* s) {
  log("StreamClose " + s->name);
  if (playing_stream_ == s) playing_stream_ = nullptr, music_.playing = false;
  streams_.erase(std::find(streams_.begin(), streams_.end(), s));
  delete s;
}

std::int32_t PF_RecordingSound::StreamPlay(PF_Stream* s) {
  // There is one music channel, so a new start replaces the earlier track and its serial makes
  // that track's handle stale.
  music_.serial = pf_sound_next_serial(music_.serial);
  music_.playing = true;
  music_.volume = 255;
  music_.pan = PF_SOUND_STEREO_PAN;
  music_.priority = 255;
  playing_stream_ = s;
  // The very first start has serial 1 and gives 1 * 128 + 127 = 255.
  const std::int32_t h = pf_sound_handle(PF_SOUND_MUSIC_INDEX, music_.serial);
  log("StreamPlay " + s->name + " -> " + num(h));
  return h;
}

void PF_RecordingSound::StreamStop(PF_Stream* s) {
  log("StreamStop " + s->name);
  if (playing_stream_ == s) playing_stream_ = nullptr, music_.playing = false;
}

void PF_RecordingSound::StreamRewind(PF_Stream* s) { log("StreamRewind " + s->name); }

PF_Sample* PF_RecordingSound::SampleLoad(const char* path, PF_LoopMode loop) {
  log(std::string("SampleLoad ") + path + " " + loop_name(loop));
  if (unreadable.count(path)) return nullptr;
  samples_.push_back(new PF_Sample{path, loop, 0});
  return samples_.back();
}

bool PF_RecordingSound::SampleSetPriority(PF_Sample* s, int priority) {
  log("SampleSetPriority " + s->name + " " + num(priority));
  // Kept as given, with no clamping, so the picker compares the caller's own number.
  s->priority = priority;
  return true;
}

void PF_RecordingSound::SampleFree(PF_Sample* s) {
  log("SampleFree " + s->name);
  // Freeing a sample ends the sounds that play it, as in the library.
  for (Channel& c : channels_)
    if (c.sample == s) c.playing = false, c.sample = nullptr;
  samples_.erase(std::find(samples_.begin(), samples_.end(), s));
  delete s;
}

std::int32_t PF_RecordingSound::PlaySound(PF_Sample* s) {
  std::vector<PF_ChannelState> states(channels_.size());
  for (std::size_t i = 0; i < channels_.size(); ++i)
    states[i] = {channels_[i].playing, channels_[i].priority, channels_[i].order};
  const int i = pf_sound_pick_channel(states.data(), int(states.size()), s->priority);
  // A refused sound leaves every channel and serial unchanged.
  if (i < 0) {
    log("PlaySound " + s->name + " -> -1");
    return -1;
  }
  Channel& c = channels_[std::size_t(i)];
  // On a channel taken over, this cuts off the handle of the sound that played there.
  c.serial = pf_sound_next_serial(c.serial);
  c.playing = true;
  c.priority = s->priority;
  c.order = ++starts_;
  c.volume = 255;
  c.pan = PF_SOUND_STEREO_PAN;
  c.sample = s;
  // The first start on channel 0 gives handle 128, the second there 256.
  const std::int32_t h = pf_sound_handle(i, c.serial);
  log("PlaySound " + s->name + " -> " + num(h));
  return h;
}

bool PF_RecordingSound::IsPlaying(std::int32_t h) {
  // The calls that take a handle log it before looking it up, so a test also sees calls made with
  // stale handles.
  log("IsPlaying " + num(h));
  return live(h) != nullptr;
}

int PF_RecordingSound::GetPriority(std::int32_t h) {
  log("GetPriority " + num(h));
  const Channel* c = live(h);
  return c ? c->priority : -1;
}

void PF_RecordingSound::SetVolume(std::int32_t h, int volume) {
  log("SetVolume " + num(h) + " " + num(volume));
  if (Channel* c = live(h)) c->volume = volume;
}

void PF_RecordingSound::SetPan(std::int32_t h, int pan) {
  log("SetPan " + num(h) + " " + num(pan));
  if (Channel* c = live(h)) c->pan = pan;
}

void PF_RecordingSound::StopSound(std::int32_t h) {
  log("StopSound " + num(h));
  if (Channel* c = live(h)) {
    c->playing = false;
    // The music's stream pointer is cleared together with its playing flag; the two must agree.
    if (c == &music_) playing_stream_ = nullptr;
  }
}
