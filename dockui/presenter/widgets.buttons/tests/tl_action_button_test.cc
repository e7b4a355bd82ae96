/*
 * Drives the action button through a widget tester and checks what it hands to the material, ink
 * well, label and nested theme below it. Showing a second button in the place of the first updates
 * the mounted one, which is how the tests switch between enabled and disabled; pumping then moves
 * the clock that fades and slow taps depend on. Taps are observed through callbacks and through
 * the ink well's log records, collected by the first fixture. A second fixture compares the
 * toolkit theme seen inside and outside the button's content.
 */
#include "dockui/presenter/widgets.buttons/tl_action_button.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/material/material.h"
#include "platform/toolkit/material/theme.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace dockui::presenter {
namespace {

using toolkit::Color;
using toolkit::ComponentRef;
using toolkit::EdgeInsets;
using toolkit::Make;
using toolkit::Milliseconds;
using toolkit::testing::ByType;

// Collects the ink well's log lines and offers shortcuts to the parts of the button on screen. The
// shortcuts search the tree anew on each call, so they have to be called again after a show or a
// pump to see the new values.
class TLActionButtonTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override {
    // Records of other loggers are dropped, so the tests can count lines exactly. Any level other
    // than warning is written as INFO.
    listener_ = toolkit::Logger::addListener([this](const toolkit::LogRecord& record) {
      if (record.loggerName == kInkWellLogger) {
        logs_.push_back((record.level == toolkit::Level::kWarning ? "WARNING " : "INFO ") + record.message);
      }
    });
  }
  // The listener captures this fixture, so it must be gone before the fixture is destroyed.
  void TearDown() override { toolkit::Logger::removeListener(listener_); }

  void showButton(ComponentRef button) { show(Make<toolkit::Center>(button)); }
  const toolkit::Material::Args& material() {
    return static_cast<const toolkit::Material&>(findOne(ByType<toolkit::Material>()).component()).args();
  }
  const TLInkWell& inkWell() { return static_cast<const TLInkWell&>(findOne(ByType<TLInkWell>()).component()); }
  Color labelColor() {
    // The style handed to the content (the innermost default style).
    auto styles = find(ByType<toolkit::DefaultTextStyle>());
    // The colour is optional and is dereferenced unchecked, so the innermost style must carry one.
    return *static_cast<const toolkit::DefaultTextStyle&>(styles.back()->component()).style().color;
  }
  const TLActionButton& button() {
    return static_cast<const TLActionButton&>(findOne(ByType<TLActionButton>()).component());
  }

  std::vector<std::string> logs_;
  uint64_t listener_ = 0;
  int presses_ = 0;
};

// The two pumps add up to 510 ms, just past the end of the fade. At 250 ms the fill must equal
// neither end colour, which rules out both a jump and a fade that has not started.
TEST_F(TLActionButtonTest, ADarkPrimaryButtonFadesToItsDisabledColoursOver500Milliseconds) {
  auto style = TLActionButtonStyle::primary(TLTheme(darkThemeMode()));
  TLActionButton::Args enabled{.onPressed = [this] {
    ++presses_;
    return toolkit::Future<void>();
  }};
  showButton(TLActionButton::text("Open", style, enabled));
  EXPECT_EQ(labelColor(), Color(0xFF202124));
  EXPECT_EQ(*material().color, Color(0xFF8AB4F8));
  // Empty arguments mean no callback, which disables the button. The mounted button is updated
  // rather than built afresh, so it has an enabled colour to fade from.
  showButton(TLActionButton::text("Open", style, {}));
  binding_.pump(Milliseconds(250));
  EXPECT_NE(*material().color, Color(0xFF8AB4F8));
  EXPECT_NE(*material().color, Color(0xFF3C4043));
  binding_.pump(Milliseconds(260));
  EXPECT_EQ(labelColor(), Color(0xFF5F6368));
  EXPECT_EQ(*material().color, Color(0xFF3C4043));
}

