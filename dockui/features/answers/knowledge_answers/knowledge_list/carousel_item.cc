/*
 * Draws a carousel card as two layers: the picture area below, and above it a transparent tappable
 * column that leaves the picture's space free and puts the texts under it. The picture area moves
 * from a pulsing placeholder to the loaded picture or to a default one. Two flags in the state
 * remember the outcome: badImage_ makes later builds skip the picture, and usedDefaultImage_
 * decides whether a tap passes the item on with its main image. Render errors go through
 * signalBadImage, which waits for the end of the frame before it changes anything.
 */
#include "dockui/features/answers/knowledge_answers/knowledge_list/carousel_item.h"

#include <unicode/unistr.h>

#include "dockui/features/answers/knowledge_answers/entity_elements.h"
#include "dockui/features/answers/knowledge_answers/layout_text_styles.h"
#include "dockui/features/cards/shopping_list/layout.h"
#include "dockui/framework/logging.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.card/tl_card.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "dockui/presenter/widgets.image/tl_image_item.h"
#include "dockui/presenter/widgets.ripple/tl_ink_well.h"
#include "dockui/visualelements/ve_types.h"
#include "platform/toolkit/material/material.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"

namespace dockui::features::answers::knowledge_answers {

using orrindale::api::core_types::ui::KNOWLEDGE_ENTITY_TYPE_ALBUM_OR_SONG;
using orrindale::api::core_types::ui::KNOWLEDGE_ENTITY_TYPE_BOOK;
using orrindale::api::core_types::ui::KNOWLEDGE_ENTITY_TYPE_MOVIE;
using presenter::TLImageItem;
using toolkit::ComponentRef;
using toolkit::Make;

double ImageItemInViewPort::scaleIn(const presenter::ImageItem& item, toolkit::Size size) {
  return TLImageItem::calculateScale(item, size, presenter::ImageItemFit::cover);
}

// Cover keeps the proportions, so one side can exceed the box. A 600 × 400 picture in a 296 × 296
// box is scaled by 296 / 400 = 0.74 to 444 × 296.
toolkit::Size ImageItemInViewPort::sizeIn(const presenter::ImageItem& item, toolkit::Size size) {
  const auto main = TLImageItem::getMainImage(item);
  const double scale = scaleIn(item, size);
  return {main.width() * scale, main.height() * scale};
}

// Sizes the decoded picture for the pixels it will fill: 444 × 296 at a device pixel ratio of 2
// gives 888 × 592. Leaving out the ratio would make the picture blurry on dense screens.
toolkit::Size ImageItemInViewPort::cacheSizeIn(const presenter::ImageItem& item, toolkit::BuildContext& context,
                                               toolkit::Size size) {
  const double ratio = toolkit::MediaQuery::Of(context).devicePixelRatio;
  const toolkit::Size shown = sizeIn(item, size);
  return {shown.width * ratio, shown.height * ratio};
}

toolkit::Size CarouselItem::carouselSize(const KnowledgeListItem& item) {
  const auto type = item.knowledgeentitytype();
  if (type == KNOWLEDGE_ENTITY_TYPE_BOOK || type == KNOWLEDGE_ENTITY_TYPE_MOVIE) return {240, 360};
  // build compares the width with 296 to allow a longer subtitle, so the two numbers have to
  // change together.
  return {296, 296};
}

// Converts from UTF-8 first because the byte length would overcount: "é!" is three bytes but two
// units. The full texts count, even where the card cuts them off with an ellipsis.
int CarouselItem::snippetTextShown(const KnowledgeListItem& item) {
  return icu::UnicodeString::fromUTF8(item.title()).length() + icu::UnicodeString::fromUTF8(item.subtitle()).length();
}

std::unique_ptr<toolkit::State> CarouselItem::createState() const { return std::make_unique<CarouselItemState>(); }

namespace {

constexpr presenter::ThemeResource<toolkit::Color> kDefaultImageFill{.light = toolkit::Color(0xFFDADCE0),
                                                                     .dark = toolkit::Color(0xFF5F6368)};

// Films, books and music get a lighter shadow than the theme's.
std::optional<toolkit::Color> ImageCardShadow(const KnowledgeListItem& item) {
  const auto type = item.knowledgeentitytype();
  if (type == KNOWLEDGE_ENTITY_TYPE_MOVIE || type == KNOWLEDGE_ENTITY_TYPE_BOOK ||
      type == KNOWLEDGE_ENTITY_TYPE_ALBUM_OR_SONG) {
    // Black with an alpha of 0x1A, 26 of 255, so about 10 percent.
    return toolkit::Color(0x1A000000);
  }
  return std::nullopt;
}

// The placeholder, the picture and the default picture all go through here, so the outline stays
// the same when one replaces another. Unset colours are passed on unset.
ComponentRef RoundedCard(ComponentRef child, std::optional<toolkit::Color> color = std::nullopt,
                         std::optional<toolkit::Color> shadow = std::nullopt) {
  return Make<presenter::TLThemedCard>(presenter::TLThemedCard::Args{.child = std::move(child),
                                                                     .color = color,
                                                                     .shadowColor = shadow,
                                                                     .borderSide = toolkit::BorderSide::None(),
                                                                     .margin = toolkit::EdgeInsets{},
                                                                     .padding = toolkit::EdgeInsets{},
                                                                     .hasShadow = true,
                                                                     .borderRadius = 16});
}

}  // namespace

void CarouselItemState::initState() {
  // A card without a picture is no hero destination.
  if (!TLImageItem::hasMainImage(component().item().mainimageitem())) signalBadImage();
}

// Tells callbacks still waiting for the end of a frame not to touch this state any more.
void CarouselItemState::dispose() { *alive_ = false; }

// Reached from initState and from the picture's onError, where a rebuild may already be under way
// and setState would be out of place. The work is therefore put off until the frame is done.
void CarouselItemState::signalBadImage() {
  // The weak pointer covers both ways the state can go: lock() gives null once it is destroyed,
  // and the flag is false when it is disposed but still in memory.
  std::weak_ptr<bool> alive = alive_;
  toolkit::Binding::instance().frameClock().addPostFrameCallback([this, alive](toolkit::Duration) {
    auto living = alive.lock();
    if (!living || !*living) return;
    const CarouselItem& card = component();
    // Reads the card when the callback runs, so the token is that of the current item. The
    // callback may be empty, and it runs before the mounted() check because it could itself remove
    // the card.
    if (card.onHeroDestination()) card.onHeroDestination()(card.item().entitytoken(), false);
    if (mounted()) setState([this] { badImage_ = true; });
  });
  // A post-frame callback waits for a frame, and on an idle screen none would come by itself.
  toolkit::Binding::instance().frameClock().scheduleFrame();
}

KnowledgeListItem CarouselItemState::selectedItem() const {
  if (!usedDefaultImage_) return component().item();
  // Works on a copy, so the card's own item keeps its picture.
  KnowledgeListItem stripped = component().item();
  stripped.clear_mainimageitem();
  return stripped;
}

ComponentRef CarouselItemState::buildDefaultImage(toolkit::BuildContext& context) {
  // Set without setState because nothing drawn depends on it; selectedItem reads it at tap time.
  // It is never reset, so one showing of the default picture counts for the rest of this state's
  // life.
  usedDefaultImage_ = true;
  return RoundedCard(presenter::DefaultImage::byKnowledgeEntityType(component().item().knowledgeentitytype()),
                     kDefaultImageFill.extractFrom(presenter::TLTheme::of(context)));
}

ComponentRef CarouselItemState::buildImageArea(toolkit::BuildContext& context) {
  const CarouselItem& card = component();
  const presenter::ImageItem& imageItem = card.item().mainimageitem();
  ComponentRef content;
  // badImage_ keeps a picture that loaded but could not be rendered from being tried again on each
  // build.
  if (!TLImageItem::hasMainImage(imageItem) || badImage_) {
    content = buildDefaultImage(context);
  } else {
    const toolkit::Size size = card.size();
    const auto shadow = ImageCardShadow(card.item());
    // The builder runs later, possibly after this card was replaced by a new one, so the item,
    // size and shadow are captured as copies.
    content = Make<PreloadedImageBuilder>(
        TLImageItem::getMainImage(imageItem).sourceurl(),
        [this, imageItem, size, shadow](toolkit::BuildContext& context,
                                        const std::shared_ptr<const toolkit::ImageView>& image,
                                        LoadedImageState state) -> ComponentRef {
          switch (state) {
            case LoadedImageState::inProgress:
              return RoundedCard(Make<presenter::TLPulsingAnimationWidget>());
            case LoadedImageState::succeeded:
              // The picture has arrived, but rendering can still fail; onError then leads through
              // signalBadImage to a rebuild with the default picture.
              return RoundedCard(
                  Make<TLImageItem>(imageItem, size,
                                    TLImageItem::Args{.loadedImage = image, .onError = [this] { signalBadImage(); }}),
                  std::nullopt, shadow);
            // Leaves the switch for the default picture below, without a call to signalBadImage,
            // so the hero callback is not told.
            case LoadedImageState::failed:
              break;
          }
          return buildDefaultImage(context);
        },
        ImageItemInViewPort::cacheSizeIn(imageItem, context, size));
  }
  // The fixed box keeps the text from moving while the content changes. The picture is hidden from
  // screen readers.
  return Make<toolkit::ExcludeSemantics>(Make<toolkit::SizedBox>(card.size().width, card.size().height, content));
}

ComponentRef CarouselItemState::build(toolkit::BuildContext& context) {
  const CarouselItem& card = component();
  const KnowledgeListItem& item = card.item();
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const toolkit::Size size = card.size();

  std::vector<ComponentRef> description;
  description.push_back(toolkit::Text::Make(toolkit::Text::Args{
      .text = item.title(),
      .style = cards::shopping_list::Layout::queryCandidateTextStyle(theme),
      .maxLines = 2,
      .overflow = toolkit::TextOverflow::kEllipsis}));
  // An empty subtitle adds no child, so it leaves no blank line.
  if (!item.subtitle().empty()) {
    description.push_back(toolkit::Text::Make(toolkit::Text::Args{.text = item.subtitle(),
                                                                  .style = layout::ratingTextStyle(theme),
                                                                  .maxLines = size.width == 296 ? 4 : 2,
                                                                  .overflow = toolkit::TextOverflow::kEllipsis}));
  }
  ComponentRef text = Make<toolkit::SizedBox>(
      size.width, std::nullopt,
      toolkit::Column::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                             .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                             .children = std::move(description)}));

  logs::RenderedResultPreviewSize preview;
  preview.set_snippettextshown(CarouselItem::snippetTextShown(item));
  // Both sizes from carouselSize are LARGE: 240 × 360 is 86400 and 296 × 296 is 87616. A 200 × 200
  // card, at 40000, would be STANDARD.
  preview.set_maxthumbnailshown(size.width * size.height > 50000 ? logs::DocPreviewRestrictionsPayload::LARGE
                                                                 : logs::DocPreviewRestrictionsPayload::STANDARD);
  const std::string label = "Knowledge(" + ferrane::redact(item.title()) + ")";
  ComponentRef imageArea = buildImageArea(context);
  return Make<presenter::RilkVisualElement>(
      visualelements::VisualElementType(CarouselItem::kVeType),
      presenter::RilkVisualElement::Args{
          .childBuilder = [this, imageArea, text, label, size](const visualelements::VisualElementController& ve)
              -> ComponentRef {
            // The tap is logged first, so it counts even when there is no selection callback. The
            // item is worked out at tap time, because the picture may have failed after this
            // build.
            presenter::TLInkWell::OnTap onTap = [this, ve]() -> toolkit::Future<void> {
              visualelements::logTap(ve);
              const KnowledgeListItem selected = selectedItem();
              const CarouselItem::Selection& select = component().onSelect();
              if (!select) return toolkit::Future<void>();
              return select(selected);
            };
            // The empty box has the picture's size, which places the text below the picture and
            // makes the whole card one tap target. The transparent material lets the picture show
            // through the ink.
            ComponentRef tappable = toolkit::Material::Make({.type = toolkit::MaterialType::kTransparency,
                                                             .child = Make<toolkit::MergeSemantics>(Make<presenter::TLInkWell>(
                toolkit::Column::Make(
                    {.mainAxisSize = toolkit::MainAxisSize::kMin,
                     .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                     .children = {Make<toolkit::ExcludeSemantics>(Make<toolkit::SizedBox>(size.width, size.height)),
                                  text}}),
                label, presenter::TLInkWell::Args{.onTap = onTap}))});
            // Later children lie on top, so the tappable layer has to come second to receive the
            // taps.
            return toolkit::Stack::Make({.children = {imageArea, tappable}});
          },
          .extensions = {visualelements::veMetadata(logs::renderedResultPreviewSize, preview)}});
}

}  // namespace dockui::features::answers::knowledge_answers
