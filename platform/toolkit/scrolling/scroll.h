// platform/toolkit/scrolling/scroll.h
//
// The model of scrolling:
// - ScrollMetrics: pixels, the extents, the viewport dimension, the axis
//   direction;
// - ScrollPhysics: how user drags, boundaries and flings behave; physics chain
//   through a parent, and each kind falls back to its parent for what it does
//   not decide itself. ClampingScrollPhysics (stops at the ends),
//   BouncingScrollPhysics (overscrolls and springs back),
//   AlwaysScrollableScrollPhysics, NeverScrollableScrollPhysics,
//   PageScrollPhysics (settles on whole pages);
// - ScrollBehavior and ScrollConfiguration, which replaces the behaviour (and
//   so the default physics) for a subtree;
// - ScrollPosition: the offset of one scrollable: drags, ballistic flings,
//   jumps and animations, with an is-scrolling notifier and the scroll
//   notifications it sends up the tree from its scrollable;
// - ScrollController: an initial offset and the positions attached to it;
// - notifications: Notification, NotificationListener<T> (returning true
//   stops the notification there), and ScrollStart / ScrollUpdate (with the
//   drag's details when a drag moved it) / Overscroll / ScrollEnd.
//
// A non-finite fling velocity counts as 0.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/animation/simulation.h"
#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/gestures/recognizers.h"
#include "platform/toolkit/rendering/layouts.h"
#include "platform/toolkit/widgets/framework.h"

namespace toolkit {

enum class AxisDirection { kDown, kUp, kRight, kLeft };
inline Axis AxisOf(AxisDirection d) {
  return d == AxisDirection::kDown || d == AxisDirection::kUp ? Axis::kVertical : Axis::kHorizontal;
}

struct ScrollMetrics {
  double pixels = 0;
  double minScrollExtent = 0;
  double maxScrollExtent = 0;
  double viewportDimension = 0;
  AxisDirection axisDirection = AxisDirection::kDown;
  Axis axis() const { return AxisOf(axisDirection); }
  bool outOfRange() const { return pixels < minScrollExtent || pixels > maxScrollExtent; }
  bool atEdge() const { return pixels == minScrollExtent || pixels == maxScrollExtent; }
  double extentBefore() const { return std::max(pixels - minScrollExtent, 0.0); }
  double extentAfter() const { return std::max(maxScrollExtent - pixels, 0.0); }
};

// ---------------------------------------------------------------- physics

class ScrollPhysics;
using ScrollPhysicsRef = std::shared_ptr<const ScrollPhysics>;

class ScrollPhysics {
 public:
  explicit ScrollPhysics(ScrollPhysicsRef parent = nullptr) : parent_(std::move(parent)) {}
  virtual ~ScrollPhysics() = default;
  const ScrollPhysicsRef& parent() const { return parent_; }
  // A copy of this physics whose chain ends in `ancestor`.
  ScrollPhysicsRef applyTo(ScrollPhysicsRef ancestor) const;

  // The part of a user's drag of `offset` pixels that moves the position.
  virtual double applyPhysicsToUserOffset(const ScrollMetrics& metrics, double offset) const;
  virtual bool shouldAcceptUserOffset(const ScrollMetrics& metrics) const;
  // How much of moving to `value` is refused (the overscroll; 0: all of it is fine).
  virtual double applyBoundaryConditions(const ScrollMetrics& metrics, double value) const;
  // The motion after a fling of `velocity` pixels per second, or none.
  virtual std::shared_ptr<Simulation> createBallisticSimulation(const ScrollMetrics& metrics, double velocity) const;
  virtual Tolerance tolerance() const;
  virtual double minFlingVelocity() const;
  virtual SpringDescription spring() const;

 protected:
  virtual ScrollPhysicsRef copyWithParent(ScrollPhysicsRef parent) const = 0;

 private:
  ScrollPhysicsRef parent_;
};

// Implements copyWithParent() for a physics class with a (parent) constructor.
template <class Self>
class ScrollPhysicsOf : public ScrollPhysics {
 public:
  using ScrollPhysics::ScrollPhysics;
  static ScrollPhysicsRef Make(ScrollPhysicsRef parent = nullptr) { return std::make_shared<const Self>(parent); }

