/*
 * Shows local places as a horizontal carousel of cards and passes a tapped card's place on to the
 * controller. The page state rebuilds from the model and gives the list a snapshot of the items,
 * and each card works out its own image, text rows and hero URL from its item. A tap travels from
 * the card through the page's select function and the state's onPlaceSelected to the bridge, which
 * calls the client. The scroll controller and positions listener are shared by the list and the
 * scroll functions handed out in initState. Functions that may outlive the page hold a weak
 * pointer to alive_, which dispose drops first.
 */
#include "dockui/features/answers/local_place/screens/place_list_page.h"

#include <google/protobuf/empty.pb.h>

#include "dockui/features/cards/shopping_list/layout.h"
#include "dockui/features/shared/card_look.h"
#include "dockui/framework/localization.h"
#include "dockui/framework/logging.h"
#include "dockui/presenter/widgets.theme/fonts.h"
#include "dockui/presenter/widgets.hero_transition/hero_transition.h"
#include "dockui/presenter/widgets.image/image_url_sizing.h"
#include "dockui/presenter/widgets.image/proto_images.h"
#include "dockui/presenter/widgets.ratingbar/ratingbar.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.card/tl_card.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "dockui/presenter/widgets.ripple/tl_ink_well.h"
#include "dockui/presenter/utils/utils.h"
#include "dockui/visualelements/ve_types.h"
#include "platform/toolkit/intl/intl.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/material/material.h"
#include "platform/toolkit/scrolling/lists.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::features::answers::local_place {

namespace {

using toolkit::ComponentRef;
using toolkit::Make;
using AnswerType = PlaceListArgs::AnswerType;

// The card colour behind the image, one value for each theme; imageCard picks between them with
// extractFrom.
constexpr presenter::ThemeResource<toolkit::Color> kImageCardBackground{.light = toolkit::Color(0xFFDADCE0),
                                                                        .dark = toolkit::Color(0xFF5F6368)};
// A code point that is looked up in kIconFont, so the two constants have to change together.
constexpr int kAboutRatingsGlyph = 0xE88E;
constexpr const char* kIconFont = "ZuridiviZozerEridaruz";

// Falls back to 1.0 when no MediaQuery is found above the context, so images can still be sized.
// Both the card's image and the hero URL take their ratio from here.
double DevicePixelRatio(toolkit::BuildContext& context) {
  const toolkit::MediaQueryData* data = toolkit::MediaQuery::MaybeOf(context);
  return data ? data->devicePixelRatio : 1.0;
}

// The height is a multiple of the font size, not an absolute length. Size 24 with 4/3 gives a line
// of 32, and size 32 with 1.25 gives a line of 40, which matches the boxes of the about-ratings
// row.
toolkit::TextStyle Sans(double size, double height, toolkit::Color color) {
  return {.color = color,
          .fontFamily = presenter::kVeltraSans,
          .fontFamilyFallback = presenter::kitFontFallback(),
          .fontSize = size,
          .fontWeight = 400,
          .height = height};
}

// The row helpers return null when a place has nothing for them. Dropping those here keeps null
// children out of the card's column.
void KeepIfPresent(std::vector<ComponentRef>& rows, ComponentRef row) {
  if (row) rows.push_back(std::move(row));
}

// Adds the position so that cards in one list get different keys: "place_title" at position 3
// becomes "place_title_3". Without a position the bare prefix is the key, which is unique for a
// single card only. Position 0 counts as a position and gives "place_title_0".
toolkit::KeyRef PositionKey(const std::string& prefix, std::optional<int> position) {
  return toolkit::MakeValueKey(position ? prefix + "_" + std::to_string(*position) : prefix);
}

}  // namespace

// ---------------------------------------------------------------- bridge

