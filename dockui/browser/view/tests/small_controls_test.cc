/*
 * Exercises the small browser controls: window buttons, tap detectors, the focusable portal, the
 * scrim and the slider thumb. Widget tests go through showLogged, which mounts a control under a
 * light theme and a logging service whose handler writes impressions and taps into events_. A test
 * then taps or moves focus, settles, and compares counters or recorded lists, so both missing and
 * repeated callbacks show up. The scrim and thumb tests need no widget tree: they read a colour
 * directly or paint into an image and sample its pixels.
 */
#include "dockui/browser/view/small_controls.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/client/testing/view_testing.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/visualelements/visual_element.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/image.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/visibility/visibility_detector.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/raw_gestures.h"

namespace dockui::browser {
namespace {

namespace ve = dockui::visualelements;
using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::testing::ByType;

// Records impressions and taps by visual-element type.
class RecordingHandler final : public ve::EventHandler {
 public:
  // The vector is borrowed, not owned, so it has to outlive the handler and the logging service
  // that holds the handler.
  explicit RecordingHandler(std::vector<std::string>* events) : events_(events) {}
  // An entry is the kind of event followed by the numeric type id, so a button made with veType
  // 501 yields "impression 501". The expected lists in the tests are written in this form.
  void onImpression(const ve::NodeRef& node) override { events_->push_back("impression " + typeOf(node)); }
  std::optional<::ClientEventIdMessage> onInteraction(const ve::NodeRef& node, const ve::Interaction&) override {
    events_->push_back("tap " + typeOf(node));
    return std::nullopt;
  }
  void onVisibilityUpdate(const ve::NodeRef&) override {}

 private:
  static std::string typeOf(const ve::NodeRef& node) { return std::to_string(node->veData().veType.id()); }
  std::vector<std::string>* events_;
};

// Takes every pointer that goes down on it, as the page's own view does.
class ClaimingRecognizer final : public toolkit::OneSequenceGestureRecognizer {
 public:
  using OneSequenceGestureRecognizer::OneSequenceGestureRecognizer;
  // Accepting during the down event settles the gesture arena before the pointer comes up, so a
  // competing tap recognizer has already lost when the tap ends.
  void addAllowedPointer(const toolkit::PointerEvent& down) override {
    startTrackingPointer(down.pointer, down.transform);
    resolvePointer(down.pointer, toolkit::GestureDisposition::kAccepted);
    ++claimed;
  }
  // Static because the detector's factory creates the recognizer and the test never holds the
  // instance. The count outlives a single test, so whoever reads it sets it to zero first.
  static inline int claimed = 0;
};

ComponentRef ClaimingView() {
  return toolkit::RawGestureDetector::Make({.gestures = {toolkit::RecognizerFactory<ClaimingRecognizer>()},
                                            .behavior = toolkit::HitTestBehavior::kOpaque,
                                            .child = Make<toolkit::SizedBox>(200.0, 100.0)});
}

class SmallControlsTest : public ferrane::client::testing::ViewTest {
 protected:
  // The base class is set up first, then the service takes ownership of the one recording handler.
  // The handler keeps a pointer to events_, which is declared before logging_ and is therefore
  // destroyed after the fixture's own reference to the service.
  void SetUp() override {
    ViewTest::SetUp();
    std::vector<std::unique_ptr<ve::EventHandler>> handlers;
    handlers.push_back(std::make_unique<RecordingHandler>(&events_));
    logging_ = std::make_shared<ve::VELoggingService>(std::move(handlers));
  }
  // Center lets the child keep its own size instead of being stretched to the window, so a 30 by
  // 30 button or a 100 by 100 box is laid out at those dimensions.
  void showLogged(ComponentRef child) {
    pumpView(Make<ve::VELoggingServiceProvider>(
        logging_, Make<presenter::InheritedTheme>(presenter::TLTheme(presenter::lightThemeMode()),
                                                  Make<toolkit::Center>(child))));
  }

