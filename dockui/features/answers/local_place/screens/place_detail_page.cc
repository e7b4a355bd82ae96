/*
 * Builds the page of a single place: a scrolling column of facts on the left and a grid of up to
 * three pictures on the right. The page listens to a slideshow model and rebuilds both columns for
 * each value. Taps go through the bridge, which forwards them to a client and yields a future that
 * is watched only for logging. An animation sequence wraps both columns; the grid's state looks it
 * up when its number of cells grows and uses it to time the opening of the new cells. Keys passed
 * in from outside keep rows and cells identifiable across these rebuilds.
 */
#include "dockui/features/answers/local_place/screens/place_detail_page.h"

#include <google/protobuf/empty.pb.h>
#include <google/protobuf/wrappers.pb.h>

#include <cmath>
#include <limits>
#include <string>

#include "dockui/features/answers/knowledge_answers/entity_elements.h"
#include "dockui/features/answers/local_place/screens/place_texts.h"
#include "dockui/features/shared/card_look.h"
#include "dockui/framework/localization.h"
#include "dockui/presenter/feature_headers/feature_headers.h"
#include "dockui/presenter/widgets.geo_attributions/geo_metadata_widget.h"
#include "dockui/presenter/widgets.ratingbar/ratingbar.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/visualelements/ve_types.h"
#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/intl/intl.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/scrolling/scroll_view.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::features::answers::local_place {

namespace {

using toolkit::ComponentRef;
using toolkit::Make;
using Place = PlaceDetailControllerBridge::Place;

constexpr int kAboutRatingsGlyph = 0xE88E;
constexpr const char* kIconFont = "ZuridiviZozerEridaruz";
constexpr double kGap = 24;
// The flex of a fully open cell. Flex values are whole numbers, so this scale gives an opening
// animation a thousand steps instead of a visible jump.
constexpr int kFullFlex = 1000;

// Drops the empty reply, so callers of the bridge deal with plain futures and not with message
// types.
toolkit::Future<void> Answered(toolkit::Future<ferrane::Ref<google::protobuf::Empty>> answer) {
  return answer.then([](const ferrane::Ref<google::protobuf::Empty>&) {});
}

// Not awaited: a failing request is logged, never shown on the page.
void Detach(toolkit::Future<void> request, const char* what) {
  // The text is kept as a bare pointer until the request ends, so it must be a string literal or
  // live just as long.
  request.onComplete([what](const toolkit::Future<void>& done) {
    if (done.hasError()) toolkit::Logger::Get("local_place").warning(std::string(what) + " failed");
  });
}

// A constant in the form of an animation. Settled and moving layouts can then share one code path
// that only reads a current value.
toolkit::AnimationRef<double> Stopped(double value) {
  return std::make_shared<toolkit::AlwaysStoppedAnimation<double>>(value);
}

// The cell under its key: the key stays on the cell whether or not an
// animation wraps it, so the cell's state survives the change.
ComponentRef Keyed(ComponentRef cell, toolkit::KeyRef key) {
  // The padding is empty and takes no room; it is there just to carry the key.
  return Make<toolkit::Padding>(toolkit::EdgeInsets{}, std::move(cell), std::move(key));
}

void KeepIfPresent(std::vector<ComponentRef>& rows, toolkit::KeyRef key, ComponentRef row,
                   knowledge_answers::internal::AnimatedWidgetBuilder& builder) {
  // A missing row never reaches the animation builder, so it takes no part in the row animations
  // and leaves no empty slot in the column.
  if (row) rows.push_back(builder.build(std::move(key), std::move(row)));
}

}  // namespace

// ---------------------------------------------------------------- bridge

toolkit::Future<void> PlaceDetailControllerBridge::showImmersiveImages(const Place& place) {
  // A missing client makes the call do nothing, and the caller still receives a future. The other
  // requests of the bridge follow the same pattern.
  if (!client_) return toolkit::MakeFuture();
  // The message is copied explicitly because the frozen reference takes over its own instance,
  // while the caller's place belongs to the model.
  return Answered(client_->showImmersiveImages(ferrane::Ref<Place>::Frozen(Place(place))));
}

