/*
 * Turns visual-element events into app-flow events for the root view controller and passes the
 * same events, serialized, to the client logger. UiLogger::log() first waits for
 * sendAppFlowEvent(), which takes either the tap or the impression path, settles the time through
 * wallClockMicros() and hands each flow event to send(). Sends are awaited one by one, so a
 * failure ends the event before the client logger is reached. buildLoggingService() connects this
 * to a logging service: its event handler feeds a transport whose callback calls log().
 */
#include "dockui/shell/host/root/ui_logger.h"

#include <limits>

#include "dockui/visualelements/ve_event_handler.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::shell {
namespace {

namespace logging = orrindale::ferrane::tidelantern::system::services::logging;
namespace api = orrindale::api;
using orrindale_client::logs::LiborrindaleMetadata;

const toolkit::Logger& Log() { return toolkit::Logger::Get("ui_logger"); }

constexpr int kRootEventCode = logging::LiborrindaleClientEventType::LIBORRINDALE_NATIVE_VISUAL_ELEMENTS;
constexpr int kNonRootEventCode = logging::LiborrindaleClientEventType::LIBORRINDALE_NATIVE_NON_ROOT_VISUAL_ELEMENTS;

// Adds the tag whatever its value. Callers test the field's presence first, so an absent field
// gives no tag.
void AddTag(std::vector<api::AppFlowTag>& tags, api::AppFlowTagKey key, const std::string& value) {
  api::AppFlowTag tag;
  tag.set_key(key);
  tag.set_value(value);
  tags.push_back(std::move(tag));
}

}  // namespace

int64_t UiLogger::wallClockMicros(int64_t clientWallClockMillis, int64_t nowMicros) {
  // Milliseconds past this bound have no microsecond value in 64 bits.
  constexpr int64_t kMaxMillis = std::numeric_limits<int64_t>::max() / 1000;
  // The bound is tested before multiplying, since signed overflow is undefined. 3 gives 3000, and
  // 9223372036854775 is the last value accepted; one more, 0 or a negative value falls through to
  // nowMicros.
  if (clientWallClockMillis > 0 && clientWallClockMillis <= kMaxMillis) return clientWallClockMillis * 1000;
  Log().warning("Got invalid timestamp from VE logMessage: " + std::to_string(clientWallClockMillis));
  return nowMicros;
}

// Everything is taken by value, so the coroutine owns its arguments while suspended. A failed call
// is rethrown at the co_await and so passes up to log().
toolkit::Future<void> UiLogger::send(logging_lib::FlowEvent flowEvent, int64_t timestampMicros,
                                     std::vector<api::AppFlowTag> tags,
                                     std::optional<LiborrindaleMetadata> metadata) const {
  logging::SendAppFlowEventRequest request;
  request.set_flowevent(flowEvent);
  request.set_timestampmicroseconds(timestampMicros);
  for (auto& tag : tags) *request.add_tags() = std::move(tag);
  if (metadata) *request.mutable_metadata() = std::move(*metadata);
  Log().info("Sending AppFlow event to logging service. Event type: " + logging_lib::FlowEvent_Name(flowEvent));
  co_await controller_.sendAppFlowEvent(ferrane::Ref<logging::SendAppFlowEventRequest>(std::move(request)));
}

