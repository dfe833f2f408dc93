// The sample game's sound: effect samples as WAV files and one music track,
// a WAV made here and encoded to MP3 by Debian's lame.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "gen/generator.h"
#include "gen/wav.h"

extern char** environ;

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

struct Noise {
  std::uint32_t state;
  double next() {  // -1 .. 1
    state = state * 1664525u + 1013904223u;
    return double(state >> 8) / double(1u << 23) - 1.0;
  }
};

std::vector<std::int16_t> pcm(const std::vector<double>& v) {
  std::vector<std::int16_t> out(v.size());
  for (std::size_t i = 0; i < v.size(); ++i)
    out[i] = std::int16_t(std::lround(std::clamp(v[i], -1.0, 1.0) * 30000.0));
  return out;
}

std::vector<double> seconds(double s) { return std::vector<double>(std::size_t(s * kRate), 0.0); }

void write_wav(const SampleContext& ctx, const std::string& name, const std::vector<double>& v) {
  sample_write_file(ctx.out / "sfx" / name, sample_wav(pcm(v), kRate, 1));
}

void make_samples(const SampleContext& ctx) {
  auto select = seconds(0.09);  // a short rising blip for the menus
  for (std::size_t i = 0; i < select.size(); ++i) {
    const double t = double(i) / kRate;
    select[i] = 0.5 * std::sin(2 * kPi * (880 + 2000 * t) * t) * (1 - t / 0.09);
  }
  write_wav(ctx, "select.wav", select);

  Noise n{5};
  auto shot = seconds(0.35);  // a burst of noise with a falling tone
  for (std::size_t i = 0; i < shot.size(); ++i) {
    const double t = double(i) / kRate, env = std::exp(-t * 14);
    shot[i] = env * (0.6 * n.next() + 0.4 * std::sin(2 * kPi * (300 - 500 * t) * t));
  }
  write_wav(ctx, "shot.wav", shot);

  auto hit = seconds(0.25);  // a low thump
  for (std::size_t i = 0; i < hit.size(); ++i) {
    const double t = double(i) / kRate;
    hit[i] = std::exp(-t * 18) * (0.8 * std::sin(2 * kPi * 70 * t) + 0.2 * n.next());
  }
  write_wav(ctx, "hit.wav", hit);

  auto wings = seconds(0.6);  // one wing beat; loops back and forth
  for (std::size_t i = 0; i < wings.size(); ++i) {
    const double t = double(i) / kRate;
    wings[i] = 0.35 * std::sin(kPi * t / 0.6) * n.next();
  }
  write_wav(ctx, "wings.wav", wings);

  auto wind = seconds(2.0);  // a wind loop whose ends meet
  double low = 0;
  for (std::size_t i = 0; i < wind.size(); ++i) {
    const double t = double(i) / kRate;
    low += 0.02 * (n.next() - low);
    wind[i] = low * 3.0 * (0.6 + 0.4 * std::sin(2 * kPi * t / 2.0));
  }
  write_wav(ctx, "wind.wav", wind);
}

// Runs a program with its arguments, without a shell; throws when it fails.
void run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start " + args[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(args[0] + " failed");
}

// A short tune of plucked notes over a drone, sixteen beats, made into an
// MP3: the calm one for the menus and a faster, lower one for the battles.
void make_tune(const SampleContext& ctx, const char* name, const int (&notes)[16], double beat,
               double drone) {
  constexpr int kMusicRate = 44100;
  std::vector<double> v(std::size_t(beat * 16 * kMusicRate), 0.0);
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double t = double(i) / kMusicRate;
    const int k = int(t / beat);
    const double local = t - k * beat;
    const double f = 440.0 * std::pow(2.0, (notes[k % 16] - 69) / 12.0);
    v[i] = 0.35 * std::exp(-local * 5) * (std::sin(2 * kPi * f * t) + 0.3 * std::sin(4 * kPi * f * t)) +
           0.12 * std::sin(2 * kPi * drone * t) * (0.7 + 0.3 * std::sin(2 * kPi * t / 8));
  }
  const std::string base = name;
  const std::filesystem::path wav = ctx.out / "mp3" / (base + ".wav"), mp3 = ctx.out / "mp3" / (base + ".mp3");
  sample_write_file(wav, sample_wav(pcm(v), kMusicRate, 1));
  run({"lame", "--quiet", "-m", "m", "-b", "64", wav.string(), mp3.string()});
  std::filesystem::remove(wav);
}

void make_music(const SampleContext& ctx) {
  const int menu[16] = {57, 60, 64, 62, 60, 57, 55, 57, 60, 64, 67, 64, 62, 60, 59, 57};
  const int battle[16] = {45, 45, 52, 45, 48, 45, 53, 52, 45, 45, 52, 45, 50, 48, 47, 44};
  make_tune(ctx, "menu", menu, 0.5, 110.0);
  make_tune(ctx, "battle", battle, 0.25, 55.0);
}

void make_sound(const SampleContext& ctx) {
  make_samples(ctx);
  make_music(ctx);
}

SampleGenerator reg("sound", 20, make_sound);

}  // namespace
