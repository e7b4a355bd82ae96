// The host side of toolkit views, with the controller side in the same
// isolate: a feature agent creates a view controller, the portal-service proxy
// agent forwards the preload to the toolkit-view portal service, and portals
// show the view.
#include "dockui/client/view_host.h"

#include <gtest/gtest.h>

#include <optional>

#include "dockui/client/testing/view_testing.h"
#include "dockui/client/views.h"
#include "dockui/client/tests/view_host_agent.view_types.ferrane.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/runtime/timeline.h"

namespace ferrane::client {
namespace {

namespace agent = testing::view_host_agent;
using ferrane_client_test::NoteListCommandsClient;
using ferrane_client_test::NoteListModel;
using ferrane_client_test::OtherModel;
using Journal = std::vector<std::string>;
using SampleProxy = ViewProxyWithCommands<NoteListModel, NoteListCommandsClient>;

std::string StateName(ViewLifecycleState state) { return impl::ViewLifecycleState_Name(state); }

// Records lifecycle changes in the test's journal and received notes in selected, so a test can
// check what crossed over from the view side.
class SampleController final : public ferrane_client_test::NoteListController, public LifecycleHost {
 public:
  SampleController(std::shared_ptr<SampleProxy> proxy, Journal* journal) : proxy(std::move(proxy)) {
    // Uses this->proxy because plain proxy would name the constructor parameter, which has already
    // been moved from. The journal is held as a raw pointer and has to outlive the controller.
    listener_ = toolkit::MakeListener(
        [this, journal] { journal->push_back("controller sees " + StateName(this->proxy->lifecycle().value())); });
    this->proxy->lifecycle().addListener(listener_);
  }
  toolkit::Future<void> select(CalleeContext&, Ref<ferrane_client_test::SelectRequest> request) override {
    selected.push_back(request->note());
    return toolkit::MakeFuture();
  }
  std::shared_ptr<SampleProxy> proxy;
  std::vector<std::string> selected;

 private:
  toolkit::ListenerRef listener_;
};

class PlainController final : public LifecycleHost {};

// A controller side that answers ConnectView with a model of another type.
class WrongModelHost final : public impl::ViewHostInterface {
 public:
  toolkit::Future<Ref<impl::NotifyLifecycleStateChangedResponse>> notifyLifecycleStateChanged(
      CalleeContext&, Ref<impl::NotifyLifecycleStateChangedRequest>) override {
    return toolkit::MakeFuture(Ref<impl::NotifyLifecycleStateChangedResponse>());
  }
  toolkit::Future<Ref<impl::ConnectViewResponse>> connectView(CalleeContext&, Ref<impl::ConnectViewRequest>) override {
    // Packs a valid message of the wrong type: the call itself succeeds and the failure comes when
    // the host side unpacks the model.
    OtherModel other;
    other.set_count(4);
    Ref<impl::ConnectViewResponse> response;
    *response.mutate()->mutable_model() = *packModel(other);
    return toolkit::MakeFuture(std::move(response));
  }
};

class ViewHostTest : public testing::ViewTest {
 protected:
  // The script is reset and pointed at this test's journal before the base class sets up, so
  // nothing from a previous test remains when views can be created.
  void SetUp() override {
    agent::Script() = {};
    agent::Script().journal = &journal_;
    ViewTest::SetUp();
  }
  // The null entry checks that the list may contain gaps; the sample factory behind it must still
  // be found. plainViewDescriptor has no factory here, which the missing-factory test relies on.
  std::vector<const ViewFactoryInternal*> viewFactories() const override {
    return {nullptr, &agent::sampleViewFactory};
  }
  toolkit::ComponentRef wrapPortalContent(toolkit::ComponentRef content) override {
    ++wrapped_;
    return content;
  }

