// Send to phone over the real activity agent: the identified and the
// unidentified speaker, the prompt's three actions, the QR page, sending as
// the primary user (also without one), the confirmation's self-close, the
// pages' attributes and the failures that push no confirmation.
#include "dockui/browser/send_to_phone/send_to_phone_helper.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "agents_fixture.h"
#include "dockui/activities/activity/activity_agent_module.h"
#include "dockui/activities/activity/activity_timeout.h"
#include "dockui_browser_send_to_phone_views_gen/send_to_phone_views.view_types.ferrane.h"
#include "platform/toolkit/errors.h"
#include "protoc_tool.h"

namespace dockui::browser::send_to_phone {
namespace {

namespace activity = ::dockui::activities::activity;
namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
namespace user = ::orrindale::ferrane::tidelantern::system::services::user;
using ::dockui::shell::testing::AgentsTest;
using ::ferrane::Ref;

constexpr char kActivityAgent[] = "agent:orrindale.ferrane.tidelantern.system.activity.activity";
constexpr char kBrowserAgent[] = "agent:orrindale.ferrane.tidelantern.system.services.browser_window.browser_window";
constexpr char kHostAgent[] = "agent:host";
constexpr char kUrl[] = "https://example.org/recipes?id=12#top";

class FakeExecution final : public liborrindale::OrrindaleExecutionService {
 public:
  std::vector<liborrindale::ExecuteUserQueryRequest> userQueries;
  bool fail = false;
  toolkit::Future<void> stopOrrindaleInteraction(ferrane::CalleeContext&,
                                                 Ref<liborrindale::StopOrrindaleInteractionRequest>) override {
    return toolkit::MakeFuture();
  }
  toolkit::Future<Ref<liborrindale::OrrindaleExecutionResult>> executeUserQuery(
      ferrane::CalleeContext&, Ref<liborrindale::ExecuteUserQueryRequest> request) override {
    userQueries.push_back(*request);
    if (fail) {
      return toolkit::Future<Ref<liborrindale::OrrindaleExecutionResult>>::Failed(toolkit::StateError("no runtime"));
    }
    return toolkit::MakeFuture(Ref<liborrindale::OrrindaleExecutionResult>());
  }
  toolkit::Future<Ref<liborrindale::OrrindaleExecutionResult>> executeMachineQuery(
      ferrane::CalleeContext&, Ref<liborrindale::ExecuteMachineQueryRequest>) override {
    return toolkit::MakeFuture(Ref<liborrindale::OrrindaleExecutionResult>());
  }
};

class FakeUsers final : public user::UserService {
 public:
  user::UserSession current;
  std::vector<UserProfile> profiles;
  std::vector<std::string> profileQueries;
  toolkit::Future<Ref<user::UserSession>> getCurrentUser(ferrane::CalleeContext&) override {
    return toolkit::MakeFuture(Ref<user::UserSession>(current));
  }
  toolkit::Future<void> endUserVoiceSession(ferrane::CalleeContext&) override { return toolkit::MakeFuture(); }
  toolkit::Future<void> registerUserUpdateListener(ferrane::CalleeContext&, Ref<user::UserUpdateListenerHandle>) override {
    return toolkit::MakeFuture();
  }
  // The stored profile with that id, else an empty one.
  toolkit::Future<Ref<UserProfile>> getUserProfile(ferrane::CalleeContext&,
                                                   Ref<google::protobuf::StringValue> id) override {
    profileQueries.push_back(id->value());
    for (const auto& profile : profiles) {
      if (profile.obfuscatedid() == id->value()) return toolkit::MakeFuture(Ref<UserProfile>(profile));
    }
    return toolkit::MakeFuture(Ref<UserProfile>(UserProfile()));
  }
  std::shared_ptr<ferrane::BasePublisher<user::Users>> getUsersChannelPublisher() override { return authenticated; }
  std::shared_ptr<ferrane::BasePublisher<user::Users>> getAuthenticatedUsersChannelPublisher() override {
    return authenticated;
  }
  std::shared_ptr<ferrane::ValuePublisher<user::Users>> authenticated = ferrane::ValuePublisher<user::Users>::Create();
};

// Reaches the protected creation step of any views service.
struct CreationAccess : ::ferrane::client::ViewsService {
  static auto createErasedOf() { return &CreationAccess::createErased; }
};

// The views service of the browser agent, keeping every controller it made
// with the id of its view type.
class RecordingViews final : public ::ferrane::client::ViewsService {
 public:
  explicit RecordingViews(std::shared_ptr<::ferrane::Broker> broker)
      : inner_(std::make_shared<::ferrane::client::ViewsServiceImpl>(broker, std::nullopt)), broker_(std::move(broker)) {}
  std::vector<std::pair<std::string, std::shared_ptr<void>>> made;

