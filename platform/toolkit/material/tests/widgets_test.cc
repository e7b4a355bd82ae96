/*
 * Drives the material widgets through a test binding: it shows a widget, sends taps, drags and
 * clock steps, and then checks callbacks, layout, pixels and semantics. Most tests place the
 * widget at the window's top left, so the coordinates they tap and sample are also the widget's
 * own. The checkbox and the slider only report a new value through their callbacks, so a test that
 * wants to see the change must show the widget again with it. The dialog test needs a Navigator
 * and builds its tree without showOnPage().
 */
#include "platform/toolkit/material/widgets.h"

#include <gtest/gtest.h>

#include "platform/toolkit/navigation/navigator.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

using testing::ByText;
using testing::ByType;

class MaterialWidgetsTest : public testing::WidgetTest {
 protected:
  // `child` at the top left of a white material.
  void showOnPage(ComponentRef child) {
    // Align lets the child take its own size instead of filling the window, which the size checks
    // rely on.
    show(Material::Make({.color = Color::White(), .child = Make<Align>(Alignment::TopLeft(), child)}));
  }
  // A snapshot of the current render tree; take a new one after each change.
  SemanticsNode semantics() { return BuildSemanticsTree(binding_.renderView()); }
};

TEST_F(MaterialWidgetsTest, IconButtonIsIconPlusPaddingAndPressesWithItsLabel) {
  int presses = 0;
  showOnPage(IconButton::Make({.icon = {.codePoint = 0xE5CD},
                               .iconSize = 30,
                               .padding = EdgeInsets::All(10),
                               .onPressed = [&] { ++presses; },
                               .semanticLabel = "Close"}));
  // An icon of 30 plus padding of 10 on both sides gives 50.
  EXPECT_EQ(globalRect(findOne(ByType<IconButton>())).size(), (Size{50, 50}));
  binding_.tap({25, 25});
  binding_.pump();
  EXPECT_EQ(presses, 1);
  SemanticsNode tree = semantics();
  auto nodes = tree.findByLabel("Close");
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_TRUE(nodes[0]->hasFlag(SemanticsFlag::kButton));
  // Goes through the semantics action instead of a pointer, and must reach the same callback.
  EXPECT_TRUE(nodes[0]->performTap());
  EXPECT_EQ(presses, 2);
  pumpUntilSettled();
}

TEST_F(MaterialWidgetsTest, DividerDrawsItsThicknessCentredAndIndented) {
  // A thickness of 0 asks for a hairline: one physical row at either pixel ratio, which is 1
  // logical pixel at ratio 1 and 0.5 at ratio 2.
  struct Case {
    double thickness, ratio;
    int physicalRows;
  } cases[] = {{2, 1, 2}, {0, 1, 1}, {0, 2, 1}};
  for (const Case& c : cases) {
    // Gives each case its own number: 12, 10 and 20.
    SCOPED_TRACE(c.thickness + 10 * c.ratio);
    setWindow({400, 300}, c.ratio);
    showOnPage(Make<SizedBox>(200.0, std::nullopt,
                              Divider::Make({.height = 20, .thickness = c.thickness, .indent = 10, .endIndent = 30,
                                             .color = Color(0xFF000000)})));
    Image image = binding_.renderImage(Color::White());
    int rows = 0;
    // The image is in physical pixels, so logical positions are multiplied by the ratio. The loop
    // counts the dark rows in one column over the divider's full height of 20.
    for (int y = 0; y < int(20 * c.ratio); ++y) rows += image.pixel(int(100 * c.ratio), y).red() < 128;
    EXPECT_EQ(rows, c.physicalRows);
    EXPECT_EQ(image.pixel(int(5 * c.ratio), int(10 * c.ratio)), Color::White());    // the indent
    EXPECT_EQ(image.pixel(int(185 * c.ratio), int(10 * c.ratio)), Color::White());  // the end indent
  }
}

