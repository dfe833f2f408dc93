// A fresh working directory and fresh program globals for the shell's tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/sound.h"
#include "game/frontend.h"
#include "game/help_pages.h"
#include "game/menus.h"
#include "game/natives.h"
#include "game/game_u.h"
#include "game/highscore.h"
#include "game/players.h"

namespace shell_test {

// Gives the shell's tests exact file bytes and a base class that isolates each test. SetUp enters
// a new empty directory, so the program's relative file names land there, and then calls
// reset_globals; TearDown goes back and deletes the directory. Tests that build several forms call
// reset_globals themselves in between.
inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces any old content. The temporary stream closes at the end of the statement, so the bytes
// are in the file before the caller goes on.
inline void write_file(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Runs each test in its own empty directory with the globals at their
// program-start values.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs side by side out of each other's directories.
    dir_ = std::filesystem::temp_directory_path() /
           ("ostrun_shell_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    reset_globals();
  }
  void TearDown() override {
    // Leave before deleting: the next SetUp asks for the current directory, which must still
    // exist.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  static void reset_globals() {
    S_SoundOn = true;
    S_ReverseStereo = false;
    // These volumes differ from the settings file's defaults, 255 and 200, so a test can tell
    // whether the file was read.
    S_MusicVolume = 200;
    S_SoundVolume = 255;
    GI_EnvVars.clear();
    M_DeathmatchState[0] = M_CampaignState[0] = M_TrainState[0] = 0;
    L_Player* p = L_GetPlayerRecord();
    p->name_im[0] = p->name_dat[0] = 0;
    M_FrontEndScreen = 0;
    M_MainMenuSelection = 0;
    M_MainMenuPulse = 55;
    M_IdleTimer = M_IDLE_FRAMES;
    M_LogoPhase = 0;
    M_NavBlink = 0;
    M_HelpPageIndex = 0;
    M_ClearKeys();
    GU_ShowHelp = false;
    GU_PrgState = 0;
    GU_Quit = GU_ConfirmExit = GU_InitOk = false;
    GU_ErrorText[0] = GU_OverlayMessage[0] = 0;
    GU_OverlayAlpha = 0;
    GU_ScreenshotRequest = -1;
    HS_InitStatics();
  }
  std::filesystem::path dir_, old_;
};

}  // namespace shell_test