  // Starts the creation and returns the pending future, for tests that look at the time before
  // completion or expect an error.
  toolkit::Future<std::shared_ptr<SampleController>> startSample(std::string title = "Groceries") {
    return views_->createViewController<NoteListModel, SampleController, NoteListCommandsClient>(
        agent::sampleViewDescriptor,
        [this, title](std::shared_ptr<SampleProxy> proxy) {
          // The model is set before the controller is returned, so it is there when the host side
          // connects and init() reads the title. Nobody waits for the returned future, so it is
          // detached.
          proxy->setModel([title](NoteListModel& m) { m.set_title(title); }).detach();
          return std::make_shared<SampleController>(std::move(proxy), &journal_);
        },
        {.parent = parent_});
  }
  // Runs the isolate until idle and unwraps the result. On failure it records the reason and
  // returns null, so callers assert on the pointer before using it.
  std::shared_ptr<SampleController> sample(std::string title = "Groceries") {
    auto made = startSample(std::move(title));
    isolate_.runUntilIdle();
    EXPECT_TRUE(made.hasValue()) << (made.hasError() ? made.error().text() : "pending");
    return made.hasValue() ? made.value() : nullptr;
  }
  void showPortal(const Ref<portals::ViewHandle>& handle) { pumpView(handle, toolkit::Size(200.0, 120.0)); }
  // Goes from a portal handle to the host side's object for it. Tests that continue after disposal
  // keep the returned pointer, because the service has dropped the proxy by then.
  std::shared_ptr<ViewHostProxy> hostProxyOf(const Ref<portals::ViewHandle>& handle) {
    return service_->getOrCreateProxy(SkeinViewPortalService::extract(handle));
  }
  // Calls the host proxy directly instead of going through the controller's setModel, which lets a
  // test send equal, wrongly typed or late models.
  toolkit::Future<void> updateModel(const std::shared_ptr<ViewHostProxy>& proxy, const NoteListModel& model) {
    Ref<impl::UpdateModelRequest> request;
    *request.mutate()->mutable_model() = *packModel(model);
    CalleeContext context;
    return proxy->updateModel(context, request);
  }

  // Shared by init(), the controller's lifecycle listener and the tests themselves, so one
  // comparison checks the order of events from both sides.
  Journal journal_;
  int wrapped_ = 0;
};

// Follows a single view from preload to disposal. The stages build on each other: the controller,
// the host proxy and the build counts carry over, and the journal is cleared before a stage whose
// events are compared.
TEST_F(ViewHostTest, TheRoadOfAView) {
  auto made = startSample();
  isolate_.runUntilIdle();
  // The preload waited for the connection and init(), which saw the model.
  ASSERT_TRUE(made.hasValue()) << (made.hasError() ? made.error().text() : "pending");
  auto controller = made.value();
  EXPECT_EQ(journal_, Journal{"init Groceries"});
  EXPECT_EQ(service_->proxyCount(), 1u);
  auto hostProxy = hostProxyOf(controller->proxy->viewHandle());
  ASSERT_NE(hostProxy->modelController(), nullptr);
  // The view is loaded but no portal has shown it, so no state has been reported yet.
  EXPECT_EQ(StateName(hostProxy->lifecycle()->value()), "VIEW_LIFECYCLE_STATE_UNKNOWN");

  // A portal builds the view; ATTACHED reaches the controller.
  journal_.clear();
  showPortal(controller->proxy->viewHandle());
  isolate_.runUntilIdle();
  EXPECT_EQ(buildErrors(), Journal{});
  EXPECT_EQ(journal_, Journal{"controller sees ATTACHED"});
  EXPECT_EQ(find(toolkit::testing::ByText("Groceries")).size(), 1u);
  EXPECT_EQ(agent::Script().builds, 1);
  // Outside a portal host only: the wrapper is not applied under one.
  EXPECT_EQ(wrapped_, 0);

  // Model changes reach the view's listenable; its tree is not built again.
  auto changed = controller->proxy->setModel([](NoteListModel& m) {
    m.set_title("Errands");
    m.add_notes("post office");
  });
  isolate_.runUntilIdle();
  binding_.pump();
  EXPECT_TRUE(changed.hasValue());
  EXPECT_EQ(find(toolkit::testing::ByText("Errands")).size(), 1u);
  EXPECT_EQ(find(toolkit::testing::ByText("post office")).size(), 1u);
  // Still 1 although the text changed: the ValueListenableBuilder inside the view took the new
  // model.
  EXPECT_EQ(agent::Script().builds, 1);
  EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(toolkit::Color(0xFFFFFFFF)), "sample_view", 8));

