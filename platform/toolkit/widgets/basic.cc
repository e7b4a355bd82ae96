/*
 * Turns the component descriptions into render objects and composes the larger components from the
 * smaller ones. For most components createRenderObject builds the render object from the stored
 * settings, and updateRenderObject later writes those settings into the existing one, so a new
 * setting has to be added to both. Positioned and Flexible have no render object: they write into
 * the parent data of the one below them and mark its parent for layout. Container and Text build a
 * tree of other components instead. GestureDetector has a state object that keeps recognizers
 * across rebuilds and feeds them the pointer-down events of a Listener.
 */
#include "platform/toolkit/widgets/basic.h"

#include "platform/toolkit/foundation/diagnostics.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/text.h"

namespace toolkit {

namespace {
// Unchecked downcast. Each caller names the type that its own createRenderObject makes; with
// another type the behaviour is undefined, so the two methods must change together.
template <class R>
R& As(RenderObject& r) {
  return static_cast<R&>(r);
}
}  // namespace

// ---------------------------------------------------------------- layout

std::shared_ptr<RenderObject> ConstrainedBox::createRenderObject(BuildContext&) const {
  return std::make_shared<RenderConstrainedBox>(constraints_);
}
void ConstrainedBox::updateRenderObject(BuildContext&, RenderObject& r) const {
  As<RenderConstrainedBox>(r).setAdditionalConstraints(constraints_);
}

// Asks for an infinite size on both axes and leaves it to the incoming constraints to bring that
// down to a real one.
ComponentRef SizedBox::Expand(ComponentRef child) {
  return toolkit::Make<SizedBox>(kInfinity, kInfinity, std::move(child));
}
ComponentRef SizedBox::Shrink(ComponentRef child) { return toolkit::Make<SizedBox>(0.0, 0.0, std::move(child)); }

std::shared_ptr<RenderObject> Padding::createRenderObject(BuildContext&) const {
  return std::make_shared<RenderPadding>(padding_);
}
void Padding::updateRenderObject(BuildContext&, RenderObject& r) const { As<RenderPadding>(r).setPadding(padding_); }

std::shared_ptr<RenderObject> Align::createRenderObject(BuildContext&) const {
  return std::make_shared<RenderPositionedBox>(alignment_, widthFactor_, heightFactor_);
}
// The factors are passed even when unset, so a rebuild that drops a factor hands over the empty
// value instead of leaving the earlier one in place.
void Align::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& box = As<RenderPositionedBox>(r);
  box.setAlignment(alignment_);
  box.setWidthFactor(widthFactor_);
  box.setHeightFactor(heightFactor_);
}

std::shared_ptr<RenderObject> Stack::createRenderObject(BuildContext&) const {
  return std::make_shared<RenderStack>(alignment_, fit_, clip_);
}
// Covers the stack's own settings only. Where a child sits is decided by the parent data that
// Positioned writes.
void Stack::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& stack = As<RenderStack>(r);
  stack.setAlignment(alignment_);
  stack.setFit(fit_);
  stack.setClipBehavior(clip_);
}

// Copies the six settings into the child's slot in the stack. Nothing is written or marked when
// they are all as before, so a rebuild with equal values costs no layout.
void Positioned::applyParentData(RenderObject& renderObject) const {
  auto* data = dynamic_cast<StackParentData*>(renderObject.parentData());
  if (!data) return;  // not (yet) in a stack
  // These compare optionals, so unset and 0 differ: a left going from unset to 0 counts as a
  // change, because 0 pins the child to the edge and unset does not.
  bool changed = data->left != left_ || data->top != top_ || data->right != right_ || data->bottom != bottom_ ||
                 data->width != width_ || data->height != height_;
  if (!changed) return;
  data->left = left_;
  data->top = top_;
  data->right = right_;
  data->bottom = bottom_;
  data->width = width_;
  data->height = height_;
  // The parent is marked, not the child, because this data belongs to the child's place in its
  // parent. A render object that is not attached yet has no parent to mark.
  if (renderObject.parent()) renderObject.parent()->markNeedsLayout();
}

void Positioned::debugDescribe(std::vector<std::string>& properties) const {
  // Tests whether a value is present, not whether it is zero: a left of 0 is listed and an unset
  // one is left out.
  auto add = [&](const char* name, const std::optional<double>& v) {
    if (v) properties.push_back(std::string(name) + ": " + FormatDouble(*v));
  };
  add("left", left_);
  add("top", top_);
  add("right", right_);
  add("bottom", bottom_);
  add("width", width_);
  add("height", height_);
}

