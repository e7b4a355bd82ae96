/*
 * Tests animation controllers, tickers and derived animations on the widget tester's isolate and
 * binding. Most tests start a run, move time forward with pump() or pumpUntilSettled(), then
 * compare the value, the status and the returned future. Timing checks allow for frames: a run's
 * clock starts at its first tick, and its end is noticed at the first frame on or after the due
 * time. A recorder in the fixture collects the statuses of controllers made through its helper.
 * Small stateful components further down cover tickers owned by states.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/animation/ticker.h"
#include "platform/toolkit/runtime/console.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

using S = AnimationStatus;

class ControllerTest : public testing::WidgetTest {
 protected:
  // Records every status a controller reports.
  std::vector<S> statuses_;
  // Declared after statuses_, which its callback fills. One recorder serves the controllers of a
  // whole test, so their statuses land in the same list.
  StatusListenerRef statusRecorder_ = MakeStatusListener([this](S s) { statuses_.push_back(s); });

  std::shared_ptr<AnimationController> make(double value = 0) {
    auto c = AnimationController::Make({.value = value, .duration = Milliseconds(100)});
    // Attached after construction, so the initial status is not recorded.
    c->addStatusListener(statusRecorder_);
    return c;
  }
};

TEST_F(ControllerTest, RunsEndWithTheirValueStatusesAndFutures) {
  struct Case {
    std::string name;
    double initial;
    std::function<Future<void>(AnimationController&)> run;
    double finalValue;
    std::vector<S> statuses;
  };
  // The final status follows the direction of the run, not the bound reached: animateTo(0.6) ends
  // completed and animateBack(0.25) dismissed. A target of 3 is cut to the upper bound 1.
  std::vector<Case> cases = {
      {"forward", 0, [](AnimationController& c) { return c.forward(); }, 1, {S::kForward, S::kCompleted}},
      {"reverse", 1, [](AnimationController& c) { return c.reverse(); }, 0, {S::kReverse, S::kDismissed}},
      {"forward from a value", 0, [](AnimationController& c) { return c.forward(0.5); }, 1,
       {S::kForward, S::kCompleted}},
      {"reverse from a value", 0, [](AnimationController& c) { return c.reverse(0.5); }, 0,
       {S::kReverse, S::kDismissed}},
      {"animate to with a curve", 0,
       [](AnimationController& c) { return c.animateTo(0.6, Milliseconds(200), Curves::EaseIn()); }, 0.6,
       {S::kForward, S::kCompleted}},
      {"animate back", 1, [](AnimationController& c) { return c.animateBack(0.25); }, 0.25,
       {S::kReverse, S::kDismissed}},
      {"animate to past the bound", 0, [](AnimationController& c) { return c.animateTo(3, Milliseconds(50)); }, 1,
       {S::kForward, S::kCompleted}},
      {"a spring simulation", 0,
       [](AnimationController& c) {
         // This spring is over-damped (30² = 900 against 4 · 200 = 800), so from rest it
         // approaches 1 without swinging past it.
         return c.animateWith(std::make_shared<SpringSimulation>(SpringDescription(1, 200, 30), 0, 1, 0));
       },
       1, {S::kForward, S::kCompleted}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto controller = make(c.initial);
    // Drops what earlier cases left in the shared recorder.
    statuses_.clear();
    Future<void> done = c.run(*controller);
    // No frame has run yet, so a run with a duration must still be pending.
    EXPECT_FALSE(done.isCompleted());
    EXPECT_TRUE(controller->isAnimatingNow());
    pumpUntilSettled();
    EXPECT_TRUE(done.hasValue());
    // A spring counts as done within a distance tolerance of 1e-3, so the comparison leaves the
    // same margin.
    EXPECT_NEAR(controller->value(), c.finalValue, 1e-3);
    EXPECT_EQ(statuses_, c.statuses);
    EXPECT_FALSE(controller->isAnimatingNow());
    controller->dispose();
  }
}

TEST_F(ControllerTest, ValuesFollowTheCurveFrameByFrame) {
  auto controller = make(0.2);
  std::vector<std::pair<Instant, double>> seen;
  controller->addListener(MakeListener([&] { seen.emplace_back(isolate_.now(), controller->value()); }));
  // From 0.2 to 1 with a duration of 100 ms for the whole range: 80 ms.
  Future<void> done = controller->animateTo(1.0, std::nullopt, Curves::EaseOut());
  pumpUntilSettled();
  ASSERT_GE(seen.size(), 5u);
  // Time is measured from the first notification, not from the call, because the run's clock
  // starts at its first tick.
  Instant start = seen.front().first;
  for (auto [at, value] : seen) {
    // Instants count microseconds, so 80000 is the 80 ms run. The cap covers the last frame, which
    // may come later than that.
    double f = std::min(1.0, double((at - start).count()) / 80000.0);
    EXPECT_NEAR(value, 0.2 + 0.8 * Curves::EaseOut()->transform(f), 1e-9) << (at - start).count();
  }
  EXPECT_EQ(seen.back().second, 1.0);
  EXPECT_GE(seen.back().first - start, Milliseconds(80));
  // The end is seen at a frame, hence up to one frame interval of delay.
  EXPECT_LT(seen.back().first - start, Milliseconds(80) + binding_.frameClock().interval());
  // The reverse duration serves reverse runs.
  controller->setReverseDuration(Milliseconds(400));
  Instant reverseStart = isolate_.now();
  controller->reverse().detach();
  pumpUntilSettled();
  EXPECT_GE(isolate_.now() - reverseStart, Milliseconds(400));
  // The slack of 50 ms covers the wait for the first frame and the overshoot of the last one.
  EXPECT_LT(isolate_.now() - reverseStart, Milliseconds(450));
  EXPECT_EQ(controller->value(), 0.0);
  controller->dispose();
}

TEST_F(ControllerTest, StoppedReplacedAndZeroDurationRunsCompleteNormally) {
  auto controller = make();
  // Stopped half-way: the future completes, the value and status stay.
  Future<void> first = controller->forward();
  binding_.pump(Milliseconds(60));
  double halfway = controller->value();
  // The first frame counts as zero elapsed time, so 60 ms of pumping moves the value somewhat less
  // than 0.6; the wide bounds keep the test independent of the exact frame times.
  EXPECT_GT(halfway, 0.2);
  EXPECT_LT(halfway, 0.8);
  controller->stop();
  isolate_.runUntilIdle();
  EXPECT_TRUE(first.hasValue());
  EXPECT_EQ(controller->value(), halfway);
  // The status keeps the last direction after a stop; isAnimatingNow() is what tells whether a run
  // is active.
  EXPECT_EQ(controller->status(), S::kForward);
  // Replaced by another run: the first future completes, the second runs on.
  Future<void> second = controller->forward();
  binding_.pump(Milliseconds(20));
  Future<void> third = controller->animateBack(0.1, Milliseconds(60));
  isolate_.runUntilIdle();
  EXPECT_TRUE(second.hasValue());
  // Draining the isolate ends the replaced run's future but does not play the new run through.
  EXPECT_FALSE(third.isCompleted());
  pumpUntilSettled();
  EXPECT_TRUE(third.hasValue());
  EXPECT_NEAR(controller->value(), 0.1, 1e-9);
  // Zero duration: done on the call, with no frame.
  statuses_.clear();
  // Counted before the call, to compare after the pump below: with nothing scheduled, that pump
  // must not produce a frame either.
  int frames = binding_.frameClock().frameCount();
  Future<void> instant = controller->animateTo(0.7, Milliseconds(0));
  EXPECT_TRUE(instant.hasValue());
  EXPECT_EQ(controller->value(), 0.7);
  // No kForward comes first, since the run has no time in which to be under way.
  EXPECT_EQ(statuses_, std::vector<S>{S::kCompleted});
  EXPECT_FALSE(controller->isAnimatingNow());
  binding_.pump();
  EXPECT_EQ(binding_.frameClock().frameCount(), frames);
  // Setting the value stops a run and reports the status at a bound.
  controller->reverse().detach();
  binding_.pump();
  controller->setValue(1.0);
  EXPECT_FALSE(controller->isAnimatingNow());
  EXPECT_EQ(controller->status(), S::kCompleted);
  controller->reset();
  // reset() goes back to the lower bound, which reports as dismissed.
  EXPECT_EQ(controller->status(), S::kDismissed);
  controller->dispose();
}

TEST_F(ControllerTest, RepeatRunsUntilStopped) {
  auto controller = make();
  std::vector<double> values;
  // The origin for the phase computed below, as the repeat's clock starts at its first tick and
  // not at the call.
  std::optional<Instant> firstTick;
  controller->addListener(MakeListener([&] {
    if (!firstTick) firstTick = isolate_.now();
    values.push_back(controller->value());
  }));
  // The empty range arguments leave the controller's own bounds in force, and its 100 ms duration
  // serves as the period of one leg.
  Future<void> repeating = controller->repeat(std::nullopt, std::nullopt, /*reverse=*/true);
  binding_.pump(Milliseconds(450));
  EXPECT_FALSE(repeating.isCompleted());
  EXPECT_TRUE(controller->isAnimatingNow());
  // Up, down, up, down: the values follow a triangle of period 200 ms.
  ASSERT_TRUE(firstTick);
  // Microseconds are turned into milliseconds here, to match the 200 ms period.
  double elapsed = double((binding_.frameClock().currentFrameTimeStamp() - *firstTick).count()) / 1000.0;
  double phase = std::fmod(elapsed, 200.0);
  // An elapsed time of 430 ms has phase 30 and value 0.3; one of 330 ms has phase 130 and value 2
  // - 1.3 = 0.7.
  double expected = phase < 100 ? phase / 100 : 2 - phase / 100;
  EXPECT_NEAR(controller->value(), expected, 1e-6);
  auto peak = std::max_element(values.begin(), values.end());
  // Frames need not land exactly on the peak, so 1.0 itself is not demanded.
  EXPECT_GT(*peak, 0.9);
  controller->stop();
  isolate_.runUntilIdle();
  EXPECT_TRUE(repeating.hasValue());
  // Without reverse it starts again at the bottom after each period.
  controller->setValue(0.5);
  // Setting the value may have notified the listener; clearing leaves samples of the new run
  // alone.
  values.clear();
  controller->repeat(std::nullopt, std::nullopt, false, Milliseconds(100)).detach();
  binding_.pump(Milliseconds(300));
  int drops = 0;
  // Values rise within a period, so a fall between neighbours marks a restart. The comparison adds
  // 1 or 0.
  for (size_t i = 1; i < values.size(); ++i) drops += values[i] < values[i - 1];
  EXPECT_GE(drops, 2);
  controller->dispose();
}

