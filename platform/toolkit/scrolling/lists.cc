/*
 * Builds three kinds of list on top of ListView: pages that fill the viewport, a list scrolled by
 * item index, and a list whose rows animate in and out. Each one translates its own numbering into
 * what ListView works with: a page into a multiple of the viewport's extent, an item into a child
 * index that allows for separators, or an item into an entry that allows for rows still animating
 * away. The controllers and states hold that translation, and callers use only page or item
 * numbers.
 */
#include "platform/toolkit/scrolling/lists.h"

#include <algorithm>
#include <cmath>

#include "platform/toolkit/runtime/errors.h"

namespace toolkit {

// ---------------------------------------------------------------- pages

namespace {

// Starts at its initial page once the viewport is known, and keeps showing
// the same page when the viewport changes size.
class PagePosition : public ScrollPosition {
 public:
  PagePosition(ScrollPhysicsRef physics, AxisDirection direction, int initialPage)
      : ScrollPosition(std::move(physics), 0, direction), initialPage_(initialPage) {}
  // The page must be worked out before the base class takes the new dimension. At 800 pixels in a
  // viewport of 400 the page is 2, so a resize to 500 corrects the pixels to 1000. Fractions
  // survive as well, and the first real dimension places the list at initialPage_.
  void applyViewportDimension(double dimension) override {
    double old = viewportDimension();
    double page = old > 0 ? pixels() / old : initialPage_;
    ScrollPosition::applyViewportDimension(dimension);
    if (dimension > 0 && dimension != old) correctPixels(page * dimension);
  }
  double page() const { return viewportDimension() > 0 ? pixels() / viewportDimension() : initialPage_; }

 private:
  int initialPage_;
};

}  // namespace

std::unique_ptr<ScrollPosition> PageController::createScrollPosition(ScrollPhysicsRef physics,
                                                                     AxisDirection direction) {
  return std::make_unique<PagePosition>(std::move(physics), direction, initialPage_);
}

// The cast relies on the position having been made by createScrollPosition above, which makes a
// PagePosition.
double PageController::page() const { return static_cast<const PagePosition&>(position()).page(); }

// Page 3 in a viewport of 400 is offset 1200. The viewport needs its dimension first, because at 0
// every page maps to offset 0.
void PageController::jumpToPage(int page) { jumpTo(page * position().viewportDimension()); }

Future<void> PageController::animateToPage(int page, Duration duration, CurveRef curve) {
  return animateTo(page * position().viewportDimension(), duration, std::move(curve));
}

Future<void> PageController::nextPage(Duration duration, CurveRef curve) {
  // Counts from the nearest page, not the one being left: at 1.4 the next page is 2, at 1.6 it is
  // 3.
  return animateToPage(int(std::round(page())) + 1, duration, std::move(curve));
}

Future<void> PageController::previousPage(Duration duration, CurveRef curve) {
  return animateToPage(int(std::round(page())) - 1, duration, std::move(curve));
}

namespace {

class PageViewState : public StateOf<PageView> {
 public:
  void initState() override {
    controller_ = component().args().controller ? component().args().controller : std::make_shared<PageController>();
    // Starting from the initial page keeps the first placement from being reported as a page
    // change.
    lastPage_ = controller_->initialPage();
    listener_ = MakeListener([this] { pageMoved(); });
    controller_->addListener(listener_);
  }
  // The controller may belong to the caller and outlive this state, so the listener has to be
  // taken off.
  void dispose() override { controller_->removeListener(listener_); }
  ComponentRef build(BuildContext&) override {
    const PageView::Args& args = component().args();
    ScrollPhysicsRef physics = PageScrollPhysics::Make();
    if (args.physics) physics = physics->applyTo(args.physics);
    // An item extent of 1.0, read as a fraction, makes each page as long as the viewport.
    return ListView::Builder({.scrollDirection = args.scrollDirection,
                              .controller = controller_,
                              .physics = physics,
                              .cacheExtent = 0,
                              .itemExtent = 1.0,
                              .itemExtentIsFraction = true,
                              .itemCount = args.itemCount,
                              .itemBuilder = args.itemBuilder});
  }

