/*
 * Exercises the presenter's helpers: futures run in a chain, URL and id texts, carousel scrolling,
 * small components, announcements and the clock. Most tests share a widget test fixture whose
 * isolate and clock move only when the test runs or pumps them, so a pending state can be checked
 * before it is resolved. The carousel and gesture fixtures add a list to scroll and pointer events
 * to send. The last test uses an isolate of its own to check the default clock.
 */
#include "dockui/presenter/utils/utils.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dockui/presenter/utils/register.h"
#include "dockui/presenter/utils/run_time_clock.h"
#include "dockui/presenter/utils/single_touch_widget_tree.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/channels/standard_codec.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/testing/fake_native_host.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::presenter {
namespace {

using orrindale::api::client_op::ScreenNavigationArgs;
using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::Milliseconds;

// Adds nothing of its own; it gives these tests a suite name and a base for the two fixtures
// below.
class UtilsTest : public toolkit::testing::WidgetTest {};

// ---------------------------------------------------------------- futures

TEST_F(UtilsTest, ChainingNothingCompletesAtOnce) {
  // Checked without running the isolate, so an empty chain must be complete when it is returned.
  auto chained = chainFutures({});
  EXPECT_TRUE(chained.isCompleted());
  EXPECT_FALSE(chained.hasError());
}

TEST_F(UtilsTest, AChainFailsWithTheFirstErrorWithoutWaitingForLaterFutures) {
  toolkit::Completer<void> a, b;
  auto chained = chainFutures({a.future(), b.future()});
  // b is still open when the chain is checked, so the error cannot have waited for it.
  a.completeError(toolkit::AsyncError::Of(toolkit::StateError("A broke")));
  isolate_.runUntilIdle();
  ASSERT_TRUE(chained.hasError());
  EXPECT_NE(chained.error().text().find("A broke"), std::string::npos);
  // Completed only to leave no future pending, and to show that a late success after the failure
  // does no harm.
  b.complete();
  isolate_.runUntilIdle();
}

TEST_F(UtilsTest, AChainCompletesOnlyAfterEveryFuture) {
  toolkit::Completer<void> a, b;
  auto chained = chainFutures({a.future(), b.future()});
  b.complete();  // out of order: the chain still waits for A
  isolate_.runUntilIdle();
  EXPECT_FALSE(chained.isCompleted());
  a.complete();
  isolate_.runUntilIdle();
  EXPECT_TRUE(chained.isCompleted());
  EXPECT_FALSE(chained.hasError());
}

// ---------------------------------------------------------------- texts

TEST_F(UtilsTest, ParseUrlAssumesHttpAndRefusesNothing) {
  // A case without printed text expects no URL at all: null, empty text and a host with a space
  // all give nullopt rather than an error.
  struct Case {
    std::optional<std::string> text;
    std::optional<std::string> printed;
  };
  std::vector<Case> cases = {
      {"example.test/a/b", "http://example.test/a/b"},
      {"https://example.test/x?y=1", "https://example.test/x?y=1"},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
      {"http://exa mple.test/", std::nullopt},
  };
  for (const auto& c : cases) {
    auto url = parseUrl(c.text);
    // Asserted rather than expected, so the loop stops before a missing expected text could be
    // dereferenced.
    ASSERT_EQ(url.has_value(), c.printed.has_value()) << c.text.value_or("<null>");
    if (url) {
      EXPECT_EQ(url->toString(), *c.printed);
    }
  }
  auto url = parseUrl("example.test/a/b");
  EXPECT_EQ(url->scheme(), "http");
  EXPECT_EQ(url->host(), "example.test");
  EXPECT_EQ(url->path(), "/a/b");
}

TEST_F(UtilsTest, V4IdsAreVersion4Variant1AndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    std::string id = v4();
    ASSERT_EQ(id.size(), 36u) << id;
    EXPECT_EQ(id[8], '-');
    EXPECT_EQ(id[13], '-');
    EXPECT_EQ(id[18], '-');
    EXPECT_EQ(id[23], '-');
    std::string digits;
    for (char ch : id) {
      if (ch == '-') continue;
      ASSERT_TRUE((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f')) << id;
      digits += ch;
    }
    // Positions count hex digits without hyphens. digits[12] is id[14], the first of the third
    // group, which holds the version; digits[16] is id[19], the first of the fourth, whose top two
    // bits are 10 for this variant and so leave 8, 9, a or b.
    EXPECT_EQ(digits[12], '4') << id;
    EXPECT_NE(std::string("89ab").find(digits[16]), std::string::npos) << id;
    seen.insert(id);
  }
  // A set drops repeats, so 1000 entries mean that no id came twice.
  EXPECT_EQ(seen.size(), 1000u);
}

// ---------------------------------------------------------------- carousel

TEST_F(UtilsTest, CarouselControlsMapToScrolls) {
  struct Case {
    ScreenNavigationArgs::Control control;
    bool backScrolls;
    bool handled;
    std::string scrolled;
  };
  // BACK is the one control listed with both flag values, since the flag decides whether it
  // scrolls left or is left unhandled. An empty direction means that neither callback may run.
  std::vector<Case> cases = {
      {ScreenNavigationArgs::BACK, false, false, ""},
      {ScreenNavigationArgs::BACK, true, true, "left"},
      {ScreenNavigationArgs::PREVIOUS, false, true, "left"},
      {ScreenNavigationArgs::SCROLL_LEFT, false, true, "left"},
      {ScreenNavigationArgs::NEXT, false, true, "right"},
      {ScreenNavigationArgs::SCROLL_RIGHT, true, true, "right"},
      {ScreenNavigationArgs::SCROLL_DOWN, true, false, ""},
      {ScreenNavigationArgs::HOME, true, false, ""},
      {ScreenNavigationArgs::ZOOM_IN, true, false, ""},
  };
  for (const auto& c : cases) {
    std::string scrolled;
    // Stays open until the answer has been checked. A handled control must therefore still be
    // pending at that point, while an unhandled one has already answered false.
    toolkit::Completer<void> scroll;
    auto handled = handleCarouselNavigation(
        c.control, c.backScrolls,
        [&] {
          scrolled = "left";
          return scroll.future();
        },
        [&] {
          scrolled = "right";
          return scroll.future();
        });
    isolate_.runUntilIdle();
    EXPECT_EQ(scrolled, c.scrolled) << c.control;
    // A scroll is awaited before the answer.
    EXPECT_EQ(handled.isCompleted(), c.scrolled.empty()) << c.control;
    scroll.complete();
    isolate_.runUntilIdle();
    EXPECT_EQ(RunUntilComplete(handled), c.handled) << c.control;
  }
}

// Shows a list and scrolls it through the function under test. showList() or another builder that
// sets context_ has to run before scrollPage(), which dereferences it.
class CarouselTest : public UtilsTest {
 protected:
  // A horizontal positioned list of `count` items, each `itemWidth` wide, in a
  // screen of `screenWidth` (the media query's width).
  void showList(int count, double itemWidth, double screenWidth = 400) {
    auto list = toolkit::ScrollablePositionedList::Make(
        {.itemCount = count,
         .itemBuilder = [itemWidth](toolkit::BuildContext&, int index) -> ComponentRef {
           return Make<toolkit::SizedBox>(itemWidth, 100.0, toolkit::Text::Make(std::to_string(index)));
         },
         .itemScrollController = &scroll_,
         .itemPositionsListener = &positions_,
         .scrollDirection = toolkit::Axis::kHorizontal});
    toolkit::MediaQueryData screen;
    screen.size = {screenWidth, 300};
    show(Make<toolkit::MediaQuery>(
        screen,
        Make<toolkit::Builder>([this, list](toolkit::BuildContext& context) {
          // Taken from a builder below the MediaQuery, so that the scroll function finds the
          // screen width given here and not the one of the test's own window.
          context_ = &context;
          return list;
        })));
  }
  int scrollPage(ScrollDirection direction, int count) {
    return carouselScrollToFunc(*context_, direction, scroll_, positions_, count);
  }
  // The edge is a fraction of the viewport, so 20 pixels in a width of 400 read as 0.05. An item
  // that is not among the reported positions gives -1.
  double leadingEdgeOf(int index) {
    for (const auto& p : positions_.itemPositions()->value()) {
      if (p.index == index) return p.itemLeadingEdge;
    }
    return -1;
  }
  // Compares all the reported edges instead of taking the first entry, so the result does not
  // depend on their order; with nothing reported it is -1.
  int leftmost() {
    const auto& all = positions_.itemPositions()->value();
    int best = -1;
    double edge = 1e9;
    for (const auto& p : all) {
      if (p.itemLeadingEdge < edge) edge = p.itemLeadingEdge, best = p.index;
    }
    return best;
  }

  toolkit::ItemScrollController scroll_;
  toolkit::ItemPositionsListener positions_;
  toolkit::BuildContext* context_ = nullptr;
};

TEST_F(CarouselTest, APageMovesFromTheLeftmostVisibleItemWithinTheList) {
  struct Case {
    int leftmost;
    ScrollDirection direction;
    int target;
  };
  // A page is three items, kept within 0 to 9: 8 + 3 stops at 9, 2 - 3 stops at 0, 4 - 3 gives 1
  // and 3 + 3 gives 6.
  std::vector<Case> cases = {{8, ScrollDirection::right, 9},
                             {2, ScrollDirection::left, 0},
                             {4, ScrollDirection::left, 1},
                             {3, ScrollDirection::right, 6}};
  for (const auto& c : cases) {
    showList(10, 300);
    scroll_.jumpTo(c.leftmost);
    // Lays the list out after the jump, so that the positions read next are the new ones.
    binding_.pump();
    ASSERT_EQ(leftmost(), c.leftmost);
    EXPECT_EQ(scrollPage(c.direction, 10), c.target) << c.leftmost;
    pumpUntilSettled();
    // Removes the list, so the next row starts with a new one instead of one already scrolled.
    show(toolkit::SizedBox::Shrink());
  }
}

TEST_F(CarouselTest, NothingVisibleIsNoScroll) {
  // There is a valid context but no list, so the listener has no positions to start from.
  show(Make<toolkit::Builder>([this](toolkit::BuildContext& context) {
    context_ = &context;
    return toolkit::SizedBox::Shrink();
  }));
  EXPECT_EQ(scrollPage(ScrollDirection::right, 10), -1);
  // Rules out an animation that was started although -1 was returned.
  EXPECT_FALSE(binding_.frameClock().hasScheduledFrame());
}

TEST_F(CarouselTest, TheTargetEndsTwentyPixelsFromTheLeftAfter200Milliseconds) {
  showList(20, 100);
  binding_.pump();
  EXPECT_EQ(scrollPage(ScrollDirection::right, 20), 3);
  // The first pump starts the animation without moving time. After 100 ms the item is still right
  // of its goal, and at 210 ms the 200 ms are over.
  binding_.pump();
  binding_.pump(Milliseconds(100));
  double halfway = leadingEdgeOf(3);
  EXPECT_GT(halfway, 20.0 / 400);  // still moving
  binding_.pump(Milliseconds(110));
  EXPECT_NEAR(leadingEdgeOf(3), 20.0 / 400, 1e-6);
  pumpUntilSettled();
  // Checked again once no frames are left, in case the list moves after the animation ends.
  EXPECT_NEAR(leadingEdgeOf(3), 20.0 / 400, 1e-6);
}

// Twenty pixels cannot be expressed as a fraction of a zero width, so the expected edge is 0 and
// the page step of three still holds.
TEST_F(CarouselTest, AScreenWithoutWidthAlignsAtTheLeadingEdge) {
  showList(20, 100, 0);
  binding_.pump();
  EXPECT_EQ(scrollPage(ScrollDirection::right, 20), 3);
  pumpUntilSettled();
  EXPECT_NEAR(leadingEdgeOf(3), 0.0, 1e-6);
}

// ---------------------------------------------------------------- components

class GesturesTest : public UtilsTest {
 protected:
  void down(int pointer, toolkit::Offset at) {
    // Events carry the test clock's time, so the gaps between them are under the test's control.
    binding_.dispatchPointerEvent(toolkit::PointerEvent::Down(pointer, at, clock_->now()));
  }
  void move(int pointer, toolkit::Offset at) {
    binding_.dispatchPointerEvent(toolkit::PointerEvent::Move(pointer, at, {}, clock_->now()));
  }
  void up(int pointer, toolkit::Offset at) {
    binding_.dispatchPointerEvent(toolkit::PointerEvent::Up(pointer, at, clock_->now()));
  }
};

TEST_F(GesturesTest, ASecondFingerReachesNoRecognizerUntilTheFirstIsLifted) {
  int taps = 0, drags = 0;
  show(Make<toolkit::Align>(
      toolkit::Alignment::TopLeft(),
      Make<SingleTouchWidgetTree>(toolkit::GestureDetector::Make(
          {.onTap = [&] { ++taps; },
           .onHorizontalDragStart = [&](const toolkit::DragStartDetails&) { ++drags; },
           .behavior = toolkit::HitTestBehavior::kOpaque,
           .child = Make<toolkit::SizedBox>(300.0, 200.0)}))));
  // Finger 1 takes the slot and stays down. Finger 2 moves 100 pixels and finger 3 taps, but both
  // are claimed by the tree, so the only gesture left is the tap that finger 1 completes on
  // lifting.
  down(1, {20, 20});
  down(2, {100, 100});
  for (int x = 110; x <= 200; x += 10) move(2, {double(x), 100});
  up(2, {200, 100});
  down(3, {50, 50});  // a tap of a further finger while the first is down
  up(3, {50, 50});
  up(1, {20, 20});
  binding_.pump();
  EXPECT_EQ(taps, 1);  // the first finger's own tap
  EXPECT_EQ(drags, 0);
  // With the first finger lifted, the next one drags and taps as usual.
  down(4, {100, 100});
  for (int x = 110; x <= 200; x += 10) move(4, {double(x), 100});
  up(4, {200, 100});
  down(5, {30, 30});
  up(5, {30, 30});
  binding_.pump();
  // Finger 4 adds the one drag and no tap; finger 5 adds the second tap.
  EXPECT_EQ(drags, 1);
  EXPECT_EQ(taps, 2);
}

TEST_F(UtilsTest, AConditionalBuilderCallsItsBuilderOnlyWhenTheConditionHolds) {
  // Counts the builder's calls, because the fallback on screen alone would not show that the
  // builder was left uncalled.
  int built = 0;
  auto builder = [&](toolkit::BuildContext&) -> ComponentRef {
    ++built;
    return toolkit::Text::Make("built");
  };
  show(Make<ConditionalBuilder>(false, builder, toolkit::Text::Make("fallback")));
  EXPECT_EQ(built, 0);
  EXPECT_EQ(find(toolkit::testing::ByText("fallback")).size(), 1u);
  show(Make<ConditionalBuilder>(true, builder, toolkit::Text::Make("fallback")));
  EXPECT_EQ(built, 1);
  EXPECT_EQ(find(toolkit::testing::ByText("built")).size(), 1u);
}

TEST_F(UtilsTest, AnOptionalProviderGivesTheNearestValueOrNull) {
  std::vector<std::string> seen;
  // One reader is placed in four different trees and notes what it finds in each, so the entries
  // in seen follow the order of the show() calls.
  auto reader = Make<toolkit::Builder>([&](toolkit::BuildContext& context) {
    auto value = OptionalProvider::of<std::string>(context);
    seen.push_back(value ? *value : "<null>");
    return toolkit::SizedBox::Shrink();
  });
  show(reader);
  auto outer = std::make_shared<const std::string>("outer");
  auto inner = std::make_shared<const std::string>("inner");
  show(Make<ProvidedValue<std::string>>(outer, reader));
  // Both values have the same type, so only nesting decides, and the inner one is nearer to the
  // reader.
  show(Make<ProvidedValue<std::string>>(outer, Make<ProvidedValue<std::string>>(inner, reader)));
  // A value of another type is no value of this one.
  show(Make<ProvidedValue<int>>(std::make_shared<const int>(3), reader));
  EXPECT_EQ(seen, (std::vector<std::string>{"<null>", "outer", "inner", "<null>"}));
}

TEST_F(UtilsTest, AnnouncementsReachTheHost) {
  // Created before the announcement so that it is there to receive the message.
  toolkit::testing::FakeNativeHost host;
  auto done = Announcer::instance().announce("Page 2 of 3", toolkit::TextDirection::kLtr);
  isolate_.runUntilIdle();
  EXPECT_TRUE(done.isCompleted());
  // Both calls must give the same object, not equal copies.
  EXPECT_EQ(&Announcer::instance(), &Announcer::instance());
  auto messages = host.messages(toolkit::SemanticsService::kChannel);
  ASSERT_EQ(messages.size(), 1u);
  auto decoded = toolkit::StandardMessageCodec::decode(messages[0]);
  // The text sits inside a "data" map of the decoded message, so this also fixes the shape that
  // the host receives.
  EXPECT_EQ(decoded.find("data")->find("message")->as<std::string>(), "Page 2 of 3");
}

TEST_F(UtilsTest, TheClockCanBeReplaced) {
  // Kept so that the provider can be put back; the last check shows that the fixed time is really
  // gone.
  auto saved = currentTimeProvider;
  auto fixed = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
  currentTimeProvider = [fixed] { return fixed; };
  EXPECT_EQ(currentTimeProvider(), fixed);
  currentTimeProvider = saved;
  EXPECT_NE(currentTimeProvider(), fixed);
}

// A plain test without the widget fixture, so the isolate made here is the one whose clock is
// read.
TEST(CurrentTimeTest, TheDefaultReadsTheCurrentIsolatesClock) {
  using std::chrono::microseconds;
  // The clock counts microseconds, hence the seconds times 1,000,000.
  auto clock = std::make_shared<toolkit::VirtualClock>(1700000000LL * 1000000LL);
  toolkit::Isolate isolate(clock);
  const auto start = std::chrono::system_clock::time_point(microseconds(1700000000LL * 1000000LL));
  EXPECT_EQ(currentTimeProvider(), start);
  EXPECT_EQ(runTimeClockNow(), start);
  // Moves virtual time by 90 s without waiting. Both readings follow it, which they would not do
  // if either one used the machine's clock.
  isolate.advance(toolkit::Seconds(90));
  EXPECT_EQ(currentTimeProvider(), start + std::chrono::seconds(90));
  EXPECT_EQ(runTimeClockNow(), start + std::chrono::seconds(90));
}

}  // namespace
}  // namespace dockui::presenter
