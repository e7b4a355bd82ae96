// dockui/shell/host/root/ui_logger.h
//
// Visual-element logging of the root view:
// - UiLogger: sends each visual-element event to the host's client logger and
//   derives from it the app-flow event (a tap or impressions) it sends to the
//   logging service through the root view controller.
// - buildLoggingService(): the visual-element logging service the root view
//   offers below it for one account.
//
// Example:
//   auto service = buildLoggingService(account, controllerClient);
//   Make<VELoggingServiceProvider>(service, child);
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "dockui/visualelements/logging_service.h"
#include "dockui/visualelements/transport.h"
#include "dockui/visualelements/ve_types.h"
#include "logs.pb.h"
#include "vorel/host.pb.h"
#include "orrindale/ferrane/tidelantern/platform/corvane/root/root_view.ferrane.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::shell {

namespace root = orrindale::ferrane::tidelantern::platform::corvane::root;
namespace logging_lib = orrindale::ferrane::tidelantern::platform::corvane::logging::lib;

// The primary user action of a tap.
inline constexpr int kTapUserAction = 4;

class UiLogger {
 public:
  UiLogger(std::shared_ptr<visualelements::LedgerlyLogger> logger, root::RootViewControllerClient controller)
      : logger_(std::move(logger)), controller_(std::move(controller)) {}

  // Sends the event's app-flow event (waiting for it), then logs the event to
  // the client logger with code 11 for a page root (elements, no grafts),
  // else 93. Fails when either fails.
  [[nodiscard]] toolkit::Future<void> log(logs::TidelanternHomeScreenData homeScreenData,
                                          logs::ClientVisualElementsProto event) const;

  const std::shared_ptr<visualelements::LedgerlyLogger>& logger() const { return logger_; }

  // A wall-clock time in milliseconds as microseconds: `nowMicros` (with a
  // warning) for a time that is not positive or would overflow.
  static int64_t wallClockMicros(int64_t clientWallClockMillis, int64_t nowMicros);

 private:
  toolkit::Future<void> sendAppFlowEvent(logs::ClientVisualElementsProto event) const;
  toolkit::Future<void> send(logging_lib::FlowEvent flowEvent, int64_t timestampMicros,
                             std::vector<orrindale::api::AppFlowTag> tags,
                             std::optional<orrindale_client::logs::LiborrindaleMetadata> metadata) const;

  std::shared_ptr<visualelements::LedgerlyLogger> logger_;
  root::RootViewControllerClient controller_;
};

// The account key of the root view's transport.
const std::shared_ptr<const visualelements::ExtensionKey<visualelements::SSOIdentity>>& ssoAccountKey();

// buildLoggingService()
//
// A logger for the account (none for the empty default account), a UiLogger
// over it, and a service whose handlers are a console handler and a
// dissipating handler whose events go to the UiLogger.
std::shared_ptr<visualelements::VELoggingService> buildLoggingService(
    const vorel::host::Account& account, const root::RootViewControllerClient& controller,
    visualelements::LedgerlyPlatform* platform = nullptr);

}  // namespace dockui::shell
