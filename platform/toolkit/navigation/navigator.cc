/*
 * Keeps a stack of routes and shows them through an overlay. NavigatorState holds the active
 * routes in order, and those still animating out in a second list; each route supplies overlay
 * entries, which OverlayState builds from the top down until an opaque one covers the rest. A push
 * inserts the entries and runs the route's controller forward. A pop delivers the result at once,
 * reverses the controller and finalizes the route when that is dismissed. RouteScope lets a page
 * find its route, and dialogs wrap their page again in inherited values captured from the caller.
 */
#include "platform/toolkit/navigation/navigator.h"

#include <algorithm>
#include <set>
#include <typeindex>

#include "platform/toolkit/runtime/isolate.h"

namespace toolkit {

// ---------------------------------------------------------------- overlay

void OverlayEntry::setOpaque(bool opaque) {
  // A route's status listener calls this on every status change, so an unchanged value must not
  // rebuild the overlay.
  if (opaque == opaque_) return;
  opaque_ = opaque;
  // Which entries below are shown depends on it.
  if (overlay_) overlay_->setState();
}

// Does nothing while no state is attached; an entry that is built later runs its builder then
// anyway.
void OverlayEntry::markNeedsBuild() {
  if (rebuild_) rebuild_();
}

// A second call does nothing, because the overlay clears overlay_ when it removes the entry.
void OverlayEntry::remove() {
  if (overlay_) overlay_->remove(*this);
}

namespace {

// Gives each entry a component and state of its own, so markNeedsBuild can rebuild one entry
// without the whole overlay.
class OverlayEntryComponent : public StatefulComponent {
 public:
  OverlayEntryComponent(OverlayEntryRef entry, bool onstage, KeyRef key)
      : StatefulComponent(std::move(key)), entry_(std::move(entry)), onstage_(onstage) {}
  std::unique_ptr<State> createState() const override;
  const OverlayEntryRef& entry() const { return entry_; }
  bool onstage() const { return onstage_; }

 private:
  OverlayEntryRef entry_;
  bool onstage_;
};

}  // namespace

class OverlayEntryState : public StateOf<OverlayEntryComponent> {
 public:
  void initState() override { attach(); }
  // An update may bring a different entry, so the rebuild hook is set again on whichever one the
  // component now holds.
  void didUpdateComponent(const Component&) override { attach(); }
  void dispose() override {
    // The hook captures this state, and the entry can outlive it, so the hook is cleared here.
    if (entry_ && entry_->rebuild_ && attachedTo_ == entry_.get()) entry_->rebuild_ = nullptr;
  }
  ComponentRef build(BuildContext& context) override {
    bool onstage = component().onstage();
    // A covered entry is still built, so its state lives on while its tickers and painting are
    // switched off.
    return Make<TickerMode>(onstage, Make<Offstage>(!onstage, entry_->builder_(context)));
  }

 private:
  void attach() {
    entry_ = component().entry();
    attachedTo_ = entry_.get();
    entry_->rebuild_ = [this] {
      if (mounted()) setState();
    };
  }
  OverlayEntryRef entry_;
  OverlayEntry* attachedTo_ = nullptr;
};

namespace {
std::unique_ptr<State> OverlayEntryComponent::createState() const { return std::make_unique<OverlayEntryState>(); }
}  // namespace

std::unique_ptr<State> Overlay::createState() const { return std::make_unique<OverlayState>(); }

OverlayState& Overlay::Of(BuildContext& context) {
  auto* state = context.findAncestorStateOfType<OverlayState>();
  if (!state) throw StateError("No Overlay above " + context.component().typeName());
  return *state;
}

// Entries may outlive the overlay. With the back pointer cleared, a later remove() on one does
// nothing instead of reaching a freed state.
OverlayState::~OverlayState() {
  for (auto& entry : entries_) entry->overlay_ = nullptr;
}

void OverlayState::initState() { insertAll(component().initialEntries()); }

// Entries run from bottom to top, and an entry can be in one overlay at a time. If both neighbours
// are given, below wins; if neither is given or the neighbour is not found, the entry goes on top.
// In [a, b, c], inserting x below b gives [a, x, b, c], and above b gives [a, b, x, c].
void OverlayState::insert(OverlayEntryRef entry, const OverlayEntry* below, const OverlayEntry* above) {
  if (!entry) throw ArgumentError::NotNull("entry");
  if (entry->overlay_) throw StateError("The overlay entry is already in an overlay");
  auto at = entries_.end();
  auto find = [this](const OverlayEntry* e) {
    return std::find_if(entries_.begin(), entries_.end(), [e](const OverlayEntryRef& x) { return x.get() == e; });
  };
  if (below) {
    at = find(below);
  } else if (above) {
    at = find(above);
    if (at != entries_.end()) ++at;
  }
  entry->overlay_ = this;
  entries_.insert(at, std::move(entry));
  if (mounted()) setState();
}

// Each entry goes directly above the one before it, which keeps the list's order: x and y above b
// in [a, b, c] give [a, b, x, y, c].
void OverlayState::insertAll(std::vector<OverlayEntryRef> entries, const OverlayEntry* above) {
  const OverlayEntry* after = above;
  for (auto& entry : entries) {
    // Read before the move below empties the reference.
    OverlayEntry* raw = entry.get();
    if (after) {
      insert(std::move(entry), nullptr, after);
    } else {
      insert(std::move(entry));
    }
    after = raw;
  }
}

void OverlayState::remove(OverlayEntry& entry) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const OverlayEntryRef& e) { return e.get() == &entry; });
  if (it == entries_.end()) return;
  // Must come before the erase, which may drop the last reference and destroy the entry.
  entry.overlay_ = nullptr;
  entries_.erase(it);
  if (mounted()) setState();
}

