/*
 * Composes settings rows, headers, an endorsement chip and a badge from toolkit components. Most
 * colours are resolved from the surrounding theme while building; the chip is the exception and
 * uses the colours its caller passes. The row and the header both stack their content over the
 * same divider. A tap on the row goes to the button that wraps it. A tap on the chip goes from the
 * ink well through the visual element's logging call to the caller's callback, and the future that
 * comes back keeps the ink well busy until it completes.
 */
#include "dockui/presenter/widgets.settings/settings.h"

#include "absl/strings/match.h"
#include "dockui/framework/logging.h"
#include "dockui/presenter/widgets.theme/fonts.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.buttons/tl_action_button.h"
#include "dockui/presenter/widgets.ripple/tl_ink_well.h"
#include "platform/toolkit/images/image_view.h"
#include "platform/toolkit/material/material.h"
#include "platform/toolkit/material/widgets.h"
#include "platform/toolkit/pictures/picture_view.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::presenter {

using toolkit::Make;

namespace {

constexpr ThemeResource<toolkit::Color> kBadgeTextColor{.light = toolkit::Color(0xFF80868B),
                                                        .dark = toolkit::Color(0xFF9AA0A6)};

// With a height of 0 the line takes no room of its own in the column, so the content above it
// alone sets the height.
toolkit::ComponentRef Hairline(const TLTheme& theme) {
  return toolkit::Divider::Make({.height = 0, .color = kSettingsDividerColor.extractFrom(theme)});
}

}  // namespace

// The line height is a multiple of the font size: 32 × 1.5024 is about 48 pixels a line.
toolkit::TextStyle SettingsStyles::themedTextStylePrimary(const TLTheme& theme) {
  return {.color = kSettingsTextColor.extractFrom(theme),
          .fontFamily = kVeltraSans,
          .fontSize = 32,
          .fontWeight = 400,
          .height = 1.5024};
}

// The colour is only a default: EndorsementPill::build() overwrites it with its content colour, so
// changing it here leaves the pill as it is. A line is 20 × 1.2 = 24 pixels high, which fits the
// 40-pixel chip.
toolkit::TextStyle TavrinStyle::endorsementPillTextStyle() {
  return {.color = toolkit::Color(0xFF3C4043),
          .fontFamily = kVeltraSans,
          .fontFamilyFallback = kitFontFallback(),
          .fontSize = 20,
          .fontWeight = 400,
          .height = 1.2};
}

// An empty onTap_ changes three things together: the title fades, the chevron is left out, and the
// button gets an empty onPressed. Keep them in step when changing one.
toolkit::ComponentRef ClickableSettingsTileV2::build(toolkit::BuildContext& context) const {
  const TLTheme theme = TLTheme::of(context);
  toolkit::Color color = kSettingsTextColor.extractFrom(theme);
  // Swaps the alpha byte and keeps the RGB bits: 0x66 is 102 of 255, or 40 %. In the light theme
  // 0xFF3C4043 becomes 0x663C4043.
  if (!onTap_) color = toolkit::Color((color.value & 0x00FFFFFFu) | 0x66000000u);
  // Expanded hands the title the width that the chevron leaves, so a long title wraps instead of
  // pushing the chevron out. A one-line title makes the row 32 + 32 × 1.25 + 32 = 104 pixels high.
  std::vector<toolkit::ComponentRef> row = {Make<toolkit::Expanded>(toolkit::Column::Make(
      {.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
       .children = {Make<toolkit::SizedBox>(std::nullopt, 32.0),
                    toolkit::Text::Make({.text = title_,
                                         .style = {.color = color,
                                                   .fontFamily = kVeltraSans,
                                                   .fontFamilyFallback = kitFontFallback(),
                                                   .fontSize = 32,
                                                   .fontWeight = 400,
                                                   .height = 1.25}}),
                    Make<toolkit::SizedBox>(std::nullopt, 32.0)}}))};
  // The gap and the chevron are added together, so a disabled row's title can use the full width.
  if (onTap_) {
    row.push_back(Make<toolkit::SizedBox>(24.0, std::nullopt));
    row.push_back(toolkit::Icon::Make({.icon = {.codePoint = kChevron, .fontFamily = kChevronFont},
                                       .size = 40,
                                       .color = kSettingsTextColor.extractFrom(theme)}));
  }
  // The empty padding replaces the button's own, so the title starts at the tile's left edge. The
  // row is moved away here and must not be read afterwards; onTap_ is copied, because build() can
  // run again.
  return toolkit::Column::Make(
      {.mainAxisSize = toolkit::MainAxisSize::kMin,
       .children = {TLActionButton::Make(toolkit::Row::Make({.children = std::move(row)}),
                                         TLActionButtonStyle::textOnlyExpand(theme),
                                         TLActionButton::Args{.padding = toolkit::EdgeInsets{}, .onPressed = onTap_}),
                    Hairline(theme)}});
}

