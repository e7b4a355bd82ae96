// Building and laying out a carousel of 20 place cards at 1280 × 800, once per
// iteration from an empty screen, against 20 boxes of the card's size in the
// same horizontally scrolling list. The ratio of the two is what to watch.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "dockui/features/answers/local_place/screens/place_list_page.h"
#include "dockui/features/testing/page_bench.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/scrolling/scroll_view.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"
#include "testing/sysbench/goals.h"

namespace {

namespace lp = dockui::features::answers::local_place;
using dockui::features::testing::RunThemedPages;
using toolkit::ComponentRef;
using toolkit::Make;

// Used for both the cards and the baseline boxes. Changing it alters both sides of the ratio, and
// the time limit below would then apply to another amount of work.
constexpr int kCards = 20;
// Applies to the boxes only; the cards are given no height here.
constexpr double kCardHeight = 480;

std::vector<lp::PlaceListArgs::Item> Items() {
  std::vector<lp::PlaceListArgs::Item> items;
  for (int i = 0; i < kCards; ++i) {
    lp::PlaceListArgs::Item item;
    lp::PlaceArgs* p = item.mutable_place();
    p->set_name("Bakery number " + std::to_string(i) + " on the long main street");
    // Odd cards get a second name and even ones an empty string, so both title forms are measured:
    // card 3 has "Bakery 3", card 4 has "".
    p->set_alias(i % 2 ? "Bakery " + std::to_string(i) : "");
    p->set_categoricaltype(lp::PlaceArgs::DINING);
    p->set_category("Bakery");
    p->set_pricelevel("$$");
    p->set_distance("1.2 km");
    p->set_rating(4.5);
    // Runs from 1234 to 1253, so no two cards share the same review text.
    p->set_numreviews(1234 + i);
    p->mutable_detailedopeninghours()->mutable_currentstatus()->set_rawtext("Open now");
    items.push_back(std::move(item));
  }
  return items;
}

ComponentRef Cards(const std::vector<lp::PlaceListArgs::Item>& items) {
  std::vector<ComponentRef> cards;
  for (size_t i = 0; i < items.size(); ++i) {
    // The index passed is the card's position in the list, converted from size_t to the int the
    // card takes.
    cards.push_back(Make<lp::PlaceCarouselItem>(items[i], lp::PlaceListArgs::CATEGORICAL, nullptr, int(i)));
  }
  return toolkit::ListView::Children(std::move(cards), {.scrollDirection = toolkit::Axis::kHorizontal});
}

ComponentRef Boxes() {
  std::vector<ComponentRef> boxes;
  for (int i = 0; i < kCards; ++i) {
    // Takes its width from the card class, so the baseline follows a change of the card's width.
    boxes.push_back(toolkit::Container::Make(
        {.color = toolkit::Color(0xFFDADCE0), .width = lp::PlaceCarouselItem::kImageWidth, .height = kCardHeight}));
  }
  return toolkit::ListView::Children(std::move(boxes), {.scrollDirection = toolkit::Axis::kHorizontal});
}

void BM_PlaceCarousel_Baseline(benchmark::State& state) { RunThemedPages(state, Boxes); }
void BM_PlaceCarousel(benchmark::State& state) {
  // Made once, ahead of the measured pages, so filling the messages does not count as building
  // cards. The lambda refers to this vector, which must outlive the run.
  const std::vector<lp::PlaceListArgs::Item> items = Items();
  RunThemedPages(state, [&items] { return Cards(items); });
}
BENCHMARK(BM_PlaceCarousel_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaceCarousel)->Unit(benchmark::kMillisecond);
// Limits the card benchmark alone; the baseline has no goal and serves just for comparison.
SYS_BENCHMARK_GOAL(BM_PlaceCarousel, sysbench::TimeAtMost(std::chrono::milliseconds(8)));

}  // namespace
