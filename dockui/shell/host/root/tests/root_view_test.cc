// The root view and its controller over a stand-in presenter: the presenter's
// view full screen, the window closing when the last stacked view goes, the
// back action and leaving the host view, screen touches, the account's
// logging service and the root screen's image.
#include "dockui/shell/host/root/root_view.h"

#include <gtest/gtest.h>

#include "dockui/activities/activity/testing/fake_activity_manager.h"
#include "dockui/client/testing/view_testing.h"
#include "dockui/shell/services/testing/fake_experiments_client.h"
#include "dockui/shell/services/testing/fake_logging.h"
#include "dockui/visualelements/visual_element.h"
#include "dockui/shell/host/root/root.view_types.ferrane.h"
#include "dockui/shell/host/root/tests/stand_in_presenter.view_types.ferrane.h"
#include "orrindale/api/client_op/screen_navigation.pb.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/fake_native_host.h"
#include "dockui/shell/host/root/tests/stand_in_presenter.h"

namespace dockui::shell::testing {
namespace {

using ::dockui::activities::activity::testing::FakeActivityManager;
using ::dockui::shell::testing::FakeExperimentsClient;
using ferrane::Ref;
namespace client_op = orrindale::api::client_op;
using toolkit::testing::ByText;

// Turns each reported event into one string of the form "TYPE@x,y", so a test can compare a whole
// sequence of touches, order included, with a plain list.
class FakeScreenTouchService final : public screen_touch::ScreenTouchEventService {
 public:
  std::vector<std::string> touches;
  toolkit::Future<void> onScreenTouch(ferrane::CalleeContext&, Ref<screen_touch::ScreenTouchEvent> event) override {
    // The casts drop any fraction, so a down at (10, 20) is kept as "DOWN@10,20", and 10.9 would
    // also read as 10. A test that cares about fractions needs another format.
    touches.push_back(screen_touch::ScreenTouchEvent::Type_Name(event->type()) + "@" +
                      std::to_string(static_cast<int>(event->position().x())) + "," +
                      std::to_string(static_cast<int>(event->position().y())));
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> resetOngoingPointerCount(ferrane::CalleeContext&) override { return toolkit::MakeFuture(); }
  // Neither channel has a publisher here, so both getters answer null. A test that wants to follow
  // one of them must give this fake a publisher first.
  std::shared_ptr<ferrane::BasePublisher<screen_touch::ScreenTouchEvent>> getScreenTouchEventChannelPublisher() override {
    return nullptr;
  }
  std::shared_ptr<ferrane::BasePublisher<google::protobuf::BoolValue>> getOngoingPointerEventChannelPublisher() override {
    return nullptr;
  }
};

class FakeAccountService final : public vorel_connection::AccountService {
 public:
  // Created without an account. The getter hands out this same object, so what publishAccount()
  // sets on it reaches the subscribers, and until then the fixture has named no account.
  std::shared_ptr<ferrane::ValuePublisher<vorel::host::Account>> accounts =
      ferrane::ValuePublisher<vorel::host::Account>::Create();
  std::shared_ptr<ferrane::BasePublisher<vorel::host::Account>> getAccountChannelPublisher() override { return accounts; }
};

// Experiments with the root view shown.
std::shared_ptr<FakeExperimentsClient> FixedFlags() {
  // Made anew on each call, so a flag changed on one client does not show in another.
  auto experiments = std::make_shared<FakeExperimentsClient>();
  (*experiments->flags.mutable_flags())["RootView__shown"].set_boolvalue(true);
  return experiments;
}

// Keeps the order of the names and adds one stacked view per name, repeats included. An empty list
// gives a layout without stacked views, which is what the tests mean by an empty layout.
activity::ActivitiesLayout Layout(std::vector<std::string> names) {
  activity::ActivitiesLayout layout;
  for (const auto& name : names) layout.add_stackedviews()->set_name(name);
  return layout;
}

// Puts a fake behind each agent the root view talks to and keeps a pointer to it, so a test drives
// the view through publish() and publishAccount() and then reads what the fakes recorded. A test
// calls showRoot() first; SetUp() stops short of it so that a test can start a log capture before
// the root view exists.
class RootViewTest : public ferrane::client::testing::ViewTest {
 protected:
  std::vector<const ferrane::client::ViewFactoryInternal*> viewFactories() const override {
    return {&root_agent::rootViewFactory, &stand_in::standInPresenterViewFactory};
  }