// The title starts at 40 + 16 = 56 pixels. It has no line limit, but the box is fixed: two lines
// take about 96 of the 106 pixels, and a third would not fit.
toolkit::ComponentRef SettingsHeader::build(toolkit::BuildContext& context) const {
  const TLTheme theme = TLTheme::of(context);
  return toolkit::Column::Make(
      {.mainAxisSize = toolkit::MainAxisSize::kMin,
       .children = {Make<toolkit::SizedBox>(
                        std::nullopt, 106.0,
                        toolkit::Row::Make({.crossAxisAlignment = toolkit::CrossAxisAlignment::kCenter,
                                            .children = {buildIconAsset(iconAsset_, kSettingsTextColor.extractFrom(theme)),
                                                         Make<toolkit::SizedBox>(16.0, std::nullopt),
                                                         Make<toolkit::Expanded>(toolkit::Text::Make(
                                                             {.text = title_,
                                                              .style = SettingsStyles::themedTextStylePrimary(theme)}))}})),
                    Hairline(theme)}});
}

toolkit::ComponentRef buildIconAsset(const std::string& assetPath, toolkit::Color color) {
  // Only the exact, case-sensitive ending counts: "assets/a.vec.svg" is drawn as SVG, as is a path
  // with no ending at all.
  if (absl::EndsWith(assetPath, ".vec")) {
    return toolkit::VecPicture::Asset(
        assetPath, {.width = 40, .height = 40, .color = color, .excludeFromSemantics = true});
  }
  return toolkit::SvgPicture::Asset(assetPath,
                                    {.width = 40, .height = 40, .color = color, .excludeFromSemantics = true});
}

// If the message carries no interaction, the protobuf accessor yields the default instance, so the
// element is then empty rather than missing.
EndorsementPill::EndorsementPill(const orrindale::api::core_types::Endorsement& endorsement,
                                 toolkit::Color borderColor, toolkit::Color contentColor, OnTap onTap,
                                 toolkit::KeyRef key)
    : StatelessComponent(std::move(key)),
      text_(endorsement.endorsementtext()),
      interactiveElement_(endorsement.endorsementinteraction()),
      borderColor_(borderColor),
      contentColor_(contentColor),
      onTap_(std::move(onTap)) {}

// The ink well writes this label to its tap log, so the text is redacted before it gets there.
std::string EndorsementPill::logLabel() const { return "Endorsement(" + ferrane::redact(text_) + ")"; }

