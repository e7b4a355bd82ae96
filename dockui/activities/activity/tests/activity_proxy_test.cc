// The feature-side proxies against a scripted activity agent: a fake manager,
// activities and views registered on the agent's broker, reached through the
// generated clients exactly as the real agent is.
#include "dockui/activities/activity/activity_proxy.h"

#include <gtest/gtest.h>

#include <google/protobuf/wrappers.pb.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/framework/broker.h"
#include "dockui/framework/logging.h"
#include "dockui/framework/status.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/logging.h"
#include "dockui/activities/activity/tests/note_view_fixture.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace dockui::activities::activity {
namespace {

using ::ferrane::Ref;
using Journal = std::vector<std::string>;
using testing::NoteController;
using testing::NoteProxy;
using testing::NoteViewDescriptor;
using Model = testing::NoteModel;

// The two provider names under which SetUp creates one broker each from the same root. The fakes
// are registered on the first and the proxies under test call from the second, so a call in these
// tests crosses from one broker to the other.
constexpr char kAgent[] = "agent:activity";
constexpr char kFeature[] = "agent:feature";

// Wraps the status in an exception_ptr without throwing it, so a test can store it in one of the
// fakes' fail fields and the fake can rethrow it when the call arrives. A null pointer in such a
// field means the call succeeds.
std::exception_ptr Status(util::task::Code code, const std::string& message) {
  return std::make_exception_ptr(::ferrane::StatusException::FromStatusCode(code, message));
}

// The status code of a failed call, -1 while it has not failed, -2 for a
// failure without status.
template <class T>
int CodeOf(const toolkit::Future<T>& call) {
  // Pending and successful calls both give -1, so a test that expects -1 as success has to assert
  // isCompleted() as well.
  if (!call.isCompleted() || !call.hasError()) return -1;
  // Errors of another type, such as a StateError, give a null pointer here and become -2, which
  // keeps them apart from the status codes the tests compare with.
  const auto* status = toolkit::ErrorAs<::ferrane::StatusException>(call.error().error);
  return status == nullptr ? -2 : status->code();
}

// The text of a failed call, or the empty string while it is pending or when it succeeded.
// Comparing the result with a non-empty text therefore also proves that the call has ended.
template <class T>
std::string ErrorOf(const toolkit::Future<T>& call) {
  return call.isCompleted() && call.hasError() ? toolkit::ErrorText(call.error().error) : "";
}

// ---- The scripted agent -------------------------------------------------------------------------

class FakeViewService final : public proto::ActivityViewService, public std::enable_shared_from_this<FakeViewService> {
 public:
  // A view starts as SHOWN, so the report sent on registration already describes a live view
  // unless the test has put another state in place.
  FakeViewService(std::shared_ptr<::ferrane::Broker> broker, Journal* journal) : broker_(std::move(broker)), journal_(journal) {
    state.mutate()->set_lifecycle(proto::ActivityViewState::SHOWN);
  }

  // Registration answers only after the new listener has been told the current state. That is why
  // a test can read viewLifecycle() as soon as a push has returned, without running the isolate
  // again.
  toolkit::Future<void> registerStateListener(::ferrane::CalleeContext&,
                                              Ref<proto::ActivityViewStateListenerHandle> request) override {
    journal_->push_back("view RegisterStateListener");
    listeners.push_back(proto::ActivityViewStateListenerClient::fromHandle(broker_, request));
    return Tell(listeners.back(), state);
  }
  toolkit::Future<void> unregisterStateListener(::ferrane::CalleeContext&,
                                                Ref<proto::ActivityViewStateListenerHandle>) override {
    return toolkit::MakeFuture();
  }
  // The call is written to the journal before a scripted failure, so an attempted removal shows up
  // even when it is refused. A successful one sets DISCARDED and waits for the listeners, which
  // means the proxy that asked for the removal also hears the discard.
  toolkit::Future<void> remove(::ferrane::CalleeContext&) override {
    journal_->push_back("view Remove");
    if (failRemove) std::rethrow_exception(failRemove);
    return report(proto::ActivityViewState::DISCARDED);
  }
  toolkit::Future<void> requestFocus(::ferrane::CalleeContext&, Ref<proto::FocusViewRequest> request) override {
    // The request is appended as raw serialized bytes after a fixed prefix. The focus test cuts
    // the prefix off and decodes the remainder, so changing this text means changing that test
    // too.
    journal_->push_back("view RequestFocus " + request->SerializeAsString());
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> setAttributes(::ferrane::CalleeContext&, Ref<proto::ActivityViewAttributes> request) override {
    journal_->push_back("view SetAttributes " + request->dialogtoken());
    if (failSetAttributes) std::rethrow_exception(failSetAttributes);
    // The new state is built in a copy and then put in place as a whole, so the message handed out
    // by an earlier report is not edited. Only the attributes are replaced; the lifecycle is
    // carried over.
    Ref<proto::ActivityViewState> next = state.copy();
    *next.mutate()->mutable_attributes() = *request;
    state = next;
    // TellAll gets a shared owner, which keeps this fake and its listener list alive while the
    // coroutine waits for answers. It requires the fake to be held by a shared_ptr, as
    // FakeActivity::pushView arranges.
    return TellAll(shared_from_this());
  }

  // Reports a new lifecycle to every listener and waits for them.
  toolkit::Future<void> report(proto::ActivityViewState::Lifecycle lifecycle) {
    Ref<proto::ActivityViewState> next = state.copy();
    next.mutate()->set_lifecycle(lifecycle);
    state = next;
    return TellAll(shared_from_this());
  }

  // Replaced by FakeActivity::pushView when the test scripted a viewState. That happens before the
  // view's handle is returned, so the first report already carries the scripted state.
  Ref<proto::ActivityViewState> state;
  // Entries stay here after an unregister call, which does nothing in this fake. Tests can thus
  // still call through the client of a proxy that has left the broker and see the call fail.
  std::vector<proto::ActivityViewStateListenerClient> listeners;
  // Once set, the failure is repeated on each call until the test clears it. The same holds for
  // failSetAttributes, which fails the call before the state is touched.
  std::exception_ptr failRemove;
  std::exception_ptr failSetAttributes;

 private:
  // Both parameters are taken by value, so the coroutine frame owns its copies. A reference to an
  // entry of listeners would dangle if the vector grew while the call was under way.
  static toolkit::Future<void> Tell(proto::ActivityViewStateListenerClient listener, Ref<proto::ActivityViewState> state) {
    co_await listener.onActivityViewStateChanged(state);
  }
  static toolkit::Future<void> TellAll(std::shared_ptr<FakeViewService> self) {
    // Listeners are told one after another, each call ending before the next begins. The state is
    // read afresh for each one, so a listener whose turn comes after a further change hears the
    // newer state.
    for (const auto& listener : self->listeners) {
      toolkit::Future<void> told = Tell(listener, self->state);
      co_await told.outcome();
    }
  }
  std::shared_ptr<::ferrane::Broker> broker_;
  Journal* journal_;
};

// The scripted activity behind an ActivityProxy. Tests change its public fields to choose what the
// next calls answer, then read the journal, the recorded pushes and the views it made. FakeManager
// creates it and registers it on the agent's broker.
class FakeActivity final : public proto::ActivityService {
 public:
  FakeActivity(std::shared_ptr<::ferrane::Broker> broker, Journal* journal) : broker_(std::move(broker)), journal_(journal) {}