  void SetUp() override {
    // The base goes first because provide() and startPresenter() work on members inherited from
    // it.
    ViewTest::SetUp();
    provide("agent:activity", activity::InternalActivityManagerServiceDescriptor::instance(), activities_);
    provide("agent:screen_touch", screen_touch::ScreenTouchEventServiceDescriptor::instance(), touches_);
    provide("agent:logging", logging::LoggingServiceDescriptor::instance(), logging_);
    provide("agent:vorel_connection", vorel_connection::AccountServiceDescriptor::instance(), accounts_);
    provide("agent:presenter", presenter_api::ActivityPresenterServiceDescriptor::instance(), presenter_);
    // The replies for the two platform methods whose calls the tests count. They are scripted
    // before any view exists, so that no call can come ahead of its answer.
    host_.answerMethod(toolkit::Binding::kPlatformChannel, "SystemNavigator.pop",
                       toolkit::testing::HostReply::Success());
    host_.answerMethod(toolkit::Binding::kPlatformChannel, "SystemChrome.setEnabledSystemUIMode",
                       toolkit::testing::HostReply::Success());
    // Comes after the provide() calls because it subscribes to the activity manager, and before
    // any showRoot() because the presenter service must already hold a view handle when the root
    // view asks for it.
    startPresenter();
  }

  // Registers one implementation on the broker of the agent and then exports the interface from
  // the root, so that clients made from other brokers of the test can reach it.
  void provide(const std::string& agentId, const ferrane::InterfaceDescriptor& descriptor,
               std::shared_ptr<ferrane::Interface> implementation) {
    auto broker = root_->getOrCreateBroker(ferrane::MakeAgentProvider(agentId));
    // The factory captures the shared pointer by value. The registration thus keeps the
    // implementation alive, and whoever resolves it gets the very object whose fields the test
    // reads.
    broker->registerAnnotatedInterface(ferrane::AnnotatedInterface{
        &descriptor, [implementation] { return toolkit::MakeFuture(implementation); }, std::nullopt, true});
    // The handle must carry the same interface id and the same provider as the registration above;
    // otherwise the export would name something that was not registered.
    ferrane::Handle handle;
    *handle.mutable_interfaceid() = *descriptor.interfaceId();
    *handle.mutable_providerid() = ferrane::MakeAgentProvider(agentId);
    root_->exportInterface(handle);
  }

  // The stand-in presenter's view, following the published layouts.
  void startPresenter() {
    auto made = views_->createViewController<activity::ActivitiesLayout, StandInPresenterController>(
        stand_in::standInPresenterViewDescriptor,
        [](std::shared_ptr<ferrane::client::ViewProxy<activity::ActivitiesLayout>> proxy) {
          return std::make_shared<StandInPresenterController>(std::move(proxy));
        },
        {.parent = parent_});
    // Creating the controller is asynchronous. The isolate has to run until idle before the result
    // may be read with value() on the next line.
    isolate_.runUntilIdle();
    presenterController_ = made.value();
    auto proxy = presenterController_->proxy();
    ferrane::OnMessage<activity::ActivitiesLayout> follow = [proxy](const Ref<activity::ActivitiesLayout>& layout) {
      activity::ActivitiesLayout value = *layout;
      return proxy->setModel([value](activity::ActivitiesLayout& model) { model = value; });
    };
    auto subscribed = activity::InternalActivityManagerServiceClient(feature_).subscribeToActivitiesLayoutChannel(
        follow, presenterController_, Ref<activity::ActivitiesLayoutSubscribeRequest>());
    isolate_.runUntilIdle();
    // A failed ASSERT returns from the function it stands in, which therefore has to return void.
    // Here it would leave the presenter service without a handle.
    ASSERT_TRUE(subscribed.isCompleted() && !subscribed.hasError());
    // From here on getActivitiesView() answers this handle. Without this line the root view would
    // be given an empty one.
    presenter_->view = proxy->viewHandle();
  }

  RootViewControllerImpl::Clients clients() {
    return {activity::InternalActivityManagerServiceClient(feature_), screen_touch::ScreenTouchEventServiceClient(feature_),
            FixedFlags(), logging::LoggingServiceClient(feature_),
            vorel_connection::AccountServiceClient(feature_)};
  }

