/*
 * Renders a surface over a dark background on a 400 × 300 screen and checks its pixels, its
 * response to taps and how often its content is built. The fixture passes one shared position
 * object to the widget, so the tests move or clip the surface through that object and pump a frame
 * before they look at the result. A counter in the content builder tells a mere move from a
 * rebuild.
 */
#include "dockui/presenter/system.common.surface_container/positioned_surface_container.h"

#include <gtest/gtest.h>

#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::presenter {
namespace {

using toolkit::Color;
using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::Size;

constexpr uint32_t kRed = 0xFFE53935, kGreen = 0xFF43A047, kBlue = 0xFF1E88E5, kYellow = 0xFFFDD835;
constexpr uint32_t kBackground = 0xFF202124;

// Content of four equal vertical bands: red, green, blue, yellow.
ComponentRef Bands() {
  std::vector<ComponentRef> bands;
  for (uint32_t color : {kRed, kGreen, kBlue, kYellow}) {
    bands.push_back(Make<toolkit::Expanded>(toolkit::Container::Make({.color = Color(color)})));
  }
  return toolkit::Row::Make({.crossAxisAlignment = toolkit::CrossAxisAlignment::kStretch, .children = bands});
}

class PositionedSurfaceContainerTest : public toolkit::testing::WidgetTest {
 protected:
  void TearDown() override { position_->dispose(); }

  void showSurface(ComponentRef content) {
    show(toolkit::Container::Make(
        {.color = Color(kBackground),
         .child = Make<PositionedSurfaceContainer>(
             [this, content](toolkit::BuildContext&, const SurfacePosition&) {
               ++contentBuilds_;
               return content;
             },
             position_, PhysicalModelParameters{.color = Color(0xFFFFFFFF)})}));
  }
  // The colour in the middle of each quarter of the screen, left to right.
  std::vector<uint32_t> quarters() {
    toolkit::Image image = binding_.renderImage();
    std::vector<uint32_t> colors;
    // Samples x = 50, 150, 250 and 350, halfway down the screen. Each point is the middle of a
    // 100-pixel band, so a shift by a multiple of 100 never puts a sample on an edge.
    for (int i = 0; i < 4; ++i) colors.push_back(image.pixel(50 + 100 * i, 150).value);
    return colors;
  }

  Observable<Size> screen_ = std::make_shared<toolkit::ValueNotifier<Size>>(Size(400, 300));
  // Built from screen_, so it has to be declared after it.
  std::shared_ptr<SurfacePosition> position_ = SurfacePosition::Make(screen_);
  int contentBuilds_ = 0;
};

TEST_F(PositionedSurfaceContainerTest, AClippedSurfaceShowsTheCentreOfItsContentWhereItStands) {
  showSurface(Bands());
  EXPECT_EQ(quarters(), (std::vector<uint32_t>{kRed, kGreen, kBlue, kYellow}));

  // Clip w / 2 at x = w / 4: the centre half of the content in the right half.
  position_->jumpClipAmount(200);
  // The clip takes 100 pixels off each side, leaving content 100 to 300, and the move puts that at
  // 200 to 400. The sample at 250 therefore reads content 150, which is green.
  position_->jump(100);
  binding_.pump();
  EXPECT_EQ(quarters(), (std::vector<uint32_t>{kBackground, kBackground, kGreen, kBlue}));
  EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "clipped_surface", 2));

  // No clip at x = -w / 2: the right half of the content in the left half.
  position_->jumpClipAmount(0);
  position_->jump(-200);
  binding_.pump();
  EXPECT_EQ(quarters(), (std::vector<uint32_t>{kBlue, kYellow, kBackground, kBackground}));
}

TEST_F(PositionedSurfaceContainerTest, TheSurfaceIgnoresTapsWhileAnAnimationTaskIsOpen) {
  int taps = 0;
  auto target = toolkit::testing::Key("target");
  showSurface(toolkit::GestureDetector::Make(
      {.onTap = [&] { ++taps; }, .child = toolkit::Container::Make({.color = Color(kRed)}), .key = target}));
  position_->jump(50);
  toolkit::Future<void> slide = position_->animateSlidingToFullscreen();
  binding_.pump(toolkit::Milliseconds(50));
  tapAt(toolkit::testing::ByKey(target));
  binding_.pump();
  EXPECT_EQ(taps, 0);
  binding_.pump(toolkit::Milliseconds(300));
  // 350 ms have been pumped for a 300 ms slide. If it were still open, the next tap would prove
  // nothing.
  ASSERT_TRUE(slide.isCompleted());
  tapAt(toolkit::testing::ByKey(target));
  binding_.pump();
  EXPECT_EQ(taps, 1);
}

TEST_F(PositionedSurfaceContainerTest, MovingTheSurfaceDoesNotRebuildItsContent) {
  showSurface(Bands());
  int builds = contentBuilds_;
  position_->jump(30);
  binding_.pump();
  // At 30 the first sample, at x = 50, would still lie on the surface; at 60 it shows the
  // background.
  position_->jump(60);
  binding_.pump();
  EXPECT_EQ(contentBuilds_, builds);
  EXPECT_EQ(quarters()[0], kBackground);
  position_->jumpClipAmount(10);
  binding_.pump();
  // Unlike a move, a new clip amount runs the content builder once more.
  EXPECT_EQ(contentBuilds_, builds + 1);
  // A new screen size lays the content out anew.
  screen_->setValue(Size(300, 300));
  binding_.pump();
  EXPECT_EQ(contentBuilds_, builds + 2);
}

}  // namespace
}  // namespace dockui::presenter
