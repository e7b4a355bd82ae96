/*
 * Checks the logging macros from both ends: a recording sink collects fields of each entry, while
 * a platform capture collects the finished lines with their tag, priority and file prefix. A test
 * emits its records first and compares the collections afterwards. Sinks, tag and verbosity level
 * outlast a single statement, so the tests that change them put them back. Fatal paths run inside
 * EXPECT_DEATH, which matches a pattern against the stderr of a child process.
 */
#include "base/log/log.h"

#include <cstdint>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/log/log.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;

class RecordingSink : public base::log::LogSink {
 public:
  // Basename and text are copied into owned strings, so they can be compared after the logging
  // statement has finished.
  void Send(const base::log::LogEntry& entry) override {
    entries.push_back(entry.severity);
    files.emplace_back(entry.FileBasename());
    texts.emplace_back(entry.text);
    verbosities.push_back(entry.verbosity);
  }
  std::vector<absl::LogSeverity> entries;
  std::vector<std::string> files;
  std::vector<std::string> texts;
  std::vector<int> verbosities;
};

TEST(Log, RecordsReachSinksAndThePlatformLogWithTheirSite) {
  RecordingSink sink;
  base::log::AddLogSink(&sink);
  platform::log::CaptureSink platform_log;
  // The first LOG must stay on the very next line, because lines[0] is compared with this number.
  int line = __LINE__ + 1;
  LOG(INFO) << "loaded " << 3 << " zones";
  LOG(WARNING) << "slow";
  LOG(ERROR) << "failed";
  LOG_IF(ERROR, false) << "not logged";
  LOG_IF(INFO, true) << "logged";
  // From here on the sink gets nothing, so it ends with four entries while the platform log has
  // five.
  base::log::RemoveLogSink(&sink);
  LOG(INFO) << "platform only";

  EXPECT_THAT(sink.entries, ElementsAre(absl::LogSeverity::kInfo, absl::LogSeverity::kWarning,
                                        absl::LogSeverity::kError, absl::LogSeverity::kInfo));
  EXPECT_THAT(sink.texts, ElementsAre("loaded 3 zones", "slow", "failed", "logged"));
  EXPECT_EQ(sink.files[0], "log_test.cc");
  std::vector<platform::log::Line> lines = platform_log.Lines();
  ASSERT_THAT(lines, SizeIs(5));
  EXPECT_EQ(lines[0].tag, "native");
  EXPECT_EQ(lines[0].priority, platform::log::Priority::kInfo);
  EXPECT_EQ(lines[0].text, "log_test.cc:" + std::to_string(line) + "] loaded 3 zones");
  EXPECT_EQ(lines[1].priority, platform::log::Priority::kWarn);
  EXPECT_EQ(lines[2].priority, platform::log::Priority::kError);
  EXPECT_THAT(lines[4].text, HasSubstr("] platform only"));
}

TEST(Log, TagIsSetPerLibrary) {
  platform::log::CaptureSink platform_log;
  base::log::SetLogTag("exprcore");
  LOG(INFO) << "x";
  // Puts the tag back, since the first test expects native.
  base::log::SetLogTag("native");
  ASSERT_THAT(platform_log.Lines(), SizeIs(1));
  EXPECT_EQ(platform_log.Lines()[0].tag, "exprcore");
}

TEST(Log, VerboseRecordsFollowTheLevel) {
  RecordingSink sink;
  base::log::AddLogSink(&sink);
  platform::log::CaptureSink quiet;
  VLOG(0) << "level 0";
  VLOG(1) << "level 1 off";
  EXPECT_TRUE(VLOG_IS_ON(0));
  EXPECT_FALSE(VLOG_IS_ON(2));
  // At the starting level 0 the VLOG(1) above was dropped; level 2 admits VLOG(2).
  base::log::SetVLogLevel(2);
  VLOG(2) << "level 2 on";
  EXPECT_TRUE(VLOG_IS_ON(2));
  base::log::SetVLogLevel(0);
  VLOG(1) << "off again";
  base::log::RemoveLogSink(&sink);
  EXPECT_THAT(sink.texts, ElementsAre("level 0", "level 2 on"));
  EXPECT_THAT(sink.verbosities, ElementsAre(0, 2));
}

TEST(Log, RawLogFormatsWithPrintfRules) {
  platform::log::CaptureSink platform_log;
  RAW_LOG(WARNING, "Falling back to critical %s zoneinfo data", "America/Los_Angeles");
  ASSERT_THAT(platform_log.Lines(), SizeIs(1));
  EXPECT_EQ(platform_log.Lines()[0].priority, platform::log::Priority::kWarn);
  EXPECT_THAT(platform_log.Lines()[0].text,
              testing::MatchesRegex("log_test.cc:[0-9]+\\] Falling back to critical "
                                    "America/Los_Angeles zoneinfo data"));
  // 5000 characters must come out as a line of fewer than 3000, file prefix included.
  std::string long_text(5000, 'x');
  RAW_LOG(INFO, "%s", long_text.c_str());
  EXPECT_LT(platform_log.Lines()[1].text.size(), 3000u);  // cut, not overflowed
}

TEST(Check, PassingChecksHaveNoEffect) {
  int evaluations = 0;
  // The increment sits in the condition, so a macro that evaluated it twice would not leave
  // evaluations at 1.
  CHECK(++evaluations == 1) << "never shown";
  CHECK_EQ(2, 2);
  CHECK_NE(1, 2);
  CHECK_LT(-1, 0u);  // compared by value, not after conversion to unsigned
  // Under the usual conversions -3 would become 2^64 - 3, and 5 >= that would be false.
  CHECK_GE(uint64_t{5}, -3);
  CHECK_LE(std::string("a"), std::string("b"));
  EXPECT_EQ(evaluations, 1);
}

TEST(CheckDeathTest, FailedChecksLogAtFatalAndAbort) {
  EXPECT_DEATH(CHECK(1 + 1 == 3) << "arithmetic", "Check failed: 1 \\+ 1 == 3 arithmetic");
  int a = 4;
  EXPECT_DEATH(CHECK_EQ(a, 5) << "counts", "Check failed: a == 5 \\(4 vs. 5\\) counts");
  EXPECT_DEATH(CHECK_GT('a', 'b'), "Check failed: 'a' > 'b' \\('a' vs. 'b'\\)");
  // The (.|\n)* part lets the match run across the line breaks between the message and the trace
  // heading.
  EXPECT_DEATH(LOG(FATAL) << "cannot go on", "cannot go on(.|\n)*Check failure stack trace");
  EXPECT_DEATH(RAW_CHECK(a == 0, "a must be zero"), "Check a == 0 failed: a must be zero");
}

void PrintHookMark(void* const* /*pcs*/, int depth, base::log::TextSink sink, void* arg) {
  sink(depth > 0 ? "hook saw a stack\n" : "hook saw no stack\n", arg);
}

// The hook is installed inside the death statement, so it is set in the child process and the
// parent's setting stays as it was.
TEST(CheckDeathTest, StackTraceHookRunsAfterTheStackTrace) {
  EXPECT_DEATH(
      {
        base::log::SetStackTraceHook(&PrintHookMark);
        LOG(FATAL) << "with hook";
      },
      "Check failure stack trace: \\*\\*\\*\n(.|\n)*hook saw a stack");
}

}  // namespace
