/*
 * Carries an error from construction to conversion: the constructors put a failed status in a
 * heap-allocated Rep, the setters and the stream fill that Rep, and the conversion operator takes
 * it out and produces the final status. An OK status gets no Rep, which turns the setters into
 * no-ops. Conversion joins the text, then logs, then adds the trace entry, and that order shapes
 * both the record and the result. The rate-limit and verbosity tables are shared by the whole
 * process and guarded by mutexes.
 */
#include "base/status/status_builder.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "absl/container/flat_hash_map.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "base/log/ostringstream.h"
#include "base/status/log_every_period.h"
#include "base/status/status.h"

namespace base {
namespace {

enum LoggingMode : int {
  kNoLog = 0,
  kLog = 1,
  kVLog = 2,
  kLogEveryN = 3,
  kLogEveryPeriod = 4,
};

enum JoinStyle : int {
  kAnnotate = 0,
  kAppend = 1,
  kPrepend = 2,
};

constexpr int kMaxStackFrames = 64;

std::atomic<status_internal::ClockFn> builder_clock{nullptr};

absl::Time Now() {
  status_internal::ClockFn clock = builder_clock.load(std::memory_order_acquire);
  return clock != nullptr ? clock() : absl::Now();
}

// Rate-limit tables, keyed by the site's file name pointer and line; each is
// created on first use and kept for the life of the process (the every-period
// one is a LogEveryPeriodSites).
using SiteKey = std::pair<const char*, int>;

struct EveryNTable {
  absl::Mutex mutex;
  absl::flat_hash_map<SiteKey, uint32_t> counts;
};

struct VLogSiteTable {
  absl::Mutex mutex;
  absl::flat_hash_map<const char*, log::VLogSite*> sites;
};

// The table is reached through a pointer and never destroyed, so a builder converted during static
// destruction can still use it.
EveryNTable& EveryN() {
  static auto* table = new EveryNTable;
  return *table;
}

LogEveryPeriodSites& EveryPeriod() {
  static auto* sites = new LogEveryPeriodSites;
  return *sites;
}

VLogSiteTable& VLogSites() {
  static auto* table = new VLogSiteTable;
  return *table;
}

// The count advances on suppressed calls too: with n = 3, counts 0, 3 and 6 log, which are the
// 1st, 4th and 7th calls. Testing n <= 0 first keeps zero out of the modulo. Two builders on the
// same line of a file share one count.
bool ShouldLogEveryN(const char* file, int line, int n) {
  EveryNTable& table = EveryN();
  absl::MutexLock lock(&table.mutex);
  uint32_t count = table.counts[SiteKey(file, line)]++;
  if (n <= 0) return count == 0;
  return count % static_cast<uint32_t>(n) == 0;
}

bool ShouldLogEveryPeriod(const char* file, int line, absl::Duration period) {
  return EveryPeriod().ShouldLog(file, line, period, Now());
}

bool VLogEnabled(const char* file, int level) {
  log::VLogSite* site;
  {
    VLogSiteTable& table = VLogSites();
    absl::MutexLock lock(&table.mutex);
    // A reference into the map may dangle once another thread inserts and the table rehashes, so
    // the pointer is copied out under the lock. The VLogSite itself is never deleted, which lets
    // IsEnabled() run unlocked.
    log::VLogSite*& entry = table.sites[file];
    if (entry == nullptr) entry = new log::VLogSite(file);
    site = entry;
  }
  return site->IsEnabled(level);
}

void AppendText(const char* text, void* arg) { static_cast<std::string*>(arg)->append(text); }

}  // namespace

// A new key starts at InfinitePast, so its first call writes. With a 10 s period and a line
// written at 100 s, a call at 105 s is quiet, while calls at 110 s or 95 s write. Quiet calls
// leave the stored time alone and so don't extend the period.
bool LogEveryPeriodSites::ShouldLog(const char* file, int line, absl::Duration period, absl::Time now) {
  absl::MutexLock lock(&mutex_);
  auto [it, inserted] = last_times_.try_emplace(SiteKey(file, line), absl::InfinitePast());
  // Quiet within a period of the last line; a clock set back before it writes.
  if (now >= it->second && now < it->second + period) return false;
  it->second = now;
  return true;
}

struct StatusBuilder::Rep {
  explicit Rep(absl::Status s) : status(std::move(s)) {}

