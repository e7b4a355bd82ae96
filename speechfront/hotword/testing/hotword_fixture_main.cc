// Writes a synthetic tone-hotword data file for Java tests and the device check.
//
//   speechfront_hotword_fixture OUT [--no-id] [--raw-id N] [--minor N]
//       [--stacker-step N] [--coarse PAD] [--speaker] [--verifier-id N]
//       [--threshold F] [--lower F] [--enrollment F] [--sliding-window N]
//       [--score-history N] [--two-channel-network]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "speechfront/hotword/testing/synthetic_hotword.h"

// Exits with 2 for a bad command line, 1 when the file cannot be built or written, and 0 on
// success. OUT is opened only after the bytes exist, so a wrong option leaves an existing file as
// it was.
int main(int argc, char** argv) {
  using speech_fendle::testing::SyntheticHotwordOptions;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT [options]\n", argv[0]);
    return 2;
  }
  SyntheticHotwordOptions o;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // Moves the loop's own `i` forward, so the value is not parsed as an option next. Call it once
    // per option; a missing value ends the program here.
    const auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--no-id") {
      o.model_id_text.reset();
    } else if (a == "--raw-id") {
      // `--raw-id 4` gives the id "xxxx". A raw id takes precedence over the text id, so `--no-id`
      // does not remove it.
      o.raw_model_id = std::vector<uint8_t>(static_cast<size_t>(std::atoi(value())), 'x');
    } else if (a == "--minor") {
      // Text that is not a number reads as 0 here rather than being refused.
      o.minor_version = std::atoi(value());
    } else if (a == "--stacker-step") {
      o.stacker_step = std::atoi(value());
    } else if (a == "--coarse") {
      o.coarse = true;
      o.coarse_pad_frames = std::atoi(value());
    } else if (a == "--speaker") {
      o.speaker = true;
    } else if (a == "--verifier-id") {
      o.verifier_id = std::atoll(value());
    } else if (a == "--threshold") {
      o.threshold = std::strtof(value(), nullptr);
    } else if (a == "--lower") {
      o.lower_threshold = std::strtof(value(), nullptr);
    } else if (a == "--enrollment") {
      o.enrollment_threshold = std::strtof(value(), nullptr);
    } else if (a == "--sliding-window") {
      o.sliding_window_size = std::atoi(value());
    } else if (a == "--score-history") {
      o.score_history_size = std::atoi(value());
    } else if (a == "--two-channel-network") {
      o.two_channel_network = true;
    } else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  const std::vector<uint8_t> bytes = speech_fendle::testing::SyntheticHotwordFile(o);
  // An empty vector is how the builder reports that encoding or the checksum failed.
  if (bytes.empty()) {
    std::fprintf(stderr, "the synthetic file could not be written\n");
    return 1;
  }
  FILE* out = std::fopen(argv[1], "wb");
  // The tests run in this order, so a failed open never reaches the write. The close is checked as
  // well because buffered bytes may fail only when they are flushed.
  if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
      std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
