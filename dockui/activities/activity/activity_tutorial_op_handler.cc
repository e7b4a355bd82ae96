/*
 * Runs the tutorial as a small state machine: an op from the welcome flow selects a step and gets
 * its gesture as the answer, and a later activities layout ends that step and sends an event back.
 * Both sides meet in state_, which changes only through setState(), so that the published
 * in-progress flag follows it. start() opens both routes, the op handler instance and the layout
 * subscription. It needs a handler already owned by a shared_ptr, which is why create() is the way
 * in.
 */
#include "dockui/activities/activity/activity_tutorial_op_handler.h"

#include <google/protobuf/util/message_differencer.h>

#include <string>
#include <utility>

#include "dockui/activities/system/welcome_utils.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::activities::activity {
namespace {

using ::orrindale::ferrane::tidelantern::system::activity::ActivitiesLayout;
using ::orrindale::ferrane::tidelantern::system::activity::ActivityView;

const toolkit::Logger& Log() { return toolkit::Logger::Get("activity_tutorial_op_handler"); }

// Work nobody waits for: the welcome flow is outside the app, and a failure
// changes nothing here, so it is only logged.
template <class T>
void Detach(toolkit::Future<T> work, const char* what) {
  // The callback can run after Detach() has returned and keeps only the pointer `what`, so callers
  // must pass text that lives on, such as the string literals used here.
  work.onComplete([what](const toolkit::Future<T>& done) {
    if (done.hasError()) Log().warning(std::string("Could not ") + what + ": " + done.error().text());
  });
}

// One row per accepted op: the state it moves the handler to, and the gesture and animation sent
// back as the answer.
struct Step {
  warm_welcome::TutorialOp::Type op;
  TutorialState state;
  warm_welcome::ExpectedGesture::Type gesture;
  warm_welcome::GestureAnimation::Type animation;
};

// The two dismiss ops share expectDismissActivity and differ only in the gesture they answer, so
// one layout check ends both. ACTIVITY_VIDEO_FAILED has no row because it enters no step and its
// answer carries no gesture; onTutorialOpReceived() handles it before the lookup.
constexpr Step kSteps[] = {
    {warm_welcome::TutorialOp::ACTIVITY_SETUP_INTRO, TutorialState::introHighlight,
     warm_welcome::ExpectedGesture::BLOCK_ALL, warm_welcome::GestureAnimation::NONE},
    {warm_welcome::TutorialOp::ACTIVITY_SETUP_ADD, TutorialState::expectAddActivity,
     warm_welcome::ExpectedGesture::BLOCK_ALL, warm_welcome::GestureAnimation::NONE},
    {warm_welcome::TutorialOp::ACTIVITY_SETUP_DISMISS, TutorialState::expectDismissActivity,
     warm_welcome::ExpectedGesture::SWIPE_FROM_LEFT_EDGE, warm_welcome::GestureAnimation::SWIPE_FROM_LEFT_EDGE},
    {warm_welcome::TutorialOp::ACTIVITY_SETUP_DISMISS_VIDEO, TutorialState::expectDismissActivity,
     warm_welcome::ExpectedGesture::SWIPE_AWAY_VIDEO, warm_welcome::GestureAnimation::NONE},
    {warm_welcome::TutorialOp::POST_VIDEO_SETUP_INTRO, TutorialState::warmWelcomeActive,
     warm_welcome::ExpectedGesture::BLOCK_ALL, warm_welcome::GestureAnimation::NONE},
};

bool HasInterruption(const ActivitiesLayout& layout) {
  // An interruption field that holds the default view stands for none.
  return !google::protobuf::util::MessageDifferencer::Equals(layout.interruption(), ActivityView::default_instance());
}

}  // namespace

