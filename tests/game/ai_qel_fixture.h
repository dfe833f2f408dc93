// A world and a compiled Qel program on MainScript for the AI-location tests:
// the natives and resource sets installed, the pools and the map (48 x 32
// cells of 84) built afresh, and helpers that run a script function or catch
// the text it fails with.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "../script/qel_helpers.h"
#include "common/world_fixture.h"
#include "game/ai_locations.h"
#include "game/game_logic.h"
#include "game/natives.h"
#include "game/resource_sets.h"
#include "script/amx.h"

namespace ai_test {

inline uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

class QelWorldTest : public ::testing::Test {
 protected:
  // Builds the world and compiles `source`; false (with a failure) when it does not compile.
  bool BuildAndCompile(const std::string& source, const world_test::Capacities& caps = {}) {
    NativesUnit_InitStatics();
    RS_Install();
    for (int i = 0; i < N_NATIVE_COUNT; ++i) N_NativeTable[i].par_bytes = -1;
    world_test::BuildWorld(caps, 48, 32, 84);
    AIL_InitStatics();
    qeltest::Compiled c = qeltest::compile_text(source);
    EXPECT_TRUE(c.ok) << c.error << " at line " << c.line;
    MainScript.min_code = qeltest::code_base();
    MainScript.max_code = qeltest::code_base() + uint32_t(script::code_size) + 4;
    return c.ok;
  }
  void TearDown() override {
    script::QC_SetNativeTable(nullptr);
    script::QC_SetResourceSetTable(nullptr);
    script::QC_Reset();
    // The count of the table just taken away: a later dump must not list it.
    script::native_count = 0;
    GP_ResetBindings();
    // The engine tree stays, as the resource tests leave it: tearing it down
    // here would orphan the holders they hung under it.
  }
  template <class... A>
  int32_t run(const char* f, A... args) {
    int i = script::QC_FindFunction(f);
    EXPECT_GE(i, 0) << f;
    return MainScript.execute(i, args...);
  }
  template <class... A>
  std::string fails(const char* f, A... args) {
    try {
      run(f, args...);
    } catch (const char* t) {
      return t;
    }
    return "";
  }
};

}  // namespace ai_test
