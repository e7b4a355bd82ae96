// The feature-side proxies against the real activity agent: the manager built
// by the agent's module and registered as its export table does, a feature
// agent with its own views service.
#include <gtest/gtest.h>

#include <google/protobuf/wrappers.pb.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/activities/activity/activity_agent_module.h"
#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/activities/activity/tests/note_view_fixture.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::activities::activity {
namespace {

using ::dockui::shell::testing::AgentsTest;
using ::ferrane::Ref;
using testing::NoteController;
using testing::NoteProxy;
using testing::PushNote;
using Model = testing::NoteModel;

constexpr char kProxiedActivityAgent[] = "agent:orrindale.ferrane.tidelantern.system.activity.activity";
constexpr char kFeatureAgent[] = "agent:feature";

// One manager instance serves both the public and the internal interface, so what the proxies do
// through the first can be checked through the second.
class ActivityProxyAgentTest : public AgentsTest {
 protected:
  void SetUp() override {
    // The switch lives outside the fixture, so it is reset before each test as well as after; a
    // value left by another suite cannot affect this one.
    activity::testing::resetTimeoutSwitch();
    auto broker = agent(kProxiedActivityAgent);
    idle_ = ActivityAgentModule::provideDeviceIdleStateProvider(std::nullopt, std::nullopt, std::nullopt);
    // Building the manager is asynchronous, and it has to be finished before the interfaces are
    // registered with it. It shares idle_, which the fixture keeps in order to dispose it later.
    manager_ = toolkit::RunUntilComplete(ActivityAgentModule::provideActivityManager(
        broker, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        system::KeyboardManagerModule::provideKeyboardManager(std::nullopt), idle_));
    provide(kProxiedActivityAgent, proto::ActivityManagerServiceDescriptor::instance(), manager_);
    provide(kProxiedActivityAgent, proto::InternalActivityManagerServiceDescriptor::instance(), manager_);
    feature_ = agent(kFeatureAgent);
    views_ = std::make_shared<::ferrane::client::ViewsServiceImpl>(feature_, std::nullopt);
    proxy_ = ActivityManagerClientModule::provideActivityManagerProxy(
        feature_, proto::ActivityManagerServiceClient(feature_), views_);
  }
  void TearDown() override {
    // The manager goes before the idle provider it was given, and the agents end last, while the
    // two disposals still have them available.
    toolkit::RunUntilComplete(manager_->dispose());
    toolkit::RunUntilComplete(idle_->dispose());
    endAgents();
    activity::testing::resetTimeoutSwitch();
  }

  toolkit::Future<std::shared_ptr<NoteController>> push(
      const std::shared_ptr<ActivityProxy>& activity, OptionalViewAttributes attributes = std::nullopt,
      std::function<void(const std::shared_ptr<NoteProxy>&)> whileBuilding = nullptr) {
    return PushNote(activity, std::move(attributes), std::move(whileBuilding));
  }
  // Asks the agent through the broker instead of reading proxy state, so the number is what the
  // manager itself holds.
  int activityCount() {
    return toolkit::RunUntilComplete(proto::InternalActivityManagerServiceClient(feature_).getActivityCount())->value();
  }
  Ref<proto::ActivitiesLayout> layout() {
    return toolkit::RunUntilComplete(proto::InternalActivityManagerServiceClient(feature_).getActivitiesLayout());
  }
  void discardAll() {
    // Deliberately not awaited: the tests use it to have a discard under way while a registration
    // or a push is still unfinished.
    proto::InternalActivityManagerServiceClient(feature_).discardAllActivities().detach();
  }