TEST_F(MaterialWidgetsTest, CheckboxToggles) {
  std::vector<bool> changes;
  bool value = false;
  // Reads value by reference, so calling build() again after changing it shows the new state.
  auto build = [&] {
    showOnPage(Checkbox::Make({.value = value, .onChanged = [&](bool v) { changes.push_back(v); }}));
  };
  build();
  EXPECT_EQ(binding_.renderImage(Color::White()).pixel(20, 20), Color::White());  // unchecked: an outline only
  binding_.tap({20, 20});
  binding_.pump();
  EXPECT_EQ(changes, std::vector<bool>{true});
  value = true;
  build();
  pumpUntilSettled();
  EXPECT_EQ(binding_.renderImage(Color::White()).pixel(13, 13), ThemeData::Light().colorScheme.primary);
  EXPECT_EQ(semantics().toString().find("checked") != std::string::npos, true);
  // Without onChanged the checkbox is disabled, so the tap below must leave the one earlier change
  // as it is.
  showOnPage(Checkbox::Make({.value = true}));
  binding_.tap({20, 20});
  binding_.pump();
  EXPECT_EQ(changes.size(), 1u);  // disabled
}

TEST_F(MaterialWidgetsTest, SliderMapsTapsAndDragsOntoItsPaddedTrack) {
  std::vector<double> values;
  // In a width of 300, padding of 50 leaves a track of 200, from x = 50 to x = 250.
  Slider::Args args{.value = 0.5, .onChanged = [&](double v) { values.push_back(v); }, .trackHeight = 4,
                    .horizontalPadding = 50};
  showOnPage(Make<SizedBox>(300.0, std::nullopt, Slider::Make(args)));
  // The height comes from the thumb's diameter, as the track is only 4 high.
  EXPECT_EQ(globalRect(findOne(ByType<Slider>())).height(), 20);
  // valueAt() needs nothing but the arguments, so a slider outside any tree will do.
  Slider probe(args);
  struct Case {
    double x, value;
  } cases[] = {{50, 0}, {150, 0.5}, {200, 0.75}, {10, 0}, {290, 1}};
  // For x = 200 the value is (200 - 50) / 200 = 0.75; 10 and 290 lie in the padding and clamp to
  // the ends.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(probe.valueAt(c.x, 300), c.value) << c.x;
  binding_.tap({200, 10});
  binding_.pump();
  ASSERT_EQ(values.size(), 1u);
  EXPECT_DOUBLE_EQ(values[0], 0.75);
  // Ends at x = 0, left of the track, so the last value clamps to 0. The slider is not shown again
  // with a new value, so its thumb stays at x = 150 for the pixel checks.
  binding_.drag({150, 10}, {-150, 0});
  binding_.pump();
  EXPECT_DOUBLE_EQ(values.back(), 0.0);
  // The track: active left of the thumb, lighter on the right.
  Image image = binding_.renderImage(Color::White());
  Color primary = ThemeData::Light().colorScheme.primary;
  EXPECT_EQ(image.pixel(80, 10), primary);
  EXPECT_NE(image.pixel(220, 10), primary);
  // The inactive part is a translucent primary over white, so it matches neither of the two.
  EXPECT_NE(image.pixel(220, 10), Color::White());
  EXPECT_EQ(image.pixel(220, 6), Color::White());  // the track is 4 high
  pumpUntilSettled();
}

TEST_F(MaterialWidgetsTest, SliderWithoutThumbOrCallbackIsStill) {
  int thumbs = 0;
  showOnPage(Make<SizedBox>(300.0, std::nullopt,
                            Slider::Make({.value = 0.5, .thumb = [&](Canvas&, Offset, bool) { ++thumbs; }})));
  EXPECT_EQ(thumbs, 1);
  binding_.tap({200, 10});
  binding_.pump();
  // A default thumb centred at x = 150 would reach up to this pixel; the custom one paints
  // nothing.
  EXPECT_EQ(binding_.renderImage(Color::White()).pixel(150, 0), Color::White());
}

