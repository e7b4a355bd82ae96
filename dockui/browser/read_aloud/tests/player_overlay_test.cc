// The read-aloud player overlay in the tree tester on the virtual clock, with
// a generated controller client over a recording controller on the broker.
#include "dockui/browser/read_aloud/player_overlay.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/app_assets/testing/app_assets.h"
#include "dockui/visualelements/ve_types.h"
#include "dockui/visualelements/testing/tap_recorder.h"
#include "dockui/visualelements/visual_element.h"
#include "logs.pb.h"
#include "logs/proto/visual_element.pb.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/material/widgets.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/channels/standard_codec.h"
#include "platform/toolkit/testing/fake_native_host.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "dockui/protocol/testing/proto_text.h"
#include "dockui/browser/controller/testing/recording_browser_controller.h"

namespace dockui::browser::read_aloud {
namespace {

namespace bw = ::orrindale::ferrane::tidelantern::system::browser_window;
namespace ve = ::dockui::visualelements;
using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::testing::ByKey;
using toolkit::testing::ByText;
using toolkit::testing::ByType;
using Status = PlayerOverlayState::Status;

constexpr Status kHidden = bw::ReadAloudSubmodel_PlayerOverlayStatus_HIDDEN;
constexpr Status kExpanded = bw::ReadAloudSubmodel_PlayerOverlayStatus_EXPANDED;
constexpr Status kMinimized = bw::ReadAloudSubmodel_PlayerOverlayStatus_MINIMIZED;

// Each tap's playback rate, or "none".
std::string PlaybackRate(const ve::testing::TapMetadata& metadata) {
  if (!metadata.has_playbackrate()) return " rate none";
  // Default stream formatting drops trailing zeros, so 0.75 prints as "0.75" and 1.0 as "1". The
  // leading space sets the rate off from the text before it, as in "tap 124170 rate 0.75".
  std::ostringstream text;
  text << " rate " << metadata.playbackrate();
  return text.str();
}

// The overlay's own log lines.
std::vector<std::string> OverlayLines(const toolkit::ScopedLogCapture& log) {
  std::vector<std::string> lines;
  for (const std::string& line : log.lines()) {
    // The spaces on both sides match the logger's name as a whole word between level and message,
    // as in "INFO browser_view Starting minimization timer", so lines of other loggers drop out.
    if (line.find(" browser_view ") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// A read-aloud submodel in text form inside a browser model.
// `extra` overrides the fields of `readAloud` it sets.
ferrane::Ref<bw::BrowserModel> Model(const std::string& readAloud, const std::string& extra = "") {
  ferrane::Ref<bw::BrowserModel> model;
  *model.mutate()->mutable_readaloud() = dockui::protocol::testing::ParseText<bw::ReadAloudSubmodel>(readAloud);
  // MergeFrom copies only the fields that `extra` sets, and an explicit zero has to count as set:
  // "positionMs: 0" over the 75000 of kShownReady must give 0, which the test of the bar and times
  // relies on.
  model.mutate()->mutable_readaloud()->MergeFrom(dockui::protocol::testing::ParseText<bw::ReadAloudSubmodel>(extra));
  return model;
}

// Preloaded and playing, so the controls are live, the pause button shows and the five-second
// timer starts. Tests lay their own fields over this text through `extra`.
constexpr char kShownReady[] =
    "playerOverlayStatus: EXPANDED isPreloaded: true playbackStatus: PLAYING positionMs: 75000 durationMs: 3725000 "
    "playbackRate: 1.0";

// Tests act on the overlay through models, taps and the clock, and read the outcome from its
// state, the widget tree, controller_->calls and taps_. Nothing here turns a recorded call into a
// new model, so after a tap on pause the overlay still shows PLAYING until the test shows another
// model.
class PlayerOverlayTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override {
    setWindow({1280, 800});
    root_ = ferrane::IsolateInternalBroker::Create(nullptr);
    // The client's calls travel over the broker, so they appear in controller_->calls only after
    // the isolate has run.
    client_ = testing::ExportBrowserController(root_, controller_);
    std::vector<std::unique_ptr<ve::EventHandler>> handlers;
    // The handler holds a pointer to taps_. That member is declared before logging_, so it is
    // destroyed after the service that owns the handler.
    handlers.push_back(ve::testing::RecordTaps(&taps_, PlaybackRate));
    logging_ = std::make_shared<ve::VELoggingService>(std::move(handlers));
  }
  void TearDown() override {
    // The broker is also held in static state, so dropping root_ alone would leave it set for the
    // next test.
    ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  }

  // Shows (or updates) the overlay over a page-sized box; the tree keeps its
  // shape so the overlay's state lives on across models.
  void showModel(const std::string& readAloud, const std::string& extra = "",
                 const presenter::TLTheme& theme = presenter::TLTheme(presenter::lightThemeMode())) {
    // kExpand gives both children the whole window, and the overlay comes second so that it lies
    // on top of the box. The theme and the logging service sit above both, where the overlay can
    // look them up.
    show(Make<presenter::InheritedTheme>(
        theme, Make<ve::VELoggingServiceProvider>(
                   logging_, toolkit::Stack::Make({.fit = toolkit::StackFit::kExpand,
                                                   .children = {toolkit::Container::Make({.color = toolkit::Color(0xFFB0BEC5)}),
                                                                Make<PlayerOverlayWidget>(Model(readAloud, extra), client_)}}))));
  }
  // Runs timers, calls and frames for `delay` of clock time.
  void advance(toolkit::Duration delay) {
    isolate_.advance(delay);
    isolate_.runUntilIdle();
  }
  void settle() {
    // The first run delivers pending calls that may ask for a rebuild, the pumping plays slides to
    // their end, and the last run delivers whatever those frames set off.
    isolate_.runUntilIdle();
    pumpUntilSettled();
    isolate_.runUntilIdle();
  }
  PlayerOverlayState& overlay() const {
    // The casts are unchecked and rest on the finder matching PlayerOverlayWidget itself. The
    // reference is good only while the overlay stays in the tree, so tests fetch it afresh for
    // each check.
    auto& element = static_cast<toolkit::StatefulElement&>(findOne(ByType<PlayerOverlayWidget>()));
    return static_cast<PlayerOverlayState&>(element.state());
  }
  // The std::string makes the key compare by its text; a key made from the bare pointer would
  // compare addresses. Finding nothing is a valid answer here, not a failure.
  bool has(const char* key) const { return !find(ByKey(toolkit::MakeValueKey(std::string(key)))).empty(); }
  void tapKey(const char* key) {
    tapAt(ByKey(toolkit::MakeValueKey(std::string(key))));
    // Settling here lets a tap's call reach controller_ and lets any slide finish, so callers can
    // check results at once. A test that wants to look at the middle of a slide must do so before
    // it calls this.
    settle();
  }
  const toolkit::Slider& slider() const {
    return static_cast<const toolkit::Slider&>(findOne(ByType<toolkit::Slider>()).component());
  }
  // Shows the overlay preloaded and slid in.
  void showReady(const std::string& extra = "") {
    showModel(kShownReady, extra);
    settle();
    // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
    ASSERT_EQ(overlay().overlayStatus(), kExpanded);
  }

  // The app's whole asset set, as the shipped module reads it.
  dockui::testing::ScopedAppAssets assets_;
  std::shared_ptr<ferrane::IsolateInternalBroker> root_;
  std::shared_ptr<testing::RecordingBrowserController> controller_ =
      std::make_shared<testing::RecordingBrowserController>();
  std::shared_ptr<bw::BrowserControllerClient> client_;
  std::vector<std::string> taps_;
  std::shared_ptr<ve::VELoggingService> logging_;
};

// The steps share one overlay, so each result depends on the step before. MINIMIZED in a model
// leaves a hidden overlay hidden in the second step and an expanded one expanded in the sixth.
TEST_F(PlayerOverlayTest, TheModelShowsAndHidesTheOverlayButNeverMinimizesIt) {
  struct Step {
    const char* model;
    Status status;
  };
  // Not preloaded, so no timer interferes.
  const std::vector<Step> steps = {
      {"playerOverlayStatus: HIDDEN", kHidden},
      {"playerOverlayStatus: MINIMIZED", kHidden},
      {"playerOverlayStatus: PLAYER_OVERLAY_STATUS_UNDEFINED", kHidden},
      {"playerOverlayStatus: EXPANDED", kExpanded},
      {"playerOverlayStatus: EXPANDED positionMs: 1000", kExpanded},
      {"playerOverlayStatus: MINIMIZED", kExpanded},
      {"playerOverlayStatus: HIDDEN", kHidden},
      {"playerOverlayStatus: EXPANDED", kExpanded},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.model);
    showModel(step.model);
    settle();
    EXPECT_EQ(overlay().overlayStatus(), step.status);
    // The animation value counts how far the overlay has slid out: 0.0 is fully in, 1.0 is the end
    // of the slide.
    EXPECT_EQ(overlay().animationValue(), step.status == kHidden ? 1.0 : 0.0);
    EXPECT_EQ(has(kPlayerOverlayGestureDetectorKey), step.status != kHidden) << "hidden shows nothing";
  }
}

TEST_F(PlayerOverlayTest, AnExpandedModelLeavesAMinimizedOverlayAsItIs) {
  showReady();
  // One second past the five-second limit. The overlay minimizes by its own timer, since no model
  // can bring it there.
  advance(toolkit::Seconds(6));
  settle();
  ASSERT_EQ(overlay().overlayStatus(), kMinimized);
  showModel(kShownReady, "positionMs: 80000");
  settle();
  EXPECT_EQ(overlay().overlayStatus(), kMinimized);
  EXPECT_EQ(overlay().animationValue(), 1.0);
  // A minimized overlay also stands at animation value 1.0, so the fraction tells it from a hidden
  // one: at 0.5 half of it stays in view.
  EXPECT_EQ(overlay().fractionHidden(), 0.5);
}

TEST_F(PlayerOverlayTest, FiveSecondsWithoutATapMinimizeAndATapOnTheProgressAreaExpands) {
  toolkit::ScopedLogCapture log;
  showReady();
  ASSERT_FALSE(OverlayLines(log).empty());
  // The number of starts is left open; only the text of the overlay's lines is fixed, so a warning
  // among them would fail.
  for (const std::string& line : OverlayLines(log)) EXPECT_EQ(line, "INFO browser_view Starting minimization timer");
  const double top = globalRect(ByKey(toolkit::MakeValueKey(std::string(kProgressAreaKey)))).top;
  // 4900 ms and then 100 ms bracket the limit: still expanded just before 5000 ms, minimized on
  // reaching it.
  advance(toolkit::Milliseconds(4900));
  settle();
  EXPECT_EQ(overlay().overlayStatus(), kExpanded);
  advance(toolkit::Milliseconds(100));
  settle();
  EXPECT_EQ(overlay().overlayStatus(), kMinimized);
  EXPECT_FALSE(overlay().minimizationTimerRunning());
  // Half the body's height below where it stood.
  const toolkit::Rect body = globalRect(ByType<PlayerOverlayWidget>());
  const double moved = globalRect(ByKey(toolkit::MakeValueKey(std::string(kProgressAreaKey)))).top - top;
  // The area must have moved visibly, yet its top may not pass the bottom of the overlay's box, or
  // the tap below would have nothing to hit.
  EXPECT_GT(moved, 40);
  EXPECT_LE(globalRect(ByKey(toolkit::MakeValueKey(std::string(kProgressAreaKey)))).top, body.bottom);

  // While minimized the progress area takes the tap: no seek, back up, and
  // the timer runs again.
  tapKey(kProgressAreaKey);
  EXPECT_EQ(overlay().overlayStatus(), kExpanded);
  EXPECT_EQ(overlay().animationValue(), 0.0);
  EXPECT_TRUE(overlay().minimizationTimerRunning());
  // The progress area holds the slider, so a tap that got through to it would show up here as a
  // SetPlaybackPosition call.
  EXPECT_EQ(controller_->calls, std::vector<std::string>{});
  EXPECT_DOUBLE_EQ(globalRect(ByKey(toolkit::MakeValueKey(std::string(kProgressAreaKey)))).top, top);
}

// Shown at 0 s and tapped at 4 s, the overlay is still up at 8 s and minimized at 9 s, which is 4
// + 5. Without the restart it would have minimized at 5 s.
TEST_F(PlayerOverlayTest, EveryTapOnTheOverlayStartsTheFiveSecondsAgain) {
  showReady();
  advance(toolkit::Seconds(4));
  tapKey(kRewindKey);
  advance(toolkit::Seconds(4));
  settle();
  EXPECT_EQ(overlay().overlayStatus(), kExpanded) << "8 s after showing, 4 s after the tap";
  advance(toolkit::Seconds(1));
  settle();
  EXPECT_EQ(overlay().overlayStatus(), kMinimized);
  EXPECT_EQ(controller_->calls, (std::vector<std::string>{"Rewind 10"}));
}

TEST_F(PlayerOverlayTest, WithMinimizationDisabledTheOverlayNeverMinimizes) {
  toolkit::ScopedLogCapture log;
  showReady("disableMinimization: true");
  // Each key is followed by 6 s, longer than the limit, so a timer started by any one of these
  // taps would show under that key's name.
  for (const char* key : {kRewindKey, kPauseKey, kProgressAreaKey, kFastForwardKey}) {
    tapKey(key);
    advance(toolkit::Seconds(6));
    settle();
    EXPECT_EQ(overlay().overlayStatus(), kExpanded) << key;
  }
  EXPECT_FALSE(overlay().minimizationTimerRunning());
  // Not even a start line is logged: the timer is never started, rather than started and ignored
  // when it fires.
  EXPECT_EQ(OverlayLines(log), std::vector<std::string>{});
}

TEST_F(PlayerOverlayTest, BeforePreloadingTheControlsAreDisabledThenTheFirstPreloadedModelEnablesThem) {
  toolkit::ScopedLogCapture log;
  showModel("playerOverlayStatus: EXPANDED playbackStatus: PLAYING durationMs: 60000");
  settle();
  // A slider without onChanged is disabled, so this checks the state itself and the drag below
  // checks its effect.
  EXPECT_EQ(slider().args().onChanged, nullptr);
  EXPECT_EQ(slider().args().activeColor, toolkit::Color(0xFFBDC1C6));
  EXPECT_FALSE(overlay().minimizationTimerRunning()) << "nothing to minimize before preloading";
  for (const char* key : {kRewindKey, kPauseKey, kFastForwardKey, kPlaybackRateKey}) tapKey(key);
  dragAt(ByType<toolkit::Slider>(), {200, 0});
  settle();
  EXPECT_EQ(controller_->calls, std::vector<std::string>{});

  // The model differs from the first only in isPreloaded, so the timer, the colour and the working
  // buttons all come from that field.
  showModel("playerOverlayStatus: EXPANDED playbackStatus: PLAYING durationMs: 60000 isPreloaded: true");
  settle();
  EXPECT_TRUE(overlay().minimizationTimerRunning());
  EXPECT_NE(slider().args().onChanged, nullptr);
  EXPECT_EQ(slider().args().activeColor, toolkit::Color(0xFF3C4043));
  tapKey(kRewindKey);
  EXPECT_EQ(controller_->calls, (std::vector<std::string>{"Rewind 10"}));
  // The capture began before the first model, so a timer start as its first line also shows that
  // the taps on the disabled controls logged nothing.
  EXPECT_EQ(OverlayLines(log).front(), "INFO browser_view Starting minimization timer");
}

TEST_F(PlayerOverlayTest, TheButtonsCallTheControllerByThePlaybackStatus) {
  struct Case {
    const char* status;
    const char* key;
    std::vector<std::string> calls;
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      {"PLAYING", kRewindKey, {"Rewind 10"}, {}},
      {"PLAYING", kFastForwardKey, {"FastForward 30"}, {}},
      {"PLAYING", kPauseKey, {"Pause"}, {}},
      {"PAUSED", kPlayKey, {"Resume"}, {}},
      {"IDLE", kPauseKey, {}, {"WARNING browser_view Ignoring playback press as status is idle."}},
      {"PLAYBACK_STATUS_UNDEFINED", kPauseKey, {}, {"WARNING browser_view Ignoring playback press as status is undefined."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.status) + " " + c.key);
    // The controller lives through all the cases, so calls of the case before must go.
    controller_->calls.clear();
    // With minimization disabled no timer line can get into the captured log, and no pause between
    // cases can change the overlay.
    showReady(std::string("disableMinimization: true playbackStatus: ") + c.status);
    // PAUSED alone shows the play button; idle and undefined show pause, which is why those cases
    // tap kPauseKey and expect a warning in place of a call.
    EXPECT_EQ(has(kPlayKey), std::string(c.status) == "PAUSED");
    // The capture starts after the model is shown, so it holds only what the tap logs.
    toolkit::ScopedLogCapture log;
    tapKey(c.key);
    EXPECT_EQ(controller_->calls, c.calls);
    EXPECT_EQ(OverlayLines(log), c.log);
  }
}

TEST_F(PlayerOverlayTest, TheScreenReaderReadsEachButtonByItsLabel) {
  struct Case {
    const char* status;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      // The rate button also reads the rate its text shows.
      {"PLAYING", {"Go Back 10 Seconds", "Pause", "Go Forward 30 Seconds", "Change Playback Speed\n1x"}},
      {"PAUSED", {"Play"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    showReady(std::string("disableMinimization: true playbackStatus: ") + c.status);
    const toolkit::SemanticsNode tree = toolkit::BuildSemanticsTree(binding_.renderView());
    for (const std::string& label : c.labels) {
      const auto nodes = tree.findByLabel(label);
      // Exactly one node may carry the label: two would be read twice. The same node must also
      // take the tap, or a screen reader user could hear the button without being able to press
      // it.
      ASSERT_EQ(nodes.size(), 1u) << label << "\n" << tree.toString();
      EXPECT_TRUE(nodes[0]->hasTap()) << label;
    }
  }
}

TEST_F(PlayerOverlayTest, TheRateButtonStepsTheRateAndAnnouncesTheAnswer) {
  // The host records messages to the platform, so it has to exist before the tap that causes the
  // announcement.
  toolkit::testing::FakeNativeHost host;
  showReady("playbackRate: 1.0");
  EXPECT_EQ(find(ByText("1x")).size(), 1u);
  // The model stays at 1.0, so an announced 1.25 can only come from the controller's answer.
  controller_->nextRate = 1.25;
  tapKey(kPlaybackRateKey);
  EXPECT_EQ(controller_->calls, (std::vector<std::string>{"IncrementPlaybackRate"}));
  auto messages = host.messages(toolkit::SemanticsService::kChannel);
  ASSERT_EQ(messages.size(), 1u);
  auto decoded = toolkit::StandardMessageCodec::decode(messages[0]);
  EXPECT_EQ(decoded.find("data")->find("message")->as<std::string>(), "Playback speed is now 1.25x");

  showModel(kShownReady, "playbackRate: 0.75");
  settle();
  EXPECT_EQ(find(ByText("0.75x")).size(), 1u);
  // The earlier tap on the rate button is recorded too and would otherwise come first in the list.
  taps_.clear();
  tapKey(kPlaybackRateKey);
  // The logged rate is the 0.75 the model showed at the time of the tap, not the rate that the tap
  // leads to.
  EXPECT_EQ(taps_, (std::vector<std::string>{"tap 124170 rate 0.75"}));
}

TEST_F(PlayerOverlayTest, TheBarAndTimesFollowPositionAndDuration) {
  struct Case {
    const char* model;
    double value;
    std::string elapsed, total, label;
  };
  // Minutes are not split into hours: 3725 s is 62 × 60 + 5, so "62:05". A position past the end
  // fills the bar but keeps its own time, 1:30 of 1:00. A zero duration gives an empty bar and
  // dashes for both times, with no division by zero.
  const std::vector<Case> cases = {
      {"positionMs: 75000 durationMs: 3725000", 75.0 / 3725.0, "1:15", "62:05",
       "Progress bar, 1 minute 15 seconds of 62 minutes 5 seconds"},
      {"positionMs: 90000 durationMs: 60000", 1.0, "1:30", "1:00", ""},
      {"positionMs: 60000 durationMs: 60000", 1.0, "1:00", "1:00", ""},
      {"positionMs: 0 durationMs: 60000", 0.0, "0:00", "1:00", ""},
      {"positionMs: 5000 durationMs: 0", 0.0, "-:--", "-:--", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    showReady(std::string("disableMinimization: true ") + c.model);
    EXPECT_DOUBLE_EQ(slider().args().value, c.value);
    // When both times read the same, one search finds the two texts together, so the count has to
    // be two.
    if (c.elapsed == c.total) {
      EXPECT_EQ(find(ByText(c.elapsed)).size(), 2u);
    } else {
      EXPECT_EQ(find(ByText(c.elapsed)).size(), 1u);
      EXPECT_EQ(find(ByText(c.total)).size(), 1u);
    }
    if (!c.label.empty()) {
      const auto tree = toolkit::BuildSemanticsTree(binding_.renderView());
      EXPECT_EQ(tree.findByLabel(c.label).size(), 1u) << tree.toString();
    }
  }
}

TEST_F(PlayerOverlayTest, TheSliderSeeksToTheRoundedShareOfTheDuration) {
  // The odd duration makes the rounding visible: the middle of the bar is 5000.5 ms, which must be
  // sent as 5001.
  showReady("disableMinimization: true positionMs: 0 durationMs: 10001");
  tapAt(ByType<toolkit::Slider>());
  settle();
  dragAt(ByType<toolkit::Slider>(), {300, 0});
  settle();
  ASSERT_GE(controller_->calls.size(), 1u) << ::testing::PrintToString(controller_->calls);
  // The tap lands in the middle of the slider and comes before the drag, so its call is the first.
  // The calls of the drag are checked only for their kind.
  EXPECT_EQ(controller_->calls.front(), "SetPlaybackPosition 5001") << "round(0.5 × 10001)";
  for (const std::string& call : controller_->calls) EXPECT_EQ(call.rfind("SetPlaybackPosition ", 0), 0u) << call;
}

TEST_F(PlayerOverlayTest, AChangeAskedForDuringASlideIsDoneWhenTheSlideEnds) {
  // Hidden while sliding in: it slides out once in.
  showModel("playerOverlayStatus: EXPANDED");
  // 200 ms is partway through the slide; the pump draws a frame at that time so that the animation
  // value is current. The ASSERT after it guards the premise, because a finished slide would test
  // nothing here.
  advance(toolkit::Milliseconds(200));
  binding_.pump();
  ASSERT_GT(overlay().animationValue(), 0.0);
  showModel("playerOverlayStatus: HIDDEN");
  settle();
  EXPECT_EQ(overlay().overlayStatus(), kHidden);
  EXPECT_FALSE(has(kPlayerOverlayGestureDetectorKey));

  // Expanded while sliding out: it slides back in once out.
  showModel("playerOverlayStatus: EXPANDED");
  settle();
  ASSERT_EQ(overlay().overlayStatus(), kExpanded);
  showModel("playerOverlayStatus: HIDDEN");
  advance(toolkit::Milliseconds(200));
  binding_.pump();
  ASSERT_LT(overlay().animationValue(), 1.0);
  showModel("playerOverlayStatus: EXPANDED");
  settle();
  EXPECT_EQ(overlay().overlayStatus(), kExpanded);
  EXPECT_EQ(overlay().animationValue(), 0.0);

  // Hidden while minimizing: it slides out once minimized.
  showReady();
  // The timer fires at 5 s, the first pump starts the minimizing slide and the 100 ms bring it
  // partway. The HIDDEN model then arrives in the middle, and the overlay must end hidden, not
  // minimized.
  advance(toolkit::Seconds(5));
  binding_.pump();
  advance(toolkit::Milliseconds(100));
  binding_.pump();
  showModel("playerOverlayStatus: HIDDEN isPreloaded: true");
  settle();
  EXPECT_EQ(overlay().overlayStatus(), kHidden);
  EXPECT_FALSE(overlay().minimizationTimerRunning());
}

TEST_F(PlayerOverlayTest, ATapWhileSlidingOutStartsNoTimer) {
  showReady();
  // The `extra` text turns the otherwise unchanged ready model into a hidden one, so the overlay
  // is still preloaded and its buttons still work during the slide.
  showModel(kShownReady, "playerOverlayStatus: HIDDEN");
  advance(toolkit::Milliseconds(100));
  binding_.pump();
  // The status changes only when the slide ends, so a tap handler that looked at the status alone
  // would take the overlay for expanded and start the timer.
  ASSERT_EQ(overlay().overlayStatus(), kExpanded) << "still sliding out";
  tapKey(kRewindKey);
  EXPECT_FALSE(overlay().minimizationTimerRunning());
  // Longer than the limit, so a timer started by the tap would have fired and could have brought
  // the overlay back as minimized.
  advance(toolkit::Seconds(6));
  settle();
  EXPECT_EQ(overlay().overlayStatus(), kHidden);
  EXPECT_EQ(overlay().animationValue(), 1.0);
  EXPECT_FALSE(has(kPlayerOverlayGestureDetectorKey));
}

TEST_F(PlayerOverlayTest, RemovingTheOverlayStopsItsTimer) {
  showReady();
  ASSERT_TRUE(overlay().minimizationTimerRunning());
  // Replacing the whole tree disposes the overlay's state. A timer left running would fire within
  // the next 6 s for an overlay that is gone.
  show(toolkit::SizedBox::Shrink());
  advance(toolkit::Seconds(6));
  settle();
  EXPECT_EQ(isolate_.pendingTimerCount(), 0u);
}

TEST_F(PlayerOverlayTest, TheOverlayInBothThemes) {
  struct Case {
    const char* name;
    presenter::TLTheme theme;
    const char* model;
  };
  const std::vector<Case> cases = {
      {"player_overlay_light", presenter::TLTheme(presenter::lightThemeMode()), kShownReady},
      {"player_overlay_dark", presenter::TLTheme(presenter::darkThemeMode()), kShownReady},
      {"player_overlay_loading_light", presenter::TLTheme(presenter::lightThemeMode()),
       "playerOverlayStatus: EXPANDED playbackStatus: PAUSED durationMs: 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty tree between cases drops the overlay's state, so each image starts from a new
    // overlay and not from the one before it with another theme.
    show(toolkit::SizedBox::Shrink());
    showModel(c.model, "", c.theme);
    settle();
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), c.name, 2));
  }
}

}  // namespace
}  // namespace dockui::browser::read_aloud
