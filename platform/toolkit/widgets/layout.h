// platform/toolkit/widgets/layout.h
//
// Components that size, scale or hold their child, and the layout builder:
// - FittedBox: scales and places the child in its box by a BoxFit and an
//   alignment, optionally clipping what overflows;
// - OverflowBox: gives the child other constraints than its own and aligns
//   it, so the child may be larger than the box;
// - AspectRatio: the largest box of a width / height ratio that fits;
// - Spacer: empty, flexible space in a row or column;
// - Visibility: while not visible, the child is kept with its state (with
//   `maintainState`, the default) but takes no space, paints nothing and is
//   not hit; without `maintainState` the replacement is shown instead;
// - LayoutBuilder: builds its child from the constraints it is laid out
//   with, again whenever they change (or what the builder depends on does).
//
// Example:
//   toolkit::Make<toolkit::LayoutBuilder>([](toolkit::BuildContext&, const toolkit::BoxConstraints& c) {
//     return c.maxWidth > 600 ? wide() : narrow();
//   });
#pragma once

#include <functional>
#include <memory>

#include "platform/toolkit/rendering/layout_boxes.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/framework.h"

namespace toolkit {

class FittedBox : public SingleChildRenderObjectComponent {
 public:
  explicit FittedBox(ComponentRef child, BoxFit fit = BoxFit::kContain, Alignment alignment = Alignment::Center(),
                     Clip clipBehavior = Clip::kNone, KeyRef key = nullptr)
      : SingleChildRenderObjectComponent(std::move(child), std::move(key)),
        fit_(fit),
        alignment_(alignment),
        clip_(clipBehavior) {}
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;

 private:
  BoxFit fit_;
  Alignment alignment_;
  Clip clip_;
};

class OverflowBox : public SingleChildRenderObjectComponent {
 public:
  OverflowBox(OverflowConstraints limits, ComponentRef child, Alignment alignment = Alignment::Center(),
              KeyRef key = nullptr)
      : SingleChildRenderObjectComponent(std::move(child), std::move(key)), limits_(limits), alignment_(alignment) {}
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;

 private:
  OverflowConstraints limits_;
  Alignment alignment_;
};

class AspectRatio : public StatelessComponent {
 public:
  // A ratio that is not finite and above 0 fails the build with an ArgumentError.
  AspectRatio(double aspectRatio, ComponentRef child = nullptr, KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), ratio_(aspectRatio), child_(std::move(child)) {}
  ComponentRef build(BuildContext&) const override;

 private:
  double ratio_;
  ComponentRef child_;
};

class Spacer : public StatelessComponent {
 public:
  explicit Spacer(int flex = 1, KeyRef key = nullptr) : StatelessComponent(std::move(key)), flex_(flex) {}
  ComponentRef build(BuildContext&) const override;

 private:
  int flex_;
};

class Visibility : public StatelessComponent {
 public:
  struct Args {
    bool visible = true;
    bool maintainState = true;
    // Shown instead of a hidden child that does not keep its state.
    ComponentRef replacement{};
    ComponentRef child{};
    KeyRef key{};
  };
  explicit Visibility(Args args) : StatelessComponent(args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const Visibility>(std::move(args)); }
  ComponentRef build(BuildContext&) const override;

 private:
  Args args_;
};

class LayoutBuilder : public RenderObjectComponent {
 public:
  using BuildFunction = std::function<ComponentRef(BuildContext&, const BoxConstraints&)>;
  explicit LayoutBuilder(BuildFunction builder, KeyRef key = nullptr)
      : RenderObjectComponent(std::move(key)), builder_(std::move(builder)) {}
  const BuildFunction& builder() const { return builder_; }
  std::shared_ptr<Element> createElement() const override;
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override;

 private:
  BuildFunction builder_;
};

}  // namespace toolkit
