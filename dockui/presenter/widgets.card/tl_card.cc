/*
 * Builds the two card widgets from shared pieces: one helper draws the rounded, filled and
 * outlined box, the other wraps a finished card in the gradient shadow. The themed card resolves
 * its unset colours against the kit's theme, picks a decorated container or a material surface,
 * adds the shadow if wanted and puts the spacing outermost. The plain card uses the same helpers
 * with fixed geometry and takes its fill from the toolkit's theme instead.
 */
#include "dockui/presenter/widgets.card/tl_card.h"

#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/material/material.h"
#include "platform/toolkit/material/theme.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::presenter {

namespace {

using toolkit::Color;
using toolkit::Make;

constexpr ThemeResource<Color> kCardColor{.light = Color(0xFFFFFFFF), .dark = Color(0xFF303134)};
constexpr ThemeResource<Color> kShadowColor{.light = Color(0x263C4043), .dark = Color(0x26000000)};
constexpr toolkit::Offset kShadowOffset{4, 4};
constexpr double kShadowBlur = 4;

// The radius must be the one the card itself is drawn with, or the shadow's corners would not
// follow the card's.
toolkit::ComponentRef Shadowed(double radius, Color color, toolkit::ComponentRef card) {
  return toolkit::Semantics::Make(
      {.container = true},
      Make<GradientShadow>(GradientShadow::Args{
          .cornerRadius = radius, .color = color, .offset = kShadowOffset, .blurRadius = kShadowBlur, .child = card}));
}

// A container decorated with the colour and the rounded outline, clipped with
// anti-aliasing; the child itself clipped too when asked.
toolkit::ComponentRef DecoratedCard(Color color, double radius, toolkit::BorderSide side, bool clipChild,
                                    toolkit::ComponentRef child, std::optional<toolkit::EdgeInsets> margin) {
  auto corners = toolkit::BorderRadius::Circular(radius);
  if (clipChild) child = Make<toolkit::ClipRRect>(corners, child);
  return toolkit::Container::Make({.decoration = toolkit::BoxDecoration{.color = color,
                                                                        .border = toolkit::Border{side, side, side, side},
                                                                        .borderRadius = corners},
                                   .margin = margin,
                                   .clipBehavior = toolkit::Clip::kAntiAlias,
                                   .child = child});
}

}  // namespace

toolkit::ComponentRef TLThemedCard::build(toolkit::BuildContext& context) const {
  TLTheme theme = TLTheme::of(context);
  // An explicit colour wins; otherwise the theme picks from the pair, 0xFF303134 in the dark theme
  // for example.
  Color color = args_.color.value_or(kCardColor.extractFrom(theme));
  toolkit::ComponentRef card;
  if (args_.useMaterial) {
    // Elevation 0 leaves the shadow to the shared step below, so that hasShadow governs both kinds
    // of surface.
    card = toolkit::Material::Make(
        {.type = toolkit::MaterialType::kCard,
         .elevation = 0,
         .color = color,
         .shape = std::make_shared<const toolkit::RoundedRectangleBorder>(
             args_.borderSide, toolkit::BorderRadius::Circular(args_.borderRadius)),
         .borderOnForeground = true,
         .clipBehavior = toolkit::Clip::kAntiAlias,
         .animationDuration = toolkit::Milliseconds(200),
         .child = args_.child});
  } else {
    card = DecoratedCard(color, args_.borderRadius, args_.borderSide, args_.clipChild, args_.child, std::nullopt);
  }
  if (args_.hasShadow) {
    card = Shadowed(args_.borderRadius, args_.shadowColor.value_or(kShadowColor.extractFrom(theme)), card);
  }
  // Both insets lie outside the card and its shadow and add up: margin 4 with padding 8 keeps
  // neighbours 12 away.
  return Make<toolkit::Padding>(args_.margin, Make<toolkit::Padding>(args_.padding, card));
}

toolkit::ComponentRef TLCard::build(toolkit::BuildContext& context) const {
  Color color = toolkit::Theme::Of(context).cardColor;
  // Here the margin belongs to the container, so the shadow widget wraps the card together with
  // its margin.
  return Shadowed(16, kShadowColor.light,
                  DecoratedCard(color, 16, toolkit::BorderSide::None(), clipChild_, child_, toolkit::EdgeInsets::All(4)));
}

}  // namespace dockui::presenter
