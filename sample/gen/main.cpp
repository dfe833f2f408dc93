#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "gen/generator.h"

namespace {

struct Entry {
  const char* name;
  int order;
  SampleGenFn fn;
};

std::vector<Entry>& registry() {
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
  f.close();
  if (!f) throw std::runtime_error("cannot write " + path.string());
}

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: sample_gen SAMPLE_SOURCE_DIR OUT_DIR [PELVANE]\n");
    return 2;
  }
  SampleContext ctx{argv[1], argv[2], argc > 3 ? argv[3] : ""};
  std::filesystem::create_directories(ctx.out);
  auto& r = registry();
  std::stable_sort(r.begin(), r.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
  for (const Entry& e : r) {
    try {
      e.fn(ctx);
    } catch (const std::exception& ex) {
      std::fprintf(stderr, "sample_gen: %s: %s\n", e.name, ex.what());
      return 1;
    }
  }
  return 0;
}
