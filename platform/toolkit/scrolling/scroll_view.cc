/*
 * Shows a scrollable run of items, building only those that meet the viewport plus a cache margin
 * on each side. The list's state owns the ScrollPosition; drags move it, and its listener marks
 * the viewport for layout. Layout then picks the wanted indices from measured or estimated
 * extents, and calls back into the viewport element to drop and create items. The element builds
 * an item and hands its render box back under the index held in currentIndex_, so both sides keep
 * maps keyed by the same item index. New measurements can shift the estimates, so layout repeats
 * for a bounded number of passes.
 */
#include "platform/toolkit/scrolling/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/toolkit/widgets/binding.h"

namespace toolkit {

namespace {

// The first entry of `map` at or after `index`. Lists build their items in
// the order of their indices, so an index after every built one is answered
// from the last entry, without a search from the top.
template <class Map>
typename Map::iterator AfterOrAt(Map& map, int index) {
  // With keys 3 to 7 built, index 8 is answered here because 7 < 8, while index 5 goes to the tree
  // search. The emptiness test must come first, since an empty map has no last entry to look at.
  if (map.empty() || std::prev(map.end())->first < index) return map.end();
  return map.lower_bound(index);
}

// The value at `index` in `map`, made empty when absent: map[index], with an
// item after every built one put at the end by a hint instead of a search.
template <class Map>
typename Map::mapped_type& SlotOf(Map& map, int index) {
  auto it = AfterOrAt(map, index);
  if (it == map.end() || it->first != index) it = map.emplace_hint(it, index, typename Map::mapped_type());
  return it->second;
}

}  // namespace

// ---------------------------------------------------------------- render viewport

RenderListViewport::RenderListViewport(Axis axis, ScrollPosition* position, ChildManager* manager)
    : axis_(axis), position_(nullptr), manager_(manager) {
  // A scroll asks for layout and not just paint, because the offset decides which items exist. The
  // listener must be made before setPosition() registers it, and position_ starts null so that a
  // non-null position counts as a change.
  positionListener_ = MakeListener([this] { markNeedsLayout(); });
  setPosition(position);
}

RenderListViewport::~RenderListViewport() {
  // The callback captures this, so it must leave the position before the viewport is gone.
  if (position_) position_->removeListener(positionListener_);
  for (auto& [index, child] : children_) OrphanChild(*child);
}

void RenderListViewport::setAxis(Axis axis) {
  if (axis == axis_) return;
  axis_ = axis;
  markNeedsLayout();
}

void RenderListViewport::setPosition(ScrollPosition* position) {
  if (position == position_) return;
  if (position_) position_->removeListener(positionListener_);
  position_ = position;
  if (position_) position_->addListener(positionListener_);
  markNeedsLayout();
}

void RenderListViewport::setPadding(EdgeInsets padding) {
  if (padding == padding_) return;
  padding_ = padding;
  markNeedsLayout();
}

void RenderListViewport::setCacheExtent(double extent) {
  if (extent == cacheExtent_) return;
  cacheExtent_ = std::max(0.0, extent);
  markNeedsLayout();
}

void RenderListViewport::setShrinkWrap(bool value) {
  if (value == shrinkWrap_) return;
  shrinkWrap_ = value;
  markNeedsLayout();
}

void RenderListViewport::setItemExtent(std::optional<double> extent, bool fractionOfViewport) {
  if (extent == itemExtent_ && fractionOfViewport == itemExtentIsFraction_) return;
  itemExtent_ = extent;
  itemExtentIsFraction_ = fractionOfViewport;
  markNeedsLayout();
}

void RenderListViewport::setupParentData(RenderObject& child) {
  if (!dynamic_cast<BoxParentData*>(child.parentData())) child.setParentData(std::make_unique<BoxParentData>());
}

void RenderListViewport::visitChildren(const std::function<void(RenderObject&)>& visitor) const {
  for (auto& [index, child] : children_) visitor(*child);
}

// The slot may already hold a box when an item is rebuilt with a different render object. The old
// box then leaves indices_ and is dropped first, so that children_ and indices_ stay exact
// inverses of each other.
void RenderListViewport::insertChild(int index, std::shared_ptr<RenderBox> child) {
  auto& slot = SlotOf(children_, index);
  if (slot) {
    indices_.erase(slot.get());
    dropChild(*slot);
  }
  slot = std::move(child);
  indices_[slot.get()] = index;
  adoptChild(*slot);
}

void RenderListViewport::removeChild(RenderBox& child) {
  auto index = indices_.find(&child);
  if (index == indices_.end()) return;
  auto it = children_.find(index->second);
  indices_.erase(index);
  if (it == children_.end()) return;
  // Erasing the map entry would release the map's reference, so this copy keeps the box alive
  // until dropChild() has finished with it.
  std::shared_ptr<RenderBox> keep = it->second;
  children_.erase(it);
  dropChild(*keep);
}

std::vector<int> RenderListViewport::builtIndices() const {
  std::vector<int> out;
  for (auto& [index, child] : children_) out.push_back(index);
  return out;
}

double RenderListViewport::viewportExtent() const { return hasSize() ? mainOf(size()) : 0; }

// A fixed extent wins over anything measured. Otherwise an unmeasured index, or -1 as the callers
// pass on purpose, gets the mean of the known extents: with 40 and 60 measured the answer is 50,
// and with nothing measured it is 48. A fractional extent reads the current size, so the size must
// be set before this is asked during layout.
double RenderListViewport::extentOf(int index) const {
  if (itemExtent_) return itemExtentIsFraction_ ? *itemExtent_ * viewportExtent() : *itemExtent_;
  if (index >= 0 && index < int(measured_.size()) && !std::isnan(measured_[index])) return measured_[index];
  // The mean of what was measured so far stands in for the rest.
  double sum = 0;
  int n = 0;
  for (double e : measured_) {
    if (!std::isnan(e)) {
      sum += e;
      ++n;
    }
  }
  return n ? sum / n : 48.0;
}

// Sums the extents of all items before the index, starting after the leading padding. With padding
// 10, measured extents 40 and 60 and a third item unmeasured, index 3 lies at 10 + 40 + 60 + 50 =
// 160. Passing the item count gives the end of the content without its trailing padding. The mean
// is taken once outside the loop, because finding it walks every measurement.
double RenderListViewport::offsetOfIndex(int index) const {
  double start = axis_ == Axis::kVertical ? padding_.top : padding_.left;
  if (itemExtent_) return start + index * extentOf(0);
  double mean = extentOf(-1);
  double acc = start;
  for (int i = 0; i < index; ++i) {
    acc += i < int(measured_.size()) && !std::isnan(measured_[i]) ? measured_[i] : mean;
  }
  return acc;
}

// Only records the request. layoutRange() applies it, since the target depends on extents that may
// not be measured yet, and performLayout() clears it when done.
void RenderListViewport::revealIndex(int index, double alignment) {
  reveal_ = std::make_pair(index, alignment);
  markNeedsLayout();
}

// The target's place on screen plus the scroll offset gives its place in the content. An alignment
// of 0 puts it at the start of the viewport and 1 at the end: a target at 500 with extent 50 in a
// viewport of 300 gives 500 - 0.5 * 250 = 375 for alignment 0.5. The result is not clamped to the
// scroll range.
double RenderListViewport::getOffsetToReveal(const RenderObject& target, double alignment) const {
  const auto* box = dynamic_cast<const RenderBox*>(&target);
  if (!box || !position_) return position_ ? position_->pixels() : 0;
  Offset at = box->localToGlobal({}, this);
  double leading = (axis_ == Axis::kVertical ? at.dy : at.dx) + position_->pixels();
  double extent = mainOf(box->size());
  return leading - alignment * (viewportExtent() - extent);
}

Offset RenderListViewport::childOffset(const RenderBox& child) const {
  auto* data = static_cast<const BoxParentData*>(child.parentData());
  return data ? data->offset : Offset();
}

// Runs one pass: updates the scroll extents, applies a pending reveal, swaps the built children
// for the wanted ones, then measures and places them. Returns true when an extent was new or moved
// by more than half a pixel, which means the totals used at the start of the pass are out of date.
bool RenderListViewport::layoutRange(double viewport, double cross) {
  bool vertical = axis_ == Axis::kVertical;
  int count = manager_ ? std::max(0, manager_->childCount()) : 0;
  // Growing the list keeps the earlier measurements and marks the new items NaN, meaning not
  // measured; shrinking forgets the items cut off.
  measured_.resize(count, NAN);
  double padStart = vertical ? padding_.top : padding_.left;
  double padEnd = vertical ? padding_.bottom : padding_.right;
  double crossStart = vertical ? padding_.left : padding_.top;
  double crossExtent = std::max(0.0, cross - (vertical ? padding_.left + padding_.right : padding_.top + padding_.bottom));
  double total = offsetOfIndex(count) + padEnd;
  position_->applyViewportDimension(viewport);
  // The lower bound of 0 keeps content shorter than the viewport from giving a negative extent,
  // and keeps the range valid for the clamp below.
  position_->applyContentDimensions(0, std::max(0.0, total - viewport));
  if (reveal_) {
    auto [index, alignment] = *reveal_;
    // Here alignment places the item's leading edge only, without regard to its extent, unlike
    // getOffsetToReveal(): 0.5 starts the item at the middle of the viewport.
    double target = offsetOfIndex(index) - alignment * viewport;
    // Corrected without notification, so the position's listener does not ask for layout in the
    // middle of layout. The offset is read only after this point, so that the range below follows
    // the reveal.
    position_->correctPixels(std::clamp(target, position_->minScrollExtent(), position_->maxScrollExtent()));
  }
  double pixels = position_->pixels();
  double lo = pixels - cacheExtent_, hi = pixels + viewport + cacheExtent_;
  // The items that meet [lo, hi].
  std::vector<int> wanted;
  double mean = extentOf(-1);
  double acc = padStart;
  // Items that only touch an edge of the range count as wanted. With items of 100, no padding,
  // offset 1000, viewport 600 and cache 250, the range is 750 to 1850 and items 7 to 18 are
  // chosen: item 7 ends at 800, and item 18 starts at 1800.
  for (int i = 0; i < count && acc <= hi; ++i) {
    double e = itemExtent_ ? extentOf(i) : (!std::isnan(measured_[i]) ? measured_[i] : mean);
    if (acc + e >= lo) wanted.push_back(i);
    acc += e;
  }
  // The built children and the wanted items are both in the order of their
  // indices: each is walked once, beside the other.
  // Only the built children that are no longer wanted are copied out of the
  // map (removing changes it), not every built index on every pass.
  std::vector<int> unwanted;
  auto next = wanted.begin();
  for (const auto& [index, child] : children_) {
    while (next != wanted.end() && *next < index) ++next;
    if (next == wanted.end() || *next != index) unwanted.push_back(index);
  }
  // Runs over the copied indices, because each removal can erase an entry from children_. If 1 to
  // 4 are built and 3 to 6 are wanted, 1 and 2 go here and 5 and 6 are created below.
  for (int index : unwanted) manager_->removeChild(index);
  bool changed = false;
  auto built = children_.begin();
  for (int index : wanted) {
    while (built != children_.end() && built->first < index) ++built;
    if (built == children_.end() || built->first != index) {
      // A child made now goes in just before `built`.
      manager_->createChild(index);
      // Inserting into a std::map leaves `built` valid, so a new child sits directly before it. If
      // nothing with this index is there, the item gave no box; it is skipped and keeps its
      // estimated extent.
      if (built == children_.begin() || std::prev(built)->first != index) continue;
      --built;
    }
    RenderBox& child = *built->second;
    // The cross extent is forced and the main one left free, so an item chooses its own length.
    // With a fixed item extent both are forced.
    BoxConstraints c = vertical ? BoxConstraints{crossExtent, crossExtent, 0, kInfinity}
                                : BoxConstraints{0, kInfinity, crossExtent, crossExtent};
    if (itemExtent_) {
      double e = extentOf(index);
      c = vertical ? BoxConstraints{crossExtent, crossExtent, e, e} : BoxConstraints{e, e, crossExtent, crossExtent};
    }
    child.layout(c, true);
    double e = mainOf(child.size());
    // Shifts of up to half a pixel are stored but do not ask for another pass, so tiny size
    // differences cannot keep the layout repeating.
    if (std::isnan(measured_[index]) || std::abs(measured_[index] - e) > 0.5) changed = true;
    measured_[index] = e;
  }
  // Places the laid-out children (their offsets use every measurement), in
  // the order of their indices, each offset summed on from the one before as
  // offsetOfIndex() sums it from the first item: asked for each child, that
  // walked every item before it, and a list whose items take no room builds
  // them all.
  const double estimate = extentOf(-1);
  double offset = padStart;
  int summed = 0;  // the items whose extents `offset` holds
  for (auto& [index, child] : children_) {
    if (itemExtent_) {
      offset = padStart + index * extentOf(0);
    } else {
      for (; summed < index; ++summed) {
        offset += summed < int(measured_.size()) && !std::isnan(measured_[summed]) ? measured_[summed] : estimate;
      }
    }
    // Relative to the viewport's leading edge, so items in the cache area before it get negative
    // offsets.
    const double main = offset - pixels;
    static_cast<BoxParentData*>(child->parentData())->offset =
        vertical ? Offset(crossStart, main) : Offset(main, crossStart);
  }
  return changed;
}

// Settles the viewport's own size first, then repeats layoutRange() until the measurements hold
// still, and finally reports the visible items.
void RenderListViewport::performLayout() {
  bool vertical = axis_ == Axis::kVertical;
  double maxMain = vertical ? constraints().maxHeight : constraints().maxWidth;
  double cross = vertical ? constraints().maxWidth : constraints().maxHeight;
  // With no bound across the axis, the minimum is used, since a size must be finite.
  if (!std::isfinite(cross)) cross = vertical ? constraints().minWidth : constraints().minHeight;
  if (!position_) {
    setSize(constraints().smallest());
    return;
  }
  if (!std::isfinite(maxMain) && !shrinkWrap_) {
    throw StateError("A scrolling list needs a bounded extent along its axis (or shrink-wrap)");
  }
  double viewport = std::isfinite(maxMain) ? maxMain : 0;
  if (shrinkWrap_) {
    // As long as the content, up to the bound.
    int count = manager_ ? std::max(0, manager_->childCount()) : 0;
    double padEnd = vertical ? padding_.bottom : padding_.right;
    // Without a bound, each pass takes the estimated content length as the viewport and measures
    // again, stopping when the length no longer changes or after three tries. With a bound one
    // pass is enough to choose the smaller of content and bound, as the loop further down refines
    // the items.
    for (int pass = 0; pass < 3; ++pass) {
      double guess = std::isfinite(maxMain) ? maxMain : offsetOfIndex(count) + padEnd;
      setSize(vertical ? Size{cross, guess} : Size{guess, cross});
      layoutRange(guess, cross);
      double content = offsetOfIndex(count) + padEnd;
      viewport = std::isfinite(maxMain) ? std::min(content, maxMain) : content;
      if (viewport == guess) break;
      if (std::isfinite(maxMain)) break;
    }
    viewport = std::max(viewport, vertical ? constraints().minHeight : constraints().minWidth);
  }
  setSize(constraints().constrain(vertical ? Size{cross, viewport} : Size{viewport, cross}));
  // Read back from the size, because constrain() may have changed the requested extent.
  viewport = mainOf(size());
  // A pending reveal is applied on the first two passes: first from estimates, then with the
  // extents measured around the target. It is cleared after the second so that later passes only
  // settle the measurements. The limit of four ends the loop even if items keep changing size.
  for (int pass = 0; pass < 4; ++pass) {
    if (!layoutRange(viewport, cross) && !reveal_) break;
    if (reveal_ && pass >= 1) reveal_.reset();
  }
  reveal_.reset();
  // The visible items, as fractions of the viewport.
  std::vector<ItemPosition> positions;
  for (auto& [index, child] : children_) {
    double leading = vertical ? childOffset(*child).dy : childOffset(*child).dx;
    double trailing = leading + mainOf(child->size());
    // Leaves out items that are built only for the cache margin, and avoids dividing by an empty
    // viewport.
    if (trailing <= 0 || leading >= viewport || viewport <= 0) continue;
    // An item from -30 to 90 in a viewport of 600 is reported as -0.05 to 0.15, so values below 0
    // or above 1 mean it is partly cut off.
    positions.push_back({index, leading / viewport, trailing / viewport});
  }
  if (positions != positions_) {
    positions_ = std::move(positions);
    if (onItemPositions_) onItemPositions_(positions_);
  }
}

void RenderListViewport::paint(PaintingContext& context, Offset offset) {
  // Children built for the cache margin lie outside the bounds and would otherwise paint over the
  // surroundings.
  context.pushClipRect(needsCompositing(), offset, Rect::FromOffsetSize({}, size()),
                       [this](PaintingContext& ctx, Offset o) {
                         for (auto& [index, child] : children_) ctx.paintChild(*child, o + childOffset(*child));
                       });
}

void RenderListViewport::applyPaintTransform(const RenderObject& child, Matrix& transform) const {
  Offset o = childOffset(static_cast<const RenderBox&>(child));
  transform = transform.multiply(Matrix::Translation(o.dx, o.dy));
}

bool RenderListViewport::hitTestChildren(BoxHitTestResult& result, Offset position) {
  // Goes against the paint order, so that where items overlap the one painted last is hit first.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    RenderBox* child = it->second.get();
    if (result.addWithPaintOffset(childOffset(*child), position,
                                  [child](BoxHitTestResult& r, Offset p) { return child->hitTest(r, p); })) {
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- viewport element

namespace {

class ListViewportElement : public RenderObjectElement, public RenderListViewport::ChildManager {
 public:
  using RenderObjectElement::RenderObjectElement;

  const ListViewport::Args& args() const { return static_cast<const ListViewport&>(component()).args(); }
  RenderListViewport& viewport() const { return *static_cast<RenderListViewport*>(renderObject()); }

  void update(ComponentRef newComponent) override {
    RenderObjectElement::update(std::move(newComponent));
    // The builder may give other children now: rebuild the built ones.
    int count = childCount();
    // Walks a copy, since removing and updating items changes children_. Items past the new count
    // are removed, and the rest are rebuilt in place under their own index.
    for (auto& [index, child] : std::map<int, std::shared_ptr<Element>>(children_)) {
      if (index >= count) {
        removeChild(index);
      } else {
        currentIndex_ = index;
        children_[index] = updateChild(child, buildItem(index), nullptr);
      }
    }
    viewport().markNeedsLayout();
  }

  void visitChildren(const std::function<void(Element&)>& visitor) const override {
    for (auto& [index, child] : children_) visitor(*child);
  }

  void unmount() override {
    // The position belongs to the scrollable's state, which goes first.
    viewport().setPosition(nullptr);
    RenderObjectElement::unmount();
  }

  int childCount() override { return args().itemCount; }

  void createChild(int index) override {
    // Must be set before updateChild(), because insertRenderObjectChild() takes the index of the
    // new box from here and not from its slot argument.
    currentIndex_ = index;
    auto it = AfterOrAt(children_, index);
    std::shared_ptr<Element> old = it != children_.end() && it->first == index ? it->second : nullptr;
    std::shared_ptr<Element> child = updateChild(old, buildItem(index), nullptr);
    // Mounting may have changed the map; asked again, an item after every
    // built one is still found without a search.
    if (child) SlotOf(children_, index) = std::move(child);
  }

  void removeChild(int index) override {
    auto it = children_.find(index);
    if (it == children_.end()) return;
    currentIndex_ = index;
    std::shared_ptr<Element> child = it->second;
    children_.erase(it);
    updateChild(child, nullptr, nullptr);
  }

  void insertRenderObjectChild(const std::shared_ptr<RenderObject>& child, Slot) override {
    auto box = std::dynamic_pointer_cast<RenderBox>(child);
    if (!box) throw StateError("The items of a list must be boxes");
    viewport().insertChild(currentIndex_, std::move(box));
  }
  // Nothing to move: the order of the children follows from their index keys.
  void moveRenderObjectChild(RenderObject&, Slot, Slot) override {}
  void removeRenderObjectChild(RenderObject& child, Slot) override {
    viewport().removeChild(static_cast<RenderBox&>(child));
  }

 protected:
  // Only the element's entry goes; the search is by identity because the caller passes no index.
  void forgetChild(Element& child) override {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
      if (it->second.get() == &child) {
        children_.erase(it);
        return;
      }
    }
  }

 private:
  ComponentRef buildItem(int index) const {
    // Built through a Builder, so a failing item shows as an error in its place.
    IndexedComponentBuilder builder = args().builder;
    return Make<Builder>([builder, index](BuildContext& context) { return builder(context, index); });
  }
  std::map<int, std::shared_ptr<Element>> children_;
  int currentIndex_ = -1;
};

}  // namespace

std::shared_ptr<Element> ListViewport::createElement() const { return std::make_shared<ListViewportElement>(ref()); }

std::shared_ptr<RenderObject> ListViewport::createRenderObject(BuildContext& context) const {
  // The context handed in is the viewport's own element, which is also what builds items for the
  // render object.
  auto* manager = dynamic_cast<ListViewportElement*>(&context);
  auto viewport = std::make_shared<RenderListViewport>(args_.axis, args_.position, manager);
  updateRenderObject(context, *viewport);
  // Asked for only at creation, so later rebuilds do not pull the user back to the initial item.
  if (args_.initialReveal) viewport->revealIndex(args_.initialReveal->first, args_.initialReveal->second);
  return viewport;
}

void ListViewport::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& viewport = static_cast<RenderListViewport&>(r);
  viewport.setAxis(args_.axis);
  viewport.setPosition(args_.position);
  viewport.setPadding(args_.padding);
  viewport.setCacheExtent(args_.cacheExtent);
  viewport.setShrinkWrap(args_.shrinkWrap);
  viewport.setItemExtent(args_.itemExtent, args_.itemExtentIsFraction);
  viewport.setOnItemPositions(args_.onItemPositions);
}

// ---------------------------------------------------------------- list view

namespace {

// The position of the scrollable above, for its descendants.
class ScrollableScope : public InheritedComponent {
 public:
  ScrollableScope(ScrollPosition* position, ComponentRef child)
      : InheritedComponent(std::move(child)), position_(position) {}
  ScrollPosition* position() const { return position_; }
  bool updateShouldNotify(const InheritedComponent& old) const override {
    return static_cast<const ScrollableScope&>(old).position_ != position_;
  }