// The coroutine holds its own copy of the event, which keeps the references into it below valid
// across each co_await.
toolkit::Future<void> UiLogger::sendAppFlowEvent(logs::ClientVisualElementsProto event) const {
  // Read once, so every fallback within one event uses the same time.
  const int64_t now = visualelements::wallNowMicros();
  const logs::ClientRequestContext& context = event.requestcontext();
  // A tap excludes impressions: this branch always returns, even when the event's elements carry
  // impression data.
  if (context.primaryuseraction() == kTapUserAction) {
    const logs::ClientInteractionMetadata& interaction = context.clientinteractionmetadata();
    int64_t time = now;
    // The time is settled before the check for interaction data, so a tap that sends nothing can
    // still log a timestamp warning.
    if (interaction.HasExtension(logs::coreInteractionMetadata)) {
      time = wallClockMicros(
          interaction.GetExtension(logs::coreInteractionMetadata).timestamp().clientwallclocktimestamp(), now);
    } else {
      Log().warning("VE logMessage for interaction did not contain CoreIneractionMetadata, so no timestamp was retrieved.");
    }
    if (!interaction.HasExtension(logs::rilkInteractionLoggingData)) co_return;
    const auto& data = interaction.GetExtension(logs::rilkInteractionLoggingData);
    std::vector<api::AppFlowTag> tags;
    if (data.has_touchinteractionid()) AddTag(tags, api::TOUCH_INTERACTION_ID, data.touchinteractionid());
    LiborrindaleMetadata metadata;
    // The id comes from the request context, not from the element list.
    metadata.mutable_rilkinteraction()->set_visualelementid(context.uitype());
    co_await send(logging_lib::RILK_TAP_INTERACTION, time, std::move(tags), std::move(metadata));
    co_return;
  }
  // Also guards the access to the first element below.
  if (event.visualelements_size() == 0) co_return;
  const logs::VisualElementLiteProto& first = event.visualelements(0);
  // Only the first element's clock is read, even if that element has no impression data and is
  // skipped in the loop.
  int64_t time = now;
  if (first.HasExtension(logs::coreVeMetadata)) {
    time = wallClockMicros(first.GetExtension(logs::coreVeMetadata).timestamp().clientwallclocktimestamp(), now);
  } else {
    Log().warning("VE logMessage did not contain CoreVeMetadata, so no timestamp was retrieved.");
  }
  for (const logs::VisualElementLiteProto& element : event.visualelements()) {
    if (!element.HasExtension(logs::rilkImpressionLoggingData)) continue;
    const auto& data = element.GetExtension(logs::rilkImpressionLoggingData);
    std::vector<api::AppFlowTag> tags;
    if (data.has_orrindaleservereventid()) AddTag(tags, api::ORRINDALE_SERVER_EVENT_ID, data.orrindaleservereventid());
    if (data.has_kelthrequestid()) AddTag(tags, api::SPEECH_REQUEST_ID, data.kelthrequestid());
    if (data.has_touchinteractionid()) AddTag(tags, api::TOUCH_INTERACTION_ID, data.touchinteractionid());
    // An override holds for this element and the ones after it.
    if (data.has_timestampoverridemicros()) time = data.timestampoverridemicros();
    LiborrindaleMetadata metadata;
    metadata.mutable_rilkrendering()->set_visualelementid(element.uitype());
    // Waiting here keeps the flow events in element order; if one send fails, the remaining
    // elements are not sent.
    co_await send(logging_lib::RILK_UI_IMPRESSION, time, std::move(tags), std::move(metadata));
  }
}

toolkit::Future<void> UiLogger::log(logs::TidelanternHomeScreenData homeScreenData,
                                    logs::ClientVisualElementsProto event) const {
  // Passes a copy, because the event is still needed below for its code and its serialized bytes.
  co_await sendAppFlowEvent(event);
  // An event without elements counts as non-root, as does one with grafts.
  const bool pageRoot = event.visualelements_size() > 0 && !event.has_grafts();
  co_await logger_->log(homeScreenData, event.SerializeAsString(), pageRoot ? kRootEventCode : kNonRootEventCode);
}

const std::shared_ptr<const visualelements::ExtensionKey<visualelements::SSOIdentity>>& ssoAccountKey() {
  using Key = visualelements::ExtensionKey<visualelements::SSOIdentity>;
  // Created on the first call and never freed, so the returned reference stays valid even while
  // other statics are destroyed at exit.
  static const auto* key = new std::shared_ptr<const Key>(
      Key::create(Key::lastValueWins(), [](const visualelements::SSOIdentity& account) { return account.email; }));
  return *key;
}

std::shared_ptr<visualelements::VELoggingService> buildLoggingService(
    const vorel::host::Account& account, const root::RootViewControllerClient& controller,
    visualelements::LedgerlyPlatform* platform) {
  auto logger = std::make_shared<visualelements::LedgerlyLogger>(platform);
  // Either field alone is enough to set an account; the logger goes without one only when both are
  // empty.
  if (account.userid() != "" || account.email() != "") {
    logger->setAccount(visualelements::AccountIdentity{account.userid(), account.email()});
  }
  auto uiLogger = std::make_shared<UiLogger>(logger, controller);
  // The callback captures the shared UiLogger, which in turn holds the client logger, so both live
  // as long as the transport keeps the callback. The future from log() is returned, which lets the
  // transport see when an event is done or has failed.
  auto transport = visualelements::Transport<visualelements::SSOIdentity>::build(
      ssoAccountKey(), [uiLogger](const visualelements::TransportEvent<visualelements::SSOIdentity>& event) {
        return uiLogger->log(logs::TidelanternHomeScreenData(), event.clientVisualElements());
      });
  std::vector<std::unique_ptr<visualelements::EventHandler>> handlers;
  handlers.push_back(std::make_unique<visualelements::ConsoleEventHandler>(
      [](const std::string& line) { toolkit::Logger::Get("ve_console").fine(line); }));
  // The transport is moved into this handler, so the service built below owns the whole chain
  // through its handlers.
  handlers.push_back(std::make_unique<visualelements::VEEventHandler>(std::move(transport)));
  return std::make_shared<visualelements::VELoggingService>(std::move(handlers));
}

}  // namespace dockui::shell
