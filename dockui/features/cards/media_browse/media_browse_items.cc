#include "dockui/features/cards/media_browse/media_browse_items.h"

#include <utility>
#include <vector>

#include "dockui/features/answers/knowledge_answers/layout_text_styles.h"
#include "dockui/features/cards/shopping_list/layout.h"
#include "dockui/features/notes/communal_notes/note_styles.h"
#include "dockui/features/shared/card_look.h"
#include "dockui/framework/localization.h"
#include "dockui/framework/logging.h"
#include "dockui/presenter/widgets.theme/fonts.h"
#include "dockui/presenter/widgets.image/proto_images.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.settings/settings.h"
#include "dockui/presenter/widgets.card/tl_card.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "dockui/presenter/widgets.ripple/tl_ink_well.h"
#include "dockui/shell/deployment/messages.h"
#include "dockui/visualelements/ve_types.h"
#include "orrindale/api/core_types/image.pb.h"
#include "platform/toolkit/images/image_view.h"
#include "platform/toolkit/material/material.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::features::cards::media_browse {

namespace {

namespace messages = ::dockui::shell::deployment::messages;
using ::orrindale::api::core_types::Image;
using ::orrindale::api::core_types::MediaBadge;
using toolkit::ComponentRef;
using toolkit::EdgeInsets;
using toolkit::Make;
using NoteLayout = ::dockui::features::notes::communal_notes::Layout;

// Sizes of the vertical row, except the last. The badge takes 56 + 54.4 + 56 = 166.4 px before the
// description starts, and the picture with its right margin takes 233.6 + 19.2 = 252.8 px at the
// other end; the description gets the rest.
constexpr double kBadgePictureSize = 54.4;
constexpr double kBadgePictureMargin = 56;
constexpr double kRowPictureWidth = 233.6;
constexpr double kRowPictureHeight = 134.4;
constexpr double kRowPictureMargin = 19.2;
constexpr double kRowPictureRadius = 9.6;
// With the endorsement row's padding of 32 px above and below, this needs a row height of at least
// 176 + 64 = 240 px to keep the picture square.
constexpr double kEndorsementPictureSize = 176;

// Falls back to a ratio of 1 when no media query surrounds the context, so pictures can still be
// built there.
double DevicePixelRatio(toolkit::BuildContext& context) {
  const toolkit::MediaQueryData* data = toolkit::MediaQuery::MaybeOf(context);
  return data ? data->devicePixelRatio : 1.0;
}

ComponentRef Line(const std::string& text, toolkit::TextStyle style, int maxLines = 1) {
  return toolkit::Text::Make(
      {.text = text, .style = std::move(style), .maxLines = maxLines, .overflow = toolkit::TextOverflow::kEllipsis});
}

ComponentRef Gap(double height) { return Make<toolkit::SizedBox>(std::nullopt, height); }

// The picture of `image` at the given size, decoded `height` high at the
// screen's pixel ratio; a network picture fades in behind the kit's pulsing
// placeholder.
ComponentRef Picture(toolkit::BuildContext& context, const Image& image, double width, double height,
                     std::optional<std::string> semanticLabel = std::nullopt) {
  // The cast to int drops the fraction of the decode height: a row picture of 134.4 px asks for
  // 134, a badge of 54.4 px for 54. The layout height keeps its fraction.
  ComponentRef picture = presenter::getImageForProto(&image, {.cacheHeight = int(height),
                                                              .devicePixelRatio = DevicePixelRatio(context),
                                                              .fit = toolkit::BoxFit::kCover,
                                                              .height = height,
                                                              .semanticLabel = std::move(semanticLabel),
                                                              .width = width});
  // Just an ImageView can be wrapped for the fade and placeholder; for another kind of component
  // the cast gives null and the component is used as it came.
  if (auto view = std::dynamic_pointer_cast<const toolkit::ImageView>(picture)) {
    picture = Make<presenter::TLImage>(
        presenter::TLImage::Args{.image = view, .placeholder = Make<presenter::TLPulsingAnimationWidget>()});
  }
  // The fixed box reserves the picture's space whatever is inside it, so the surrounding layout
  // does not move when the placeholder gives way to the picture.
  return Make<toolkit::SizedBox>(width, height, picture);
}

// The grey card with the kit's default picture that stands in for a missing one.
ComponentRef Placeholder(toolkit::Color color, double width, double height) {
  return Make<toolkit::SizedBox>(
      width, height,
      Make<presenter::TLThemedCard>(presenter::TLThemedCard::Args{.child = Make<presenter::DefaultImage>(),
                                                                  .color = color,
                                                                  .padding = EdgeInsets::All(4),
                                                                  .hasShadow = false,
                                                                  .borderRadius = 16}));
}

// The prefix must bring its own opening bracket, as in "MediaBrowse(", because just the closing
// one is added here. The title goes through redact() before it enters the label.
std::string LogLabel(const char* prefix, const MediaItem& item) {
  return std::string(prefix) + ferrane::redact(item.title()) + ")";
}

// A tap area over the whole of `child`, on a transparent surface.
ComponentRef TapArea(const presenter::TLTheme& theme, ComponentRef child, std::string label,
                     presenter::TLInkWell::OnTap onTap, std::optional<double> radius) {
  // Without a radius the ink well gets no border radius at all, which differs from a radius of 0.
  // Endorsement rows use this; carousel tiles and vertical rows pass kImageCornerRadius.
  std::optional<toolkit::BorderRadius> borderRadius;
  if (radius) borderRadius = toolkit::BorderRadius::Circular(*radius);
  return toolkit::Material::Make(
      {.type = toolkit::MaterialType::kTransparency,
       .child = Make<presenter::TLInkWell>(std::move(child), std::move(label),
                                           presenter::TLInkWell::Args{.onTap = std::move(onTap),
                                                                      .borderRadius = borderRadius,
                                                                      .splashColor = MediaBrowseLayout::kSplash.extractFrom(theme)})});
}

}  // namespace