  toolkit::Future<void> registerStateListener(::ferrane::CalleeContext&,
                                              Ref<proto::ActivityStateListenerHandle> request) override {
    journal_->push_back("RegisterStateListener");
    // Kept before the scripted failure, because a refused listener does not get into listeners.
    // The test of a failed registration needs this handle to check that the proxy took its
    // listener off the broker again.
    lastListener = request;
    if (failRegister) std::rethrow_exception(failRegister);
    listeners.push_back(proto::ActivityStateListenerClient::fromHandle(broker_, request));
    // The current lifecycle is reported before registration completes. A proxy therefore knows its
    // lifecycle when createActivity returns, and an activity scripted as DISCARDED yields a proxy
    // that is disposed from the start.
    return Tell(listeners.back(), lifecycle);
  }
  toolkit::Future<void> unregisterStateListener(::ferrane::CalleeContext&, Ref<proto::ActivityStateListenerHandle>) override {
    return toolkit::MakeFuture();
  }
  toolkit::Future<Ref<proto::ActivityViewServiceHandle>> pushView(::ferrane::CalleeContext&,
                                                                 Ref<proto::PushViewRequest> request) override {
    // The journal notes whether initial attributes were present, not what they hold; for example
    // "PushView NoteController with attributes". Their content can be read from pushes, which is
    // also filled before a scripted failure.
    journal_->push_back("PushView " + request->name() + (request->has_initialattributes() ? " with attributes" : ""));
    pushes.push_back(request);
    if (failPush) std::rethrow_exception(failPush);
    auto view = std::make_shared<FakeViewService>(broker_, journal_);
    // A null viewState leaves the new view with its own default, SHOWN and without attributes.
    if (viewState) view->state = viewState;
    views.push_back(view);
    // The view is registered on the agent's broker, and the feature side gets only the handle. The
    // handle is kept at the same index as the view, so a test can unregister it later and make
    // calls to it find nothing.
    viewHandles.push_back(
        broker_->registerInstance(proto::ActivityViewServiceDescriptor::instance(), view).as<proto::ActivityViewServiceHandle>());
    return toolkit::MakeFuture(viewHandles.back());
  }
  toolkit::Future<void> requestFocus(::ferrane::CalleeContext&) override { return Answer("RequestFocus"); }
  toolkit::Future<void> requestBackground(::ferrane::CalleeContext&) override { return Answer("RequestBackground"); }
  toolkit::Future<void> requestDiscard(::ferrane::CalleeContext&) override { return Answer("RequestDiscard"); }
  toolkit::Future<void> setAttributes(::ferrane::CalleeContext&, Ref<proto::ActivityAttributes> request) override {
    // The title is enough to tell successive updates apart in the journal, as in "SetAttributes a"
    // followed by "SetAttributes ab".
    journal_->push_back("SetAttributes " + request->header().title());
    if (fail) std::rethrow_exception(fail);
    // Stored as a copy, so what later getAttributes calls return does not depend on the request
    // message. A scripted failure leaves the earlier attributes in place.
    attributes = request.copy();
    return toolkit::MakeFuture();
  }
  toolkit::Future<Ref<proto::ActivityAttributes>> getAttributes(::ferrane::CalleeContext&) override {
    journal_->push_back("GetAttributes");
    if (fail) std::rethrow_exception(fail);
    // The attributes are handed over when the call arrives, before the delay. An update that lands
    // during the delay replaces the field but not this answer, so two overlapping updates would
    // both start from the old attributes.
    return Answered(attributes, answerDelay);
  }

  // Reports a new lifecycle to every listener.
  void report(proto::ActivityState::Lifecycle next) {
    // Stored before anyone is told, so a proxy that registers later starts from the new lifecycle
    // as well.
    lifecycle = next;
    // Runs the isolate until each listener has answered. When report returns, the proxies have
    // handled the change and a test can check them directly.
    for (const auto& listener : listeners) toolkit::RunUntilComplete(Tell(listener, next));
  }

  proto::ActivityState::Lifecycle lifecycle = proto::ActivityState::SHOWN;
  Ref<proto::ActivityAttributes> attributes;
  // Null means that pushed views keep their default state. A value set here goes to each view
  // pushed afterwards, until the test replaces it.
  Ref<proto::ActivityViewState> viewState = Ref<proto::ActivityViewState>::Null();
  std::vector<proto::ActivityStateListenerClient> listeners;
  std::vector<Ref<proto::PushViewRequest>> pushes;
  std::vector<std::shared_ptr<FakeViewService>> views;
  std::vector<Ref<proto::ActivityViewServiceHandle>> viewHandles;
  Ref<proto::ActivityStateListenerHandle> lastListener = Ref<proto::ActivityStateListenerHandle>::Null();
  // Shared by requestFocus, requestBackground, requestDiscard, setAttributes and getAttributes.
  // Registration and pushView have fields of their own, so a test can break one of them while the
  // others still work.
  std::exception_ptr fail;
  std::exception_ptr failRegister;
  std::exception_ptr failPush;
  // Delays the answers of getAttributes only. The isolate runs on a virtual clock, so a delay of
  // one second costs the test no real time.
  toolkit::Duration answerDelay{};

 private:
  // Common body of the calls that carry no data: the journal line comes first, then the scripted
  // failure if there is one.
  toolkit::Future<void> Answer(const std::string& method) {
    journal_->push_back(method);
    if (fail) std::rethrow_exception(fail);
    return toolkit::MakeFuture();
  }
  static toolkit::Future<Ref<proto::ActivityAttributes>> Answered(Ref<proto::ActivityAttributes> attributes,
                                                                 toolkit::Duration delay) {
    // With no delay the coroutine does not wait on the clock. The answer is again a copy, so what
    // the caller does with it cannot change the stored attributes.
    if (delay > toolkit::Duration{}) co_await toolkit::Delayed(delay);
    co_return attributes.copy();
  }
  static toolkit::Future<void> Tell(proto::ActivityStateListenerClient listener, proto::ActivityState::Lifecycle lifecycle) {
    Ref<proto::ActivityState> state;
    state.mutate()->set_lifecycle(lifecycle);
    co_await listener.onActivityStateChanged(state);
  }
  std::shared_ptr<::ferrane::Broker> broker_;
  Journal* journal_;
};

// The scripted manager. Each of its three methods makes a new activity; ensureActivity does not
// look for an existing one with the same tags. Activities are thus numbered in the order in which
// the test asked for them.
class FakeManager final : public proto::ActivityManagerService {
 public:
  FakeManager(std::shared_ptr<::ferrane::Broker> broker, Journal* journal) : broker_(std::move(broker)), journal_(journal) {}

  toolkit::Future<Ref<proto::ActivityServiceHandle>> createActivity(::ferrane::CalleeContext&) override {
    journal_->push_back("CreateActivity");
    return toolkit::MakeFuture(make());
  }
  toolkit::Future<Ref<proto::ActivityServiceHandle>> createActivityWithAttributes(::ferrane::CalleeContext&,
                                                                                  Ref<proto::ActivityAttributes>) override {
    return toolkit::MakeFuture(make());
  }
  toolkit::Future<Ref<proto::ActivityServiceHandle>> ensureActivity(::ferrane::CalleeContext&,
                                                                    Ref<proto::EnsureActivityRequest> request) override {
    std::string tags;
    // Each token is preceded by a space and keeps its place in the request, so the tags b, a, c
    // give "EnsureActivity b a c". No tags give just "EnsureActivity".
    for (const auto& tag : request->tags()) tags += " " + tag.knowledgeentitytoken();
    journal_->push_back("EnsureActivity" + tags);
    return toolkit::MakeFuture(make());
  }