toolkit::Future<void> PlaceListControllerBridge::onPlaceSelected(lp::PlaceItemModel item) {
  // Without a client the selection is dropped and the caller gets a future that carries no answer,
  // so it needs no null check of its own.
  if (!client_) return toolkit::MakeFuture();
  // The item is moved into a frozen Ref for the call. The reply has no content, and the empty
  // continuation only turns it into a Future<void>.
  return client_->onPlaceSelected(ferrane::Ref<lp::PlaceItemModel>::Frozen(std::move(item)))
      .then([](const ferrane::Ref<google::protobuf::Empty>&) {});
}

// ---------------------------------------------------------------- badge

ComponentRef CarouselItemBadge::build(toolkit::BuildContext&) const {
  // The colours are fixed here and not taken from the theme, so the badge looks the same on light
  // and dark pages. Its width follows the text plus 12 on each side.
  return Make<toolkit::ClipRRect>(
      toolkit::BorderRadius::Circular(8),
      toolkit::Container::Make({.padding = toolkit::EdgeInsets{.left = 12, .right = 12},
                                .color = toolkit::Color(0xFF1A73E8),
                                .child = toolkit::Text::Make(text_, Sans(24, 4.0 / 3.0, toolkit::Color(0xFFFFFFFF)))}));
}

// ---------------------------------------------------------------- card

PlaceCarouselItem::PlaceCarouselItem(PlaceListArgs::Item item, AnswerType answerType, OnSelected onSelected,
                                     std::optional<int> position)
    : toolkit::StatelessComponent(nullptr),
      item_(std::move(item)),
      answerType_(answerType),
      onSelected_(std::move(onSelected)),
      titleKey_(PositionKey("place_title", position)),
      addressKey_(PositionKey("place_address", position)) {}

// Chooses the picture by the kind of answer. For directions the map image wins, otherwise the
// first image item does, and the map image is the last resort. A place with two image items and a
// map image therefore shows the map for DIRECTIONS and image item 0 for other answers. The result
// is null when the place has neither, so callers must allow for that.
const orrindale::api::core_types::Image* PlaceCarouselItem::imageForRequest() const {
  const PlaceArgs& p = place();
  if (answerType_ == PlaceListArgs::DIRECTIONS && p.has_maplocationimage()) return &p.maplocationimage();
  if (p.imageitems_size() > 0) return &p.imageitems(0).image();
  return p.has_maplocationimage() ? &p.maplocationimage() : nullptr;
}

// Gives the URL that travels with a selection as its hero URL, adapted to the card's image size
// and the pixel ratio. It is built from the same image the card shows. The result is empty when
// there is no image or the image has no source URL.
std::string PlaceCarouselItem::adjustedImageUrl(double devicePixelRatio) const {
  const auto* image = imageForRequest();
  if (!image || image->sourceurl().empty()) return "";
  return presenter::adaptUrl(image->sourceurl(), devicePixelRatio, {kImageWidth, kImageHeight});
}

// Null without a rating, even if the place has a review count, because the count is only the label
// of the rating bar.
ComponentRef PlaceCarouselItem::ratingRow(toolkit::BuildContext& context) const {
  const PlaceArgs& p = place();
  if (!p.has_rating()) return nullptr;
  // The count is written for the locale of the context, such as 1,234 in US English. Without a
  // count the label stays empty and the bar stands alone.
  const std::string label =
      p.has_numreviews() ? toolkit::intl::FormatDecimal(p.numreviews(), ferrane::I18n::localeOf(context)) : "";
  return topPaddedRow(Make<toolkit::RepaintBoundary>(Make<presenter::LabeledRatingBar>(presenter::LabeledRatingBar::Args{
      .rating = p.rating(),
      .label = label,
      .iconSize = 32,
      .spacing = 12,
      .textStyle = carouselTitleTextSecondaryStyle(presenter::TLTheme::of(context))})));
}

// Fills one row with either fact, never both. When the phone number is what was asked for, it
// takes the row and the opening hours are left out even if the place has them.
ComponentRef PlaceCarouselItem::openingHoursOrPhoneNumber(toolkit::BuildContext& context) const {
  const PlaceArgs& p = place();
  if (answerType_ == PlaceListArgs::PROPERTY_ANSWER_PHONE_NUMBER) return topPaddedAttributes({p.phonenumber()}, context, 1);
  if (p.has_detailedopeninghours()) return topPaddedRichText(p.detailedopeninghours().currentstatus(), context);
  return nullptr;
}

