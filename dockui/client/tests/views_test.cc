// The controller side of views, against a scripted host side: a test
// ViewProxyInterface instance in a host agent that calls ConnectView and
// NotifyLifecycleStateChanged through the generated client, and a test
// portal-service proxy that preloads views.
#include <gtest/gtest.h>

#include "dockui/client/tests/views_agent.h"
#include "dockui/client/views.h"
#include "dockui/client/tests/views_agent.view_types.ferrane.h"
#include "platform/toolkit/runtime/logging.h"

namespace ferrane::client {
namespace {

namespace agent = testing::views_agent;
using ferrane_client_test::NoteListCommandsClient;
using ferrane_client_test::NoteListModel;
using ferrane_client_test::OtherModel;
using Journal = std::vector<std::string>;

// Flattens a model into one string so that journal entries can be compared: title "Shopping" with
// notes milk and eggs gives "Shopping|milk|eggs", and an empty model gives "".
std::string Describe(const NoteListModel& model) {
  std::string text = model.title();
  for (const auto& note : model.notes()) text += "|" + note;
  return text;
}

// The controller agent's broker, journaling unregistrations.
class RecordingBroker final : public Broker {
 public:
  RecordingBroker(std::shared_ptr<Broker> inner, Journal* journal) : inner_(std::move(inner)), journal_(journal) {}
  toolkit::Future<AnyRef> sendRequest(Ref<Call> call, AnyRef request, ResponseFactory factory,
                                      std::optional<CallerContext> context) override {
    return inner_->sendRequest(std::move(call), std::move(request), std::move(factory), std::move(context));
  }
  void registerAnnotatedInterface(const AnnotatedInterface& annotated) override {
    inner_->registerAnnotatedInterface(annotated);
  }
  AnyRef registerInstance(const InterfaceDescriptor& descriptor, std::shared_ptr<Interface> implementation) override {
    return inner_->registerInstance(descriptor, std::move(implementation));
  }
  void unregisterInstance(const Handle& handle) override {
    // Keeps only the text after the last dot, so "a.b.ViewHostInterface" is journaled as
    // "ViewHostInterface". Without a dot, rfind gives npos, adding 1 wraps to 0 and the whole id
    // is kept. The entry is written before forwarding, so the journal shows the order of the
    // calls.
    journal_->push_back("unregister " + handle.interfaceid().id().substr(handle.interfaceid().id().rfind('.') + 1));
    inner_->unregisterInstance(handle);
  }
  AnyRef resolveInterface(const InterfaceDescriptor& descriptor) override {
    return inner_->resolveInterface(descriptor);
  }
  Handle resolveExportedInterface(const InterfaceId& id) override { return inner_->resolveExportedInterface(id); }

 private:
  std::shared_ptr<Broker> inner_;
  Journal* journal_;
};

// The host side's half of one shown view.
class ScriptedHost final : public impl::ViewProxyInterface {
 public:
  explicit ScriptedHost(Journal* journal) : journal_(journal) {}
  toolkit::Future<void> updateModel(CalleeContext&, Ref<impl::UpdateModelRequest> request) override {
    // Journaled before the failure check, so a refused update would still leave an entry. The
    // whole model is written, which lets tests see that each update carries the full state and not
    // a difference.
    journal_->push_back("UpdateModel " + Describe(*unpackModel<NoteListModel>(request->model())));
    if (failUpdate) throw toolkit::StateError("the host is busy");
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> disposeView(CalleeContext&) override { return Dispose(this); }

  bool failUpdate = false;
  bool failDispose = false;
  // Set by startConnect, so it points at the view connected last. Dispose dereferences it, which
  // makes a connection a precondition for a successful disposeView.
  std::optional<impl::ViewHostInterfaceClient> proxy;  // where it reports DISPOSED

 private:
  // Plays a host that reports DISPOSED while the controller side is still waiting for its
  // DisposeView answer. It awaits that report before finishing, so anything the report triggers is
  // journaled between "DisposeView" and "DisposeView answered". With failDispose set it throws
  // first, and no DISPOSED report is sent.
  static toolkit::Future<void> Dispose(ScriptedHost* self) {
    self->journal_->push_back("DisposeView");
    if (self->failDispose) throw toolkit::StateError("the host agent is gone");
    Ref<impl::NotifyLifecycleStateChangedRequest> report;
    report.mutate()->set_state(impl::DISPOSED);
    co_await self->proxy->notifyLifecycleStateChanged(report);
    self->journal_->push_back("DisposeView answered");
  }
  Journal* journal_;
};

// Exists so that the commands handle sent by the host names a real registration; the tests compare
// handles and clients and do not call scroll.
class Commands final : public ferrane_client_test::NoteListCommands {
 public:
  toolkit::Future<void> scroll(CalleeContext&) override { return toolkit::MakeFuture(); }
};

// Preloads a view by running `onPreload` (the host connecting), or fails.
class Portal final : public impl::SkeinPortalServiceProxyInterface {
 public:
  explicit Portal(Journal* journal) : journal_(journal) {}
  toolkit::Future<void> preloadView(CalleeContext&, Ref<portals::ViewHandle> handle) override {
    auto skein = skeinViewHandleOf(*handle);
    // Journaled before the failure check, so a refused preload is recorded too. A handle that
    // carries no skein view handle is written as "<empty>" and does not fail here.
    journal_->push_back("PreloadView " + (skein ? skein->typedescriptor() : std::string("<empty>")));
    if (fail) throw toolkit::StateError("No view factory for the view type");
    // Without onPreload the portal answers at once and no host connects. With it, the answer waits
    // for the returned future, which lets a test hold creation back until the host has connected.
    return onPreload ? onPreload(handle) : toolkit::MakeFuture();
  }
  toolkit::Future<void> connectPortalService(CalleeContext&,
                                             Ref<impl::SkeinPortalServiceInterfaceHandle>) override {
    return toolkit::MakeFuture();
  }
  bool fail = false;
  std::function<toolkit::Future<void>(Ref<portals::ViewHandle>)> onPreload;

