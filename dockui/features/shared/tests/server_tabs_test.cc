/*
 * Checks the matching of listed ids to items in three layers: the plans with their positions, the
 * warnings for ids without an item, and the template that copies the items into their tabs. The
 * clamping of a selected index is checked on its own.
 */
#include "dockui/features/shared/server_tabs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::shared {
namespace {

using Plan = std::vector<std::vector<std::size_t>>;

// Drops the labels, so that the expected positions can be written as nested lists.
Plan positions(const std::vector<ServerTabPlan>& plans) {
  Plan out;
  for (const auto& plan : plans) out.push_back(plan.items);
  return out;
}

TEST(ServerTabs, EachTabTakesItsListedItemsInTheServersOrder) {
  struct Case {
    const char* what;
    std::vector<ServerTabListing> listings;
    std::vector<std::string> itemIds;
    Plan expected;
  };
  // In the first case n3 and n1 stand at 2 and 0 of the item ids, so tab A becomes {2, 0}: the
  // listing sets the order, not the result list.
  const Case cases[] = {
      {"two tabs", {{"A", {"n3", "n1"}}, {"B", {"n2"}}}, {"n1", "n2", "n3"}, {{2, 0}, {1}}},
      {"an item in two tabs", {{"All", {"n1", "n2"}}, {"Mine", {"n2"}}}, {"n1", "n2"}, {{0, 1}, {1}}},
      {"a repeated item id takes the first item", {{"A", {"n1"}}}, {"n1", "n1"}, {{0}}},
      {"a tab without ids", {{"A", {}}, {"B", {"n1"}}}, {"n1"}, {{}, {0}}},
      {"no tabs", {}, {"n1"}, {}},
      {"same label twice stays two tabs", {{"A", {"n1"}}, {"A", {"n2"}}}, {"n1", "n2"}, {{0}, {1}}},
      {"a missing id is skipped", {{"A", {"n1", "gone", "n2"}}}, {"n1", "n2"}, {{0, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto plans = PlanServerTabs(c.listings, c.itemIds, "tabs test");
    // Stops the test on a mismatch, because the loop below indexes both lists with the same `i`.
    ASSERT_EQ(plans.size(), c.listings.size());
    for (std::size_t i = 0; i < plans.size(); ++i) EXPECT_EQ(plans[i].label, c.listings[i].label);
    EXPECT_EQ(positions(plans), c.expected);
  }
}

TEST(ServerTabs, AMissingIdIsLoggedOnceWhereverItIsListed) {
  toolkit::ScopedLogCapture capture;
  // "gone" is listed in two tabs but gives one record, as the set of reported ids spans the whole
  // call.
  auto plans = PlanServerTabs({{"A", {"gone", "n1"}}, {"B", {"gone"}}, {"C", {"lost"}}}, {"n1"}, "tabs test");
  EXPECT_EQ(positions(plans), (Plan{{0}, {}, {}}));
  ASSERT_EQ(capture.records().size(), 2u);
  EXPECT_EQ(capture.records()[0].loggerName, "tabs test");
  EXPECT_NE(capture.records()[0].message.find("\"gone\""), std::string::npos);
  EXPECT_NE(capture.records()[1].message.find("\"lost\""), std::string::npos);
}

TEST(ServerTabs, ItemsComeWithTheirTabs) {
  const std::vector<int> items = {10, 20, 30};
  // "c" and "a" are at 2 and 0, hence 30 and 10; "x" has no item and leaves no gap.
  auto tabs = ServerTabs<int>({{"A", {"c", "a", "x"}}, {"A", {"b"}}}, items, {"a", "b", "c"}, "tabs test");
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_EQ(tabs[0].label, "A");
  EXPECT_EQ(tabs[0].items, (std::vector<int>{30, 10}));
  EXPECT_EQ(tabs[1].items, (std::vector<int>{20}));
}

TEST(ServerTabs, ASelectedIndexIsClampedToTheTabs) {
  struct Case {
    int index, count, expected;
  };
  const Case cases[] = {{0, 3, 0}, {2, 3, 2}, {3, 3, 2}, {99, 3, 2}, {-1, 3, 0}, {5, 0, 0}, {-5, 0, 0}, {0, 1, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(ClampTabIndex(c.index, c.count), c.expected) << c.index << " of " << c.count;
  }
}

}  // namespace
}  // namespace dockui::features::shared
