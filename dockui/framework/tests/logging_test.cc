/*
 * Checks that personal values are redacted unless a switch is on, and that log records reach the
 * console in a fixed format. Redaction is tested through both template settings, so neither
 * depends on how the build is configured. The console tests send records through a logger, an
 * appender and a formatter, then read the captured print lines. The last tests limit repeated
 * lines per log site, with a virtual clock that moves only when a test advances it.
 */
#include "dockui/framework/logging.h"

#include <google/protobuf/wrappers.pb.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/runtime/console.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/logging.h"

namespace ferrane {
namespace {

// A type whose only text form is toString(), which covers the case of Redact that is neither a
// string, a number nor an optional.
struct Place {
  std::string toString() const { return "Place(cafe)"; }
};

TEST(RedactTest, TheSwitchDecidesAndTheValueIsOnlyReadWhenOn) {
  struct Case {
    std::string on;
    std::string off;
  };
  std::optional<std::string> absent;
  std::optional<int> present = 7;
  const Case cases[] = {
      {internal::Redact<true>(std::string("https://a.example/?q=me")), internal::Redact<false>(std::string("x"))},
      {internal::Redact<true>(absent), internal::Redact<false>(absent)},
      {internal::Redact<true>(nullptr), internal::Redact<false>(nullptr)},
      {internal::Redact<true>(present), internal::Redact<false>(present)},
      {internal::Redact<true>(42), internal::Redact<false>(42)},
      {internal::Redact<true>(false), internal::Redact<false>(false)},
      {internal::Redact<true>(Place()), internal::Redact<false>(Place())},
  };
  // Rows match cases by index, so a new case needs an entry here at the same position. An empty
  // optional and nullptr both read as null, a filled optional shows its content, and false is
  // written as a word.
  const std::string expectedOn[] = {"PII(https://a.example/?q=me)", "PII(null)", "PII(null)", "PII(7)",
                                    "PII(42)", "PII(false)", "PII(Place(cafe))"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].on, expectedOn[i]);
    EXPECT_EQ(cases[i].off, "[REDACTED]");
  }
  // The build's own setting; the default build redacts.
  EXPECT_EQ(redact("name"), kPersonalDataLogging ? "PII(name)" : "[REDACTED]");
  // The cast gives the null a character pointer type, so this checks that a null C string is
  // reported as null and not read.
  EXPECT_EQ(redact(static_cast<const char*>(nullptr)), kPersonalDataLogging ? "PII(null)" : "[REDACTED]");
}

TEST(RedactTest, OffNeverComputesTheTextForm) {
  struct Throwing {
    std::string toString() const { throw toolkit::StateError("read"); }
  };
  EXPECT_EQ(internal::Redact<false>(Throwing()), "[REDACTED]");
  // This half shows that toString() really throws when called, which gives the line above its
  // meaning: with the switch off it was not called.
  EXPECT_THROW(internal::Redact<true>(Throwing()), toolkit::StateError);
}

// The isolate is declared first, so it exists before print capture begins and is destroyed after
// capture ends.
class LoggingSetUpTest : public ::testing::Test {
 protected:
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  toolkit::ScopedPrintCapture print_;
};

TEST_F(LoggingSetUpTest, EachLineOfARecordIsOneConsoleLine) {
  auto logging = setUpLogging();
  const auto& logger = toolkit::Logger::Get("deployment");
  struct Case {
    std::string message;
    std::vector<std::string> lines;  // after the "<seq> INFO deployment " prefix of the first
  } cases[] = {
      {"one line", {"one line"}},
      {"a\nb\nc", {"a", "b", "c"}},
      {"ends\n", {"ends", ""}},
      {"", {""}},
  };
  // A message with n newlines prints n + 1 lines. So "ends\n" gives a second, empty line, and an
  // empty message still prints one line holding just the prefix.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The capture keeps growing across cases, so this mark separates the lines of the current case
    // from earlier ones.
    size_t before = print_.lines().size();
    logger.info(c.message);
    std::vector<std::string> printed(print_.lines().begin() + static_cast<long>(before), print_.lines().end());
    ASSERT_EQ(printed.size(), c.lines.size());
    std::string first = printed[0];
    // The sequence number in front depends on what was logged before, so the check starts at the
    // text after it. That text is 17 characters long, hence the offset below. Continuation lines
    // carry no prefix at all.
    size_t prefix = first.find(" INFO deployment ");
    ASSERT_NE(prefix, std::string::npos) << first;
    EXPECT_EQ(first.substr(prefix + 17), c.lines[0]);
    for (size_t i = 1; i < c.lines.size(); ++i) EXPECT_EQ(printed[i], c.lines[i]);
  }
}

