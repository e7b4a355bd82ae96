// Activities and their views, as the activity agent keeps them.
// - internal::Activity (ActivityService): one per activity; a stack of views
//   (bottom first), its lifecycle, attributes, state listeners and time-out
//   timer. Its lifecycle is set by the activity manager; it passes it on to its
//   views and asks the manager for a layout update.
// - internal::ActivityView (ActivityViewService): one per pushed view; its
//   lifecycle, attributes, listeners, mode policy and conversation link.
// - ActivityModePolicy: a view's current mode (an interrupting view turns
//   transient for good once it is shown).
// - ActivityViewConversationParticipant: joins the view's conversation and
//   reports the view's lifecycle to it as the client focus.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dockui/activities/activity/activity_timer.h"
#include "dockui/activities/conversation/conversation_manager.h"
#include "dockui/framework/change_notifier.h"
#include "dockui/framework/messaging.h"
#include "orrindale/ferrane/tidelantern/system/activity/activity.ferrane.h"
#include "platform/toolkit/runtime/async_lock.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::activities::activity {

namespace conv = ::orrindale::ferrane::tidelantern::system::conversation;
using ActivityLifecycle = proto::ActivityState::Lifecycle;
using ViewLifecycle = proto::ActivityViewState::Lifecycle;

// SHOWN, INTERRUPTING, INTERRUPTED and OBSCURED.
bool isVisibleLifecycle(int lifecycle);

class ActivityModePolicy {
 public:
  virtual ~ActivityModePolicy() = default;
  virtual proto::ActivityMode mode() const = 0;
  virtual void onLifecycleUpdated(ViewLifecycle lifecycle) = 0;

  // The policy for a view whose attributes ask for `mode`.
  static std::unique_ptr<ActivityModePolicy> forMode(proto::ActivityMode mode);
};

namespace internal {

// INTERRUPTING until the view is first SHOWN, TRANSIENT from then on.
class InterruptingPolicy final : public ActivityModePolicy {
 public:
  proto::ActivityMode mode() const override { return mode_; }
  void onLifecycleUpdated(ViewLifecycle lifecycle) override;

 private:
  proto::ActivityMode mode_ = proto::INTERRUPTING;
};

class ConstantModePolicy final : public ActivityModePolicy {
 public:
  explicit ConstantModePolicy(proto::ActivityMode mode) : mode_(mode) {}
  proto::ActivityMode mode() const override { return mode_; }
  void onLifecycleUpdated(ViewLifecycle) override {}

 private:
  proto::ActivityMode mode_;
};

class Activity;

// When an activity was last focused: the wall clock, then the order of focus
// changes, so that two focus changes at one instant keep their order.
struct FocusTime {
  int64_t wallMicros = 0;
  uint64_t sequence = 0;
  auto operator<=>(const FocusTime&) const = default;
};

}  // namespace internal

class ActivityViewConversationParticipant;

namespace internal {

class ActivityView final : public proto::ActivityViewService, public std::enable_shared_from_this<ActivityView> {
 public:
  using ConversationClient = conv::ConversationManagerServiceClient;

  // Registers the view's ActivityViewService instance and, with a conversation
  // manager, creates its conversation participant.
  static std::shared_ptr<ActivityView> create(std::shared_ptr<ferrane::Broker> broker,
                                              ferrane::Ref<proto::ActivityViewAttributes> attributes,
                                              const proto::PushViewRequest& request, std::weak_ptr<Activity> activity,
                                              std::optional<ConversationClient> conversationManager);

  // ActivityViewService
  toolkit::Future<void> registerStateListener(ferrane::CalleeContext& context,
                                              ferrane::Ref<proto::ActivityViewStateListenerHandle> request) override;
  toolkit::Future<void> unregisterStateListener(ferrane::CalleeContext& context,
                                                ferrane::Ref<proto::ActivityViewStateListenerHandle> request) override;
  toolkit::Future<void> remove(ferrane::CalleeContext& context) override;
  toolkit::Future<void> requestFocus(ferrane::CalleeContext& context,
                                     ferrane::Ref<proto::FocusViewRequest> request) override;
  toolkit::Future<void> setAttributes(ferrane::CalleeContext& context,
                                      ferrane::Ref<proto::ActivityViewAttributes> request) override;

