/*
 * Checks how long an activity may stay up and when its timer fires. The first tests turn views,
 * mode and foreground count into seconds, and send the accessibility, tutorial and demo reports
 * that set a process-wide switch and cap. The fixture tests run a timer on a virtual clock and
 * record the second of each firing. The switch outlives a test, so tests that change it have it
 * reset at their end.
 */
#include "dockui/activities/activity/activity_timer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/activities/activity/activity_timeout.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/isolate.h"

namespace dockui::activities::activity {
namespace {

using proto::ActivityState;
using proto::ActivityViewAttributes;
using std::chrono::seconds;

// Items are separated by single spaces, and the number starts at an item's third character: "m=10
// t=180" sets 10 s for multi-foreground and 180 s otherwise. Fields without an item stay unset,
// and an unknown letter is skipped silently.
ActivityViewAttributes Attributes(const std::string& text) {
  ActivityViewAttributes attributes;
  // Small text form: "t=<s>" timeout, "m=<s>" multi-foreground, "n=<ns>" nanos, "o=<option>".
  size_t at = 0;
  while (at < text.size()) {
    // After the last item find returns npos, so min ends the item at the end of the text; at then
    // becomes size + 1 and the loop stops.
    const size_t end = std::min(text.find(' ', at), text.size());
    const std::string item = text.substr(at, end - at);
    const int64_t number = std::stoll(item.substr(2));
    switch (item[0]) {
      case 't': attributes.mutable_timeout()->set_seconds(number); break;
      case 'm': attributes.mutable_timeoutformultiforeground()->set_seconds(number); break;
      case 'n': attributes.mutable_timeout()->set_nanos(static_cast<int32_t>(number)); break;
      case 'o': attributes.set_timeoutoption(static_cast<ActivityViewAttributes::TimeoutOption>(number)); break;
    }
    at = end + 1;
  }
  return attributes;
}

TEST(ActivityTimeoutTest, ComputedFromTheViewsTheModeAndTheForeground) {
  constexpr auto kSticky = proto::STICKY;
  constexpr auto kTransient = proto::TRANSIENT;
  // A view that infers takes its time-out from the one below: "t=20" under "o=3" gives 20. If all
  // of them infer, the activity's mode decides, 600 for sticky.
  const struct Case {
    const char* name;
    std::vector<std::pair<std::string, proto::ActivityMode>> views;  // bottom first
    proto::ActivityMode mode;
    int foreground;
    std::optional<seconds> cap;
    int64_t expected;
  } cases[] = {
      {"disabled on a sticky activity", {{"o=1", kSticky}}, kSticky, 1, {}, 31'536'000'000},
      {"disabled under the demo cap", {{"o=1", kSticky}}, kSticky, 1, seconds(60), 60},
      {"the cap only lowers", {{"t=20", kTransient}}, kTransient, 1, seconds(60), 20},
      {"inferred from the view below", {{"t=20", kTransient}, {"o=3", kSticky}}, kSticky, 1, {}, 20},
      {"every view infers: the activity's mode", {{"o=3", kTransient}, {"o=3", kTransient}}, kSticky, 1, {}, 600},
      {"multi-foreground with two in front", {{"m=10 t=180", kTransient}}, kTransient, 2, {}, 10},
      {"multi-foreground with one in front", {{"m=10 t=180", kTransient}}, kTransient, 1, {}, 180},
      {"multi-foreground alone with two in front: the mode", {{"m=10", kTransient}}, kTransient, 1, {}, 60},
      {"nanos do not count", {{"t=59 n=999999999", kTransient}}, kTransient, 1, {}, 59},
      {"the top view decides", {{"t=20", kTransient}, {"t=180", kTransient}}, kTransient, 1, {}, 180},
      {"no views, sticky", {}, kSticky, 1, {}, 600},
      {"no views, transient", {}, kTransient, 1, {}, 60},
      {"unspecified option: the view's own mode", {{"", kSticky}}, kTransient, 1, {}, 600},
      {"inferred from the mode", {{"o=2", kTransient}}, kSticky, 1, {}, 60},
      {"an unknown option counts as the default", {{"o=42", kSticky}}, kTransient, 1, {}, 600},
      {"an unknown mode gets the transient default", {}, static_cast<proto::ActivityMode>(42), 1, {}, 60},
      {"negative seconds stay negative", {{"t=-5", kTransient}}, kTransient, 1, {}, -5},
      {"beyond the timers: clamped", {{"t=9223372036854775807", kTransient}}, kTransient, 1, {}, kLongestTimeout.count()},
      {"beyond the timers below zero: clamped", {{"t=-9223372036854775808", kTransient}}, kTransient, 1, {},
       -kLongestTimeout.count()},
  };
  for (const Case& c : cases) {
    // All attributes are stored before any pointer to them is taken, because a push_back that
    // grows the vector would leave earlier pointers dangling.
    std::vector<ActivityViewAttributes> attributes;
    for (const auto& [text, mode] : c.views) attributes.push_back(Attributes(text));
    std::vector<internal::ViewTimeoutInput> views;
    for (size_t i = 0; i < attributes.size(); ++i) views.push_back({&attributes[i], c.views[i].second});
    // The cap is process-wide, so every case sets its own, and an empty one removes what the case
    // before left.
    setDemoCap(c.cap);
    EXPECT_EQ(internal::activityTimeout(views, c.mode, c.foreground).count(), c.expected) << c.name;
  }
  setDemoCap(std::nullopt);
}

TEST(TimeoutSwitchesTest, TheLastReportDecidesAndAnInteractiveDemoCaps) {
  namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
  namespace demo = ::orrindale::ferrane::tidelantern::system::services::demo;
  liborrindale::AccessibilityState reader;
  reader.mutable_a11yoptions()->set_lectornenabled(true);
  onAccessibilityState(reader);
  EXPECT_FALSE(isRilkActivityTimeoutEnabled());
  onTutorialInProgress(false);
  EXPECT_TRUE(isRilkActivityTimeoutEnabled()) << "the tutorial reported last";
  onTutorialInProgress(true);
  EXPECT_FALSE(isRilkActivityTimeoutEnabled());
  // A default accessibility state has the reader off. It turns time-outs on although the tutorial
  // last reported true: the two reports overwrite one switch and are not combined.
  onAccessibilityState(liborrindale::AccessibilityState());
  EXPECT_TRUE(isRilkActivityTimeoutEnabled());

  // INTERACTIVE appears twice so that STATIC and NO_DEMO each have a 60 s cap to remove. The
  // unknown number 42 must not set one.
  const struct {
    demo::SystemDemoState state;
    std::optional<seconds> cap;
  } demos[] = {{demo::INTERACTIVE, seconds(60)},
               {demo::STATIC, std::nullopt},
               {demo::INTERACTIVE, seconds(60)},
               {demo::NO_DEMO, std::nullopt},
               {static_cast<demo::SystemDemoState>(42), std::nullopt}};
  for (const auto& d : demos) {
    demo::SystemDemoResponse response;
    response.set_state(d.state);
    onSystemDemoState(response);
    EXPECT_EQ(demoCap(), d.cap) << d.state;
  }
  testing::resetTimeoutSwitch();
}

class ActivityTimerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    timer_.reset();
    testing::resetTimeoutSwitch();
  }
  // Replaces any earlier timer but keeps the clock and fired_, so a new timer counts from the
  // current second and tests clear fired_ themselves. The callback stores the absolute second, not
  // the time waited.
  void make(seconds timeout) {
    timer_ = std::make_unique<ActivityTimer>(idle_, buttons_, timeout, [this] {
      fired_.push_back(std::chrono::duration_cast<seconds>(isolate_.now()).count());
    });
  }
  // Takes an absolute second and advances by the difference: at(200) after at(50) moves the clock
  // by 150 s. The seconds must not go down within a test.
  void at(int64_t second) {
    isolate_.advance(std::chrono::duration_cast<toolkit::Duration>(seconds(second)) - isolate_.now());
  }

  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  ferrane::ValueNotifier<bool> idle_{true};
  ferrane::ChangeNotifier buttons_;
  std::unique_ptr<ActivityTimer> timer_;
  std::vector<int64_t> fired_;  // seconds of the virtual clock at each time-out
};

TEST_F(ActivityTimerTest, AShownActivityCountsOnlyWhileTheDeviceIsIdle) {
  make(seconds(60));
  timer_->onLifecycleUpdate(ActivityState::SHOWN);
  at(50);
  // The touch comes with 10 s left. A count that ran on would fire at 60, and one that was only
  // paused at 210; the checks below rule out both.
  idle_.setValue(false);  // a finger goes down
  at(200);
  EXPECT_TRUE(fired_.empty());
  idle_.setValue(true);  // lifted: the full time-out again
  at(259);
  EXPECT_TRUE(fired_.empty());
  at(400);
  EXPECT_EQ(fired_, std::vector<int64_t>{260});
}

TEST_F(ActivityTimerTest, AButtonRestartsAShownTimerButNotABackgroundedOne) {
  make(seconds(60));
  timer_->onLifecycleUpdate(ActivityState::SHOWN);
  at(40);
  buttons_.notifyListeners();
  at(200);
  EXPECT_EQ(fired_, std::vector<int64_t>{100});

  fired_.clear();
  timer_->onTimeoutUpdate(seconds(60));  // 200 + 60
  timer_->onLifecycleUpdate(ActivityState::BACKGROUNDED);
  at(240);
  buttons_.notifyListeners();
  // A restart by the button at 240 would fire at 300, and a stop by the lost idle state would
  // leave fired_ empty.
  idle_.setValue(false);
  at(400);
  EXPECT_EQ(fired_, std::vector<int64_t>{260}) << "the running timer went on";
}

TEST_F(ActivityTimerTest, ByLifecycle) {
  // A new timer is backgrounded and starts at once.
  make(seconds(60));
  at(30);
  timer_->onLifecycleUpdate(ActivityState::BACKGROUNDED);
  at(100);
  EXPECT_EQ(fired_, std::vector<int64_t>{60}) << "backgrounded keeps the timer that was running";

  // Obscured and interrupted never time out; shown again counts from the start.
  for (auto hidden : {ActivityState::OBSCURED, ActivityState::INTERRUPTED}) {
    fired_.clear();
    make(seconds(60));
    // The clock runs on between passes, so the expected second is relative: the first pass starts
    // at 100, is shown again at 1100 and fires at 1160.
    const int64_t start = std::chrono::duration_cast<seconds>(isolate_.now()).count();
    timer_->onLifecycleUpdate(hidden);
    at(start + 1000);
    EXPECT_TRUE(fired_.empty()) << hidden;
    timer_->onLifecycleUpdate(ActivityState::SHOWN);
    at(start + 2000);
    EXPECT_EQ(fired_, std::vector<int64_t>{start + 1060}) << hidden;
  }

  // Discarded stops the timer for good; later reports are ignored.
  fired_.clear();
  make(seconds(60));
  timer_->onLifecycleUpdate(ActivityState::DISCARDED);
  timer_->onLifecycleUpdate(ActivityState::SHOWN);
  timer_->onTimeoutUpdate(seconds(1));
  buttons_.notifyListeners();
  // The two passes above left the clock at 4100, so 900 s go by here, more than either time-out
  // would need.
  at(5000);
  EXPECT_TRUE(fired_.empty());

  // A lifecycle number this build does not know leaves the running timer alone.
  make(seconds(60));
  const int64_t start = std::chrono::duration_cast<seconds>(isolate_.now()).count();
  timer_->onLifecycleUpdate(static_cast<ActivityState::Lifecycle>(42));
  at(start + 100);
  EXPECT_EQ(fired_, std::vector<int64_t>{start + 60});
}

TEST_F(ActivityTimerTest, AResetRestartsABackgroundedTimer) {
  make(seconds(60));
  at(50);
  // The new time-out counts from the update, 50 + 20 = 70, and the old one is dropped, or it would
  // fire at 60.
  timer_->onTimeoutUpdate(seconds(20));
  at(100);
  EXPECT_EQ(fired_, std::vector<int64_t>{70});
}

TEST_F(ActivityTimerTest, TheSwitchStopsAllButAZeroTimeoutOnceTheLifecycleIsKnown) {
  setActivityTimeoutFlag(false);  // screen reader on
  make(seconds(60));
  at(500);
  EXPECT_TRUE(fired_.empty());

  make(seconds(0));
  at(600);
  EXPECT_TRUE(fired_.empty()) << "a zero time-out waits for the first lifecycle";
  // The switch is still off, yet the zero time-out fires in the very second of the report, 600.
  timer_->onLifecycleUpdate(ActivityState::BACKGROUNDED);
  at(601);
  EXPECT_EQ(fired_, std::vector<int64_t>{600});

  // The override beats the switch once set.
  fired_.clear();
  setTestTimeoutEnabled(true);
  make(seconds(60));
  at(700);
  EXPECT_EQ(fired_, std::vector<int64_t>{661});
}

TEST_F(ActivityTimerTest, ANegativeTimeoutFiresAtOnceButOnlyWhileTimeoutsRun) {
  for (seconds timeout : {seconds(-5), -kLongestTimeout, seconds::min()}) {
    SCOPED_TRACE(timeout.count());
    fired_.clear();
    at(std::chrono::duration_cast<seconds>(isolate_.now()).count() + 1);
    const int64_t start = std::chrono::duration_cast<seconds>(isolate_.now()).count();
    setActivityTimeoutFlag(false);  // screen reader on
    make(timeout);
    timer_->onLifecycleUpdate(ActivityState::SHOWN);
    at(start + 100);
    EXPECT_TRUE(fired_.empty()) << "time-outs are switched off";
    setActivityTimeoutFlag(true);
    // The lifecycle is reported again once the switch is on. The firing then needs no advance of
    // the clock: the first pass starts at 1 and records 101.
    timer_->onLifecycleUpdate(ActivityState::SHOWN);
    isolate_.runUntilIdle();
    EXPECT_EQ(fired_, std::vector<int64_t>{start + 100});
  }
}

TEST_F(ActivityTimerTest, ATimerMayOutliveTheIdleStateItFollows) {
  make(seconds(60));
  // The notifiers are disposed first, so the timer's destructor has to cope with ones that no
  // longer take calls.
  idle_.dispose();
  buttons_.dispose();
  EXPECT_NO_THROW(timer_.reset());
}

TEST_F(ActivityTimerTest, TheLongestTimeoutsNeitherOverflowNorFire) {
  // Adding seconds::max() to a clock that has moved on would overflow. Each pass advances 100
  // years of 365 days; isRunning then tells a waiting timer from one that was never started.
  for (seconds timeout : {kDisabledTimeout, kLongestTimeout, seconds::max()}) {
    fired_.clear();
    make(timeout);
    timer_->onLifecycleUpdate(ActivityState::SHOWN);
    isolate_.advance(std::chrono::duration_cast<toolkit::Duration>(std::chrono::hours(24 * 365 * 100)));
    EXPECT_TRUE(fired_.empty()) << timeout.count();
    EXPECT_TRUE(timer_->isRunning()) << timeout.count();
  }
}

}  // namespace
}  // namespace dockui::activities::activity
