#include "dockui/features/answers/answer_shelves/shelves.h"

#include <gtest/gtest.h>

#include "dockui/client/portals.h"
#include "dockui/client/testing/fake_portals.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/painting.h"

namespace dockui::features::answers::answer_shelves {
namespace {

using ::ferrane::client::testing::FakePortals;
using ferrane::client::portals::ViewHandle;
using toolkit::Color;
using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::testing::ByKey;
using toolkit::testing::ByType;
using toolkit::testing::Key;

// A shelf's view: a strip 100 wide at the left of its box in the colour its
// handle names, so that the background shows to its right.
// Shows each card as a box 100 wide in the colour its handle's type names (hex).
std::shared_ptr<FakePortals> ShelfPortals() {
  auto portals = std::make_shared<FakePortals>();
  portals->build = [](const ferrane::Ref<ViewHandle>& handle) -> ComponentRef {
    const auto color = Color(uint32_t(std::stoul(ferrane::client::skeinViewHandleOf(*handle)->typedescriptor(), nullptr, 16)));
    return Make<toolkit::Align>(toolkit::Alignment::TopLeft(),
                                toolkit::Container::Make({.color = color, .width = 100.0}));
  };
  return portals;
}

ferrane::Ref<ViewHandle> Shelf(const std::string& colorHex) {
  ferrane::Ref<ferrane::client::impl::ViewHostInterfaceHandle> host;
  host.mutate()->mutable_internalhandledontinspect()->mutable_instanceid()->set_id(1);
  return ferrane::client::newSkeinViewHandle(colorHex, host);
}

// A window of 400 × 300 with a background white on its left half and black on
// its right, an answer 150 tall while the shelves show (the background is
// fully blurred at offset 150 - 0.1 × 300 = 120) and 260 while they are
// hidden, and two shelves.
class ShelvesTest : public toolkit::testing::WidgetTest {
 protected:
  void showShelves(bool isLowRes = false, bool hidden = false) {
    hide_->setValue(hidden);
    show(Make<ferrane::client::PortalHostInternal>(
        portals_,
        Shelves::Make({
            .viewHandles = {Shelf("FF1E8E3E"), Shelf("FFD93025")},
            .scrollController = controller_,
            .hideShelvesNotifier = hide_,
            .mainAnswerMinHeight = 150,
            .mainAnswerMaxHeight = 260,
            // A blue strip 100 wide at the left of the answer box.
            .mainAnswer = Make<toolkit::Align>(toolkit::Alignment::TopLeft(),
                                               toolkit::Container::Make({.color = Color(0xFF1A73E8), .width = 100.0}),
                                               std::nullopt, std::nullopt, answer_),
            .attributions = Make<toolkit::SizedBox>(40.0, 40.0, nullptr, attributions_),
            .background = toolkit::Row::Make({.children = {
                                                  Make<toolkit::Expanded>(toolkit::Container::Make({.color = Color(0xFFFFFFFF)})),
                                                  Make<toolkit::Expanded>(toolkit::Container::Make({.color = Color(0xFF000000)})),
                                              }}),
            .isLowRes = isLowRes,
        })));
  }
  void scrollTo(double offset) {
    controller_->jumpTo(offset);
    binding_.pump();
  }
  // The red channel of a pixel of the frame (the pictures are grey).
  int red(int x, int y) { return binding_.renderImage(Color(0xFF808080)).pixel(x, y).red(); }

