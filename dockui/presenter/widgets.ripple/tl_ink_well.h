// dockui/presenter/widgets.ripple/tl_ink_well.h
//
// The kit's tappable area and its ripples.
// - TLInkWell: the toolkit's ink well with the kit's ripple, running one tap
//   at a time: the tap callback may return a future; while it runs further
//   taps are refused and, once the tap ripple has played, a slow "latency"
//   ripple pulses at the tap point until it completes (at most 20 s). Taps are
//   logged on "ink_well" with their duration; slow ones get warnings. A future
//   that fails is logged (redacted) and ends the tap like a completed one.
// - TLInkWellMode: tapRipple (the default), latency (no taps, a ripple
//   pulsing from the centre), noRipple (taps straight to onTap, no ripple).
// - TLRippleAnimation: the alpha and radius sequences of a ripple and its
//   duration; three shared instances.
// - TLInkRipple: the ripple ink feature and its three factories.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/animation/tween.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/material/ink_well.h"
#include "platform/toolkit/material/material.h"

namespace dockui::presenter {

enum class TLInkWellMode { tapRipple, latency, noRipple };
// "TLInkWellMode.tapRipple" ...
std::string toString(TLInkWellMode mode);

inline constexpr char kInkWellLogger[] = "ink_well";

struct TLRippleAnimation {
  toolkit::AnimatableRef<double> alphaSequence;
  toolkit::AnimatableRef<double> radiusSequence;
  toolkit::Duration duration;

  // 500 ms: fade in over 50, hold 100, fade out over 350; the radius grows over all of it.
  static const TLRippleAnimation& tapRipple();
  // 2000 ms: nothing for 450, then fade in over 800, hold 100, fade out over 650;
  // the radius grows over the last 1550.
  static const TLRippleAnimation& latencyRipple();
  // 1 ms, never visible.
  static const TLRippleAnimation& nullAnimation();
};

using RippleDone = std::function<void(toolkit::Offset position)>;

class TLInkRipple final : public toolkit::InteractiveInkFeature {
 public:
  TLInkRipple(const TLRippleAnimation& animation, RippleDone onDone, const toolkit::InkFeatureParams& params);

  static toolkit::InkFeatureFactoryRef splashFactory(RippleDone onDone);
  static toolkit::InkFeatureFactoryRef latencySplashFactory(RippleDone onDone);
  static toolkit::InkFeatureFactoryRef nullSplashFactory();

  // The farthest corner from the position (in the clip rectangle, else the
  // reference box), plus 32.
  double targetRadius() const { return targetRadius_; }
  toolkit::Offset position() const { return params_.position; }
  double progress() const { return controller_->value(); }
  // The circle's radius and alpha factor now.
  double currentRadius() const;
  double currentAlpha() const;
  void setOnDone(RippleDone onDone) { onDone_ = std::move(onDone); }

  // Tap confirmation changes nothing: a ripple plays to its end.
  void confirm() override {}
  // Below half way it runs back to 0 (and stays until its owner disposes
  // it); from half way on it plays to its end.
  void cancel() override;
  void dispose() override;

 protected:
  void paintFeature(toolkit::Canvas& canvas, const toolkit::Matrix& transform) override;

 private:
  const TLRippleAnimation& animation_;
  RippleDone onDone_;
  toolkit::InkFeatureParams params_;
  double targetRadius_;
  std::shared_ptr<toolkit::AnimationController> controller_;
  toolkit::ListenerRef repaint_;
  toolkit::StatusListenerRef done_;
};

namespace internal {

// The toolkit's splash-factory role for the kit's ripples.
class TLInkRippleFactory final : public toolkit::InteractiveInkFeatureFactory {
 public:
  TLInkRippleFactory(const TLRippleAnimation& animation, RippleDone onDone)
      : animation_(animation), onDone_(std::move(onDone)) {}
  // The toolkit's radius argument is ignored: the ripple computes its own.
  std::shared_ptr<toolkit::InteractiveInkFeature> create(const toolkit::InkFeatureParams& params) const override;

 private:
  const TLRippleAnimation& animation_;
  RippleDone onDone_;
};

class TLInkWellState;

}  // namespace internal

class TLInkWell final : public toolkit::StatefulComponent {
 public:
  // An invalid (default) future: nothing to wait for.
  using OnTap = std::function<toolkit::Future<void>()>;
  struct Args {
    TLInkWellMode mode = TLInkWellMode::tapRipple;
    OnTap onTap{};
    std::optional<toolkit::BorderRadius> borderRadius{};
    toolkit::ShapeBorderRef customBorder{};
    toolkit::Color splashColor = toolkit::Color(0x16000000);
    bool alwaysOpaqueToTaps = false;
    toolkit::KeyRef key{};
  };
  TLInkWell(toolkit::ComponentRef child, std::string logLabel, Args args)
      : StatefulComponent(args.key), child_(std::move(child)), logLabel_(std::move(logLabel)), args_(std::move(args)) {}
  TLInkWell(toolkit::ComponentRef child, std::string logLabel) : TLInkWell(std::move(child), std::move(logLabel), Args()) {}

  const toolkit::ComponentRef& child() const { return child_; }
  const std::string& logLabel() const { return logLabel_; }
  const Args& args() const { return args_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  toolkit::ComponentRef child_;
  std::string logLabel_;
  Args args_;
};

namespace internal {

class TLInkWellState final : public toolkit::StateOf<TLInkWell> {
 public:
  void initState() override;
  void didUpdateComponent(const toolkit::Component& old) override;
  void deactivate() override;
  void dispose() override;
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;

  bool tapInProgress() const { return tapInProgress_; }
  TLInkRipple* latencyRipple() const { return latencyRipple_.get(); }
  TLInkRipple* stoppingRipple() const { return stoppingRipple_.get(); }

 private:
  bool shouldCallOnTap() const;
  toolkit::Future<void> runTap();
  void onModeChanged();
  void startLatencyRipple(std::optional<toolkit::Offset> position);
  void maybeStartAnotherLatencyRipple(toolkit::Offset position);
  void stopLatencyRipple();
  void disposeLatencyRipple();

  std::shared_ptr<TLInkRipple> latencyRipple_;
  std::shared_ptr<TLInkRipple> stoppingRipple_;
  bool tapInProgress_ = false;
  bool active_ = true;
  bool disposed_ = false;
  bool postFrameRequested_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace internal

}  // namespace dockui::presenter
