/*
 * Keeps a selected tab index, a tab bar and a page view in step through one controller. A tap goes
 * bar to controller: the index changes at once, the animation slides the pill, and listeners hear
 * of the change, which makes the tab view animate its pages. A drag goes the other way: the page
 * position feeds the controller's animation, and the index follows when a page is reached. The
 * controller's changing flag decides which side leads, so the two directions do not drive each
 * other in a loop.
 */
#include "platform/toolkit/scrolling/tabs.h"

#include <algorithm>
#include <cmath>

#include "platform/toolkit/runtime/errors.h"

namespace toolkit {

// ---------------------------------------------------------------- controller

TabController::TabController(int length, int initialIndex, Duration animationDuration)
    : length_(length), index_(initialIndex), previousIndex_(initialIndex), duration_(animationDuration) {
  if (length < 0) throw RangeError("length must not be negative", "length");
  // With no tabs there is no index to check, and the animation's range below shrinks to 0..0; with
  // 3 tabs it is 0..2.
  if (length > 0) checkIndex(initialIndex);
  CheckedDuration(animationDuration);
  animation_ = AnimationController::Make({.value = double(initialIndex),
                                          .duration = animationDuration,
                                          .lowerBound = 0,
                                          .upperBound = double(std::max(0, length - 1))});
}

TabController::~TabController() {
  // dispose() may already have disposed the animation, so both places check first and it happens
  // once.
  if (!animation_->disposed()) animation_->dispose();
}

void TabController::dispose() {
  if (!animation_->disposed()) animation_->dispose();
  ChangeNotifier::dispose();
}

void TabController::checkIndex(int index) const {
  if (index < 0 || index >= length_) throw IndexError(index, length_, "index");
}

void TabController::setIndex(int index) {
  checkIndex(index);
  if (index == index_) return;
  previousIndex_ = index_;
  index_ = index;
  animation_->setValue(index);
  notifyListeners();
}

// The index changes before the animation has moved, so index() gives the target while animation()
// is still on its way. Asking for the current tab at rest returns a finished future without
// notifying; during a change it starts a new run. Listeners are told twice, at the start and at
// the end.
Future<void> TabController::animateTo(int index, std::optional<Duration> duration, CurveRef curve) {
  checkIndex(index);
  if (index == index_ && !changing_) return MakeFuture();
  previousIndex_ = index_;
  index_ = index;
  // Must be set before notifying: the tab view's listener ignores changes that come while this
  // flag is false.
  changing_ = true;
  notifyListeners();
  Future<void> run = animation_->animateTo(index, duration.value_or(duration_), curve ? curve : Curves::Ease());
  auto animation = animation_;
  return run.then([this, animation] {
    // The callback holds the animation itself, so this test works even when the controller is
    // gone: its destructor disposes the animation, and the return comes before any member is
    // touched.
    if (animation->disposed()) return;
    changing_ = false;
    notifyListeners();
  });
}

void TabController::setOffsetFromView(double fractionalIndex) {
  if (changing_) return;  // the controller moves the view, not the other way round
  animation_->setValue(fractionalIndex);
  // Dragged to 1.4, the animation shows 1.4 while the index stays; at 2.0 the index becomes 2 and
  // listeners are told. The clamp keeps an overscrolled position from selecting a tab out of
  // range: with 3 tabs, 3.2 rounds to 3, is clamped to 2, and being 1.2 away changes nothing.
  int nearest = std::clamp(int(std::round(fractionalIndex)), 0, std::max(0, length_ - 1));
  if (std::abs(fractionalIndex - nearest) < 1e-6 && nearest != index_) {
    previousIndex_ = index_;
    index_ = nearest;
    notifyListeners();
  }
}

// ---------------------------------------------------------------- tab bar

namespace {

// Rebuilds on each change of the controller's animation. The pill is placed from the tab boxes of
// the last layout, found through one global key per tab, so it can appear only after the tabs have
// been laid out once.
class TabBarState : public StateOf<TabBar> {
 public:
  void initState() override {
    listener_ = MakeListener([this] { setState(); });
    component().args().controller->animation()->addListener(listener_);
    keys_.clear();
    for (size_t i = 0; i < component().args().tabs.size(); ++i) keys_.push_back(std::make_shared<const GlobalKey>());
  }
  void dispose() override { component().args().controller->animation()->removeListener(listener_); }
  ComponentRef build(BuildContext&) override {
    const TabBar::Args& args = component().args();
    std::vector<ComponentRef> tabs;
    for (size_t i = 0; i < args.tabs.size(); ++i) {
      auto controller = args.controller;
      auto onTap = args.onTap;
      int index = int(i);
      tabs.push_back(GestureDetector::Make({.onTap =
                                                [controller, onTap, index] {
                                                  // By the time onTap runs, the controller's index is
                                                  // already the tapped one.
                                                  controller->animateTo(index).detach();
                                                  if (onTap) onTap(index);
                                                },
                                            .behavior = HitTestBehavior::kOpaque,
                                            .child = Make<Padding>(args.tabPadding, args.tabs[i]),
                                            .key = i < keys_.size() ? keys_[i] : nullptr}));
    }
    // The pill: between the boxes of the two tabs the animation lies between.
    std::vector<ComponentRef> layers;
    if (auto pill = pillRect()) {
      layers.push_back(Positioned::Make(
          {.left = pill->left,
           .top = pill->top,
           .width = pill->width(),
           .height = pill->height(),
           .child = Make<DecoratedBox>(BoxDecoration{.color = args.indicatorColor,
                                                     .borderRadius = BorderRadius::Circular(args.indicatorRadius)},
                                          nullptr, DecorationPosition::kBackground, MakeValueKey("tab indicator"))}));
    }
    // Comes after the pill so that the tabs paint over it. As the child that is not positioned,
    // the row also gives the stack its size.
    layers.push_back(Row::Make({.mainAxisSize = MainAxisSize::kMin, .children = std::move(tabs)}));
    ComponentRef row = Make<Stack>(Stack::Args{.children = std::move(layers)});
    return ListView::Children({row}, ListView::Args{.scrollDirection = Axis::kHorizontal});
  }

