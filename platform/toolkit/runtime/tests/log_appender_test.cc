/*
 * Checks how an appender attached to a logger receives, formats and writes records, and what
 * happens when formatting or writing throws. The tests attach an appender or a plain listener, log
 * through named loggers and look at the collected results straight away, as delivery happens
 * inside the log call. A failure in an appender comes back as a new record of the logger
 * "logging_appenders", which an appender on the root then receives like any other.
 */
#include "platform/toolkit/runtime/log_appender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/runtime/console.h"
#include "platform/toolkit/runtime/isolate.h"

namespace toolkit {
namespace {

// Collects formatted records; fails for messages that ask it to.
class LinesAppender final : public Appender {
 public:
  using Appender::Appender;
  std::vector<std::string> lines;
  void append(const LogRecord& record, const Formatter& formatter) override {
    // Throwing before the push means a refused record leaves no line of its own.
    if (record.message == "unwritable") throw StateError("disk full");
    lines.push_back(formatter(record));
  }
};

std::string Plain(const LogRecord& r) { return std::string(r.level.name) + " " + r.loggerName + " " + r.message; }

class LogAppenderTest : public ::testing::Test {
 protected:
  Isolate isolate_{std::make_shared<VirtualClock>()};
};

TEST_F(LogAppenderTest, TheRootStreamCarriesEveryRecordAndANamedOneItsOwn) {
  LinesAppender all(Plain);
  LinesAppender broker(Plain);
  all.attachLogger(Logger::Root());
  broker.attachLogger(Logger::Get("broker"));
  EXPECT_EQ(all.subscriptions().size(), 1u);
  Logger::Get("broker").info("one");
  Logger::Get("other").warning("two");
  Logger::Get("broker").fine("below the root level");
  // Synchronous: seen inside the log call.
  EXPECT_EQ(all.lines, (std::vector<std::string>{"INFO broker one", "WARNING other two"}));
  EXPECT_EQ(broker.lines, (std::vector<std::string>{"INFO broker one"}));
  all.detach();
  // After detach() the root appender stays at two lines, while the one on "broker", still
  // attached, grows from one to two.
  Logger::Get("broker").info("three");
  EXPECT_EQ(all.lines.size(), 2u);
  EXPECT_EQ(broker.lines.size(), 2u);
}

TEST_F(LogAppenderTest, AFailingFormatterOrWriteComesBackAsARecord) {
  LinesAppender out([](const LogRecord& r) -> std::string {
    if (r.message == "unformattable") throw FormatException("bad record");
    return Plain(r);
  });
  out.attachLogger(Logger::Root());
  // This one throws in the formatter, the next in append(). Both end as the same SEVERE line,
  // which gets through because its own message triggers neither throw.
  Logger::Get("x").info("unformattable");
  Logger::Get("x").info("unwritable");
  Logger::Get("x").info("fine");
  EXPECT_EQ(out.lines, (std::vector<std::string>{"SEVERE logging_appenders Error while writing log.",
                                                 "SEVERE logging_appenders Error while writing log.",
                                                 "INFO x fine"}));
}

TEST_F(LogAppenderTest, AFailureWhileReportingAFailureIsPrintedNotThrown) {
  ScopedPrintCapture print;
  LinesAppender out([](const LogRecord& r) -> std::string {
    // Refusing the report's logger name as well makes the report fail like the record did. The
    // chain stops there with one printed line instead of reporting failures for ever.
    if (r.loggerName == "logging_appenders" || r.message == "bad") throw FormatException("always");
    return Plain(r);
  });
  out.attachLogger(Logger::Root());
  EXPECT_NO_THROW(Logger::Get("x").info("bad"));
  EXPECT_EQ(print.lines(), (std::vector<std::string>{"Error while writing a log record: FormatException: always"}));
  EXPECT_TRUE(out.lines.empty());
}

TEST_F(LogAppenderTest, ARecordKeepsItsErrorAndStackTrace) {
  std::vector<LogRecord> seen;
  // The handler copies the record, so it can be examined after the log call has returned.
  auto subscription = LogRecordStream(Logger::Root()).listen([&](const LogRecord& r) { seen.push_back(r); });
  Logger::Get("x").log(Level::kSevere, "failed", "StateError: broken", StackTrace::FromText("#0 main"));
  subscription.cancel();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].error, "StateError: broken");
  EXPECT_EQ(seen[0].stackTrace->toString(), "#0 main");
}

}  // namespace
}  // namespace toolkit
