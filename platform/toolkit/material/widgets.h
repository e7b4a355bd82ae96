// platform/toolkit/material/widgets.h
//
// The standard widgets on material ink:
// - IconButton: an icon of a size inside padding, with a circular splash, a
//   press callback and a label for screen readers;
// - Divider: a horizontal line of a thickness centred in a height, indented at
//   the start and end; thickness 0 is a hairline of one physical pixel;
// - Checkbox: an 18-pixel box, filled with a tick when checked, that toggles
//   on tap;
// - Slider: a value between min and max on a track (of a height, inset by a
//   horizontal padding) with a thumb (a circle unless painted otherwise) that a
//   tap or a horizontal drag moves; without onChanged it is disabled;
// - LinearProgressBar: an indeterminate bar of a height with square ends, a
//   segment sweeping across it every 1.8 s;
// - AlertDialog: a title, content and a row of actions on a dialog surface,
//   with paddings and a shape, shown through a dialog route (ShowDialog).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/material/ink_well.h"
#include "platform/toolkit/rendering/effect_boxes.h"
#include "platform/toolkit/widgets/text.h"

namespace toolkit {

class IconButton : public StatelessComponent {
 public:
  struct Args {
    IconData icon{};
    double iconSize = 24;
    EdgeInsets padding = EdgeInsets::All(8);
    // Unset: the theme's icon colour.
    std::optional<Color> color{};
    std::function<void()> onPressed{};
    std::optional<std::string> semanticLabel{};
    KeyRef key{};
  };
  explicit IconButton(Args args) : StatelessComponent(args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const IconButton>(std::move(args)); }
  ComponentRef build(BuildContext& context) const override;

 private:
  Args args_;
};

class Divider : public StatelessComponent {
 public:
  struct Args {
    double height = 16;
    double thickness = 0;
    double indent = 0;
    double endIndent = 0;
    // Unset: the theme's divider colour.
    std::optional<Color> color{};
    KeyRef key{};
  };
  explicit Divider(Args args) : StatelessComponent(args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const Divider>(std::move(args)); }
  ComponentRef build(BuildContext& context) const override;

 private:
  Args args_;
};

class Checkbox : public StatelessComponent {
 public:
  struct Args {
    bool value = false;
    // Unset: disabled.
    std::function<void(bool)> onChanged{};
    // Unset: the colour scheme's primary and on-primary colours.
    std::optional<Color> activeColor{}, checkColor{};
    KeyRef key{};
  };
  static constexpr double kSize = 18;
  explicit Checkbox(Args args) : StatelessComponent(args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const Checkbox>(std::move(args)); }
  ComponentRef build(BuildContext& context) const override;

 private:
  Args args_;
};

class Slider : public StatelessComponent {
 public:
  // Paints the thumb centred on `center`.
  using ThumbPainter = std::function<void(Canvas& canvas, Offset center, bool enabled)>;
  struct Args {
    double value = 0;
    double min = 0;
    double max = 1;
    std::function<void(double)> onChanged{};
    double trackHeight = 4;
    // Unset: a circle of radius 10 in the active colour; a painter that paints
    // nothing hides the thumb.
    ThumbPainter thumb{};
    double thumbRadius = 10;
    // Between the box's sides and the track's ends (the thumb's radius unless given).
    std::optional<double> horizontalPadding{};
    std::optional<Color> activeColor{}, inactiveColor{};
    KeyRef key{};
  };
  explicit Slider(Args args) : StatelessComponent(args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const Slider>(std::move(args)); }
  const Args& args() const { return args_; }
  // The value under `x` (in the slider's box of `width`), clamped to min..max.
  double valueAt(double x, double width) const;
  ComponentRef build(BuildContext& context) const override;

 private:
  Args args_;
};

class LinearProgressBar : public StatefulComponent {
 public:
  struct Args {
    double height = 4;
    // Unset: the colour scheme's primary colour, over it at 24 %.
    std::optional<Color> color{}, backgroundColor{};
    KeyRef key{};
  };
  static constexpr Duration kPeriod = Milliseconds(1800);
  explicit LinearProgressBar(Args args) : StatefulComponent(args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const LinearProgressBar>(std::move(args)); }
  const Args& args() const { return args_; }
  std::unique_ptr<State> createState() const override;
  // Where the segment lies at `t` (0..1 of the period), as fractions of the width.
  static std::pair<double, double> SegmentAt(double t);

 private:
  Args args_;
};

class AlertDialog : public StatelessComponent {
 public:
  struct Args {
    ComponentRef title{};
    ComponentRef content{};
    std::vector<ComponentRef> actions{};
    EdgeInsets titlePadding = EdgeInsets::LTRB(24, 24, 24, 0);
    EdgeInsets contentPadding = EdgeInsets::LTRB(24, 20, 24, 24);
    EdgeInsets actionsPadding = EdgeInsets::All(8);
    // Unset: the theme's dialog background.
    std::optional<Color> backgroundColor{};
    double elevation = 24;
    // Unset: a rectangle with corners of 4.
    ShapeBorderRef shape{};
    // Around the dialog, inside the window.
    EdgeInsets insetPadding = EdgeInsets::Symmetric(40, 24);
    KeyRef key{};
  };
  explicit AlertDialog(Args args) : StatelessComponent(args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const AlertDialog>(std::move(args)); }
  ComponentRef build(BuildContext& context) const override;

 private:
  Args args_;
};

}  // namespace toolkit
