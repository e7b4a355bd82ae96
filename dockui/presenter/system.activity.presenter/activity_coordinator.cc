/*
 * Keeps the surfaces on screen in step with the layouts a host sends: a stack and at most one
 * interrupt above it. updateSurfaces() creates coordinators for new handles, reorders positioned_
 * (bottom to top), runs the entry and exit animations and then works out which surfaces are
 * hidden. A surface that left the layout waits in surfacesWaitingForRemoval_ until it may go;
 * removeSurface() marks it, and disposeSurface() drops it. Without that mark, disposeSurface()
 * only tells the host of a gesture and leaves the surface to the next layout. Coroutines hold a
 * shared self across their waits, while listeners and callbacks hold weak pointers.
 */
#include "dockui/presenter/system.activity.presenter/activity_coordinator.h"

#include <algorithm>
#include <functional>

#include "dockui/framework/localization.h"
#include "dockui/presenter/system.activity.presenter/surface_container.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"

namespace dockui::presenter {

namespace {

using activity_proto::BackGestureOptions;
using presenter_proto::Surface;
using toolkit::Future;

const toolkit::Logger& Log() { return toolkit::Logger::Get("activity_coordinator"); }

std::string Bool(bool value) { return value ? "true" : "false"; }


// A default Surface means no interrupt: a view handle has to be present and give a key that is not
// empty.
bool HasInterrupt(const Surface& interrupt) {
  return interrupt.has_viewhandle() && !ViewHandleKey(interrupt.viewhandle()).empty();
}

template <class T>
bool Contains(const std::vector<T>& list, const T& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// The listener needs a weak pointer, which exists only once a shared_ptr owns the object. That is
// why it is added here and not in the constructor.
std::shared_ptr<ActivityCoordinator> ActivityCoordinator::Make(Args args) {
  std::shared_ptr<ActivityCoordinator> coordinator(new ActivityCoordinator(std::move(args)));
  std::weak_ptr<ActivityCoordinator> weak = coordinator;
  coordinator->fillingScreenListener_ = toolkit::MakeListener([weak] {
    if (auto self = weak.lock()) self->onActivitiesFillingScreenChanged();
  });
  coordinator->activitiesFillingScreen_->addListener(coordinator->fillingScreenListener_);
  return coordinator;
}

ActivityCoordinator::ActivityCoordinator(Args args)
    : surfaceModelsFactory_(std::move(args.surfaceModelsFactory)),
      viewFactory_(std::move(args.viewFactory)),
      screenSizeSetter_(std::move(args.screenSizeSetter)),
      surfaceWidgetBuilder_(std::move(args.surfaceWidgetBuilder)),
      positioned_(std::make_shared<toolkit::ValueNotifier<SurfaceList>>(SurfaceList())),
      viewPosition_(std::make_shared<PresenterViewPositionModel>()),
      scrim_(std::move(args.surfaceScrimOpacityModel)),
      activitiesFillingScreen_(std::make_shared<toolkit::ValueNotifier<bool>>(false)),
      animateGestureHint_(std::make_shared<toolkit::ValueNotifier<bool>>(true)),
      disableTopSwipe_(std::make_shared<toolkit::ValueNotifier<bool>>(false)) {
  // Tests the members, since args has been moved from. The surface widget builder may be empty, in
  // which case createCoordinator() uses a SurfaceContainer.
  if (!surfaceModelsFactory_) throw toolkit::ArgumentError::NotNull("surfaceModelsFactory");
  if (!viewFactory_) throw toolkit::ArgumentError::NotNull("viewFactory");
  if (!scrim_) throw toolkit::ArgumentError::NotNull("surfaceScrimOpacityModel");
}

ActivityCoordinator::~ActivityCoordinator() {
  activitiesFillingScreen_->removeListener(fillingScreenListener_);
  // A source is set only while the scrim still follows a leaving surface. The notifier may outlive
  // this object, so the listener is taken off it here.
  if (scrimFollowSource_) scrimFollowSource_->removeListener(scrimFollowListener_);
  for (auto& [key, coordinator] : coordinators_) coordinator->dispose();
}

void ActivityCoordinator::onActivitiesFillingScreenChanged() {
  // Ends a span that is still open before a new one may start, so at most one is open at a time.
  fillingScreenSpan_.reset();
  if (activitiesFillingScreen_->value())
    fillingScreenSpan_ = std::make_unique<toolkit::TimelineSpan>("activities filling screen");
}

// ---------------------------------------------------------------- lookups

std::shared_ptr<SurfaceCoordinator> ActivityCoordinator::coordinatorFor(const ViewHandle& handle) const {
  const std::string key = ViewHandleKey(handle);
  for (const auto& [k, coordinator] : coordinators_)
    if (k == key) return coordinator;
  return nullptr;
}

std::vector<std::shared_ptr<SurfaceCoordinator>> ActivityCoordinator::coordinators() const {
  std::vector<std::shared_ptr<SurfaceCoordinator>> list;
  for (const auto& entry : coordinators_) list.push_back(entry.second);
  return list;
}

// Replaces the entry in place when the key is known, so a key occurs once and keeps its position.
// updateStackedSurfaces() and animateToFullscreen() both enter the same coordinator and rely on
// this.
void ActivityCoordinator::enterCoordinator(const std::shared_ptr<SurfaceCoordinator>& coordinator) {
  const std::string key = ViewHandleKey(coordinator->viewHandle());
  for (auto& entry : coordinators_) {
    if (entry.first == key) {
      entry.second = coordinator;
      return;
    }
  }
  coordinators_.emplace_back(key, coordinator);
}

// The last entry of positioned_ is the surface in front; null when nothing is positioned.
std::shared_ptr<SurfaceCoordinator> ActivityCoordinator::top() const {
  const SurfaceList& list = positioned_->get();
  return list.empty() ? nullptr : list.back();
}

bool ActivityCoordinator::isWaitingForRemoval(const SurfaceCoordinator& coordinator) const {
  return std::any_of(surfacesWaitingForRemoval_.begin(), surfacesWaitingForRemoval_.end(),
                     [&](const auto& c) { return c.get() == &coordinator; });
}

bool ActivityCoordinator::isGestureDismissed(const ViewHandle& handle) const {
  return gestureDismissedViewHandles_.count(ViewHandleKey(handle)) > 0;
}

std::string ActivityCoordinator::namesOf(const SurfaceList& list) const {
  std::string text = "[";
  for (size_t i = 0; i < list.size(); ++i) text += (i ? ", " : "") + list[i]->name();
  return text + "]";
}

// ---------------------------------------------------------------- the stack

Future<void> ActivityCoordinator::updateSurfaces(std::vector<Surface> stacked, Surface interrupt) {
  // Keeps this object alive until the coroutine ends, even if its owner lets go during a wait. The
  // other coroutines here do the same.
  auto self = shared_from_this();
  std::string stackedNames = "[";
  for (size_t i = 0; i < stacked.size(); ++i) stackedNames += (i ? ", " : "") + stacked[i].name();
  stackedNames += "]";
  std::string current = "none";
  if (currentInterrupt_) {
    auto coordinator = coordinatorFor(*currentInterrupt_);
    current = coordinator ? coordinator->name() : "none";
  }
  Log().info("updateSurfaces called with stacked surfaces: " + stackedNames +
             " interrupt: " + (HasInterrupt(interrupt) ? interrupt.name() : std::string("none")) +
             " and currentInterrupt: " + current);
  std::vector<Future<void>> steps;
  steps.push_back(updateStackedSurfaces(stacked, interrupt));
  steps.push_back(updateInterruptSurface(stacked, interrupt));
  // The two updates are awaited together, so the interrupt's animations need not wait for those of
  // the stack.
  co_await toolkit::WaitAll(std::move(steps));
  // Order matters: the removal step reads isObscured(), which this call brings up to date once the
  // animations have ended.
  updateObscuredness();
  updateSurfacesWaitingForRemoval();
  Log().info("Surfaces updated. positioned: " + namesOf(positioned_->get()) +
             "; has interrupt: " + Bool(currentInterrupt_.has_value()));
}

// The surfaces are taken by value because they are still read after suspensions, when a caller's
// objects might be gone.
Future<void> ActivityCoordinator::updateStackedSurfaces(std::vector<Surface> stacked, Surface interrupt) {
  auto self = shared_from_this();
  std::vector<std::string> newHandles;
  std::vector<Future<void>> animations;
  for (const Surface& surface : stacked) {
    const std::string key = ViewHandleKey(surface.viewhandle());
    // A handle that is already known keeps its coordinator, and one listed twice in the same
    // layout gets a single coordinator.
    if (coordinatorFor(surface.viewhandle()) || Contains(newHandles, key)) continue;
    auto coordinator = createCoordinator(surface, false);
    newHandles.push_back(key);
    enterCoordinator(coordinator);
  }
  std::vector<std::string> handles;
  for (const Surface& surface : stacked) handles.push_back(ViewHandleKey(surface.viewhandle()));
  // The new surfaces take their places in the stack before their entry animations are started.
  setPositioned(constructNewPositioned(handles, newHandles));
  for (const std::string& key : newHandles) {
    for (const auto& entry : coordinators_)
      if (entry.first == key) animations.push_back(animateToFullscreen(entry.second));
  }
  // The interrupt is not part of the stacked list, so the loop below has to pass over it.
  // Otherwise each layout would put it up for removal.
  const std::string interruptKey = ViewHandleKey(interrupt.viewhandle());
  // Walks a copy, so a callback that changes coordinators_ while an animation is being started
  // cannot invalidate the loop.
  auto entries = coordinators_;
  for (const auto& [key, coordinator] : entries) {
    const bool held = Contains(handles, key);
    // erase() both asks and clears: it returns 1 only when the handle was marked, so the surface
    // is brought back once for each dismissal.
    if (held && gestureDismissedViewHandles_.erase(key) > 0) {
      // Dismissed by a gesture, but the new layout still holds it: it comes back.
      animations.push_back(coordinator->animateReAddToFullscreen());
    }
    if (held) continue;
    if (key == interruptKey) continue;
    // The layout no longer has the surface, which settles the gesture. The mark goes, and the
    // surface takes the ordinary way out through the waiting list.
    gestureDismissedViewHandles_.erase(key);
    // A surface may stay in the list over several layouts; the test keeps it from being entered
    // twice.
    if (!isWaitingForRemoval(*coordinator)) surfacesWaitingForRemoval_.push_back(coordinator);
  }
  // A copy, because removal can reach disposeSurface(), which erases from the member. It also
  // holds surfaces left waiting by earlier layouts, which get another chance here.
  SurfaceList waiting = surfacesWaitingForRemoval_;
  for (const auto& coordinator : waiting) animations.push_back(maybeRemoveSurface(coordinator->viewHandle()));
  for (const Surface& surface : stacked) {
    // A new coordinator was made from this very message, so only those that existed before need
    // the new attributes.
    if (Contains(newHandles, ViewHandleKey(surface.viewhandle()))) continue;
    if (auto coordinator = coordinatorFor(surface.viewhandle())) coordinator->updateAttributes(surface);
  }
  co_await toolkit::WaitAll(std::move(animations));
  resetSurfaceScrimOpacity();
}

// Builds the new order from the top down and reverses it at the end. With old [A, B] and handles
// [A], B is added first and the result is [A, B], so B can leave in front of A. With old [A, B],
// handles [A, C] and C new, the order added is C, A, B, and the result is [B, A, C].
SurfaceList ActivityCoordinator::constructNewPositioned(const std::vector<std::string>& handles,
                                                        const std::vector<std::string>& newHandles) const {
  const SurfaceList& old = positioned_->get();
  SurfaceList result;  // from the top down
  // The first addition wins, so a surface placed near the top is not moved by a later pass. Null
  // is ignored.
  auto add = [&result](const std::shared_ptr<SurfaceCoordinator>& coordinator) {
    if (coordinator && !Contains(result, coordinator)) result.push_back(coordinator);
  };
  if (!handles.empty() && !Contains(newHandles, handles.back()) && !old.empty() &&
      !Contains(handles, ViewHandleKey(old.back()->viewHandle()))) {
    // The leaving top surface stays above the surface that becomes the top.
    add(old.back());
  }
  for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
    for (const auto& entry : coordinators_)
      if (entry.first == *it) add(entry.second);
  }
  // Old surfaces that were not placed yet go to the bottom in their former relative order, and
  // stay there until they are disposed.
  for (auto it = old.rbegin(); it != old.rend(); ++it) add(*it);
  std::reverse(result.begin(), result.end());
  return result;
}

// Sets the starting state, wraps the view and wires the callbacks, but neither enters the
// coordinator nor positions it; the callers do that.
std::shared_ptr<SurfaceCoordinator> ActivityCoordinator::createCoordinator(const Surface& surface, bool splitscreen) {
  toolkit::TimelineInstant("ActivityCoordinator._createCoordinator");
  SurfaceModels models = surfaceModelsFactory_();
  // A label for debugging only, made from the low 30 bits of a hash of the serialized surface.
  models.surfacePosition->setDebugName(
      "surface " + std::to_string(std::hash<std::string>()(surface.SerializeAsString()) & 0x3FFFFFFFu));
  models.surfacePosition->jumpToOffscreenRight();
  // Starting values have to be in place before any animation runs. A full-screen surface starts
  // transparent, a splitscreen one opaque and clipped by half the screen: 400 on a width of 800.
  models.surfaceOpacity->jumpOpacity(splitscreen ? 1.0 : 0.0);
  if (splitscreen) models.surfacePosition->jumpClipAmount(models.surfacePosition->screenSize()->value().width / 2);

  toolkit::ComponentRef view = viewFactory_(surface.viewhandle());
  if (!surface.locale().empty()) view = std::make_shared<const ferrane::Localized>(surface.locale(), view);
  // This object owns the coordinator, so a shared pointer in the coordinator's callbacks would
  // form a cycle and keep both alive.
  std::weak_ptr<ActivityCoordinator> weak = weak_from_this();
  // Copied for the callback, which is kept after the surface reference has ended.
  ViewHandle handle = surface.viewhandle();
  auto coordinator = SurfaceCoordinator::Make({
      .models = std::move(models),
      .gestureHintOpacityModel = std::make_shared<GestureHintOpacityModel>(animateGestureHint_),
      .view = std::move(view),
      .surface = surface,
      .isObscured = std::make_shared<toolkit::ValueNotifier<bool>>(false),
      .onDismissed =
          [weak, handle] {
            if (auto self = weak.lock()) self->disposeSurface(handle);
          },
  });
  // A custom builder replaces the SurfaceContainer, and with it the gesture wiring below; it gets
  // this object and can connect gestures itself.
  if (surfaceWidgetBuilder_) {
    coordinator->setWidget(surfaceWidgetBuilder_(*this, coordinator));
  } else {
    auto started = [weak](toolkit::Offset position) {
      if (auto self = weak.lock()) self->onGestureStarted(position);
    };
    auto updated = [weak](toolkit::Offset delta) {
      if (auto self = weak.lock()) self->onGestureSwipeUpdated(delta);
    };
    auto ended = [weak](const ViewHandle& ended) {
      if (auto self = weak.lock()) self->onGestureSwipeEnded(ended);
    };
    coordinator->setWidget(SurfaceContainer::ForCoordinator(coordinator, started, updated, ended,
                                                            onTapHeaderExitButton_, enableBackGestures_));
  }
  Log().info("Created coordinator for " + surface.name() + "; splitscreen: " + Bool(splitscreen) +
             ", backGestureOptions: " + surface.backgestureoptions().ShortDebugString() +
             ", powerswipeOptions: " + surface.powerswipeoptions().ShortDebugString() +
             ", add behavior: " + Surface::AddAnimationBehavior_Name(surface.addanimationbehavior()) +
             ", remove behavior: " + Surface::RemoveAnimationBehavior_Name(surface.removeanimationbehavior()) +
             ", container color: " + std::to_string(surface.containerbackgroundcolor()) + ".");
  return coordinator;
}

Future<void> ActivityCoordinator::animateToFullscreen(std::shared_ptr<SurfaceCoordinator> coordinator) {
  auto self = shared_from_this();
  // The key is already entered when the call comes from updateStackedSurfaces(), so this stores
  // the same coordinator again and adds no second entry.
  enterCoordinator(coordinator);
  if (coordinator->heroTransitionDestination()) {
    // Its arrival is shown by the hero transition around it.
    coordinator->jumpToFullscreen();
  } else if (coordinator->addAnimationBehavior() == Surface::QUICK_FADE_IN ||
             coordinator->addAnimationBehavior() == Surface::FULLSCREEN_NO_ANIMATION) {
    // These two behaviours bring the surface in without the scrim; the branch below runs the
    // scrim's slide alongside the surface.
    co_await coordinator->animateToFullscreen(1);
  } else {
    std::vector<Future<void>> runs;
    runs.push_back(coordinator->animateToFullscreen(1));
    runs.push_back(scrim_->animateSlidingInSurface());
    co_await toolkit::WaitAll(std::move(runs));
  }
  // Listening starts after the arrival, so changes during the entry animation do not set off the
  // updates; the call catches up on them itself.
  addCoordinatorListeners(coordinator);
}

// Call it once per coordinator: the listeners are not stored, so they could not be taken off
// again, and a second call would double them. The two updates at the end take in the state reached
// before listening began.
void ActivityCoordinator::addCoordinatorListeners(const std::shared_ptr<SurfaceCoordinator>& coordinator) {
  std::weak_ptr<ActivityCoordinator> weak = weak_from_this();
  coordinator->surfacePosition()->isFillingScreen()->addListener(toolkit::MakeListener([weak] {
    if (auto self = weak.lock()) self->updateObscuredness();
  }));
  coordinator->surfacePosition()->isFillingScreen()->addListener(toolkit::MakeListener([weak] {
    if (auto self = weak.lock()) self->resetSurfaceScrimOpacity();
  }));
  coordinator->isObscured()->addListener(toolkit::MakeListener([weak] {
    if (auto self = weak.lock()) self->updateSurfacesWaitingForRemoval();
  }));
  updateObscuredness();
  resetSurfaceScrimOpacity();
}

// Goes from the top down. Each surface gets the flag as it stands so far, and the first opaque one
// that fills the screen sets it for those below. With [A, B, C], C translucent and B opaque and
// filling, C and B are visible and A is obscured.
void ActivityCoordinator::updateObscuredness() {
  bool obscured = false;
  // A copy, because setting isObscured() can notify a listener that removes surfaces and so
  // changes positioned_.
  SurfaceList list = positioned_->get();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const auto& coordinator = *it;
    coordinator->isObscured()->setValue(obscured);
    if (!obscured && !coordinator->heroTransitionDestination() && !coordinator->isTranslucent() &&
        coordinator->surfacePosition()->isFillingScreen()->value()) {
      obscured = true;
    }
  }
  // A view that is pulled down does not fill the screen, even when one of its surfaces covers the
  // whole view.
  const bool filling = obscured && viewPosition_->offset()->value().dy == 0;
  if (filling != activitiesFillingScreen_->value()) Log().info("Setting activitiesFillingScreen to " + Bool(filling) + ".");
  activitiesFillingScreen_->setValue(filling);
}

// The scrim is hidden when there is no top surface, when the top is translucent, or when it fills
// the screen and is not fully transparent. In other cases it is left as it is.
void ActivityCoordinator::resetSurfaceScrimOpacity() {
  auto t = top();
  if (!t || t->isTranslucent() ||
      (t->surfacePosition()->isFillingScreen()->value() && t->surfaceOpacity()->opacity()->value() > 0)) {
    scrim_->hideSurfaceScrim();
  }
}

Future<void> ActivityCoordinator::maybeRemoveSurface(ViewHandle handle) {
  auto self = shared_from_this();
  auto coordinator = coordinatorFor(handle);
  if (!coordinator) co_return;
  auto t = top();
  const SurfaceList list = positioned_->get();
  // Three cases let a surface go now: it is the top, it lies directly under a translucent top, or
  // the top is itself waiting to go. With [A, B, C], where B has left and an opaque C stays, B
  // waits.
  if (coordinator == t) {
    co_await removeSurface(handle);
  } else if (t && t->isTranslucent() && list.size() >= 2 && list[list.size() - 2] == coordinator) {
    co_await removeSurface(handle);
  } else if (t && isWaitingForRemoval(*t)) {
    co_await removeSurface(handle);
  }
  // Otherwise it waits, hidden below the top surface.
}

void ActivityCoordinator::updateSurfacesWaitingForRemoval() {
  if (positioned_->get().empty()) return;
  // A copy, since removing a hidden surface disposes it on the spot and shortens the member list,
  // and that disposal calls this method again. A surface already taken by the inner call is no
  // longer found by removeSurface(), which then returns.
  SurfaceList waiting = surfacesWaitingForRemoval_;
  for (const auto& coordinator : waiting) {
    // A surface whose exit is under way keeps it (removeSurface), and one that
    // has become hidden goes at once.
    if (coordinator == top() || coordinator->isObscured()->value()) {
      // Not awaited, because this method also runs from listeners. The exit goes on by itself and
      // holds its own reference to this object.
      removeSurface(coordinator->viewHandle()).detach();
      // The removal may have taken the last surface, and then there is no top left to compare
      // with.
      if (positioned_->get().empty()) return;
    }
  }
}

Future<void> ActivityCoordinator::removeSurface(const ViewHandle& handle) {
  auto self = shared_from_this();
  auto coordinator = coordinatorFor(handle);
  if (!coordinator) co_return;
  Log().info("Calling removeSurface on " + coordinator->name());
  // Has to come before any disposal or animation: disposeSurface() takes a surface without this
  // mark for one moved off by a gesture and would only report it to the host.
  surfacesBeingRemoved_.insert(coordinator.get());
  if (coordinator->isObscured()->value()) {
    // Hidden: no animation would be seen.
    disposeSurface(coordinator->viewHandle());
    co_return;
  }
  // An exit under way goes on from where it is: started anew by every later
  // layout, a 1000 ms exit would never end while layouts come faster, and
  // every surface that left meanwhile would stay on screen with its view.
  // The later call waits for that exit's end instead.
  if (auto running = exitsUnderWay_.find(coordinator.get());
      running != exitsUnderWay_.end() && !running->second.isCompleted()) {
    // A copy of the future, as disposeSurface() may erase the map entry during the wait.
    Future<void> exit = running->second;
    co_await exit;
    co_return;
  }
  if (coordinator->removeAnimationBehavior() == Surface::QUICK_FADE_OUT ||
      coordinator->removeAnimationBehavior() == Surface::NO_ANIMATION) {
    // A quick exit does not animate the scrim, so it is hidden at once.
    scrim_->hideSurfaceScrim();
  }
  // A slide down that was skipped (the surface still moved) or an exit that a
  // newer animation replaced ends without the surface leaving: its future is
  // complete, so the next call starts the exit again.
  Future<void> exit = viewPosition_->isVerticallyOffset()->value() ? coordinator->animateSlideDownFadeOut()
                                                                   : coordinator->animateFadeOutToOffscreen();
  // Recorded only while the exit still runs and the surface is still entered. An exit that ends at
  // once may already have disposed it, and an entry made afterwards would be left behind under a
  // dead pointer.
  if (!exit.isCompleted() && coordinatorFor(handle) == coordinator) exitsUnderWay_[coordinator.get()] = exit;
  co_await exit;
  // Looked up again, since the entry may have been erased or replaced by a newer exit during the
  // wait. One that still runs is left alone.
  if (auto ended = exitsUnderWay_.find(coordinator.get()); ended != exitsUnderWay_.end() && ended->second.isCompleted())
    exitsUnderWay_.erase(ended);
}

// Serves two purposes. For a surface marked by a removal it clears each list and disposes of it;
// for any other it reports a gesture dismissal to the host and changes nothing on screen.
void ActivityCoordinator::disposeSurface(const ViewHandle& handle) {
  auto coordinator = coordinatorFor(handle);
  if (!coordinator) {
    // A late or repeated report for a surface that is gone ends here.
    Log().info("Trying to dispose already removed surface: " + std::to_string(ViewHandleHashCode(handle)));
    return;
  }
  if (!surfacesBeingRemoved_.count(coordinator.get())) {
    // A gesture took it off the screen: the host's next layout decides. A
    // slide down reports its surface again when its runs end: the host hears
    // of a surface once until its next layout has answered, and once per
    // slide down even when that layout came while the slide still ran.
    if (isGestureDismissed(handle)) return;
    auto sliding = slidingDown_.find(coordinator.get());
    // The reported flag lives as long as the slide and not as long as the gesture mark. A layout
    // may clear the mark while the slide still runs, and the flag then stops a second report.
    if (sliding != slidingDown_.end()) {
      if (sliding->second.reported) return;
      sliding->second.reported = true;
    }
    Log().info("Calling onGestureDismiss for: " + coordinator->name());
    if (onGestureDismissed_) onGestureDismissed_(handle);
    gestureDismissedViewHandles_.insert(ViewHandleKey(handle));
    return;
  }
  // Taken out of the list through setPositioned() and not in place, so that the change goes
  // through the one setter.
  SurfaceList list = positioned_->get();
  list.erase(std::remove(list.begin(), list.end(), coordinator), list.end());
  setPositioned(std::move(list));
  // These collections are keyed by the raw pointer. They are cleared before the coordinator can be
  // freed, as a later one might get the same address and be taken for this one.
  surfacesBeingRemoved_.erase(coordinator.get());
  exitsUnderWay_.erase(coordinator.get());
  surfacesWaitingForRemoval_.erase(
      std::remove(surfacesWaitingForRemoval_.begin(), surfacesWaitingForRemoval_.end(), coordinator),
      surfacesWaitingForRemoval_.end());
  const std::string key = ViewHandleKey(handle);
  coordinators_.erase(std::remove_if(coordinators_.begin(), coordinators_.end(),
                                     [&](const auto& entry) { return entry.first == key; }),
                      coordinators_.end());
  // Removing a surface may uncover those below it. Their flags are renewed first, because the next
  // call decides by them which waiting surfaces can go.
  updateObscuredness();
  updateSurfacesWaitingForRemoval();
  Log().info("Disposing surface for view handle: " + coordinator->name() +
             ", positioned: " + namesOf(positioned_->get()));
  toolkit::FrameClock& clock = toolkit::Binding::instance().frameClock();
  // Disposal waits for the end of a frame, so the elements that use the surface's models can be
  // rebuilt without it first. The capture keeps the coordinator alive until then.
  clock.addPostFrameCallback([coordinator](toolkit::Duration) { coordinator->dispose(); });
  // Asks for a frame explicitly; the callback would otherwise wait until something else causes
  // one.
  clock.scheduleFrame();
  resetSurfaceScrimOpacity();
  // With no surface left, the pull-down offset is reset, so the next one does not start out
  // displaced.
  if (coordinators_.empty()) viewPosition_->setTopSwipeProgress(0);
}

// ---------------------------------------------------------------- the interrupt

Future<void> ActivityCoordinator::updateInterruptSurface(std::vector<Surface> stacked, Surface interrupt) {
  auto self = shared_from_this();
  const bool present = HasInterrupt(interrupt);
  // Four cases follow from the old and new interrupt: none before and one now adds it, one before
  // and none now accepts or removes it, the same handle updates it, and another handle replaces
  // it.
  if (!currentInterrupt_) {
    if (present) co_await handleAddNewInterrupt(std::move(stacked), std::move(interrupt));
    co_return;
  }
  if (!present) {
    co_await handleInterruptAcceptOrRemove(std::move(stacked));
  } else if (ViewHandleKey(interrupt.viewhandle()) == ViewHandleKey(*currentInterrupt_)) {
    co_await updateExistingInterrupt(std::move(stacked), std::move(interrupt));
  } else {
    co_await handleReplaceInterrupt(std::move(stacked), std::move(interrupt));
  }
}

Future<void> ActivityCoordinator::handleAddNewInterrupt(std::vector<Surface> stacked, Surface interrupt) {
  auto self = shared_from_this();
  if (stacked.empty()) {
    Log().warning("Unexpectedly adding new fullscreen interrupt: " + interrupt.name() + ".");
    co_await addFullscreenInterruptSurface(interrupt);
  } else {
    Log().info("Adding new splitscreen interrupt: " + interrupt.name());
    co_await animateNewSurfaceToHalfScreen(interrupt);
  }
  // Recorded only after the entry has ended, so until then isSplitscreenInterrupt() is false and a
  // drag is not handled as a splitscreen drag.
  currentInterrupt_ = interrupt.viewhandle();
}

Future<void> ActivityCoordinator::handleInterruptAcceptOrRemove(std::vector<Surface> stacked) {
  auto self = shared_from_this();
  // Needs currentInterrupt_ to be set, which the caller has tested. The copy is used after waits,
  // when the member may have changed.
  const ViewHandle current = *currentInterrupt_;
  const std::string key = ViewHandleKey(current);
  const std::string hash = std::to_string(ViewHandleHashCode(current));
  // An interrupt counts as accepted when its handle has moved into the stacked list. With
  // interrupt I, a layout [A, I] accepts it and [A] dismisses it.
  const bool accepted = std::any_of(stacked.begin(), stacked.end(),
                                    [&](const Surface& s) { return ViewHandleKey(s.viewhandle()) == key; });
  if (!accepted) {
    Log().info("Interrupt " + hash + " was dismissed. Removing.");
    gestureDismissedViewHandles_.erase(key);
    co_await removeInterruptSurface(current, !stacked.empty(), false);
  } else {
    Log().info("Interrupt " + hash + " was accepted. Fullscreening.");
    std::vector<Future<void>> runs;
    // Acceptance keeps the coordinator the interrupt already has and widens it from half to full
    // screen, so its view is not made again.
    if (auto coordinator = coordinatorFor(current)) runs.push_back(coordinator->animateHalfInterruptToFullscreen());
    runs.push_back(animateInterruptedToFullscreen(current));
    co_await toolkit::WaitAll(std::move(runs));
  }
  currentInterrupt_.reset();
}

Future<void> ActivityCoordinator::handleReplaceInterrupt(std::vector<Surface> stacked, Surface interrupt) {
  auto self = shared_from_this();
  const ViewHandle old = *currentInterrupt_;
  const std::string oldKey = ViewHandleKey(old);
  const bool oldStacked = std::any_of(stacked.begin(), stacked.end(),
                                      [&](const Surface& s) { return ViewHandleKey(s.viewhandle()) == oldKey; });
  // Three ways to replace: over a stack without the old interrupt the new one takes its place; if
  // the old one was accepted into the stack, the new one interrupts it as well; with an empty
  // stack the new one goes full screen.
  if (!stacked.empty() && !oldStacked) {
    Log().info("Replacing with splitscreen interrupt: " + interrupt.name());
    std::vector<Future<void>> runs;
    // The new interrupt fades in at half screen instead of sliding, and the old one is disposed
    // without an exit animation, because the last argument says it is replaced.
    runs.push_back(addReplaceInterruptSurface(interrupt));
    runs.push_back(removeInterruptSurface(old, true, true));
    co_await toolkit::WaitAll(std::move(runs));
  } else if (!stacked.empty()) {
    Log().info("Previous interrupt now interrupted by new splitscreen interrupt: " + interrupt.name());
    co_await animateNewSurfaceToHalfScreen(interrupt);
  } else {
    Log().warning("Unexpectedly replacing with fullscreen interrupt: " + interrupt.name());
    std::vector<Future<void>> runs;
    runs.push_back(addFullscreenInterruptSurface(interrupt));
    runs.push_back(removeInterruptSurface(old, false, true));
    co_await toolkit::WaitAll(std::move(runs));
  }
  currentInterrupt_ = interrupt.viewhandle();
}

Future<void> ActivityCoordinator::updateExistingInterrupt(std::vector<Surface> stacked, Surface interrupt) {
  auto self = shared_from_this();
  auto coordinator = coordinatorFor(interrupt.viewhandle());
  if (!coordinator) co_return;
  coordinator->updateAttributes(interrupt);
  // Nothing is left beside the interrupt, so half a screen would stay empty; it grows to full
  // screen instead.
  if (stacked.empty()) {
    Log().warning("Interrupted surface unexpectedly removed. Animating interrupt " +
                  std::to_string(ViewHandleHashCode(*currentInterrupt_)) + " to fullscreen.");
    co_await coordinator->animateHalfInterruptToFullscreen();
    co_return;
  }
  std::vector<Future<void>> runs;
  // Runs again for each layout that keeps the interrupt, which also brings back an interrupt or
  // neighbours that have moved from their splitscreen positions.
  runs.push_back(coordinator->animateToHalfScreenInterrupting());
  runs.push_back(scrim_->animateSlidingInInterruption());
  runs.push_back(animateInterruptedSurfacesToInterruptedPosition(interrupt.viewhandle()));
  co_await toolkit::WaitAll(std::move(runs));
}

Future<void> ActivityCoordinator::addFullscreenInterruptSurface(const Surface& surface) {
  return addInterrupt(surface, InterruptEntry::kFullscreen);
}
Future<void> ActivityCoordinator::addReplaceInterruptSurface(const Surface& surface) {
  return addInterrupt(surface, InterruptEntry::kReplace);
}
Future<void> ActivityCoordinator::animateNewSurfaceToHalfScreen(const Surface& surface) {
  return addInterrupt(surface, InterruptEntry::kSlideToHalf);
}

// The surface is taken by value. The three wrappers are plain functions that get a reference, and
// this copy keeps it valid over the waits.
Future<void> ActivityCoordinator::addInterrupt(Surface surface, InterruptEntry entry) {
  auto self = shared_from_this();
  // A handle that is already entered is not added a second time, and no animation runs for it.
  if (coordinatorFor(surface.viewhandle())) co_return;
  auto coordinator = createCoordinator(surface, entry != InterruptEntry::kFullscreen);
  SurfaceList list = positioned_->get();
  // An interrupt goes on top of the stack, where top() finds it during gestures.
  list.push_back(coordinator);
  setPositioned(std::move(list));
  enterCoordinator(coordinator);
  std::vector<Future<void>> runs;
  switch (entry) {
    case InterruptEntry::kFullscreen:
      runs.push_back(coordinator->animateReAddToFullscreen());
      break;
    case InterruptEntry::kReplace:
      runs.push_back(coordinator->animateFadeToHalfScreenInterrupting());
      break;
    case InterruptEntry::kSlideToHalf:
      runs.push_back(coordinator->animateToHalfScreenInterruptingFromStart());
      runs.push_back(scrim_->animateSlidingInInterruption());
      // The handle is passed as the one to skip because currentInterrupt_ is not set to the new
      // interrupt until this has ended.
      runs.push_back(animateInterruptedSurfacesToInterruptedPosition(surface.viewhandle()));
      break;
  }
  co_await toolkit::WaitAll(std::move(runs));
  addCoordinatorListeners(coordinator);
}

Future<void> ActivityCoordinator::removeInterruptSurface(const ViewHandle& handle, bool anyStacked, bool replaced) {
  auto self = shared_from_this();
  auto coordinator = coordinatorFor(handle);
  if (!coordinator) {
    Log().info("Coordinator was null for " + std::to_string(ViewHandleHashCode(handle)) + ". Returning.");
    co_return;
  }
  // As in removeSurface(), the mark comes first, so that disposeSurface() really removes the
  // surface. It also makes walkInterrupted() pass over it.
  surfacesBeingRemoved_.insert(coordinator.get());
  if (replaced) {
    Log().info("Interrupt is being replaced. Disposing " + coordinator->name());
    disposeSurface(coordinator->viewHandle());
  } else if (viewPosition_->isVerticallyOffset()->value()) {
    // The view is already pulled down, so the surface goes on downwards instead of leaving
    // sideways. The animated branches do not dispose of it here; that is left to the onDismissed
    // callback.
    co_await coordinator->animateSlideDownFadeOut();
  } else if (!anyStacked) {
    Log().info("Starting remove animation for fullscreen interrupt " + coordinator->name());
    co_await coordinator->animateToOffscreen();
  } else {
    Log().info("Starting remove splitscreen animation for " + coordinator->name());
    std::vector<Future<void>> runs;
    runs.push_back(coordinator->animateToOffScreenInterrupt());
    runs.push_back(animateInterruptedToFullscreen(coordinator->viewHandle()));
    runs.push_back(scrim_->animateSlidingOutInterruption());
    co_await toolkit::WaitAll(std::move(runs));
  }
}

Future<void> ActivityCoordinator::animateInterruptedSurfacesToInterruptedPosition(ViewHandle skip) {
  return walkInterrupted(std::move(skip), true);
}

Future<void> ActivityCoordinator::animateInterruptedToFullscreen(ViewHandle skip) {
  return walkInterrupted(std::move(skip), false);
}

// Moves the surfaces beside the interrupt, from the bottom up and one after the other, since each
// animation is awaited before the next begins. The list is copied because the stack may change
// during those waits.
Future<void> ActivityCoordinator::walkInterrupted(ViewHandle skip, bool toInterruptedPosition) {
  auto self = shared_from_this();
  const std::string skipKey = ViewHandleKey(skip);
  const std::string currentKey = currentInterrupt_ ? ViewHandleKey(*currentInterrupt_) : std::string();
  SurfaceList list = positioned_->get();
  for (const auto& coordinator : list) {
    const std::string key = ViewHandleKey(coordinator->viewHandle());
    // Passes over the recorded interrupt, the handle given by the caller and surfaces on their way
    // out, whose exit a new animation would disturb.
    if ((currentInterrupt_ && key == currentKey) || key == skipKey || surfacesBeingRemoved_.count(coordinator.get()))
      continue;
    if (toInterruptedPosition) {
      co_await coordinator->animateToInterruptedOffscreen();
    } else {
      co_await coordinator->animateInterruptedToFullscreen();
    }
  }
}

// Needs a second surface: an interrupt that is alone in the stack is not split with anything and
// is dragged like an ordinary surface.
bool ActivityCoordinator::isSplitscreenInterrupt(const ViewHandle& handle) const {
  return currentInterrupt_ && ViewHandleKey(*currentInterrupt_) == ViewHandleKey(handle) &&
         positioned_->get().size() >= 2;
}

// Only tells the host. The interrupt stays recorded until a layout without it arrives.
void ActivityCoordinator::dismissInterruptSurface() {
  if (!currentInterrupt_) return;
  Log().info("Calling gestureDismiss on " + std::to_string(ViewHandleHashCode(*currentInterrupt_)));
  if (onGestureDismissed_) onGestureDismissed_(*currentInterrupt_);
}

// ---------------------------------------------------------------- gestures

void ActivityCoordinator::onGestureStarted(toolkit::Offset globalPosition) {
  backGesture_.onGestureStarted(globalPosition);
}

void ActivityCoordinator::onGestureSwipeUpdated(toolkit::Offset delta) {
  backGesture_.onGestureUpdated(delta);
  auto t = top();
  // With animation off the surface does not follow the finger, and the scrim stays as it is too.
  if (!t || !t->backGestureOptions().enableanimation()) return;
  if (isSplitscreenInterrupt(t->viewHandle())) handleSplitscreenInterruptionDrag(t, delta.dx);
  // White and black give a solid backdrop for the whole drag. Otherwise the scrim is updated from
  // the share of the top surface that is on screen.
  switch (t->backGestureOptions().background()) {
    case BackGestureOptions::WHITE:
      scrim_->jumpToOpaque(toolkit::Color(0xFFFFFFFF));
      break;
    case BackGestureOptions::BLACK:
      scrim_->jumpToOpaque(toolkit::Color(0xFF000000));
      break;
    default:
      scrim_->updateFromSurfacePosition(t->percentOnScreen());
      break;
  }
}

void ActivityCoordinator::handleSplitscreenInterruptionDrag(const std::shared_ptr<SurfaceCoordinator>& interrupt,
                                                            double dx) {
  // A step that would leave the allowed range is dropped whole and not shortened, so the surfaces
  // stop where the last accepted step left them.
  if (!interrupt->isInSplitscreenInterruptionBounds(interrupt->surfacePosition()->xPosition()->value() + dx)) return;
  SurfaceList list = positioned_->get();
  // The same distance for each surface keeps the interrupt and its neighbour side by side.
  for (const auto& coordinator : list) coordinator->updatePositionByDelta(dx);
}

void ActivityCoordinator::onGestureSwipeEnded(const ViewHandle& handle) {
  backGesture_.onGestureEnded();
  if (positioned_->get().empty()) {
    Log().info("updateOnGestureSwipeEnded but no coordinators.");
    return;
  }
  auto coordinator = coordinatorFor(handle);
  Log().info("updateOnGestureSwipeEnded on " + (coordinator ? coordinator->name() : std::string()));
  auto t = top();
  // The swipe ended on a surface that is not the top. Without an interrupt it returns to full
  // screen and the work ends; with one it returns to its interrupted place, and the top is looked
  // at next.
  if (ViewHandleHashCode(t->viewHandle()) != ViewHandleHashCode(handle)) {
    if (!currentInterrupt_) {
      if (coordinator) coordinator->animateToFullscreen().detach();
      return;
    }
    if (coordinator) coordinator->animateToInterruptedOffscreen().detach();
  }
  if (isSplitscreenInterrupt(t->viewHandle())) {
    Log().info("updateOnGestureSwipeEnded handling splitscreenInterrupt: " + t->name());
    handleSplitscreenInterruptionDragEnded(t);
    return;
  }
  if (!coordinator) return;
  // The drag has set a solid scrim here, so it must not be tied to the leaving surface's position.
  if (coordinator->backGestureOptions().background() != BackGestureOptions::NONE) {
    Log().info("Using opaque surface scrim for " + coordinator->backGestureOptions().ShortDebugString());
    return;
  }
  if (coordinator->backGestureOptions().enableanimation()) {
    // At 64 or more the surface is treated as leaving and the scrim follows it. At 63 it is not,
    // and waiting surfaces are looked at again.
    if (coordinator->surfacePosition()->xPosition()->value() >= 64) {
      followLeavingSurfaceWithScrim(coordinator);
    } else {
      updateSurfacesWaitingForRemoval();
    }
  } else if (onGestureDismissed_) {
    // The surface did not move: the host is told at once.
    onGestureDismissed_(coordinator->viewHandle());
  }
}

void ActivityCoordinator::handleSplitscreenInterruptionDragEnded(const std::shared_ptr<SurfaceCoordinator>& interrupt) {
  // An animation already decides where the interrupt goes, and a second one started here would
  // compete with it.
  if (interrupt->surfacePosition()->isAnimating()) {
    Log().info("Interrupt is currently animating. Ignoring drag end.");
    return;
  }
  // Copied before the host is told, because its answer may change or clear currentInterrupt_.
  const ViewHandle current = *currentInterrupt_;
  // From the reset distance on, the drag is a dismissal: the host is told, the interrupt leaves
  // and its neighbours grow back. Short of it, both sides return to their splitscreen places.
  if (interrupt->surfacePosition()->xPosition()->value() >=
      interrupt->surfacePosition()->splitscreenInterruptDismissResetDistance()) {
    dismissInterruptSurface();
    interrupt->animateToOffScreenInterrupt().detach();
    animateInterruptedToFullscreen(current).detach();
    followLeavingSurfaceWithScrim(interrupt);
  } else {
    Log().info("Interrupt not dragged past threshold. Animating back to splitscreen.");
    interrupt->animateToHalfScreenInterrupting().detach();
    animateInterruptedSurfacesToInterruptedPosition(current).detach();
  }
}

void ActivityCoordinator::followLeavingSurfaceWithScrim(const std::shared_ptr<SurfaceCoordinator>& leaving) {
  // One surface is followed at a time, so the listener leaves the previous source before the
  // fields are overwritten.
  if (scrimFollowSource_) scrimFollowSource_->removeListener(scrimFollowListener_);
  std::weak_ptr<ActivityCoordinator> weak = weak_from_this();
  scrimFollowSource_ = leaving->surfacePosition()->xPosition();
  scrimFollowListener_ = toolkit::MakeListener([weak] {
    auto self = weak.lock();
    if (!self || self->positioned_->get().empty()) return;
    // Listens to the leaving surface but measures the current top. If the leaving one is disposed
    // meanwhile, the scrim goes by the surface that is then in front.
    const double onScreen = self->top()->percentOnScreen();
    self->scrim_->updateFromSurfacePosition(onScreen);
    // Following ends once less than a tenth is on screen. At 0.08 the scrim gets that last value
    // and the listener is taken off.
    if (onScreen < 0.1 && self->scrimFollowSource_) {
      // Removed after this call: the notifier holds a copy while it calls.
      self->scrimFollowSource_->removeListener(self->scrimFollowListener_);
      self->scrimFollowSource_.reset();
    }
  });
  // The listener is also called once directly, so the scrim is right at once and does not wait for
  // the next movement.
  scrimFollowSource_->addListener(scrimFollowListener_);
  (*scrimFollowListener_)();
}

void ActivityCoordinator::onSwipeDownUpdated(toolkit::Offset delta) {
  // Cleared by hand as soon as the pull begins, since what lies behind the view may come into
  // sight. A rejected swipe sets it again through updateObscuredness().
  activitiesFillingScreen_->setValue(false);
  // A pull of 100 counts as complete. An offset of 30 with a step of 20 gives 0.5, a sum of 130 is
  // held at 1 and a negative sum at 0.
  const double progress = std::clamp((viewPosition_->offset()->value().dy + delta.dy) / 100.0, 0.0, 1.0);
  viewPosition_->setTopSwipeProgress(progress);
}

Future<void> ActivityCoordinator::onSwipeDownEnded(const toolkit::DragEndDetails& details, toolkit::Size screenSize) {
  auto self = shared_from_this();
  const double offset = viewPosition_->offset()->value().dy;
  const double velocity = details.velocity.dy;
  // Both conditions are needed. On a screen 800 high the limit is 40: an offset of 41 at velocity
  // 0 dismisses, while the same offset with an upward velocity returns.
  if (offset > 0.05 * screenSize.height && velocity >= 0) {
    std::vector<Future<void>> runs;
    SurfaceList list = positioned_->get();
    // The slides are collected first and awaited together, so the surfaces leave as one; the
    // host's callback comes after the last has ended.
    for (auto it = list.rbegin(); it != list.rend(); ++it) runs.push_back(slideDownAfterSwipe(*it, velocity));
    co_await toolkit::WaitAll(std::move(runs));
    if (onSwipeDownFromTop_) onSwipeDownFromTop_();
    co_return;
  }
  Log().info("Swipe down from top rejected. yOffset: " + LogDecimal(offset) + "; velocity: " + LogDecimal(velocity));
  co_await viewPosition_->animateBackToFullscreen();
  // Needed after the return: the pull had set activitiesFillingScreen_ to false, and this works
  // the value out again with the offset gone.
  updateObscuredness();
}

Future<void> ActivityCoordinator::slideDownAfterSwipe(std::shared_ptr<SurfaceCoordinator> coordinator,
                                                     double velocity) {
  auto self = shared_from_this();
  // Counts the slides that overlap on one surface. A second swipe during the first makes it 2, and
  // the entry with its reported flag stays until both have ended.
  ++slidingDown_[coordinator.get()].runs;
  co_await coordinator->animateSlideDownFadeOut(velocity);
  // Looked up again, because an iterator from before the wait might no longer be valid.
  auto it = slidingDown_.find(coordinator.get());
  if (it != slidingDown_.end() && --it->second.runs == 0) slidingDown_.erase(it);
}

}  // namespace dockui::presenter
