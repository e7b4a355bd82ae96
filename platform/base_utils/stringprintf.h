// platform/base_utils/stringprintf.h
//
// printf-style formatting into a std::string.
//
// Example:
//   platform::base::StringPrintf("%s: %d bytes", "write", 12)  // "write: 12 bytes"
#pragma once

#include <cstdarg>
#include <string>

namespace platform::base {

// StringPrintf()
//
// Formats with printf rules; any length.
std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string StringVPrintf(const char* format, va_list args);

// StringAppendF()
//
// Formats and appends to `out`.
void StringAppendF(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace platform::base
