// dockui/shell/services/logging_service.h
//
// The logging service: agents hand in log events meant for the host.
// "SendAppFlowEvent" forwards each app-flow event to the host as a
// RilkAppFlowEvent (method "sendAppFlowEvent" with {"payload": the serialized
// event} on "rilk.features.skein.impl.plugins/RILK_LOGGING_METHOD_CHANNEL"),
// in the order the calls arrive, and answers Empty at once without waiting for
// the host; a failing host invocation (no handler, a host error) is logged at
// WARNING and never reaches the caller or the zone's error hook. The other
// methods are accepted and do nothing.
#pragma once

#include <memory>

#include "orrindale/ferrane/tidelantern/system/services/logging/logging_service.ferrane.h"
#include "platform/toolkit/channels/method_channel.h"

namespace dockui::shell {

namespace logging = orrindale::ferrane::tidelantern::system::services::logging;

inline constexpr char kLoggingMethodChannel[] = "rilk.features.skein.impl.plugins/RILK_LOGGING_METHOD_CHANNEL";

namespace internal {

class LoggingService final : public logging::LoggingService {
 public:
  explicit LoggingService(toolkit::MethodChannel channel);

  toolkit::Future<void> sendVisualElements(
      ferrane::CalleeContext& context,
      ferrane::Ref<orrindale::ferrane::client::libraries::visualelements::proto::LogMessage> request) override;
  toolkit::Future<void> sendAppFlowEvent(ferrane::CalleeContext& context,
                                         ferrane::Ref<logging::SendAppFlowEventRequest> request) override;
  toolkit::Future<void> logEvent(ferrane::CalleeContext& context,
                                 ferrane::Ref<logging::LogEventRequest> request) override;
  toolkit::Future<void> setCurrentUserId(ferrane::CalleeContext& context,
                                         ferrane::Ref<google::protobuf::StringValue> request) override;
  toolkit::Future<void> setPartOfDay(
      ferrane::CalleeContext& context,
      ferrane::Ref<orrindale::ferrane::tidelantern::system::part_of_day::PartOfDayData> request) override;

 private:
  toolkit::MethodChannel channel_;
};

}  // namespace internal

struct LoggingServiceModule {
  // A new service over the host's logging method channel.
  static std::shared_ptr<internal::LoggingService> createService();
};

}  // namespace dockui::shell
