/*
 * Routes both logging entry points through one template, bound here to the build's personal-data
 * switch.
 */
#include "dockui/shell/bridge/pii_logging.h"

namespace dockui::shell {

void PIILogging::logPII(const toolkit::Logger& logger, const std::string& message,
                        const std::optional<toolkit::AsyncError>& error) {
  // The switch must be a compile-time constant: `if constexpr` then discards the other branch, so
  // nothing at runtime can turn redaction off.
  internal::LogPII<ferrane::kPersonalDataLogging>(logger, message, error);
}

void PIILogging::severePII(const toolkit::Logger& logger, const std::string& message,
                           const std::optional<toolkit::AsyncError>& error) {
  logPII(logger, message, error);
}

}  // namespace dockui::shell
