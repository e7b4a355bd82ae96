/*
 * Drives a swiped row through its stages: following the finger, sliding out or back, asking for
 * consent, then shrinking. A drag sets the value of move_ directly, and the release runs it on to
 * 1 or back to 0. Reaching 1 leads to moved(), which awaits the confirm answer and, on a yes,
 * creates resize_. From then on the row is built as a shrinking background, and onDismissed is
 * called when that animation completes.
 */
#include "platform/toolkit/scrolling/dismissible.h"

#include <cmath>

#include "platform/toolkit/runtime/errors.h"

namespace toolkit {

// The base is initialized before args_, so args.key is read before args is moved from; the checks
// in the body must use args_.
Dismissible::Dismissible(Args args) : StatefulComponent(args.key), args_(std::move(args)) {
  if (!args_.key) throw ArgumentError::NotNull("key");
  if (!args_.child) throw ArgumentError::NotNull("child");
  CheckedDuration(args_.movementDuration, "movementDuration");
  CheckedDuration(args_.resizeDuration, "resizeDuration");
}

namespace {

class DismissibleState : public TickerProviderState<Dismissible> {
 public:
  void initState() override {
    move_ = AnimationController::Make({.duration = component().args().movementDuration, .vsync = this});
    moveStatus_ = MakeStatusListener([this](AnimationStatus s) {
      // Completion is ignored while the finger is down; for a child already at 1, dragEnd calls
      // moved() itself.
      if (s == AnimationStatus::kCompleted && !dragging_) moved().detach();
    });
    move_->addStatusListener(moveStatus_);
    moveListener_ = MakeListener([this] { setState(); });
    move_->addListener(moveListener_);
  }
  // Clearing the flag first lets a moved() still waiting for its answer return without touching
  // this state.
  void dispose() override {
    *alive_ = false;
    move_->dispose();
    if (resize_) resize_->dispose();
    TickerProviderState<Dismissible>::dispose();
  }

  ComponentRef build(BuildContext& context) override {
    const Dismissible::Args& args = component().args();
    if (resize_) {
      // Shrinking away from the size the row had: only the background is left.
      return SizeTransition::Make(
          {.axis = vertical() ? Axis::kHorizontal : Axis::kVertical,
           .sizeFactor = std::make_shared<ReverseAnimation>(resize_),
           .axisAlignment = 0,
           .child = Make<SizedBox>(sizeAtResize_.width, sizeAtResize_.height, args.background)});
    }
    // The controller holds only a fraction, so the side comes from the sign of extent_: -100
    // slides towards Offset(-1, 0) when horizontal.
    double sign = extent_ < 0 ? -1 : 1;
    auto offset = Animate<Offset>(move_, MakeTween(Offset(0, 0), vertical() ? Offset(0, sign) : Offset(sign, 0)));
    std::vector<ComponentRef> layers;
    if (args.background && move_->value() > 0) layers.push_back(Positioned::Fill(args.background));
    layers.push_back(Make<SlideTransition>(offset, args.child));
    (void)context;
    auto stack = Make<Stack>(Stack::Args{.children = std::move(layers)});
    if (vertical()) {
      return GestureDetector::Make(
          {.onVerticalDragStart = [this](const DragStartDetails&) { dragStart(); },
           .onVerticalDragUpdate = [this](const DragUpdateDetails& d) { dragUpdate(d.primaryDelta.value_or(0)); },
           .onVerticalDragEnd = [this](const DragEndDetails& d) { dragEnd(d.primaryVelocity.value_or(0)); },
           .child = std::move(stack)});
    }
    return GestureDetector::Make(
        {.onHorizontalDragStart = [this](const DragStartDetails&) { dragStart(); },
         .onHorizontalDragUpdate = [this](const DragUpdateDetails& d) { dragUpdate(d.primaryDelta.value_or(0)); },
         .onHorizontalDragEnd = [this](const DragEndDetails& d) { dragEnd(d.primaryVelocity.value_or(0)); },
         .child = std::move(stack)});
  }

