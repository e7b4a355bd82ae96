/*
 * Runs the user service against fakes of the dispatcher, the logging service and the host, all
 * joined through brokers on one isolate. The fixture provides the fakes first and then starts the
 * service, whose init registers the profile operation and subscribes to the host's channels. Tests
 * push in a user id or a batch of profiles, let the isolate run, and read sessions, channels and
 * journals back through a client on another agent. Calls only queue work, so results are read
 * after runUntilIdle or RunUntilComplete.
 */
#include "dockui/shell/services/user_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui/shell/bridge/testing/bridge_services_fixture.h"
#include "dockui/framework/status.h"
#include "dockui/shell/host/testing/fake_client_op_dispatcher.h"
#include "dockui/shell/services/testing/fake_logging.h"

namespace dockui::shell {
namespace {

using ::dockui::shell::testing::FakeClientOpDispatcher;
using ::dockui::shell::testing::FakeLogging;
using ferrane::Ref;
using orrindale::api::client_op::ui::SetUserProfileArgs;
using orrindale::liborrindale::display::OrrindaleEvent;
using testing::FailureOf;
using testing::Received;
using testing::kFeatureAgent;
namespace logging = orrindale::ferrane::tidelantern::system::services::logging;

constexpr char kUserAgent[] = "agent:orrindale.ferrane.tidelantern.system.services.user.user";
constexpr char kDispatcherAgent[] = "agent:dispatcher";
constexpr char kLoggingAgent[] = "agent:logging";

// Keeps a copy of each session and adds its name to a journal shared between listeners, which
// shows the order across them. A failing listener records first and fails afterwards, so its
// deliveries can still be counted. The journal is not owned and must outlive the listener.
class FakeListener final : public user::UserUpdateListener {
 public:
  explicit FakeListener(std::vector<std::string>* journal, std::string name, bool fail = false)
      : journal_(journal), name_(std::move(name)), fail_(fail) {}
  std::vector<user::UserSession> sessions;
  toolkit::Future<void> onUserSessionUpdated(ferrane::CalleeContext&, Ref<user::UserSession> session) override {
    sessions.push_back(*session);
    journal_->push_back(name_);
    if (fail_) {
      // The address in the message plays the user's data, which must not show up in the log.
      return toolkit::Future<void>::Failed(
          ferrane::StatusException::FromStatusCode(util::task::UNAVAILABLE, "listener of secret@example.com"));
    }
    return toolkit::MakeFuture();
  }

 private:
  std::vector<std::string>* journal_;
  std::string name_;
  bool fail_;
};

// An empty id leaves the field unset instead of setting it to "". Both read as empty in a lookup,
// but an unset id is left out of the published users.
SetUserProfileArgs::UserProfile ProfileOf(const std::string& id, const std::string& name) {
  SetUserProfileArgs::UserProfile profile;
  if (!id.empty()) profile.set_obfuscatedid(id);
  profile.set_name(name);
  return profile;
}

class UserServiceTest : public testing::BridgeServicesTest {
 protected:
  // The fakes must be in place before SetUp starts the service, because init calls the dispatcher
  // straight away.
  UserServiceTest() {
    provide(kDispatcherAgent, liborrindale::ClientOpDispatcherServiceDescriptor::instance(), dispatcher_);
    provide(kLoggingAgent, logging::LoggingServiceDescriptor::instance(), logging_);
  }

  void SetUp() override {
    // The service and its clients share the broker of the service's own agent, so their calls are
    // routed to the provided fakes by agent.
    auto broker = agent(kUserAgent);
    service_ = UserServiceModule::provideUserService(broker, liborrindale::ClientOpDispatcherServiceClient(broker),
                                                 liborrindale::OrrindaleDelegateServiceClient(broker),
                                                 logging::LoggingServiceClient(broker));
    start(kUserAgent, user::UserServiceDescriptor::instance(), service_);
  }

  user::UserServiceClient client() { return user::UserServiceClient(agent(kFeatureAgent)); }

