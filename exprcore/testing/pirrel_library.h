// exprcore/testing/pirrel_library.h
//
// Loads the built exprcore.so with dlopen, looks up "PirrelProcess" and calls it
// the way the UI does: two byte buffers with 32-bit lengths and a C callback whose
// bytes are copied before the callback returns.
#pragma once

#include <cstdint>
#include <string>

namespace vistreo::pirrel::testing {

// What one call delivered through the callback.
struct PirrelCallResult {
  int calls = 0;          // how often the callback ran
  int32_t code = -1;      // the last code it received
  std::string bytes;      // the last bytes it received
  bool null_bytes = false;  // whether that pointer was null
};

using PirrelProcessFn = void (*)(const uint8_t*, int32_t, const uint8_t*, int32_t,
                                 void (*)(int32_t, const uint8_t*, int32_t));

class PirrelLibrary {
 public:
  // The library, opened once per test process; fails the test when it cannot be
  // opened or lacks the export.
  static PirrelProcessFn Function();
  static void* Handle();

  static PirrelCallResult Call(const std::string& transform, const std::string& input);
  static PirrelCallResult CallRaw(const uint8_t* transform, int32_t transform_length,
                                  const uint8_t* input, int32_t input_length);
};

}  // namespace vistreo::pirrel::testing
