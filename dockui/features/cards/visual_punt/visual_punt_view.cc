/*
 * Lays out the card of one punt as a column in a padded, decorated container. The view listens to
 * its model and makes a new card widget from each value, and the card holds no state beyond its
 * punt. The ambient flag chooses the text styles and the background together, so the two must be
 * changed together to keep the texts readable. The picture depends on the source URL alone.
 */
#include "dockui/features/cards/visual_punt/visual_punt_view.h"

#include <utility>
#include <vector>

#include "dockui/features/answers/knowledge_answers/layout_text_styles.h"
#include "dockui/features/shared/card_look.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "platform/toolkit/images/image_view.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::features::cards::visual_punt {

namespace {

using ::orrindale::api::core_types::ui::VisualPunt;
using toolkit::ComponentRef;
using toolkit::EdgeInsets;
using toolkit::Make;

// One text of the punt, its own node for the screen reader.
ComponentRef PuntText(const std::string& text, toolkit::TextStyle style) {
  return toolkit::Semantics::Make({.container = true},
                                  toolkit::Text::Make({.text = text, .style = std::move(style)}));
}

}  // namespace

ComponentRef VisualPuntWidget::build(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const bool ambient = punt_.fromambientcontrols();
  // The 32/40 secondary style of cards is the header style of the answers.
  toolkit::TextStyle secondary =
      ambient ? answers::knowledge_answers::layout::ambientControlSecondaryTextStyle(theme) : answers::knowledge_answers::layout::headerTextStyle(theme);
  toolkit::TextStyle primary = ambient ? answers::knowledge_answers::layout::ambientControlPrimaryTextStyle(theme) : answers::knowledge_answers::layout::primaryTextStyle(theme);

  std::vector<ComponentRef> children;
  children.push_back(PuntText(punt_.secondarytext(), std::move(secondary)));
  children.push_back(Make<toolkit::SizedBox>(std::nullopt, kPuntTextGap));
  children.push_back(PuntText(punt_.primarytext(), std::move(primary)));
  // The empty expanded box takes all the height left over and so pushes the picture to the bottom.
  // On a display 800 px high the padding leaves 800 - 2 * 56 = 688 px; with a 252 px picture, 436
  // px remain for the texts, the gap and this box.
  children.push_back(Make<toolkit::Expanded>(Make<toolkit::SizedBox>(std::nullopt, std::nullopt)));
  // Reading the URL is fine for a punt without an image: protobuf then returns the default
  // message, whose URL is empty.
  const std::string& url = punt_.image().sourceurl();
  if (!url.empty()) {
    ComponentRef picture = Make<presenter::TLImage>(presenter::TLImage::Args{
        .image = toolkit::ImageView::Network(url, {.width = kPuntPictureSize,
                                                   .height = kPuntPictureSize,
                                                   .fit = toolkit::BoxFit::kCover}),
        .placeholder = Make<presenter::TLPulsingAnimationWidget>()});
    // The fixed box gives the pulsing placeholder the same square as the finished picture, so the
    // layout does not move when the picture arrives.
    children.push_back(Make<toolkit::Align>(toolkit::Alignment::BottomRight(),
                                            Make<toolkit::SizedBox>(kPuntPictureSize, kPuntPictureSize, picture)));
  }
  toolkit::BoxDecoration background;
  if (ambient) {
    // An alpha of 0xCC is 204 of 255, or 80 %, so what lies behind the translucent activity still
    // shows faintly through the card.
    background.color = kAmbientLayerColor;
  } else {
    background = features::shared::CardLook::backgroundDecoration(theme);
  }
  return toolkit::Container::Make(
      {.decoration = background,
       .child = Make<toolkit::Padding>(
           EdgeInsets::All(kPuntPadding),
           toolkit::Column::Make({.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                                  .children = std::move(children)}))});
}

ComponentRef VisualPuntView::build(toolkit::BuildContext&) {
  // Only the part below this builder is made anew when the model changes. The punt is copied into
  // the widget, which therefore does not depend on the model's reference afterwards.
  return Make<toolkit::ValueListenableBuilder<ferrane::Ref<VisualPunt>>>(
      model(), [](toolkit::BuildContext&, const ferrane::Ref<VisualPunt>& punt, const ComponentRef&) -> ComponentRef {
        return Make<VisualPuntWidget>(*punt);
      });
}

}  // namespace dockui::features::cards::visual_punt
