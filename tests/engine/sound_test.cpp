/*
 * Drives the sound engine against a recording fake that logs each library call as one line of
 * text. The engine, the tracks and the samples act through global settings and the installed
 * backend, so the backend has to be in place before an engine is made. Music goes through
 * S_RequestedMP3, which S_MP3ProcessStep compares with S_PlayingMP3, one step a frame. Samples go
 * through S_Sample::Play, which writes a handle into the caller's S_Channel record, and the
 * channel functions work on that record later. The last tests check the plain arithmetic of
 * volumes, pans and handles.
 */
#include "engine/sound.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/sound_fake.h"

namespace {

// The settings are globals shared by the whole test program, so each test starts by putting them
// back to known values.
class SoundTest : public ::testing::Test {
 protected:
  PF_RecordingSound fake;
  std::unique_ptr<S_Engine> engine;

  void SetUp() override {
    S_SoundOn = true;
    S_ReverseStereo = false;
    S_MusicVolume = 200;
    S_SoundVolume = 255;
    // Tracks are locals of the tests, so a pointer left by an earlier test must not reach the next
    // process step.
    S_PlayingMP3 = S_RequestedMP3 = nullptr;
    S_UseBackend(&fake);
    // Just two channels, so the tests below can run out of them.
    engine = std::make_unique<S_Engine>(nullptr, 2);
    // TakeCalls returns the log and empties it. Here it drops the opening calls, so a test sees
    // only its own.
    fake.TakeCalls();
  }
  void TearDown() override {
    // The engine goes while the fake is still the backend, because its closing call is sent there.
    engine.reset();
    S_UseBackend(nullptr);
    S_SoundOn = true;
  }
  // Handles are given out at run time, so expected logs are built from the value found in the
  // record.
  std::string h(std::int32_t channel) { return std::to_string(channel); }
};

// Attach puts the newest child first, so the sample is the first child and the track its following
// sibling. That is why the stream lines come before SampleFree. Destroy releases resources but
// does not free the nodes, which the test deletes itself.
TEST_F(SoundTest, EngineOpensTheDeviceAndClosesItOnceAfterItsChildren) {
  auto* mp3 = new S_MP3("mp3/a.mp3", true);
  auto* smp = new S_Sample("sfx/s.wav", 64, 0);
  CSICTL_Base::Attach(mp3, engine.get());
  CSICTL_Base::Attach(smp, engine.get());
  fake.TakeCalls();
  engine->Destroy(false);
  // The first child's following siblings go before its own resource.
  EXPECT_EQ(fake.TakeCalls(), "StreamStop mp3/a.mp3\nStreamClose mp3/a.mp3\nSampleFree sfx/s.wav\nClose\n");
  // Destructors release again, and this second round must reach the library with nothing.
  engine.reset();
  delete mp3;
  delete smp;
  EXPECT_EQ(fake.TakeCalls(), "");
}

// Without the fixture, since the fake's failures must be set before the engine is constructed. A
// refused window makes the engine invalid and leaves S_SoundOn alone; a failed device keeps the
// engine valid and turns S_SoundOn off.
TEST(SoundEngine, WindowRefusedIsInvalidAndDeviceFailureSilencesTheGame) {
  PF_RecordingSound fake;
  S_UseBackend(&fake);
  S_SoundOn = true;
  fake.window_ok = false;
  {
    S_Engine e(nullptr, 16);
    EXPECT_EQ(e.valid, 0);
    EXPECT_TRUE(S_SoundOn);
  }
  fake.window_ok = true;
  fake.init_ok = false;
  {
    S_Engine e(nullptr, 32);
    EXPECT_EQ(e.valid, 1);
    EXPECT_FALSE(S_SoundOn);
    fake.TakeCalls();
    S_MP3 track("mp3/a.mp3", true);
    S_Sample smp("sfx/s.wav", 64, 0);
    // A channel of -1 means the record holds no sound.
    S_Channel rec{-1, 0};
    EXPECT_FALSE(S_Sample::Play(&smp, &rec));
    S_RequestedMP3 = &track;
    S_MP3ProcessStep();
    EXPECT_EQ(fake.TakeCalls(), "") << "no library call while sound is off";
    // The track is about to go out of scope, so the global must let go of it first.
    S_RequestedMP3 = nullptr;
  }
  // The sample, the track and then the engine have been destroyed by now, and of the three only
  // the engine made a call.
  EXPECT_EQ(fake.TakeCalls(), "Close\n") << "closing the library happens anyway";
  S_UseBackend(nullptr);
  S_SoundOn = true;
}

TEST_F(SoundTest, StreamsAndSamplesThatCannotOpenAreInvalid) {
  fake.unreadable = {"mp3/none.mp3", "sfx/none.wav"};
  EXPECT_EQ(S_MP3("mp3/none.mp3", false).valid, 0);
  EXPECT_EQ(S_Sample("sfx/none.wav", 10, 1).valid, 0);
  S_MP3 ok("mp3/a.mp3", false);
  EXPECT_EQ(ok.valid, 1);
  EXPECT_EQ(ok.volume, 200);
  EXPECT_EQ(ok.channel, -1);
  // The third argument picks the loop mode: 1 is sent as normal, 2 as bidi, and the unknown 7 as
  // off.
  S_Sample loops("sfx/a.wav", 30, 1), bidi("sfx/b.wav", 30, 2), odd("sfx/c.wav", 30, 7);
  const std::string calls = fake.TakeCalls();
  EXPECT_NE(calls.find("StreamOpen mp3/none.mp3 once\n"), std::string::npos);
  EXPECT_NE(calls.find("SampleLoad sfx/a.wav normal\nSampleSetPriority sfx/a.wav 30\n"), std::string::npos);
  EXPECT_NE(calls.find("SampleLoad sfx/b.wav bidi\n"), std::string::npos);
  EXPECT_NE(calls.find("SampleLoad sfx/c.wav off\n"), std::string::npos);
}

TEST_F(SoundTest, MusicFadesOutByTenAFrameThenTheNewTrackStarts) {
  S_MP3 a("mp3/a.mp3", true), b("mp3/b.mp3", true);
  S_RequestedMP3 = &a;
  S_MP3ProcessStep();
  ASSERT_EQ(S_PlayingMP3, &a);
  EXPECT_EQ(a.volume, 200);
  EXPECT_EQ(fake.VolumeOf(a.channel), 200);
  fake.TakeCalls();

  S_RequestedMP3 = &b;
  // From 200 this makes 19 steps, 190 down to 10. Track b only waits as the request meanwhile, and
  // S_PlayingMP3 stays on a.
  for (int want = 190; want >= 10; want -= 10) {
    S_MP3ProcessStep();
    EXPECT_EQ(a.volume, want);
    EXPECT_EQ(fake.VolumeOf(a.channel), want);
    EXPECT_EQ(S_PlayingMP3, &a);
  }
  fake.TakeCalls();
  // Stopping sets a.channel to -1, so the handle is kept to ask the fake about it afterwards.
  const std::int32_t a_channel = a.channel;
  S_MP3ProcessStep();  // at 10: A stops, B starts at the music volume
  EXPECT_EQ(a.channel, -1);
  EXPECT_EQ(S_PlayingMP3, &b);
  EXPECT_EQ(b.volume, 200);
  EXPECT_EQ(fake.VolumeOf(b.channel), 200);
  EXPECT_NE(b.channel, -1);
  EXPECT_EQ(fake.TakeCalls(), "StreamStop mp3/a.mp3\nStreamRewind mp3/a.mp3\nStreamRewind mp3/b.mp3\n"
                              "StreamPlay mp3/b.mp3 -> " + h(b.channel) + "\nSetPan " + h(b.channel) +
                              " -1\nSetVolume " + h(b.channel) + " 200\n");
  EXPECT_FALSE(fake.IsPlaying(a_channel));
}

// The fade applies only when the request differs from the playing track. Here they are the same,
// so 200 goes to 60 and then to 255 in one step each.
TEST_F(SoundTest, TheRequestedTrackFollowsTheMusicVolumeAtOnce) {
  S_MP3 a("mp3/a.mp3", true);
  S_RequestedMP3 = &a;
  S_MP3ProcessStep();
  S_MusicVolume = 60;
  S_MP3ProcessStep();
  EXPECT_EQ(a.volume, 60);
  S_MusicVolume = 255;
  S_MP3ProcessStep();
  EXPECT_EQ(a.volume, 255);
  EXPECT_EQ(fake.VolumeOf(a.channel), 255);
  fake.TakeCalls();
  S_MP3::Play(&a);  // already playing: nothing
  EXPECT_EQ(fake.TakeCalls(), "");

  S_RequestedMP3 = nullptr;  // a null request lets the track fade out and stop
  // Falling by ten from 255 takes about 26 steps to fade and stop, so 30 leave a margin.
  for (int i = 0; i < 30; ++i) S_MP3ProcessStep();
  EXPECT_EQ(S_PlayingMP3, nullptr);
  EXPECT_EQ(a.channel, -1);
}

TEST_F(SoundTest, SamplePlaysThroughItsRecordAtFullLevel) {
  S_Sample s("sfx/s.wav", 64, 0);
  S_Channel rec{-1, 0};
  fake.TakeCalls();
  ASSERT_TRUE(S_Sample::Play(&s, &rec));
  EXPECT_NE(rec.channel, -1);
  // Play sets the level itself, over the 0 the record began with.
  EXPECT_EQ(rec.level, 255);
  // The volume change asks whether the handle still plays before it sets anything. The product is
  // 16581375, and the shift divides it by 65536, so full volume arrives as 253 and not 255.
  EXPECT_EQ(fake.TakeCalls(), "PlaySound sfx/s.wav -> " + h(rec.channel) + "\nIsPlaying " + h(rec.channel) +
                                  "\nSetVolume " + h(rec.channel) + " 253\n")
      << "255 x 255 x 255 >> 16 is 253";
  EXPECT_FALSE(S_Sample::Play(&s, nullptr)) << "no record: not started";
  EXPECT_FALSE(S_Sample::Play(nullptr, &rec));
}

// Priorities are compared with the sound the same record still plays: 64 against 100 is refused,
// 64 against 64 stops the old sound and starts the new one.
TEST_F(SoundTest, PriorityRefusesAndEqualPriorityReplaces) {
  S_Sample high("sfx/high.wav", 100, 0), low("sfx/low.wav", 64, 0), same("sfx/same.wav", 64, 0);
  S_Channel rec{-1, 0};
  ASSERT_TRUE(S_Sample::Play(&high, &rec));
  const std::int32_t busy = rec.channel;
  EXPECT_FALSE(S_Sample::Play(&low, &rec));
  EXPECT_EQ(rec.channel, busy) << "refused: the record is unchanged";
  EXPECT_TRUE(fake.IsPlaying(busy));

  S_Channel rec2{-1, 0};
  ASSERT_TRUE(S_Sample::Play(&low, &rec2));
  const std::int32_t old = rec2.channel;
  ASSERT_TRUE(S_Sample::Play(&same, &rec2));
  // The other channel is still busy, so the new sound reuses the freed one. The handle differs all
  // the same, because it also carries the serial of the start.
  EXPECT_NE(rec2.channel, old);
  EXPECT_FALSE(fake.IsPlaying(old)) << "the old sound was stopped";

  fake.EndSound(busy);  // an ended sound never blocks
  EXPECT_TRUE(S_Sample::Play(&low, &rec));
}

TEST_F(SoundTest, StaleHandlesNeverReachAnotherSound) {
  S_Sample s("sfx/s.wav", 64, 0), t("sfx/t.wav", 64, 0);
  S_Channel first{-1, 0}, second{-1, 0};
  ASSERT_TRUE(S_Sample::Play(&s, &first));
  fake.EndSound(first.channel);
  const std::int32_t stale = first.channel;
  // Two channels: the second start may take the first's channel again.
  ASSERT_TRUE(S_Sample::Play(&t, &second));
  // Equal priority, so this replaces the sound just started and uses up one more start.
  ASSERT_TRUE(S_Sample::Play(&t, &second));
  EXPECT_NE(second.channel, stale);
  EXPECT_NE(second.channel, -1);
  S_SetChannelVolume(&first, 100);
  EXPECT_EQ(first.channel, -1) << "an ended sound reports -1 after the next volume change";
  // The call before wrote -1 into the record, so the dead handle is put back by hand for each
  // function tried.
  first.channel = stale;
  S_SetChannelPan(&first, 10);
  EXPECT_EQ(first.channel, -1);
  first.channel = stale;
  S_StopChannel(&first);
  EXPECT_TRUE(fake.IsPlaying(second.channel)) << "stopping the stale record leaves the other sound";
  // Still the starting volume: the 100 sent through the stale record did not arrive.
  EXPECT_EQ(fake.VolumeOf(second.channel), 253);
}

TEST_F(SoundTest, ReleasingASampleEndsTheSoundsItPlays) {
  auto* s = new S_Sample("sfx/s.wav", 64, 1);
  S_Channel rec{-1, 0};
  ASSERT_TRUE(S_Sample::Play(s, &rec));
  const std::int32_t ch = rec.channel;
  delete s;
  EXPECT_FALSE(fake.IsPlaying(ch));
  // The record is not told about the deletion. It keeps the dead handle until this call finds it
  // ended.
  S_SetChannelVolume(&rec, 200);
  EXPECT_EQ(rec.channel, -1);
}

TEST_F(SoundTest, ChannelVolumePanRefreshAndStop) {
  S_Sample s("sfx/s.wav", 64, 0);
  S_Channel rec{-1, 0};
  ASSERT_TRUE(S_Sample::Play(&s, &rec));
  rec.level = 128;
  S_SoundVolume = 200;
  S_SetChannelVolume(&rec, 100);
  // 100 x 128 x 200 is 2560000, which shifts down to 39.
  EXPECT_EQ(fake.VolumeOf(rec.channel), (100 * 128 * 200) >> 16);
  S_RefreshChannel(&rec);
  // A refresh uses full volume with the record's level and the current S_SoundVolume: 128 x 200 x
  // 255 is 6528000, which gives 99.
  EXPECT_EQ(fake.VolumeOf(rec.channel), (128 * 200 * 255) >> 16);
  EXPECT_EQ(fake.PanOf(rec.channel), PF_SOUND_STEREO_PAN);
  S_SetChannelPan(&rec, 30);
  EXPECT_EQ(fake.PanOf(rec.channel), 30);
  S_ReverseStereo = true;
  S_SetChannelPan(&rec, 0);
  EXPECT_EQ(fake.PanOf(rec.channel), 255) << "reversed: left is sent as right";
  const std::int32_t ch = rec.channel;
  S_StopChannel(&rec);
  EXPECT_EQ(rec.channel, -1);
  EXPECT_FALSE(fake.IsPlaying(ch));
  fake.TakeCalls();
  S_SetChannelVolume(&rec, 10);
  S_RefreshChannel(&rec);
  S_SetChannelPan(&rec, 10);
  S_StopChannel(&rec);
  EXPECT_EQ(fake.TakeCalls(), "") << "a record of -1 makes no call";
}

TEST_F(SoundTest, BusyChannelsAreTakenByPriority) {
  // Two channels, both busy with priority 50 and 20; a sound of 30 takes the
  // 20 one; another of 10 finds no channel, yet Play reports the start.
  S_Sample a("sfx/a.wav", 50, 0), b("sfx/b.wav", 20, 0), c("sfx/c.wav", 30, 0), d("sfx/d.wav", 10, 0);
  // One record for each sound, so the check within a record plays no part and only the channels
  // run short.
  S_Channel ra{-1, 0}, rb{-1, 0}, rc{-1, 0}, rd{-1, 0};
  S_Sample::Play(&a, &ra);
  S_Sample::Play(&b, &rb);
  ASSERT_TRUE(S_Sample::Play(&c, &rc));
  EXPECT_EQ(pf_sound_handle_index(rc.channel), pf_sound_handle_index(rb.channel));
  EXPECT_FALSE(fake.IsPlaying(rb.channel));
  EXPECT_TRUE(S_Sample::Play(&d, &rd));
  // The return value does not tell whether the sound is heard; the record's channel does.
  EXPECT_EQ(rd.channel, -1);
}

// The game's 0 to 255 becomes 0 to 128, with values outside clamped: 128 x 128 / 255 is 64.25,
// sent as 64.
TEST(SoundMapping, VolumeAndPanReachTheLibraryScales) {
  EXPECT_EQ(pf_sound_mixer_volume(0), 0);
  EXPECT_EQ(pf_sound_mixer_volume(255), 128);
  EXPECT_EQ(pf_sound_mixer_volume(128), 64);
  EXPECT_EQ(pf_sound_mixer_volume(300), 128);
  EXPECT_EQ(pf_sound_mixer_volume(-5), 0);
  std::uint8_t l = 0, r = 0;
  pf_sound_mixer_panning(0, l, r);
  EXPECT_EQ(l, 255);
  EXPECT_EQ(r, 0);
  pf_sound_mixer_panning(255, l, r);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(r, 255);
  // A middle pan leaves both sides near full and does not halve them.
  pf_sound_mixer_panning(128, l, r);
  EXPECT_GE(l, 250);
  EXPECT_GE(r, 250);
}

TEST(SoundHandles, AreNeverMinusOneOrZeroAndNameOneStart) {
  // The largest serial fills 24 bits, which leaves seven for the index in a positive 32-bit
  // handle.
  for (std::uint32_t serial : {1u, 2u, 0xFFFFFFu})
    for (int index : {0, 63, 126, PF_SOUND_MUSIC_INDEX}) {
      const std::int32_t handle = pf_sound_handle(index, serial);
      EXPECT_GT(handle, 0);
      EXPECT_EQ(pf_sound_handle_index(handle), index);
      EXPECT_EQ(pf_sound_handle_serial(handle), serial);
    }
  // The serial wraps to 1 and skips 0.
  EXPECT_EQ(pf_sound_next_serial(0xFFFFFF), 1u);
  EXPECT_EQ(pf_sound_next_serial(0), 1u);
}

}  // namespace
