/*
 * Turns the server's tab listings into plans that hold positions in the result list, so one item
 * can stand in several tabs. A single index from id to first position serves all listings of a
 * call.
 */
#include "dockui/features/shared/server_tabs.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::shared {

std::vector<ServerTabPlan> PlanServerTabs(const std::vector<ServerTabListing>& listings,
                                          const std::vector<std::string>& itemIds, std::string_view loggerName) {
  // The first item of an id wins, as a lookup through the list in order would.
  std::unordered_map<std::string_view, std::size_t> firstOf;
  // emplace leaves an existing key alone: ids {n1, n1} keep n1 at 0. The keys are views into
  // `itemIds`.
  for (std::size_t at = 0; at < itemIds.size(); ++at) firstOf.emplace(itemIds[at], at);
  std::unordered_set<std::string_view> reported;
  std::vector<ServerTabPlan> plans;
  plans.reserve(listings.size());
  for (const auto& listing : listings) {
    ServerTabPlan plan{listing.label, {}};
    for (const auto& id : listing.ids) {
      auto found = firstOf.find(id);
      if (found != firstOf.end()) {
        plan.items.push_back(found->second);
      } else if (reported.insert(id).second) {
        toolkit::Logger::Get(std::string(loggerName))
            .warning("tab \"" + listing.label + "\" lists id \"" + id + "\" without a result; skipped");
      }
    }
    plans.push_back(std::move(plan));
  }
  return plans;
}

int ClampTabIndex(int index, int tabCount) {
  // Zero tabs must leave here, as std::clamp may not be given an upper bound (-1) below its lower
  // one (0).
  if (tabCount <= 0) return 0;
  return std::clamp(index, 0, tabCount - 1);
}

}  // namespace dockui::features::shared
