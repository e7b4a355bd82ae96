// dockui/shell/bridge/orrindale_execution_service.h
//
// OrrindaleExecutionServiceImpl: runs queries on the voice runtime without speech.
// - "ExecuteUserQuery": one at a time. It runs as the impersonated user (the
//   request's, else the user nearest to the display) or, with nobody present,
//   as the voice-session user. A query with a visual punt for a user who is not
//   present shows the punt instead. It waits at most 20 s for the runtime to
//   report EXECUTING ("ui.TAP_EXIT_THIRD_PARTY" is ignored while the runtime is busy).
// - "ExecuteMachineQuery": not queued; EXECUTED when the runtime's answer names
//   an activity, UNSPECIFIED (with a warning) when it does not.
// - "StopOrrindaleInteraction": sent only when it fits the device state.
//
// Example:
//   auto state = OrrindaleExecutionModule::sharedOrrindaleExecutionServiceStateHolder();
//   auto service = OrrindaleExecutionModule::createOrrindaleExecutionService(broker, delegate, state, ...);
//   // the user "u1" in front of the display, a tap runs as "u1" with source UI_PRESS
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "dockui/client/sequential_order.h"
#include "dockui/framework/lifecycle.h"
#include "dockui/framework/messaging.h"
#include "orrindale/ferrane/tidelantern/features/visual_punt/visual_punt_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_delegate_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/logging/logging_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/user/user_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/user_presence/user_presence.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/tabbed_home/tabbed_home.pb.h"

namespace dockui::shell {

namespace liborrindale = orrindale::ferrane::tidelantern::system::services::liborrindale;
using DeviceState = orrindale::liborrindale::display::OrrindaleEvent::DeviceStateEvent::State;

inline constexpr char kOrrindaleExecutionAgent[] =
    "agent:orrindale.ferrane.tidelantern.system.services.liborrindale.orrindale_execution";

// Waits for the runtime to report EXECUTING.
class PendingExecution {
 public:
  void onDeviceStateUpdate(DeviceState state);
  toolkit::Future<ferrane::Ref<liborrindale::OrrindaleExecutionResult>> result() const { return done_.future(); }

 private:
  toolkit::Completer<ferrane::Ref<liborrindale::OrrindaleExecutionResult>> done_;
};

struct OrrindaleExecutionServiceStateHolder {
  std::shared_ptr<PendingExecution> pendingExecution;
  int64_t pendingUserQueryCount = 0;
  std::optional<toolkit::Completer<void>> pendingStopRequest;
  DeviceState deviceState = orrindale::liborrindale::display::OrrindaleEvent::DeviceStateEvent::UNKNOWN;
  std::string voiceSessionUser;
  orrindale::ferrane::tidelantern::system::services::user_presence::UserPresenceOutput userPresence;

