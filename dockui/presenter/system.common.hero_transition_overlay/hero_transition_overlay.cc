/*
 * Plays one hero flight between two surfaces. After the first frame, two timed searches collect
 * the tagged heroes under each surface's global key; the one that finishes second triggers the
 * pairing, which measures both rectangles and starts two 400 ms controllers, one for the flight
 * and one for the view. When the view's controller completes, the heroes are shown again and the
 * end is reported; when the flight's completes, a third controller fades the flying picture out.
 * Builds only read the fields these steps leave behind, so each step stores its results before or
 * inside setState. The scrim component is independent of this sequence.
 */
#include "dockui/presenter/system.common.hero_transition_overlay/hero_transition_overlay.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/toolkit/animation/ticker.h"
#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/animation/tween.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"

namespace dockui::presenter {

namespace internal {

namespace {

using toolkit::AnimationController;
using toolkit::AnimationStatus;
using toolkit::ComponentRef;
using toolkit::Element;
using toolkit::Make;

// The heroes under one surface: the first element of each tag, tags in the
// order they were found.
struct Heroes {
  // The map does not keep an order, so the vector carries it: the pair is chosen by the source's
  // order. Each tag in the vector has exactly one entry in the map. The elements are held weakly,
  // since they may be unmounted between the search and the flight.
  std::vector<std::string> tags;
  std::unordered_map<std::string, std::weak_ptr<Element>> byTag;
};

// Depth first, in child order, parents before their children.
void CollectHeroes(const Element& element, Heroes& heroes) {
  // Only children are tested, so the surface's own root element never counts as a hero. The walk
  // continues below a hero, and below a duplicate that was skipped, so nested heroes with other
  // tags are still found.
  element.visitChildren([&heroes](Element& child) {
    if (auto* hero = dynamic_cast<const HeroTransition*>(&child.component())) {
      const std::string& tag = hero->args().tag;
      if (!heroes.byTag.contains(tag)) {
        heroes.tags.push_back(tag);
        heroes.byTag.emplace(tag, child.shared_from_this());
      }
    }
    CollectHeroes(child, heroes);
  });
}

Heroes AllHeroesFor(const toolkit::GlobalKey& surface) {
  Heroes heroes;
  // A key that is not attached to an element gives an empty result, which later simply means that
  // there is no pair.
  if (Element* root = surface.currentElement()) CollectHeroes(*root, heroes);
  return heroes;
}

// The hero's rectangle in the coordinates of its surface's render object.
std::optional<toolkit::Rect> TransitionRect(const Element& hero, const toolkit::GlobalKey& surface) {
  auto* box = dynamic_cast<toolkit::RenderBox*>(hero.findRenderObject());
  toolkit::RenderObject* surfaceObject = surface.currentRenderObject();
  if (!box || !surfaceObject) return std::nullopt;
  toolkit::Matrix transform = box->getTransformTo(surfaceObject);
  // The box's own rectangle starts at its origin; the transform moves it into the surface's space.
  // A 100 × 100 hero placed at (200, 150) gives the edges 200, 150, 300, 250.
  return transform.transformBounds(toolkit::Rect::FromOffsetSize({}, box->size()));
}

// Null when the element is gone, is no longer mounted or has another kind of state, so callers
// must test the result before use.
HeroTransitionState* HeroStateOf(const std::weak_ptr<Element>& weak) {
  std::shared_ptr<Element> element = weak.lock();
  auto* stateful = dynamic_cast<toolkit::StatefulElement*>(element.get());
  return stateful && stateful->mounted() ? dynamic_cast<HeroTransitionState*>(&stateful->state()) : nullptr;
}

}  // namespace

// Keeps the progress of one transition: the search, the flight together with the view, then the
// fade-out. Two status listeners and two timers move it forward, and build() derives the picture
// from the flags and the chosen hero.
class HeroTransitionOverlayState final : public toolkit::TickerProviderState<HeroTransitionOverlay> {
 public:
  void initState() override {
    const toolkit::CurveRef& curve = HeroTransitionOverlay::Curve();
    flightController_ = MakeController("hero flight");
    viewController_ = MakeController("hero view");
    fadeOutController_ = MakeController("hero fade-out");
    // The flight and the fade-out run through the curve, whereas viewController_ is used raw, so
    // the view fades in linearly.
    flight_ = std::make_shared<toolkit::CurvedAnimation>(flightController_, curve);
    auto fadeCurved = std::make_shared<toolkit::CurvedAnimation>(fadeOutController_, curve);
    // Reversed tween: the picture is fully opaque while the fade-out controller rests at 0, hence
    // during the whole flight, and transparent once it reaches 1.
    fadeOut_ = toolkit::Animate<double>(fadeCurved, toolkit::MakeTween(1.0, 0.0));
    flightController_->addStatusListener(toolkit::MakeStatusListener([this](AnimationStatus status) {
      if (status == AnimationStatus::kCompleted) fadeOutController_->forward().detach();
    }));
    viewController_->addStatusListener(toolkit::MakeStatusListener([this](AnimationStatus status) {
      if (status != AnimationStatus::kCompleted) return;
      // The view is marked as shown and the heroes are restored before the callback runs, so the
      // owner is told only after this state has finished its own part. The callback is read from
      // the current component at that moment.
      setState([this] { viewShown_ = true; });
      showHeroes();
      if (component().args().onTransitionEnd) component().args().onTransitionEnd();
    }));
    fadeOutController_->addStatusListener(toolkit::MakeStatusListener([this](AnimationStatus status) {
      if (status == AnimationStatus::kCompleted) setState([this] { heroFadedOut_ = true; });
    }));
  }

