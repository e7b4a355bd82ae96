// dockui/shell/bridge/user_interaction_service.h
//
// UserInteractionServiceImpl: the app's view of the voice interaction, made
// from what the voice runtime reports through the delegate.
// - "FastUserInteractionStateChannel": every change of the interaction state at
//   once; "UserInteractionStateChannel": a change once no further change came
//   for 300 ms (the view of that moment), and at once after a recognition or
//   level update.
// - "InteractionActiveChannel": with `activeForListeningMagicMic` true,
//   whether an interaction is active (any device state but UNKNOWN, IDLE and
//   ERROR); otherwise whether it is active and not listening to the magic mic
//   (LISTENING with source MAGIC_MIC). Both start false.
// - "SpeechRecognitionStateChannel" (published on change) and
//   "SpeechLevelStateChannel" (every update, to the subscribers present).
// Leaving the active states drops the listening source, the resolution, the
// recognition state and the speech level. Its LifecycleCallback's Init
// subscribes to the delegate's three channels; Dispose ends everything.
//
// Example:
//   auto service = co_await UserInteractionModule::userInteractionService(delegate);
//   // delegate publishes LISTENING from HOTWORD: the fast channel has it at
//   // once, the settled channel 300 ms later; both activity flags are true.
#pragma once

#include <memory>
#include <optional>

#include "dockui/framework/disposable.h"
#include "dockui/framework/lifecycle.h"
#include "dockui/framework/messaging.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_delegate_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/user_interaction_service.ferrane.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/timeline.h"

namespace dockui::shell {

namespace liborrindale = orrindale::ferrane::tidelantern::system::services::liborrindale;

// How long the interaction state must stay unchanged before it is settled.
inline constexpr toolkit::Duration kUserInteractionSettleDelay = toolkit::Milliseconds(300);

// Whether `state` belongs to an interaction (anything but UNKNOWN, IDLE and ERROR).
bool IsInteractionActive(const liborrindale::UserInteractionState& state);
// Whether `state` is listening to the magic mic.
bool IsListeningMagicMic(const liborrindale::UserInteractionState& state);

namespace internal {

// One consistent view: each update replaces the whole of it before publishing.
struct UserInteractionServiceState {
  liborrindale::UserInteractionState userInteractionState;
  liborrindale::SpeechRecognitionState speechRecognitionState;
  liborrindale::SpeechLevelState speechLevelState;
};

}  // namespace internal

struct UserInteractionServiceStateHolder {
  internal::UserInteractionServiceState state;
  std::shared_ptr<ferrane::ValuePublisher<google::protobuf::BoolValue>> active =
      ferrane::ValuePublisher<google::protobuf::BoolValue>::Create();
  std::shared_ptr<ferrane::ValuePublisher<google::protobuf::BoolValue>> magicMicActive =
      ferrane::ValuePublisher<google::protobuf::BoolValue>::Create();
  std::shared_ptr<ferrane::ValuePublisher<liborrindale::UserInteractionState>> settled =
      ferrane::ValuePublisher<liborrindale::UserInteractionState>::Create();
  std::shared_ptr<ferrane::ValuePublisher<liborrindale::UserInteractionState>> fast =
      ferrane::ValuePublisher<liborrindale::UserInteractionState>::Create();
  std::shared_ptr<ferrane::ValuePublisher<liborrindale::SpeechRecognitionState>> recognition =
      ferrane::ValuePublisher<liborrindale::SpeechRecognitionState>::Create();
  std::shared_ptr<ferrane::ManualPublisher<liborrindale::SpeechLevelState>> level =
      ferrane::ManualPublisher<liborrindale::SpeechLevelState>::Create();
  std::optional<toolkit::Timer> settleTimer;
  // How long the current device state has lasted, on the performance timeline.
  std::unique_ptr<toolkit::TimelineSpan> span;
};

class UserInteractionServiceImpl final : public liborrindale::UserInteractionService,
                                         public ferrane::LifecycleCallback,
                                         public ferrane::AgentLifecycleHost,
                                         public std::enable_shared_from_this<UserInteractionServiceImpl> {
 public:
  explicit UserInteractionServiceImpl(liborrindale::OrrindaleDelegateServiceClient delegate);

  toolkit::Future<void> startOrrindaleInteraction(ferrane::CalleeContext& context) override;
  std::shared_ptr<ferrane::BasePublisher<google::protobuf::BoolValue>> getInteractionActiveChannelPublisher(
      ferrane::Ref<liborrindale::InteractionActiveChannelRequest> request) override;
  std::shared_ptr<ferrane::BasePublisher<liborrindale::UserInteractionState>> getUserInteractionStateChannelPublisher()
      override;
  std::shared_ptr<ferrane::BasePublisher<liborrindale::UserInteractionState>>
  getFastUserInteractionStateChannelPublisher() override;
  std::shared_ptr<ferrane::BasePublisher<liborrindale::SpeechRecognitionState>>
  getSpeechRecognitionStateChannelPublisher() override;
  std::shared_ptr<ferrane::BasePublisher<liborrindale::SpeechLevelState>> getSpeechLevelStateChannelPublisher()
      override;

  // LifecycleCallback: Init subscribes to the delegate (completes once all
  // three subscriptions are made); Dispose disposes the service.
  toolkit::Future<void> init(ferrane::CalleeContext& context) override;
  toolkit::Future<void> dispose(ferrane::CalleeContext& context) override;
  using ferrane::AgentLifecycleHost::dispose;

  // The three updates (what Init subscribes with).
  [[nodiscard]] toolkit::Future<void> onUserInteractionState(ferrane::Ref<liborrindale::UserInteractionState> update);
  [[nodiscard]] toolkit::Future<void> onSpeechRecognitionState(
      ferrane::Ref<liborrindale::SpeechRecognitionState> update);
  [[nodiscard]] toolkit::Future<void> onSpeechLevelState(ferrane::Ref<liborrindale::SpeechLevelState> update);

  const internal::UserInteractionServiceState& state() const { return holder_->state; }

 private:
  static toolkit::Future<void> Init(std::shared_ptr<UserInteractionServiceImpl> self);
  static toolkit::Future<void> ApplyInteractionState(std::shared_ptr<UserInteractionServiceImpl> self,
                                                     ferrane::Ref<liborrindale::UserInteractionState> update);
  static toolkit::Future<void> PublishView(std::shared_ptr<UserInteractionServiceImpl> self, bool settledToo);
  void restartSettleTimer();

  liborrindale::OrrindaleDelegateServiceClient delegate_;
  std::shared_ptr<UserInteractionServiceStateHolder> holder_ = std::make_shared<UserInteractionServiceStateHolder>();
};

// The user-interaction agent's module.
struct UserInteractionModule {
  // A new service over the delegate's client.
  static toolkit::Future<std::shared_ptr<UserInteractionServiceImpl>> userInteractionService(
      liborrindale::OrrindaleDelegateServiceClient delegate);
};

}  // namespace dockui::shell
