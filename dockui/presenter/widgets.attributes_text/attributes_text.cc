#include "dockui/presenter/widgets.attributes_text/attributes_text.h"

#include <algorithm>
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

// Fitting a text to a line lays out starts of it, and whether a start fits
// on one line changes once along the starts, from fitting to not, so
// searches find the longest start that fits. A start longer by whole words
// holds the shorter start, a space and more, so it is never narrower. A
// start longer by characters can be narrower, but only by a few: the pieces
// of an emoji sequence are wider than the sequence they make, and an Arabic
// letter takes a narrower form when another letter joins it. A start longer
// by kCharacterDip characters or more is never narrower: the longest emoji
// sequences (a family of four with skin tones) are eleven characters.
constexpr size_t kCharacterDip = 16;
// The first start of a long text laid out alone, in characters; each next
// one is four times longer.
constexpr size_t kFirstStart = 64;

int Length(std::string_view text) { return toolkit::Utf16Length(text); }

// The start of `text` made of its first `count` characters.
std::string StartOf(const std::string& text, const std::vector<Character>& characters, size_t count) {
  return count == 0 ? std::string() : text.substr(0, characters[count - 1].byte + characters[count - 1].bytes);
}

bool LaidOutOnMoreThanOneLine(const std::string& text, const toolkit::TextStyle& style, double maxWidth,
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

// Whether `text` needs more than one line of `maxWidth`. Breaking a long
// word into lines costs the text library the square of its length, and only
// the first line matters here: a long text is tried by its starts first,
// from kFirstStart characters up, and one that needs more than one line
// shows that the whole text does, being at least kCharacterDip characters
// shorter.
bool ExceedsOneLine(const std::string& text, const toolkit::TextStyle& style, double maxWidth,
                    toolkit::TextDirection direction) {
  if (text.size() > kFirstStart + kCharacterDip) {
    const std::vector<Character> characters = CharactersOf(text);
    for (size_t count = kFirstStart; count + kCharacterDip < characters.size(); count *= 4) {
      if (LaidOutOnMoreThanOneLine(StartOf(text, characters, count), style, maxWidth, direction)) return true;
    }
  }
  return LaidOutOnMoreThanOneLine(text, style, maxWidth, direction);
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

// The line is cut where a start of the text stops fitting on one line: at
// the end of a word, else inside a word by characters. The cut is the one
// that dropping the last word, then the last character, one at a time and
// laying the rest out again stops at: the longest start that fits. It is
// found by searches that grow from the shortest starts instead, since a
// server's text may be thousands of characters long and n layouts of up to
// n characters each held the thread for minutes: a few layouts of starts
// about a line long find it (see kCharacterDip for why the result is the
// same).
void MeasuredText::findLineBoundaries() {
  const std::vector<Character> characters = CharactersOf(text_);
  auto fits = [&](size_t count) { return !exceedsOneLine(StartOf(text_, characters, count)); };
  // The character at `byte`, which starts one.
  auto characterAt = [&](size_t byte) {
    return size_t(std::lower_bound(characters.begin(), characters.end(), byte,
                                   [](const Character& c, size_t b) { return c.byte < b; }) -
                  characters.begin());
  };
  // The last break space before the character `end`, or -1.
  auto lastBreakBefore = [&](size_t end) {
    for (size_t i = end; i-- > 0;) {
      if (IsBreakSpace(characters[i].codePoint)) return int64_t(i);
    }
    return int64_t(-1);
  };

  // The word cuts, from the end of the text, as dropping one word at a time
  // meets them: each is the text up to its last break space with the
  // trailing whitespace removed, and the next one is made from that start.
  // The scans run backwards through the text once in all. Dropping stops at
  // the first cut that fits, or at the cut that holds no break space after
  // its first character (the last one), which sends the text to the cut by
  // characters whether it fits or not.
  std::vector<size_t> cuts;  // the lengths of the starts, in characters
  const toolkit::Utf16Index units(text_);
  for (int64_t space = lastBreakBefore(characters.size()); space > 0;) {
    // The offset of the break space counts code units as lastWhitespaceOffset() does.
    size_t end = characterAt(units.byteOffset(characters[size_t(space)].unit));
    while (end > 0 && IsTrimmed(characters[end - 1].codePoint)) --end;
    space = lastBreakBefore(end);
    cuts.push_back(end);
  }
  // The cuts counted from the last: cut(1) is the shortest that can be the
  // line. Those up to the longest that fits fit; it is sought by doubling
  // from cut(1), then halving.
  auto cut = [&](size_t fromLast) { return cuts[cuts.size() - 1 - fromLast]; };
  if (cuts.size() >= 2 && fits(cut(1))) {
    size_t fitting = 1, failing = 2;
    while (failing < cuts.size() && fits(cut(failing))) {
      fitting = failing;
      failing *= 2;
    }
    failing = std::min(failing, cuts.size());
    while (fitting + 1 < failing) {
      const size_t mid = fitting + (failing - fitting) / 2;
      (fits(cut(mid)) ? fitting : failing) = mid;
    }
    const std::string line = StartOf(text_, characters, cut(fitting));
    firstLineEnd_ = Length(line);
    nextLineStart_ = Length(text_) - Length(internal::trimLeft(substringSafe(text_, firstLineEnd_)));
    return;
  }
  // A single word wider than the line: fill the line to its last fitting
  // character, one character at least. Whole characters are cut, so a
  // surrogate pair is never cut in two. The whole text does not fit. The
  // start is sought by doubling from one character, then halving; the
  // longest start that fits lies at most kCharacterDip characters above
  // where that ends, and those are tried from the top down, one at a time.
  if (characters.empty()) {
    firstLineEnd_ = nextLineStart_ = 0;
    return;
  }
  size_t fitting = 1, failing = 2;
  while (failing < characters.size() && fits(failing)) {
    fitting = failing;
    failing *= 2;
  }
  failing = std::min(failing, characters.size());
  while (fitting + 1 < failing) {
    const size_t mid = fitting + (failing - fitting) / 2;
    (fits(mid) ? fitting : failing) = mid;
  }
  for (size_t count = std::min(fitting + kCharacterDip, characters.size() - 1); count > fitting; --count) {
    if (fits(count)) {
      fitting = count;
      break;
    }
  }
  const Character& last = characters[fitting - 1];
  firstLineEnd_ = nextLineStart_ = last.unit + (last.codePoint > 0xFFFF ? 2 : 1);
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
