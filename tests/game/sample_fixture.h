// The sample game's data as the game finds it: a GL context, the working
// directory in the generated data (or in a copy of it), the tables and
// bindings reset and the console keeping every line, so that
// GP_LoadGameLogic compiles and starts the sample's scripts.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "common/gl_fixture.h"
#include "common/sound_engine.h"
#include "engine/console.h"
#include "engine/sound.h"
#include "game/entity_tables.h"
#include "game/frontend.h"
#include "game/game_logic.h"
#include "game/natives.h"
#include "game/resource_sets.h"
#include "platform/sound_fake.h"
#include "script/space.h"
#include "script/tables.h"

namespace sample_test {

namespace fs = std::filesystem;

// Keeps every line, so the whole start-up can be read back.
struct Console : IC_ConsoleClass {
  Console() : IC_ConsoleClass(nullptr, G_FontStyle{}) {}
};

inline int32_t constant(const char* name) {
  int i = script::QC_FindConstant(name);
  EXPECT_GE(i, 0) << name;
  return i < 0 ? 0 : script::constant_table[i].value;
}

// The address of a module-level script variable, and its value.
inline uint32_t global_address(const char* name) {
  int id = script::QC_FindId("", name);
  EXPECT_GE(id, 0) << name;
  return id < 0 ? 0 : uint32_t(script::id_table[id].value);
}
inline uint32_t global(const char* name) {
  return script::ScriptSpace::get().load<uint32_t>(global_address(name));
}

inline bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

class SampleGame : public GLTest {
 protected:
  // The directory the game runs in; a test may give a copy of its own.
  virtual fs::path data_dir() { return fs::path(OSTRUN_SAMPLE_DIR); }
  void SetUp() override {
    GLTest::SetUp();
    NativesUnit_InitStatics();
    data_ = data_dir();
    ASSERT_TRUE(fs::is_directory(data_ / "scripts"))
        << data_ << " is missing: build the target sample_data first";
    start_ = fs::current_path();
    fs::current_path(data_);
    script::ScriptSpace::get().clear(script::Region::Pools);
    E_ResetTables();
    RS_ResetState();
    GP_ResetBindings();
    GI_InitTextures(0, 0, 0);
    console_.count = 0;
    IC_Console = &console_;
    test_sound::start(&sound_);
  }
  void TearDown() override {
    test_sound::stop();
    M_LogoModel = nullptr;  // the objects they named are gone with the test
    M_LogoTexture = nullptr;
    M_MenuMusic = nullptr;
    M_MoveSample = M_SelectSample = nullptr;
    if (!start_.empty()) fs::current_path(start_);  // empty when SetUp gave up early
  }

  Console console_;
  PF_RecordingSound sound_;
  fs::path data_, start_;
};

}  // namespace sample_test
