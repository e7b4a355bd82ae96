// platform/toolkit/widgets/basic.h
//
// The basic components. Each is made with Make<T>(args) or, for those with many
// optional settings, T::Make({.field = ..., .child = ...}).
// - Layout: SizedBox (fixed size), ConstrainedBox (e.g. a minimum size),
//   Padding, Align and Center, Stack with Positioned children, Flex / Row /
//   Column with Expanded and Flexible children;
// - Decoration: DecoratedBox, Container (alignment, padding, colour or
//   decoration, size, constraints, margin, clip);
// - Clips: ClipRect, ClipRRect, ClipOval; Opacity, Offstage, IgnorePointer,
//   RepaintBoundary, Transform (translate, scale, rotate about an alignment);
// - Text with DefaultTextStyle; Directionality (rich text and icons: text.h);
// - Input: Listener (raw pointer events), GestureDetector (tap, long press,
//   horizontal, vertical and free drags, competing in the gesture arena);
// - Builder and ValueListenableBuilder<T>.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/gestures/recognizers.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/painting/text.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/rendering/boxes.h"
#include "platform/toolkit/rendering/layouts.h"
#include "platform/toolkit/widgets/framework.h"

namespace toolkit {

// ---------------------------------------------------------------- layout

class ConstrainedBox : public SingleChildRenderObjectComponent {
 public:
  // These constraints apply in addition to those from the parent. The child may be null, as in a
  // box that only takes up space.
  ConstrainedBox(BoxConstraints constraints, ComponentRef child = nullptr, KeyRef key = nullptr)
      : SingleChildRenderObjectComponent(std::move(child), std::move(key)), constraints_(constraints) {}
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
  const BoxConstraints& constraints() const { return constraints_; }

 private:
  BoxConstraints constraints_;
};

// SizedBox: a box of exactly the given width and/or height (the other free).
class SizedBox : public ConstrainedBox {
 public:
  // An unset side stays free: SizedBox(100, std::nullopt) is 100 wide and leaves the height open.
  // Nothing is stored beyond the constraints, so creating and updating the render object are
  // inherited from ConstrainedBox.
  SizedBox(std::optional<double> width, std::optional<double> height, ComponentRef child = nullptr,
           KeyRef key = nullptr)
      : ConstrainedBox(BoxConstraints::TightFor(width, height), std::move(child), std::move(key)) {}
  // As large as the constraints allow.
  static ComponentRef Expand(ComponentRef child = nullptr);
  // As small as the constraints allow: it asks for 0 by 0.
  static ComponentRef Shrink(ComponentRef child = nullptr);
};

// Keeps the given insets free around its child. Container uses it twice, inside the decoration for
// its padding and outside everything for its margin.
class Padding : public SingleChildRenderObjectComponent {
 public:
  Padding(EdgeInsets padding, ComponentRef child = nullptr, KeyRef key = nullptr)
      : SingleChildRenderObjectComponent(std::move(child), std::move(key)), padding_(padding) {}
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;

 private:
  EdgeInsets padding_;
};

// Places the child at an alignment within its own box. The two factors are optional, and unset
// ones reach the render object as unset.
class Align : public SingleChildRenderObjectComponent {
 public:
  Align(Alignment alignment, ComponentRef child = nullptr, std::optional<double> widthFactor = std::nullopt,
        std::optional<double> heightFactor = std::nullopt, KeyRef key = nullptr)
      : SingleChildRenderObjectComponent(std::move(child), std::move(key)),
        alignment_(alignment),
        widthFactor_(widthFactor),
        heightFactor_(heightFactor) {}
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;

 private:
  Alignment alignment_;
  std::optional<double> widthFactor_, heightFactor_;
};

// Align with the alignment fixed to the centre. It adds no settings, so it shares the render
// object type and the update of Align.
class Center : public Align {
 public:
  explicit Center(ComponentRef child = nullptr, std::optional<double> widthFactor = std::nullopt,
                  std::optional<double> heightFactor = std::nullopt, KeyRef key = nullptr)
      : Align(Alignment::Center(), std::move(child), widthFactor, heightFactor, std::move(key)) {}
};

// Lays its children over one another. A child wrapped in Positioned carries its own edges and size
// in its parent data; the alignment and fit given here are settings of the stack as a whole.
class Stack : public MultiChildRenderObjectComponent {
 public:
  // Meant for designated initializers, which C++ requires in the order of declaration. Moving a
  // field in this or another Args struct of this header can therefore break callers that name
  // several fields.
  struct Args {
    Alignment alignment = Alignment::TopLeft();
    StackFit fit = StackFit::kLoose;
    Clip clipBehavior = Clip::kHardEdge;
    std::vector<ComponentRef> children{};
    KeyRef key{};
  };
  // Only children and key are moved out for the base, which is initialised first; the fields read
  // after that are untouched.
  explicit Stack(Args args)
      : MultiChildRenderObjectComponent(std::move(args.children), std::move(args.key)),
        alignment_(args.alignment),
        fit_(args.fit),
        clip_(args.clipBehavior) {}
  // Makes the component const: its settings are fixed once built, and a change of look comes from
  // a new component whose values go to the existing render object through updateRenderObject.
  static ComponentRef Make(Args args) { return std::make_shared<const Stack>(std::move(args)); }
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;