 protected:
  ScrollPhysicsRef copyWithParent(ScrollPhysicsRef parent) const override {
    return std::make_shared<const Self>(std::move(parent));
  }
};

class ClampingScrollPhysics : public ScrollPhysicsOf<ClampingScrollPhysics> {
 public:
  using ScrollPhysicsOf::ScrollPhysicsOf;
  double applyBoundaryConditions(const ScrollMetrics& metrics, double value) const override;
  std::shared_ptr<Simulation> createBallisticSimulation(const ScrollMetrics& metrics, double velocity) const override;
};

class BouncingScrollPhysics : public ScrollPhysicsOf<BouncingScrollPhysics> {
 public:
  using ScrollPhysicsOf::ScrollPhysicsOf;
  // Drags past an end move less the further past they are.
  double applyPhysicsToUserOffset(const ScrollMetrics& metrics, double offset) const override;
  double applyBoundaryConditions(const ScrollMetrics&, double) const override { return 0; }
  std::shared_ptr<Simulation> createBallisticSimulation(const ScrollMetrics& metrics, double velocity) const override;
};

class AlwaysScrollableScrollPhysics : public ScrollPhysicsOf<AlwaysScrollableScrollPhysics> {
 public:
  using ScrollPhysicsOf::ScrollPhysicsOf;
  bool shouldAcceptUserOffset(const ScrollMetrics&) const override { return true; }
};

class NeverScrollableScrollPhysics : public ScrollPhysicsOf<NeverScrollableScrollPhysics> {
 public:
  using ScrollPhysicsOf::ScrollPhysicsOf;
  bool shouldAcceptUserOffset(const ScrollMetrics&) const override { return false; }
  std::shared_ptr<Simulation> createBallisticSimulation(const ScrollMetrics&, double) const override {
    return nullptr;
  }
};

// Settles on a multiple of the viewport (a page); a fling goes one page on.
class PageScrollPhysics : public ScrollPhysicsOf<PageScrollPhysics> {
 public:
  using ScrollPhysicsOf::ScrollPhysicsOf;
  std::shared_ptr<Simulation> createBallisticSimulation(const ScrollMetrics& metrics, double velocity) const override;
};

// ---------------------------------------------------------------- behaviour and configuration

class ScrollBehavior {
 public:
  virtual ~ScrollBehavior() = default;
  // Clamping unless a behaviour says otherwise.
  virtual ScrollPhysicsRef getScrollPhysics(BuildContext& context) const;
};

class ScrollConfiguration : public InheritedComponent {
 public:
  ScrollConfiguration(std::shared_ptr<const ScrollBehavior> behavior, ComponentRef child, KeyRef key = nullptr)
      : InheritedComponent(std::move(child), std::move(key)), behavior_(std::move(behavior)) {}
  // The nearest behaviour above, or the default one.
  static std::shared_ptr<const ScrollBehavior> Of(BuildContext& context);
  bool updateShouldNotify(const InheritedComponent& old) const override {
    return static_cast<const ScrollConfiguration&>(old).behavior_ != behavior_;
  }

 private:
  std::shared_ptr<const ScrollBehavior> behavior_;
};

// ---------------------------------------------------------------- notifications

class Notification {
 public:
  virtual ~Notification() = default;
  // Bubbles from `target` up to its ancestors, until a listener stops it.
  void dispatch(BuildContext* target);
};

class NotificationListenerBase : public ProxyComponent {
 public:
  using ProxyComponent::ProxyComponent;
  std::shared_ptr<Element> createElement() const override;
  // True: the notification goes no further.
  virtual bool handle(Notification& notification) const = 0;
};

template <class T>
class NotificationListener : public NotificationListenerBase {
 public:
  using Callback = std::function<bool(T& notification)>;
  NotificationListener(Callback onNotification, ComponentRef child, KeyRef key = nullptr)
      : NotificationListenerBase(std::move(child), std::move(key)), onNotification_(std::move(onNotification)) {}
  bool handle(Notification& notification) const override {
    T* typed = dynamic_cast<T*>(&notification);
    return typed && onNotification_ && onNotification_(*typed);
  }

 private:
  Callback onNotification_;
};

class ScrollNotification : public Notification {
 public:
  ScrollNotification(ScrollMetrics metrics, BuildContext* context) : metrics(metrics), context(context) {}
  ScrollMetrics metrics;
  BuildContext* context;  // the scrollable that sent it
};

class ScrollStartNotification : public ScrollNotification {
 public:
  ScrollStartNotification(ScrollMetrics m, BuildContext* c, std::optional<DragStartDetails> d)
      : ScrollNotification(m, c), dragDetails(d) {}
  std::optional<DragStartDetails> dragDetails;
};

class ScrollUpdateNotification : public ScrollNotification {
 public:
  ScrollUpdateNotification(ScrollMetrics m, BuildContext* c, double delta, std::optional<DragUpdateDetails> d)
      : ScrollNotification(m, c), scrollDelta(delta), dragDetails(d) {}
  double scrollDelta;
  std::optional<DragUpdateDetails> dragDetails;
};

class OverscrollNotification : public ScrollNotification {
 public:
  OverscrollNotification(ScrollMetrics m, BuildContext* c, double overscroll, double velocity,
                         std::optional<DragUpdateDetails> d)
      : ScrollNotification(m, c), overscroll(overscroll), velocity(velocity), dragDetails(d) {}
  double overscroll;
  double velocity;
  std::optional<DragUpdateDetails> dragDetails;
};

class ScrollEndNotification : public ScrollNotification {
 public:
  ScrollEndNotification(ScrollMetrics m, BuildContext* c, std::optional<DragEndDetails> d)
      : ScrollNotification(m, c), dragDetails(d) {}
  std::optional<DragEndDetails> dragDetails;
};

// ---------------------------------------------------------------- position and controller

class ScrollPosition : public ChangeNotifier {
 public:
  ScrollPosition(ScrollPhysicsRef physics, double initialPixels = 0, AxisDirection axisDirection = AxisDirection::kDown);
  ~ScrollPosition() override;