  // The host reports `id`; answers whether the delivery failed.
  bool report(const std::string& id) {
    google::protobuf::StringValue value;
    value.set_value(id);
    auto delivered = delegate_->voiceSessionUser->setValue(Ref<google::protobuf::StringValue>(value));
    isolate_.runUntilIdle();
    // A delivery that has not completed also answers false, so false alone does not prove success.
    return delivered.isCompleted() && delivered.hasError();
  }

  Ref<user::UserUpdateListenerHandle> listen(std::shared_ptr<FakeListener> listener) {
    // The listener is registered on the feature agent and the service gets only a handle, so
    // sessions travel to it through the broker as they would to a real client.
    auto handle = agent(kFeatureAgent)
                      ->registerInstance(user::UserUpdateListenerDescriptor::instance(), listener)
                      .as<user::UserUpdateListenerHandle>();
    return handle;
  }

  // Sends "ui.SET_USER_PROFILE" through the handler the service registered.
  toolkit::Future<Ref<orrindale::api::ClientOpResult>> setProfiles(const std::string& data, bool withArgument = true) {
    liborrindale::ClientOpRequest request;
    request.mutable_clientop()->set_clientopname(kSetUserProfileOp);
    if (withArgument) {
      auto* arg = request.mutable_clientop()->mutable_args()->add_arg();
      // The handler reads only the data of the first argument, so an arbitrary key and type must
      // not matter.
      arg->set_key("any key");
      arg->mutable_value()->set_protobuftype("not checked");
      arg->mutable_value()->set_protobufdata(data);
    }
    // The handler is rebuilt from the handle that init passed to the dispatcher, so a request
    // takes the registered route. If nothing was registered, at(0) throws.
    auto handler = liborrindale::ClientOpHandlerClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(
        agent(kDispatcherAgent), dispatcher_->registrations.at(0).handle().internalhandledontinspect());
    auto answer = handler.onClientOpReceived(Ref<liborrindale::ClientOpRequest>(request));
    // Runs the queued request so that callers can look at the answer at once.
    isolate_.runUntilIdle();
    return answer;
  }