 private:
  Journal* journal_;
};

using NoteListProxy = ViewProxyWithCommands<NoteListModel, NoteListCommandsClient>;

// Implements the generated controller interface and is a LifecycleHost too, the combination
// createViewController accepts. It keeps its proxy, through which tests reach the view, and
// records selected notes in call order to show that remote calls arrive.
class NoteListController final : public ferrane_client_test::NoteListController, public LifecycleHost {
 public:
  explicit NoteListController(std::shared_ptr<NoteListProxy> proxy) : proxy(std::move(proxy)) {}
  toolkit::Future<void> select(CalleeContext&, Ref<ferrane_client_test::SelectRequest> request) override {
    selected.push_back(request->note());
    return toolkit::MakeFuture();
  }
  std::string toString() const { return "NoteListController"; }
  std::shared_ptr<NoteListProxy> proxy;
  std::vector<std::string> selected;
};

// A controller of a view without controller interface and commands.
class PlainController final : public LifecycleHost {
 public:
  explicit PlainController(std::shared_ptr<ViewProxy<OtherModel>> proxy) : proxy(std::move(proxy)) {}
  std::shared_ptr<ViewProxy<OtherModel>> proxy;
};

// Implements the controller interface but is no LifecycleHost, so creation must reject it. Its
// toString text reappears in the expected error message, so the two have to change together.
class NotAHost final : public ferrane_client_test::NoteListController {
 public:
  toolkit::Future<void> select(CalleeContext&, Ref<ferrane_client_test::SelectRequest>) override {
    return toolkit::MakeFuture();
  }
  std::string toString() const { return "NotAHost(notes)"; }
};

// Runs controller, host and portal as separate agents under one root broker, on one isolate with a
// virtual clock. Calls between them make progress only when the isolate is pumped, so tests can
// look at the state before and after. The journal is shared by the recording broker, the host and
// the portal, which makes the order of events across agents comparable.
class ViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Errors that no future handler takes are collected here, and TearDown expects none. A test
    // therefore also fails when an error escapes in the background although its own expectations
    // hold.
    isolate_.setUncaughtErrorHandler([this](const toolkit::AsyncError& e) { uncaught_.push_back(e.text()); });
    root_ = IsolateInternalBroker::Create(nullptr);
    // Only the controller agent's broker is wrapped, so "unregister" entries come from the
    // controller side alone.
    controllerBroker_ = std::make_shared<RecordingBroker>(
        root_->getOrCreateBroker(MakeAgentProvider("agent:controller")), &journal_);
    hostBroker_ = root_->getOrCreateBroker(MakeAgentProvider("agent:host"));
    portalBroker_ = root_->getOrCreateBroker(MakeAgentProvider("agent:portal"));
    host_ = std::make_shared<ScriptedHost>(&journal_);
    hostHandle_ = hostBroker_->registerInstance(impl::ViewProxyInterfaceDescriptor::instance(), host_)
                      .as<impl::ViewProxyInterfaceHandle>();
    // Unwrapped to a plain Handle, because tests copy it, change its instance id and compare it
    // with the handle of the commands client.
    commandsHandle_ = UnwrapHandle(
        *hostBroker_->registerInstance(ferrane_client_test::NoteListCommandsDescriptor::instance(), commands_));
    portal_ = std::make_shared<Portal>(&journal_);
    auto portalHandle = portalBroker_->registerInstance(impl::SkeinPortalServiceProxyInterfaceDescriptor::instance(),
                                                        portal_);
    portalClient_ = impl::SkeinPortalServiceProxyInterfaceClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(
        hostBroker_, UnwrapHandle(*portalHandle));
  }
  void TearDown() override {
    IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
    EXPECT_EQ(uncaught_, Journal{});
  }

