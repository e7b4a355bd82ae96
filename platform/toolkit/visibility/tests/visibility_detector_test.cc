/*
 * Checks visibility reports from measurement to callback on a virtual clock. A pumped frame makes
 * the detectors measure themselves and schedule a report with the isolate's controller; the
 * callback runs only once the update interval passes or notifyNow() is called. Tests therefore
 * change the tree or the scroll offset, pump, deliver, and then compare what the fixture collected
 * in `reports`. The two large tests run in a child process with a deadline.
 */
#include "platform/toolkit/visibility/visibility_detector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/toolkit/scrolling/scroll_view.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/layout.h"
#include "platform/toolkit/widgets/painting.h"
#include "testing/systest/child.h"

namespace toolkit {
namespace {

class VisibilityDetectorTest : public testing::WidgetTest {
 protected:
  // The controller is attached to the current isolate, and each test's fixture makes its own
  // isolate, so pending and delivered reports do not carry over between tests.
  VisibilityDetectorController& controller() { return VisibilityDetectorController::instance(); }

  // A detector keyed `name` around a box of `width` × `height`, recording
  // every report it gets.
  ComponentRef Detected(const std::string& name, double width, double height) {
    return Make<VisibilityDetector>(
        MakeValueKey(name), [this](const VisibilityInfo& info) { reports.push_back(info); },
        Make<SizedBox>(width, height));
  }
  // A 400 × 300 window of 100-high rows; row 0 is the detected one.
  ComponentRef ListOfRows(std::shared_ptr<ScrollController> scroll, ComponentRef first) {
    std::vector<ComponentRef> rows{std::move(first)};
    // Ten rows make 1000 pixels of content in a 300 pixel window, which leaves room for every
    // offset the tests jump to.
    for (int i = 1; i < 10; ++i) rows.push_back(Make<SizedBox>(std::nullopt, 100.0));
    return Make<Directionality>(TextDirection::kLtr, ListView::Children(rows, {.controller = scroll}));
  }
  void pumpPastInterval() { binding_.pump(Milliseconds(600)); }

  std::vector<VisibilityInfo> reports;
};

TEST_F(VisibilityDetectorTest, AChildScrolledHalfOutReportsHalfItsBoundsAfterTheInterval) {
  auto scroll = std::make_shared<ScrollController>();
  show(ListOfRows(scroll, Detected("row", 400, 100)));
  pumpPastInterval();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].size, Size(400, 100));
  EXPECT_EQ(reports[0].visibleBounds, Rect::FromLTWH(0, 0, 400, 100));
  EXPECT_DOUBLE_EQ(reports[0].visibleFraction(), 1.0);

  scroll->jumpTo(50);
  // This frame measures the row and starts the timer, but does not let the interval run out, so
  // the count below must stay at one.
  binding_.pump();
  EXPECT_EQ(reports.size(), 1u) << "reported before the update interval passed";
  pumpPastInterval();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_DOUBLE_EQ(reports[1].visibleFraction(), 0.5);
  // Visible bounds are in the detector's own coordinates: with 50 pixels scrolled off the top, the
  // visible part starts at y = 50 rather than at the window's 0.
  EXPECT_EQ(reports[1].visibleBounds, Rect::FromLTWH(0, 50, 400, 50));
  EXPECT_TRUE(KeysEqual(reports[1].key, MakeValueKey("row")));

  // Scrolled fully out, then back: hidden, then visible again.
  scroll->jumpTo(150);
  // The row ends at 100, so an offset of 150 puts it wholly above the window. A row that stays
  // attached measures an empty rectangle, and one that is detached schedules a hidden report;
  // either way one report arrives.
  binding_.pump();
  pumpPastInterval();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[2].visibleFraction(), 0.0);
  EXPECT_TRUE(reports[2].visibleBounds.isEmpty());
  scroll->jumpTo(0);
  binding_.pump();
  pumpPastInterval();
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_DOUBLE_EQ(reports[3].visibleFraction(), 1.0);
}