  // The view calls its controller; the controller calls the view's commands.
  Ref<ferrane_client_test::SelectRequest> select;
  select.mutate()->set_note("post office");
  // The factory for this descriptor creates SampleView, which is what makes the unchecked cast
  // valid.
  auto view = std::static_pointer_cast<agent::SampleView>(hostProxy->view());
  ASSERT_NE(view->controller(), nullptr);
  auto selected = view->controller()->select(select);
  // commands() yields the client through a future, so the scroll call is chained to it and both
  // directions complete in the same idle run below.
  auto scrolled = controller->proxy->commands().then([](const std::shared_ptr<NoteListCommandsClient>& c) {
    return c->scroll();
  });
  isolate_.runUntilIdle();
  EXPECT_TRUE(selected.hasValue());
  EXPECT_TRUE(scrolled.hasValue());
  EXPECT_EQ(controller->selected, Journal{"post office"});
  EXPECT_EQ(agent::Script().scrolls, 1);

  // Removing the portal reports DETACHED.
  journal_.clear();
  show(toolkit::SizedBox::Shrink());
  isolate_.runUntilIdle();
  EXPECT_EQ(journal_, Journal{"controller sees DETACHED"});

  // Shown again, then disposed on screen: the answer waits until the element
  // has left the tree, and DISPOSED is reported before it.
  showPortal(controller->proxy->viewHandle());
  isolate_.runUntilIdle();
  EXPECT_EQ(agent::Script().builds, 2) << "each placement builds the tree once";
  journal_.clear();
  // The controller was created with parent_ as its parent, so disposing the parent takes the view
  // down as well.
  auto disposed = parent_->dispose();
  disposed.onComplete([this](const toolkit::Future<void>&) { journal_.push_back("disposed"); });
  isolate_.runUntilIdle();
  // The view is still in the tree. Completing now would report it gone while its element is
  // mounted, so the future stays pending and the proxy stays counted.
  EXPECT_FALSE(disposed.isCompleted());
  EXPECT_EQ(service_->proxyCount(), 1u);
  // Taking the element out is what releases the pending disposal; the journal then shows DETACHED,
  // DISPOSED and the completed future in that order.
  show(toolkit::SizedBox::Shrink());
  isolate_.runUntilIdle();
  EXPECT_TRUE(disposed.hasValue());
  EXPECT_EQ(journal_, (Journal{"controller sees DETACHED",
                               "controller sees DISPOSED", "disposed"}));
  EXPECT_EQ(service_->proxyCount(), 0u);

  // Calls after DISPOSED fail with the handle.
  auto late = updateModel(hostProxy, NoteListModel());
  isolate_.runUntilIdle();
  ASSERT_TRUE(late.hasError());
  // rfind with position 0 matches at the start of the text alone, so this checks the prefix and
  // leaves out the handle text that follows.
  EXPECT_EQ(late.error().text().rfind("StateError: The SkeinView is already disposed: ", 0), 0u)
      << late.error().text();
  CalleeContext context;
  // Checked without running the isolate: a second disposal is refused immediately, unlike the
  // model update above, which is given an idle run.
  auto again = hostProxy->disposeView(context);
  EXPECT_TRUE(again.hasError());
  auto report = hostProxy->updateLifecycleState(impl::ATTACHED);
  isolate_.runUntilIdle();
  EXPECT_TRUE(report.hasError());
}

