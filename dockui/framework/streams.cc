/*
 * Text, hash-prefix and equality helpers for stream events.
 */
#include "dockui/framework/streams.h"

namespace ferrane::internal {

std::string StreamEventStateName(StreamEventState state) {
  return state == StreamEventState::hasData ? "_StreamEventState.hasData" : "_StreamEventState.hasError";
}

std::string StackTracePrefix(const toolkit::StackTrace& stackTrace) {
  if (stackTrace.empty()) return {};
  return stackTrace.toString().substr(0, 10);
}

bool SameStackTrace(const toolkit::StackTrace& a, const toolkit::StackTrace& b) {
  // Two empty traces are equal, and an empty one differs from a filled one; the texts are built
  // just when both are filled.
  if (a.empty() || b.empty()) return a.empty() == b.empty();
  return a.toString() == b.toString();
}

}  // namespace ferrane::internal
