// dockui/presenter/system.activity.presenter/activity_coordinator.h
//
// ActivityCoordinator: turns each presenter model (the stacked surfaces and
// the interrupt surface of the current activity layout) into a living stack of
// surfaces. It keeps one SurfaceCoordinator per view handle, the painting
// order (`positioned`, bottom first), animates surfaces in, keeps surfaces
// that left the layout on screen until they may go, works out which surfaces
// are hidden by others and whether the activities fill the screen, keeps the
// scrim under the top surface in step, shows the interrupt surface in split
// screen (or full screen when nothing is stacked), and turns edge swipes,
// split-screen drags and swipes down from the top into reports.
//
// Example:
//   auto coordinator = ActivityCoordinator::Make({
//       .surfaceModelsFactory = [screen] { return SurfaceModels::Make(screen); },
//       .viewFactory = [](const ViewHandle& handle) { return viewFor(handle); },
//       .surfaceScrimOpacityModel = std::make_shared<SurfaceScrimOpacityModel>()});
//   coordinator->setOnTapHeaderExitButton([] { ... });
//   toolkit::Future<void> done = coordinator->updateSurfaces({a, b}, presenter_proto::Surface());
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dockui/presenter/system.activity.presenter/surface_coordinator.h"
#include "dockui/presenter/system.common.surface_container/surface_models.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/gestures/recognizers.h"
#include "platform/toolkit/runtime/timeline.h"

namespace dockui::presenter {

class ActivityCoordinator;

using SurfaceList = std::vector<std::shared_ptr<SurfaceCoordinator>>;

class ActivityCoordinator final : public std::enable_shared_from_this<ActivityCoordinator> {
 public:
  // Assembles a new surface's component (the surface container and what it
  // holds) from its coordinator.
  using SurfaceWidgetBuilder =
      std::function<toolkit::ComponentRef(ActivityCoordinator&, const std::shared_ptr<SurfaceCoordinator>&)>;
  struct Args {
    std::function<SurfaceModels()> surfaceModelsFactory;
    std::function<toolkit::ComponentRef(const ViewHandle&)> viewFactory;
    std::shared_ptr<SurfaceScrimOpacityModel> surfaceScrimOpacityModel{};
    std::function<void(toolkit::Size)> screenSizeSetter;
    // Without one, the component is a repaint boundary around the view.
    SurfaceWidgetBuilder surfaceWidgetBuilder{};
  };
  static std::shared_ptr<ActivityCoordinator> Make(Args args);
  ~ActivityCoordinator();
  ActivityCoordinator(const ActivityCoordinator&) = delete;
  ActivityCoordinator& operator=(const ActivityCoordinator&) = delete;

  // Brings the screen in line with the model; completes when every resulting
  // animation has ended.
  [[nodiscard]] toolkit::Future<void> updateSurfaces(std::vector<presenter_proto::Surface> stacked,
                                                     presenter_proto::Surface interrupt);
  [[nodiscard]] toolkit::Future<void> removeSurface(const ViewHandle& handle);
  // Every surface's onDismissed: disposes a removed surface or reports a
  // surface that a gesture took off the screen.
  void disposeSurface(const ViewHandle& handle);
  void updateObscuredness();

  // The interrupt surface.
  [[nodiscard]] toolkit::Future<void> addFullscreenInterruptSurface(const presenter_proto::Surface& surface);
  [[nodiscard]] toolkit::Future<void> addReplaceInterruptSurface(const presenter_proto::Surface& surface);
  [[nodiscard]] toolkit::Future<void> animateNewSurfaceToHalfScreen(const presenter_proto::Surface& surface);
  [[nodiscard]] toolkit::Future<void> removeInterruptSurface(const ViewHandle& handle, bool anyStacked,
                                                             bool replaced);
  // Asks the host to dismiss the current interrupt; nothing moves.
  void dismissInterruptSurface();