TEST_F(MaterialWidgetsTest, IndeterminateProgressBarSweepsWithSquareEnds) {
  auto [from0, to0] = LinearProgressBar::SegmentAt(0);
  EXPECT_EQ(from0, 0);
  EXPECT_EQ(to0, 0);
  auto [fromMid, toMid] = LinearProgressBar::SegmentAt(0.5);
  EXPECT_LT(fromMid, toMid);
  // Only the fraction of t counts, so whole periods drop out.
  EXPECT_EQ(LinearProgressBar::SegmentAt(1.25), LinearProgressBar::SegmentAt(0.25));

  showOnPage(Make<SizedBox>(200.0, std::nullopt, LinearProgressBar::Make({.height = 6})));
  EXPECT_EQ(globalRect(findOne(ByType<LinearProgressBar>())).height(), 6);
  // The segment is empty at time 0, so the clock has to move before there is one to find.
  binding_.pump(Milliseconds(900));
  Image image = binding_.renderImage(Color::White());
  Color primary = ThemeData::Light().colorScheme.primary;
  int x0 = -1, x1 = -1;
  for (int x = 0; x < 200; ++x) {
    // An exact match skips columns where a fractional edge blends with the background.
    if (image.pixel(x, 3) == primary) {
      if (x0 < 0) x0 = x;
      x1 = x;
    }
  }
  // Without a match x1 would still be -1 and could not be used as a column below.
  ASSERT_GE(x0, 0);
  // Square ends: the segment's end column is full height.
  EXPECT_EQ(image.pixel(x1, 0), primary);
  EXPECT_EQ(image.pixel(x1, 5), primary);
  EXPECT_EQ(image.pixel(100, 7), Color::White());
  // It keeps moving.
  binding_.pump(Milliseconds(300));
  EXPECT_TRUE(binding_.frameClock().hasScheduledFrame());
  // The animation restarts itself without end, so the bar is taken out of the tree instead of
  // waiting for it to settle.
  show(Make<SizedBox>(1.0, 1.0));
}

TEST_F(MaterialWidgetsTest, AlertDialogThroughADialogRoute) {
  BuildContext* pushFrom = nullptr;
  // The outer optional tells whether the dialog has completed; the any inside holds what it was
  // popped with.
  std::optional<std::any> result;
  show(Navigator::Make({.initialRoute = [&] {
    return PageRoute::Make([&](BuildContext&) {
      return Make<Builder>([&](BuildContext& c) -> ComponentRef {
        pushFrom = &c;
        return Text::Make("page");
      });
    });
  }}));
  ShowDialog(*pushFrom, [](BuildContext& c) {
    // The button's callback runs long after this builder has returned, so it keeps a pointer to
    // the route's context, from which it finds the Navigator.
    BuildContext* ctx = &c;
    return AlertDialog::Make({.title = Text::Make("Title"),
                              .content = Text::Make("Body"),
                              .actions = {IconButton::Make({.icon = {.codePoint = 0xE5CD},
                                                            .onPressed = [ctx] { Navigator::Of(*ctx).pop(std::any(7)); },
                                                            .semanticLabel = "OK"})}});
  }).then([&](std::any r) { result = r; }).detach();
  pumpUntilSettled();
  Rect title = globalRect(ByText("Title"));
  Rect body = globalRect(ByText("Body"));
  // The page is a bare Text with no Material of its own, so there is only the dialog's to find.
  Rect dialog = globalRect(findOne(ByType<Material>()));  // the dialog's surface
  EXPECT_GE(title.left, 40 + 24);  // inset, then title padding
  EXPECT_GE(body.top, title.bottom + 20);
  EXPECT_GE(dialog.left, 40);
  // The dialog's content is narrower than this, so its minimum width decides.
  EXPECT_GE(dialog.width(), 280);
  EXPECT_TRUE(testing::MatchesGolden(binding_.renderImage(Color::White()), "alert_dialog", 3));
  Rect button = globalRect(findOne(ByType<IconButton>()));
  binding_.tap(button.center());
  pumpUntilSettled();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(std::any_cast<int>(*result), 7);
  EXPECT_TRUE(find(ByText("Title")).empty());
}

}  // namespace
}  // namespace toolkit
