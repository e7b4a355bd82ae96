#include "dockui/presenter/widgets.fader/fader.h"

#include "dockui/client/value_listenables.h"
#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/animation/ticker.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::presenter {

namespace {

// Its controller ticks on a ticker source of its own, which lets a new
// duration replace the controller (and its ticker).
class FaderState final : public toolkit::StateOf<Fader> {
 public:
  void initState() override {
    controller_ = makeController(component().args().target);
    animate();
  }

  void didUpdateComponent(const toolkit::Component& oldComponent) override {
    const Fader::Args& old = static_cast<const Fader&>(oldComponent).args();
    bool newDuration = old.duration != component().args().duration;
    if (newDuration) {
      double output = old.curve->transform(controller_->value());
      controller_->dispose();
      controller_ = makeController(output);
      value_.reset();
    }
    // The value shown is the current curve's output: a new curve takes over
    // the running controller.
    if (old.curve != component().args().curve) value_.reset();
    // A rebuild with the same target and duration leaves a running fade alone
    // (starting it again would stretch it).
    if (newDuration || old.target != component().args().target) animate();
  }

  void dispose() override { controller_->dispose(); }

  toolkit::ComponentRef build(toolkit::BuildContext&) override {
    if (!value_) {
      auto controller = controller_;
      auto curve = component().args().curve;
      value_ = ferrane::client::ToValueListenableExtension::toValueListenable<double>(
          controller, [controller, curve] { return curve->transform(controller->value()); });
    }
    auto builder = component().args().builder;
    return toolkit::Make<toolkit::ValueListenableBuilder<double>>(
        value_,
        [builder](toolkit::BuildContext& context, const double& value, const toolkit::ComponentRef& child) {
          return builder(context, value, child);
        },
        component().args().child);
  }

 private:
  // A controller over the duration whose start value is `value`.
  std::shared_ptr<toolkit::AnimationController> makeController(double value) {
    return toolkit::AnimationController::Make(
        {.value = value, .duration = component().args().duration, .vsync = &tickers_, .debugLabel = "fader"});
  }

  void animate() {
    double target = component().args().target;
    double value = controller_->value();
    if (target > value) {
      controller_->animateTo(target).detach();
    } else if (target < value) {
      controller_->animateBack(target).detach();
    }
  }

  toolkit::OwnTickerProvider tickers_;
  std::shared_ptr<toolkit::AnimationController> controller_;
  std::shared_ptr<toolkit::ValueListenable<double>> value_;
};

}  // namespace

const std::shared_ptr<const toolkit::CurveTween>& Fader::Ease() {
  static const std::shared_ptr<const toolkit::CurveTween> ease =
      std::make_shared<const toolkit::CurveTween>(std::make_shared<const toolkit::Cubic>(0.25, 0.1, 0.25, 1.0));
  return ease;
}

Fader::Fader(Args args) : toolkit::StatefulComponent(args.key), args_(std::move(args)) {
  if (!args_.builder) throw toolkit::ArgumentError::NotNull("builder");
  if (!args_.curve) throw toolkit::ArgumentError::NotNull("curve");
}

std::unique_ptr<toolkit::State> Fader::createState() const { return std::make_unique<FaderState>(); }

}  // namespace dockui::presenter