  void didChangeDependencies() override {
    toolkit::TickerProviderState<HeroTransitionOverlay>::didChangeDependencies();
    // One transition per overlay: a later change of a dependency (a new
    // screen size) does not start another search.
    if (!searchStarted_) {
      searchStarted_ = true;
      findAllHeroes();
    }
  }

  // The flag is cleared first because the pending frame and timer callbacks hold a plain pointer
  // to this state and test the flag before touching it. The controllers use this state as their
  // ticker provider, so they go before the base class is disposed.
  void dispose() override {
    *alive_ = false;
    flightController_->dispose();
    viewController_->dispose();
    fadeOutController_->dispose();
    toolkit::TickerProviderState<HeroTransitionOverlay>::dispose();
  }

  ComponentRef build(toolkit::BuildContext& context) override {
    // Read on the first build and kept from then on. It has to be set before heroLayer() runs,
    // which dereferences it.
    if (!screenSize_) screenSize_ = toolkit::MediaQuery::Of(context).size;
    return Make<LaidOutOffstage>(
        !searchDone_, toolkit::Stack::Make({.alignment = toolkit::Alignment::TopLeft(),
                                            .fit = toolkit::StackFit::kLoose,
                                            .clipBehavior = toolkit::Clip::kHardEdge,
                                            .children = {destinationView(), heroLayer()}}));
  }

 private:
  std::shared_ptr<AnimationController> MakeController(const char* label) {
    return AnimationController::Make({.duration = toolkit::Milliseconds(400), .vsync = this, .debugLabel = label});
  }

  // One structure throughout, so the destination's elements stay as it goes
  // from hidden to shown: offstage until the search is done (and, for a
  // transition without cross-fade, until the view is shown), under the view
  // controller's own (linear) value when it cross-fades.
  ComponentRef destinationView() {
    bool paired = currentHero_ != nullptr;
    // currentHero_ is the source's component, so the destination hero's own viewTransition has no
    // influence here.
    bool crossfade = paired && currentHero_->args().viewTransition == ViewTransitionType::crossfade;
    bool offstage = !searchDone_ || (paired && !crossfade && !viewShown_);
    toolkit::AnimationRef<double> opacity = crossfade ? toolkit::AnimationRef<double>(viewController_) : opaque_;
    return Make<LaidOutOffstage>(offstage, Make<toolkit::FadeTransition>(opacity, component().args().child));
  }