 private:
  std::optional<Rect> rectOf(int index) const {
    if (index < 0 || index >= int(keys_.size())) return std::nullopt;
    auto* box = dynamic_cast<RenderBox*>(keys_[index]->currentRenderObject());
    // During the first build the keys have no laid-out box yet, which the caller takes as not
    // ready.
    if (!box || !box->hasSize()) return std::nullopt;
    return Rect::FromOffsetSize(box->offsetInParent(), box->size());
  }
  // Blends the boxes of the two neighbouring tabs, so both place and width change smoothly. At
  // 1.25 it is a quarter of the way from tab 1 to tab 2; on the last tab both ends are the same
  // box.
  std::optional<Rect> pillRect() {
    double value = component().args().controller->animation()->value();
    int low = int(std::floor(value));
    auto a = rectOf(low), b = rectOf(std::min(low + 1, int(keys_.size()) - 1));
    if (!a) {
      // Not laid out yet: ask for another frame once it is.
      if (!scheduled_) {
        scheduled_ = true;
        if (Binding* binding = Binding::instanceOrNull()) {
          binding->frameClock().addPostFrameCallback([this, alive = alive_](Duration) {
            if (*alive) setState([this] { scheduled_ = false; });
          });
          binding->frameClock().scheduleFrame();
        }
      }
      return std::nullopt;
    }
    if (!b) return a;
    return Tween<Rect>(*a, *b).transform(value - low);
  }
  ListenerRef listener_;
  std::vector<std::shared_ptr<const GlobalKey>> keys_;
  bool scheduled_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<State> TabBar::createState() const { return std::make_unique<TabBarState>(); }

// ---------------------------------------------------------------- tab view

namespace {

// Joins a page controller to the tab controller with a listener on each. During animateTo() the
// pages follow, and the positions they report are ignored by setOffsetFromView(); during a drag
// the tab controller follows, and its notifications are ignored because no change is under way.
class TabBarViewState : public StateOf<TabBarView> {
 public:
  void initState() override {
    const auto& controller = component().controller();
    pages_ = std::make_shared<PageController>(controller->index());
    controllerListener_ = MakeListener([this] { controllerChanged(); });
    controller->addListener(controllerListener_);
    pageListener_ = MakeListener([this] { pageMoved(); });
    pages_->addListener(pageListener_);
  }
  void dispose() override {
    component().controller()->removeListener(controllerListener_);
    pages_->removeListener(pageListener_);
  }
  ComponentRef build(BuildContext&) override {
    auto children = component().children();
    // The builder owns a copy of the list that also gives the item count, so its indices stay in
    // range.
    return PageView::Make({.controller = pages_,
                           .itemCount = int(children.size()),
                           .itemBuilder = [children](BuildContext&, int i) { return children[i]; }});
  }

 private:
  void controllerChanged() {
    const auto& controller = component().controller();
    if (!pages_->hasClients() || !controller->indexIsChanging()) return;
    // Already on the target page, so there is nothing to animate.
    if (std::abs(pages_->page() - controller->index()) < 1e-6) return;
    pages_->animateToPage(controller->index(), Milliseconds(300), Curves::Ease()).detach();
  }
  void pageMoved() {
    // Until the view is attached and has an extent, its page would say nothing about the selected
    // tab.
    if (!pages_->hasClients() || pages_->position().viewportDimension() <= 0) return;
    component().controller()->setOffsetFromView(pages_->page());
  }
  std::shared_ptr<PageController> pages_;
  ListenerRef controllerListener_, pageListener_;
};

}  // namespace

std::unique_ptr<State> TabBarView::createState() const { return std::make_unique<TabBarViewState>(); }

// The header gets a fixed height and the body the rest, so the column needs a bounded height.
// Stretching makes both as wide as the column.
ComponentRef NestedScrollView::build(BuildContext&) const {
  return Column::Make({.crossAxisAlignment = CrossAxisAlignment::kStretch,
                       .children = {Make<SizedBox>(std::nullopt, headerExtent_, header_), Make<Expanded>(body_)}});
}

}  // namespace toolkit
