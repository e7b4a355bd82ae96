// The activity manager: owns every activity, decides on each focus change which
// activities are shown, obscured, interrupted, backgrounded or discarded, and
// publishes the result as one ActivitiesLayout. Layout requests made during one
// run of synchronous work end in one publication.
//
// Example:
//   auto manager = ActivityManager::create(broker, idle.isDeviceIdle(), idle.physicalButtonInteraction(),
//                                          conversationClient, localeClient, loggingClient, keyboardManager);
//   // register `manager` for ActivityManagerService and InternalActivityManagerService
//   co_await manager->dispose();  // ends both layout channels, forgets every activity
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "dockui/activities/activity/activity.h"
#include "dockui/activities/system/keyboard_manager.h"
#include "dockui/framework/disposable.h"
#include "dockui/framework/lifecycle.h"
#include "orrindale/ferrane/tidelantern/system/services/locale_service/locale_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/logging/logging_service.ferrane.h"

namespace dockui::activities::activity {

namespace internal {

// The layout as computed from the activities.
struct ActivitiesLayout {
  // Visible non-interrupting activities, the most recently focused last.
  std::vector<std::shared_ptr<Activity>> stacked;
  // The last visible INTERRUPTING activity in creation order.
  std::shared_ptr<Activity> interrupting;

  std::shared_ptr<Activity> focused() const {
    if (interrupting) return interrupting;
    return stacked.empty() ? nullptr : stacked.back();
  }
  int foregroundCount() const { return static_cast<int>(stacked.size()) + (interrupting ? 1 : 0); }