  template <class Controller>
  std::shared_ptr<Controller> last(const ::ferrane::client::ViewTypeDescriptor& descriptor) const {
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
      if (it->first == descriptor.id) return std::static_pointer_cast<Controller>(it->second);
    }
    return nullptr;
  }

 protected:
  const std::shared_ptr<::ferrane::Broker>& broker() const override { return broker_; }
  toolkit::Future<::ferrane::client::ErasedController> createErased(
      const ::ferrane::client::ViewTypeDescriptor& descriptor, ProxyFactory makeProxy, ErasedControllerFactory make,
      ::ferrane::client::CreateViewControllerOptions options) override {
    ErasedControllerFactory recording = [this, id = descriptor.id, make](const auto& proxy) {
      return make(proxy).then([this, id](const ::ferrane::client::ErasedController& controller) {
        made.emplace_back(id, controller.object);
        return controller;
      });
    };
    // The inner service's own creation, reached through its base class.
    auto create = CreationAccess::createErasedOf();
    return (static_cast<::ferrane::client::ViewsService&>(*inner_).*create)(descriptor, std::move(makeProxy),
                                                                           std::move(recording), std::move(options));
  }

 private:
  std::shared_ptr<::ferrane::client::ViewsServiceImpl> inner_;
  std::shared_ptr<::ferrane::Broker> broker_;
};

class SendToPhoneTest : public AgentsTest {
 protected:
  void SetUp() override {
    activity::testing::resetTimeoutSwitch();
    auto broker = agent(kActivityAgent);
    idle_ = activity::ActivityAgentModule::provideDeviceIdleStateProvider(std::nullopt, std::nullopt, std::nullopt);
    manager_ = toolkit::RunUntilComplete(activity::ActivityAgentModule::provideActivityManager(
        broker, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        activities::system::KeyboardManagerModule::provideKeyboardManager(std::nullopt), idle_));
    provide(kActivityAgent, activity::proto::ActivityManagerServiceDescriptor::instance(), manager_);
    provide(kActivityAgent, activity::proto::InternalActivityManagerServiceDescriptor::instance(), manager_);
    provide(kHostAgent, liborrindale::OrrindaleExecutionServiceDescriptor::instance(), execution_);
    provide(kHostAgent, user::UserServiceDescriptor::instance(), users_);
    feature_ = agent(kBrowserAgent);
    views_ = std::make_shared<RecordingViews>(feature_);
    auto managerProxy = activity::ActivityManagerClientModule::provideActivityManagerProxy(
        feature_, activity::proto::ActivityManagerServiceClient(feature_), views_);
    activity_ = toolkit::RunUntilComplete(managerProxy->createActivity());
    helper_ = SendToPhoneHelper::create(activity_, ExecutionClient(feature_), UserServiceClient(feature_));
    isolate_.runUntilIdle();
  }
  void TearDown() override {
    toolkit::RunUntilComplete(helper_->dispose());
    (void)internal().discardAllActivities();
    isolate_.runUntilIdle();
    toolkit::RunUntilComplete(users_->authenticated->dispose());
    toolkit::RunUntilComplete(manager_->dispose());
    toolkit::RunUntilComplete(idle_->dispose());
    endAgents();
    activity::testing::resetTimeoutSwitch();
  }

