// dockui/shell/host/client_op_dispatcher_service.h
//
// ClientOpDispatcherServiceImpl: the switchboard between the host connection
// and the features. Features register one ClientOpHandler per operation name;
// at Init the dispatcher binds itself as the host connection's one handler
// ("SetClientOpHandler"). Every operation, from the host or from the app
// ("DispatchClientOpRequest"), is answered with a ClientOpResult, never an
// error:
//   handler answered with a status        as answered
//   handler answered without a status     IGNORE (17), no message
//   welcome tutorial plays, not allowed   IGNORE (17), no message
//   no handler for the name               UNIMPLEMENTED (12) "No ClientOpHandler for \"<name>\"."
//   the handler call failed               INTERNAL (13) "Failed to dispatch \"<name>\"."
// Around each operation it sends the app-flow events RILK_RECEIVED_CLIENT_OP
// and RILK_HANDLED_CLIENT_OP to the logging service without waiting for them;
// their outcome never changes a dispatch.
//
// The welcome-tutorial gate is one process-wide switch, changed only by
// "DisableDispatchForWelcomeTutorial"; while it is closed only the operations
// of kWelcomeTutorialAllowList reach their handlers.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dockui/framework/broker.h"
#include "dockui/framework/lifecycle.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_delegate_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/logging/logging_service.ferrane.h"

namespace dockui::shell {

namespace liborrindale = orrindale::ferrane::tidelantern::system::services::liborrindale;
namespace logging = orrindale::ferrane::tidelantern::system::services::logging;

inline constexpr std::array<std::string_view, 4> kWelcomeTutorialAllowList = {
    "ui.SET_USER_PROFILE", "ui.UPDATE_HOME_SCREEN", "proactive.SYNC", "zero_state.START_SYNC"};

struct ClientOpHandlerEntry {
  orrindale::api::SupportedClientOp supportedClientOp;
  liborrindale::ClientOpHandlerHandle handle;
  liborrindale::ClientOpHandlerClient client;
};

// Operation names to entries, in the order the names were first registered.
class ClientOpHandlerRegistry {
 public:
  // Stores `entry` under its name: a new name goes to the end, one registered
  // with an equal handle is replaced in place; a StateError when the name is
  // registered with another handle (the registry is then unchanged).
  void put(ClientOpHandlerEntry entry);
  const ClientOpHandlerEntry* find(const std::string& name) const;
  // The supported operation of every entry, in registry order.
  liborrindale::SupportedClientOps supportedClientOps() const;

 private:
  std::vector<ClientOpHandlerEntry> entries_;
  std::unordered_map<std::string, size_t> index_;
};

class ClientOpDispatcherServiceImpl final : public liborrindale::ClientOpHandler,
                                            public liborrindale::ClientOpDispatcherService,
                                            public ferrane::AgentLifecycleMixin {
 public:
  // Without a logging client no app-flow events are sent.
  ClientOpDispatcherServiceImpl(std::shared_ptr<ferrane::Broker> broker,
                                liborrindale::OrrindaleDelegateServiceClient delegate,
                                std::optional<logging::LoggingServiceClient> logging);

  toolkit::Future<void> init(ferrane::CalleeContext& context) override;
  toolkit::Future<ferrane::Ref<orrindale::api::ClientOpResult>> onClientOpReceived(
      ferrane::CalleeContext& context, ferrane::Ref<liborrindale::ClientOpRequest> request) override;
  toolkit::Future<ferrane::Ref<orrindale::api::ClientOpResult>> dispatchClientOpRequest(
      ferrane::CalleeContext& context, ferrane::Ref<liborrindale::ClientOpRequest> request) override;
  toolkit::Future<void> registerClientOpHandler(
      ferrane::CalleeContext& context, ferrane::Ref<liborrindale::RegisterClientOpHandlerRequest> request) override;
  toolkit::Future<void> disableDispatchForWelcomeTutorial(ferrane::CalleeContext& context,
                                                          ferrane::Ref<google::protobuf::BoolValue> request) override;

  // Whether the welcome-tutorial gate is closed (process-wide).
  static bool dispatchDisabledForWelcomeTutorial();

 private:
  toolkit::Future<ferrane::Ref<orrindale::api::ClientOpResult>> dispatch(ferrane::Ref<liborrindale::ClientOpRequest> request);
  toolkit::Future<ferrane::Ref<orrindale::api::ClientOpResult>> registryDispatch(
      ferrane::Ref<liborrindale::ClientOpRequest> request);

  std::shared_ptr<ferrane::Broker> broker_;
  liborrindale::OrrindaleDelegateServiceClient delegate_;
  std::optional<logging::LoggingServiceClient> logging_;
  ClientOpHandlerRegistry registry_;
};

// The agent's provider of its one dispatcher object.
struct ClientOpDispatcherServiceModule {
  static std::shared_ptr<ClientOpDispatcherServiceImpl> createClientOpDispatcherService(
      std::shared_ptr<ferrane::Broker> broker, liborrindale::OrrindaleDelegateServiceClient delegate,
      std::optional<logging::LoggingServiceClient> logging);
};

}  // namespace dockui::shell