// No time is pumped after disabling. The fill is still the enabled white, so the fade has not
// advanced, yet the elevation has already gone from 2 to 0: it is not part of the animation.
TEST_F(TLActionButtonTest, TheElevationSwitchesAtOnceWhenTheButtonIsDisabled) {
  auto style = TLActionButtonStyle::protectedStyle(TLTheme(lightThemeMode()));
  showButton(TLActionButton::text("Save", style, {.onPressed = [] { return toolkit::Future<void>(); }}));
  EXPECT_EQ(material().elevation, 2.0);
  showButton(TLActionButton::text("Save", style, {}));
  EXPECT_EQ(material().elevation, 0.0);
  EXPECT_EQ(*material().color, Color(0xFFFFFFFF));  // the fill still fades
}

TEST_F(TLActionButtonTest, OnlyAnExpandingTextButtonHasNoShapeForItsRipple) {
  TLTheme light(lightThemeMode());
  auto onPressed = [] { return toolkit::Future<void>(); };
  showButton(TLActionButton::Make(toolkit::Text::Make("x"), TLActionButtonStyle::textOnlyExpand(light),
                                  {.onPressed = onPressed}));
  EXPECT_EQ(material().shape, nullptr);
  EXPECT_EQ(inkWell().args().customBorder, nullptr);
  showButton(TLActionButton::Make(toolkit::Text::Make("x"), TLActionButtonStyle::primary(light),
                                  {.onPressed = onPressed}));
  auto shape = std::dynamic_pointer_cast<const toolkit::RoundedRectangleBorder>(inkWell().args().customBorder);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->borderRadius(), toolkit::BorderRadius::Circular(32));
  // Compares pointers: the material and the ink well share one shape object, so the ripple has the
  // same outline as the fill.
  EXPECT_EQ(material().shape, inkWell().args().customBorder);
}

// The default inset depends on the constructor as well as the style: with the same expanding
// style, a child gets 0 while a text keeps 28 and 12. A given padding replaces the default. The 64
// × 64 minimum holds in all the cases, even with no inset around a one-letter text.
TEST_F(TLActionButtonTest, EachConstructorHasItsInset) {
  TLTheme light(lightThemeMode());
  auto expand = TLActionButtonStyle::textOnlyExpand(light);
  auto plain = TLActionButtonStyle::primary(light);
  struct Case {
    std::string name;
    ComponentRef button;
    EdgeInsets padding;
  };
  std::vector<Case> cases = {
      {"child, expanding", TLActionButton::Make(toolkit::Text::Make("x"), expand, {}), EdgeInsets::All(0)},
      {"child", TLActionButton::Make(toolkit::Text::Make("x"), plain, {}), EdgeInsets::Symmetric(28, 12)},
      {"child, given", TLActionButton::Make(toolkit::Text::Make("x"), plain, {.padding = EdgeInsets::All(3)}),
       EdgeInsets::All(3)},
      {"text, expanding", TLActionButton::text("x", expand, {}), EdgeInsets::Symmetric(28, 12)},
      {"icon", TLActionButton::icon(toolkit::IconData{.codePoint = 0xe000}, plain, {}), EdgeInsets::Symmetric(20, 0)},
  };
  for (const auto& c : cases) {
    showButton(c.button);
    EXPECT_EQ(button().padding(), c.padding) << c.name;
    EXPECT_GE(globalRect(ByType<TLActionButton>()).width(), 64.0) << c.name;
    EXPECT_GE(globalRect(ByType<TLActionButton>()).height(), 64.0) << c.name;
  }
}