  // Answers "CreateRootView" through the root agent's provider and shows the
  // handle full screen.
  void showRoot() {
    // The provider is built from the factory and registered before the client asks, and the
    // request takes the way a host would take: through the broker to the provider, not by a direct
    // call.
    auto factory = std::make_shared<RootViewControllerImplFactory>(views_, clients());
    provider_ = std::make_shared<RilkFeaturesRootViewProvider>(
        factory, presenter_api::ActivityPresenterServiceClient(feature_));
    provide("agent:root", portals::RootViewProviderDescriptor::instance(), provider_);
    auto handle = portals::RootViewProviderClient(ui_).createRootView();
    isolate_.runUntilIdle();
    ASSERT_TRUE(handle.isCompleted() && !handle.hasError()) << handle.error().text();
    pumpView(handle.value());
  }
  // Valid after showRoot() alone, which creates provider_; before that the pointer is null.
  RootViewControllerImpl& controller() { return *provider_->controller(); }

  void publish(const activity::ActivitiesLayout& layout) {
    auto done = activities_->layouts->setValue(Ref<activity::ActivitiesLayout>(layout));
    settle();
  }
  void publishAccount(const vorel::host::Account& account) {
    auto done = accounts_->accounts->setValue(Ref<vorel::host::Account>(account));
    settle();
  }
  // Counts over all the calls the host has recorded in this test, not since the last look. A
  // caller that wants the pops of one step must take the difference, as the table test does.
  size_t platformCalls(const std::string& method) {
    size_t count = 0;
    // The comparison adds 1 for a matching call and 0 for another.
    for (const auto& call : host_.calls(toolkit::Binding::kPlatformChannel)) count += call.method == method;
    return count;
  }
  size_t pops() { return platformCalls("SystemNavigator.pop"); }
  // Matches the logger name exactly, so lines of "root_view_controller" do not turn up among those
  // of "root_view", although the names begin alike.
  std::vector<std::string> rootLines(const toolkit::ScopedLogCapture& log, const std::string& logger = "root_view") {
    std::vector<std::string> out;
    for (const auto& record : log.records()) {
      if (record.loggerName == logger) out.push_back(record.message);
    }
    return out;
  }