ComponentRef OverlayState::build(BuildContext&) {
  // From the top down: everything up to and including the first opaque entry
  // is shown; below it only entries that keep their state stay (offstage).
  std::vector<ComponentRef> children;
  // With entries A, B and C from bottom to top and B opaque, C and B are shown, and A is kept
  // offstage if it maintains its state or left out otherwise.
  bool covered = false;
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    const OverlayEntryRef& entry = *it;
    if (!covered || entry->maintainState()) {
      // The entry's own key lets its state follow it when entries around it come and go.
      children.push_back(Make<OverlayEntryComponent>(entry, !covered, entry->key_));
    }
    if (entry->opaque()) covered = true;
  }
  // The loop collected the topmost first, but a Stack paints its first child at the bottom.
  std::reverse(children.begin(), children.end());
  return Make<Stack>(Stack::Args{.fit = StackFit::kExpand, .children = std::move(children)});
}

// ---------------------------------------------------------------- captured inherited values

CapturedInherited CapturedInherited::Capture(BuildContext& context) {
  // Walks up from the context and keeps the nearest value of each exact type, since a farther one
  // of the same type is shadowed by it. The list therefore runs from nearest to farthest.
  CapturedInherited captured;
  std::set<std::type_index> seen;
  context.visitAncestorElements([&](Element& e) {
    if (auto* c = dynamic_cast<const CapturableInherited*>(&e.component())) {
      if (seen.insert(std::type_index(typeid(*c))).second) captured.captured_.push_back(c->ref());
    }
    return true;
  });
  return captured;
}

ComponentRef CapturedInherited::wrap(ComponentRef child) const {
  // Wrapping in list order puts the nearest value innermost, as it was in the original tree:
  // [near, far] becomes far around near around the child.
  for (const ComponentRef& c : captured_) child = static_cast<const CapturableInherited&>(*c).wrapAgain(child);
  return child;
}

// ---------------------------------------------------------------- routes

bool Route::isCurrent() const { return navigator_ && navigator_->top() == this; }

// Only the first result counts. Disposing the navigator completes popped routes a second time, and
// that call is ignored.
void Route::complete(std::any result) {
  if (!popped_.isCompleted()) popped_.complete(std::move(result));
}

void Route::finishPop() {
  if (navigator_) navigator_->finalizeRoute(*this);
}

// Registers a dependency on the scope, and gives null when the context is not inside a route.
Route* RouteScope::Of(BuildContext& context) {
  const RouteScope* scope = context.dependOnInheritedComponentOfExactType<RouteScope>();
  return scope ? scope->route() : nullptr;
}

ModalRoute::ModalRoute(Args args) : args_(std::move(args)) {
  // The checks read args_, since args has already been moved from.
  if (!args_.builder) throw ArgumentError::NotNull("builder");
  CheckedDuration(args_.transitionDuration, "transitionDuration");
  setName(args_.name);
}

ModalRoute::~ModalRoute() {
  // The controller is missing if the route was never pushed, and already disposed if dispose() ran
  // first.
  if (controller_ && !controller_->disposed()) controller_->dispose();
}