std::shared_ptr<RenderObject> Flex::createRenderObject(BuildContext&) const {
  return std::make_shared<RenderFlex>(direction_, main_, size_, cross_);
}
// Serves Row and Column as well, which differ from Flex only in the direction they hand to its
// constructor.
void Flex::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& flex = As<RenderFlex>(r);
  flex.setDirection(direction_);
  flex.setMainAxisAlignment(main_);
  flex.setMainAxisSize(size_);
  flex.setCrossAxisAlignment(cross_);
}

// Stops early in two cases: the parent data is not that of a flex, or it holds these values
// already. Going from flex 1 to flex 2 writes the data and marks the parent; a rebuild with flex 2
// again does nothing.
void Flexible::applyParentData(RenderObject& renderObject) const {
  auto* data = dynamic_cast<FlexParentData*>(renderObject.parentData());
  if (!data || (data->flex == flex_ && data->fit == fit_)) return;
  data->flex = flex_;
  data->fit = fit_;
  if (renderObject.parent()) renderObject.parent()->markNeedsLayout();
}

// ---------------------------------------------------------------- decoration

std::shared_ptr<RenderObject> DecoratedBox::createRenderObject(BuildContext&) const {
  return std::make_shared<RenderDecoratedBox>(decoration_, position_);
}
void DecoratedBox::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& box = As<RenderDecoratedBox>(r);
  box.setDecoration(decoration_);
  box.setPosition(position_);
}

// Wraps from the inside out: each step puts a component around current, so the order of the steps
// is the order of nesting. A child with color, padding 8 and width 100 becomes ConstrainedBox,
// DecoratedBox, Padding, child: the colour covers the padding, and 84 of the 100 are left for the
// child. Plain Make would find Container::Make here, hence the toolkit:: prefix.
ComponentRef Container::build(BuildContext&) const {
  const Args& a = args_;
  ComponentRef current = a.child;
  // With no child and tight constraints current stays null, and the wrappers below take a null
  // child. The result is still not null, because those constraints add a ConstrainedBox near the
  // end.
  if (!current && (!a.constraints || !a.constraints->isTight())) {
    // A childless container fills what it may, as an empty box would not.
    current = toolkit::Make<ConstrainedBox>(BoxConstraints::Expand());
  }
  // Placed before the padding, so the child is aligned within the padded area and not within the
  // whole box.
  if (a.alignment) current = toolkit::Make<Align>(*a.alignment, current);
  EdgeInsets padding = a.padding.value_or(EdgeInsets{});
  // Room that the decoration asks for is added to the given padding: 8 from the caller and 1 from
  // the decoration make 9. A plain color adds none.
  if (a.decoration) padding = padding + a.decoration->padding();
  // Zero padding adds no component, so going from zero to some padding changes the depth of the
  // built tree.
  if (padding != EdgeInsets{}) current = toolkit::Make<Padding>(padding, current);
  std::optional<BoxDecoration> decoration = a.decoration;
  // A color is turned into a decoration with nothing else set. When a decoration is given too, it
  // wins and the color is not used.
  if (!decoration && a.color) decoration = BoxDecoration{.color = a.color};
  // The clip takes its outline from the decoration, so without a decoration or color clipBehavior
  // does nothing. The circle is tested first, which means a border radius set along with it has no
  // say in the clip.
  if (decoration && a.clipBehavior != Clip::kNone) {
    if (decoration->shape == BoxShape::kCircle) current = toolkit::Make<ClipOval>(current, a.clipBehavior);
    else if (decoration->borderRadius) current = toolkit::Make<ClipRRect>(*decoration->borderRadius, current, a.clipBehavior);
    else current = toolkit::Make<ClipRect>(current, a.clipBehavior);
  }
  // Goes around the clip, so only the content is clipped and not the decoration itself.
  if (decoration) current = toolkit::Make<DecoratedBox>(*decoration, current);
  std::optional<BoxConstraints> constraints = a.constraints;
  // One of the two is enough; TightFor leaves the other axis free. When constraints are given as
  // well, the fixed size is combined with them and the result takes the place of both.
  if (a.width || a.height) {
    BoxConstraints tight = BoxConstraints::TightFor(a.width, a.height);
    constraints = constraints ? tight.enforce(*constraints) : tight;
  }
  if (constraints) current = toolkit::Make<ConstrainedBox>(*constraints, current);
  // Outermost, so the margin comes on top of the size: width 100 with a margin of 10 on each side
  // takes 120 across.
  if (a.margin) current = toolkit::Make<Padding>(*a.margin, current);
  return current;
}

