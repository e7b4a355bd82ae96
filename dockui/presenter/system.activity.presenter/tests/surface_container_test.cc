/*
 * Checks how a surface is drawn and how it answers touches, from single colour calculations up to
 * whole rendered images. The colour, text style and localization tests call static functions and
 * need no window. The container tests build a SurfaceContainer around position, opacity and hint
 * models that the fixture owns, change those models or send pointer events, and then look at the
 * widgets found, at pixels or at the counters filled by the callbacks. A model change needs a pump
 * before the tree or the image shows it.
 */
#include "dockui/presenter/system.activity.presenter/surface_container.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/material/ink_well.h"
#include "platform/toolkit/material/widgets.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "dockui/presenter/system.activity.presenter/tests/presenter_test_support.h"

namespace dockui::presenter {
namespace {

using presenter_proto::SurfaceHeader;
using testing::Handle;
using toolkit::Color;
using toolkit::Offset;
using toolkit::Size;
using toolkit::testing::ByKey;
using toolkit::testing::ByType;
using AgentStyle = orrindale::api::core_types::CloudProviderInfo::AgentStyle;

// A header whose primary colour has a different value in each channel, so that swapped channels or
// a wrong scale would show in the title colour.
SurfaceHeader MakeHeader(SurfaceHeader::SurfaceHeaderMode mode, AgentStyle::HeaderTheme theme) {
  SurfaceHeader header;
  header.set_title("Weather");
  header.set_surfaceheadermode(mode);
  auto* style = header.mutable_provider()->mutable_cloudproviderinfo()->mutable_agentstyle();
  style->set_headertheme(theme);
  style->mutable_primarycolor()->set_red(0.0f);
  style->mutable_primarycolor()->set_green(0.5f);
  style->mutable_primarycolor()->set_blue(1.0f);
  return header;
}

TEST(HeaderWidgetTest, ColoursByModeThemeAndHeaderTheme) {
  const TLTheme light(lightThemeMode()), dark(darkThemeMode());
  const Color white(0xFFFFFFFF), black(0xFF000000), grey(0xFF80868B), transparent(0x00000000);
  // The middle channel also pins the rounding: 0.5 × 255 is 127.5, and the expected 0x7F is 127,
  // so the fraction is cut off.
  const Color primary(0xFF007FFF);  // 0, 0.5, 1 read as 0 to 1
  struct Case {
    SurfaceHeader::SurfaceHeaderMode mode;
    AgentStyle::HeaderTheme headerTheme;
    bool darkTheme;
    Color bar, icon, title;
  };
  // In the canvas rows neither the header theme nor the app theme changes the result. In the
  // unspecified rows the bar is transparent and the header theme picks the icon colour; the app
  // theme matters only for the titles of LIGHT and DEFAULT, which turn white in the dark so that
  // they stay readable.
  const Case cases[] = {
      {SurfaceHeader::CANVAS, AgentStyle::DARK, false, white, grey, black},
      {SurfaceHeader::CANVAS, AgentStyle::DEFAULT, true, white, grey, black},
      {SurfaceHeader::CANVAS, AgentStyle::LIGHT, true, white, grey, black},
      {SurfaceHeader::HEADER_MODE_UNSPECIFIED, AgentStyle::DARK, false, transparent, white, white},
      {SurfaceHeader::HEADER_MODE_UNSPECIFIED, AgentStyle::LIGHT, false, transparent, grey, black},
      {SurfaceHeader::HEADER_MODE_UNSPECIFIED, AgentStyle::DEFAULT, false, transparent, grey, primary},
      {SurfaceHeader::HEADER_MODE_UNSPECIFIED, AgentStyle::DARK, true, transparent, white, white},
      {SurfaceHeader::HEADER_MODE_UNSPECIFIED, AgentStyle::LIGHT, true, transparent, grey, white},
      {SurfaceHeader::HEADER_MODE_UNSPECIFIED, AgentStyle::DEFAULT, true, transparent, grey, white},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(SurfaceHeader::SurfaceHeaderMode_Name(c.mode) + " " + AgentStyle::HeaderTheme_Name(c.headerTheme) +
                 (c.darkTheme ? " dark" : " light"));
    const SurfaceHeader header = MakeHeader(c.mode, c.headerTheme);
    EXPECT_EQ(HeaderWidget::computeBackgroundColor(header), c.bar);
    EXPECT_EQ(HeaderWidget::iconColor(header), c.icon);
    const toolkit::TextStyle style = HeaderWidget::computeTextStyle(header, c.darkTheme ? dark : light);
    EXPECT_EQ(style.color, c.title);
    EXPECT_EQ(style.fontSize, 36);
    EXPECT_EQ(style.fontWeight, 400);
    EXPECT_DOUBLE_EQ(*style.height, 40.0 / 36.0);
    EXPECT_EQ(style.fontFamily, "VeltraSans");
    EXPECT_EQ(style.fontFamilyFallback.size(), 20u);
  }
}

// Unlike the primary colour above, these channels are read on a scale of 0 to 255: 12.9 becomes
// 12, not 13, and alpha is full.
TEST(SurfaceContainerColoursTest, ProviderColourChannelsAreCutToWholeNumbers) {
  orrindale::api::core_types::governed::Color color;
  color.set_red(12.9f);
  color.set_green(0.0f);
  color.set_blue(255.0f);
  EXPECT_EQ(SurfaceContainer::providerBackgroundColor(color), Color::FromARGB(255, 12, 0, 255));
}

// Converting a float to an integer type that can't hold its value is undefined in C++, so the
// limits have to apply before the conversion. 255.9 is cut to 255, 256 and infinity are held at
// 255, negative values end at 0, and so does NaN, which compares false with both limits and is
// easily missed by a plain range check.
TEST(SurfaceContainerColoursTest, ProviderColourChannelsOutsideTheRangeAreHeldToIt) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    int channel;
  } cases[] = {
      {255.9f, 255}, {256.0f, 255}, {300.5f, 255}, {3e38f, 255}, {kInfinity, 255},
      {-0.5f, 0},    {-1.0f, 0},    {-3e38f, 0},   {-kInfinity, 0}, {kNaN, 0},
  };
  for (const Case& c : cases) {
    orrindale::api::core_types::governed::Color color;
    color.set_red(c.value);
    color.set_green(c.value);
    color.set_blue(c.value);
    EXPECT_EQ(SurfaceContainer::providerBackgroundColor(color), Color::FromARGB(255, c.channel, c.channel, c.channel))
        << c.value;
  }
}

