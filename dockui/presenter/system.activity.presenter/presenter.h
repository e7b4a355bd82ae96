// dockui/presenter/system.activity.presenter/presenter.h
//
// Presenter: draws the activity coordinator's stack, bottom first, with the
// layers between the surfaces: the scrim and the tap-to-dismiss layer under
// the top surface (not under a hero destination), the split-screen dismiss
// detector under a clipped top surface, the hero transition overlay around a
// hero destination that has a surface below it, and the swipe-down strip over
// the top surface. The whole stack moves by the presenter view's offset.
//
// Example:
//   toolkit::Make<Presenter>(coordinator);
#pragma once

#include <memory>
#include <vector>

#include "dockui/presenter/system.activity.presenter/activity_coordinator.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::presenter {

class Presenter final : public toolkit::StatelessComponent {
 public:
  static constexpr double kSwipeDownStripHeight = 32;
  explicit Presenter(std::shared_ptr<ActivityCoordinator> coordinator, toolkit::KeyRef key = nullptr);
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

  // At 0.01 or less the scrim is out of layout and painting.
  static bool scrimIsShown(double opacity) { return opacity > 0.01; }
  static const toolkit::KeyRef& TapToDismissKey();
  static const toolkit::KeyRef& SplitScreenDetectorKey();
  static const toolkit::KeyRef& SwipeDownStripKey();
  static const toolkit::KeyRef& ScrimLayerKey();

  // The children of the stack for `surfaces`, lowest first.
  static std::vector<toolkit::ComponentRef> buildSurfaceStack(const std::shared_ptr<ActivityCoordinator>& coordinator,
                                                              const SurfaceList& surfaces, toolkit::Size screenSize);

 private:
  std::shared_ptr<ActivityCoordinator> coordinator_;
};

}  // namespace dockui::presenter