// The press returns a future that stays open until the test completes it, so the tap lasts as long
// as the test pumps: 600 + 2900 = 3500 ms. Until then the button shows its latency ripple and
// ignores further taps. The label "Go" must not appear in the log, which has [REDACTED] in its
// place.
TEST_F(TLActionButtonTest, ASlowTapIsLoggedUnderARedactedLabelAndHoldsTheButton) {
  std::vector<toolkit::Completer<void>> pending;
  auto style = TLActionButtonStyle::primary(TLTheme(lightThemeMode()));
  showButton(TLActionButton::text("Go", style, {.onPressed = [&] {
                                                  ++presses_;
                                                  pending.emplace_back();
                                                  return pending.back().future();
                                                }}));
  tapAt(ByType<TLActionButton>());
  binding_.pump(Milliseconds(600));
  // One more frame, so that a rebuild requested during the 600 ms pump is carried out before the
  // state is inspected.
  binding_.pump();
  // The ripple is held by the ink well's state, not by its arguments, so it is reached through the
  // stateful element.
  auto& well = static_cast<internal::TLInkWellState&>(
      static_cast<toolkit::StatefulElement&>(findOne(ByType<TLInkWell>())).state());
  EXPECT_NE(well.latencyRipple(), nullptr);
  // The first future is still open, so this second tap must not reach the callback and the count
  // stays at 1.
  tapAt(ByType<TLActionButton>());
  EXPECT_EQ(presses_, 1);
  binding_.pump(Milliseconds(2900));
  pending.back().complete();
  // Completing the future only schedules what waits on it; the warning is logged once that work
  // has run.
  isolate_.runUntilIdle();
  ASSERT_EQ(logs_.size(), 2u);
  EXPECT_EQ(logs_[0], "INFO TLButton([REDACTED]) tapped");
  // 3.5 s and the frame of the tap itself.
  EXPECT_EQ(logs_[1].rfind("WARNING TLButton([REDACTED]) tap took 0:00:03.5", 0), 0u) << logs_[1];
  EXPECT_TRUE(logs_[1].ends_with(" to complete")) << logs_[1];
  // Lets the remaining animations end before the fixture is torn down.
  pumpUntilSettled();
}

// The same callback is tried without and with a listener. The first tap must leave the list empty,
// so the single id found at the end can only come from the second.
TEST_F(TLActionButtonTest, TapsWithAnInteractionIdNeedAListener) {
  std::vector<std::string> ids;
  auto style = TLActionButtonStyle::primary(TLTheme(lightThemeMode()));
  TLActionButton::OnPressedWithInteractionId withId = [&](const std::string& id) {
    ids.push_back(id);
    return toolkit::MakeFuture();
  };
  showButton(TLActionButton::text("Go", style, {.onPressedWithInteractionId = withId}));
  tapAt(ByType<TLActionButton>());
  pumpUntilSettled();
  EXPECT_TRUE(ids.empty());  // enabled, but nothing to log on: nothing is called
  showButton(TLActionButton::text("Go", style,
                                  {.onPressedWithInteractionId = withId,
                                   .interactionListener = visualelements::VisualElementController()}));
  tapAt(ByType<TLActionButton>());
  pumpUntilSettled();
  ASSERT_EQ(ids.size(), 1u);
  // The id is generated during the tap, so its length is checked rather than its text.
  EXPECT_EQ(ids[0].size(), 36u);
}

// Toolkit buttons read their look from the nearest toolkit theme: inside the
// button's content that theme carries the button's overrides, outside it does
// not, and everything else follows the ambient theme.
class NestedButtonThemeTest : public toolkit::testing::WidgetTest {
 protected:
  // Stores a copy of the theme found at its own place in the tree, again on each rebuild. The
  // builder keeps the pointer, so the target must outlive the tree; the fixture's members serve
  // for that.
  ComponentRef probe(toolkit::ThemeData* seen) {
    return Make<toolkit::Builder>([seen](toolkit::BuildContext& context) -> ComponentRef {
      *seen = toolkit::Theme::Of(context);
      return toolkit::Text::Make("probe");
    });
  }
  // Both probes sit under the same ambient theme, one beside the button and one in its content, so
  // a difference between them comes from the button. The button's style is built from the light
  // theme whatever the ambient one is, which keeps the two sources apart.
  void showBoth(const toolkit::ThemeData& ambient) {
    auto style = TLActionButtonStyle::primary(TLTheme(lightThemeMode()));
    show(Make<toolkit::Theme>(ambient, toolkit::Column::Make({.children = {
                                           probe(&outside_),
                                           TLActionButton::Make(probe(&inside_), style, {}),
                                       }})));
  }
  toolkit::ThemeData inside_, outside_;
};

