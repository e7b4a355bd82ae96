// speechfront/testing/sox_audio.h
//
// Test audio made by sox: raw 16-bit mono samples of synthesized tones, without
// dither (so padding is exact silence). sox runs without the preloaded sanitizer
// runtime of sanitizer builds.
//
// Example:
//   std::vector<int16_t> tone = SoxSamples("synth 0.5 sine 1000 vol 0.5");
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testing/systest/tool.h"

namespace speech_fendle::testing {

// The little-endian 16-bit samples a tool wrote; empty when it failed.
inline std::vector<int16_t> SamplesOf(const systest::ToolResult& tool) {
  std::vector<int16_t> samples;
  if (!tool.ok()) return samples;
  const std::string& bytes = tool.out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  }
  return samples;
}

// The samples sox writes for `effects` (e.g. "synth 1 sine 440") at `rate` Hz;
// empty when sox fails.
inline std::vector<int16_t> SoxSamples(const std::string& effects, int rate = 16000) {
  return SamplesOf(systest::RunShell("env -u LD_PRELOAD sox -D -n -r " + std::to_string(rate) +
                                     " -b 16 -c 1 -e signed-integer -L -t raw - " + effects));
}

// Speech that espeak-ng speaks for `text`, resampled by sox to `rate` Hz; empty
// when either tool fails.
inline std::vector<int16_t> EspeakSamples(const std::string& text, int rate = 16000) {
  return SamplesOf(systest::RunShell("env -u LD_PRELOAD sh -c 'espeak-ng --stdout \"$0\" | sox -D -t wav - -r " +
                                     std::to_string(rate) + " -b 16 -c 1 -e signed-integer -L -t raw -' '" + text +
                                     "'"));
}

}  // namespace speech_fendle::testing