  // Applies the scripted lifecycle and registration failure before the activity goes on the
  // broker, because the proxy registers its listener while it is being created and hears them
  // then. Neither setting is reset, so both also apply to activities made later in the same test.
  Ref<proto::ActivityServiceHandle> make() {
    auto activity = std::make_shared<FakeActivity>(broker_, journal_);
    if (nextLifecycle) activity->lifecycle = *nextLifecycle;
    if (nextFailRegister) activity->failRegister = nextFailRegister;
    activities.push_back(activity);
    handles.push_back(
        broker_->registerInstance(proto::ActivityServiceDescriptor::instance(), activity).as<proto::ActivityServiceHandle>());
    return handles.back();
  }

  std::vector<std::shared_ptr<FakeActivity>> activities;
  // Grows together with activities: index i in both means the same activity. Unregistering
  // handles[i] from the agent's broker takes that activity out of reach while the fake itself
  // stays available to the test.
  std::vector<Ref<proto::ActivityServiceHandle>> handles;
  std::optional<proto::ActivityState::Lifecycle> nextLifecycle;
  std::exception_ptr nextFailRegister;

 private:
  std::shared_ptr<::ferrane::Broker> broker_;
  Journal* journal_;
};

// ---- The feature side ------------------------------------------------------------------------------

// A controller built before its activity is chosen.
class EarlyController final : public ActivityViewController<Model> {
 public:
  using ActivityViewController::ActivityViewController;
};

// Wires a feature to the scripted agent. SetUp builds one broker for each side, puts the fake
// manager on the agent's and builds the proxy on the feature's. A test then scripts the fakes,
// calls the proxy, runs the isolate and compares journal_ and log_. TearDown adds a check that no
// error went unhandled.
class ActivityProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Errors that no future handed to a caller are collected instead of being lost. TearDown fails
    // the test if there are any, so each test also checks that its failures reached the caller.
    isolate_.setUncaughtErrorHandler([this](const toolkit::AsyncError& e) { uncaught_.push_back(e.text()); });
    root_ = ::ferrane::IsolateInternalBroker::Create(nullptr);
    agent_ = root_->getOrCreateBroker(::ferrane::MakeAgentProvider(kAgent));
    feature_ = root_->getOrCreateBroker(::ferrane::MakeAgentProvider(kFeature));
    manager_ = std::make_shared<FakeManager>(agent_, &journal_);
    // A local copy for the factory below to capture, so the registration owns the manager and does
    // not depend on the fixture's pointer. The factory returns the same instance each time it
    // runs, which is the one the test scripts through manager_.
    auto manager = manager_;
    agent_->registerAnnotatedInterface(::ferrane::AnnotatedInterface{
        &proto::ActivityManagerServiceDescriptor::instance(),
        [manager] { return toolkit::MakeFuture(std::shared_ptr<::ferrane::Interface>(manager)); }, std::nullopt, true});
    ::ferrane::Handle handle;
    *handle.mutable_interfaceid() = *proto::ActivityManagerServiceClient::unqualifiedInterfaceId();
    *handle.mutable_providerid() = ::ferrane::MakeAgentProvider(kAgent);
    // The manager client made below gets only the feature's broker and names no provider. The
    // handle exported at the root ties the interface to the agent that provides it.
    root_->exportInterface(handle);
    // Shared with the manager proxy, so controllers that a test builds directly from views_ come
    // from the same service as those made inside pushView.
    views_ = std::make_shared<::ferrane::client::ViewsServiceImpl>(feature_, std::nullopt);
    proxy_ = ActivityManagerClientModule::provideActivityManagerProxy(
        feature_, proto::ActivityManagerServiceClient(feature_), views_);
  }
  void TearDown() override {
    // Work still queued is run before the check, since an error may surface only after the test
    // body has ended.
    isolate_.runUntilIdle();
    // The message after << is evaluated only when the expectation fails, that is when uncaught_
    // has at least one entry, so the index is valid.
    EXPECT_TRUE(uncaught_.empty()) << uncaught_[0];
    ::ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  }

  // Runs the isolate until the proxy exists, which includes the registration of its listener.
  // Tests that want to see creation fail call proxy_->createActivity() themselves and look at the
  // future.
  std::shared_ptr<ActivityProxy> newActivity() { return toolkit::RunUntilComplete(proxy_->createActivity()); }
  // Index 0 is the first activity made in the test. An index without an activity throws instead of
  // reading past the end.
  FakeActivity& fake(size_t i = 0) { return *manager_->activities.at(i); }

  toolkit::Future<std::shared_ptr<NoteController>> push(
      const std::shared_ptr<ActivityProxy>& activity, OptionalViewAttributes attributes = std::nullopt,
      std::function<void(const std::shared_ptr<NoteProxy>&)> whileBuilding = nullptr) {
    // The callback receives the view proxy while the controller is being built, before the view
    // has been pushed. Tests use it to queue updates at a point where no agent view exists yet.
    return testing::PushNote(activity, std::move(attributes), std::move(whileBuilding));
  }

  // Whether a call through `handle` still reaches a view listener.
  bool reachable(const Ref<proto::ActivityViewStateListenerHandle>& handle) {
    // Probes from the agent's side by sending an empty state through the handle. A listener that
    // has left the broker makes the call fail. A listener that is still there really receives the
    // empty state, so probing a live view changes what its proxy reports.
    auto call = proto::ActivityViewStateListenerClient::fromHandle(agent_, handle)
                    .onActivityViewStateChanged(Ref<proto::ActivityViewState>());
    isolate_.runUntilIdle();
    return !call.hasError();
  }

  // Declared first and so destroyed last, after the brokers, fakes and proxies that ran in it. The
  // virtual clock lets delays pass without waiting.
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::vector<std::string> uncaught_;
  // One journal for the manager, its activities and their views, so a test can compare the order
  // of calls across them. The fakes hold a plain pointer to it; it is declared before manager_ and
  // is therefore destroyed after it.
  Journal journal_;
  toolkit::ScopedLogCapture log_;
  std::shared_ptr<::ferrane::IsolateInternalBroker> root_;
  std::shared_ptr<::ferrane::BrokerImpl> agent_;
  std::shared_ptr<::ferrane::BrokerImpl> feature_;
  std::shared_ptr<FakeManager> manager_;
  std::shared_ptr<::ferrane::client::ViewsServiceImpl> views_;
  std::shared_ptr<ActivityManagerProxy> proxy_;
};

// Keeps only the warnings, as "logger: message". Info lines, such as the one requestFocus writes,
// are left out, so a test can compare warnings exactly without listing them.
// ScopedLogCapture::lines() uses another form, which begins with the level.
std::vector<std::string> Warnings(const toolkit::ScopedLogCapture& log) {
  std::vector<std::string> lines;
  for (const auto& record : log.records()) {
    if (record.level == toolkit::Level::kWarning) lines.push_back(record.loggerName + ": " + record.message);
  }
  return lines;
}

// ---- The manager proxy ---------------------------------------------------------------------------------

TEST_F(ActivityProxyTest, AnEmptyHandleIsRefusedWithoutACall) {
  // A default Ref holds an empty message and Null() holds none. Both have to be refused, and in
  // the same way.
  for (auto handle : {Ref<proto::ActivityServiceHandle>(), Ref<proto::ActivityServiceHandle>::Null()}) {
    auto got = proxy_->getActivity(handle);
    isolate_.runUntilIdle();
    ASSERT_TRUE(got.hasError());
    EXPECT_NE(toolkit::ErrorAs<toolkit::ArgumentError>(got.error().error), nullptr);
    EXPECT_EQ(got.error().error ? toolkit::ErrorAs<toolkit::ArgumentError>(got.error().error)->message() : "",
              "activityHandle cannot be empty or null!");
  }
  // An empty journal shows that the refusal comes before the proxy registers a listener anywhere.
  EXPECT_TRUE(journal_.empty());
}