// ---------------------------------------------------------------- clips and effects

std::shared_ptr<RenderObject> ClipRect::createRenderObject(BuildContext&) const {
  return std::make_shared<RenderClipRect>(clip_);
}
void ClipRect::updateRenderObject(BuildContext&, RenderObject& r) const { As<RenderClipRect>(r).setClipBehavior(clip_); }

std::shared_ptr<RenderObject> ClipRRect::createRenderObject(BuildContext&) const {
  return std::make_shared<RenderClipRRect>(radius_, clip_);
}
void ClipRRect::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& clip = As<RenderClipRRect>(r);
  clip.setBorderRadius(radius_);
  clip.setClipBehavior(clip_);
}

std::shared_ptr<RenderObject> ClipOval::createRenderObject(BuildContext&) const {
  return std::make_shared<RenderClipOval>(clip_);
}
void ClipOval::updateRenderObject(BuildContext&, RenderObject& r) const { As<RenderClipOval>(r).setClipBehavior(clip_); }

std::shared_ptr<RenderObject> Opacity::createRenderObject(BuildContext&) const {
  return std::make_shared<RenderOpacity>(opacity_);
}
void Opacity::updateRenderObject(BuildContext&, RenderObject& r) const { As<RenderOpacity>(r).setOpacity(opacity_); }

std::shared_ptr<RenderObject> Offstage::createRenderObject(BuildContext&) const {
  return std::make_shared<RenderOffstage>(offstage_);
}
void Offstage::updateRenderObject(BuildContext&, RenderObject& r) const { As<RenderOffstage>(r).setOffstage(offstage_); }

std::shared_ptr<RenderObject> IgnorePointer::createRenderObject(BuildContext&) const {
  return std::make_shared<RenderIgnorePointer>(ignoring_);
}
void IgnorePointer::updateRenderObject(BuildContext&, RenderObject& r) const {
  As<RenderIgnorePointer>(r).setIgnoring(ignoring_);
}

std::shared_ptr<RenderObject> RepaintBoundary::createRenderObject(BuildContext&) const {
  return std::make_shared<RenderRepaintBoundary>();
}

// Args defaults the alignment to the centre, so it is cleared here explicitly. A shift comes out
// the same about any point and needs none.
ComponentRef Transform::Translate(Offset offset, ComponentRef child) {
  return Make({.transform = Matrix::Translation(offset.dx, offset.dy), .alignment = std::nullopt, .child = std::move(child)});
}
// Uses one factor for both axes. Scaling by 2 about the centre paints a 100 by 50 child over 200
// by 100 with its centre in place.
ComponentRef Transform::Scale(double scale, ComponentRef child, Alignment alignment) {
  return Make({.transform = Matrix::Scale(scale, scale), .alignment = alignment, .child = std::move(child)});
}
ComponentRef Transform::Rotate(double radians, ComponentRef child, Alignment alignment) {
  return Make({.transform = Matrix::Rotation(radians), .alignment = alignment, .child = std::move(child)});
}

std::shared_ptr<RenderObject> Transform::createRenderObject(BuildContext&) const {
  return std::make_shared<RenderTransform>(args_.transform, args_.origin, args_.alignment, args_.transformHitTests);
}
void Transform::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& t = As<RenderTransform>(r);
  t.setTransform(args_.transform);
  t.setOrigin(args_.origin);
  t.setAlignment(args_.alignment);
  t.setTransformHitTests(args_.transformHitTests);
}

// ---------------------------------------------------------------- text

TextDirection Directionality::Of(BuildContext& context) {
  // Looks up through the dependOn call, which ties the calling component to the Directionality
  // found; its updateShouldNotify then decides whether a new one concerns that component.
  const Directionality* d = context.dependOnInheritedComponentOfExactType<Directionality>();
  return d ? d->direction() : TextDirection::kLtr;
}

TextStyle DefaultTextStyle::Of(BuildContext& context) {
  const DefaultTextStyle* d = context.dependOnInheritedComponentOfExactType<DefaultTextStyle>();
  return d ? d->style() : TextStyle{};
}

ComponentRef Text::Rich(InlineSpanRef span) { return Rich(std::move(span), Args{}); }

