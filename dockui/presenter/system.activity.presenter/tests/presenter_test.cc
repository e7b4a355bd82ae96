/*
 * Shows the Presenter over a real ActivityCoordinator in a test window and checks the order of its
 * layers, the scrim, the swipe-down strip and the tap that dismisses an interrupt. Tests change
 * the surfaces through the coordinator and pump frames until the animations are done, or look at
 * the stack before that to see it in mid-transition. The scrim's model and the screen size are
 * shared between the fixture and the coordinator, so a test can drive or read them directly.
 */
#include "dockui/presenter/system.activity.presenter/presenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/presenter/system.common.hero_transition_overlay/hero_transition_overlay.h"
#include "dockui/presenter/system.common.surface_container/positioned_surface_container.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "dockui/presenter/system.activity.presenter/tests/presenter_test_support.h"

namespace dockui::presenter {
namespace {

using presenter_proto::Surface;
using testing::MakeSurface;
using toolkit::ComponentRef;
using toolkit::Size;
using toolkit::testing::ByKey;

// The presenter over a coordinator on the 400 × 300 window.
class PresenterTest : public toolkit::testing::WidgetTest {
 public:
  // The screen size makes a loop: the presenter's build reports it through screenSizeSetter into
  // screen_, which the surface models are made from. Views are empty boxes that fill their space,
  // since these tests look at layers and not at content. The presenter is shown last, when the
  // coordinator is complete.
  void SetUp() override {
    coordinator_ = ActivityCoordinator::Make({
        .surfaceModelsFactory = [this] { return SurfaceModels::Make(screen_); },
        .viewFactory = [](const ViewHandle&) { return toolkit::SizedBox::Expand(); },
        .surfaceScrimOpacityModel = scrim_,
        .screenSizeSetter = [this](Size size) { screen_->setValue(size); },
        .surfaceWidgetBuilder = nullptr,
    });
    coordinator_->setOnTapHeaderExitButton([] {});
    show(toolkit::Make<Presenter>(coordinator_));
  }
  void TearDown() override { coordinator_.reset(); }
  // Starts an update and pumps frames of 16 ms until it is done, for at most 188 frames, just
  // under 3 s of test time. One more frame builds the final state. The ASSERT leaves this helper
  // alone, so a calling test goes on after a timeout.
  void settle(std::vector<Surface> stacked, Surface interrupt = Surface()) {
    toolkit::Future<void> done = coordinator_->updateSurfaces(std::move(stacked), std::move(interrupt));
    for (int ms = 0; ms < 3000 && !done.isCompleted(); ms += 16) binding_.pump(toolkit::Milliseconds(16));
    binding_.pump(toolkit::Milliseconds(16));
    ASSERT_TRUE(done.isCompleted());
  }
  // The stack's children by what they are.
  std::vector<std::string> stack() {
    // Asks buildSurfaceStack for the children directly, bottom first, and names each by key, type
    // or widget. The surface check comes last and compares identity, so it wins over the others. A
    // child that matches nothing stays "?" and fails the comparison instead of going unnoticed.
    std::vector<std::string> names;
    const auto& surfaces = coordinator_->positioned()->get();
    for (const ComponentRef& child : Presenter::buildSurfaceStack(coordinator_, surfaces, Size(400, 300))) {
      std::string name = "?";
      if (child->key() == Presenter::ScrimLayerKey()) name = "scrim";
      if (child->key() == Presenter::TapToDismissKey()) name = "tap";
      if (child->key() == Presenter::SplitScreenDetectorKey()) name = "split";
      if (dynamic_cast<const HeroTransitionOverlay*>(child.get())) name = "hero";
      if (dynamic_cast<const TLListenableBuilder*>(child.get())) name = "strip";
      for (const auto& s : surfaces)
        if (child == s->widget()) name = s->name();
      names.push_back(name);
    }
    return names;
  }

