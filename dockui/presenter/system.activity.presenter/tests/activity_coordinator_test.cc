/*
 * Drives an ActivityCoordinator through layouts, drags and swipes on a fake clock and checks what
 * is positioned, where each surface stands, what the scrim does and what gets logged or reported.
 * The fixture plays the host: it sends layouts through update(), pumps frames, and collects
 * dismissal reports in dismissed_ and gesture events in events_. update() returns a future that
 * completes when the layout has come to rest, so a test either settles it at once or pumps part of
 * the way to look at the states between. Surfaces are named by strings, and positions, clips and
 * opacities are read back through the coordinator of each name. Table tests call SetUp() again for
 * each row, so a row starts with a new coordinator and empty recordings.
 */
#include "dockui/presenter/system.activity.presenter/activity_coordinator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "dockui/presenter/system.activity.presenter/tests/presenter_test_support.h"

namespace dockui::presenter {
namespace {

using activity_proto::BackGestureOptions;
using presenter_proto::Surface;
using testing::Handle;
using testing::MakeSurface;
using toolkit::Milliseconds;
using toolkit::Offset;
using toolkit::Size;

// Compares whole lines, not parts of them, so an expected log line needs its level, tag and full
// text.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Scenarios on the tester's 400 × 300 window: split screen puts the interrupt
// at x = 100 with clip 200 and the interrupted surfaces at x = -200.
class ActivityCoordinatorTest : public toolkit::testing::WidgetTest {
 public:
  // Also a fresh start for each row of a table.
  void SetUp() override {
    // The old tree and coordinator go first and one frame runs before the lists are cleared, so
    // anything a previous table row still records in that frame does not end up in the new row's
    // expectations.
    show(toolkit::SizedBox::Shrink());
    coordinator_.reset();
    pumpFor(16);
    scrim_ = std::make_shared<SurfaceScrimOpacityModel>();
    dismissed_.clear();
    events_.clear();
    // The scrim model is shared: the coordinator writes to it and scrim() reads the same object.
    // The factory captures the fixture, so surface models made later in a test still read its
    // screen_.
    coordinator_ = ActivityCoordinator::Make({
        .surfaceModelsFactory = [this] { return SurfaceModels::Make(screen_); },
        .viewFactory = [](const ViewHandle&) { return toolkit::SizedBox::Shrink(); },
        .surfaceScrimOpacityModel = scrim_,
        .screenSizeSetter = nullptr,
        .surfaceWidgetBuilder = nullptr,
    });
    // Records the type descriptor of the reported handle, which for handles made by Handle()
    // equals the name the tests compare with.
    coordinator_->setOnGestureDismissed([this](const ViewHandle& handle) {
      dismissed_.push_back(handle.GetExtension(orrindale::ferrane::client::core::impl::SkeinViewHandle::skeinViewHandle)
                               .typedescriptor());
    });
    coordinator_->setOnTapHeaderExitButton([] {});
    // Keeps the event type and the x position cut to a whole number, so an update at x = 35 is
    // stored as "UPDATE 35".
    coordinator_->setBackGestureEventCallback([this](const BackGestureEvent& event) {
      events_.push_back(BackGestureEvent::Type_Name(event.type()) + " " + std::to_string(int(event.position().x())));
    });
  }
  // The callbacks write to dismissed_ and events_, which are declared after coordinator_ and
  // therefore destroyed before it. Dropping the coordinator here ends it while both lists still
  // exist.
  void TearDown() override { coordinator_.reset(); }

