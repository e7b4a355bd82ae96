/*
 * Defines the kit's palette and builds the button presets from it, each as a plain value that
 * callers may adjust with copyWith(). Pick() and SplashFor() resolve a light and dark pair against
 * an optional theme. While a button fades, its state calls blendColor() and shape() with the same
 * t, so fill, text and border move together.
 */
#include "dockui/presenter/widgets.buttons/tl_action_button_style.h"

#include <algorithm>
#include <memory>

namespace dockui::presenter {

namespace {

using toolkit::Color;

// shape() compares border colours with this exact value, so a colour with zero alpha but other
// channels set, such as 0x00FFFFFF, still counts as a border.
constexpr Color kTransparent(0x00000000);
constexpr ThemeResource<Color> kBlue{.light = Color(0xFF1A73E8), .dark = Color(0xFF8AB4F8)};
constexpr ThemeResource<Color> kDisabledFill{.light = Color(0xFFF1F3F4), .dark = Color(0xFF3C4043)};
constexpr ThemeResource<Color> kDisabledText{.light = Color(0xFFBDC1C6), .dark = Color(0xFF5F6368)};
constexpr ThemeResource<Color> kSplash{.light = Color(0x33000000), .dark = Color(0x33FFFFFF)};
constexpr Color kUnthemedSplash(0x16000000);

// The light colours (and the unthemed splash) without a theme.
Color Pick(const ThemeResource<Color>& resource, const std::optional<TLTheme>& theme) {
  return theme ? resource.extractFrom(*theme) : resource.light;
}
// An absent theme is not the same as a light one here: the splash alpha is 0x16 (22 of 255)
// without a theme and 0x33 (51 of 255) with either theme.
Color SplashFor(const std::optional<TLTheme>& theme) { return theme ? kSplash.extractFrom(*theme) : kUnthemedSplash; }

}  // namespace

// Halfway from red 218 to 241 gives 229.5, stored as 229. The clamp matters only when t leaves
// 0..1. Alpha is mixed separately from the other channels, so fading toward kTransparent also
// darkens: 0xFFFFFFFF at t = 0.5 becomes 0x7F7F7F7F.
Color blendColor(Color a, Color b, double t) {
  auto mix = [t](int x, int y) { return std::clamp(static_cast<int>(x + (y - x) * t), 0, 255); };
  return Color::FromARGB(mix(a.alpha(), b.alpha()), mix(a.red(), b.red()), mix(a.green(), b.green()),
                         mix(a.blue(), b.blue()));
}

TLActionButtonStyle TLActionButtonStyle::primary(const std::optional<TLTheme>& theme) {
  constexpr ThemeResource<Color> kText{.light = Color(0xFFFFFFFF), .dark = Color(0xFF202124)};
  return {.textColor = Pick(kText, theme),
          .backgroundColor = Pick(kBlue, theme),
          .borderColor = kTransparent,
          .disabledColor = Pick(kDisabledFill, theme),
          .disabledTextColor = Pick(kDisabledText, theme),
          .disabledBorderColor = kTransparent,
          .splashColor = SplashFor(theme)};
}

// The only preset with an elevation; the button's build() drops it to 0 while disabled.
TLActionButtonStyle TLActionButtonStyle::protectedStyle(const std::optional<TLTheme>& theme) {
  constexpr ThemeResource<Color> kFill{.light = Color(0xFFFFFFFF), .dark = Color(0xFF303134)};
  return {.textColor = Pick(kBlue, theme),
          .backgroundColor = Pick(kFill, theme),
          .borderColor = kTransparent,
          .disabledColor = Pick(kDisabledFill, theme),
          .disabledTextColor = Pick(kDisabledText, theme),
          .disabledBorderColor = kTransparent,
          .splashColor = SplashFor(theme),
          .elevation = 2};
}

// The only preset with a visible border. It stays 2 wide through the fade while its colour moves
// from kBorder to the disabled fill colour; the background is transparent in both states.
TLActionButtonStyle TLActionButtonStyle::hairline(const TLTheme& theme) {
  constexpr ThemeResource<Color> kBorder{.light = Color(0xFFDADCE0), .dark = Color(0xFF5F6368)};
  return {.textColor = kBlue.extractFrom(theme),
          .backgroundColor = kTransparent,
          .borderColor = kBorder.extractFrom(theme),
          .disabledColor = kTransparent,
          .disabledTextColor = kDisabledText.extractFrom(theme),
          .disabledBorderColor = kDisabledFill.extractFrom(theme),
          .splashColor = kSplash.extractFrom(theme),
          .borderWidth = 2};
}

// With square corners and transparent borders shape() returns null. The expand flag also makes
// TLActionButton::Make() default to zero padding.
TLActionButtonStyle TLActionButtonStyle::textOnlyExpand(const TLTheme& theme) {
  TLActionButtonStyle style = textOnlyNoExpand(theme);
  style.expand = true;
  style.borderRadius = toolkit::BorderRadius::Zero();
  return style;
}

// Fill and border are transparent in both states, so only the text colour shows the fade.
TLActionButtonStyle TLActionButtonStyle::textOnlyNoExpand(const std::optional<TLTheme>& theme) {
  return {.textColor = Pick(kBlue, theme),
          .backgroundColor = kTransparent,
          .borderColor = kTransparent,
          .disabledColor = kTransparent,
          .disabledTextColor = Pick(kDisabledText, theme),
          .disabledBorderColor = kTransparent,
          .splashColor = SplashFor(theme)};
}

// Fields left unset keep this style's value. The border width cannot be changed here: a new
// borderColor on primary, whose width is 0, keeps that width.
TLActionButtonStyle TLActionButtonStyle::copyWith(const Changes& changes) const {
  TLActionButtonStyle style = *this;
  if (changes.backgroundColor) style.backgroundColor = *changes.backgroundColor;
  if (changes.borderColor) style.borderColor = *changes.borderColor;
  if (changes.borderRadius) style.borderRadius = *changes.borderRadius;
  if (changes.disabledColor) style.disabledColor = *changes.disabledColor;
  if (changes.textColor) style.textColor = *changes.textColor;
  return style;
}

// Whether there is an outline does not depend on t, so a button cannot switch between null and a
// shape in the middle of a fade. Presets that keep the default radius of 32 get a shape even
// without a visible border, and at the minimum height of 64 their ends are half circles.
toolkit::ShapeBorderRef TLActionButtonStyle::shape(double t) const {
  if (borderRadius == toolkit::BorderRadius::Zero() && borderColor == kTransparent &&
      disabledBorderColor == kTransparent) {
    return nullptr;
  }
  toolkit::BorderSide side{.color = blendColor(borderColor, disabledBorderColor, t), .width = borderWidth};
  return std::make_shared<const toolkit::RoundedRectangleBorder>(side, borderRadius);
}

}  // namespace dockui::presenter
