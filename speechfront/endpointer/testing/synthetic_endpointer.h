// speechfront/endpointer/testing/synthetic_endpointer.h
//
// A synthetic endpointer data file for tests, benchmarks and the device check.
// Its network has two outputs under a fixed softmax: output 0 rises with the
// mean log energy of the speech band's filterbank channels (about 300 Hz to
// 3.4 kHz) above `level`, output 1 is the background; so espeak-ng speech labels
// as speech and sox silence as none.
//
// Example:
//   SyntheticEndpointerOptions options;
//   options.machine.endpoint_margin = 10;
//   std::vector<uint8_t> file = SyntheticEndpointerFile(options);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "speechfront/endpointer/endpointer.h"

namespace speech_fendle::testing {

struct SyntheticEndpointerOptions {
  // The model id: text before the checksum, or none. A raw id is written as
  // given (no checksum).
  std::optional<std::string> model_id_text = "synthetic-energy-endpointer";
  std::optional<std::vector<uint8_t>> raw_model_id;
  float threshold = 0.5f;
  int32_t target_class = 0;
  int32_t stacker_step = 1;
  // Mean feature level of the speech band at which output 0 reaches one half.
  int32_t level = 150;
  bool network = true;
  EndpointerMachineConfig machine{20, 15, 40, 15, 9, 8, 10, 12};
};

std::vector<uint8_t> SyntheticEndpointerFile(const SyntheticEndpointerOptions& options);

}  // namespace speech_fendle::testing