  // A default Surface stands for "no interrupt"; the coordinator logs it as "interrupt: none".
  toolkit::Future<void> update(const std::vector<Surface>& stacked, const Surface& interrupt = Surface()) {
    return coordinator_->updateSurfaces(stacked, interrupt);
  }
  // Runs frames until `done` completes (at most `maxMs`).
  void settle(const toolkit::Future<void>& done, int maxMs = 5000) {
    // Completion is checked before each frame, so a future that is already done costs only the
    // extra frame below. The default limit gives up after 313 frames of 16 ms, about 5 s.
    for (int ms = 0; ms < maxMs && !done.isCompleted(); ms += 16) pumpFor(16);
    pumpFor(16);  // the post-frame disposals
    // A fatal assertion inside a helper returns from the helper only; the calling test carries on
    // with its next line.
    ASSERT_TRUE(done.isCompleted());
  }
  void pumpFor(int ms) { binding_.pump(Milliseconds(ms)); }
  // Gives null once the surface has been disposed. A test that looks at a surface after its
  // removal must take this pointer beforehand and hold on to it.
  std::shared_ptr<SurfaceCoordinator> of(const std::string& name) { return coordinator_->coordinatorFor(Handle(name)); }
  // This reader and the three after it dereference the lookup without a check, so the name must
  // still have a coordinator when they are called.
  double x(const std::string& name) { return of(name)->surfacePosition()->xPosition()->value(); }
  double clip(const std::string& name) { return of(name)->surfacePosition()->clipAmount()->value(); }
  double opacity(const std::string& name) { return of(name)->surfaceOpacity()->opacity()->value(); }
  bool obscured(const std::string& name) { return of(name)->isObscured()->value(); }
  // Lists names from the bottom surface to the top one, the same order in which update() takes the
  // stack.
  std::vector<std::string> positioned() {
    std::vector<std::string> names;
    for (const auto& c : coordinator_->positioned()->get()) names.push_back(c->name());
    return names;
  }
  bool filling() { return coordinator_->activitiesFillingScreen()->value(); }
  double scrim() { return scrim_->opacity()->value(); }
  // Shows `names` at rest.
  void showStack(const std::vector<std::string>& names) {
    // Returns only after the layout has settled, so a test that follows with another update()
    // starts from surfaces that no longer move.
    std::vector<Surface> stacked;
    for (const auto& name : names) stacked.push_back(MakeSurface(name));
    settle(update(stacked));
  }
  // Shows stacked `names` with `interrupt` in split screen, at rest.
  void showSplit(const std::vector<std::string>& names, const std::string& interrupt) {
    // Two layouts are needed: the stack comes to rest first, and the interrupt then arrives over
    // surfaces that already stand at x = 0.
    showStack(names);
    std::vector<Surface> stacked;
    for (const auto& name : names) stacked.push_back(MakeSurface(name));
    settle(update(stacked, MakeSurface(interrupt)));
  }
  // What the edge strip of a surface container does for a drag of `steps`.
  void edgeSwipe(const std::string& name, const std::vector<double>& steps) {
    // The coordinator is looked up once and held for the whole drag, so the steps after it work on
    // the same surface whatever the gesture callbacks do to the stack.
    auto surface = of(name);
    coordinator_->onGestureStarted(Offset(5, 100));
    for (double dx : steps) {
      // With the animation off the surface must stay where it is, but the coordinator still hears
      // about each step and can report the gesture.
      if (surface->backGestureOptions().enableanimation()) {
        surface->updatePositionByDelta(dx);
        surface->surfaceOpacity()->updateOpacityFromPosition();
      }
      coordinator_->onGestureSwipeUpdated(Offset(dx, 0));
    }
    if (surface->backGestureOptions().enableanimation()) {
      // The slide is detached, not awaited: it goes on in the frames the caller pumps later. The
      // gesture end below therefore reaches the coordinator while the surface is still on its way
      // out.
      surface->surfacePosition()->animateSwipeDismiss().detach();
      surface->surfaceOpacity()->startOpacitySwipeDismiss();
    }
    coordinator_->onGestureSwipeEnded(Handle(name));
  }
  // What the split-screen detector does for a drag of `steps`.
  void splitDrag(const std::vector<double>& steps) {
    for (double dx : steps) coordinator_->onGestureSwipeUpdated(Offset(dx, 0));
    coordinator_->onGestureSwipeEnded(*coordinator_->currentInterrupt());
  }