std::ostream& operator<<(std::ostream& out, TutorialState state) {
  switch (state) {
    case TutorialState::none:
      return out << "TutorialState.none";
    case TutorialState::introHighlight:
      return out << "TutorialState.introHighlight";
    case TutorialState::expectAddActivity:
      return out << "TutorialState.expectAddActivity";
    case TutorialState::expectDismissActivity:
      return out << "TutorialState.expectDismissActivity";
    case TutorialState::warmWelcomeActive:
      return out << "TutorialState.warmWelcomeActive";
  }
  // Reached only by a value outside the enum, which prints as its number: 7 gives
  // "TutorialState.7".
  return out << "TutorialState." << static_cast<int>(state);
}

// warmWelcomeActive is left out: the flow is running then, but no step is waiting for the user.
bool isStepInProgress(TutorialState state) {
  return state == TutorialState::introHighlight || state == TutorialState::expectAddActivity ||
         state == TutorialState::expectDismissActivity;
}

ActivityTutorialOpHandler::ActivityTutorialOpHandler(std::shared_ptr<ferrane::Broker> broker,
                                                     warm_welcome::WarmWelcomeServiceClient welcomeFlow)
    : broker_(std::move(broker)), welcomeFlow_(std::move(welcomeFlow)) {}

std::shared_ptr<ActivityTutorialOpHandler> ActivityTutorialOpHandler::create(
    std::shared_ptr<ferrane::Broker> broker, warm_welcome::WarmWelcomeServiceClient welcomeFlow,
    LayoutPublisher layouts) {
  // Construction and start() are separate because shared_from_this() works only once a shared_ptr
  // owns the handler, which is not yet so inside the constructor.
  auto handler = std::make_shared<ActivityTutorialOpHandler>(std::move(broker), std::move(welcomeFlow));
  handler->start(std::move(layouts));
  return handler;
}

void ActivityTutorialOpHandler::start(LayoutPublisher layouts) {
  handle_ = broker_->registerInstance(warm_welcome::TutorialOpHandlerDescriptor::instance(), shared_from_this())
                .as<warm_welcome::TutorialOpHandlerHandle>();
  // The dispose callback holds its own handle and a weak broker, not the handler. If the broker is
  // gone by then, there is nothing left to unregister from.
  std::weak_ptr<ferrane::Broker> weakBroker = broker_;
  auto handle = handle_;
  addDisposeCallback([weakBroker, handle] {
    if (auto broker = weakBroker.lock()) broker->unregisterTypedInstance(*handle);
  });
  Detach(welcomeFlow_.registerTutorialOpHandler(ferrane::Ref<warm_welcome::RegisterTutorialOpHandlerRequest>(
             system::registerTutorialOpHandlerRequest(*handle_))),
         "register the tutorial op handler");

  // Both subscriptions hold the handler weakly, so neither keeps it alive; a message that arrives
  // after its end is acknowledged and dropped.
  std::weak_ptr<ActivityTutorialOpHandler> weak = shared_from_this();
  ferrane::OnMessage<warm_welcome::WarmWelcomeActiveState> onActiveState =
      [weak](const ferrane::Ref<warm_welcome::WarmWelcomeActiveState>& state) {
        if (auto self = weak.lock()) self->onWarmWelcomeActiveState(*state);
        return toolkit::MakeFuture();
      };
  Detach(welcomeFlow_.subscribeToWarmWelcomeActiveStateChannel(std::move(onActiveState), lifecycleHost()),
         "follow the welcome flow's active state");

  // By now the handler is registered, so without layouts it still answers ops and enters steps. A
  // step then ends only through ACTIVITY_VIDEO_FAILED, a state other than ACTIVE, or a later op
  // that replaces it.
  if (layouts == nullptr) {
    Log().warning("No activities layout to follow; tutorial steps will never complete.");
    return;
  }
  ferrane::OnMessage<ActivitiesLayout> onLayout = [weak](const ferrane::Ref<ActivitiesLayout>& layout) {
    if (auto self = weak.lock()) self->onActivitiesLayout(*layout);
    return toolkit::MakeFuture();
  };
  Detach(layouts->subscribe(broker_, std::move(onLayout), ferrane::Ref<ActivitiesLayout>(), lifecycleHost()),
         "follow the activities layout");
}

