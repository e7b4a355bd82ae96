// platform/toolkit/navigation/navigator.h
//
// Screens stacked on top of each other:
// - Overlay and OverlayEntry: a stack of independently built entries; entries
//   below an opaque one are not shown (those that maintain their state stay
//   in the tree, offstage and with their tickers muted);
// - Navigator: a stack of routes over an overlay. push() returns a future
//   that completes when the route leaves the stack, by a pop (with its result)
//   or a removal (without one); pop() takes the top route off with a result.
//   Navigator::Of() finds the nearest navigator (or the root one); the root
//   navigator answers the app's back action;
// - Route, ModalRoute (an animation, a barrier, a page), PageRoute (a page
//   with its transition: a fade with a small upward slide unless given) and
//   DialogRoute (a barrier of a colour, dismissed by a tap when allowed, and
//   the inherited values of the pushing context that can be captured, such
//   as the theme, carried into the dialog);
// - CapturedInherited: inherited components that a dialog carries over.
//
// Route results are std::any; an empty any means "no result".
//
// Example:
//   Future<std::any> result = Navigator::Of(context).push(
//       PageRoute::Make([](BuildContext&) { return Make<DetailsPage>(); }));
//   Navigator::Of(context).pop(std::any(42));   // result completes with 42
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/animation/ticker.h"
#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"

namespace toolkit {

class OverlayState;
class NavigatorState;

// ---------------------------------------------------------------- overlay

class OverlayEntry : public std::enable_shared_from_this<OverlayEntry> {
 public:
  using BuildFunction = std::function<ComponentRef(BuildContext&)>;
  explicit OverlayEntry(BuildFunction builder, bool opaque = false, bool maintainState = false)
      : builder_(std::move(builder)), opaque_(opaque), maintainState_(maintainState) {}
  static std::shared_ptr<OverlayEntry> Make(BuildFunction builder, bool opaque = false, bool maintainState = false) {
    return std::make_shared<OverlayEntry>(std::move(builder), opaque, maintainState);
  }
  bool opaque() const { return opaque_; }
  void setOpaque(bool opaque);
  bool maintainState() const { return maintainState_; }
  // Rebuilds the entry at the next frame.
  void markNeedsBuild();
  // Takes the entry out of its overlay.
  void remove();
  bool mounted() const { return overlay_ != nullptr; }

 private:
  friend class OverlayState;
  friend class OverlayEntryState;
  BuildFunction builder_;
  bool opaque_, maintainState_;
  OverlayState* overlay_ = nullptr;
  std::function<void()> rebuild_;
  std::shared_ptr<const GlobalKey> key_ = std::make_shared<const GlobalKey>("overlay entry");
};
using OverlayEntryRef = std::shared_ptr<OverlayEntry>;

class Overlay : public StatefulComponent {
 public:
  explicit Overlay(std::vector<OverlayEntryRef> initialEntries = {}, KeyRef key = nullptr)
      : StatefulComponent(std::move(key)), initialEntries_(std::move(initialEntries)) {}
  std::unique_ptr<State> createState() const override;
  const std::vector<OverlayEntryRef>& initialEntries() const { return initialEntries_; }
  // The nearest overlay's state; a StateError without one.
  static OverlayState& Of(BuildContext& context);

 private:
  std::vector<OverlayEntryRef> initialEntries_;
};

class OverlayState : public StateOf<Overlay> {
 public:
  ~OverlayState() override;
  // Puts `entry` on top, or just above `above` / below `below` when given.
  void insert(OverlayEntryRef entry, const OverlayEntry* below = nullptr, const OverlayEntry* above = nullptr);
  void insertAll(std::vector<OverlayEntryRef> entries, const OverlayEntry* above = nullptr);
  void remove(OverlayEntry& entry);
  const std::vector<OverlayEntryRef>& entries() const { return entries_; }

  void initState() override;
  ComponentRef build(BuildContext& context) override;

