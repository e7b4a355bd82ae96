// platform/toolkit/rendering/boxes.h
//
// The basic one-child render boxes:
// - RenderConstrainedBox: adds constraints (a fixed or minimum size);
// - RenderPadding: insets its child;
// - RenderPositionedBox: aligns its child, optionally sizing itself to a factor
//   of the child's size;
// - RenderDecoratedBox: paints a BoxDecoration behind (or in front of) its child;
// - RenderClipRect / RenderClipRRect / RenderClipOval: clip the child to the box;
// - RenderOpacity: paints the child at an opacity (nothing at 0);
// - RenderOffstage: while offstage, the child is kept but neither laid out,
//   painted nor hit (the box takes the smallest size);
// - RenderIgnorePointer: while ignoring, nothing below is hit;
// - RenderRepaintBoundary: the child paints into a retained layer of its own;
// - RenderTransform: paints the child under a transform about an origin or an
//   alignment point; hit tests follow the transform;
// - RenderPointerListener: reports the raw pointer events that hit it;
// - RenderParagraph: a text or span tree (pango) with style, alignment, line
//   limit, ellipsis or fade, and the boxes of its placeholders.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/painting/text.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/rendering/box.h"

namespace toolkit {

class RenderConstrainedBox : public RenderProxyBox {
 public:
  explicit RenderConstrainedBox(BoxConstraints additional, std::shared_ptr<RenderBox> child = nullptr)
      : RenderProxyBox(std::move(child)), additional_(additional) {}
  const BoxConstraints& additionalConstraints() const { return additional_; }
  void setAdditionalConstraints(const BoxConstraints& c);
  void debugDescribe(std::vector<std::string>& properties) const override;

 protected:
  void performLayout() override;
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;

 private:
  BoxConstraints additional_;
};

// The shared part of boxes that place one child at an offset of their choice.
class RenderShiftedBox : public RenderBoxWithChild {
 public:
  void paint(PaintingContext& context, Offset offset) override;

 protected:
  bool hitTestChildren(BoxHitTestResult& result, Offset position) override;
};

class RenderPadding : public RenderShiftedBox {
 public:
  explicit RenderPadding(EdgeInsets padding, std::shared_ptr<RenderBox> child = nullptr) : padding_(padding) {
    setChild(std::move(child));
  }
  EdgeInsets padding() const { return padding_; }
  void setPadding(EdgeInsets padding);
  void debugDescribe(std::vector<std::string>& properties) const override;

 protected:
  void performLayout() override;
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;

 private:
  EdgeInsets padding_;
};

class RenderPositionedBox : public RenderShiftedBox {
 public:
  explicit RenderPositionedBox(Alignment alignment = Alignment::Center(),
                               std::optional<double> widthFactor = std::nullopt,
                               std::optional<double> heightFactor = std::nullopt,
                               std::shared_ptr<RenderBox> child = nullptr)
      : alignment_(alignment), widthFactor_(widthFactor), heightFactor_(heightFactor) {
    setChild(std::move(child));
  }
  void setAlignment(Alignment a);
  void setWidthFactor(std::optional<double> f);
  void setHeightFactor(std::optional<double> f);
  void debugDescribe(std::vector<std::string>& properties) const override;

 protected:
  void performLayout() override;
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;

 private:
  Alignment alignment_;
  std::optional<double> widthFactor_;
  std::optional<double> heightFactor_;
};

enum class DecorationPosition { kBackground, kForeground };

class RenderDecoratedBox : public RenderProxyBox {
 public:
  explicit RenderDecoratedBox(BoxDecoration decoration,
                              DecorationPosition position = DecorationPosition::kBackground,
                              std::shared_ptr<RenderBox> child = nullptr)
      : RenderProxyBox(std::move(child)), decoration_(std::move(decoration)), position_(position) {}
  const BoxDecoration& decoration() const { return decoration_; }
  void setDecoration(BoxDecoration decoration);
  void setPosition(DecorationPosition position);
  void paint(PaintingContext& context, Offset offset) override;
  void debugDescribe(std::vector<std::string>& properties) const override;

 protected:
  bool hitTestSelf(Offset position) override { return decoration_.hitTest(size(), position); }

