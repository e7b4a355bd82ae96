// hcibridge/debug/testing/written_text.h
//
// Shared by the hcibridge tests that read what a dump writes into a descriptor.
#pragma once

#include <cstdio>
#include <string>

#include "hcibridge/debug/debug_central.h"

namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux::debug::testing {

// Runs `write_to` on the descriptor of a fresh temporary file and returns what
// it wrote, as text.
template <typename F>
std::string WrittenText(F write_to) {
  FILE* file = tmpfile();
  write_to(fileno(file));
  std::string text;
  rewind(file);
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, n);
  fclose(file);
  return text;
}

// The state dump's timeline: the last record of each kind in kind order, then
// the history.
inline std::string Timeline() {
  return WrittenText([](int fd) { DebugCentral::Get().dump_hal_log(fd); });
}

}  // namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux::debug::testing
