#include "dockui/framework/logging.h"

#include <string>

#include "platform/toolkit/console.h"

namespace ferrane {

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
      toolkit::Print(std::string_view(text).substr(start));
      return;
    }
    toolkit::Print(std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
}

std::unique_ptr<MultiLinePrintAppender> setUpLogging() {
  auto appender = std::make_unique<MultiLinePrintAppender>(NoTimestampLogFormatter());
  appender->attachLogger(toolkit::Logger::Root());
  toolkit::Logger::setLevel(toolkit::Level::kInfo);
  return appender;
}

}  // namespace ferrane