TEST_F(ViewHostTest, PumpViewShowsAViewUnderTheRootPortalHost) {
  auto controller = sample();
  ASSERT_NE(controller, nullptr);
  // Without a size the portal fills the window; the view is built and attached.
  journal_.clear();
  pumpView(controller->proxy->viewHandle());
  // Errors thrown during a build are collected and not raised, so an empty list has to be checked
  // explicitly.
  EXPECT_EQ(buildErrors(), Journal{});
  EXPECT_EQ(journal_, Journal{"controller sees ATTACHED"});
  // The portal got no size of its own and takes the full 400 by 300 test window.
  EXPECT_EQ(globalRect(toolkit::testing::ByType<Portal>()), toolkit::Rect::FromLTWH(0, 0, 400, 300));
  EXPECT_EQ(find(toolkit::testing::ByText("Groceries")).size(), 1u);
  // Any element goes under the root portal host, so portals inside it build.
  pumpView(toolkit::Make<toolkit::Column>(toolkit::Column::Args{
      .children = {toolkit::Text::Make("above"),
                   toolkit::Make<toolkit::SizedBox>(100.0, 80.0, toolkit::Make<Portal>(controller->proxy->viewHandle()))}}));
  EXPECT_EQ(buildErrors(), Journal{});
  EXPECT_EQ(find(toolkit::testing::ByText("above")).size(), 1u);
  EXPECT_EQ(find(toolkit::testing::ByText("Groceries")).size(), 1u);
  auto hosts = find(toolkit::testing::ByType<PortalHostInternal>());
  ASSERT_FALSE(hosts.empty());
  // The finder matched by type, which allows the static cast. The host must carry the fixture's
  // own service, or portals would look up their views elsewhere.
  EXPECT_EQ(static_cast<const PortalHostInternal&>(hosts[0]->component()).portalService(), service_);
}

TEST_F(ViewHostTest, ThePreloadWaitsForInitAndAFailingInitFailsIt) {
  // The gate has to be in place before the creation starts, as init() looks at it once, when
  // called.
  agent::Script().initGate = toolkit::Completer<void>();
  auto waiting = startSample("gated");
  isolate_.runUntilIdle();
  EXPECT_EQ(journal_, Journal{"init gated"});
  EXPECT_FALSE(waiting.isCompleted()) << "answered before init() finished";
  // Nothing but the gate held the creation back, so completing it and running the isolate is
  // enough for the future to get its value.
  agent::Script().initGate->complete();
  isolate_.runUntilIdle();
  EXPECT_TRUE(waiting.hasValue());

  // A model of another type fails the preload.
  auto wrongHost = feature_->registerInstance(impl::ViewHostInterfaceDescriptor::instance(),
                                              std::make_shared<WrongModelHost>())
                       .as<impl::ViewHostInterfaceHandle>();
  // Calls the service's preload directly with a handle naming the wrong host, since a controller
  // made the usual way would answer with the right model type.
  auto wrong = service_->preload(newSkeinViewHandle(agent::sampleViewDescriptor.id, wrongHost));
  isolate_.runUntilIdle();
  ASSERT_TRUE(wrong.hasError());
  EXPECT_NE(wrong.error().text().find("FormatException"), std::string::npos) << wrong.error().text();

  // Clears the used gate so that the failing case depends on failInit alone.
  agent::Script().initGate.reset();
  agent::Script().failInit = true;
  auto failing = startSample("failing");
  isolate_.runUntilIdle();
  ASSERT_TRUE(failing.hasError());
  EXPECT_NE(failing.error().text().find("init failed"), std::string::npos) << failing.error().text();
}

TEST_F(ViewHostTest, AMissingFactoryReachesTheCreatorAsAStatusError) {
  auto made = views_->createViewController<OtherModel, PlainController>(
      agent::plainViewDescriptor, [](std::shared_ptr<ViewProxy<OtherModel>>) { return std::make_shared<PlainController>(); },
      {.parent = parent_});
  isolate_.runUntilIdle();
  ASSERT_TRUE(made.hasError());
  EXPECT_NE(made.error().text().find("No factory for view descriptor `" + agent::plainViewDescriptor.id + "`"),
            std::string::npos)
      << made.error().text();
  // The failed creation must not leave a proxy behind in the service.
  EXPECT_EQ(service_->proxyCount(), 0u);
}

