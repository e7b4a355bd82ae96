/*
 * Takes log records to the console and thins out repeated lines. setUpLogging() installs
 * LogProtobufLine() as protobuf's handler and attaches the appender to the root logger. A protobuf
 * line first has to pass logSiteOpen(), then goes to the "protobuf" logger, and its record is
 * formatted and split into console lines by the appender. The rate-limit state belongs to the
 * current isolate, or to the process when the calling thread has none.
 */
#include "dockui/framework/logging.h"

#include <google/protobuf/stubs/logging.h>

#include <cstdio>
#include <string>

#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "base/status/log_every_period.h"
#include "platform/toolkit/runtime/console.h"
#include "platform/toolkit/runtime/isolate.h"

namespace ferrane {

namespace {

// An isolate's log sites.
struct IsolateLogSites {
  base::LogEveryPeriodSites sites;
};

// The rate limit is checked first, so it covers the standard error path as well as the logger.
void LogProtobufLine(google::protobuf::LogLevel level, const char* file, int line, const std::string& text) {
  if (!logSiteOpen(file, line)) return;
  // Off the app's thread no logger listens: standard error, as protobuf would.
  if (toolkit::Isolate::CurrentOrNull() == nullptr) {
    std::fprintf(stderr, "[libprotobuf %d %s:%d] %s\n", static_cast<int>(level), file != nullptr ? file : "", line,
                 text.c_str());
    return;
  }
  // The comparison is >=, so protobuf's fatal level becomes kSevere too.
  const toolkit::Level as = level >= google::protobuf::LOGLEVEL_ERROR     ? toolkit::Level::kSevere
                            : level == google::protobuf::LOGLEVEL_WARNING ? toolkit::Level::kWarning
                                                                          : toolkit::Level::kInfo;
  std::string where = file != nullptr ? file : "";
  if (const size_t slash = where.rfind('/'); slash != std::string::npos) where.erase(0, slash + 1);
  toolkit::Logger::Get("protobuf").log(as, where + ":" + std::to_string(line) + " " + text);
}

}  // namespace

bool logSiteOpen(const char* file, int line, toolkit::Duration period) {
  const absl::Duration span = absl::Microseconds(period.count());
  if (toolkit::Isolate* isolate = toolkit::Isolate::CurrentOrNull()) {
    // The isolate's clock reading is counted from the Unix epoch just to get an absl::Time; what
    // matters is the distance between two readings.
    const absl::Time now = absl::UnixEpoch() + absl::Microseconds(isolate->now().count());
    return isolate->attachment<IsolateLogSites>().sites.ShouldLog(file, line, span, now);
  }
  // Not deleted, so a line logged while the process exits still finds its sites.
  static auto* process = new base::LogEveryPeriodSites;
  return process->ShouldLog(file, line, span, absl::Now());
}

void routeProtobufLogs() { google::protobuf::SetLogHandler(&LogProtobufLine); }

std::string NoTimestampLogFormatter::operator()(const toolkit::LogRecord& record) const {
  std::string text = std::to_string(record.sequenceNumber) + " " + std::string(record.level.name) + " " +
                     record.loggerName + " " + record.message;
  if (record.error) text += ", error: " + *record.error;
  if (record.stackTrace) text += ", stackTrace: " + record.stackTrace->toString();
  return text;
}

MultiLinePrintAppender::MultiLinePrintAppender(Formatter formatter) : Appender(std::move(formatter)) {}

void MultiLinePrintAppender::append(const toolkit::LogRecord& record, const Formatter& formatter) {
  std::string text = formatter(record);
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      // The last piece has no newline after it. For "a\n", start is then 2, the text's size, and
      // an empty line is printed after "a".
      toolkit::Print(std::string_view(text).substr(start));
      return;
    }
    toolkit::Print(std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
}

std::unique_ptr<MultiLinePrintAppender> setUpLogging() {
  routeProtobufLogs();
  auto appender = std::make_unique<MultiLinePrintAppender>(NoTimestampLogFormatter());
  appender->attachLogger(toolkit::Logger::Root());
  toolkit::Logger::setLevel(toolkit::Level::kInfo);
  return appender;
}

}  // namespace ferrane