// Slides the page up by a quarter of its own height while it fades in: a page 800 high starts 200
// lower. The slide and the fade each have their own curve over the same animation.
ComponentRef ModalRoute::DefaultTransitions(BuildContext&, AnimationRef<double> animation, AnimationRef<double>,
                                            ComponentRef child) {
  auto curved = std::make_shared<CurvedAnimation>(animation, Curves::FastOutSlowIn());
  return Make<SlideTransition>(Animate<Offset>(curved, MakeTween(Offset(0, 0.25), Offset(0, 0))),
                               Make<FadeTransition>(Animate<double>(animation, std::make_shared<const CurveTween>(
                                                                                   Curves::EaseIn())),
                                                    child));
}

std::vector<OverlayEntryRef> ModalRoute::createOverlayEntries() {
  // The controller takes its ticks from the navigator, so navigator_ must be set before this
  // method is called.
  controller_ = AnimationController::Make({.duration = args_.transitionDuration,
                                           .reverseDuration = args_.reverseTransitionDuration,
                                           .vsync = navigator(),
                                           .debugLabel = name()});
  std::vector<OverlayEntryRef> entries;
  if (args_.barrierColor || args_.barrierDismissible) {
    entries.push_back(OverlayEntry::Make([this](BuildContext&) -> ComponentRef {
      // The barrier and the page are separate overlay entries with no common scope, so each is
      // wrapped in its own RouteScope.
      return Make<RouteScope>(this, Make<FadeTransition>(controller_, Make<ModalBarrier>(args_.barrierColor,
                                                                                          args_.barrierDismissible)));
    }));
  }
  auto page = OverlayEntry::Make(
      [this](BuildContext&) -> ComponentRef {
        // The Builder provides a context below the RouteScope; with the outer one, the page's
        // builder could not find its route.
        return Make<RouteScope>(this, Make<Builder>([this](BuildContext& context) {
                                  TransitionsBuilder transitions =
                                      args_.transitionsBuilder ? args_.transitionsBuilder : DefaultTransitions;
                                  return transitions(context, controller_, secondary_, buildPage(context));
                                }));
      },
      /*opaque=*/false, args_.maintainState);
  // The page hides what lies below only once it has fully come in, and again
  // from the moment it starts to leave.
  std::weak_ptr<OverlayEntry> weakPage = page;
  statusListener_ = MakeStatusListener([this, weakPage](AnimationStatus status) {
    auto entry = weakPage.lock();
    if (entry) entry->setOpaque(args_.opaque && status == AnimationStatus::kCompleted);
    // Only a route that is no longer active is finalized here; an active one may rest at the start
    // of its animation.
    if (status == AnimationStatus::kDismissed && !isActive()) finishPop();
  });
  controller_->addStatusListener(statusListener_);
  // The page goes last so that it lies above the barrier. The navigator relies on this order: the
  // front entry is the route's lowest and the back its highest.
  entries.push_back(std::move(page));
  return entries;
}

ComponentRef ModalRoute::buildPage(BuildContext& context) { return args_.builder(context); }

void ModalRoute::didPush() { controller_->forward().detach(); }

// The navigator must have moved the route to its leaving list first, because finishPop may run
// before this returns. If the listener has already finished the route, the second call finds
// nothing to do.
void ModalRoute::didPop() {
  controller_->reverse().detach();
  // Already at the start: no status change will report the end.
  if (controller_->status() == AnimationStatus::kDismissed) finishPop();
}

// Ties this route's secondary animation to the one covering it, so its transitions can respond. A
// null or non-modal next route detaches it.
void ModalRoute::didChangeNext(Route* next) {
  auto* modal = dynamic_cast<ModalRoute*>(next);
  secondary_->setParent(modal ? modal->animation() : nullptr);
}

void ModalRoute::dispose() {
  if (controller_ && !controller_->disposed()) controller_->dispose();
}

std::shared_ptr<PageRoute> PageRoute::Make(PageBuilder builder, TransitionsBuilder transitions, Duration duration) {
  return std::make_shared<PageRoute>(
      Args{.builder = std::move(builder), .transitionsBuilder = std::move(transitions), .transitionDuration = duration});
}

// The inherited values are captured now, from the caller's context, because the page will be built
// under the navigator's overlay, where values set below the navigator are out of reach. Not being
// opaque keeps the page underneath visible.
DialogRoute::DialogRoute(BuildContext& context, PageBuilder builder, Color barrierColor, bool barrierDismissible,
                         Duration duration)
    : ModalRoute(Args{.builder = std::move(builder),
                      .transitionsBuilder =
                          [](BuildContext&, AnimationRef<double> animation, AnimationRef<double>, ComponentRef child) {
                            // Qualified because the class's own Make would otherwise hide the free
                            // template.
                            return toolkit::Make<FadeTransition>(
                                std::make_shared<CurvedAnimation>(animation, Curves::EaseOut()), child);
                          },
                      .transitionDuration = duration,
                      .opaque = false,
                      .barrierColor = barrierColor,
                      .barrierDismissible = barrierDismissible}),
      captured_(CapturedInherited::Capture(context)) {}

