/*
 * Tests swiping a row away by sending raw pointer events on the test's own clock and reading back
 * where the texts lie. The fixture's row asks for confirmation through a future that the test
 * answers, and logs the question and the dismissal in order. Dragging, asking, resizing and
 * dismissing are therefore separate stages, and a test can stop between them to check the layout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/scrolling/dismissible.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

using testing::ByKey;
using testing::ByText;

// A 400 by 60 row with a text directly below it: the top of "below" shows the row's current
// height, and the left of "row" how far it has moved.
class DismissibleTest : public testing::WidgetTest {
 protected:
  std::vector<std::string> log_;
  std::optional<Completer<bool>> answer_;

  void showRow(DismissDirection direction = DismissDirection::kHorizontal) {
    show(Make<Directionality>(
        TextDirection::kLtr,
        Make<Align>(Alignment::TopLeft(),
                    Column::Make({.children = {
                                      Dismissible::Make({.child = Container::Make({.color = Color(0xFFFFFFFF),
                                                                                   .width = 400.0,
                                                                                   .height = 60.0,
                                                                                   .child = Text::Make("row")}),
                                                         .background = Container::Make({.color = Color(0xFFE53935)}),
                                                         .direction = direction,
                                                         .confirmDismiss =
                                                             [this](DismissDirection) {
                                                               log_.push_back("asked");
                                                               // Each question gets a fresh completer, so a test
                                                               // can answer only after "asked" has been logged;
                                                               // before that the optional is empty.
                                                               answer_.emplace();
                                                               return answer_->future();
                                                             },
                                                         .onDismissed =
                                                             [this](DismissDirection d) {
                                                               log_.push_back(d == DismissDirection::kEndToStart
                                                                                  ? "dismissed to start"
                                                                                  : "dismissed to end");
                                                             },
                                                         .key = MakeValueKey("row")}),
                                      Text::Make("below")}}))));
  }
  // Drags from the row's middle in ten equal steps, 16 ms apart. With -240 each step is 24 to the
  // left.
  void swipe(double dx) {
    Offset at{200, 30};
    binding_.dispatchPointerEvent(PointerEvent::Down(1, at, isolate_.now()));
    for (int i = 1; i <= 10; ++i) {
      isolate_.advance(Milliseconds(16));
      binding_.dispatchPointerEvent(PointerEvent::Move(1, at + Offset(dx * i / 10, 0), {}, isolate_.now()));
    }
    // Without this pause the release would carry the drag's speed, and the outcome would no longer
    // depend on the distance alone.
    isolate_.advance(Milliseconds(200));  // at rest: no fling
    binding_.dispatchPointerEvent(PointerEvent::Up(1, at + Offset(dx, 0), isolate_.now()));
  }
};

// Follows one accepted swipe through its stages: move out, ask, shrink, dismiss.
TEST_F(DismissibleTest, ASwipePastTheThresholdMovesOutAsksThenResizes) {
  showRow();
  swipe(-240);  // 60 % of the width
  Instant released = isolate_.now();
  // Gives the release a first frame; the loop then pumps until the question comes, giving up after
  // a second so that a missing question fails the test instead of hanging it.
  binding_.pump();
  // The rest of the move takes its share of 200 ms.
  while (log_.empty() && isolate_.now() - released < Seconds(1)) binding_.pump();
  EXPECT_EQ(log_, std::vector<std::string>{"asked"});
  // The swipe covered 60 %, so 40 % of 200 ms is left, 80 ms, plus 34 ms of room for about two
  // frames.
  EXPECT_LE(isolate_.now() - released, Milliseconds(200) * 4 / 10 + Milliseconds(34));
  // The row is wholly out of its 400 wide place by the time the question is asked.
  EXPECT_LE(globalRect(ByText("row")).left, -400);
  // Agreed: the row shrinks over 300 ms, then it is dismissed.
  answer_->complete(true);
  // Delivers the answer to the waiting code; the pump after it gives the resize its first frame
  // before the time is taken.
  isolate_.runUntilIdle();
  binding_.pump();
  Instant resizing = isolate_.now();
  binding_.pump(Milliseconds(150));
  double top = globalRect(ByText("below")).top;
  // Halfway through, the 60 high row must be partly closed. The wide limits leave the curve and
  // the exact frame open.
  EXPECT_GT(top, 10);
  EXPECT_LT(top, 50);
  pumpUntilSettled();
  // The order matters here: the dismissal is reported after the question, and a swipe to the left
  // under left-to-right text counts as towards the start.
  EXPECT_EQ(log_, (std::vector<std::string>{"asked", "dismissed to start"}));
  EXPECT_GE(isolate_.now() - resizing, Milliseconds(300));
  EXPECT_EQ(globalRect(ByText("below")).top, 0);
}

// Two ways back to rest: too short a swipe, which does not even ask, and a long one that is
// refused.
TEST_F(DismissibleTest, ARefusalOrAShortSwipeBringsTheRowBack) {
  showRow();
  swipe(100);  // 25 %: not enough
  pumpUntilSettled();
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(globalRect(ByText("row")).left, 0);
  // 300 of 400 is 75 %, past the threshold, so this time the question comes.
  swipe(300);
  pumpUntilSettled();
  // An assertion that stops the test, because without the question there is no completer to answer
  // below.
  ASSERT_EQ(log_, std::vector<std::string>{"asked"});
  answer_->complete(false);
  isolate_.runUntilIdle();
  pumpUntilSettled();
  EXPECT_EQ(globalRect(ByText("row")).left, 0);
  // The row kept its full height, so a refusal starts no resize.
  EXPECT_EQ(globalRect(ByText("below")).top, 60);
}

TEST_F(DismissibleTest, OnlyTheAllowedDirectionMoves) {
  showRow(DismissDirection::kEndToStart);
  // To the right, the direction not allowed here, and far enough that it would have asked if it
  // were.
  swipe(300);
  pumpUntilSettled();
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(globalRect(ByText("row")).left, 0);
  // With just a child and no key, the constructor itself throws.
  EXPECT_THROW(Dismissible({.child = Make<SizedBox>(1.0, 1.0)}), ArgumentError);
}

// An item of a horizontal row swiped upward: it moves up, and once agreed its
// width closes, so the next item moves into its place.
TEST_F(DismissibleTest, AnUpwardSwipeMovesUpAndClosesTheWidth) {
  std::vector<DismissDirection> dismissed;
  auto item = [](const std::string& text) {
    return Container::Make({.color = Color(0xFFFFFFFF), .width = 100.0, .height = 120.0, .child = Text::Make(text)});
  };
  show(Make<Directionality>(
      TextDirection::kLtr,
      Make<Align>(Alignment::TopLeft(),
                  Row::Make({.children = {Dismissible::Make({.child = item("up"),
                                                             .direction = DismissDirection::kUp,
                                                             .onDismissed = [&](DismissDirection d) { dismissed.push_back(d); },
                                                             .key = MakeValueKey("up")}),
                                          item("next")}}))));
  const Offset at{50, 60};
  // The same gesture as swipe(), but along the vertical axis and from the middle of the first
  // item.
  auto drag = [&](double dy) {
    binding_.dispatchPointerEvent(PointerEvent::Down(1, at, isolate_.now()));
    for (int i = 1; i <= 10; ++i) {
      isolate_.advance(Milliseconds(16));
      binding_.dispatchPointerEvent(PointerEvent::Move(1, at + Offset(0, dy * i / 10), {}, isolate_.now()));
    }
    isolate_.advance(Milliseconds(200));
    binding_.dispatchPointerEvent(PointerEvent::Up(1, at + Offset(0, dy), isolate_.now()));
  };
  // Downward is not allowed: nothing moves.
  drag(100);
  pumpUntilSettled();
  EXPECT_EQ(globalRect(ByText("up")).top, 0);
  EXPECT_TRUE(dismissed.empty());

  // 80 of the item's 120 height is about 67 %, enough to dismiss. No confirmation is given here,
  // so it goes ahead without asking.
  drag(-80);
  binding_.pump();
  // One frame after the release the item is still out near where the finger left it, not back at
  // 0.
  EXPECT_LT(globalRect(ByText("up")).top, -60);
  pumpUntilSettled();
  EXPECT_EQ(dismissed, std::vector<DismissDirection>{DismissDirection::kUp});
  // "next" started at 100, the width of the first item, and reaches 0 only if that width has
  // closed completely.
  EXPECT_EQ(globalRect(ByText("next")).left, 0);
}

}  // namespace
}  // namespace toolkit