  absl::Status status;
  int logging_mode = kNoLog;
  absl::LogSeverity severity = absl::LogSeverity::kInfo;
  int verbosity = 0;
  int n = 0;
  absl::Duration period = absl::ZeroDuration();
  // The stream holds the address of this string, so `text` must stay declared before `stream` to
  // be destroyed after it.
  std::string text;
  // Made on the first streamed value: most builders only pass a status on.
  std::optional<OStringStream> stream;
  // Not owned; the sink must still exist when the builder is converted.
  log::LogSink* sink = nullptr;
  int join_style = kAnnotate;
  bool stack_trace = false;
  bool sink_is_additional = true;
};

StatusBuilder::StatusBuilder(const absl::Status& status, int line, const char* file)
    : line_(line), file_(file) {
  if (!status.ok()) rep_ = std::make_unique<Rep>(status);
}

StatusBuilder::StatusBuilder(absl::Status&& status, int line, const char* file)
    : line_(line), file_(file) {
  if (!status.ok()) rep_ = std::make_unique<Rep>(std::move(status));
}

// Defaulted here because destroying the unique_ptr needs the complete Rep. A move hands over the
// pointer and leaves the Rep in place, so the stream's pointer to `text` stays good.
StatusBuilder::StatusBuilder(StatusBuilder&& other) noexcept = default;
StatusBuilder& StatusBuilder::operator=(StatusBuilder&& other) noexcept = default;
StatusBuilder::~StatusBuilder() = default;

std::ostream* StatusBuilder::Stream() {
  if (rep_ == nullptr) return nullptr;
  if (!rep_->stream) rep_->stream.emplace(&rep_->text);
  return &*rep_->stream;
}

StatusBuilder& StatusBuilder::SetAnnotate() & {
  if (rep_) rep_->join_style = kAnnotate;
  return *this;
}

StatusBuilder& StatusBuilder::SetAppend() & {
  if (rep_) rep_->join_style = kAppend;
  return *this;
}

StatusBuilder& StatusBuilder::SetPrepend() & {
  if (rep_) rep_->join_style = kPrepend;
  return *this;
}

// The logging setters overwrite one shared mode, so the last one called wins.
StatusBuilder& StatusBuilder::Log(absl::LogSeverity severity) & {
  if (rep_) {
    rep_->logging_mode = kLog;
    rep_->severity = severity;
  }
  return *this;
}

StatusBuilder& StatusBuilder::VLog(int verbose_level) & {
  if (rep_) {
    rep_->logging_mode = kVLog;
    rep_->verbosity = verbose_level;
  }
  return *this;
}

StatusBuilder& StatusBuilder::LogEveryN(absl::LogSeverity severity, int n) & {
  if (rep_) {
    rep_->logging_mode = kLogEveryN;
    rep_->severity = severity;
    rep_->n = n;
  }
  return *this;
}

StatusBuilder& StatusBuilder::LogEvery(absl::LogSeverity severity, absl::Duration period) & {
  if (rep_) {
    rep_->logging_mode = kLogEveryPeriod;
    rep_->severity = severity;
    rep_->period = period;
  }
  return *this;
}

StatusBuilder& StatusBuilder::SetSink(log::LogSink* sink, bool additional) & {
  if (rep_) {
    rep_->sink = sink;
    rep_->sink_is_additional = additional;
  }
  return *this;
}

StatusBuilder& StatusBuilder::EmitStackTrace() & {
  if (rep_) rep_->stack_trace = true;
  return *this;
}

StatusBuilder::operator absl::Status() && {
  if (rep_ == nullptr) return absl::OkStatus();
  // Emptying rep_ makes the builder read as OK from here on; a second conversion would return OK.
  std::unique_ptr<Rep> rep = std::move(rep_);
  absl::Status status = std::move(rep->status);

  // Join the streamed text with the message.
  if (!rep->text.empty()) {
    if (rep->join_style == kAnnotate) {
      status = Annotate(status, rep->text);
    } else {
      // Read before the rebuild replaces `status`, so that SetCanonicalCode() can put the same
      // code back.
      auto canonical = static_cast<absl::StatusCode>(CanonicalCode(status.raw_code()));
      std::string message = rep->join_style == kPrepend ? absl::StrCat(rep->text, status.message())
                                                        : absl::StrCat(status.message(), rep->text);
      status = RebuildWithMessage(status, message);
      SetCanonicalCode(&status, canonical);
    }
  }

  // Log by the logging mode; every mode outside 0, 2, 3 and 4 acts as 1.
  bool should_log = false;
  // The limit functions update their tables as they answer, so a builder that is never converted
  // uses up no turn.
  switch (rep->logging_mode) {
    case kNoLog: break;
    case kVLog: should_log = VLogEnabled(file_, rep->verbosity); break;
    case kLogEveryN: should_log = ShouldLogEveryN(file_, line_, rep->n); break;
    case kLogEveryPeriod: should_log = ShouldLogEveryPeriod(file_, line_, rep->period); break;
    default: should_log = true; break;
  }
  if (should_log) {
    // The text is formatted before this site joins the trace; the record carries the site in its
    // file and line fields instead.
    std::string text = FormatStatus(status);
    if (rep->stack_trace) {
      void* frames[kMaxStackFrames];
      int depth = log_internal::CaptureStack(frames, kMaxStackFrames, 0);
      text += '\n';
      log_internal::WriteStackTrace(frames, depth, &AppendText, &text);
    }
    log::LogEntry entry;
    entry.file = file_ != nullptr ? file_ : "";
    entry.line = line_;
    if (rep->logging_mode == kVLog) {
      // A severity left by an earlier Log() call is ignored in this mode.
      entry.severity = absl::LogSeverity::kInfo;
      entry.verbosity = rep->verbosity;
    } else {
      entry.severity = absl::NormalizeLogSeverity(rep->severity);
    }
    entry.text = text;
    log::Dispatch(entry, rep->sink, !rep->sink_is_additional);
  }

  // This follows the join because a bare code can't hold a trace, whereas one given streamed text
  // has a message by now.
  if (file_ != nullptr) status = AppendSourceLocation(std::move(status), file_, line_);
  return status;
}

namespace status_internal {

// Stored last-line times are kept across the swap, so a fake clock that starts before them counts
// as set back and the next call writes.
ClockFn SetStatusBuilderClockForTesting(ClockFn clock) {
  return builder_clock.exchange(clock, std::memory_order_acq_rel);
}

}  // namespace status_internal
}  // namespace base
