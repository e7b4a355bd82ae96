// Writes a synthetic endpointer data file for Java tests and the device check.
//
//   speechfront_endpointer_fixture OUT [--no-id] [--raw-id N] [--target-class N]
//       [--threshold F] [--margin N] [--onset-window N]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "speechfront/endpointer/testing/synthetic_endpointer.h"

int main(int argc, char** argv) {
  using speech_fendle::testing::SyntheticEndpointerOptions;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT [options]\n", argv[0]);
    return 2;
  }
  SyntheticEndpointerOptions o;
  // Options apply from left to right, so a repeated one keeps its last value.
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the argument after the option and moves i past it, so that the loop does not read it
    // as an option. A missing one ends the program with status 2, like the other usage errors.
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
      o.raw_model_id = std::vector<uint8_t>(static_cast<size_t>(std::atoi(value())), 'x');
    } else if (a == "--target-class") {
      o.target_class = std::atoi(value());
    } else if (a == "--threshold") {
      o.threshold = std::strtof(value(), nullptr);
    } else if (a == "--margin") {
      o.machine.endpoint_margin = std::atoi(value());
    } else if (a == "--onset-window") {
      o.machine.onset_window = std::atoi(value());
    } else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  const std::vector<uint8_t> bytes = speech_fendle::testing::SyntheticEndpointerFile(o);
  if (bytes.empty()) {
    std::fprintf(stderr, "the synthetic file could not be written\n");
    return 1;
  }
  // Opened only once the bytes exist, so a failed build leaves an earlier OUT untouched.
  FILE* out = std::fopen(argv[1], "wb");
  // fclose is checked too, because it flushes buffered bytes and a full disk may show only there.
  if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
      std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
