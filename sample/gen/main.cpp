/*
 * Runs the registered generators into a temporary folder of this process, then merges the result
 * into the data folder. Generators register themselves during static initialisation; main sorts
 * them, and the first that throws ends the run with 1 before the merge, so the data folder is not
 * touched. A usage error returns 2.
 */
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "gen/data_dir.h"
#include "gen/generator.h"

namespace {

struct Entry {
  // Not copied, so it must point to lasting text such as a literal.
  const char* name;
  int order;
  SampleGenFn fn;
};

std::vector<Entry>& registry() {
  // Built on first use, so globals in other source files can register whatever the order of
  // initialisation.
  static std::vector<Entry> r;
  return r;
}

}  // namespace

SampleGenerator::SampleGenerator(const char* name, int order, SampleGenFn fn) {
  registry().push_back({name, order, fn});
}

void sample_write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  // Closing flushes the buffer, so the check below also catches a late failure such as a full
  // disk.
  f.close();
  if (!f) throw std::runtime_error("cannot write " + path.string());
}

// Removes the folder the generators worked in, whatever way main ends.
struct WorkFolder {
  std::filesystem::path path;
  ~WorkFolder() {
    // The error_code form reports a filesystem error without throwing, which in a destructor would
    // end the program.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: sample_gen SAMPLE_SOURCE_DIR DATA_DIR [PELVANE]\n");
    return 2;
  }
  const std::filesystem::path data = argv[2];
  WorkFolder work{std::filesystem::temp_directory_path() /
                  ("ostrun_sample_gen_" + std::to_string(::getpid()))};
  std::filesystem::remove_all(work.path);
  std::filesystem::create_directories(work.path);
  SampleContext ctx{argv[1], work.path, argc > 3 ? argv[3] : ""};
  auto& r = registry();
  // Equal orders keep their registration order.
  std::stable_sort(r.begin(), r.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
  for (const Entry& e : r) {
    try {
      e.fn(ctx);
    } catch (const std::exception& ex) {
      std::fprintf(stderr, "sample_gen: %s: %s\n", e.name, ex.what());
      return 1;
    }
  }
  try {
    SampleMergeReport report = sample_merge_into(work.path, data);
    if (!report.written.empty())
      std::printf("sample_gen: %zu file(s) written in %s\n", report.written.size(), data.c_str());
    for (const std::string& name : report.kept)
      std::printf("sample_gen: %s was changed here and is kept; the new version is %s.new\n",
                  name.c_str(), name.c_str());
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "sample_gen: %s: %s\n", data.c_str(), ex.what());
    return 1;
  }
  return 0;
}