  // The expected numbers derive from this size: a surface off the right edge is at x = 400, and 5
  // % of the height is 15.
  Observable<Size> screen_ = std::make_shared<toolkit::ValueNotifier<Size>>(Size(400, 300));
  std::shared_ptr<SurfaceScrimOpacityModel> scrim_ = std::make_shared<SurfaceScrimOpacityModel>();
  std::shared_ptr<ActivityCoordinator> coordinator_;
  // Names in the order of their reports, with repeats kept, so a surface reported twice shows up
  // twice.
  std::vector<std::string> dismissed_;
  std::vector<std::string> events_;
};

TEST_F(ActivityCoordinatorTest, ANewTopSurfaceSlidesInWithTheScrimAndObscuresTheOneBelow) {
  showStack({"A"});
  EXPECT_EQ(x("A"), 0);
  EXPECT_TRUE(filling());

  toolkit::ScopedLogCapture capture;
  // The future is kept instead of settled, so the checks below can look at the entry halfway. The
  // call itself already positions B, at the right edge and fully transparent, before any frame has
  // run.
  toolkit::Future<void> done = update({MakeSurface("A"), MakeSurface("B")});
  EXPECT_EQ(positioned(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(x("B"), 400);
  EXPECT_EQ(opacity("B"), 0.0);
  pumpFor(16);  // the frame of creation
  EXPECT_EQ(x("B"), 400);
  pumpFor(100);
  EXPECT_LT(x("B"), 400);
  EXPECT_GT(scrim(), 0.0);
  // While B is still sliding, part of A shows beside it; A may count as obscured only once B
  // covers the screen.
  EXPECT_FALSE(obscured("A"));
  // The clock is now 216 ms past the update: longer than the 150 ms fade, which must be complete,
  // and shorter than the 300 ms slide, which must not be.
  pumpFor(100);
  EXPECT_EQ(opacity("B"), 1.0);  // the fade takes 150 ms
  EXPECT_GT(x("B"), 0);          // the slide 300 ms
  settle(done);
  EXPECT_EQ(x("B"), 0);
  EXPECT_TRUE(obscured("A"));
  EXPECT_FALSE(obscured("B"));
  EXPECT_TRUE(filling());
  EXPECT_EQ(scrim(), 0.0);  // hidden once the top surface fills the screen
  const auto lines = capture.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(),
            "INFO activity_coordinator updateSurfaces called with stacked surfaces: [A, B] interrupt: none and "
            "currentInterrupt: none");
  EXPECT_TRUE(Contains(lines,
                       "INFO activity_coordinator Created coordinator for B; splitscreen: false, backGestureOptions: , "
                       "powerswipeOptions: , add behavior: ADD_ANIMATION_UNSPECIFIED, remove behavior: "
                       "REMOVE_ANIMATION_UNSPECIFIED, container color: 0."));
  EXPECT_EQ(lines.back(), "INFO activity_coordinator Surfaces updated. positioned: [A, B]; has interrupt: false");
}

TEST_F(ActivityCoordinatorTest, ALeavingTopSurfaceSlidesOutAndIsDisposedAfterTheFrame) {
  showStack({"A", "B"});
  // Held because the lookup by name gives null after the disposal, while the last checks still
  // need the object.
  auto b = of("B");
  toolkit::Future<void> done = update({MakeSurface("A")});
  EXPECT_EQ(positioned(), (std::vector<std::string>{"A", "B"}));
  pumpFor(600);
  EXPECT_EQ(b->surfaceOpacity()->opacity()->value(), 0.0);
  EXPECT_LT(b->surfacePosition()->xPosition()->value(), 400);
  EXPECT_EQ(positioned(), (std::vector<std::string>{"A", "B"}));
  // A shows again as soon as B moves; B's exit goes on, out 1000 ms after
  // its first frame.
  pumpFor(384);
  // 600 + 384 = 984 ms have passed since the update, just short of the 1000 ms exit. The next 32
  // ms bring the clock to 1016 and must complete it.
  EXPECT_FALSE(done.isCompleted());
  EXPECT_EQ(positioned(), (std::vector<std::string>{"A", "B"}));
  pumpFor(32);
  EXPECT_TRUE(done.isCompleted());
  EXPECT_EQ(positioned(), (std::vector<std::string>{"A"}));
  // B has already left the positioned list, but its coordinator is disposed after a frame, so the
  // lookup is checked only once one more has run.
  pumpFor(16);
  EXPECT_EQ(of("B"), nullptr);
  EXPECT_TRUE(b->isDisposed());
  EXPECT_FALSE(obscured("A"));
  EXPECT_TRUE(filling());
  // A removal the host asked for itself must not be reported back to it as a dismissal.
  EXPECT_TRUE(dismissed_.empty());
}

TEST_F(ActivityCoordinatorTest, ALeavingSurfaceThatBecomesHiddenIsDisposedAtOnce) {
  showStack({"A", "B"});
  auto b = of("B");
  toolkit::Future<void> leaving = update({MakeSurface("A")});
  pumpFor(300);
  ASSERT_EQ(positioned(), (std::vector<std::string>{"A", "B"}));
  ASSERT_GT(x("B"), 0);
  // C comes in above both while B is still on its way out (1000 ms); B goes
  // to the bottom and is hidden as soon as C fills the screen.
  toolkit::ScopedLogCapture capture;
  toolkit::Future<void> entering = update({MakeSurface("A"), MakeSurface("C")});
  EXPECT_EQ(positioned(), (std::vector<std::string>{"B", "A", "C"}));
  // C needs about 300 ms to slide in, so it fills the screen some 600 ms after B began to leave,
  // well before B's exit could end by itself.
  settle(entering);
  EXPECT_EQ(positioned(), (std::vector<std::string>{"A", "C"}));
  EXPECT_TRUE(b->isDisposed());
  EXPECT_LT(b->surfacePosition()->xPosition()->value(), 400);  // gone before its exit ended
  EXPECT_TRUE(Contains(capture.lines(), "INFO activity_coordinator Calling removeSurface on B"));
  // The earlier layout was waiting for B's exit. It still has to complete although B was disposed
  // by the later layout, or its caller would wait forever.
  settle(leaving);
  EXPECT_TRUE(dismissed_.empty());
}

// Layouts that come faster than an exit (1000 ms) let it go on: each one
// finds the removal under way and waits for it.
TEST_F(ActivityCoordinatorTest, ALeavingSurfaceKeepsItsExitWhileLayoutsComeFasterThanIt) {
  showStack({"A", "B"});
  auto b = of("B");
  std::vector<toolkit::Future<void>> layouts;
  // Five layouts 240 ms apart take 1200 ms, longer than one exit counted from the first layout. If
  // each layout restarted the exit, B would be only 240 ms into it at the end and the disposal
  // check would fail.
  for (int i = 0; i < 5; ++i) {
    layouts.push_back(update({MakeSurface("A")}));
    pumpFor(240);
  }
  EXPECT_TRUE(b->isDisposed());
  EXPECT_EQ(positioned(), std::vector<std::string>{"A"});
  for (const auto& layout : layouts) EXPECT_TRUE(layout.isCompleted());
  EXPECT_TRUE(dismissed_.empty());
}

// Cards that come and go faster than they can slide in, as a dialog that a
// host starts and cancels in quick turns: none fills the screen, so none
// hides the ones leaving below it, and each leaves by its own exit.
TEST_F(ActivityCoordinatorTest, CardsThatComeAndGoFasterThanTheirExitsStayFew) {
  constexpr int kCycleMs = 200;  // a card shown, then the empty layout, 100 ms each
  constexpr int kExitMs = 1000;
  size_t most = 0;
  for (int i = 0; i < 40; ++i) {
    auto shown = update({MakeSurface("card " + std::to_string(i))});
    pumpFor(kCycleMs / 2);
    auto gone = update({});
    pumpFor(kCycleMs / 2);
    // Measured at the end of each cycle, when the newest card has just begun to leave. Counting
    // coordinators, not positioned surfaces, also catches cards that are off the stack but not yet
    // disposed.
    most = std::max(most, coordinator_->coordinators().size());
  }
  // The cards of one exit's length, the one still entering and the one that
  // left at the frame's end.
  EXPECT_LE(most, size_t{kExitMs / kCycleMs + 2});
  // The last card began to leave at most 100 ms ago, so one exit length and a small margin must
  // clear everything.
  pumpFor(kExitMs + 100);
  EXPECT_TRUE(coordinator_->coordinators().empty());
  EXPECT_TRUE(positioned().empty());
}

TEST_F(ActivityCoordinatorTest, RemovalScenarios) {
  struct Case {
    std::string name;
    std::vector<std::string> before;
    std::vector<std::string> translucent;
    std::vector<std::string> after;
    // Compared right after the call to update(), before any frame, so it shows what the
    // coordinator does before its first wait.
    std::vector<std::string> positionedAtStart;
    std::vector<std::string> positionedAtEnd;
    // The surface that leaves without moving, if any.
    std::string disposedInPlace;
  };
  // In the first row A stays under the entering B and goes without a slide. Under the translucent
  // T, A is still positioned right after the update, whereas under the opaque B of the last row it
  // is gone by then.
  const Case cases[] = {
      {"replaced", {"A"}, {}, {"B"}, {"A", "B"}, {"B"}, "A"},
      {"below a translucent top", {"A", "T"}, {"T"}, {"T"}, {"A", "T"}, {"T"}, ""},
      // A, obscured, goes before the update's first wait.
      {"all", {"A", "B"}, {}, {}, {"B"}, {}, "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    auto message = [&](const std::string& name) {
      Surface surface = MakeSurface(name);
      surface.set_istranslucent(std::find(c.translucent.begin(), c.translucent.end(), name) != c.translucent.end());
      return surface;
    };
    std::vector<Surface> before, after;
    for (const auto& name : c.before) before.push_back(message(name));
    for (const auto& name : c.after) after.push_back(message(name));
    settle(update(before));
    // Taken before the update, because in the last row A is already off the positioned list when
    // the call returns.
    std::shared_ptr<SurfaceCoordinator> inPlace = c.disposedInPlace.empty() ? nullptr : of(c.disposedInPlace);
    toolkit::Future<void> done = update(after);
    EXPECT_EQ(positioned(), c.positionedAtStart);
    settle(done);
    EXPECT_EQ(positioned(), c.positionedAtEnd);
    if (inPlace) {
      // An exit slide would have left x at some value above 0, so 0 after the disposal shows that
      // the surface never moved.
      EXPECT_EQ(inPlace->surfacePosition()->xPosition()->value(), 0);
      EXPECT_TRUE(inPlace->isDisposed());
    }
    EXPECT_TRUE(dismissed_.empty());
    EXPECT_EQ(coordinator_->presenterViewPositionModel()->offset()->value().dy, 0);
  }
}

TEST_F(ActivityCoordinatorTest, ASwipedOffSurfaceIsReportedOnceAndComesBackOrIsRemovedByTheNextLayout) {
  for (bool kept : {true, false}) {
    SCOPED_TRACE(kept ? "kept" : "dropped");
    SetUp();
    showStack({"A", "B"});
    events_.clear();
    edgeSwipe("B", {30, 40, 50});
    // The drag starts at x = 5 and each step adds to it: 5 + 30 = 35, 35 + 40 = 75, 75 + 50 = 125.
    // The end event repeats the last position.
    EXPECT_EQ(events_, (std::vector<std::string>{"START 5", "UPDATE 35", "UPDATE 75", "UPDATE 125", "END 125"}));
    pumpFor(1000);
    EXPECT_EQ(dismissed_, std::vector<std::string>{"B"});
    EXPECT_TRUE(coordinator_->isGestureDismissed(Handle("B")));
    // The swipe alone does not take B off the stack. It stays positioned, marked as dismissed by
    // gesture, until the host's next layout decides about it.
    EXPECT_EQ(positioned(), (std::vector<std::string>{"A", "B"}));

    std::vector<Surface> next = {MakeSurface("A")};
    if (kept) next.push_back(MakeSurface("B"));
    toolkit::Future<void> done = update(next);
    if (kept) {
      EXPECT_EQ(x("B"), 0);  // back at once, fading in
      pumpFor(50);
      EXPECT_LT(opacity("B"), 1.0);
      settle(done);
      EXPECT_EQ(opacity("B"), 1.0);
      EXPECT_FALSE(coordinator_->isGestureDismissed(Handle("B")));
    } else {
      settle(done);
      EXPECT_EQ(positioned(), std::vector<std::string>{"A"});
    }
    // Whether the host keeps or drops B, answering the report must not cause another one.
    EXPECT_EQ(dismissed_, std::vector<std::string>{"B"});
  }
}

TEST_F(ActivityCoordinatorTest, AHeroDestinationIsShownAtOnceWithoutTheScrim) {
  showStack({"A"});
  Surface hero = MakeSurface("H");
  hero.set_herotransitiondestination(true);
  toolkit::Future<void> done = update({MakeSurface("A"), hero});
  // Checked before any frame: unlike an ordinary new surface, which starts at x = 400 and
  // transparent, this one is in place and opaque from the start.
  EXPECT_EQ(x("H"), 0);
  EXPECT_EQ(opacity("H"), 1.0);
  pumpFor(50);
  EXPECT_EQ(scrim(), 0.0);
  settle(done);
  // A hero destination hides nothing until its flight has ended.
  EXPECT_FALSE(obscured("A"));
  of("H")->removeHeroTransitionDestination();
  // Settling the layout left A visible because H was still marked as a hero destination. With the
  // mark gone, this new check finds H covering the screen and hides A.
  coordinator_->updateObscuredness();
  EXPECT_TRUE(obscured("A"));
}

// ---------------------------------------------------------------- interrupts

TEST_F(ActivityCoordinatorTest, AnInterruptSlidesIntoSplitScreenAndLeavesWhenDismissedOrFillsTheScreenWhenAccepted) {
  for (bool accepted : {false, true}) {
    SCOPED_TRACE(accepted ? "accepted" : "dismissed");
    SetUp();
    showStack({"A"});
    toolkit::ScopedLogCapture capture;
    toolkit::Future<void> in = update({MakeSurface("A")}, MakeSurface("I"));
    EXPECT_EQ(positioned(), (std::vector<std::string>{"A", "I"}));
    EXPECT_EQ(x("I"), 300);
    EXPECT_EQ(clip("I"), 200);
    EXPECT_EQ(opacity("I"), 1.0);
    pumpFor(150);
    EXPECT_GT(x("I"), 100);
    EXPECT_LT(x("A"), 0);
    settle(in);
    EXPECT_EQ(x("I"), 100);
    EXPECT_EQ(x("A"), -200);
    EXPECT_NEAR(scrim(), 0.5, 1e-9);
    EXPECT_FALSE(obscured("A"));
    EXPECT_TRUE(Contains(capture.lines(), "INFO activity_coordinator Adding new splitscreen interrupt: I"));
    ASSERT_TRUE(coordinator_->currentInterrupt().has_value());
    auto interrupt = of("I");

    std::vector<Surface> next = {MakeSurface("A")};
    if (accepted) next.push_back(MakeSurface("I"));
    toolkit::Future<void> out = update(next);
    settle(out);
    EXPECT_FALSE(coordinator_->currentInterrupt().has_value());
    EXPECT_EQ(x("A"), 0);
    if (accepted) {
      // The same coordinator object must carry over from interrupt to stacked surface; a new one
      // would mean the surface had been torn down and built again.
      EXPECT_EQ(of("I"), interrupt);  // kept, not made again
      EXPECT_EQ(x("I"), 0);
      EXPECT_EQ(clip("I"), 0);
      EXPECT_EQ(positioned(), (std::vector<std::string>{"A", "I"}));
      EXPECT_TRUE(obscured("A"));
    } else {
      EXPECT_EQ(positioned(), std::vector<std::string>{"A"});
      EXPECT_TRUE(interrupt->isDisposed());
      EXPECT_EQ(scrim(), 0.0);
    }
    EXPECT_TRUE(dismissed_.empty());
  }
}

TEST_F(ActivityCoordinatorTest, ReplacingAnInterrupt) {
  // The old interrupt not in the stack: the new one fades in at split position
  // and the old one goes at once.
  showSplit({"A"}, "I");
  auto old = of("I");
  toolkit::Future<void> replaced = update({MakeSurface("A")}, MakeSurface("J"));
  // Read before any frame: J does not slide in from 300 as a first interrupt does, but stands at
  // the split position at once and only fades.
  EXPECT_EQ(x("J"), 100);
  EXPECT_EQ(clip("J"), 200);
  EXPECT_EQ(of("I"), nullptr);
  settle(replaced);
  EXPECT_EQ(opacity("J"), 1.0);
  EXPECT_TRUE(old->isDisposed());
  EXPECT_EQ(positioned(), (std::vector<std::string>{"A", "J"}));

  // The old interrupt accepted into the stack: the new one slides in on top,
  // the old one stays at split position under it.
  toolkit::Future<void> interrupted = update({MakeSurface("A"), MakeSurface("J")}, MakeSurface("K"));
  settle(interrupted);
  EXPECT_EQ(positioned(), (std::vector<std::string>{"A", "J", "K"}));
  EXPECT_EQ(x("K"), 100);
  // Without K, accepting J would move it to x = 0 and clip 0. Here it keeps the split position
  // because the new interrupt covers it there, and A does not move either.
  EXPECT_EQ(x("J"), 100);
  EXPECT_EQ(clip("J"), 200);
  EXPECT_EQ(x("A"), -200);
}

TEST_F(ActivityCoordinatorTest, OddLayoutsShowTheInterruptFullScreenWithAWarning) {
  struct Case {
    std::string name;
    // A function and not data, since two rows must first build a split screen, and that has to
    // happen after the row's SetUp(). The fixture's members are public so that these lambdas can
    // reach them through a reference to the fixture type.
    std::function<toolkit::Future<void>(ActivityCoordinatorTest&)> layout;
    std::string warning;
  };
  const Case cases[] = {
      {"new interrupt without stack",
       [](ActivityCoordinatorTest& t) { return t.update({}, MakeSurface("I")); },
       "WARNING activity_coordinator Unexpectedly adding new fullscreen interrupt: I."},
      {"stack vanished under the interrupt",
       [](ActivityCoordinatorTest& t) {
         // Runs while the log is already captured, so the capture also holds the lines of this
         // preparation; the warning is therefore searched for among them and not expected at a
         // fixed place.
         t.showSplit({"A"}, "I");
         return t.update({}, MakeSurface("I"));
       },
       "WARNING activity_coordinator Interrupted surface unexpectedly removed. Animating interrupt " +
           std::to_string(ViewHandleHashCode(Handle("I"))) + " to fullscreen."},
      {"replacing without stack",
       [](ActivityCoordinatorTest& t) {
         t.showSplit({"A"}, "J");
         return t.update({}, MakeSurface("I"));
       },
       "WARNING activity_coordinator Unexpectedly replacing with fullscreen interrupt: I"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    toolkit::ScopedLogCapture capture;
    toolkit::Future<void> done = c.layout(*this);
    settle(done);
    EXPECT_EQ(x("I"), 0);
    EXPECT_EQ(clip("I"), 0);
    EXPECT_EQ(opacity("I"), 1.0);
    EXPECT_TRUE(coordinator_->currentInterrupt().has_value());
    EXPECT_TRUE(Contains(capture.lines(), c.warning)) << ::testing::PrintToString(capture.lines());
  }
}

TEST_F(ActivityCoordinatorTest, ATapOutsideTheInterruptAsksTheHostAndMovesNothing) {
  coordinator_->dismissInterruptSurface();  // no interrupt: nothing
  EXPECT_TRUE(dismissed_.empty());
  showSplit({"A"}, "I");
  coordinator_->dismissInterruptSurface();
  EXPECT_EQ(dismissed_, std::vector<std::string>{"I"});
  // Time enough for a slide to show if one had been started. The surfaces wait for the host's
  // layout.
  pumpFor(500);
  EXPECT_EQ(x("I"), 100);
  EXPECT_EQ(x("A"), -200);
}

TEST_F(ActivityCoordinatorTest, ASplitScreenDragDismissesFromAQuarterOfTheWidthPlus64) {
  struct Case {
    double drag;
    bool dismissed;
  };
  for (Case c : {Case{63, false}, Case{64, true}}) {
    SCOPED_TRACE(c.drag);
    SetUp();
    showSplit({"A"}, "I");
    toolkit::ScopedLogCapture capture;
    // Split into two halves, so that the total distance has to count: neither step of 32 would
    // reach the threshold alone.
    for (double dx : {c.drag / 2, c.drag / 2}) coordinator_->onGestureSwipeUpdated(Offset(dx, 0));
    EXPECT_EQ(x("I"), 100 + c.drag);
    EXPECT_EQ(x("A"), -200 + c.drag);
    EXPECT_LT(scrim(), 0.5);  // follows the interrupt's share on screen
    coordinator_->onGestureSwipeEnded(*coordinator_->currentInterrupt());
    pumpFor(400);
    if (!c.dismissed) {
      EXPECT_TRUE(Contains(capture.lines(),
                           "INFO activity_coordinator Interrupt not dragged past threshold. Animating back to splitscreen."));
      EXPECT_EQ(x("I"), 100);
      EXPECT_EQ(x("A"), -200);
      EXPECT_TRUE(dismissed_.empty());
      continue;
    }
    // Asked at the drag end and again when the interrupt has left.
    EXPECT_EQ(dismissed_, (std::vector<std::string>{"I", "I"}));
    EXPECT_EQ(x("I"), 400);
    EXPECT_EQ(x("A"), 0);
    EXPECT_EQ(scrim(), 0.0);
    // The host's layout without it completes the removal at once.
    toolkit::Future<void> done = update({MakeSurface("A")});
    EXPECT_EQ(positioned(), std::vector<std::string>{"A"});
    settle(done);
    EXPECT_FALSE(coordinator_->currentInterrupt().has_value());
  }
}

TEST_F(ActivityCoordinatorTest, DragStepsOutsideTheSplitBoundsAreIgnored) {
  showSplit({"A"}, "I");
  // From 100, a step of -10 would pass the resting position and one of 200 would reach 300, which
  // is already outside. Such a step is dropped whole, not shortened to the limit, so each value in
  // the loop starts from 100 again.
  for (double dx : {-10.0, 0.0, 200.0, 250.0}) {
    coordinator_->onGestureSwipeUpdated(Offset(dx, 0));
    EXPECT_EQ(x("I"), 100) << dx;
    EXPECT_EQ(x("A"), -200) << dx;
  }
  // The largest whole step that is still accepted: 100 + 199 = 299.
  coordinator_->onGestureSwipeUpdated(Offset(199, 0));
  EXPECT_EQ(x("I"), 299);
}

TEST_F(ActivityCoordinatorTest, EdgeSwipeScrimAndReportsByBackGestureOptions) {
  struct Case {
    std::string name;
    bool enableAnimation;
    BackGestureOptions::Background background;
    double scrimDuringDrag;
    bool moves;
    std::vector<std::string> reportedAtEnd;
  };
  // The moving surface has no report yet when the gesture ends, as its slide is still running. Of
  // the two that stay still, the one without a background is reported right at the gesture end and
  // the black one is not.
  const Case cases[] = {
      {"white", true, BackGestureOptions::WHITE, 1.0, true, {}},
      {"still, no background", false, BackGestureOptions::NONE, 0.0, false, {"B"}},
      {"still, black", false, BackGestureOptions::BLACK, 0.0, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    showStack({"A"});
    Surface b = MakeSurface("B");
    b.mutable_backgestureoptions()->set_enableanimation(c.enableAnimation);
    b.mutable_backgestureoptions()->set_background(c.background);
    settle(update({MakeSurface("A"), b}));
    // No frame is pumped between this and the checks, so they see exactly what the gesture calls
    // left behind.
    edgeSwipe("B", {20});
    EXPECT_EQ(scrim(), c.scrimDuringDrag);
    if (c.background == BackGestureOptions::WHITE) {
      EXPECT_EQ(scrim_->color()->value(), toolkit::Color(0xFFFFFFFF));
    }
    EXPECT_EQ(x("B") > 0, c.moves);
    EXPECT_EQ(dismissed_, c.reportedAtEnd);
  }
}

TEST_F(ActivityCoordinatorTest, SwipeDownFromTheTopIsAcceptedAboveFivePercentWithoutAnUpwardFling) {
  struct Case {
    double drag;
    double velocity;
    bool accepted;
  };
  // 5 % of 300 is 15.
  for (Case c : {Case{15, 0, false}, Case{16, -1, false}, Case{16, 0, true}, Case{16, 500, true}}) {
    SCOPED_TRACE(std::to_string(c.drag) + " at " + std::to_string(c.velocity));
    SetUp();
    showStack({"A", "B"});
    int swipedDown = 0;
    coordinator_->setOnSwipeDownFromTop([&] { ++swipedDown; });
    toolkit::ScopedLogCapture capture;
    coordinator_->onSwipeDownUpdated(Offset(0, c.drag));
    // The drag alone already uncovers part of the screen, so the activities stop counting as
    // filling it before the swipe is accepted; a refused swipe has to restore this.
    EXPECT_FALSE(filling());
    EXPECT_EQ(coordinator_->presenterViewPositionModel()->offset()->value().dy, c.drag);
    toolkit::Future<void> done =
        coordinator_->onSwipeDownEnded(toolkit::DragEndDetails{Offset(0, c.velocity), c.velocity}, Size(400, 300));
    settle(done);
    if (c.accepted) {
      EXPECT_EQ(swipedDown, 1);
      // Each surface is reported once, when it leaves the bottom edge; the
      // second report at the end of its slide and fade finds it reported.
      EXPECT_EQ(dismissed_, (std::vector<std::string>{"B", "A"}));
      EXPECT_TRUE(coordinator_->isGestureDismissed(Handle("A")));
      EXPECT_TRUE(coordinator_->isGestureDismissed(Handle("B")));
      EXPECT_TRUE(of("B")->surfacePosition()->isOffscreenBottom()->value());
    } else {
      EXPECT_EQ(swipedDown, 0);
      EXPECT_TRUE(dismissed_.empty());
      EXPECT_EQ(coordinator_->presenterViewPositionModel()->offset()->value().dy, 0);
      EXPECT_TRUE(filling());
      // Only the rows with drag 15 and with 16 at -1 get here, so the two choices below cover the
      // texts that can occur: "15.0" with "0.0" and "16.0" with "-1.0".
      EXPECT_TRUE(Contains(capture.lines(), "INFO activity_coordinator Swipe down from top rejected. yOffset: " +
                                                std::string(c.drag == 15 ? "15.0" : "16.0") + "; velocity: " +
                                                std::string(c.velocity < 0 ? "-1.0" : "0.0")));
    }
  }
}

TEST_F(ActivityCoordinatorTest, AfterASwipeDownTheHostsLayoutDecidesOnceForEverySurface) {
  struct Case {
    std::string name;
    bool keepB;  // the host's layout after B's report still holds B
  };
  for (const Case& c : {Case{"dropped", false}, Case{"kept", true}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    showStack({"A", "B"});
    coordinator_->onSwipeDownUpdated(Offset(0, 60));
    // A fling: the surfaces reach the bottom well before their 500 ms fades end.
    toolkit::Future<void> swipe =
        coordinator_->onSwipeDownEnded(toolkit::DragEndDetails{Offset(0, 3000), 3000.0}, Size(400, 300));
    // Waits for the two reports instead of settling the swipe, because the host's answer has to
    // arrive while the animations are still running. The limit only keeps a missing report from
    // looping forever.
    for (int ms = 0; ms < 30000 && dismissed_.size() < 2; ms += 16) pumpFor(16);
    ASSERT_EQ(dismissed_, (std::vector<std::string>{"B", "A"}));
    // The host answers the reports while the slides and fades still run,
    // before they report their surfaces once more.
    ASSERT_FALSE(swipe.isCompleted());
    std::vector<Surface> next = {MakeSurface("A")};
    if (c.keepB) next.push_back(MakeSurface("B"));
    toolkit::Future<void> layout = update(next);
    // The swipe must still finish after the new layout has taken over its surfaces. Both futures
    // get a longer limit than settle() has by default.
    settle(swipe, 30000);
    settle(layout, 30000);
    // The unchanged list shows that the rest of the swipe, which ended after the host's answer,
    // added no second report for a surface the host had just decided about.
    EXPECT_EQ(dismissed_, (std::vector<std::string>{"B", "A"}));
    EXPECT_FALSE(coordinator_->isGestureDismissed(Handle("A")));
    EXPECT_FALSE(coordinator_->isGestureDismissed(Handle("B")));
    // A had slid off the bottom edge with B, so being named in the layout has to bring it back to
    // its place and full opacity.
    EXPECT_EQ(x("A"), 0);
    EXPECT_EQ(opacity("A"), 1.0);
    if (c.keepB) {
      EXPECT_EQ(positioned(), (std::vector<std::string>{"A", "B"}));
      EXPECT_EQ(x("B"), 0);
      EXPECT_EQ(opacity("B"), 1.0);
    } else {
      EXPECT_EQ(positioned(), std::vector<std::string>{"A"});
    }
  }
}

TEST_F(ActivityCoordinatorTest, ARemovalWhileTheViewIsOffsetSlidesDownAndTheSecondReportFindsTheSurfaceGone) {
  showStack({"A", "B"});
  auto b = of("B");
  // The drag is never ended, so the view is still 50 down when the layout removes B. That offset
  // is what sends B out by the bottom edge instead of the right one.
  coordinator_->onSwipeDownUpdated(Offset(0, 50));
  ASSERT_TRUE(coordinator_->presenterViewPositionModel()->isVerticallyOffset()->value());
  toolkit::ScopedLogCapture capture;
  settle(update({MakeSurface("A")}));
  EXPECT_EQ(positioned(), std::vector<std::string>{"A"});
  EXPECT_TRUE(b->isDisposed());
  EXPECT_TRUE(b->surfacePosition()->isOffscreenBottom()->value());
  EXPECT_TRUE(dismissed_.empty());  // a removal, not a gesture
  const auto lines = capture.lines();
  // The slide and the fade each ask for the disposal when they end. The first request disposes B
  // and logs this line once; the second finds nothing left and logs the other message below.
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "INFO activity_coordinator Disposing surface for view handle: B, positioned: [A]"),
            1);
  EXPECT_TRUE(Contains(lines, "INFO activity_coordinator Trying to dispose already removed surface: " +
                                  std::to_string(ViewHandleHashCode(Handle("B")))));
}

TEST_F(ActivityCoordinatorTest, AcceptedSwipeDownThenTheEmptyLayoutDisposesEverythingAndResetsTheOffset) {
  showStack({"A", "B"});
  coordinator_->onSwipeDownUpdated(Offset(0, 250));
  EXPECT_EQ(coordinator_->presenterViewPositionModel()->offset()->value().dy, 100);  // progress stays within 0..1
  // The drag is far above the 15 that acceptance needs, and velocity 0 is not an upward fling, so
  // the swipe is accepted and the surfaces leave downwards.
  settle(coordinator_->onSwipeDownEnded(toolkit::DragEndDetails{Offset(0, 0), 0.0}, Size(400, 300)));
  toolkit::Future<void> done = update({});
  settle(done);
  EXPECT_TRUE(positioned().empty());
  // The offset has to return to 0 with the last surface, or the next one to be shown would start
  // in a view that is still shifted down.
  EXPECT_EQ(coordinator_->presenterViewPositionModel()->offset()->value().dy, 0);
}

}  // namespace
}  // namespace dockui::presenter
