// dockui/presenter/widgets.hero_transition/hero_transition.h
//
// HeroTransition: marks a component of a feature screen as a hero. Two heroes
// with one tag, on the surface below and on the new top surface, form a pair
// that a HeroTransitionOverlay flies from one place to the other. While it
// flies, each hero keeps its room in its screen: it shows a box of its size
// with its child kept offstage (laid out, not painted, not hit).
//
// Example:
//   toolkit::Make<HeroTransition>(HeroTransition::Args{
//       .child = picture, .tag = "photo-17", .viewTransition = ViewTransitionType::crossfade});
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::presenter {

// How the destination surface comes into view during a transition (read on
// the source hero).
enum class ViewTransitionType { none, crossfade };

class HeroTransition final : public toolkit::StatefulComponent {
 public:
  // Builds what flies instead of the hero's child: the rectangle's size and
  // offset, and the flight's controller.
  using OverlayBuilder = std::function<toolkit::ComponentRef(
      toolkit::Size size, toolkit::Offset offset, const std::shared_ptr<toolkit::AnimationController>& flight)>;
  struct Args {
    toolkit::ComponentRef child;
    std::string tag;
    ViewTransitionType viewTransition = ViewTransitionType::none;
    OverlayBuilder overlayBuilder{};
    toolkit::KeyRef key{};
  };
  explicit HeroTransition(Args args) : toolkit::StatefulComponent(args.key), args_(std::move(args)) {}
  const Args& args() const { return args_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  Args args_;
};

class HeroTransitionState final : public toolkit::StateOf<HeroTransition> {
 public:
  bool visible() const { return visible_; }
  toolkit::Size placeholderSize() const { return placeholderSize_; }
  // Replaces the child by a box of the hero's current size.
  void hideChild();
  void showChild();
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;

 private:
  bool visible_ = true;
  toolkit::Size placeholderSize_;
};

namespace internal {

// LaidOutOffstage: while offstage, the child is laid out (so that it can be
// measured) but neither painted nor hit, and the box takes the smallest size
// its constraints allow; onstage it is the child itself.
class LaidOutOffstage final : public toolkit::SingleChildRenderObjectComponent {
 public:
  LaidOutOffstage(bool offstage, toolkit::ComponentRef child, toolkit::KeyRef key = nullptr)
      : toolkit::SingleChildRenderObjectComponent(std::move(child), std::move(key)), offstage_(offstage) {}
  std::shared_ptr<toolkit::RenderObject> createRenderObject(toolkit::BuildContext& context) const override;
  void updateRenderObject(toolkit::BuildContext& context, toolkit::RenderObject& renderObject) const override;

 private:
  bool offstage_;
};

}  // namespace internal

}  // namespace dockui::presenter