TEST_F(VisibilityDetectorTest, ChangesWithinOneIntervalGiveOneReportOfTheLatestAndAReturnGivesNone) {
  auto scroll = std::make_shared<ScrollController>();
  show(ListOfRows(scroll, Detected("row", 400, 100)));
  pumpPastInterval();
  ASSERT_EQ(reports.size(), 1u);

  scroll->jumpTo(20);
  binding_.pump(Milliseconds(100));
  // This replaces the pending report of offset 20 under the same key, and the timer already
  // running is not restarted. Only 25 of the 100 pixels remain visible, hence 0.25.
  scroll->jumpTo(75);
  binding_.pump(Milliseconds(100));
  pumpPastInterval();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_DOUBLE_EQ(reports[1].visibleFraction(), 0.25);

  // Away and back inside one interval: the same measure as last reported.
  scroll->jumpTo(10);
  binding_.pump();
  scroll->jumpTo(75);
  binding_.pump();
  // A report is pending here, but deliver() compares it with the last one delivered for the key,
  // finds the same measure and skips the callback.
  pumpPastInterval();
  EXPECT_EQ(reports.size(), 2u);
}

// Each case wraps a 100 × 100 detector in another ancestor and states which part of it stays
// visible, in the detector's own coordinates.
TEST_F(VisibilityDetectorTest, AncestorClipsOffstageAndTheWindowCutTheVisibleBounds) {
  struct Case {
    const char* name;
    std::function<ComponentRef(ComponentRef)> around;
    Rect visible;
  };
  std::vector<Case> cases = {
      {"half past the window's right edge",
       [](ComponentRef c) {
         // The stack does not clip, so only the window cuts: the box spans x from 350 to 450 and
         // the window ends at 400, leaving 50.
         return Stack::Make({.clipBehavior = Clip::kNone,
                             .children = {Positioned::Make({.left = 350, .top = 0, .child = c})}});
       },
       Rect::FromLTWH(0, 0, 50, 100)},
      {"inside a clip of 60 × 40",
       [](ComponentRef c) {
         // The inner stack lets its child overflow, which leaves the ClipRect as what cuts the box
         // to 60 × 40.
         return Make<SizedBox>(60.0, 40.0,
                               Make<ClipRect>(Stack::Make({.clipBehavior = Clip::kNone,
                                                           .children = {Positioned::Make({.left = 0, .top = 0, .child = c})}})));
       },
       Rect::FromLTWH(0, 0, 60, 40)},
      {"in a stack that clips its overflow",
       [](ComponentRef c) {
         // The stack keeps its default clip here. The child starts 10 pixels left of it, so x from
         // 10 to 90 and the top 30 pixels of the child remain.
         return Make<SizedBox>(80.0, 30.0,
                               Stack::Make({.children = {Positioned::Make({.left = -10, .top = 0, .child = c})}}));
       },
       Rect::FromLTWH(10, 0, 80, 30)},
      {"inside a path clip, cut at the path's bounds",
       [](ComponentRef c) {
         return Make<ClipPath>(
             [](Size) {
               Path oval;
               // The expected rectangle is the oval's bounding box, because measuring works with
               // rectangles and not with the path's outline.
               oval.addOval(Rect::FromLTWH(10, 20, 50, 30));
               return oval;
             },
             c);
       },
       Rect::FromLTWH(10, 20, 50, 30)},
      {"a path clip that does not clip", [](ComponentRef c) {
         return Make<ClipPath>(
             [](Size) {
               Path oval;
               oval.addOval(Rect::FromLTWH(10, 20, 50, 30));
               return oval;
             },
             c, Clip::kNone);
       },
       Rect::FromLTWH(0, 0, 100, 100)},
      {"a shader mask does not clip", [](ComponentRef c) {
         return Make<ShaderMask>([](const Rect&) { return Shader{}; }, c);
       },
       Rect::FromLTWH(0, 0, 100, 100)},
      {"unscaled in a fitted box that clips its overflow",
       [](ComponentRef c) {
         // BoxFit::kNone keeps the child at 100 × 100, so the 40 × 60 box cuts it without scaling.
         return Make<SizedBox>(40.0, 60.0, Make<FittedBox>(c, BoxFit::kNone, Alignment::TopLeft(), Clip::kHardEdge));
       },
       Rect::FromLTWH(0, 0, 40, 60)},
      {"moved by a transform", [](ComponentRef c) {
         // Moving the child by (-30, -60) pushes that much past the window's top left corner; 70 ×
         // 40 remain, starting at (30, 60).
         return Transform::Translate({-30, -60}, c);
       },
       Rect::FromLTWH(30, 60, 70, 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reports.clear();
    // The Align keeps the detector at its own size in the window's corner, so the expected
    // rectangles can be read against the window's origin.
    show(Make<Align>(Alignment::TopLeft(), c.around(Detected(c.name, 100, 100))));
    controller().notifyNow();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().visibleBounds, c.visible);
    // Replacing the tree detaches the detector, which schedules a hidden report if it was visible.
    // forget() has to come afterwards to drop that report too, so that the next case starts with
    // nothing pending.
    show(Make<SizedBox>(1.0, 1.0));
    controller().forget(MakeValueKey(c.name));
  }

  // Going offstage hides a child that was on screen.
  reports.clear();
  show(Make<Align>(Alignment::TopLeft(), Make<Offstage>(false, Detected("offstage", 100, 100))));
  // Delivering between the two shows matters: without it the visible and the hidden measurement
  // would share one pending entry and only the last would arrive.
  controller().notifyNow();
  show(Make<Align>(Alignment::TopLeft(), Make<Offstage>(true, Detected("offstage", 100, 100))));
  controller().notifyNow();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_DOUBLE_EQ(reports[0].visibleFraction(), 1.0);
  EXPECT_EQ(reports[1].visibleFraction(), 0.0);
}

TEST_F(VisibilityDetectorTest, ARemovedDetectorReportsHiddenUnlessItsKeyIsForgotten) {
  show(Make<Align>(Alignment::TopLeft(), Detected("gone", 100, 100)));
  pumpPastInterval();
  ASSERT_EQ(reports.size(), 1u);

  show(Make<SizedBox>(10.0, 10.0));
  // The report was scheduled by the detach itself, from the last measured size and an empty
  // rectangle, which is why the size below is still 100 × 100.
  EXPECT_TRUE(controller().hasPendingReports());
  pumpPastInterval();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].size, Size(100, 100));
  EXPECT_EQ(reports[1].visibleFraction(), 0.0);

  show(Make<Align>(Alignment::TopLeft(), Detected("forgotten", 100, 100)));
  pumpPastInterval();
  ASSERT_EQ(reports.size(), 3u);
  show(Make<SizedBox>(10.0, 10.0));
  // Called after the removal, so that it finds the hidden report already pending. With no other
  // key pending it also cancels the timer.
  controller().forget(MakeValueKey("forgotten"));
  EXPECT_FALSE(controller().hasPendingReports());
  pumpPastInterval();
  EXPECT_EQ(reports.size(), 3u);
}