 private:
  // Runs on every notification of the controller but reports only when the rounded page changes:
  // moving from page 1, page 2 is reported at 1.5, before the scroll has settled.
  void pageMoved() {
    if (!controller_->hasClients() || controller_->position().viewportDimension() <= 0) return;
    int page = int(std::round(controller_->page()));
    if (page == lastPage_) return;
    // Stored before the callback, so a scroll started inside it does not report the same page
    // again.
    lastPage_ = page;
    if (component().args().onPageChanged) component().args().onPageChanged(page);
  }
  std::shared_ptr<PageController> controller_;
  ListenerRef listener_;
  int lastPage_ = 0;
};

}  // namespace

std::unique_ptr<State> PageView::createState() const { return std::make_unique<PageViewState>(); }

// ---------------------------------------------------------------- positioned list

void ItemScrollController::jumpTo(int index, double alignment) {
  if (!state_) throw StateError("The item scroll controller is not attached to a list");
  state_->jumpTo(index, alignment);
}

Future<void> ItemScrollController::scrollTo(int index, Duration duration, CurveRef curve, double alignment) {
  if (!state_) throw StateError("The item scroll controller is not attached to a list");
  return state_->scrollTo(index, duration, std::move(curve), alignment);
}

std::unique_ptr<State> ScrollablePositionedList::createState() const {
  return std::make_unique<ScrollablePositionedListState>();
}

// The controller keeps a raw pointer to this state, so didUpdateComponent and dispose must clear
// it before it dangles.
void ScrollablePositionedListState::initState() {
  if (auto* c = component().args().itemScrollController) c->state_ = this;
}

void ScrollablePositionedListState::didUpdateComponent(const Component& oldComponent) {
  auto* old = static_cast<const ScrollablePositionedList&>(oldComponent).args().itemScrollController;
  auto* now = component().args().itemScrollController;
  if (old != now) {
    // Cleared only if it still points here, since another list may have attached to the same
    // controller in the meantime.
    if (old && old->state_ == this) old->state_ = nullptr;
    if (now) now->state_ = this;
  }
}

void ScrollablePositionedListState::dispose() {
  if (auto* c = component().args().itemScrollController; c && c->state_ == this) c->state_ = nullptr;
}

// With separators the children run item, separator, item, so item 3 is child 6; without them the
// two numbers are equal.
int ScrollablePositionedListState::childOf(int index) const {
  return component().args().separatorBuilder ? 2 * index : index;
}

ComponentRef ScrollablePositionedListState::build(BuildContext&) {
  const ScrollablePositionedList::Args& args = component().args();
  const bool separated = bool(args.separatorBuilder);
  std::function<void(const std::vector<ItemPosition>&)> report;
  if (auto* listener = args.itemPositionsListener) {
    auto positions = listener->itemPositions();
    report = [positions, separated](const std::vector<ItemPosition>& p) {
      if (!separated) return positions->setValue(p);
      // The list's children alternate item, separator, item: keep the items.
      std::vector<ItemPosition> items;
      for (ItemPosition position : p) {
        // Odd children are separators and are dropped; child 4 is reported as item 2. The loop
        // variable is a copy, so the list's own positions stay unchanged.
        if (position.index % 2 != 0) continue;
        position.index /= 2;
        items.push_back(position);
      }
      positions->setValue(items);
    };
  }
  std::optional<std::pair<int, double>> initial;
  // Item 0 at alignment 0 is where a list starts anyway, so no reveal is requested for it.
  if (args.initialScrollIndex > 0 || args.initialAlignment != 0) {
    // An index past the end falls back to the last item: 12 of 5 items gives 4. The inner max
    // keeps the upper bound at 0 for an empty list, as std::clamp needs bounds in order.
    initial = std::make_pair(childOf(std::clamp(args.initialScrollIndex, 0, std::max(0, args.itemCount - 1))),
                             args.initialAlignment);
  }
  IndexedComponentBuilder builder = args.itemBuilder;
  if (separated) {
    builder = [items = args.itemBuilder, separators = args.separatorBuilder](BuildContext& context, int child) {
      // Child 5 is separator 2, the one between items 2 and 3.
      return child % 2 == 0 ? items(context, child / 2) : separators(context, child / 2);
    };
  }
  // Separators stand only between items: 3 items make 5 children, and the max turns the -1 of an
  // empty list into 0.
  return ListView::Builder({.scrollDirection = args.scrollDirection,
                            .controller = scroll_,
                            .physics = args.physics,
                            .padding = args.padding,
                            .itemCount = separated ? std::max(0, 2 * args.itemCount - 1) : args.itemCount,
                            .itemBuilder = builder,
                            .onItemPositions = report,
                            .initialReveal = initial,
                            .viewportKey = viewportKey_});
}

void ScrollablePositionedListState::checkIndex(int index) const {
  int count = component().args().itemCount;
  if (index < 0 || index >= count) throw IndexError(index, count, "index");
}

// May be null while the list has no render object, so callers test the result. The cast relies on
// viewportKey_ being given only to the list's viewport.
RenderListViewport* ScrollablePositionedListState::viewport() const {
  return static_cast<RenderListViewport*>(viewportKey_->currentRenderObject());
}

void ScrollablePositionedListState::jumpTo(int index, double alignment) {
  checkIndex(index);
  // Raised before the running animation is stopped, so the continuation of an earlier scrollTo
  // sees a newer run and does not pull the list back to its own target.
  ++run_;
  if (scroll_->hasClients()) scroll_->position().goIdle();
  if (RenderListViewport* v = viewport()) v->revealIndex(childOf(index), alignment);
}

Future<void> ScrollablePositionedListState::scrollTo(int index, Duration duration, CurveRef curve, double alignment) {
  checkIndex(index);
  CheckedDuration(duration);
  RenderListViewport* v = viewport();
  // With nothing to animate, or no time to do it in, this becomes a jump and the returned future
  // is already complete.
  if (!v || !scroll_->hasClients() || duration.count() == 0) {
    jumpTo(index, alignment);
    return MakeFuture();
  }
  ScrollPosition& position = scroll_->position();
  // Alignment is the fraction of the viewport left before the item: an item at 1000 with alignment
  // 0.5 in a viewport of 400 gives 800. The clamp keeps the target within the scroll range.
  double target = std::clamp(v->offsetOfIndex(childOf(index)) - alignment * v->viewportExtent(),
                             position.minScrollExtent(), position.maxScrollExtent());
  int run = ++run_;
  Completer<void> done;
  position.animateTo(target, duration, std::move(curve)).then([this, run, index, alignment, done] {
    // Items measured on the way may have moved the target: land on it exactly.
    if (run == run_) {
      if (RenderListViewport* viewport = this->viewport()) viewport->revealIndex(childOf(index), alignment);
    }
    // Completed even when a newer run took over, so the caller of the replaced scroll is not left
    // waiting.
    done.complete();
  }).detach();
  return done.future();
}

// ---------------------------------------------------------------- animated list

std::unique_ptr<State> AnimatedList::createState() const { return std::make_unique<AnimatedListState>(); }

AnimatedListState& AnimatedList::Of(BuildContext& context) {
  auto* state = context.findAncestorStateOfType<AnimatedListState>();
  if (!state) throw StateError("No AnimatedList above " + context.component().typeName());
  return *state;
}

void AnimatedListState::initState() {
  // Initial entries get no controller; build() shows them at a constant 1.0, without an entrance
  // animation.
  for (int i = 0; i < component().args().initialItemCount; ++i) entries_.push_back(std::make_shared<Entry>());
}

// Covers the controllers still in the list; an entry already erased has its controller disposed by
// the microtask set up in removeItem.
void AnimatedListState::dispose() {
  for (auto& entry : entries_) {
    if (entry->controller) entry->controller->dispose();
  }
  entries_.clear();
  TickerProviderState<AnimatedList>::dispose();
}

// Rows animating away stay in entries_ but no longer count as items.
int AnimatedListState::itemCount() const {
  return int(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e->removedBuilder; }));
}

