// platform/toolkit/scrolling/dismissible.h
//
// Dismissible: a row that the user swipes away. A drag along its allowed
// direction moves the child (the background shows behind it); released past
// the threshold, or flung, the child moves out (the movement duration, 200 ms
// unless set), then the confirm callback is asked; when it agrees the row
// shrinks to nothing (the resize duration, 300 ms unless set) and the
// dismissed callback is called; when it refuses the child moves back.
// The horizontal directions swipe sideways and shrink the row's height; the
// vertical ones (kUp, kDown, kVertical) swipe up or down and shrink its
// width, as an item of a horizontal list does.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/widgets/basic.h"

namespace toolkit {

enum class DismissDirection { kHorizontal, kEndToStart, kStartToEnd, kNone, kVertical, kUp, kDown };

class Dismissible : public StatefulComponent {
 public:
  struct Args {
    ComponentRef child{};
    ComponentRef background{};
    DismissDirection direction = DismissDirection::kHorizontal;
    // Asked once the child has moved out; empty: always agree.
    std::function<Future<bool>(DismissDirection)> confirmDismiss{};
    std::function<void(DismissDirection)> onDismissed{};
    Duration movementDuration = Milliseconds(200);
    Duration resizeDuration = Milliseconds(300);
    // The fraction of the width past which a released drag dismisses.
    double dismissThreshold = 0.4;
    KeyRef key{};  // required: it tells rows apart
  };
  explicit Dismissible(Args args);
  static ComponentRef Make(Args args) { return std::make_shared<const Dismissible>(std::move(args)); }
  std::unique_ptr<State> createState() const override;
  const Args& args() const { return args_; }

 private:
  Args args_;
};

}  // namespace toolkit