  std::shared_ptr<FakeClientOpDispatcher> dispatcher_ = std::make_shared<FakeClientOpDispatcher>();
  std::shared_ptr<FakeLogging> logging_ = std::make_shared<FakeLogging>();
  std::shared_ptr<UserServiceImpl> service_;
  std::vector<std::string> journal_;
};

TEST_F(UserServiceTest, InitRegistersTheProfileOperationAtVersionFive) {
  ASSERT_EQ(dispatcher_->registrations.size(), 1u);
  EXPECT_EQ(dispatcher_->registrations[0].supportedclientop().clientopname(), "ui.SET_USER_PROFILE");
  EXPECT_EQ(dispatcher_->registrations[0].supportedclientop().version(), 5);
}

TEST_F(UserServiceTest, SessionsFollowTheReportedIdAndTheStoredProfiles) {
  // unused
  SetUserProfileArgs profiles;
  *profiles.add_userprofile() = ProfileOf("u1", "Ada");
  *profiles.add_userprofile() = ProfileOf("", "Guest");
  // The profiles go in before any id is reported, because a session copies its profile at the
  // moment of the report.
  ASSERT_FALSE(setProfiles(profiles.SerializeAsString()).hasError());

  struct Case {
    std::string id;
    OrrindaleEvent::UserSessionEvent::Type type;
    std::string name;  // of the session's profile
  };
  // "u1" finds Ada and, being non-empty, starts a session. The empty id matches Guest, whose id is
  // unset, and finishes one.
  const std::vector<Case> cases = {
      {"u1", OrrindaleEvent::UserSessionEvent::START, "Ada"},
      {"u9", OrrindaleEvent::UserSessionEvent::START, ""},  // unknown id: a profile holding only the id
      {"", OrrindaleEvent::UserSessionEvent::FINISH, "Guest"},  // an unset id reads as empty
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    report(c.id);
    auto session = client().getCurrentUser();
    isolate_.runUntilIdle();
    ASSERT_TRUE(session.isCompleted());
    EXPECT_EQ(session.value()->type(), c.type);
    EXPECT_EQ(session.value()->userprofile().obfuscatedid(), c.id);
    EXPECT_EQ(session.value()->userprofile().name(), c.name);
    // Presence is checked too: a profile made up for an unknown id leaves the name unset, not set
    // to an empty text.
    EXPECT_EQ(session.value()->userprofile().has_name(), !c.name.empty());
    EXPECT_EQ(logging_->userIds.back(), c.id);
  }
}

TEST_F(UserServiceTest, TheEmptyIdWithoutAnEmptyStoredProfileGivesAnEmptyIdProfile) {
  report("");
  auto session = client().getCurrentUser();
  isolate_.runUntilIdle();
  EXPECT_EQ(session.value()->type(), OrrindaleEvent::UserSessionEvent::FINISH);
  // With nothing stored, the service sets the id itself, so the field is present although empty. A
  // stored profile without an id would leave it absent.
  EXPECT_TRUE(session.value()->userprofile().has_obfuscatedid());
  EXPECT_EQ(session.value()->userprofile().obfuscatedid(), "");
}

TEST_F(UserServiceTest, AnEarlyListenerReceivesTheUnknownSessionAndEveryUpdateInOrder) {
  auto first = std::make_shared<FakeListener>(&journal_, "first", /*fail=*/true);
  auto second = std::make_shared<FakeListener>(&journal_, "second");
  toolkit::ScopedLogCapture capture;
  // Registering already delivers the current session, so the failing listener fails once here,
  // before any user is reported.
  auto registration = client().registerUserUpdateListener(listen(first));
  isolate_.runUntilIdle();
  EXPECT_FALSE(registration.hasError()) << "a failing listener does not fail its registration";
  toolkit::RunUntilComplete(client().registerUserUpdateListener(listen(second)));
  ASSERT_EQ(second->sessions.size(), 1u);
  EXPECT_EQ(second->sessions[0].type(), OrrindaleEvent::UserSessionEvent::UNKNOWN);
  EXPECT_FALSE(second->sessions[0].has_userprofile());

  // Drops the entries made by the two registrations, so that the journal holds only the walk
  // caused by the report.
  journal_.clear();
  report("u1");
  EXPECT_EQ(journal_, (std::vector<std::string>{"first", "second"})) << "the walk goes on past a failure";
  EXPECT_EQ(second->sessions.back().userprofile().obfuscatedid(), "u1");

  int warnings = 0;
  for (const auto& record : capture.records()) {
    if (record.message != "CurrentUserUpdateListener failed") continue;
    ++warnings;
    EXPECT_EQ(record.level, toolkit::Level::kWarning);
    ASSERT_TRUE(record.error.has_value());
    EXPECT_EQ(record.error->find("secret@example.com"), std::string::npos) << *record.error;
  }
  // Only the first listener fails, once when it registers and once in the walk for "u1", which
  // makes two.
  EXPECT_EQ(warnings, 2) << "the registration and the walk each log once";
}

TEST_F(UserServiceTest, AFailingCurrentUserIdKeepsTheNewSessionAndTellsNoListener) {
  auto listener = std::make_shared<FakeListener>(&journal_, "listener");
  toolkit::RunUntilComplete(client().registerUserUpdateListener(listen(listener)));
  // Set after the registration, so the listener has its one session and only the coming report
  // meets the failure.
  logging_->userIdAnswer = FakeLogging::Answer::kFail;
  // The session is replaced before logging is told and the listeners are walked after it. The
  // failure therefore reaches the host, the listener count stays at 1, and the new user is still
  // answered.
  EXPECT_TRUE(report("u2"));
  EXPECT_EQ(listener->sessions.size(), 1u);
  auto session = client().getCurrentUser();
  isolate_.runUntilIdle();
  EXPECT_EQ(session.value()->userprofile().obfuscatedid(), "u2");
  EXPECT_EQ(session.value()->type(), OrrindaleEvent::UserSessionEvent::START);
}

TEST_F(UserServiceTest, ProfilesPublishEachIdOnceAndAnswerGetUserProfile) {
  Received<user::Users> users;
  open(client().subscribeToUsersChannel(users.record(), subscriptions_));
  Received<user::Users> authenticated;
  open(client().subscribeToAuthenticatedUsersChannel(authenticated.record(), subscriptions_));
  isolate_.runUntilIdle();
  // Both channels start with an empty list, so a new subscriber receives one value before any
  // profile or enrolment exists.
  ASSERT_EQ(users.values.size(), 1u);
  EXPECT_EQ(users.values[0]->obfuscatedhollinid_size(), 0);
  ASSERT_EQ(authenticated.values.size(), 1u);
  EXPECT_EQ(authenticated.values[0]->obfuscatedhollinid_size(), 0);

  SetUserProfileArgs profiles;
  *profiles.add_userprofile() = ProfileOf("b", "Bo");
  *profiles.add_userprofile() = ProfileOf("a", "Al");
  *profiles.add_userprofile() = ProfileOf("", "No id");
  *profiles.add_userprofile() = ProfileOf("b", "Bo again");
  // Of the ids "b", "a", unset and "b" again, the published list is "b", "a": the order of first
  // appearance, not sorted, without the unset id and the repeat.
  auto answer = setProfiles(profiles.SerializeAsString());
  ASSERT_TRUE(answer.isCompleted());
  ASSERT_FALSE(answer.hasError());
  EXPECT_FALSE(answer.value()->has_responsecode()) << "the default result";
  ASSERT_EQ(users.values.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(users.values[1]->obfuscatedhollinid().begin(),
                                     users.values[1]->obfuscatedhollinid().end()),
            (std::vector<std::string>{"b", "a"}));

  google::protobuf::StringValue id;
  id.set_value("b");
  auto known = client().getUserProfile(Ref(id));
  // The message is reused before the isolate has run the first call, so that request must already
  // hold its own "b".
  id.set_value("zz");
  auto unknown = client().getUserProfile(Ref(id));
  isolate_.runUntilIdle();
  EXPECT_EQ(known.value()->name(), "Bo") << "the first profile with the id";
  // An unknown id is not an error. It answers a profile with no field set, not even the id asked
  // for.
  EXPECT_EQ(unknown.value()->ByteSizeLong(), 0u);

  user::Users enrolled;
  enrolled.add_obfuscatedhollinid("e1");
  toolkit::RunUntilComplete(delegate_->enrolledUsers->setValue(Ref(enrolled)));
  isolate_.runUntilIdle();
  // The second value comes from the enrolment alone, which shows that the batch of profiles
  // published nothing on this channel.
  ASSERT_EQ(authenticated.values.size(), 2u);
  EXPECT_EQ(authenticated.values[1]->obfuscatedhollinid(0), "e1");
}

TEST_F(UserServiceTest, ABadProfileArgumentFailsTheHandlerAndChangesNothing) {
  SetUserProfileArgs profiles;
  *profiles.add_userprofile() = ProfileOf("a", "Al");
  ASSERT_FALSE(setProfiles(profiles.SerializeAsString()).hasError());
  // The first round sends no argument and the second sends bytes that do not parse, so each of the
  // handler's two checks is met once.
  for (bool withArgument : {false, true}) {
    SCOPED_TRACE(withArgument);
    auto answer = setProfiles("\xff\xff\xff", withArgument);
    ASSERT_TRUE(answer.isCompleted());
    EXPECT_TRUE(answer.hasError());
  }
  google::protobuf::StringValue id;
  id.set_value("a");
  // The earlier batch must survive both failures, since a new one replaces it only after it has
  // been parsed completely.
  auto kept = client().getUserProfile(Ref(id));
  isolate_.runUntilIdle();
  EXPECT_EQ(kept.value()->name(), "Al");
}

TEST_F(UserServiceTest, EndUserVoiceSessionCallsTheHostOnlyWithACurrentUser) {
  // Until a user is reported, the session has no profile and its id reads as empty, so the call
  // completes without reaching the host.
  toolkit::RunUntilComplete(client().endUserVoiceSession());
  EXPECT_EQ(callCount("EndVoiceSession"), 0u);
  report("u1");
  toolkit::RunUntilComplete(client().endUserVoiceSession());
  EXPECT_EQ(callCount("EndVoiceSession"), 1u);
}

}  // namespace
}  // namespace dockui::shell