// Shows the first listed price only, joined to its type: a price of "3.49" and a type of "Regular"
// read "3.49/Regular". A place without prices gives null and so no row.
ComponentRef PlaceCarouselItem::gasPrices(toolkit::BuildContext& context) const {
  const auto& prices = place().gasstation().gasprices();
  if (prices.empty()) return nullptr;
  const auto& first = prices.Get(0);
  return topPaddedRowWithIcon(context, textIfNotEmpty(first.price() + "/" + first.type(), context),
                              "assets/ic_gas-station.svg");
}

// The rows for COMMODITY places, also used by infoRows for directions to places of the default
// kind. Unlike the other row sets it leaves out the rating and gives the address two lines.
std::vector<ComponentRef> PlaceCarouselItem::commodityInfoRows(toolkit::BuildContext& context) const {
  const PlaceArgs& p = place();
  std::vector<ComponentRef> rows;
  // A gas station skips its category row; its prices follow as the last row instead.
  if (!p.has_gasstation()) KeepIfPresent(rows, topPaddedAttributes({p.category(), p.containingestablishment()}, context, 1));
  // This is the row that carries addressKey_. The address rows built directly in infoRows have no
  // key, so a lookup by that key finds only cards with these commodity rows.
  KeepIfPresent(rows, topPaddedAttributes({p.address().formattedaddress(), makeNonBreakable(p.distance())}, context, 2,
                                          addressKey_));
  KeepIfPresent(rows, openingHoursOrPhoneNumber(context));
  KeepIfPresent(rows, gasPrices(context));
  return rows;
}

// Picks the text rows under the title by the kind of place, and within some kinds by the kind of
// answer. The order of the calls is the order on the card. Two branches return the commodity rows
// directly and leave the local list unused.
std::vector<ComponentRef> PlaceCarouselItem::infoRows(toolkit::BuildContext& context) const {
  const PlaceArgs& p = place();
  const std::string distance = makeNonBreakable(p.distance());
  std::vector<ComponentRef> rows;
  switch (p.categoricaltype()) {
    // The two chain kinds share their rows. They add the containing establishment and the address,
    // and leave out the category and price level that the default kind shows.
    case PlaceArgs::CHAIN:
    case PlaceArgs::HOTELS_CHAIN:
      KeepIfPresent(rows, ratingRow(context));
      KeepIfPresent(rows, topPaddedAttributes({p.containingestablishment()}, context, 1));
      KeepIfPresent(rows, topPaddedAttributes({p.address().formattedaddress(), distance}, context, 2));
      KeepIfPresent(rows, openingHoursOrPhoneNumber(context));
      break;
    case PlaceArgs::COMMODITY:
      return commodityInfoRows(context);
    case PlaceArgs::HOTELS:
      KeepIfPresent(rows, ratingRow(context));
      KeepIfPresent(rows, topPaddedAttributes({p.category(), p.pricelevel()}, context, 1));
      KeepIfPresent(rows, topPaddedAttributes({p.attributes().begin(), p.attributes().end()}, context, 1));
      // Hotels do not go through openingHoursOrPhoneNumber, since that would add an opening hours
      // row for other answers. The phone number appears only when it was asked for.
      if (answerType_ == PlaceListArgs::PROPERTY_ANSWER_PHONE_NUMBER) {
        KeepIfPresent(rows, topPaddedAttributes({p.phonenumber()}, context, 1));
      }
      break;
    case PlaceArgs::TRANSIT:
      KeepIfPresent(rows, topPaddedAttributes({p.category()}, context, 1));
      // The second entry is an empty string for a station that is not marked accessible; the
      // distance is passed either way.
      KeepIfPresent(rows, topPaddedAttributes(
                              {distance, p.transitstation().isaccessible() ? LocalPlaceLocalizations::of(context).accessible()
                                                                           : std::string()},
                              context, 1));
      break;
    default:
      // Directions change the rows only for kinds without a case of their own. A hotel or a chain
      // keeps its usual rows for a directions answer, although imageForRequest still prefers its
      // map image.
      if (answerType_ == PlaceListArgs::DIRECTIONS) return commodityInfoRows(context);
      KeepIfPresent(rows, ratingRow(context));
      KeepIfPresent(rows, topPaddedAttributes({p.category(), p.pricelevel(), distance}, context, 1));
      KeepIfPresent(rows, openingHoursOrPhoneNumber(context));
      break;
  }
  return rows;
}

