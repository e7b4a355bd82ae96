/*
 * Drives recognizers with synthetic pointer events on a virtual clock and compares the callbacks,
 * logged as strings, with the expected sequence. The fixture's context hit-tests to a single
 * target, which passes each down to the recognizers under test; from there the real router and
 * arena decide. Time moves when a test calls wait(), so deadlines and velocities come out exact.
 * The last test works on the arena alone, with members that just record whether they won or lost.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/gestures/arena.h"
#include "platform/toolkit/gestures/events.h"
#include "platform/toolkit/gestures/recognizers.h"
#include "platform/toolkit/runtime/isolate.h"

namespace toolkit {
namespace {

// A hit-test target that hands every pointer-down to its recognizers, as a
// gesture detector's render box does.
class DetectorTarget : public HitTestTarget {
 public:
  // Not owned. Their order here is the order in which they join the arena and receive routed
  // events, which some expected logs depend on.
  std::vector<GestureRecognizer*> recognizers;
  std::vector<std::string> events;
  // The event arrives already transformed for this target, which is the form addPointer() asks
  // for.
  void handleEvent(const PointerEvent& event, const HitTestEntry&) override {
    events.push_back(event.toString());
    if (event.isDown()) {
      for (auto* r : recognizers) r->addPointer(event);
    }
  }
};

class GesturesTest : public ::testing::Test {
 protected:
  std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
  // Declared after clock_, since members are initialised in order and the isolate needs the clock.
  Isolate isolate_{clock_};
  std::shared_ptr<DetectorTarget> target_ = std::make_shared<DetectorTarget>();
  Matrix targetTransform_;
  // Reads targetTransform_ at the time of the hit test, so a test may set it any time before its
  // first down.
  GestureContext context_{[this](HitTestResult& result, Offset) {
    result.pushTransform(targetTransform_);
    result.add(target_);
    result.popTransform();
  }};
  std::vector<std::string> log_;

  Duration now() const { return clock_->now(); }
  void down(Offset p, int pointer = 1) { context_.dispatch(PointerEvent::Down(pointer, p, now())); }
  // The delta is left empty because dispatch() works it out from the previous position.
  void move(Offset p, int pointer = 1) { context_.dispatch(PointerEvent::Move(pointer, p, {}, now())); }
  void up(Offset p, int pointer = 1) { context_.dispatch(PointerEvent::Up(pointer, p, now())); }
  void wait(int ms) { isolate_.advance(Milliseconds(ms)); }

  void logTap(TapGestureRecognizer& tap) {
    tap.onTapDown = [this](const TapDownDetails& d) { log_.push_back("tapDown " + d.localPosition.toString()); };
    tap.onTapUp = [this](const TapUpDetails&) { log_.push_back("tapUp"); };
    tap.onTap = [this] { log_.push_back("tap"); };
    tap.onTapCancel = [this] { log_.push_back("tapCancel"); };
  }
  void logDrag(DragGestureRecognizer& drag, const std::string& name) {
    drag.onDown = [this, name](const DragStartDetails&) { log_.push_back(name + "Down"); };
    drag.onStart = [this, name](const DragStartDetails& d) { log_.push_back(name + "Start " + d.localPosition.toString()); };
    drag.onUpdate = [this, name](const DragUpdateDetails& d) { log_.push_back(name + "Update " + d.delta.toString()); };
    drag.onEnd = [this, name](const DragEndDetails&) { log_.push_back(name + "End"); };
    drag.onCancel = [this, name] { log_.push_back(name + "Cancel"); };
  }
  using Log = std::vector<std::string>;
};

// The up lies about 2.2 pixels from the down, well inside the slop. Afterwards both the arena and
// the kept path of the pointer must be gone.
TEST_F(GesturesTest, ALoneTapWinsAtOnceAndFiresOnUp) {
  TapGestureRecognizer tap(context_);
  logTap(tap);
  target_->recognizers = {&tap};
  down({10, 20});
  EXPECT_EQ(log_, (Log{"tapDown Offset(10.0, 20.0)"}));  // sole member: accepted when the arena closes
  up({12, 21});
  EXPECT_EQ(log_, (Log{"tapDown Offset(10.0, 20.0)", "tapUp", "tap"}));
  EXPECT_FALSE(context_.arena.isOpen(1));
  EXPECT_EQ(context_.pathOf(1), nullptr);
}

// The tap is listed first, so it sees a move before the drag does. In the case that waits 150 ms,
// the tap down appears at 100 ms; the 30 pixel move then makes the tap give up, the drag starts
// with nothing pending, and the same move reaches it as an update of 30.
TEST_F(GesturesTest, TheArenaDecidesBetweenTapAndDrag) {
  struct Case {
    std::string name;
    std::vector<std::pair<int, Offset>> moves;  // wait ms, then move to
    int waitBeforeUp;
    Log expected;
  } cases[] = {
      // On the up the drag gives up, which leaves the tap alone in the arena.
      {"still pointer: a tap", {}, 0, {"hDown", "hCancel", "tapDown Offset(0.0, 0.0)", "tapUp", "tap"}},
      {"small wobble inside the slop is still a tap", {{10, {5, 3}}, {10, {-4, 2}}}, 0,
       {"hDown", "hCancel", "tapDown Offset(0.0, 0.0)", "tapUp", "tap"}},
      // The tap sees the move first and gives up, so the drag wins with the
      // 10 pixels it had seen and then gets this move's 15.
      {"moving past the slop before the press timeout: a drag, no tap down",
       {{10, {10, 0}}, {10, {25, 0}}, {10, {40, 0}}}, 0,
       {"hDown", "hStart Offset(0.0, 0.0)", "hUpdate Offset(10.0, 0.0)", "hUpdate Offset(15.0, 0.0)",
        "hUpdate Offset(15.0, 0.0)", "hEnd"}},
      {"a tap down already shown is cancelled when the drag wins", {{150, {30, 0}}}, 0,
       {"hDown", "tapDown Offset(0.0, 0.0)", "tapCancel", "hStart Offset(0.0, 0.0)", "hUpdate Offset(30.0, 0.0)",
        "hEnd"}},
      {"vertical movement breaks the tap; the drag, left alone, wins without moving", {{10, {0, 40}}}, 0,
       {"hDown", "hStart Offset(0.0, 0.0)", "hEnd"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    // New recognizers for each case, destroyed at the end of the pass, so no gesture state carries
    // over. Pointer 1 can be used again because its arena was swept on the up.
    TapGestureRecognizer tap(context_);
    HorizontalDragGestureRecognizer drag(context_);
    logTap(tap);
    logDrag(drag, "h");
    target_->recognizers = {&tap, &drag};
    down({0, 0});
    // Stays at the origin when a case has no moves, so the up lands where the pointer went down.
    Offset last;
    for (auto& [ms, p] : c.moves) {
      wait(ms);
      move(p);
      last = p;
    }
    wait(c.waitBeforeUp);
    up(last);
    EXPECT_EQ(log_, c.expected);
  }
}

// After the first move the sums are 2 across and 10 down, both inside the slop. The second brings
// them to 3 and 25, so the vertical drag claims the pointer, the horizontal one is cancelled, and
// the first update carries all 25 pixels.
TEST_F(GesturesTest, HorizontalAndVerticalDragsSplitByDirection) {
  HorizontalDragGestureRecognizer h(context_);
  VerticalDragGestureRecognizer v(context_);
  logDrag(h, "h");
  logDrag(v, "v");
  target_->recognizers = {&h, &v};
  down({50, 50});
  move({52, 60});
  move({53, 75});
  up({53, 75});
  EXPECT_EQ(log_, (Log{"hDown", "vDown", "hCancel", "vStart Offset(50.0, 50.0)", "vUpdate Offset(0.0, 25.0)", "vEnd"}));
}

TEST_F(GesturesTest, LongPressWinsAfterItsTimeoutAndATapBeforeIt) {
  for (int holdMs : {600, 200}) {
    SCOPED_TRACE(holdMs);
    log_.clear();
    TapGestureRecognizer tap(context_);
    LongPressGestureRecognizer press(context_);
    logTap(tap);
    press.onLongPressStart = [this](const LongPressDetails&) { log_.push_back("longPressStart"); };
    press.onLongPress = [this] { log_.push_back("longPress"); };
    press.onLongPressEnd = [this](const LongPressDetails&) { log_.push_back("longPressEnd"); };
    target_->recognizers = {&tap, &press};
    down({5, 5});
    // One millisecond short of the long-press deadline but past the tap's 100 ms, so the tap down
    // is already logged while the arena is undecided.
    wait(499);
    if (holdMs > 500) {
      EXPECT_EQ(log_, (Log{"tapDown Offset(5.0, 5.0)"}));  // not yet at 499 ms
    }
    wait(holdMs - 499);
    up({5, 5});
    if (holdMs > 500) {
      // At 500 ms the long press claims the arena. The losing tap is told first, which puts its
      // cancel ahead of the start.
      EXPECT_EQ(log_, (Log{"tapDown Offset(5.0, 5.0)", "tapCancel", "longPressStart", "longPress", "longPressEnd"}));
    } else {
      EXPECT_EQ(log_, (Log{"tapDown Offset(5.0, 5.0)", "tapUp", "tap"}));
    }
  }
}

// Ten moves of 10 pixels, 10 ms apart, lie on a line of 1000 pixels per second, and the up repeats
// the last point. With a 200 ms pause the up is the only sample inside the 100 ms window, so the
// velocity is zero.
TEST_F(GesturesTest, DragEndCarriesTheReleaseVelocity) {
  struct Case {
    std::string name;
    int pauseBeforeUpMs;
    double expectedVelocity;
  } cases[] = {{"released while moving at 1000 px/s", 0, 1000}, {"held still for 200 ms first", 200, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HorizontalDragGestureRecognizer drag(context_);
    std::optional<DragEndDetails> end;
    double total = 0;
    // primaryDelta is set because the drag has a fixed axis; a free drag leaves it empty.
    drag.onUpdate = [&](const DragUpdateDetails& d) { total += *d.primaryDelta; };
    drag.onEnd = [&](const DragEndDetails& d) { end = d; };
    target_->recognizers = {&drag};
    down({0, 0});
    for (int i = 1; i <= 10; ++i) {
      wait(10);
      move({10.0 * i, 0});
    }
    wait(c.pauseBeforeUpMs);
    up({100, 0});
    ASSERT_TRUE(end);
    EXPECT_NEAR(*end->primaryVelocity, c.expectedVelocity, 1.0);
    // The drag is the sole member and wins at the down, so each move is reported as an update of
    // 10.
    EXPECT_DOUBLE_EQ(total, 100);
  }
}

TEST_F(GesturesTest, TargetsUnderATransformSeeLocalPositionsAndDeltas) {
  // The translation applies first: x = 100 becomes 0 and x = 180 becomes (180 - 100) * 0.5 = 40.
  // The delta of 80 is halved too but not shifted, hence the update of 40.
  targetTransform_ = Matrix::Scale(0.5, 0.5).multiply(Matrix::Translation(-100, 0));  // window → local
  PanGestureRecognizer pan(context_);
  logDrag(pan, "p");
  target_->recognizers = {&pan};
  down({100, 0});
  move({180, 0});
  up({180, 0});
  EXPECT_EQ(log_, (Log{"pDown", "pStart Offset(0.0, 0.0)", "pUpdate Offset(40.0, 0.0)", "pEnd"}));
}

// Records the arena's decisions in a log shared between members, which shows their order as well.
// The log is held by reference and must outlive the member.
class Member : public GestureArenaMember {
 public:
  Member(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  void acceptGesture(int) override { log_.push_back(name_ + " won"); }
  void rejectGesture(int) override { log_.push_back(name_ + " lost"); }

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

TEST(GestureArenaTest, ResolvesByAcceptRejectCloseAndSweep) {
  std::vector<std::string> log;
  Member a("a", log), b("b", log), c("c", log);
  GestureArenaManager arena;

  // An accept while the arena is open waits for the close.
  auto ea = arena.add(1, &a);
  auto eb = arena.add(1, &b);
  eb.resolve(GestureDisposition::kAccepted);
  EXPECT_TRUE(log.empty());
  arena.close(1);
  // The loser is told before the winner.
  EXPECT_EQ(log, (std::vector<std::string>{"a lost", "b won"}));
  ea.resolve(GestureDisposition::kAccepted);  // too late: ignored
  EXPECT_EQ(log.size(), 2u);

  // Rejections leave the last member as winner of a closed arena.
  log.clear();
  arena.add(2, &a);
  auto eb2 = arena.add(2, &b);
  auto ec2 = arena.add(2, &c);
  arena.close(2);
  // Two members remain after this, so nobody has won yet; the next rejection leaves a alone and
  // decides the arena.
  eb2.resolve(GestureDisposition::kRejected);
  ec2.resolve(GestureDisposition::kRejected);
  EXPECT_EQ(log, (std::vector<std::string>{"b lost", "c lost", "a won"}));

  // A member that goes away leaves without being told; the sweep picks the first left.
  log.clear();
  arena.add(3, &a);
  arena.add(3, &b);
  arena.add(3, &c);
  arena.close(3);
  // b and c still compete after a has left, so the arena stays undecided until the sweep.
  arena.removeMember(&a);
  arena.sweep(3);
  EXPECT_EQ(log, (std::vector<std::string>{"b won", "c lost"}));
  EXPECT_FALSE(arena.isOpen(3));
}

}  // namespace
}  // namespace toolkit
