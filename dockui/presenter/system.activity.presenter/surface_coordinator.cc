/*
 * Ties one surface's position, opacity and gesture-hint models to the report that it has left the
 * screen. Make builds the object and hangs one listener on the two offscreen flags of the
 * position; a motion that raises a flag reaches onDismissed through that listener, while calls
 * that find the surface already offscreen report directly. isDismissed_ mutes the listener after a
 * report, and the operations that bring the surface back clear it as their last step. Attributes
 * are copied from the Surface message at construction, and updateAttributes later replaces some of
 * them. dispose ends the listening and the models, and the destructor calls it too.
 */
#include "dockui/presenter/system.activity.presenter/surface_coordinator.h"

#include <charconv>
#include <functional>
#include <vector>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include "dockui/framework/logging.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::presenter {

namespace {

using presenter_proto::Surface;
using toolkit::Future;

const toolkit::Logger& Log() { return toolkit::Logger::Get("surface_coordinator"); }

// Maps the unspecified value to the default slide once, at construction, so the stored behaviour
// is never the unspecified one.
Surface::AddAnimationBehavior NormalizedAdd(const Surface& surface) {
  return surface.addanimationbehavior() == Surface::ADD_ANIMATION_UNSPECIFIED ? Surface::SLIDE_IN_FROM_RIGHT
                                                                              : surface.addanimationbehavior();
}

// Also applied to later messages in updateAttributes, so that both sides of its comparison are in
// the same form.
Surface::RemoveAnimationBehavior NormalizedRemove(const Surface& surface) {
  return surface.removeanimationbehavior() == Surface::REMOVE_ANIMATION_UNSPECIFIED
             ? Surface::SLIDE_OUT_TO_RIGHT
             : surface.removeanimationbehavior();
}

// Keeps presence apart from content: a message without a header gives nullopt, one with an empty
// header gives an empty SurfaceHeader, and updateAttributes treats these as different.
std::optional<presenter_proto::SurfaceHeader> HeaderOf(const Surface& surface) {
  if (!surface.has_header()) return std::nullopt;
  return surface.header();
}

bool SameMessage(const google::protobuf::MessageLite& a, const google::protobuf::MessageLite& b) {
  return a.SerializeAsString() == b.SerializeAsString();
}

}  // namespace

std::string ViewHandleKey(const ViewHandle& handle) {
  std::string bytes;
  google::protobuf::io::StringOutputStream stream(&bytes);
  google::protobuf::io::CodedOutputStream output(&stream);
  // Fixes the order of map entries, which may otherwise vary between two serializations of equal
  // messages and give them different keys.
  output.SetSerializationDeterministic(true);
  handle.SerializeToCodedStream(&output);
  // The string stream hands out more space than is written; Trim cuts the string back to the bytes
  // written before it is returned.
  output.Trim();
  return bytes;
}

uint32_t ViewHandleHashCode(const ViewHandle& handle) {
  // Keeps the low 30 bits, so the result lies between 0 and 1073741823. Different handles can
  // share a number, which is why updateAttributes compares ViewHandleKey and uses this one just
  // for its log text.
  return static_cast<uint32_t>(std::hash<std::string>()(ViewHandleKey(handle)) & 0x3FFFFFFFu);
}