  // Starts at zero, so a size of 400 × 300 can have come from nowhere but the presenter's build.
  Observable<Size> screen_ = std::make_shared<toolkit::ValueNotifier<Size>>(Size(0, 0));
  std::shared_ptr<SurfaceScrimOpacityModel> scrim_ = std::make_shared<SurfaceScrimOpacityModel>();
  std::shared_ptr<ActivityCoordinator> coordinator_;
};

TEST_F(PresenterTest, TheBuildPassesTheScreenSizeOn) {
  EXPECT_EQ(screen_->value(), Size(400, 300));
}

// Lists run from bottom to top. The scrim and the tap layer sit directly below the surface they
// belong to, with the split detector between them and a split-screen interrupt, and the swipe-down
// strip is on top. During a hero transition the overlay stands in for the scrim, the tap layer and
// the arriving surface; a hero with nothing below it is shown as a plain surface.
TEST_F(PresenterTest, ZOrderOfTheStack) {
  Surface hero = MakeSurface("H");
  hero.set_herotransitiondestination(true);
  struct Case {
    std::string name;
    std::function<void(PresenterTest&)> layout;
    std::vector<std::string> stack;
  };
  const Case cases[] = {
      {"one surface", [](PresenterTest& t) { t.settle({MakeSurface("A")}); }, {"scrim", "tap", "A", "strip"}},
      {"split-screen interrupt",
       [](PresenterTest& t) {
         t.settle({MakeSurface("A")});
         t.settle({MakeSurface("A")}, MakeSurface("I"));
       },
       {"A", "scrim", "tap", "split", "I", "strip"}},
      {"two, the top unclipped",
       [](PresenterTest& t) { t.settle({MakeSurface("A"), MakeSurface("B")}); },
       {"A", "scrim", "tap", "B", "strip"}},
      // As built before the flight has ended.
      {"hero with a surface below",
       [hero](PresenterTest& t) {
         t.settle({MakeSurface("A")});
         // Detached and not pumped, so the stack is read while the arrival is still under way.
         // settle() would run it to its end.
         t.coordinator_->updateSurfaces({MakeSurface("A"), hero}, Surface()).detach();
       },
       {"A", "hero", "strip"}},
      {"hero alone", [hero](PresenterTest& t) { t.coordinator_->updateSurfaces({hero}, Surface()).detach(); },
       {"H", "strip"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Makes a new coordinator and presenter for each case, so no surface of the case before is
    // left to change the order.
    SetUp();
    c.layout(*this);
    EXPECT_EQ(stack(), c.stack);
  }
}

TEST_F(PresenterTest, AHeroArrivalWithoutAPairEndsAtOnceAndTheNextChangeShowsTheLayers) {
  settle({MakeSurface("A")});
  Surface hero = MakeSurface("H");
  hero.set_herotransitiondestination(true);
  // Held but not awaited: the stack is checked at once, with the overlay still in place.
  toolkit::Future<void> done = coordinator_->updateSurfaces({MakeSurface("A"), hero}, Surface());
  EXPECT_EQ(stack(), (std::vector<std::string>{"A", "hero", "strip"}));
  // Neither surface has a hero: the overlay's completion clears the flag.
  auto h = coordinator_->coordinatorFor(testing::Handle("H"));
  ASSERT_NE(h, nullptr);
  // Pumps for up to 63 frames, about one second, and stops as soon as the flag is cleared. The
  // check after the loop tells success from running out of time.
  for (int ms = 0; ms < 1000 && h->heroTransitionDestination(); ms += 16) binding_.pump(toolkit::Milliseconds(16));
  EXPECT_FALSE(h->heroTransitionDestination());
  // From the next obscuredness pass on it hides the surface below.
  coordinator_->updateObscuredness();
  EXPECT_TRUE(coordinator_->coordinatorFor(testing::Handle("A"))->isObscured()->value());
  // With the flag cleared, the overlay is gone and H is an ordinary top surface with its scrim and
  // tap layer.
  EXPECT_EQ(stack(), (std::vector<std::string>{"A", "scrim", "tap", "H", "strip"}));
  settle({hero});  // A leaves the layout: obscured, it goes without animation
  EXPECT_EQ(coordinator_->coordinatorFor(testing::Handle("A")), nullptr);
}

TEST_F(PresenterTest, TheScrimIsOutOfLayoutAtOnePercentAndPaintedAbove) {
  // The limit itself is excluded: 0.01 is not shown, 0.011 is.
  EXPECT_FALSE(Presenter::scrimIsShown(0.01));
  EXPECT_TRUE(Presenter::scrimIsShown(0.011));
  settle({MakeSurface("A")});
  struct Case {
    double onScreen;  // of the scrim's surface, 0.3 at 50 % and 0 at 10 %
    size_t shown;
  };
  // Just below 0.01, then 0.011 and 0.3.
  for (Case c : {Case{0.11333333333333333, 0}, Case{0.1 + 0.011 / 0.3 * 0.4, 1}, Case{0.5, 1}, Case{0.0, 0}}) {
    // Between the two points the opacity is 0.3 × (x − 0.1) / 0.4. For x = 0.11333 that is just
    // under 0.01, so the scrim is left out; x = 0.11467 gives 0.011 and x = 0.5 gives 0.3, so it
    // is there.
    scrim_->updateFromSurfacePosition(c.onScreen);
    binding_.pump();
    EXPECT_EQ(find(ByKey(OverlayScrim::ScrimKey())).size(), c.shown) << scrim_->opacity()->value();
  }
}

TEST_F(PresenterTest, ADisabledSwipeDownStripLogsEachTimeItIsBuilt) {
  settle({MakeSurface("A")});
  EXPECT_EQ(find(ByKey(Presenter::SwipeDownStripKey())).size(), 1u);
  // Capturing starts after the first layout, which had the strip, so the lines counted below come
  // from builds made with the strip disabled.
  toolkit::ScopedLogCapture capture;
  coordinator_->setDisableTopSwipe(true);
  binding_.pump();
  EXPECT_TRUE(find(ByKey(Presenter::SwipeDownStripKey())).empty());
  settle({MakeSurface("A"), MakeSurface("B")});
  const std::string line = "INFO presenter Powerswipe disabled. disableTopSwipe: true, top surface disablePowerswipe: false";
  std::vector<std::string> lines = capture.lines();
  // At least one line for the switch and one for the new layout. The bound is open upwards because
  // the number of rebuilds is not fixed.
  EXPECT_GE(std::count(lines.begin(), lines.end(), line), 2);

  // A top surface that switches it off.
  coordinator_->setDisableTopSwipe(false);
  // C goes last in the list and so becomes the top surface, whose options are the ones read.
  // Either the switch or this option is enough to remove the strip.
  Surface c = MakeSurface("C");
  c.mutable_powerswipeoptions()->set_disablepowerswipe(true);
  capture.clear();
  settle({MakeSurface("A"), MakeSurface("B"), c});
  EXPECT_TRUE(find(ByKey(Presenter::SwipeDownStripKey())).empty());
  lines = capture.lines();
  EXPECT_GE(std::count(lines.begin(), lines.end(),
                       std::string("INFO presenter Powerswipe disabled. disableTopSwipe: false, top surface "
                                   "disablePowerswipe: true")),
            1);
}

// The callback records the request and removes nothing, so the test sees the presenter asking for
// dismissal. A is settled before the interrupt arrives, as in the split-screen case of
// ZOrderOfTheStack.
TEST_F(PresenterTest, ATapOutsideASplitInterruptAsksToDismissIt) {
  std::vector<std::string> dismissed;
  coordinator_->setOnGestureDismissed([&](const ViewHandle&) { dismissed.push_back("dismiss"); });
  settle({MakeSurface("A")});
  settle({MakeSurface("A")}, MakeSurface("I"));
  // Left of the interrupt, over the interrupted surface.
  binding_.dispatchPointerEvent(toolkit::PointerEvent::Down(1, toolkit::Offset(50, 150)));
  // The same pointer goes up where it went down, which makes the pair a tap. One tap must give
  // exactly one request.
  binding_.dispatchPointerEvent(toolkit::PointerEvent::Up(1, toolkit::Offset(50, 150)));
  binding_.pump();
  EXPECT_EQ(dismissed, std::vector<std::string>{"dismiss"});
}

}  // namespace
}  // namespace dockui::presenter
