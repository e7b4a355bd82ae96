/*
 * Draws a media browse card as a carousel or a vertical list, pages it on command and reports
 * which items are in view. The view turns controller calls into callbacks and hands them down with
 * the model and a shared performer; the card picks the container from the model's style. A mounted
 * container fills the performer with its paging functions, so commands on the view reach whichever
 * list is showing. Taps and scroll reports travel back up through the callbacks. The reported
 * range comes from measuring the built items against the scroll offset.
 */
#include "dockui/features/cards/media_browse/media_browse_card.h"

#include <google/protobuf/empty.pb.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "dockui/features/shared/card_look.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/protocol/shared_values.h"
#include "dockui/visualelements/ve_types.h"
#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/scrolling/scroll.h"
#include "platform/toolkit/scrolling/scroll_view.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"

namespace dockui::features::cards::media_browse {

namespace {

using ::ferrane::Ref;
using ::orrindale::api::client_op::ui::AspectRatio;
using ::orrindale::api::client_op::ui::ShowMediaBrowseArgs;
using toolkit::ComponentRef;
using toolkit::EdgeInsets;
using toolkit::Make;

// Also used above the card and below its content, not only at the sides.
constexpr double kSidePadding = 44;
constexpr double kHeaderGap = 20;
constexpr double kItemGap = 24;

const toolkit::Logger& Log() { return toolkit::Logger::Get("media_browse"); }

// A call to the controller that the screen only starts: its failure is logged.
void Start(toolkit::Future<void> call, const char* what) {
  // `what` is kept as a bare pointer until the call completes, so callers must pass a string
  // literal or other text that lasts that long.
  call.onComplete([what](const toolkit::Future<void>& done) {
    if (done.hasError()) Log().warning(std::string(what) + " failed: " + done.error().text());
  });
}

const toolkit::CurveRef& PagingCurve() {
  static const toolkit::CurveRef curve = std::make_shared<const toolkit::Cubic>(0.0, 0.0, 0.58, 1.0);
  return curve;
}

// Moves `controller` by `sign` × 0.9 of its viewport; the scroll view keeps
// the offset within its range.
void Page(toolkit::ScrollController& controller, double sign) {
  // A page command can come while no scroll view is attached, for example when the vertical list
  // has no items and shows an empty box. There is no position to read then.
  if (!controller.hasClients()) return;
  toolkit::ScrollPosition& position = controller.position();
  const double step = kPagingFraction * position.viewportDimension();
  // The target is counted from where the list is now, not from where a running animation would
  // end, so two quick commands move less than two full pages. Nobody waits for the animation,
  // hence the detach.
  controller.animateTo(position.pixels() + sign * step, kPagingDuration, PagingCurve()).detach();
}

std::optional<::orrindale::api::core_types::Image> IconOf(const ShowMediaBrowseArgs& args) {
  if (!args.has_providericon()) return std::nullopt;
  return args.providericon();
}

// Measures the whole screen along `axis`, not the list's own viewport. Without media data it gives
// 0, and the search then finds the same item as first and last.
double ScreenExtent(toolkit::BuildContext& context, toolkit::Axis axis) {
  const toolkit::MediaQueryData* data = toolkit::MediaQuery::MaybeOf(context);
  if (data == nullptr) return 0;
  return axis == toolkit::Axis::kHorizontal ? data->size.width : data->size.height;
}

// The common part of the carousel's and the list's states: the scroll
// controller, the paging on the performer, the first report and the reports
// after each scroll.
template <class C>
class PagedState : public toolkit::StateOf<C> {
 public:
  // Both values must fit the list that the subclass builds: `axis` picks the screen side used as
  // the extent, and `itemType` decides which item views are counted.
  PagedState(toolkit::Axis axis, MediaItemType itemType) : axis_(axis), itemType_(itemType) {}

  // The component must carry a performer, since it is dereferenced here without a check.
  void initState() override {
    install(*this->component().performer());
    // Shared by the carousel and the list: the status before any scrolling.
    report(*protocol::initMediaListStatus());
  }
  // When the component brings another performer, the paging functions move over to it.
  // `controller_` stays the same, so the list keeps its scroll offset.
  void didUpdateComponent(const toolkit::Component& old) override {
    const auto& previous = static_cast<const C&>(old).performer();
    if (previous != this->component().performer()) {
      previous->clear(this);
      install(*this->component().performer());
    }
  }
  void dispose() override {
    // The performer outlives this state: nothing may page a disposed list.
    this->component().performer()->clear(this);
    // Comes after the performer is cleared. Its functions share ownership of the controller, so
    // the object may live on, but it must not be paged once disposed.
    controller_->dispose();
  }

