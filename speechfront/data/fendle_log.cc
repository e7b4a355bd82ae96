/*
 * Forwards printf-style messages and their variable arguments to the platform log at error
 * priority.
 */
#include "speechfront/data/fendle_log.h"

#include <cstdarg>

#include "platform/log/log.h"

namespace speech_fendle {

void LogError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  platform::log::VPrintf(platform::log::Priority::kError, kLogTag, format, args);
  va_end(args);
}

}  // namespace speech_fendle
