// speechfront/data/data_bounds.h
//
// How far the windows, histories, contexts, rewinds and durations that a speech
// data file or configuration declares may reach. Each reader checks what it
// reads against these before it sizes anything from it, so that a small file
// cannot make creation allocate or each step work without bound.
//
// Example:
//   // A window of front-end frames 10 ms apart may hold 1000 of them.
//   if (window_frames > StepsInLongestSpan(10)) return nullptr;
#pragma once

#include <cstdint>

namespace speech_fendle {

// The longest stretch of audio that one window, history, context, rewind or
// duration of a speech data file may span. What these spans hold in real use: a
// hotword's sliding window and speaker rewind about one second (the phrase),
// the endpointer's windows under half a second, the audio preamble two
// seconds. Ten seconds is five times the longest of them.
inline constexpr int64_t kLongestSpanMs = 10000;

// How many steps of `step_ms` milliseconds fit the longest span: the steps per
// second of whatever is counted times the longest span, at least 1. A step of
// less than a millisecond counts as one millisecond, the finest step a front
// end can have.
constexpr int64_t StepsInLongestSpan(int64_t step_ms) {
  const int64_t ms = step_ms < 1 ? 1 : step_ms;
  return ms >= kLongestSpanMs ? 1 : kLongestSpanMs / ms;
}

}  // namespace speech_fendle
