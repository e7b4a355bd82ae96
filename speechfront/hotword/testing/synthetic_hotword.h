// speechfront/hotword/testing/synthetic_hotword.h
//
// A synthetic hotword data file for tests, benchmarks and the device check: the
// "hotword" is a 1 kHz tone followed by a 2 kHz tone (sox makes both). The main
// network has hand-set weights: one unit per tone over its filterbank channel and
// a background unit, under a fixed softmax; the hotword's two targets are the
// tones in that order. Optional stages: a coarse stage that fires on the 1 kHz
// tone alone, a reference stage, and a speaker network whose 8 outputs read
// fixed filterbank channels. The model id ends in a valid checksum.
//
// Example:
//   SyntheticHotwordOptions options;
//   options.speaker = true;
//   std::vector<uint8_t> file = SyntheticHotwordFile(options);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "speechfront/frontend/frontend_config.h"
#include "speechfront/nn/nn_config.h"

namespace speech_fendle::testing {

struct SyntheticHotwordOptions {
  // The model id: text before the checksum, or none for a file without one. A raw
  // id is written as given (no checksum).
  std::optional<std::string> model_id_text = "synthetic-tone-hotword";
  std::optional<std::vector<uint8_t>> raw_model_id;
  int32_t minor_version = 1;
  int32_t stacker_step = 1;
  int32_t rewind_frames = 20;
  float threshold = 0.5f;
  float lower_threshold = -1.0f;
  float enrollment_threshold = -1.0f;
  std::string phrase = "tone hotword";
  bool coarse = false;
  int32_t coarse_pad_frames = 0;
  bool reference = false;
  // The reference stage's network in place of the tone network (valid while the
  // file is written).
  NeuralNetConfig* reference_network = nullptr;
  bool speaker = false;
  int64_t verifier_id = 42;
  int32_t dvector_type = 0;
  int32_t speaker_rewind_frames = 30;
  int32_t offset_from_last_hotword_target_for_rewind = -1;
  // A speaker network of three layers (minor version 0 files drop the last).
  bool speaker_extra_layer = false;
  // The main network's target count as the detector sees it (2 by default).
  int32_t detector_targets = 2;
  // A main network over two audio channels: the 1 kHz unit reads channel 0 and
  // the 2 kHz unit channel 1.
  bool two_channel_network = false;
  // Filterbank channels of the front end, and so the inputs per audio channel of
  // every network.
  int32_t filterbank_channels = 40;
  // The main detector's sliding window in front-end frames, and its hotword's
  // score history in network steps.
  int32_t sliding_window_size = 100;
  int32_t score_history_size = 0;
};

std::vector<uint8_t> SyntheticHotwordFile(const SyntheticHotwordOptions& options);

// The front end of the synthetic models: 25 ms frames every 10 ms, `channels`
// log mel channels from 125 Hz to 7500 Hz, no stacker contexts.
FrontendConfig SyntheticFrontendConfig(int32_t stacker_step, int32_t channels = 40);

// Model id bytes: `raw` as given, else `text` followed by room for the checksum,
// else none.
std::vector<uint8_t> ModelIdBytes(const std::optional<std::string>& text,
                                  const std::optional<std::vector<uint8_t>>& raw);
// Writes the file's checksum over its last 23 bytes; false when it cannot.
bool EndWithChecksum(std::vector<uint8_t>& file);

// The filterbank channel nearest to `frequency` in the synthetic front end.
int SyntheticChannel(double frequency, int32_t channels = 40);

// The sox effects of the synthetic hotword with silence around it (16 kHz).
inline constexpr char kSyntheticHotwordEffects[] =
    "synth 0.3 sine 1000 vol 0.5 pad 0.5 0 : synth 0.3 sine 2000 vol 0.5 pad 0 0.5";

}  // namespace speech_fendle::testing
