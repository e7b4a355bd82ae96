/*
 * Tests custom gesture recognizers by sending raw pointer events through the binding and counting
 * the callbacks that follow. Recognizers reach the tree through factories on a RawGestureDetector,
 * or directly on a text span. Several recognizers may compete for one pointer, and the tests check
 * who wins it: a claim on a second finger, a tap reported despite losing, and a press deadline
 * driven by the test clock. The small subclasses change just the step under test and leave the
 * rest to their base.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/gestures/recognizers.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/raw_gestures.h"
#include "platform/toolkit/widgets/text.h"

namespace toolkit {
namespace {

using testing::ByKey;
using testing::Key;

class RawGesturesTest : public testing::WidgetTest {
 protected:
  // These helpers stamp events with the test clock, the same one the deadline test reads, so that
  // event times and timers agree.
  void down(int pointer, Offset at) { binding_.dispatchPointerEvent(PointerEvent::Down(pointer, at, now())); }
  void move(int pointer, Offset at) { binding_.dispatchPointerEvent(PointerEvent::Move(pointer, at, {}, now())); }
  void up(int pointer, Offset at) { binding_.dispatchPointerEvent(PointerEvent::Up(pointer, at, now())); }
  Duration now() { return clock_->now(); }
};

// Counts live instances, to see recognizers kept and disposed.
class CountedTap : public TapGestureRecognizer {
 public:
  explicit CountedTap(GestureContext& c) : TapGestureRecognizer(c) { ++alive; }
  ~CountedTap() override { --alive; }
  static inline int alive = 0;
};

TEST_F(RawGesturesTest, FactoriesMakeRecognizersOnceAndInitializeThemOnEveryBuild) {
  std::vector<std::string> taps;
  std::vector<const GestureRecognizer*> initialized;
  auto box = Key("box");
  auto screen = [&](std::string name, bool withTap) {
    std::vector<GestureRecognizerFactory> gestures;
    if (withTap) {
      // The name is captured by value because the callback outlives the call to screen(); taps and
      // initialized belong to the test and are captured by reference.
      gestures.push_back(RecognizerFactory<CountedTap>([&, name](CountedTap& tap) {
        initialized.push_back(&tap);
        // Setting the callback again on each build is what lets a kept recognizer report under the
        // new name.
        tap.onTap = [&taps, name] { taps.push_back(name); };
      }));
    }
    return Make<Align>(Alignment::TopLeft(),
                       RawGestureDetector::Make({.gestures = std::move(gestures),
                                                 .child = Container::Make({.color = Color(0xFF1A73E8),
                                                                           .width = 50,
                                                                           .height = 50,
                                                                           .key = box})}));
  };
  show(screen("first", true));
  tapAt(ByKey(box));
  show(screen("second", true));
  tapAt(ByKey(box));
  EXPECT_EQ(taps, (std::vector<std::string>{"first", "second"}));
  ASSERT_EQ(initialized.size(), 2u);
  EXPECT_EQ(initialized[0], initialized[1]);  // the same recognizer, set up again
  EXPECT_EQ(CountedTap::alive, 1);
  // Without its factory the recognizer is disposed of, so the live count falls to 0 and the tap
  // that follows adds nothing.
  show(screen("third", false));
  EXPECT_EQ(CountedTap::alive, 0);
  tapAt(ByKey(box));
  EXPECT_EQ(taps.size(), 2u);
}

// Claims every pointer that goes down while another is active, so the other
// recognizers of the tree act on one finger only.
class SingleTouchRecognizer : public OneSequenceGestureRecognizer {
 public:
  using OneSequenceGestureRecognizer::OneSequenceGestureRecognizer;

 protected:
  void addAllowedPointer(const PointerEvent& down) override {
    // Both fingers are tracked, even the one given up below, because handleEvent must see the
    // first finger's up to clear active_.
    startTrackingPointer(down.pointer, down.transform);
    // Tests whether a pointer is stored, not its value, so a pointer numbered 0 would count as
    // active too. With fingers 1 and 2, the first is stored and left to the other recognizers, and
    // the second is claimed as soon as it goes down, before it can become a drag.
    if (!active_) {
      active_ = down.pointer;
      resolvePointer(down.pointer, GestureDisposition::kRejected);
    } else {
      resolvePointer(down.pointer, GestureDisposition::kAccepted);
    }
  }
  void handleEvent(const PointerEvent& event) override {
    // Only the finger that was stored clears the field. If the second one lifts first, as in the
    // test below, the first stays active and a further finger would still be claimed.
    if ((event.isUp() || event.isCancel()) && active_ == event.pointer) active_.reset();
    stopTrackingIfPointerNoLongerDown(event);
  }

 private:
  std::optional<int> active_;
};

TEST_F(RawGesturesTest, AOneSequenceRecognizerClaimsASecondFinger) {
  for (bool singleTouch : {false, true}) {
    int taps = 0, drags = 0;
    ComponentRef detector = GestureDetector::Make({.onTap = [&] { ++taps; },
                                                   .onHorizontalDragStart = [&](const DragStartDetails&) { ++drags; },
                                                   .behavior = HitTestBehavior::kOpaque,
                                                   .child = Make<SizedBox>(300.0, 200.0)});
    if (singleTouch) {
      // The old detector is copied into the child before the assignment takes effect, so the new
      // one wraps it.
      detector = RawGestureDetector::Make(
          {.gestures = {RecognizerFactory<SingleTouchRecognizer>()}, .child = detector});
    }
    show(Make<Align>(Alignment::TopLeft(), detector));
    down(1, {20, 20});
    down(2, {100, 100});
    // Ten moves of 10 each carry the second finger 100 to the right, enough to start a drag when
    // nothing claims it.
    for (int x = 110; x <= 200; x += 10) move(2, {double(x), 100});
    up(2, {200, 100});
    up(1, {20, 20});
    binding_.pump();
    // Without the claim the second finger's drag takes both pointers and the
    // first finger's tap is lost; with it the second finger does nothing.
    EXPECT_EQ(taps, singleTouch ? 1 : 0) << singleTouch;
    EXPECT_EQ(drags, singleTouch ? 0 : 1) << singleTouch;
    // The callbacks refer to the counters of this round, so the tree is emptied before they go out
    // of scope. The next round also starts with new recognizers.
    show(SizedBox::Shrink());
  }
}

// A tap that also reports a tap when another recognizer takes the pointer.
class PassthroughTapRecognizer : public TapGestureRecognizer {
 public:
  using TapGestureRecognizer::TapGestureRecognizer;
  // The base class handles the loss first. The pointer check then keeps the rejection of some
  // other finger from being reported as a tap.
  void rejectGesture(int pointer) override {
    TapGestureRecognizer::rejectGesture(pointer);
    if (pointer == primaryPointer_ && onTap) onTap();
  }
};

TEST_F(RawGesturesTest, PassthroughTapReportsTapsItLosesAndTheDownAfterThePressDeadline) {
  int taps = 0, drags = 0;
  std::vector<Duration> tapDowns;
  // The drag detector encloses the passthrough tap, so both compete for the same pointer.
  show(Make<Align>(
      Alignment::TopLeft(),
      GestureDetector::Make(
          {.onHorizontalDragStart = [&](const DragStartDetails&) { ++drags; },
           .child = RawGestureDetector::Make(
               {.gestures = {RecognizerFactory<PassthroughTapRecognizer>([&](PassthroughTapRecognizer& tap) {
                  tap.onTap = [&] { ++taps; };
                  tap.onTapDown = [&](const TapDownDetails&) { tapDowns.push_back(clock_->now()); };
                })},
                .behavior = HitTestBehavior::kOpaque,
                .child = Make<SizedBox>(300.0, 100.0)})})));
  // Held still: the down is reported at the press deadline, then the tap.
  Duration start = now();
  down(1, {50, 50});
  // 99 ms is still short of the deadline and 2 ms more goes past it.
  binding_.pump(Milliseconds(99));
  EXPECT_TRUE(tapDowns.empty());
  binding_.pump(Milliseconds(2));
  ASSERT_EQ(tapDowns.size(), 1u);
  // The callback reads the clock as it runs, so this requires the timer to fire at its own time
  // and not at the end of the pump, 101 ms after the down.
  EXPECT_EQ(tapDowns[0] - start, kPressTimeout);
  up(1, {50, 50});
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(drags, 0);
  // A drag wins the pointer: the passthrough still reports the tap, once.
  down(2, {50, 50});
  for (int x = 60; x <= 150; x += 10) move(2, {double(x), 50});
  up(2, {150, 50});
  binding_.pump();
  EXPECT_EQ(drags, 1);
  // One tap comes from the held press above and one from losing to the drag.
  EXPECT_EQ(taps, 2);
}

TEST_F(RawGesturesTest, TapRecognizerOnATextSpan) {
  int taps = 0;
  // The test and the span share ownership of the recognizer; the span is only given a pointer to
  // it.
  auto tap = std::make_shared<TapGestureRecognizer>(binding_.gestures());
  tap->onTap = [&] { ++taps; };
  auto text = Key("text");
  TextStyle style{.fontSize = 30};
  show(Make<Align>(Alignment::TopLeft(),
                   RichText::Make({.text = TextSpan::Make({.style = style,
                                                           .children = {TextSpan::Make({.text = "plain "}),
                                                                        TextSpan::Make({.text = "link", .recognizer = tap})}}),
                                   .key = text})));
  Rect r = globalRect(ByKey(text));
  // Both taps are 10 in from an edge, so this keeps them more than 40 apart. The left one falls on
  // "plain", which has no recognizer, and the right one on "link".
  ASSERT_GT(r.width(), 60);
  binding_.tap({r.left + 10, r.center().dy});
  binding_.pump();
  EXPECT_EQ(taps, 0);
  binding_.tap({r.right - 10, r.center().dy});
  binding_.pump();
  EXPECT_EQ(taps, 1);
}

}  // namespace
}  // namespace toolkit