// The ambient theme sets fields the button leaves alone, which must come through, and a red text
// button side of width 3, which the button must replace with none.
TEST_F(NestedButtonThemeTest, ButtonsInTheContentTakeTheOverridesAndButtonsOutsideDoNot) {
  toolkit::ThemeData ambient = toolkit::ThemeData::Dark();
  ambient.outlinedButtonTheme.foregroundColor = Color(0xFF00AA00);
  ambient.outlinedButtonTheme.padding = EdgeInsets::All(5);
  ambient.textButtonTheme.foregroundColor = Color(0xFF0000AA);
  ambient.textButtonTheme.side = toolkit::BorderSide{.color = Color(0xFFFF0000), .width = 3};
  ambient.buttonTheme.buttonColor = Color(0xFF111111);
  showBoth(ambient);

  // Compares the whole theme, so an override leaking out of the button in any compared field would
  // fail here.
  EXPECT_EQ(outside_, ambient);

  const toolkit::Size minimum(64, 64);
  // This is not the splash of the style in use, which is 0x33000000 for the light primary preset:
  // the overlay colour in the content does not follow the style.
  EXPECT_EQ(inside_.outlinedButtonTheme.overlayColor, Color(0x16000000));
  EXPECT_EQ(inside_.outlinedButtonTheme.minimumSize, minimum);
  EXPECT_EQ(inside_.textButtonTheme.padding, EdgeInsets::Symmetric(16, 0));
  EXPECT_EQ(inside_.textButtonTheme.minimumSize, minimum);
  EXPECT_EQ(inside_.textButtonTheme.side, toolkit::BorderSide::None());
  // The radius of 2 is for toolkit buttons in the content and is independent of the 32 that the
  // surrounding button uses for itself.
  auto shape = std::dynamic_pointer_cast<const toolkit::RoundedRectangleBorder>(inside_.textButtonTheme.shape);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->borderRadius(), toolkit::BorderRadius::Circular(2));
  EXPECT_FALSE(shape->side().isVisible());
  EXPECT_EQ(inside_.buttonTheme.minWidth, 64.0);
  EXPECT_EQ(inside_.buttonTheme.height, 64.0);

  // What the override does not name is the ambient theme's.
  EXPECT_EQ(inside_.brightness, toolkit::Brightness::kDark);
  EXPECT_EQ(inside_.cardColor, ambient.cardColor);
  // The merge works field by field within a button theme: the outlined theme has a new overlay
  // colour and minimum size, yet keeps its ambient foreground and its padding of 5.
  EXPECT_EQ(inside_.outlinedButtonTheme.foregroundColor, Color(0xFF00AA00));
  EXPECT_EQ(inside_.outlinedButtonTheme.padding, EdgeInsets::All(5));
  EXPECT_EQ(inside_.textButtonTheme.foregroundColor, Color(0xFF0000AA));
  EXPECT_EQ(inside_.buttonTheme.buttonColor, Color(0xFF111111));
  EXPECT_EQ(inside_.buttonTheme.padding, ambient.buttonTheme.padding);
}

// The second call updates the tree already shown, so the content must notice the new ambient theme
// and rebuild. Brightness and card colour show that the new theme came through, and the minimum
// size shows that the overrides were applied to it again.
TEST_F(NestedButtonThemeTest, TheContentFollowsAChangeOfTheAmbientTheme) {
  showBoth(toolkit::ThemeData::Light());
  EXPECT_EQ(inside_.brightness, toolkit::Brightness::kLight);
  toolkit::ThemeData changed = toolkit::ThemeData::Dark();
  changed.cardColor = Color(0xFF123456);
  showBoth(changed);
  EXPECT_EQ(inside_.brightness, toolkit::Brightness::kDark);
  EXPECT_EQ(inside_.cardColor, Color(0xFF123456));
  EXPECT_EQ(inside_.textButtonTheme.minimumSize, toolkit::Size(64, 64));
}

}  // namespace
}  // namespace dockui::presenter