  // Makes a new service on each call. Without the portal client the service has nobody to ask for
  // a preload, so creation does not wait for one.
  std::shared_ptr<ViewsServiceImpl> views(bool withPortal) {
    return std::make_shared<ViewsServiceImpl>(controllerBroker_,
                                              withPortal ? portalClient_ : std::nullopt);
  }
  std::shared_ptr<NoteListController> createNoteList(bool withPortal = false,
                                                     std::shared_ptr<LifecycleHost> parent = nullptr) {
    // The service is a temporary that is gone before the isolate runs, so creation has to finish
    // without the caller keeping the service alive.
    auto made = views(withPortal)->createViewController<NoteListModel, NoteListController, NoteListCommandsClient>(
        agent::noteListViewDescriptor,
        [](std::shared_ptr<NoteListProxy> proxy) { return std::make_shared<NoteListController>(std::move(proxy)); },
        {.parent = std::move(parent)});
    isolate_.runUntilIdle();
    // EXPECT is used because ASSERT needs a function returning void. A failed creation is recorded
    // here and null is returned.
    EXPECT_TRUE(made.hasValue());
    return made.hasValue() ? made.value() : nullptr;
  }
  // The host connects to the view named by `viewHandle`, through the generated
  // client, and the isolate runs until the answer is there.
  toolkit::Future<Ref<impl::ConnectViewResponse>> connect(const Ref<portals::ViewHandle>& viewHandle,
                                                          bool withProxyHandle = true,
                                                          std::optional<Handle> commands = std::nullopt) {
    auto answer = startConnect(viewHandle, withProxyHandle, commands);
    isolate_.runUntilIdle();
    return answer;
  }
  // Sends ConnectView without pumping the isolate, so it can be called from inside a run, as
  // onPreload does. The target comes from the host handle inside the view handle, just as a host
  // that was given only the view handle would find it.
  toolkit::Future<Ref<impl::ConnectViewResponse>> startConnect(const Ref<portals::ViewHandle>& viewHandle,
                                                               bool withProxyHandle = true,
                                                               std::optional<Handle> commands = std::nullopt) {
    auto skein = skeinViewHandleOf(*viewHandle);
    EXPECT_TRUE(skein.has_value());
    auto client = impl::ViewHostInterfaceClient::fromHandle(
        hostBroker_, Ref<impl::ViewHostInterfaceHandle>(skein->hosthandle()));
    // Stored before the call so that a later disposeView can report back to the same view.
    host_->proxy = client;
    Ref<impl::ConnectViewRequest> request;
    // Leaving the field unset produces the request that the controller side must refuse; the
    // commands handle below is sent in either case.
    if (withProxyHandle) *request.mutate()->mutable_viewproxyhandle() = *hostHandle_;
    *request.mutate()->mutable_commandsinterfacehandle() = commands.value_or(commandsHandle_);
    return client.connectView(request);
  }
  // Makes its own client from the view handle and does not use the host's stored one, so it also
  // works for a view that no host has connected to. Tests use it after disposal as well, to find
  // out whether the proxy's registration still answers.
  toolkit::Future<Ref<impl::NotifyLifecycleStateChangedResponse>> report(const Ref<portals::ViewHandle>& viewHandle,
                                                                         impl::ViewLifecycleState state) {
    auto client = impl::ViewHostInterfaceClient::fromHandle(
        hostBroker_, Ref<impl::ViewHostInterfaceHandle>(skeinViewHandleOf(*viewHandle)->hosthandle()));
    Ref<impl::NotifyLifecycleStateChangedRequest> request;
    request.mutate()->set_state(state);
    auto answer = client.notifyLifecycleStateChanged(request);
    isolate_.runUntilIdle();
    return answer;
  }
  static std::string ModelOf(const Ref<impl::ConnectViewResponse>& response) {
    return Describe(*unpackModel<NoteListModel>(response->model()));
  }
  // Returns an empty string and records a failure when the future is pending or succeeded, so a
  // caller can compare the text without first checking that there is an error.
  template <class T>
  static std::string ErrorText(const toolkit::Future<T>& future) {
    EXPECT_TRUE(future.isCompleted() && future.hasError());
    return future.isCompleted() && future.hasError() ? future.error().text() : std::string();
  }

  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  Journal uncaught_;
  // Declared before the broker, host and portal that hold raw pointers to it. Members are
  // destroyed in reverse order, so the journal outlives the fixture's references to them.
  Journal journal_;
  std::shared_ptr<IsolateInternalBroker> root_;
  std::shared_ptr<RecordingBroker> controllerBroker_;
  std::shared_ptr<BrokerImpl> hostBroker_;
  std::shared_ptr<BrokerImpl> portalBroker_;
  std::shared_ptr<ScriptedHost> host_;
  std::shared_ptr<Commands> commands_ = std::make_shared<Commands>();
  // Null until SetUp registers the host; startConnect dereferences it, so no connection can be
  // made before that.
  Ref<impl::ViewProxyInterfaceHandle> hostHandle_ = Ref<impl::ViewProxyInterfaceHandle>::Null();
  Handle commandsHandle_;
  std::shared_ptr<Portal> portal_;
  std::optional<impl::SkeinPortalServiceProxyInterfaceClient> portalClient_;
};

// Creation waits for the preload, and the preload waits for the host's connection. The test can
// finish only if the proxy is registered and answers ConnectView before the controller is
// returned; registering it after the preload would leave each side waiting for the other.
TEST_F(ViewsTest, CreationPreloadsAndTheHostConnectsBeforeTheControllerReturns) {
  toolkit::Future<Ref<impl::ConnectViewResponse>> connected;
  // The portal answers once the host has connected.
  portal_->onPreload = [&](Ref<portals::ViewHandle> handle) {
    connected = startConnect(handle);
    // Drops the response, because the preload future carries no value; a failed connection still
    // fails the preload.
    return connected.then([](const Ref<impl::ConnectViewResponse>&) {});
  };
  auto controller = createNoteList(/*withPortal=*/true);
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(journal_, Journal{"PreloadView " + agent::noteListViewDescriptor.id});
  ASSERT_TRUE(connected.hasValue());

  // The view handle names the proxy's own registration.
  auto skein = skeinViewHandleOf(*controller->proxy->viewHandle());
  ASSERT_TRUE(skein.has_value());
  EXPECT_EQ(skein->typedescriptor(), agent::noteListViewDescriptor.id);
  auto* proxy = dynamic_cast<ViewProxyWithCommandsImpl<NoteListModel, NoteListCommandsClient>*>(controller->proxy.get());
  ASSERT_NE(proxy, nullptr);
  EXPECT_TRUE(MessageEquals(skein->hosthandle(), *proxy->handle()));

  // The answer carries the empty model and the controller's registration, which serves calls.
  EXPECT_EQ(ModelOf(connected.value()), "");
  ASSERT_TRUE(connected.value()->has_controllerhandle());
  ferrane_client_test::NoteListControllerClient toController(hostBroker_, connected.value()->controllerhandle());
  Ref<ferrane_client_test::SelectRequest> select;
  select.mutate()->set_note("milk");
  auto selected = toController.select(select);
  isolate_.runUntilIdle();
  EXPECT_TRUE(selected.hasValue());
  // The call went through the handle in the ConnectView answer, so this shows that the handle
  // leads to this very controller and not just to some registration of the same type.
  EXPECT_EQ(controller->selected, Journal{"milk"});

  auto commands = controller->proxy->commands();
  isolate_.runUntilIdle();
  ASSERT_TRUE(commands.hasValue());
  EXPECT_TRUE(MessageEquals(commands.value()->handle(), commandsHandle_));
}

TEST_F(ViewsTest, WithoutPortalServiceProxyCreationReturnsWithoutPreloading) {
  auto controller = createNoteList(/*withPortal=*/false);
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(journal_, Journal{});
  EXPECT_EQ(controller->proxy->lifecycle().value(), impl::VIEW_LIFECYCLE_STATE_UNKNOWN);
  auto commands = controller->proxy->commands();
  isolate_.runUntilIdle();
  // The future stays pending because the commands client is built from a handle that only a
  // connecting host supplies. The same future completes after the connection below, so a
  // controller may ask for its commands early.
  EXPECT_FALSE(commands.isCompleted());
  // The view connects when a portal first shows it.
  EXPECT_TRUE(connect(controller->proxy->viewHandle()).hasValue());
  EXPECT_TRUE(commands.hasValue());
}

// With no commands client type given, the factory parameter is still written as a proxy with
// commands over InterfaceClientBase, while the object passed is the plain ViewProxyImpl. The
// controller stores it through its ViewProxy base.
TEST_F(ViewsTest, AViewWithoutControllerOrCommandsGetsThePlainProxy) {
  auto made = views(false)->createViewController<OtherModel, PlainController>(
      agent::htmlViewDescriptor,
      [](std::shared_ptr<ViewProxyWithCommands<OtherModel, InterfaceClientBase>> proxy) {
        return toolkit::MakeFuture(std::make_shared<PlainController>(std::move(proxy)));  // asynchronous alike
      });
  isolate_.runUntilIdle();
  ASSERT_TRUE(made.hasValue());
  auto& proxy = made.value()->proxy;
  EXPECT_NE(dynamic_cast<ViewProxyImpl<OtherModel>*>(proxy.get()), nullptr);
  auto answer = connect(proxy->viewHandle());
  ASSERT_TRUE(answer.hasValue());
  EXPECT_FALSE(answer.value()->has_controllerhandle());
  // No model was ever set, yet the answer names the model type, so the host can tell which message
  // to unpack even when the model is empty.
  EXPECT_EQ(answer.value()->model().clientmodel().type_url(), "type.googleapis.com/ferrane_client_test.OtherModel");
  EXPECT_FALSE(dynamic_cast<ViewProxyBase*>(proxy.get())->hasCommands());
  auto commands = dynamic_cast<ViewProxyImpl<OtherModel>*>(proxy.get())->commands();
  isolate_.runUntilIdle();
  // The connection above did send a commands handle, so the future is pending because of the view
  // type and not because the host left something out.
  EXPECT_FALSE(commands.isCompleted());  // never made, even once a host has connected
}

// Each row creates a controller in a way that must fail, and the shared loop checks the error.
// However the failure arises, it must arrive through the returned future and not as an exception
// thrown at the caller.
TEST_F(ViewsTest, CreationFailures) {
  struct Case {
    const char* name;
    std::function<toolkit::Future<std::shared_ptr<NoteListController>>(ViewsServiceImpl&)> create;
    std::string error;
  };
  const Case cases[] = {
      {"controller that is no LifecycleHost",
       [](ViewsServiceImpl& views) {
         // The row's controller type differs from the table's, so then() converts the result. On
         // the expected failure the conversion does not run, and its null result is seen only if
         // creation wrongly succeeds.
         return views
             .createViewController<NoteListModel, NotAHost, NoteListCommandsClient>(
                 agent::noteListViewDescriptor, [](std::shared_ptr<NoteListProxy>) { return std::make_shared<NotAHost>(); })
             .then([](const std::shared_ptr<NotAHost>&) { return std::shared_ptr<NoteListController>(); });
       },
       "ArgumentError: All Ferrane controllers must extend `LifecycleHost` mixin: NotAHost(notes)."},
      {"throwing factory",
       [](ViewsServiceImpl& views) {
         return views.createViewController<NoteListModel, NoteListController, NoteListCommandsClient>(
             agent::noteListViewDescriptor,
             [](std::shared_ptr<NoteListProxy>) -> std::shared_ptr<NoteListController> {
               // Thrown directly by the factory, whereas the next row returns a future that has
               // already failed. Both have to end in the same kind of failed creation.
               throw toolkit::StateError("no notes store");
             });
       },
       "StateError: no notes store"},
      {"failed asynchronous factory",
       [](ViewsServiceImpl& views) {
         return views.createViewController<NoteListModel, NoteListController, NoteListCommandsClient>(
             agent::noteListViewDescriptor, [](std::shared_ptr<NoteListProxy>) {
               return toolkit::Future<std::shared_ptr<NoteListController>>::Failed(toolkit::StateError("late"));
             });
       },
       "StateError: late"},
      {"model type of another view",
       [](ViewsServiceImpl& views) {
         // No commands client is named here, so the mismatch between OtherModel and the
         // descriptor's model is what has to fail.
         return views.createViewController<OtherModel, NoteListController>(
             agent::detailViewDescriptor, [](auto) { return std::shared_ptr<NoteListController>(); });
       },
       "TypeError"},
      {"commands client the view does not have",
       [](ViewsServiceImpl& views) {
         return views.createViewController<NoteListModel, NoteListController, NoteListCommandsClient>(
             agent::detailViewDescriptor, [](std::shared_ptr<NoteListProxy> p) {
               return std::make_shared<NoteListController>(std::move(p));
             });
       },
       "ArgumentError: The view type has no commands interface: detailViewDescriptor"},
  };
  for (const Case& c : cases) {
    // A new service for every row keeps the cases independent, and the local keeps it alive while
    // the isolate runs.
    auto service = views(false);
    auto made = c.create(*service);
    isolate_.runUntilIdle();
    // Only the beginning is compared: for "TypeError" the first 9 characters count and the rest of
    // the message is free to vary.
    EXPECT_EQ(ErrorText(made).substr(0, c.error.size()), c.error) << c.name;
  }
}

// The LifecycleHost check fails only after both the proxy and the controller have been registered,
// and creation does not roll these back. `seen` keeps the proxy so that the test can still reach
// its view handle.
TEST_F(ViewsTest, RegistrationsMadeBeforeAFailureStay) {
  std::shared_ptr<NoteListProxy> seen;
  auto made = views(false)->createViewController<NoteListModel, NotAHost, NoteListCommandsClient>(
      agent::noteListViewDescriptor, [&](std::shared_ptr<NoteListProxy> proxy) {
        seen = proxy;
        return std::make_shared<NotAHost>();
      });
  isolate_.runUntilIdle();
  ASSERT_TRUE(made.hasError());
  // The proxy still serves its host, and the controller's registration is answered.
  auto answer = connect(seen->viewHandle());
  ASSERT_TRUE(answer.hasValue());
  ASSERT_TRUE(answer.value()->has_controllerhandle());
  ferrane_client_test::NoteListControllerClient toController(hostBroker_, answer.value()->controllerhandle());
  auto selected = toController.select(Ref<ferrane_client_test::SelectRequest>());
  isolate_.runUntilIdle();
  EXPECT_TRUE(selected.hasValue());
  EXPECT_EQ(journal_, Journal{});  // nothing was unregistered
}

// The portal's error has to travel through the client into the creation future. The text is
// searched and not compared whole, so the call path may add its own wording around it.
TEST_F(ViewsTest, AFailingPreloadFailsCreation) {
  portal_->fail = true;
  auto made = views(true)->createViewController<NoteListModel, NoteListController, NoteListCommandsClient>(
      agent::noteListViewDescriptor,
      [](std::shared_ptr<NoteListProxy> proxy) { return std::make_shared<NoteListController>(std::move(proxy)); });
  isolate_.runUntilIdle();
  EXPECT_NE(ErrorText(made).find("No view factory for the view type"), std::string::npos) << ErrorText(made);
}

// Without a host, setModel completes at once and only changes the local model. Nothing is queued;
// the ConnectView answer takes the current model, which is how the change reaches the host.
TEST_F(ViewsTest, SetModelBeforeAnyHostSendsNothingAndTheFirstConnectionCarriesIt) {
  auto controller = createNoteList();
  auto set = controller->proxy->setModel([](NoteListModel& m) { m.set_title("Shopping"); });
  isolate_.runUntilIdle();
  EXPECT_TRUE(set.hasValue());
  EXPECT_EQ(journal_, Journal{});
  auto answer = connect(controller->proxy->viewHandle());
  ASSERT_TRUE(answer.hasValue());
  EXPECT_EQ(ModelOf(answer.value()), "Shopping");
}

TEST_F(ViewsTest, ConsecutiveSetModelCallsBuildOnEachOtherAndSendInCallOrder) {
  auto controller = createNoteList();
  ASSERT_TRUE(connect(controller->proxy->viewHandle()).hasValue());
  auto* proxy = dynamic_cast<ViewProxyWithCommandsImpl<NoteListModel, NoteListCommandsClient>*>(controller->proxy.get());
  // Holds on to the published model so that the checks below can show that the updates edited
  // clones and left this object alone.
  Ref<NoteListModel> before = proxy->model();
  auto first = controller->proxy->setModel([](NoteListModel& m) { m.set_title("Shopping"); });
  auto second = controller->proxy->setModel([](NoteListModel& m) { m.add_notes("milk"); });
  auto third = controller->proxy->setModel([](NoteListModel& m) { m.add_notes("eggs"); });
  isolate_.runUntilIdle();
  EXPECT_TRUE(first.hasValue() && second.hasValue() && third.hasValue());
  // All three calls were made before the isolate ran, so later ones must see earlier edits without
  // waiting for the host. Each entry shows the model as it was at its own call, not the final one
  // sent three times. The parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(journal_,
            (Journal{"UpdateModel Shopping", "UpdateModel Shopping|milk", "UpdateModel Shopping|milk|eggs"}));
  // Published models are frozen and never edited again.
  EXPECT_TRUE(proxy->model().frozen());
  EXPECT_EQ(Describe(*before), "");
  EXPECT_FALSE(proxy->model().sameAs(before));
}

