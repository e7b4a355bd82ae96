// platform/toolkit/widgets/text.h
//
// Rich text, icons and the components that follow the text direction:
// - WidgetSpan: a placeholder span that holds a component, laid out in the flow
//   of the text (on the baseline, in the middle or at the bottom of the line);
// - RichText: a span tree with direction (the ambient one by default), soft
//   wrap, overflow (clip, ellipsis, fade, visible), text scale, strut, line
//   limit, width basis and locale; the components of its widget spans are its
//   children. Text::Rich() gives the same with the ambient default text style;
// - IconData and Icon: a code point of an icon font drawn at a size and
//   colour in a square box, mirrored in right-to-left when the icon asks;
// - DirectionalPadding, DirectionalAlign and DirectionalClipRRect: padding,
//   alignment and corner radii given by start and end, resolved against the
//   ambient Directionality.
//
// Example:
//   Make<RichText>(RichText::Args{.text = TextSpan::Make({.text = "Tap ", .children = {
//       std::make_shared<WidgetSpan>(Make<SizedBox>(20, 20), PlaceholderAlignment::kMiddle)}})});
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/painting/text.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/framework.h"

namespace toolkit {

class WidgetSpan : public PlaceholderSpan {
 public:
  explicit WidgetSpan(ComponentRef child, PlaceholderAlignment alignment = PlaceholderAlignment::kBottom,
                      TextBaseline baseline = TextBaseline::kAlphabetic, TextStyle style = {})
      : PlaceholderSpan(alignment, baseline, std::move(style)), child_(std::move(child)) {}
  const ComponentRef& child() const { return child_; }

 private:
  ComponentRef child_;
};

// The components of the widget spans of `span`, in text order.
std::vector<ComponentRef> WidgetSpanChildren(const InlineSpan& span);

class RichText : public MultiChildRenderObjectComponent {
 public:
  struct Args {
    InlineSpanRef text;
    TextAlign textAlign = TextAlign::kStart;
    // Unset: the ambient direction.
    std::optional<TextDirection> textDirection{};
    bool softWrap = true;
    TextOverflow overflow = TextOverflow::kClip;
    double textScaleFactor = 1.0;
    std::optional<int> maxLines{};
    std::optional<std::string> locale{};
    std::optional<StrutStyle> strutStyle{};
    TextWidthBasis textWidthBasis = TextWidthBasis::kLongestLine;
    KeyRef key{};
  };
  explicit RichText(Args args);
  static ComponentRef Make(Args args) { return std::make_shared<const RichText>(std::move(args)); }
  const Args& args() const { return args_; }
  std::shared_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  void debugDescribe(std::vector<std::string>& properties) const override;

 private:
  TextLayoutOptions options(BuildContext& context) const;
  Args args_;
};

// A glyph of an icon font. With matchTextDirection the glyph is mirrored in
// right-to-left text (arrows that point "forward").
struct IconData {
  int codePoint = 0;
  std::string fontFamily = "ToolkitIcons";
  bool matchTextDirection = false;
  bool operator==(const IconData&) const = default;
};

// The family of the toolkit's standard icons.
inline constexpr const char* kStandardIconFontFamily = "ToolkitIcons";

class Icon : public StatelessComponent {
 public:
  struct Args {
    IconData icon;
    double size = 24;
    Color color = Color(0xDD000000);
    // Read by screen readers instead of the glyph.
    std::optional<std::string> semanticLabel{};
    // Unset: the ambient direction.
    std::optional<TextDirection> textDirection{};
    KeyRef key{};
  };
  explicit Icon(Args args) : StatelessComponent(args.key), args_(std::move(args)) {}
  static ComponentRef Make(Args args) { return std::make_shared<const Icon>(std::move(args)); }
  const Args& args() const { return args_; }
  ComponentRef build(BuildContext& context) const override;
  void debugDescribe(std::vector<std::string>& properties) const override;

 private:
  Args args_;
};

// The UTF-8 form of one code point (U+FFFD for one that is not a character).
std::string CodePointToUtf8(int codePoint);

// A component of type `Target` made from `Value` resolved against the ambient
// direction, around a child.
template <class Value, class Target>
class DirectionalComponent : public StatelessComponent {
 public:
  DirectionalComponent(Value value, ComponentRef child, KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), value_(value), child_(std::move(child)) {}
  ComponentRef build(BuildContext& context) const override {
    return toolkit::Make<Target>(value_.resolve(Directionality::Of(context)), child_);
  }

 private:
  Value value_;
  ComponentRef child_;
};

using DirectionalPadding = DirectionalComponent<EdgeInsetsDirectional, Padding>;
using DirectionalAlign = DirectionalComponent<AlignmentDirectional, Align>;
using DirectionalClipRRect = DirectionalComponent<BorderRadiusDirectional, ClipRRect>;

}  // namespace toolkit
