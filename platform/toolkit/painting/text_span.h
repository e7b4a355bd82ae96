// platform/toolkit/painting/text_span.h
//
// Rich text as a tree of spans, and the UTF-16 offsets that address it:
// - InlineSpan: a node of the tree with a style that its children inherit;
// - TextSpan: a text and children, with an optional tap recognizer (any
//   SpanRecognizer: pointer-downs on its text go to it), a mouse cursor and a
//   semantics label that stand for the span;
// - PlaceholderSpan: room for a box (a component, in the widget layer) in the
//   flow of the text: one U+FFFC code unit, on the alphabetic baseline, in the
//   middle of the line or at its bottom;
// Offsets into span trees count UTF-16 code units (utf16.h).
//
// Example:
//   auto span = toolkit::TextSpan::Make({.text = "Hello ", .children = {
//       toolkit::TextSpan::Make({.text = "world", .style = {.fontWeight = 700}})}});
//   toolkit::TextLayout layout(span, {});
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/toolkit/painting/text.h"
#include "platform/toolkit/painting/utf16.h"

namespace toolkit {

struct PointerEvent;  // the gestures library's pointer event

// What a span's text does with a pointer that goes down on it; the gestures
// library's tap recognizers are the usual ones.
class SpanRecognizer {
 public:
  virtual ~SpanRecognizer() = default;
  virtual void addPointer(const PointerEvent& down) = 0;
};

// The cursor a mouse shows over a span: the parent's, the basic arrow, or the
// hand that says the text can be clicked.
enum class SpanMouseCursor { kDefer, kBasic, kClick };

enum class PlaceholderAlignment { kBaseline, kMiddle, kBottom };
enum class TextBaseline { kAlphabetic, kIdeographic };

// The object replacement character that stands for a placeholder in the text.
inline constexpr const char* kPlaceholderCharacter = "\uFFFC";

class TextSpan;
class PlaceholderSpan;

class InlineSpan {
 public:
  explicit InlineSpan(TextStyle style) : style_(std::move(style)) {}
  virtual ~InlineSpan() = default;
  const TextStyle& style() const { return style_; }
  // Visits this span and those below it in text order, each with its style
  // merged over its parent's (`parentStyle` for this span). A visitor that
  // returns false ends the walk; visit() then returns false.
  using Visitor = std::function<bool(const InlineSpan& span, const TextStyle& style)>;
  virtual bool visit(const Visitor& visitor, const TextStyle& parentStyle = {}) const = 0;
  // The text of the tree, a placeholder as U+FFFC.
  std::string toPlainText() const;
  // What a screen reader says for the tree: the plain text with each text
  // span's own text replaced by its semantics label, where it has one.
  std::string toSemanticsLabel() const;
  // The span whose own text holds the code unit at `offset`, or null.
  const InlineSpan* spanAtCodeUnit(int offset) const;
  virtual const TextSpan* asTextSpan() const { return nullptr; }
  virtual const PlaceholderSpan* asPlaceholder() const { return nullptr; }
  // Whether both trees lay out and behave alike (same texts, styles,
  // recognizers and placeholders), so a layout of one serves the other.
  virtual bool equals(const InlineSpan& other) const = 0;

 private:
  TextStyle style_;
};

class TextSpan : public InlineSpan {
 public:
  struct Args {
    std::string text{};
    TextStyle style{};
    std::vector<InlineSpanRef> children{};
    std::shared_ptr<SpanRecognizer> recognizer{};
    // Unset: the click cursor over a span with a recognizer, else the parent's.
    std::optional<SpanMouseCursor> mouseCursor{};
    // What a screen reader says for this span instead of its text.
    std::optional<std::string> semanticsLabel{};
  };
  explicit TextSpan(Args args);
  static std::shared_ptr<const TextSpan> Make(Args args) { return std::make_shared<const TextSpan>(std::move(args)); }
  const std::string& text() const { return args_.text; }
  const std::vector<InlineSpanRef>& children() const { return args_.children; }
  const std::shared_ptr<SpanRecognizer>& recognizer() const { return args_.recognizer; }
  SpanMouseCursor mouseCursor() const;
  const std::optional<std::string>& semanticsLabel() const { return args_.semanticsLabel; }
  bool visit(const Visitor& visitor, const TextStyle& parentStyle = {}) const override;
  const TextSpan* asTextSpan() const override { return this; }
  bool equals(const InlineSpan& other) const override;

 private:
  Args args_;
};

class PlaceholderSpan : public InlineSpan {
 public:
  PlaceholderSpan(PlaceholderAlignment alignment = PlaceholderAlignment::kBottom,
                  TextBaseline baseline = TextBaseline::kAlphabetic, TextStyle style = {})
      : InlineSpan(std::move(style)), alignment_(alignment), baseline_(baseline) {}
  PlaceholderAlignment alignment() const { return alignment_; }
  TextBaseline baseline() const { return baseline_; }
  bool visit(const Visitor& visitor, const TextStyle& parentStyle = {}) const override;
  const PlaceholderSpan* asPlaceholder() const override { return this; }
  bool equals(const InlineSpan& other) const override;

 private:
  PlaceholderAlignment alignment_;
  TextBaseline baseline_;
};

}  // namespace toolkit