TEST_F(ControllerTest, StatusChangesArriveInOrderAndOnlyOnChange) {
  auto controller = make();
  controller->forward().detach();
  // Shorter than the 100 ms run, so the reversal comes under way and no kCompleted may appear
  // before kReverse.
  binding_.pump(Milliseconds(40));
  controller->reverse().detach();
  pumpUntilSettled();
  controller->forward().detach();
  pumpUntilSettled();
  controller->forward().detach();  // already at the end: completes at once, no new status
  isolate_.runUntilIdle();
  EXPECT_EQ(statuses_, (std::vector<S>{S::kForward, S::kReverse, S::kDismissed, S::kForward, S::kCompleted}));
  controller->dispose();
}

TEST_F(ControllerTest, UnboundedControllersAndBadArguments) {
  auto unbounded = AnimationController::Unbounded({.duration = Milliseconds(100)});
  EXPECT_EQ(unbounded->value(), 0.0);
  // A target far outside 0 to 1 shows that no bounds cut it.
  unbounded->animateTo(-250, Milliseconds(100)).detach();
  pumpUntilSettled();
  EXPECT_EQ(unbounded->value(), -250);
  unbounded->setValue(1e6);
  EXPECT_EQ(unbounded->value(), 1e6);
  unbounded->dispose();

  auto controller = make();
  EXPECT_THROW(controller->animateTo(1, Milliseconds(-1)).detach(), ArgumentError);
  EXPECT_THROW(controller->setDuration(Milliseconds(-5)), ArgumentError);
  EXPECT_THROW(AnimationController::Make({.duration = Milliseconds(-1)}), ArgumentError);
  EXPECT_THROW(DurationFromSeconds(std::nan("")), ArgumentError);
  EXPECT_THROW(DurationFromSeconds(INFINITY), ArgumentError);
  EXPECT_THROW(DurationFromSeconds(-0.5), ArgumentError);
  EXPECT_EQ(DurationFromSeconds(0.25), Milliseconds(250));
  EXPECT_THROW(controller->animateTo(std::nan("")).detach(), ArgumentError);
  // A missing duration is accepted at construction. It matters once a run needs it, and is then a
  // StateError, not an ArgumentError.
  auto noDuration = AnimationController::Make({});
  EXPECT_THROW(noDuration->forward().detach(), StateError);
  EXPECT_THROW(noDuration->repeat().detach(), StateError);
  noDuration->dispose();
  controller->dispose();
}

