/*
 * Builds the material widgets from simpler components, taking colours the caller left unset from
 * the theme. The checkbox, slider and progress bar draw through Painted(), whose functions work
 * from the size they are handed when painting. Checkbox and slider keep no state: they report a
 * wanted value through onChanged, and the owner must show them again with it. An empty callback is
 * what disables a control. Only the progress bar has a State, whose controller rebuilds it on each
 * tick.
 */
#include "platform/toolkit/material/widgets.h"

#include <algorithm>
#include <cmath>

#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/animation/ticker.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/painting.h"

namespace toolkit {

namespace {

// A painter from a function; it always repaints when replaced.
class FunctionPainter final : public CustomPainter {
 public:
  explicit FunctionPainter(std::function<void(Canvas&, Size)> paint) : paint_(std::move(paint)) {}
  void paint(Canvas& canvas, Size size) const override { paint_(canvas, size); }
  // Two std::function objects cannot be compared, so a replaced painter has to count as changed or
  // new colours and values would not show.
  bool shouldRepaint(const CustomPainter&) const override { return true; }

 private:
  std::function<void(Canvas&, Size)> paint_;
};

ComponentRef Painted(Size size, std::function<void(Canvas&, Size)> paint) {
  return CustomPaint::Make({.painter = std::make_shared<FunctionPainter>(std::move(paint)), .size = size});
}

}  // namespace

// ---------------------------------------------------------------- icon button

ComponentRef IconButton::build(BuildContext& context) const {
  const ThemeData& theme = Theme::Of(context);
  Color color = args_.color.value_or(theme.iconTheme.color.value_or(Color(0xDD000000)));
  // Scales the colour's own opacity instead of replacing it: 0xDD is about 0.87, which becomes
  // 0.33 when disabled.
  if (!args_.onPressed) color = color.withOpacity(color.opacity() * 0.38);
  ComponentRef icon = toolkit::Make<Padding>(
      args_.padding, toolkit::Make<SizedBox>(args_.iconSize, args_.iconSize,
                                             Icon::Make({.icon = args_.icon, .size = args_.iconSize, .color = color})));
  // The ink circle must cover the longer side when the padding is uneven. An icon of 30 with
  // padding of 10 all round gives a side of 50 and a radius of 25.
  double side = std::max(args_.padding.horizontal(), args_.padding.vertical()) + args_.iconSize;
  // Kept out of the semantics because the node around it already carries the tap; otherwise the
  // button would appear twice.
  ComponentRef well = InkWell::Make({.onTap = args_.onPressed,
                                     .highlightShape = HighlightShape::kCircle,
                                     .radius = side / 2,
                                     .containedInkWell = false,
                                     .excludeFromSemantics = true,
                                     .child = icon});
  // With a label, the semantics of the icon below are dropped so that the label speaks alone;
  // without one they are kept.
  return Semantics::Make({.label = args_.semanticLabel,
                          .button = true,
                          .enabled = bool(args_.onPressed),
                          .onTap = args_.onPressed,
                          .excludeSemantics = args_.semanticLabel.has_value()},
                         well);
}

// ---------------------------------------------------------------- divider

ComponentRef Divider::build(BuildContext& context) const {
  Color color = args_.color.value_or(Theme::Of(context).dividerColor);
  double thickness = args_.thickness;
  // Zero, negative and NaN all mean a hairline of one physical pixel, so a ratio of 2 gives 0.5. A
  // missing or zero ratio counts as 1, which also avoids dividing by zero.
  if (!(thickness > 0)) {
    const MediaQueryData* m = MediaQuery::MaybeOf(context);
    thickness = 1.0 / (m && m->devicePixelRatio > 0 ? m->devicePixelRatio : 1.0);
  }
  // A line thicker than the given height enlarges the box; otherwise top would come out negative.
  double height = std::max(args_.height, thickness);
  // Centred, with its top on a physical pixel so a hairline stays one pixel.
  const MediaQueryData* media = MediaQuery::MaybeOf(context);
  double ratio = media && media->devicePixelRatio > 0 ? media->devicePixelRatio : 1.0;
  // With height 20, thickness 0.5 and ratio 2, the exact top is 19.5 physical pixels; rounding
  // down gives 19, or 9.5 logical. Left at 19.5, the hairline would be smeared over two rows.
  double top = std::floor((height - thickness) / 2 * ratio) / ratio;
  // Indents are padding, so the line takes the remaining width: 200 with indents of 10 and 30
  // leaves 160.
  return toolkit::Make<SizedBox>(
      std::nullopt, height,
      Container::Make({.alignment = Alignment::TopLeft(),
                       .padding = EdgeInsets::LTRB(args_.indent, top, args_.endIndent, 0),
                       .child = Container::Make({.color = color, .height = thickness})}));
}

// ---------------------------------------------------------------- checkbox

ComponentRef Checkbox::build(BuildContext& context) const {
  const ThemeData& theme = Theme::Of(context);
  bool enabled = bool(args_.onChanged);
  Color active = args_.activeColor.value_or(theme.colorScheme.primary);
  Color check = args_.checkColor.value_or(theme.colorScheme.onPrimary);
  Color border = theme.unselectedWidgetColor;
  if (!enabled) {
    // This sets the opacity to 0.38 whatever the colour had before, unlike the scaling in
    // IconButton.
    active = active.withOpacity(0.38);
    border = border.withOpacity(0.38);
  }
  bool value = args_.value;
  // Captures copies and not the component, since painting happens after build() has returned.
  ComponentRef box = Painted({kSize, kSize}, [value, active, check, border](Canvas& canvas, Size size) {
    Rect r = Rect::FromOffsetSize({}, size);
    RRect outer = RRect::FromRectAndRadius(r, Radius::Circular(2));
    if (value) {
      canvas.drawRRect(outer, Paint{active});
      Path tick;
      // The tick's points are fractions of the box and scale with it, while the stroke stays 2
      // wide.
      tick.moveTo(size.width * 0.15, size.height * 0.5);
      tick.lineTo(size.width * 0.4, size.height * 0.75);
      tick.lineTo(size.width * 0.85, size.height * 0.25);
      canvas.drawPath(tick, Paint{.color = check, .style = PaintingStyle::kStroke, .strokeWidth = 2});
    } else {
      // Inset by 2 on each side: only the ring between the two shapes is filled, so the middle of
      // an unchecked box shows what lies behind it.
      RRect inner = RRect::FromRectAndRadius(Rect::FromLTRB(2, 2, size.width - 2, size.height - 2), Radius::Circular(0));
      canvas.drawDRRect(outer, inner, Paint{border});
    }
  });
  auto onChanged = args_.onChanged;
  // Reports the opposite of the value this build was given. Two taps before the owner rebuilds
  // therefore report the same value twice. A disabled box passes an empty function, so onChanged
  // is never called when it is empty.
  ComponentRef well = InkWell::Make({.onTap = enabled ? std::function<void()>([onChanged, value] { onChanged(!value); })
                                                      : std::function<void()>(),
                                     .highlightShape = HighlightShape::kCircle,
                                     .radius = 20,
                                     .containedInkWell = false,
                                     .excludeFromSemantics = true,
                                     .child = toolkit::Make<SizedBox>(40.0, 40.0, toolkit::Make<Center>(box))});
  return Semantics::Make({.enabled = enabled, .checked = value}, well);
}

// ---------------------------------------------------------------- slider

double Slider::valueAt(double x, double width) const {
  // The default padding is the thumb's radius, so the thumb stays inside the box at both ends.
  // build() must use the same rule, or the thumb would not sit where a tap is measured.
  double pad = args_.horizontalPadding.value_or(args_.thumbRadius);
  double track = width - 2 * pad;
  // A box too narrow for its padding, or an empty or reversed range, gives min instead of a
  // division by zero or a negative track.
  if (!(track > 0) || !(args_.max > args_.min)) return args_.min;
  // With a width of 300 and padding of 50, x = 200 gives 150 / 200 = 0.75, and x = 10 gives a
  // negative fraction that clamps to 0.
  double f = std::clamp((x - pad) / track, 0.0, 1.0);
  return args_.min + f * (args_.max - args_.min);
}

ComponentRef Slider::build(BuildContext& context) const {
  const ThemeData& theme = Theme::Of(context);
  bool enabled = bool(args_.onChanged);
  Color active = args_.activeColor.value_or(theme.colorScheme.primary);
  // Worked out before the next line replaces active, so the default tint comes from the enabled
  // colour in both states.
  Color inactive = args_.inactiveColor.value_or(active.withOpacity(0.24));
  if (!enabled) active = theme.unselectedWidgetColor.withOpacity(0.38);
  double range = args_.max - args_.min;
  // The inverse of valueAt(): a value outside the range puts the thumb at the nearer end, and an
  // empty range puts it at the start.
  double fraction = range > 0 ? std::clamp((args_.value - args_.min) / range, 0.0, 1.0) : 0.0;
  double pad = args_.horizontalPadding.value_or(args_.thumbRadius);
  // Room for the larger of thumb and track, so neither is cut off by the box.
  double height = std::max(2 * args_.thumbRadius, args_.trackHeight);
  Args a = args_;
  // The width of 0 is only a request; the drawing uses the width it is handed, so the parent
  // decides how long the track is.
  ComponentRef painted = Painted({0, height}, [a, enabled, active, inactive, fraction, pad](Canvas& canvas, Size size) {
    double track = std::max(0.0, size.width - 2 * pad);
    double cy = size.height / 2;
    double x = pad + track * fraction;
    // The two parts meet at x, under the thumb's centre, and the thumb is drawn last to cover the
    // joint.
    canvas.drawRect(Rect::FromLTRB(pad, cy - a.trackHeight / 2, x, cy + a.trackHeight / 2), Paint{active});
    canvas.drawRect(Rect::FromLTRB(x, cy - a.trackHeight / 2, pad + track, cy + a.trackHeight / 2), Paint{inactive});
    if (a.thumb) {
      a.thumb(canvas, {x, cy}, enabled);
    } else {
      canvas.drawCircle({x, cy}, a.thumbRadius, Paint{active});
    }
  });
  ComponentRef body = toolkit::Make<SizedBox>(std::nullopt, height, painted);
  // Leaving here gives a disabled slider no gestures at all, so the code below can call onChanged
  // without testing it.
  if (!enabled) return Semantics::Make({.slider = true, .enabled = false}, body);
  // The gesture callbacks outlive this build, so they share ownership of the component instead of
  // holding a bare this.
  auto self = std::static_pointer_cast<const Slider>(ref());
  auto change = [self](BuildContext& c, Offset global) {
    auto* box = dynamic_cast<RenderBox*>(c.findRenderObject());
    if (!box) return;
    // Position and width are read when the event arrives, so they match the current layout even if
    // the slider has moved or been resized since the build.
    double v = self->valueAt(box->globalToLocal(global).dx, box->size().width);
    // Compares with the value this component was built with: pressing at the thumb's own position
    // reports nothing, while a repeated event elsewhere reports again until the owner rebuilds.
    if (v != self->args_.value) self->args_.onChanged(v);
  };
  // The Builder gives the callbacks a context inside the slider, whose render object is the box to
  // measure against.
  return toolkit::Make<Builder>([body, change](BuildContext& c) -> ComponentRef {
    BuildContext* ctx = &c;
    // A press, the start of a drag and each move all go through change(), so the value jumps to
    // the finger at once. Opaque hit testing makes the padding and the space beside the track
    // respond too.
    return Semantics::Make(
        {.slider = true, .enabled = true},
        GestureDetector::Make({.onTapDown = [ctx, change](const TapDownDetails& d) { change(*ctx, d.globalPosition); },
                               .onHorizontalDragStart = [ctx, change](const DragStartDetails& d) {
                                 change(*ctx, d.globalPosition);
                               },
                               .onHorizontalDragUpdate = [ctx, change](const DragUpdateDetails& d) {
                                 change(*ctx, d.globalPosition);
                               },
                               .behavior = HitTestBehavior::kOpaque,
                               .child = body}));
  });
}

// ---------------------------------------------------------------- progress bar

std::pair<double, double> LinearProgressBar::SegmentAt(double t) {
  // Keeps the fraction, so 1.25 becomes 0.25 and 1.0 becomes 0. The segment is empty both at 0 and
  // just before 1, so the restart does not show.
  t = t - std::floor(t);
  // The head runs ahead of the tail; both ease across and past the end.
  double head = Curves::EaseOut()->transform(std::min(1.0, t / 0.75));
  // The tail waits for a quarter of the period, while the head arrives at three quarters. At t =
  // 0.5 the head's curve gets 0.67 and the tail's 0.33.
  double tail = t < 0.25 ? 0.0 : Curves::EaseIn()->transform((t - 0.25) / 0.75);
  return {std::clamp(tail, 0.0, 1.0), std::clamp(head, 0.0, 1.0)};
}

namespace {

// Runs the sweep: each tick of the controller calls setState(), and build() turns the controller's
// value into a segment. The status listener starts the next round whenever one completes, so
// frames are requested until dispose().
class ProgressState final : public SingleTickerProviderState<LinearProgressBar> {
 public:
  void initState() override {
    controller_ = AnimationController::Make({.duration = LinearProgressBar::kPeriod, .vsync = this});
    listener_ = MakeListener([this] { setState(); });
    controller_->addListener(listener_);
    repeat_ = MakeStatusListener([this](AnimationStatus s) {
      // Names 0.0 as the start because the controller stands at its end value when it completes.
      if (s == AnimationStatus::kCompleted) controller_->forward(0.0).detach();
    });
    // Added before the first forward(), so that no completion can be missed.
    controller_->addStatusListener(repeat_);
    controller_->forward().detach();
  }
  void dispose() override {
    // The controller goes first because its ticker comes from this State, and the base class
    // expects that ticker to be finished with.
    controller_->dispose();
    SingleTickerProviderState<LinearProgressBar>::dispose();
  }
  ComponentRef build(BuildContext& context) override {
    const auto& a = component().args();
    Color color = a.color.value_or(Theme::Of(context).colorScheme.primary);
    // Follows a colour given by the caller, so setting only the bar's colour tints its background
    // too.
    Color background = a.backgroundColor.value_or(color.withOpacity(0.24));
    auto [from, to] = LinearProgressBar::SegmentAt(controller_->value());
    return Semantics::Make(
        {.label = std::string("progress")},
        Painted({0, a.height}, [color, background, from = from, to = to](Canvas& canvas, Size size) {
          canvas.drawRect(Rect::FromOffsetSize({}, size), Paint{background});
          // The fractions are scaled by the painted width; with equal ends the rectangle is empty
          // and only the background shows.
          canvas.drawRect(Rect::FromLTRB(size.width * from, 0, size.width * to, size.height), Paint{color});
        }));
  }