// A locale without texts of its own still gets readable English labels instead of an error.
TEST(PresenterLocalizationsTest, EnglishTextsWithoutATable) {
  for (const std::string locale : {"", "en-US", "xx-YY"}) {
    const auto texts = PresenterLocalizations::withLocale(locale);
    EXPECT_EQ(texts.close(), "Close") << locale;
    EXPECT_EQ(texts.thirdPartyBrandIcon(), "Third party brand icon") << locale;
    EXPECT_EQ(texts.navigatedBack(), "Navigated back.") << locale;
  }
}

// One surface container over the 400 × 300 window.
class SurfaceContainerTest : public toolkit::testing::WidgetTest {
 protected:
  void TearDown() override {
    hint_->dispose();
    models_.surfaceOpacity->dispose();
    models_.surfacePosition->dispose();
  }
  struct Options {
    std::optional<SurfaceHeader> header{};
    bool enableAnimation = true;
    bool dark = false;
    std::optional<Color> background{};
  };
  // Shows a container built from the options, and may be called again within a test. The models
  // and counters are fixture members and keep their values over such a second call, so a loop that
  // calls it has to reset what it compares.
  void showContainer(const Options& options) {
    activity_proto::BackGestureOptions backGesture;
    backGesture.set_enableanimation(options.enableAnimation);
    toolkit::ComponentRef header;
    if (options.header) header = toolkit::Make<HeaderWidget>(*options.header, [this] { ++exits_; });
    auto hint = toolkit::Make<GestureHintWidget>(
        hint_->opacity(), [this] { ++shows_; }, [this] { ++taps_; });
    // The callbacks keep only the kind of each gesture step and its order. The end also records
    // the hash of the handle, which tells whether the container reports its own surface.
    auto container = toolkit::Make<SurfaceContainer>(SurfaceContainer::Args{
        .viewHandle = Handle("a"),
        .surfacePosition = models_.surfacePosition,
        .surfaceOpacity = models_.surfaceOpacity,
        .onGestureStarted = [this](Offset) { calls_.push_back("start"); },
        .onGestureSwipeUpdated = [this](Offset) { calls_.push_back("update"); },
        .onGestureSwipeEnded = [this](const ViewHandle& handle) { calls_.push_back("end " + std::to_string(ViewHandleHashCode(handle))); },
        .header = header,
        .gestureHint = hint,
        .view = toolkit::Make<toolkit::SizedBox>(200.0, 100.0, toolkit::Container::Make({.color = Color(0xFF34A853)})),
        .containerBackgroundColor = options.background,
        .backGestureOptions = backGesture,
        .surfaceHeader = options.header,
    });
    show(toolkit::Make<InheritedTheme>(TLTheme(options.dark ? darkThemeMode() : lightThemeMode()), container));
  }
  double x() { return models_.surfacePosition->xPosition()->value(); }