// Overwrites a textSpan already present in args, so the span parameter is the one shown.
ComponentRef Text::Rich(InlineSpanRef span, Args args) {
  args.textSpan = std::move(span);
  return Make(std::move(args));
}

// Settles what depends on the surroundings, the style and the text scale, and hands the rest to
// RichText as given. An unset textDirection is passed on unset.
ComponentRef Text::build(BuildContext& context) const {
  TextStyle style = DefaultTextStyle::Of(context).merge(args_.style);
  double textScale = 1.0;
  // An explicit factor wins, and the MediaQuery is then not looked up at all.
  if (args_.textScaleFactor) {
    textScale = *args_.textScaleFactor;
  } else if (const MediaQueryData* media = MediaQuery::MaybeOf(context)) {
    textScale = media->textScaleFactor;
  }
  // Both forms put the merged style on a new root span. A given tree becomes the child of that
  // root, so it takes the ambient style without being altered itself.
  InlineSpanRef span = args_.textSpan ? TextSpan::Make({.style = style, .children = {args_.textSpan}})
                                      : TextSpan::Make({.text = args_.text, .style = style});
  return RichText::Make({.text = std::move(span),
                         .textAlign = args_.textAlign,
                         .textDirection = args_.textDirection,
                         .softWrap = args_.softWrap,
                         .overflow = args_.overflow,
                         .textScaleFactor = textScale,
                         .maxLines = args_.maxLines,
                         .locale = args_.locale,
                         .strutStyle = args_.strutStyle,
                         .textWidthBasis = args_.textWidthBasis});
}

// Shows the plain text of the span tree when there is one, matching what build puts on screen, and
// args_.text otherwise.
void Text::debugDescribe(std::vector<std::string>& properties) const {
  properties.push_back("\"" + (args_.textSpan ? args_.textSpan->toPlainText() : args_.text) + "\"");
}

// ---------------------------------------------------------------- input

std::shared_ptr<RenderObject> Listener::createRenderObject(BuildContext& context) const {
  // Leaves the handlers to updateRenderObject, so creation and update share one list of
  // assignments and a new handler needs adding only there.
  auto r = std::make_shared<RenderPointerListener>(args_.behavior);
  updateRenderObject(context, *r);
  return r;
}

// Handlers are replaced on each update. This lets the closures of a new build take effect, and a
// handler that the new configuration leaves out becomes empty.
void Listener::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& l = As<RenderPointerListener>(r);
  l.setBehavior(args_.behavior);
  l.onPointerDown = args_.onPointerDown;
  l.onPointerMove = args_.onPointerMove;
  l.onPointerUp = args_.onPointerUp;
  l.onPointerCancel = args_.onPointerCancel;
}

// The result is a reference to a context that the scope does not own, so recognizers made with it
// must not outlive that context.
GestureContext& GestureScope::Of(BuildContext& context) {
  const GestureScope* scope = context.getInheritedComponentOfExactType<GestureScope>();
  if (!scope) throw StateError("No GestureScope above " + context.component().typeName() + " (the binding adds one)");
  return scope->context();
}

namespace {

// Keeps the recognizers between builds, so a gesture in progress survives a rebuild that only
// swaps callbacks. Each build first syncs the recognizers with the configuration and then returns
// a Listener that feeds them.
class GestureDetectorState : public StateOf<GestureDetector> {
 public:
  // The recognizers' callbacks capture this state, so they have to go before it does.
  void dispose() override { recognizers_.clear(); }

  ComponentRef build(BuildContext& context) override {
    const GestureScope* scope = context.getInheritedComponentOfExactType<GestureScope>();
    if (!scope) throw StateError("A GestureDetector needs a GestureScope above it (the binding adds one)");
    syncRecognizers(scope->context());
    const auto& a = component().args();
    // With no child there is nothing to defer to, so the detector has to take part in hit testing
    // itself.
    HitTestBehavior behavior =
        a.behavior.value_or(a.child ? HitTestBehavior::kDeferToChild : HitTestBehavior::kTranslucent);
    // Only pointer-downs come through this Listener. Every recognizer gets each one and follows
    // the pointer from there through its gesture context. The list is read when the event arrives,
    // so it is the current one.
    return Listener::Make({.onPointerDown =
                               [this](const PointerEvent& down) {
                                 for (auto& r : recognizers_) r->addPointer(down);
                               },
                           .behavior = behavior,
                           .child = a.child});
  }

