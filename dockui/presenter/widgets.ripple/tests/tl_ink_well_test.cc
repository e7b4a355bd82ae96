/*
 * Drives an ink well through taps, held presses and mode changes on a test clock, and checks which
 * taps arrive, which ripples live and what is logged. Time moves only through pump(), and futures
 * returned by pending() stay open until a test completes them, so each stage of a tap can be
 * looked at on its own. An extra pump() or runUntilIdle() often follows a time step, because
 * ripples are disposed and taps finished in later microtasks or frames.
 */
#include "dockui/presenter/widgets.ripple/tl_ink_well.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/material/material.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::presenter {
namespace {

using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::Milliseconds;
using toolkit::Seconds;
using toolkit::testing::ByType;

// Collects log records, uncaught errors and tap counts, and gives access to the well's state and
// its current splash.
class TLInkWellTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override {
    // Collected here and checked in TearDown(), so every test also proves that no asynchronous
    // error escaped from a tap.
    isolate_.setUncaughtErrorHandler([this](const toolkit::AsyncError& e) { uncaught_.push_back(e.text()); });
    listener_ = toolkit::Logger::addListener([this](const toolkit::LogRecord& record) {
      // Records of other loggers are dropped, which lets tests compare the whole list. Every level
      // but warning is written as "INFO".
      if (record.loggerName == kInkWellLogger) {
        logs_.push_back((record.level == toolkit::Level::kWarning ? "WARNING " : "INFO ") + record.message);
      }
    });
  }
  void TearDown() override {
    // The listener captures this fixture, so it must be removed before the fixture goes away.
    toolkit::Logger::removeListener(listener_);
    // uncaught_[0] is evaluated only when the check fails, and then the list has an element.
    EXPECT_TRUE(uncaught_.empty()) << uncaught_[0];
  }

  // A 100 × 60 ink well on a material, inside an outer tap detector.
  void showWell(TLInkWell::Args args) {
    // The top left alignment makes the well's own coordinates equal the screen's, so a pointer at
    // (50, 30) hits its centre. The outer detector counts the taps that the well lets through.
    show(Make<toolkit::Align>(
        toolkit::Alignment::TopLeft(),
        toolkit::GestureDetector::Make(
            {.onTap = [this] { ++outerTaps_; },
             .behavior = toolkit::HitTestBehavior::kOpaque,
             .child = Make<toolkit::Material>(toolkit::Material::Args{
                 .child = Make<TLInkWell>(Make<toolkit::SizedBox>(100.0, 60.0), "Test", std::move(args))})})));
  }
  internal::TLInkWellState& state() {
    return static_cast<internal::TLInkWellState&>(
        static_cast<toolkit::StatefulElement&>(findOne(ByType<TLInkWell>())).state());
  }
  const toolkit::InkWellInspector& inkWell() {
    // Casting a reference throws when the state is not an inspector, so a mismatch can't pass
    // unseen.
    return dynamic_cast<const toolkit::InkWellInspector&>(
        static_cast<toolkit::StatefulElement&>(findOne(ByType<toolkit::InkWell>())).state());
  }
  size_t inkCount() {
    auto* material = dynamic_cast<toolkit::InkController*>(findOne(ByType<toolkit::Material>()).findRenderObject());
    return material ? material->inkFeatureCount() : 0;
  }
  void tap() { tapAt(ByType<TLInkWell>()); }
  // With down() and up() apart, a test can hold a press and look at the splash before any tap is
  // made.
  void down(int pointer, toolkit::Offset at) {
    binding_.dispatchPointerEvent(toolkit::PointerEvent::Down(pointer, at, clock_->now()));
  }
  void up(int pointer, toolkit::Offset at) {
    binding_.dispatchPointerEvent(toolkit::PointerEvent::Up(pointer, at, clock_->now()));
  }
  // A tap callback whose future the test completes.
  TLInkWell::OnTap pending() {
    // Every tap adds a completer, so completers_.back() belongs to the latest tap and taps_ equals
    // the number added unless a test resets it.
    return [this] {
      ++taps_;
      completers_.emplace_back();
      return completers_.back().future();
    };
  }

  int taps_ = 0;
  int outerTaps_ = 0;
  std::vector<toolkit::Completer<void>> completers_;
  std::vector<std::string> logs_;
  std::vector<std::string> uncaught_;
  uint64_t listener_ = 0;
};

TEST_F(TLInkWellTest, ARippleAtTheCentreStartsAsA25PixelCircleAndReachesTheFarthestCorner) {
  showWell({.onTap = [this] {
    ++taps_;
    return toolkit::Future<void>();
  }});
  down(1, {50, 30});
  binding_.pump(Milliseconds(150));  // past the press deadline: the splash starts
  auto* ripple = dynamic_cast<TLInkRipple*>(inkWell().currentSplash());
  ASSERT_NE(ripple, nullptr);
  // From the centre of 100 × 60 the farthest corner is 50 across and 30 down: the square root of
  // 3401 is about 58.32, and 32 more gives 90.32.
  EXPECT_NEAR(ripple->targetRadius(), std::sqrt(50.0 * 50 + 30 * 30 + 1) + 32, 1e-9);
  EXPECT_NEAR(ripple->targetRadius(), 90.32, 0.01);
  up(1, {50, 30});
  binding_.pump(Milliseconds(600));
  EXPECT_EQ(taps_, 1);
}