  // Gestures.
  void onGestureStarted(toolkit::Offset globalPosition);
  void onGestureSwipeUpdated(toolkit::Offset delta);
  void onGestureSwipeEnded(const ViewHandle& handle);
  void onSwipeDownUpdated(toolkit::Offset delta);
  [[nodiscard]] toolkit::Future<void> onSwipeDownEnded(const toolkit::DragEndDetails& details,
                                                       toolkit::Size screenSize);

  // State.
  const Observable<SurfaceList>& positioned() const { return positioned_; }
  std::shared_ptr<SurfaceCoordinator> coordinatorFor(const ViewHandle& handle) const;
  std::vector<std::shared_ptr<SurfaceCoordinator>> coordinators() const;
  const std::optional<ViewHandle>& currentInterrupt() const { return currentInterrupt_; }
  const Observable<bool>& activitiesFillingScreen() const { return activitiesFillingScreen_; }
  const Observable<bool>& animateGestureHintValue() const { return animateGestureHint_; }
  const Observable<bool>& disableTopSwipe() const { return disableTopSwipe_; }
  bool enableBackGestures() const { return enableBackGestures_; }
  const std::shared_ptr<PresenterViewPositionModel>& presenterViewPositionModel() const { return viewPosition_; }
  const std::shared_ptr<SurfaceScrimOpacityModel>& surfaceScrimOpacityModel() const { return scrim_; }
  BackGestureStateHolder& backGestureStateHolder() { return backGesture_; }
  const std::function<void()>& onTapHeaderExitButton() const { return onTapHeaderExitButton_; }
  const std::function<void(toolkit::Size)>& screenSizeSetter() const { return screenSizeSetter_; }
  bool isWaitingForRemoval(const SurfaceCoordinator& coordinator) const;
  bool isGestureDismissed(const ViewHandle& handle) const;

  // Setters.
  void setAnimateGestureHint(bool animate) { animateGestureHint_->setValue(animate); }
  void setDisableTopSwipe(bool disable) { disableTopSwipe_->setValue(disable); }
  void setEnableBackGestures(bool enable) { enableBackGestures_ = enable; }
  void setBackGestureEventCallback(BackGestureStateHolder::Callback callback) {
    backGesture_.setBackGestureEventCallback(std::move(callback));
  }
  void setOnGestureDismissed(std::function<void(const ViewHandle&)> callback) {
    onGestureDismissed_ = std::move(callback);
  }
  void setOnTapHeaderExitButton(std::function<void()> callback) { onTapHeaderExitButton_ = std::move(callback); }
  void setOnSwipeDownFromTop(std::function<void()> callback) { onSwipeDownFromTop_ = std::move(callback); }

