// The sample game's data generator. Each concern (pictures, textures, models,
// music, samples, scripts) registers one generator; they run in order of
// `order`, each writing into the output directory. Output is deterministic.
#pragma once

#include <filesystem>
#include <string>

struct SampleContext {
  std::filesystem::path source;  // sample/ in the source tree
  std::filesystem::path out;     // the fresh folder being made (merged into the data folder after)
  std::filesystem::path pelvane; // the converter program, empty when not built
};

using SampleGenFn = void (*)(const SampleContext&);

struct SampleGenerator {
  SampleGenerator(const char* name, int order, SampleGenFn fn);
};

// Writes a whole file, creating its directory; throws std::runtime_error on failure.
void sample_write_file(const std::filesystem::path& path, const std::string& bytes);
