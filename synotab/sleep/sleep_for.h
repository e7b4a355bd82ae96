// synotab/sleep/sleep_for.h
//
// This library's own version of abseil's sleep hook. absl::SleepFor() and the
// back-off sleeps of abseil's synchronization code call the C symbol
// AbslInternalSleepFor (with the inline-namespace suffix of the abseil build,
// "AbslInternalSleepFor_debian3" here); sleep_for.cc defines it, replacing
// abseil's weak default for every caller bound to this library's definition.
//
// The hook:
//   - marks the thread as blocked for the whole sleep (the blocked counter of
//     its abseil thread identity, when it has one and a counter is attached);
//   - brackets sleeps of 5 microseconds or more with the blocking start and end
//     of the scheduling hooks;
//   - sleeps in chunks of at most the longest time a timespec can hold, with
//     nanosleep; a signal resumes the sleep with the remaining time, any other
//     failure abandons the rest of that chunk;
//   - warns "AbslInternalSleepFor: spinning: <n> due to interrupts|errors" when
//     either count of one call reaches 100, 1000, 10000 or 100000.
//
// Example:
//   absl::SleepFor(absl::Milliseconds(20));  // runs SleepFor() below
#pragma once

#include <ctime>

#include "absl/time/time.h"

namespace synotab::sleep_internal {

// What one sleep calls on the outside; the default set is the real one, tests
// pass fakes to drive interruptions and failures.
struct SleepHooks {
  int (*nanosleep)(const struct timespec* request, struct timespec* remaining);
  void (*blocking_start)();
  void (*blocking_end)();
  void (*warn_spinning)(int count, const char* cause);
};

// The hooks the real sleep uses: ::nanosleep, the scheduling hooks' blocking
// bracket, and the raw logger.
const SleepHooks& DefaultSleepHooks();

// The longest sleep handed to one nanosleep call.
absl::Duration MaxSleepChunk();

// SleepFor()
//
// Sleeps for `duration` through `hooks`; returns at once for a duration of zero
// or less. An infinite duration never returns.
void SleepFor(absl::Duration duration, const SleepHooks& hooks);

}  // namespace synotab::sleep_internal
