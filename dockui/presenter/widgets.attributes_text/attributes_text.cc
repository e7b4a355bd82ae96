#include "dockui/presenter/attributes_text.h"

#include <cstdint>

#include "dockui/presenter/text_span.h"
#include "platform/toolkit/painting/utf16.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/layout.h"

namespace dockui::presenter {

namespace {

// One character of a UTF-8 text: its code point and where it starts, in bytes
// and in UTF-16 code units. A byte that starts no valid sequence is one
// character (U+FFFD), as the text layer counts it.
struct Character {
  char32_t codePoint;
  size_t byte;
  size_t bytes;
  int unit;
};

std::vector<Character> CharactersOf(std::string_view text) {
  std::vector<Character> characters;
  int unit = 0;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    char32_t codePoint = 0xFFFD;
    if (length == 0 || i + length > text.size()) {
      length = 1;
    } else {
      codePoint = length == 1 ? lead : lead & (0x7F >> length);
      for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
          codePoint = 0xFFFD;
          length = 1;
          break;
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
      }
    }
    characters.push_back({codePoint, i, length, unit});
    unit += codePoint > 0xFFFF ? 2 : 1;
    i += length;
  }
  return characters;
}

bool IsBreakSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0x1680 || c == 0x180E ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 ||
         c == 0xFEFF;
}

bool IsTrimmed(char32_t c) { return IsBreakSpace(c) || c == 0xA0; }

int Length(std::string_view text) { return toolkit::Utf16Length(text); }

}  // namespace

int lastWhitespaceOffset(std::string_view text) {
  std::vector<Character> characters = CharactersOf(text);
  for (auto it = characters.rbegin(); it != characters.rend(); ++it) {
    if (IsBreakSpace(it->codePoint)) return it->unit;
  }
  return -1;
}

namespace internal {

std::string trimLeft(std::string_view text) {
  for (const Character& c : CharactersOf(text)) {
    if (!IsTrimmed(c.codePoint)) return std::string(text.substr(c.byte));
  }
  return "";
}

std::string trimRight(std::string_view text) {
  std::vector<Character> characters = CharactersOf(text);
  for (auto it = characters.rbegin(); it != characters.rend(); ++it) {
    if (!IsTrimmed(it->codePoint)) return std::string(text.substr(0, it->byte + it->bytes));
  }
  return "";
}

}  // namespace internal

MeasuredText::MeasuredText(std::string text, toolkit::TextStyle style, double maxWidth,
                           toolkit::TextDirection textDirection)
    : text_(std::move(text)), style_(std::move(style)), maxWidth_(maxWidth), textDirection_(textDirection) {
  didExceedMaxLines_ = exceedsOneLine(text_);
  if (!didExceedMaxLines_) {
    firstLineEnd_ = Length(text_);
    nextLineStart_ = -1;
    return;
  }
  findLineBoundaries();
}

bool MeasuredText::exceedsOneLine(const std::string& text) {
  // Only the line count matters, so the width basis is the longest line: the
  // parent's basis would lay the text out a second time, unbounded.
  toolkit::TextLayout layout(toolkit::TextSpan::Make({.text = text, .style = style_}),
                             toolkit::TextLayoutOptions{.align = toolkit::TextAlign::kStart,
                                                        .direction = textDirection_,
                                                        .maxLines = 1,
                                                        .textScaleFactor = 1.0,
                                                        .widthBasis = toolkit::TextWidthBasis::kLongestLine});
  layout.layout(0, maxWidth_);
  return layout.didExceedMaxLines();
}

void MeasuredText::findLineBoundaries() {
  int whitespace = lastWhitespaceOffset(text_);
  int end = Length(text_);
  bool exceeded = true;
  while (exceeded && whitespace > 0) {
    std::string prefix = internal::trimRight(substringSafe(text_, 0, whitespace));
    exceeded = exceedsOneLine(prefix);
    end = Length(prefix);
    whitespace = lastWhitespaceOffset(prefix);
  }
  if (whitespace >= 1) {
    firstLineEnd_ = end;
    nextLineStart_ = Length(text_) - Length(internal::trimLeft(substringSafe(text_, end)));
    return;
  }
  // A single word wider than the line: fill the line to its last fitting
  // character. Whole characters are dropped, so a surrogate pair is never cut.
  std::vector<Character> characters = CharactersOf(text_);
  size_t count = characters.size();
  while (count > 1) {
    std::string rest = text_.substr(0, characters[count - 1].byte + characters[count - 1].bytes);
    if (!exceedsOneLine(rest)) break;
    --count;
  }
  firstLineEnd_ = nextLineStart_ =
      count == 0 ? 0 : characters[count - 1].unit + (characters[count - 1].codePoint > 0xFFFF ? 2 : 1);
}

namespace internal {

void AttributeLinesBuilder::append(const std::string& attribute) {
  if (full() || attribute.empty()) return;
  std::string candidate = currentLine_.empty() ? attribute : currentLine_ + AttributesText::kSeparator + attribute;
  MeasuredText measured(candidate, textStyle_, maxWidth_, textDirection_);
  if (!measured.didExceedMaxLines()) {
    currentLine_ = std::move(candidate);
    return;
  }
  if (int(lines_.size()) >= maxLines_ - 1) {
    // The last line: what does not fit of the candidate is dropped.
    addLine(currentLine_.empty() ? attribute : currentLine_);
    currentLine_.clear();
    return;
  }
  if (!currentLine_.empty()) {
    // More than the separator's three characters fit after the current line.
    if (measured.firstLineEnd() > Length(currentLine_) + 3) {
      addLine(substringSafe(candidate, 0, measured.firstLineEnd()));
      currentLine_ = substringSafe(candidate, measured.nextLineStart());
    } else {
      addLine(currentLine_);
      currentLine_ = attribute;
    }
    return;
  }
  addLine(substringSafe(candidate, 0, measured.firstLineEnd()));
  currentLine_ = trimLeft(substringSafe(candidate, measured.nextLineStart()));
}

std::vector<std::string> AttributeLinesBuilder::build() {
  if (full() || currentLine_.empty()) return lines_;
  addLine(std::move(currentLine_));
  currentLine_.clear();
  return lines_;
}

}  // namespace internal

toolkit::ComponentRef AttributesText::build(toolkit::BuildContext&) const {
  Args args = args_;
  return toolkit::Make<toolkit::LayoutBuilder>([args](toolkit::BuildContext& context,
                                                      const toolkit::BoxConstraints& constraints) {
    internal::AttributeLinesBuilder builder(constraints.maxWidth, toolkit::Directionality::Of(context), args.maxLines,
                                            args.textStyle);
    for (const std::string& attribute : args.attributes) builder.append(attribute);
    std::vector<toolkit::ComponentRef> lines;
    for (std::string& line : builder.build()) {
      lines.push_back(toolkit::Text::Make({.text = std::move(line),
                                           .style = args.textStyle,
                                           .textAlign = toolkit::TextAlign::kStart,
                                           .maxLines = args.maxLines,
                                           .overflow = toolkit::TextOverflow::kEllipsis,
                                           .textScaleFactor = 1.0}));
    }
    return toolkit::Column::Make({.mainAxisAlignment = toolkit::MainAxisAlignment::kStart,
                                  .mainAxisSize = toolkit::MainAxisSize::kMax,
                                  .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                                  .children = std::move(lines),
                                  .key = args.linesKey});
  });
}

}  // namespace dockui::presenter
