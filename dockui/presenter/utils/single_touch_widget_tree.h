// dockui/presenter/utils/single_touch_widget_tree.h
//
// SingleTouchWidgetTree: its child's recognizers act on one finger at a time.
// While a pointer is down in the tree, every further pointer is claimed by the
// tree's own recognizer (it wins that pointer's arena), so no recognizer of
// the child sees it; once the first finger is lifted, the next one acts
// normally.
#pragma once

#include <optional>

#include "platform/toolkit/gestures/recognizers.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::presenter {

namespace internal {

class SingleTouchRecognizer final : public toolkit::OneSequenceGestureRecognizer {
 public:
  using OneSequenceGestureRecognizer::OneSequenceGestureRecognizer;
  std::optional<int> activePointer() const { return active_; }

 protected:
  void addAllowedPointer(const toolkit::PointerEvent& down) override;
  void handleEvent(const toolkit::PointerEvent& event) override;

 private:
  std::optional<int> active_;
};

}  // namespace internal

class SingleTouchWidgetTree final : public toolkit::StatelessComponent {
 public:
  explicit SingleTouchWidgetTree(toolkit::ComponentRef child, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), child_(std::move(child)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  toolkit::ComponentRef child_;
};

}  // namespace dockui::presenter