toolkit::Future<void> PlaceDetailControllerBridge::showImmersiveMap(const Place& place) {
  if (!client_) return toolkit::MakeFuture();
  return Answered(client_->showImmersiveMap(ferrane::Ref<Place>::Frozen(Place(place))));
}

toolkit::Future<void> PlaceDetailControllerBridge::showImmersiveStreetView(const Place& place) {
  if (!client_) return toolkit::MakeFuture();
  return Answered(client_->showImmersiveStreetView(ferrane::Ref<Place>::Frozen(Place(place))));
}

toolkit::Future<void> PlaceDetailControllerBridge::onDisplayedImageChange(int index) {
  if (!client_) return toolkit::MakeFuture();
  google::protobuf::Int32Value value;
  value.set_value(index);
  // Here the message is local, so it can be moved instead of copied.
  return Answered(client_->onDisplayedImageChange(ferrane::Ref<google::protobuf::Int32Value>::Frozen(std::move(value))));
}

toolkit::Future<void> PlaceDetailControllerBridge::executeInteractiveElement(
    const orrindale::api::core_types::InteractiveElement& element) {
  if (!client_) return toolkit::MakeFuture();
  return Answered(client_->executeInteractiveElement(
      ferrane::Ref<orrindale::api::core_types::InteractiveElement>::Frozen(
          orrindale::api::core_types::InteractiveElement(element))));
}

// ---------------------------------------------------------------- information column

int PlaceDetailInfo::titleMaxLines(const Place& place) {
  // Category, price level and distance share one line on the page and so count as one row
  // together. Presence alone is counted, even when the field holds an empty text.
  int rows = 0;
  if (place.has_category() || place.has_pricelevel() || place.has_distance()) ++rows;
  if (place.has_detailedopeninghours()) ++rows;
  if (place.has_phonenumber()) ++rows;
  if (place.has_address()) ++rows;
  if (place.has_description()) ++rows;
  // Each row costs the title two lines and a rating costs one. With an address, a phone number and
  // a rating that gives 9 - 4 - 1 = 4 lines. A place with all five rows and a rating comes to -2
  // and is raised to 2; a bare place comes to 9 and is cut to 8.
  int lines = 9 - 2 * rows - (place.has_rating() ? 1 : 0);
  return std::clamp(lines, 2, 8);
}