toolkit::Future<ferrane::Ref<warm_welcome::TutorialOpResult>> ActivityTutorialOpHandler::onTutorialOpReceived(
    ferrane::CalleeContext&, ferrane::Ref<warm_welcome::TutorialOpRequest> request) {
  const warm_welcome::TutorialOp::Type type = request->tutorialop().type();
  warm_welcome::TutorialOpResult result;
  // Abandons whatever step is current without reporting an event, since the welcome flow itself
  // brought the news.
  if (type == warm_welcome::TutorialOp::ACTIVITY_VIDEO_FAILED) {
    setState(TutorialState::none);
    result.set_success(true);
    return toolkit::MakeFuture(ferrane::Ref<warm_welcome::TutorialOpResult>(std::move(result)));
  }
  for (const Step& step : kSteps) {
    if (step.op != type) continue;
    // The previous state is not checked, so a new op replaces an unfinished step and no event is
    // sent for the old one. For example, ACTIVITY_SETUP_DISMISS_VIDEO sets expectDismissActivity
    // and answers SWIPE_AWAY_VIDEO with animation NONE.
    setState(step.state);
    return toolkit::MakeFuture(
        ferrane::Ref<warm_welcome::TutorialOpResult>(system::opResult(step.gesture, step.animation)));
  }
  result.set_success(false);
  return toolkit::MakeFuture(ferrane::Ref<warm_welcome::TutorialOpResult>(std::move(result)));
}

void ActivityTutorialOpHandler::onWarmWelcomeActiveState(const warm_welcome::WarmWelcomeActiveState& active) {
  if (active.state() == warm_welcome::WarmWelcomeActiveState::ACTIVE) {
    // Only an idle handler takes this state; an ACTIVE value that arrives during a step must not
    // overwrite the step.
    if (state_ == TutorialState::none) setState(TutorialState::warmWelcomeActive);
    return;
  }
  setState(TutorialState::none);
}

void ActivityTutorialOpHandler::onActivitiesLayout(const ActivitiesLayout& layout) {
  if (state_ == TutorialState::none) return;
  const bool stacked = layout.stackedviews_size() > 0;
  // Interruption is tested first and applies to every state but none: in expectAddActivity, a
  // layout with one stacked view and an interruption reports ACTIVITY_INTERRUPT, not
  // ACTIVITY_ADD_COMPLETE. In expectDismissActivity, a layout with one stacked view matches no
  // branch and the step goes on, while one with zero completes it. introHighlight can end here
  // only by interruption.
  if (HasInterruption(layout)) {
    endStep(warm_welcome::ACTIVITY_INTERRUPT);
  } else if (state_ == TutorialState::warmWelcomeActive && stacked) {
    endStep(warm_welcome::ACTIVITY_INTERRUPT);
  } else if (state_ == TutorialState::expectAddActivity && stacked) {
    endStep(warm_welcome::ACTIVITY_ADD_COMPLETE);
  } else if (state_ == TutorialState::expectDismissActivity && !stacked) {
    endStep(warm_welcome::ACTIVITY_DISMISS_COMPLETE);
  }
}

void ActivityTutorialOpHandler::setState(TutorialState state) {
  state_ = state;
  stepInProgress_.setValue(isStepInProgress(state));
}

void ActivityTutorialOpHandler::endStep(warm_welcome::EventType event) {
  // The state is cleared before the report goes out, so a layout that arrives while the report is
  // under way finds none and cannot report the same step twice.
  setState(TutorialState::none);
  warm_welcome::ReportEventRequest request;
  request.set_type(event);
  Detach(welcomeFlow_.reportEvent(ferrane::Ref<warm_welcome::ReportEventRequest>(std::move(request))),
         "report a tutorial event");
}

}  // namespace dockui::activities::activity