  toolkit::ScopedLogCapture log_;
  std::shared_ptr<DeviceIdleStateProvider> idle_;
  std::shared_ptr<ActivityManager> manager_;
  std::shared_ptr<::ferrane::BrokerImpl> feature_;
  std::shared_ptr<::ferrane::client::ViewsServiceImpl> views_;
  std::shared_ptr<ActivityManagerProxy> proxy_;
};

TEST_F(ActivityProxyAgentTest, AnEmptyHandleSendsNothing) {
  // The refusal arrives through the future and is not thrown from the call. The count of 0
  // afterwards confirms that no activity was made.
  auto got = proxy_->getActivity(Ref<proto::ActivityServiceHandle>());
  isolate_.runUntilIdle();
  ASSERT_TRUE(got.hasError());
  EXPECT_EQ(toolkit::ErrorText(got.error().error), "ArgumentError: activityHandle cannot be empty or null!");
  EXPECT_EQ(activityCount(), 0);
}

TEST_F(ActivityProxyAgentTest, AnActivityDiscardedAtOnceGivesADisposedProxy) {
  // Created with the raw client, so the activity exists in the agent before any proxy listens to
  // it.
  auto handle = toolkit::RunUntilComplete(proto::ActivityManagerServiceClient(feature_).createActivity());
  // The discard reaches the activity while it registers the proxy's listener:
  // sent right after the registration, which leaves in the proxy's first step.
  auto got = proxy_->getActivity(handle);
  toolkit::ScheduleMicrotask([this] { discardAll(); });
  // The lookup still succeeds. A caller must therefore check isDisposed() on the result and not
  // take a completed future to mean a live activity.
  auto activity = toolkit::RunUntilComplete(got);
  EXPECT_TRUE(activity->isDisposed());
  log_.clear();
  // The two calls differ on a disposed proxy: a push fails with an error, while asking for a
  // discard completes normally because there is nothing left to do. Neither logs, which is checked
  // against the log cleared just above.
  auto pushed = push(activity);
  auto discard = activity->requestDiscard();
  isolate_.runUntilIdle();
  EXPECT_EQ(toolkit::ErrorText(pushed.error().error), "StateError: ActivityProxy is disposed");
  EXPECT_TRUE(discard.hasValue());
  EXPECT_TRUE(log_.records().empty());
}

TEST_F(ActivityProxyAgentTest, UpdatesAskedForWhileBuildingAreSentInOrderBeforeThePushReturns) {
  auto activity = toolkit::RunUntilComplete(proxy_->createActivity());
  std::vector<toolkit::Future<ActivityProxyResponse>> updates;
  auto pushed = push(activity, std::nullopt, [&updates](const std::shared_ptr<NoteProxy>& view) {
    updates.push_back(view->setAttributes([](proto::ActivityViewAttributes& a) {
      a.set_mode(proto::TRANSIENT);
      a.set_dialogtoken("first");
    }));
    updates.push_back(view->setAttributes([](proto::ActivityViewAttributes& a) { a.set_dialogtoken("second"); }));
  });
  auto controller = toolkit::RunUntilComplete(pushed);
  // The isolate is not run again after the push, so finding both updates completed shows that the
  // push waited for them.
  for (const auto& update : updates) {
    ASSERT_TRUE(update.isCompleted());
    EXPECT_EQ(update.value(), ActivityProxyResponse::SUCCEED);
  }
  // The view holds the second update, made on the attributes the first left.
  const auto& state = controller->view->activityViewState().value();
  EXPECT_EQ(state->attributes().dialogtoken(), "second");
  // The second update never mentions the mode. It survives only because that update started from
  // the result of the first; sent in the opposite order, the token would read "first".
  EXPECT_EQ(state->attributes().mode(), proto::TRANSIENT);
}

TEST_F(ActivityProxyAgentTest, APushIntoAnActivityBeingDiscardedReturnsTheControllerAndCancelsTheView) {
  auto activity = toolkit::RunUntilComplete(proxy_->createActivity());
  toolkit::Future<ActivityProxyResponse> pending;
  auto pushed = push(activity, std::nullopt, [&pending](const std::shared_ptr<NoteProxy>& view) {
    pending = view->setAttributes([](proto::ActivityViewAttributes& a) { a.set_dialogtoken("early"); });
  });
  // Sent before the isolate has run the push to its end. Unlike a push on a proxy already
  // disposed, which fails, one overtaken by the discard still hands back its controller.
  discardAll();
  auto controller = toolkit::RunUntilComplete(pushed);
  ASSERT_NE(controller, nullptr);
  auto warnings = testing::ProxyWarnings(log_);
  // Searches for one message instead of comparing the whole list, so other warnings may accompany
  // it.
  EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                      "pushView is cancelled because the activity has been removed from the broker."),
            warnings.end());
  ASSERT_TRUE(pending.isCompleted());
  EXPECT_EQ(pending.value(), ActivityProxyResponse::CANCELLED_ALREADY_DISPOSED);
  // Updates made after the push get the same answer as the one queued during building: a cancelled
  // response, not an error.
  auto later = controller->view->setAttributes([](proto::ActivityViewAttributes&) {});
  isolate_.runUntilIdle();
  ASSERT_TRUE(later.isCompleted());
  EXPECT_EQ(later.value(), ActivityProxyResponse::CANCELLED_ALREADY_DISPOSED);
}