 private:
  BoxDecoration decoration_;
  DecorationPosition position_;
};

class RenderClipRect : public RenderProxyBox {
 public:
  explicit RenderClipRect(Clip behavior = Clip::kHardEdge, std::shared_ptr<RenderBox> child = nullptr)
      : RenderProxyBox(std::move(child)), behavior_(behavior) {}
  void setClipBehavior(Clip behavior);
  void paint(PaintingContext& context, Offset offset) override;
  bool hitTest(BoxHitTestResult& result, Offset position) override;
  void debugDescribe(std::vector<std::string>& properties) const override;
  std::optional<Rect> describeApproximatePaintClip(const RenderObject&) const override {
    if (behavior_ == Clip::kNone) return std::nullopt;
    return paintBounds();
  }

 protected:
  Clip behavior_;
};

class RenderClipRRect : public RenderClipRect {
 public:
  explicit RenderClipRRect(BorderRadius radius, Clip behavior = Clip::kAntiAlias,
                           std::shared_ptr<RenderBox> child = nullptr)
      : RenderClipRect(behavior, std::move(child)), radius_(radius) {}
  void setBorderRadius(BorderRadius radius);
  void paint(PaintingContext& context, Offset offset) override;
  bool hitTest(BoxHitTestResult& result, Offset position) override;

 private:
  BorderRadius radius_;
};

class RenderClipOval : public RenderClipRect {
 public:
  explicit RenderClipOval(Clip behavior = Clip::kAntiAlias, std::shared_ptr<RenderBox> child = nullptr)
      : RenderClipRect(behavior, std::move(child)) {}
  void paint(PaintingContext& context, Offset offset) override;
  bool hitTest(BoxHitTestResult& result, Offset position) override;
};

class RenderOpacity : public RenderProxyBox {
 public:
  explicit RenderOpacity(double opacity = 1.0, std::shared_ptr<RenderBox> child = nullptr)
      : RenderProxyBox(std::move(child)), opacity_(opacity) {}
  double opacity() const { return opacity_; }
  void setOpacity(double opacity);
  // Partial opacity paints through a layer of its own.
  bool alwaysNeedsCompositing() const override {
    int a = alpha();
    return child() && a != 0 && a != 255;
  }
  void paint(PaintingContext& context, Offset offset) override;
  void debugDescribe(std::vector<std::string>& properties) const override;

 private:
  int alpha() const;
  double opacity_;
};

class RenderOffstage : public RenderProxyBox {
 public:
  explicit RenderOffstage(bool offstage = true, std::shared_ptr<RenderBox> child = nullptr)
      : RenderProxyBox(std::move(child)), offstage_(offstage) {}
  bool offstage() const { return offstage_; }
  void setOffstage(bool offstage);
  void paint(PaintingContext& context, Offset offset) override;
  bool hitTest(BoxHitTestResult& result, Offset position) override;
  void debugDescribe(std::vector<std::string>& properties) const override;
  // An offstage child is not painted at all.
  std::optional<Rect> describeApproximatePaintClip(const RenderObject&) const override {
    if (offstage_) return Rect{};
    return std::nullopt;
  }

 protected:
  void performLayout() override;
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;

 private:
  bool offstage_;
};

class RenderIgnorePointer : public RenderProxyBox {
 public:
  explicit RenderIgnorePointer(bool ignoring = true, std::shared_ptr<RenderBox> child = nullptr)
      : RenderProxyBox(std::move(child)), ignoring_(ignoring) {}
  void setIgnoring(bool ignoring) { ignoring_ = ignoring; }
  bool hitTest(BoxHitTestResult& result, Offset position) override;
  void debugDescribe(std::vector<std::string>& properties) const override;