// Builds the picture in its rounded card, without the badge, which build lays over it. The image
// may come from a null proto, as imageForRequest returns null for a place without pictures.
ComponentRef PlaceCarouselItem::imageCard(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const double ratio = DevicePixelRatio(context);
  // The cache size equals the display size and the pixel ratio is passed separately, so changing
  // the card's size means changing both pairs.
  ComponentRef image = presenter::getImageForProto(imageForRequest(), {.cacheHeight = int(kImageHeight),
                                                                       .cacheWidth = int(kImageWidth),
                                                                       .devicePixelRatio = ratio,
                                                                       .kastelCrop = true,
                                                                       .height = kImageHeight,
                                                                       .width = kImageWidth});
  // Only a real ImageView gets the fade-in and the pulsing placeholder. A different component, or
  // null, fails the cast and goes into the card as it is.
  if (auto view = std::dynamic_pointer_cast<const toolkit::ImageView>(image)) {
    image = Make<presenter::TLImage>(presenter::TLImage::Args{
        .image = view, .fadeInDuration = toolkit::Milliseconds(350), .placeholder = Make<presenter::TLPulsingAnimationWidget>()});
  }
  return Make<presenter::TLThemedCard>(presenter::TLThemedCard::Args{.child = image,
                                                                     .color = kImageCardBackground.extractFrom(theme),
                                                                     .borderSide = toolkit::BorderSide::None(),
                                                                     .margin = toolkit::EdgeInsets::All(4),
                                                                     .hasShadow = true,
                                                                     .borderRadius = 16,
                                                                     .clipChild = true});
}