// 200,000 keys report within one interval, each twice, and every other one
// is forgotten before the reports go: each arrives once, with its latest
// measurement, in the order of the keys' first reports, at once. Each report
// and each forgotten key looked for its key among all pending reports
// (minutes). The child's deadline only catches a delivery that never ends in
// time.
TEST_F(VisibilityDetectorTest, TensOfThousandsOfKeysReportAndAreForgottenAtOnce) {
  constexpr int kKeys = 200000;
  // Each nonzero return value stands for a different failed check, so the child's result tells
  // which one it was.
  const systest::ChildResult child = systest::RunInChild(
      [&] {
        std::vector<int> delivered;
        // The width carries the key's number, which lets the order be checked later. The result is
        // 1 for a report whose visible width is not 2, meaning it still holds the first pass's
        // measurement.
        auto record = [&delivered](const VisibilityInfo& info) {
          delivered.push_back(int(info.size.width));
          return info.visibleBounds.width() == 2 ? 0 : 1;
        };
        int wrong = 0;
        VisibilityChangedCallback callback = [&](const VisibilityInfo& info) { wrong += record(info); };
        for (int pass = 1; pass <= 2; ++pass) {
          for (int i = 0; i < kKeys; ++i) {
            controller().scheduleReport({MakeValueKey(i), {double(i), 1}, Rect::FromLTWH(0, 0, pass, 1)}, callback);
          }
        }
        // Forgets the odd keys, leaving 100,000 even ones. Their slots in the pending list are
        // only marked, so the order of the others is kept.
        for (int i = 1; i < kKeys; i += 2) controller().forget(MakeValueKey(i));
        if (!controller().hasPendingReports()) return 3;
        controller().notifyNow();
        if (wrong != 0 || delivered.size() != size_t(kKeys / 2)) return 4;
        for (size_t i = 0; i < delivered.size(); ++i) {
          // Entry i must be key 2i: the second pass overwrote each report in place and did not
          // move it to the end.
          if (delivered[i] != int(2 * i)) return 5;
        }
        // These keys were delivered with a nonempty rectangle, so the controller still remembers
        // them; forgetting them exercises that table with nothing pending.
        for (int i = 0; i < kKeys; i += 2) controller().forget(MakeValueKey(i));
        return controller().hasPendingReports() ? 6 : 0;
      },
      {.deadline = std::chrono::seconds(30)});
  EXPECT_TRUE(child.ok()) << child.Describe();
}

