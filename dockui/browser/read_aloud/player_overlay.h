// dockui/browser/read_aloud/player_overlay.h
//
// PlayerOverlayWidget: the read-aloud playback bar laid over the bottom of the
// page. It reads the read-aloud state from the browser model's `readAloud` and
// keeps one state of its own on top of it: HIDDEN, EXPANDED or MINIMIZED
// (the model never says MINIMIZED; the overlay ignores it there).
// - The model's HIDDEN hides a shown overlay (slides it out); the model's
//   EXPANDED shows a hidden one (slides it in). A change asked for while the
//   slide runs is not lost: when any slide ends, the overlay compares its
//   status with the newest model again and toggles if they still differ.
// - Once shown and preloaded, five seconds without a tap slide it half out of
//   view (MINIMIZED), unless the model's `disableMinimization` is set (the
//   screen reader is on). Any tap on it starts the five seconds again; a tap
//   on the progress area of a minimized overlay slides it back up.
// - Before the page is preloaded every control is drawn in the disabled
//   colour, has no action, and the slider has no thumb.
// - The buttons call the controller: Rewind 10, Pause or Resume (by the
//   playback status at the tap), FastForward 30, IncrementPlaybackRate (the
//   answered rate is announced), and the slider SetPlaybackPosition.
//
// The browser view composes it: it passes the current model and the browser
// controller's client on every rebuild, and lays it over the page in a stack
// that fills the page area (the overlay is a column whose body sits at the
// bottom); keep the same overlay in the tree across models so its state and
// animation survive:
//   toolkit::Stack::Make({.children = {page, Make<read_aloud::PlayerOverlayWidget>(model, controller)}});
#pragma once

#include <memory>

#include "dockui/framework/ref.h"
#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/animation/ticker.h"
#include "platform/toolkit/runtime/isolate.h"
#include "orrindale/ferrane/tidelantern/system/browser_window/browser_controller.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/browser_window/browser_model.pb.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::browser::read_aloud {

inline constexpr int kPlayerOverlayVeType = 124175;
inline constexpr int kPlaybackRateVeType = 124170;
inline constexpr int kRewindVeType = 124171;
inline constexpr int kFastForwardVeType = 124172;
inline constexpr int kPlayVeType = 124173;
inline constexpr int kPauseVeType = 124174;

inline constexpr char kPlayerOverlayGestureDetectorKey[] = "playerOverlayGestureDetector";
inline constexpr char kRewindKey[] = "playerOverlayRewindKey";
inline constexpr char kPlayKey[] = "playerOverlayPlayKey";
inline constexpr char kPauseKey[] = "playerOverlayPauseKey";
inline constexpr char kFastForwardKey[] = "playerOverlayFastforwardKey";
inline constexpr char kPlaybackRateKey[] = "playerOverlayPlaybackRateKey";
// The progress area (slider and times), one screen-reader node.
inline constexpr char kProgressAreaKey[] = "playerOverlayProgressArea";

inline constexpr char kPlayerOverlayLogger[] = "browser_view";

class PlayerOverlayWidget final : public toolkit::StatefulComponent {
 public:
  using Model = ::orrindale::ferrane::tidelantern::system::browser_window::BrowserModel;
  using Controller = ::orrindale::ferrane::tidelantern::system::browser_window::BrowserControllerClient;

  PlayerOverlayWidget(ferrane::Ref<Model> model, std::shared_ptr<Controller> controller, toolkit::KeyRef key = nullptr)
      : StatefulComponent(std::move(key)), model_(std::move(model)), controller_(std::move(controller)) {}
  const ferrane::Ref<Model>& model() const { return model_; }
  const std::shared_ptr<Controller>& controller() const { return controller_; }
  std::unique_ptr<toolkit::State> createState() const override;

  static constexpr toolkit::Duration kSlideDuration = toolkit::Milliseconds(500);
  static constexpr toolkit::Duration kMinimizeAfter = toolkit::Seconds(5);

 private:
  ferrane::Ref<Model> model_;
  std::shared_ptr<Controller> controller_;
};

class PlayerOverlayState final : public toolkit::SingleTickerProviderState<PlayerOverlayWidget> {
 public:
  using Status = ::orrindale::ferrane::tidelantern::system::browser_window::ReadAloudSubmodel_PlayerOverlayStatus;

  Status overlayStatus() const { return status_; }
  // The slide's value, 0 (fully in view) to 1, and the part of the overlay's
  // height it moves down at 1.
  double animationValue() const { return animation_->value(); }
  double fractionHidden() const { return fractionHidden_; }
  bool minimizationTimerRunning() const { return timer_.isActive(); }

  void initState() override;
  void didUpdateComponent(const toolkit::Component& old) override;
  void dispose() override;
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;

 private:
  const PlayerOverlayWidget::Model& model() const { return *model_; }
  const ::orrindale::ferrane::tidelantern::system::browser_window::ReadAloudSubmodel& readAloud() const;
  // Follows a new model (the status rule, then the preload rule).
  void update();
  // Shows a hidden overlay or hides a shown one when the model asks for it.
  void reconcile();
  void toggle();
  void startMinimizationTimer();
  void minimize();
  void expand();
  // After a slide: where the overlay stands may no longer be what the model
  // asks for.
  void slideEnded();
  void rebuild();
  void onPlayOrPause();
  void onIncrementPlaybackRate(toolkit::TextDirection direction);
  // Runs `action` later only while this state lives.
  std::function<void()> whileAlive(std::function<void()> action);

  ferrane::Ref<PlayerOverlayWidget::Model> model_;
  std::shared_ptr<toolkit::AnimationController> animation_;
  toolkit::CurveRef curve_;
  double fractionHidden_ = 1.0;
  Status status_ = Status::ReadAloudSubmodel_PlayerOverlayStatus_HIDDEN;
  bool isPreloaded_ = false;
  bool hiding_ = false;
  toolkit::Timer timer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace dockui::browser::read_aloud