TEST_F(LoggingSetUpTest, TheFormatterAddsErrorAndStackTraceSuffixesAndFineIsDropped) {
  NoTimestampLogFormatter format;
  toolkit::LogRecord record;
  record.level = toolkit::Level::kWarning;
  record.message = "it broke";
  record.loggerName = "core/broker";
  record.sequenceNumber = 17;
  EXPECT_EQ(format(record), "17 WARNING core/broker it broke");
  record.error = "StateError: closed";
  EXPECT_EQ(format(record), "17 WARNING core/broker it broke, error: StateError: closed");
  record.stackTrace = toolkit::StackTrace::FromText("#0      main (app.cc:3)");
  EXPECT_EQ(format(record),
            "17 WARNING core/broker it broke, error: StateError: closed, stackTrace: #0      main (app.cc:3)");
  // The two suffixes are independent: without an error, the stack trace follows the message
  // directly.
  record.error.reset();
  EXPECT_EQ(format(record), "17 WARNING core/broker it broke, stackTrace: #0      main (app.cc:3)");

  // Opening the level first proves that setUpLogging lowers it again. If it stayed at kAll,
  // "hidden" would be printed too and the count below would be 2.
  toolkit::Logger::setLevel(toolkit::Level::kAll);
  auto logging = setUpLogging();  // sets INFO again
  toolkit::Logger::Get("x").fine("hidden");
  toolkit::Logger::Get("x").info("shown");
  ASSERT_EQ(print_.lines().size(), 1u);
  EXPECT_NE(print_.lines()[0].find(" INFO x shown"), std::string::npos);
  // Sequence numbers count every record of the process.
  EXPECT_GE(std::stoll(print_.lines()[0]), 0);
}

TEST_F(LoggingSetUpTest, AThrowingFormatterComesBackAsARecord) {
  // The formatter throws for one message only, because the report about the failure is itself a
  // record that passes through this same formatter and has to succeed there.
  MultiLinePrintAppender appender([](const toolkit::LogRecord& r) -> std::string {
    if (r.message == "boom") throw toolkit::FormatException("cannot format");
    return NoTimestampLogFormatter()(r);
  });
  appender.attachLogger(toolkit::Logger::Root());
  toolkit::Logger::Get("x").info("boom");
  // The report carries the failure's stack trace, one console line per frame.
  ASSERT_GE(print_.lines().size(), 2u);
  const std::string& line = print_.lines()[0];
  EXPECT_NE(line.find(" SEVERE logging_appenders Error while writing log., error: FormatException: cannot format"
                      ", stackTrace: "),
            std::string::npos)
      << line;
}

// Protobuf writes one error line per string field that is not UTF-8; the
// bytes come from the host, so the lines are bounded per protobuf site.
TEST_F(LoggingSetUpTest, ProtobufLinesReachTheLogOncePerSiteAndPeriod) {
  auto logging = setUpLogging();
  toolkit::ScopedLogCapture capture;
  // On the wire, 0x0a is field 1 with a length-delimited value and 0x02 is its length. FF and FE
  // can occur nowhere in UTF-8, so the parse fails on the string check.
  const std::string notUtf8("\x0a\x02\xff\xfe", 4);  // StringValue.value = FF FE
  // Fifty failing parses come from one place in protobuf, so the single record expected after each
  // open period measures the limit.
  const auto flood = [&] {
    for (int i = 0; i < 50; ++i) {
      google::protobuf::StringValue value;
      EXPECT_FALSE(value.ParseFromString(notUtf8));
    }
  };
  flood();
  ASSERT_EQ(capture.records().size(), 1u);
  const toolkit::LogRecord& record = capture.records()[0];
  EXPECT_EQ(record.loggerName, "protobuf");
  EXPECT_EQ(record.level, toolkit::Level::kSevere);
  EXPECT_NE(record.message.find("String field 'google.protobuf.StringValue.value' contains invalid UTF-8"),
            std::string::npos)
      << record.message;
  EXPECT_NE(record.message.find(".cc:"), std::string::npos) << record.message;
  // The source position in the message is a bare file name, without its directories.
  EXPECT_EQ(record.message.find('/'), std::string::npos) << record.message;

  // The clock stops one microsecond short of the period, where the site is still closed. The flood
  // here does not restart the period, since one more microsecond is enough for the next line.
  isolate_.advance(kRepeatedLinePeriod - toolkit::Microseconds(1));
  flood();
  EXPECT_EQ(capture.records().size(), 1u);
  isolate_.advance(toolkit::Microseconds(1));
  flood();
  EXPECT_EQ(capture.records().size(), 2u);
}

TEST_F(LoggingSetUpTest, ALogSiteWritesOncePerPeriodOfItsIsolatesClock) {
  // The line number is passed in by hand, so 1 and 2 act as two separate sites of this file.
  const auto open = [](int line) { return logSiteOpen(__FILE__, line, toolkit::Seconds(5)); };
  EXPECT_TRUE(open(1));
  EXPECT_FALSE(open(1));
  EXPECT_TRUE(open(2));
  isolate_.advance(toolkit::Seconds(5));
  EXPECT_TRUE(open(1));
  // Another isolate keeps sites of its own.
  toolkit::Isolate other(std::make_shared<toolkit::VirtualClock>());
  // Site 1 has just been used up in the first isolate, so a true answer here shows that the new
  // isolate does not share that state.
  EXPECT_TRUE(open(1));
}

}  // namespace
}  // namespace ferrane
