/*
 * Turns a ShowListCardArgs message into widgets. ListViewModel::from copies the message into a
 * plain model, cleaning the pictures on the way, and KnowledgeList::forArgs hands that model to
 * one of two layouts chosen from the same message. KnowledgeList listens to a model notifier, so a
 * new value runs the whole path again. The carousel talks to the outside in both directions: taps,
 * hero changes and the back-handler flag go out through the bridge, which may be null, and scroll
 * commands come in through the shared callback slots. Timers, scroll controllers and the liveness
 * flag live in State objects, whose dispose must disarm whatever could still call them.
 */
#include "dockui/features/answers/knowledge_answers/knowledge_list/list_views.h"

#include <algorithm>
#include <cmath>

#include <google/protobuf/util/message_differencer.h>

#include "dockui/features/answers/knowledge_answers/attributions/attribution_styles.h"
#include "dockui/features/answers/knowledge_answers/attributions/attributions.h"
#include "dockui/features/answers/knowledge_answers/image_validation.h"
#include "dockui/protocol/image_size.h"
#include "dockui/features/cards/image_search/layout.h"
#include "dockui/features/cards/shopping_list/layout.h"
#include "dockui/presenter/feature_headers/feature_headers.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.image/side_image.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.image/tl_image_item.h"
#include "dockui/presenter/utils/utils.h"
#include "dockui/visualelements/ve_types.h"
#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::answers::knowledge_answers {

using orrindale::api::core_types::ui::KNOWLEDGE_ENTITY_TYPE_UNSPECIFIED;
using toolkit::ComponentRef;
using toolkit::Make;

// ---------------------------------------------------------------- view model

presenter::ImageItem ListViewModel::mainImageItem(
    const google::protobuf::RepeatedPtrField<presenter::ImageItem>& items,
    const orrindale::api::core_types::Image* fallback) {
  // Only the first listed picture counts. It is returned even if the cleaning leaves nothing in
  // it: neither a later entry nor `fallback` is tried then.
  if (!items.empty()) return ImageValidation::removeInvalidImages(items[0]);
  presenter::ImageItem result;
  // A null fallback leaves the result without an image field, and aspectRatioOf relies on that to
  // move on to its next source. With a fallback the image field is present even when its URL is
  // empty, so has_image() alone does not prove there is a picture.
  if (fallback != nullptr) {
    auto* image = result.mutable_image();
    image->set_sourceurl(fallback->sourceurl());
    // The two sizes are taken together or not at all: a width of 600 without a height gives 296 ×
    // 296, not 600 × 296.
    const bool sized = fallback->has_width() && fallback->has_height();
    image->set_width(sized ? fallback->width() : 296);
    image->set_height(sized ? fallback->height() : 296);
    // The host's size is checked as a listed picture's is: one too large to
    // decode (or with a negative side) leaves an empty picture, and the card
    // shows its default.
    if (!protocol::isImageWithinSizeLimit(image)) image->Clear();
  }
  return result;
}

double ListViewModel::aspectRatioOf(const presenter::ImageItem& overall, const ShowListCardArgs& args) {
  // A zero height gives an infinite or undefined ratio, which is simply not 1.
  auto ratio = [](double width, double height) { return width / height; };
  // The sources are tried in order: the list's picture, its thumbnail, the pixel size given for
  // the first item, and finally 1. The lambda takes doubles, so integer sizes are not divided as
  // integers: 500 × 400 gives 1.25, where integer division would give 1 and pass for a square.
  if (overall.has_image()) return ratio(overall.image().width(), overall.image().height());
  if (overall.has_thumbnail()) return ratio(overall.thumbnail().width(), overall.thumbnail().height());
  if (args.items_size() > 0) return ratio(args.items(0).widthinpixels(), args.items(0).heightinpixels());
  return 1;
}

bool ListViewModel::showHorizontal(const ShowListCardArgs& args) {
  // One item with a URL is enough. Only the single `image` field is looked at, so a list whose
  // pictures are all in `imageitems` gets the vertical layout, and so does an empty list.
  return std::any_of(args.items().begin(), args.items().end(),
                     [](const ShowListCardArgs::Item& item) { return !item.image().sourceurl().empty(); });
}

