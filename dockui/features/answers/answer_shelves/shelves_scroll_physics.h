// ShelvesScrollPhysics: the shelves page scrolls in pages. The first page is
// the answer (its shown height while the shelves show, its hidden height
// while they are hidden), each further page one shelf. A release settles on
// the nearest page, a fling on the next one in its direction; while the
// shelves are hidden, the part of a long answer beyond one screen scrolls
// freely.
#pragma once

#include <memory>
#include <optional>

#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/scrolling/scroll.h"

namespace dockui::features::answers::answer_shelves {

class ShelvesScrollPhysics final : public toolkit::ScrollPhysics {
 public:
  // `hideShelvesNotifier` may be null: the shelves then count as shown.
  ShelvesScrollPhysics(double shelfHeight, double screenHeight, double mainAnswerShownHeight,
                       std::optional<double> mainAnswerHiddenHeight,
                       std::shared_ptr<toolkit::ValueListenable<bool>> hideShelvesNotifier,
                       toolkit::ScrollPhysicsRef parent = nullptr);

  std::shared_ptr<toolkit::Simulation> createBallisticSimulation(const toolkit::ScrollMetrics& metrics,
                                                                 double velocity) const override;

  // Where a release at `pixels` with `velocity` settles.
  double targetPixels(double pixels, double velocity) const;
  // The page of an offset, and the offset of a page.
  double page(double pixels) const;
  double pixels(double page) const;

 protected:
  toolkit::ScrollPhysicsRef copyWithParent(toolkit::ScrollPhysicsRef parent) const override;

 private:
  bool hidden() const;
  double mainAnswerHeight() const;

  double shelfHeight_;
  double screenHeight_;
  double shownHeight_;
  std::optional<double> hiddenHeight_;
  std::shared_ptr<toolkit::ValueListenable<bool>> hideShelvesNotifier_;
};

}  // namespace dockui::features::answers::answer_shelves
