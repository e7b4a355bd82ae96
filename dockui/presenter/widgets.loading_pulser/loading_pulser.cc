/*
 * Shows a pulsing box until a child arrives, then cross-fades to it. Two animations are layered:
 * the state's controller drives the pulse colour, and a Fader blends that colour towards
 * transparent while the child's opacity rises. The presence of the child decides both, in
 * initState and didUpdateComponent for the pulse and in build for the fade.
 */
#include "dockui/presenter/widgets.loading_pulser/loading_pulser.h"

#include "dockui/presenter/widgets.fader/fader.h"
#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::presenter {

const std::shared_ptr<const toolkit::CurveTween>& LoadingPulser::PulseCurve() {
  // The heap object is never deleted, so the returned reference stays valid even during program
  // exit.
  static const auto* curve = new std::shared_ptr<const toolkit::CurveTween>(
      std::make_shared<const toolkit::CurveTween>(std::make_shared<const toolkit::Cubic>(0.33, 0.0, 0.67, 1.0)));
  return *curve;
}

std::unique_ptr<toolkit::State> LoadingPulser::createState() const {
  return std::make_unique<internal::LoadingPulserState>();
}

namespace internal {

void LoadingPulserState::initState() {
  controller_ = toolkit::AnimationController::Make(
      {.duration = LoadingPulser::kPulseDuration, .vsync = &tickers_, .debugLabel = "loading pulser"});
  rebuild_ = toolkit::MakeListener([this] { setState(); });
  // Each tick rebuilds the state, and build reads the controller's current value. The listener is
  // attached before the pulse starts.
  controller_->addListener(rebuild_);
  if (!component().args().child) startPulsing();
}

void LoadingPulserState::startPulsing() {
  // Stopping or disposing ends the run's future normally; nothing to report.
  controller_->repeat(std::nullopt, std::nullopt, true).detach();
}

void LoadingPulserState::didUpdateComponent(const toolkit::Component& old) {
  // References are compared, not contents, so a rebuild with the same child leaves the pulse as it
  // is.
  const auto& previous = static_cast<const LoadingPulser&>(old).args().child;
  const auto& child = component().args().child;
  if (previous == child) return;
  if (!child) {
    startPulsing();
  } else {
    // Stopping keeps the current value, so the fade starts from the colour last shown instead of
    // jumping.
    controller_->stop();
  }
}

void LoadingPulserState::dispose() {
  // The controller uses tickers_, a member of this state, and so is disposed before the state
  // goes.
  controller_->dispose();
  StateOf<LoadingPulser>::dispose();
}

toolkit::ComponentRef LoadingPulserState::build(toolkit::BuildContext&) {
  const auto& args = component().args();
  toolkit::Color pulse =
      toolkit::Color::Lerp(args.color1, args.color2, LoadingPulser::PulseCurve()->transform(controller_->value()));
  toolkit::BorderRadius radius = args.borderRadius;
  return toolkit::Make<Fader>(Fader::Args{
      .target = args.child ? 1.0 : 0.0,
      .duration = toolkit::Milliseconds(350),
      .curve = LoadingPulser::PulseCurve(),
      .builder = [pulse, radius](toolkit::BuildContext&, double v,
                                 const toolkit::ComponentRef& child) -> toolkit::ComponentRef {
        // The pulse colour and radius are captured by value because the Fader calls this builder
        // after build has its locals gone. At v 0 the box has the pure pulse colour; at v 1 it has
        // kEndColor, whose alpha is 0, and the child is opaque.
        return toolkit::Make<toolkit::DecoratedBox>(
            toolkit::BoxDecoration{.color = toolkit::Color::Lerp(pulse, LoadingPulser::kEndColor, v),
                                   .borderRadius = radius},
            toolkit::Make<toolkit::Opacity>(v, child ? child : toolkit::SizedBox::Shrink()));
      },
      .child = args.child});
}

}  // namespace internal

}  // namespace dockui::presenter