 protected:
  // `list` with the reports after each scroll that comes to an end.
  ComponentRef reporting(ComponentRef list) {
    return Make<toolkit::NotificationListener<toolkit::ScrollEndNotification>>(
        [this](toolkit::ScrollEndNotification&) {
          // The search needs an element to walk. It starts at this state's own element, so items
          // of other lists on the screen are not counted.
          auto* element = dynamic_cast<toolkit::Element*>(&this->context());
          if (element != nullptr) {
            report(calculateScreenContext(*element, itemType_, ScreenExtent(this->context(), axis_)));
          }
          return false;
        },
        std::move(list));
  }
  // Shared, because the list and the performer's functions each keep their own reference to it.
  std::shared_ptr<toolkit::ScrollController> controller_ = std::make_shared<toolkit::ScrollController>();

 private:
  // The functions capture the controller rather than this state, so they hold no pointer to the
  // state itself. `owner` records who filled the performer, and `clear` is later called with that
  // same pointer.
  void install(MediaBrowseScrollPerformer& performer) {
    auto controller = controller_;
    performer.owner = this;
    performer.forward = [controller] { Page(*controller, 1); };
    performer.backward = [controller] { Page(*controller, -1); };
  }
  void report(MediaListStatus status) {
    // The callback is read from the current component at each report, so one that arrives with a
    // rebuild is used from then on. Without a callback nothing is sent.
    if (const OnScroll& onScroll = this->component().onScroll()) Start(onScroll(std::move(status)), "A scroll report");
  }

  toolkit::Axis axis_;
  MediaItemType itemType_;
};

// The header stands above the list and stays in place while the items scroll, unlike in the
// vertical list, where it is part of the scrolled content.
class CarouselState final : public PagedState<MediaBrowseCarousel> {
 public:
  CarouselState() : PagedState(toolkit::Axis::kHorizontal, MediaItemType::MediaBrowseCarouselItem) {}

  ComponentRef build(toolkit::BuildContext&) override {
    auto controller = controller_;
    const OnSelect onSelect = component().onSelect();
    ComponentRef items = Make<toolkit::ValueListenableBuilder<Ref<mb::MediaBrowseModel>>>(
        component().model(),
        [this, controller, onSelect](toolkit::BuildContext&, const Ref<mb::MediaBrowseModel>& model,
                                     const ComponentRef&) -> ComponentRef {
          // A copy, because the item builder runs later, whenever an item comes near the viewport.
          // Count and items then still come from the same message, even if the model has changed.
          const ShowMediaBrowseArgs args = model->showmediabrowseargs();
          const MediaBrowseCarouselItem::Size size = carouselItemSize(args.targetaspectratio());
          ComponentRef header = Make<toolkit::Padding>(
              EdgeInsets{.left = kSidePadding, .right = kSidePadding, .bottom = kHeaderGap},
              Make<MediaBrowseHeader>(args.title(), IconOf(args)));
          ComponentRef list = toolkit::ListView::Separated(
              {.scrollDirection = toolkit::Axis::kHorizontal,
               .controller = controller,
               .padding = EdgeInsets{.left = kSidePadding, .right = kSidePadding},
               .itemCount = args.items_size(),
               .itemBuilder = [args, size, onSelect](toolkit::BuildContext&, int index) -> ComponentRef {
                 const MediaItem item = args.items(index);
                 return Make<toolkit::Align>(
                     toolkit::Alignment::TopLeft(),
                     Make<MediaBrowseCarouselItem>(
                         index, item,
                         [index, item, onSelect](const std::string& id) {
                           // The item is captured with its index, so a tap sends the item that was
                           // drawn, not whatever a newer model holds at that place.
                           return onSelect ? onSelect(selectMediaItemRequest(index, item, id)) : toolkit::MakeFuture();
                         },
                         size));
               },
               .separatorBuilder = [](toolkit::BuildContext&, int) -> ComponentRef {
                 // With this gap, square items start 320 apart (296 + 24) and wide ones 480 apart
                 // (456 + 24).
                 return Make<toolkit::SizedBox>(kItemGap, std::nullopt);
               }});
          // Expanded gives the sideways list a bounded height, namely what the header leaves free.
          return toolkit::Column::Make({.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                                        .children = {header, Make<toolkit::Expanded>(reporting(list))}});
        });
    return items;
  }
};

// The header is entry 0 of the list and scrolls away with the rows, so entries and item indexes
// differ by one.
class ListState final : public PagedState<MediaBrowseList> {
 public:
  ListState() : PagedState(toolkit::Axis::kVertical, MediaItemType::MediaBrowseVerticalItem) {}

