#include "platform/toolkit/painting/text_span.h"

#include <optional>

namespace toolkit {

namespace {

std::string JoinTexts(const InlineSpan& root, bool useSemanticsLabels) {
  std::string out;
  root.visit([&](const InlineSpan& span, const TextStyle&) {
    if (const TextSpan* t = span.asTextSpan()) {
      out += useSemanticsLabels && t->semanticsLabel() ? *t->semanticsLabel() : t->text();
    }
    if (span.asPlaceholder()) out += kPlaceholderCharacter;
    return true;
  });
  return out;
}

// `own` merged over `parent`: one of the two itself when the other is empty
// (merging changes nothing then), else the merged style made in `merged`.
const TextStyle& Resolve(const TextStyle& parent, const TextStyle& own, std::optional<TextStyle>& merged) {
  static const TextStyle empty;
  if (own == empty) return parent;
  if (parent == empty) return own;
  return merged.emplace(parent.merge(own));
}

}  // namespace

std::string InlineSpan::toPlainText() const { return JoinTexts(*this, false); }

std::string InlineSpan::toSemanticsLabel() const { return JoinTexts(*this, true); }

const InlineSpan* InlineSpan::spanAtCodeUnit(int offset) const {
  const InlineSpan* found = nullptr;
  int position = 0;
  visit([&](const InlineSpan& span, const TextStyle&) {
    int length = 0;
    if (const TextSpan* t = span.asTextSpan()) length = Utf16Length(t->text());
    if (span.asPlaceholder()) length = 1;
    if (offset >= position && offset < position + length) {
      found = &span;
      return false;
    }
    position += length;
    return true;
  });
  return found;
}

// The style is kept once, by the span base; the copy in the arguments is
// left empty.
TextSpan::TextSpan(Args args) : InlineSpan(std::move(args.style)), args_(std::move(args)) { args_.style = {}; }

SpanMouseCursor TextSpan::mouseCursor() const {
  if (args_.mouseCursor) return *args_.mouseCursor;
  return args_.recognizer ? SpanMouseCursor::kClick : SpanMouseCursor::kDefer;
}

bool TextSpan::visit(const Visitor& visitor, const TextStyle& parentStyle) const {
  // Merging an empty style, or over an empty one, gives the other unchanged:
  // that one is passed on rather than a copy.
  std::optional<TextStyle> merged;
  const TextStyle& resolved = Resolve(parentStyle, style(), merged);
  if (!visitor(*this, resolved)) return false;
  for (const InlineSpanRef& child : args_.children) {
    if (child && !child->visit(visitor, resolved)) return false;
  }
  return true;
}

bool TextSpan::equals(const InlineSpan& other) const {
  const TextSpan* o = other.asTextSpan();
  if (!o || o->style() != style() || o->args_.text != args_.text || o->args_.recognizer != args_.recognizer ||
      o->args_.mouseCursor != args_.mouseCursor || o->args_.semanticsLabel != args_.semanticsLabel ||
      o->args_.children.size() != args_.children.size()) {
    return false;
  }
  for (size_t i = 0; i < args_.children.size(); ++i) {
    const InlineSpanRef& a = args_.children[i];
    const InlineSpanRef& b = o->args_.children[i];
    if (!a || !b ? a != b : !a->equals(*b)) return false;
  }
  return true;
}

bool PlaceholderSpan::equals(const InlineSpan& other) const {
  const PlaceholderSpan* o = other.asPlaceholder();
  return o && o->alignment_ == alignment_ && o->baseline_ == baseline_ && o->style() == style();
}

bool PlaceholderSpan::visit(const Visitor& visitor, const TextStyle& parentStyle) const {
  std::optional<TextStyle> merged;
  return visitor(*this, Resolve(parentStyle, style(), merged));
}

}  // namespace toolkit
