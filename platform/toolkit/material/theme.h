// platform/toolkit/material/theme.h
//
// The look of a subtree in one value:
// - ThemeData: the brightness, a colour scheme (with the card and canvas
//   colours beside it), the text theme's slots, the outlined, text and legacy
//   button themes, the icon theme and the splash factory of ink wells.
//   ThemeData::Light() and ThemeData::Dark() are the two standard themes; a
//   subtree overrides a theme by showing a changed copy through Theme;
// - Theme: puts a ThemeData above a subtree; Theme::Of() reads the nearest one
//   (the light theme when there is none). A dialog pushed from inside a Theme
//   carries it over;
// - AnimatedTheme: a Theme whose data animates to each new value (200 ms,
//   linear, unless given).
//
// Example (a darker card colour for one subtree):
//   toolkit::ThemeData data = toolkit::Theme::Of(context);
//   data.cardColor = toolkit::Color(0xFF303134);
//   return toolkit::Make<toolkit::Theme>(data, child);
#pragma once

#include <memory>
#include <optional>

#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/navigation/navigator.h"
#include "platform/toolkit/painting/borders.h"
#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/painting/geometry.h"
#include "platform/toolkit/painting/text.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/framework.h"

namespace toolkit {

class InteractiveInkFeatureFactory;
using InkFeatureFactoryRef = std::shared_ptr<const InteractiveInkFeatureFactory>;

struct ColorScheme {
  Brightness brightness = Brightness::kLight;
  Color primary = Color(0xFF1A73E8);
  Color onPrimary = Color(0xFFFFFFFF);
  Color secondary = Color(0xFF1A73E8);
  Color onSecondary = Color(0xFFFFFFFF);
  Color surface = Color(0xFFFFFFFF);
  Color onSurface = Color(0xFF000000);
  Color background = Color(0xFFFFFFFF);
  Color onBackground = Color(0xFF000000);
  Color error = Color(0xFFD93025);
  Color onError = Color(0xFFFFFFFF);
  bool operator==(const ColorScheme&) const = default;
  static ColorScheme Light();
  static ColorScheme Dark();
};
ColorScheme LerpValue(const ColorScheme& a, const ColorScheme& b, double t);

struct TextTheme {
  TextStyle displayLarge, displayMedium, displaySmall;
  TextStyle headlineMedium, headlineSmall;
  TextStyle titleLarge, titleSmall;
  TextStyle bodySmall;
  bool operator==(const TextTheme&) const = default;
  // Every slot with `color` (the theme's text colour).
  static TextTheme Standard(Color color);
};
TextTheme LerpValue(const TextTheme& a, const TextTheme& b, double t);

// The settings that outlined and text buttons take from the theme; unset
// fields leave the button's own defaults.
struct ButtonStyleTheme {
  std::optional<Color> foregroundColor{};
  std::optional<Color> backgroundColor{};
  std::optional<Color> overlayColor{};
  std::optional<EdgeInsets> padding{};
  std::optional<Size> minimumSize{};
  std::optional<BorderSide> side{};
  ShapeBorderRef shape{};
  bool operator==(const ButtonStyleTheme& o) const {
    return foregroundColor == o.foregroundColor && backgroundColor == o.backgroundColor &&
           overlayColor == o.overlayColor && padding == o.padding && minimumSize == o.minimumSize && side == o.side &&
           SameShape(shape, o.shape);
  }
};

// The older button theme: a minimum size, padding, shape and fill.
struct LegacyButtonTheme {
  double minWidth = 88;
  double height = 36;
  EdgeInsets padding = EdgeInsets::Symmetric(16, 0);
  ShapeBorderRef shape{};
  std::optional<Color> buttonColor{};
  bool operator==(const LegacyButtonTheme& o) const {
    return minWidth == o.minWidth && height == o.height && padding == o.padding && SameShape(shape, o.shape) &&
           buttonColor == o.buttonColor;
  }
};

struct IconThemeData {
  std::optional<Color> color{};
  std::optional<double> size{};
  std::optional<double> opacity{};
  bool operator==(const IconThemeData&) const = default;
};

struct ThemeData {
  Brightness brightness = Brightness::kLight;
  ColorScheme colorScheme{};
  Color cardColor = Color(0xFFFFFFFF);
  Color canvasColor = Color(0xFFFAFAFA);
  Color scaffoldBackgroundColor = Color(0xFFFAFAFA);
  Color dialogBackgroundColor = Color(0xFFFFFFFF);
  Color dividerColor = Color(0x1F000000);
  Color shadowColor = Color(0xFF000000);
  Color splashColor = Color(0x66C8C8C8);
  Color highlightColor = Color(0x66BCBCBC);
  Color focusColor = Color(0x1F000000);
  Color hoverColor = Color(0x0A000000);
  Color unselectedWidgetColor = Color(0x8A000000);
  TextTheme textTheme = TextTheme::Standard(Color(0xDD000000));
  ButtonStyleTheme outlinedButtonTheme{};
  ButtonStyleTheme textButtonTheme{};
  LegacyButtonTheme buttonTheme{};
  IconThemeData iconTheme{.color = Color(0xDD000000), .size = 24, .opacity = 1.0};
  // What ink wells make their splashes with (InkSplash::SplashFactory() unless set).
  InkFeatureFactoryRef splashFactory{};

  bool operator==(const ThemeData& o) const;
  static ThemeData Light();
  static ThemeData Dark();
};
// Colours and text styles are interpolated; the brightness, the button
// themes and the splash factory switch from a's to b's at the half.
ThemeData LerpValue(const ThemeData& a, const ThemeData& b, double t);

class Theme : public CapturableInherited {
 public:
  Theme(ThemeData data, ComponentRef child, KeyRef key = nullptr)
      : CapturableInherited(std::move(child), std::move(key)), data_(std::move(data)) {}
  const ThemeData& data() const { return data_; }
  // The nearest theme's data (with a dependency); the light theme without one.
  static const ThemeData& Of(BuildContext& context);
  bool updateShouldNotify(const InheritedComponent& old) const override {
    return !(static_cast<const Theme&>(old).data_ == data_);
  }
  ComponentRef wrapAgain(ComponentRef child) const override { return Make<Theme>(data_, std::move(child)); }

 private:
  ThemeData data_;
};

inline constexpr Duration kThemeAnimationDuration = Milliseconds(200);

class AnimatedTheme : public StatelessComponent {
 public:
  struct Args {
    ThemeData data{};
    Duration duration = kThemeAnimationDuration;
    CurveRef curve = Curves::Linear();
    ComponentRef child{};
    KeyRef key{};
  };
  explicit AnimatedTheme(Args args) : StatelessComponent(args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const AnimatedTheme>(std::move(args)); }
  ComponentRef build(BuildContext& context) const override;

 private:
  Args args_;
};

}  // namespace toolkit
