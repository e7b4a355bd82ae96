// dockui/presenter/system.common.hero_transition_overlay/hero_transition_overlay.h
//
// HeroTransitionOverlay: wraps the new top surface (the destination) of a
// push over another surface (the source). After its first frame it looks for
// the HeroTransition components under both surfaces (the source at once, the
// destination 100 ms later, so that it has been laid out) and pairs them by
// tag, the first tag of the source, in tree order, that the destination also
// has. With a pair, both heroes hide their children, the source hero's child
// flies from its rectangle to the destination hero's (400 ms, ease in-out
// cubic) while the destination comes into view as the source hero says
// (cross-fading linearly, or at once when the flight ends); at 400 ms both
// heroes show their children again and `onTransitionEnd` is called; the
// flying picture then fades out over 400 ms. Without a pair the destination
// is shown unchanged and `onTransitionEnd` is called once. Nothing of the
// destination is painted before the search is complete.
//
// OverlayScrim: the colour layer the presenter puts between the top surface
// and the surfaces below; it ignores pointers.
//
// Example:
//   toolkit::Make<HeroTransitionOverlay>(HeroTransitionOverlay::Args{
//       .sourceKey = belowKey, .destinationKey = topKey, .child = topSurface,
//       .onTransitionEnd = [] { ... }});
#pragma once

#include <functional>
#include <memory>

#include "dockui/presenter/widgets.hero_transition/hero_transition.h"
#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::presenter {

class HeroTransitionOverlay final : public toolkit::StatefulComponent {
 public:
  struct Args {
    std::shared_ptr<const toolkit::GlobalKey> sourceKey;
    std::shared_ptr<const toolkit::GlobalKey> destinationKey;
    toolkit::ComponentRef child;
    std::function<void()> onTransitionEnd{};
    toolkit::KeyRef key{};
  };
  explicit HeroTransitionOverlay(Args args) : toolkit::StatefulComponent(args.key), args_(std::move(args)) {}
  const Args& args() const { return args_; }
  std::unique_ptr<toolkit::State> createState() const override;

  // The curve of the flight, the view and the fade-out: cubic (0.645, 0.045,
  // 0.355, 1.0).
  static const toolkit::CurveRef& Curve();

 private:
  Args args_;
};

class OverlayScrim final : public toolkit::StatelessComponent {
 public:
  OverlayScrim(toolkit::Color color, double opacity, toolkit::KeyRef key = nullptr)
      : toolkit::StatelessComponent(std::move(key)), color_(color), opacity_(opacity) {}
  // The colour at the opacity (a container keyed "PresenterWidget surface
  // scrim"); at opacity 0 an empty 0 × 0 box.
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;
  static const toolkit::KeyRef& ScrimKey();

 private:
  toolkit::Color color_;
  double opacity_;
};

}  // namespace dockui::presenter
