// FakeUsers: the user service as the agents that ask for the current user see
// it. It answers with the session and the profiles the test sets, records the
// profile queries and the update listeners, and publishes the users the test
// sets on `authenticated` (on both channels).
//
// Example:
//   auto users = std::make_shared<FakeUsers>();
//   users->profiles.push_back(profile);      // found by its obfuscated id
//   // ... the agent under test asks for a profile ...
//   users->profileQueries;                   // {"id-1"}
#pragma once

#include <google/protobuf/wrappers.pb.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/framework/messaging.h"
#include "orrindale/ferrane/tidelantern/system/services/user/user_service.ferrane.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::shell::testing {

class FakeUsers final : public ::orrindale::ferrane::tidelantern::system::services::user::UserService {
 public:
  using Session = ::orrindale::ferrane::tidelantern::system::services::user::UserSession;
  using Users = ::orrindale::ferrane::tidelantern::system::services::user::Users;
  using ListenerHandle = ::orrindale::ferrane::tidelantern::system::services::user::UserUpdateListenerHandle;
  using Profile = ::orrindale::api::client_op::ui::SetUserProfileArgs::UserProfile;

  // What getCurrentUser answers.
  Session current;
  // The profiles getUserProfile finds by obfuscated id; any other id gets an
  // empty profile.
  std::vector<Profile> profiles;
  // The ids asked for, and the listeners registered, in order.
  std::vector<std::string> profileQueries;
  std::vector<ferrane::Ref<ListenerHandle>> listeners;
  std::shared_ptr<ferrane::ValuePublisher<Users>> authenticated = ferrane::ValuePublisher<Users>::Create();

  toolkit::Future<ferrane::Ref<Session>> getCurrentUser(ferrane::CalleeContext&) override {
    return toolkit::MakeFuture(ferrane::Ref<Session>(current));
  }
  toolkit::Future<void> endUserVoiceSession(ferrane::CalleeContext&) override { return toolkit::MakeFuture(); }
  toolkit::Future<void> registerUserUpdateListener(ferrane::CalleeContext&,
                                                   ferrane::Ref<ListenerHandle> handle) override {
    listeners.push_back(handle);
    return toolkit::MakeFuture();
  }
  toolkit::Future<ferrane::Ref<Profile>> getUserProfile(ferrane::CalleeContext&,
                                                        ferrane::Ref<google::protobuf::StringValue> id) override {
    profileQueries.push_back(id->value());
    for (const Profile& profile : profiles) {
      if (profile.obfuscatedid() == id->value()) return toolkit::MakeFuture(ferrane::Ref<Profile>(profile));
    }
    return toolkit::MakeFuture(ferrane::Ref<Profile>(Profile()));
  }
  std::shared_ptr<ferrane::BasePublisher<Users>> getUsersChannelPublisher() override { return authenticated; }
  std::shared_ptr<ferrane::BasePublisher<Users>> getAuthenticatedUsersChannelPublisher() override {
    return authenticated;
  }
};

}  // namespace dockui::shell::testing