// 1,600 clips nested in one another, each in a detector, are measured after
// a frame at once, and each reports itself wholly visible: each detector
// walked up to the root, and asked every clip on the way for its own
// transform, walking up again (minutes a frame). The child's deadline only
// catches a frame that never ends in time.
TEST_F(VisibilityDetectorTest, DetectorsOfClipsNestedThousandsDeepAreMeasuredAtOnce) {
  constexpr int kDepth = 1600;
  ComponentRef nest = Make<SizedBox>(4.0, 4.0);
  for (int i = 0; i < kDepth; ++i) {
    // Key 0 ends up innermost. Every clip has the same 4 × 4 size as its content, so none of them
    // cuts anything and each fraction must be exactly 1.
    nest = Make<VisibilityDetector>(
        MakeValueKey(i), [this](const VisibilityInfo& info) { reports.push_back(info); }, Make<ClipRect>(nest));
  }
  const systest::ChildResult child = systest::RunInChild(
      [&] {
        show(Make<Align>(Alignment::TopLeft(), nest));
        pumpPastInterval();
        if (reports.size() != size_t(kDepth)) return 3;
        for (const VisibilityInfo& info : reports) {
          if (info.visibleFraction() != 1.0 || info.size != Size(4, 4)) return 4;
        }
        return 0;
      },
      {.deadline = std::chrono::seconds(30)});
  EXPECT_TRUE(child.ok()) << child.Describe();
}

TEST_F(VisibilityDetectorTest, AnInjectedReportReachesTheCallbackOfItsKey) {
  show(Detected("row", 100, 100));
  controller().notifyNow();
  ASSERT_EQ(reports.size(), 1u);

  // The injected report uses the callback the attached detector registered under an equal key. Its
  // 100 × 10 visible part of 100 × 100 gives the 0.1 below.
  controller().injectReport({MakeValueKey("row"), {100, 100}, Rect::FromLTWH(0, 0, 100, 10)});
  // No detector is attached under this key, so the report is dropped at once instead of waiting
  // for one.
  controller().injectReport({MakeValueKey("no such key"), {100, 100}, Rect{}});
  controller().notifyNow();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_DOUBLE_EQ(reports[1].visibleFraction(), 0.1);
  EXPECT_FALSE(controller().hasPendingReports());
}

TEST_F(VisibilityDetectorTest, TheUpdateIntervalIsSettable) {
  controller().setUpdateInterval(Duration::zero());
  show(Make<Align>(Alignment::TopLeft(), Detected("now", 40, 40)));
  // Even a zero interval goes through a timer, so the isolate has to run before the callback is
  // called.
  isolate_.runUntilIdle();
  ASSERT_EQ(reports.size(), 1u) << "a zero interval reports right after the frame";

  // The interval is read when a timer starts, so it is set before the frame that schedules the
  // next report.
  controller().setUpdateInterval(Milliseconds(2000));
  // The new height changes the measure; an equal one would give no second report.
  show(Make<Align>(Alignment::TopLeft(), Detected("now", 40, 20)));
  binding_.pump(Milliseconds(1500));
  EXPECT_EQ(reports.size(), 1u);
  // 1500 and 600 ms together pass the 2000 ms interval, while the first pump alone did not.
  binding_.pump(Milliseconds(600));
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].size, Size(40, 20));
  // Negative intervals are clamped to zero.
  controller().setUpdateInterval(Milliseconds(-5));
  EXPECT_EQ(controller().updateInterval(), Duration::zero());
}

TEST_F(VisibilityDetectorTest, AMoveOfARetainedLayerIsSeenWithoutARepaint) {
  // The row is a repaint boundary: scrolling moves its layer and does not
  // paint the detector inside it again.
  auto scroll = std::make_shared<ScrollController>();
  show(ListOfRows(scroll, Make<RepaintBoundary>(Detected("row", 400, 100))));
  controller().notifyNow();
  ASSERT_EQ(reports.size(), 1u);
  scroll->jumpTo(90);
  // The frame is needed before notifyNow(), which only delivers what has been scheduled. The
  // detector measures after every frame while attached, painted or not, and finds 10 of its 100
  // pixels left.
  binding_.pump();
  controller().notifyNow();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_DOUBLE_EQ(reports[1].visibleFraction(), 0.1);
}

}  // namespace
}  // namespace toolkit