 private:
  std::vector<OverlayEntryRef> entries_;
};

// ---------------------------------------------------------------- captured inherited values

// An inherited component that can put a copy of itself around another child,
// so that content shown elsewhere (a dialog) sees the same value.
class CapturableInherited : public InheritedComponent {
 public:
  using InheritedComponent::InheritedComponent;
  virtual ComponentRef wrapAgain(ComponentRef child) const = 0;
};

// The capturable inherited components above `context`, to wrap other content in.
class CapturedInherited {
 public:
  static CapturedInherited Capture(BuildContext& context);
  ComponentRef wrap(ComponentRef child) const;
  size_t size() const { return captured_.size(); }

 private:
  std::vector<ComponentRef> captured_;  // nearest first
};

// ---------------------------------------------------------------- routes

class Route : public std::enable_shared_from_this<Route> {
 public:
  virtual ~Route() = default;
  // Completes when the route leaves its navigator: with the pop's result, or
  // empty when it is removed or popped without one.
  Future<std::any> popped() const { return popped_.future(); }
  NavigatorState* navigator() const { return navigator_; }
  bool isActive() const { return navigator_ != nullptr && !popping_; }
  bool isCurrent() const;
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::vector<OverlayEntryRef>& overlayEntries() const { return overlayEntries_; }
  // Whether a pop of this route started by a user gesture (a back swipe).
  virtual bool popGestureInProgress() const { return false; }

 protected:
  friend class NavigatorState;
  virtual std::vector<OverlayEntryRef> createOverlayEntries() = 0;
  // Called when the route comes on the stack (its entries are in the overlay).
  virtual void didPush() {}
  // Called at pop: starts the route's exit; the route calls finishPop() when
  // its entries may go.
  virtual void didPop() { finishPop(); }
  // The route below the top changed (a route above was pushed or popped).
  virtual void didChangeNext(Route* /*next*/) {}
  virtual void dispose() {}
  void finishPop();

 private:
  void complete(std::any result);
  NavigatorState* navigator_ = nullptr;
  std::vector<OverlayEntryRef> overlayEntries_;
  Completer<std::any> popped_;
  bool popping_ = false;
  std::string name_;
};
using RouteRef = std::shared_ptr<Route>;

// The route that a piece of content belongs to.
class RouteScope : public InheritedComponent {
 public:
  RouteScope(Route* route, ComponentRef child, KeyRef key = nullptr)
      : InheritedComponent(std::move(child), std::move(key)), route_(route) {}
  Route* route() const { return route_; }
  bool updateShouldNotify(const InheritedComponent& old) const override {
    return static_cast<const RouteScope&>(old).route_ != route_;
  }
  static Route* Of(BuildContext& context);

 private:
  Route* route_;
};

// ModalRoute: an animated route with an optional barrier under its page.
class ModalRoute : public Route {
 public:
  using PageBuilder = std::function<ComponentRef(BuildContext&)>;
  using TransitionsBuilder = std::function<ComponentRef(BuildContext&, AnimationRef<double> animation,
                                                        AnimationRef<double> secondaryAnimation, ComponentRef child)>;
  struct Args {
    PageBuilder builder{};
    TransitionsBuilder transitionsBuilder{};
    Duration transitionDuration = Milliseconds(300);
    std::optional<Duration> reverseTransitionDuration{};
    bool opaque = true;
    bool maintainState = true;
    std::optional<Color> barrierColor{};
    bool barrierDismissible = false;
    std::string name{};
  };
  explicit ModalRoute(Args args);
  ~ModalRoute() override;

  // The route's entrance (0 → 1) and the entrance of the route above it.
  AnimationRef<double> animation() const { return controller_; }
  AnimationRef<double> secondaryAnimation() const { return secondary_; }
  const std::shared_ptr<AnimationController>& controller() const { return controller_; }
  const Args& args() const { return args_; }
  // A fade with a slide from a quarter of the height below.
  static ComponentRef DefaultTransitions(BuildContext&, AnimationRef<double> animation, AnimationRef<double>,
                                         ComponentRef child);

 protected:
  std::vector<OverlayEntryRef> createOverlayEntries() override;
  void didPush() override;
  void didPop() override;
  void didChangeNext(Route* next) override;
  void dispose() override;
  virtual ComponentRef buildPage(BuildContext& context);

