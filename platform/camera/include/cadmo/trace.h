// cadmo/trace.h
//
// The base library's performance traces: a scope that begins where a call starts
// and ends on every way out of it.
//  - ScopedTrace: begins its scope when made, ends it once (TraceEnd() or the
//    destructor, whichever comes first).
//  - PerfTrace(level, name): a started scope over the rest of the calling block.
//  - testing::TraceRecorder: installs itself as the trace sink and records every
//    begin and end, so a test can see that a scope closed on each return path.
// Without a recorder, traces cost one atomic load per begin and end.
//
// Example:
//   cadmo::Status Translate() {
//     auto trace = cadmo::PerfTrace(5, "TranslateBlc");
//     if (bad) return cadmo::InvalidArgumentError("...");  // scope ends here
//     ...
//   }
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace cadmo {

// The receiver of begins and ends; one at a time is installed.
class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void Begin(int level, std::string_view name) = 0;
  virtual void End(int level, std::string_view name) = 0;
};

// SetTraceSink()
//
// Installs `sink` (null removes it) and returns the previous one. The sink must
// outlive every scope that begins while it is installed.
TraceSink* SetTraceSink(TraceSink* sink);

// ScopedTrace
//
// `name` must outlive the scope (trace names are literals).
class ScopedTrace {
 public:
  ScopedTrace(int level, std::string_view name);
  ~ScopedTrace() { TraceEnd(); }
  ScopedTrace(const ScopedTrace&) = delete;
  ScopedTrace& operator=(const ScopedTrace&) = delete;

  // Ends the scope; later calls do nothing.
  void TraceEnd();

 private:
  int level_;
  std::string_view name_;
  bool open_ = true;
};

// PerfTrace()
//
// A scope begun now; keep the result in a local so that it ends with the block.
[[nodiscard]] inline ScopedTrace PerfTrace(int level, std::string_view name) {
  return ScopedTrace(level, name);
}

namespace testing {

// TraceRecorder
//
// Records every begin and end while it lives (thread-safe), then restores the
// previous sink.
//
// Example:
//   cadmo::testing::TraceRecorder traces;
//   { auto t = cadmo::PerfTrace(5, "TranslateLsc"); }
//   traces.Events();  // {{kBegin, 5, "TranslateLsc"}, {kEnd, 5, "TranslateLsc"}}
class TraceRecorder : public TraceSink {
 public:
  enum class Kind { kBegin, kEnd };
  struct Event {
    Kind kind;
    int level;
    std::string name;
    bool operator==(const Event&) const = default;
  };

  TraceRecorder();
  ~TraceRecorder() override;
  TraceRecorder(const TraceRecorder&) = delete;
  TraceRecorder& operator=(const TraceRecorder&) = delete;

  void Begin(int level, std::string_view name) override;
  void End(int level, std::string_view name) override;
  std::vector<Event> Events() const;
  void Clear();

 private:
  TraceSink* previous_;
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

}  // namespace testing
}  // namespace cadmo