 private:
  Alignment alignment_;
  StackFit fit_;
  Clip clip_;
};

// Tells an enclosing Stack where to put the child. It has an effect only when the child's render
// object carries StackParentData; otherwise applyParentData returns without doing anything.
class Positioned : public ParentDataComponent {
 public:
  struct Args {
    // Unset and 0 mean different things: left 0 pins the child to the left edge, an unset left
    // says nothing about that edge.
    std::optional<double> left{}, top{}, right{}, bottom{}, width{}, height{};
    ComponentRef child{};
    KeyRef key{};
  };
  explicit Positioned(Args args)
      : ParentDataComponent(args.child, args.key),
        left_(args.left),
        top_(args.top),
        right_(args.right),
        bottom_(args.bottom),
        width_(args.width),
        height_(args.height) {}
  static ComponentRef Make(Args args) { return std::make_shared<const Positioned>(std::move(args)); }
  // Pinned to all four edges.
  static ComponentRef Fill(ComponentRef child) { return Make({.left = 0, .top = 0, .right = 0, .bottom = 0, .child = std::move(child)}); }
  void applyParentData(RenderObject& renderObject) const override;
  void debugDescribe(std::vector<std::string>& properties) const override;

 private:
  std::optional<double> left_, top_, right_, bottom_, width_, height_;
};

// Shared base of Row and Column, holding all the settings of a line of children. Without further
// settings the children start at the beginning, the line takes the full main axis and they are
// centred across it.
class Flex : public MultiChildRenderObjectComponent {
 public:
  // Used by Row and Column too, whose Make functions take this inherited type. The direction is
  // left out because the constructor receives it separately.
  struct Args {
    MainAxisAlignment mainAxisAlignment = MainAxisAlignment::kStart;
    MainAxisSize mainAxisSize = MainAxisSize::kMax;
    CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::kCenter;
    std::vector<ComponentRef> children{};
    KeyRef key{};
  };
  Flex(Axis direction, Args args)
      : MultiChildRenderObjectComponent(std::move(args.children), std::move(args.key)),
        direction_(direction),
        main_(args.mainAxisAlignment),
        size_(args.mainAxisSize),
        cross_(args.crossAxisAlignment) {}
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;

 private:
  Axis direction_;
  MainAxisAlignment main_;
  MainAxisSize size_;
  CrossAxisAlignment cross_;
};

// Flex with a horizontal direction. It has no field or override of its own, so a change to Flex
// reaches it directly.
class Row : public Flex {
 public:
  explicit Row(Args args) : Flex(Axis::kHorizontal, std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const Row>(std::move(args)); }
};

class Column : public Flex {
 public:
  explicit Column(Args args) : Flex(Axis::kVertical, std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const Column>(std::move(args)); }
};

// Flexible: a child of a row or column that takes `flex` shares of the free
// space (loosely: it may be smaller). Expanded fills its share.
class Flexible : public ParentDataComponent {
 public:
  // The shares are relative to those of the siblings: with 300 of free space, flex 1 and flex 2
  // stand for 100 and 200.
  Flexible(ComponentRef child, int flex = 1, FlexFit fit = FlexFit::kLoose, KeyRef key = nullptr)
      : ParentDataComponent(std::move(child), std::move(key)), flex_(flex), fit_(fit) {}
  // Has an effect only under a flex parent, since it looks for FlexParentData. The parent is laid
  // out again only when flex or fit really changed.
  void applyParentData(RenderObject& renderObject) const override;

