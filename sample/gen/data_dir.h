// The player's copy of the sample game: the generator makes every file in a
// fresh folder of its own and then brings the data folder up to date from it.
//
// The data folder's ".generated" lists what each generated file held when it
// was last written there (a digest per file). A file is written only when
// what the generator makes differs from that; a file the player has changed
// since is kept, and the new version goes beside it as "<name>.new". The
// files the game itself writes into its folder (settings, high scores,
// screenshots, logs) are never written.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct SampleMergeReport {
  std::vector<std::string> written;  // relative paths, new or brought up to date
  std::vector<std::string> kept;     // changed by the player; the new version is "<name>.new"
};

// True for the names the game writes into its working directory.
bool sample_is_game_output(const std::filesystem::path& relative);

// Brings `data` up to date from the freshly generated folder `made`; throws
// std::runtime_error when a file cannot be read or written.
SampleMergeReport sample_merge_into(const std::filesystem::path& made,
                                    const std::filesystem::path& data);
