// One run through the SDL2_mixer back-end on SDL's dummy audio driver.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <SDL.h>

#include "engine/sound.h"
#include "platform/sound.h"
#include "sample/gen/wav.h"
#include "common/media_files.h"

// SDL's audio start-up reaches D-Bus on a desktop session, which keeps an
// allocation of its own until the process ends; that is D-Bus's business.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

TEST(SoundMixer, PlaysStopsAndForgetsOnTheDummyDriver) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  media_test::TempDir dir;
  std::vector<std::int16_t> tone(44100 * 2);  // one second of stereo
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = std::int16_t(8000 * std::sin(double(i / 2) * 0.05));
  std::ofstream(dir.file("tone.wav"), std::ios::binary) << sample_wav(tone, 44100, 2);
  std::ofstream(dir.file("bad.wav"), std::ios::binary) << "not a sound";

  S_UseBackend(nullptr);
  S_SoundOn = true;
  {
    S_Engine engine(nullptr, 4);
    ASSERT_EQ(engine.valid, 1);
    ASSERT_TRUE(S_SoundOn) << "the dummy driver opens";
    auto* once = new S_Sample(dir.file("tone.wav").c_str(), 64, 0);
    auto* bidi = new S_Sample(dir.file("tone.wav").c_str(), 64, 2);
    auto* bad = new S_Sample(dir.file("bad.wav").c_str(), 64, 0);
    EXPECT_EQ(once->valid, 1);
    EXPECT_EQ(bidi->valid, 1);
    EXPECT_EQ(bad->valid, 0);
    delete bad;
    CSICTL_Base::Attach(once, &engine);
    CSICTL_Base::Attach(bidi, &engine);

    S_Channel a{-1, 0}, b{-1, 0};
    ASSERT_TRUE(S_Sample::Play(once, &a));
    ASSERT_TRUE(S_Sample::Play(bidi, &b));
    ASSERT_NE(a.channel, -1);
    ASSERT_NE(b.channel, -1);
    EXPECT_NE(a.channel, b.channel);
    EXPECT_TRUE(S_Backend()->IsPlaying(a.channel));
    S_SetChannelPan(&a, 0);
    S_SetChannelVolume(&a, 128);
    EXPECT_NE(a.channel, -1);
    const std::int32_t old = a.channel;
    S_StopChannel(&a);
    EXPECT_FALSE(S_Backend()->IsPlaying(old));
    ASSERT_TRUE(S_Sample::Play(once, &a));
    EXPECT_NE(a.channel, old) << "a new start gets a new handle";
    S_Channel stale{old, 255};
    S_StopChannel(&stale);
    EXPECT_TRUE(S_Backend()->IsPlaying(a.channel)) << "the old handle does not stop the new sound";

    // One MP3 made with lame plays as the music track.
    const std::string cmd = "lame --quiet -b 64 '" + dir.file("tone.wav") + "' '" + dir.file("tone.mp3") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto* track = new S_MP3(dir.file("tone.mp3").c_str(), false);
    ASSERT_EQ(track->valid, 1);
    CSICTL_Base::Attach(track, &engine);
    S_RequestedMP3 = track;
    S_MP3ProcessStep();
    EXPECT_EQ(S_PlayingMP3, track);
    ASSERT_NE(track->channel, -1);
    EXPECT_TRUE(S_Backend()->IsPlaying(track->channel));
    S_RequestedMP3 = nullptr;
    for (int i = 0; i < 25; ++i) S_MP3ProcessStep();
    EXPECT_EQ(S_PlayingMP3, nullptr);
    EXPECT_EQ(track->channel, -1);

    auto* missing = new S_MP3(dir.file("none.mp3").c_str(), true);
    EXPECT_EQ(missing->valid, 0);
    delete missing;
    engine.Destroy(false);
    delete track;
    delete once;
    delete bidi;
  }
  SDL_Quit();  // this program has no window: release what SDL keeps for audio
  S_SoundOn = true;
}

// Samples and music that name a device, a directory or a file larger than a
// sound can be are refused at once, before the library reads a byte of them
// (a sample on /dev/zero would otherwise grow without end).
TEST(SoundMixer, DevicesDirectoriesAndHugeFilesAreRefused) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  media_test::TempDir dir;
  std::filesystem::create_symlink("/dev/zero", dir.file("zero.wav"));
  std::filesystem::create_symlink("/dev/urandom", dir.file("random.mp3"));
  std::filesystem::create_directory(dir.file("folder.wav"));
  std::vector<std::int16_t> tone(4410 * 2, 1000);
  std::ofstream(dir.file("big.wav"), std::ios::binary) << sample_wav(tone, 44100, 2);
  std::filesystem::resize_file(dir.file("big.wav"), PF_SOUND_SAMPLE_FILE_MAX + 1);  // sparse
  std::ofstream(dir.file("big.mp3"), std::ios::binary) << "ID3";
  std::filesystem::resize_file(dir.file("big.mp3"), PF_SOUND_STREAM_FILE_MAX + 1);

  S_UseBackend(nullptr);
  S_SoundOn = true;
  {
    S_Engine engine(nullptr, 4);
    ASSERT_TRUE(S_SoundOn) << "the dummy driver opens";
    for (const char* name : {"zero.wav", "random.mp3", "folder.wav", "big.wav"}) {
      S_Sample sample(dir.file(name).c_str(), 64, 0);
      EXPECT_EQ(sample.valid, 0) << name;
    }
    for (const char* name : {"zero.wav", "random.mp3", "folder.wav", "big.mp3"}) {
      S_MP3 track(dir.file(name).c_str(), true);
      EXPECT_EQ(track.valid, 0) << name;
    }
    engine.Destroy(false);
  }
  SDL_Quit();
  S_SoundOn = true;
}

}  // namespace