toolkit::TextStyle MediaBrowseLayout::liveBadgeTextStyle() {
  // The line height is a multiple of the font size: 24 × 4/3 = 32 px. The operands are doubles
  // because the integer division 4 / 3 would give 1.
  return toolkit::TextStyle{.color = toolkit::Color(0xFFFFFFFF),
                            .fontFamily = presenter::kVeltraSans,
                            .fontFamilyFallback = presenter::kitFontFallback(),
                            .fontSize = 24,
                            .fontWeight = 400,
                            .height = 4.0 / 3.0};
}

toolkit::TextStyle MediaBrowseLayout::secondaryTextStyle(const presenter::TLTheme& theme) {
  // Starts from the badge's style and replaces the colour alone, so a change to the badge's font
  // or size also changes the metadata and duration lines that use this style.
  toolkit::TextStyle style = liveBadgeTextStyle();
  style.color = features::shared::CardLook::kSecondaryText.extractFrom(theme);
  return style;
}

MediaBrowseLocalizations MediaBrowseLocalizations::of(toolkit::BuildContext& context) {
  return MediaBrowseLocalizations(ferrane::I18n::localeOf(context));
}

std::string MediaBrowseLocalizations::live() const {
  // An empty locale_ is passed on as no locale, not as a locale with an empty name.
  std::optional<std::string> locale;
  if (!locale_.empty()) locale = locale_;
  return messages::messageOr("LIVE", "LIVE", {}, locale);
}

// One LIVE badge anywhere in the list is enough; an item without badges gives false.
bool hasLiveBadge(const MediaItem& item) {
  for (const MediaBadge& badge : item.mediabadge()) {
    if (badge.badgetype() == MediaBadge::LIVE) return true;
  }
  return false;
}

// --- MediaBrowseCarouselItem