TEST_F(ActivityProxyAgentTest, AViewTheAgentDiscardedCancelsLaterUpdates) {
  auto activity = toolkit::RunUntilComplete(proxy_->createActivity());
  auto controller = toolkit::RunUntilComplete(push(activity));
  toolkit::RunUntilComplete(activity->requestDiscard());
  // Gives the agent's state change time to reach the view and its controller after the discard
  // request itself has returned.
  isolate_.runUntilIdle();
  EXPECT_EQ(controller->view->viewLifecycle().value(), proto::ActivityViewState::DISCARDED);
  EXPECT_TRUE(controller->disposed);

  log_.clear();
  bool updated = false;
  auto set = controller->view->setAttributes([&updated](proto::ActivityViewAttributes&) { updated = true; });
  isolate_.runUntilIdle();
  // The callback runs even though the update is then cancelled, so its having run does not mean
  // that anything was sent. Only the response tells.
  EXPECT_TRUE(updated);
  EXPECT_EQ(set.value(), ActivityProxyResponse::CANCELLED_ALREADY_DISPOSED);
  EXPECT_EQ(testing::ProxyWarnings(log_), std::vector<std::string>{"setAttributes is cancelled because the view is disposed."});
}

TEST_F(ActivityProxyAgentTest, AFeatureThatDisposesALiveViewRemovesIt) {
  auto activity = toolkit::RunUntilComplete(proxy_->createActivity());
  auto controller = toolkit::RunUntilComplete(push(activity));
  toolkit::RunUntilComplete(activity->requestFocus());
  EXPECT_EQ(layout()->stackedviews_size(), 1);
  EXPECT_EQ(layout()->stackedviews(0).name(), "NoteController");

  // Disposal is called on the implementation type, hence the cast from the view the controller
  // holds.
  toolkit::RunUntilComplete(std::dynamic_pointer_cast<ActivityViewProxyImpl<Model>>(controller->view)->dispose());
  isolate_.runUntilIdle();
  // Removing the only view discarded the activity; the proxy heard it and let its controller go.
  EXPECT_EQ(layout()->stackedviews_size(), 0);
  EXPECT_EQ(activityCount(), 0);
  EXPECT_TRUE(controller->disposed);
  EXPECT_TRUE(activity->isDisposed());
  // Disposing from the feature's side is an orderly end, so the whole chain down to the proxy
  // passes without a cancellation warning.
  EXPECT_TRUE(testing::ProxyWarnings(log_).empty());
}

TEST_F(ActivityProxyAgentTest, ScreenNavigationReachesTheFocusedViewsCallback) {
  auto activity = toolkit::RunUntilComplete(proxy_->createActivity());
  auto controller = toolkit::RunUntilComplete(push(activity));
  // Navigation is delivered to the focused view, so focus must be settled before the first
  // request.
  toolkit::RunUntilComplete(activity->requestFocus());
  proto::InternalActivityManagerServiceClient internal(feature_);
  Ref<::orrindale::api::client_op::ScreenNavigationArgs> next;
  next.mutate()->set_control(::orrindale::api::client_op::ScreenNavigationArgs::NEXT);

  // Without a callback the view does not handle it.
  auto unhandled = toolkit::RunUntilComplete(internal.handleScreenNavigation(next));
  // Lack of a callback is an ordinary answer of false, not a failed call.
  EXPECT_FALSE(unhandled->value());

  std::vector<ScreenNavigationControl> asked;
  controller->view->setScreenNavigationCallback([&asked](ScreenNavigationControl control) {
    asked.push_back(control);
    // The value in this future becomes the reply the internal client receives, here true.
    return toolkit::MakeFuture(true);
  });
  EXPECT_TRUE(toolkit::RunUntilComplete(internal.handleScreenNavigation(next))->value());
  // One entry only: the earlier request, made before the callback was set, was not kept and
  // replayed.
  EXPECT_EQ(asked, std::vector<ScreenNavigationControl>{::orrindale::api::client_op::ScreenNavigationArgs::NEXT});
}

}  // namespace
}  // namespace dockui::activities::activity