TEST_F(ActivityProxyTest, ProxiesFollowTheActivityTheyWereMadeFor) {
  auto created = newActivity();
  EXPECT_FALSE(created->isDisposed());
  EXPECT_EQ(created->lifecycle().value(), proto::ActivityState::SHOWN);

  std::vector<proto::ActivityTag> tags(2);
  tags[0].set_knowledgeentitytoken("/m/weather");
  tags[1].set_knowledgeentitytoken("/m/paris");
  // This is the second activity of the test, index 1. It is there to show that reports from
  // activity 0 do not reach a proxy of another activity.
  auto ensured = toolkit::RunUntilComplete(proxy_->ensureActivity(tags));
  EXPECT_EQ(ensured->lifecycle().value(), proto::ActivityState::SHOWN);

  // A second proxy of the first activity needs no manager call.
  journal_.clear();
  auto again = toolkit::RunUntilComplete(proxy_->getActivity(manager_->handles[0]));
  EXPECT_EQ(journal_, Journal{"RegisterStateListener"});

  // Both proxies of the first activity hear its discard, the other does not.
  fake(0).report(proto::ActivityState::BACKGROUNDED);
  EXPECT_EQ(created->lifecycle().value(), proto::ActivityState::BACKGROUNDED);
  fake(0).report(proto::ActivityState::DISCARDED);
  EXPECT_TRUE(created->isDisposed());
  EXPECT_TRUE(again->isDisposed());
  EXPECT_FALSE(ensured->isDisposed());
}

TEST_F(ActivityProxyTest, EnsureActivitySendsEveryTagInOrder) {
  std::vector<proto::ActivityTag> tags(3);
  tags[0].set_knowledgeentitytoken("b");
  // The tokens are deliberately not in alphabetical order, so sorting them anywhere on the way
  // would change the journal line.
  tags[1].set_knowledgeentitytoken("a");
  tags[2].set_knowledgeentitytoken("c");
  toolkit::RunUntilComplete(proxy_->ensureActivity(tags));
  EXPECT_EQ(journal_.at(0), "EnsureActivity b a c");
}

TEST_F(ActivityProxyTest, AnActivityDiscardedAtOnceGivesADisposedProxy) {
  // Set before the activity is made, so that the first report, the one that answers the
  // registration, is already the discard.
  manager_->nextLifecycle = proto::ActivityState::DISCARDED;
  auto activity = newActivity();
  EXPECT_TRUE(activity->isDisposed());
  // Its listener left the broker with the discard.
  auto listenerCall = fake(0).listeners[0].onActivityStateChanged(Ref<proto::ActivityState>());
  isolate_.runUntilIdle();
  EXPECT_EQ(CodeOf(listenerCall), util::task::NOT_FOUND);

  journal_.clear();
  log_.clear();
  // The calls are started together and checked after one run of the isolate. On a disposed proxy
  // requestDiscard succeeds, as there is nothing left to discard, while the others fail with a
  // StateError.
  auto pushed = push(activity);
  auto discard = activity->requestDiscard();
  auto focus = activity->requestFocus();
  auto attributes = activity->activityAttributes();
  auto set = activity->setAttributes([](proto::ActivityAttributes&) {});
  isolate_.runUntilIdle();
  EXPECT_EQ(ErrorOf(pushed), "StateError: ActivityProxy is disposed");
  EXPECT_TRUE(discard.hasValue());
  for (const std::string& error : {ErrorOf(focus), ErrorOf(attributes), ErrorOf(set)}) {
    EXPECT_EQ(error, "StateError: ActivityProxy is disposed");
  }
  EXPECT_TRUE(journal_.empty());
  // A disposed proxy answers without writing to the log. The warnings belong to the other case,
  // where a live proxy finds that the activity has left the broker.
  EXPECT_TRUE(log_.records().empty());
}

TEST_F(ActivityProxyTest, AFailedListenerRegistrationFailsTheProxyAndLeavesTheBroker) {
  // The failure is scripted on the manager because the activity does not exist yet. make() passes
  // it on before the proxy can register.
  manager_->nextFailRegister = Status(util::task::INTERNAL, "activity is broken");
  auto created = proxy_->createActivity();
  isolate_.runUntilIdle();
  EXPECT_EQ(CodeOf(created), util::task::INTERNAL);
  // The listener registered for the proxy left the broker again.
  ASSERT_FALSE(fake(0).lastListener.isNull());
  auto call = proto::ActivityStateListenerClient::fromHandle(agent_, fake(0).lastListener).onActivityStateChanged(Ref<proto::ActivityState>());
  isolate_.runUntilIdle();
  EXPECT_EQ(CodeOf(call), util::task::NOT_FOUND);
}

// ---- Activity operations ------------------------------------------------------------------------------------

TEST_F(ActivityProxyTest, OnlyNotFoundIsSwallowed) {
  struct Operation {
    std::string name;
    std::function<toolkit::Future<void>(ActivityProxy&)> call;
    std::string warning;
  };
  // Each row is one proxy operation with the warning it writes on NOT_FOUND. The warning uses the
  // name of the remote method, so activityAttributes is reported as getAttributes. Its result is
  // dropped with then() to give the three rows the same future type.
  const Operation operations[] = {
      {"requestFocus", [](ActivityProxy& a) { return a.requestFocus(); },
       "requestFocus is cancelled because the activity has been removed from the broker."},
      {"requestDiscard", [](ActivityProxy& a) { return a.requestDiscard(); },
       "requestDiscard is cancelled because the activity has been removed from the broker."},
      {"activityAttributes",
       [](ActivityProxy& a) { return a.activityAttributes().then([](const Ref<proto::ActivityAttributes>&) {}); },
       "getAttributes is cancelled because the activity has been removed from the broker."},
  };
  const struct {
    util::task::Code code;
    bool swallowed;
  } codes[] = {{util::task::NOT_FOUND, true},
               {util::task::FAILED_PRECONDITION, false},
               {util::task::UNAVAILABLE, false},
               {util::task::INTERNAL, false}};
  for (const auto& operation : operations) {
    for (const auto& c : codes) {
      SCOPED_TRACE(operation.name + " " + std::to_string(c.code));
      auto activity = newActivity();
      // Scripted on the activity just made, after its proxy has registered. A new activity for
      // each pair keeps the failure of one round out of the next.
      manager_->activities.back()->fail = Status(c.code, "refused");
      log_.clear();
      auto call = operation.call(*activity);
      isolate_.runUntilIdle();
      if (c.swallowed) {
        EXPECT_TRUE(call.hasValue());
        EXPECT_EQ(Warnings(log_), Journal{"ActivityManagerProxy: " + operation.warning});
      } else {
        EXPECT_EQ(CodeOf(call), c.code);
        EXPECT_TRUE(Warnings(log_).empty());
      }
    }
  }
}

TEST_F(ActivityProxyTest, OperationsOnAnActivityThatLeftTheBrokerLogAndGoOn) {
  auto activity = newActivity();
  // Here the instance really leaves the broker, so the failure comes from the broker and not from
  // a scripted status. The proxy gets no discard report and still takes itself to be live.
  agent_->unregisterTypedInstance(*manager_->handles[0]);
  bool updated = false;
  auto attributes = activity->activityAttributes();
  auto set = activity->setAttributes([&updated](proto::ActivityAttributes& a) {
    updated = true;
    // The read before the update failed as well, so the update function is given empty attributes.
    // It still runs, and the write that follows is then cancelled.
    EXPECT_EQ(a.SerializeAsString(), "");
    a.mutable_header()->set_title("Weather");
  });
  toolkit::RunUntilComplete(set);
  ASSERT_TRUE(attributes.hasValue());
  EXPECT_EQ(attributes.value()->SerializeAsString(), "");
  EXPECT_TRUE(updated);
  // One warning comes from the explicit read. The other two come from setAttributes, which first
  // reads the current attributes and then sends the changed ones.
  EXPECT_EQ(Warnings(log_), (Journal{
                                "ActivityManagerProxy: getAttributes is cancelled because the activity has been removed from the broker.",
                                "ActivityManagerProxy: getAttributes is cancelled because the activity has been removed from the broker.",
                                "ActivityManagerProxy: setAttributes is cancelled because the activity has been removed from the broker.",
                            }));
}