 private:
  Args args_;
  std::shared_ptr<AnimationController> controller_;
  std::shared_ptr<ProxyAnimation> secondary_ = std::make_shared<ProxyAnimation>();
  StatusListenerRef statusListener_;
};

class PageRoute : public ModalRoute {
 public:
  using ModalRoute::ModalRoute;
  static std::shared_ptr<PageRoute> Make(PageBuilder builder, TransitionsBuilder transitions = {},
                                         Duration duration = Milliseconds(300));
};

class DialogRoute : public ModalRoute {
 public:
  // `context` is where the dialog is pushed from: its capturable inherited
  // values are carried into the dialog.
  DialogRoute(BuildContext& context, PageBuilder builder, Color barrierColor = Color(0x8A000000),
              bool barrierDismissible = true, Duration duration = Milliseconds(150));
  static std::shared_ptr<DialogRoute> Make(BuildContext& context, PageBuilder builder,
                                           Color barrierColor = Color(0x8A000000), bool barrierDismissible = true) {
    return std::make_shared<DialogRoute>(context, std::move(builder), barrierColor, barrierDismissible);
  }

 protected:
  ComponentRef buildPage(BuildContext& context) override;

 private:
  CapturedInherited captured_;
};

// Pushes a dialog from `context` on the nearest navigator (or the root one).
Future<std::any> ShowDialog(BuildContext& context, ModalRoute::PageBuilder builder, bool barrierDismissible = true,
                            Color barrierColor = Color(0x8A000000), bool useRootNavigator = true);

// A full-size layer of a colour that pops its route when tapped, if dismissible.
class ModalBarrier : public StatelessComponent {
 public:
  ModalBarrier(std::optional<Color> color, bool dismissible, KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), color_(color), dismissible_(dismissible) {}
  ComponentRef build(BuildContext& context) const override;

 private:
  std::optional<Color> color_;
  bool dismissible_;
};

// ---------------------------------------------------------------- navigator

class NavigatorObserver {
 public:
  virtual ~NavigatorObserver() = default;
  virtual void didPush(Route& /*route*/, Route* /*previous*/) {}
  virtual void didPop(Route& /*route*/, Route* /*previous*/) {}
  virtual void didRemove(Route& /*route*/, Route* /*previous*/) {}
};

class Navigator : public StatefulComponent {
 public:
  struct Args {
    // The first route (required).
    std::function<RouteRef()> initialRoute{};
    std::vector<NavigatorObserver*> observers{};
    KeyRef key{};
  };
  explicit Navigator(Args args) : StatefulComponent(args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const Navigator>(std::move(args)); }
  std::unique_ptr<State> createState() const override;
  const Args& args() const { return args_; }
  // The nearest navigator above `context` (the furthest when `rootNavigator`);
  // a StateError without one.
  static NavigatorState& Of(BuildContext& context, bool rootNavigator = false);
  static NavigatorState* MaybeOf(BuildContext& context, bool rootNavigator = false);

 private:
  Args args_;
};

class NavigatorState : public TickerProviderState<Navigator> {
 public:
  Future<std::any> push(RouteRef route);
  // Pops the top route with `result`; false (and nothing happens) when it is
  // the only route.
  bool pop(std::any result = {});
  bool canPop() const;
  // Takes `route` out wherever it is; its push future completes without a result.
  void removeRoute(Route& route);
  const std::vector<RouteRef>& routes() const { return routes_; }
  Route* top() const { return routes_.empty() ? nullptr : routes_.back().get(); }
  OverlayState* overlay() const;
  bool isRoot() const { return root_; }

  void initState() override;
  void dispose() override;
  ComponentRef build(BuildContext& context) override;

 private:
  friend class Route;
  void finalizeRoute(Route& route);
  std::vector<RouteRef> routes_;
  std::vector<RouteRef> leaving_;
  std::shared_ptr<const GlobalKey> overlayKey_ = std::make_shared<const GlobalKey>("navigator overlay");
  bool root_ = false;
};

}  // namespace toolkit
