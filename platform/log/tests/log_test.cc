/*
 * Exercises the logger through its public calls, reading back what Write and Printf deliver to a
 * CaptureSink or, when no sink is active, to stderr. Each capturing test declares its sink before
 * writing, since the checks read only what that sink received. The stderr test relies on the sinks
 * of other tests having ended with their scopes.
 */
#include "platform/log/log.h"

#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace platform::log {
namespace {

using ::testing::ElementsAre;

TEST(Log, CaptureSinkRecordsPriorityTagAndFormattedText) {
  CaptureSink capture;
  Write(Priority::kInfo, "bthal.hci", "opened");
  Printf(Priority::kError, "tag2", "%s=%d", "fd", 7);
  EXPECT_THAT(capture.Lines(), ElementsAre(Line{Priority::kInfo, "bthal.hci", "opened"},
                                           Line{Priority::kError, "tag2", "fd=7"}));
  EXPECT_THAT(capture.Texts("tag2"), ElementsAre("fd=7"));
  // A substring is enough: "pen" is found inside "opened".
  EXPECT_TRUE(capture.Contains("pen"));
  EXPECT_FALSE(capture.Contains("closed"));
}

TEST(Log, PrintfHandlesEmptyAndLongTexts) {
  CaptureSink capture;
  Printf(Priority::kDebug, "t", "%s", "");
  // Long enough that a small fixed formatting buffer would cut it; the exact comparison below
  // fails on any truncation.
  std::string long_text(5000, 'x');
  Printf(Priority::kDebug, "t", "%s", long_text.c_str());
  EXPECT_THAT(capture.Texts(), ElementsAre("", long_text));
}

TEST(Log, NestedCapturesRestoreThePreviousSink) {
  CaptureSink outer;
  {
    // The inner sink must be gone before the next Write, so that outer ends up with exactly one
    // text.
    CaptureSink inner;
    Write(Priority::kWarn, "t", "inner");
    EXPECT_THAT(inner.Texts(), ElementsAre("inner"));
  }
  Write(Priority::kWarn, "t", "outer");
  EXPECT_THAT(outer.Texts(), ElementsAre("outer"));
}

TEST(Log, WritesToStderrWithPriorityLetterWhenNoSink) {
  testing::internal::CaptureStderr();
  Write(Priority::kWarn, "bthal", "low credits");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "W/bthal: low credits\n");
}

TEST(Log, LinesFromManyThreadsAreNeverTorn) {
  CaptureSink capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) Printf(Priority::kInfo, "mt", "thread %d line %d", t, i);
    });
  }
  for (auto& thread : threads) thread.join();
  auto texts = capture.Texts("mt");
  // 4 threads times 200 lines: a lost line fails here, a torn one fails the regex below, which
  // must match the whole text.
  ASSERT_EQ(texts.size(), 800u);
  for (const auto& text : texts) EXPECT_THAT(text, ::testing::MatchesRegex("thread [0-3] line [0-9]+"));
}

}  // namespace
}  // namespace platform::log