 private:
  int flex_;
  FlexFit fit_;
};

// Flexible with the tight fit, so the child has to fill its share instead of being allowed to stay
// smaller.
class Expanded : public Flexible {
 public:
  explicit Expanded(ComponentRef child, int flex = 1, KeyRef key = nullptr)
      : Flexible(std::move(child), flex, FlexFit::kTight, std::move(key)) {}
};

// ---------------------------------------------------------------- decoration

class DecoratedBox : public SingleChildRenderObjectComponent {
 public:
  // Paints the decoration behind the child unless told otherwise. It does not inset the child for
  // the decoration; Container does that itself by adding the decoration's padding to its own.
  DecoratedBox(BoxDecoration decoration, ComponentRef child = nullptr,
               DecorationPosition position = DecorationPosition::kBackground, KeyRef key = nullptr)
      : SingleChildRenderObjectComponent(std::move(child), std::move(key)),
        decoration_(std::move(decoration)),
        position_(position) {}
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;

 private:
  BoxDecoration decoration_;
  DecorationPosition position_;
};

// Container: margin, then the decoration (or colour) with its clip, then the
// size and constraints, then padding, then the aligned child.
class Container : public StatelessComponent {
 public:
  // An unset field adds no wrapper, so a container costs only the components that its settings
  // call for.
  struct Args {
    std::optional<Alignment> alignment{};
    std::optional<EdgeInsets> padding{};
    // Short for a decoration with just this colour; not used when decoration is set.
    std::optional<Color> color{};
    std::optional<BoxDecoration> decoration{};
    // The size of the decorated box, with padding inside it and margin outside it. Setting one
    // alone leaves the other axis to the constraints.
    std::optional<double> width{}, height{};
    std::optional<BoxConstraints> constraints{};
    std::optional<EdgeInsets> margin{};
    // Takes effect only together with a decoration or color, which supplies the outline to clip
    // to: an oval for a circle, a rounded rectangle for a border radius, else a plain rectangle.
    Clip clipBehavior = Clip::kNone;
    // May be null. The container then expands to fill the space it gets, unless constraints are
    // tight.
    ComponentRef child{};
    KeyRef key{};
  };
  // Bases are initialised before members, so the key is read before args is moved into args_. The
  // other components here that keep their whole Args rely on the same order.
  explicit Container(Args args) : StatelessComponent(args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const Container>(std::move(args)); }
  ComponentRef build(BuildContext& context) const override;

 private:
  Args args_;
};

// ---------------------------------------------------------------- clips and effects

class ClipRect : public SingleChildRenderObjectComponent {
 public:
  // Clips with a hard edge by default, unlike the rounded and oval clips below, which default to
  // anti-aliasing for their curved outline.
  explicit ClipRect(ComponentRef child, Clip clipBehavior = Clip::kHardEdge, KeyRef key = nullptr)
      : SingleChildRenderObjectComponent(std::move(child), std::move(key)), clip_(clipBehavior) {}
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;

 private:
  Clip clip_;
};

class ClipRRect : public SingleChildRenderObjectComponent {
 public:
  // The radius comes first and the child second. Container picks this clip when its decoration has
  // a border radius and is not a circle.
  ClipRRect(BorderRadius radius, ComponentRef child, Clip clipBehavior = Clip::kAntiAlias, KeyRef key = nullptr)
      : SingleChildRenderObjectComponent(std::move(child), std::move(key)), radius_(radius), clip_(clipBehavior) {}
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;

 private:
  BorderRadius radius_;
  Clip clip_;
};

class ClipOval : public SingleChildRenderObjectComponent {
 public:
  // Container uses this one for a decoration of circle shape.
  explicit ClipOval(ComponentRef child, Clip clipBehavior = Clip::kAntiAlias, KeyRef key = nullptr)
      : SingleChildRenderObjectComponent(std::move(child), std::move(key)), clip_(clipBehavior) {}
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;

 private:
  Clip clip_;
};

class Opacity : public SingleChildRenderObjectComponent {
 public:
  // Rebuilding with a new value over the same child comes down to one setOpacity on the existing
  // render object, which suits a fade that changes the value step by step.
  Opacity(double opacity, ComponentRef child, KeyRef key = nullptr)
      : SingleChildRenderObjectComponent(std::move(child), std::move(key)), opacity_(opacity) {}
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;

 private:
  double opacity_;
};

// Hides the child by a flag while the child stays in the component tree. Switching the flag
// therefore keeps the state below, which would be lost if the child were taken out.
class Offstage : public SingleChildRenderObjectComponent {
 public:
  explicit Offstage(bool offstage, ComponentRef child, KeyRef key = nullptr)
      : SingleChildRenderObjectComponent(std::move(child), std::move(key)), offstage_(offstage) {}
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;

