// Switching tabs by overscrolling a tab's horizontal list: when the finger
// lifts off the list while it stands at least 192.4 pixels past its end, the
// next tab is chosen; at least 192.4 pixels before its start, the previous
// one. Only the position at the moment of lifting counts, so a fling that
// passes the mark afterwards switches nothing, and there is no tab beyond the
// first or the last.
#pragma once

#include <memory>
#include <optional>

#include "platform/toolkit/scrolling/scroll.h"
#include "platform/toolkit/scrolling/tabs.h"

namespace dockui::features::shared {

class OverscrollTabSwitch {
 public:
  static constexpr double kSwitchDistance = 192.4;

  struct Update {
    bool dragging = false;  // the update carries drag details
    double pixels = 0;
    double maxScrollExtent = 0;
  };
  struct Tabs {
    int listTab = 0;         // the tab whose list scrolls
    int selectedTab = 0;     // the tab controller's index
    int tabCount = 0;
    bool changing = false;   // the tab controller is moving between tabs
  };

  // Takes one scroll update of the list; the tab to move to when this update
  // is the first one after the finger lifted and the list stands past a mark.
  std::optional<int> onScrollUpdate(const Update& update, const Tabs& tabs);

  // The same for a scroll notification of the toolkit: animates `controller`
  // to the chosen tab. Returns false, so that the notification passes on.
  bool handle(const toolkit::ScrollUpdateNotification& notification, toolkit::TabController* controller,
              int listTab);

  bool previousUpdateDragged() const { return previousDragged_; }

 private:
  bool previousDragged_ = false;
};

}  // namespace dockui::features::shared