TEST_F(ActivityProxyTest, SetAttributesRunsOneAfterAnotherOnTheCurrentAttributes) {
  auto activity = newActivity();
  // The slow answer leaves time for the second update to be asked for while the first is still
  // reading. If they overlapped, the second would start from an empty title and send "b" instead
  // of "ab".
  fake(0).answerDelay = toolkit::Seconds(1);
  journal_.clear();
  auto first = activity->setAttributes([](proto::ActivityAttributes& a) { a.mutable_header()->set_title("a"); });
  auto second = activity->setAttributes([](proto::ActivityAttributes& a) {
    a.mutable_header()->set_title(a.header().title() + "b");
  });
  // Only the second update is awaited. That the first has completed by then is part of what is
  // tested.
  toolkit::RunUntilComplete(second);
  EXPECT_TRUE(first.hasValue());
  EXPECT_EQ(journal_, (Journal{"GetAttributes", "SetAttributes a", "GetAttributes", "SetAttributes ab"}));
}

TEST_F(ActivityProxyTest, FocusAndDiscardAreLoggedAndSent) {
  auto activity = newActivity();
  journal_.clear();
  toolkit::RunUntilComplete(activity->requestFocus());
  toolkit::RunUntilComplete(activity->requestDiscard());
  EXPECT_EQ(journal_, (Journal{"RequestFocus", "RequestDiscard"}));
  EXPECT_EQ(log_.lines(), (Journal{"INFO ActivityManagerProxy ActivityProxy requestFocus",
                                   "INFO ActivityManagerProxy ActivityProxy requestDiscard"}));
}

// ---- Pushing views ----------------------------------------------------------------------------------------------

TEST_F(ActivityProxyTest, PushViewSendsTheViewAndFollowsIt) {
  auto activity = newActivity();
  Ref<proto::ActivityViewAttributes> attributes;
  // A mode other than the default makes the attributes visible both in the request and in the log
  // line.
  attributes.mutate()->set_mode(proto::TRANSIENT);
  journal_.clear();
  log_.clear();
  auto controller = toolkit::RunUntilComplete(push(activity, attributes));
  ASSERT_NE(controller, nullptr);
  ASSERT_EQ(fake(0).pushes.size(), 1u);
  const auto& request = *fake(0).pushes[0];
  EXPECT_EQ(request.name(), "NoteController");
  EXPECT_EQ(request.initialattributes().mode(), proto::TRANSIENT);
  // The request has to carry the handle of the very view proxy the controller holds, since the
  // agent would otherwise show a view the controller does not drive. The cast is there because
  // viewHandle() is called on the implementation type.
  EXPECT_TRUE(::ferrane::MessageEquals(request.view(),
                                       *std::dynamic_pointer_cast<ActivityViewProxyImpl<Model>>(controller->view)->viewHandle()));
  EXPECT_TRUE(::ferrane::client::skeinViewHandleOf(request.view()).has_value());
  // The view listener is registered after PushView, because the handle it registers with is the
  // answer to that call.
  EXPECT_EQ(journal_, (Journal{"PushView NoteController with attributes", "view RegisterStateListener"}));
  EXPECT_EQ(log_.lines(),
            Journal{"INFO ActivityManagerProxy ActivityProxy pushView with activity_attributes: \nmode:TRANSIENT\n\n"});
  // The view's state arrived before the push returned.
  EXPECT_EQ(controller->view->viewLifecycle().value(), proto::ActivityViewState::SHOWN);

  // Without attributes nothing is set in the request, and the log has the empty text.
  log_.clear();
  // This is the second push into the same activity, so its request is pushes[1].
  toolkit::RunUntilComplete(push(activity));
  EXPECT_FALSE(fake(0).pushes[1]->has_initialattributes());
  EXPECT_EQ(log_.lines(), Journal{"INFO ActivityManagerProxy ActivityProxy pushView with activity_attributes: \n"});
}

TEST_F(ActivityProxyTest, AttributeUpdatesAskedForWhileBuildingAreSentBeforeThePushReturns) {
  auto activity = newActivity();
  Ref<proto::ActivityViewState> reported;
  reported.mutate()->set_lifecycle(proto::ActivityViewState::SHOWN);
  reported.mutate()->mutable_attributes()->set_mode(proto::STICKY);
  // Has to be set before the push, as the fake copies it into the view it makes. The STICKY mode
  // then arrives with the first report, before the queued updates run.
  fake(0).viewState = reported;
  std::vector<toolkit::Future<ActivityProxyResponse>> updates;
  std::vector<std::string> seenModes;
  journal_.clear();
  auto pushed = push(activity, std::nullopt, [&](const std::shared_ptr<NoteProxy>& view) {
    for (const char* token : {"first", "second"}) {
      // The token is captured by value because the update runs after the loop has moved on. The
      // captured references stay valid since the test waits for the push before its locals go.
      updates.push_back(view->setAttributes([&seenModes, token](proto::ActivityViewAttributes& a) {
        seenModes.push_back(proto::ActivityMode_Name(a.mode()));
        a.set_dialogtoken(token);
      }));
    }
  });
  toolkit::RunUntilComplete(pushed);
  // The order matters: the updates need the view handle from PushView and the state from the first
  // report, and they are sent in the order asked for.
  EXPECT_EQ(journal_, (Journal{"PushView NoteController", "view RegisterStateListener", "view SetAttributes first",
                               "view SetAttributes second"}));
  for (const auto& update : updates) {
    ASSERT_TRUE(update.isCompleted());
    EXPECT_EQ(update.value(), ActivityProxyResponse::SUCCEED);
  }
  // Each update starts from the attributes the view last reported.
  EXPECT_EQ(seenModes, (std::vector<std::string>{"STICKY", "STICKY"}));
}

TEST_F(ActivityProxyTest, APushIntoAVanishedActivityReturnsItsControllerAndCancelsTheView) {
  auto activity = newActivity();
  agent_->unregisterTypedInstance(*manager_->handles[0]);
  // Filled in by the callback while the controller is being built, then checked after the push has
  // ended.
  toolkit::Future<ActivityProxyResponse> pending;
  bool pendingRan = false;
  auto pushed = push(activity, std::nullopt, [&](const std::shared_ptr<NoteProxy>& view) {
    pending = view->setAttributes([&pendingRan](proto::ActivityViewAttributes&) { pendingRan = true; });
  });
  auto controller = toolkit::RunUntilComplete(pushed);
  ASSERT_NE(controller, nullptr);
  // The queued update is let go before the push itself reports that it was cancelled, hence this
  // order of the two warnings.
  EXPECT_EQ(Warnings(log_),
            (Journal{"ActivityManagerProxy: setAttributes is cancelled because the view is disposed.",
                     "ActivityManagerProxy: pushView is cancelled because the activity has been removed from the broker."}));
  ASSERT_TRUE(pending.isCompleted());
  EXPECT_EQ(pending.value(), ActivityProxyResponse::CANCELLED_ALREADY_DISPOSED);
  // The update function runs even though nothing is sent, as it also does for a view that was
  // discarded later.
  EXPECT_TRUE(pendingRan);
  EXPECT_TRUE(controller->disposed);

  // Later calls answer at once, without waiting for anything and sending nothing.
  journal_.clear();
  auto later = controller->view->setAttributes([](proto::ActivityViewAttributes&) {});
  auto focus = controller->view->requestFocus();
  auto model = controller->view->setModel([](Model& m) { m.set_value("x"); });
  isolate_.runUntilIdle();
  for (const auto* answer : {&later, &focus, &model}) {
    ASSERT_TRUE(answer->isCompleted());
    EXPECT_EQ(answer->value(), ActivityProxyResponse::CANCELLED_ALREADY_DISPOSED);
  }
  // With the journal cleared after the push, an empty journal shows that the three calls were
  // answered on the feature side.
  EXPECT_TRUE(journal_.empty());
}