TEST_F(ViewHostTest, HandlesOfOtherKindsAndEmptyHandles) {
  Ref<portals::ViewHandle> empty;
  // preload of a handle of another kind does nothing.
  auto preloaded = service_->preload(empty);
  isolate_.runUntilIdle();
  EXPECT_TRUE(preloaded.hasValue());
  EXPECT_FALSE(service_->supports(empty));
  EXPECT_EQ(service_->proxyCount(), 0u);
  // Caught by hand because the message is compared too, and it has to contain the text of the very
  // handle passed in.
  try {
    service_->buildPortalWidget(empty);
    ADD_FAILURE() << "no error";
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.message(), "Missing SkeinViewHandle in " + viewHandleText(empty));
  }
}

TEST_F(ViewHostTest, ViewHostEdgeCases) {
  auto controller = sample();
  ASSERT_NE(controller, nullptr);
  const auto& handle = controller->proxy->viewHandle();
  auto hostProxy = hostProxyOf(handle);

  // buildPortalWidget twice for equal handles: one element, one proxy.
  Ref<portals::ViewHandle> equal = handle.copy();
  auto first = service_->buildPortalWidget(handle);
  auto second = service_->buildPortalWidget(equal);
  // Compares the elements themselves: equal handles must lead to the same one, although the two
  // references hold separate copies.
  EXPECT_EQ(first, second);
  EXPECT_EQ(service_->proxyCount(), 1u);
  auto* key = dynamic_cast<const toolkit::GlobalKey*>(first->key().get());
  ASSERT_NE(key, nullptr);
  // Kept whole: the host handle below is a part of it.
  const std::optional<impl::SkeinViewHandle> skein = skeinViewHandleOf(*handle);
  ASSERT_TRUE(skein.has_value());
  const Handle& host = skein->hosthandle().internalhandledontinspect();
  // The label is put together from the descriptor id, the agent and the instance id, so the
  // expected text takes the instance id from the handle; it is assigned at registration and cannot
  // be written down here.
  EXPECT_EQ(key->label(), "SkeinView portal with handle: SkeinViewHandle{\nView: " + agent::sampleViewDescriptor.id +
                              "\nAgentId: agent:feature\nInstanceId: " + std::to_string(host.instanceid().id()) +
                              "\n}");

  // An UpdateModel equal to the current model tells nobody.
  int told = 0;
  // The notifier is reached through its general interface, and the checked cast confirms that it
  // holds the model type of this view.
  auto model = std::dynamic_pointer_cast<ModelNotifier<NoteListModel>>(hostProxy->modelController()->modelNotifier());
  ASSERT_NE(model, nullptr);
  auto listener = toolkit::MakeListener([&] { ++told; });
  model->addListener(listener);
  // A separately built message with the same title: equality goes by content, so a different
  // object alone is no reason to notify.
  NoteListModel same;
  same.set_title("Groceries");
  auto update = updateModel(hostProxy, same);
  isolate_.runUntilIdle();
  EXPECT_TRUE(update.hasValue());
  EXPECT_EQ(told, 0);
  same.set_title("Other");
  update = updateModel(hostProxy, same);
  isolate_.runUntilIdle();
  EXPECT_EQ(told, 1);
  model->removeListener(listener);

  // A model of the wrong type fails the update.
  OtherModel wrong;
  wrong.set_count(3);
  Ref<impl::UpdateModelRequest> request;
  *request.mutate()->mutable_model() = *packModel(wrong);
  CalleeContext context;
  // The request arrives well formed and fails on the type of the packed model, so the error comes
  // back through the future.
  auto bad = hostProxy->updateModel(context, request);
  isolate_.runUntilIdle();
  ASSERT_TRUE(bad.hasError());
  EXPECT_NE(bad.error().text().find("FormatException"), std::string::npos) << bad.error().text();

  // DisposeView for a view never shown releases it at once.
  auto disposed = parent_->dispose();
  isolate_.runUntilIdle();
  EXPECT_TRUE(disposed.hasValue());
  EXPECT_EQ(service_->proxyCount(), 0u);
  EXPECT_EQ(StateName(hostProxy->lifecycle()->value()), "DISPOSED");
}

