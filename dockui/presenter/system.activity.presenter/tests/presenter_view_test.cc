/*
 * Runs the presenter's view and controller against fakes of the activity manager, the execution
 * service, the platform context and the locale. SetUp registers the fakes with brokers, where a
 * controller made later finds them. A layout set on the manager fake becomes surfaces in the
 * pumped view, and a gesture comes back as calls that the manager and execution fakes write to one
 * log. A screen test therefore makes the controller first, pumps its view next and publishes
 * layouts last.
 */
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/client/testing/view_testing.h"
#include "dockui/presenter/system.activity.presenter/activity_presenter_view.h"
#include "dockui/presenter/system.activity.presenter/surface_container.h"
#include "dockui/presenter/system.activity.presenter/presenter_agent.agent_id.ferrane.h"
#include "dockui/presenter/system.activity.presenter/presenter_agent.view_types.ferrane.h"
#include "dockui/shell/services/testing/fake_locale.h"
#include "orrindale/api/client_op/screen_navigation.pb.h"
#include "orrindale/ferrane/client/core/impl/impl.pb.h"
#include "platform/toolkit/runtime/logging.h"
#include "dockui/presenter/system.activity.presenter/tests/presenter_fakes.h"
#include "dockui/presenter/system.activity.presenter/tests/presenter_test_support.h"

namespace dockui::presenter {
namespace {

using ::dockui::shell::testing::FakeLocale;
using ferrane::Ref;
using testing::FakeActivityManager;
using testing::FakeExecution;
using testing::FakePlatformContext;
using presenter_proto::ActivityPresenterModel;
using toolkit::testing::ByKey;
using toolkit::testing::ByType;
namespace impl = ::orrindale::ferrane::client::core::impl;

// Builds a message from text format. A text that doesn't parse marks the test as failed but
// doesn't stop it, and the caller then gets a message that may be incomplete.
template <class M>
M Text(const std::string& text) {
  M message;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message)) << text;
  return message;
}

class PresenterViewTest : public ferrane::client::testing::ViewTest {
 protected:
  std::vector<const ferrane::client::ViewFactoryInternal*> viewFactories() const override {
    return {&presenter_agent::activityPresenterViewFactory};
  }
  void SetUp() override {
    ViewTest::SetUp();
    // Stops are written to the manager's log rather than to one of their own, which lets the swipe
    // test check the order of calls across the two fakes.
    testing::LogStops(*execution_, manager_->log);
    provide("agent:activity", activity_proto::InternalActivityManagerServiceDescriptor::instance(), manager_);
    provide("agent:host", execution::OrrindaleExecutionServiceDescriptor::instance(), execution_);
    provide("agent:host", platform_context::PlatformContextServiceDescriptor::instance(), platform_);
    auto locale = std::make_shared<FakeLocale>();
    locale->lastSpoken = "en-US";
    provide("agent:host", locale_service::LocaleServiceDescriptor::instance(), locale);
    toolkit::RunUntilComplete(platform_->context->setValue(Ref(platform_context::PlatformContext())));
  }
  void TearDown() override {
    toolkit::RunUntilComplete(manager_->layouts->dispose());
    toolkit::RunUntilComplete(platform_->context->dispose());
    ViewTest::TearDown();
  }
  // Makes an implementation reachable in two steps: the agent's broker learns how to get it, then
  // a handle with the same interface and provider ids is exported from the root. The factory
  // returns the captured pointer each time, so the code under test and the fixture share one fake.
  void provide(const std::string& agentId, const ferrane::InterfaceDescriptor& descriptor,
               std::shared_ptr<ferrane::Interface> implementation) {
    root_->getOrCreateBroker(ferrane::MakeAgentProvider(agentId))
        ->registerAnnotatedInterface(ferrane::AnnotatedInterface{
            &descriptor, [implementation] { return toolkit::MakeFuture(implementation); }, std::nullopt, true});
    ferrane::Handle handle;
    *handle.mutable_interfaceid() = *descriptor.interfaceId();
    *handle.mutable_providerid() = ferrane::MakeAgentProvider(agentId);
    root_->exportInterface(handle);
  }
  // The controller as the presenter agent makes it.
  std::shared_ptr<ActivityPresenterControllerImpl> makeController() {
    auto controller = PresenterAgentModule().provideController(
        feature_, activity_proto::InternalActivityManagerServiceClient(feature_),
        execution::OrrindaleExecutionServiceClient(feature_), std::nullopt, std::nullopt, views_,
        shell::LocaleClientModule::provideLocaleClient(locale_service::LocaleServiceClient(feature_)),
        platform_context::PlatformContextServiceClient(feature_));
    // The module answers with a future; running the isolate until it is idle lets that complete
    // before value() is read.
    isolate_.runUntilIdle();
    EXPECT_TRUE(controller.isCompleted());
    parent_->addChildDisposable(controller.value());
    return controller.value();
  }
  // Sets a new layout from its text form and settles, so a find right after this call sees the
  // tree built from it.
  void publish(const std::string& layout) {
    toolkit::RunUntilComplete(manager_->layouts->setValue(Ref(Text<activity_proto::ActivitiesLayout>(layout))));
    settle();
  }

