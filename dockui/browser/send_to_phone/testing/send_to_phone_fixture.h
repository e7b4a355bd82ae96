// SendToPhoneTest: a browser agent with one activity of the real activity
// agent, a fake execution service and user service on the host, a views
// service that keeps every controller it made, and a SendToPhoneHelper on the
// activity. For the tests of send to phone and of the pages that use it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dockui/activities/activity/testing/activity_agents_fixture.h"
#include "dockui/shell/bridge/testing/fake_execution.h"
#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/activities/activity/activity_agent_module.h"
#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/browser/send_to_phone/send_to_phone_helper.h"
#include "dockui/shell/services/testing/fake_users.h"
#include "platform/toolkit/runtime/errors.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace dockui::browser::send_to_phone::testing {

namespace activity = ::dockui::activities::activity;
namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
namespace user = ::orrindale::ferrane::tidelantern::system::services::user;
using ::dockui::shell::testing::AgentsTest;
using ::dockui::shell::testing::FakeExecution;
using ::dockui::shell::testing::FakeUsers;
using ::ferrane::Ref;

inline constexpr char kActivityAgent[] = "agent:orrindale.ferrane.tidelantern.system.activity.activity";
inline constexpr char kBrowserAgent[] = "agent:orrindale.ferrane.tidelantern.system.services.browser_window.browser_window";
inline constexpr char kHostAgent[] = "agent:host";
inline constexpr char kUrl[] = "https://example.org/recipes?id=12#top";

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

class SendToPhoneTest : public activity::testing::ActivityAgentsTest {
 protected:
  void SetUp() override {
    activity::testing::resetTimeoutSwitch();
    startActivityManager(kActivityAgent);
    auto broker = agent(kActivityAgent);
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
    internal().discardAllActivities().detach();
    isolate_.runUntilIdle();
    toolkit::RunUntilComplete(users_->authenticated->dispose());
    toolkit::RunUntilComplete(manager_->dispose());
    toolkit::RunUntilComplete(idle_->dispose());
    endAgents();
    activity::testing::resetTimeoutSwitch();
    // The recorded controllers reach the activity proxies, which hold this
    // views service: let go of them, or the fixture's objects keep each other.
    views_->made.clear();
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

  std::shared_ptr<FakeExecution> execution_ = std::make_shared<FakeExecution>();
  std::shared_ptr<FakeUsers> users_ = std::make_shared<FakeUsers>();
  std::shared_ptr<::ferrane::BrokerImpl> feature_;
  std::shared_ptr<RecordingViews> views_;
  std::shared_ptr<activity::ActivityProxy> activity_;
  std::shared_ptr<SendToPhoneHelper> helper_;
  dockui::protocol::testing::ProtocTool protoc_;
};

}  // namespace dockui::browser::send_to_phone::testing