TEST_F(ControllerTest, DisposeCompletesAPendingRunAndLaterUseIsAStateError) {
  auto controller = make();
  Future<void> pending = controller->forward();
  binding_.pump(Milliseconds(30));
  controller->dispose();
  isolate_.runUntilIdle();
  EXPECT_TRUE(pending.hasValue());
  EXPECT_TRUE(controller->disposed());
  EXPECT_THROW(controller->forward().detach(), StateError);
  EXPECT_THROW(controller->setValue(0.5), StateError);
  EXPECT_THROW(controller->stop(), StateError);
  // A second dispose() is refused as well, so an owner must call it exactly once.
  EXPECT_THROW(controller->dispose(), StateError);
  // No frame callback of its ticker is left behind.
  pumpUntilSettled();
  // A ticker that outlived its controller would keep asking for frames and show up here.
  EXPECT_FALSE(binding_.frameClock().hasScheduledFrame());
}

// ---------------------------------------------------------------- tickers

TEST_F(ControllerTest, TickersReportElapsedTimeAndCanBeMuted) {
  std::vector<int64_t> ticks;
  Ticker ticker([&](Duration elapsed) { ticks.push_back(elapsed.count()); });
  Future<void> done = ticker.start();
  // A ticker holds one run at a time; starting it again while active is refused.
  EXPECT_THROW(ticker.start().detach(), StateError);
  binding_.pump(Milliseconds(50));
  // The third frame would fall at 50 001 µs, just past the 50 ms pumped.
  ASSERT_EQ(ticks.size(), 2u);  // frames at 16 667 and 33 334 µs
  EXPECT_EQ(ticks[0], 0);
  // Elapsed time counts from the first tick: 33 334 - 16 667 = 16 667 µs.
  EXPECT_EQ(ticks[1], 16667);
  ticker.setMuted(true);
  binding_.pump(Milliseconds(100));
  EXPECT_EQ(ticks.size(), 2u);
  // Muting holds back the callbacks but leaves the run in place, so isActive() and isTicking()
  // differ.
  EXPECT_TRUE(ticker.isActive());
  EXPECT_FALSE(ticker.isTicking());
  ticker.setMuted(false);
  binding_.pump();
  EXPECT_EQ(ticks.size(), 3u);
  EXPECT_GT(ticks.back(), 100000);  // the start time is kept while muted
  ticker.stop();
  isolate_.runUntilIdle();
  EXPECT_TRUE(done.hasValue());
  ticker.dispose();
  EXPECT_THROW(ticker.start().detach(), StateError);
}