 private:
  bool ignoring_;
};

class RenderRepaintBoundary : public RenderProxyBox {
 public:
  using RenderProxyBox::RenderProxyBox;
  bool isRepaintBoundary() const override { return true; }
};

class RenderTransform : public RenderProxyBox {
 public:
  // The child is painted under `transform`, applied about `origin` (an offset
  // in the box) and, when given, about the `alignment` point of the box.
  explicit RenderTransform(Matrix transform, Offset origin = {}, std::optional<Alignment> alignment = std::nullopt,
                           bool transformHitTests = true, std::shared_ptr<RenderBox> child = nullptr)
      : RenderProxyBox(std::move(child)),
        transform_(transform),
        origin_(origin),
        alignment_(alignment),
        transformHitTests_(transformHitTests) {}
  void setTransform(const Matrix& transform);
  void setOrigin(Offset origin);
  void setAlignment(std::optional<Alignment> alignment);
  void setTransformHitTests(bool value) { transformHitTests_ = value; }
  // The transform as applied: child coordinates → this box's coordinates.
  Matrix effectiveTransform() const;
  void paint(PaintingContext& context, Offset offset) override;
  bool hitTest(BoxHitTestResult& result, Offset position) override;
  void applyPaintTransform(const RenderObject& child, Matrix& transform) const override;
  void debugDescribe(std::vector<std::string>& properties) const override;

 private:
  Matrix transform_;
  Offset origin_;
  std::optional<Alignment> alignment_;
  bool transformHitTests_;
};

class RenderPointerListener : public RenderProxyBoxWithHitTestBehavior {
 public:
  using Handler = std::function<void(const PointerEvent&)>;
  explicit RenderPointerListener(HitTestBehavior behavior = HitTestBehavior::kDeferToChild,
                                 std::shared_ptr<RenderBox> child = nullptr)
      : RenderProxyBoxWithHitTestBehavior(behavior, std::move(child)) {}
  Handler onPointerDown, onPointerMove, onPointerUp, onPointerCancel;
  void handleEvent(const PointerEvent& event, const HitTestEntry& entry) override;

 protected:
  // A listener with no child still takes the space it is given.
  void performLayout() override;
};

// RenderParagraph: a text (a plain text and style, or a span tree) laid out by
// pango. Its children are the boxes of the tree's placeholders, in text order:
// each is laid out loosely within the paragraph's width and placed where its
// placeholder lies. A pointer that goes down on a span with a recognizer is
// given to that recognizer. With the fade overflow, text cut off at the end of
// a line (or below the last line) fades out.
class RenderParagraph : public RenderBoxContainer {
 public:
  RenderParagraph(std::string text, TextStyle style, TextAlign align = TextAlign::kStart,
                  std::optional<int> maxLines = std::nullopt, TextOverflow overflow = TextOverflow::kClip,
                  bool softWrap = true);
  RenderParagraph(InlineSpanRef span, TextLayoutOptions options, bool softWrap = true);
  // The plain text (a placeholder as U+FFFC).
  const std::string& text() const { return text_; }
  const InlineSpanRef& span() const { return span_; }
  const TextLayoutOptions& options() const { return options_; }
  // setText() and setStyle() make the text one plain span.
  void setText(std::string text);
  void setStyle(TextStyle style);
  void setSpan(InlineSpanRef span);
  void setOptions(TextLayoutOptions options);
  void setTextAlign(TextAlign align);
  void setMaxLines(std::optional<int> maxLines);
  void setOverflow(TextOverflow overflow);
  void setSoftWrap(bool softWrap);
  bool didExceedMaxLines() const { return layout_ && layout_->didExceedMaxLines(); }
  int lineCount() const { return layout_ ? layout_->lineCount() : 0; }
  double firstBaseline() { return textLayout().firstBaseline(); }
  // The laid-out text (made on demand).
  TextLayout& textLayout();
  void paint(PaintingContext& context, Offset offset) override;
  void handleEvent(const PointerEvent& event, const HitTestEntry& entry) override;
  void debugDescribe(std::vector<std::string>& properties) const override;

 protected:
  void performLayout() override;
  bool hitTestSelf(Offset) override { return true; }
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;

 private:
  void changed();
  double heightForWidth(double width);
  std::vector<PlaceholderDimensions> layoutPlaceholders(double maxWidth);
  std::vector<PlaceholderDimensions> placeholderIntrinsics();
  void paintFade(Canvas& canvas, Offset offset);
  std::string text_;
  TextStyle style_;
  InlineSpanRef span_;
  TextLayoutOptions options_;
  bool softWrap_;
  std::unique_ptr<TextLayout> layout_;
};

}  // namespace toolkit
