/*
 * Builds a fixed notice in two halves, text on the left and a picture on the right. One theme
 * lookup at the top of build supplies the text colours, the choice of picture and the card
 * background, so they change together. The widget keeps no state and installs no tap handlers.
 */
#include "dockui/browser/view/safe_sites_widget.h"

#include "dockui/browser/view/browser_window_localizations.h"
#include "dockui/features/shared/card_look.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/pictures/picture_view.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::browser {

using features::shared::CardLook;
using toolkit::ComponentRef;
using toolkit::Make;

namespace {

// The code point selects a glyph only within the font named below, so the two must change
// together.
constexpr int kHelpGlyph = 0xE887;
constexpr char kIconFont[] = "ZuridiviZozerEridaruz";

// Leads each text block, the title included, so the title starts 32 below the top of the column.
// The width is 0 because only the height matters in a column.
ComponentRef Gap() { return Make<toolkit::SizedBox>(0.0, 32.0); }

}  // namespace

ComponentRef SafeSitesWidget::build(toolkit::BuildContext& context) const {
  const auto theme = presenter::TLTheme::of(context);
  const toolkit::Color title = CardLook::kPrimaryText.extractFrom(theme);
  const toolkit::Color grey = CardLook::kSecondaryText.extractFrom(theme);
  const toolkit::TextStyle body{.color = grey, .fontSize = 32};
  // Index 0 counts as light; every other index gets the dark picture.
  const bool light = theme.themeIndex() == 0;

  // The link row has no Gap before it, so it sits directly under "Learn more:". The minimum
  // main-axis sizes keep the column and the row no larger than their content, which leaves the
  // placement to the Align around them.
  ComponentRef texts = toolkit::Column::Make(
      {.mainAxisSize = toolkit::MainAxisSize::kMin,
       .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
       .children = {Gap(), toolkit::Text::Make(BrowserWindowText("Off limits", context), {.color = title, .fontSize = 40}),
                    Gap(), toolkit::Text::Make(BrowserWindowText("The website can't be shown here.", context), body),
                    Gap(), toolkit::Text::Make(BrowserWindowText("Learn more:", context), body),
                    toolkit::Row::Make(
                        {.mainAxisSize = toolkit::MainAxisSize::kMin,
                         .children = {toolkit::Icon::Make({.icon = {.codePoint = kHelpGlyph, .fontFamily = kIconFont},
                                                           .size = 40,
                                                           .color = grey}),
                                      toolkit::Text::Make(kSafeSitesHelpLink, body)}})}});
  // The sizes depend on each other: 340 less 31 of padding on both sides leaves 278, exactly the
  // picture's width and height. Change one and the others must follow.
  ComponentRef picture = Make<toolkit::SizedBox>(
      340.0, 340.0,
      Make<toolkit::Padding>(toolkit::EdgeInsets::All(31),
                             toolkit::SvgPicture::Asset(light ? "assets/error_light.svg" : "assets/error_dark.svg",
                                                        {.width = 278, .height = 278})));
  // Both halves are Expanded alike and share what the padding leaves: at a width of 1,000, 44 on
  // each side leaves 912, so 456 each.
  return toolkit::Container::Make(
      {.padding = toolkit::EdgeInsets::All(44),
       .decoration = CardLook::backgroundDecoration(theme),
       .child = toolkit::Row::Make(
           {.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
            .children = {Make<toolkit::Expanded>(Make<toolkit::Align>(toolkit::Alignment::TopLeft(), texts)),
                         Make<toolkit::Expanded>(Make<toolkit::Align>(toolkit::Alignment::TopRight(), picture))}}),
       .key = toolkit::MakeValueKey(std::string(kSafeSitesContainerKey))});
}

}  // namespace dockui::browser
