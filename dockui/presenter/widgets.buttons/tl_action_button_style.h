// dockui/presenter/widgets.buttons/tl_action_button_style.h
//
// TLActionButtonStyle: the look of a kit action button, enabled and disabled,
// and its five presets for a theme:
//   primary, protected, hairline, textOnlyExpand, textOnlyNoExpand.
// primary, protected and textOnlyNoExpand also take no theme (the light
// colours with a 0x16000000 splash). shape(t) is the button's outline at the
// fade value t (0 enabled, 1 disabled), or none for a borderless square style.
// blendColor mixes two colours channel by channel, truncating.
#pragma once

#include <optional>

#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/painting/borders.h"
#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/painting/decoration.h"

namespace dockui::presenter {

// a toward b by t, each channel interpolated, truncated and kept in 0..255.
toolkit::Color blendColor(toolkit::Color a, toolkit::Color b, double t);

struct TLActionButtonStyle {
  toolkit::Color textColor;
  toolkit::Color backgroundColor;
  toolkit::Color borderColor;
  toolkit::Color disabledColor;
  toolkit::Color disabledTextColor;
  toolkit::Color disabledBorderColor;
  toolkit::Color splashColor;
  double borderWidth = 0;
  double elevation = 0;
  bool expand = false;
  toolkit::BorderRadius borderRadius = toolkit::BorderRadius::Circular(32);

  static TLActionButtonStyle primary(const std::optional<TLTheme>& theme = std::nullopt);
  static TLActionButtonStyle protectedStyle(const std::optional<TLTheme>& theme = std::nullopt);
  static TLActionButtonStyle hairline(const TLTheme& theme);
  static TLActionButtonStyle textOnlyExpand(const TLTheme& theme);
  static TLActionButtonStyle textOnlyNoExpand(const std::optional<TLTheme>& theme = std::nullopt);

  struct Changes {
    std::optional<toolkit::Color> backgroundColor{};
    std::optional<toolkit::Color> borderColor{};
    std::optional<toolkit::BorderRadius> borderRadius{};
    std::optional<toolkit::Color> disabledColor{};
    std::optional<toolkit::Color> textColor{};
  };
  TLActionButtonStyle copyWith(const Changes& changes) const;

  // Null when every corner is square and both border colours are transparent.
  toolkit::ShapeBorderRef shape(double t) const;

  bool operator==(const TLActionButtonStyle&) const = default;
};

}  // namespace dockui::presenter