  // Has the size of the tester's window and must be declared before models_, whose initializer
  // reads it.
  Observable<Size> screen_ = std::make_shared<toolkit::ValueNotifier<Size>>(Size(400, 300));
  SurfaceModels models_ = SurfaceModels::Make(screen_);
  // The false turns fading off for the hint, so its opacity reaches the new value at once and one
  // pump is enough to see it.
  std::shared_ptr<GestureHintOpacityModel> hint_ =
      std::make_shared<GestureHintOpacityModel>(std::make_shared<toolkit::ValueNotifier<bool>>(false));
  int exits_ = 0, shows_ = 0, taps_ = 0;
  std::vector<std::string> calls_;
};

TEST_F(SurfaceContainerTest, AClippedSurfaceShowsNeitherHeaderNorItsBackgroundNorStripNorHint) {
  showContainer({.header = MakeHeader(SurfaceHeader::CANVAS, AgentStyle::DEFAULT)});
  struct Case {
    double clip;
    size_t shown;
  };
  // The clip goes from 0 to 4 and back, which shows that the parts are left out only while the
  // surface is clipped and return afterwards.
  for (Case c : {Case{0.0, 1}, Case{4.0, 0}, Case{0.0, 1}}) {
    models_.surfacePosition->jumpClipAmount(c.clip);
    binding_.pump();
    EXPECT_EQ(find(ByType<HeaderWidget>()).size(), c.shown) << c.clip;
    EXPECT_EQ(find(ByKey(SurfaceContainer::HeaderBackgroundKey())).size(), c.shown) << c.clip;
    EXPECT_EQ(find(ByKey(SurfaceContainer::EdgeStripKey())).size(), c.shown) << c.clip;
    EXPECT_EQ(find(ByType<GestureHintWidget>()).size(), c.shown) << c.clip;
  }
}

TEST_F(SurfaceContainerTest, TheHeaderBackgroundIsTheProviderColourUnlessThereIsAnImage) {
  for (bool withImage : {false, true}) {
    SCOPED_TRACE(withImage ? "image and colour" : "colour");
    SurfaceHeader header = MakeHeader(SurfaceHeader::HEADER_MODE_UNSPECIFIED, AgentStyle::DEFAULT);
    auto* style = header.mutable_provider()->mutable_cloudproviderinfo()->mutable_agentstyle();
    style->mutable_backgroundcolor()->set_red(12.9f);
    style->mutable_backgroundcolor()->set_blue(255.0f);
    // The address lies in a reserved domain that doesn't resolve, so no picture is drawn. What
    // remains below is the container's white, which proves that setting an image alone is enough
    // to leave out the provider colour.
    if (withImage) style->set_landscapebackgroundimageurl("https://images.invalid/landscape.png");
    // A container colour leaves out the gradient, so only the header's background shows.
    showContainer({.header = header, .background = Color(0xFFFFFFFF)});
    binding_.pump();
    const Color below = binding_.renderImage().pixel(200, 280);
    if (withImage) {
      EXPECT_EQ(below, Color(0xFFFFFFFF));
    } else {
      EXPECT_EQ(below, Color::FromARGB(255, 12, 0, 255));
    }
  }
}