  ComponentRef heroLayer() {
    // There is nothing to fly without a pair, after the fade-out, or when a rectangle could not be
    // measured. In the last case the controllers still run and the end is still reported.
    if (!currentHero_ || heroFadedOut_ || !rectTween_) return Make<toolkit::Offstage>(true, nullptr);
    std::shared_ptr<const HeroTransition> hero = currentHero_;
    ComponentRef flying;
    // Without an overlay builder the flying content is made once here and reused on each tick.
    // With one, it is made anew per tick, because the builder is given the current size and
    // position.
    if (!hero->args().overlayBuilder) {
      flying = Make<toolkit::Builder>([child = hero->args().child](toolkit::BuildContext&) { return child; },
                                      overlayKey_);
    }
    auto tween = rectTween_;
    auto flight = flight_;
    auto fadeOut = fadeOut_;
    auto controller = flightController_;
    toolkit::Size screen = *screenSize_;
    // The closure holds copies of the shared pointers and the screen size instead of this state,
    // so a tick does not depend on the state's fields.
    return Make<toolkit::AnimatedBuilder>(
        flight_, [hero, flying, tween, flight, fadeOut, controller, screen](
                     toolkit::BuildContext&, const ComponentRef&) -> ComponentRef {
          toolkit::Rect rect = tween->transform(flight->value());
          ComponentRef content = flying;
          if (!content) {
            content = toolkit::Stack::Make(
                {.alignment = toolkit::Alignment::TopLeft(),
                 .fit = toolkit::StackFit::kLoose,
                 .clipBehavior = toolkit::Clip::kHardEdge,
                 .children = {Make<LaidOutOffstage>(true, hero->args().child),
                              hero->args().overlayBuilder(toolkit::Size(rect.right - rect.left, rect.bottom - rect.top),
                                                          toolkit::Offset(rect.left, rect.top), controller)}});
          }
          // The right and bottom edges become insets from the screen's far edges. On a 400 × 300
          // screen, a rectangle of 100, 75, 200, 175 gives right = 200 and bottom = 125, which
          // fixes the child's size at 100 × 100.
          return toolkit::Positioned::Make(
              {.left = rect.left,
               .top = rect.top,
               .right = screen.width - rect.right,
               .bottom = screen.height - rect.bottom,
               .child = Make<toolkit::IgnorePointer>(
                   Make<toolkit::RepaintBoundary>(Make<toolkit::FadeTransition>(fadeOut, content)))});
        });
  }

  // After the current frame: the source's heroes in the next turn, the
  // destination's 100 ms later (once it has been laid out).
  void findAllHeroes() {
    // The callbacks share ownership of the flag, so it can still be read after this state has been
    // destroyed.
    std::shared_ptr<bool> alive = alive_;
    toolkit::Binding::instance().frameClock().addPostFrameCallback([this, alive](toolkit::Duration) {
      if (!*alive) return;
      sourceTimer_ = toolkit::Timer::Run(toolkit::Duration(0), [this, alive] {
        if (!*alive) return;
        sourceHeroes_ = AllHeroesFor(*component().args().sourceKey);
        sourceSearched_ = true;
        // Both searches make this check, so the pairing starts from whichever ends last and does
        // not depend on the order of the timers.
        if (destinationSearched_) heroSearchComplete();
      });
      destinationTimer_ = toolkit::Timer::Run(toolkit::Milliseconds(100), [this, alive] {
        if (!*alive) return;
        destinationHeroes_ = AllHeroesFor(*component().args().destinationKey);
        destinationSearched_ = true;
        if (sourceSearched_) heroSearchComplete();
      });
    });
  }

  void heroSearchComplete() {
    // Pairing comes before setState so that the next build already sees the hero and its tween,
    // and before hideHeroes() so that the rectangles are measured while neither hero has been told
    // to hide.
    findIntersectingHeroes();
    setState([this] { searchDone_ = true; });
    if (intersectingTags_.empty()) {
      // The destination shows unchanged; the transition is over.
      if (component().args().onTransitionEnd) component().args().onTransitionEnd();
      return;
    }
    hideHeroes();
    flightController_->forward().detach();
    viewController_->forward().detach();
  }