  std::shared_ptr<FakePortals> portals_ = ShelfPortals();
  std::shared_ptr<toolkit::ScrollController> controller_ = std::make_shared<toolkit::ScrollController>();
  std::shared_ptr<toolkit::ValueNotifier<bool>> hide_ = std::make_shared<toolkit::ValueNotifier<bool>>(false);
  toolkit::KeyRef answer_ = Key("answer");
  toolkit::KeyRef attributions_ = Key("attributions");
};

TEST_F(ShelvesTest, TheShelvesFollowTheAnswerEachAtMostAShelfTallTheLastAtMostTheScreen) {
  showShelves();
  const auto portals = find(ByType<ferrane::client::Portal>());
  ASSERT_EQ(portals.size(), 2u);
  // 0.73 of 300 for the first shelf, the screen for the last.
  EXPECT_EQ(globalRect(*portals[0]), toolkit::Rect::FromLTWH(0, 150, 400, 219));
  EXPECT_EQ(globalRect(*portals[1]), toolkit::Rect::FromLTWH(0, 369, 400, 300));
  EXPECT_EQ(globalRect(ByKey(answer_)).height(), 150);
  EXPECT_TRUE(find(ByKey(attributions_)).empty());
}

TEST_F(ShelvesTest, TheBackgroundIsDimmedAndBlurredInTenthsOfTheScrollTowardsTheEndOfTheAnswer) {
  showShelves();
  // Far from the black half, the white background shows the dim alone: black
  // at 40 % times the progress. At the boundary the blur mixes both halves.
  struct Case {
    double offset;
    int white;     // at x = 150, beside the answer and the shelves
    bool blurred;  // whether the last white column took on black
  };
  const Case cases[] = {
      {0, 255, false},    // no progress
      {11, 255, false},   // below a tenth: still none
      {60, 204, true},    // half: 0.2 black
      {66, 204, true},    // 0.55 rounds down to 0.5
      {120, 153, true},   // full: 0.4 black
      {200, 153, true},   // beyond: full
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    scrollTo(c.offset);
    EXPECT_NEAR(red(150, 2), c.white, 2);
    if (c.blurred) {
      EXPECT_LT(red(199, 2), c.white - 40);
    } else {
      EXPECT_EQ(red(199, 2), 255);
    }
  }
}

TEST_F(ShelvesTest, OnALowResolutionScreenTheBackgroundIsNeverBlurredOrDimmed) {
  showShelves(/*isLowRes=*/true);
  for (double offset : {0.0, 60.0, 120.0, 300.0}) {
    SCOPED_TRACE(offset);
    scrollTo(offset);
    EXPECT_EQ(red(150, 2), 255);
    EXPECT_EQ(red(199, 2), 255);
    EXPECT_EQ(red(200, 2), 0);
    EXPECT_TRUE(find(ByType<toolkit::ImageFiltered>()).empty());
  }
}

TEST_F(ShelvesTest, WhileHiddenTheBackgroundScrollsWithTheAnswerUntilThePageIsScrolled) {
  showShelves(/*isLowRes=*/false, /*hidden=*/true);
  // Not scrolled: the background is part of the answer area, unblurred.
  EXPECT_TRUE(find(ByType<toolkit::ImageFiltered>()).empty());
  EXPECT_EQ(globalRect(ByKey(answer_)).height(), 260);
  EXPECT_EQ(find(ByKey(attributions_)).size(), 1u);
  // Scrolled: it is held still behind the page. Hidden, the answer scrolls
  // max(260, 300) - 30 = 270 before the blur is full.
  scrollTo(135);
  EXPECT_EQ(find(ByType<toolkit::ImageFiltered>()).size(), 1u);
  EXPECT_NEAR(red(150, 200), 204, 2);
  scrollTo(0);
  EXPECT_TRUE(find(ByType<toolkit::ImageFiltered>()).empty());
}

TEST_F(ShelvesTest, ATapOnTheAnswerHidesTheShelvesAndTheAnswerGrowsOver750Milliseconds) {
  showShelves();
  tapAt(ByKey(answer_));
  EXPECT_TRUE(hide_->value());
  binding_.pump();
  EXPECT_EQ(find(ByKey(attributions_)).size(), 1u);
  binding_.pump(toolkit::Milliseconds(375));
  const double halfway = globalRect(ByKey(answer_)).height();
  EXPECT_GT(halfway, 150);
  EXPECT_LT(halfway, 260);
  binding_.pump(toolkit::Milliseconds(375));
  EXPECT_NEAR(globalRect(ByKey(answer_)).height(), 260, 0.5);
  EXPECT_LE(pumpUntilSettled(), 2);
  EXPECT_EQ(globalRect(ByKey(answer_)).height(), 260);
}

TEST_F(ShelvesTest, Looks) {
  struct Case {
    const char* golden;
    bool isLowRes;
    double offset;
  };
  const Case cases[] = {{"shelves_top", false, 0}, {"shelves_full_blur", false, 120}, {"shelves_low_res", true, 120}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    showShelves(c.isLowRes);
    scrollTo(c.offset);
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(Color(0xFF808080)), c.golden, 2));
  }
}

}  // namespace
}  // namespace dockui::features::answers::answer_shelves