 private:
  ScrollPosition* position_;
};

class ListViewState : public StateOf<ListView> {
 public:
  void initState() override {
    const ListView::Args& args = component().args();
    AxisDirection direction = args.scrollDirection == Axis::kVertical ? AxisDirection::kDown : AxisDirection::kRight;
    ScrollPhysicsRef physics = resolvePhysics();
    // A factory takes precedence over the controller for making the position, but a given
    // controller is attached to it either way.
    if (args.positionFactory) {
      position_ = args.positionFactory(physics, direction);
    } else if (args.controller) {
      position_ = args.controller->createScrollPosition(physics, direction);
    } else {
      position_ = std::make_unique<ScrollPosition>(physics, 0, direction);
    }
    position_->setNotificationContext(&context());
    if (args.controller) args.controller->attach(*position_);
  }
  void didChangeDependencies() override { position_->setPhysics(resolvePhysics()); }
  void didUpdateComponent(const Component& oldComponent) override {
    const auto& old = static_cast<const ListView&>(oldComponent).args();
    const auto& args = component().args();
    // The position itself is kept when the controller changes, so the current offset and any
    // motion carry over to the new one.
    if (old.controller != args.controller) {
      if (old.controller) old.controller->detach(*position_);
      if (args.controller) args.controller->attach(*position_);
    }
    position_->setPhysics(resolvePhysics());
  }
  void dispose() override {
    *alive_ = false;
    if (component().args().controller) component().args().controller->detach(*position_);
    position_->goIdle();
    position_->setNotificationContext(nullptr);
  }

