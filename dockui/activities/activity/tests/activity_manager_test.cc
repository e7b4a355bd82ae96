/*
 * Runs an activity manager inside a set of test agents and checks what callers, listeners and
 * layout subscribers see of it. A feature agent creates activities, pushes views and asks for
 * focus, while a presenter agent sends screen navigation and receives layouts. Modes and view
 * options decide which lifecycle the other activities get when one is focused, and the result
 * reaches the tests along two paths: recorded listener states and recorded layouts. Fakes stand in
 * for the optional services, and they must be provided before the manager is created. Much of the
 * work happens after a call has returned, so tests run the isolate before they check, and move its
 * clock by hand for time-outs.
 */
#include "dockui/activities/activity/activity_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/activities/system/testing/fake_keyboard.h"
#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/activities/activity/device_idle_state_provider.h"
#include "dockui/framework/status.h"
#include "dockui/shell/services/testing/fake_locale.h"
#include "dockui/shell/services/testing/fake_logging.h"
#include "orrindale/ferrane/client/core/impl/impl.pb.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::activities::activity {
namespace {

using ::dockui::activities::system::testing::FakeKeyboard;
using ::dockui::shell::testing::FakeLocale;
using ::dockui::shell::testing::FakeLogging;
using dockui::shell::testing::AgentsTest;
using dockui::shell::testing::FailureOf;
using dockui::shell::testing::Received;
using ferrane::Ref;
using ::orrindale::api::client_op::ScreenNavigationArgs;
using Lifecycle = proto::ActivityState::Lifecycle;
using S = proto::ActivityState;
using V = proto::ActivityViewState;
namespace logging = ::orrindale::ferrane::tidelantern::system::services::logging;
namespace keyboard = ::orrindale::ferrane::tidelantern::system::keyboard;

// Each service lives on an agent of its own, so the manager reaches it through a broker, and the
// features stay apart from the manager's agent.
constexpr char kAgent[] = "agent:orrindale.ferrane.tidelantern.system.activity.activity";
constexpr char kFeature[] = "agent:feature";
constexpr char kLoggingAgent[] = "agent:logging";
constexpr char kConversationAgent[] = "agent:conversation";
constexpr char kLocaleAgent[] = "agent:locale";
constexpr char kKeyboardAgent[] = "agent:keyboard";

// A feature's view listener: records every state and answers as told.
class ViewListener final : public proto::ActivityViewStateListener {
 public:
  toolkit::Future<void> onActivityViewStateChanged(ferrane::CalleeContext&, Ref<proto::ActivityViewState> state) override {
    // The message is copied, so the history keeps each state as it was delivered, including the
    // last one after the view has gone.
    states.push_back(*state);
    return toolkit::MakeFuture();
  }
  toolkit::Future<Ref<google::protobuf::BoolValue>> onConversationExpired(ferrane::CalleeContext&) override {
    ++expired;
    return Answer(keepExpired);
  }
  toolkit::Future<void> onConversationTerminated(ferrane::CalleeContext&) override {
    ++terminated;
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> onConversationLastTurn(ferrane::CalleeContext&) override {
    ++lastTurns;
    return toolkit::MakeFuture();
  }
  toolkit::Future<Ref<google::protobuf::BoolValue>> onScreenNavigation(ferrane::CalleeContext&,
                                                                      Ref<ScreenNavigationArgs> args) override {
    navigations.push_back(args->control());
    // The failure travels in the future, as that of a remote listener would, and is not thrown.
    // The control is recorded first, so a failing listener still shows that it was asked.
    if (failNavigation) return toolkit::Future<Ref<google::protobuf::BoolValue>>::Failed(toolkit::StateError("boom"));
    return Answer(handleNavigation);
  }
  toolkit::Future<void> onBackGestureEvent(ferrane::CalleeContext&, Ref<proto::BackGestureEvent>) override {
    ++backGestures;
    return toolkit::MakeFuture();
  }

  // UNSPECIFIED means that no state has arrived yet, which differs from BACKGROUNDED, the first
  // state of a view pushed on a hidden activity.
  V::Lifecycle lifecycle() const { return states.empty() ? V::UNSPECIFIED : states.back().lifecycle(); }
  std::vector<V::Lifecycle> lifecycles() const {
    std::vector<V::Lifecycle> out;
    for (const auto& state : states) out.push_back(state.lifecycle());
    return out;
  }

  // The history since registration, oldest first. The three flags below choose the answers and
  // default to false, so a listener handles no navigation and keeps no expired conversation unless
  // a test says so.
  std::vector<proto::ActivityViewState> states;
  std::vector<int> navigations;
  bool handleNavigation = false;
  bool failNavigation = false;
  bool keepExpired = false;
  int expired = 0, terminated = 0, lastTurns = 0, backGestures = 0;

 private:
  // Wraps a plain bool in the message type that the listener interface answers with, as a future
  // that is already complete.
  static toolkit::Future<Ref<google::protobuf::BoolValue>> Answer(bool value) {
    google::protobuf::BoolValue answer;
    answer.set_value(value);
    return toolkit::MakeFuture(Ref<google::protobuf::BoolValue>(answer));
  }
};

// The counterpart for whole activities. It keeps only the lifecycles, which is enough to compare a
// full sequence in one expectation.
class StateListener final : public proto::ActivityStateListener {
 public:
  toolkit::Future<void> onActivityStateChanged(ferrane::CalleeContext&, Ref<proto::ActivityState> state) override {
    lifecycles.push_back(state->lifecycle());
    return toolkit::MakeFuture();
  }
  std::vector<Lifecycle> lifecycles;
};

// The conversation manager as a view's participant sees it: registrations,
// focus reports, and server states published as the test sets them.
class FakeConversations final : public conv::ConversationManagerService,
                                public conv::ConversationParticipantService,
                                public std::enable_shared_from_this<FakeConversations> {
 public:
  toolkit::Future<Ref<conv::ConversationParticipantServiceHandle>> registerConversationParticipant(
      ferrane::CalleeContext&, Ref<google::protobuf::StringValue> request) override {
    registered.push_back(request->value());
    // Every registration puts the same object on the broker again under a new handle, so each view
    // has its own participant handle while all reports end up in one place. shared_from_this()
    // requires the fake to be owned by a shared_ptr, and broker must have been set before.
    auto handle = broker->registerInstance(conv::ConversationParticipantServiceDescriptor::instance(), shared_from_this())
                      .as<conv::ConversationParticipantServiceHandle>();
    return toolkit::MakeFuture(handle);
  }
  toolkit::Future<void> unregisterConversationParticipant(ferrane::CalleeContext&,
                                                          Ref<conv::ConversationParticipantServiceHandle> handle) override {
    // Both the count and the removal matter: tests check the number, and taking the instance off
    // the broker makes the handle dead for later callers.
    ++unregistered;
    broker->unregisterTypedInstance(*handle);
    return toolkit::MakeFuture();
  }
  toolkit::Future<Ref<google::protobuf::StringValue>> getConversationIdByInteractionId(
      ferrane::CalleeContext&, Ref<google::protobuf::Int32Value>) override {
    // The lookups answer with empty messages and the remote updates below do nothing, since the
    // tests in question need only registration, focus and server states.
    return toolkit::MakeFuture(Ref<google::protobuf::StringValue>());
  }
  toolkit::Future<Ref<conv::PeerInteractionIds>> getPeerInteractionIds(
      ferrane::CalleeContext&, Ref<::orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpContext>)
      override {
    return toolkit::MakeFuture(Ref<conv::PeerInteractionIds>());
  }
  std::shared_ptr<ferrane::BasePublisher<conv::ConversationState>> getConversationStateChannelPublisher() override {
    return states;
  }
  toolkit::Future<void> updateFocus(ferrane::CalleeContext&, Ref<conv::ClientFocus> focus) override {
    // Focus reports of all participants go into one list, in order of arrival and without the
    // conversation they belong to.
    focuses.push_back(focus->focus());
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> updateRemoteDialog(ferrane::CalleeContext&, Ref<conv::UpdateRemoteDialogRequest>) override {
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> updateClientIntentStates(ferrane::CalleeContext&,
                                                 Ref<conv::UpdateClientIntentStatesRequest>) override {
    return toolkit::MakeFuture();
  }

  // All participants share one channel, so a state reaches each of them and the conversation id
  // says whom it concerns. The returned future lets a test wait for the publication before it
  // sends the next one.
  toolkit::Future<void> publish(const std::string& conversationId, conv::ServerState::State state) {
    conv::ConversationState value;
    value.set_conversationid(conversationId);
    value.mutable_serverstate()->set_state(state);
    return states->publish(Ref<conv::ConversationState>::Frozen(value));
  }

  // Set by start() only when the conversation service is asked for; in other tests it stays null
  // and nothing here is called.
  std::shared_ptr<ferrane::BrokerImpl> broker;
  std::shared_ptr<ferrane::ManualPublisher<conv::ConversationState>> states =
      ferrane::ManualPublisher<conv::ConversationState>::Create();
  std::vector<std::string> registered;
  int unregistered = 0;
  std::vector<conv::ClientFocus::Focus> focuses;
};

// Sets the mode and leaves every other attribute unset, so the options of the view keep their
// defaults.
proto::ActivityViewAttributes Mode(proto::ActivityMode mode) {
  proto::ActivityViewAttributes attributes;
  attributes.set_mode(mode);
  return attributes;
}

proto::ActivityTag Token(const std::string& token) {
  proto::ActivityTag tag;
  tag.set_knowledgeentitytoken(token);
  return tag;
}

// The optional services the manager is given.
struct Services {
  // All services are off by default, so the plain fixture covers the manager without any of them.
  // The derived fixtures name the one they need with a designated initializer.
  bool logging = false;
  bool conversations = false;
  bool locale = false;
  bool keyboard = false;
};

// Fixture with the manager on its own agent and helpers that act as a feature or as the presenter.
// The helpers run the isolate until their call is answered, but work that follows the answer may
// still be pending, and for that a test calls runUntilIdle().
class ActivityManagerTest : public AgentsTest {
 protected:
  void SetUp() override { start(); }

  // Builds everything in a fixed order: first the chosen fakes, then the manager with clients for
  // them, then its two interfaces on its agent, and last the layout subscription, which needs the
  // internal interface to exist. It is meant to run once per test.
  void start(Services services = {}) {
    std::optional<ActivityManager::LocaleClient> localeClient;
    if (services.locale) {
      provide(kLocaleAgent,
              ::orrindale::ferrane::tidelantern::system::services::locale_service::LocaleServiceDescriptor::instance(),
              locale_);
      localeClient.emplace(agent(kAgent));
    }
    std::optional<ActivityManager::LoggingClient> loggingClient;
    if (services.logging) {
      provide(kLoggingAgent, logging::LoggingServiceDescriptor::instance(), logging_);
      loggingClient.emplace(agent(kAgent));
    }
    std::optional<ActivityManager::ConversationClient> conversationClient;
    if (services.conversations) {
      // The fake registers participants on this broker, so it must be set before a view can join a
      // conversation.
      conversations_->broker = agent(kConversationAgent);
      provide(kConversationAgent, conv::ConversationManagerServiceDescriptor::instance(), conversations_);
      conversationClient.emplace(agent(kAgent));
    }
    std::optional<system::KeyboardManager::Client> keyboardClient;
    if (services.keyboard) {
      provide(kKeyboardAgent, keyboard::KeyboardServiceDescriptor::instance(), keyboard_);
      keyboardClient.emplace(agent(kAgent));
    }
    // The manager is given a keyboard manager in every test; without the service, that object
    // simply has no client to talk to.
    keyboardManager_ = std::make_shared<system::KeyboardManager>(keyboardClient);
    manager_ = ActivityManager::create(agent(kAgent), idle_, buttons_, conversationClient, localeClient, loggingClient,
                                       keyboardManager_);
    provide(kAgent, proto::ActivityManagerServiceDescriptor::instance(), manager_);
    provide(kAgent, proto::InternalActivityManagerServiceDescriptor::instance(), manager_);
    feature_ = agent(kFeature);
    // A subscriber gets the current layout first and then each new one. lastLayout() depends on
    // that first delivery, because it reads the end of the record without checking that there is
    // one.
    open(internal().subscribeToActivitiesLayoutChannel(layouts_.record(), subscriptions_,
                                                       Ref<proto::ActivitiesLayoutSubscribeRequest>()));
  }

  void TearDown() override {
    // The manager is disposed while the services it uses still exist. The keyboard manager is
    // released before the visibility channel of the fake goes, and the agents end last.
    toolkit::RunUntilComplete(manager_->dispose());
    toolkit::RunUntilComplete(conversations_->states->dispose());
    keyboardManager_.reset();
    toolkit::RunUntilComplete(keyboard_->visibility->dispose());
    endAgents();
    // The switch outlives the fixture, and one of the tests turns time-outs off through the
    // manager, so it must be put back for the tests that follow.
    testing::resetTimeoutSwitch();
  }

  // Features and the presenter use different interfaces of the same manager, each from its own
  // agent: this one creates activities, the one below reads layouts and sends navigation.
  proto::ActivityManagerServiceClient managerClient() { return proto::ActivityManagerServiceClient(feature_); }
  proto::InternalActivityManagerServiceClient internal() {
    return proto::InternalActivityManagerServiceClient(agent("agent:presenter"));
  }

  // The result is a handle and not an object; activity() and find() turn it into a client or into
  // the manager's own entry. A new activity has no view and is not focused.
  Ref<proto::ActivityServiceHandle> create(const proto::ActivityAttributes& attributes = {}) {
    return toolkit::RunUntilComplete(managerClient().createActivityWithAttributes(Ref<proto::ActivityAttributes>(attributes)));
  }
  proto::ActivityServiceClient activity(const Ref<proto::ActivityServiceHandle>& handle) {
    return proto::ActivityServiceClient::fromHandle(feature_, handle);
  }
  proto::ActivityViewServiceClient view(const Ref<proto::ActivityViewServiceHandle>& handle) {
    return proto::ActivityViewServiceClient::fromHandle(feature_, handle);
  }

  // Pushes a view named `name` and registers a listener on it.
  Ref<proto::ActivityViewServiceHandle> push(const Ref<proto::ActivityServiceHandle>& activityHandle,
                                             const std::string& name, const proto::ActivityViewAttributes& attributes = {},
                                             std::shared_ptr<ViewListener>* listener = nullptr) {
    proto::PushViewRequest request;
    request.set_name(name);
    // The type descriptor repeats the view's name, which lets a test follow the view handle from
    // the push into the published layout.
    request.mutable_view()
        ->MutableExtension(::orrindale::ferrane::client::core::impl::SkeinViewHandle::skeinViewHandle)
        ->set_typedescriptor(name);
    *request.mutable_initialattributes() = attributes;
    auto handle = toolkit::RunUntilComplete(activity(activityHandle).pushView(Ref<proto::PushViewRequest>(request)));
    // The listener is registered after the push has been answered, so its first state is the one
    // the view has by then, and changes during the push itself are not in its history.
    auto watcher = std::make_shared<ViewListener>();
    toolkit::RunUntilComplete(view(handle).registerStateListener(listen(watcher)));
    // Keyed by name, so pushing a second view under the same name would hide the first one's
    // listener. Tests that loop add a row number to their names for this reason.
    listeners_[name] = watcher;
    if (listener != nullptr) *listener = watcher;
    return handle;
  }
  // Puts the listener on the feature's broker and returns the handle by which the manager calls
  // it. Taking that instance off the broker later imitates a feature that has gone away without
  // unregistering.
  Ref<proto::ActivityViewStateListenerHandle> listen(const std::shared_ptr<ViewListener>& listener) {
    return feature_->registerInstance(proto::ActivityViewStateListenerDescriptor::instance(), listener)
        .as<proto::ActivityViewStateListenerHandle>();
  }
  Ref<proto::ActivityStateListenerHandle> listen(const std::shared_ptr<StateListener>& listener) {
    return feature_->registerInstance(proto::ActivityStateListenerDescriptor::instance(), listener)
        .as<proto::ActivityStateListenerHandle>();
  }

  // An activity with one view of `mode`, focused.
  Ref<proto::ActivityServiceHandle> shown(const std::string& name, proto::ActivityMode mode,
                                          proto::ActivityViewAttributes attributes = {}) {
    auto handle = create();
    // The mode argument overrides one already set in the attributes. The focus can also be denied,
    // for example by a higher priority, so the returned activity is not necessarily shown.
    attributes.set_mode(mode);
    push(handle, name, attributes);
    focus(handle);
    return handle;
  }
  void focus(const Ref<proto::ActivityServiceHandle>& handle) {
    toolkit::RunUntilComplete(activity(handle).requestFocus());
  }

  // Activities are matched by comparing handles as messages. The result is null once the manager
  // has dropped the activity, so a test that wants to look at a discarded entry must take the
  // pointer beforehand.
  std::shared_ptr<internal::Activity> find(const Ref<proto::ActivityServiceHandle>& handle) const {
    for (const auto& entry : manager_->activities()) {
      if (ferrane::MessageEquals(*entry->serviceHandle(), *handle)) return entry;
    }
    return nullptr;
  }
  // DISCARDED for an activity the manager has forgotten.
  Lifecycle lifecycleOf(const Ref<proto::ActivityServiceHandle>& handle) const {
    auto entry = find(handle);
    return entry ? entry->lifecycle() : S::DISCARDED;
  }
  // Answers from the listener's history and not from the manager, so DISCARDED can still be read
  // after the view is gone. at() throws for a name that was never pushed.
  V::Lifecycle viewLifecycle(const std::string& name) { return listeners_.at(name)->lifecycle(); }

  const proto::ActivitiesLayout& lastLayout() const { return *layouts_.values.back(); }
  std::vector<std::string> stackedNames() const {
    std::vector<std::string> names;
    // The layout lists views from bottom to top, so the last name is the one the user sees in
    // front.
    for (const auto& view : lastLayout().stackedviews()) names.push_back(view.name());
    return names;
  }
  int count() { return toolkit::RunUntilComplete(internal().getActivityCount())->value(); }
  // Answers whether the navigation was handled, either by a listener of the focused view or by the
  // manager's own fallback for that control.
  bool navigate(ScreenNavigationArgs::Control control) {
    ScreenNavigationArgs args;
    args.set_control(control);
    return toolkit::RunUntilComplete(internal().handleScreenNavigation(Ref<ScreenNavigationArgs>(args)))->value();
  }
  // Counts exact matches of whole lines, level and component included. Most tests expect 1, which
  // excludes a repeated line as well as a missing one.
  size_t logged(const std::string& line) const {
    const auto lines = log_.lines();
    return std::count(lines.begin(), lines.end(), line);
  }

  // Declared first, so it is destroyed after the other members of this class and still captures
  // what they log while they go.
  toolkit::ScopedLogCapture log_;
  // The device starts out idle, which lets the time-out of a shown activity run. A test sets it to
  // false to hold the count-down.
  ferrane::ValueNotifier<bool> idle_{true};
  internal::PhysicalButtonInteractionNotifier buttons_;
  std::shared_ptr<ActivityManager> manager_;
  std::shared_ptr<ferrane::BrokerImpl> feature_;
  // The fakes exist in every test, so TearDown can dispose their channels without checks, but the
  // manager sees only those that start() provides.
  std::shared_ptr<FakeLogging> logging_ = std::make_shared<FakeLogging>();
  std::shared_ptr<FakeConversations> conversations_ = std::make_shared<FakeConversations>();
  std::shared_ptr<FakeLocale> locale_ = std::make_shared<FakeLocale>();
  std::shared_ptr<FakeKeyboard> keyboard_ = std::make_shared<FakeKeyboard>();
  std::shared_ptr<system::KeyboardManager> keyboardManager_;
  Received<proto::ActivitiesLayout> layouts_;
  std::map<std::string, std::shared_ptr<ViewListener>> listeners_;
};

// ---- Activities and their views ------------------------------------------------

TEST_F(ActivityManagerTest, ViewsPushedOnAShownActivityStackWithTheNewestOnTop) {
  // Only the first view needs a focus request. Later pushes land on an activity that is already
  // shown, so each new view comes to the front and obscures the one below.
  auto handle = shown("first", proto::TRANSIENT);
  push(handle, "second");
  push(handle, "third");
  isolate_.runUntilIdle();

  EXPECT_EQ(viewLifecycle("first"), V::OBSCURED);
  EXPECT_EQ(viewLifecycle("second"), V::OBSCURED);
  EXPECT_EQ(viewLifecycle("third"), V::SHOWN);
  // views() is ordered like the layout, with the bottom view at index 0. The middle view is
  // neither top nor bottom, so the flags are checked on the two outer ones.
  const auto& first = find(handle)->views()[0]->state();
  const auto& third = find(handle)->views()[2]->state();
  EXPECT_TRUE(first.isbottomofactivity());
  EXPECT_FALSE(first.istopofactivity());
  EXPECT_TRUE(third.istopofactivity());
  EXPECT_FALSE(third.isbottomofactivity());
  EXPECT_EQ(stackedNames(), (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(lastLayout()
                .stackedviews(2)
                .handle()
                .GetExtension(::orrindale::ferrane::client::core::impl::SkeinViewHandle::skeinViewHandle)
                .typedescriptor(),
            "third");
}

TEST_F(ActivityManagerTest, AViewPushedOnABackgroundedActivityStaysBackgrounded) {
  auto handle = create();
  push(handle, "card");
  // Pushing does not focus. Until requestFocus() is called, the view stays BACKGROUNDED and takes
  // no place in the layout.
  isolate_.runUntilIdle();
  EXPECT_EQ(viewLifecycle("card"), V::BACKGROUNDED);
  EXPECT_EQ(lifecycleOf(handle), S::BACKGROUNDED);
  EXPECT_EQ(lastLayout().stackedviews_size(), 0);
}

TEST_F(ActivityManagerTest, MaxViewCountPopsTheBottomViewOnPush) {
  proto::ActivityAttributes attributes;
  // With a limit of 2, "one" and "two" fit. Pushing "three" would make 3, so the bottom view "one"
  // is discarded and two views are left.
  attributes.set_maxviewcount(2);
  auto handle = create(attributes);
  push(handle, "one", Mode(proto::TRANSIENT));
  focus(handle);
  push(handle, "two");
  // Cleared so that the line is counted for the third push alone.
  log_.clear();
  push(handle, "three");
  isolate_.runUntilIdle();

  EXPECT_EQ(viewLifecycle("one"), V::DISCARDED);
  EXPECT_EQ(find(handle)->views().size(), 2u);
  EXPECT_EQ(logged("INFO activity_manager ActivityService pushView, current view size: 2"), 1u);
  EXPECT_EQ(stackedNames(), (std::vector<std::string>{"two", "three"}));
}

TEST_F(ActivityManagerTest, RemovingTheOnlyViewDiscardsTheActivity) {
  auto handle = create();
  auto activityListener = std::make_shared<StateListener>();
  toolkit::RunUntilComplete(activity(handle).registerStateListener(listen(activityListener)));
  auto only = push(handle, "only", Mode(proto::TRANSIENT));
  focus(handle);
  EXPECT_EQ(count(), 1);

  // An activity does not outlive its last view: removing the view also discards the activity,
  // takes it out of the count and empties the layout.
  toolkit::RunUntilComplete(view(only).remove());
  isolate_.runUntilIdle();
  EXPECT_EQ(viewLifecycle("only"), V::DISCARDED);
  EXPECT_EQ(activityListener->lifecycles.back(), S::DISCARDED);
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(lastLayout().stackedviews_size(), 0);
  // Both instances are gone from the broker.
  EXPECT_EQ(FailureOf(activity(handle).requestFocus()).first, -1);
  auto late = activity(handle).requestFocus();
  isolate_.runUntilIdle();
  EXPECT_EQ(FailureOf(late).first, util::task::NOT_FOUND);
  auto lateView = view(only).remove();
  isolate_.runUntilIdle();
  EXPECT_EQ(FailureOf(lateView).first, util::task::NOT_FOUND);
}

TEST_F(ActivityManagerTest, FocusingAViewPopsTheViewsAboveAndOnRequestBelow) {
  auto handle = shown("a", proto::TRANSIENT);
  auto b = push(handle, "b");
  push(handle, "c");
  // Focusing "b" in the stack a, b, c always removes what lies above it, so "c" goes. With the
  // flag unset "a" stays; the second request sets the flag and leaves "b" alone, still in the same
  // activity.
  proto::FocusViewRequest keepBelow;
  toolkit::RunUntilComplete(view(b).requestFocus(Ref<proto::FocusViewRequest>(keepBelow)));
  isolate_.runUntilIdle();
  EXPECT_EQ(viewLifecycle("c"), V::DISCARDED);
  EXPECT_EQ(stackedNames(), (std::vector<std::string>{"a", "b"}));

  proto::FocusViewRequest discardBelow;
  discardBelow.set_discardviewsbelow(true);
  toolkit::RunUntilComplete(view(b).requestFocus(Ref<proto::FocusViewRequest>(discardBelow)));
  isolate_.runUntilIdle();
  EXPECT_EQ(viewLifecycle("a"), V::DISCARDED);
  EXPECT_EQ(viewLifecycle("b"), V::SHOWN);
  ASSERT_EQ(find(handle)->views().size(), 1u);
  EXPECT_EQ(stackedNames(), (std::vector<std::string>{"b"}));
}

TEST_F(ActivityManagerTest, AnInterruptingViewTurnsTransientOnceShown) {
  // Nothing else is visible, so there is nothing to interrupt. The activity becomes SHOWN and not
  // INTERRUPTING, and the manager turns its mode into TRANSIENT so that later focus rules treat it
  // as an ordinary activity.
  auto handle = shown("alert", proto::INTERRUPTING);
  isolate_.runUntilIdle();
  EXPECT_EQ(lifecycleOf(handle), S::SHOWN);
  EXPECT_EQ(find(handle)->mode(), proto::TRANSIENT);
  EXPECT_EQ(logged("INFO activity_mode_policy Setting the current interrupting activity to transient since it "
                   "isfullscreen (SHOWN)."),
            1u);
  // Alone, it is shown full screen: stacked, not an interruption.
  EXPECT_EQ(stackedNames(), std::vector<std::string>{"alert"});
  EXPECT_FALSE(lastLayout().has_interruption());

  // Later states do not turn it back.
  find(handle)->views()[0]->setLifecycle(V::OBSCURED);
  // The change is made once and lasts; the mode is not worked out again from the lifecycle.
  EXPECT_EQ(find(handle)->mode(), proto::TRANSIENT);
}

TEST_F(ActivityManagerTest, RegisteringAListenerDeliversTheCurrentStateFirst) {
  auto handle = create();
  // The mode is set so that the delivered state can be checked for its attributes too: a listener
  // gets the complete view state and not just the lifecycle.
  auto v = push(handle, "card", Mode(proto::STICKY));
  auto listener = std::make_shared<ViewListener>();
  auto registration = view(v).registerStateListener(listen(listener));
  // What the listener had heard when the registration was answered: the
  // answer comes only after the current state was delivered.
  std::optional<size_t> heardAtAnswer;
  // The callback notes how many states had arrived at the moment of the answer. Checking the count
  // after the isolate is idle could not tell a delivery before the answer from one after it.
  registration.onComplete([&](const auto&) { heardAtAnswer = listener->states.size(); });
  EXPECT_FALSE(registration.isCompleted());
  isolate_.runUntilIdle();
  ASSERT_TRUE(registration.isCompleted());
  EXPECT_EQ(heardAtAnswer, 1u);
  ASSERT_EQ(listener->states.size(), 1u);
  EXPECT_EQ(listener->states[0].lifecycle(), V::BACKGROUNDED);
  EXPECT_EQ(listener->states[0].attributes().mode(), proto::STICKY);

  auto activityListener = std::make_shared<StateListener>();
  auto activityRegistration = activity(handle).registerStateListener(listen(activityListener));
  std::optional<size_t> activityHeardAtAnswer;
  activityRegistration.onComplete(
      [&](const auto&) { activityHeardAtAnswer = activityListener->lifecycles.size(); });
  EXPECT_FALSE(activityRegistration.isCompleted());
  isolate_.runUntilIdle();
  ASSERT_TRUE(activityRegistration.isCompleted());
  EXPECT_EQ(activityHeardAtAnswer, 1u) << "not answered before the state was delivered";
  EXPECT_EQ(activityListener->lifecycles, std::vector<Lifecycle>{S::BACKGROUNDED});

  focus(handle);
  isolate_.runUntilIdle();
  EXPECT_EQ(activityListener->lifecycles, (std::vector<Lifecycle>{S::BACKGROUNDED, S::SHOWN}));
  // Both listeners see one entry per change: the state at registration and then SHOWN, with no
  // repeated or intermediate states in between.
  EXPECT_EQ(listener->lifecycles(), (std::vector<V::Lifecycle>{V::BACKGROUNDED, V::SHOWN}));

  // Unregistered listeners hear nothing more.
  toolkit::RunUntilComplete(view(v).unregisterStateListener(listen(listener)));
  toolkit::RunUntilComplete(activity(handle).requestBackground());
  isolate_.runUntilIdle();
  EXPECT_EQ(activityListener->lifecycles.back(), S::BACKGROUNDED);
}

TEST_F(ActivityManagerTest, DisposedActivitiesAndViewsRefuseCallsAsFailedPrecondition) {
  auto handle = shown("card", proto::TRANSIENT);
  // The pointers are taken before the discard, because find() no longer returns the activity
  // afterwards. They also keep the two objects alive, so that calls can still be made on them.
  auto entry = find(handle);
  auto topView = entry->topView();
  toolkit::RunUntilComplete(activity(handle).requestDiscard());
  isolate_.runUntilIdle();
  ASSERT_TRUE(entry->isDisposed());
  ASSERT_TRUE(topView->isDisposed());

  ferrane::CalleeContext context;
  // Calls go straight to the descriptors. Through the broker they would end as NOT_FOUND, since
  // the instances are gone, and would never reach the objects' own check for disposal.
  auto viewDescriptor = proto::ActivityViewServiceDescriptor::instance();
  auto activityDescriptor = proto::ActivityServiceDescriptor::instance();
  // Every call must return a failed future instead of throwing while the table is being built. The
  // StateError in it maps to FAILED_PRECONDITION, and its message keeps the type as a prefix.
  const struct {
    toolkit::Future<ferrane::AnyRef> call;
    std::string message;
  } cases[] = {
      {activityDescriptor.handleCall(*agent(kAgent), entry, "PushView", context, Ref<proto::PushViewRequest>()),
       "Activity has been disposed"},
      {activityDescriptor.handleCall(*agent(kAgent), entry, "RegisterStateListener", context,
                                     Ref<proto::ActivityStateListenerHandle>()),
       "Activity has been disposed"},
      {activityDescriptor.handleCall(*agent(kAgent), entry, "UnregisterStateListener", context,
                                     Ref<proto::ActivityStateListenerHandle>()),
       "Activity has been disposed"},
      {viewDescriptor.handleCall(*agent(kAgent), topView, "Remove", context, Ref<google::protobuf::Empty>()),
       "ActivityView has been disposed"},
      {viewDescriptor.handleCall(*agent(kAgent), topView, "RequestFocus", context, Ref<proto::FocusViewRequest>()),
       "ActivityView has been disposed"},
      {viewDescriptor.handleCall(*agent(kAgent), topView, "SetAttributes", context,
                                 Ref<proto::ActivityViewAttributes>()),
       "ActivityView has been disposed"},
      {viewDescriptor.handleCall(*agent(kAgent), topView, "RegisterStateListener", context,
                                 Ref<proto::ActivityViewStateListenerHandle>()),
       "ActivityView has been disposed"},
  };
  isolate_.runUntilIdle();
  for (const auto& c : cases) {
    ASSERT_TRUE(c.call.hasError()) << c.message;
    const auto status = ferrane::StatusFromException(c.call.error());
    EXPECT_EQ(status.code(), util::task::FAILED_PRECONDITION) << c.message;
    EXPECT_EQ(status.message(), "StateError: " + c.message);
  }
  // popView() is a plain method without a future, so here the same state shows up as an exception
  // thrown at the call.
  EXPECT_THROW(entry->popView(topView), toolkit::StateError);
}

TEST_F(ActivityManagerTest, AListenerWhoseInstanceIsGoneIsSkippedAndTheNextIsTold) {
  auto handle = create();
  auto activityGone = std::make_shared<StateListener>();
  auto activityKept = std::make_shared<StateListener>();
  // The handle is kept so that this one instance can be taken off the broker later. The activity
  // is not told, so the dead listener stays on its list, ahead of the live one.
  auto goneHandle = listen(activityGone);
  toolkit::RunUntilComplete(activity(handle).registerStateListener(goneHandle));
  toolkit::RunUntilComplete(activity(handle).registerStateListener(listen(activityKept)));
  std::shared_ptr<ViewListener> viewKept;
  auto v = push(handle, "card", Mode(proto::TRANSIENT), &viewKept);
  auto viewGone = std::make_shared<ViewListener>();
  auto viewGoneHandle = listen(viewGone);
  toolkit::RunUntilComplete(view(v).registerStateListener(viewGoneHandle));
  feature_->unregisterTypedInstance(*goneHandle);
  feature_->unregisterTypedInstance(*viewGoneHandle);

  // Cleared so that only the focus change is counted. It must give one warning for the activity's
  // dead listener and one for the view's, and neither may keep the remaining listeners from
  // hearing SHOWN.
  log_.clear();
  focus(handle);
  isolate_.runUntilIdle();
  EXPECT_EQ(activityKept->lifecycles.back(), S::SHOWN);
  EXPECT_EQ(viewKept->lifecycle(), V::SHOWN);
  EXPECT_EQ(logged("WARNING activity_manager Failed to notify state listener about change as it was removed from the "
                   "broker."),
            1u);
  EXPECT_EQ(logged("WARNING activity_manager Failed to notify view state listener as it was removed from the broker."),
            1u);
}

TEST_F(ActivityManagerTest, FocusOnAnEmptyOrInterruptedActivityIsIgnoredWithItsLine) {
  // There are two reasons to ignore a focus request, and each has its own log line. In both cases
  // the call is answered normally and the lifecycle stays as it was.
  auto empty = create();
  focus(empty);
  EXPECT_EQ(logged("WARNING activity_manager Ignoring requestFocus() because it is called for an empty activity. "
                   "Please ensure a view is pushed before requesting focus."),
            1u);
  EXPECT_EQ(lifecycleOf(empty), S::BACKGROUNDED);

  auto sticky = shown("sticky", proto::STICKY);
  // The alert interrupts the sticky activity, which must wait until the alert is gone and cannot
  // take the focus back by asking for it.
  shown("alert", proto::INTERRUPTING);
  ASSERT_EQ(lifecycleOf(sticky), S::INTERRUPTED);
  focus(sticky);
  EXPECT_EQ(logged("INFO activity_manager Denying requestFocus() because the activity is INTERRUPTED. Please wait for "
                   "the INTERRUPTING activity to go away."),
            1u);
  EXPECT_EQ(lifecycleOf(sticky), S::INTERRUPTED);
}

TEST_F(ActivityManagerTest, AListenerThatCannotTakeItsFirstStateIsNotKept) {
  auto handle = create();
  auto v = push(handle, "card", Mode(proto::TRANSIENT));
  auto goneView = listen(std::make_shared<ViewListener>());
  auto goneActivity = listen(std::make_shared<StateListener>());
  // Both listener instances are removed before they are registered, so the delivery of the current
  // state fails. The registration then fails with that error, and the listener must not stay on
  // the list, where it would cause a warning at every change.
  feature_->unregisterTypedInstance(*goneView);
  feature_->unregisterTypedInstance(*goneActivity);
  auto viewRegistration = view(v).registerStateListener(goneView);
  auto activityRegistration = activity(handle).registerStateListener(goneActivity);
  isolate_.runUntilIdle();
  EXPECT_EQ(FailureOf(viewRegistration).first, util::task::NOT_FOUND);
  EXPECT_EQ(FailureOf(activityRegistration).first, util::task::NOT_FOUND);
  EXPECT_EQ(find(handle)->listenerCount(), 0u);
  EXPECT_EQ(find(handle)->topView()->listenerCount(), 1u);  // the one push() registered

  // Registering twice keeps one entry.
  auto twice = std::make_shared<StateListener>();
  auto twiceHandle = listen(twice);
  toolkit::RunUntilComplete(activity(handle).registerStateListener(twiceHandle));
  // Registering the same handle again delivers the current state again but adds no entry. That is
  // why the history below starts with BACKGROUNDED twice, yet contains SHOWN only once.
  toolkit::RunUntilComplete(activity(handle).registerStateListener(twiceHandle));
  EXPECT_EQ(find(handle)->listenerCount(), 1u);
  log_.clear();
  focus(handle);
  isolate_.runUntilIdle();
  EXPECT_EQ(twice->lifecycles, (std::vector<Lifecycle>{S::BACKGROUNDED, S::BACKGROUNDED, S::SHOWN}));
  EXPECT_EQ(logged("WARNING activity_manager Failed to notify state listener about change as it was removed from the "
                   "broker."),
            0u);
}

TEST_F(ActivityManagerTest, AMaxViewCountBelowOneNeverPopsTheViewJustPushed) {
  proto::ActivityAttributes attributes;
  // With a limit of 0, even a single view is over it. Popping stops at the view just pushed: "one"
  // survives its own push and goes when "two" arrives, so the activity always keeps a view and is
  // not discarded.
  attributes.set_maxviewcount(0);
  auto handle = create(attributes);
  push(handle, "one", Mode(proto::TRANSIENT));
  push(handle, "two");
  isolate_.runUntilIdle();
  EXPECT_EQ(viewLifecycle("one"), V::DISCARDED);
  EXPECT_EQ(viewLifecycle("two"), V::BACKGROUNDED);
  EXPECT_EQ(lifecycleOf(handle), S::BACKGROUNDED);
  EXPECT_EQ(count(), 1);
}

TEST_F(ActivityManagerTest, PushesAndFocusRequestsRestartTheTimeout) {
  auto handle = create();
  push(handle, "one", Mode(proto::TRANSIENT));  // backgrounded: counting down 60 s
  isolate_.advance(toolkit::Seconds(50));
  // The push comes 50 s into the 60 s count-down and starts it again. After another 50 s, 100 s
  // have passed since the first push, which the activity survives only because of the restart.
  push(handle, "two");
  isolate_.advance(toolkit::Seconds(50));
  EXPECT_EQ(lifecycleOf(handle), S::BACKGROUNDED);
  idle_.setValue(false);  // shown on a busy device: no count-down
  focus(handle);
  isolate_.advance(toolkit::Seconds(120));
  EXPECT_EQ(lifecycleOf(handle), S::SHOWN);
  // The count-down starts when the device becomes idle, and the 120 busy seconds before do not
  // count. The activity is still shown after 59 s and discarded once 61 s have passed.
  idle_.setValue(true);
  isolate_.advance(toolkit::Seconds(59));
  EXPECT_EQ(lifecycleOf(handle), S::SHOWN);
  isolate_.advance(toolkit::Seconds(2));
  EXPECT_EQ(lifecycleOf(handle), S::DISCARDED);
}

// ---- The manager ------------------------------------------------------------------

// The options of the focused activity's top view in the mode table.
enum Options { kPlain, kKeepTransients, kBackgroundSticky, kKeepSticky };

TEST_F(ActivityManagerTest, ModeRulesOfEachModeUnderEachFocus) {
  using M = proto::ActivityMode;
  // Each row reads: an activity of the first mode is visible, one of the second mode gets the
  // focus, and the first ends in the last column. For example, TRANSIENT under TRANSIENT is
  // discarded, but with kKeepTransients it is only obscured.
  const struct {
    M mode;
    std::optional<M> focused;  // none: the focus goes nowhere (HOME)
    Options options;
    Lifecycle expected;
  } rows[] = {
      {proto::TRANSIENT, std::nullopt, kPlain, S::DISCARDED},
      {proto::SUPER_TRANSIENT, std::nullopt, kPlain, S::DISCARDED},
      {proto::STICKY, std::nullopt, kPlain, S::BACKGROUNDED},
      {proto::ISOLATED, std::nullopt, kPlain, S::DISCARDED},
      {proto::INTERRUPTING, std::nullopt, kPlain, S::DISCARDED},
      {proto::TRANSIENT, proto::INTERRUPTING, kPlain, S::INTERRUPTED},
      {proto::SUPER_TRANSIENT, proto::INTERRUPTING, kPlain, S::INTERRUPTED},
      {proto::STICKY, proto::INTERRUPTING, kPlain, S::INTERRUPTED},
      {proto::ISOLATED, proto::INTERRUPTING, kPlain, S::INTERRUPTED},
      {proto::INTERRUPTING, proto::INTERRUPTING, kPlain, S::DISCARDED},
      {proto::TRANSIENT, proto::TRANSIENT, kPlain, S::DISCARDED},
      {proto::TRANSIENT, proto::TRANSIENT, kKeepTransients, S::OBSCURED},
      {proto::TRANSIENT, proto::SUPER_TRANSIENT, kPlain, S::OBSCURED},
      {proto::TRANSIENT, proto::STICKY, kPlain, S::DISCARDED},
      {proto::TRANSIENT, proto::ISOLATED, kPlain, S::DISCARDED},
      {proto::SUPER_TRANSIENT, proto::TRANSIENT, kPlain, S::DISCARDED},
      {proto::SUPER_TRANSIENT, proto::TRANSIENT, kKeepTransients, S::DISCARDED},
      {proto::SUPER_TRANSIENT, proto::SUPER_TRANSIENT, kPlain, S::DISCARDED},
      {proto::SUPER_TRANSIENT, proto::STICKY, kPlain, S::DISCARDED},
      {proto::STICKY, proto::TRANSIENT, kPlain, S::OBSCURED},
      {proto::STICKY, proto::TRANSIENT, kBackgroundSticky, S::BACKGROUNDED},
      {proto::STICKY, proto::SUPER_TRANSIENT, kPlain, S::OBSCURED},
      {proto::STICKY, proto::STICKY, kPlain, S::BACKGROUNDED},
      {proto::STICKY, proto::STICKY, kKeepSticky, S::OBSCURED},
      {proto::STICKY, proto::ISOLATED, kPlain, S::OBSCURED},
      {proto::ISOLATED, proto::TRANSIENT, kPlain, S::OBSCURED},
      {proto::ISOLATED, proto::STICKY, kPlain, S::OBSCURED},
      {proto::ISOLATED, proto::ISOLATED, kPlain, S::OBSCURED},
      {proto::INTERRUPTING, proto::TRANSIENT, kPlain, S::DISCARDED},
      {proto::INTERRUPTING, proto::STICKY, kPlain, S::DISCARDED},
      {proto::INTERRUPTING, proto::ISOLATED, kPlain, S::DISCARDED},
  };
  int row = 0;
  for (const auto& r : rows) {
    const std::string id = std::to_string(row++);
    // Adds the row number to any failure inside the loop, since all rows share the same
    // expectations.
    SCOPED_TRACE("row " + id);
    // An interrupting activity interrupts only while something else is visible.
    if (r.mode == proto::INTERRUPTING) shown("base" + id, proto::STICKY);
    auto a = shown("a" + id, r.mode);
    // Checks the starting point before the rule is applied. Without the sticky base, an
    // interrupting activity would be shown full screen and turn transient, and its row would then
    // test the wrong mode.
    ASSERT_EQ(lifecycleOf(a), r.mode == proto::INTERRUPTING ? S::INTERRUPTING : S::SHOWN);
    if (r.focused) {
      proto::ActivityViewAttributes attributes;
      auto* options = attributes.mutable_activityoptions();
      // The options belong to the view that takes the focus and say what happens to the activities
      // it covers. An option is set only in the rows that name it, so all others run with the
      // defaults.
      if (r.options == kKeepTransients) options->set_discardtransientonfocus(false);
      if (r.options == kBackgroundSticky) options->set_backgroundstickyonfocus(true);
      if (r.options == kKeepSticky) options->set_backgroundstickyonfocus(false);
      auto f = shown("f" + id, *r.focused, attributes);
      EXPECT_EQ(lifecycleOf(f), *r.focused == proto::INTERRUPTING ? S::INTERRUPTING : S::SHOWN);
    } else {
      EXPECT_TRUE(navigate(ScreenNavigationArgs::HOME));
    }
    EXPECT_EQ(lifecycleOf(a), r.expected);
    // Leaves nothing for the next row, where a remaining activity could be covered, interrupted or
    // returned to and so change the result.
    toolkit::RunUntilComplete(internal().discardAllActivities());
    isolate_.runUntilIdle();
    ASSERT_EQ(count(), 0);
  }
}

TEST_F(ActivityManagerTest, AnActivityThatIsNotVisibleKeepsItsLifecycleUnderAnyFocus) {
  // Has a view but never gets the focus. A transient activity that is visible would be discarded
  // or interrupted by the steps below, so its unchanged state shows that the mode rules pass over
  // hidden activities.
  auto hidden = create();
  push(hidden, "hidden", Mode(proto::TRANSIENT));
  for (auto mode : {proto::TRANSIENT, proto::STICKY, proto::INTERRUPTING}) {
    shown("f" + std::to_string(mode), mode);
    EXPECT_EQ(lifecycleOf(hidden), S::BACKGROUNDED);
  }
  EXPECT_TRUE(navigate(ScreenNavigationArgs::HOME));
  EXPECT_EQ(lifecycleOf(hidden), S::BACKGROUNDED);
}

TEST_F(ActivityManagerTest, ALowerPriorityIsDeniedTheFocusUnlessItInterrupts) {
  proto::ActivityViewAttributes high;
  // The priority comes from the options of the view, here 5 against 1. A denied request is
  // answered without an error, and the only signs of it are the log line and the BACKGROUNDED
  // state.
  high.mutable_activityoptions()->set_priority(5);
  auto focused = shown("high", proto::STICKY, high);

  proto::ActivityViewAttributes low;
  low.mutable_activityoptions()->set_priority(1);
  auto denied = shown("low", proto::TRANSIENT, low);
  EXPECT_EQ(logged("WARNING activity_manager Denying requestFocus() because the current focused activity has a "
                   "higher priority."),
            1u);
  EXPECT_EQ(lifecycleOf(denied), S::BACKGROUNDED);
  EXPECT_EQ(lifecycleOf(focused), S::SHOWN);

  // Equal priority is enough: 5 against 5 gets the focus, and the sticky activity is obscured in
  // the usual way. Only a strictly higher priority holds it back.
  auto equal = shown("equal", proto::TRANSIENT, high);
  EXPECT_EQ(lifecycleOf(equal), S::SHOWN);
  EXPECT_EQ(lifecycleOf(focused), S::OBSCURED);

  // An interrupting view gets through with priority 1 against 5. The denial line is still counted
  // once, from the earlier request, so no second denial was logged.
  auto interrupting = shown("alert", proto::INTERRUPTING, low);
  EXPECT_EQ(lifecycleOf(interrupting), S::INTERRUPTING);
  EXPECT_EQ(logged("WARNING activity_manager Denying requestFocus() because the current focused activity has a "
                   "higher priority."),
            1u);
}

TEST_F(ActivityManagerTest, EnsureActivityPicksTheEarliestTagAndTheNewestActivity) {
  proto::ActivityAttributes x, y;
  *x.add_tag() = Token("x");
  *y.add_tag() = Token("y");
  // The order of creation matters: two activities carry the tag x, and the newer one must be
  // found.
  auto olderX = create(x);
  auto newerX = create(x);
  auto withY = create(y);
  auto ensure = [this](std::vector<proto::ActivityTag> tags) {
    proto::EnsureActivityRequest request;
    for (const auto& tag : tags) *request.add_tags() = tag;
    return toolkit::RunUntilComplete(managerClient().ensureActivity(Ref<proto::EnsureActivityRequest>(request)));
  };

  log_.clear();
  // When several activities match a tag, the newest wins, and two log lines record the choice. No
  // activity is created, as the count of 3 below confirms.
  EXPECT_TRUE(ferrane::MessageEquals(*ensure({Token("x")}), *newerX));
  EXPECT_EQ(log_.lines(), (std::vector<std::string>{
                              "INFO activity_manager knowledgeEntityToken: \"x\" and knowledgeEntityToken: \"x\" "
                              "matches same activity",
                              "INFO activity_manager Multiple activities matched. Pick the first tag "
                              "knowledgeEntityToken: \"x\" that matches and ignore other tags.",
                          }));
  // Tags are tried in the order of the request. With y before x, the activity tagged y is taken
  // although x matches as well; a tag that matches nothing, like "none", is passed over and the
  // next one decides.
  EXPECT_TRUE(ferrane::MessageEquals(*ensure({Token("y"), Token("x")}), *withY));
  EXPECT_TRUE(ferrane::MessageEquals(*ensure({Token("none"), Token("x")}), *newerX));
  EXPECT_FALSE(ferrane::MessageEquals(*ensure({Token("x")}), *olderX));
  EXPECT_EQ(count(), 3);

  // Only the top view's tags count.
  auto stacked = create();
  push(stacked, "tagged", [] {
    proto::ActivityViewAttributes attributes;
    *attributes.add_tag() = Token("lower");
    return attributes;
  }());
  EXPECT_TRUE(ferrane::MessageEquals(*ensure({Token("lower")}), *stacked));
  // The untagged view now covers the tagged one, so the activity no longer matches "lower". The
  // next request creates an activity and the count goes from 4 to 5.
  push(stacked, "plain");
  EXPECT_EQ(count(), 4);
  auto created = ensure({Token("lower")});
  EXPECT_FALSE(ferrane::MessageEquals(*created, *stacked));
  EXPECT_EQ(count(), 5);

  // No tags: a new activity every time.
  ensure({});
  ensure({});
  EXPECT_EQ(count(), 7);
}

TEST_F(ActivityManagerTest, ANewActivityCountsAtOnceButShowsOnlyWithAViewAndFocus) {
  // Creating an activity and pushing a view in the background leave the layout as it was, so the
  // number of publications must not change until the focus request adds one.
  const size_t before = layouts_.values.size();
  auto handle = create();
  EXPECT_EQ(count(), 1);
  push(handle, "card", Mode(proto::TRANSIENT));
  isolate_.runUntilIdle();
  EXPECT_EQ(lastLayout().stackedviews_size(), 0);
  EXPECT_EQ(layouts_.values.size(), before);  // an equal layout goes nowhere
  focus(handle);
  EXPECT_EQ(stackedNames(), std::vector<std::string>{"card"});
  EXPECT_EQ(layouts_.values.size(), before + 1);
  // The layout that is fetched must equal the last one published, so a caller who asks and one who
  // subscribes see the same.
  EXPECT_TRUE(ferrane::MessageEquals(*toolkit::RunUntilComplete(internal().getActivitiesLayout()), lastLayout()));
}

TEST_F(ActivityManagerTest, LayoutRequestsOfOneSynchronousRunGiveOnePublication) {
  auto handle = shown("card", proto::TRANSIENT);
  const size_t before = layouts_.values.size();
  auto entry = find(handle);
  ferrane::CalleeContext context;
  // Each request brings its own completer. The requests are merged into one publication, but every
  // caller still has to be answered.
  std::vector<toolkit::Completer<void>> waiting(3);
  for (int i = 0; i < 3; ++i) {
    proto::ActivityAttributes attributes;
    attributes.mutable_header()->set_title("title " + std::to_string(i));
    // The isolate does not run between the passes, so the three titles are set before any layout
    // goes out. Only the last, "title 2", is published, and the first two never reach a
    // subscriber.
    entry->setAttributes(context, Ref<proto::ActivityAttributes>(attributes)).detach();
    manager_->updateScreenLayout(waiting[i]);
  }
  isolate_.runUntilIdle();
  ASSERT_EQ(layouts_.values.size(), before + 1);
  EXPECT_EQ(lastLayout().activityattributes().header().title(), "title 2");
  for (const auto& completer : waiting) EXPECT_TRUE(completer.isCompleted());

  // Nothing changed: nothing is sent, but the callers are answered.
  toolkit::Completer<void> unchanged;
  manager_->updateScreenLayout(unchanged);
  isolate_.runUntilIdle();
  EXPECT_EQ(layouts_.values.size(), before + 1);
  EXPECT_TRUE(unchanged.isCompleted());
}

TEST_F(ActivityManagerTest, AHandledScreenNavigationRepublishesWithANewTimestamp) {
  std::shared_ptr<ViewListener> listener;
  auto handle = create();
  push(handle, "card", Mode(proto::TRANSIENT), &listener);
  focus(handle);
  listener->handleNavigation = true;
  const size_t before = layouts_.values.size();
  // The timestamp is absent from ordinary layouts and appears only after a handled navigation. It
  // makes an otherwise equal layout differ, so that it is sent despite the rule that equal layouts
  // are not.
  EXPECT_FALSE(lastLayout().has_lastforcebroadcasttimestampmillis());

  EXPECT_TRUE(navigate(ScreenNavigationArgs::BACK));
  ASSERT_EQ(layouts_.values.size(), before + 1);
  const int64_t first = lastLayout().lastforcebroadcasttimestampmillis();
  // The clock counts microseconds and the field milliseconds, hence the division by 1000.
  // Advancing the clock by 5 ms below must raise the next timestamp by exactly 5.
  EXPECT_EQ(first, toolkit::Isolate::Current().wallMicros() / 1000);
  EXPECT_EQ(stackedNames(), std::vector<std::string>{"card"});  // handled: nothing popped

  isolate_.advance(toolkit::Milliseconds(5));
  EXPECT_TRUE(navigate(ScreenNavigationArgs::SCROLL_DOWN));
  ASSERT_EQ(layouts_.values.size(), before + 2);
  EXPECT_EQ(lastLayout().lastforcebroadcasttimestampmillis(), first + 5);
  EXPECT_EQ(listener->navigations,
            (std::vector<int>{ScreenNavigationArgs::BACK, ScreenNavigationArgs::SCROLL_DOWN}));
}

TEST_F(ActivityManagerTest, UnhandledScreenNavigationFallsBackByControl) {
  EXPECT_FALSE(navigate(ScreenNavigationArgs::BACK));  // nothing focused
  // What happens when no listener handles the control. BACK and CLOSE end the transient activity
  // and bring back the sticky one below; the three home-like controls also send the sticky one to
  // the background. Scrolling and FORWARD have no fallback, so the answer is false and nothing
  // changes.
  const struct {
    ScreenNavigationArgs::Control control;
    bool answer;
    Lifecycle transient;  // of the focused one-view transient activity
    Lifecycle sticky;     // of an obscured sticky activity below it
  } rows[] = {
      {ScreenNavigationArgs::BACK, true, S::DISCARDED, S::SHOWN},
      {ScreenNavigationArgs::CLOSE, true, S::DISCARDED, S::SHOWN},
      {ScreenNavigationArgs::HOME, true, S::DISCARDED, S::BACKGROUNDED},
      {ScreenNavigationArgs::AMBIENT, true, S::DISCARDED, S::BACKGROUNDED},
      {ScreenNavigationArgs::HOME_CONTROL, true, S::DISCARDED, S::BACKGROUNDED},
      {ScreenNavigationArgs::SCROLL_DOWN, false, S::SHOWN, S::OBSCURED},
      {ScreenNavigationArgs::FORWARD, false, S::SHOWN, S::OBSCURED},
  };
  int row = 0;
  for (const auto& r : rows) {
    const std::string id = std::to_string(row++);
    SCOPED_TRACE("row " + id);
    auto sticky = shown("sticky" + id, proto::STICKY);
    auto transient = shown("transient" + id, proto::TRANSIENT);
    // The sticky activity must start out obscured, or the last column could not tell a return to
    // the front from a state that never changed.
    ASSERT_EQ(lifecycleOf(sticky), S::OBSCURED);
    EXPECT_EQ(navigate(r.control), r.answer);
    EXPECT_EQ(lifecycleOf(transient), r.transient);
    EXPECT_EQ(lifecycleOf(sticky), r.sticky);
    toolkit::RunUntilComplete(internal().discardAllActivities());
    isolate_.runUntilIdle();
  }
}

TEST_F(ActivityManagerTest, AFailingViewListenerCountsAsNotHandled) {
  std::shared_ptr<ViewListener> listener;
  auto handle = create();
  push(handle, "card", Mode(proto::TRANSIENT), &listener);
  focus(handle);
  listener->failNavigation = true;
  // The answer is true although the listener failed: the failure counts as "not handled", and the
  // fallback for BACK then discards the activity with its only view.
  EXPECT_TRUE(navigate(ScreenNavigationArgs::BACK));
  // The listener's own error text, "boom", must not appear in the log, where a placeholder takes
  // its place. The line break is part of one log entry.
  EXPECT_EQ(logged("WARNING activity_manager Focused View threw when handling screen navigation: [REDACTED] "
                   "\nDefaulting to the View not handling the screen navigation."),
            1u);
  EXPECT_EQ(lifecycleOf(handle), S::DISCARDED);
}

TEST_F(ActivityManagerTest, ScreenNavigationAsksEveryListenerAndSkipsGoneOnes) {
  std::shared_ptr<ViewListener> first;
  auto handle = create();
  auto v = push(handle, "card", Mode(proto::TRANSIENT), &first);
  auto gone = std::make_shared<ViewListener>();
  auto goneHandle = listen(gone);
  toolkit::RunUntilComplete(view(v).registerStateListener(goneHandle));
  auto last = std::make_shared<ViewListener>();
  toolkit::RunUntilComplete(view(v).registerStateListener(listen(last)));
  // The dead listener sits between two live ones, so the last can be asked only if the loop
  // carries on past it.
  feature_->unregisterTypedInstance(*goneHandle);
  focus(handle);
  first->handleNavigation = true;

  // The first listener already handles the control, yet the last one is asked too. One true answer
  // makes the whole navigation handled without ending the round, and SCROLL_UP has no fallback
  // that could have produced it.
  EXPECT_TRUE(navigate(ScreenNavigationArgs::SCROLL_UP));
  EXPECT_EQ(last->navigations, std::vector<int>{ScreenNavigationArgs::SCROLL_UP});
  EXPECT_EQ(logged("WARNING activity_manager Failed to notify view state listener about screen navigation as it was "
                   "removed from the broker."),
            1u);
}

TEST_F(ActivityManagerTest, BackGesturesReachTheFocusedTopView) {
  std::shared_ptr<ViewListener> lower, top;
  auto handle = create();
  push(handle, "lower", Mode(proto::TRANSIENT), &lower);
  // Both views belong to the focused activity, so only their position decides: gestures go to the
  // top view and are not passed down.
  push(handle, "top", {}, &top);
  focus(handle);
  proto::BackGestureEvent event;
  event.set_type(proto::BackGestureEvent::START);
  toolkit::RunUntilComplete(internal().onBackGestureEvent(Ref<proto::BackGestureEvent>(event)));
  isolate_.runUntilIdle();
  EXPECT_EQ(top->backGestures, 1);
  EXPECT_EQ(lower->backGestures, 0);
}

TEST_F(ActivityManagerTest, TransientOverTransientKeptByItsOptionsStaysBelowInTheLayout) {
  auto old = shown("old", proto::TRANSIENT);
  proto::ActivityViewAttributes keep;
  // The option is set on the new view and not on the old one: whoever takes the focus decides
  // whether the transient activities below survive.
  keep.mutable_activityoptions()->set_discardtransientonfocus(false);
  shown("new", proto::TRANSIENT, keep);
  EXPECT_EQ(lifecycleOf(old), S::OBSCURED);
  EXPECT_EQ(stackedNames(), (std::vector<std::string>{"old", "new"}));
}

TEST_F(ActivityManagerTest, AnInterruptionOverAStickyActivityKeepsTheStickyAttributes) {
  proto::ActivityAttributes stickyAttributes;
  // Both activities carry a title, which shows whose attributes the layout uses while they are
  // visible together.
  stickyAttributes.mutable_header()->set_title("Timer");
  auto sticky = create(stickyAttributes);
  push(sticky, "timer", Mode(proto::STICKY));
  focus(sticky);
  proto::ActivityAttributes alertAttributes;
  alertAttributes.mutable_header()->set_title("Alert");
  auto alert = create(alertAttributes);
  push(alert, "alert", Mode(proto::INTERRUPTING));
  focus(alert);

  EXPECT_EQ(lifecycleOf(sticky), S::INTERRUPTED);
  EXPECT_EQ(lifecycleOf(alert), S::INTERRUPTING);
  // The interruption has a field of its own and does not join the stack. The title stays "Timer",
  // because the layout describes the activity underneath and not the alert.
  EXPECT_EQ(stackedNames(), std::vector<std::string>{"timer"});
  EXPECT_EQ(lastLayout().interruption().name(), "alert");
  EXPECT_EQ(lastLayout().activityattributes().header().title(), "Timer");

  // Once the interruption goes, the sticky activity is shown again.
  toolkit::RunUntilComplete(activity(alert).requestDiscard());
  isolate_.runUntilIdle();
  EXPECT_FALSE(lastLayout().has_interruption());
  EXPECT_EQ(lifecycleOf(sticky), S::SHOWN);
  EXPECT_EQ(stackedNames(), std::vector<std::string>{"timer"});
}

TEST_F(ActivityManagerTest, HomeBackgroundsStickyAndDiscardsIsolatedActivities) {
  auto isolated = shown("isolated", proto::ISOLATED);
  auto sticky = shown("sticky", proto::STICKY);
  // An isolated activity stays in the stack below a sticky one, so HOME has two visible activities
  // to deal with: the sticky one survives in the background, the isolated one does not.
  ASSERT_EQ(lifecycleOf(isolated), S::OBSCURED);
  EXPECT_EQ(stackedNames(), (std::vector<std::string>{"isolated", "sticky"}));
  EXPECT_TRUE(navigate(ScreenNavigationArgs::HOME));
  EXPECT_EQ(lifecycleOf(sticky), S::BACKGROUNDED);
  EXPECT_EQ(lifecycleOf(isolated), S::DISCARDED);
  EXPECT_EQ(lastLayout().stackedviews_size(), 0);
  EXPECT_FALSE(lastLayout().has_activityattributes());
}

TEST_F(ActivityManagerTest, RequestsForBackgroundAndDiscardFollowTheMode) {
  auto sticky = shown("sticky", proto::STICKY);
  toolkit::RunUntilComplete(activity(sticky).requestBackground());
  EXPECT_EQ(lifecycleOf(sticky), S::BACKGROUNDED);
  auto transient = shown("transient", proto::TRANSIENT);
  // The request is granted only in a mode that can live in the background. A transient activity is
  // discarded instead, while a sticky one is kept until it is discarded explicitly.
  toolkit::RunUntilComplete(activity(transient).requestBackground());
  EXPECT_EQ(lifecycleOf(transient), S::DISCARDED);
  toolkit::RunUntilComplete(activity(sticky).requestDiscard());
  EXPECT_EQ(lifecycleOf(sticky), S::DISCARDED);
  EXPECT_EQ(count(), 0);
}

TEST_F(ActivityManagerTest, ViewAttributesAnswerOncePublishedAndAModeChangeRefocuses) {
  auto sticky = shown("sticky", proto::STICKY);
  auto handle = create();
  auto v = push(handle, "card", Mode(proto::TRANSIENT));
  focus(handle);
  ASSERT_EQ(lifecycleOf(sticky), S::OBSCURED);

  proto::ActivityViewAttributes interrupting = Mode(proto::INTERRUPTING);
  interrupting.set_dialogtoken("t");
  // A change of mode takes effect as if the view had asked for the focus again, so the sticky
  // activity goes from OBSCURED to INTERRUPTED. The answer comes after the publication, which is
  // why the layout and the listener can be checked without running the isolate further.
  toolkit::RunUntilComplete(view(v).setAttributes(Ref<proto::ActivityViewAttributes>(interrupting)));
  EXPECT_EQ(lifecycleOf(handle), S::INTERRUPTING);
  EXPECT_EQ(lifecycleOf(sticky), S::INTERRUPTED);
  EXPECT_EQ(lastLayout().interruption().attributes().dialogtoken(), "t");
  EXPECT_EQ(listeners_.at("card")->states.back().attributes().dialogtoken(), "t");
}

TEST_F(ActivityManagerTest, TheLocaleOfAnActivityReachesItsViews) {
  proto::ActivityAttributes attributes;
  attributes.mutable_locale()->set_locale("de-DE");
  auto handle = create(attributes);
  push(handle, "plain");
  proto::ActivityViewAttributes own;
  own.set_locale("fr-FR");
  push(handle, "own", own);
  // A view without a locale gets that of its activity, and one that brings its own keeps it.
  EXPECT_EQ(find(handle)->views()[0]->attributes().locale(), "de-DE");
  EXPECT_EQ(find(handle)->views()[1]->attributes().locale(), "fr-FR");
}

TEST_F(ActivityManagerTest, TheTimeoutDiscardsAnIdleActivity) {
  auto handle = shown("card", proto::TRANSIENT);
  log_.clear();
  // One second more than the 60 s limit. No request is made in the meantime, so the discard comes
  // from the timer alone.
  isolate_.advance(toolkit::Seconds(61));
  EXPECT_EQ(lifecycleOf(handle), S::DISCARDED);
  ASSERT_FALSE(log_.lines().empty());
  // rfind with position 0 can match only at the start, so this checks a prefix and leaves open how
  // the views are printed after it.
  EXPECT_EQ(log_.lines()[0].rfind("INFO activity_manager Discard timeout activity with views: [\n", 0), 0u);
  EXPECT_EQ(lastLayout().stackedviews_size(), 0);
}

TEST_F(ActivityManagerTest, DiscardAllAndTheTestTimeoutSwitch) {
  shown("a", proto::STICKY);
  shown("b", proto::TRANSIENT);
  // An activity without views is in neither the stack nor the background list of the user, but it
  // counts and must go with the others.
  create();
  toolkit::RunUntilComplete(internal().discardAllActivities());
  EXPECT_EQ(count(), 0);
  google::protobuf::BoolValue off;
  off.set_value(false);
  // The manager's interface changes the same switch that TearDown resets. It turns time-outs off
  // as a whole and not just for one activity.
  toolkit::RunUntilComplete(internal().setTestTimeoutEnabled(Ref<google::protobuf::BoolValue>(off)));
  EXPECT_EQ(testTimeout(), TestTimeout::disabled);
  EXPECT_FALSE(isRilkActivityTimeoutEnabled());
}

TEST_F(ActivityManagerTest, ThePostAnimationChannelFollowsTheFirst) {
  Received<proto::ActivitiesLayout> late;
  proto::ActivitiesLayoutSubscribeRequest request;
  request.set_postanimation(true);
  open(internal().subscribeToActivitiesLayoutChannel(late.record(), subscriptions_,
                                                     Ref<proto::ActivitiesLayoutSubscribeRequest>(request)));
  shown("card", proto::TRANSIENT);
  ASSERT_EQ(late.values.size(), 2u);  // the current value, then the new one
  // The late channel must carry the same layout as the first one, and the last check compares the
  // values that the two publishers hold.
  EXPECT_TRUE(ferrane::MessageEquals(*late.values.back(), lastLayout()));
  EXPECT_TRUE(manager_->postAnimationLayoutPublisher()->value().sameAs(manager_->layoutPublisher()->value()));
}

// ---- Faults mended ------------------------------------------------------------------

TEST_F(ActivityManagerTest, APushWithTheSameDescriptorDiscardsTheViewItReplaces) {
  proto::ActivityViewAttributes weather = Mode(proto::TRANSIENT);
  // The descriptor, and not the name, decides whether two views are the same: "old" and "new"
  // differ in name but share "weather".
  weather.set_viewdescriptor("weather");
  auto handle = create();
  auto old = push(handle, "old", weather);
  focus(handle);
  push(handle, "other");
  // The view being replaced lies at the bottom, below "other". It must be found there and
  // discarded, while the new one goes on top instead of taking its place.
  push(handle, "new", weather);
  isolate_.runUntilIdle();

  EXPECT_EQ(stackedNames(), (std::vector<std::string>{"other", "new"}));
  EXPECT_EQ(viewLifecycle("old"), V::DISCARDED);
  EXPECT_EQ(viewLifecycle("new"), V::SHOWN);
  EXPECT_EQ(lifecycleOf(handle), S::SHOWN);
  // The handle of the replaced view is dead as well, so its former owner gets NOT_FOUND instead of
  // removing the new view.
  auto removed = view(old).remove();
  isolate_.runUntilIdle();
  EXPECT_EQ(FailureOf(removed).first, util::task::NOT_FOUND);
}

TEST_F(ActivityManagerTest, DisposalAnswersCallersWaitingForAPublication) {
  shown("card", proto::TRANSIENT);
  toolkit::Completer<void> waiting;
  // The isolate does not run between this request and dispose(), so the publication it waits for
  // has not happened. Without an answer from the disposal, such a caller would wait for good.
  manager_->updateScreenLayout(waiting);
  auto disposal = manager_->dispose();
  toolkit::RunUntilComplete(disposal);
  EXPECT_TRUE(waiting.isCompleted());
  EXPECT_EQ(manager_->activities().size(), 0u);
  // This value is read from the class and not from an object, so it would carry over to the next
  // manager if disposal did not set it back to 0.
  EXPECT_EQ(ActivityManager::lastForceBroadcastMicros(), 0);
  // Later requests are answered at once.
  toolkit::Completer<void> late;
  manager_->updateScreenLayout(late);
  EXPECT_TRUE(late.isCompleted());
}

class ActivityManagerLoggingTest : public ActivityManagerTest {
 protected:
  // Calls start() directly and not the base SetUp(), which would create a manager without the
  // service first and then a second one on the same agent.
  void SetUp() override { start({.logging = true}); }
};

TEST_F(ActivityManagerLoggingTest, EachPublicationLogsTheFocusEventsWithTheFocusedViewsTags) {
  proto::ActivityViewAttributes attributes = Mode(proto::TRANSIENT);
  attributes.mutable_clientopcontext()->set_requestloggingeventid("event-1");
  attributes.mutable_clientopcontext()->set_kelthrequestid("speech-1");
  auto handle = create();
  push(handle, "card", attributes);
  // Drops whatever the earlier steps logged, so that the two events below belong to the
  // publication caused by the focus request.
  logging_->flowEvents.clear();
  focus(handle);
  isolate_.runUntilIdle();

  ASSERT_EQ(logging_->flowEvents.size(), 2u);
  EXPECT_EQ(logging_->flowEvents[0].flowevent(), 518);
  EXPECT_EQ(logging_->flowEvents[1].flowevent(), 503);
  // Both events carry the ids of the focused view in a fixed order, and both have the time of the
  // publication, which equals the current time because the test clock has not moved since.
  for (const auto& event : logging_->flowEvents) {
    ASSERT_EQ(event.tags_size(), 2);
    EXPECT_EQ(event.tags(0).key(), ::orrindale::api::ORRINDALE_SERVER_EVENT_ID);
    EXPECT_EQ(event.tags(0).value(), "event-1");
    EXPECT_EQ(event.tags(1).key(), ::orrindale::api::SPEECH_REQUEST_ID);
    EXPECT_EQ(event.tags(1).value(), "speech-1");
    EXPECT_EQ(event.timestampmicroseconds(), toolkit::Isolate::Current().wallMicros());
  }

  // Without a focused view nothing is logged.
  logging_->flowEvents.clear();
  // Discarding the last activity also publishes a layout, but nothing is focused in it and there
  // are no ids to report, so no event follows.
  toolkit::RunUntilComplete(activity(handle).requestDiscard());
  isolate_.runUntilIdle();
  EXPECT_TRUE(logging_->flowEvents.empty());
}

class ActivityManagerConversationTest : public ActivityManagerTest {
 protected:
  void SetUp() override { start({.conversations = true}); }

  Ref<proto::ActivityViewServiceHandle> pushInConversation(const Ref<proto::ActivityServiceHandle>& handle,
                                                           const std::string& name, const std::string& conversationId,
                                                           std::shared_ptr<ViewListener>* listener = nullptr) {
    proto::ActivityViewAttributes attributes = Mode(proto::TRANSIENT);
    attributes.mutable_clientopcontext()->set_conversationid(conversationId);
    auto v = push(handle, name, attributes, listener);
    // Joining the conversation goes on after the push has been answered. Running until idle makes
    // sure that the participant is registered before a test looks at the fake.
    isolate_.runUntilIdle();
    return v;
  }
};

TEST_F(ActivityManagerConversationTest, TheParticipantReportsTheViewsLifecycleAsItsFocus) {
  auto handle = create();
  pushInConversation(handle, "card", "c1");
  EXPECT_EQ(conversations_->registered, std::vector<std::string>{"c1"});
  focus(handle);
  isolate_.runUntilIdle();
  toolkit::RunUntilComplete(activity(handle).requestDiscard());
  isolate_.runUntilIdle();
  // The push reports BACKGROUND and the focus FOREGROUND. The discard adds no third report,
  // although DISCARDED maps to CLOSED: the participant unregisters instead.
  EXPECT_EQ(conversations_->focuses,
            (std::vector<conv::ClientFocus::Focus>{conv::ClientFocus::BACKGROUND, conv::ClientFocus::FOREGROUND}));
  EXPECT_EQ(conversations_->unregistered, 1);

  // A view without a conversation joins none.
  auto other = create();
  push(other, "plain");
  isolate_.runUntilIdle();
  EXPECT_EQ(conversations_->registered.size(), 1u);
}

TEST_F(ActivityManagerConversationTest, ANewConversationIdMovesTheParticipant) {
  auto handle = create();
  auto v = pushInConversation(handle, "card", "c1");
  proto::ActivityViewAttributes next = Mode(proto::TRANSIENT);
  next.mutable_clientopcontext()->set_conversationid("c2");
  // The view stays and only its conversation changes: it joins "c2" and leaves "c1", so there are
  // two registrations and one removal.
  toolkit::RunUntilComplete(view(v).setAttributes(Ref<proto::ActivityViewAttributes>(next)));
  isolate_.runUntilIdle();
  EXPECT_EQ(conversations_->registered, (std::vector<std::string>{"c1", "c2"}));
  EXPECT_EQ(conversations_->unregistered, 1);
}

TEST_F(ActivityManagerConversationTest, AnExpiredConversationPopsTheViewUnlessAListenerKeepsIt) {
  auto handle = create();
  auto lower = pushInConversation(handle, "lower", "kept");
  // Two conversations in one activity, with "upper" in front. When both expire, each view is
  // decided on its own, and popping "upper" brings "lower" to the front.
  pushInConversation(handle, "upper", "gone");
  focus(handle);
  auto keeper = std::make_shared<ViewListener>();
  keeper->keepExpired = true;
  // "lower" now has two feature listeners, one that answers false and one that answers true. A
  // single true answer is enough to keep the view.
  toolkit::RunUntilComplete(view(lower).registerStateListener(listen(keeper)));
  // The feature's own listener of "upper" answers false, as the participant does.
  log_.clear();
  toolkit::RunUntilComplete(conversations_->publish("gone", conv::ServerState::EXPIRED));
  toolkit::RunUntilComplete(conversations_->publish("kept", conv::ServerState::EXPIRED));
  isolate_.runUntilIdle();

  EXPECT_EQ(viewLifecycle("upper"), V::DISCARDED);
  EXPECT_EQ(listeners_.at("upper")->expired, 1);
  EXPECT_EQ(viewLifecycle("lower"), V::SHOWN);
  EXPECT_EQ(keeper->expired, 1);
  EXPECT_EQ(logged("INFO activity_manager Discarding view with expired conversation."), 1u);
  EXPECT_EQ(stackedNames(), std::vector<std::string>{"lower"});
}

TEST_F(ActivityManagerConversationTest, TheLastTurnAndTheEndOfAConversationReachTheListeners) {
  auto handle = create();
  std::shared_ptr<ViewListener> listener;
  pushInConversation(handle, "card", "c1", &listener);
  toolkit::RunUntilComplete(conversations_->publish("c1", conv::ServerState::LAST_TURN));
  toolkit::RunUntilComplete(conversations_->publish("c1", conv::ServerState::TERMINATED));
  // ALIVE is accepted in silence, while UNSPECIFIED gives a warning. Neither reaches the listener,
  // so both counts stay at 1, and the view keeps its state even after TERMINATED.
  toolkit::RunUntilComplete(conversations_->publish("c1", conv::ServerState::ALIVE));
  toolkit::RunUntilComplete(conversations_->publish("c1", conv::ServerState::UNSPECIFIED));
  isolate_.runUntilIdle();
  EXPECT_EQ(listener->lastTurns, 1);
  EXPECT_EQ(listener->terminated, 1);
  EXPECT_EQ(viewLifecycle("card"), V::BACKGROUNDED);
  EXPECT_EQ(logged("WARNING activity_manager Unhandled ServerState state: UNSPECIFIED"), 1u);
}

TEST_F(ActivityManagerConversationTest, TheParticipantHandlesNoNavigationAndNoGesture) {
  auto handle = create();
  std::shared_ptr<ViewListener> listener;
  pushInConversation(handle, "card", "c1", &listener);
  focus(handle);
  // The participant listens to the view beside the feature, so it is asked as well. Its answer
  // must be false; otherwise a view in a conversation would swallow every navigation that its
  // feature leaves alone.
  EXPECT_FALSE(navigate(ScreenNavigationArgs::SCROLL_DOWN));
  EXPECT_EQ(listener->navigations, std::vector<int>{ScreenNavigationArgs::SCROLL_DOWN});
  proto::BackGestureEvent event;
  event.set_type(proto::BackGestureEvent::END);
  toolkit::RunUntilComplete(internal().onBackGestureEvent(Ref<proto::BackGestureEvent>(event)));
  isolate_.runUntilIdle();
  EXPECT_EQ(listener->backGestures, 1);
  EXPECT_EQ(viewLifecycle("card"), V::SHOWN);
  EXPECT_EQ(find(handle)->topView()->listenerCount(), 2u);  // the feature's and the participant
}

TEST_F(ActivityManagerConversationTest, AParticipantWhoseViewWentBeforeItsRegistrationGoesToo) {
  auto entry = find(create());
  ferrane::CalleeContext context;
  proto::PushViewRequest request;
  request.set_name("card");
  request.mutable_initialattributes()->mutable_clientopcontext()->set_conversationid("c1");
  // The push and the discard are made directly on the activity without running the isolate in
  // between. Through the broker, the registration with the conversation service could finish
  // before the view is gone.
  entry->pushView(context, Ref<proto::PushViewRequest>(request)).detach();
  auto participant = entry->topView()->participant();
  ASSERT_NE(participant, nullptr);
  entry->requestDiscard(context).detach();
  // When the isolate runs at last, the participant must notice that its view is gone: it leaves
  // the broker and never registers the conversation.
  isolate_.runUntilIdle();
  EXPECT_TRUE(participant->isDisposed());
  auto late = proto::ActivityViewStateListenerClient::fromHandle(feature_, participant->handle()).onConversationLastTurn();
  isolate_.runUntilIdle();
  EXPECT_EQ(FailureOf(late).first, util::task::NOT_FOUND);
  EXPECT_TRUE(conversations_->registered.empty());
}

TEST(ActivityViewConversationParticipantTest, FocusFollowsTheViewLifecycle) {
  using P = ActivityViewConversationParticipant;
  // A view that interrupts counts as being in front, since the user sees it, whereas one that is
  // obscured or interrupted counts as background. UNSPECIFIED is passed on as such and not
  // guessed.
  const std::pair<V::Lifecycle, conv::ClientFocus::Focus> rows[] = {
      {V::SHOWN, conv::ClientFocus::FOREGROUND},      {V::INTERRUPTING, conv::ClientFocus::FOREGROUND},
      {V::BACKGROUNDED, conv::ClientFocus::BACKGROUND}, {V::INTERRUPTED, conv::ClientFocus::BACKGROUND},
      {V::OBSCURED, conv::ClientFocus::BACKGROUND},   {V::DISCARDED, conv::ClientFocus::CLOSED},
      {V::UNSPECIFIED, conv::ClientFocus::UNSPECIFIED},
  };
  for (const auto& [lifecycle, focus] : rows) EXPECT_EQ(P::focusFor(lifecycle), focus) << lifecycle;
}

class ActivityManagerLocaleTest : public ActivityManagerTest {
 protected:
  void SetUp() override { start({.locale = true}); }
};

TEST_F(ActivityManagerLocaleTest, NewActivitiesGetAConcreteLocale) {
  proto::ActivityAttributes system;
  system.mutable_locale()->set_systemdefault(true);
  proto::ActivityAttributes own;
  own.mutable_locale()->set_locale("fr-FR");
  own.mutable_header()->set_title("Mine");
  const struct {
    proto::ActivityAttributes attributes;
    // Three sources of a locale: a request for the system default becomes "en-US", attributes
    // without a locale get "de-DE", and an explicit "fr-FR" is kept. In all cases the default flag
    // is cleared and the other attributes, such as the title, are left alone.
    std::string locale;
  } rows[] = {{system, "en-US"}, {{}, "de-DE"}, {own, "fr-FR"}};
  for (const auto& row : rows) {
    auto entry = find(create(row.attributes));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->attributes()->locale().locale(), row.locale);
    EXPECT_FALSE(entry->attributes()->locale().systemdefault());
    EXPECT_EQ(entry->attributes()->header().title(), row.attributes.header().title());
  }
  EXPECT_EQ(count(), 3);

  // The locale is needed before the activity exists, so a failing service makes the creation fail,
  // and the count shows that no half-made activity is left behind.
  locale_->fail = true;
  auto failed = managerClient().createActivity();
  isolate_.runUntilIdle();
  EXPECT_TRUE(failed.hasError());
  EXPECT_EQ(count(), 3);
}

class ActivityManagerKeyboardTest : public ActivityManagerTest {
 protected:
  void SetUp() override { start({.keyboard = true}); }
};

TEST_F(ActivityManagerKeyboardTest, AFocusChangeAndABackGestureStartHideTheKeyboard) {
  auto handle = create();
  push(handle, "card", Mode(proto::TRANSIENT));
  isolate_.runUntilIdle();
  keyboard_->show(true);
  const size_t before = keyboard_->focus.size();
  focus(handle);
  isolate_.runUntilIdle();
  // At least one more focus request must have gone to the keyboard, and the last one has the type
  // NONE, which leaves nothing to type into and so hides it.
  ASSERT_GT(keyboard_->focus.size(), before);
  EXPECT_EQ(keyboard_->types().back(), keyboard::TEXT_INPUT_TYPE_NONE);

  const struct {
    proto::BackGestureEvent::Type type;
    bool hides;
  } rows[] = {{proto::BackGestureEvent::UPDATE, false}, {proto::BackGestureEvent::END, false},
              {proto::BackGestureEvent::START, true}};
  for (const auto& row : rows) {
    // Hides and shows the keyboard again, so that each row starts from a visible keyboard whatever
    // the row before did. The count is taken afterwards and covers the gesture alone.
    keyboard_->show(false);
    keyboard_->show(true);
    const size_t clears = keyboard_->focus.size();
    proto::BackGestureEvent event;
    event.set_type(row.type);
    toolkit::RunUntilComplete(internal().onBackGestureEvent(Ref<proto::BackGestureEvent>(event)));
    isolate_.runUntilIdle();
    // Only the start of a gesture hides the keyboard, with exactly one request. UPDATE and END
    // belong to a gesture that has already begun and must add none.
    EXPECT_EQ(keyboard_->focus.size(), clears + (row.hides ? 1 : 0)) << row.type;
  }
}

}  // namespace
}  // namespace dockui::activities::activity
