// dockui/shell/services/user_service.h
//
// UserServiceImpl: who is using the display.
// - The voice-session user the host connection reports ("VoiceSessionUserChannel"):
//   each report makes a new session (START for an id, FINISH for the empty id)
//   whose profile is the first stored profile with that id, else a profile
//   holding only the id. The id goes to the logging service, then every
//   listener registered so far is told, in registration order; a failing
//   listener is logged (its error redacted) and the walk goes on.
// - The household's profiles of "ui.SET_USER_PROFILE" (version 5): the first
//   argument replaces the stored profiles and their ids, each once, go out on
//   "UsersChannel". A bad argument fails the handler and changes nothing.
// - The enrolled users ("EnrolledUsersChannel") go out on "AuthenticatedUsersChannel".
//
// Example:
//   auto service = UserServiceModule::provideUserService(broker, dispatcher, delegate, logging);
//   // host reports "u1" with no stored profile:
//   // GetCurrentUser answers {type: START, userProfile {obfuscatedId: "u1"}}
#pragma once

#include <memory>
#include <vector>

#include "dockui/framework/lifecycle.h"
#include "dockui/framework/messaging.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_delegate_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/logging/logging_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/user/user_service.ferrane.h"

namespace dockui::shell {

namespace user = orrindale::ferrane::tidelantern::system::services::user;
namespace liborrindale = orrindale::ferrane::tidelantern::system::services::liborrindale;

inline constexpr char kSetUserProfileOp[] = "ui.SET_USER_PROFILE";
inline constexpr int kSetUserProfileVersion = 5;

// The user service's state (one per agent).
struct UserServiceStateHolder {
  explicit UserServiceStateHolder(orrindale::ferrane::tidelantern::system::services::logging::LoggingServiceClient log)
      : logging(std::move(log)) {}

  orrindale::api::client_op::ui::SetUserProfileArgs storedProfiles;
  user::UserSession currentSession;
  std::vector<user::UserUpdateListenerClient> listeners;
  std::shared_ptr<ferrane::ValuePublisher<user::Users>> usersPublisher = ferrane::ValuePublisher<user::Users>::Create();
  orrindale::ferrane::tidelantern::system::services::logging::LoggingServiceClient logging;
};

class UserServiceImpl final : public user::UserService,
                              public liborrindale::ClientOpHandler,
                              public ferrane::LifecycleCallback,
                              public ferrane::AgentLifecycleHost,
                              public std::enable_shared_from_this<UserServiceImpl> {
 public:
  UserServiceImpl(std::shared_ptr<ferrane::Broker> broker, std::shared_ptr<UserServiceStateHolder> state,
                  liborrindale::ClientOpDispatcherServiceClient dispatcher,
                  liborrindale::OrrindaleDelegateServiceClient delegate);

  toolkit::Future<ferrane::Ref<user::UserSession>> getCurrentUser(ferrane::CalleeContext& context) override;
  toolkit::Future<void> endUserVoiceSession(ferrane::CalleeContext& context) override;
  toolkit::Future<void> registerUserUpdateListener(ferrane::CalleeContext& context,
                                                   ferrane::Ref<user::UserUpdateListenerHandle> request) override;
  toolkit::Future<ferrane::Ref<orrindale::api::client_op::ui::SetUserProfileArgs::UserProfile>> getUserProfile(
      ferrane::CalleeContext& context, ferrane::Ref<google::protobuf::StringValue> request) override;
  std::shared_ptr<ferrane::BasePublisher<user::Users>> getUsersChannelPublisher() override;
  std::shared_ptr<ferrane::BasePublisher<user::Users>> getAuthenticatedUsersChannelPublisher() override;

  toolkit::Future<ferrane::Ref<orrindale::api::ClientOpResult>> onClientOpReceived(
      ferrane::CalleeContext& context, ferrane::Ref<liborrindale::ClientOpRequest> request) override;

  // Init registers the operation handler and follows the host's two channels.
  toolkit::Future<void> init(ferrane::CalleeContext& context) override;
  toolkit::Future<void> dispose(ferrane::CalleeContext& context) override;
  using ferrane::AgentLifecycleHost::dispose;

  // The session update for one reported id (possibly empty).
  toolkit::Future<void> updateSession(std::string obfuscatedId);

 private:
  std::shared_ptr<ferrane::Broker> broker_;
  std::shared_ptr<UserServiceStateHolder> state_;
  liborrindale::ClientOpDispatcherServiceClient dispatcher_;
  liborrindale::OrrindaleDelegateServiceClient delegate_;
  std::shared_ptr<ferrane::ValuePublisher<user::Users>> authenticatedUsers_ =
      ferrane::ValuePublisher<user::Users>::Create();
};

struct UserServiceModule {
  static std::shared_ptr<UserServiceStateHolder> provideStateHolder(
      orrindale::ferrane::tidelantern::system::services::logging::LoggingServiceClient logging);
  static std::shared_ptr<UserServiceImpl> provideUserService(
      std::shared_ptr<ferrane::Broker> broker, liborrindale::ClientOpDispatcherServiceClient dispatcher,
      liborrindale::OrrindaleDelegateServiceClient delegate,
      orrindale::ferrane::tidelantern::system::services::logging::LoggingServiceClient logging);
};

}  // namespace dockui::shell