  ComponentRef build(toolkit::BuildContext&) override {
    auto controller = controller_;
    const MediaItemBuilder itemBuilder = component().itemBuilder();
    return Make<toolkit::ValueListenableBuilder<Ref<mb::MediaBrowseModel>>>(
        component().model(),
        [this, controller, itemBuilder](toolkit::BuildContext&, const Ref<mb::MediaBrowseModel>& model,
                                        const ComponentRef&) -> ComponentRef {
          const ShowMediaBrowseArgs args = model->showmediabrowseargs();
          // With no items the header is left out too, and the controller gets no scroll view, so
          // page commands do nothing.
          if (args.items_size() == 0) return Make<toolkit::SizedBox>(std::nullopt, std::nullopt);
          ComponentRef list = toolkit::ListView::Builder(
              {.controller = controller,
               .padding = EdgeInsets{.left = kSidePadding, .right = kSidePadding, .bottom = kSidePadding},
               .itemCount = args.items_size() + 1,
               .itemBuilder = [args, itemBuilder](toolkit::BuildContext&, int entry) -> ComponentRef {
                 if (entry == 0) {
                   return Make<toolkit::Padding>(EdgeInsets{.bottom = kHeaderGap},
                                                 Make<MediaBrowseHeader>(args.title(), IconOf(args)));
                 }
                 // Three items make four entries: entry 0 is the header, and entries 1 to 3 show
                 // items 0 to 2. From here on only the item index is passed along.
                 const int index = entry - 1;
                 return Make<presenter::RilkVisualElement>(
                     visualelements::VisualElementType(kMediaBrowseListItemVisualElement),
                     presenter::RilkVisualElement::Args{
                         .childBuilder = [itemBuilder, index](const visualelements::VisualElementController& element)
                             -> ComponentRef {
                           // The inner Builder gives `itemBuilder` a context that lies below the
                           // row's visual element rather than above it.
                           return Make<toolkit::Builder>([itemBuilder, index, element](toolkit::BuildContext& context) {
                             return itemBuilder(context, index, element);
                           });
                         },
                         .elementIndex = index});
               }});
          return reporting(list);
        });
  }
};

// The index of a counted item view, or none for any other element.
std::optional<int> CountedIndex(const toolkit::Component& component, MediaItemType type) {
  // The carousel has one kind of item view, while a vertical list may hold either of two row
  // kinds, so both are tried. A new row kind has to be added here, or its rows are missing from
  // the reported range.
  if (type == MediaItemType::MediaBrowseCarouselItem) {
    if (const auto* item = dynamic_cast<const MediaBrowseCarouselItem*>(&component)) return item->index();
    return std::nullopt;
  }
  if (const auto* row = dynamic_cast<const MediaBrowseVerticalItemWidget*>(&component)) return row->index();
  if (const auto* row = dynamic_cast<const MediaBrowseListItemWithEndorsementWidget*>(&component)) return row->index();
  return std::nullopt;
}

// Finds the items whose leading edges lie nearest to the start and to the end of the visible
// stretch. Built items can lie outside it, so the lowest and highest built index would not do.
// With edges at 0, 320, 640 and so on, offset 640 and extent 1280, the first is item 2 (640) and
// the last is item 6 (1920), which only begins at the far edge. If nothing can be measured, both
// stay 0.
struct RangeSearch {
  MediaItemType type;
  double extent;
  int first = 0, last = 0;
  double bestFirst = std::numeric_limits<double>::infinity();
  double bestLast = std::numeric_limits<double>::infinity();