  static UserProfile Profile(const std::string& id, const std::string& name, const std::string& picture) {
    UserProfile profile;
    profile.set_obfuscatedid(id);
    profile.set_name(name);
    profile.mutable_profileimageurl()->set_sourceurl(picture);
    return profile;
  }
  void authenticate(const std::vector<std::string>& ids) {
    user::Users users;
    for (const auto& id : ids) users.add_obfuscatedhollinid(id);
    toolkit::RunUntilComplete(users_->authenticated->setValue(Ref<user::Users>(users)));
    isolate_.runUntilIdle();
  }
  template <class T>
  void expectDone(const toolkit::Future<T>& future) {
    isolate_.runUntilIdle();
    ASSERT_TRUE(future.isCompleted()) << "pending";
    ASSERT_FALSE(future.hasError()) << future.error().text();
  }

  activity::proto::InternalActivityManagerServiceClient internal() {
    return activity::proto::InternalActivityManagerServiceClient(feature_);
  }
  // The attributes of the browser activity's views, in stack order.
  std::vector<activity::proto::ActivityViewAttributes> shownAttributes() {
    std::vector<activity::proto::ActivityViewAttributes> all;
    // An activity is laid out once it took the foreground with a view, as the
    // browser window does over its browser view.
    if (!activity_->isDisposed()) toolkit::RunUntilComplete(activity_->requestFocus());
    const auto layout = toolkit::RunUntilComplete(internal().getActivitiesLayout());
    for (const auto& view : layout->stackedviews()) all.push_back(view.attributes());
    return all;
  }
  // The URL inside a sent SendUrlToPhone client input, read back with protoc.
  std::string sentInput(const liborrindale::ExecuteUserQueryRequest& query) {
    return protoc_.decode("orrindale.api.ClientInput", query.clientinput().SerializeAsString(), {"orrindale/api.proto"});
  }

  std::shared_ptr<activity::DeviceIdleStateProvider> idle_;
  std::shared_ptr<activity::ActivityManager> manager_;
  std::shared_ptr<FakeExecution> execution_ = std::make_shared<FakeExecution>();
  std::shared_ptr<FakeUsers> users_ = std::make_shared<FakeUsers>();
  std::shared_ptr<::ferrane::BrokerImpl> feature_;
  std::shared_ptr<RecordingViews> views_;
  std::shared_ptr<activity::ActivityProxy> activity_;
  std::shared_ptr<SendToPhoneHelper> helper_;
  dockui::testing::ProtocTool protoc_;
};

TEST_F(SendToPhoneTest, TheModelTakesOnlyWhatTheProfileHas) {
  const SendToPhoneModel full = buildSendToPhoneModel(kUrl, Profile("id-1", "Alex", "https://example.org/alex.png"));
  EXPECT_EQ(full.url(), kUrl);
  EXPECT_EQ(full.targetusername(), "Alex");
  EXPECT_EQ(full.profileimage().sourceurl(), "https://example.org/alex.png");
  const SendToPhoneModel bare = buildSendToPhoneModel("", UserProfile());
  EXPECT_TRUE(bare.has_url());
  EXPECT_FALSE(bare.has_targetusername());
  EXPECT_FALSE(bare.has_profileimage());
}

TEST_F(SendToPhoneTest, TheFirstAuthenticatedUserIsThePrimaryUser) {
  EXPECT_EQ(helper_->primaryUserId(), "");
  authenticate({"id-1", "id-2"});
  EXPECT_EQ(helper_->primaryUserId(), "id-1");
  authenticate({});
  EXPECT_EQ(helper_->primaryUserId(), "");
}

TEST_F(SendToPhoneTest, AnIdentifiedSpeakerGetsTheLinkAndTheConfirmationWithoutAPrompt) {
  *users_->current.mutable_userprofile() = Profile("id-2", "Sam", "https://example.org/sam.png");
  expectDone(helper_->maybeSendUrlToPhone(kUrl));
  ASSERT_EQ(execution_->userQueries.size(), 1u);
  EXPECT_FALSE(execution_->userQueries[0].has_impersonatedhollinid()) << "the speaker sends it";
  const std::string input = sentInput(execution_->userQueries[0]);
  EXPECT_NE(input.find("orrn_input.INTENT"), std::string::npos) << input;
  EXPECT_EQ(views_->last<SendToPhonePromptControllerImpl>(sendToPhonePromptViewDescriptor), nullptr);
  auto confirm = views_->last<SendToPhoneConfirmControllerImpl>(sendToPhoneConfirmViewDescriptor);
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->view()->model()->targetusername(), "Sam");
  EXPECT_EQ(confirm->view()->model()->profileimage().sourceurl(), "https://example.org/sam.png");
  EXPECT_EQ(confirm->view()->model()->url(), kUrl);
  EXPECT_TRUE(users_->profileQueries.empty());
}