namespace {

class PlaceDetailInfoState final : public toolkit::StateOf<PlaceDetailInfo> {
 public:
  ComponentRef build(toolkit::BuildContext& context) override {
    const PlaceDetailInfo& info = component();
    // The keys are dereferenced without a test, so the component must be created with a key set.
    const PlaceDetailInfoKeys& keys = *info.keys();
    knowledge_answers::internal::AnimatedWidgetBuilder builder(context);
    std::vector<ComponentRef> rows;
    // Rows are offered in the order they appear on screen, and the builder sees them in that order
    // too. The two spacers bypass it and are present whichever rows are missing.
    KeepIfPresent(rows, keys.title, title(context), builder);
    rows.push_back(Make<toolkit::SizedBox>(std::nullopt, 10.0));
    KeepIfPresent(rows, keys.rating, ratingRow(context), builder);
    KeepIfPresent(rows, keys.attributes, attributes(context), builder);
    rows.push_back(Make<toolkit::SizedBox>(std::nullopt, 20.0, nullptr, toolkit::MakeValueKey("gap")));
    KeepIfPresent(rows, keys.openingHours, openingHours(context), builder);
    KeepIfPresent(rows, keys.phoneNumber, phoneNumber(context), builder);
    KeepIfPresent(rows, keys.address, address(context), builder);
    KeepIfPresent(rows, keys.description, description(context), builder);
    return toolkit::Column::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                                  .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                                  .children = std::move(rows)});
  }

 private:
  const Place& place() const { return component().place(); }

  ComponentRef title(toolkit::BuildContext& context) const {
    const presenter::TLTheme theme = presenter::TLTheme::of(context);
    return Make<PlaceTitleText>(PlaceTitleText::Args{.text = place().name(),
                                                     .secondaryText = place().alias(),
                                                     .style = presenter::detailTitleTextStyle(theme),
                                                     .secondaryStyle = presenter::detailTitleTextSecondaryStyle(theme),
                                                     .key = toolkit::MakeValueKey("place_title"),
                                                     .textAlign = toolkit::TextAlign::kStart,
                                                     .textScaleFactor = 1.0,
                                                     .maxLines = PlaceDetailInfo::titleMaxLines(place())});
  }

  // Returns null without a rating, which KeepIfPresent turns into no row at all. The about icon
  // belongs to this row, so the dialog cannot be opened from here for an unrated place.
  ComponentRef ratingRow(toolkit::BuildContext& context) {
    if (!place().has_rating()) return nullptr;
    // The review count is formatted for the locale, for example with its own digit grouping.
    // Without a count the label is empty and the bar stands alone.
    const std::string label =
        place().has_numreviews() ? toolkit::intl::FormatDecimal(place().numreviews(), ferrane::I18n::localeOf(context))
                                 : "";
    ComponentRef bar = Make<presenter::LabeledRatingBar>(presenter::LabeledRatingBar::Args{
        .rating = place().rating(),
        .label = label,
        .iconSize = 32,
        .spacing = 12,
        .textStyle = carouselTitleTextSecondaryStyle(presenter::TLTheme::of(context))});
    const std::string text = LocalPlaceLocalizations::of(context).aboutRatings();
    auto driver = component().overlayDriver();
    ComponentRef icon = Make<presenter::RilkVisualElement>(
        visualelements::VisualElementType(PlaceDetailInfo::kAboutRatingsVeType),
        presenter::RilkVisualElement::Args{
            .childBuilder = [this, text, driver](const visualelements::VisualElementController& ve) -> ComponentRef {
              return Make<toolkit::Padding>(
                  toolkit::EdgeInsets{.left = 12},
                  toolkit::GestureDetector::Make(
                      {.onTap =
                           [this, ve, driver] {
                             // The tap is logged first, even when no dialog follows. The state may
                             // have left the tree by the time the callback runs, and its context
                             // may be used only while it is mounted.
                             visualelements::logTap(ve);
                             // The dialog opens over the navigator of the column.
                             if (driver && mounted()) driver->show(this->context());
                           },
                       .child = toolkit::Icon::Make({.icon = {.codePoint = kAboutRatingsGlyph, .fontFamily = kIconFont},
                                                     .size = 32,
                                                     .color = toolkit::Color(0xFF5F6368),
                                                     .semanticLabel = text})}));
            }});
    return topPaddedRow(toolkit::Row::Make({.crossAxisAlignment = toolkit::CrossAxisAlignment::kCenter,
                                            .children = {bar, icon}}));
  }

  ComponentRef attributes(toolkit::BuildContext& context) const {
    return topPaddedAttributes(
        {makeNonBreakable(place().category()), makeNonBreakable(place().pricelevel()), makeNonBreakable(place().distance())},
        context, 2);
  }

  ComponentRef openingHours(toolkit::BuildContext& context) const {
    // Unlike the phone number and address rows, which go by their text, this one first checks that
    // the field is set.
    if (!place().has_detailedopeninghours()) return nullptr;
    return topPaddedRowWithIcon(context, richTextIfNotEmpty(place().detailedopeninghours().currentstatus(), context),
                                "assets/ic_time.svg", LocalPlaceLocalizations::of(context).openingHours());
  }

  // The tap runs `element` through the page when the place has it.
  std::function<void()> tapFor(const orrindale::api::core_types::HomeScreenInteractiveElement& action) const {
    const PlaceDetailInfo::Execute& execute = component().execute();
    // An empty function means "not tappable": either the place offers no action or the page gave
    // no way to run one.
    if (!action.has_interactiveelement() || !execute) return nullptr;
    // Both values are captured by copy, so the tap runs the action that belonged to the row when
    // it was built and does not depend on the component still being there.
    return [execute, element = action.interactiveelement()] { Detach(execute(element), "Place action"); };
  }

  ComponentRef phoneNumber(toolkit::BuildContext& context) const {
    return topPaddedRowWithIcon(context,
                                tappableTextIfNotEmpty(place().phonenumber(), context, tapFor(place().callphonenumber())),
                                "assets/ic_phone.svg", LocalPlaceLocalizations::of(context).phoneNumber());
  }

  ComponentRef address(toolkit::BuildContext& context) const {
    const Place::Address& address = place().address();
    // Chooses by presence, as the property answers do for an address: a detail that is set but
    // empty hides the formatted address. The reference is valid because both branches return
    // strings owned by the place.
    const std::string& text =
        address.has_formattedaddressdetail() ? address.formattedaddressdetail() : address.formattedaddress();
    return topPaddedRowWithIcon(context, tappableTextIfNotEmpty(text, context, tapFor(address.directions())),
                                "assets/ic_location.svg", LocalPlaceLocalizations::of(context).address());
  }

  ComponentRef description(toolkit::BuildContext& context) const {
    return topPaddedRowWithIcon(context, textIfNotEmpty(place().description(), context, 12), "assets/ic_list.svg",
                                LocalPlaceLocalizations::of(context).summary());
  }
};

}  // namespace