  void findIntersectingHeroes() {
    if (sourceHeroes_.tags.empty() || destinationHeroes_.tags.empty()) return;
    for (const std::string& tag : sourceHeroes_.tags) {
      if (destinationHeroes_.byTag.contains(tag)) intersectingTags_.push_back(tag);
    }
    if (intersectingTags_.empty()) return;
    // With source tags A, B and destination tags B, A the shared list is A, B, and A flies. The
    // other shared tags stay where they are.
    const std::string& tag = intersectingTags_.front();
    sourceHero_ = sourceHeroes_.byTag[tag];
    destinationHero_ = destinationHeroes_.byTag[tag];
    std::shared_ptr<Element> source = sourceHero_.lock();
    std::shared_ptr<Element> destination = destinationHero_.lock();
    // If an element has gone since its search, currentHero_ stays null and the destination shows
    // at once. The shared tag still makes the controllers run, so onTransitionEnd comes 400 ms
    // later.
    if (!source || !destination) return;
    // The cast relies on CollectHeroes() having stored only elements whose component is a
    // HeroTransition.
    currentHero_ = std::static_pointer_cast<const HeroTransition>(source->componentRef());
    std::optional<toolkit::Rect> from = TransitionRect(*source, *component().args().sourceKey);
    std::optional<toolkit::Rect> to = TransitionRect(*destination, *component().args().destinationKey);
    if (from && to) rectTween_ = std::make_shared<const toolkit::Tween<toolkit::Rect>>(*from, *to);
  }

  void hideHeroes() {
    if (HeroTransitionState* source = HeroStateOf(sourceHero_)) source->hideChild();
    if (HeroTransitionState* destination = HeroStateOf(destinationHero_)) destination->hideChild();
  }

  void showHeroes() {
    if (HeroTransitionState* source = HeroStateOf(sourceHero_)) source->showChild();
    if (HeroTransitionState* destination = HeroStateOf(destinationHero_)) destination->showChild();
  }

  std::shared_ptr<AnimationController> flightController_, viewController_, fadeOutController_;
  toolkit::AnimationRef<double> flight_, fadeOut_;
  toolkit::AnimationRef<double> opaque_ = std::make_shared<toolkit::AlwaysStoppedAnimation<double>>(1.0);
  std::optional<toolkit::Size> screenSize_;
  toolkit::KeyRef overlayKey_ = std::make_shared<const toolkit::GlobalKey>("hero overlay");
  Heroes sourceHeroes_, destinationHeroes_;
  std::vector<std::string> intersectingTags_;
  // The elements are weak, but the source's component below is owned, so the flying picture can
  // still be built if the source surface goes away during the flight.
  std::weak_ptr<Element> sourceHero_, destinationHero_;
  std::shared_ptr<const HeroTransition> currentHero_;
  std::shared_ptr<const toolkit::Tween<toolkit::Rect>> rectTween_;
  toolkit::Timer sourceTimer_, destinationTimer_;
  // These flags only ever go from false to true, which limits a state object to one transition.
  // Without a pair, viewShown_ and heroFadedOut_ stay false, and the builds do not consult them
  // then.
  bool searchStarted_ = false, sourceSearched_ = false, destinationSearched_ = false;
  bool searchDone_ = false, heroFadedOut_ = false, viewShown_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace internal

std::unique_ptr<toolkit::State> HeroTransitionOverlay::createState() const {
  return std::make_unique<internal::HeroTransitionOverlayState>();
}

const toolkit::CurveRef& HeroTransitionOverlay::Curve() {
  // Slow at both ends: half of the time gives a progress of about 0.517.
  static const toolkit::CurveRef curve = std::make_shared<const toolkit::Cubic>(0.645, 0.045, 0.355, 1.0);
  return curve;
}

const toolkit::KeyRef& OverlayScrim::ScrimKey() {
  static const toolkit::KeyRef key = toolkit::MakeValueKey("PresenterWidget surface scrim");
  return key;
}

toolkit::ComponentRef OverlayScrim::build(toolkit::BuildContext&) const {
  // A zero or negative opacity takes the empty box, which carries no key, so a lookup by
  // ScrimKey() finds nothing.
  toolkit::ComponentRef fill = opacity_ > 0 ? toolkit::Container::Make({.color = color_.withOpacity(opacity_),
                                                                        .key = ScrimKey()})
                                            : toolkit::Make<toolkit::SizedBox>(0, 0);
  return toolkit::Make<toolkit::IgnorePointer>(fill);
}

}  // namespace dockui::presenter