  static ActivitiesLayout compute(const std::vector<std::shared_ptr<Activity>>& activities);
  // The published message; `lastForceBroadcastMicros` is set when positive.
  proto::ActivitiesLayout toProto(int64_t lastForceBroadcastMicros) const;
};

}  // namespace internal

class ActivityManager final : public proto::ActivityManagerService,
                              public proto::InternalActivityManagerService,
                              public ferrane::LifecycleCallback,
                              public ferrane::AgentLifecycleHost,
                              public std::enable_shared_from_this<ActivityManager> {
 public:
  using ConversationClient = conv::ConversationManagerServiceClient;
  using LocaleClient = ::orrindale::ferrane::tidelantern::system::services::locale_service::LocaleServiceClient;
  using LoggingClient = ::orrindale::ferrane::tidelantern::system::services::logging::LoggingServiceClient;

  // The notifiers must outlive the manager's activities (the device idle
  // state provider of the same agent).
  static std::shared_ptr<ActivityManager> create(std::shared_ptr<ferrane::Broker> broker,
                                                 ferrane::ValueNotifier<bool>& isDeviceIdle,
                                                 ferrane::ChangeNotifier& physicalButtonInteraction,
                                                 std::optional<ConversationClient> conversationManager,
                                                 std::optional<LocaleClient> localeService,
                                                 std::optional<LoggingClient> loggingService,
                                                 std::shared_ptr<system::KeyboardManager> keyboardManager);

  // ActivityManagerService
  toolkit::Future<ferrane::Ref<proto::ActivityServiceHandle>> createActivity(ferrane::CalleeContext& context) override;
  toolkit::Future<ferrane::Ref<proto::ActivityServiceHandle>> createActivityWithAttributes(
      ferrane::CalleeContext& context, ferrane::Ref<proto::ActivityAttributes> request) override;
  toolkit::Future<ferrane::Ref<proto::ActivityServiceHandle>> ensureActivity(
      ferrane::CalleeContext& context, ferrane::Ref<proto::EnsureActivityRequest> request) override;

  // InternalActivityManagerService
  toolkit::Future<ferrane::Ref<proto::ActivitiesLayout>> getActivitiesLayout(ferrane::CalleeContext& context) override;
  toolkit::Future<ferrane::Ref<google::protobuf::BoolValue>> handleScreenNavigation(
      ferrane::CalleeContext& context, ferrane::Ref<::orrindale::api::client_op::ScreenNavigationArgs> request) override;
  toolkit::Future<void> onBackGestureEvent(ferrane::CalleeContext& context,
                                           ferrane::Ref<proto::BackGestureEvent> request) override;
  toolkit::Future<void> setTestTimeoutEnabled(ferrane::CalleeContext& context,
                                              ferrane::Ref<google::protobuf::BoolValue> request) override;
  toolkit::Future<ferrane::Ref<google::protobuf::Int32Value>> getActivityCount(ferrane::CalleeContext& context) override;
  toolkit::Future<void> discardAllActivities(ferrane::CalleeContext& context) override;
  std::shared_ptr<ferrane::BasePublisher<proto::ActivitiesLayout>> getActivitiesLayoutChannelPublisher(
      ferrane::Ref<proto::ActivitiesLayoutSubscribeRequest> request) override;

  // LifecycleCallback: Init does nothing; Dispose disposes the manager.
  toolkit::Future<void> init(ferrane::CalleeContext& context) override;
  toolkit::Future<void> dispose(ferrane::CalleeContext& context) override;
  using ferrane::AgentLifecycleHost::dispose;

  // Creates an activity; with a locale service its attributes get a concrete locale.
  [[nodiscard]] toolkit::Future<ferrane::Ref<proto::ActivityServiceHandle>> createActivityWith(
      ferrane::Ref<proto::ActivityAttributes> attributes);
  // Gives the focus to `activity` (none: to nothing) and applies the mode
  // rules; completes when the resulting layout is published, or at once.
  [[nodiscard]] toolkit::Future<void> focusToActivity(std::shared_ptr<internal::Activity> activity);
  // Asks for a layout publication (merged with the others of this run of
  // synchronous work); `completer` completes once it is published.
  void updateScreenLayout(std::optional<toolkit::Completer<void>> completer = std::nullopt,
                          bool forceBroadcast = false);

  const std::vector<std::shared_ptr<internal::Activity>>& activities() const { return activities_; }
  const std::shared_ptr<internal::Activity>& focusedActivity() const { return focusedActivity_; }
  const std::shared_ptr<ferrane::ValuePublisher<proto::ActivitiesLayout>>& layoutPublisher() const {
    return layoutPublisher_;
  }
  const std::shared_ptr<ferrane::ValuePublisher<proto::ActivitiesLayout>>& postAnimationLayoutPublisher() const {
    return postAnimationLayoutPublisher_;
  }
  // The process-wide time of the last forced publication (0: none), in wall microseconds.
  static int64_t lastForceBroadcastMicros();

  ActivityManager(std::shared_ptr<ferrane::Broker> broker, ferrane::ValueNotifier<bool>& isDeviceIdle,
                  ferrane::ChangeNotifier& physicalButtonInteraction,
                  std::optional<ConversationClient> conversationManager, std::optional<LocaleClient> localeService,
                  std::optional<LoggingClient> loggingService,
                  std::shared_ptr<system::KeyboardManager> keyboardManager);

 private:
  toolkit::Future<void> handleActivityFocusRequest(const std::shared_ptr<internal::Activity>& activity);
  // The five passes of mode rules; whether any lifecycle changed.
  bool updateActivityLifecyclesOnFocusChanged(const std::shared_ptr<internal::Activity>& focused);
  internal::ActivityCallbacks callbacksFor();
  void maybeHideKeyboard();
  toolkit::Future<void> logFocusEvent(const internal::ActivitiesLayout& layout, int event, int64_t wallMicros);
  static toolkit::Future<ferrane::Ref<proto::ActivityServiceHandle>> CreateActivity(
      std::shared_ptr<ActivityManager> self, ferrane::Ref<proto::ActivityAttributes> attributes);
  static toolkit::Future<ferrane::Ref<proto::ActivityAttributes>> MaybeAddLocale(
      std::shared_ptr<ActivityManager> self, ferrane::Ref<proto::ActivityAttributes> attributes);
  static toolkit::Future<void> PublishLayout(std::shared_ptr<ActivityManager> self);
  static toolkit::Future<ferrane::Ref<google::protobuf::BoolValue>> HandleScreenNavigation(
      std::shared_ptr<ActivityManager> self, ferrane::Ref<::orrindale::api::client_op::ScreenNavigationArgs> args);
  static toolkit::Future<void> Dispose(std::shared_ptr<ActivityManager> self);

  std::shared_ptr<ferrane::Broker> broker_;
  ferrane::ValueNotifier<bool>& isDeviceIdle_;
  ferrane::ChangeNotifier& physicalButtonInteraction_;
  std::optional<ConversationClient> conversationManager_;
  std::optional<LocaleClient> localeService_;
  std::optional<LoggingClient> loggingService_;
  std::shared_ptr<system::KeyboardManager> keyboardManager_;
  std::shared_ptr<ferrane::ValuePublisher<proto::ActivitiesLayout>> layoutPublisher_;
  std::shared_ptr<ferrane::ValuePublisher<proto::ActivitiesLayout>> postAnimationLayoutPublisher_;
  std::vector<std::shared_ptr<internal::Activity>> activities_;  // in creation order
  std::shared_ptr<internal::Activity> focusedActivity_;
  bool isFocusing_ = false;
  bool isLayoutUpdateScheduled_ = false;
  bool disposing_ = false;
  std::vector<std::optional<toolkit::Completer<void>>> pendingLayoutCompleters_;
};

}  // namespace dockui::activities::activity