ListViewModel ListViewModel::from(const ShowListCardArgs& args) {
  ListViewModel model;
  model.title = args.title();
  model.subtitle = args.subtitle();
  model.overallImageItem = mainImageItem(args.listimages(), nullptr);
  // Must follow the line above: the ratio is read from the cleaned item, so a picture that was
  // removed there does not decide the shape.
  model.imageAspectRatio = aspectRatioOf(model.overallImageItem, args);
  for (const ShowListCardArgs::Item& entry : args.items()) {
    KnowledgeListItem item;
    item.set_title(entry.title());
    item.set_subtitle(entry.subtitle());
    item.set_entitytoken(entry.entitytoken());
    *item.mutable_mainimageitem() = mainImageItem(entry.imageitems(), &entry.image());
    *item.mutable_imageitems() = entry.imageitems();
    item.set_knowledgeentitytype(entry.has_knowledgeentitytypeinfo()
                                     ? entry.knowledgeentitytypeinfo().knowledgeentitytype()
                                     : KNOWLEDGE_ENTITY_TYPE_UNSPECIFIED);
    // Copied only when present, because calling mutable_touchactions() would by itself mark the
    // field as set on the new item.
    if (entry.has_touchactions()) *item.mutable_touchactions() = entry.touchactions();
    item.set_answertypehint(entry.answertypehint());
    model.items.push_back(std::move(item));
  }
  return model;
}

// ---------------------------------------------------------------- auto-scroll

toolkit::Duration AutoScrollList::scrollDuration(double viewportExtent, double maxScrollExtent, double speed) {
  // The viewport cancels out, which leaves the distance still to scroll. With 660 px beyond the
  // viewport at 33 px/s the result is 20 s.
  const double overflow = (viewportExtent + maxScrollExtent) - viewportExtent;
  // The cast drops the fraction: 100 px at 33 px/s is 3030.3 ms and becomes 3030.
  const auto ms = static_cast<int64_t>(overflow / speed * 1000);
  return std::chrono::milliseconds(std::max<int64_t>(ms, 0));
}

namespace {

// Runs one countdown per start(). A tap, dispose or a resetting update cancels it through stop().
// Once the timer has fired, timer_ is empty and stop() no longer has any effect, so it does not
// end a scroll that is under way.
class AutoScrollListState final : public toolkit::StateOf<AutoScrollList> {
 public:
  void initState() override { start(); }
  void didUpdateComponent(const toolkit::Component&) override {
    // By default a rebuild by the parent leaves both the countdown and the scroll position as they
    // are.
    if (!component().args().resetOnUpdate) return;
    // The old countdown is cancelled before start() replaces it, so that only one can fire, and
    // the list is back at the top before the new wait begins.
    stop();
    if (controller_->hasClients()) controller_->jumpTo(0);
    start();
  }
  // The timer's callback holds a bare `this`, so it must not fire once this State is gone.
  void dispose() override { stop(); }
  ComponentRef build(toolkit::BuildContext&) override {
    return toolkit::GestureDetector::Make(
        {.onTap = [this] { stop(); },
         .child = toolkit::ListView::Children(component().args().children,
                                              {.controller = controller_,
                                               .padding = component().args().padding,
                                               .shrinkWrap = true})});
  }

 private:
  void start() {
    timer_ = toolkit::Timer::Run(component().args().startDelay, [this] {
      // From here on the countdown counts as over, and a later stop() finds nothing to cancel.
      timer_.reset();
      if (!controller_->hasClients()) return;
      // The extents are read when the timer fires rather than in start(), which initState calls
      // before the list has been built and laid out.
      toolkit::ScrollPosition& position = controller_->position();
      const toolkit::Duration duration = AutoScrollList::scrollDuration(
          position.viewportDimension(), position.maxScrollExtent(), component().args().speed);
      // Content that fits the viewport has no overflow, so its duration is 0 and no animation
      // starts.
      if (duration <= toolkit::Duration::zero()) return;
      // The curve is slow at both ends and faster in the middle, so `speed` is the average over
      // the whole scroll. One curve object serves every list.
      static const toolkit::CurveRef curve = std::make_shared<toolkit::Cubic>(0.455, 0.03, 0.515, 0.955);
      position.animateTo(position.maxScrollExtent(), duration, curve).detach();
    });
  }
  void stop() {
    if (timer_) timer_->cancel();
    timer_.reset();
  }

  std::shared_ptr<toolkit::ScrollController> controller_ = std::make_shared<toolkit::ScrollController>();
  // Holds a value only while a countdown is pending.
  std::optional<toolkit::Timer> timer_;
};

}  // namespace

std::unique_ptr<toolkit::State> AutoScrollList::createState() const { return std::make_unique<AutoScrollListState>(); }

// ---------------------------------------------------------------- vertical list

toolkit::Size VerticalListView::sideImageSize(double aspectRatio) {
  // The comparison is exact: 1000 × 1000 gives the square, while 1001 × 1000 gives 1.001 and so
  // the tall size. An infinite or undefined ratio gives the tall size as well.
  return aspectRatio == 1 ? toolkit::Size{320, 320} : toolkit::Size{320, 512};
}