TEST_F(TLInkWellTest, ATapWithoutAFutureEndsAtOnceAndItsRipplePlaysHalfASecond) {
  showWell({.onTap = [this] {
    ++taps_;
    // A default future is not valid, which the well takes as a tap with nothing to wait for.
    return toolkit::Future<void>();
  }});
  tap();
  EXPECT_EQ(taps_, 1);
  EXPECT_FALSE(state().tapInProgress());
  binding_.pump(Milliseconds(400));
  EXPECT_EQ(inkCount(), 1u);
  // 600 ms in all is past the ripple's 500 ms; the next pump lets its disposal take effect.
  binding_.pump(Milliseconds(200));
  binding_.pump();
  EXPECT_EQ(inkCount(), 0u);
  // The tap was already over when its ripple ended, so no latency ripple followed.
  EXPECT_EQ(state().latencyRipple(), nullptr);
  EXPECT_EQ(logs_, std::vector<std::string>{"INFO Test tapped"});
}

TEST_F(TLInkWellTest, ARunningTapRefusesTheNextOneAndPulsesUntilItsFutureCompletes) {
  // The two rounds differ only in where a refused tap goes: to the outer detector, or nowhere when
  // the well is opaque to taps.
  for (bool opaque : {false, true}) {
    showWell({.onTap = pending(), .alwaysOpaqueToTaps = opaque});
    tap();
    ASSERT_TRUE(state().tapInProgress());
    binding_.pump(Milliseconds(600));  // the tap ripple ends and asks for a latency ripple
    binding_.pump();
    TLInkRipple* first = state().latencyRipple();
    ASSERT_NE(first, nullptr) << opaque;
    // The latency ripple takes over the position of the tap ripple that asked for it.
    EXPECT_EQ(first->position(), (toolkit::Offset{50, 30}));
    tap();  // refused
    EXPECT_EQ(taps_, 1) << opaque;
    EXPECT_EQ(outerTaps_, opaque ? 0 : 1) << opaque;
    // One cycle lasts 2000 ms, so this runs past its end and the next one begins.
    binding_.pump(Milliseconds(2100));
    binding_.pump();
    ASSERT_NE(state().latencyRipple(), nullptr);
    EXPECT_NE(state().latencyRipple(), first);  // the next cycle, at the same point
    completers_.back().complete();
    isolate_.runUntilIdle();
    binding_.pump();
    EXPECT_FALSE(state().tapInProgress());
    EXPECT_EQ(state().latencyRipple(), nullptr);
    pumpUntilSettled();
    // The stopped cycle was young: it ran back to nothing and waits, invisible.
    ASSERT_NE(state().stoppingRipple(), nullptr);
    EXPECT_EQ(state().stoppingRipple()->progress(), 0.0);
    EXPECT_EQ(state().stoppingRipple()->currentAlpha(), 0.0);
    // Removing the well destroys its state, so the next round starts with no tap running and no
    // ripple left.
    show(toolkit::SizedBox::Shrink());
    taps_ = 0;
    outerTaps_ = 0;
  }
}

TEST_F(TLInkWellTest, WithoutRippleQuickTapsAllArriveAndNothingIsLogged) {
  showWell({.mode = TLInkWellMode::noRipple, .onTap = pending()});
  tap();
  tap();
  // Both futures are still open, so this mode does not wait for one tap before taking the next.
  EXPECT_EQ(taps_, 2);
  EXPECT_TRUE(logs_.empty());
  binding_.pump(Milliseconds(100));
  EXPECT_EQ(inkCount(), 0u);
}

TEST_F(TLInkWellTest, LatencyModePulsesFromTheCentreAndTakesNoTaps) {
  showWell({.mode = TLInkWellMode::latency, .onTap = pending()});
  // The well has no size until its first layout, so the ripple starts after that frame.
  binding_.pump();
  TLInkRipple* first = state().latencyRipple();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->position(), (toolkit::Offset{50, 30}));
  // Not yet ticked: the circle starts at 25 pixels, not at a point.
  EXPECT_EQ(first->progress(), 0.0);
  // At progress 0 the radius is (target − 25) × 0 + 25.
  EXPECT_DOUBLE_EQ(first->currentRadius(), 25.0);
  tap();
  EXPECT_EQ(taps_, 0);
  binding_.pump(Milliseconds(2050));
  binding_.pump();
  ASSERT_NE(state().latencyRipple(), nullptr);
  EXPECT_NE(state().latencyRipple(), first);
}

