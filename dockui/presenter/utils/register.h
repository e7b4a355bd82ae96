// dockui/presenter/utils/register.h
//
// How a feature announces its client operations and applets to the app
// shell's dispatchers:
// - registerClientOpHandler: registers the handler as a new ClientOpHandler
//   instance on the feature's broker and sends its handle with the operation's
//   name and version; the dispatcher's future is returned unchanged.
// - registerAppletHandler: the same for an applet (no applet version is sent);
//   completes after the dispatcher has answered.
// - chainFutures: waits for running futures in list order; fails with the
//   error of the first failing one without waiting for those after it.
// Every call creates a new broker instance, also for a handler object that is
// registered several times. Neither function logs nor retries.
//
// Example:
//   auto ops = chainFutures({
//       registerClientOpHandler(broker, "ui.SHOW_LIST", dispatcher, 12, handler).then([] {}),
//       registerAppletHandler(applets, "notes", broker, handler)});
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dockui/framework/broker.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/applet_invoke_dispatcher.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.ferrane.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::presenter {

namespace liborrindale = orrindale::ferrane::tidelantern::system::services::liborrindale;

// The name of the registration library's logger.
inline constexpr char kRegisterLogger[] = "register";

toolkit::Future<ferrane::Ref<google::protobuf::Empty>> registerClientOpHandler(
    const std::shared_ptr<ferrane::Broker>& broker, const std::string& clientOpName,
    const liborrindale::ClientOpDispatcherServiceClient& dispatcher, int version,
    std::shared_ptr<liborrindale::ClientOpHandler> handler);

toolkit::Future<void> registerAppletHandler(const liborrindale::AppletInvokeDispatcherServiceClient& dispatcher,
                                            const std::string& appletName,
                                            const std::shared_ptr<ferrane::Broker>& broker,
                                            std::shared_ptr<liborrindale::AppletInvokeHandler> handler);

toolkit::Future<void> chainFutures(const std::vector<toolkit::Future<void>>& futures);

}  // namespace dockui::presenter
