// The activity steps of the welcome flow's tutorial: the provider hands each
// step to ActivityTutorialOpHandler, which answers which gesture to wait for
// and watches the activities layout to report when the user has added or
// dismissed a card, or when an activity interrupted the step.
//
// While a step waits for the user (stepInProgress() is true) the activity
// agent turns activity time-outs off, so that the card the tutorial is about
// does not time out under it.
//
// Example:
//   auto handler = ActivityTutorialOpHandler::create(broker, welcomeClient, layoutPublisher);
//   // provider: OnTutorialOpReceived(ACTIVITY_SETUP_ADD) -> BLOCK_ALL, NONE
//   handler->stepInProgress().value();  // true
//   // the manager publishes a layout with a stacked view:
//   //   ReportEvent(ACTIVITY_ADD_COMPLETE), stepInProgress() false again
#pragma once

#include <memory>
#include <ostream>

#include "dockui/framework/broker.h"
#include "dockui/framework/change_notifier.h"
#include "dockui/framework/disposable.h"
#include "dockui/framework/messaging.h"
#include "orrindale/ferrane/tidelantern/system/activity/activity.pb.h"
#include "orrindale/ferrane/tidelantern/system/warm_welcome/warm_welcome.ferrane.h"

namespace dockui::activities::activity {

namespace warm_welcome = ::orrindale::ferrane::tidelantern::system::warm_welcome;

// The tutorial step the handler is in. Its text form is "TutorialState."
// followed by the value's name.
enum class TutorialState { none, introHighlight, expectAddActivity, expectDismissActivity, warmWelcomeActive };

std::ostream& operator<<(std::ostream& out, TutorialState state);

// Whether `state` waits for the user (time-outs are off meanwhile).
bool isStepInProgress(TutorialState state);

class ActivityTutorialOpHandler final : public warm_welcome::TutorialOpHandler,
                                        public ferrane::AgentLifecycleHost,
                                        public std::enable_shared_from_this<ActivityTutorialOpHandler> {
 public:
  using LayoutPublisher =
      std::shared_ptr<ferrane::BasePublisher<::orrindale::ferrane::tidelantern::system::activity::ActivitiesLayout>>;

  // create()
  //
  // Registers the handler with `broker` as a TutorialOpHandler instance, sends
  // the registration of its six steps to `welcomeFlow` (not waited for), and
  // follows the welcome flow's active state and `layouts` (the activity
  // manager's ordinary layout publisher, subscribed directly) until dispose(),
  // which also unregisters the instance.
  // A failed registration or subscription is logged; the handler then simply
  // hears nothing from that side.
  static std::shared_ptr<ActivityTutorialOpHandler> create(std::shared_ptr<ferrane::Broker> broker,
                                                           warm_welcome::WarmWelcomeServiceClient welcomeFlow,
                                                           LayoutPublisher layouts);

  ActivityTutorialOpHandler(std::shared_ptr<ferrane::Broker> broker,
                            warm_welcome::WarmWelcomeServiceClient welcomeFlow);

  // Answers the step and moves to its state; a step type the handler did not
  // register for gets `success` false and changes nothing.
  toolkit::Future<ferrane::Ref<warm_welcome::TutorialOpResult>> onTutorialOpReceived(
      ferrane::CalleeContext& context, ferrane::Ref<warm_welcome::TutorialOpRequest> request) override;

  // One value of the welcome flow's active-state channel.
  void onWarmWelcomeActiveState(const warm_welcome::WarmWelcomeActiveState& state);
  // One published activities layout.
  void onActivitiesLayout(const ::orrindale::ferrane::tidelantern::system::activity::ActivitiesLayout& layout);

  TutorialState tutorialState() const { return state_; }
  // True exactly while the state is introHighlight, expectAddActivity or
  // expectDismissActivity; its listeners hear only real changes.
  ferrane::ValueNotifier<bool>& stepInProgress() { return stepInProgress_; }
  const ferrane::Ref<warm_welcome::TutorialOpHandlerHandle>& handle() const { return handle_; }

 private:
  void start(LayoutPublisher layouts);
  void setState(TutorialState state);
  // Sets the state to none, then reports `event` (not waited for).
  void endStep(warm_welcome::EventType event);

  std::shared_ptr<ferrane::Broker> broker_;
  warm_welcome::WarmWelcomeServiceClient welcomeFlow_;
  TutorialState state_ = TutorialState::none;
  ferrane::ValueNotifier<bool> stepInProgress_{false};
  ferrane::Ref<warm_welcome::TutorialOpHandlerHandle> handle_ =
      ferrane::Ref<warm_welcome::TutorialOpHandlerHandle>::Null();
};

}  // namespace dockui::activities::activity