  std::shared_ptr<FakeActivityManager> manager_ = std::make_shared<FakeActivityManager>();
  std::shared_ptr<FakeExecution> execution_ = std::make_shared<FakeExecution>();
  std::shared_ptr<FakePlatformContext> platform_ = std::make_shared<FakePlatformContext>();
};

TEST_F(PresenterViewTest, TheViewTypeIsThePresenters) {
  const auto& descriptor = presenter_agent::activityPresenterViewDescriptor;
  EXPECT_EQ(descriptor.id,
            "ActivityPresenterView (/orrindale.ferrane.tidelantern.system.activity.presenter/lib/src/"
            "activity_presenter_view)");
  EXPECT_EQ(presenter_agent::createActivityPresenterViewEmptyModel()->SerializeAsString(), "");
  impl::ViewHostInterfaceHandle host;
  host.mutable_internalhandledontinspect()->mutable_interfaceid()->set_id("host");
  auto handle = presenter_agent::createActivityPresenterViewViewHandle(Ref(host));
  const auto& skein = handle->GetExtension(impl::SkeinViewHandle::skeinViewHandle);
  EXPECT_EQ(skein.typedescriptor(), descriptor.id);
  EXPECT_EQ(skein.hosthandle().SerializeAsString(), host.SerializeAsString());
  EXPECT_EQ(descriptor.name, "activityPresenterViewDescriptor");
  EXPECT_EQ(descriptor.controllerDescriptor, &presenter_proto::ActivityPresenterControllerDescriptor::instance());
  EXPECT_EQ(presenter_agent::agentId().id(), "agent:orrindale.ferrane.tidelantern.system.activity.presenter.presenter_agent");
}

// The view is made by hand and never pumped, so it has no activity coordinator when the command
// comes. The call must still complete, since RunUntilComplete waits for it, and must leave only a
// warning behind.
TEST_F(PresenterViewTest, ACommandBeforeInitIsAnsweredWithAWarning) {
  auto view = std::make_shared<ActivityPresenterView>();
  toolkit::ScopedLogCapture capture;
  ferrane::CalleeContext context;
  toolkit::RunUntilComplete(view->animateActivitiesLayoutUpdate(context, Ref(ActivityPresenterModel())));
  EXPECT_EQ(capture.lines(), std::vector<std::string>{
                                 "WARNING activity_presenter_view Cannot updating surfaces because activityCoordinator is null"});
  EXPECT_EQ(view->activityCoordinator(), nullptr);
}

TEST_F(PresenterViewTest, LayoutsReachTheScreenAndAnEdgeSwipeComesBackAsNavigation) {
  auto controller = makeController();
  pumpView(controller->viewProxy()->viewHandle());
  publish(R"(stackedViews { name: "home" handle { [orrindale.ferrane.client.core.impl.SkeinViewHandle.skeinViewHandle] { typeDescriptor: "home" } } }
             stackedViews { name: "weather" handle { [orrindale.ferrane.client.core.impl.SkeinViewHandle.skeinViewHandle] { typeDescriptor: "weather" } } })");
  EXPECT_EQ(find(ByType<SurfaceContainer>()).size(), 2u);
  // An assertion that stops the test, because strips.back() below has no meaning on an empty list.
  ASSERT_EQ(find(ByKey(SurfaceContainer::EdgeStripKey())).size(), 2u);

  // Calls made while the layout came up don't belong to the swipe, so they are dropped before the
  // first touch.
  manager_->log->clear();
  // The top surface's strip: the last one in tree order.
  auto strips = find(ByKey(SurfaceContainer::EdgeStripKey()));
  const toolkit::Rect strip = globalRect(*strips.back());
  binding_.dispatchPointerEvent(toolkit::PointerEvent::Down(1, strip.center()));
  // Ten moves of 20 to the right, 16 ms apart: the last one is 200 from the start at 160 ms, and
  // the finger lifts at that same place at 176 ms.
  for (int step = 1; step <= 10; ++step) {
    binding_.dispatchPointerEvent(toolkit::PointerEvent::Move(
        1, strip.center() + toolkit::Offset(20.0 * step, 0), toolkit::Offset(20, 0), toolkit::Milliseconds(16 * step)));
  }
  binding_.dispatchPointerEvent(toolkit::PointerEvent::Up(1, strip.center() + toolkit::Offset(200, 0),
                                                          toolkit::Milliseconds(176)));
  settle();
  // One line per run of equal updates.
  std::vector<std::string> calls;
  // The test doesn't depend on how many moves turn into updates. START, UPDATE, UPDATE, END
  // becomes START, UPDATE, END, while an entry that comes again after a different one is kept and
  // would fail the comparison.
  for (const std::string& call : *manager_->log)
    if (calls.empty() || calls.back() != call) calls.push_back(call);
  EXPECT_EQ(calls, (std::vector<std::string>{"OnBackGestureEvent START", "OnBackGestureEvent UPDATE",
                                             "OnBackGestureEvent END", "StopOrrindaleInteraction 111",
                                             "HandleScreenNavigation 1"}));
}

}  // namespace
}  // namespace dockui::presenter
