// platform/toolkit/scrolling/tabs.h
//
// Tabs:
// - TabController: the number of tabs, the selected index (and the previous
//   one), an animation of the fractional index that moves when a tab is
//   chosen or the tab view is dragged, and animateTo() a tab;
// - TabBar: a row of tabs that scrolls when it is wider than its room, with a
//   rounded pill behind the selected tab that slides along as the controller's
//   animation moves (its key is the value key "tab indicator"); a tap on a
//   tab animates to it;
// - TabBarView: one page per tab, kept in step with the controller both ways;
// - NestedScrollView: a header pinned above a scrolling body.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/animation/tween.h"
#include "platform/toolkit/scrolling/lists.h"

namespace toolkit {

class TabController : public ChangeNotifier {
 public:
  explicit TabController(int length, int initialIndex = 0, Duration animationDuration = Milliseconds(300));
  ~TabController() override;
  int length() const { return length_; }
  int index() const { return index_; }
  int previousIndex() const { return previousIndex_; }
  // The fractional index (between two tabs while moving).
  AnimationRef<double> animation() const { return animation_; }
  bool indexIsChanging() const { return changing_; }
  // Selects tab `index` at once.
  void setIndex(int index);
  // Selects tab `index`, moving the animation there over the duration.
  Future<void> animateTo(int index, std::optional<Duration> duration = std::nullopt, CurveRef curve = nullptr);
  // Used by the tab view while it is dragged: the fractional position.
  void setOffsetFromView(double fractionalIndex);
  void dispose();

 private:
  void checkIndex(int index) const;
  int length_;
  int index_, previousIndex_;
  Duration duration_;
  bool changing_ = false;
  std::shared_ptr<AnimationController> animation_;
};

class TabBar : public StatefulComponent {
 public:
  struct Args {
    std::shared_ptr<TabController> controller{};
    std::vector<ComponentRef> tabs{};
    Color indicatorColor = Color(0xFFE8F0FE);
    double indicatorRadius = 16;
    EdgeInsets tabPadding = EdgeInsets::Symmetric(16, 8);
    std::function<void(int)> onTap{};
    KeyRef key{};
  };
  explicit TabBar(Args args) : StatefulComponent(args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const TabBar>(std::move(args)); }
  std::unique_ptr<State> createState() const override;
  const Args& args() const { return args_; }

 private:
  Args args_;
};

class TabBarView : public StatefulComponent {
 public:
  TabBarView(std::shared_ptr<TabController> controller, std::vector<ComponentRef> children, KeyRef key = nullptr)
      : StatefulComponent(std::move(key)), controller_(std::move(controller)), children_(std::move(children)) {}
  std::unique_ptr<State> createState() const override;
  const std::shared_ptr<TabController>& controller() const { return controller_; }
  const std::vector<ComponentRef>& children() const { return children_; }

 private:
  std::shared_ptr<TabController> controller_;
  std::vector<ComponentRef> children_;
};

class NestedScrollView : public StatelessComponent {
 public:
  NestedScrollView(ComponentRef header, double headerExtent, ComponentRef body, KeyRef key = nullptr)
      : StatelessComponent(std::move(key)),
        header_(std::move(header)),
        headerExtent_(headerExtent),
        body_(std::move(body)) {}
  ComponentRef build(BuildContext&) const override;

 private:
  ComponentRef header_;
  double headerExtent_;
  ComponentRef body_;
};

}  // namespace toolkit