  // Tells the listeners of a new lifecycle (without waiting); DISCARDED
  // unregisters the instance for good. A StateError once disposed.
  void setLifecycle(ViewLifecycle lifecycle);
  void setPosition(bool isTop, bool isBottom);

  // The events passed to the listeners one after the other.
  [[nodiscard]] toolkit::Future<void> onBackGestureEvent(const proto::BackGestureEvent& event);
  // Whether any listener handled it.
  [[nodiscard]] toolkit::Future<bool> handleScreenNavigation(
      const ::orrindale::api::client_op::ScreenNavigationArgs& args);
  // The server state of the view's conversation.
  void onServerStateEvent(const conv::ServerState& state);

  const ferrane::Ref<proto::ActivityViewServiceHandle>& serviceHandle() const { return serviceHandle_; }
  const proto::ActivityViewState& state() const { return state_; }
  const proto::ActivityViewAttributes& attributes() const { return state_.attributes(); }
  ViewLifecycle lifecycle() const { return state_.lifecycle(); }
  proto::ActivityMode mode() const { return policy_->mode(); }
  const std::string& name() const { return name_; }
  bool isDisposed() const { return disposed_; }
  bool containsTag(const proto::ActivityTag& tag) const;
  // The view as the layout carries it.
  proto::ActivityView toLayoutView() const;
  size_t listenerCount() const { return listeners_.size(); }
  // None without a conversation manager.
  const std::shared_ptr<ActivityViewConversationParticipant>& participant() const { return participant_; }

 private:
  struct Listener {
    std::string key;
    proto::ActivityViewStateListenerClient client;
  };
  ActivityView(std::shared_ptr<ferrane::Broker> broker, ferrane::Ref<proto::ActivityViewAttributes> attributes,
               const proto::PushViewRequest& request, std::weak_ptr<Activity> activity);
  void checkNotDisposed() const;
  // Sends the state to every listener at once; the result completes when all answered.
  toolkit::Future<void> notifyListeners();
  static toolkit::Future<void> SetAttributes(std::shared_ptr<ActivityView> self,
                                             ferrane::Ref<proto::ActivityViewAttributes> attributes);
  static toolkit::Future<void> RegisterListener(std::shared_ptr<ActivityView> self,
                                                ferrane::Ref<proto::ActivityViewStateListenerHandle> handle);
  static toolkit::Future<void> OnServerState(std::shared_ptr<ActivityView> self, conv::ServerState state);

  std::shared_ptr<ferrane::Broker> broker_;
  ferrane::Ref<proto::ActivityViewServiceHandle> serviceHandle_;
  ::orrindale::ferrane::client::core::portals::ViewHandle handle_;
  std::weak_ptr<Activity> activity_;
  std::string name_;
  proto::ActivityViewState state_;
  std::vector<Listener> listeners_;
  std::unique_ptr<ActivityModePolicy> policy_;
  std::shared_ptr<ActivityViewConversationParticipant> participant_;
  bool disposed_ = false;
};

// What an activity asks of its manager.
struct ActivityCallbacks {
  // Completes when the resulting layout is published, or at once.
  std::function<toolkit::Future<void>(const std::shared_ptr<Activity>&)> requestFocus;
  std::function<void(std::optional<toolkit::Completer<void>>)> updateLayout;
  std::function<void(const Activity&)> remove;
  std::function<int()> foregroundCount;
};

class Activity final : public proto::ActivityService, public std::enable_shared_from_this<Activity> {
 public:
  using ConversationClient = conv::ConversationManagerServiceClient;

  // Registers the activity's ActivityService instance and starts its timer;
  // the activity starts BACKGROUNDED, without views.
  static std::shared_ptr<Activity> create(std::shared_ptr<ferrane::Broker> broker, ActivityCallbacks callbacks,
                                          ferrane::Ref<proto::ActivityAttributes> attributes,
                                          std::optional<ConversationClient> conversationManager,
                                          ferrane::ValueNotifier<bool>& isDeviceIdle,
                                          ferrane::ChangeNotifier& physicalButtonInteraction);

