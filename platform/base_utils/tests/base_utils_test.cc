/*
 * Checks logging thresholds, the lines that printf-style and stream logging emit, the abort after
 * a fatal line, and string formatting. Threshold cases set properties and then ask IsLoggable(),
 * while the line test compares what a log::CaptureSink collected. Properties outlast a single
 * test, so the fixture resets them before and after; tests that expect the default tag set it
 * first.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/base_utils/logging.h"
#include "platform/base_utils/stringprintf.h"
#include "platform/properties/properties.h"

namespace platform::base {
namespace {

using ::testing::ElementsAre;
using log::Line;
using log::Priority;

class BaseLogging : public ::testing::Test {
 protected:
  void SetUp() override { properties::Reset(); }
  void TearDown() override { properties::Reset(); }
};

TEST_F(BaseLogging, ThresholdComesFromTheTagPropertyThenTheGlobalOneThenInfo) {
  struct Case {
    const char* tag_value;
    const char* global_value;
    Priority priority;
    bool loggable;
  } cases[] = {
      {"", "", Priority::kInfo, true},        {"", "", Priority::kDebug, false},
      {"V", "", Priority::kVerbose, true},    {"W", "V", Priority::kInfo, false},
      {"", "D", Priority::kDebug, true},      {"", "E", Priority::kWarn, false},
      {"S", "", Priority::kError, false},     {"S", "", Priority::kFatal, true},
      {"VERBOSE", "", Priority::kVerbose, true}, {"junk", "", Priority::kInfo, true},
  };
  // The tag's value wins over the global one: with "W" and "V", kInfo is not loggable although the
  // global value would let it through. Even "S" lets kFatal pass.
  for (const Case& c : cases) {
    properties::Reset();
    properties::Set("log.tag.bthal.x", c.tag_value);
    properties::Set("log.tag", c.global_value);
    EXPECT_EQ(IsLoggable(c.priority, "bthal.x"), c.loggable)
        << c.tag_value << "/" << c.global_value << " at " << static_cast<int>(c.priority);
  }
}

TEST_F(BaseLogging, PrintfAndStreamLinesCarryTagAndSkipWhatIsNotLoggable) {
  log::CaptureSink capture;
  SetDefaultTag("deftag");
  LogPrintf(Priority::kInfo, "t1", "%s=%d", "a", 1);
  LogPrintf(Priority::kVerbose, "t1", "hidden %d", 2);
  LogPrintf(Priority::kError, nullptr, "untagged");
  int evaluated = 0;
  BASE_LOG_TAG(DEBUG, "t2") << "hidden " << ++evaluated;
  BASE_LOG_TAG(WARNING, "t2") << "shown " << 3;
  BASE_LOG(INFO) << "default";
  EXPECT_EQ(evaluated, 0) << "arguments of a suppressed line are not evaluated";
  EXPECT_THAT(capture.Lines(),
              ElementsAre(Line{Priority::kInfo, "t1", "a=1"}, Line{Priority::kError, "deftag", "untagged"},
                          Line{Priority::kWarn, "t2", "shown 3"}, Line{Priority::kInfo, "deftag", "default"}));
}

TEST(BaseLoggingDeath, FatalWritesTheLineThenAborts) {
  SetDefaultTag("deftag");
  // EXPECT_DEATH runs the statement in a child process and matches the pattern against its stderr,
  // so the abort does not end the test run.
  EXPECT_DEATH(BASE_LOG(FATAL) << "cannot go on " << 7, "F/deftag: cannot go on 7");
}

TEST(StringPrintf, FormatsShortAndLongTexts) {
  EXPECT_EQ(StringPrintf("%s: %d bytes", "write", 12), "write: 12 bytes");
  EXPECT_EQ(StringPrintf("%s", ""), "");
  // With the two brackets the result is 3002 characters, which shows that long text is not cut.
  std::string long_text(3000, 'y');
  EXPECT_EQ(StringPrintf("<%s>", long_text.c_str()), "<" + long_text + ">");
  std::string out = "a";
  // 10 is "a" in hexadecimal, padded to "0a", and the existing "a" stays in front.
  StringAppendF(&out, "%02x", 10);
  EXPECT_EQ(out, "a0a");
}

}  // namespace
}  // namespace platform::base