  ComponentRef build(BuildContext& context) override {
    const ListView::Args& args = component().args();
    ScrollPosition* position = position_.get();
    EdgeInsets padding = args.padding.value_or(EdgeInsets{});
    if (args.directionalPadding) padding = args.directionalPadding->resolve(Directionality::Of(context));
    std::function<void(const std::vector<ItemPosition>&)> onPositions;
    if (args.onItemPositions) {
      // Told after the frame: listeners may change the tree.
      auto alive = alive_;
      auto callback = args.onItemPositions;
      onPositions = [alive, callback](const std::vector<ItemPosition>& positions) {
        Binding* binding = Binding::instanceOrNull();
        if (!binding) return callback(positions);
        // The callback holds its own copies of the positions and the flag, so it can run after
        // this state is gone; the flag set in dispose() then keeps the listener from being called.
        binding->frameClock().addPostFrameCallback([alive, callback, positions](Duration) {
          if (*alive) callback(positions);
        });
      };
    }
    ComponentRef viewport = Make<ListViewport>(ListViewport::Args{.axis = args.scrollDirection,
                                                                  .position = position,
                                                                  .itemCount = args.itemCount,
                                                                  .builder = args.itemBuilder,
                                                                  .padding = padding,
                                                                  .cacheExtent = args.cacheExtent,
                                                                  .shrinkWrap = args.shrinkWrap,
                                                                  .itemExtent = args.itemExtent,
                                                                  .itemExtentIsFraction = args.itemExtentIsFraction,
                                                                  .onItemPositions = onPositions,
                                                                  .initialReveal = args.initialReveal,
                                                                  .key = args.viewportKey});
    // The scope wraps the viewport, so that items below can find the position through
    // Scrollable::PositionOf().
    GestureDetector::Args gestures{.child = Make<ScrollableScope>(position, viewport)};
    // The raw pointer can be captured because position_ is made once in initState() and not
    // replaced while the state lives.
    auto start = [position](const DragStartDetails& d) { position->beginDrag(d); };
    auto update = [position](const DragUpdateDetails& d) { position->updateDrag(d, d.primaryDelta.value_or(0)); };
    auto end = [position](const DragEndDetails& d) { position->endDrag(d, d.primaryVelocity.value_or(0)); };
    if (args.scrollDirection == Axis::kVertical) {
      gestures.onVerticalDragStart = start;
      gestures.onVerticalDragUpdate = update;
      gestures.onVerticalDragEnd = end;
    } else {
      gestures.onHorizontalDragStart = start;
      gestures.onHorizontalDragUpdate = update;
      gestures.onHorizontalDragEnd = end;
    }
    return GestureDetector::Make(std::move(gestures));
  }