ComponentRef MediaBrowseCarouselItem::build(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  // The layers of the stack are painted in order, so the picture comes first and the live badge,
  // when there is one, lies over it. The rounded clip wraps the picture alone and does not cut the
  // badge.
  std::vector<ComponentRef> pictureLayers = {Make<toolkit::ClipRRect>(
      toolkit::BorderRadius::Circular(kImageCornerRadius), Picture(context, item_.image(), size_.width, size_.height))};
  if (hasLiveBadge(item_)) {
    pictureLayers.push_back(toolkit::Positioned::Make({.left = 16, .bottom = 16, .child = Make<MediaBrowseLiveBadge>()}));
  }
  std::vector<ComponentRef> column = {
      Make<toolkit::SizedBox>(size_.width, size_.height, toolkit::Stack::Make({.children = std::move(pictureLayers)}))};
  // The metadata and the families badge depend on the title: an item without one shows just its
  // picture, even when its other fields are filled.
  if (!item_.title().empty()) {
    column.push_back(Gap(16));
    column.push_back(Line(item_.title(), shopping_list::Layout::queryCandidateTextStyle(theme), 2));
    if (!item_.formattedmetadata().empty()) {
      column.push_back(Gap(8));
      column.push_back(Line(item_.formattedmetadata(), MediaBrowseLayout::secondaryTextStyle(theme)));
    }
    if (item_.isforfamilies()) column.push_back(presenter::ForFamiliesBadge::layout24());
  }
  ComponentRef content = toolkit::Column::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                                                .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                                                .children = std::move(column)});
  // Presence decides, not the value: an id that is set in the item wins over the default even if
  // it is 0.
  const int type = item_.has_carouselitemveid() ? item_.carouselitemveid() : kCarouselItemVisualElement;
  const std::string label = LogLabel("MediaBrowse(", item_);
  // The builder below can run after build() has returned, so it captures copies of what it needs
  // instead of `this`.
  const OnTap onTap = onTap_;
  const double width = size_.width;
  const double radius = kImageCornerRadius;
  return Make<presenter::RilkVisualElement>(
      visualelements::VisualElementType(type),
      presenter::RilkVisualElement::Args{
          .childBuilder = [theme, content, label, onTap, width,
                           radius](const visualelements::VisualElementController& element) -> ComponentRef {
            // The tap is logged on the visual element first, and the interaction id from that log
            // is handed to onTap. This ties the query that follows to the logged tap, so calling
            // onTap directly would lose the link.
            presenter::TLInkWell::OnTap tap = [element, onTap]() -> toolkit::Future<void> {
              return presenter::logTapWithInteractionId(element, [onTap](const std::string& id) {
                return onTap ? onTap(id) : toolkit::MakeFuture();
              });
            };
            // The tap area has an empty child and is stretched over the finished content as the
            // last, topmost layer, so the picture and the text below it react alike. The box
            // around the stack holds the tile to the picture's width, for example 296 px, which
            // makes a longer title wrap or end in an ellipsis.
            ComponentRef area = TapArea(theme, Make<toolkit::SizedBox>(std::nullopt, std::nullopt), label, tap, radius);
            return toolkit::Semantics::Make(
                {.button = true},
                Make<toolkit::SizedBox>(width, std::nullopt,
                                        toolkit::Stack::Make({.children = {content, toolkit::Positioned::Fill(area)}})));
          }});
}

// --- MediaBrowseVerticalItemWidget

