// The trace stand-in: scopes go to the installed sink, if any.
#include "cadmo/trace.h"

#include <atomic>

namespace cadmo {

namespace {
// A borrowed pointer: whoever installs a sink keeps it alive until another one, or null, has taken
// its place.
std::atomic<TraceSink*> g_sink{nullptr};
}  // namespace

// Returns the sink that was replaced, which is what lets recorders nest.
TraceSink* SetTraceSink(TraceSink* sink) { return g_sink.exchange(sink); }

ScopedTrace::ScopedTrace(int level, std::string_view name) : level_(level), name_(name) {
  // The sink is looked up here and again in TraceEnd(), so a scope that spans a change of sink
  // begins in one and ends in the other.
  if (TraceSink* sink = g_sink.load(std::memory_order_acquire)) sink->Begin(level_, name_);
}

void ScopedTrace::TraceEnd() {
  // Makes a repeated end harmless: only the first call reports to the sink.
  if (!open_) return;
  open_ = false;
  if (TraceSink* sink = g_sink.load(std::memory_order_acquire)) sink->End(level_, name_);
}

namespace testing {

TraceRecorder::TraceRecorder() : previous_(SetTraceSink(this)) {}
// Recorders must be destroyed in reverse order of construction, or a stale previous_ would be
// reinstalled.
TraceRecorder::~TraceRecorder() { SetTraceSink(previous_); }

void TraceRecorder::Begin(int level, std::string_view name) {
  std::lock_guard lock(mutex_);
  events_.push_back({Kind::kBegin, level, std::string(name)});
}

void TraceRecorder::End(int level, std::string_view name) {
  std::lock_guard lock(mutex_);
  events_.push_back({Kind::kEnd, level, std::string(name)});
}

std::vector<TraceRecorder::Event> TraceRecorder::Events() const {
  // Returns a copy taken under the lock, so callers can read it while other threads go on
  // recording.
  std::lock_guard lock(mutex_);
  return events_;
}

void TraceRecorder::Clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

}  // namespace testing
}  // namespace cadmo