  double pixels() const { return pixels_; }
  double minScrollExtent() const { return min_; }
  double maxScrollExtent() const { return max_; }
  double viewportDimension() const { return viewport_; }
  AxisDirection axisDirection() const { return axisDirection_; }
  void setAxisDirection(AxisDirection d) { axisDirection_ = d; }
  bool haveDimensions() const { return haveDimensions_; }
  ScrollMetrics metrics() const { return {pixels_, min_, max_, viewport_, axisDirection_}; }
  const ScrollPhysicsRef& physics() const { return physics_; }
  void setPhysics(ScrollPhysicsRef physics) { physics_ = std::move(physics); }
  // True while a drag, fling or animation moves the position.
  const std::shared_ptr<ValueNotifier<bool>>& isScrollingNotifier() const { return isScrolling_; }
  // Where notifications start (the scrollable's context); none: not sent.
  void setNotificationContext(BuildContext* context) { context_ = context; }

  // From the viewport's layout.
  virtual void applyViewportDimension(double dimension);
  void applyContentDimensions(double minScrollExtent, double maxScrollExtent);

  // Moves to `value` within the physics' boundary conditions; returns the
  // overscroll (the part refused). Sends update and overscroll notifications.
  double setPixels(double value);
  // Puts the position at `value` without notifications (layout corrections).
  void correctPixels(double value) { pixels_ = value; }
  // Goes to `value` at once (then springs back if that is out of range).
  void jumpTo(double value);
  // Runs to `to` over `duration` along `curve`; stops early at an end the
  // physics refuse to pass. The future completes when the run ends.
  Future<void> animateTo(double to, Duration duration, CurveRef curve = nullptr);

  // User drags: `delta` is the finger's move along the axis in screen pixels.
  void beginDrag(const DragStartDetails& details);
  void updateDrag(const DragUpdateDetails& details, double delta);
  // `velocity` along the axis (screen direction); a fling follows.
  void endDrag(const DragEndDetails& details, double velocity);
  // A fling with `velocity` in scroll direction (positive: pixels grow).
  void goBallistic(double velocity);
  void goIdle();
  // Stops whatever moves the position.
  void hold() { goIdle(); }
  bool isScrolling() const { return isScrolling_->value(); }

  // Called when an attached listener must learn of a settled page etc.
  std::function<void()> onScrollEnd;

 private:
  enum class Activity { kIdle, kDrag, kBallistic, kDriven };
  void beginActivity(Activity activity, std::optional<DragStartDetails> details = std::nullopt);
  void endActivity(std::optional<DragEndDetails> details = std::nullopt);
  void dispatch(Notification&& notification);
  void ensureController();
  void startController(std::shared_ptr<Simulation> simulation, bool stopOnOverscroll);

  ScrollPhysicsRef physics_;
  double pixels_;
  double min_ = 0, max_ = 0, viewport_ = 0;
  bool haveDimensions_ = false;
  AxisDirection axisDirection_;
  Activity activity_ = Activity::kIdle;
  std::optional<DragUpdateDetails> currentDrag_;
  std::shared_ptr<ValueNotifier<bool>> isScrolling_ = std::make_shared<ValueNotifier<bool>>(false);
  BuildContext* context_ = nullptr;
  std::shared_ptr<AnimationController> controller_;
  ListenerRef controllerListener_;
  bool stopOnOverscroll_ = false;
  int runId_ = 0;
};

class ScrollController : public ChangeNotifier {
 public:
  explicit ScrollController(double initialScrollOffset = 0) : initialScrollOffset_(initialScrollOffset) {}
  ~ScrollController() override;
  double initialScrollOffset() const { return initialScrollOffset_; }
  bool hasClients() const { return !positions_.empty(); }
  // The one attached position; a StateError with none or several.
  ScrollPosition& position() const;
  const std::vector<ScrollPosition*>& positions() const { return positions_; }
  double offset() const { return position().pixels(); }
  void jumpTo(double value);
  Future<void> animateTo(double to, Duration duration, CurveRef curve = nullptr);

  // Used by scrollables.
  virtual std::unique_ptr<ScrollPosition> createScrollPosition(ScrollPhysicsRef physics, AxisDirection direction);
  void attach(ScrollPosition& position);
  void detach(ScrollPosition& position);

 private:
  double initialScrollOffset_;
  std::vector<ScrollPosition*> positions_;
  ListenerRef forward_ = MakeListener([this] { notifyListeners(); });
};

}  // namespace toolkit