// Stacks two layers: the picture with its badge below, and a transparent tap layer with the texts
// above. The texts, hero URL and log name are worked out once here, and the visual element's
// builder then puts the layers together with its own controller.
ComponentRef PlaceCarouselItem::build(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const PlaceArgs& p = place();

  // The place's feature id is the hero tag, so the other end of the transition has to use the same
  // id. The picture is left out of semantics; the title and rows carry the information.
  std::vector<ComponentRef> imageLayers = {Make<presenter::HeroTransition>(presenter::HeroTransition::Args{
      .child = Make<toolkit::ExcludeSemantics>(imageCard(context)),
      .tag = p.featureid(),
      .viewTransition = presenter::ViewTransitionType::crossfade})};
  // The flag on the item decides whether there is a badge. Its offsets, 16 from the left and 200
  // from the top, count from the corner of the image box, so they depend on the image's height.
  if (item_.reservationbadge().supportreservationbadge()) {
    const std::string badge = item_.reservationbadge().badgedisplaytext();
    imageLayers.push_back(toolkit::Positioned::Make(
        {.left = 16,
         .top = 200,
         .child = Make<presenter::TLInkWell>(Make<CarouselItemBadge>(badge), "PlaceBadge(" + ferrane::redact(badge) + ")",
                                             presenter::TLInkWell::Args{.mode = presenter::TLInkWellMode::tapRipple,
                                                                        .splashColor = toolkit::Color(0x0DFFFFFF)})}));
  }
  ComponentRef imageLayer =
      Make<toolkit::SizedBox>(kImageWidth, kImageHeight, toolkit::Stack::Make({.children = std::move(imageLayers)}));

  // The title opens the list, so the text column has at least one child even when infoRows finds
  // nothing.
  std::vector<ComponentRef> texts = {Make<toolkit::Padding>(
      toolkit::EdgeInsets{.top = 20},
      Make<PlaceTitleText>(PlaceTitleText::Args{.text = p.name(),
                                                .secondaryText = p.alias(),
                                                .style = cards::shopping_list::Layout::queryCandidateTextStyle(theme),
                                                .secondaryStyle = carouselTitleTextSecondaryStyle(theme),
                                                .key = titleKey_,
                                                .textScaleFactor = 1.0,
                                                .maxLines = 2}))};
  // The returned vector lives until the loop ends, so its rows can be moved out instead of copied.
  for (ComponentRef& row : infoRows(context)) texts.push_back(std::move(row));
  const double ratio = DevicePixelRatio(context);
  // The functions below capture these local copies and not the card itself, so a tap still has its
  // data if the card has been replaced by a rebuild. Capturing `this` instead would tie them to
  // the card's lifetime.
  const PlaceListArgs::Item item = item_;
  const std::string heroUrl = adjustedImageUrl(ratio);
  const OnSelected onSelected = onSelected_;
  // The place name goes through redact because this string is a label for logs, as with the badge
  // above.
  const std::string logName = "Place(" + ferrane::redact(p.name()) + ")";

  return Make<presenter::RilkVisualElement>(
      visualelements::VisualElementType(kVeType),
      presenter::RilkVisualElement::Args{
          .childBuilder = [imageLayer, texts, item, heroUrl, onSelected,
                           logName](const visualelements::VisualElementController& ve) -> ComponentRef {
            // Logs the tap, then sends a copy of the item with its hero URL. The model is built
            // anew for each tap, so it can be moved into onSelected while the captured item stays
            // whole for the next one.
            presenter::TLInkWell::OnTap onTap = [ve, item, heroUrl, onSelected]() -> toolkit::Future<void> {
              visualelements::logTap(ve);
              lp::PlaceItemModel model;
              *model.mutable_placeitem() = item;
              model.set_herourl(heroUrl);
              // Not awaited: a failing controller call is logged, never shown on the page.
              if (onSelected) {
                onSelected(std::move(model)).onComplete([](const toolkit::Future<void>& done) {
                  if (done.hasError()) toolkit::Logger::Get("local_place").warning("Place selection failed");
                });
              }
              // Finished at once, so the ink well does not wait for the controller's answer.
              return toolkit::MakeFuture();
            };
            // The empty box at the top has the size of the image. It pushes the texts below the
            // picture and makes the tap area cover the picture as well as the texts.
            ComponentRef column = toolkit::Column::Make(
                {.mainAxisSize = toolkit::MainAxisSize::kMin,
                 .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                 .children = {Make<toolkit::SizedBox>(kImageWidth, kImageHeight),
                              Make<toolkit::Padding>(toolkit::EdgeInsets{.left = 8, .right = 8, .bottom = 8},
                                                     toolkit::Column::Make(
                                                         {.mainAxisSize = toolkit::MainAxisSize::kMin,
                                                          .crossAxisAlignment = toolkit::CrossAxisAlignment::kStretch,
                                                          .children = texts}))},
                 .key = toolkit::MakeValueKey("placeColumn")});
            // The transparent material lets the picture in the layer below show through. The width
            // is fixed and the height follows the column, so the ripple reaches as far down as the
            // texts do.
            ComponentRef tapLayer = toolkit::Material::Make(
                {.type = toolkit::MaterialType::kTransparency,
                 .child = Make<presenter::TLInkWell>(
                     Make<toolkit::SizedBox>(kImageWidth, std::nullopt, column), logName,
                     presenter::TLInkWell::Args{.mode = presenter::TLInkWellMode::tapRipple,
                                                .onTap = onTap,
                                                .splashColor = toolkit::Color(0x0D000000)})});
            // The tap layer has to come last: it then lies over the picture and receives taps
            // there too.
            return Make<toolkit::ClipRect>(toolkit::Stack::Make({.children = {imageLayer, tapLayer}}));
          }});
}

// ---------------------------------------------------------------- page

