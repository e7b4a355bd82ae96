/*
 * Supplies the light and dark values of the theme types, blends two themes, and connects a theme
 * to the tree. A component calls Theme::Of() to read the nearest data and is built again when that
 * data compares unequal to the old, so ThemeData::operator== decides which changes are seen.
 * AnimatedTheme shows a Theme with a blended value on each step of its animation. Equality,
 * blending and the dark theme list their fields by hand, so a new field has to be considered in
 * each.
 */
#include "platform/toolkit/material/theme.h"

#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/material/material.h"

namespace toolkit {

// The light scheme is the set of member defaults in the header; changing a default there changes
// this scheme.
ColorScheme ColorScheme::Light() { return {}; }

ColorScheme ColorScheme::Dark() {
  return {.brightness = Brightness::kDark,
          .primary = Color(0xFF8AB4F8),
          .onPrimary = Color(0xFF202124),
          .secondary = Color(0xFF8AB4F8),
          .onSecondary = Color(0xFF202124),
          .surface = Color(0xFF303134),
          .onSurface = Color(0xFFFFFFFF),
          .background = Color(0xFF202124),
          .onBackground = Color(0xFFFFFFFF),
          .error = Color(0xFFF28B82),
          .onError = Color(0xFF202124)};
}

// A colour left out of this list would not fail to compile: it would fall back to its light
// default, even at t = 1.
ColorScheme LerpValue(const ColorScheme& a, const ColorScheme& b, double t) {
  auto l = [t](Color x, Color y) { return Color::Lerp(x, y, t); };
  return {.brightness = t < 0.5 ? a.brightness : b.brightness,
          .primary = l(a.primary, b.primary),
          .onPrimary = l(a.onPrimary, b.onPrimary),
          .secondary = l(a.secondary, b.secondary),
          .onSecondary = l(a.onSecondary, b.onSecondary),
          .surface = l(a.surface, b.surface),
          .onSurface = l(a.onSurface, b.onSurface),
          .background = l(a.background, b.background),
          .onBackground = l(a.onBackground, b.onBackground),
          .error = l(a.error, b.error),
          .onError = l(a.onError, b.onError)};
}

TextTheme TextTheme::Standard(Color color) {
  auto s = [color](double size, int weight) {
    return TextStyle{.color = color, .fontSize = size, .fontWeight = weight};
  };
  // The slots differ in size and weight only; all share the one colour.
  return {.displayLarge = s(96, 300),
          .displayMedium = s(60, 300),
          .displaySmall = s(48, 400),
          .headlineMedium = s(34, 400),
          .headlineSmall = s(24, 400),
          .titleLarge = s(20, 500),
          .titleSmall = s(14, 500),
          .bodySmall = s(12, 400)};
}

TextTheme LerpValue(const TextTheme& a, const TextTheme& b, double t) {
  return {.displayLarge = LerpValue(a.displayLarge, b.displayLarge, t),
          .displayMedium = LerpValue(a.displayMedium, b.displayMedium, t),
          .displaySmall = LerpValue(a.displaySmall, b.displaySmall, t),
          .headlineMedium = LerpValue(a.headlineMedium, b.headlineMedium, t),
          .headlineSmall = LerpValue(a.headlineSmall, b.headlineSmall, t),
          .titleLarge = LerpValue(a.titleLarge, b.titleLarge, t),
          .titleSmall = LerpValue(a.titleSmall, b.titleSmall, t),
          .bodySmall = LerpValue(a.bodySmall, b.bodySmall, t)};
}

// A field missing here could change without any dependent being rebuilt. The splash factory is
// compared by pointer, so two themes are equal only when they share one factory object.
bool ThemeData::operator==(const ThemeData& o) const {
  return brightness == o.brightness && colorScheme == o.colorScheme && cardColor == o.cardColor &&
         canvasColor == o.canvasColor && scaffoldBackgroundColor == o.scaffoldBackgroundColor &&
         dialogBackgroundColor == o.dialogBackgroundColor && dividerColor == o.dividerColor &&
         shadowColor == o.shadowColor && splashColor == o.splashColor && highlightColor == o.highlightColor &&
         focusColor == o.focusColor && hoverColor == o.hoverColor &&
         unselectedWidgetColor == o.unselectedWidgetColor && textTheme == o.textTheme &&
         outlinedButtonTheme == o.outlinedButtonTheme && textButtonTheme == o.textButtonTheme &&
         buttonTheme == o.buttonTheme && iconTheme == o.iconTheme && splashFactory == o.splashFactory;
}

ThemeData ThemeData::Light() {
  ThemeData d;
  // The member default is null, so a plain ThemeData has no factory until one is set.
  d.splashFactory = InkSplash::SplashFactory();
  return d;
}

ThemeData ThemeData::Dark() {
  // Starts from the light defaults: what is not set below, such as the shadow colour and the three
  // button themes, is the same in both themes.
  ThemeData d;
  d.brightness = Brightness::kDark;
  d.colorScheme = ColorScheme::Dark();
  d.cardColor = Color(0xFF303134);
  d.canvasColor = Color(0xFF202124);
  d.scaffoldBackgroundColor = Color(0xFF202124);
  d.dialogBackgroundColor = Color(0xFF303134);
  d.dividerColor = Color(0x1FFFFFFF);
  d.splashColor = Color(0x40CCCCCC);
  d.highlightColor = Color(0x40CCCCCC);
  d.focusColor = Color(0x1FFFFFFF);
  d.hoverColor = Color(0x0AFFFFFF);
  d.unselectedWidgetColor = Color(0xB3FFFFFF);
  d.textTheme = TextTheme::Standard(Color(0xFFFFFFFF));
  d.iconTheme = {.color = Color(0xFFFFFFFF), .size = 24, .opacity = 1.0};
  d.splashFactory = InkSplash::SplashFactory();
  return d;
}

ThemeData LerpValue(const ThemeData& a, const ThemeData& b, double t) {
  // At exactly 0.5 the test fails and b is taken; ColorScheme's blend uses the same test, so both
  // brightness fields switch together.
  const ThemeData& near = t < 0.5 ? a : b;
  // The copy supplies all that cannot be blended, and the lines below overwrite the colours and
  // text styles. A new colour without a line here would jump at the half.
  ThemeData d = near;
  auto l = [t](Color x, Color y) { return Color::Lerp(x, y, t); };
  d.colorScheme = LerpValue(a.colorScheme, b.colorScheme, t);
  d.cardColor = l(a.cardColor, b.cardColor);
  d.canvasColor = l(a.canvasColor, b.canvasColor);
  d.scaffoldBackgroundColor = l(a.scaffoldBackgroundColor, b.scaffoldBackgroundColor);
  d.dialogBackgroundColor = l(a.dialogBackgroundColor, b.dialogBackgroundColor);
  d.dividerColor = l(a.dividerColor, b.dividerColor);
  d.shadowColor = l(a.shadowColor, b.shadowColor);
  d.splashColor = l(a.splashColor, b.splashColor);
  d.highlightColor = l(a.highlightColor, b.highlightColor);
  d.focusColor = l(a.focusColor, b.focusColor);
  d.hoverColor = l(a.hoverColor, b.hoverColor);
  d.unselectedWidgetColor = l(a.unselectedWidgetColor, b.unselectedWidgetColor);
  d.textTheme = LerpValue(a.textTheme, b.textTheme, t);
  // If either side has no icon colour there is nothing to blend, and the nearer theme's value
  // stays, set or unset. Icon size and opacity also come from the nearer theme.
  if (a.iconTheme.color && b.iconTheme.color) d.iconTheme.color = l(*a.iconTheme.color, *b.iconTheme.color);
  return d;
}

const ThemeData& Theme::Of(BuildContext& context) {
  // Static because a reference to it is returned; it is built once, on the first call.
  static const ThemeData fallback = ThemeData::Light();
  // Besides finding the Theme, this makes the caller depend on it, so the caller is built again
  // when updateShouldNotify() returns true.
  const auto* theme = context.dependOnInheritedComponentOfExactType<Theme>();
  return theme ? theme->data() : fallback;
}

ComponentRef AnimatedTheme::build(BuildContext&) const {
  // Only the end value is given, so new data becomes the next target. The child is handed through
  // the builder as the same object on every step, so a step reaches its components through the
  // theme's notice. Inside the builder, toolkit::Make is qualified because AnimatedTheme::Make
  // hides the free template.
  return TweenAnimationBuilder<ThemeData>::Make(
      {.end = args_.data,
       .duration = args_.duration,
       .curve = args_.curve,
       .builder = [](BuildContext&, const ThemeData& value,
                     const ComponentRef& child) -> ComponentRef { return toolkit::Make<Theme>(value, child); },
       .child = args_.child});
}

}  // namespace toolkit