// Skips rows being removed: with entries A, X (leaving), B, item 1 is entry 2. An index equal to
// the item count gives the end of entries_, which is how insertItem appends.
int AnimatedListState::entryOfItem(int index) const {
  int seen = 0;
  for (int i = 0; i < int(entries_.size()); ++i) {
    if (entries_[i]->removedBuilder) continue;
    if (seen == index) return i;
    ++seen;
  }
  return int(entries_.size());
}

void AnimatedListState::insertItem(int index, Duration duration) {
  int count = itemCount();
  if (index < 0 || index > count) {
    throw RangeError("index " + std::to_string(index) + " is not within [0, " + std::to_string(count) + "]", "index");
  }
  CheckedDuration(duration);
  auto entry = std::make_shared<Entry>();
  entry->controller = AnimationController::Make({.duration = duration, .vsync = this});
  entries_.insert(entries_.begin() + entryOfItem(index), entry);
  entry->controller->forward().detach();
  setState();
}

void AnimatedListState::removeItem(int index, AnimatedRemovedItemBuilder builder, Duration duration) {
  int count = itemCount();
  if (index < 0 || index >= count) throw IndexError(index, count, "index");
  if (!builder) throw ArgumentError::NotNull("builder");
  CheckedDuration(duration);
  std::shared_ptr<Entry> entry = entries_[entryOfItem(index)];
  if (!entry->controller) {
    // A row without a controller starts at 1.0, so the reverse has a way to run; a row still
    // animating in keeps its value and leaves from there.
    entry->controller = AnimationController::Make({.value = 1.0, .duration = duration, .vsync = this});
  } else {
    entry->controller->setDuration(duration);
  }
  // From here on the entry is no item, so later calls already number the remaining rows without
  // it.
  entry->removedBuilder = std::move(builder);
  // The entry owns this listener through status; a strong capture would form a cycle that keeps
  // the entry alive.
  std::weak_ptr<Entry> weak = entry;
  entry->status = MakeStatusListener([this, weak](AnimationStatus status) {
    auto e = weak.lock();
    if (!e || status != AnimationStatus::kDismissed) return;
    setState([this, e] { std::erase(entries_, e); });
    // Put off because this code runs inside the controller's own status notification; the captured
    // pointer keeps the entry alive until then.
    ScheduleMicrotask([e] { e->controller->dispose(); });
  });
  // Added before the reverse starts, so the dismissal that erases the entry cannot go unheard.
  entry->controller->addStatusListener(entry->status);
  entry->controller->reverse().detach();
  setState();
}