TEST_F(SurfaceContainerTest, TheHintPillFollowsTheHintOpacity) {
  showContainer({});
  EXPECT_TRUE(find(ByKey(GestureHintWidget::PillKey())).empty());
  hint_->showGestureHint();  // without fading: straight to 1
  binding_.pump();
  ASSERT_EQ(find(ByKey(GestureHintWidget::PillKey())).size(), 1u);
  const toolkit::Rect pill = globalRect(ByKey(GestureHintWidget::PillKey()));
  // The pill stands at 0.018 of the free width, which is 400 less its own 8: 0.018 × 392 is about
  // 7.06. It is centred in height, as (300 − 72) / 2 gives the top of 114.
  EXPECT_NEAR(pill.left, 0.018 * 392, 0.01);
  EXPECT_EQ(pill.width(), 8);
  EXPECT_EQ(pill.height(), 72);
  EXPECT_EQ(pill.top, 114);
  hint_->fadeOut();
  binding_.pump();
  EXPECT_TRUE(find(ByKey(GestureHintWidget::PillKey())).empty());
}

// Shows the hint without a surface around it, so the pixels hold nothing but the pill.
class GestureHintWidgetTest : public toolkit::testing::WidgetTest {};

TEST_F(GestureHintWidgetTest, APillOfHalfOpacityIsGreyAtAlpha128) {
  struct Case {
    double opacity;
    bool pill;
  };
  for (Case c : {Case{0.0, false}, Case{0.5, true}, Case{1.0, true}}) {
    auto opacity = std::make_shared<toolkit::ValueNotifier<double>>(c.opacity);
    show(toolkit::Make<GestureHintWidget>(opacity, [] {}, [] {}));
    // The middle of the pill, which spans about 7 to 15 across and 114 to 186 down.
    const Color centre = binding_.renderImage().pixel(11, 150);
    if (!c.pill) {
      EXPECT_EQ(centre.alpha(), 0) << c.opacity;
    } else {
      // Colour and opacity are checked apart: with alpha set to full the grey must be the same at
      // any opacity, and the alpha itself must be within 1 of the rounded value, 128 for 0.5.
      EXPECT_EQ(centre.withAlpha(255), Color(0xFFBDBDBD)) << c.opacity;
      EXPECT_NEAR(centre.alpha(), std::lround(c.opacity * 255), 1) << c.opacity;
    }
  }
}

TEST_F(SurfaceContainerTest, TouchesShowTheHintAndATapOnTheVisibleHintBounces) {
  showContainer({});
  // Anywhere on the surface: down and up each show the hint.
  binding_.dispatchPointerEvent(toolkit::PointerEvent::Down(1, Offset(250, 200)));
  binding_.dispatchPointerEvent(toolkit::PointerEvent::Up(1, Offset(250, 200)));
  EXPECT_EQ(shows_, 2);
  EXPECT_EQ(taps_, 0);
  struct Case {
    double opacity;
    int shows;
    int taps;
  };
  // Hidden: the tap shows it (after the pointer's own two); visible: it bounces.
  for (Case c : {Case{0.0, 3, 0}, Case{1.0, 2, 1}}) {
    // The callbacks only count and don't touch hint_, so the test makes the hint visible itself.
    // It stays visible from then on, which is why the hidden case has to come first.
    if (c.opacity > 0) hint_->showGestureHint();
    binding_.pump();
    // Clears the counts left by the touches above or by the case before, so that each case counts
    // its own tap only.
    shows_ = taps_ = 0;
    tapAt(ByKey(GestureHintWidget::TapTargetKey()));
    binding_.pump();
    EXPECT_EQ(shows_, c.shows) << c.opacity;
    EXPECT_EQ(taps_, c.taps) << c.opacity;
  }
}