namespace {

// Owns what must outlast a single rebuild: the scroll position objects and the alive_ token. The
// cards are rebuilt from the model and keep nothing here.
class PlaceListWidgetState final : public toolkit::StateOf<PlaceListWidget> {
 public:
  // Hands the scroll functions to the callbacks object, whose owner can then move the carousel.
  // The object is shared and may outlive this state, which is why the functions check alive_
  // before they touch anything.
  void initState() override {
    if (const auto& callbacks = component().navigationCallbacks()) {
      callbacks->onScrollLeft = scrollToFunc(presenter::ScrollDirection::left);
      callbacks->onScrollRight = scrollToFunc(presenter::ScrollDirection::right);
    }
  }
  void dispose() override {
    // Comes first, so that scroll and select functions still held elsewhere find their weak
    // pointer expired. The overlay is hidden next, as it would otherwise stay up after its page
    // has gone.
    alive_.reset();
    if (const auto& driver = component().overlayDriver()) driver->hide();
  }

  // Reads the bridge at the time of the tap and not when the cards were built. Without a bridge
  // the selection is dropped and a future without an error comes back, so the card logs nothing.
  toolkit::Future<void> onPlaceSelected(lp::PlaceItemModel item) {
    const auto& bridge = component().bridge();
    if (!bridge) return toolkit::MakeFuture();
    return bridge->onPlaceSelected(std::move(item));
  }

  ComponentRef build(toolkit::BuildContext&) override {
    // Every value of the model is followed, also after an empty first one.
    return Make<toolkit::ValueListenableBuilder<ferrane::Ref<PlaceListArgs>>>(
        component().model(),
        [this](toolkit::BuildContext& context, const ferrane::Ref<PlaceListArgs>& args, const ComponentRef&) {
          return buildPage(context, args);
        });
  }

 private:
  // Returns a function that scrolls the carousel one way. The item count is read from the model on
  // each call, so it fits the list as it is then.
  std::function<void()> scrollToFunc(presenter::ScrollDirection direction) {
    return [this, direction, alive = std::weak_ptr<bool>(alive_)] {
      // The order matters: once the token has expired, `this` may be gone, and the short circuit
      // keeps mounted() from being called on it.
      if (!alive.lock() || !mounted()) return;
      presenter::carouselScrollToFunc(context(), direction, scrollController_, positionsListener_,
                                      component().model()->value()->items_size(), 2);
    };
  }

  // The tappable row above the carousel that opens the about-ratings overlay. Icon and text sit in
  // boxes of the same height, 40, so they line up. Without a driver the row is still shown, and a
  // tap is logged but opens nothing.
  ComponentRef aboutRatings(toolkit::BuildContext& context) {
    const std::string text = LocalPlaceLocalizations::of(context).aboutRatings();
    auto driver = component().overlayDriver();
    toolkit::BuildContext* page = &context;
    return Make<presenter::RilkVisualElement>(
        visualelements::VisualElementType(PlaceListWidget::kAboutRatingsVeType),
        presenter::RilkVisualElement::Args{
            .childBuilder = [text, driver, page, this](const visualelements::VisualElementController& ve) -> ComponentRef {
              ComponentRef row = toolkit::Row::Make(
                  {.mainAxisSize = toolkit::MainAxisSize::kMin,
                   .children = {
                       Make<toolkit::SizedBox>(std::nullopt, 40.0,
                                               toolkit::Icon::Make({.icon = {.codePoint = kAboutRatingsGlyph, .fontFamily = kIconFont},
                                                                    .size = 32,
                                                                    .color = toolkit::Color(0xFF5F6368),
                                                                    .semanticLabel = text})),
                       Make<toolkit::SizedBox>(
                           std::nullopt, 40.0,
                           Make<toolkit::Padding>(toolkit::EdgeInsets{.left = 12, .right = 12},
                                                  toolkit::Text::Make(text, Sans(32, 1.25, toolkit::Color(0xFF80868B))))),
                   }});
              return Make<toolkit::Padding>(
                  toolkit::EdgeInsets{.left = 44, .top = 44},
                  toolkit::GestureDetector::Make({.onTap =
                                                      [ve, driver, page, this] {
                                                        visualelements::logTap(ve);
                                                        // A tap can arrive after the page has left the tree,
                                                        // and the overlay needs a mounted page to be shown
                                                        // from.
                                                        if (driver && mounted()) driver->show(*page);
                                                      },
                                                  .child = row}));
            }});
  }

