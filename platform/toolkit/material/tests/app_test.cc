/*
 * Checks what an ApplicationFrame hands down to its home page: the theme, the locale, the text
 * direction and a navigator. The fixture's frame() installs a home whose builder copies what it
 * reads from its context into fixture fields. A test shows such a frame, pumps, and then compares
 * those fields, or pixels of the rendered window, with what it expects. The fields hold what the
 * latest build saw, so they are read only after pumping.
 */
#include "platform/toolkit/material/app.h"

#include <gtest/gtest.h>

#include "platform/toolkit/material/material.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

using testing::ByText;

class ApplicationFrameTest : public testing::WidgetTest {
 protected:
  // A page whose home records the theme, locale and direction it sees.
  ComponentRef frame(ApplicationFrame::Args args) {
    // Replaces any home the caller set. The builder captures `this` and writes to the fixture each
    // time it runs, which is how seen_ can follow a theme animation from frame to frame.
    args.home = Scaffold::Make(
        {.body = Make<Builder>([this](BuildContext& c) -> ComponentRef {
           seen_ = Theme::Of(c);
           locale_ = Localizations::localeOf(c);
           rtl_ = c.dependOnInheritedComponentOfExactType<Directionality>()->direction() == TextDirection::kRtl;
           navigator_ = Navigator::MaybeOf(c) != nullptr;
           return Make<Center>(Material::Make({.type = MaterialType::kCard,
                                               .elevation = 4,
                                               .borderRadius = BorderRadius::Circular(12),
                                               .child = Make<SizedBox>(160.0, 80.0, Text::Make("home"))}));
         }),
         .floatingActionButton = Material::Make(
             {.type = MaterialType::kCircle, .elevation = 6, .color = Color(0xFF1A73E8),
              .child = Make<SizedBox>(48.0, 48.0)})});
    return ApplicationFrame::Make(std::move(args));
  }
  ThemeData seen_;
  // Empty until home has been built once, so a test can tell a missing build from a wrong locale.
  std::optional<intl::Locale> locale_;
  bool rtl_ = false;
  bool navigator_ = false;
};

TEST_F(ApplicationFrameTest, HomeSitsInTheScopeOfTheFirstSupportedLocaleUnderANavigator) {
  struct Case {
    std::vector<intl::Locale> locales;
    std::string tag;
    bool rtl;
  } cases[] = {{{}, "en-US", false},
               {{intl::ParseLocale("de_CH"), intl::ParseLocale("en_US")}, "de-CH", false},
               {{intl::ParseLocale("ar")}, "ar", true}};
  // The first entry decides: de_CH listed before en_US gives de-CH, and an empty list ends up at
  // en-US.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    show(frame({.supportedLocales = c.locales, .localizationsDelegates = std::vector<LocalizationsDelegateRef>{}}));
    pumpUntilSettled();
    ASSERT_TRUE(locale_.has_value());
    EXPECT_EQ(locale_->toLanguageTag(), c.tag);
    EXPECT_EQ(rtl_, c.rtl);
    EXPECT_TRUE(navigator_);
    EXPECT_EQ(find(ByText("home")).size(), 1u);
  }
}

TEST_F(ApplicationFrameTest, ThemeModeFollowsPlatformBrightnessWith200MillisecondAnimation) {
  show(frame({.theme = ThemeData::Light(), .darkTheme = ThemeData::Dark(), .themeMode = ThemeMode::kSystem}));
  pumpUntilSettled();
  EXPECT_EQ(seen_, ThemeData::Light());
  // (5, 5) is clear of the centred 160 × 80 card and of the button, so it shows the bare scaffold
  // background.
  Color lightBackground = binding_.renderImage().pixel(5, 5);
  EXPECT_EQ(lightBackground, ThemeData::Light().scaffoldBackgroundColor);

  binding_.window().setPlatformBrightness(Brightness::kDark);
  binding_.pump(Milliseconds(100));
  // The change reaches the frame and starts the animation within a few
  // frames; 100 ms later it is on its way (light 0xFA, dark 0x20 in each
  // channel), 200 ms later it is done.
  double t = (250.0 - seen_.scaffoldBackgroundColor.red()) / (250.0 - 32.0);
  // A red of 163, for instance, gives t = 87 / 218, about 0.4. Brightness cannot be blended and
  // flips halfway, so the check below derives the expected value from the measured t.
  EXPECT_GT(t, 0.2);
  EXPECT_LT(t, 0.6);
  EXPECT_EQ(seen_.brightness, t < 0.5 ? Brightness::kLight : Brightness::kDark);
  // 250 ms in all, 50 more than the animation lasts, which leaves room for the frames it took to
  // start.
  binding_.pump(Milliseconds(150));
  EXPECT_EQ(seen_, ThemeData::Dark());
  EXPECT_EQ(binding_.renderImage().pixel(5, 5), ThemeData::Dark().scaffoldBackgroundColor);

  // A fixed mode ignores the platform.
  show(frame({.darkTheme = ThemeData::Dark(), .themeMode = ThemeMode::kLight}));
  // The platform is still dark from the steps above, and no `theme` is passed, so this also pins
  // the default theme to the light one.
  pumpUntilSettled();
  EXPECT_EQ(seen_, ThemeData::Light());
  // Without a dark theme the dark platform shows the light one.
  show(frame({.themeMode = ThemeMode::kSystem}));
  pumpUntilSettled();
  EXPECT_EQ(seen_, ThemeData::Light());
}

TEST_F(ApplicationFrameTest, FrameInLightAndDark) {
  for (Brightness b : {Brightness::kLight, Brightness::kDark}) {
    binding_.window().setPlatformBrightness(b);
    // No themeMode is given, so the dark pass also checks that the default mode follows the
    // platform.
    show(frame({.darkTheme = ThemeData::Dark()}));
    pumpUntilSettled();
    Image image = binding_.renderImage();
    EXPECT_TRUE(testing::MatchesGolden(image, b == Brightness::kLight ? "frame_light" : "frame_dark", 3));
    // The floating button sits 16 in from the bottom right corner.
    EXPECT_EQ(image.pixel(400 - 16 - 24, 300 - 16 - 24), Color(0xFF1A73E8));
    EXPECT_EQ(image.pixel(5, 5), (b == Brightness::kLight ? ThemeData::Light() : ThemeData::Dark()).scaffoldBackgroundColor);
  }
}

}  // namespace
}  // namespace toolkit