  std::vector<std::string> events_;
  std::shared_ptr<ve::VELoggingService> logging_;
};

TEST_F(SmallControlsTest, AButtonWithoutOnPressedIgnoresTapsButKeepsItsVisualElement) {
  int pressed = 0;
  auto onPressed = [&pressed] {
    ++pressed;
    return toolkit::MakeFuture();
  };
  struct Case {
    std::string name;
    bool enabled;
    ComponentRef button;
    std::vector<std::string> expected;
  };
  // The rows separate two independent things, the callback and the visual element. Without
  // onPressed the impression is still logged but no tap is, and with an empty element id the press
  // still counts while nothing is logged. The text form is given no id here, yet is expected to
  // log under 124170.
  const std::vector<Case> cases = {
      {"plain", true,
       BrowserWindowButton::Make({.child = Make<toolkit::SizedBox>(30.0, 30.0), .onPressed = onPressed, .veType = 501}),
       {"impression 501", "tap 501"}},
      {"plain disabled", false,
       BrowserWindowButton::Make({.child = Make<toolkit::SizedBox>(30.0, 30.0), .veType = 501}),
       {"impression 501"}},
      {"glyph disabled", false, BrowserWindowButton::glyph({.codePoint = 0xE5C4}, nullptr, nullptr, "Go back", 502),
       {"impression 502"}},
      {"text", true,
       BrowserWindowButton::text("1x", nullptr, onPressed, "Change Playback Speed",
                                 presenter::TLActionButton::defaultLabelStyle()),
       {"impression 124170", "tap 124170"}},
      {"no visual element", true, BrowserWindowButton::glyph({.codePoint = 0xE5C4}, nullptr, onPressed, "Go back", {}),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both records start empty for each row, so the comparisons below see only what this button
    // caused.
    events_.clear();
    pressed = 0;
    showLogged(c.button);
    // Forces the visibility report out before the tap, which fixes the order the expected lists
    // rely on: impression first, then tap.
    toolkit::VisibilityDetectorController::instance().notifyNow();
    tapAt(ByType<presenter::TLActionButton>());
    settle();
    EXPECT_EQ(pressed, c.enabled ? 1 : 0);
    EXPECT_EQ(events_, c.expected);
    // Empties the tree so that the next row's button is mounted afresh rather than replacing this
    // one in place.
    pumpView(toolkit::SizedBox::Shrink());
  }
}

TEST_F(SmallControlsTest, TheButtonsFormsSetTheirPaddingAndStyle) {
  const auto theme = presenter::TLTheme(presenter::darkThemeMode());
  const auto style = BrowserWindowButton::defaultIconStyle(theme);
  EXPECT_EQ(style.textColor, toolkit::Color(0xFFE8EAED));
  EXPECT_EQ(style.backgroundColor, toolkit::Color::Transparent());
  EXPECT_EQ(style.disabledColor, toolkit::Color::Transparent());
  EXPECT_EQ(BrowserWindowButton::defaultIconStyle(presenter::TLTheme(presenter::lightThemeMode())).textColor,
            toolkit::Color(0xFF3C4043));

  struct Case {
    std::string name;
    ComponentRef button;
    toolkit::EdgeInsets padding;
  };
  // The rows without an explicit padding pin the defaults: 20 at the left and right for the plain
  // and glyph forms, and 56 on the left only for the text form. The padded row shows that a given
  // value replaces the default instead of adding to it.
  const std::vector<Case> cases = {
      {"plain", BrowserWindowButton::Make({.child = Make<toolkit::SizedBox>(30.0, 30.0)}),
       toolkit::EdgeInsets::Symmetric(20, 0)},
      {"plain padded",
       BrowserWindowButton::Make({.child = Make<toolkit::SizedBox>(30.0, 30.0), .padding = toolkit::EdgeInsets::All(4)}),
       toolkit::EdgeInsets::All(4)},
      {"text", BrowserWindowButton::text("2x", nullptr, nullptr, std::nullopt, presenter::TLActionButton::defaultLabelStyle()),
       toolkit::EdgeInsets::LTRB(56, 0, 0, 0)},
      {"glyph", BrowserWindowButton::glyph({.codePoint = 0xE5C4}, nullptr, nullptr, std::nullopt, {}),
       toolkit::EdgeInsets::Symmetric(20, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    showLogged(c.button);
    // The downcast is valid because the finder matched on exactly this component type.
    const auto& button = static_cast<const presenter::TLActionButton&>(
        findOne(ByType<presenter::TLActionButton>()).component());
    EXPECT_EQ(button.padding(), c.padding);
    // The expected style uses the light theme because that is the one showLogged installs,
    // although the checks at the top of the test start from the dark one.
    EXPECT_EQ(button.style(), BrowserWindowButton::defaultIconStyle(presenter::TLTheme(presenter::lightThemeMode())));
    pumpView(toolkit::SizedBox::Shrink());
  }
}

TEST_F(SmallControlsTest, ThePassthroughDetectorReportsEachTapOnceWhetherItWinsOrLoses) {
  int taps = 0;
  auto count = [&taps] { ++taps; };
  // Over a view that claims every pointer: the detector loses each arena.
  ClaimingRecognizer::claimed = 0;
  showLogged(PassthroughGestureDetector::Make(
      {.child = ClaimingView(), .onTap = count, .behavior = toolkit::HitTestBehavior::kOpaque}));
  // Comparing after each tap, not just at the end, catches a tap that is reported twice as well as
  // one that is lost: after the second tap the count must be exactly 2.
  for (int i = 1; i <= 3; ++i) {
    tapAt(ByType<toolkit::SizedBox>());
    settle();
    EXPECT_EQ(taps, i);
  }
  // Shows that the inner view received the same three pointers, so the detector counted them
  // without taking them away.
  EXPECT_EQ(ClaimingRecognizer::claimed, 3);

  // Over a plain box it wins and reports the completed tap.
  taps = 0;
  showLogged(PassthroughGestureDetector::Make({.child = Make<toolkit::SizedBox>(200.0, 100.0),
                                               .onTap = count,
                                               .behavior = toolkit::HitTestBehavior::kOpaque}));
  tapAt(ByType<toolkit::SizedBox>());
  settle();
  EXPECT_EQ(taps, 1);
}

TEST_F(SmallControlsTest, AFocusableDetectorTakesFocusBeforeItsTap) {
  auto node = std::make_shared<toolkit::FocusNode>("detector");
  // Focus is sampled inside the tap callback, since checking afterwards could not tell which came
  // first. The single expected entry also proves that the callback ran once.
  std::vector<bool> focusedAtTap;
  showLogged(Make<FocusableGestureDetector>(
      toolkit::Container::Make({.color = toolkit::Color(0xFF1A73E8), .width = 100, .height = 100}), node,
      [&] { focusedAtTap.push_back(node->hasFocus()); }));
  EXPECT_FALSE(node->hasFocus()) << "it does not take focus by being shown";
  tapAt(ByType<FocusableGestureDetector>());
  settle();
  EXPECT_TRUE(node->hasFocus());
  EXPECT_EQ(focusedAtTap, std::vector<bool>{true});
}

TEST_F(SmallControlsTest, APortalTakesFocusWhenShownAndATapOnItWhileFocusedChangesNothing) {
  std::vector<bool> changes;
  auto other = std::make_shared<toolkit::FocusNode>("other");
  ComponentRef portal = Make<FocusablePortal>(
      ferrane::Ref<orrindale::ferrane::client::core::portals::ViewHandle>(), [&](bool focused) { changes.push_back(focused); });
  // The portal fills a 200 by 100 box above a second focusable control 50 high, which gives the
  // test somewhere else to send the focus.
  showLogged(toolkit::Column::Make(
      {.mainAxisSize = toolkit::MainAxisSize::kMin,
       .children = {Make<toolkit::SizedBox>(200.0, 100.0, portal),
                    Make<FocusableGestureDetector>(Make<toolkit::SizedBox>(200.0, 50.0), other)}}));
  settle();
  EXPECT_EQ(changes, std::vector<bool>{true}) << "autofocus";
  tapAt(ByType<FocusablePortal>());
  settle();
  EXPECT_EQ(changes, std::vector<bool>{true}) << "a tap while focused";

  // Focus elsewhere and back: each change is reported.
  other->requestFocus();
  // Lets the loss of focus be delivered before the tap asks for it back, so that false and true
  // arrive as two separate changes.
  settle();
  tapAt(ByType<FocusablePortal>());
  settle();
  EXPECT_EQ(changes, (std::vector<bool>{true, false, true}));
}

// Only the opacity differs between the two colours, both of which are black: 0xCC is 204 of 255,
// or 80 percent, and 0xE7 is 231 of 255, about 91 percent. The operating system is set through a
// static call, so the test sets it again at the end to keep the override from reaching later
// tests.
TEST_F(SmallControlsTest, TheScrimsColourFollowsTheOperatingSystem) {
  EXPECT_EQ(WebScrim(toolkit::SizedBox::Shrink()).color(), toolkit::Color(0xCC000000));
  toolkit::Binding::setOperatingSystem("Mauvent");
  EXPECT_EQ(WebScrim(toolkit::SizedBox::Shrink()).color(), toolkit::Color(0xE7000000));
  toolkit::Binding::setOperatingSystem("");
}

TEST_F(SmallControlsTest, TheSliderThumbIsAFourByTwentyBarCentredOnThePosition) {
  EXPECT_EQ(RectangularSliderThumbShape::preferredSize(true), toolkit::Size(4, 20));
  EXPECT_EQ(RectangularSliderThumbShape::preferredSize(false), toolkit::Size(4, 20));
  toolkit::Image image(100, 60);
  cairo_t* cr = cairo_create(image.surface());
  {
    toolkit::Canvas canvas(cr);
    RectangularSliderThumbShape::painter(toolkit::Color(0xFF1A73E8))(canvas, toolkit::Offset(50, 30), true);
  }
  cairo_destroy(cr);
  // Cairo may hold back drawing, so the surface is flushed before its pixels are read directly.
  cairo_surface_flush(image.surface());
  auto pixel = [&](int x, int y) { return image.pixel(x, y); };
  // A 4 by 20 bar centred on (50, 30) spans x from 48 to 52 and y from 20 to 40, with the far
  // edges excluded. It therefore fills columns 48 to 51 and rows 20 to 39, and the four
  // transparent samples lie one pixel outside each side.
  EXPECT_EQ(pixel(50, 30), toolkit::Color(0xFF1A73E8));
  EXPECT_EQ(pixel(48, 20), toolkit::Color(0xFF1A73E8));
  EXPECT_EQ(pixel(51, 39), toolkit::Color(0xFF1A73E8));
  EXPECT_EQ(pixel(47, 30), toolkit::Color::Transparent());
  EXPECT_EQ(pixel(52, 30), toolkit::Color::Transparent());
  EXPECT_EQ(pixel(50, 19), toolkit::Color::Transparent());
  EXPECT_EQ(pixel(50, 40), toolkit::Color::Transparent());
}

}  // namespace
}  // namespace dockui::browser