std::unique_ptr<toolkit::State> PlaceDetailInfo::createState() const {
  return std::make_unique<PlaceDetailInfoState>();
}

// ---------------------------------------------------------------- image grid

ComponentRef VanishingExpanded::build(toolkit::BuildContext&) const {
  // One shape for every flex, so the child's state survives a change of it.
  const bool hidden = flex_ == 0;
  // At flex 0 the child stays in the tree, offstage and squeezed to zero size, so it takes no room
  // but keeps its state. With any other flex the extra constraints impose nothing and the tight
  // fit makes the child fill its share.
  return Make<toolkit::Flexible>(
      Make<toolkit::Offstage>(hidden, Make<toolkit::ConstrainedBox>(
                                          hidden ? toolkit::BoxConstraints::Tight(toolkit::Size(0, 0))
                                                 : toolkit::BoxConstraints(),
                                          child_)),
      flex_, toolkit::FlexFit::kTight);
}

namespace internal {

ComponentRef LayoutColumn::build(toolkit::BuildContext&) const {
  const toolkit::Axis axis = axis_;
  // Created once outside the builder, so an animation tick reuses the same two children and
  // recomputes only the gap and the flex.
  ComponentRef first = Make<toolkit::Expanded>(first_, kFullFlex);
  ComponentRef second = second_;
  return Make<toolkit::AnimatedBuilder>(
      animation_, [animation = animation_, axis, first, second](toolkit::BuildContext&, const ComponentRef&) {
        const double value = animation->value();
        // The gap grows with the second child. At value 0.5 it is 12 and the flexes are 1000 and
        // 500, so the first child has two thirds of the remaining space. At 1 the gap is 24 and
        // both get half; at 0 the first child has everything.
        const double gap = kGap * value;
        ComponentRef spacer = axis == toolkit::Axis::kVertical ? Make<toolkit::SizedBox>(std::nullopt, gap)
                                                               : Make<toolkit::SizedBox>(gap, std::nullopt);
        // Rounding gives whole flex values, so a value of 0.0004 becomes 0 and still counts as
        // hidden.
        toolkit::Flex::Args args{.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                                 .children = {first, spacer,
                                              Make<VanishingExpanded>(int(std::lround(kFullFlex * value)), second)}};
        return ComponentRef(Make<toolkit::Flex>(axis, std::move(args)));
      });
}

}  // namespace internal

std::unique_ptr<toolkit::State> DetailsImageLayout::createState() const {
  return std::make_unique<DetailsImageLayoutState>();
}

void DetailsImageLayoutState::initState() {
  // Cells present from the start appear at their final size: one cell gives column 0 and row 0,
  // two give 1 and 0, three give 1 and 1. The column value opens the lower part, and the row value
  // opens the third cell beside the second.
  const size_t n = component().cells().size();
  column_ = Stopped(n >= 2 ? 1 : 0);
  row_ = Stopped(n >= 3 ? 1 : 0);
  // Read once, when the state is created. A hero picture already stands in the place of the first
  // cell, which therefore gets no entrance of its own; a later change of the flag has no effect.
  animateFirstChild_ = !component().hero();
}

