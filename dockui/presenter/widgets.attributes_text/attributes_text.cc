#include "dockui/presenter/widgets.attributes_text/attributes_text.h"

#include <cstdint>

#include "dockui/presenter/widgets.text_span/text_span.h"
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

// Whether `text` needs more than one line of `maxWidth`.
bool ExceedsOneLine(const std::string& text, const toolkit::TextStyle& style, double maxWidth,
                    toolkit::TextDirection direction) {
  // Only the line count matters, so the width basis is the longest line: the
  // parent's basis would lay the text out a second time, unbounded.
  toolkit::TextLayout layout(toolkit::TextSpan::Make({.text = text, .style = style}),
                             toolkit::TextLayoutOptions{.align = toolkit::TextAlign::kStart,
                                                        .direction = direction,
                                                        .maxLines = 1,
                                                        .textScaleFactor = 1.0,
                                                        .widthBasis = toolkit::TextWidthBasis::kLongestLine});
  layout.layout(0, maxWidth);
  return layout.didExceedMaxLines();
}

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
                           toolkit::TextDirection textDirection, std::optional<bool> exceeds)
    : text_(std::move(text)), style_(std::move(style)), maxWidth_(maxWidth), textDirection_(textDirection) {
  didExceedMaxLines_ = exceeds ? *exceeds : exceedsOneLine(text_);
  if (!didExceedMaxLines_) {
    firstLineEnd_ = Length(text_);
    nextLineStart_ = -1;
    return;
  }
  findLineBoundaries();
}

bool MeasuredText::exceedsOneLine(const std::string& text) {
  return ExceedsOneLine(text, style_, maxWidth_, textDirection_);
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
  MeasuredText measured(candidate, textStyle_, maxWidth_, textDirection_,
                        !knownLong_.empty() && candidate == knownLong_ ? std::optional<bool>(true) : std::nullopt);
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

void AttributeLinesBuilder::appendAll(const std::vector<std::string>& attributes) {
  // From an empty builder, the attributes are appended to one line as long
  // as they fit: each line tried is the start of the next one, up to all of
  // them joined. A start of a text that fits on one line fits as well, so
  // when all of them joined fit, one layout settles the line; when they do
  // not, the packing below meets that text again and knows it is too long.
  if (lines_.empty() && currentLine_.empty() && !full()) {
    std::string whole;
    int kept = 0;
    for (const std::string& attribute : attributes) {
      if (attribute.empty()) continue;
      if (kept++ > 0) whole += AttributesText::kSeparator;
      whole += attribute;
    }
    // Trying them joined first costs a layout when an earlier line already
    // overflows, so it is done only where they likely fit: at half the font
    // size a character, a fair average advance of letters.
    const double fontSize = textStyle_.fontSize.value_or(toolkit::kDefaultFontSize);
    if (kept >= 2 && Length(whole) * fontSize / 2 <= maxWidth_) {
      if (!ExceedsOneLine(whole, textStyle_, maxWidth_, textDirection_)) {
        currentLine_ = std::move(whole);
        return;
      }
      knownLong_ = std::move(whole);
    }
  }
  for (const std::string& attribute : attributes) append(attribute);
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
    builder.appendAll(args.attributes);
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