// The clone becomes the current model before the update function runs and is frozen only
// afterwards. An exception in between therefore leaves the partial edit in place and skips both
// freezing and sending: the title "half" survives and shows up in the next update as "half|milk".
TEST_F(ViewsTest, AnUpdateThatThrowsLeavesTheCloneCurrentAndUnfrozenAndSendsNothing) {
  auto controller = createNoteList();
  ASSERT_TRUE(connect(controller->proxy->viewHandle()).hasValue());
  auto failed = controller->proxy->setModel([](NoteListModel& m) {
    m.set_title("half");
    throw toolkit::StateError("edit failed");
  });
  isolate_.runUntilIdle();
  EXPECT_EQ(ErrorText(failed), "StateError: edit failed");
  auto* proxy = dynamic_cast<ViewProxyWithCommandsImpl<NoteListModel, NoteListCommandsClient>*>(controller->proxy.get());
  EXPECT_EQ(Describe(*proxy->model()), "half");
  EXPECT_FALSE(proxy->model().frozen());
  EXPECT_EQ(journal_, Journal{});
  // The next change builds on it.
  auto next = controller->proxy->setModel([](NoteListModel& m) { m.add_notes("milk"); });
  isolate_.runUntilIdle();
  EXPECT_EQ(journal_, Journal{"UpdateModel half|milk"});
}

