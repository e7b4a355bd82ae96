// dockui/shell/host/applet_invoke_dispatcher_service.h
//
// Applets arrive as the one client operation "applet.INVOKE" whose first
// argument, "invoke_applet_args", names the applet.
// - AppletInvokeDispatcherServiceImpl: at Init registers its own
//   AppletInvokeClientOpHandler on the broker; each "RegisterAppletInvokeHandler"
//   stores the applet's handler (once per name) and registers "applet.INVOKE"
//   (version 3, the packed InvokeAppletProperties listing every applet in
//   registration order) with the client-operation dispatcher, always with the
//   same handle, so the dispatcher's one entry grows in place.
// - AppletInvokeClientOpHandler: unpacks the argument, finds the applet's
//   handler and answers its result; bad input is answered INVALID_ARGUMENT,
//   an unknown applet UNIMPLEMENTED, a failing handler INTERNAL (logged through
//   PIILogging). Programming errors are not caught: they fail the call, which
//   the client-operation dispatcher answers INTERNAL.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dockui/framework/broker.h"
#include "dockui/framework/lifecycle.h"
#include "orrindale/api/client_op/applet.pb.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/applet_invoke_dispatcher.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.ferrane.h"

namespace dockui::shell {

namespace liborrindale = orrindale::ferrane::tidelantern::system::services::liborrindale;

inline constexpr char kAppletInvokeClientOp[] = "applet.INVOKE";
inline constexpr int kAppletInvokeClientOpVersion = 3;

class AppletInvokeHandlerRegistry {
 public:
  // Stores the applet's client and version; a StateError when the name is
  // already registered (the registry is then unchanged).
  void add(const std::string& name, liborrindale::AppletInvokeHandlerClient client, int version);
  const liborrindale::AppletInvokeHandlerClient* find(const std::string& name) const;
  // One PreinstalledApplet per applet, in registration order.
  orrindale::api::client_op::applet::InvokeAppletProperties properties() const;

  const std::optional<ferrane::Ref<liborrindale::ClientOpHandlerHandle>>& clientOpHandlerHandle() const {
    return clientOpHandlerHandle_;
  }
  void setClientOpHandlerHandle(ferrane::Ref<liborrindale::ClientOpHandlerHandle> handle) {
    clientOpHandlerHandle_ = std::move(handle);
  }

 private:
  std::vector<std::pair<std::string, liborrindale::AppletInvokeHandlerClient>> handlers_;
  std::unordered_map<std::string, int> versions_;
  std::optional<ferrane::Ref<liborrindale::ClientOpHandlerHandle>> clientOpHandlerHandle_;
};

class AppletInvokeClientOpHandler final : public liborrindale::ClientOpHandler {
 public:
  explicit AppletInvokeClientOpHandler(std::shared_ptr<const AppletInvokeHandlerRegistry> registry)
      : registry_(std::move(registry)) {}
  toolkit::Future<ferrane::Ref<orrindale::api::ClientOpResult>> onClientOpReceived(
      ferrane::CalleeContext& context, ferrane::Ref<liborrindale::ClientOpRequest> request) override;

 private:
  std::shared_ptr<const AppletInvokeHandlerRegistry> registry_;
};

class AppletInvokeDispatcherServiceImpl final : public liborrindale::AppletInvokeDispatcherService,
                                                public ferrane::AgentLifecycleMixin {
 public:
  AppletInvokeDispatcherServiceImpl(std::shared_ptr<ferrane::Broker> broker,
                                    liborrindale::ClientOpDispatcherServiceClient dispatcher);

  toolkit::Future<void> init(ferrane::CalleeContext& context) override;
  toolkit::Future<void> registerAppletInvokeHandler(
      ferrane::CalleeContext& context, ferrane::Ref<liborrindale::RegisterAppletInvokeHandlerRequest> request) override;

  const AppletInvokeHandlerRegistry& registry() const { return *registry_; }

 private:
  std::shared_ptr<ferrane::Broker> broker_;
  liborrindale::ClientOpDispatcherServiceClient dispatcher_;
  std::shared_ptr<AppletInvokeHandlerRegistry> registry_ = std::make_shared<AppletInvokeHandlerRegistry>();
};

// The agent's provider of its one dispatcher object.
struct AppletInvokeDispatcherAgentModule {
  static std::shared_ptr<AppletInvokeDispatcherServiceImpl> provideAppletInvokeDispatcherServiceImpl(
      std::shared_ptr<ferrane::Broker> broker, liborrindale::ClientOpDispatcherServiceClient dispatcher);
};

}  // namespace dockui::shell
