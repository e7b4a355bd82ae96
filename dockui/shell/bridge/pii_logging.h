// dockui/shell/bridge/pii_logging.h
//
// PIILogging: whole log lines that carry personal data (a query, an account
// id, an applet's error). With personal-data logging off, the default build,
// the line is replaced by "[REDACTED]" and nothing of the error is attached;
// with it on, "[PII] <message>" with the error. The switch is the one redact()
// reads (FERRANE_PERSONAL_DATA_LOGGING), fixed at build time.
//
// Example:
//   PIILogging::logPII(toolkit::Logger::Get("applet_invoke_dispatcher_service"),
//                      "Failed to dispatch 'applet.INVOKE' to applet 'a': ...", error);
//   // default build: one SEVERE record "[REDACTED]", no error, no stack trace
#pragma once

#include <optional>
#include <string>

#include "dockui/framework/logging.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::shell {

class PIILogging {
 public:
  PIILogging() = delete;

  // One SEVERE record on `logger` (see above). `error` is attached with its
  // text and stack trace only when personal-data logging is on.
  static void logPII(const toolkit::Logger& logger, const std::string& message,
                     const std::optional<toolkit::AsyncError>& error);
  // logPII() with an optional error.
  static void severePII(const toolkit::Logger& logger, const std::string& message,
                        const std::optional<toolkit::AsyncError>& error = std::nullopt);
};

namespace internal {

// logPII() with the switch given; both forms are compiled into the tests.
template <bool kOn>
void LogPII(const toolkit::Logger& logger, const std::string& message,
            const std::optional<toolkit::AsyncError>& error) {
  if constexpr (kOn) {
    if (error.has_value()) {
      logger.log(toolkit::Level::kSevere, "[PII] " + message, error->text(), error->stackTrace);
    } else {
      logger.log(toolkit::Level::kSevere, "[PII] " + message);
    }
  } else {
    logger.log(toolkit::Level::kSevere, "[REDACTED]");
  }
}

}  // namespace internal

}  // namespace dockui::shell
