// The loading resource sets that need no display: models, music, samples,
// and the console lines and refusals of every set. Fixtures are written at
// test time into a data tree laid out like the game's ("scripts" beside the
// resource folders); the requests run with "scripts" as working directory.
#include "game/resource_load.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/model_bytes.h"
#include "common/sound_engine.h"
#include "engine/console.h"
#include "engine/model.h"
#include "engine/model_holder.h"
#include "engine/sound.h"
#include "engine/tree.h"
#include "game/natives.h"
#include "platform/sound_fake.h"

namespace fs = std::filesystem;
using model_bytes::PlainFace;
using model_bytes::PlainFrame;
using model_bytes::PlainVertex;

namespace {

using QC_ResSetHandler = script::QC_ResSetHandler;

// A triangle model of two frames, skin pixels 0..63.
std::vector<uint8_t> triangle_model() {
  std::vector<PlainFace> faces = {{0, 1, 2, {0, 0, 63, 0, 0, 63}, 3}};
  PlainFrame f0{{{0, 0, 0, 0, 0, 127}, {10, 0, 0, 0, 0, 127}, {0, 10, 0, 0, 0, 127}}, 1, 0, 0};
  PlainFrame f1{{{0, 0, 5, 0, 0, 127}, {20, 0, 5, 0, 0, 127}, {0, 20, 5, 0, 0, 127}}, 0, 1, 0};
  return model_bytes::plain_file(3, faces, {f0, f1});
}

class ResourceLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    NativesUnit_InitStatics();
    start_ = fs::current_path();
    root_ = fs::path(OSTRUN_BINARY_DIR) / "test-resource-load" /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root_);
    for (const char* d : {"scripts", "models", "mp3", "sfx", "graf", "pals"})
      fs::create_directories(root_ / d);
    fs::current_path(root_ / "scripts");
    console_.count = 0;
    IC_Console = &console_;
    test_sound::start(&sound_);
    sound_.TakeCalls();
  }
  void TearDown() override {
    test_sound::stop();
    fs::current_path(start_);
  }

  std::vector<std::string> lines() const {
    return std::vector<std::string>(console_.lines, console_.lines + console_.count);
  }
  // Runs a handler; "" when it accepts.
  std::string request(QC_ResSetHandler h, const std::string& text) {
    value_ = 0;
    const char* why = h(text.c_str(), &value_);
    return why ? why : "";
  }

  IC_ConsoleClass console_{nullptr, G_FontStyle{}};
  PF_RecordingSound sound_;
  fs::path start_, root_;
  int32_t value_ = 0;
};

TEST_F(ResourceLoad, ModelsByNameAndPath) {
  model_bytes::write_file(root_ / "models" / "Tri.x", triangle_model());
  // The .bcm form of the same model, written by the engine.
  G_Model plain;
  ASSERT_TRUE(G_Model::LoadPlain(&plain, (root_ / "models" / "Tri.x").c_str(), 64, 64, 1.0f));
  ASSERT_TRUE(G_Model::SaveBcm(&plain, (root_ / "models" / "tri.bcm").c_str(), 64, 64));
  fs::copy_file(root_ / "models" / "tri.bcm", root_ / "models" / "TRI2.BCM");
  // A name with .Bcm is read as a plain file: plain bytes load, .bcm bytes
  // (shorter than the plain form) do not.
  fs::copy_file(root_ / "models" / "Tri.x", root_ / "models" / "plain.Bcm");
  fs::copy_file(root_ / "models" / "tri.bcm", root_ / "models" / "bcm.Bcm");

  EXPECT_EQ(request(RS_Model, "tri.x; 64; 64; 2.0"), "");  // found without regard to case
  G_Model* m = G_ModelHandles.find(uint32_t(value_));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->vertex_count, 3);
  EXPECT_EQ(m->frame_count, 2);
  float x1 = m->frames[0].vertices[1].x;
  EXPECT_FLOAT_EQ(x1, 20.0f);  // scaled by 2
  // The holder hangs under the engine root, newest first.
  auto* holder = dynamic_cast<CG_Model*>(G_EngineRoot->first_child);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->model, m);

  for (const char* ok : {"tri.bcm; 64; 64", "TRI2.BCM;64;64", "plain.Bcm"}) {
    EXPECT_EQ(request(RS_Model, ok), "") << ok;
    EXPECT_NE(G_ModelHandles.find(uint32_t(value_)), nullptr) << ok;
  }
  EXPECT_EQ(request(RS_Model, "bcm.Bcm;64;64"), "Cannot load model file");
  EXPECT_EQ(request(RS_Model, "missing.x"), "Cannot load model file");
  EXPECT_EQ(request(RS_Model, std::string(48, 'm')), "request field too long");
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "Loading model tri.x... done", "Loading model tri.bcm... done",
                         "Loading model TRI2.BCM... done", "Loading model plain.Bcm... done",
                         "Loading model bcm.Bcm... failed", "Loading model missing.x... failed"}));
}