  // The id of the user nearest to the display, or "".
  std::string nearestInteractableUser() const;
  bool isUserStillPresent(const std::string& id) const;
};

// Follows the voice-session user for the execution service.
class OrrindaleExecutionUserUpdateListener final
    : public orrindale::ferrane::tidelantern::system::services::user::UserUpdateListener {
 public:
  explicit OrrindaleExecutionUserUpdateListener(std::shared_ptr<OrrindaleExecutionServiceStateHolder> state)
      : state_(std::move(state)) {}
  const std::shared_ptr<OrrindaleExecutionServiceStateHolder>& state() const { return state_; }
  toolkit::Future<void> onUserSessionUpdated(
      ferrane::CalleeContext& context,
      ferrane::Ref<orrindale::ferrane::tidelantern::system::services::user::UserSession> session) override;

 private:
  std::shared_ptr<OrrindaleExecutionServiceStateHolder> state_;
};

// The request source of a trigger: TOUCH is a UI press, HOTQUERY a hot query, else OTHER.
orrindale::api::VoicelessOptions::RequestSource requestSourceForTriggerType(
    const orrindale::api::params::TriggerParams& params);

// Text of one character per byte of the serialized id info (UTF-8 on the wire).
std::string ImpersonationIdInfoText(const std::string& obfuscatedHollin);

// The user query of a home-screen element.
liborrindale::ExecuteUserQueryRequest UserQueryOf(
    const orrindale::ferrane::tidelantern::system::tabbed_home::ExecuteHomeScreenInteractiveElementRequest& request);

// Runs the element as a user query through `client`; the result is dropped.
toolkit::Future<void> executeWith(const orrindale::api::core_types::HomeScreenInteractiveElement& element,
                                  liborrindale::OrrindaleExecutionServiceClient client);

class OrrindaleExecutionServiceImpl final : public liborrindale::OrrindaleExecutionService,
                                            public ferrane::LifecycleCallback,
                                            public ferrane::AgentLifecycleHost,
                                            public std::enable_shared_from_this<OrrindaleExecutionServiceImpl> {
 public:
  OrrindaleExecutionServiceImpl(
      std::shared_ptr<ferrane::Broker> broker, std::shared_ptr<OrrindaleExecutionServiceStateHolder> state,
      orrindale::ferrane::tidelantern::system::services::user::UserServiceClient users,
      liborrindale::OrrindaleDelegateServiceClient delegate,
      std::optional<orrindale::ferrane::tidelantern::system::services::user_presence::UserPresenceServiceClient>
          presence,
      orrindale::ferrane::tidelantern::features::visual_punt::VisualPuntServiceClient visualPunt,
      orrindale::ferrane::tidelantern::system::services::logging::LoggingServiceClient logging);

  toolkit::Future<void> stopOrrindaleInteraction(
      ferrane::CalleeContext& context, ferrane::Ref<liborrindale::StopOrrindaleInteractionRequest> request) override;
  toolkit::Future<ferrane::Ref<liborrindale::OrrindaleExecutionResult>> executeUserQuery(
      ferrane::CalleeContext& context, ferrane::Ref<liborrindale::ExecuteUserQueryRequest> request) override;
  toolkit::Future<ferrane::Ref<liborrindale::OrrindaleExecutionResult>> executeMachineQuery(
      ferrane::CalleeContext& context, ferrane::Ref<liborrindale::ExecuteMachineQueryRequest> request) override;

  toolkit::Future<void> init(ferrane::CalleeContext& context) override;
  toolkit::Future<void> dispose(ferrane::CalleeContext& context) override;
  using ferrane::AgentLifecycleHost::dispose;

  void onUserInteractionState(const liborrindale::UserInteractionState& state);

  const std::shared_ptr<OrrindaleExecutionServiceStateHolder>& state() const;
  // Whether the service was given a user-presence client.
  bool hasUserPresenceClient() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// The execution agent's module: one state holder per agent, shared by the
// service and the user-update listener.
struct OrrindaleExecutionModule {
  static std::shared_ptr<OrrindaleExecutionServiceStateHolder> sharedOrrindaleExecutionServiceStateHolder();
  static std::shared_ptr<OrrindaleExecutionUserUpdateListener> userUpdateListener(
      std::shared_ptr<OrrindaleExecutionServiceStateHolder> state);
  static std::shared_ptr<OrrindaleExecutionServiceImpl> createOrrindaleExecutionService(
      std::shared_ptr<ferrane::Broker> broker, liborrindale::OrrindaleDelegateServiceClient delegate,
      std::shared_ptr<OrrindaleExecutionServiceStateHolder> state,
      orrindale::ferrane::tidelantern::system::services::user::UserServiceClient users,
      std::optional<orrindale::ferrane::tidelantern::system::services::user_presence::UserPresenceServiceClient>
          presence,
      orrindale::ferrane::tidelantern::features::visual_punt::VisualPuntServiceClient visualPunt,
      orrindale::ferrane::tidelantern::system::services::logging::LoggingServiceClient logging);
};

}  // namespace dockui::shell