 private:
  std::shared_ptr<AnimationController> controller_;
  ListenerRef listener_;
  StatusListenerRef repeat_;
};

}  // namespace

std::unique_ptr<State> LinearProgressBar::createState() const { return std::make_unique<ProgressState>(); }

// ---------------------------------------------------------------- alert dialog

ComponentRef AlertDialog::build(BuildContext& context) const {
  const ThemeData& theme = Theme::Of(context);
  std::vector<ComponentRef> children;
  // Parts that are not given add no padding either. The order of the pushes is the order from top
  // to bottom: title, content, actions.
  if (args_.title) {
    // DefaultTextStyle only supplies a default, so a title that sets its own style keeps it.
    children.push_back(toolkit::Make<Padding>(
        args_.titlePadding, toolkit::Make<DefaultTextStyle>(theme.textTheme.titleLarge, args_.title)));
  }
  if (args_.content) {
    children.push_back(toolkit::Make<Padding>(
        args_.contentPadding, toolkit::Make<DefaultTextStyle>(theme.textTheme.titleSmall, args_.content)));
  }
  if (!args_.actions.empty()) {
    children.push_back(toolkit::Make<Padding>(
        args_.actionsPadding,
        Row::Make({.mainAxisAlignment = MainAxisAlignment::kEnd, .children = args_.actions})));
  }
  ShapeBorderRef shape =
      args_.shape ? args_.shape
                  : ShapeBorderRef(std::make_shared<RoundedRectangleBorder>(BorderSide::None(), BorderRadius::Circular(4)));
  // Clipping to the shape keeps children from painting over the rounded corners, and the minimal
  // main size lets the height follow the content.
  ComponentRef surface = Material::Make(
      {.type = MaterialType::kCard,
       .elevation = args_.elevation,
       .color = args_.backgroundColor.value_or(theme.dialogBackgroundColor),
       .shape = shape,
       .clipBehavior = Clip::kAntiAlias,
       .child = Column::Make({.mainAxisSize = MainAxisSize::kMin,
                              .crossAxisAlignment = CrossAxisAlignment::kStart,
                              .children = std::move(children)})});
  // From the outside in: the inset keeps the dialog off the window's edges, Center lets it be
  // smaller than the space left, and the constraint sets a minimum width of 280. Without Center
  // the surface would be stretched to fill that space.
  return toolkit::Make<Padding>(args_.insetPadding,
                                toolkit::Make<Center>(toolkit::Make<ConstrainedBox>(
                                    BoxConstraints{280, kInfinity, 0, kInfinity}, surface)));
}

}  // namespace toolkit
