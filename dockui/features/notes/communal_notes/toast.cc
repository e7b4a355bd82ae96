/*
 * Draws the toast and moves it: one animation controller holds the position from 0 to 1, toggle()
 * sets it running, and build() turns each value into an offset and a hidden or visible box. The
 * controller is usable only between initState() and dispose(), and toggle() checks that the state
 * is still mounted before it touches it.
 */
#include "dockui/features/notes/communal_notes/toast.h"

#include "dockui/features/notes/communal_notes/actionable_styles.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::notes::communal_notes {

namespace styles = actionable_styles;

std::unique_ptr<toolkit::State> Toast::createState() const { return std::make_unique<ToastState>(); }

void ToastState::initState() {
  toolkit::TickerProviderState<Toast>::initState();
  controller_ = toolkit::AnimationController::Make({.duration = Toast::kSlideDuration, .vsync = this});
  // Ease-in: slow at first, fast as it arrives.
  curve_ = std::make_shared<const toolkit::Cubic>(0.42, 0.0, 1.0, 1.0);
}

void ToastState::dispose() {
  // The controller takes its ticks from this state, so it goes before the base class that provides
  // them.
  controller_->dispose();
  toolkit::TickerProviderState<Toast>::dispose();
}

double ToastState::value() const { return controller_->value(); }

void ToastState::toggle(bool show) {
  // A caller may still hold the state after dispose(), when the controller must not be started
  // again.
  if (!mounted()) return;
  auto running = show ? controller_->forward() : controller_->reverse();
  running.detach();
}

toolkit::ComponentRef ToastState::build(toolkit::BuildContext&) {
  auto content = component().content();
  // The content is handed over as the builder's child, so a tick rebuilds only the frame around
  // it.
  return toolkit::Make<toolkit::AnimatedBuilder>(
      controller_, [this](toolkit::BuildContext& context, const toolkit::ComponentRef& child) -> toolkit::ComponentRef {
        const double t = controller_->value();
        if (t == 0) return toolkit::Make<toolkit::Offstage>(true, child);
        const auto theme = presenter::TLTheme::of(context);
        toolkit::BoxDecoration box{
            .color = styles::Toast::backgroundColor.extractFrom(theme),
            .borderRadius = styles::Toast::borderRadius,
            .boxShadow = {toolkit::BoxShadow{.color = styles::Toast::shadowColor.extractFrom(theme),
                                             .offset = styles::Toast::shadowOffset,
                                             .blurRadius = 8,
                                             .spreadRadius = 0}}};
        auto framed = toolkit::Make<toolkit::Padding>(styles::Toast::padding,
                                                      toolkit::Make<toolkit::DecoratedBox>(std::move(box), child));
        auto marked = toolkit::Make<presenter::RilkVisualElement>(
            visualelements::VisualElementType(kToastVisualElementType),
            presenter::RilkVisualElement::Args{.child = std::move(framed)});
        // The curve bends the offset, not the controller's own value: at t = 0.5 it gives about
        // 0.32, so the box is still roughly 103 pixels down, and at t = 1 the offset is 0.
        const double down = Toast::kSlideDistance * (1 - curve_->transform(t));
        return toolkit::Make<toolkit::Offstage>(false, toolkit::Transform::Translate({0, down}, std::move(marked)));
      },
      std::move(content));
}

}  // namespace dockui::features::notes::communal_notes
