/*
 * Drives the ratings dialog through its driver on a page with a single tappable text, under a
 * navigator and a theme that can change. The fixture's policy callback notes whether a dialog was
 * still open at the moment of the call, so a test can check the order of closing and asking. Tests
 * count the dialogs in the tree, read the driver's own state and compare captured log lines, since
 * the driver's state and the navigator's routes must agree.
 */
#include "dockui/features/answers/local_place/screens/about_ratings_overlay.h"

#include <gtest/gtest.h>

#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/navigation/navigator.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::answers::local_place {
namespace {

using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::testing::ByText;
using toolkit::testing::ByType;

const presenter::TLTheme kLight{presenter::lightThemeMode()};
const presenter::TLTheme kDark{presenter::darkThemeMode()};

class AboutRatingsOverlayTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override {
    setWindow({1280, 800});
    // The callback reads driver_ and home_ when it is called, not here; both are set by then,
    // home_ by the page's first build.
    driver_ = std::make_unique<AboutRatingsOverlayDriver>([this]() -> toolkit::Future<void> {
      // What the page looks like when the contribution policy is asked for.
      learnMoreCalls_.push_back(driver_->isShowing() || toolkit::Navigator::Of(*home_, true).routes().size() > 1);
      return toolkit::MakeFuture();
    });
    show(Make<presenter::ThemeScope>(
        themes_, toolkit::Navigator::Make({.initialRoute = [this]() -> toolkit::RouteRef {
          return toolkit::PageRoute::Make([this](toolkit::BuildContext&) -> ComponentRef {
            return Make<toolkit::Builder>([this](toolkit::BuildContext& context) -> ComponentRef {
              home_ = &context;
              return toolkit::GestureDetector::Make(
                  {.onTap = [this] { driver_->show(*home_); }, .child = toolkit::Text::Make("About ratings")});
            });
          });
        }})));
  }
  void open() {
    tapAt(ByText("About ratings"));
    pumpUntilSettled();
  }
  size_t dialogs() const { return find(ByType<AboutRatingsOverlay>()).size(); }
  size_t warnings(const toolkit::ScopedLogCapture& capture) const {
    size_t n = 0;
    for (const std::string& line : capture.lines()) {
      // Compares the whole line, level and source included, so a changed wording counts as no
      // warning.
      n += line == "WARNING local_place_about_ratings Attempted to trigger overlay when already showing";
    }
    return n;
  }

  std::shared_ptr<presenter::ThemeProvider> themes_ = std::make_shared<presenter::ThemeProvider>(kLight);
  std::unique_ptr<AboutRatingsOverlayDriver> driver_;
  toolkit::BuildContext* home_ = nullptr;
  std::vector<bool> learnMoreCalls_;
};

TEST_F(AboutRatingsOverlayTest, TwoQuickTapsOpenOneDialog) {
  toolkit::ScopedLogCapture capture;
  tapAt(ByText("About ratings"));
  // No frame is pumped between the taps, so the second one still reaches the page's text before
  // the dialog covers it. It must be refused with a warning.
  tapAt(ByText("About ratings"));
  pumpUntilSettled();
  EXPECT_EQ(dialogs(), 1u);
  EXPECT_EQ(warnings(capture), 1u);
  EXPECT_EQ(capture.lines().front(), "INFO local_place_about_ratings Triggering overlay");
  EXPECT_EQ(find(ByText("Learn more")).size(), 1u);
  EXPECT_EQ(find(ByText("Ok")).size(), 1u);
}

TEST_F(AboutRatingsOverlayTest, LearnMoreClosesTheDialogBeforeAskingForThePolicy) {
  open();
  tapAt(ByText("Learn more"));
  // Checked before any further pumping: the policy is asked for within the tap itself, with the
  // dialog's route already gone.
  ASSERT_EQ(learnMoreCalls_.size(), 1u);
  EXPECT_FALSE(learnMoreCalls_[0]) << "the dialog was still open when the policy was asked for";
  pumpUntilSettled();
  EXPECT_EQ(dialogs(), 0u);
  EXPECT_FALSE(driver_->isShowing());
}

TEST_F(AboutRatingsOverlayTest, OkAndHideOnlyClose) {
  open();
  tapAt(ByText("Ok"));
  pumpUntilSettled();
  EXPECT_EQ(dialogs(), 0u);
  EXPECT_TRUE(learnMoreCalls_.empty());

  // The dialog was closed by its button, so this also shows that the driver knows it is closed.
  driver_->hide();  // nothing open: nothing happens
  open();
  EXPECT_EQ(dialogs(), 1u);
  driver_->hide();
  pumpUntilSettled();
  EXPECT_EQ(dialogs(), 0u);
  EXPECT_TRUE(learnMoreCalls_.empty());
}

TEST_F(AboutRatingsOverlayTest, OpensAgainAfterTheNavigatorClosedIt) {
  open();
  toolkit::ScopedLogCapture capture;
  // Pops the route past the driver, as a back action would. If the driver still took the dialog
  // for open, the second open() would log a warning and show nothing.
  ASSERT_TRUE(toolkit::Navigator::Of(*home_, true).pop());
  pumpUntilSettled();
  EXPECT_EQ(dialogs(), 0u);
  EXPECT_FALSE(driver_->isShowing());
  open();
  EXPECT_EQ(dialogs(), 1u);
  EXPECT_EQ(warnings(capture), 0u);
}

TEST_F(AboutRatingsOverlayTest, KeepsTheThemeItOpenedWith) {
  open();
  // The page's theme turns dark under the open dialog. Both the theme the dialog holds and the one
  // its content looks up must stay light.
  themes_->setValue(kDark);
  pumpUntilSettled();
  const auto& overlay = static_cast<const AboutRatingsOverlay&>(findOne(ByType<AboutRatingsOverlay>()).component());
  EXPECT_EQ(overlay.theme(), kLight);
  // What the dialog's content reads as the theme.
  EXPECT_EQ(presenter::TLTheme::of(findOne(ByText("Ok"))), kLight);
}

}  // namespace
}  // namespace dockui::features::answers::local_place