TEST_F(ResourceLoad, MusicAndSamples) {
  sound_.unreadable.insert("..\\mp3\\bad.mp3");
  sound_.unreadable.insert("..\\sfx\\bad.wav");
  struct Case {
    QC_ResSetHandler h;
    const char* text;
    const char* reason;
    const char* calls;
  } cases[] = {
      {RS_MP3, "theme.mp3", "", "StreamOpen ..\\mp3\\theme.mp3 loop\n"},
      {RS_MP3, "theme.mp3;NOLOOP", "", "StreamOpen ..\\mp3\\theme.mp3 once\n"},
      {RS_MP3, "theme.mp3;noloop2", "", "StreamOpen ..\\mp3\\theme.mp3 loop\n"},
      {RS_MP3, "bad.mp3", "Cannot create MP3 stream", "StreamOpen ..\\mp3\\bad.mp3 loop\n"},
      {RS_Sound, "hit.wav", "", "SampleLoad ..\\sfx\\hit.wav off\nSampleSetPriority ..\\sfx\\hit.wav 64\n"},
      {RS_Sound, "hit.wav;10; loop", "", "SampleLoad ..\\sfx\\hit.wav off\nSampleSetPriority ..\\sfx\\hit.wav 10\n"},
      {RS_Sound, "hit.wav;200;LOOP", "", "SampleLoad ..\\sfx\\hit.wav normal\nSampleSetPriority ..\\sfx\\hit.wav 200\n"},
      {RS_Sound, "hit.wav;1;bidi", "", "SampleLoad ..\\sfx\\hit.wav bidi\nSampleSetPriority ..\\sfx\\hit.wav 1\n"},
      {RS_Sound, "bad.wav", "Cannot load sample", "SampleLoad ..\\sfx\\bad.wav off\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(request(c.h, c.text), c.reason) << c.text;
    EXPECT_EQ(sound_.TakeCalls(), c.calls) << c.text;
    if (c.reason[0]) continue;
    auto* obj = c.h == RS_MP3 ? static_cast<CSICTL_Base*>(S_StreamHandles.find(uint32_t(value_)))
                              : static_cast<CSICTL_Base*>(S_SampleHandles.find(uint32_t(value_)));
    ASSERT_NE(obj, nullptr) << c.text;
    EXPECT_EQ(S_SoundEngine->first_child, obj) << "attached to the sound engine";
  }
  // The console keeps the start lines; the reason travels with the refusal.
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "Creating MP3 stream: theme.mp3...", "Creating MP3 stream: theme.mp3...",
                         "Creating MP3 stream: theme.mp3...", "Creating MP3 stream: bad.mp3...",
                         "Loading sample: hit.wav...", "Loading sample: hit.wav...",
                         "Loading sample: hit.wav...", "Loading sample: hit.wav...",
                         "Loading sample: bad.wav..."}));
  // Over-long fields are refused before anything is shown or opened.
  console_.count = 0;
  EXPECT_EQ(request(RS_MP3, std::string(80, 'f')), "request field too long");
  EXPECT_EQ(request(RS_Sound, "a.wav;1;" + std::string(32, 'm')), "request field too long");
  EXPECT_EQ(sound_.TakeCalls(), "");
  EXPECT_EQ(console_.count, 0);
}

TEST_F(ResourceLoad, SoundOffStillGivesHandles) {
  S_SoundOn = false;
  EXPECT_EQ(request(RS_MP3, "theme.mp3"), "");
  EXPECT_NE(S_StreamHandles.find(uint32_t(value_)), nullptr);
  EXPECT_EQ(request(RS_Sound, "hit.wav"), "");
  EXPECT_NE(S_SampleHandles.find(uint32_t(value_)), nullptr);
  EXPECT_EQ(sound_.TakeCalls(), "");
  S_SoundOn = true;
}