TEST_F(ViewsTest, AFailedUpdateIsIgnoredButLoggedWithTheViewType) {
  toolkit::ScopedLogCapture logs;
  auto controller = createNoteList();
  ASSERT_TRUE(connect(controller->proxy->viewHandle()).hasValue());
  host_->failUpdate = true;
  auto set = controller->proxy->setModel([](NoteListModel& m) { m.set_title("Shopping"); });
  isolate_.runUntilIdle();
  // The caller's future succeeds although the host refused the update, so a controller learns of
  // the refusal only from the log.
  EXPECT_TRUE(set.hasValue());
  ASSERT_EQ(logs.lines().size(), 1u);
  // rfind with position 0 returns 0 only when the line starts with the given text, so this checks
  // the prefix; the error that follows is checked separately.
  EXPECT_EQ(logs.lines()[0].rfind("WARNING client/views UpdateModel failed for the view " +
                                      agent::noteListViewDescriptor.id + "; its host keeps the previous model: ",
                                  0),
            0u)
      << logs.lines()[0];
  EXPECT_NE(logs.lines()[0].find("the host is busy"), std::string::npos);
  // The model stays changed and reaches the host with the next connection.
  host_->failUpdate = false;
  auto answer = connect(controller->proxy->viewHandle());
  EXPECT_EQ(ModelOf(answer.value()), "Shopping");
}