 private:
  // Recognizers are made for the callbacks the detector has and call the
  // callbacks of the current configuration when they fire.
  void syncRecognizers(GestureContext& gestures) {
    // Any one callback of a group is enough to ask for its recognizer, which then gets all hooks
    // of the group; unset callbacks are skipped when it fires.
    const auto& a = component().args();
    bool wantTap = a.onTap || a.onTapDown || a.onTapUp || a.onTapCancel;
    bool wantLong = a.onLongPress || a.onLongPressStart || a.onLongPressEnd;
    bool wantVertical = a.onVerticalDragStart || a.onVerticalDragUpdate || a.onVerticalDragEnd;
    bool wantHorizontal = a.onHorizontalDragStart || a.onHorizontalDragUpdate || a.onHorizontalDragEnd;
    bool wantPan = a.onPanStart || a.onPanUpdate || a.onPanEnd;
    // One letter for each kind wanted: onTap with onPanUpdate gives "tp". Adding onTapUp leaves it
    // at "tp" and keeps the recognizers, while adding onLongPress gives "tlp" and replaces them.
    std::string shape = std::string(wantTap ? "t" : "") + (wantLong ? "l" : "") + (wantVertical ? "v" : "") +
                        (wantHorizontal ? "h" : "") + (wantPan ? "p" : "");
    if (shape == shape_ && gestures_ == &gestures) return;
    shape_ = shape;
    gestures_ = &gestures;
    // All are replaced, not just the kind that changed, because the list order matters and each
    // one is bound to the context it was made with.
    recognizers_.clear();
    // The order decides who wins a sweep: taps first.
    if (wantTap) {
      auto tap = std::make_unique<TapGestureRecognizer>(gestures);
      // Goes through component() at the moment of firing, not through a callback captured here;
      // otherwise a kept recognizer would go on calling closures of an older build.
      tap->onTapDown = [this](const TapDownDetails& d) { call(component().args().onTapDown, d); };
      tap->onTapUp = [this](const TapUpDetails& d) { call(component().args().onTapUp, d); };
      tap->onTap = [this] { call0(component().args().onTap); };
      tap->onTapCancel = [this] { call0(component().args().onTapCancel); };
      recognizers_.push_back(std::move(tap));
    }
    if (wantLong) {
      auto press = std::make_unique<LongPressGestureRecognizer>(gestures);
      press->onLongPressStart = [this](const LongPressDetails& d) { call(component().args().onLongPressStart, d); };
      press->onLongPress = [this] { call0(component().args().onLongPress); };
      press->onLongPressEnd = [this](const LongPressDetails& d) { call(component().args().onLongPressEnd, d); };
      recognizers_.push_back(std::move(press));
    }
    // Takes pointers to members of Args, so the three drag kinds share this code. The hooks copy
    // these pointers and apply them to the current args when they fire. The outer lambda holds
    // gestures by reference, which is fine as it runs only within this method.
    auto drag = [this, &gestures](DragAxis axis, auto start, auto update, auto end) {
      auto r = std::make_unique<DragGestureRecognizer>(gestures, axis);
      r->onStart = [this, start](const DragStartDetails& d) { call(component().args().*start, d); };
      r->onUpdate = [this, update](const DragUpdateDetails& d) { call(component().args().*update, d); };
      r->onEnd = [this, end](const DragEndDetails& d) { call(component().args().*end, d); };
      recognizers_.push_back(std::move(r));
    };
    using A = GestureDetector::Args;
    if (wantVertical) drag(DragAxis::kVertical, &A::onVerticalDragStart, &A::onVerticalDragUpdate, &A::onVerticalDragEnd);
    if (wantHorizontal) {
      drag(DragAxis::kHorizontal, &A::onHorizontalDragStart, &A::onHorizontalDragUpdate, &A::onHorizontalDragEnd);
    }
    if (wantPan) drag(DragAxis::kFree, &A::onPanStart, &A::onPanUpdate, &A::onPanEnd);
  }
  template <class F, class D>
  static void call(const F& f, const D& d) {
    if (f) f(d);
  }
  static void call0(const std::function<void()>& f) {
    if (f) f();
  }

  std::vector<std::unique_ptr<GestureRecognizer>> recognizers_;
  // Matches no combination of the letters above, so the first sync does not return early.
  std::string shape_ = "-";
  // Not owned, and used only to notice that the detector now has a different context.
  GestureContext* gestures_ = nullptr;
};

}  // namespace

std::unique_ptr<State> GestureDetector::createState() const { return std::make_unique<GestureDetectorState>(); }

}  // namespace toolkit