TEST_F(SendToPhoneTest, TheConfirmationClosesItselfAfterFiveSeconds) {
  *users_->current.mutable_userprofile() = Profile("id-2", "Sam", "");
  expectDone(helper_->maybeSendUrlToPhone(kUrl));
  auto attributes = shownAttributes();
  ASSERT_EQ(attributes.size(), 1u);
  EXPECT_TRUE(attributes[0].istranslucent());
  EXPECT_EQ(attributes[0].addanimationbehavior(), activity::proto::QUICK_FADE_IN);
  EXPECT_EQ(attributes[0].timeoutoption(), activity::proto::ActivityViewAttributes::INFER_TIMEOUT_FROM_PREVIOUS_VIEW);

  isolate_.advance(std::chrono::milliseconds(4900));
  EXPECT_EQ(shownAttributes().size(), 1u) << "still there before 5 s";
  isolate_.advance(std::chrono::milliseconds(100));
  isolate_.runUntilIdle();
  EXPECT_TRUE(shownAttributes().empty());
}

TEST_F(SendToPhoneTest, DisposingTheConfirmationCancelsItsTimer) {
  *users_->current.mutable_userprofile() = Profile("id-2", "Sam", "");
  expectDone(helper_->maybeSendUrlToPhone(kUrl));
  auto confirm = views_->last<SendToPhoneConfirmControllerImpl>(sendToPhoneConfirmViewDescriptor);
  ASSERT_NE(confirm, nullptr);
  toolkit::RunUntilComplete(confirm->dispose());
  isolate_.advance(std::chrono::seconds(6));
  isolate_.runUntilIdle();
  EXPECT_TRUE(uncaught_.empty()) << uncaught_[0];
}

TEST_F(SendToPhoneTest, WithoutAnyAuthenticatedUserThePromptOffersTheOwnersPhoneAndYesSendsWithoutImpersonation) {
  expectDone(helper_->maybeSendUrlToPhone(kUrl));
  EXPECT_TRUE(execution_->userQueries.empty()) << "nothing sent before the answer";
  EXPECT_EQ(users_->profileQueries, std::vector<std::string>{""});
  auto prompt = views_->last<SendToPhonePromptControllerImpl>(sendToPhonePromptViewDescriptor);
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->view()->model()->url(), kUrl);
  EXPECT_FALSE(prompt->view()->model()->has_targetusername()) << "the page shows the device owner's phone";
  auto attributes = shownAttributes();
  ASSERT_EQ(attributes.size(), 1u);
  EXPECT_TRUE(attributes[0].istranslucent());
  EXPECT_EQ(attributes[0].timeoutoption(), activity::proto::ActivityViewAttributes::INFER_TIMEOUT_FROM_PREVIOUS_VIEW);

  ferrane::CalleeContext context;
  Ref<bw::SendUrlToPhoneRequest> yes;
  yes.mutate()->set_shouldonlyupdatedisplay(false);
  expectDone(prompt->sendUrlToPhone(context, yes));
  ASSERT_EQ(execution_->userQueries.size(), 1u);
  EXPECT_FALSE(execution_->userQueries[0].has_impersonatedhollinid());
  EXPECT_NE(sentInput(execution_->userQueries[0]).find("SendUrlToPhone"), std::string::npos);
  // The prompt went; the confirmation stands alone.
  attributes = shownAttributes();
  ASSERT_EQ(attributes.size(), 1u);
  EXPECT_EQ(attributes[0].addanimationbehavior(), activity::proto::QUICK_FADE_IN);
  EXPECT_NE(views_->last<SendToPhoneConfirmControllerImpl>(sendToPhoneConfirmViewDescriptor), nullptr);
}