  // ActivityService
  toolkit::Future<void> registerStateListener(ferrane::CalleeContext& context,
                                              ferrane::Ref<proto::ActivityStateListenerHandle> request) override;
  toolkit::Future<void> unregisterStateListener(ferrane::CalleeContext& context,
                                                ferrane::Ref<proto::ActivityStateListenerHandle> request) override;
  toolkit::Future<ferrane::Ref<proto::ActivityViewServiceHandle>> pushView(
      ferrane::CalleeContext& context, ferrane::Ref<proto::PushViewRequest> request) override;
  toolkit::Future<void> requestFocus(ferrane::CalleeContext& context) override;
  toolkit::Future<void> requestBackground(ferrane::CalleeContext& context) override;
  toolkit::Future<void> requestDiscard(ferrane::CalleeContext& context) override;
  toolkit::Future<void> setAttributes(ferrane::CalleeContext& context,
                                      ferrane::Ref<proto::ActivityAttributes> request) override;
  toolkit::Future<ferrane::Ref<proto::ActivityAttributes>> getAttributes(ferrane::CalleeContext& context) override;

  // Sets the lifecycle; DISCARDED disposes the activity. Ignored once disposed.
  void setLifecycle(ActivityLifecycle lifecycle);
  // Pops `view`: DISCARDED; the activity goes with its last view. A StateError
  // once disposed; a view that is not in the stack changes nothing.
  void popView(std::shared_ptr<ActivityView> view);
  // Pops the views above `view` (and, when asked, below it), then asks for focus.
  void focusView(const std::shared_ptr<ActivityView>& view, bool discardViewsBelow);
  // Recomputes the current view list and asks the manager for a layout update.
  void updateLayout(std::optional<toolkit::Completer<void>> completer = std::nullopt);
  void resetTimeout();
  // Asks the manager for focus (a view's mode change).
  [[nodiscard]] toolkit::Future<void> askForFocus();
  // Disposal by the manager's own disposal: unregisters without a lifecycle change.
  void disposeQuietly();

  proto::ActivityMode mode() const;
  int32_t priority() const;
  bool discardTransientOnFocus() const;
  bool shouldBackgroundStickyOnFocus() const;
  // Whether the activity's attributes or its top view's carry `tag`.
  bool matchesTag(const proto::ActivityTag& tag) const;

  const ferrane::Ref<proto::ActivityServiceHandle>& serviceHandle() const { return serviceHandle_; }
  ActivityLifecycle lifecycle() const { return state_.lifecycle(); }
  const ferrane::Ref<proto::ActivityAttributes>& attributes() const { return attributes_; }
  const std::vector<std::shared_ptr<ActivityView>>& views() const { return views_; }
  std::shared_ptr<ActivityView> topView() const { return views_.empty() ? nullptr : views_.back(); }
  const std::vector<proto::ActivityView>& currentViewList() const { return currentViewList_; }
  bool isDisposed() const { return disposed_; }
  size_t listenerCount() const { return listeners_.size(); }
  const internal::FocusTime& lastFocusedTime() const { return lastFocusedTime_; }
  void markFocused();

 private:
  struct Listener {
    std::string key;
    proto::ActivityStateListenerClient client;
  };
  Activity(std::shared_ptr<ferrane::Broker> broker, ActivityCallbacks callbacks,
           ferrane::Ref<proto::ActivityAttributes> attributes, std::optional<ConversationClient> conversationManager);
  void checkNotDisposed() const;
  void updateViewStates();
  Seconds computeTimeout() const;
  void onTimeout();
  static toolkit::Future<void> NotifyListeners(std::shared_ptr<Activity> self, proto::ActivityState state);
  static toolkit::Future<void> RequestFocus(std::shared_ptr<Activity> self);
  static toolkit::Future<void> RegisterListener(std::shared_ptr<Activity> self,
                                                ferrane::Ref<proto::ActivityStateListenerHandle> handle);

