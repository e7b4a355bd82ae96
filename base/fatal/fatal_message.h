// base/fatal/fatal_message.h
//
// Fatal message capture: when the logging library is about to end the process
// because of a fatal record, it hands the record's formatted text to
// CaptureFatalMessage() before it prints the failure stack trace. The library
// keeps a flag and a copy of the text (at most 510 bytes, a line break, a NUL)
// in static storage, where a debugger or a crash dump can find it.
//
// Example:
//   const char text[] = "zone.cc:12] Check failed: x\n";   // with its NUL
//   base::fatal::CaptureFatalMessage(text, sizeof(text));
//   // FatalMessageSeen() == true, FatalMessage() == "zone.cc:12] Check failed: x\n"
#pragma once

#include <cstddef>

namespace base::fatal {

inline constexpr size_t kFatalMessageBufferSize = 512;
inline constexpr size_t kFatalMessageMaxText = 510;

// CaptureFatalMessage()
//
// `formatted` is the record as the logging library holds it: `size` bytes that
// end in a line break and a NUL (both are dropped, then one line break and a
// NUL are written after the kept text). Takes no lock; a later fatal message
// overwrites an earlier one.
void CaptureFatalMessage(const char* formatted, size_t size);

// Whether a fatal message was captured (read with acquire order).
bool FatalMessageSeen();

// The captured text, NUL-terminated; empty before the first capture.
const char* FatalMessage();

}  // namespace base::fatal