  ScrollPosition& position() const { return *position_; }

 private:
  // Physics given to the list are chained onto the configured ones, which decide whatever the
  // given ones leave open; with none given, the configured ones are used alone.
  ScrollPhysicsRef resolvePhysics() {
    ScrollPhysicsRef fallback = ScrollConfiguration::Of(context())->getScrollPhysics(context());
    const ScrollPhysicsRef& given = component().args().physics;
    return given ? given->applyTo(fallback) : fallback;
  }
  std::unique_ptr<ScrollPosition> position_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<State> ListView::createState() const { return std::make_unique<ListViewState>(); }

// Interleaves items and separators in one index space: 3 items become 5 entries, with even indices
// 0, 2, 4 giving items 0, 1, 2 and odd indices 1, 3 giving separators 0, 1. There is none after
// the last item, and an empty list would give -1, which is raised to 0.
ComponentRef ListView::Separated(Args args) {
  IndexedComponentBuilder item = args.itemBuilder, separator = args.separatorBuilder;
  if (!item || !separator) throw ArgumentError::NotNull(item ? "separatorBuilder" : "itemBuilder");
  args.itemCount = std::max(0, 2 * args.itemCount - 1);
  args.itemBuilder = [item, separator](BuildContext& context, int index) {
    return index % 2 == 0 ? item(context, index / 2) : separator(context, index / 2);
  };
  return Builder(std::move(args));
}

ComponentRef ListView::Children(std::vector<ComponentRef> children, Args args) {
  // Held by shared pointer, so copies of the builder, such as the one each built item captures,
  // share one list instead of copying it.
  auto shared = std::make_shared<const std::vector<ComponentRef>>(std::move(children));
  args.itemCount = int(shared->size());
  args.itemBuilder = [shared](BuildContext&, int index) { return (*shared)[index]; };
  return Builder(std::move(args));
}

ComponentRef ListView::Children(std::vector<ComponentRef> children) { return Children(std::move(children), Args{}); }

// Also makes the caller depend on the scope, so it is told when the position is replaced. Returns
// null outside a list.
ScrollPosition* Scrollable::PositionOf(BuildContext& context) {
  const ScrollableScope* scope = context.dependOnInheritedComponentOfExactType<ScrollableScope>();
  return scope ? scope->position() : nullptr;
}

RenderListViewport* Scrollable::ViewportOf(BuildContext& context) {
  RenderListViewport* found = nullptr;
  context.visitAncestorElements([&found](Element& e) {
    if (dynamic_cast<const ListViewport*>(&e.component())) {
      found = static_cast<RenderListViewport*>(e.renderObject());
      // Returning false ends the walk, so the nearest enclosing list is the one found.
      return false;
    }
    return true;
  });
  return found;
}

// Completes at once without scrolling when there is no list above or no render object to show. The
// target offset is clamped to the scroll range, so an item near an end may not reach the requested
// alignment. A zero duration jumps instead of animating.
Future<void> Scrollable::EnsureVisible(BuildContext& context, double alignment, Duration duration, CurveRef curve) {
  ScrollPosition* position = PositionOf(context);
  RenderListViewport* viewport = ViewportOf(context);
  RenderObject* target = context.findRenderObject();
  if (!position || !viewport || !target) return MakeFuture();
  double offset = std::clamp(viewport->getOffsetToReveal(*target, alignment), position->minScrollExtent(),
                             position->maxScrollExtent());
  if (duration.count() == 0) {
    position->jumpTo(offset);
    return MakeFuture();
  }
  return position->animateTo(offset, duration, std::move(curve));
}

}  // namespace toolkit
