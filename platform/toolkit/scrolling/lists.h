// platform/toolkit/scrolling/lists.h
//
// Lists built on the scrolling viewport:
// - PageView with a PageController: pages as large as the viewport, settling
//   on whole pages (a drag past half a page goes on to the next), the initial
//   page, the fractional page, jumps and animations to pages, next and
//   previous, a callback when the page (rounded) changes;
// - ScrollablePositionedList with an ItemScrollController (jump or scroll to
//   an item index at an alignment: its leading edge at that fraction of the
//   viewport) and an ItemPositionsListener (the visible items with their
//   leading and trailing edges as viewport fractions), optionally with
//   separators between the items, which are never items themselves;
// - AnimatedList: items inserted and removed with an animation, through the
//   state its key (or AnimatedList::Of) reaches; a removed item is built by
//   the given builder for the removal's duration.
//
// Indices out of range are a RangeError, never a crash.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/toolkit/animation/ticker.h"
#include "platform/toolkit/scrolling/scroll_view.h"

namespace toolkit {

// ---------------------------------------------------------------- pages

class PageController : public ScrollController {
 public:
  explicit PageController(int initialPage = 0) : ScrollController(0), initialPage_(initialPage) {}
  int initialPage() const { return initialPage_; }
  // The fractional page shown (0 before the first layout: the initial page).
  double page() const;
  void jumpToPage(int page);
  Future<void> animateToPage(int page, Duration duration, CurveRef curve = nullptr);
  Future<void> nextPage(Duration duration, CurveRef curve = nullptr);
  Future<void> previousPage(Duration duration, CurveRef curve = nullptr);
  std::unique_ptr<ScrollPosition> createScrollPosition(ScrollPhysicsRef physics, AxisDirection direction) override;

 private:
  int initialPage_;
};

class PageView : public StatefulComponent {
 public:
  struct Args {
    Axis scrollDirection = Axis::kHorizontal;
    std::shared_ptr<PageController> controller{};
    ScrollPhysicsRef physics{};
    int itemCount = 0;
    IndexedComponentBuilder itemBuilder{};
    std::function<void(int page)> onPageChanged{};
    KeyRef key{};
  };
  explicit PageView(Args args) : StatefulComponent(args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const PageView>(std::move(args)); }
  std::unique_ptr<State> createState() const override;
  const Args& args() const { return args_; }

 private:
  Args args_;
};

// ---------------------------------------------------------------- positioned list

class ScrollablePositionedListState;

class ItemScrollController {
 public:
  bool isAttached() const { return state_ != nullptr; }
  // Puts item `index`'s leading edge at `alignment` of the viewport at the next frame.
  void jumpTo(int index, double alignment = 0);
  Future<void> scrollTo(int index, Duration duration, CurveRef curve = nullptr, double alignment = 0);

 private:
  friend class ScrollablePositionedListState;
  ScrollablePositionedListState* state_ = nullptr;
};

class ItemPositionsListener {
 public:
  const std::shared_ptr<ValueNotifier<std::vector<ItemPosition>>>& itemPositions() const { return positions_; }

 private:
  std::shared_ptr<ValueNotifier<std::vector<ItemPosition>>> positions_ =
      std::make_shared<ValueNotifier<std::vector<ItemPosition>>>(std::vector<ItemPosition>{});
};

class ScrollablePositionedList : public StatefulComponent {
 public:
  struct Args {
    int itemCount = 0;
    IndexedComponentBuilder itemBuilder{};
    // Unset: none. Built between item i and i + 1 (given i); a separator is
    // no item: indices, positions and scrolls count the items alone.
    IndexedComponentBuilder separatorBuilder{};
    ItemScrollController* itemScrollController = nullptr;
    ItemPositionsListener* itemPositionsListener = nullptr;
    int initialScrollIndex = 0;
    double initialAlignment = 0;
    Axis scrollDirection = Axis::kVertical;
    ScrollPhysicsRef physics{};
    std::optional<EdgeInsets> padding{};
    KeyRef key{};
  };
  explicit ScrollablePositionedList(Args args) : StatefulComponent(args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const ScrollablePositionedList>(std::move(args)); }
  std::unique_ptr<State> createState() const override;
  const Args& args() const { return args_; }

 private:
  Args args_;
};

class ScrollablePositionedListState : public StateOf<ScrollablePositionedList> {
 public:
  void initState() override;
  void didUpdateComponent(const Component& old) override;
  void dispose() override;
  ComponentRef build(BuildContext& context) override;
  void jumpTo(int index, double alignment);
  Future<void> scrollTo(int index, Duration duration, CurveRef curve, double alignment);

 private:
  void checkIndex(int index) const;
  // The list child that shows item `index` (separators sit between items).
  int childOf(int index) const;
  RenderListViewport* viewport() const;
  std::shared_ptr<ScrollController> scroll_ = std::make_shared<ScrollController>();
  std::shared_ptr<const GlobalKey> viewportKey_ = std::make_shared<const GlobalKey>("positioned list viewport");
  int run_ = 0;
};

// ---------------------------------------------------------------- animated list

using AnimatedItemBuilder = std::function<ComponentRef(BuildContext&, int index, AnimationRef<double> animation)>;
using AnimatedRemovedItemBuilder = std::function<ComponentRef(BuildContext&, AnimationRef<double> animation)>;

class AnimatedListState;

class AnimatedList : public StatefulComponent {
 public:
  struct Args {
    int initialItemCount = 0;
    AnimatedItemBuilder itemBuilder{};
    Axis scrollDirection = Axis::kVertical;
    std::shared_ptr<ScrollController> controller{};
    ScrollPhysicsRef physics{};
    std::optional<EdgeInsets> padding{};
    bool shrinkWrap = false;
    KeyRef key{};
  };
  explicit AnimatedList(Args args) : StatefulComponent(args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const AnimatedList>(std::move(args)); }
  std::unique_ptr<State> createState() const override;
  const Args& args() const { return args_; }
  // The nearest animated list's state above `context`; a StateError without one.
  static AnimatedListState& Of(BuildContext& context);

 private:
  Args args_;
};

class AnimatedListState : public TickerProviderState<AnimatedList> {
 public:
  void initState() override;
  void dispose() override;
  ComponentRef build(BuildContext& context) override;
  // `index` within [0, itemCount]; the new item comes in over `duration`.
  void insertItem(int index, Duration duration = Milliseconds(300));
  // `index` within [0, itemCount); `builder` shows the leaving item for `duration`.
  void removeItem(int index, AnimatedRemovedItemBuilder builder, Duration duration = Milliseconds(300));
  int itemCount() const;

 private:
  struct Entry {
    std::shared_ptr<AnimationController> controller;  // null: shown fully
    AnimatedRemovedItemBuilder removedBuilder;      // set while leaving
    StatusListenerRef status;
  };
  int entryOfItem(int index) const;
  std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace toolkit
