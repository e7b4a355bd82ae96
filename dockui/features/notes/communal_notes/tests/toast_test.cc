/*
 * Drives a Toast on a test screen and checks where its content stands, how its value moves between
 * 0 (hidden) and 1 (shown), and when its content takes taps. Each test calls showToast first, then
 * reaches the mounted state through the key to toggle it, and pumps frames to move the slide on.
 */
#include "dockui/features/notes/communal_notes/toast.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::notes::communal_notes {
namespace {

using toolkit::testing::ByText;

class ToastTest : public toolkit::testing::WidgetTest {
 protected:
  std::shared_ptr<const toolkit::GlobalKey> key_ = toolkit::testing::Key("toast");
  int taps_ = 0;

  void showToast() {
    auto content = toolkit::Make<toolkit::GestureDetector>(
        toolkit::GestureDetector::Args{.onTap = [this] { ++taps_; }, .child = toolkit::Text::Make("Undo")});
    show(toolkit::Make<toolkit::Directionality>(
        toolkit::TextDirection::kLtr,
        toolkit::Make<toolkit::Align>(toolkit::Alignment::BottomCenter(), toolkit::Make<Toast>(content, key_))));
    binding_.pump();
  }
  // Valid only after showToast has mounted the toast, since the key has no state to cast before
  // that.
  ToastState& toast() { return *static_cast<ToastState*>(key_->currentState()); }
};

TEST_F(ToastTest, SlidesUpFromBelowAndBackDown) {
  showToast();
  EXPECT_EQ(toast().value(), 0);
  toast().toggle(true);
  // The bare pump gives the slide its first frame, so its time counts from here; two steps of 250
  // ms then finish it.
  binding_.pump();
  binding_.pump(toolkit::Milliseconds(250));
  const double midway = globalRect(ByText("Undo")).top;
  binding_.pump(toolkit::Milliseconds(250));
  binding_.pump();
  const double shown = globalRect(ByText("Undo")).top;
  EXPECT_EQ(toast().value(), 1);
  // Ease-in: halfway in time it is still more than halfway down.
  EXPECT_GT(midway - shown, 75);
  EXPECT_LT(midway - shown, 150);
  // The content sits inside the toast's padding: 36 above the bottom.
  EXPECT_NEAR(globalRect(ByText("Undo")).bottom, 300 - 36, 0.5);

  toast().toggle(false);
  pumpUntilSettled();
  EXPECT_EQ(toast().value(), 0);
}

TEST_F(ToastTest, AHiddenToastTakesNoTaps) {
  showToast();
  tapAt(ByText("Undo"));
  EXPECT_EQ(taps_, 0);
  toast().toggle(true);
  pumpUntilSettled();
  tapAt(ByText("Undo"));
  EXPECT_EQ(taps_, 1);
  toast().toggle(false);
  pumpUntilSettled();
  tapAt(ByText("Undo"));
  EXPECT_EQ(taps_, 1);
}

TEST_F(ToastTest, AHideWhileSlidingInReversesFromWhereItStands) {
  showToast();
  toast().toggle(true);
  binding_.pump();
  binding_.pump(toolkit::Milliseconds(200));
  const double reached = toast().value();
  ASSERT_GT(reached, 0);
  ASSERT_LT(reached, 1);
  toast().toggle(false);
  binding_.pump(toolkit::Milliseconds(100));
  // A slide that first jumped to 1 would still stand above `reached` here, and one that jumped to
  // 0 would fail the next check.
  EXPECT_LT(toast().value(), reached);
  EXPECT_GT(toast().value(), 0);
  pumpUntilSettled();
  EXPECT_EQ(toast().value(), 0);
}

}  // namespace
}  // namespace dockui::features::notes::communal_notes