ComponentRef DialogRoute::buildPage(BuildContext& context) { return captured_.wrap(ModalRoute::buildPage(context)); }

// The future completes with the result given to pop. Inherited values come from the caller's
// context even when the root navigator shows the dialog.
Future<std::any> ShowDialog(BuildContext& context, ModalRoute::PageBuilder builder, bool barrierDismissible,
                            Color barrierColor, bool useRootNavigator) {
  NavigatorState& navigator = Navigator::Of(context, useRootNavigator);
  return navigator.push(DialogRoute::Make(context, std::move(builder), barrierColor, barrierDismissible));
}

// Opaque hit testing makes the barrier take taps even when it is not dismissible, so they do not
// reach the page below.
ComponentRef ModalBarrier::build(BuildContext& context) const {
  Route* route = RouteScope::Of(context);
  bool dismissible = dismissible_;
  return GestureDetector::Make({.onTap =
                                    [route, dismissible] {
                                      // Taps that arrive while the route is already leaving are
                                      // ignored.
                                      if (!dismissible || !route || !route->isActive()) return;
                                      if (route->isCurrent()) {
                                        route->navigator()->pop();
                                      } else {
                                        // Another route lies on top, and pop() would take that
                                        // one, so this route is removed directly, without an exit
                                        // animation.
                                        route->navigator()->removeRoute(*route);
                                      }
                                    },
                                .behavior = HitTestBehavior::kOpaque,
                                .child = Container::Make({.color = color_.value_or(Color::Transparent())})});
}

// ---------------------------------------------------------------- navigator

std::unique_ptr<State> Navigator::createState() const { return std::make_unique<NavigatorState>(); }

// Returns the nearest navigator, or the outermost when rootNavigator is set: found is then
// overwritten at each navigator on the way up. Null if there is none.
NavigatorState* Navigator::MaybeOf(BuildContext& context, bool rootNavigator) {
  NavigatorState* found = nullptr;
  context.visitAncestorElements([&](Element& e) {
    auto* element = dynamic_cast<StatefulElement*>(&e);
    if (!element) return true;
    if (auto* navigator = dynamic_cast<NavigatorState*>(&element->state())) {
      found = navigator;
      return rootNavigator;  // keep going up for the root
    }
    return true;
  });
  return found;
}

NavigatorState& Navigator::Of(BuildContext& context, bool rootNavigator) {
  NavigatorState* navigator = MaybeOf(context, rootNavigator);
  if (!navigator) throw StateError("No Navigator above " + context.component().typeName());
  return *navigator;
}

void NavigatorState::initState() {
  // Only a navigator with no other above it answers the binding's pop requests.
  root_ = context().findAncestorStateOfType<NavigatorState>() == nullptr;
  if (!component().args().initialRoute) throw ArgumentError::NotNull("initialRoute");
  RouteRef first = component().args().initialRoute();
  if (!first) throw ArgumentError::NotNull("initialRoute");
  // Set before the entries are created, because the route's controller takes this navigator as its
  // ticker provider.
  first->navigator_ = this;
  first->overlayEntries_ = first->createOverlayEntries();
  // Puts the first page in place at once instead of playing its entrance; the controller exists
  // only after createOverlayEntries.
  if (auto* modal = dynamic_cast<ModalRoute*>(first.get())) modal->controller()->setValue(1.0);
  routes_.push_back(std::move(first));
  if (root_) {
    if (Binding* binding = Binding::instanceOrNull()) {
      // Answers false when only the first route is left, since pop() then does nothing.
      binding->setRootPopHandler([this]() { return Future<bool>::Value(pop()); });
    }
  }
}

void NavigatorState::dispose() {
  if (root_) {
    if (Binding* binding = Binding::instanceOrNull()) binding->setRootPopHandler(nullptr);
  }
  // Completing each route releases callers still waiting on its result. The routes dispose their
  // controllers before the base class is disposed, because their tickers come from this state.
  for (auto* list : {&routes_, &leaving_}) {
    for (auto& route : *list) {
      route->complete({});
      route->dispose();
      route->navigator_ = nullptr;
    }
    list->clear();
  }
  TickerProviderState<Navigator>::dispose();
}

OverlayState* NavigatorState::overlay() const { return overlayKey_->currentStateAs<OverlayState>(); }

