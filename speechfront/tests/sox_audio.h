// speechfront/tests/sox_audio.h
//
// Test audio made by sox: raw 16-bit mono samples of synthesized tones, without
// dither (so padding is exact silence). sox runs without the preloaded sanitizer
// runtime of sanitizer builds.
//
// Example:
//   std::vector<int16_t> tone = SoxSamples("synth 0.5 sine 1000 vol 0.5");
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace speech_fendle::testing {

// The samples sox writes for `effects` (e.g. "synth 1 sine 440") at `rate` Hz;
// empty when sox fails.
inline std::vector<int16_t> SoxSamples(const std::string& effects, int rate = 16000) {
  const std::string command = "env -u LD_PRELOAD sox -D -n -r " + std::to_string(rate) +
                              " -b 16 -c 1 -e signed-integer -L -t raw - " + effects +
                              " 2>/dev/null";
  std::vector<int16_t> samples;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return samples;
  uint8_t bytes[2];
  while (std::fread(bytes, 1, 2, pipe) == 2) {
    samples.push_back(static_cast<int16_t>(bytes[0] | (bytes[1] << 8)));
  }
  if (pclose(pipe) != 0) samples.clear();
  return samples;
}

// Speech that espeak-ng speaks for `text`, resampled by sox to `rate` Hz; empty
// when either tool fails.
inline std::vector<int16_t> EspeakSamples(const std::string& text, int rate = 16000) {
  const std::string command = "env -u LD_PRELOAD sh -c 'espeak-ng --stdout \"$0\" | sox -D -t wav - -r " +
                              std::to_string(rate) +
                              " -b 16 -c 1 -e signed-integer -L -t raw -' '" + text + "' 2>/dev/null";
  std::vector<int16_t> samples;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return samples;
  uint8_t bytes[2];
  while (std::fread(bytes, 1, 2, pipe) == 2) {
    samples.push_back(static_cast<int16_t>(bytes[0] | (bytes[1] << 8)));
  }
  if (pclose(pipe) != 0) samples.clear();
  return samples;
}

}  // namespace speech_fendle::testing