TEST_F(SendToPhoneTest, ThePromptShowsThePrimaryUsersProfile) {
  users_->profiles.push_back(Profile("id-1", "Alex", "https://example.org/alex.png"));
  authenticate({"id-1"});
  expectDone(helper_->maybeSendUrlToPhone(kUrl));
  EXPECT_EQ(users_->profileQueries, std::vector<std::string>{"id-1"});
  auto prompt = views_->last<SendToPhonePromptControllerImpl>(sendToPhonePromptViewDescriptor);
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->view()->model()->targetusername(), "Alex");
  EXPECT_EQ(prompt->view()->model()->profileimage().sourceurl(), "https://example.org/alex.png");
}

TEST_F(SendToPhoneTest, OnlyUpdatingTheDisplayRunsNoQuery) {
  expectDone(helper_->maybeSendUrlToPhone(kUrl));
  auto prompt = views_->last<SendToPhonePromptControllerImpl>(sendToPhonePromptViewDescriptor);
  ASSERT_NE(prompt, nullptr);
  ferrane::CalleeContext context;
  Ref<bw::SendUrlToPhoneRequest> request;
  request.mutate()->set_shouldonlyupdatedisplay(true);
  expectDone(prompt->sendUrlToPhone(context, request));
  EXPECT_TRUE(execution_->userQueries.empty());
  EXPECT_NE(views_->last<SendToPhoneConfirmControllerImpl>(sendToPhoneConfirmViewDescriptor), nullptr);
}

TEST_F(SendToPhoneTest, ScanQrCodeReplacesThePromptWithTheQrPageOfTheSameUrl) {
  expectDone(helper_->maybeSendUrlToPhone(kUrl));
  auto prompt = views_->last<SendToPhonePromptControllerImpl>(sendToPhonePromptViewDescriptor);
  ASSERT_NE(prompt, nullptr);
  ferrane::CalleeContext context;
  expectDone(prompt->showQrCode(context));
  auto qr = views_->last<SendToPhoneQrControllerImpl>(sendToPhoneQrViewDescriptor);
  ASSERT_NE(qr, nullptr);
  EXPECT_EQ(qr->view()->model()->url(), kUrl);
  auto attributes = shownAttributes();
  ASSERT_EQ(attributes.size(), 1u) << "the prompt closed";
  EXPECT_EQ(attributes[0].addanimationbehavior(), activity::proto::QUICK_FADE_IN);
  EXPECT_TRUE(execution_->userQueries.empty());

  expectDone(qr->close(context));
  EXPECT_TRUE(shownAttributes().empty()) << "Done closes the QR page";
}

TEST_F(SendToPhoneTest, CancelClosesThePromptAndSendsNothing) {
  expectDone(helper_->maybeSendUrlToPhone(kUrl));
  auto prompt = views_->last<SendToPhonePromptControllerImpl>(sendToPhonePromptViewDescriptor);
  ASSERT_NE(prompt, nullptr);
  ferrane::CalleeContext context;
  expectDone(prompt->close(context));
  EXPECT_TRUE(shownAttributes().empty());
  EXPECT_TRUE(execution_->userQueries.empty());
}

TEST_F(SendToPhoneTest, SendingToThePrimaryUsersPhoneImpersonatesOnlyAKnownUser) {
  struct Case {
    std::vector<std::string> authenticated;
    bool impersonated;
  };
  for (const Case& c : {Case{{"id-1"}, true}, Case{{}, false}}) {
    SCOPED_TRACE(c.impersonated);
    execution_->userQueries.clear();
    authenticate(c.authenticated);
    expectDone(helper_->sendToPrimaryUserPhone(kUrl));
    ASSERT_EQ(execution_->userQueries.size(), 1u);
    EXPECT_EQ(execution_->userQueries[0].has_impersonatedhollinid(), c.impersonated);
    if (c.impersonated) EXPECT_EQ(execution_->userQueries[0].impersonatedhollinid(), "id-1");
    EXPECT_NE(views_->last<SendToPhoneConfirmControllerImpl>(sendToPhoneConfirmViewDescriptor), nullptr);
  }
}