// The overlay reads this list when its state is initialized; pushes and pops after that change the
// overlay directly through insert and remove.
ComponentRef NavigatorState::build(BuildContext&) {
  std::vector<OverlayEntryRef> initial;
  for (auto& route : routes_) {
    for (auto& entry : route->overlayEntries_) initial.push_back(entry);
  }
  return Make<Overlay>(std::move(initial), overlayKey_);
}

// The first route stays, so the navigator does not become empty through pop.
bool NavigatorState::canPop() const { return routes_.size() > 1; }

Future<std::any> NavigatorState::push(RouteRef route) {
  if (!route) throw ArgumentError::NotNull("route");
  if (route->navigator_) throw StateError("The route is already on a navigator");
  OverlayState* overlayState = overlay();
  if (!overlayState) throw StateError("The navigator is not in the tree yet");
  // Taken before the new route is added, while top() is still the one being covered.
  Route* previous = top();
  route->navigator_ = this;
  route->overlayEntries_ = route->createOverlayEntries();
  // Routes on their way out stay above the new one until they are gone.
  const OverlayEntry* below = nullptr;
  for (auto& leaving : leaving_) {
    if (!leaving->overlayEntries_.empty() && leaving->overlayEntries_.front()->mounted()) {
      below = leaving->overlayEntries_.front().get();
      break;
    }
  }
  if (below) {
    // Inserting each entry directly below the same neighbour keeps their order: barrier, then
    // page, then the leaving route.
    for (auto& entry : route->overlayEntries_) overlayState->insert(entry, below);
  } else {
    // Placing the route directly above the previous one's highest entry, rather than on top of
    // everything, leaves other overlay entries such as hero shuttles above it.
    const OverlayEntry* above =
        previous && !previous->overlayEntries_.empty() ? previous->overlayEntries_.back().get() : nullptr;
    overlayState->insertAll(route->overlayEntries_, above);
  }
  routes_.push_back(route);
  // The covered route is linked to the new animation before didPush starts it, and observers are
  // told once it is running.
  if (previous) previous->didChangeNext(route.get());
  route->didPush();
  for (NavigatorObserver* observer : component().args().observers) observer->didPush(*route, previous);
  return route->popped();
}

bool NavigatorState::pop(std::any result) {
  if (!canPop()) return false;
  // Holds the route while it moves from one list to the other, and beyond if didPop finalizes it
  // at once.
  RouteRef route = routes_.back();
  routes_.pop_back();
  route->popping_ = true;
  // Whoever awaits the result gets it now, without waiting for the exit animation.
  route->complete(std::move(result));
  leaving_.push_back(route);
  // Observers are called before didPop, which may finalize the route immediately. By now top() is
  // the route being revealed.
  for (NavigatorObserver* observer : component().args().observers) observer->didPop(*route, top());
  route->didPop();
  return true;
}

// Takes a route out from anywhere in the stack, without an animation and with an empty result.
void NavigatorState::removeRoute(Route& route) {
  auto it = std::find_if(routes_.begin(), routes_.end(), [&](const RouteRef& r) { return r.get() == &route; });
  if (it == routes_.end()) throw ArgumentError("The route is not on this navigator", "route");
  RouteRef removed = *it;
  // Worked out before the erase, which invalidates the iterator.
  bool wasTop = it + 1 == routes_.end();
  routes_.erase(it);
  removed->popping_ = true;
  removed->complete({});
  for (auto& entry : removed->overlayEntries_) entry->remove();
  for (NavigatorObserver* observer : component().args().observers) observer->didRemove(*removed, top());
  // The route now on top is no longer covered, so its secondary animation lets go of the removed
  // route's.
  if (wasTop && top()) top()->didChangeNext(nullptr);
  removed->navigator_ = nullptr;
  // Disposed once the current call chain is done with it.
  ScheduleMicrotask([removed] { removed->dispose(); });
}

void NavigatorState::finalizeRoute(Route& route) {
  auto it = std::find_if(leaving_.begin(), leaving_.end(), [&](const RouteRef& r) { return r.get() == &route; });
  // Only a leaving route can be finalized, so a repeated call ends here.
  if (it == leaving_.end()) return;
  // Keeps the route alive after the erase, since the list may have held the last reference.
  RouteRef finished = *it;
  leaving_.erase(it);
  for (auto& entry : finished->overlayEntries_) entry->remove();
  if (top()) top()->didChangeNext(nullptr);
  finished->navigator_ = nullptr;
  // Called from the route's own animation: its controller goes afterwards.
  ScheduleMicrotask([finished] { finished->dispose(); });
}

}  // namespace toolkit