TEST_F(TLInkWellTest, LeavingLatencyModeRunsTheRippleBackOrToItsEnd) {
  struct Case {
    int afterMs;
    bool runsBack;
  };
  // Of a 2000 ms cycle, 600 ms is 0.3 and runs back, while 1500 ms is 0.75 and plays on to the
  // end.
  for (Case c : {Case{600, true}, Case{1500, false}}) {
    showWell({.mode = TLInkWellMode::latency, .onTap = pending()});
    binding_.pump();
    binding_.pump(Milliseconds(c.afterMs));
    ASSERT_NE(state().latencyRipple(), nullptr);
    // The same kind of component in the same place keeps its state, so this is a mode change and
    // not a new well.
    showWell({.mode = TLInkWellMode::tapRipple, .onTap = pending()});
    TLInkRipple* stopping = state().stoppingRipple();
    ASSERT_NE(stopping, nullptr);
    double at = stopping->progress();
    binding_.pump(Milliseconds(100));
    if (c.runsBack) {
      EXPECT_LT(stopping->progress(), at) << c.afterMs;
    } else {
      EXPECT_GT(stopping->progress(), at) << c.afterMs;
    }
    pumpUntilSettled();
    EXPECT_EQ(state().latencyRipple(), nullptr) << c.afterMs;  // not restarted
    show(toolkit::SizedBox::Shrink());
  }
}

TEST_F(TLInkWellTest, ACancelledTapRippleRunsBackOnlyBeforeHalfWay) {
  // The tap ripple lasts 500 ms, so the two values fall near 0.2 and 0.6, on either side of half
  // way.
  for (int cancelAt : {100, 300}) {
    showWell({.onTap = pending()});
    down(1, {50, 30});
    binding_.pump(Milliseconds(150));
    auto* ripple = dynamic_cast<TLInkRipple*>(inkWell().currentSplash());
    ASSERT_NE(ripple, nullptr);
    binding_.pump(Milliseconds(cancelAt));
    double at = ripple->progress();
    ripple->cancel();
    binding_.pump(Milliseconds(50));
    if (cancelAt < 250) {
      EXPECT_LT(ripple->progress(), at);
    } else {
      EXPECT_GT(ripple->progress(), at);
    }
    // The pointer is still down; cancelling it ends the gesture without a tap.
    binding_.dispatchPointerEvent(toolkit::PointerEvent::Cancel(1, {50, 30}, clock_->now()));
    pumpUntilSettled();
    show(toolkit::SizedBox::Shrink());
  }
}

TEST_F(TLInkWellTest, SlowTapsAreReportedAndAForgottenFutureIsCutOffAfter20Seconds) {
  showWell({.onTap = pending()});
  tap();
  // 3.5 seconds is over the 3 second limit for the final warning but short of the 5 second one, so
  // one warning is expected.
  binding_.pump(Milliseconds(3500));
  completers_.back().complete();
  isolate_.runUntilIdle();
  binding_.pump();
  EXPECT_EQ(logs_, (std::vector<std::string>{"INFO Test tapped", "WARNING Test tap took 0:00:03.500000 to complete"}));
  logs_.clear();
  tap();
  ASSERT_EQ(taps_, 2);
  // One-second steps land on both the 5 and the 20 second mark, and the tap is then reported as
  // lasting exactly 20 seconds.
  for (int i = 0; i < 21; ++i) binding_.pump(Seconds(1));
  isolate_.runUntilIdle();
  EXPECT_EQ(logs_, (std::vector<std::string>{
                       "INFO Test tapped", "WARNING Test tap taking longer than 5 seconds to complete...",
                       "WARNING onTap timed out - if the onTap function is blocking forever this maybe a leak. The "
                       "implementation should also include timeouts to avoidleaving dangling futures.",
                       "WARNING Test tap took 0:00:20.000000 to complete"}));
  EXPECT_FALSE(state().tapInProgress());
  binding_.pump();
  // The second future is still open, yet the timeout has released the well, so a third tap gets
  // through.
  tap();
  EXPECT_EQ(taps_, 3);
  // Completes the futures left open by the second and third taps, so nothing is pending when the
  // test ends.
  for (auto& c : completers_) {
    if (!c.future().isCompleted()) c.complete();
  }
  pumpUntilSettled(Seconds(30));
}

TEST_F(TLInkWellTest, AFailingTapFutureReleasesTheWellAndGoesNoFurther) {
  showWell({.onTap = pending()});
  tap();
  binding_.pump(Milliseconds(600));
  binding_.pump();
  ASSERT_NE(state().latencyRipple(), nullptr);
  completers_.back().completeError(toolkit::AsyncError::Of(toolkit::StateError("user@example.test offline")));
  isolate_.runUntilIdle();
  binding_.pump();
  EXPECT_FALSE(state().tapInProgress());
  EXPECT_EQ(state().latencyRipple(), nullptr);
  ASSERT_EQ(logs_.size(), 2u);
  // A result of 0 from rfind() with start 0 means that the message begins with this text.
  EXPECT_EQ(logs_[1].rfind("WARNING Test tap failed: ", 0), 0u) << logs_[1];
  // The error text is redacted before it is logged, so the address in it must not show up.
  EXPECT_EQ(logs_[1].find("user@example.test"), std::string::npos) << logs_[1];
  tap();
  EXPECT_EQ(taps_, 2);
  completers_.back().complete();
  pumpUntilSettled();
}

}  // namespace
}  // namespace dockui::presenter