ComponentRef VerticalListView::build(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  std::vector<ComponentRef> entries;
  for (const KnowledgeListItem& item : model_.items) {
    std::vector<ComponentRef> lines{
        toolkit::Text::Make(item.title(), cards::shopping_list::Layout::queryCandidateTextStyle(theme))};
    if (!item.subtitle().empty()) {
      lines.push_back(toolkit::Text::Make(item.subtitle(), cards::image_search::layout::visitLinkTextStyle(theme)));
    }
    // No space after the last item (or one equal to it).
    const bool last = google::protobuf::util::MessageDifferencer::Equals(item, model_.items.back());
    entries.push_back(Make<toolkit::Padding>(
        toolkit::EdgeInsets::LTRB(0, 0, 0, last ? 0 : 16),
        toolkit::Column::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                               .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                               .children = std::move(lines)})));
  }
  ComponentRef texts = Make<toolkit::Padding>(
      toolkit::EdgeInsets::LTRB(0, 44, 0, 0),
      toolkit::Column::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                             .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                             .children = std::move(entries)}));
  // The header is a child of the scrolling list, so it moves away together with the texts. The
  // delay, the speed and the no-reset behaviour are the defaults of Args.
  ComponentRef left = Make<AutoScrollList>(AutoScrollList::Args{
      .children = {Make<presenter::knowledge_list::Header>(model_.title, model_.subtitle), texts},
      .padding = toolkit::EdgeInsets::LTRB(0, 44, 0, 44)});

  std::vector<ComponentRef> right;
  if (presenter::TLImageItem::hasMainImage(model_.overallImageItem)) {
    // Only the picture is kept from screen readers: its attribution is read.
    right.push_back(Make<toolkit::Align>(
        toolkit::Alignment::TopRight(),
        Make<toolkit::ExcludeSemantics>(
            Make<presenter::SideImage>(presenter::SideImage::Args{.imageItem = model_.overallImageItem,
                                                                  .size = sideImageSize(model_.imageAspectRatio)}))));
  }
  // Tested apart from the picture, so an attribution can show without one. It is added second and
  // therefore painted over the picture.
  if (model_.overallImageItem.has_attribution()) {
    right.push_back(Make<toolkit::Align>(
        toolkit::Alignment::BottomRight(),
        Make<Attributions>(Attributions::Args{
            .attributions = {AttributionViewModel::fromImageItem(model_.overallImageItem.attribution())},
            .orientation = Attributions::Orientation::kPortrait,
            .textStyle = AttributionStyles::darkTextStyle()})));
  }
  ComponentRef image = toolkit::Stack::Make({.children = std::move(right)});
  // The weights 3 and 2 split what the side padding leaves: 1280 px less 88 is 1192, which gives
  // 715.2 for the texts and 476.8 for the picture. The right part keeps its share even when the
  // stack is empty.
  return Make<toolkit::Padding>(
      toolkit::EdgeInsets::LTRB(44, 0, 44, 0),
      toolkit::Row::Make({.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                          .children = {Make<toolkit::Expanded>(left, 3),
                                       Make<toolkit::Expanded>(
                                           Make<toolkit::Padding>(toolkit::EdgeInsets::LTRB(0, 44, 0, 44),
                                                                  Make<toolkit::ClipRect>(image)),
                                           2)}}));
}

// ---------------------------------------------------------------- carousel

