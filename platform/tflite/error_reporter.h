// platform/tflite/error_reporter.h
//
// ErrorReporter: where the interpreter and its kernels send their error texts.
// The default reporter writes each text to the system log at error priority
// under the tag "tflite".
//
// Example:
//   DefaultErrorReporter()->Report("Didn't find op for builtin opcode '%s'", "LSTM");
//   // E/tflite: Didn't find op for builtin opcode 'LSTM'
#pragma once

#include <cstdarg>

namespace tflite {

inline constexpr char kErrorReporterTag[] = "tflite";

class ErrorReporter {
 public:
  virtual ~ErrorReporter() = default;
  virtual int Report(const char* format, va_list args) = 0;
  int Report(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

ErrorReporter* DefaultErrorReporter();

}  // namespace tflite
