/*
 * Drives page views, positioned lists and animated lists through a widget tester and checks where
 * their text ends up on screen. A test mounts its tree with show(), acts through a controller or
 * through pointer events stamped by the isolate's clock, and pumps frames before it reads the
 * moved rectangles. Time advances only as the test asks, so an animation can be stopped halfway
 * and measured. The expected numbers rest on a viewport 400 px wide and 300 px high.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/scrolling/lists.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

using testing::ByKey;
using testing::ByText;

// Adds a drag that ends at rest and a row of known height, so that expected positions can be
// worked out by hand.
class ListsTest : public testing::WidgetTest {
 protected:
  // A drag that comes to rest before the finger lifts (no fling).
  void slowDrag(Offset from, Offset delta) {
    // Pointer number 1 and the isolate's clock run through the whole gesture, which ties the moves
    // and the lift to this press.
    binding_.dispatchPointerEvent(PointerEvent::Down(1, from, isolate_.now()));
    for (int i = 1; i <= 10; ++i) {
      isolate_.advance(Milliseconds(16));
      // Dividing by 10.0 keeps the fraction; integer division would leave the offset at zero until
      // the tenth step. A delta of -150 moves 15 px a step.
      binding_.dispatchPointerEvent(PointerEvent::Move(1, from + delta * (i / 10.0), {}, isolate_.now()));
    }
    // The pause leaves no recent motion to release with, so where the view settles depends on the
    // distance alone.
    isolate_.advance(Milliseconds(200));
    binding_.dispatchPointerEvent(PointerEvent::Up(1, from + delta, isolate_.now()));
  }
  static ComponentRef Label(const std::string& text, double height, uint32_t color) {
    return Container::Make({.color = Color(color), .height = height, .child = Text::Make(text)});
  }
};

// The reports of every step gather in one vector that is compared again at the end, so a stray
// report from the short drag would show there too.
TEST_F(ListsTest, APageViewSettlesOnTheNextPageAfterADragPastHalfAndReportsOnce) {
  auto controller = std::make_shared<PageController>(1);
  std::vector<int> reported;
  auto pageColor = [](int i) { return i % 2 ? 0xFFE53935u : 0xFF43A047u; };
  show(Make<Directionality>(
      TextDirection::kLtr,
      PageView::Make({.controller = controller,
                      .itemCount = 4,
                      .itemBuilder = [&](BuildContext&, int i) -> ComponentRef {
                        return Container::Make({.color = Color(pageColor(i)),
                                                .child = Make<Center>(Text::Make("page " + std::to_string(i)))});
                      },
                      .onPageChanged = [&](int page) { reported.push_back(page); }})));
  // The view opens on page 1 without reporting it: the first entry expected below is 2.
  EXPECT_EQ(controller->page(), 1.0);
  EXPECT_EQ(globalRect(ByText("page 1")).center().dx, 200);
  // A slow drag of 60 % of a page to the left, held still before release.
  Offset at{300, 150};
  // Twelve moves of 20 px make 240 px, which is 0.6 of the 400 px page and so past the halfway
  // point.
  binding_.dispatchPointerEvent(PointerEvent::Down(1, at, isolate_.now()));
  for (int i = 1; i <= 12; ++i) {
    isolate_.advance(Milliseconds(16));
    binding_.dispatchPointerEvent(PointerEvent::Move(1, at - Offset(20.0 * i, 0), {}, isolate_.now()));
  }
  // The finger is still down, so this frame shows the pages where the drag holds them, before any
  // settling.
  binding_.pump();
  // Between two pages, for a person to look at.
  Image between = binding_.renderImage(Color(0xFFFFFFFF));
  between.writePng(::toolkit::testing::TestOutputPath("page_view_between.png"));
  EXPECT_TRUE(::toolkit::testing::MatchesGolden(between, "page_view_between", 8));
  isolate_.advance(Milliseconds(200));
  binding_.dispatchPointerEvent(PointerEvent::Up(1, at - Offset(240, 0), isolate_.now()));
  pumpUntilSettled();
  EXPECT_EQ(controller->page(), 2.0);
  EXPECT_EQ(reported, std::vector<int>{2});
  // A drag of less than half a page goes back.
  slowDrag({300, 150}, {-150, 0});
  // 150 of 400 px is 0.375 of a page, so the view returns to page 2.
  pumpUntilSettled();
  EXPECT_EQ(controller->page(), 2.0);
  // Next and previous; page changes are reported as they happen.
  controller->nextPage(Milliseconds(300), Curves::EaseInOut()).detach();
  pumpUntilSettled();
  EXPECT_EQ(controller->page(), 3.0);
  controller->previousPage(Milliseconds(300)).detach();
  pumpUntilSettled();
  controller->jumpToPage(0);
  // A jump does not animate, so one frame is enough. Going from page 2 to page 0 reports 0 alone,
  // without the page between.
  binding_.pump();
  EXPECT_EQ(controller->page(), 0.0);
  EXPECT_EQ(reported, (std::vector<int>{2, 3, 2, 0}));
}

TEST_F(ListsTest, APositionedListPutsAnItemAtAnAlignmentAndReportsIt) {
  // The list is given plain pointers to these two, so they have to outlive its use in the test.
  ItemScrollController items;
  ItemPositionsListener positions;
  show(Make<Directionality>(TextDirection::kLtr,
                            ScrollablePositionedList::Make(
                                {.itemCount = 50,
                                 .itemBuilder = [](BuildContext&, int i) -> ComponentRef {
                                   // Items of two heights.
                                   return Label("row " + std::to_string(i), i % 3 == 0 ? 60 : 40, 0xFFB0BEC5);
                                 },
                                 .itemScrollController = &items,
                                 .itemPositionsListener = &positions})));
  binding_.pump();
  // This has to be an ASSERT: front() on an empty vector is undefined.
  ASSERT_FALSE(positions.itemPositions()->value().empty());
  EXPECT_EQ(positions.itemPositions()->value().front().index, 0);
  // The alignment is a fraction of the viewport's height: 0.2 puts the top of row 7 at 0.2 * 300 =
  // 60 px.
  Future<void> done = items.scrollTo(7, Milliseconds(300), Curves::EaseInOut(), 0.2);
  pumpUntilSettled();
  EXPECT_TRUE(done.hasValue());
  EXPECT_NEAR(globalRect(ByText("row 7")).top, 0.2 * 300, 1e-6);
  std::vector<ItemPosition> seen = positions.itemPositions()->value();
  auto seven = std::find_if(seen.begin(), seen.end(), [](const ItemPosition& p) { return p.index == 7; });
  // Stops the test here if row 7 is not reported, since the iterator is dereferenced next.
  ASSERT_NE(seven, seen.end());
  EXPECT_NEAR(seven->itemLeadingEdge, 0.2, 1e-9);
  // Edges are fractions of the viewport too. 7 % 3 is 1, so row 7 is 40 px high and ends at (60 +
  // 40) / 300, a third of the way down.
  EXPECT_NEAR(seven->itemTrailingEdge, 0.2 + 40 / 300.0, 1e-9);
  // A jump far down lands exactly too, measured or not.
  items.jumpTo(40, 0.5);
  binding_.pump();
  EXPECT_NEAR(globalRect(ByText("row 40")).top, 150, 1e-6);
  // Out of range is an error, never a crash.
  EXPECT_THROW(items.jumpTo(50), IndexError);
  // With 50 items the valid indices are 0 to 49, so 50 and -1 are the nearest misses on either
  // side.
  EXPECT_THROW(items.jumpTo(-1), IndexError);
  EXPECT_THROW(items.scrollTo(99, Milliseconds(100)).detach(), IndexError);
}

// Separators sit between the items but are none of them: a scroll puts the
// item itself at the alignment, and only items are reported.
TEST_F(ListsTest, APositionedListWithSeparatorsCountsOnlyItsItems) {
  ItemScrollController items;
  ItemPositionsListener positions;
  show(Make<Directionality>(TextDirection::kLtr,
                            ScrollablePositionedList::Make(
                                {.itemCount = 20,
                                 .itemBuilder = [](BuildContext&, int i) -> ComponentRef {
                                   return Label("row " + std::to_string(i), 40, 0xFFB0BEC5);
                                 },
                                 .separatorBuilder = [](BuildContext&, int i) -> ComponentRef {
                                   return Label("gap " + std::to_string(i), 24, 0xFF90A4AE);
                                 },
                                 .itemScrollController = &items,
                                 .itemPositionsListener = &positions})));
  binding_.pump();
  // One row and one gap lie above row 1, so its top is at 64 px.
  EXPECT_EQ(globalRect(ByText("row 1")).top, 40 + 24);
  EXPECT_EQ(find(ByText("gap 19")).size(), 0u) << "no separator after the last item";
  Future<void> done = items.scrollTo(7, Milliseconds(300), Curves::EaseInOut(), 0.2);
  pumpUntilSettled();
  EXPECT_TRUE(done.hasValue());
  EXPECT_NEAR(globalRect(ByText("row 7")).top, 0.2 * 300, 1e-6);
  // A row and its gap take 64 px. With row 7 at 60, row 6 spans -4 to 36 and is still partly seen,
  // row 10 spans 252 to 292, and row 11 would start at 316, below the viewport.
  std::vector<int> indices;
  for (const ItemPosition& p : positions.itemPositions()->value()) indices.push_back(p.index);
  ASSERT_FALSE(indices.empty());
  // Rows of 40 with gaps of 24, row 7 at 60 in a 300-pixel viewport: rows 6
  // (partly) to 10, numbered as items.
  EXPECT_EQ(indices, (std::vector<int>{6, 7, 8, 9, 10}));
  items.jumpTo(19, 0);
  binding_.pump();
  // The range is counted in items, so 20 is refused although rows and gaps together make more
  // children than that.
  EXPECT_THROW(items.jumpTo(20), IndexError);
}

// The list keeps only a count while the test owns the strings, so each change is made to both:
// names first, then the list.
TEST_F(ListsTest, AnAnimatedListBuildsALeavingItemForItsDuration) {
  auto key = testing::Key("list");
  std::vector<std::string> names = {"a", "b", "c"};
  show(Make<Directionality>(TextDirection::kLtr,
                            AnimatedList::Make({.initialItemCount = 3,
                                                .itemBuilder = [&](BuildContext&, int i, AnimationRef<double> a) {
                                                  return SizeTransition::Make(
                                                      {.sizeFactor = a, .child = Label(names[i], 50, 0xFF90A4AE)});
                                                },
                                                .key = key})));
  auto& list = *key->currentStateAs<AnimatedListState>();
  EXPECT_EQ(list.itemCount(), 3);
  // Removal: the builder shows the leaving item while it shrinks.
  std::string leaving = names[1];
  names.erase(names.begin() + 1);
  int removedBuilds = 0;
  list.removeItem(
      1,
      [&, leaving](BuildContext&, AnimationRef<double> a) {
        ++removedBuilds;
        return SizeTransition::Make({.sizeFactor = a, .child = Label("gone " + leaving, 50, 0xFFEF5350)});
      },
      Milliseconds(200));
  // The count drops at once, although the leaving row stays on screen until its 200 ms are over.
  EXPECT_EQ(list.itemCount(), 2);
  binding_.pump();
  binding_.pump(Milliseconds(100));
  EXPECT_EQ(find(ByText("gone b")).size(), 1u);
  // Row a takes 50 px and the leaving row shrinks from 50 to 0, so halfway through c lies strictly
  // between 100 and 50.
  double half = globalRect(ByText("c")).top;
  EXPECT_GT(half, 50);
  EXPECT_LT(half, 100);
  pumpUntilSettled();
  EXPECT_TRUE(find(ByText("gone b")).empty());
  EXPECT_GE(removedBuilds, 1);
  EXPECT_EQ(globalRect(ByText("c")).top, 50);
  // Insertion grows the new item in.
  names.insert(names.begin(), "new");
  list.insertItem(0, Milliseconds(100));
  binding_.pump();
  binding_.pump(Milliseconds(50));
  // Row a starts at 0 and is pushed down as the new row grows, reaching 50 only when the insertion
  // ends.
  EXPECT_LT(globalRect(ByText("a")).top, 50);
  pumpUntilSettled();
  EXPECT_EQ(globalRect(ByText("a")).top, 50);
  EXPECT_EQ(list.itemCount(), 3);
  // Out of range.
  EXPECT_THROW(list.removeItem(3, [](BuildContext&, AnimationRef<double>) { return Make<SizedBox>(1.0, 1.0); }),
               IndexError);
  // A bad insertion index gives a RangeError, where a bad removal index gives an IndexError.
  EXPECT_THROW(list.insertItem(5), RangeError);
  EXPECT_THROW(list.insertItem(-1), RangeError);
  // Looking up from an element inside a row has to reach the same state object that the key gave.
  EXPECT_EQ(&AnimatedList::Of(findOne(ByText("a"))), &list);
}

}  // namespace
}  // namespace toolkit