 private:
  bool vertical() const {
    const DismissDirection d = component().args().direction;
    return d == DismissDirection::kVertical || d == DismissDirection::kUp || d == DismissDirection::kDown;
  }
  // The extent along the swipe's axis.
  double width() const {
    auto* box = dynamic_cast<RenderBox*>(context().findRenderObject());
    // The fallback of 1.0 keeps the divisions by width() from dividing by zero.
    if (!box || !box->hasSize()) return 1.0;
    const double extent = vertical() ? box->size().height : box->size().width;
    return extent > 0 ? extent : 1.0;
  }
  bool allowed(double extent) const {
    switch (component().args().direction) {
      case DismissDirection::kHorizontal:
      case DismissDirection::kVertical: return true;
      case DismissDirection::kStartToEnd:
      case DismissDirection::kDown: return extent >= 0;
      case DismissDirection::kEndToStart:
      case DismissDirection::kUp: return extent <= 0;
      case DismissDirection::kNone: return false;
    }
    return false;
  }
  DismissDirection direction() const {
    if (vertical()) return extent_ > 0 ? DismissDirection::kDown : DismissDirection::kUp;
    return extent_ > 0 ? DismissDirection::kStartToEnd : DismissDirection::kEndToStart;
  }
  void dragStart() {
    if (resize_) return;
    dragging_ = true;
    move_->stop();
    // Picks up a child caught in mid-slide where it now stands: value 0.25 in a row 400 wide, with
    // extent_ at -200, gives -100.
    extent_ = move_->value() * width() * (extent_ < 0 ? -1 : 1);
  }
  void dragUpdate(double delta) {
    if (!dragging_) return;
    double next = extent_ + delta;
    // A move to a forbidden side resets to rest instead of building up: with kStartToEnd, 10 then
    // -30 gives 0, and a further +5 gives 5.
    if (!allowed(next)) next = 0;
    extent_ = next;
    move_->setValue(std::abs(extent_) / width());
  }
  void dragEnd(double velocity) {
    if (!dragging_) return;
    dragging_ = false;
    // A fling must point to the side the child is already on. At -50 of 400, a velocity of 900 is
    // no fling, and 0.125 is below the default threshold of 0.4, so the child goes back.
    bool flung = std::abs(velocity) > 700 && allowed(velocity) && (extent_ == 0 || (velocity > 0) == (extent_ > 0));
    // A fling from rest has no side yet; one unit gives build() and direction() the sign they
    // need.
    if (flung && extent_ == 0) extent_ = velocity > 0 ? 1 : -1;
    if (flung || move_->value() > component().args().dismissThreshold) {
      if (move_->value() == 1.0) {
        moved().detach();
      } else {
        move_->forward().detach();
      }
    } else {
      move_->reverse().detach();
    }
  }
  // The child is out: ask, then shrink or come back.
  Future<void> moved() {
    // The local copy outlives this state, which may be disposed during the await; no member may be
    // read after it until the flag is checked.
    auto alive = alive_;
    DismissDirection dir = direction();
    bool agreed = true;
    if (component().args().confirmDismiss) agreed = co_await component().args().confirmDismiss(dir);
    if (!*alive) co_return;
    if (!agreed) {
      move_->reverse().detach();
      co_return;
    }
    // Measured before setState(), since the next build drops the child and gives the background
    // this fixed size to shrink from.
    if (auto* box = dynamic_cast<RenderBox*>(context().findRenderObject()); box && box->hasSize()) {
      sizeAtResize_ = box->size();
    }
    resize_ = AnimationController::Make({.duration = component().args().resizeDuration, .vsync = this});
    resizeStatus_ = MakeStatusListener([this, dir](AnimationStatus s) {
      if (s == AnimationStatus::kCompleted && component().args().onDismissed) component().args().onDismissed(dir);
    });
    resize_->addStatusListener(resizeStatus_);
    setState();
    co_await resize_->forward();
  }

  // resize_ stays null until a dismissal is agreed; once set, it switches build() to shrinking and
  // blocks new drags.
  std::shared_ptr<AnimationController> move_, resize_;
  StatusListenerRef moveStatus_, resizeStatus_;
  ListenerRef moveListener_;
  double extent_ = 0;
  bool dragging_ = false;
  Size sizeAtResize_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<State> Dismissible::createState() const { return std::make_unique<DismissibleState>(); }

}  // namespace toolkit