  std::shared_ptr<ferrane::Broker> broker_;
  ActivityCallbacks callbacks_;
  std::optional<ConversationClient> conversationManager_;
  ferrane::Ref<proto::ActivityServiceHandle> serviceHandle_;
  ferrane::Ref<proto::ActivityAttributes> attributes_;
  proto::ActivityState state_;
  std::vector<std::shared_ptr<ActivityView>> views_;
  std::vector<proto::ActivityView> currentViewList_;
  std::vector<Listener> listeners_;
  internal::FocusTime lastFocusedTime_;
  std::unique_ptr<ActivityTimer> timer_;
  bool disposed_ = false;
};

}  // namespace internal

// The view's link to its conversation: registered as one of the view's state
// listeners, it (re)joins the conversation named by the view's client-op
// context and reports the view's lifecycle as the client focus, one state at
// a time in arrival order.
class ActivityViewConversationParticipant final : public proto::ActivityViewStateListener,
                                                  public std::enable_shared_from_this<ActivityViewConversationParticipant> {
 public:
  using ServerStateCallback = conversation::ConversationParticipantClient::ServerStateCallback;

  // Registers the listener instance and asks the view (without waiting) to
  // send it its states.
  static std::shared_ptr<ActivityViewConversationParticipant> create(
      std::shared_ptr<ferrane::Broker> broker, conv::ConversationManagerServiceClient conversationManager,
      const ferrane::Ref<proto::ActivityViewServiceHandle>& viewHandle, ServerStateCallback onServerState);

  toolkit::Future<void> onActivityViewStateChanged(ferrane::CalleeContext& context,
                                                   ferrane::Ref<proto::ActivityViewState> request) override;
  // A participant never keeps a view whose conversation expired.
  toolkit::Future<ferrane::Ref<google::protobuf::BoolValue>> onConversationExpired(
      ferrane::CalleeContext& context) override;
  toolkit::Future<void> onConversationTerminated(ferrane::CalleeContext& context) override;
  toolkit::Future<void> onConversationLastTurn(ferrane::CalleeContext& context) override;
  toolkit::Future<ferrane::Ref<google::protobuf::BoolValue>> onScreenNavigation(
      ferrane::CalleeContext& context, ferrane::Ref<::orrindale::api::client_op::ScreenNavigationArgs> request) override;
  toolkit::Future<void> onBackGestureEvent(ferrane::CalleeContext& context,
                                           ferrane::Ref<proto::BackGestureEvent> request) override;

  // The client focus that a view lifecycle gives.
  static conv::ClientFocus::Focus focusFor(ViewLifecycle lifecycle);

  const ferrane::Ref<proto::ActivityViewStateListenerHandle>& handle() const { return handle_; }
  // The conversation currently joined, if any.
  const std::shared_ptr<conversation::ConversationParticipantClient>& client() const { return client_; }
  bool isDisposed() const { return disposed_; }

 private:
  ActivityViewConversationParticipant(std::shared_ptr<ferrane::Broker> broker,
                                      conv::ConversationManagerServiceClient conversationManager,
                                      ServerStateCallback onServerState)
      : broker_(std::move(broker)),
        conversationManager_(std::move(conversationManager)),
        onServerState_(std::move(onServerState)) {}
  static toolkit::Future<void> HandleState(std::shared_ptr<ActivityViewConversationParticipant> self,
                                           ferrane::Ref<proto::ActivityViewState> state);
  static toolkit::Future<void> Attach(std::shared_ptr<ActivityViewConversationParticipant> self,
                                      toolkit::Future<ferrane::Ref<google::protobuf::Empty>> registration);

  std::shared_ptr<ferrane::Broker> broker_;
  conv::ConversationManagerServiceClient conversationManager_;
  ServerStateCallback onServerState_;
  toolkit::AsyncLock lock_;
  ferrane::Ref<proto::ActivityViewStateListenerHandle> handle_;
  std::shared_ptr<conversation::ConversationParticipantClient> client_;
  bool disposed_ = false;
};

}  // namespace dockui::activities::activity