namespace {

class HorizontalListViewState final : public toolkit::StateOf<HorizontalListView> {
 public:
  void initState() override {
    // Installed once, into the holder the view had when it was made.
    if (const auto& callbacks = component().callbacks()) {
      // The holder is shared and can outlive this State, and the slot is not cleared on dispose.
      // The weak pointer is therefore checked before `this` is touched, which turns a late call
      // into a no-op.
      callbacks->onScrollLeft = [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock()) scroll(presenter::ScrollDirection::left);
      };
      callbacks->onScrollRight = [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock()) scroll(presenter::ScrollDirection::right);
      };
    }
  }
  // Drops the only lasting strong reference, so lock() in both callbacks returns null from now on.
  void dispose() override { alive_.reset(); }
  ComponentRef build(toolkit::BuildContext&) override {
    const ListViewModel& model = component().model();
    if (model.items.empty()) return toolkit::SizedBox::Shrink();
    // The builder runs later, once per index, and may be copied. Sharing one constant copy of the
    // items keeps them alive for it without depending on the component or copying the vector
    // again.
    auto items = std::make_shared<const std::vector<KnowledgeListItem>>(model.items);
    auto bridge = component().bridge();
    return Make<presenter::TLScrollViewportDecorations>(toolkit::ScrollablePositionedList::Make(
        {.itemCount = int(items->size()),
         .itemBuilder = [items, bridge](toolkit::BuildContext&, int index) -> ComponentRef {
           const KnowledgeListItem& item = (*items)[index];
           // `chosen` is the item as the card hands it over, which can differ from the one it was
           // given: it may come without its picture. With no bridge the tap ends in a default
           // Future.
           CarouselItem::Selection select = [bridge](const KnowledgeListItem& chosen) {
             return bridge ? bridge->handleSelection(chosen) : toolkit::Future<void>();
           };
           CarouselItem::HeroDestination hero = [bridge](const std::string& token, bool isDestination) {
             UpdateHeroDestinationRequest request;
             request.set_entitytoken(token);
             request.set_isherodestination(isDestination);
             if (bridge) bridge->updateHeroDestination(request);
           };
           ComponentRef card = Make<CarouselItem>(item, select, hero, CarouselItem::carouselSize(item));
           // The gap stands between neighbours only.
           return Make<toolkit::Padding>(toolkit::EdgeInsets::LTRB(index == 0 ? 0 : 24, 0, 0, 0), card);
         },
         .itemScrollController = &scrollController_,
         .itemPositionsListener = &positionsListener_,
         .initialScrollIndex = 0,
         .initialAlignment = 0,
         .scrollDirection = toolkit::Axis::kHorizontal,
         .padding = toolkit::EdgeInsets::All(44)}));
  }

 private:
  void scroll(presenter::ScrollDirection direction) {
    // Needed because context() and component() are used below.
    if (!mounted()) return;
    const int index = presenter::carouselScrollToFunc(context(), direction, scrollController_, positionsListener_,
                                                      int(component().model().items.size()));
    // -1 means there is no index to report, so the back handler keeps its last setting. Otherwise
    // an index of 3 switches it on and a return to 0 switches it off.
    if (index == -1) return;
    if (const auto& bridge = component().bridge()) bridge->setOverrideBackHandler(index >= 1);
  }

  // The list receives this controller and the listener below by address, so both are members here
  // and keep their place across rebuilds.
  toolkit::ItemScrollController scrollController_;
  toolkit::ItemPositionsListener positionsListener_;
  // Only the ownership matters; the bool itself is not read.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<toolkit::State> HorizontalListView::createState() const {
  return std::make_unique<HorizontalListViewState>();
}

// ---------------------------------------------------------------- root

ComponentRef KnowledgeList::forArgs(const ShowListCardArgs& args,
                                    const std::shared_ptr<KnowledgeListControllerBridge>& bridge,
                                    const std::shared_ptr<presenter::CarouselNavigationCallbacks>& callbacks) {
  ListViewModel model = ListViewModel::from(args);
  // Only the chosen branch runs, so the model is moved once. The choice reads `args`, not the
  // model. The two ComponentRef conversions give the conditional a common type.
  ComponentRef layout = ListViewModel::showHorizontal(args)
                            ? ComponentRef(Make<HorizontalListView>(std::move(model), bridge, callbacks))
                            : ComponentRef(Make<VerticalListView>(std::move(model)));
  // The metadata is attached in either case; without a feature tree reference it is an empty
  // message.
  logs::TidelanternHomeScreenData home;
  if (args.has_featuretreeref()) *home.mutable_featuretreeref() = args.featuretreeref();
  return Make<presenter::RilkVisualElement>(
      visualelements::VisualElementType(kVeType),
      presenter::RilkVisualElement::Args{
          .veKey = toolkit::MakeValueKey("KnowledgeListKey"),
          .child = layout,
          .extensions = {visualelements::veMetadata(logs::tidelanternHomeScreenData, home)}});
}

ComponentRef KnowledgeList::build(toolkit::BuildContext&) const {
  // The builder gets its own shared pointers instead of `this`, so it does not depend on this
  // component staying alive. The same holder and bridge are passed on for each model value.
  auto bridge = bridge_;
  auto callbacks = callbacks_;
  return Make<toolkit::ValueListenableBuilder<ferrane::Ref<KnowledgeListModel>>>(
      model_, [bridge, callbacks](toolkit::BuildContext& context, const ferrane::Ref<KnowledgeListModel>& model,
                                  const ComponentRef&) -> ComponentRef {
        // Rebuilt with the app's theme as well.
        presenter::TLTheme::of(context);
        // An unset message reads as an empty one, which leads to the vertical layout without
        // items.
        return forArgs(model->showlistcardargs(), bridge, callbacks);
      });
}

}  // namespace dockui::features::answers::knowledge_answers
