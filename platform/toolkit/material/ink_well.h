// platform/toolkit/material/ink_well.h
//
// InkWell: a tappable area that shows ink on the nearest Material. A press
// starts a splash (made by the splash factory: the theme's unless given) at
// the press point and fades in the highlight; a tap confirms the splash, a
// press that ends otherwise (moved away, or the pointer given to a drag in the
// gesture arena) cancels it. Taps and long presses give acoustic and haptic
// feedback, which is recorded (Feedback). The well can take focus; while it
// has focus the focus colour fills it. Without a Material above it shows no
// ink and still reports taps.
//
// Example:
//   toolkit::InkWell::Make({.onTap = [] { ... }, .borderRadius = toolkit::BorderRadius::Circular(8),
//                           .child = toolkit::Text::Make("Open")});
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/material/material.h"
#include "platform/toolkit/widgets/basic.h"

namespace toolkit {

// The feedback given to the user, kept for tests (the host plays nothing
// here).
class Feedback {
 public:
  enum class Kind { kTapSound, kLongPressVibration };
  static void ForTap();
  static void ForLongPress();
  static const std::vector<Kind>& Recorded();
  static void ClearRecorded();
};

class InkWell : public StatefulComponent {
 public:
  struct Args {
    std::function<void()> onTap{};
    std::function<void(const TapDownDetails&)> onTapDown{};
    std::function<void()> onTapCancel{};
    std::function<void()> onLongPress{};
    // Unset: the theme's.
    InkFeatureFactoryRef splashFactory{};
    std::optional<Color> splashColor{}, highlightColor{}, focusColor{}, hoverColor{};
    HighlightShape highlightShape = HighlightShape::kRectangle;
    std::optional<double> radius{};
    BorderRadius borderRadius = BorderRadius::Zero();
    ShapeBorderRef customBorder{};
    bool containedInkWell = true;
    bool enableFeedback = true;
    bool excludeFromSemantics = false;
    bool canRequestFocus = true;
    bool autofocus = false;
    ComponentRef child{};
    KeyRef key{};
  };
  explicit InkWell(Args args) : StatefulComponent(args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const InkWell>(std::move(args)); }
  const Args& args() const { return args_; }
  std::unique_ptr<State> createState() const override;

 private:
  Args args_;
};

// What an ink well shows, for tests: its splashes still on the material and
// the one that follows the current press.
class InkWellInspector {
 public:
  virtual ~InkWellInspector() = default;
  virtual const std::vector<std::shared_ptr<InteractiveInkFeature>>& splashes() const = 0;
  virtual InteractiveInkFeature* currentSplash() const = 0;
  virtual InkHighlight* pressHighlight() const = 0;
};

}  // namespace toolkit