// A state that animates while shown.
class Pulsing : public StatefulComponent {
 public:
  explicit Pulsing(bool twoTickers = false, KeyRef key = nullptr) : StatefulComponent(key), two_(twoTickers) {}
  std::unique_ptr<State> createState() const override;
  bool two_;
};

// Its run repeats without end, so tests that show it pump fixed times; pumpUntilSettled() suits
// runs that finish.
class PulsingState : public SingleTickerProviderState<Pulsing> {
 public:
  std::shared_ptr<AnimationController> controller;
  void initState() override {
    controller = AnimationController::Make({.duration = Milliseconds(100), .vsync = this});
    controller->repeat().detach();
  }
  void dispose() override {
    // Disposed before the base class, since the controller's ticker came from this state.
    controller->dispose();
    SingleTickerProviderState<Pulsing>::dispose();
  }
  ComponentRef build(BuildContext&) override {
    // Asks the single provider for a second ticker during build, so that the refusal arrives as a
    // build error.
    if (component().two_) extra = AnimationController::Make({.duration = Milliseconds(100), .vsync = this});
    return Make<SizedBox>(10.0, 10.0);
  }
  std::shared_ptr<AnimationController> extra;
};

std::unique_ptr<State> Pulsing::createState() const { return std::make_unique<PulsingState>(); }

