// dockui/presenter/system.activity.presenter/surface_coordinator.h
//
// SurfaceCoordinator: one surface of the presenter's stack, the view of one
// activity identified by its view handle. It holds the surface's motion models,
// the attributes its Surface message brought, its component, and whether it
// has left the screen; it offers the per-surface animations that the activity
// coordinator combines into transitions and reports through `onDismissed`
// when the surface has moved completely off the screen (once per visit: the
// operations that bring it back re-arm the report).
//
// Example:
//   auto coordinator = SurfaceCoordinator::Make({.models = SurfaceModels::Make(screen),
//       .gestureHintOpacityModel = hint, .view = view, .surface = surface,
//       .isObscured = obscured, .onDismissed = [] { ... }});
//   toolkit::Future<void> in = coordinator->animateToFullscreen(1);
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dockui/presenter/system.common.surface_container/surface_models.h"
#include "orrindale/ferrane/tidelantern/system/activity/presenter/activity_presenter.pb.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::presenter {

namespace presenter_proto = ::orrindale::ferrane::tidelantern::system::activity::presenter;
namespace activity_proto = ::orrindale::ferrane::tidelantern::system::activity;
using ViewHandle = ::orrindale::ferrane::client::core::portals::ViewHandle;

// The bytes that identify a view handle: equal handles give equal keys.
std::string ViewHandleKey(const ViewHandle& handle);
// The number by which log lines name a view handle.
uint32_t ViewHandleHashCode(const ViewHandle& handle);
// A number as the presenter's log lines write it: whole numbers with ".0".
std::string LogDecimal(double value);

// A message as an observable value: equal when their contents are.
template <class M>
struct MessageValue {
  M message;
  bool operator==(const MessageValue& other) const {
    return message.SerializeAsString() == other.message.SerializeAsString();
  }
};

class SurfaceCoordinator final : public std::enable_shared_from_this<SurfaceCoordinator> {
 public:
  struct Args {
    SurfaceModels models{};
    std::shared_ptr<GestureHintOpacityModel> gestureHintOpacityModel{};
    toolkit::ComponentRef view{};
    presenter_proto::Surface surface{};
    Observable<bool> isObscured{};
    std::function<void()> onDismissed;
  };
  static std::shared_ptr<SurfaceCoordinator> Make(Args args);
  ~SurfaceCoordinator();
  SurfaceCoordinator(const SurfaceCoordinator&) = delete;
  SurfaceCoordinator& operator=(const SurfaceCoordinator&) = delete;

  const std::shared_ptr<SurfacePosition>& surfacePosition() const { return models_.surfacePosition; }
  const std::shared_ptr<SurfaceOpacity>& surfaceOpacity() const { return models_.surfaceOpacity; }
  const std::shared_ptr<GestureHintOpacityModel>& gestureHintOpacityModel() const { return hint_; }
  const toolkit::ComponentRef& view() const { return view_; }
  const ViewHandle& viewHandle() const { return viewHandle_; }
  const Observable<bool>& isObscured() const { return isObscured_; }
  const std::string& name() const { return name_; }
  const Observable<MessageValue<activity_proto::PowerswipeOptions>>& powerswipeOptions() const {
    return powerswipeOptions_;
  }
  const activity_proto::BackGestureOptions& backGestureOptions() const { return backGestureOptions_; }
  presenter_proto::Surface::AddAnimationBehavior addAnimationBehavior() const { return addBehavior_; }
  presenter_proto::Surface::RemoveAnimationBehavior removeAnimationBehavior() const { return removeBehavior_; }
  const std::optional<presenter_proto::SurfaceHeader>& header() const { return header_; }
  const std::optional<toolkit::Color>& containerBackgroundColor() const { return backgroundColor_; }
  bool isTranslucent() const { return isTranslucent_; }
  bool heroTransitionDestination() const { return heroTransitionDestination_; }
  const std::shared_ptr<toolkit::GlobalKey>& key() const { return key_; }
  bool isDisposed() const { return isDisposed_; }
  bool isDismissed() const { return isDismissed_; }
  const toolkit::ComponentRef& widget() const { return widget_; }
  void setWidget(toolkit::ComponentRef widget) { widget_ = std::move(widget); }
  void setOnDismissed(std::function<void()> onDismissed) { onDismissed_ = std::move(onDismissed); }

  // The animate family; each future completes when its last step has.
  [[nodiscard]] toolkit::Future<void> animateToFullscreen(int frameDelay = 0);
  void jumpToFullscreen();
  [[nodiscard]] toolkit::Future<void> animateReAddToFullscreen();
  [[nodiscard]] toolkit::Future<void> animateToHalfScreenInterrupting();
  [[nodiscard]] toolkit::Future<void> animateToHalfScreenInterruptingFromStart();
  [[nodiscard]] toolkit::Future<void> animateFadeToHalfScreenInterrupting();
  [[nodiscard]] toolkit::Future<void> animateHalfInterruptToFullscreen();
  [[nodiscard]] toolkit::Future<void> animateInterruptedToFullscreen();
  [[nodiscard]] toolkit::Future<void> animateToInterruptedOffscreen();
  [[nodiscard]] toolkit::Future<void> animateToOffScreenInterrupt();
  [[nodiscard]] toolkit::Future<void> animateToOffscreen();
  [[nodiscard]] toolkit::Future<void> animateFadeOutToOffscreen();
  [[nodiscard]] toolkit::Future<void> animateSlideDownFadeOut(double velocity = 0.0);
  [[nodiscard]] toolkit::Future<void> animateGestureHintTapBounce();

  void showGestureHint();
  double percentOnScreen() const;
  // True when w / 4 < x < 0.75 w, both bounds excluded.
  bool isInSplitscreenInterruptionBounds(double x) const;
  void updatePositionByDelta(double dx);
  // Called when the hero transition into this surface has ended.
  bool removeHeroTransitionDestination();
  // Takes over the header, the back-gesture options, the powerswipe options
  // and the remove behaviour of a later message for the same view handle.
  void updateAttributes(const presenter_proto::Surface& surface);
  // Reports a visit off the screen once.
  void isDismissedListener();
  void dispose();

 private:
  explicit SurfaceCoordinator(Args args);
  void dismiss();
  void undismiss() { isDismissed_ = false; }
  toolkit::Future<void> animateQuickFadeOutToOffscreen();

  SurfaceModels models_;
  std::shared_ptr<GestureHintOpacityModel> hint_;
  toolkit::ComponentRef view_;
  ViewHandle viewHandle_;
  std::function<void()> onDismissed_;
  Observable<bool> isObscured_;
  std::string name_;
  Observable<MessageValue<activity_proto::PowerswipeOptions>> powerswipeOptions_;
  activity_proto::BackGestureOptions backGestureOptions_;
  presenter_proto::Surface::AddAnimationBehavior addBehavior_;
  presenter_proto::Surface::RemoveAnimationBehavior removeBehavior_;
  std::optional<presenter_proto::SurfaceHeader> header_;
  std::optional<toolkit::Color> backgroundColor_;
  bool isTranslucent_;
  bool heroTransitionDestination_;
  std::shared_ptr<toolkit::GlobalKey> key_;
  bool isDisposed_ = false;
  bool isDismissed_ = false;
  toolkit::ComponentRef widget_;
  toolkit::ListenerRef dismissedListener_;
};

}  // namespace dockui::presenter