TEST_F(ActivityProxyTest, APushThatFailsOtherwiseFailsAndLeavesNoUpdateWaiting) {
  auto activity = newActivity();
  // INTERNAL is not a sign that the activity has gone, so the push fails for the caller. The view
  // proxy is cancelled all the same, since otherwise the queued update would wait for a view that
  // will not come.
  fake(0).failPush = Status(util::task::INTERNAL, "no room");
  toolkit::Future<ActivityProxyResponse> pending;
  auto pushed = push(activity, std::nullopt, [&](const std::shared_ptr<NoteProxy>& view) {
    pending = view->setAttributes([](proto::ActivityViewAttributes&) {});
  });
  isolate_.runUntilIdle();
  EXPECT_EQ(CodeOf(pushed), util::task::INTERNAL);
  ASSERT_TRUE(pending.isCompleted());
  EXPECT_EQ(pending.value(), ActivityProxyResponse::CANCELLED_ALREADY_DISPOSED);
  // Only the queued update warns. The push does not, because its caller receives the error.
  EXPECT_EQ(Warnings(log_), Journal{"ActivityManagerProxy: setAttributes is cancelled because the view is disposed."});
}

// A push that fails, or finds the activity gone, leaves nothing behind: the
// controller goes with its cancelled view proxy, and the host it was made
// under lets it go.
TEST_F(ActivityProxyTest, AFailedPushDisposesTheControllerSoItsHostLetsItGo) {
  struct Case {
    std::string name;
    bool built;     // made earlier (with a parent host) and pushed, else made by pushView
    bool vanished;  // the activity left the broker, else its PushView fails
  };
  const Case cases[] = {
      {"pushView, activity gone", false, true},
      {"pushView, push failed", false, false},
      {"push, activity gone", true, true},
      {"push, push failed", true, false},
  };
  // Crosses the two ways of pushing a controller with the two ways a push can come to nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto activity = newActivity();
    if (c.vanished) {
      agent_->unregisterTypedInstance(*manager_->handles.back());
    } else {
      manager_->activities.back()->failPush = Status(util::task::INTERNAL, "no room");
    }
    // Given as parent only to the controllers that are built earlier. It has to outlive them, so
    // that the end of a child can be told apart from the end of its parent.
    auto parent = ::ferrane::LifecycleHost::manualLifecycle();
    // Watches the controller without holding it. Once the caller's holds below are gone, it
    // expires only if nothing else still owns the controller.
    std::weak_ptr<::ferrane::LifecycleHost> weak;
    {
      // The caller's hold on the controller: the one it built, or the future
      // that returned it.
      std::shared_ptr<EarlyController> early;
      // A successful future holds the controller it returns. When the activity is gone, pushView
      // still succeeds, so this variable is what keeps the controller alive for the check inside
      // the block.
      toolkit::Future<std::shared_ptr<NoteController>> returned;
      toolkit::Future<void> pushed;
      if (c.built) {
        auto built = views_->createViewController<Model, EarlyController>(
            NoteViewDescriptor(),
            [](std::shared_ptr<::ferrane::client::ViewProxyWithCommands<Model, ::ferrane::InterfaceClientBase>> view) {
              return std::make_shared<EarlyController>(std::move(view));
            },
            {.parent = parent});
        // Held separately, because built ends with this branch and the controller has to last
        // until the disposal check below.
        early = toolkit::RunUntilComplete(built);
        weak = early;
        pushed = activity->push(built);
      } else {
        returned = activity->pushView<Model, NoteController>(NoteViewDescriptor(),
                                                             [&weak](std::shared_ptr<NoteProxy> view) {
                                                               auto made = std::make_shared<NoteController>(std::move(view));
                                                               weak = made;
                                                               return made;
                                                             });
        // Drops the value so that both ways of pushing leave a Future<void> to check.
        pushed = returned.then([](const std::shared_ptr<NoteController>&) {});
      }
      isolate_.runUntilIdle();
      ASSERT_TRUE(pushed.isCompleted());
      // -1 stands for success here, because the line above has already established that the push
      // is complete.
      EXPECT_EQ(CodeOf(pushed), c.vanished ? -1 : util::task::INTERNAL);
      // A pushView that fails returns no controller, so only its end shows.
      if (c.built || c.vanished) {
        auto controller = weak.lock();
        ASSERT_NE(controller, nullptr);
        // The controller is disposed while the caller still holds it, so its disposal comes from
        // the failed push and not from the last reference going away.
        EXPECT_TRUE(controller->isDisposed());
      }
    }
    // The caller's references ended with the block. Work still queued is run first, as it may hold
    // the controller for a while longer.
    isolate_.runUntilIdle();
    EXPECT_TRUE(weak.expired());
    // The child's disposal has to stay with the child and leave the host it was made under alone.
    EXPECT_FALSE(parent->isDisposalStarted());
  }
}

TEST_F(ActivityProxyTest, AControllerBuiltEarlierIsPushedWithItsOwnViewProxy) {
  auto activity = newActivity();
  auto built = views_->createViewController<Model, EarlyController>(
      NoteViewDescriptor(), [](std::shared_ptr<::ferrane::client::ViewProxyWithCommands<Model, ::ferrane::InterfaceClientBase>> view) {
        return std::make_shared<EarlyController>(std::move(view));
      });
  // Asked for before any activity is involved, so the update has to wait in the view proxy until
  // push sends the view.
  auto update = built.then([](const std::shared_ptr<EarlyController>& c) {
    return c->activityViewProxy()->setAttributes([](proto::ActivityViewAttributes& a) { a.set_dialogtoken("early"); });
  });
  journal_.clear();
  toolkit::RunUntilComplete(activity->push(built));
  // The name in the request follows the controller's class, as it does for NoteController in the
  // other tests.
  EXPECT_EQ(journal_, (Journal{"PushView EarlyController", "view RegisterStateListener", "view SetAttributes early"}));
  EXPECT_EQ(update.value(), ActivityProxyResponse::SUCCEED);

  // Its view cannot be pushed a second time; the first push stays followed.
  journal_.clear();
  auto again = activity->push(built);
  isolate_.runUntilIdle();
  EXPECT_EQ(ErrorOf(again), "StateError: The view of this controller has been pushed already");
  // The second push is refused before anything is sent to the agent, which leaves the view that is
  // already showing untouched.
  EXPECT_TRUE(journal_.empty());
  EXPECT_EQ(toolkit::RunUntilComplete(built.value()->activityViewProxy()->setAttributes([](proto::ActivityViewAttributes&) {})),
            ActivityProxyResponse::SUCCEED);

  // Disposing the controller disposes its view proxy, which removes the view.
  journal_.clear();
  // The disposal goes from the controller to its view proxy, and from there to the agent as a
  // single Remove.
  toolkit::RunUntilComplete(built.value()->dispose());
  isolate_.runUntilIdle();
  EXPECT_EQ(journal_, Journal{"view Remove"});
}

