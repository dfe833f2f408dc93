// Loading a large model (4096 vertices, 2048 faces, 64 frames) from its plain
// and its .bcm file, and converting it as Pelvane does, each next to the time
// it takes just to read the same file (the physical floor). Every benchmark
// reports its throughput and its time per megabyte of file ("s_per_MB").
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/model.h"

namespace {

constexpr int kVertices = 4096, kFaces = 2048, kFrames = 64;

// Stores the low 16 bits, low byte first, so a negative coordinate goes out in two's complement:
// -2 becomes FE FF. Anything outside 16 bits would be cut without notice.
void put16(std::vector<uint8_t>& b, int v) {
  b.push_back(uint8_t(v & 0xFF));
  b.push_back(uint8_t((v >> 8) & 0xFF));
}

// Copies the float's bytes in the machine's own order, whereas put16 fixes the order itself.
void put32f(std::vector<uint8_t>& b, float f) {
  uint8_t raw[4];
  std::memcpy(raw, &f, 4);
  b.insert(b.end(), raw, raw + 4);
}

// A sphere-like cloud of vertices breathing from frame to frame.
std::vector<uint8_t> big_plain() {
  std::vector<uint8_t> b;
  // The writes below add up to a 10-byte header, 13 bytes a face and 37,376 bytes a frame (9 a
  // vertex plus eight 64-byte matrices), 2,418,698 bytes in all.
  b.reserve(GM_PlainFileSize(kVertices, kFaces, kFrames));
  b.insert(b.end(), {'P', 'L', 'M', 'F'});
  put16(b, kVertices);
  put16(b, kFaces);
  put16(b, kFrames);
  for (int i = 0; i < kFaces; ++i) {
    // The first two corners use each vertex once, up to 4094 and 4095 for face 2047. Only the
    // third needs the modulo: there 4158 wraps to 62.
    put16(b, (i * 2) % kVertices);
    put16(b, (i * 2 + 1) % kVertices);
    put16(b, (i * 2 + 64) % kVertices);
    for (int k = 0; k < 6; ++k) b.push_back(uint8_t(i * 7 + k * 31));
    b.push_back(uint8_t(i % 32));
  }
  for (int f = 0; f < kFrames; ++f) {
    // The radius stays between 800 and 1000, so every coordinate fits the 16 bits that put16
    // keeps.
    float r = 900.0f + 100.0f * std::sin(float(f) * 0.2f);
    for (int v = 0; v < kVertices; ++v) {
      float a = float(v) * 0.05f, c = float(v) * 0.013f;
      put16(b, int(r * std::cos(a) * std::sin(c)));
      put16(b, int(r * std::sin(a) * std::sin(c)));
      put16(b, int(r * std::cos(c)));
      // Runs from 100 down to -99, within int8_t.
      for (int k = 0; k < 3; ++k) b.push_back(uint8_t(int8_t(100 - (v + k) % 200)));
    }
    // Each matrix is an identity with f + m in elements 12 to 14; element 15 is 1 because 15 % 5
    // is 0.
    for (int m = 0; m < 8; ++m)
      for (int e = 0; e < 16; ++e) put32f(b, e % 5 == 0 ? 1.0f : (e >= 12 && e < 15 ? float(f + m) : 0.0f));
  }
  return b;
}

struct Files {
  std::string plain, bcm, out;
  double plain_mb = 0, bcm_mb = 0;

  Files() {
    std::string dir = (std::filesystem::temp_directory_path() / ("ostrun_bench_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    plain = dir + "/big.x";
    bcm = dir + "/big.bcm";
    out = dir + "/out.bcm";
    std::vector<uint8_t> bytes = big_plain();
    std::FILE* f = std::fopen(plain.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    G_Model m;
    // The .bcm file is made from the plain one just written, so it holds the same model. The load
    // benchmarks pass the same 128 and 256.
    if (!G_Model::LoadPlain(&m, plain.c_str(), 128, 256, 1.0f) || !G_Model::SaveBcm(&m, bcm.c_str(), 128, 256))
      std::fprintf(stderr, "bench: cannot make the model files\n");
    plain_mb = double(std::filesystem::file_size(plain)) / 1e6;
    bcm_mb = double(std::filesystem::file_size(bcm)) / 1e6;
  }
  // Removes the whole directory, including the out.bcm that BM_Convert writes.
  ~Files() { std::filesystem::remove_all(std::filesystem::path(plain).parent_path()); }
};

// Built on the first call and shared by all the benchmarks; the destructor runs at normal exit.
Files& files() {
  static Files f;
  return f;
}

void per_megabyte(benchmark::State& state, double mb) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(mb * 1e6));
  // The rate flag gives megabytes per second over all iterations and kInvert turns it over: 2 MB
  // read 10 times in 0.04 s is 500 MB/s, reported as 0.002.
  state.counters["s_per_MB"] = benchmark::Counter(mb, benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void read_whole(const std::string& path, std::vector<uint8_t>& buf) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::size_t n = std::fread(buf.data(), 1, buf.size(), f);
  std::fclose(f);
  benchmark::DoNotOptimize(n);
}

void BM_ReadPlainFile(benchmark::State& state) {
  // The extra byte makes up for a size that truncates one short after the trip through megabytes.
  // Allocating here keeps it out of the timed loop.
  std::vector<uint8_t> buf(std::size_t(files().plain_mb * 1e6) + 1);
  for (auto _ : state) read_whole(files().plain, buf);
  per_megabyte(state, files().plain_mb);
}

void BM_LoadPlain(benchmark::State& state) {
  // One model serves all iterations, so every load after the first goes into a model that is
  // already filled.
  G_Model m;
  for (auto _ : state) {
    bool ok = G_Model::LoadPlain(&m, files().plain.c_str(), 128, 256, 1.0f);
    benchmark::DoNotOptimize(ok);
  }
  per_megabyte(state, files().plain_mb);
}

void BM_ReadBcmFile(benchmark::State& state) {
  std::vector<uint8_t> buf(std::size_t(files().bcm_mb * 1e6) + 1);
  for (auto _ : state) read_whole(files().bcm, buf);
  per_megabyte(state, files().bcm_mb);
}

void BM_LoadBcm(benchmark::State& state) {
  G_Model m;
  for (auto _ : state) {
    bool ok = G_Model::LoadBcm(&m, files().bcm.c_str(), 128, 256, 1.0f);
    benchmark::DoNotOptimize(ok);
  }
  per_megabyte(state, files().bcm_mb);
}

// Pelvane's work: the plain load at scale 1 and the .bcm write (per MB of input).
void BM_Convert(benchmark::State& state) {
  G_Model m;
  for (auto _ : state) {
    // Saving to its own file leaves the input of BM_LoadBcm untouched.
    bool ok = G_Model::LoadPlain(&m, files().plain.c_str(), 128, 256, 1.0f) &&
              G_Model::SaveBcm(&m, files().out.c_str(), 128, 256);
    benchmark::DoNotOptimize(ok);
  }
  per_megabyte(state, files().plain_mb);
}

// Benchmarks run in the order they are registered, which puts each plain read just above the load
// it is the floor for.
BENCHMARK(BM_ReadPlainFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBcmFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBcm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