ComponentRef MediaBrowseVerticalItemWidget::build(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const toolkit::Color grey(0xFFDADCE0);

  // Points into item_, which outlives this call. The first badge with an image wins: with a LIVE
  // badge without one followed by two that have images, the second badge in the list is shown.
  const Image* badgePicture = nullptr;
  for (const MediaBadge& badge : item_.mediabadge()) {
    if (badge.has_badgeimage()) {
      badgePicture = &badge.badgeimage();
      break;
    }
  }
  ComponentRef badge = badgePicture != nullptr
                           ? Picture(context, *badgePicture, kBadgePictureSize, kBadgePictureSize)
                           : Placeholder(grey, kBadgePictureSize, kBadgePictureSize);

  const toolkit::TextStyle noteStyle = NoteLayout::getPrivateNoteTitleStyle(theme);
  // The three lines are added even when their text is empty, unlike in the endorsement row, where
  // empty metadata and duration are left out.
  ComponentRef description = toolkit::Column::Make(
      {.mainAxisSize = toolkit::MainAxisSize::kMin,
       .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
       .children = {Line(item_.formattedduration(), noteStyle),
                    Make<toolkit::Padding>(EdgeInsets{.top = 16, .bottom = 20},
                                           Line(item_.title(), shopping_list::Layout::queryCandidateTextStyle(theme))),
                    Line(item_.formattedmetadata(), noteStyle)}});

  std::vector<ComponentRef> row = {
      Make<toolkit::Padding>(EdgeInsets{.left = kBadgePictureMargin, .right = kBadgePictureMargin}, badge),
      Make<toolkit::Expanded>(description)};
  // There are three cases: a valid image is shown, an absent one gets the placeholder, and one
  // that is set but not valid adds nothing, so the description then spreads over the free width.
  if (presenter::isImageValid(item_.image())) {
    row.push_back(Make<toolkit::Padding>(
        EdgeInsets{.right = kRowPictureMargin},
        Make<toolkit::ClipRRect>(toolkit::BorderRadius::Circular(kRowPictureRadius),
                                 Picture(context, item_.image(), kRowPictureWidth, kRowPictureHeight))));
  } else if (!item_.has_image()) {
    row.push_back(Make<toolkit::Padding>(EdgeInsets{.right = kRowPictureMargin},
                                         Placeholder(grey, kRowPictureWidth, kRowPictureHeight)));
  }
  ComponentRef content = toolkit::Row::Make(
      {.crossAxisAlignment = toolkit::CrossAxisAlignment::kCenter, .children = std::move(row)});
  const OnTap onTap = onTap_;
  // This tap carries no interaction id, unlike the carousel's: the row does not build its own
  // visual element, and the list's item builder receives the element's controller from outside.
  ComponentRef area = TapArea(
      theme, Make<toolkit::SizedBox>(std::nullopt, std::nullopt), LogLabel("MediaBrowseVertical(", item_),
      [onTap]() { return onTap ? onTap() : toolkit::MakeFuture(); }, kImageCornerRadius);
  // The 12 px margins of neighbouring cards add up to a 24 px gap, so each row takes
  // kVerticalRowHeight + 24 px of the list. A height worked out from the row alone would miss
  // this.
  return Make<presenter::TLThemedCard>(presenter::TLThemedCard::Args{
      .child = Make<toolkit::SizedBox>(
          std::nullopt, kVerticalRowHeight,
          toolkit::Stack::Make({.children = {toolkit::SizedBox::Expand(content), toolkit::Positioned::Fill(area)}})),
      .color = MediaBrowseLayout::kRowCard.extractFrom(theme),
      .margin = EdgeInsets{.top = 12, .bottom = 12},
      .hasShadow = true,
      .borderRadius = 16});
}

// --- MediaBrowseListItemWithEndorsementWidget

ComponentRef MediaBrowseListItemWithEndorsementWidget::build(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const toolkit::TextStyle secondary = MediaBrowseLayout::secondaryTextStyle(theme);

  // The paddings add up between lines: 4 px below the title and 4 px above the metadata make 8 px,
  // while metadata and duration are 4 px apart. Without metadata, the duration moves up and keeps
  // the 8 px distance from the title.
  std::vector<ComponentRef> description = {Make<toolkit::Padding>(
      EdgeInsets{.bottom = 4}, Line(item_.title(), shopping_list::Layout::queryCandidateTextStyle(theme)))};
  if (!item_.formattedmetadata().empty()) {
    description.push_back(Make<toolkit::Padding>(EdgeInsets{.top = 4}, Line(item_.formattedmetadata(), secondary)));
  }
  if (!item_.formattedduration().empty()) {
    description.push_back(Make<toolkit::Padding>(EdgeInsets{.top = 4}, Line(item_.formattedduration(), secondary)));
  }
  // The empty expanded box takes the height left over and pushes the pill to the bottom of the
  // row. This works because the row's fixed height bounds the column.
  description.push_back(Make<toolkit::Expanded>(Make<toolkit::SizedBox>(std::nullopt, std::nullopt)));
  if (item_.has_endorsement()) {
    const OnEndorsement onEndorsement = onEndorsement_;
    // The pill has its own callback, which receives the endorsement's element and not the item, so
    // pressing it can run something other than the row's tap.
    description.push_back(Make<presenter::EndorsementPill>(
        item_.endorsement(), MediaBrowseLayout::kPillBorder.extractFrom(theme),
        MediaBrowseLayout::kPillText.extractFrom(theme),
        [onEndorsement](const ferrane::Ref<::orrindale::api::core_types::InteractiveElement>& element) {
          return onEndorsement ? onEndorsement(*element) : toolkit::MakeFuture();
        }));
  }

  std::vector<ComponentRef> row = {
      Make<toolkit::Expanded>(toolkit::Column::Make({.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                                                     .children = std::move(description)}))};
  // The same three cases as in the vertical row. The picture is labelled with the title, while the
  // placeholder is hidden from semantics because it tells the user nothing about the item.
  if (presenter::isImageValid(item_.image())) {
    row.push_back(Picture(context, item_.image(), kEndorsementPictureSize, kEndorsementPictureSize, item_.title()));
  } else if (!item_.has_image()) {
    row.push_back(Make<toolkit::ExcludeSemantics>(Placeholder(MediaBrowseLayout::kPlaceholderCard.extractFrom(theme),
                                                              kEndorsementPictureSize, kEndorsementPictureSize)));
  }
  ComponentRef box = Make<toolkit::SizedBox>(
      std::nullopt, kEndorsementRowHeight,
      Make<toolkit::Padding>(EdgeInsets{.left = 24, .top = 32, .right = 24, .bottom = 32},
                             toolkit::Row::Make({.crossAxisAlignment = toolkit::CrossAxisAlignment::kCenter,
                                                 .children = std::move(row)})));
  const OnTap onTap = onTap_;
  // Here the content is the child of the tap area, not a layer beneath it as in the other two item
  // views. An area laid on top would cover the endorsement pill and take its taps.
  ComponentRef area = TapArea(
      theme, box, LogLabel("MediaBrowseWithEndorsement(", item_),
      [onTap]() { return onTap ? onTap() : toolkit::MakeFuture(); }, std::nullopt);
  return Make<presenter::TLThemedCard>(presenter::TLThemedCard::Args{
      .child = toolkit::Semantics::Make({.label = item_.title(), .button = true}, area),
      .color = MediaBrowseLayout::kRowCard.extractFrom(theme),
      .margin = EdgeInsets{.top = 12, .bottom = 12},
      .hasShadow = true,
      .borderRadius = 16,
      .useMaterial = true});
}

