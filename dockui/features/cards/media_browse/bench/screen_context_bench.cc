// The visible range of a carousel whose 200 items are all built, against a
// plain walk of the same element tree that only counts the items. The ratio
// shows what measuring each item adds to the walk.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "dockui/features/cards/media_browse/media_browse_card.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/scrolling/scroll_view.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"

namespace dockui::features::cards::media_browse {
namespace {

using toolkit::ComponentRef;
using toolkit::Make;

constexpr int kItems = 200;

// The items are 296 wide and have no gaps, so all 200 take up 59,200, far less than the cache
// extent of 1e7.
ComponentRef Carousel() {
  std::vector<ComponentRef> items;
  for (int i = 0; i < kItems; ++i) {
    MediaItem item;
    item.set_title("Film number " + std::to_string(i));
    item.set_formattedmetadata("2024 · Drama");
    items.push_back(Make<MediaBrowseCarouselItem>(i, item, nullptr, MediaBrowseCarouselItem::Size{296, 296}));
  }
  // A cache area wide enough that every item is built.
  return toolkit::ListView::Children(std::move(items),
                                     {.scrollDirection = toolkit::Axis::kHorizontal, .cacheExtent = 1e7});
}

// Stops at each item without looking inside it, just as the measured search does. Both walks
// therefore visit the same elements, and their difference is the cost of measuring.
int CountItems(toolkit::Element& element) {
  int count = 0;
  element.visitChildren([&count](toolkit::Element& child) {
    if (dynamic_cast<const MediaBrowseCarouselItem*>(&child.component()) != nullptr) {
      ++count;
    } else {
      count += CountItems(child);
    }
  });
  return count;
}

void Run(benchmark::State& state, const std::function<void(toolkit::Element&)>& walk) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  toolkit::Binding binding(toolkit::Window({1280, 800}, 1.0));
  toolkit::Binding::InstanceScope instance(binding);
  const presenter::TLTheme theme(presenter::lightThemeMode());
  binding.attachRoot(Make<presenter::InheritedTheme>(theme, Carousel()));
  // The first frame builds the tree, which must exist before the walk is timed.
  binding.frameClock().runFrame();
  // A smaller tree would give a ratio for other work than intended. After SkipWithError the timed
  // loop below does not run its body.
  if (CountItems(*binding.rootElement()) != kItems) state.SkipWithError("not every item is built");
  for (auto _ : state) walk(*binding.rootElement());
  // The carousel is swapped for an empty box, and a frame is run, while the binding and the
  // isolate still exist, so its elements are torn down before them.
  binding.attachRoot(Make<toolkit::SizedBox>(0.0, 0.0));
  binding.frameClock().runFrame();
  isolate.runUntilIdle();
}

void BM_CalculateScreenContext(benchmark::State& state) {
  Run(state, [](toolkit::Element& root) {
    // The extent equals the width of the window set up in `Run`. DoNotOptimize keeps the unused
    // result from being optimised away.
    benchmark::DoNotOptimize(calculateScreenContext(root, MediaItemType::MediaBrowseCarouselItem, 1280));
  });
}

void BM_CalculateScreenContext_Baseline(benchmark::State& state) {
  Run(state, [](toolkit::Element& root) { benchmark::DoNotOptimize(CountItems(root)); });
}

BENCHMARK(BM_CalculateScreenContext);
BENCHMARK(BM_CalculateScreenContext_Baseline);

}  // namespace
}  // namespace dockui::features::cards::media_browse