class ManyPulsing : public StatefulComponent {
 public:
  std::unique_ptr<State> createState() const override;
};

class ManyPulsingState : public TickerProviderState<ManyPulsing> {
 public:
  std::vector<std::shared_ptr<AnimationController>> controllers;
  void initState() override {
    // Forward runs end by themselves, which lets pumpUntilSettled() return for this component.
    for (int i = 0; i < 3; ++i) {
      controllers.push_back(AnimationController::Make({.duration = Milliseconds(100), .vsync = this}));
      controllers.back()->forward().detach();
    }
  }
  void dispose() override {
    for (auto& c : controllers) c->dispose();
    TickerProviderState<ManyPulsing>::dispose();
  }
  ComponentRef build(BuildContext&) override { return Make<SizedBox>(10.0, 10.0); }
};

std::unique_ptr<State> ManyPulsing::createState() const { return std::make_unique<ManyPulsingState>(); }

TEST_F(ControllerTest, StateTickersFollowTheTickerModeAndAreLimitedWhenSingle) {
  // The key gives access to the state, and lets the test follow the same state while the root is
  // replaced around it.
  auto key = testing::Key("pulse");
  auto tree = [&](bool enabled) { return Make<TickerMode>(enabled, Make<Pulsing>(false, key)); };
  show(tree(true));
  auto* state = key->currentStateAs<PulsingState>();
  ASSERT_NE(state, nullptr);
  binding_.pump(Milliseconds(50));
  double moving = state->controller->value();
  EXPECT_GT(moving, 0);
  // A hidden subtree does not tick.
  binding_.attachRoot(tree(false));
  // Applies the disabled mode first; the value read next is then the one that must hold still.
  binding_.pump();
  double frozen = state->controller->value();
  binding_.pump(Milliseconds(100));
  EXPECT_EQ(state->controller->value(), frozen);
  binding_.attachRoot(tree(true));
  // Long enough for two frames of 16 667 µs, 33 334 µs in total.
  binding_.pump(Milliseconds(34));
  // Tests for a difference and not for growth, because a repeating value can wrap back to the
  // bottom.
  EXPECT_NE(state->controller->value(), frozen);
  // A single provider refuses a second ticker (the build error is reported).
  std::vector<std::string> errors;
  BuildErrorHandler previous =
      SetBuildErrorHandler([&](const std::string&, const AsyncError& e) { errors.push_back(e.text()); });
  // This root has neither the key nor the TickerMode, so a fresh state is built with the
  // two-ticker setting.
  binding_.attachRoot(Make<Pulsing>(true));
  binding_.pump();
  // Restored before the assertions: ASSERT_EQ returns from the test on failure, and the handler
  // refers to the local errors list.
  SetBuildErrorHandler(previous);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("single ticker provider"), std::string::npos);
  // A multiple provider makes as many as asked.
  auto many = testing::Key("many");
  binding_.attachRoot(Make<Center>(Make<ManyPulsing>(), std::nullopt, std::nullopt, many));
  pumpUntilSettled();
  EXPECT_TRUE(find(testing::ByType<ManyPulsing>()).size() == 1);
  // Replacing the tree takes the component out, so its state disposes its three controllers before
  // the test ends.
  binding_.attachRoot(Make<SizedBox>(1.0, 1.0));
  pumpUntilSettled();
}