 private:
  bool offstage_;
};

class IgnorePointer : public SingleChildRenderObjectComponent {
 public:
  // The child comes first here and the flag second, the reverse of Opacity and Offstage. Switching
  // the flag leaves the shape of the tree as it is, so the child keeps its state.
  explicit IgnorePointer(ComponentRef child, bool ignoring = true, KeyRef key = nullptr)
      : SingleChildRenderObjectComponent(std::move(child), std::move(key)), ignoring_(ignoring) {}
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;

 private:
  bool ignoring_;
};

// Has no settings to pass on, which is why it creates a render object but does not override
// updateRenderObject.
class RepaintBoundary : public SingleChildRenderObjectComponent {
 public:
  explicit RepaintBoundary(ComponentRef child, KeyRef key = nullptr)
      : SingleChildRenderObjectComponent(std::move(child), std::move(key)) {}
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override;
};

class Transform : public SingleChildRenderObjectComponent {
 public:
  struct Args {
    Matrix transform{};
    Offset origin{};
    // The point that the matrix is applied about, as a place in the child's box. The default is
    // the centre, so a caller who wants none has to pass std::nullopt, as Translate does.
    std::optional<Alignment> alignment = Alignment::Center();
    // When true, hit testing follows the transform too, so a tap lands where the child is seen.
    bool transformHitTests = true;
    ComponentRef child{};
    KeyRef key{};
  };
  // The base gets copies of child and key, then the whole struct moves into args_. Both references
  // to the child point to the same component.
  explicit Transform(Args args)
      : SingleChildRenderObjectComponent(args.child, args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const Transform>(std::move(args)); }
  static ComponentRef Translate(Offset offset, ComponentRef child);
  static ComponentRef Scale(double scale, ComponentRef child, Alignment alignment = Alignment::Center());
  // Clockwise by `radians` about `alignment` of the child's box.
  static ComponentRef Rotate(double radians, ComponentRef child, Alignment alignment = Alignment::Center());
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;

 private:
  Args args_;
};

// ---------------------------------------------------------------- text

class Directionality : public InheritedComponent {
 public:
  // Sets the direction for everything below child, until a nearer Directionality takes over, since
  // Of finds the nearest one.
  Directionality(TextDirection direction, ComponentRef child, KeyRef key = nullptr)
      : InheritedComponent(std::move(child), std::move(key)), direction_(direction) {}
  TextDirection direction() const { return direction_; }
  // The nearest direction above (left to right without one).
  static TextDirection Of(BuildContext& context);
  // The cast relies on old being a Directionality as well, the component that this one replaces.
  // With an equal direction the dependents are left alone, even if the child is new.
  bool updateShouldNotify(const InheritedComponent& old) const override {
    return static_cast<const Directionality&>(old).direction_ != direction_;
  }

 private:
  TextDirection direction_;
};

// DefaultTextStyle: the style that Text components below merge theirs into.
class DefaultTextStyle : public InheritedComponent {
 public:
  DefaultTextStyle(TextStyle style, ComponentRef child, KeyRef key = nullptr)
      : InheritedComponent(std::move(child), std::move(key)), style_(std::move(style)) {}
  const TextStyle& style() const { return style_; }
  // The nearest style above, or a TextStyle with nothing set when there is none. It is returned by
  // value, so the caller can merge into it without touching the ambient one.
  static TextStyle Of(BuildContext& context);
  // Compares whole styles by value, so a rebuild that makes an equal style anew does not disturb
  // the texts below.
  bool updateShouldNotify(const InheritedComponent& old) const override {
    return !(static_cast<const DefaultTextStyle&>(old).style_ == style_);
  }

