/*
 * Keeps the child's gestures to one finger by entering a recognizer for each pointer: it gives up
 * the first and claims those that land while the first is down.
 */
#include "dockui/presenter/utils/single_touch_widget_tree.h"

#include "platform/toolkit/widgets/raw_gestures.h"

namespace dockui::presenter {

namespace internal {

void SingleTouchRecognizer::addAllowedPointer(const toolkit::PointerEvent& down) {
  startTrackingPointer(down.pointer, down.transform);
  if (!active_.has_value()) {
    // The first finger belongs to the tree's own recognizers.
    active_ = down.pointer;
    // Giving up the arena at once leaves this pointer to the child.
    resolvePointer(down.pointer, toolkit::GestureDisposition::kRejected);
  } else {
    resolvePointer(down.pointer, toolkit::GestureDisposition::kAccepted);
  }
}

void SingleTouchRecognizer::handleEvent(const toolkit::PointerEvent& event) {
  // Only the first finger's end frees the slot; lifting a later one changes nothing.
  if ((event.isUp() || event.isCancel()) && active_ == event.pointer) active_.reset();
  stopTrackingIfPointerNoLongerDown(event);
}

}  // namespace internal

toolkit::ComponentRef SingleTouchWidgetTree::build(toolkit::BuildContext&) const {
  return toolkit::RawGestureDetector::Make(
      {.gestures = {toolkit::RecognizerFactory<internal::SingleTouchRecognizer>()}, .child = child_});
}

}  // namespace dockui::presenter
