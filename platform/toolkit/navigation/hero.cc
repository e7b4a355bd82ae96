/*
 * Pairs heroes that share a tag across two routes and flies a shuttle between them. A push or pop
 * reaches HeroController, which looks up both routes' heroes in a process-wide registry, hides
 * each matched pair and inserts an overlay entry for the shuttle. The shuttle is placed by
 * interpolating between the two measured boxes with the upper route's animation. A status listener
 * ends the flight at the end of that animation, removes the entry and shows the heroes again.
 * Flights hold raw hero pointers, so their callbacks check shared alive flags before using them.
 */
#include "platform/toolkit/navigation/hero.h"

#include <algorithm>
#include <map>

namespace toolkit {

// ---------------------------------------------------------------- hero

std::unique_ptr<State> Hero::createState() const { return std::make_unique<HeroState>(); }

namespace {
// The pointers do not own: initState adds a hero and dispose erases it, which keeps freed states
// out of the list.
std::vector<HeroState*>& Registry() {
  static std::vector<HeroState*> heroes;
  return heroes;
}
}  // namespace

const std::vector<HeroState*>& HeroState::All() { return Registry(); }

void HeroState::initState() {
  route_ = RouteScope::Of(context());
  Registry().push_back(this);
}

// Flights copy the alive_ pointer, so they can still read false from it after this state has been
// freed.
void HeroState::dispose() {
  *alive_ = false;
  std::erase(Registry(), this);
}

ComponentRef HeroState::build(BuildContext&) {
  // A hidden hero keeps its place and size, unseen, while its shuttle flies.
  return hidden_ ? Make<Opacity>(0.0, component().args().child) : component().args().child;
}

// The mounted test lets a flight end after a hero has left the tree without calling setState on
// it.
void HeroState::setHidden(bool hidden) {
  if (hidden == hidden_ || !mounted()) return;
  setState([&] { hidden_ = hidden; });
}

// Gives a default rectangle when there is no render box or it has not been laid out yet.
Rect HeroState::globalRect() const {
  auto* box = dynamic_cast<RenderBox*>(context().findRenderObject());
  if (!box || !box->hasSize()) return {};
  Offset origin = box->localToGlobal({});
  return Rect::FromOffsetSize(origin, box->size());
}

// ---------------------------------------------------------------- flights

struct HeroController::Flight {
  HeroState* lower = nullptr;  // the hero in the route below
  HeroState* upper = nullptr;  // the hero in the route on top
  std::shared_ptr<bool> lowerAlive, upperAlive;
  bool heroesAlive() const { return *lowerAlive && *upperAlive; }
  std::string tag;
  HeroFlightDirection direction;
  AnimationRef<double> animation;
  OverlayEntryRef entry;
  StatusListenerRef status;
  // Cleared by the controller's destructor, so a status listener that fires later returns at once.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

HeroController::HeroController() : flights_(std::make_shared<std::vector<std::shared_ptr<Flight>>>()) {}

HeroController::~HeroController() {
  for (auto& flight : *flights_) {
    *flight->alive = false;
    if (flight->entry) flight->entry->remove();
  }
}

// A first route has no previous one; the cast then gives null and nothing flies.
void HeroController::didPush(Route& route, Route* previous) {
  auto* upper = dynamic_cast<ModalRoute*>(&route);
  auto* lower = dynamic_cast<ModalRoute*>(previous);
  if (!upper || !lower) return;
  // The new route's heroes exist once its first frame is built.
  Binding* binding = Binding::instanceOrNull();
  if (!binding) return;
  // Held weakly, so waiting for the frame does not keep either route alive.
  std::weak_ptr<Route> weakUpper = route.shared_from_this(), weakLower = previous->shared_from_this();
  auto flights = flights_;
  binding->frameClock().addPostFrameCallback([this, flights, weakUpper, weakLower](Duration) {
    auto u = std::dynamic_pointer_cast<ModalRoute>(weakUpper.lock());
    auto l = std::dynamic_pointer_cast<ModalRoute>(weakLower.lock());
    // The new route may have been popped before this frame, so it must still be active.
    if (u && l && flights.use_count() > 1 && u->isActive()) startFlights(*u, *l, HeroFlightDirection::kPush);
  });
  // Asks for a frame, since the callback would otherwise wait until something else caused one.
  binding->frameClock().scheduleFrame();
}

// NavigatorState::pop calls this before the route starts to reverse, so the flights' listeners are
// attached before the animation can end.
void HeroController::didPop(Route& route, Route* previous) {
  auto* upper = dynamic_cast<ModalRoute*>(&route);
  auto* lower = dynamic_cast<ModalRoute*>(previous);
  if (!upper || !lower) return;
  startFlights(*upper, *lower, HeroFlightDirection::kPop);
}

void HeroController::startFlights(ModalRoute& upperRoute, ModalRoute& lowerRoute, HeroFlightDirection direction) {
  std::map<std::string, HeroState*> lowerHeroes, upperHeroes;
  // If a tag occurs twice in one route, the hero registered last replaces the earlier one.
  for (HeroState* hero : HeroState::All()) {
    if (hero->route() == &lowerRoute) lowerHeroes[hero->component().args().tag] = hero;
    if (hero->route() == &upperRoute) upperHeroes[hero->component().args().tag] = hero;
  }
  NavigatorState* navigator = upperRoute.navigator() ? upperRoute.navigator() : lowerRoute.navigator();
  OverlayState* overlay = navigator ? navigator->overlay() : nullptr;
  // Returning before the loop matters: no hero is hidden unless there is an overlay to show its
  // shuttle.
  if (!overlay) return;
  bool userGesture = direction == HeroFlightDirection::kPop && upperRoute.popGestureInProgress();
  for (auto& [tag, upper] : upperHeroes) {
    auto it = lowerHeroes.find(tag);
    if (it == lowerHeroes.end()) continue;
    HeroState* lower = it->second;
    // For a pop by gesture, the flag of the hero in the leaving route decides.
    if (userGesture && !upper->component().args().transitionOnUserGestures) continue;
    auto flight = std::make_shared<Flight>();
    flight->lower = lower;
    flight->upper = upper;
    flight->lowerAlive = lower->alive();
    flight->upperAlive = upper->alive();
    flight->tag = tag;
    flight->direction = direction;
    flight->animation = upperRoute.animation();
    // The flight owns the entry and the listener, so a strong capture in either would form a
    // cycle.
    std::weak_ptr<Flight> weak = flight;
    flight->entry = OverlayEntry::Make([weak](BuildContext& context) -> ComponentRef {
      auto f = weak.lock();
      if (!f || !f->heroesAlive()) return Make<SizedBox>(0.0, 0.0);
      HeroState* from = f->direction == HeroFlightDirection::kPush ? f->lower : f->upper;
      HeroState* to = f->direction == HeroFlightDirection::kPush ? f->upper : f->lower;
      // The destination hero's builder wins over the source's; with neither, the destination's
      // child flies.
      const HeroFlightShuttleBuilder& custom = to->component().args().flightShuttleBuilder
                                                   ? to->component().args().flightShuttleBuilder
                                                   : from->component().args().flightShuttleBuilder;
      ComponentRef shuttle = custom ? custom(context, f->animation, f->direction, from->context(), to->context())
                                    : to->component().args().child;
      // Both ends are measured every frame: a hero whose route moves is followed.
      return Make<AnimatedBuilder>(
          f->animation,
          [weak](BuildContext&, const ComponentRef& child) -> ComponentRef {
            // This runs on later animation ticks too, when a hero may have gone since the entry
            // was built.
            auto f = weak.lock();
            if (!f || !f->heroesAlive()) return Make<SizedBox>(0.0, 0.0);
            // The tween runs from lower to upper in both directions, because a pop plays the
            // animation from 1 back to 0. With left edges at 0 and 100, a value of 0.25 gives 25
            // either way.
            Rect rect = Tween<Rect>(f->lower->globalRect(), f->upper->globalRect()).transform(f->animation->value());
            return Make<Stack>(Stack::Args{.children = {Positioned::Make({.left = rect.left,
                                                                           .top = rect.top,
                                                                           .width = rect.width(),
                                                                           .height = rect.height(),
                                                                           .child = child})}});
          },
          shuttle);
    });
    auto flights = flights_;
    flight->status = MakeStatusListener([weak, flights](AnimationStatus status) {
      // This strong reference keeps the flight alive while it removes its own listener and leaves
      // the list below.
      auto f = weak.lock();
      if (!f || !*f->alive) return;
      bool ended = (f->direction == HeroFlightDirection::kPush && status == AnimationStatus::kCompleted) ||
                   (f->direction == HeroFlightDirection::kPop && status == AnimationStatus::kDismissed);
      if (!ended) return;
      f->entry->remove();
      if (*f->lowerAlive) f->lower->setHidden(false);
      if (*f->upperAlive) f->upper->setHidden(false);
      f->animation->removeStatusListener(f->status);
      std::erase(*flights, f);
    });
    flight->animation->addStatusListener(flight->status);
    lower->setHidden(true);
    upper->setHidden(true);
    overlay->insert(flight->entry);
    // The list holds the lasting reference; without it the weak pointers above would expire when
    // this loop pass ends.
    flights_->push_back(std::move(flight));
  }
}

}  // namespace toolkit