// --- MediaBrowseHeader

double MediaBrowseHeader::iconWidth(const Image& icon) {
  // Scales the icon to the header's height and keeps its proportions: 120 × 40 gives 120 / 40 = 3
  // times kHeaderIconHeight. A height of 0, as when the size is not filled in, gives a square and
  // avoids the division. The casts matter, since 30 / 40 in integers would be 0.
  if (icon.height() == 0) return kHeaderIconHeight;
  return double(icon.width()) / double(icon.height()) * kHeaderIconHeight;
}

ComponentRef MediaBrowseHeader::build(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  std::vector<ComponentRef> children;
  // An icon without a source address counts as missing. The 16 px gap is added together with the
  // icon, so a title on its own starts at the left edge.
  if (icon_.has_value() && !icon_->sourceurl().empty()) {
    const double width = iconWidth(*icon_);
    children.push_back(Make<toolkit::SizedBox>(
        width, kHeaderIconHeight,
        presenter::getImageForProto(&*icon_, {.fit = toolkit::BoxFit::kContain,
                                              .height = kHeaderIconHeight,
                                              .width = width})));
    children.push_back(Make<toolkit::SizedBox>(16.0, std::nullopt));
  }
  if (!title_.empty()) {
    // Flexible limits the title to the width the icon leaves, which is what lets a long title end
    // in an ellipsis instead of running out of the row.
    children.push_back(Make<toolkit::Flexible>(
        toolkit::Text::Make({.text = title_, .style = shopping_list::Layout::headerTextStyle(theme), .overflow = toolkit::TextOverflow::kEllipsis})));
  }
  return toolkit::Row::Make({.crossAxisAlignment = toolkit::CrossAxisAlignment::kCenter, .children = std::move(children)});
}

// --- MediaBrowseLiveBadge

ComponentRef MediaBrowseLiveBadge::build(toolkit::BuildContext& context) const {
  toolkit::BoxDecoration decoration;
  decoration.color = kLiveBadgeBackground;
  decoration.borderRadius = toolkit::BorderRadius::Circular(8);
  // There is padding at the sides alone, so the badge is as high as its line of text, 32 px by the
  // style above, and its width follows the length of the translated word.
  return toolkit::Container::Make(
      {.decoration = decoration,
       .child = Make<toolkit::Padding>(EdgeInsets{.left = 12, .right = 12},
                                       toolkit::Text::Make({.text = MediaBrowseLocalizations::of(context).live(),
                                                            .style = MediaBrowseLayout::liveBadgeTextStyle()}))});
}

}  // namespace dockui::features::cards::media_browse