void DetailsImageLayoutState::didUpdateComponent(const toolkit::Component& oldComponent) {
  const size_t m = static_cast<const DetailsImageLayout&>(oldComponent).cells().size();
  const size_t n = component().cells().size();
  presenter::AnimationSequenceState* sequence = presenter::AnimationSequence::of(context());
  // Without a sequence above the grid there is nothing to time against, and the layout values and
  // the delay stay as they were.
  if (!sequence) return;
  auto grow = [sequence] { return sequence->animationFor(sequence->duration(), DetailsImageLayout::kCellSizeChangeDuration); };
  // A grid that had no cell opens its rows the way one that had a single cell
  // does; growth from two cells opens the third cell alone.
  if (m <= 1 && n == 2) {
    column_ = grow();
  } else if (m <= 1 && n == 3) {
    // Going from at most one cell to three opens the lower row as a whole. Its split is set to 1
    // at once, so the second and third cells have equal widths throughout the movement.
    column_ = grow();
    row_ = Stopped(1);
  } else if (m == 2 && n == 3) {
    row_ = grow();
  }
  // Set on each update that finds a sequence, also when the number of cells has not changed. From
  // then on cells use this delay in place of the sequencer's. It is read after the grow calls
  // above, so it reflects the sequence as they left it.
  delay_ = sequence->duration();
}

ComponentRef DetailsImageLayoutState::firstChild() const {
  // Needs at least one cell; build() handles the empty grid before calling this.
  ComponentRef cell = Keyed(component().cells()[0], component().keys()->first);
  if (animateFirstChild_ && delay_) return Make<presenter::FadeInSlideUpAnimation>(cell, *delay_);
  return cell;
}

ComponentRef DetailsImageLayoutState::secondRowChild(presenter::FadeInSlideUpAnimationSequencer& sequencer,
                                                     const toolkit::KeyRef& key, size_t index) const {
  const auto& cells = component().cells();
  // A missing cell becomes an empty box, so the layout gets the same three slots for one, two or
  // three cells. It returns before the sequencer is asked, so it uses up no delay.
  if (index >= cells.size()) return toolkit::SizedBox::Shrink();
  ComponentRef cell = Keyed(cells[index], key);
  if (delay_) return Make<presenter::FadeInSlideUpAnimation>(cell, *delay_);
  return sequencer.next(cell);
}

ComponentRef DetailsImageLayoutState::build(toolkit::BuildContext&) {
  // New for each build, so the delays start over and do not grow from one rebuild to the next.
  presenter::FadeInSlideUpAnimationSequencer sequencer;
  ComponentRef grid;
  if (component().cells().empty()) {
    grid = toolkit::SizedBox::Shrink();
  } else {
    const DetailsImageLayoutKeys& keys = *component().keys();
    // Built in this order, so the second cell gets the sequencer's first delay.
    ComponentRef first = firstChild();
    ComponentRef second = secondRowChild(sequencer, keys.second, 1);
    ComponentRef third = secondRowChild(sequencer, keys.third, 2);
    grid = Make<internal::LayoutColumn>(first, internal::LayoutRow(second, third, row_), column_);
  }
  // The width is held even when there are no cells, so the facts on the left do not shift when
  // pictures arrive later. The infinite height asks for all the height the row can give.
  return Make<toolkit::SizedBox>(DetailsImageLayout::kWidth, std::numeric_limits<double>::infinity(), grid);
}

// ---------------------------------------------------------------- page

