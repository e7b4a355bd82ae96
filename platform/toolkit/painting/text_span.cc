#include "platform/toolkit/painting/text_span.h"

#include <algorithm>

namespace toolkit {

namespace {

// The length of the UTF-8 sequence that starts at `i`, and whether it encodes
// a character outside the basic plane (two UTF-16 code units). A byte that
// starts no valid sequence counts as one character of one byte.
struct Sequence {
  size_t bytes = 1;
  bool pair = false;
};

Sequence SequenceAt(std::string_view s, size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > s.size()) return {};
  for (size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return {};
  }
  return {n, n == 4};
}

}  // namespace

std::string InlineSpan::toPlainText() const {
  std::string out;
  visit([&](const InlineSpan& span, const TextStyle&) {
    if (const TextSpan* t = span.asTextSpan()) out += t->text();
    if (span.asPlaceholder()) out += kPlaceholderCharacter;
    return true;
  });
  return out;
}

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

TextSpan::TextSpan(Args args) : InlineSpan(args.style), args_(std::move(args)) {}

SpanMouseCursor TextSpan::mouseCursor() const {
  if (args_.mouseCursor) return *args_.mouseCursor;
  return args_.recognizer ? SpanMouseCursor::kClick : SpanMouseCursor::kDefer;
}

bool TextSpan::visit(const Visitor& visitor, const TextStyle& parentStyle) const {
  TextStyle resolved = parentStyle.merge(style());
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
  return visitor(*this, parentStyle.merge(style()));
}

Utf16Index::Utf16Index(std::string_view s) : unitOfByte_(s.size() + 1, 0) {
  size_t i = 0;
  while (i < s.size()) {
    Sequence seq = SequenceAt(s, i);
    int unit = int(units_.size());
    for (size_t k = 0; k < seq.bytes; ++k) unitOfByte_[i + k] = unit;
    units_.push_back(uint32_t(i));
    trail_.push_back(false);
    if (seq.pair) {
      units_.push_back(uint32_t(i + seq.bytes));
      trail_.push_back(true);
    }
    i += seq.bytes;
  }
  unitOfByte_[s.size()] = int(units_.size());
  units_.push_back(uint32_t(s.size()));
  trail_.push_back(false);
}

int Utf16Index::clamp(int64_t offset) const {
  int64_t n = length();
  int64_t o = std::clamp<int64_t>(offset, 0, n);
  if (o < n && trail_[size_t(o)]) ++o;
  return int(o);
}

size_t Utf16Index::byteOffset(int64_t offset) const { return units_[size_t(clamp(offset))]; }

int Utf16Index::codeUnitOffset(size_t byte) const { return unitOfByte_[std::min(byte, unitOfByte_.size() - 1)]; }

std::string Utf16Substring(std::string_view utf8, int64_t start, int64_t end) {
  Utf16Index index(utf8);
  size_t from = index.byteOffset(start);
  size_t to = index.byteOffset(end);
  if (to <= from) return {};
  return std::string(utf8.substr(from, to - from));
}

int Utf16Length(std::string_view utf8) {
  int n = 0;
  for (size_t i = 0; i < utf8.size();) {
    Sequence seq = SequenceAt(utf8, i);
    n += seq.pair ? 2 : 1;
    i += seq.bytes;
  }
  return n;
}

}  // namespace toolkit
