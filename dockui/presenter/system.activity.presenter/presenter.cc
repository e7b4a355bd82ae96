/*
 * Turns the coordinator's list of surfaces into a stack of layers and routes touches on those
 * layers back to the coordinator. Presenter::build passes on the screen size, then nests two
 * builders: the outer one follows the view's offset, the inner one the surface list. A change of
 * the list runs buildSurfaceStack again, while a change of the offset just moves the finished
 * stack. The scrim and the swipe strip have builders of their own, so their changes don't rebuild
 * the list. Gesture callbacks hold the coordinator weakly and do nothing once it is gone.
 */
#include "dockui/presenter/system.activity.presenter/presenter.h"


#include "dockui/presenter/system.common.hero_transition_overlay/hero_transition_overlay.h"
#include "dockui/presenter/system.common.surface_container/positioned_surface_container.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/layout.h"

namespace dockui::presenter {

namespace {

using toolkit::ComponentRef;

const toolkit::Logger& Log() { return toolkit::Logger::Get("presenter"); }


// Colour and opacity are merged into one listenable, so a change of either rebuilds this layer
// alone. The repaint boundary keeps a fading scrim from repainting the surfaces around it.
ComponentRef ScrimLayer(const std::shared_ptr<SurfaceScrimOpacityModel>& scrim) {
  auto color = scrim->color();
  auto opacity = scrim->opacity();
  auto layer = toolkit::Make<TLListenableBuilder>(
      toolkit::Listenable::Merge({color, opacity}),
      [color, opacity](toolkit::BuildContext&, const ComponentRef&) -> ComponentRef {
        const double value = opacity->value();
        // Out of layout and painting rather than painted invisibly.
        if (!Presenter::scrimIsShown(value)) return toolkit::SizedBox::Shrink();
        // The fade is applied once, by the Opacity layer; the scrim inside is given 1.0, as
        // passing the value there too would multiply it (0.5 would look like 0.25). Pointers are
        // ignored, leaving touches to the detectors.
        return toolkit::Make<toolkit::IgnorePointer>(
            toolkit::Make<toolkit::Opacity>(value, toolkit::Make<OverlayScrim>(color->value(), 1.0)), true);
      });
  return toolkit::Make<toolkit::RepaintBoundary>(layer, Presenter::ScrimLayerKey());
}

// Takes the top surface because either it or the coordinator can switch the swipe off. Both
// sources are listened to, so the strip comes and goes without a new stack.
ComponentRef SwipeDownStrip(const std::shared_ptr<ActivityCoordinator>& coordinator,
                            const std::shared_ptr<SurfaceCoordinator>& top, toolkit::Size screenSize) {
  auto powerswipe = top->powerswipeOptions();
  auto disableTopSwipe = coordinator->disableTopSwipe();
  std::weak_ptr<ActivityCoordinator> weak = coordinator;
  return toolkit::Make<TLListenableBuilder>(
      toolkit::Listenable::Merge({powerswipe, disableTopSwipe}),
      [powerswipe, disableTopSwipe, weak, screenSize](toolkit::BuildContext&, const ComponentRef&) -> ComponentRef {
        const bool disabled = disableTopSwipe->value();
        const bool surfaceDisables = powerswipe->get().message.disablepowerswipe();
        if (disabled || surfaceDisables) {
          Log().info(std::string("Powerswipe disabled. disableTopSwipe: ") + (disabled ? "true" : "false") +
                     ", top surface disablePowerswipe: " + (surfaceDisables ? "true" : "false"));
          // An empty box that ignores pointers takes the strip's place, so touches along the top
          // edge reach the surface below.
          return toolkit::Make<toolkit::IgnorePointer>(toolkit::SizedBox::Shrink(), true);
        }
        // Translucent hit testing lets the surface under the strip receive the same touches, so
        // controls in its top 32 pixels still work. The end of a drag also passes the screen size
        // this stack was built with, and its future is detached because a gesture callback can't
        // wait.
        return toolkit::Positioned::Make({
            .left = 0,
            .top = 0,
            .right = 0,
            .height = Presenter::kSwipeDownStripHeight,
            .child = toolkit::GestureDetector::Make({
                .onVerticalDragUpdate =
                    [weak](const toolkit::DragUpdateDetails& details) {
                      if (auto c = weak.lock()) c->onSwipeDownUpdated(details.delta);
                    },
                .onVerticalDragEnd =
                    [weak, screenSize](const toolkit::DragEndDetails& details) {
                      if (auto c = weak.lock()) c->onSwipeDownEnded(details, screenSize).detach();
                    },
                .behavior = toolkit::HitTestBehavior::kTranslucent,
                .key = Presenter::SwipeDownStripKey(),
            }),
        });
      });
}

}  // namespace

Presenter::Presenter(std::shared_ptr<ActivityCoordinator> coordinator, toolkit::KeyRef key)
    : toolkit::StatelessComponent(std::move(key)), coordinator_(std::move(coordinator)) {
  // Checked here so that build can use the coordinator without a test.
  if (!coordinator_) throw toolkit::ArgumentError::NotNull("coordinator");
}

// Built on the first call and shared afterwards, like the three keys below, so the layer keeps one
// identity across rebuilds and can be found from outside.
const toolkit::KeyRef& Presenter::TapToDismissKey() {
  static const toolkit::KeyRef key = toolkit::MakeValueKey("Presenter tap to dismiss");
  return key;
}
const toolkit::KeyRef& Presenter::SplitScreenDetectorKey() {
  static const toolkit::KeyRef key = toolkit::MakeValueKey("Presenter split-screen dismiss");
  return key;
}
const toolkit::KeyRef& Presenter::SwipeDownStripKey() {
  static const toolkit::KeyRef key = toolkit::MakeValueKey("Presenter swipe down");
  return key;
}
const toolkit::KeyRef& Presenter::ScrimLayerKey() {
  static const toolkit::KeyRef key = toolkit::MakeValueKey("Presenter scrim layer");
  return key;
}

// Works upwards through the list and adds extra layers at the last surface alone. For home under a
// clipped timer that is no hero destination, the result is home, scrim, tap layer, split-screen
// detector, timer, swipe strip: six children. If timer is a hero destination it is home, overlay,
// strip. An empty list gives no children.
std::vector<ComponentRef> Presenter::buildSurfaceStack(const std::shared_ptr<ActivityCoordinator>& coordinator,
                                                       const SurfaceList& surfaces, toolkit::Size screenSize) {
  std::weak_ptr<ActivityCoordinator> weak = coordinator;
  auto dismiss = [weak] {
    if (auto c = weak.lock()) c->dismissInterruptSurface();
  };
  std::vector<ComponentRef> children;
  for (size_t i = 0; i < surfaces.size(); ++i) {
    const auto& surface = surfaces[i];
    const bool last = i + 1 == surfaces.size();
    // These layers go in before the top surface is added, which puts them beneath it but above
    // everything lower. A touch that the top surface leaves alone then dismisses instead of
    // reaching the surfaces below.
    if (last && !surface->heroTransitionDestination()) {
      children.push_back(ScrimLayer(coordinator->surfaceScrimOpacityModel()));
      children.push_back(toolkit::GestureDetector::Make({.onTap = dismiss,
                                                         .behavior = toolkit::HitTestBehavior::kOpaque,
                                                         .child = toolkit::SizedBox::Expand(),
                                                         .key = TapToDismissKey()}));
      // With a clip above 0 the top surface leaves part of the screen uncovered, where a
      // horizontal drag can dismiss it too. The detector is opaque and covers the tap layer, so it
      // needs the tap handler as well.
      if (surfaces.size() >= 2 && surface->surfacePosition()->clipAmount()->value() > 0) {
        children.push_back(toolkit::GestureDetector::Make({
            .onTap = dismiss,
            .onHorizontalDragUpdate =
                [weak](const toolkit::DragUpdateDetails& details) {
                  if (auto c = weak.lock()) c->onGestureSwipeUpdated(details.delta);
                },
            .onHorizontalDragEnd =
                [weak](const toolkit::DragEndDetails&) {
                  auto c = weak.lock();
                  // The interrupt may have gone between the start and the end of the drag, so it
                  // is tested before it is dereferenced.
                  if (c && c->currentInterrupt()) c->onGestureSwipeEnded(*c->currentInterrupt());
                },
            .behavior = toolkit::HitTestBehavior::kOpaque,
            .child = toolkit::SizedBox::Expand(),
            .key = SplitScreenDetectorKey(),
        }));
      }
    }
    // The overlay needs a surface below as its source, so i must be above 0. A hero destination
    // that stands alone is added as a plain surface, still without scrim or tap layer.
    if (last && surface->heroTransitionDestination() && i > 0) {
      std::weak_ptr<SurfaceCoordinator> destination = surface;
      children.push_back(toolkit::Make<HeroTransitionOverlay>(HeroTransitionOverlay::Args{
          .sourceKey = surfaces[i - 1]->key(),
          .destinationKey = surface->key(),
          .child = surface->widget(),
          .onTransitionEnd =
              [destination] {
                // Clears the mark when the transition ends. The weak pointer allows for the
                // surface being removed before that.
                if (auto s = destination.lock()) s->removeHeroTransitionDestination();
              },
      }));
    } else {
      children.push_back(surface->widget());
    }
    // Added last so that it lies over the top surface and gets downward drags at the screen's
    // edge.
    if (last) children.push_back(SwipeDownStrip(coordinator, surface, screenSize));
  }
  return children;
}

ComponentRef Presenter::build(toolkit::BuildContext& context) const {
  const toolkit::Size size = toolkit::MediaQuery::Of(context).size;
  Log().info("Updating screenSize to width: " + LogDecimal(size.width) + ", height " + LogDecimal(size.height));
  // The setter is optional. It runs before the stack is made, so surfaces built below work with
  // the current size.
  if (coordinator_->screenSizeSetter()) coordinator_->screenSizeSetter()(size);
  auto coordinator = coordinator_;
  auto positioned = coordinator->positioned();
  auto stack = toolkit::Make<TLListenableBuilder>(
      positioned, [coordinator, positioned, size](toolkit::BuildContext&, const ComponentRef&) -> ComponentRef {
        return toolkit::Stack::Make({.fit = toolkit::StackFit::kExpand,
                                     .clipBehavior = toolkit::Clip::kHardEdge,
                                     .children = buildSurfaceStack(coordinator, positioned->get(), size)});
      });
  // The stack is handed to the offset's builder as a ready child behind a repaint boundary, so
  // dragging the view makes a new transform per change and leaves the surfaces as painted.
  auto offset = coordinator->presenterViewPositionModel()->offset();
  return toolkit::Make<TLListenableBuilder>(
      offset,
      [offset](toolkit::BuildContext&, const ComponentRef& child) -> ComponentRef {
        return toolkit::Transform::Translate(offset->value(), child);
      },
      toolkit::Make<toolkit::RepaintBoundary>(stack));
}

}  // namespace dockui::presenter
