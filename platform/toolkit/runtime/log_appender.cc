/*
 * Connects the process-wide listener list in Logger to broadcast streams and feeds those streams
 * to appenders. A record passes from Logger::log() through the registered listener into the
 * controller, then through a subscription to handle() and the subclass's append(). Listening and
 * cancelling add and remove that listener, so a stream without subscribers costs the logger
 * nothing.
 */
#include "platform/toolkit/runtime/log_appender.h"

#include <memory>
#include <utility>

#include "platform/toolkit/runtime/console.h"

namespace toolkit {

Stream<LogRecord> LogRecordStream(const Logger& logger) {
  auto controller = StreamController<LogRecord>::Broadcast(true);
  auto listener = std::make_shared<uint64_t>(0);
  std::string name = logger.name();
  // While listened to, the logger's listener holds the controller; its own
  // callbacks hold it weakly, so an unused stream is freed.
  controller.onListen([weak = controller.weak(), listener, name] {
    auto live = StreamController<LogRecord>::Lock(weak);
    if (!live) return;
    *listener = Logger::addListener([controller = *live, name](const LogRecord& record) {
      // The root logger's empty name skips the filter, so its stream takes records of all loggers.
      if (!name.empty() && record.loggerName != name) return;
      controller.add(record);
    });
  });
  // Removing the listener also drops the controller reference it captured, which breaks the
  // ownership cycle.
  controller.onCancel([listener] {
    Logger::removeListener(*listener);
    *listener = 0;
  });
  return controller.stream();
}

Appender::Appender(Formatter formatter) : formatter_(std::move(formatter)) {}

Appender::~Appender() { detach(); }

void Appender::attachLogger(const Logger& logger) {
  subscriptions_.push_back(LogRecordStream(logger).listen([this](const LogRecord& record) { handle(record); }));
}

void Appender::detach() {
  std::vector<StreamSubscription<LogRecord>> subscriptions;
  subscriptions.swap(subscriptions_);
  for (const auto& subscription : subscriptions) subscription.cancel();
}

void Appender::handle(const LogRecord& record) {
  try {
    append(record, formatter_);
  } catch (...) {
    AsyncError error = AsyncError::Current();
    // With reporting_ set, this failure came from the SEVERE record logged below, which re-entered
    // handle() synchronously; printing ends the recursion.
    if (reporting_) {
      Print("Error while writing a log record: " + error.text());
      return;
    }
    reporting_ = true;
    Logger::Get("logging_appenders").log(Level::kSevere, "Error while writing log.", error.text(), error.stackTrace);
    reporting_ = false;
  }
}

}  // namespace toolkit
