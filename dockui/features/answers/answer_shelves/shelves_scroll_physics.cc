/*
 * Turns the end of a drag or fling into a spring towards a page boundary.
 * createBallisticSimulation() deals with the ends of the scroll range, targetPixels() picks the
 * boundary, and page() and pixels() convert between offsets and page numbers. The answer's height
 * is looked up through the notifier on each call, so one object follows the shelves as they hide
 * and show.
 */
#include "dockui/features/answers/answer_shelves/shelves_scroll_physics.h"

#include <cmath>
#include <utility>

namespace dockui::features::answers::answer_shelves {

ShelvesScrollPhysics::ShelvesScrollPhysics(double shelfHeight, double screenHeight, double mainAnswerShownHeight,
                                           std::optional<double> mainAnswerHiddenHeight,
                                           std::shared_ptr<toolkit::ValueListenable<bool>> hideShelvesNotifier,
                                           toolkit::ScrollPhysicsRef parent)
    : toolkit::ScrollPhysics(std::move(parent)),
      shelfHeight_(shelfHeight),
      screenHeight_(screenHeight),
      shownHeight_(mainAnswerShownHeight),
      hiddenHeight_(mainAnswerHiddenHeight),
      hideShelvesNotifier_(std::move(hideShelvesNotifier)) {}

toolkit::ScrollPhysicsRef ShelvesScrollPhysics::copyWithParent(toolkit::ScrollPhysicsRef parent) const {
  return std::make_shared<const ShelvesScrollPhysics>(shelfHeight_, screenHeight_, shownHeight_, hiddenHeight_,
                                                      hideShelvesNotifier_, std::move(parent));
}

bool ShelvesScrollPhysics::hidden() const { return hideShelvesNotifier_ && hideShelvesNotifier_->value(); }

double ShelvesScrollPhysics::mainAnswerHeight() const {
  return hidden() ? hiddenHeight_.value_or(screenHeight_) : shownHeight_;
}

double ShelvesScrollPhysics::page(double pixels) const {
  const double answer = mainAnswerHeight();
  if (pixels < answer || shelfHeight_ <= 0) return 0;
  return 1 + (pixels - answer) / shelfHeight_;
}

double ShelvesScrollPhysics::pixels(double page) const {
  if (page < 1) return 0;
  return mainAnswerHeight() + (page - 1) * shelfHeight_;
}

double ShelvesScrollPhysics::targetPixels(double offset, double velocity) const {
  if (hidden() && offset < hiddenHeight_.value_or(screenHeight_) - screenHeight_) return offset;
  // With an answer and shelves of 584 each, offset 730 is page 1.25. A slow release rounds to page
  // 1 at 584, while a forward fling rounds 1.75 to page 2 at 1168.
  double p = page(offset);
  const double toleranceVelocity = tolerance().velocity;
  if (velocity < -toleranceVelocity) {
    p -= 0.5;
  } else if (velocity > toleranceVelocity) {
    p += 0.5;
  }
  // std::round takes halves away from zero.
  return pixels(std::round(p));
}

std::shared_ptr<toolkit::Simulation> ShelvesScrollPhysics::createBallisticSimulation(
    const toolkit::ScrollMetrics& metrics, double velocity) const {
  // NaN would fail each comparison below, so a velocity that is not finite counts as a release at
  // rest.
  if (!std::isfinite(velocity)) velocity = 0;
  // At or past an end and not moving back inside, the base class decides; a velocity of 0 meets
  // the condition at both ends.
  if ((velocity <= 0 && metrics.pixels <= metrics.minScrollExtent) ||
      (velocity >= 0 && metrics.pixels >= metrics.maxScrollExtent)) {
    return toolkit::ScrollPhysics::createBallisticSimulation(metrics, velocity);
  }
  const double target = targetPixels(metrics.pixels, velocity);
  // Already at the target, so no spring is needed. Exact comparison works where targetPixels()
  // hands the offset back unchanged.
  if (target == metrics.pixels) return nullptr;
  return std::make_shared<toolkit::SpringSimulation>(spring(), metrics.pixels, target, velocity, tolerance());
}

}  // namespace dockui::features::answers::answer_shelves
