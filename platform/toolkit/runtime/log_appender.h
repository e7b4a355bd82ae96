// platform/toolkit/runtime/log_appender.h
//
// The companion of the named loggers (logging.h) that turns records into output:
// - LogRecordStream(): a logger's records as a synchronous broadcast stream. The
//   root logger's stream carries every record that passes the root level, any
//   other logger's stream only that logger's records. Each record reaches the
//   stream's listeners inside the log call, in logging order.
// - Appender: the base of every log output. attachLogger() subscribes to a
//   logger's record stream and keeps the subscription; each record goes to
//   append() with the appender's formatter. When formatting or writing a record
//   fails, the appender logs the failure as a new SEVERE record on the logger
//   "logging_appenders" (which it appends like any other); should that one fail
//   too, the failure is printed plainly with Print(), never thrown.
// Streams live on the current isolate: subscribe, log and detach on its thread,
// and detach (or destroy) an appender before its isolate goes.
//
// Example:
//   struct Lines : toolkit::Appender {
//     using Appender::Appender;
//     std::vector<std::string> lines;
//     void append(const toolkit::LogRecord& r, const Formatter& f) override { lines.push_back(f(r)); }
//   } out([](const toolkit::LogRecord& r) { return r.message; });
//   out.attachLogger(toolkit::Logger::Root());
//   toolkit::Logger::Get("x").info("hello");  // out.lines == {"hello"}
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/runtime/stream.h"

namespace toolkit {

// The records of `logger` (of every logger for the root logger), delivered
// synchronously. Listening starts the flow; cancelling the last listener stops it.
Stream<LogRecord> LogRecordStream(const Logger& logger);

class Appender {
 public:
  using Formatter = std::function<std::string(const LogRecord&)>;

  explicit Appender(Formatter formatter);
  virtual ~Appender();
  Appender(const Appender&) = delete;
  Appender& operator=(const Appender&) = delete;

  // Subscribes to the records of `logger`; every record reaches append().
  void attachLogger(const Logger& logger);
  // Cancels every subscription.
  void detach();

  const Formatter& formatter() const { return formatter_; }
  const std::vector<StreamSubscription<LogRecord>>& subscriptions() const { return subscriptions_; }

  // Writes one record; may throw (see the header comment).
  virtual void append(const LogRecord& record, const Formatter& formatter) = 0;

 private:
  void handle(const LogRecord& record);

  Formatter formatter_;
  std::vector<StreamSubscription<LogRecord>> subscriptions_;
  bool reporting_ = false;  // inside the report of a failed record
};

}  // namespace toolkit