TEST_F(ViewHostTest, AFailingConnectViewLeavesAnEmptyViewThatDropsUpdatesAndIsLogged) {
  // Has to exist before the preload, since it collects the records written during its lifetime.
  toolkit::ScopedLogCapture log;
  // A handle naming a host interface instance that nobody serves.
  auto controller = sample();
  ASSERT_NE(controller, nullptr);
  // Works on a copy, so the controller's own handle keeps pointing to the host that is really
  // served.
  impl::SkeinViewHandle skein = *skeinViewHandleOf(*controller->proxy->viewHandle());
  // Changes the instance id and keeps the agent, so the call goes to an existing agent that has no
  // such instance.
  skein.mutable_hosthandle()->mutable_internalhandledontinspect()->mutable_instanceid()->set_id(987654);
  Ref<impl::ViewHostInterfaceHandle> gone(skein.hosthandle());
  auto handle = newSkeinViewHandle(skein.typedescriptor(), gone);

  auto preloaded = service_->preload(handle);
  isolate_.runUntilIdle();
  EXPECT_TRUE(preloaded.hasValue()) << "the preload is still answered";
  auto hostProxy = hostProxyOf(handle);
  EXPECT_EQ(hostProxy->modelController(), nullptr);
  // Joins logger name, message and error of the severe records into one text each; other levels
  // are ignored, so unrelated lower records do not disturb the count.
  std::vector<std::string> severe;
  for (const auto& r : log.records()) {
    if (r.level == toolkit::Level::kSevere) severe.push_back(r.loggerName + " " + r.message + " / " + r.error.value_or(""));
  }
  ASSERT_EQ(severe.size(), 1u);
  EXPECT_NE(severe[0].find("ConnectView failed for the view " + agent::sampleViewDescriptor.id), std::string::npos)
      << severe[0];
  // A record without an error would end in the separator: for "abc / " the find gives 3 and the
  // size 6 minus 3 is also 3, so the two would be equal.
  EXPECT_NE(severe[0].find(" / "), severe[0].size() - 3) << "the error is in the record";

  showPortal(handle);
  isolate_.runUntilIdle();
  EXPECT_EQ(find(toolkit::testing::ByType<agent::SampleView>()).size(), 0u);
  EXPECT_EQ(find(toolkit::testing::ByType<toolkit::Container>()).size(), 1u) << "an empty container";
  EXPECT_EQ(agent::Script().builds, 0) << "the view of the failed connection is never built";
  NoteListModel next;
  next.set_title("dropped");
  // With no model controller there is nowhere to put the model. The update must still succeed, and
  // its text must not appear.
  auto update = updateModel(hostProxy, next);
  isolate_.runUntilIdle();
  EXPECT_TRUE(update.hasValue());
  EXPECT_EQ(find(toolkit::testing::ByText("dropped")).size(), 0u);
}

TEST_F(ViewHostTest, TheProxyAgentForwardsOnceConnectedAndRefusesASecondService) {
  // A preload before any portal service connected is answered at once.
  auto lonely = std::make_shared<SkeinPortalServiceProxyInterfaceImpl>(feature_);
  CalleeContext context;
  auto early = lonely->preloadView(context, newSkeinViewHandle("X (/x/lib/x)", Ref<impl::ViewHostInterfaceHandle>()));
  // Checked before the isolate runs, so the answer must be given within the call itself and not
  // wait for a service that may never connect.
  EXPECT_TRUE(early.isCompleted());
  // The fixture's service connected; a second one is refused.
  auto second = proxyImpl_->connectPortalService(
      context, ui_->registerInstance(impl::SkeinPortalServiceInterfaceDescriptor::instance(), service_)
                   .as<impl::SkeinPortalServiceInterfaceHandle>());
  ASSERT_TRUE(second.hasError());
  EXPECT_EQ(second.error().text(), "StateError: An instance of SkeinPortalService is already registered.");
}

}  // namespace
}  // namespace ferrane::client
