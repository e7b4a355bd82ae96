/*
 * Turns printf-style arguments into a std::string: both variadic functions collect their arguments
 * in a va_list and pass it to StringVPrintf, which leaves the formatting to log::FormatV.
 */
#include "platform/base_utils/stringprintf.h"

#include "platform/log/log.h"

namespace platform::base {

std::string StringVPrintf(const char* format, va_list args) { return log::FormatV(format, args); }

std::string StringPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = StringVPrintf(format, args);
  va_end(args);
  return text;
}

void StringAppendF(std::string* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  *out += StringVPrintf(format, args);
  va_end(args);
}

}  // namespace platform::base