TEST_F(ViewsTest, AConnectViewWithoutProxyHandleFailsThatCallAndKeepsTheConnection) {
  auto controller = createNoteList();
  ASSERT_TRUE(connect(controller->proxy->viewHandle()).hasValue());
  auto commandsBefore = controller->proxy->commands();
  isolate_.runUntilIdle();
  // The request still carries a commands handle, so the proxy handle must be checked before any
  // connection state is replaced. Otherwise the refused call could swap the commands client or cut
  // off the earlier host.
  auto refused = connect(controller->proxy->viewHandle(), /*withProxyHandle=*/false);
  ASSERT_TRUE(refused.hasError());
  auto* status = toolkit::ErrorAs<StatusException>(refused.error().error);
  ASSERT_NE(status, nullptr) << refused.error().text();
  EXPECT_EQ(status->code(), util::task::INVALID_ARGUMENT);
  EXPECT_NE(status->message().find("Could not createViewProxyInterfaceClient: handle is null"), std::string::npos)
      << status->message();
  // The earlier host still gets updates and the commands client is unchanged.
  auto set = controller->proxy->setModel([](NoteListModel& m) { m.set_title("still"); });
  isolate_.runUntilIdle();
  auto commandsAfter = controller->proxy->commands();
  isolate_.runUntilIdle();
  EXPECT_EQ(journal_, Journal{"UpdateModel still"});
  // Compares the clients themselves and not their handles, so a client rebuilt from an equal
  // handle would also fail here.
  EXPECT_TRUE(commandsAfter.value() == commandsBefore.value());
}