ComponentRef AnimatedListState::build(BuildContext&) {
  const AnimatedList::Args& args = component().args();
  // A snapshot of the entries and the item index of each.
  auto entries = std::make_shared<std::vector<std::pair<std::shared_ptr<Entry>, int>>>();
  int item = 0;
  for (auto& e : entries_) entries->emplace_back(e, e->removedBuilder ? -1 : item++);
  AnimatedItemBuilder builder = args.itemBuilder;
  static const AnimationRef<double> shown = std::make_shared<AlwaysStoppedAnimation<double>>(1.0);
  return ListView::Builder({.scrollDirection = args.scrollDirection,
                            .controller = args.controller,
                            .physics = args.physics,
                            .padding = args.padding,
                            .shrinkWrap = args.shrinkWrap,
                            .itemCount = int(entries->size()),
                            .itemBuilder = [entries, builder](BuildContext& context, int i) -> ComponentRef {
                              auto& [entry, index] = (*entries)[i];
                              AnimationRef<double> animation = entry->controller ? entry->controller : shown;
                              // A leaving row is drawn by the builder given to removeItem, with an
                              // animation that runs down to 0.
                              if (entry->removedBuilder) return entry->removedBuilder(context, animation);
                              return builder(context, index, animation);
                            }});
}

}  // namespace toolkit