TEST_F(SurfaceContainerTest, TheEdgeStripMovesTheSurfaceOnlyWithAnimationButAlwaysReports) {
  for (bool animate : {false, true}) {
    SCOPED_TRACE(animate ? "animated" : "still");
    calls_.clear();
    models_.surfacePosition->jump(0);
    showContainer({.enableAnimation = animate});
    dragAt(ByKey(SurfaceContainer::EdgeStripKey()), Offset(100, 0));
    // Stops the test if a step is missing, since front(), back() and the index 1 below need the
    // entries to be there.
    ASSERT_GE(calls_.size(), 3u);
    EXPECT_EQ(calls_.front(), "start");
    EXPECT_EQ(calls_[1], "update");
    EXPECT_EQ(calls_.back(), "end " + std::to_string(ViewHandleHashCode(Handle("a"))));
    if (animate) {
      // The drag is 100 long, but only more than half of it is asked for, so the test doesn't fix
      // how much of the drag moves the surface.
      EXPECT_GT(x(), 50);
    } else {
      EXPECT_EQ(x(), 0);
    }
  }
}

// The header's close button is the toolkit's icon button: a press shows its
// ink and gives the tap's feedback; the tap leaves through the exit callback.
TEST_F(SurfaceContainerTest, TheCloseButtonGivesPressFeedbackAndExits) {
  showContainer({.header = MakeHeader(SurfaceHeader::CANVAS, AgentStyle::DEFAULT)});
  binding_.pump(toolkit::Milliseconds(400));
  const auto buttons = find(ByType<toolkit::IconButton>());
  ASSERT_EQ(buttons.size(), 1u);
  const toolkit::Rect box = globalRect(*buttons[0]);
  EXPECT_DOUBLE_EQ(box.height(), 48);
  // The box is 79 wide and ends at 400, so it starts at 321. The glyph sits in the left 48 of it:
  // its centre is at 321 + 24 = 345, and the point beside it at 327.
  EXPECT_DOUBLE_EQ(box.width(), 48 + 31);
  EXPECT_DOUBLE_EQ(box.right, 400);
  // A point of the white bar beside the glyph, inside the button's ink circle.
  const toolkit::Offset glyphCentre(box.left + 24, box.center().dy);
  const toolkit::Offset beside = glyphCentre + Offset(-18, 0);
  // Taken before the press as a baseline; without it a different colour later would not prove that
  // ink was drawn.
  EXPECT_EQ(binding_.renderImage().pixel(int(beside.dx), int(beside.dy)), Color(0xFFFFFFFF));
  // The record is shared by the whole process, so older entries have to go before this tap is
  // counted.
  toolkit::Feedback::ClearRecorded();
  binding_.dispatchPointerEvent(toolkit::PointerEvent::Down(1, glyphCentre, isolate_.now()));
  binding_.pump(toolkit::Milliseconds(200));
  EXPECT_NE(binding_.renderImage().pixel(int(beside.dx), int(beside.dy)), Color(0xFFFFFFFF)) << "no ink under the press";
  binding_.dispatchPointerEvent(toolkit::PointerEvent::Up(1, glyphCentre, isolate_.now()));
  binding_.pump();
  EXPECT_EQ(exits_, 1);
  EXPECT_EQ(toolkit::Feedback::Recorded(), std::vector<toolkit::Feedback::Kind>{toolkit::Feedback::Kind::kTapSound});
  binding_.pump(toolkit::Milliseconds(1000));
}

TEST_F(SurfaceContainerTest, Goldens) {
  struct Case {
    std::string golden;
    SurfaceHeader::SurfaceHeaderMode mode;
    bool dark;
  };
  const Case cases[] = {
      {"surface_canvas_header", SurfaceHeader::CANVAS, false},
      {"surface_unspecified_header_dark", SurfaceHeader::HEADER_MODE_UNSPECIFIED, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    // The models outlive each picture, so the surface is put back to the left edge before the next
    // one is shown.
    models_.surfacePosition->jump(0);
    showContainer({.header = MakeHeader(c.mode, AgentStyle::DARK), .dark = c.dark});
    binding_.pump(toolkit::Milliseconds(400));
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), c.golden, 2));
  }
}

}  // namespace
}  // namespace dockui::presenter