TEST_F(SendToPhoneTest, AFailedQueryPushesNoConfirmationAndLeavesThePromptOpen) {
  expectDone(helper_->maybeSendUrlToPhone(kUrl));
  auto prompt = views_->last<SendToPhonePromptControllerImpl>(sendToPhonePromptViewDescriptor);
  ASSERT_NE(prompt, nullptr);
  execution_->fail = true;
  ferrane::CalleeContext context;
  auto sent = prompt->sendUrlToPhone(context, Ref<bw::SendUrlToPhoneRequest>());
  isolate_.runUntilIdle();
  ASSERT_TRUE(sent.isCompleted() && sent.hasError());
  EXPECT_EQ(views_->last<SendToPhoneConfirmControllerImpl>(sendToPhoneConfirmViewDescriptor), nullptr);
  auto attributes = shownAttributes();
  ASSERT_EQ(attributes.size(), 1u);
  EXPECT_EQ(attributes[0].removeanimationbehavior(), activity::proto::QUICK_FADE_OUT) << "set before the send";

  auto direct = helper_->sendToPrimaryUserPhone(kUrl);
  isolate_.runUntilIdle();
  ASSERT_TRUE(direct.isCompleted() && direct.hasError());
  EXPECT_EQ(views_->last<SendToPhoneConfirmControllerImpl>(sendToPhoneConfirmViewDescriptor), nullptr);
}

TEST_F(SendToPhoneTest, NoConfirmationIsPushedOnceTheActivityWentAway) {
  *users_->current.mutable_userprofile() = Profile("id-2", "Sam", "");
  (void)internal().discardAllActivities();
  isolate_.runUntilIdle();
  ASSERT_TRUE(activity_->isDisposed());
  expectDone(helper_->maybeSendUrlToPhone(kUrl));
  EXPECT_EQ(execution_->userQueries.size(), 1u) << "the link still went";
  EXPECT_EQ(views_->last<SendToPhoneConfirmControllerImpl>(sendToPhoneConfirmViewDescriptor), nullptr);
}

TEST_F(SendToPhoneTest, ThePagesCarryTheirIdsAndTheControllersRefuseUnknownMethods) {
  struct Case {
    const ::ferrane::client::ViewTypeDescriptor* view;
    std::string id, name;
    bool controller;
  };
  const std::string prefix = "/orrindale.ferrane.tidelantern.system.services.browser_window/lib/src/";
  for (const Case& c :
       {Case{&sendToPhonePromptViewDescriptor, "SendToPhonePromptView (" + prefix + "send_to_phone_prompt_view)",
             "sendToPhonePromptViewDescriptor", true},
        Case{&sendToPhoneConfirmViewDescriptor, "SendToPhoneConfirmView (" + prefix + "send_to_phone_confirm_view)",
             "sendToPhoneConfirmViewDescriptor", false},
        Case{&sendToPhoneQrViewDescriptor, "SendToPhoneQrView (" + prefix + "send_to_phone_qr_view)",
             "sendToPhoneQrViewDescriptor", true}}) {
    EXPECT_EQ(c.view->id, c.id);
    EXPECT_EQ(c.view->name, c.name);
    EXPECT_EQ(c.view->controllerDescriptor != nullptr, c.controller) << c.name;
    ::ferrane::AnyRef empty = c.view->createEmptyModel();
    EXPECT_EQ(empty.typeName(), "orrindale.ferrane.tidelantern.system.browser_window.SendToPhoneModel");
    EXPECT_EQ(empty.as<SendToPhoneModel>()->ByteSizeLong(), 0u);
  }
  EXPECT_EQ(bw::SendToPhonePromptControllerDescriptor::instance().interfaceId()->id(),
            "orrindale.ferrane.tidelantern.system.browser_window.SendToPhonePromptController");
  EXPECT_EQ(bw::SendToPhoneQrControllerDescriptor::instance().interfaceId()->id(),
            "orrindale.ferrane.tidelantern.system.browser_window.SendToPhoneQrController");
  for (const ::ferrane::InterfaceDescriptor* descriptor :
       {static_cast<const ::ferrane::InterfaceDescriptor*>(&bw::SendToPhonePromptControllerDescriptor::instance()),
        static_cast<const ::ferrane::InterfaceDescriptor*>(&bw::SendToPhoneQrControllerDescriptor::instance())}) {
    try {
      descriptor->createRequest("Open");
      ADD_FAILURE() << "accepted";
    } catch (const toolkit::ArgumentError& e) {
      EXPECT_EQ(e.message(), "Unknown method: Open");
    }
  }
}

}  // namespace
}  // namespace dockui::browser::send_to_phone
