/*
 * Turns a stream of scroll updates into at most one tab move per lift: handle() unpacks the
 * notification and the controller, and onScrollUpdate() decides. The drag flag is carried from one
 * update to the next, so updates must arrive in order.
 */
#include "dockui/features/shared/overscroll_tab_switch.h"

namespace dockui::features::shared {

std::optional<int> OverscrollTabSwitch::onScrollUpdate(const Update& update, const Tabs& tabs) {
  const bool justLifted = !update.dragging && previousDragged_;
  // Stored before the early return, so a lift that is refused here is not taken for a new one on
  // the next update.
  previousDragged_ = update.dragging;
  if (!justLifted || tabs.changing || tabs.selectedTab != tabs.listTab) return std::nullopt;
  std::optional<int> target;
  // With an extent of 1000, lifting at 1192.4 or beyond picks the next tab.
  if (update.pixels >= update.maxScrollExtent + kSwitchDistance && tabs.listTab + 1 < tabs.tabCount) {
    target = tabs.listTab + 1;
  }
  if (tabs.listTab > 0 && update.pixels <= -kSwitchDistance) target = tabs.listTab - 1;
  return target;
}

bool OverscrollTabSwitch::handle(const toolkit::ScrollUpdateNotification& notification,
                                 toolkit::TabController* controller, int listTab) {
  Update update{notification.dragDetails.has_value(), notification.metrics.pixels,
                notification.metrics.maxScrollExtent};
  // Without a controller the drag flag is still recorded, so the next lift is judged correctly.
  if (controller == nullptr) {
    previousDragged_ = update.dragging;
    return false;
  }
  Tabs tabs{listTab, controller->index(), controller->length(), controller->indexIsChanging()};
  if (auto target = onScrollUpdate(update, tabs)) {
    // The switch runs on its own; nothing waits for it to settle.
    auto moving = controller->animateTo(*target);
    (void)moving;
  }
  return false;
}

}  // namespace dockui::features::shared
