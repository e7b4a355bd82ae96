// Tabs of a list that the voice service splits into tabs: each tab names the
// ids of its items, in display order, and the items themselves come once in
// the result list.
//
// Tabs are kept by position: two tabs with the same label stay two tabs, so
// the number of tabs is always the number the server listed. An id that no
// item carries is skipped (and logged once per id), and a selected index
// outside the tabs is clamped to them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dockui::features::shared {

// One tab as the server lists it.
struct ServerTabListing {
  std::string label;
  std::vector<std::string> ids;
};

// One tab as shown: its label and the positions, in the result list, of its
// items in display order.
struct ServerTabPlan {
  std::string label;
  std::vector<std::size_t> items;
};

// Matches each listed id with the first item of `itemIds` (the id of each
// result, in the result list's order) that carries it. Missing ids are
// skipped and logged on the logger named `loggerName`.
std::vector<ServerTabPlan> PlanServerTabs(const std::vector<ServerTabListing>& listings,
                                          const std::vector<std::string>& itemIds, std::string_view loggerName);

// `index` within [0, tabCount); 0 when there are no tabs.
int ClampTabIndex(int index, int tabCount);

// The tabs with their items: `items[k]` is the result whose id is `itemIds[k]`.
template <class Item>
struct ServerTab {
  std::string label;
  std::vector<Item> items;
};

template <class Item>
std::vector<ServerTab<Item>> ServerTabs(const std::vector<ServerTabListing>& listings, const std::vector<Item>& items,
                                        const std::vector<std::string>& itemIds, std::string_view loggerName) {
  std::vector<ServerTab<Item>> tabs;
  for (auto& plan : PlanServerTabs(listings, itemIds, loggerName)) {
    ServerTab<Item> tab{std::move(plan.label), {}};
    tab.items.reserve(plan.items.size());
    for (std::size_t at : plan.items) {
      if (at < items.size()) tab.items.push_back(items[at]);
    }
    tabs.push_back(std::move(tab));
  }
  return tabs;
}

}  // namespace dockui::features::shared