  ComponentRef buildPage(toolkit::BuildContext& context, const ferrane::Ref<PlaceListArgs>& args) {
    // An empty list shows nothing at all, not even the about-ratings row. The listener in build
    // stays in place, so the page appears once a value with items arrives.
    if (args->items().empty()) return toolkit::SizedBox::Shrink();
    // The list calls its item builder while scrolling, long after this method has returned. The
    // shared copy keeps the items alive and unchanged until the last builder holding it is gone.
    auto items = std::make_shared<const PlaceListArgs>(*args);
    const AnswerType answerType = args->answertype();
    // The cards get this function instead of the state itself. After dispose it returns a finished
    // future without touching `this`, so a late tap does no harm and reports no failure.
    PlaceCarouselItem::OnSelected select = [this, alive = std::weak_ptr<bool>(alive_)](lp::PlaceItemModel model) {
      if (!alive.lock()) return toolkit::MakeFuture();
      return onPlaceSelected(std::move(model));
    };
    ComponentRef carousel = toolkit::ScrollablePositionedList::Make(
        {.itemCount = items->items_size(),
         .itemBuilder = [items, answerType, select](toolkit::BuildContext&, int index) -> ComponentRef {
           // The index becomes the card's position and so part of its keys: the first card's title
           // key is "place_title_0".
           return Make<PlaceCarouselItem>(items->items(index), answerType, select, index);
         },
         // The gap is an entry of its own, so that a scroll to a card puts
         // the card itself, not the gap before it, at the scroll's place.
         .separatorBuilder = [](toolkit::BuildContext&, int) -> ComponentRef {
           // Only the width counts here; it is the space of 24 between two cards.
           return Make<toolkit::SizedBox>(24.0, 0.0);
         },
         .itemScrollController = &scrollController_,
         .itemPositionsListener = &positionsListener_,
         .initialScrollIndex = 0,
         .initialAlignment = 0,
         .scrollDirection = toolkit::Axis::kHorizontal,
         .padding = toolkit::EdgeInsets{.left = 44, .top = 24, .right = 44}});
    // The carousel has a fixed height of 510. The list's top padding of 24 comes out of that,
    // which leaves 486 for a card with its picture and texts, so taller rows or a larger image
    // mean raising this number.
    ComponentRef column = toolkit::Column::Make(
        {.crossAxisAlignment = toolkit::CrossAxisAlignment::kCenter,
         .children = {aboutRatings(context),
                      Make<toolkit::SizedBox>(std::nullopt, 510.0, carousel)}});
    const presenter::TLTheme theme = presenter::TLTheme::of(context);
    return Make<presenter::RilkVisualElement>(
        visualelements::VisualElementType(PlaceListWidget::kVeType),
        presenter::RilkVisualElement::Args{
            .veKey = toolkit::MakeValueKey("LocalPlacesListKey"),
            .child = toolkit::Container::Make({.decoration = features::shared::CardLook::backgroundDecoration(theme),
                                               .child = Make<presenter::TLScrollViewportDecorations>(column)})});
  }

  // The controller and listener are handed to the list by address, so they are members here and
  // not locals of buildPage. They also carry on across rebuilds, when a new list is made around
  // them.
  toolkit::ItemScrollController scrollController_;
  toolkit::ItemPositionsListener positionsListener_;
  // Only the pointer's existence matters; the bool is never read. This must stay the sole owner,
  // since a second shared_ptr would keep the weak pointers valid after dispose.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<toolkit::State> PlaceListWidget::createState() const { return std::make_unique<PlaceListWidgetState>(); }

}  // namespace dockui::features::answers::local_place
