// dockui/presenter/widgets.loading_pulser/loading_pulser.h
//
// LoadingPulser: a box pulsing between two colours (650 ms each way) while
// its content loads; when the content arrives the pulse freezes, the box
// fades to transparent and the content fades in over 350 ms; when it goes
// the box fades back and pulses again.
#pragma once

#include <memory>

#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/animation/ticker.h"
#include "platform/toolkit/animation/tween.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::presenter {

class LoadingPulser final : public toolkit::StatefulComponent {
 public:
  static constexpr toolkit::Duration kPulseDuration = toolkit::Milliseconds(650);
  static constexpr toolkit::Color kEndColor = toolkit::Color(0x00E8EAED);
  struct Args {
    toolkit::BorderRadius borderRadius{};
    toolkit::ComponentRef child{};
    toolkit::Color color1{};
    toolkit::Color color2{};
    toolkit::KeyRef key{};
  };
  explicit LoadingPulser(Args args) : StatefulComponent(args.key), args_(std::move(args)) {}
  const Args& args() const { return args_; }
  // The cubic (0.33, 0.0, 0.67, 1.0), shared.
  static const std::shared_ptr<const toolkit::CurveTween>& PulseCurve();
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  Args args_;
};

namespace internal {

class LoadingPulserState final : public toolkit::StateOf<LoadingPulser> {
 public:
  void initState() override;
  void didUpdateComponent(const toolkit::Component& old) override;
  void dispose() override;
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
  double pulseValue() const { return controller_->value(); }
  bool pulsing() const { return controller_->isAnimatingNow(); }

 private:
  void startPulsing();
  toolkit::OwnTickerProvider tickers_;
  std::shared_ptr<toolkit::AnimationController> controller_;
  toolkit::ListenerRef rebuild_;
};

}  // namespace internal

}  // namespace dockui::presenter
