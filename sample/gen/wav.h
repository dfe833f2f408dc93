// A PCM WAV file in memory: 16-bit signed samples, interleaved channels.
// Used by the sample generator and by the sound tests for their fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline std::string sample_wav(const std::vector<std::int16_t>& samples, int rate, int channels) {
  std::string out;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i)));
  };
  auto u16 = [&](std::uint32_t v) {
    out.push_back(char(v));
    out.push_back(char(v >> 8));
  };
  const std::uint32_t data = std::uint32_t(samples.size() * 2);
  out += "RIFF";
  u32(36 + data);
  out += "WAVEfmt ";
  u32(16);
  u16(1);  // PCM
  u16(std::uint32_t(channels));
  u32(std::uint32_t(rate));
  u32(std::uint32_t(rate * channels * 2));
  u16(std::uint32_t(channels * 2));
  u16(16);
  out += "data";
  u32(data);
  for (std::int16_t s : samples) u16(std::uint16_t(s));
  return out;
}