  // Declared ahead of the fakes, so it is the last of these members to be destroyed.
  toolkit::testing::FakeNativeHost host_;
  std::shared_ptr<FakeActivityManager> activities_ = std::make_shared<FakeActivityManager>();
  std::shared_ptr<FakeScreenTouchService> touches_ = std::make_shared<FakeScreenTouchService>();
  std::shared_ptr<FakeLogging> logging_ = std::make_shared<FakeLogging>();
  std::shared_ptr<FakeAccountService> accounts_ = std::make_shared<FakeAccountService>();
  std::shared_ptr<FakeActivityPresenterService> presenter_ = std::make_shared<FakeActivityPresenterService>();
  std::shared_ptr<StandInPresenterController> presenterController_;
  std::shared_ptr<RilkFeaturesRootViewProvider> provider_;
};

TEST_F(RootViewTest, ShowsThePresentersViewFullScreen) {
  // Started before showRoot() because the init lines are logged while the view is being created.
  toolkit::ScopedLogCapture log;
  showRoot();
  publish(Layout({"Weather", "Timer"}));
  EXPECT_EQ(find(ByText("Weather")).size(), 1u);
  EXPECT_EQ(find(ByText("Timer")).size(), 1u);
  EXPECT_TRUE(buildErrors().empty()) << buildErrors()[0];
  EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "root_view_screen", 2));
  const auto lines = rootLines(log);
  // A lower bound, since rebuilds may add lines after the first four. It is an ASSERT because the
  // checks below index into the list.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "[init] Starts");
  EXPECT_EQ(lines[1], "[init] Ends");
  EXPECT_EQ(lines[2], "[build]");
  EXPECT_EQ(lines[3], "creating normal tree");
  // Exactly one call, although the layout published above has changed the screen since: the system
  // UI mode is set once, not on each build.
  EXPECT_EQ(platformCalls("SystemChrome.setEnabledSystemUIMode"), 1u);
}

TEST_F(RootViewTest, TheWindowClosesWhenTheLastStackedViewGoes) {
  struct Case {
    std::vector<std::vector<std::string>> layouts;
    std::vector<size_t> popsAfterEach;
  };
  // The expected pops are running totals within a case. In the last one, Weather and then Weather
  // with Timer give 0, the first empty layout gives 1, a second empty one leaves it at 1, Timer
  // leaves it at 1, and the next empty one makes it 2. A pop thus needs a change from some views
  // to none.
  const std::vector<Case> cases = {
      {{{}, {"Weather"}, {}}, {0, 0, 1}},
      {{{}, {}}, {0, 0}},
      {{{"Weather"}, {"Weather", "Timer"}, {}, {}, {"Timer"}, {}}, {0, 0, 1, 1, 1, 2}},
  };
  showRoot();
  for (const Case& c : cases) {
    // An empty layout first, so every case starts from "the last was empty".
    publish(Layout({"reset"}));
    publish(Layout({}));
    // Read after the reset pair, because going from "reset" to empty causes a pop of its own that
    // must not count towards the case.
    const size_t before = pops();
    for (size_t i = 0; i < c.layouts.size(); ++i) {
      publish(Layout(c.layouts[i]));
      EXPECT_EQ(pops() - before, c.popsAfterEach[i]) << "layout " << i;
    }
  }
}

// A host that asks for the root view again (on every reconnect, say) gets the
// one view there is: the same handle, the same controller, and one "pop" when
// the last stacked view goes, however often it asked.
TEST_F(RootViewTest, ARepeatedCreateRootViewAnswersTheOneRootView) {
  showRoot();
  const ferrane::Ref<portals::ViewHandle> first = controller().viewHandle();
  // Kept as an address, so the later check proves that it is the same object and not an equal one
  // made anew.
  RootViewControllerImpl* const made = &controller();
  constexpr int kAsks = 20;
  std::vector<toolkit::Future<ferrane::Ref<portals::ViewHandle>>> asked;
  // All twenty requests are made before the isolate runs again, so none of them waits for the
  // answer to an earlier one.
  for (int i = 0; i < kAsks; ++i) asked.push_back(portals::RootViewProviderClient(ui_).createRootView());
  isolate_.runUntilIdle();
  for (const auto& handle : asked) {
    ASSERT_TRUE(handle.isCompleted() && !handle.hasError()) << handle.error().text();
    EXPECT_EQ(handle.value()->ShortDebugString(), first->ShortDebugString());
  }
  EXPECT_EQ(&controller(), made);
  // Shows the handle of the last answer instead of the first, to prove that a late asker gets a
  // view that works.
  pumpView(asked.back().value());
  publish(Layout({"Weather"}));
  EXPECT_EQ(find(ByText("Weather")).size(), 1u);
  publish(Layout({}));
  // A second controller following the same layouts would ask for a pop as well and make this 2 or
  // more.
  EXPECT_EQ(pops(), 1u);
}

TEST_F(RootViewTest, AFirstEmptyLayoutNeverClosesTheWindow) {
  toolkit::ScopedLogCapture log;
  showRoot();
  publish(Layout({}));
  EXPECT_EQ(pops(), 0u);
  // The empty layout is remembered even though it closed nothing. That is why the next empty
  // layout closes the window only after Weather has come in between.
  EXPECT_TRUE(controller().lastLayoutWasEmpty());
  publish(Layout({"Weather"}));
  publish(Layout({}));
  EXPECT_EQ(pops(), 1u);
  // Compares the whole list, so it also proves that the first empty layout logged nothing here.
  EXPECT_EQ(rootLines(log, "root_view_controller"),
            std::vector<std::string>{"Stacked view is changed to empty. Calling \"SystemNavigator.pop\""});
}

TEST_F(RootViewTest, LeavingTheHostViewNavigatesHomeOnceWhileDirty) {
  showRoot();
  publish(Layout({"Weather"}));
  // Started after the first layout is on screen, so that the detach line is the first one captured
  // and the indexes below hold.
  toolkit::ScopedLogCapture log;
  // Leaves the coming navigation unanswered, which keeps the view dirty until the test completes
  // it by hand further down.
  activities_->pending.emplace();
  binding_.handleAppLifecycleStateChanged(toolkit::AppLifecycleState::kDetached);
  settle();
  EXPECT_EQ(activities_->navigations, std::vector<int>{client_op::ScreenNavigationArgs::HOME});
  // Dirty: nothing is shown, and a second detach sends nothing more.
  EXPECT_TRUE(find(ByText("Weather")).empty());
  // Resuming in between makes the second detach a real change of state. What holds it back is then
  // the dirty flag and not a repeated state.
  binding_.handleAppLifecycleStateChanged(toolkit::AppLifecycleState::kResumed);
  binding_.handleAppLifecycleStateChanged(toolkit::AppLifecycleState::kDetached);
  settle();
  EXPECT_EQ(activities_->navigations.size(), 1u);
  // The navigation fails: the flag clears all the same.
  activities_->pending->completeError(toolkit::StateError("activity agent gone"));
  // The completer has been used up by the error. Dropping it keeps the last navigation of this
  // test from being tied to one that has already failed.
  activities_->pending.reset();
  settle();
  // No layout was published again, so the name returns from what the view already had.
  EXPECT_EQ(find(ByText("Weather")).size(), 1u);
  const auto lines = rootLines(log);
  EXPECT_EQ(lines[0], "[didChangeAppLifecycleState] AppLifecycleState.detached");
  EXPECT_EQ(lines[1], "Physical Size: [height]=300.0, [width]=400.0");
  EXPECT_EQ(lines[2], "Marked RootView as dirty.");
  // Searched for instead of indexed, since its place among the lines is not part of what is
  // checked. Only the first three lines and the last have a fixed place.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "creating empty tree"), lines.end());
  EXPECT_EQ(lines.back(), "creating normal tree");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Marked RootView as clean."), lines.end());
  // A detach after the flag cleared navigates again.
  binding_.handleAppLifecycleStateChanged(toolkit::AppLifecycleState::kResumed);
  binding_.handleAppLifecycleStateChanged(toolkit::AppLifecycleState::kDetached);
  settle();
  EXPECT_EQ(activities_->navigations.size(), 2u);
}

TEST_F(RootViewTest, TheBackActionNavigatesBackAndIsHandled) {
  showRoot();
  // Starts after showRoot() to keep the init and build lines out of the exact comparison at the
  // end.
  toolkit::ScopedLogCapture log;
  auto popped = binding_.handlePopRoute();
  settle();
  ASSERT_TRUE(popped.isCompleted() && !popped.hasError());
  EXPECT_EQ(activities_->navigations, std::vector<int>{client_op::ScreenNavigationArgs::BACK});
  // Handled: the app does not ask its host to close the window.
  EXPECT_EQ(pops(), 0u);
  // The extra parentheses are needed: the macro would otherwise split the braced list at its comma
  // and see too many arguments.
  EXPECT_EQ(rootLines(log), (std::vector<std::string>{"[didPopRoute] Starts", "[didPopRoute] Ends"}));
}

TEST_F(RootViewTest, TouchesAreReportedDownAndUpAndACancelAsUp) {
  showRoot();
  publish(Layout({"Weather"}));
  using toolkit::PointerEventKind;
  // The cancel lies at another place than its down, so the expected "UP@210,160" shows that the
  // position comes from the cancel itself and not from the down at (200, 150).
  const std::vector<std::pair<PointerEventKind, toolkit::Offset>> events = {
      {PointerEventKind::kDown, {10, 20}}, {PointerEventKind::kUp, {10, 20}},
      {PointerEventKind::kDown, {200, 150}}, {PointerEventKind::kCancel, {210, 160}}};
  for (const auto& [kind, position] : events) {
    toolkit::PointerEvent event;
    event.kind = kind;
    // The same pointer for both touches, so the first must have ended before the second goes down.
    // Settling after each event keeps the reports in that order.
    event.pointer = 1;
    event.position = position;
    binding_.dispatchPointerEvent(event);
    settle();
  }
  EXPECT_EQ(touches_->touches, (std::vector<std::string>{"DOWN@10,20", "UP@10,20", "DOWN@200,150", "UP@210,160"}));
}

TEST_F(RootViewTest, TheAccountDecidesTheLoggingService) {
  showRoot();
  // Looks the provider up in the tree each time, because a rebuild may replace the component.
  // Exactly one is expected, so there is no doubt about which service is in force.
  auto serviceShown = [this] {
    auto found = find(toolkit::testing::ByType<visualelements::VELoggingServiceProvider>());
    EXPECT_EQ(found.size(), 1u);
    return static_cast<const visualelements::VELoggingServiceProvider&>(found.at(0)->component()).service();
  };
  auto first = serviceShown();
  publish(Layout({"Weather"}));
  EXPECT_EQ(serviceShown(), first) << "a rebuild keeps the service";
  vorel::host::Account account;
  account.set_userid("u-1");
  account.set_email("a@example.org");
  publishAccount(account);
  auto second = serviceShown();
  EXPECT_NE(second, first);
  // An account without id or address is a change too. The result is compared with the service of
  // the account before it, not with the very first one.
  publishAccount(vorel::host::Account());
  EXPECT_NE(serviceShown(), second);
}

}  // namespace
}  // namespace dockui::shell::testing