// The context goes unused because the theme is not consulted; callers must pass colours that suit
// their theme.
toolkit::ComponentRef EndorsementPill::build(toolkit::BuildContext&) const {
  toolkit::TextStyle textStyle = TavrinStyle::endorsementPillTextStyle();
  textStyle.color = contentColor_;
  // Icon and gaps take a fixed 12 + 20 + 10 + 16 = 58 pixels. Only the text can shrink, ending in
  // an ellipsis, while kMin lets the chip hug a short text.
  auto content = toolkit::Row::Make(
      {.mainAxisSize = toolkit::MainAxisSize::kMin,
       .crossAxisAlignment = toolkit::CrossAxisAlignment::kCenter,
       .children = {Make<toolkit::SizedBox>(12.0, std::nullopt),
                    toolkit::SvgPicture::Asset(kIconAsset, {.width = 20, .height = 20, .color = contentColor_}),
                    Make<toolkit::SizedBox>(10.0, std::nullopt),
                    Make<toolkit::Flexible>(toolkit::Text::Make({.text = text_,
                                                                 .style = textStyle,
                                                                 .maxLines = 1,
                                                                 .overflow = toolkit::TextOverflow::kEllipsis})),
                    Make<toolkit::SizedBox>(16.0, std::nullopt)}});
  // Local copies let the closures below capture values instead of `this`, so a tap does not depend
  // on this component still existing.
  const std::string label = logLabel();
  const ferrane::Ref<orrindale::api::core_types::InteractiveElement> element = interactiveElement_;
  const OnTap onTap = onTap_;
  return Make<RilkVisualElement>(
      visualelements::VisualElementType(kVisualElementType),
      RilkVisualElement::Args{
          .childBuilder = [content, label, element, onTap, borderColor = borderColor_](
                              const visualelements::VisualElementController& controller) -> toolkit::ComponentRef {
            TLInkWell::OnTap tap = [controller, element, onTap]() -> toolkit::Future<void> {
              // The action captures the same element that goes to the logging call, which is how
              // the callback gets to see the interaction id written for this tap. Calling an empty
              // std::function would throw, so a pill without a callback returns MakeFuture()
              // instead; its tap still goes through the logging call.
              std::function<toolkit::Future<void>()> action = [element, onTap]() -> toolkit::Future<void> {
                if (!onTap) return toolkit::MakeFuture();
                return onTap(element);
              };
              return logInteractiveElementTap(controller, element, action);
            };
            // The transparent Material gives the ripple a surface inside the chip to paint on.
            // Radius 20 is half the height of 40, which makes the ends round; border and ink well
            // must use the same radius or the ripple would not follow the outline. The splash
            // alpha 0x4D is 77 of 255, about 30 %.
            return toolkit::Container::Make(
                {.decoration = toolkit::BoxDecoration{.color = toolkit::Color(0x00000000),
                                                      .border = toolkit::Border::All(borderColor, 1),
                                                      .borderRadius = toolkit::BorderRadius::Circular(20)},
                 .height = 40,
                 .child = toolkit::Semantics::Make(
                     {.container = true},
                     toolkit::Material::Make(
                         {.type = toolkit::MaterialType::kTransparency,
                          .elevation = 0,
                          .clipBehavior = toolkit::Clip::kNone,
                          .animationDuration = toolkit::Milliseconds(200),
                          .child = Make<TLInkWell>(content, label,
                                                   TLInkWell::Args{.onTap = tap,
                                                                   .borderRadius = toolkit::BorderRadius::Circular(20),
                                                                   .splashColor = toolkit::Color(0x4D000000)})}))});
          }});
}

// No theme is at hand in a static function, so the style goes in as a builder that build() calls
// later. The line height comes to 24 × 4/3 = 32 pixels.
toolkit::ComponentRef ForFamiliesBadge::layout24() {
  return Make<ForFamiliesBadge>(
      [](const TLTheme& theme) {
        return toolkit::TextStyle{.color = kBadgeTextColor.extractFrom(theme),
                                  .fontFamily = kVeltraSans,
                                  .fontFamilyFallback = kitFontFallback(),
                                  .fontSize = 24,
                                  .fontWeight = 400,
                                  .height = 4.0 / 3.0};
      },
      24.0);
}

// Expanded needs a parent that bounds the width. The text starts at iconSize_ + 8, and is cut with
// an ellipsis when it runs out of room.
toolkit::ComponentRef ForFamiliesBadge::build(toolkit::BuildContext& context) const {
  return toolkit::Row::Make(
      {.crossAxisAlignment = toolkit::CrossAxisAlignment::kCenter,
       .children = {toolkit::ImageView::Asset(kIconAsset, {.width = iconSize_, .height = iconSize_}),
                    Make<toolkit::SizedBox>(8.0, std::nullopt),
                    Make<toolkit::Expanded>(toolkit::Text::Make({.text = "For families",
                                                                 .style = textStyleBuilder_(TLTheme::of(context)),
                                                                 .maxLines = 1,
                                                                 .overflow = toolkit::TextOverflow::kEllipsis}))}});
}

}  // namespace dockui::presenter
