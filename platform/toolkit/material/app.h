// platform/toolkit/material/app.h
//
// - ApplicationFrame: the root of an app. It picks the theme (the dark theme
//   when the theme mode says dark, or follows the platform's brightness and
//   that is dark), animates theme changes (200 ms, linear, unless given),
//   installs the localization scope of its first supported locale with the
//   given delegates (the standard ones unless given), and shows its home as
//   the first route of a navigator;
// - Scaffold: a page: a material of the background colour (the theme's
//   scaffold background unless given) holding the body, with a floating
//   button 16 pixels in from the bottom right corner.
//
// Example:
//   binding.attachRoot(toolkit::ApplicationFrame::Make(
//       {.themeMode = toolkit::ThemeMode::kSystem,
//        .home = toolkit::Scaffold::Make({.body = toolkit::Text::Make("Hello")})}));
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/intl/intl.h"
#include "platform/toolkit/localization/localizations.h"
#include "platform/toolkit/material/theme.h"
#include "platform/toolkit/navigation/navigator.h"

namespace toolkit {

enum class ThemeMode { kSystem, kLight, kDark };

class ApplicationFrame : public StatelessComponent {
 public:
  struct Args {
    ThemeData theme = ThemeData::Light();
    std::optional<ThemeData> darkTheme{};
    ThemeMode themeMode = ThemeMode::kSystem;
    // The first is the locale of the localization scope; empty: en_US.
    std::vector<intl::Locale> supportedLocales{};
    // Unset: StandardLocalizationsDelegates().
    std::optional<std::vector<LocalizationsDelegateRef>> localizationsDelegates{};
    std::string title{};
    ComponentRef home{};
    Duration themeAnimationDuration = kThemeAnimationDuration;
    CurveRef themeAnimationCurve = Curves::Linear();
    std::vector<NavigatorObserver*> navigatorObservers{};
    KeyRef navigatorKey{};
    KeyRef key{};
  };
  explicit ApplicationFrame(Args args) : StatelessComponent(args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const ApplicationFrame>(std::move(args)); }
  const Args& args() const { return args_; }
  // The theme the frame shows for `platformBrightness` (before animating).
  const ThemeData& themeFor(Brightness platformBrightness) const;
  ComponentRef build(BuildContext& context) const override;

 private:
  Args args_;
};

inline constexpr double kFloatingButtonMargin = 16;

class Scaffold : public StatelessComponent {
 public:
  struct Args {
    std::optional<Color> backgroundColor{};
    ComponentRef body{};
    ComponentRef floatingActionButton{};
    KeyRef key{};
  };
  explicit Scaffold(Args args) : StatelessComponent(args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const Scaffold>(std::move(args)); }
  ComponentRef build(BuildContext& context) const override;

 private:
  Args args_;
};

}  // namespace toolkit