TEST_F(ViewsTest, ASecondConnectionReplacesTheCompletedCommandsResult) {
  auto controller = createNoteList();
  ASSERT_TRUE(connect(controller->proxy->viewHandle()).hasValue());
  auto earlier = controller->proxy->commands();
  isolate_.runUntilIdle();
  ASSERT_TRUE(earlier.hasValue());
  Handle other = commandsHandle_;
  // Adding 100 makes a handle that differs from the first, for example id 3 becomes 103. Nothing
  // needs to be registered under it, since the client is only asked for its handle and no command
  // is sent.
  other.mutable_instanceid()->set_id(other.instanceid().id() + 100);
  ASSERT_TRUE(connect(controller->proxy->viewHandle(), true, other).hasValue());
  auto later = controller->proxy->commands();
  isolate_.runUntilIdle();
  ASSERT_TRUE(later.hasValue());
  EXPECT_TRUE(MessageEquals(later.value()->handle(), other));
  // The future obtained earlier keeps its first client. A controller has to call commands() again
  // after a reconnection to get the new one.
  EXPECT_TRUE(MessageEquals(earlier.value()->handle(), commandsHandle_));
}

// Five reports give three notifications: the first repeats the initial unknown state and the third
// repeats ATTACHED, so only 1, 2 and 1 are seen. Every report is still answered. No host has
// connected, so state reports do not depend on ConnectView.
TEST_F(ViewsTest, LifecycleReportsTellListenersOnlyOfChanges) {
  auto controller = createNoteList();
  const auto& handle = controller->proxy->viewHandle();
  Journal seen;
  auto& lifecycle = controller->proxy->lifecycle();
  lifecycle.addListener(toolkit::MakeListener([&] { seen.push_back(std::to_string(lifecycle.value())); }));
  for (auto state : {impl::VIEW_LIFECYCLE_STATE_UNKNOWN, impl::ATTACHED, impl::ATTACHED, impl::DETACHED,
                     impl::ATTACHED}) {
    auto answer = report(handle, state);
    EXPECT_TRUE(answer.hasValue());
    EXPECT_EQ(answer.value()->GetTypeName(), "orrindale.ferrane.client.core.impl.NotifyLifecycleStateChangedResponse");
  }
  EXPECT_EQ(seen, (Journal{"1", "2", "1"}));
}