 private:
  TextStyle style_;
};

// Text: a text (or, with Rich(), a span tree) in its style merged over the
// ambient default text style, laid out as a RichText.
class Text : public StatelessComponent {
 public:
  struct Args {
    std::string text;
    // What is set here wins over the ambient style; what is left unset is taken from it.
    TextStyle style{};
    TextAlign textAlign = TextAlign::kStart;
    std::optional<int> maxLines{};
    TextOverflow overflow = TextOverflow::kClip;
    bool softWrap = true;
    KeyRef key{};
    // Unset: the ambient direction.
    std::optional<TextDirection> textDirection{};
    // Unset: the text scale of the MediaQuery above (1 without one).
    std::optional<double> textScaleFactor{};
    std::optional<StrutStyle> strutStyle{};
    std::optional<std::string> locale{};
    TextWidthBasis textWidthBasis = TextWidthBasis::kLongestLine;
    // Shown instead of `text` when set (see Rich()).
    InlineSpanRef textSpan{};
  };
  explicit Text(Args args) : StatelessComponent(args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const Text>(std::move(args)); }
  // Short form for the common case; the remaining settings keep their defaults from Args.
  static ComponentRef Make(std::string text, TextStyle style = {}) {
    return Make(Args{.text = std::move(text), .style = std::move(style)});
  }
  // A span tree under the ambient default text style (merged with args.style).
  static ComponentRef Rich(InlineSpanRef span);
  // For a span tree that needs other settings too, such as maxLines. The span replaces
  // args.textSpan, and args.text is then not shown.
  static ComponentRef Rich(InlineSpanRef span, Args args);
  // Returns the plain string from the arguments. For a text made with Rich() this is not the text
  // of the span tree, which debugDescribe does report.
  const std::string& text() const { return args_.text; }
  ComponentRef build(BuildContext& context) const override;
  void debugDescribe(std::vector<std::string>& properties) const override;

 private:
  Args args_;
};

// ---------------------------------------------------------------- input

class Listener : public SingleChildRenderObjectComponent {
 public:
  using Handler = RenderPointerListener::Handler;
  struct Args {
    // Raw events with no arena between them: two listeners can both act on one pointer.
    // Recognizers, by contrast, compete, so use GestureDetector where one gesture has to win.
    Handler onPointerDown{}, onPointerMove{}, onPointerUp{}, onPointerCancel{};
    // By default the listener is hit only where its child is. GestureDetector passes its own
    // choice, since it may have no child.
    HitTestBehavior behavior = HitTestBehavior::kDeferToChild;
    ComponentRef child{};
    KeyRef key{};
  };
  explicit Listener(Args args) : SingleChildRenderObjectComponent(args.child, args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const Listener>(std::move(args)); }
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;

 private:
  Args args_;
};

// GestureScope: gives gesture detectors below the router and arena of their
// window (the binding puts one at the root).
class GestureScope : public InheritedComponent {
 public:
  // Stores the address only. The context must outlive this component and the detectors below that
  // use it.
  GestureScope(GestureContext& context, ComponentRef child)
      : InheritedComponent(std::move(child)), context_(&context) {}
  GestureContext& context() const { return *context_; }
  // The gesture context above `context` (for recognizers made in a build,
  // such as those of text spans); a StateError without one.
  static GestureContext& Of(BuildContext& context);
  // Compares the contexts by address, so a scope rebuilt around the same context notifies no one.
  bool updateShouldNotify(const InheritedComponent& old) const override {
    return static_cast<const GestureScope&>(old).context_ != context_;
  }

 private:
  // Not owned. It is never null, as it is set from a reference.
  GestureContext* context_;
};

// Carries callbacks only. The recognizers live in its state, because the component is replaced on
// a rebuild while a gesture may still be under way.
class GestureDetector : public StatefulComponent {
 public:
  // The callbacks fall into five groups: tap, long press, horizontal drag, vertical drag and free
  // drag. Setting one of a group brings in the recognizer for it, which then competes with the
  // others, so leave out gestures that are not needed.
  struct Args {
    std::function<void(const TapDownDetails&)> onTapDown{};
    std::function<void(const TapUpDetails&)> onTapUp{};
    std::function<void()> onTap{};
    std::function<void()> onTapCancel{};
    std::function<void(const LongPressDetails&)> onLongPressStart{};
    std::function<void()> onLongPress{};
    std::function<void(const LongPressDetails&)> onLongPressEnd{};
    // The three drag groups need matching signatures for start, update and end, because the state
    // wires them all with one helper that takes pointers to these members.
    std::function<void(const DragStartDetails&)> onHorizontalDragStart{};
    std::function<void(const DragUpdateDetails&)> onHorizontalDragUpdate{};
    std::function<void(const DragEndDetails&)> onHorizontalDragEnd{};
    std::function<void(const DragStartDetails&)> onVerticalDragStart{};
    std::function<void(const DragUpdateDetails&)> onVerticalDragUpdate{};
    std::function<void(const DragEndDetails&)> onVerticalDragEnd{};
    // A free drag, not bound to an axis. Set along with an axis drag it gets a recognizer of its
    // own, which joins after the axis ones.
    std::function<void(const DragStartDetails&)> onPanStart{};
    std::function<void(const DragUpdateDetails&)> onPanUpdate{};
    std::function<void(const DragEndDetails&)> onPanEnd{};
    // Unset: defer to the child when there is one, else translucent.
    std::optional<HitTestBehavior> behavior{};
    ComponentRef child{};
    KeyRef key{};
  };
  explicit GestureDetector(Args args) : StatefulComponent(args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const GestureDetector>(std::move(args)); }
  // The state calls this afresh whenever a gesture fires, which is how the callbacks of the latest
  // build are used without making new recognizers.
  const Args& args() const { return args_; }
  std::unique_ptr<State> createState() const override;

