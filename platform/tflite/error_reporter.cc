/*
 * Turns printf-style error calls into system log entries: the variadic overload packs its
 * arguments into a va_list and hands them to the virtual overload, which concrete reporters
 * implement.
 */
#include "platform/tflite/error_reporter.h"

#include "platform/log/log.h"

namespace tflite {
namespace {

class LogErrorReporter : public ErrorReporter {
 public:
  using ErrorReporter::Report;
  int Report(const char* format, va_list args) override {
    platform::log::VPrintf(platform::log::Priority::kError, kErrorReporterTag, format, args);
    return 0;
  }
};

}  // namespace

int ErrorReporter::Report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = Report(format, args);
  va_end(args);
  return result;
}

ErrorReporter* DefaultErrorReporter() {
  // Built on the first call and shared afterwards; callers must not delete it.
  static LogErrorReporter reporter;
  return &reporter;
}

}  // namespace tflite