ComponentRef PlaceDetailWidget::rightColumn(toolkit::BuildContext& context, const SlideshowModelRef& value) const {
  const Place& place = value->place();
  const LocalPlaceLocalizations texts = LocalPlaceLocalizations::of(context);
  // The bridge and the model are copied for the callbacks, which outlive this call.
  auto bridge = bridge_;
  auto model = model_;
  std::vector<ComponentRef> cells;
  // Cells are added in a fixed order and only when they have content, so the first one present
  // gets the large slot. A place without photos but with a map and a street view shows the map on
  // top and the street view below.
  if (place.imageitems_size() > 0) {
    cells.push_back(toolkit::Semantics::Make(
        {.label = texts.imagesLabel()},
        Make<SlideshowWidget>(
            model,
            [bridge, model] {
              // Reads the model at the time of the tap, so the request carries the newest place
              // and not the one this cell was built with.
              if (bridge) Detach(bridge->showImmersiveImages(model->value()->place()), "Opening the photos");
            },
            [bridge](int index) {
              if (bridge) Detach(bridge->onDisplayedImageChange(index), "Displayed photo report");
            },
            toolkit::MakeValueKey("place_slideshow"))));
  }
  // A picture cell logged as `veType` whose tap opens what `open` asks for.
  auto pictureCell = [&](const std::string& label, int veType, const orrindale::api::core_types::Image& image,
                         toolkit::Future<void> (PlaceDetailControllerBridge::*open)(const Place&), const char* what) {
    // The image is captured by value because the child builder may run again after this function
    // has returned. The member pointer lets the map and the street view share this code and differ
    // only in the request they make.
    return toolkit::Semantics::Make(
        {.label = label},
        Make<presenter::RilkVisualElement>(
            visualelements::VisualElementType(veType),
            presenter::RilkVisualElement::Args{
                .childBuilder = [image, bridge, model, open,
                                 what](const visualelements::VisualElementController& ve) -> ComponentRef {
                  return Make<presenter::internal::ImageHolder>(image, [ve, bridge, model, open, what] {
                    visualelements::logTap(ve);
                    if (bridge) Detach(((*bridge).*open)(model->value()->place()), what);
                  });
                }}));
  };
  if (place.has_maplocationimage()) {
    cells.push_back(pictureCell(texts.mapLabel(), kMapVeType, place.maplocationimage(),
                                &PlaceDetailControllerBridge::showImmersiveMap, "Opening the map"));
  }
  if (place.has_streetviewparams()) {
    cells.push_back(pictureCell(texts.streetViewLabel(), kStreetViewVeType, place.streetviewparams().panothumbnail(),
                                &PlaceDetailControllerBridge::showImmersiveStreetView, "Opening the street view"));
  }
  // A hero URL in the model tells the grid not to animate its first cell.
  return Make<DetailsImageLayout>(std::move(cells), imageKeys_, !value->herourl().empty());
}

ComponentRef PlaceDetailWidget::page(toolkit::BuildContext& context, const SlideshowModelRef& value) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  auto bridge = bridge_;
  // Falls back to a plain future without a bridge, so the column's tap handlers can run it without
  // checking.
  PlaceDetailInfo::Execute execute = [bridge](const orrindale::api::core_types::InteractiveElement& element) {
    return bridge ? bridge->executeInteractiveElement(element) : toolkit::MakeFuture();
  };
  // The facts form a single child of the list, so a long description scrolls while the pictures
  // keep their place.
  ComponentRef left = Make<toolkit::Expanded>(toolkit::ListView::Children(
      {Make<PlaceDetailInfo>(value->place(), infoKeys_, std::move(execute), overlayDriver_)},
      {.padding = toolkit::EdgeInsets{}}));
  ComponentRef row = toolkit::Row::Make({.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                                         .children = {left, Make<toolkit::SizedBox>(44.0, std::nullopt),
                                                      rightColumn(context, value)},
                                         .key = toolkit::MakeValueKey("placeColumn")});
  // The animation sequence must lie above both columns, since the grid finds it by looking up from
  // its own context.
  return toolkit::Container::Make(
      {.decoration = features::shared::CardLook::backgroundDecoration(theme),
       .child = Make<presenter::AnimationSequence>(sequence_,
                                                   Make<toolkit::Padding>(toolkit::EdgeInsets::All(44), row)),
       .key = toolkit::MakeValueKey("detail_widget_bg")});
}

ComponentRef PlaceDetailWidget::build(toolkit::BuildContext&) const {
  // Holds a shared reference to this component in the builder, which runs again on later model
  // changes and may do so after the parent has dropped its own reference.
  auto self = std::static_pointer_cast<const PlaceDetailWidget>(ref());
  ComponentRef body = Make<toolkit::ValueListenableBuilder<SlideshowModelRef>>(
      model_, [self](toolkit::BuildContext& context, const SlideshowModelRef& value, const ComponentRef&) {
        return self->page(context, value);
      });
  return Make<presenter::RilkVisualElement>(visualelements::VisualElementType(kVeType),
                                            presenter::RilkVisualElement::Args{.child = body});
}

}  // namespace dockui::features::answers::local_place
