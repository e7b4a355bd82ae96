/*
 * Runs base::StatusBuilder and the two return macros from construction to the finished
 * absl::Status. A builder takes a status, a line and a file, is configured and streamed into, and
 * does its work on conversion: it joins the text, adds a trace entry and sends the log record.
 * ScopedSink registers a RecordingSink for the length of a test, so that the records can be
 * compared with what the conversion should have sent. The allocation counter, the fake time and
 * the verbose level are shared by the whole process, so a test sets them just around the code it
 * measures. Rate limits are kept per file and line, which is why the limited conversions sit in
 * small functions of their own.
 */
#include "base/status/status_builder.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "base/log/log.h"
#include "base/status/log_every_period.h"
#include "base/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/log/log.h"

// Counts heap allocations of this test binary while counting is on.
namespace {
// Off by default, so what the test framework and static initialisation allocate is not counted.
std::atomic<bool> counting{false};
// Both atomics are constant-initialised, so operator new can read them even when another static's
// constructor allocates first.
std::atomic<int> allocations{0};
}  // namespace

// Replaces the global operator new of the whole binary. The library's default array form forwards
// here, so arrays are counted as well; over-aligned allocations go through other overloads and are
// not.
__attribute__((noinline)) void* operator new(size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like exhausted memory here. Asking for one byte
  // gives the distinct non-null pointer that operator new owes its caller.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Memory from the replaced operator new comes from malloc, so both forms of delete must hand it to
// free. The sized form ignores the size.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Records every log record of the library.
class RecordingSink : public base::log::LogSink {
 public:
  // Copies the file and text into strings of its own, so a test can inspect the entries after Send
  // has returned without relying on the storage behind the entry.
  void Send(const base::log::LogEntry& entry) override {
    entries.push_back({entry.severity, std::string(entry.file), entry.line, entry.verbosity,
                       std::string(entry.text)});
  }
  struct Entry {
    absl::LogSeverity severity;
    std::string file;
    int line;
    int verbosity;
    std::string text;
  };
  std::vector<Entry> entries;
};

// Keeps a sink registered for one scope and does not own it. Declare the sink before the
// ScopedSink: locals are destroyed in reverse order, so the sink is then unregistered before it
// goes away.
class ScopedSink {
 public:
  explicit ScopedSink(base::log::LogSink* sink) : sink_(sink) { base::log::AddLogSink(sink); }
  ~ScopedSink() { base::log::RemoveLogSink(sink_); }

 private:
  base::log::LogSink* sink_;
};

// Gives each code the same text and DATA_LOSS, so a code such as 4 can survive only in the payload
// and not through the canonical code.
class CodecSpace final : public base::ErrorSpace {
 public:
  absl::string_view SpaceName() const override { return "codec"; }
  std::string String(int) const override { return "bad frame"; }
  absl::StatusCode CanonicalCode(int) const override { return absl::StatusCode::kDataLoss; }
};
// The function-local static is built on the first call, so registration during static
// initialisation cannot meet an unbuilt space. Its one address also lets tests compare spaces by
// pointer.
const base::ErrorSpace* Codec() {
  static const CodecSpace space;
  return &space;
}
const bool kCodecRegistered = base::RegisterErrorSpace(&Codec);

// A global because the clock hook takes a plain function pointer, which cannot carry an object
// along.
absl::Time fake_now = absl::UnixEpoch();
absl::Time FakeNow() { return fake_now; }

// Installs FakeNow on construction and puts the previous clock back on destruction, so later tests
// do not run on frozen time.
class FakeClock {
 public:
  FakeClock() { previous_ = base::status_internal::SetStatusBuilderClockForTesting(&FakeNow); }
  ~FakeClock() { base::status_internal::SetStatusBuilderClockForTesting(previous_); }
  // Offsets count from start_ and do not add up, so a smaller or negative value moves the time
  // back.
  void Set(absl::Duration since_start) { fake_now = start_ + since_start; }

 private:
  absl::Time start_ = absl::FromUnixSeconds(1700000000);
  base::status_internal::ClockFn previous_;
};

TEST(StatusBuilder, OkBuilderConvertsToOkWithoutAllocating) {
  absl::Status ok = absl::OkStatus();
  // The input status is made before counting starts, and the expectations run after it stops,
  // because either could allocate. The region in between holds nothing but the two builder
  // expressions.
  allocations = 0;
  counting = true;
  // An OK builder must drop what is streamed into it, whatever its type, without formatting it
  // into a string.
  absl::Status result = base::StatusBuilder(ok, __LINE__, __FILE__)
                        << "ignored " << 42 << std::string_view(" text");
  // The join, logging and stack options must cost no allocation either when there is no error to
  // report.
  absl::Status logged = base::StatusBuilder(absl::OkStatus(), __LINE__, __FILE__)
                            .SetPrepend()
                            .LogEveryN(absl::LogSeverity::kError, 2)
                            .EmitStackTrace();
  counting = false;
  EXPECT_TRUE(result.ok());
  EXPECT_TRUE(logged.ok());
  EXPECT_EQ(allocations.load(), 0);
}

TEST(StatusBuilder, ErrorPassesOnWithOneMoreTraceEntry) {
  absl::Status callee = base::AppendSourceLocation(absl::NotFoundError("no file"), "callee.cc", 7);
  absl::Status result = base::StatusBuilder(callee, 99, "caller.cc");
  EXPECT_EQ(result.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(result.message(), "no file");
  // The callee's entry comes first and the builder's is added after it, so the trace reads from
  // the origin of the error outwards.
  EXPECT_EQ(base::SourceLocationTrace(result),
            (std::vector<base::SourceLocation>{{"callee.cc", 7}, {"caller.cc", 99}}));
}

TEST(StatusBuilder, BareCodeAndEmptyFileNameAddNoTrace) {
  // A code with neither message nor payload cannot hold a trace, so the builder has to return it
  // equal to what it was given.
  absl::Status bare(absl::StatusCode::kCancelled, "");
  absl::Status result = base::StatusBuilder(bare, 1, "caller.cc");
  EXPECT_EQ(result, bare);
  absl::Status no_file = base::StatusBuilder(absl::InternalError("m"), 5, "");
  EXPECT_THAT(base::SourceLocationTrace(no_file), IsEmpty());
}

TEST(StatusBuilder, JoinStylesPlaceTheStreamedText) {
  const struct {
    const char* style;
    const char* message;
    // With message "M" and text "T", annotating gives "M; T", appending "MT" and prepending "TM".
    // With an empty message each style gives "T" alone, without a stray separator.
    const char* expected;
  } cases[] = {
      {"annotate", "M", "M; T"}, {"append", "M", "MT"}, {"prepend", "M", "TM"},
      {"annotate", "", "T"},     {"append", "", "T"},   {"prepend", "", "T"},
  };
  for (const auto& c : cases) {
    base::StatusBuilder builder(absl::AbortedError(c.message), 1, "f.cc");
    std::string style = c.style;
    // Annotating is the default style, so that row calls no setter.
    if (style == "append") builder.SetAppend();
    if (style == "prepend") builder.SetPrepend();
    builder << "T";
    // The join happens here, after the style and the text are both set.
    absl::Status result = std::move(builder);
    EXPECT_EQ(result.code(), absl::StatusCode::kAborted) << c.style << " '" << c.message << "'";
    EXPECT_EQ(result.message(), c.expected) << c.style << " '" << c.message << "'";
  }
}

TEST(StatusBuilder, AppendKeepsTheSpaceAndItsCanonicalCode) {
  ASSERT_TRUE(kCodecRegistered);
  // Code 4 goes into the payload, and the canonical DATA_LOSS comes from CodecSpace. Appending
  // rebuilds the message and must carry both over.
  absl::Status in_space = base::MakeStatusInSpace(Codec(), 4, "frame 3");
  absl::Status result = base::StatusBuilder(in_space, 3, "f.cc").SetAppend() << " more";
  EXPECT_EQ(result.code(), in_space.code());
  EXPECT_EQ(result.message(), std::string(in_space.message()) + " more");
  EXPECT_EQ(result.code(), absl::StatusCode::kDataLoss);
  EXPECT_EQ(base::GetSpaceAndCode(result).code, 4);
  EXPECT_EQ(base::GetSpaceAndCode(result).space, Codec());
}

TEST(StatusBuilder, LogWritesTheFormattedStatusAtTheSite) {
  RecordingSink sink;
  ScopedSink scoped(&sink);
  platform::log::CaptureSink platform_log;
  absl::Status result = base::StatusBuilder(absl::InternalError("boom"), 12, "site.cc")
                            .Log(absl::LogSeverity::kWarning)
                        << "context";
  ASSERT_THAT(sink.entries, SizeIs(1));
  EXPECT_EQ(sink.entries[0].severity, absl::LogSeverity::kWarning);
  EXPECT_EQ(sink.entries[0].file, "site.cc");
  EXPECT_EQ(sink.entries[0].line, 12);
  // A record from Log, unlike one from VLog, carries the marker for no verbosity.
  EXPECT_EQ(sink.entries[0].verbosity, base::log::kNoVerbosity);
  // The record has the joined message but no source location trace, although the returned status
  // gains an entry for this site.
  EXPECT_EQ(sink.entries[0].text, "INTERNAL: boom; context");
  // The platform log puts "site.cc:12] " in front of the text, while a LogSink gets the file and
  // line as separate fields.
  EXPECT_THAT(platform_log.Texts(), ElementsAre("site.cc:12] INTERNAL: boom; context"));
  EXPECT_EQ(platform_log.Lines()[0].priority, platform::log::Priority::kWarn);
  EXPECT_EQ(result.message(), "boom; context");
}

TEST(StatusBuilder, SeveritiesOutsideTheRangeAreNormalised) {
  RecordingSink sink;
  ScopedSink scoped(&sink);
  platform::log::CaptureSink quiet;
  absl::Status low = base::StatusBuilder(absl::InternalError("a"), 1, "f.cc")
                         .Log(static_cast<absl::LogSeverity>(-4));
  absl::Status high = base::StatusBuilder(absl::InternalError("b"), 2, "f.cc")
                          .Log(static_cast<absl::LogSeverity>(9));
  ASSERT_THAT(sink.entries, SizeIs(2));
  // A severity below the range, here -4, is logged as INFO. One above it, here 9, becomes ERROR
  // and not FATAL, so the process goes on.
  EXPECT_EQ(sink.entries[0].severity, absl::LogSeverity::kInfo);
  EXPECT_EQ(sink.entries[1].severity, absl::LogSeverity::kError);
}

TEST(StatusBuilder, SinkReplacesOrJoinsTheDefaultDestinations) {
  RecordingSink registered;
  ScopedSink scoped(&registered);
  platform::log::CaptureSink platform_log;
  RecordingSink extra;
  // With additional false the record goes to the given sink alone: neither the registered sink nor
  // the platform log sees it.
  absl::Status only = base::StatusBuilder(absl::InternalError("only"), 1, "f.cc")
                          .Log(absl::LogSeverity::kError)
                          .SetSink(&extra, /*additional=*/false);
  EXPECT_THAT(extra.entries, SizeIs(1));
  EXPECT_THAT(registered.entries, IsEmpty());
  EXPECT_THAT(platform_log.Lines(), IsEmpty());
  // The additional argument defaults to true, so this record reaches all three destinations. The
  // extra sink now holds two records, the others one each.
  absl::Status also = base::StatusBuilder(absl::InternalError("also"), 1, "f.cc")
                          .Log(absl::LogSeverity::kError)
                          .SetSink(&extra);
  EXPECT_THAT(extra.entries, SizeIs(2));
  EXPECT_THAT(registered.entries, SizeIs(1));
  EXPECT_THAT(platform_log.Lines(), SizeIs(1));
}

TEST(StatusBuilder, VerboseModeLogsOnlyWhenTheLevelIsOn) {
  RecordingSink sink;
  ScopedSink scoped(&sink);
  platform::log::CaptureSink quiet;
  // Both conversions go through this one lambda, so the verbose level is the only thing that
  // differs between them.
  auto convert = [] {
    absl::Status s = base::StatusBuilder(absl::InternalError("v"), 30, "verbose.cc")
                         .VLog(2);
    return s;
  };
  base::log::SetVLogLevel(1);
  EXPECT_FALSE(convert().ok());
  EXPECT_THAT(sink.entries, IsEmpty());
  base::log::SetVLogLevel(2);
  EXPECT_FALSE(convert().ok());
  // The level is process-wide. It is lowered before the ASSERT below, which would leave the test
  // early on failure.
  base::log::SetVLogLevel(0);
  ASSERT_THAT(sink.entries, SizeIs(1));
  EXPECT_EQ(sink.entries[0].severity, absl::LogSeverity::kInfo);
  EXPECT_EQ(sink.entries[0].verbosity, 2);
}

TEST(StatusBuilder, StackTraceFlagAddsTheCurrentStackToTheRecord) {
  RecordingSink sink;
  ScopedSink scoped(&sink);
  platform::log::CaptureSink quiet;
  absl::Status s = base::StatusBuilder(absl::InternalError("deep"), 1, "f.cc")
                       .Log(absl::LogSeverity::kInfo)
                       .EmitStackTrace();
  ASSERT_THAT(sink.entries, SizeIs(1));
  // The stack starts on a new line after the status text, each frame set in and shown by its
  // address.
  EXPECT_THAT(sink.entries[0].text, HasSubstr("INTERNAL: deep\n    @ 0x"));
}

// Each helper is one site (file and line) of the rate limits.
absl::Status EveryThirdSite() {
  // __LINE__ expands inside the helper, so repeated calls count as the same site.
  return base::StatusBuilder(absl::InternalError("n3"), __LINE__, __FILE__)
      .LogEveryN(absl::LogSeverity::kWarning, 3);
}
absl::Status FirstOnlySite() {
  // An interval of 0 logs the first conversion of the site and none after it, instead of dividing
  // by zero.
  return base::StatusBuilder(absl::InternalError("n0"), __LINE__, __FILE__)
      .LogEveryN(absl::LogSeverity::kWarning, 0);
}
absl::Status PeriodSiteA() {
  return base::StatusBuilder(absl::InternalError("a"), __LINE__, __FILE__)
      .LogEvery(absl::LogSeverity::kWarning, absl::Seconds(10));
}
absl::Status PeriodSiteB() {
  return base::StatusBuilder(absl::InternalError("b"), __LINE__, __FILE__)
      .LogEvery(absl::LogSeverity::kWarning, absl::Seconds(10));
}

// Returns the 1-based numbers of the conversions that logged, found by watching the sink grow. The
// caller must have registered the sink already, or the result is empty.
std::vector<int> LoggedConversions(absl::Status (*site)(), int conversions, RecordingSink& sink) {
  std::vector<int> logged;
  for (int i = 1; i <= conversions; ++i) {
    size_t before = sink.entries.size();
    EXPECT_FALSE(site().ok());
    if (sink.entries.size() > before) logged.push_back(i);
  }
  return logged;
}

TEST(StatusBuilder, EveryNLogsTheFirstAndEveryNthConversionOfASite) {
  RecordingSink sink;
  ScopedSink scoped(&sink);
  platform::log::CaptureSink quiet;
  // With an interval of 3, conversions 1, 4 and 7 out of 8 log.
  EXPECT_THAT(LoggedConversions(&EveryThirdSite, 8, sink), ElementsAre(1, 4, 7));
  EXPECT_THAT(LoggedConversions(&FirstOnlySite, 5, sink), ElementsAre(1));
}

TEST(StatusBuilder, EveryPeriodLogsAtMostOncePerPeriodPerSite) {
  RecordingSink sink;
  ScopedSink scoped(&sink);
  platform::log::CaptureSink quiet;
  FakeClock clock;
  const struct {
    int seconds;
    bool a_logs;
    bool b_logs;
  } steps[] = {
      {0, true, true},    // first conversion of each site logs
      {5, false, false},  // within the period
      {9, false, false},
      {10, true, true},   // period over
      {19, false, false},
      {25, true, true},
      {-3600, true, true},  // the clock set back an hour: a line at once,
      {-3595, false, false},  // and the period counted from there
      {-3590, true, true},
  };
  // The period runs from the last line logged, not from a fixed grid: after the line at 10 s, 19 s
  // is too early and 25 s logs. At -3600 s the time lies before that last line, so a line is
  // logged and the period restarts there: -3595 s is quiet and -3590 s logs.
  for (const auto& step : steps) {
    clock.Set(absl::Seconds(step.seconds));
    size_t before = sink.entries.size();
    EXPECT_FALSE(PeriodSiteA().ok());
    EXPECT_EQ(sink.entries.size() > before, step.a_logs) << "site A at " << step.seconds << "s";
    // Site B converts at the same instant, right after A. If the two shared a limit, A's line
    // would silence B.
    before = sink.entries.size();
    EXPECT_FALSE(PeriodSiteB().ok());
    EXPECT_EQ(sink.entries.size() > before, step.b_logs) << "site B at " << step.seconds << "s";
  }
  // Site B also logs on its own when A is quiet.
  clock.Set(absl::Seconds(40));
  size_t before = sink.entries.size();
  EXPECT_FALSE(PeriodSiteB().ok());
  EXPECT_EQ(sink.entries.size(), before + 1);
}

// A set of its own, on the caller's clock: sites of one set do not quieten
// another set's.
TEST(LogEveryPeriodSites, EachSetLimitsItsSitesOnTheTimeItIsGiven) {
  // The same file, line and time is accepted once by each set, so the state belongs to the object
  // and not to the process.
  base::LogEveryPeriodSites first, second;
  const absl::Time start = absl::FromUnixSeconds(1000);
  const absl::Duration period = absl::Seconds(10);
  EXPECT_TRUE(first.ShouldLog("a.cc", 1, period, start));
  EXPECT_FALSE(first.ShouldLog("a.cc", 1, period, start));
  EXPECT_TRUE(first.ShouldLog("a.cc", 2, period, start));
  EXPECT_TRUE(second.ShouldLog("a.cc", 1, period, start));
  // Nine seconds are too few, ten are enough. The refused calls in between do not restart the
  // period.
  EXPECT_FALSE(first.ShouldLog("a.cc", 1, period, start + absl::Seconds(9)));
  EXPECT_TRUE(first.ShouldLog("a.cc", 1, period, start + period));
}

absl::Status Fails() { return absl::NotFoundError("missing"); }
absl::Status Succeeds() { return absl::OkStatus(); }
absl::StatusOr<int> Value(bool ok) {
  if (!ok) return absl::UnavailableError("later");
  return 7;
}

absl::Status UsesReturnIfError(bool fail, int* reached) {
  // An OK status must fall through, and the text streamed after it must be dropped.
  RETURN_IF_ERROR(Succeeds()) << "never";
  *reached = 1;
  // The macro with its streamed text has to work as the unbraced body of an if.
  if (fail) RETURN_IF_ERROR(Fails()) << "while loading";
  *reached = 2;
  return absl::OkStatus();
}

absl::StatusOr<int> UsesAssignOrReturn(bool ok) {
  // The macro declares value in this scope, so it stays usable after the statement.
  ASSIGN_OR_RETURN(int value, Value(ok));
  return value * 2;
}

TEST(StatusMacros, ReturnIfErrorAndAssignOrReturnPassFailuresOn) {
  int reached = 0;
  absl::Status failed = UsesReturnIfError(true, &reached);
  // The value 1 shows that the function passed the OK statement and left at the failing one.
  EXPECT_EQ(reached, 1);
  EXPECT_EQ(failed.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(failed.message(), "missing; while loading");
  // Fails() adds no location itself, so the single entry comes from the macro.
  ASSERT_THAT(base::SourceLocationTrace(failed), SizeIs(1));
  EXPECT_THAT(base::SourceLocationTrace(failed)[0].file, HasSubstr("status_builder_test.cc"));
  EXPECT_TRUE(UsesReturnIfError(false, &reached).ok());
  EXPECT_EQ(reached, 2);

  EXPECT_EQ(*UsesAssignOrReturn(true), 14);
  absl::StatusOr<int> unavailable = UsesAssignOrReturn(false);
  EXPECT_EQ(unavailable.status().code(), absl::StatusCode::kUnavailable);
  EXPECT_THAT(base::SourceLocationTrace(unavailable.status()), SizeIs(1));
}

}  // namespace