  // A counted item ends the descent, so its own children are not walked. Everything else is
  // searched depth first.
  void visit(toolkit::Element& element) {
    if (std::optional<int> index = CountedIndex(element.component(), type)) {
      measure(element, *index);
      return;
    }
    element.visitChildren([this](toolkit::Element& child) { visit(child); });
  }
  void measure(toolkit::Element& element, int index) {
    toolkit::RenderObject* box = element.findRenderObject();
    toolkit::RenderListViewport* viewport = toolkit::Scrollable::ViewportOf(element);
    toolkit::ScrollPosition* position = toolkit::Scrollable::PositionOf(element);
    // An item with no render object or outside a scroll view has no place on the scroll axis, so
    // it leaves the best matches untouched.
    if (box == nullptr || viewport == nullptr || position == nullptr) return;
    // The scroll offset at which the item's leading edge would meet the leading edge of the
    // viewport, which makes it comparable with the current offset.
    const double reveal = viewport->getOffsetToReveal(*box, 0);
    const double offset = position->pixels();
    // The comparison is strict, so on a tie the item visited first wins: with edges at 0 and 320
    // and offset 160, whichever of the two was visited first is kept.
    if (std::abs(reveal - offset) < bestFirst) {
      bestFirst = std::abs(reveal - offset);
      first = index;
    }
    if (std::abs(reveal - (offset + extent)) < bestLast) {
      bestLast = std::abs(reveal - (offset + extent));
      last = index;
    }
  }
};

}  // namespace

// The request names the item in one of two ways: by its interactive element if it has one,
// otherwise by its index. The two are not both set here. The interaction id is set in either case.
mb::SelectMediaItemRequest selectMediaItemRequest(int index, const MediaItem& item, const std::string& interactionId) {
  mb::SelectMediaItemRequest request;
  request.set_touchinteractionid(interactionId);
  if (item.has_interactiveelement()) {
    *request.mutable_interactiveelement() = item.interactiveelement();
  } else {
    request.set_itemindex(index);
  }
  return request;
}

// The search begins with the children, so `element` itself is not considered as an item. An empty
// list gives the range 0 to 0, the same as a list showing only its first item.
MediaListStatus calculateScreenContext(toolkit::Element& element, MediaItemType itemType, double extent) {
  RangeSearch search{.type = itemType, .extent = extent};
  element.visitChildren([&search](toolkit::Element& child) { search.visit(child); });
  MediaListStatus status;
  status.set_firstindex(search.first);
  status.set_lastindex(search.last);
  return status;
}

// Both portrait ratios share the wide 456 by 228 size with 16:9. Any other value, an unset one
// included, gets the square.
MediaBrowseCarouselItem::Size carouselItemSize(AspectRatio ratio) {
  switch (ratio) {
    case ::orrindale::api::client_op::ui::PORTRAIT:
    case ::orrindale::api::client_op::ui::PORTRAIT_2_TO_3:
    case ::orrindale::api::client_op::ui::LANDSCAPE_16_TO_9:
      return {.width = 456, .height = 228};
    default:
      return {.width = 296, .height = 296};
  }
}

std::unique_ptr<toolkit::State> MediaBrowseCarousel::createState() const { return std::make_unique<CarouselState>(); }
std::unique_ptr<toolkit::State> MediaBrowseList::createState() const { return std::make_unique<ListState>(); }

ComponentRef MediaBrowseCard::build(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  // The members are copied into locals because the builder below runs again on each model change.
  // It captures these copies and not the component.
  auto model = model_;
  auto performer = performer_;
  const OnSelect onSelect = onSelect_;
  const OnScroll onScroll = onScroll_;
  const OnExecute onExecute = onExecute_;
  // A card follows its model: the container kind comes from the style of the
  // model shown, and a container of the same kind keeps its state.
  ComponentRef content = Make<toolkit::ValueListenableBuilder<Ref<mb::MediaBrowseModel>>>(
      model, [model, performer, onSelect, onScroll, onExecute](toolkit::BuildContext&,
                                                               const Ref<mb::MediaBrowseModel>& shown,
                                                               const ComponentRef&) -> ComponentRef {
        const ShowMediaBrowseArgs::UiStyle style = shown->showmediabrowseargs().uistyle();
        ComponentRef container;
        if (style == ShowMediaBrowseArgs::VERTICAL || style == ShowMediaBrowseArgs::VERTICAL_WITH_ENDORSEMENT) {
          const bool endorsed = style == ShowMediaBrowseArgs::VERTICAL_WITH_ENDORSEMENT;
          MediaItemBuilder rows = [model, onSelect, onExecute, endorsed](
                                      toolkit::BuildContext&, int index,
                                      const visualelements::VisualElementController& element) -> ComponentRef {
            const ShowMediaBrowseArgs& args = model->value()->showmediabrowseargs();
            // The list took its item count from an earlier message, while this reads the model as
            // it is now. If the model went from five items to three, a row for index 4 becomes an
            // empty box instead of reading past the end.
            if (index >= args.items_size()) return Make<toolkit::SizedBox>(0.0, 0.0);
            const MediaItem item = args.items(index);
            auto onTap = [element, onSelect, index, item]() -> toolkit::Future<void> {
              // The tap is logged first, and the callback receives the interaction id that the
              // request carries, which links the selection to the logged tap.
              return presenter::logTapWithInteractionId(element, [onSelect, index, item](const std::string& id) {
                return onSelect ? onSelect(selectMediaItemRequest(index, item, id)) : toolkit::MakeFuture();
              });
            };
            if (!endorsed) return Make<MediaBrowseVerticalItemWidget>(item, onTap, index);
            return Make<MediaBrowseListItemWithEndorsementWidget>(
                item, onTap,
                [onExecute](const ::orrindale::api::core_types::InteractiveElement& pill) {
                  // A pill runs its own interactive element and does not select the row's item.
                  return onExecute ? onExecute(pill) : toolkit::MakeFuture();
                },
                index);
          };
          // The two vertical styles have different keys, so a switch between them starts a new
          // list state with a fresh scroll position and first report. An update within one style
          // keeps the state.
          container = Make<MediaBrowseList>(model, performer, onScroll, rows,
                                            toolkit::MakeValueKey(std::string(endorsed ? "endorsed" : "vertical")));
        } else {
          // The vertical list has its bottom padding inside the scrolled content, so the carousel
          // alone gets it from outside.
          container = Make<toolkit::Padding>(EdgeInsets{.bottom = kSidePadding},
                                             Make<MediaBrowseCarousel>(model, performer, onSelect, onScroll));
        }
        return Make<presenter::RilkVisualElement>(
            visualelements::VisualElementType(kMediaBrowseCardVisualElement),
            presenter::RilkVisualElement::Args{.child = container, .clientOpContext = shown->clientopcontext()});
      });
  return toolkit::Container::Make({.padding = EdgeInsets{.top = kSidePadding},
                                   .decoration = features::shared::CardLook::backgroundDecoration(theme),
                                   .child = content,
                                   .key = toolkit::MakeValueKey(std::string(kMediaBrowseCardKey))});
}

// Each callback holds its own copy of the controller client and does nothing when there is none.
// Requests are frozen before they are sent, and the empty `then` drops the reply's value to give
// the plain void future that the card's callbacks return.
ComponentRef MediaBrowseView::build(toolkit::BuildContext&) {
  auto client = controller();
  OnSelect onSelect = [client](mb::SelectMediaItemRequest request) -> toolkit::Future<void> {
    if (client == nullptr) return toolkit::MakeFuture();
    return client->onSelectMediaItem(Ref<mb::SelectMediaItemRequest>::Frozen(std::move(request)))
        .then([](const auto&) {});
  };
  OnScroll onScroll = [client](MediaListStatus status) -> toolkit::Future<void> {
    if (client == nullptr) return toolkit::MakeFuture();
    return client->onScrollMediaBrowseView(Ref<MediaListStatus>::Frozen(std::move(status))).then([](const auto&) {});
  };
  OnExecute onExecute = [client](::orrindale::api::core_types::InteractiveElement element) -> toolkit::Future<void> {
    if (client == nullptr) return toolkit::MakeFuture();
    return client->executeInteractiveElement(
                     Ref<::orrindale::api::core_types::InteractiveElement>::Frozen(std::move(element)))
        .then([](const auto&) {});
  };
  // The same performer is passed on at each build, so the scroll commands below keep reaching the
  // container after a rebuild.
  return Make<MediaBrowseCard>(model(), performer_, onSelect, onScroll, onExecute);
}

// The function is unset while no container has filled the performer, and the command then does
// nothing. The answer does not wait for the scroll to end; the new range follows in the report
// sent at that point.
toolkit::Future<void> MediaBrowseView::scrollForward(ferrane::CalleeContext&) {
  if (performer_->forward) performer_->forward();
  return toolkit::MakeFuture();
}

// Works like the forward command, including when there is no container, but pages towards the
// start.
toolkit::Future<void> MediaBrowseView::scrollBackward(ferrane::CalleeContext&) {
  if (performer_->backward) performer_->backward();
  return toolkit::MakeFuture();
}

}  // namespace dockui::features::cards::media_browse