TEST_F(ActivityProxyTest, AViewDisposedBeforeItsPushLetsItsWaitingUpdatesGo) {
  auto built = views_->createViewController<Model, EarlyController>(
      NoteViewDescriptor(), [](std::shared_ptr<::ferrane::client::ViewProxyWithCommands<Model, ::ferrane::InterfaceClientBase>> view) {
        return std::make_shared<EarlyController>(std::move(view));
      });
  auto controller = toolkit::RunUntilComplete(built);
  auto waiting = controller->activityViewProxy()->setAttributes([](proto::ActivityViewAttributes&) {});
  isolate_.runUntilIdle();
  // Shows that the update really waits, so that its later end can be put down to the disposal.
  EXPECT_FALSE(waiting.isCompleted());
  toolkit::RunUntilComplete(controller->dispose());
  isolate_.runUntilIdle();
  ASSERT_TRUE(waiting.isCompleted());
  EXPECT_EQ(waiting.value(), ActivityProxyResponse::CANCELLED_ALREADY_DISPOSED);

  // Nor can it be pushed any more.
  auto activity = newActivity();
  journal_.clear();
  auto pushed = activity->push(built);
  isolate_.runUntilIdle();
  // The message differs from the one for a view that was pushed already, since this view did not
  // get as far as an agent.
  EXPECT_EQ(ErrorOf(pushed), "StateError: The view of this controller is disposed");
  EXPECT_TRUE(journal_.empty());
}

// ---- The view proxy ------------------------------------------------------------------------------------------------

TEST_F(ActivityProxyTest, ADiscardedViewLeavesTheBrokerAndDisposesItsController) {
  auto activity = newActivity();
  auto controller = toolkit::RunUntilComplete(push(activity));
  FakeViewService& view = *fake(0).views[0];
  // Saved while the view is live, to be probed from the agent's side after the discard.
  auto listenerHandle = view.listeners[0].typedHandle();
  toolkit::RunUntilComplete(view.report(proto::ActivityViewState::DISCARDED));
  isolate_.runUntilIdle();
  EXPECT_TRUE(controller->disposed);
  EXPECT_FALSE(reachable(listenerHandle));
  // The proxy did not remove the view the agent had discarded.
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "view Remove"), 0);

  journal_.clear();
  log_.clear();
  bool updated = false;
  auto set = controller->view->setAttributes([&updated](proto::ActivityViewAttributes&) { updated = true; });
  auto focus = controller->view->requestFocus();
  auto model = controller->view->setModel([](Model&) {});
  isolate_.runUntilIdle();
  EXPECT_TRUE(updated);
  for (const auto* answer : {&set, &focus, &model}) {
    ASSERT_TRUE(answer->isCompleted());
    EXPECT_EQ(answer->value(), ActivityProxyResponse::CANCELLED_ALREADY_DISPOSED);
  }
  // The warnings do not follow the order of the calls: setModel was called last but warns first.
  EXPECT_EQ(Warnings(log_), (Journal{"ActivityManagerProxy: setModel is cancelled because the view is disposed.",
                                     "ActivityManagerProxy: setAttributes is cancelled because the view is disposed.",
                                     "ActivityManagerProxy: requestFocus is cancelled because the view is disposed."}));
  EXPECT_TRUE(journal_.empty());
}

TEST_F(ActivityProxyTest, AFeatureThatDisposesALiveViewRemovesItOnce) {
  auto activity = newActivity();
  auto controller = toolkit::RunUntilComplete(push(activity));
  journal_.clear();
  log_.clear();
  auto view = std::dynamic_pointer_cast<ActivityViewProxyImpl<Model>>(controller->view);
  toolkit::RunUntilComplete(view->dispose());
  isolate_.runUntilIdle();
  // Neither a second disposal of the view nor that of its controller may send another Remove or
  // write another log line. The journal and log checks below count both.
  toolkit::RunUntilComplete(view->dispose());
  toolkit::RunUntilComplete(controller->dispose());
  isolate_.runUntilIdle();
  EXPECT_EQ(journal_, Journal{"view Remove"});
  EXPECT_EQ(log_.lines(), Journal{"INFO ActivityManagerProxy ActivityViewProxy dispose"});
  // The agent's DISCARDED report reached the proxy, which then disposed the controller.
  EXPECT_TRUE(controller->disposed);
}

TEST_F(ActivityProxyTest, ARemoveThatFindsNoViewIsLogged) {
  const struct {
    util::task::Code code;
    bool swallowed;
  } cases[] = {{util::task::NOT_FOUND, true}, {util::task::INTERNAL, false}};
  for (const auto& c : cases) {
    auto activity = newActivity();
    auto controller = toolkit::RunUntilComplete(push(activity));
    // Scripted after the push, on the newest activity, so the view exists and only its removal
    // fails.
    manager_->activities.back()->views[0]->failRemove = Status(c.code, "gone");
    log_.clear();
    auto disposed = std::dynamic_pointer_cast<ActivityViewProxyImpl<Model>>(controller->view)->dispose();
    isolate_.runUntilIdle();
    if (c.swallowed) {
      EXPECT_TRUE(disposed.hasValue());
      // A view that has already gone is what dispose wanted, so NOT_FOUND ends in success with a
      // warning. INTERNAL reaches the caller of dispose.
      EXPECT_EQ(Warnings(log_), Journal{"ActivityManagerProxy: remove failed because the view has been removed from the broker."});
    } else {
      EXPECT_EQ(CodeOf(disposed), c.code);
    }
  }
}

