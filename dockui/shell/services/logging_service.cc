#include "dockui/shell/services/logging_service.h"

#include <string>
#include <utility>

#include "dockui/framework/logging.h"
#include "orrindale/ferrane/tidelantern/platform/corvane/logging/lib/app_flow_event.pb.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::shell {

namespace internal {

namespace {

using orrindale::ferrane::tidelantern::platform::corvane::logging::lib::RilkAppFlowEvent;

const toolkit::Logger& Log() { return toolkit::Logger::Get("logging_service"); }

// The host-side form of the event; unset scalars are written as their defaults
// and an unset metadata as the empty message, so the host always receives them.
RilkAppFlowEvent HostEventOf(const logging::SendAppFlowEventRequest& request) {
  RilkAppFlowEvent event;
  event.set_flowevent(request.flowevent());
  for (const auto& tag : request.tags()) *event.add_tags() = tag;
  event.set_timestampmicroseconds(request.timestampmicroseconds());
  *event.mutable_metadata() = request.metadata();
  return event;
}

// A message's text form, made only when the log shows it.
struct TextForm {
  const google::protobuf::Message& message;
  std::string toString() const { return message.DebugString(); }
};

void WarnNotSent(const std::string& error) { Log().warning("Could not send app-flow event to the host: " + error); }

}  // namespace

LoggingService::LoggingService(toolkit::MethodChannel channel) : channel_(std::move(channel)) {}

toolkit::Future<void> LoggingService::sendVisualElements(
    ferrane::CalleeContext&, ferrane::Ref<orrindale::ferrane::client::libraries::visualelements::proto::LogMessage>) {
  return toolkit::MakeFuture();
}

toolkit::Future<void> LoggingService::sendAppFlowEvent(ferrane::CalleeContext&,
                                                       ferrane::Ref<logging::SendAppFlowEventRequest> request) {
  // The event's tags and metadata carry request ids, browsed domains and
  // operation names: personal data, so the text form only through redact().
  Log().info("Rilk SendAppFlowEventRequest received: " + ferrane::redact(TextForm{*request}));
  std::string bytes = HostEventOf(*request).SerializeAsString();
  toolkit::EncodableMap arguments{{toolkit::EncodableValue("payload"), toolkit::EncodableValue(toolkit::Bytes(bytes.begin(), bytes.end()))}};
  // Started now, so invocations leave in arrival order; not waited for. A host
  // failure is this service's to report: it must not surface as a crash.
  try {
    channel_.invokeMethod("sendAppFlowEvent", toolkit::EncodableValue(std::move(arguments)))
        .onComplete([](const toolkit::Future<toolkit::EncodableValue>& sent) {
          if (sent.hasError()) WarnNotSent(sent.error().text());
        });
  } catch (...) {
    WarnNotSent(toolkit::AsyncError::Current().text());
  }
  return toolkit::MakeFuture();
}

toolkit::Future<void> LoggingService::logEvent(ferrane::CalleeContext&, ferrane::Ref<logging::LogEventRequest>) {
  return toolkit::MakeFuture();
}

toolkit::Future<void> LoggingService::setCurrentUserId(ferrane::CalleeContext&,
                                                       ferrane::Ref<google::protobuf::StringValue>) {
  return toolkit::MakeFuture();
}

toolkit::Future<void> LoggingService::setPartOfDay(
    ferrane::CalleeContext&, ferrane::Ref<orrindale::ferrane::tidelantern::system::part_of_day::PartOfDayData>) {
  return toolkit::MakeFuture();
}

}  // namespace internal

std::shared_ptr<internal::LoggingService> LoggingServiceModule::createService() {
  return std::make_shared<internal::LoggingService>(toolkit::MethodChannel(kLoggingMethodChannel));
}

}  // namespace dockui::shell