TEST_F(ControllerTest, AnOwnTickerProviderDisposesItsPreviousTicker) {
  // Declared before the controllers that point to it, so it is destroyed after them.
  OwnTickerProvider provider;
  auto first = AnimationController::Make({.duration = Milliseconds(100), .vsync = &provider});
  Future<void> running = first->forward();
  binding_.pump();
  // Asking the provider for another ticker is what ends the first controller's run.
  auto second = AnimationController::Make({.duration = Milliseconds(100), .vsync = &provider});
  isolate_.runUntilIdle();
  // The first controller's ticker is gone: its run ended, a new run is refused.
  EXPECT_TRUE(running.hasValue());
  EXPECT_THROW(first->forward().detach(), StateError);
  second->forward().detach();
  pumpUntilSettled();
  EXPECT_EQ(second->value(), 1.0);
  // Losing the ticker does not dispose the controller, so its owner still has to.
  first->dispose();
  second->dispose();
}

// ---------------------------------------------------------------- derived animations

TEST_F(ControllerTest, CurvedReverseProxyAndStoppedAnimationsFollowTheirParents) {
  auto controller = make();
  // The first curve serves forward runs and the second reverse runs; two different ones let the
  // checks tell which is in use.
  auto curved = std::make_shared<CurvedAnimation>(controller, Curves::EaseIn(), Curves::EaseOut());
  auto reversed = std::make_shared<ReverseAnimation>(controller);
  std::vector<S> reversedStatuses;
  reversed->addStatusListener(MakeStatusListener([&](S s) { reversedStatuses.push_back(s); }));
  controller->forward().detach();
  binding_.pump(Milliseconds(50));
  double t = controller->value();
  EXPECT_DOUBLE_EQ(curved->value(), Curves::EaseIn()->transform(t));
  EXPECT_DOUBLE_EQ(reversed->value(), 1 - t);
  // The reverse animation mirrors the status along with the value: forward reads as reverse, and
  // completed as dismissed.
  EXPECT_EQ(reversed->status(), S::kReverse);
  pumpUntilSettled();
  EXPECT_EQ(curved->value(), 1.0);
  // Running back, the reverse curve serves until the next end.
  controller->reverse().detach();
  binding_.pump(Milliseconds(50));
  t = controller->value();
  // The same parent value now goes through the other curve, which shows that direction picks the
  // curve.
  EXPECT_DOUBLE_EQ(curved->value(), Curves::EaseOut()->transform(t));
  pumpUntilSettled();
  EXPECT_EQ(reversedStatuses, (std::vector<S>{S::kReverse, S::kDismissed, S::kForward, S::kCompleted}));

  // A proxy without a parent holds still; a parent set later drives it.
  auto proxy = std::make_shared<ProxyAnimation>();
  int notified = 0;
  proxy->addListener(MakeListener([&] { ++notified; }));
  EXPECT_EQ(proxy->value(), 0.0);
  EXPECT_EQ(proxy->status(), S::kDismissed);
  proxy->setParent(std::make_shared<AlwaysStoppedAnimation<double>>(0.4));
  EXPECT_EQ(proxy->value(), 0.4);
  // Setting a parent whose value differs from the one held, 0.4 against 0, notifies once although
  // nothing is running.
  EXPECT_EQ(notified, 1);
  proxy->setParent(controller);
  controller->forward().detach();
  binding_.pump(Milliseconds(50));
  EXPECT_EQ(proxy->value(), controller->value());
  // More than the notification above and one for the change of parent, so ticks of the controller
  // must have come through as well.
  EXPECT_GT(notified, 2);
  double last = proxy->value();
  proxy->setParent(nullptr);  // keeps the last value
  // The controller stands between its bounds here, so a proxy that fell back to 0 would fail this
  // check.
  EXPECT_EQ(proxy->value(), last);
  controller->dispose();
}

}  // namespace
}  // namespace toolkit
