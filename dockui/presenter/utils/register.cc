/*
 * Announces handlers to dispatchers: each handler becomes an instance on the broker, and its
 * handle travels with the name in the request. A separate helper joins running futures into one.
 */
#include "dockui/presenter/utils/register.h"

#include <utility>

namespace dockui::presenter {

toolkit::Future<ferrane::Ref<google::protobuf::Empty>> registerClientOpHandler(
    const std::shared_ptr<ferrane::Broker>& broker, const std::string& clientOpName,
    const liborrindale::ClientOpDispatcherServiceClient& dispatcher, int version,
    std::shared_ptr<liborrindale::ClientOpHandler> handler) {
  liborrindale::RegisterClientOpHandlerRequest request;
  request.mutable_supportedclientop()->set_clientopname(clientOpName);
  request.mutable_supportedclientop()->set_version(version);
  // This has to come before the dispatcher call, because the request carries the handle that
  // registering returns.
  auto handle = broker->registerInstance(liborrindale::ClientOpHandlerDescriptor::instance(), std::move(handler))
                    .as<liborrindale::ClientOpHandlerHandle>();
  *request.mutable_handle() = *handle;
  return dispatcher.registerClientOpHandler(ferrane::Ref(request));
}

toolkit::Future<void> registerAppletHandler(const liborrindale::AppletInvokeDispatcherServiceClient& dispatcher,
                                            const std::string& appletName,
                                            const std::shared_ptr<ferrane::Broker>& broker,
                                            std::shared_ptr<liborrindale::AppletInvokeHandler> handler) {
  liborrindale::RegisterAppletInvokeHandlerRequest request;
  request.set_appletname(appletName);
  auto handle = broker->registerInstance(liborrindale::AppletInvokeHandlerDescriptor::instance(), std::move(handler))
                    .as<liborrindale::AppletInvokeHandlerHandle>();
  *request.mutable_handle() = *handle;
  // Drops the dispatcher's answer but still waits for it; an error passes through to the caller.
  return dispatcher.registerAppletInvokeHandler(ferrane::Ref(request)).then([](const auto&) {});
}

toolkit::Future<void> chainFutures(const std::vector<toolkit::Future<void>>& futures) {
  // Starts out completed, so an empty list gives a future that is already done.
  toolkit::Future<void> running = toolkit::MakeFuture();
  for (const auto& future : futures) {
    // The future is captured by value because this step can run after the loop has ended. For {a,
    // b}, b is looked at only once a succeeds; if a fails, its error is the result.
    running = running.then([future] { return future; });
  }
  return running;
}

}  // namespace dockui::presenter