TEST_F(ActivityProxyTest, ViewCallsThatFindTheViewGoneAreCancelled) {
  const struct {
    util::task::Code code;
    bool swallowed;
  } cases[] = {{util::task::NOT_FOUND, true}, {util::task::FAILED_PRECONDITION, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    auto activity = newActivity();
    auto controller = toolkit::RunUntilComplete(push(activity));
    // A scripted status, which lets both codes be tried. The focus check after the loop takes the
    // view off the broker instead and gets NOT_FOUND from there.
    manager_->activities.back()->views[0]->failSetAttributes = Status(c.code, "gone");
    log_.clear();
    auto set = controller->view->setAttributes([](proto::ActivityViewAttributes&) {});
    isolate_.runUntilIdle();
    if (c.swallowed) {
      // For a view the loss is shown in the returned value and not only in the log, so a feature
      // can tell a cancelled update from one that arrived.
      EXPECT_EQ(set.value(), ActivityProxyResponse::CANCELLED_ALREADY_DISPOSED);
      EXPECT_EQ(Warnings(log_),
                Journal{"ActivityManagerProxy: setAttributes is cancelled because the view has been removed from the broker."});
    } else {
      EXPECT_EQ(CodeOf(set), c.code);
    }
  }
  // A focus request through a handle that no longer has its view.
  auto activity = newActivity();
  auto controller = toolkit::RunUntilComplete(push(activity));
  agent_->unregisterTypedInstance(*manager_->activities.back()->viewHandles[0]);
  log_.clear();
  EXPECT_EQ(toolkit::RunUntilComplete(controller->view->requestFocus()), ActivityProxyResponse::CANCELLED_ALREADY_DISPOSED);
  EXPECT_EQ(Warnings(log_),
            Journal{"ActivityManagerProxy: requestFocus is cancelled because the view has been removed from the broker."});
}

TEST_F(ActivityProxyTest, FocusIsAskedWithDiscardViewsBelowSetToFalse) {
  auto activity = newActivity();
  auto controller = toolkit::RunUntilComplete(push(activity));
  journal_.clear();
  EXPECT_EQ(toolkit::RunUntilComplete(controller->view->requestFocus()), ActivityProxyResponse::SUCCEED);
  ASSERT_EQ(journal_.size(), 1u);
  // Cuts off the fixed prefix written by FakeViewService::requestFocus and leaves the serialized
  // request.
  std::string bytes = journal_[0].substr(std::string("view RequestFocus ").size());
  // "1: 0" is field 1 with the value 0, sent explicitly. Had the field merely been left unset, the
  // message would be empty and decode to an empty text.
  EXPECT_EQ(dockui::protocol::testing::ProtocTool().decodeRaw(bytes), "1: 0\n");
}

TEST_F(ActivityProxyTest, TheViewListenerAnswersTheAgent) {
  auto activity = newActivity();
  auto controller = toolkit::RunUntilComplete(push(activity));
  const auto& listener = fake(0).views[0]->listeners[0];
  Ref<::orrindale::api::client_op::ScreenNavigationArgs> args;
  args.mutate()->set_control(::orrindale::api::client_op::ScreenNavigationArgs::BACK);

  // Without a callback from the feature, back navigation is answered as not handled, and so is an
  // expired conversation.
  EXPECT_FALSE(toolkit::RunUntilComplete(listener.onScreenNavigation(args))->value());
  EXPECT_FALSE(toolkit::RunUntilComplete(listener.onConversationExpired())->value());
  // These notifications have no result to compare. The calls only have to complete without an
  // error.
  toolkit::RunUntilComplete(listener.onConversationTerminated());
  toolkit::RunUntilComplete(listener.onConversationLastTurn());
  toolkit::RunUntilComplete(listener.onBackGestureEvent(Ref<proto::BackGestureEvent>()));

  std::vector<ScreenNavigationControl> asked;
  controller->view->setScreenNavigationCallback([&asked](ScreenNavigationControl control) {
    asked.push_back(control);
    return toolkit::MakeFuture(true);
  });
  // The answer of the callback is what the agent receives, and asked shows that the control was
  // passed through unchanged.
  EXPECT_TRUE(toolkit::RunUntilComplete(listener.onScreenNavigation(args))->value());
  EXPECT_EQ(asked, std::vector<ScreenNavigationControl>{::orrindale::api::client_op::ScreenNavigationArgs::BACK});
  // Expiry stays unhandled whatever the feature does.
  EXPECT_FALSE(toolkit::RunUntilComplete(listener.onConversationExpired())->value());
}

TEST_F(ActivityProxyTest, ViewStateListenersHearOnlyChanges) {
  auto activity = newActivity();
  auto controller = toolkit::RunUntilComplete(push(activity));
  int stateChanges = 0;
  int lifecycleChanges = 0;
  // Kept in variables because removeListener at the end needs the same listener objects that were
  // added.
  auto stateListener = toolkit::MakeListener([&stateChanges] { ++stateChanges; });
  auto lifecycleListener = toolkit::MakeListener([&lifecycleChanges] { ++lifecycleChanges; });
  controller->view->activityViewState().addListener(stateListener);
  controller->view->viewLifecycle().addListener(lifecycleListener);
  FakeViewService& view = *fake(0).views[0];
  const auto& listener = view.listeners[0];

  // A separate message with equal content. It must not count as a change, so states have to be
  // compared by content and not by identity.
  Ref<proto::ActivityViewState> same = view.state.copy();
  toolkit::RunUntilComplete(listener.onActivityViewStateChanged(same));
  EXPECT_EQ(stateChanges, 0);
  // A field set to its default is a change of state, not of lifecycle.
  Ref<proto::ActivityViewState> marked = view.state.copy();
  // The value equals the default, but the field is now present, and presence counts as a
  // difference between two states.
  marked.mutate()->set_istopofactivity(false);
  toolkit::RunUntilComplete(listener.onActivityViewStateChanged(marked));
  EXPECT_EQ(stateChanges, 1);
  EXPECT_EQ(lifecycleChanges, 0);
  // The fake's own state does not have the field set above. This report therefore drops it and
  // changes the lifecycle at once, which still counts as one change of state.
  toolkit::RunUntilComplete(view.report(proto::ActivityViewState::OBSCURED));
  EXPECT_EQ(stateChanges, 2);
  EXPECT_EQ(lifecycleChanges, 1);
  EXPECT_EQ(controller->view->viewLifecycle().value(), proto::ActivityViewState::OBSCURED);
  // The listeners write to counters that are locals of this test, so they are removed before the
  // counters go out of scope.
  controller->view->activityViewState().removeListener(stateListener);
  controller->view->viewLifecycle().removeListener(lifecycleListener);
}

// ---- The redacted attributes text -------------------------------------------------------------------------------------

TEST(RedactedAttributesTextTest, ShowsPresentationFieldsAndRedactsTheRest) {
  // Two fields, one shown in full and one redacted. The row built from this message is also the
  // one used for the public function at the end.
  proto::ActivityViewAttributes modeAndTimeout;
  modeAndTimeout.set_mode(proto::TRANSIENT);
  *modeAndTimeout.mutable_timeout() = *ActivityTimeout::transientMedium();

  proto::ActivityViewAttributes mixed;
  mixed.set_timeoutoption(proto::ActivityViewAttributes::DISABLE_TIMEOUT);
  mixed.set_dialogtoken("token-of-the-user");
  mixed.add_tag()->set_knowledgeentitytoken("/m/paris");
  // Explicitly false, and therefore expected in the text: the output depends on whether a field is
  // present, not on whether it differs from the default.
  mixed.set_suggestionsenabled(false);
  // Makes the submessage present but leaves it empty, which gives "PII()" when personal data is
  // shown and "[REDACTED]" when it is not.
  mixed.mutable_appcontextparams();
  mixed.set_viewdescriptor("weather");
  mixed.set_containerbackgroundcolor(255);

  // off and on are the texts expected from AttributesText with its second argument false and true.
  // Each present field gives "name:value" followed by an empty line. Null attributes and a message
  // without fields both give the empty text.
  const struct {
    const proto::ActivityViewAttributes* attributes;
    std::string off;
    std::string on;
  } cases[] = {
      {nullptr, "", ""},
      {&proto::ActivityViewAttributes::default_instance(), "", ""},
      {&modeAndTimeout, "mode:TRANSIENT\n\ntimeout:[REDACTED]\n\n", "mode:TRANSIENT\n\ntimeout:PII(seconds: 60)\n\n"},
      // Field-number order: timeoutOption (18) after appContextParams (16).
      {&mixed,
       "suggestionsEnabled:false\n\ndialogToken:[REDACTED]\n\ntag:[{knowledgeEntityToken: \"/m/paris\"}]\n\n"
       "appContextParams:[REDACTED]\n\ntimeoutOption:DISABLE_TIMEOUT\n\ncontainerBackgroundColor:255\n\n"
       "viewDescriptor:[REDACTED]\n\n",
       "suggestionsEnabled:false\n\ndialogToken:PII(\"token-of-the-user\")\n\ntag:[{knowledgeEntityToken: \"/m/paris\"}]\n\n"
       "appContextParams:PII()\n\ntimeoutOption:DISABLE_TIMEOUT\n\ncontainerBackgroundColor:255\n\n"
       "viewDescriptor:PII(\"weather\")\n\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(internal::AttributesText(c.attributes, false), c.off);
    EXPECT_EQ(internal::AttributesText(c.attributes, true), c.on);
  }
  // The public function takes no flag and follows kPersonalDataLogging, so a build checks one of
  // the two texts here. Index 2 is the row of modeAndTimeout; a row inserted before it would shift
  // the index.
  EXPECT_EQ(redactedAttributesText(&modeAndTimeout),
            ::ferrane::kPersonalDataLogging ? cases[2].on : cases[2].off);
}

}  // namespace
}  // namespace dockui::activities::activity