std::string LogDecimal(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  // to_chars writes the shortest text that reads back as the same value, so 3.0 comes out as "3"
  // and gets ".0" here, while 0.5 stays "0.5". The "e" in the search spares exponents such as
  // "1e+30", and the "n" spares "inf" and "nan".
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

std::shared_ptr<SurfaceCoordinator> SurfaceCoordinator::Make(Args args) {
  // The listener needs a weak pointer to the object, which exists only once a shared_ptr owns it,
  // so listening is set up here and not in the constructor. The animations' shared_from_this
  // relies on the same ownership.
  std::shared_ptr<SurfaceCoordinator> coordinator(new SurfaceCoordinator(std::move(args)));
  // Held weakly: the listeners live as long as the position, which this object owns.
  std::weak_ptr<SurfaceCoordinator> weak = coordinator;
  coordinator->dismissedListener_ = toolkit::MakeListener([weak] {
    if (auto self = weak.lock()) self->isDismissedListener();
  });
  coordinator->surfacePosition()->isOffscreenRight()->addListener(coordinator->dismissedListener_);
  coordinator->surfacePosition()->isOffscreenBottom()->addListener(coordinator->dismissedListener_);
  return coordinator;
}

SurfaceCoordinator::SurfaceCoordinator(Args args)
    : models_(std::move(args.models)),
      hint_(std::move(args.gestureHintOpacityModel)),
      view_(std::move(args.view)),
      viewHandle_(args.surface.viewhandle()),
      onDismissed_(std::move(args.onDismissed)),
      isObscured_(args.isObscured ? std::move(args.isObscured) : std::make_shared<toolkit::ValueNotifier<bool>>(false)),
      name_(args.surface.name()),
      powerswipeOptions_(std::make_shared<toolkit::ValueNotifier<MessageValue<activity_proto::PowerswipeOptions>>>(
          MessageValue<activity_proto::PowerswipeOptions>{args.surface.powerswipeoptions()})),
      backGestureOptions_(args.surface.backgestureoptions()),
      addBehavior_(NormalizedAdd(args.surface)),
      removeBehavior_(NormalizedRemove(args.surface)),
      header_(HeaderOf(args.surface)),
      isTranslucent_(args.surface.istranslucent()),
      heroTransitionDestination_(args.surface.herotransitiondestination()),
      key_(std::make_shared<toolkit::GlobalKey>("surface " + args.surface.name())) {
  // A throw from the constructor means the destructor does not run, so dispose never meets the
  // null models.
  if (!models_.surfacePosition || !models_.surfaceOpacity) throw toolkit::ArgumentError::NotNull("models");
  if (!hint_) throw toolkit::ArgumentError::NotNull("gestureHintOpacityModel");
  // Zero stands for "no colour given" and leaves backgroundColor_ empty.
  if (args.surface.containerbackgroundcolor() != 0) backgroundColor_ = toolkit::Color(args.surface.containerbackgroundcolor());
}

SurfaceCoordinator::~SurfaceCoordinator() { dispose(); }

// For a surface that already stands offscreen, where no flag would change and wake the listener.
// It reports even if isDismissed_ is already set.
void SurfaceCoordinator::dismiss() {
  if (onDismissed_) onDismissed_();
  isDismissed_ = true;
}

void SurfaceCoordinator::isDismissedListener() {
  // The flag is set before the callback below, so a position change made inside the callback
  // cannot cause a second report.
  if (isDisposed_ || isDismissed_) return;
  // The listener also wakes when a flag falls back to false, as when the surface returns; that is
  // no dismissal.
  if (!surfacePosition()->isOffscreenRight()->value() && !surfacePosition()->isOffscreenBottom()->value()) return;
  isDismissed_ = true;
  if (onDismissed_) onDismissed_();
}

Future<void> SurfaceCoordinator::animateToFullscreen(int frameDelay) {
  // Keeps the coordinator alive while the coroutine is suspended, since undismiss uses it after
  // the wait even if the caller has dropped its reference. The other coroutines here do the same.
  auto self = shared_from_this();
  switch (addBehavior_) {
    case Surface::FULLSCREEN_NO_ANIMATION:
      surfacePosition()->jumpToFullscreen();
      surfaceOpacity()->jumpOpacity(1.0);
      break;
    case Surface::QUICK_FADE_IN:
      surfacePosition()->jumpToFullscreen();
      co_await surfaceOpacity()->animateQuickFadeIn();
      break;
    // Slide and fade get the same frameDelay and are awaited together, so the dismissal report is
    // re-armed only when both have ended.
    default: {
      std::vector<Future<void>> runs;
      runs.push_back(surfacePosition()->animateSlidingToFullscreen(frameDelay));
      runs.push_back(surfaceOpacity()->animateQuickFadeIn(frameDelay));
      co_await toolkit::WaitAll(std::move(runs));
      break;
    }
  }
  undismiss();
}

void SurfaceCoordinator::jumpToFullscreen() {
  surfacePosition()->jumpToFullscreen();
  surfaceOpacity()->jumpOpacity(1.0);
  undismiss();
}

Future<void> SurfaceCoordinator::animateReAddToFullscreen() {
  auto self = shared_from_this();
  // The surface is put in place first, so that only its opacity changes during the run.
  surfacePosition()->jump(0);
  co_await surfaceOpacity()->animateFadeToFullscreen();
  undismiss();
}

Future<void> SurfaceCoordinator::animateToHalfScreenInterrupting() {
  auto self = shared_from_this();
  co_await surfacePosition()->slideToSplitscreenInterruption();
  undismiss();
}

Future<void> SurfaceCoordinator::animateToHalfScreenInterruptingFromStart() {
  auto self = shared_from_this();
  co_await surfacePosition()->animateSlidingToSplitScreenInterruption();
  undismiss();
}

Future<void> SurfaceCoordinator::animateFadeToHalfScreenInterrupting() {
  auto self = shared_from_this();
  surfacePosition()->jumpToSplitScreenInterruption();
  co_await surfaceOpacity()->animateFadeToSplitScreenInterruption();
  undismiss();
}

Future<void> SurfaceCoordinator::animateHalfInterruptToFullscreen() {
  auto self = shared_from_this();
  co_await surfacePosition()->animateSlidingSplitScreenInterruptToFullscreen();
  undismiss();
}

// Hands on isObscured as it is at the call; a later change does not reach this run. Unlike
// animateHalfInterruptToFullscreen, it leaves isDismissed_ alone.
Future<void> SurfaceCoordinator::animateInterruptedToFullscreen() {
  return surfacePosition()->animateInterruptedToFullscreen(isObscured_->value());
}

Future<void> SurfaceCoordinator::animateToInterruptedOffscreen() {
  return surfacePosition()->animateSlidingToInterruptedOffscreen(isObscured_->value());
}

Future<void> SurfaceCoordinator::animateToOffScreenInterrupt() {
  if (surfacePosition()->isOffscreenRight()->value()) {
    dismiss();
    return toolkit::MakeFuture();
  }
  return surfacePosition()->animateSlidingOffscreenInterrupt();
}

Future<void> SurfaceCoordinator::animateToOffscreen() {
  // Already offscreen to the right: report at once and return a completed future. Otherwise the
  // report is left to the listener when the slide raises the flag.
  if (surfacePosition()->isOffscreenRight()->value()) {
    dismiss();
    return toolkit::MakeFuture();
  }
  return surfacePosition()->animateSlidingOffscreen();
}

Future<void> SurfaceCoordinator::animateQuickFadeOutToOffscreen() {
  auto self = shared_from_this();
  co_await surfaceOpacity()->animateQuickFadeOut();
  // The jump comes after the fade, or the surface would vanish before it had faded. It is also
  // what raises isOffscreenRight and so leads to the report.
  surfacePosition()->jumpToOffscreenRight();
}

Future<void> SurfaceCoordinator::animateFadeOutToOffscreen() {
  if (surfacePosition()->isOffscreenRight()->value()) {
    dismiss();
    return toolkit::MakeFuture();
  }
  switch (removeBehavior_) {
    case Surface::NO_ANIMATION:
      surfacePosition()->jumpToOffscreenRight();
      return toolkit::MakeFuture();
    case Surface::QUICK_FADE_OUT:
      return animateQuickFadeOutToOffscreen();
    // Takes SLIDE_OUT_TO_RIGHT, and with it messages that left the behaviour unspecified.
    default: {
      std::vector<Future<void>> runs;
      runs.push_back(surfacePosition()->animateSlidingOffscreenForFadeOut());
      runs.push_back(surfaceOpacity()->animateSlideOffscreenFadeOut());
      return toolkit::WaitAll(std::move(runs));
    }
  }
}

Future<void> SurfaceCoordinator::animateSlideDownFadeOut(double velocity) {
  auto self = shared_from_this();
  // A motion already under way is left to finish: the call then completes without starting a run
  // or reporting.
  if (surfacePosition()->isAnimating()) co_return;
  if (surfacePosition()->isOffscreenBottom()->value()) {
    dismiss();
    co_return;
  }
  std::vector<Future<void>> runs;
  runs.push_back(surfacePosition()->animateSlidingDownOffscreenFadeOut(velocity));
  runs.push_back(surfaceOpacity()->animateSlideOffscreenFadeOut());
  co_await toolkit::WaitAll(std::move(runs));
  // Reported again when the runs end, whether or not the listener reported the
  // surface at the bottom: a run cut short is reported too. isDismissed stays as
  // the listener left it; the activity coordinator takes a second report of a
  // disposed surface as one of a surface it no longer holds.
  if (onDismissed_) onDismissed_();
}

Future<void> SurfaceCoordinator::animateGestureHintTapBounce() { return surfacePosition()->startBounce(); }

void SurfaceCoordinator::showGestureHint() { hint_->showGestureHint(); }

double SurfaceCoordinator::percentOnScreen() const { return surfacePosition()->percentOnScreen(); }

bool SurfaceCoordinator::isInSplitscreenInterruptionBounds(double x) const {
  return surfacePosition()->splitScreenInterruptPosition() < x &&
         x < surfacePosition()->splitScreenInterruptStartPosition();
}

void SurfaceCoordinator::updatePositionByDelta(double dx) { surfacePosition()->updatePositionByDelta(dx); }

bool SurfaceCoordinator::removeHeroTransitionDestination() {
  heroTransitionDestination_ = false;
  return false;
}

void SurfaceCoordinator::updateAttributes(const Surface& surface) {
  // A message for another view handle is ignored without a log line.
  if (ViewHandleKey(surface.viewhandle()) != ViewHandleKey(viewHandle_)) return;
  const std::string hash = std::to_string(ViewHandleHashCode(viewHandle_));

  std::optional<presenter_proto::SurfaceHeader> header = HeaderOf(surface);
  // Changed when presence differs, or when both exist with different bytes. The order matters:
  // header_ is dereferenced only after presence was found equal, so two absent headers compare as
  // unchanged.
  bool headerChanged = header.has_value() != header_.has_value() || (header && !SameMessage(*header, *header_));
  if (headerChanged) {
    // Logged before the move below empties the local header. Its text goes through redact, unlike
    // the option messages further down.
    Log().info("Updating header for " + hash + " to " +
               (header ? ferrane::redact(header->ShortDebugString()) : std::string("none")));
    header_ = std::move(header);
  }

  if (!SameMessage(surface.backgestureoptions(), backGestureOptions_)) {
    Log().info("Updating dismiss behavior for " + hash + ": " + backGestureOptions_.ShortDebugString() + " => " +
               surface.backgestureoptions().ShortDebugString());
    backGestureOptions_ = surface.backgestureoptions();
  }

  if (!SameMessage(surface.powerswipeoptions(), powerswipeOptions_->get().message)) {
    Log().info("Updating powerswipeOptions for " + hash + ": " + powerswipeOptions_->get().message.ShortDebugString() +
               " => " + surface.powerswipeoptions().ShortDebugString());
    // Set through the notifier, not by plain assignment, so that observers of powerswipeOptions
    // learn of the change.
    powerswipeOptions_->setValue({surface.powerswipeoptions()});
  }

  // Normalized before comparing: an unspecified value after SLIDE_OUT_TO_RIGHT counts as no
  // change.
  Surface::RemoveAnimationBehavior remove = NormalizedRemove(surface);
  if (remove != removeBehavior_) {
    Log().info("Updating remove behavior for " + hash + ": " + Surface::RemoveAnimationBehavior_Name(removeBehavior_) +
               " => " + Surface::RemoveAnimationBehavior_Name(remove));
    removeBehavior_ = remove;
  }
}

void SurfaceCoordinator::dispose() {
  // Lets an owner dispose early; the destructor's later call then does nothing.
  if (isDisposed_) return;
  isDisposed_ = true;
  // The listener is taken off while the position still lives, before its dispose below.
  surfacePosition()->isOffscreenRight()->removeListener(dismissedListener_);
  surfacePosition()->isOffscreenBottom()->removeListener(dismissedListener_);
  surfacePosition()->dispose();
  surfaceOpacity()->dispose();
  hint_->dispose();
}

}  // namespace dockui::presenter