// Unregistration must come last, because the host reports DISPOSED through the proxy's
// registration while DisposeView is still running. Were the proxy unregistered first, that report
// would fail and the listener would miss the final state.
TEST_F(ViewsTest, DisposingTheParentDisposesTheViewThenUnregisters) {
  auto parent = std::make_shared<DefaultLifecycleHost>();
  auto controller = createNoteList(false, parent);
  ASSERT_TRUE(connect(controller->proxy->viewHandle()).hasValue());
  auto& lifecycle = controller->proxy->lifecycle();
  // The listener writes to the shared journal, which places "state 3" between the host's two
  // entries and shows that the state changes before DisposeView is answered.
  lifecycle.addListener(toolkit::MakeListener([&] { journal_.push_back("state " + std::to_string(lifecycle.value())); }));
  auto disposed = parent->dispose();
  isolate_.runUntilIdle();
  EXPECT_TRUE(disposed.hasValue());
  EXPECT_TRUE(controller->isDisposed());
  EXPECT_EQ(journal_, (Journal{"DisposeView", "state 3", "DisposeView answered", "unregister ViewHostInterface",
                               "unregister NoteListController"}));
  // The proxy no longer serves its host.
  EXPECT_TRUE(report(controller->proxy->viewHandle(), impl::ATTACHED).hasError());
}

// There is no host to tell, so disposal skips DisposeView and does not wait. The proxy is
// unregistered before the controller, the same order as with a connected host.
TEST_F(ViewsTest, DisposalWithoutConnectedHostOnlyUnregisters) {
  auto controller = createNoteList();
  auto disposed = controller->dispose();
  isolate_.runUntilIdle();
  EXPECT_TRUE(disposed.hasValue());
  EXPECT_EQ(journal_, (Journal{"unregister ViewHostInterface", "unregister NoteListController"}));
}

// The error from the host ends disposal before the unregistering step and reaches the caller of
// dispose(). Both registrations therefore go on serving: the proxy accepts a report and a new
// connection, and the controller answers select.
TEST_F(ViewsTest, AFailingDisposeViewKeepsTheRegistrations) {
  auto controller = createNoteList();
  ASSERT_TRUE(connect(controller->proxy->viewHandle()).hasValue());
  host_->failDispose = true;
  auto disposed = controller->dispose();
  isolate_.runUntilIdle();
  EXPECT_NE(ErrorText(disposed).find("the host agent is gone"), std::string::npos) << ErrorText(disposed);
  EXPECT_EQ(journal_, Journal{"DisposeView"});
  EXPECT_TRUE(report(controller->proxy->viewHandle(), impl::ATTACHED).hasValue());
  auto answer = connect(controller->proxy->viewHandle());
  ASSERT_TRUE(answer.hasValue());
  ferrane_client_test::NoteListControllerClient toController(hostBroker_, answer.value()->controllerhandle());
  auto selected = toController.select(Ref<ferrane_client_test::SelectRequest>());
  isolate_.runUntilIdle();
  EXPECT_TRUE(selected.hasValue());
}

}  // namespace
}  // namespace ferrane::client
