// dockui/features/notes/communal_notes/toast.h
//
// Toast: a box that slides up from 150 pixels below its place while a batch
// deletion can still be undone, and back down when it is over. Fully hidden,
// it is offstage and takes no taps. The content is the caller's.
//
// Example:
//   auto key = MakeGlobalKey("toast");
//   Make<Toast>(content, key);
//   static_cast<ToastState*>(key->currentState())->toggle(true);
#pragma once

#include <memory>

#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/animation/ticker.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::notes::communal_notes {

// Visual element type of the toast.
inline constexpr int kToastVisualElementType = 117137;

class Toast final : public toolkit::StatefulComponent {
 public:
  static constexpr toolkit::Duration kSlideDuration = toolkit::Milliseconds(500);
  static constexpr double kSlideDistance = 150;

  explicit Toast(toolkit::ComponentRef content, toolkit::KeyRef key = nullptr)
      : toolkit::StatefulComponent(std::move(key)), content_(std::move(content)) {}
  const toolkit::ComponentRef& content() const { return content_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  toolkit::ComponentRef content_;
};

class ToastState final : public toolkit::TickerProviderState<Toast> {
 public:
  void initState() override;
  void dispose() override;
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
  // Slides in (true) or out (false) from wherever the toast stands; nothing
  // once the state is gone.
  void toggle(bool show);
  // 0 hidden, 1 shown.
  double value() const;

 private:
  std::shared_ptr<toolkit::AnimationController> controller_;
  toolkit::CurveRef curve_;
};

}  // namespace dockui::features::notes::communal_notes