 private:
  Args args_;
};

// ---------------------------------------------------------------- builders

class Builder : public StatelessComponent {
 public:
  using BuildFunction = std::function<ComponentRef(BuildContext&)>;
  // Gives the function a context of its own, below whatever encloses the Builder. Lookups such as
  // Directionality::Of can then find a component created in the same build just above it. The
  // function must not be empty, as calling an empty std::function throws.
  explicit Builder(BuildFunction build, KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), build_(std::move(build)) {}
  ComponentRef build(BuildContext& context) const override { return build_(context); }

 private:
  BuildFunction build_;
};

// ValueListenableBuilder<T>: rebuilds when its listenable notifies, passing
// the current value and the (unchanged) child to the builder.
template <class T>
class ValueListenableBuilder : public StatefulComponent {
 public:
  using BuildFunction = std::function<ComponentRef(BuildContext&, const T& value, const ComponentRef& child)>;
  // The listenable must not be null, since the state uses it at once without a check. Pass as
  // child any part that does not depend on the value: it is made once and handed to each call of
  // the builder.
  ValueListenableBuilder(std::shared_ptr<ValueListenable<T>> listenable, BuildFunction builder,
                         ComponentRef child = nullptr, KeyRef key = nullptr)
      : StatefulComponent(std::move(key)),
        listenable_(std::move(listenable)),
        builder_(std::move(builder)),
        child_(std::move(child)) {}
  std::unique_ptr<State> createState() const override { return std::make_unique<BuilderState>(); }

 private:
  // Holds the subscription and a copy of the latest value. It subscribes in initState, moves over
  // in didUpdateComponent when the listenable changes, and unsubscribes in dispose, so it is
  // registered with one listenable at a time. Names from the base need this-> because the base
  // depends on T.
  class BuilderState : public StateOf<ValueListenableBuilder<T>> {
   public:
    void initState() override {
      // Read before the first build, which would otherwise show a default T until the first
      // notification.
      value_ = this->component().listenable_->value();
      // Looks up the listenable through component() on each notification, so the same listener can
      // serve a replacement. It captures this state, which is why it must be removed before the
      // state goes.
      listener_ = MakeListener([this] {
        this->setState([this] { value_ = this->component().listenable_->value(); });
      });
      this->component().listenable_->addListener(listener_);
    }
    void didUpdateComponent(const Component& oldComponent) override {
      auto& old = static_cast<const ValueListenableBuilder<T>&>(oldComponent);
      // Compares the pointers, not the values: another listenable holding an equal value still
      // needs the move. With the same one, a new builder or child leaves the subscription alone.
      if (old.listenable_ != this->component().listenable_) {
        old.listenable_->removeListener(listener_);
        // The new listenable may hold another value already and would not announce it, so it is
        // read here and not awaited.
        value_ = this->component().listenable_->value();
        this->component().listenable_->addListener(listener_);
      }
    }
    // The current component's listenable is the right one to leave, because didUpdateComponent
    // moves the subscription whenever it changes.
    void dispose() override { this->component().listenable_->removeListener(listener_); }
    ComponentRef build(BuildContext& context) override {
      // Uses the copy taken at the last notification and does not ask the listenable again.
      return this->component().builder_(context, value_, this->component().child_);
    }

   private:
    // Needs a T that can be default-constructed and assigned.
    T value_{};
    // Kept because removeListener has to be given the same listener that was added.
    ListenerRef listener_;
  };

  // Shared ownership keeps the listenable alive as long as a component refers to it, so the state
  // can still unsubscribe when others have let go of it.
  std::shared_ptr<ValueListenable<T>> listenable_;
  BuildFunction builder_;
  ComponentRef child_;
};

}  // namespace toolkit