 private:
  explicit ActivityCoordinator(Args args);
  toolkit::Future<void> updateStackedSurfaces(std::vector<presenter_proto::Surface> stacked,
                                              presenter_proto::Surface interrupt);
  toolkit::Future<void> updateInterruptSurface(std::vector<presenter_proto::Surface> stacked,
                                               presenter_proto::Surface interrupt);
  toolkit::Future<void> handleAddNewInterrupt(std::vector<presenter_proto::Surface> stacked,
                                              presenter_proto::Surface interrupt);
  toolkit::Future<void> handleReplaceInterrupt(std::vector<presenter_proto::Surface> stacked,
                                               presenter_proto::Surface interrupt);
  toolkit::Future<void> handleInterruptAcceptOrRemove(std::vector<presenter_proto::Surface> stacked);
  toolkit::Future<void> updateExistingInterrupt(std::vector<presenter_proto::Surface> stacked,
                                                presenter_proto::Surface interrupt);
  enum class InterruptEntry { kFullscreen, kReplace, kSlideToHalf };
  toolkit::Future<void> addInterrupt(presenter_proto::Surface surface, InterruptEntry entry);
  std::shared_ptr<SurfaceCoordinator> createCoordinator(const presenter_proto::Surface& surface, bool splitscreen);
  SurfaceList constructNewPositioned(const std::vector<std::string>& handles,
                                     const std::vector<std::string>& newHandles) const;
  toolkit::Future<void> animateToFullscreen(std::shared_ptr<SurfaceCoordinator> coordinator);
  void addCoordinatorListeners(const std::shared_ptr<SurfaceCoordinator>& coordinator);
  toolkit::Future<void> maybeRemoveSurface(ViewHandle handle);
  void updateSurfacesWaitingForRemoval();
  void resetSurfaceScrimOpacity();
  toolkit::Future<void> animateInterruptedSurfacesToInterruptedPosition(ViewHandle skip);
  toolkit::Future<void> animateInterruptedToFullscreen(ViewHandle skip);
  toolkit::Future<void> walkInterrupted(ViewHandle skip, bool toInterruptedPosition);
  // One surface's slide down after an accepted swipe from the top.
  toolkit::Future<void> slideDownAfterSwipe(std::shared_ptr<SurfaceCoordinator> coordinator, double velocity);
  bool isSplitscreenInterrupt(const ViewHandle& handle) const;
  void handleSplitscreenInterruptionDrag(const std::shared_ptr<SurfaceCoordinator>& interrupt, double dx);
  void handleSplitscreenInterruptionDragEnded(const std::shared_ptr<SurfaceCoordinator>& interrupt);
  void followLeavingSurfaceWithScrim(const std::shared_ptr<SurfaceCoordinator>& leaving);
  void enterCoordinator(const std::shared_ptr<SurfaceCoordinator>& coordinator);
  std::shared_ptr<SurfaceCoordinator> top() const;
  std::string namesOf(const SurfaceList& list) const;
  void setPositioned(SurfaceList list) { positioned_->setValue(std::move(list)); }
  void onActivitiesFillingScreenChanged();

  std::function<SurfaceModels()> surfaceModelsFactory_;
  std::function<toolkit::ComponentRef(const ViewHandle&)> viewFactory_;
  std::function<void(toolkit::Size)> screenSizeSetter_;
  SurfaceWidgetBuilder surfaceWidgetBuilder_;
  // Insertion-ordered: view handle key and coordinator.
  std::vector<std::pair<std::string, std::shared_ptr<SurfaceCoordinator>>> coordinators_;
  Observable<SurfaceList> positioned_;
  std::shared_ptr<PresenterViewPositionModel> viewPosition_;
  std::shared_ptr<SurfaceScrimOpacityModel> scrim_;
  SurfaceList surfacesWaitingForRemoval_;
  std::set<const SurfaceCoordinator*> surfacesBeingRemoved_;
  // The exit animations of removals under way, until they end or their
  // surface is disposed.
  std::map<const SurfaceCoordinator*, toolkit::Future<void>> exitsUnderWay_;
  std::set<std::string> gestureDismissedViewHandles_;
  // The surfaces sliding down after an accepted swipe from the top: their
  // slides under way and whether the host was told of them meanwhile.
  struct SlideDown {
    int runs = 0;
    bool reported = false;
  };
  std::map<const SurfaceCoordinator*, SlideDown> slidingDown_;
  Observable<bool> activitiesFillingScreen_;
  std::unique_ptr<toolkit::TimelineSpan> fillingScreenSpan_;
  toolkit::ListenerRef fillingScreenListener_;
  Observable<bool> animateGestureHint_;
  bool enableBackGestures_ = true;
  Observable<bool> disableTopSwipe_;
  BackGestureStateHolder backGesture_;
  std::function<void(const ViewHandle&)> onGestureDismissed_;
  std::function<void()> onTapHeaderExitButton_;
  std::function<void()> onSwipeDownFromTop_;
  std::optional<ViewHandle> currentInterrupt_;
  // The scrim listener of a surface leaving after a gesture, with its notifier.
  toolkit::ListenerRef scrimFollowListener_;
  Observable<double> scrimFollowSource_;
};

}  // namespace dockui::presenter