TEST_F(ResourceLoad, HandlesAreTaggedAndDistinct) {
  model_bytes::write_file(root_ / "models" / "tri.x", triangle_model());
  ASSERT_EQ(request(RS_Model, "tri.x"), "");
  uint32_t model = uint32_t(value_);
  ASSERT_EQ(request(RS_Sound, "hit.wav"), "");
  uint32_t sample = uint32_t(value_);
  EXPECT_EQ(model >> 24, script::TAG_MODEL);
  EXPECT_EQ(sample >> 24, script::TAG_SAMPLE);
  EXPECT_EQ(G_ModelHandles.find(sample), nullptr);
  EXPECT_EQ(S_SampleHandles.find(model), nullptr);
}

TEST_F(ResourceLoad, TextureRefusalsBeforeLoading) {
  // A refused mode or an over-long field creates nothing and shows nothing.
  G_Engine* root = G_EngineRoot;
  CSICTL_Base* first = root->first_child;
  EXPECT_EQ(request(RS_Texture, "tex.tx; 1; 1; RGBX"), "Unknown texture format specified (not RGB/RGBA)");
  EXPECT_EQ(request(RS_Texture, "tex.tx; 1; 1; RGBA "), "Unknown texture format specified (not RGB/RGBA)");
  EXPECT_EQ(request(RS_Texture, std::string(48, 't')), "request field too long");
  EXPECT_EQ(request(RS_Texture, "tex.tx; 1; 1; RGB; " + std::string(32, 'p')), "request field too long");
  EXPECT_EQ(console_.count, 0);
  EXPECT_EQ(root->first_child, first);
  // A missing palette fails after the holder is attached.
  EXPECT_EQ(request(RS_Texture, "tex.tx"), "Cannot load one palette file");
  EXPECT_EQ(lines(), (std::vector<std::string>{"Loading texture tex.tx... failed"}));
  EXPECT_NE(root->first_child, first);
}

// Files no format can hold (a sparse file of 100 GB) and files that are not
// regular files (links to devices, reached by a modder's "..\..\" as well)
// are refused with the request's own failure line, before anything is
// allocated for them.
TEST_F(ResourceLoad, HugeAndDeviceFilesAreRefusedWithTheFailureLine) {
  std::vector<uint8_t> palette(768, 0);
  model_bytes::write_file(root_ / "pals" / "main.pal", palette);
  const uint64_t huge = uint64_t(100) << 30;
  for (const char* name : {"graf/huge.tx", "graf/huge.jpg"}) {
    model_bytes::write_file(root_ / name, {0, 0, 0, 0});
    fs::resize_file(root_ / name, huge);  // sparse: no blocks on the disk
  }
  fs::create_symlink("/dev/zero", root_ / "graf" / "zero.tx");
  fs::create_symlink("/dev/zero", root_ / "pals" / "zero.pal");
  fs::create_symlink("/dev/urandom", root_ / "models" / "random.x");
  EXPECT_EQ(request(RS_Texture, "huge.tx"), "Cannot load texture image file");
  EXPECT_EQ(request(RS_Texture, "zero.tx"), "Cannot load texture image file");
  EXPECT_EQ(request(RS_Texture, "..\\..\\..\\..\\..\\..\\..\\..\\dev\\zero"),
            "Cannot load texture image file");
  EXPECT_EQ(request(RS_Texture, "huge.tx; 1; 1; RGB; zero.pal"), "Cannot load one palette file");
  EXPECT_EQ(request(RS_Image, "huge.jpg"), "Cannot load image file");
  EXPECT_EQ(request(RS_Model, "random.x"), "Cannot load model file");
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "Loading texture huge.tx... failed", "Loading texture zero.tx... failed",
                         "Loading texture ..\\..\\..\\..\\..\\..\\..\\..\\dev\\zero... failed",
                         "Loading texture huge.tx... failed", "Loading image huge.jpg... failed",
                         "Loading model random.x... failed"}));
  for (const char* name : {"graf/huge.tx", "graf/huge.jpg"}) fs::remove(root_ / name);
}

}  // namespace
