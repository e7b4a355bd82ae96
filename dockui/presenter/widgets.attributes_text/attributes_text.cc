#include "dockui/presenter/widgets.attributes_text/attributes_text.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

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

// The character that starts at byte `i` of `text`, `unit` code units in.
Character CharacterAt(std::string_view text, size_t i, int unit) {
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
  return {codePoint, i, length, unit};
}

int UnitsOf(const Character& c) { return c.codePoint > 0xFFFF ? 2 : 1; }

std::vector<Character> CharactersOf(std::string_view text) {
  std::vector<Character> characters;
  int unit = 0;
  for (size_t i = 0; i < text.size(); i += characters.back().bytes) {
    characters.push_back(CharacterAt(text, i, unit));
    unit += UnitsOf(characters.back());
  }
  return characters;
}

// The characters of a text, decoded from its start only as far as they are
// asked for: fitting a line reads about a line of a text that may be as long
// as the server makes it.
class Characters {
 public:
  explicit Characters(std::string_view text) : text_(text) {}

  // Reads the first `count` characters; how many the text has of them.
  size_t read(size_t count) {
    while (read_.size() < count && next_ < text_.size()) {
      read_.push_back(CharacterAt(text_, next_, unit_));
      next_ += read_.back().bytes;
      unit_ += UnitsOf(read_.back());
    }
    return std::min(count, read_.size());
  }
  // Whether the text has the character `i`.
  bool has(size_t i) { return read(i + 1) > i; }
  // The character `i`, which has().
  const Character& operator[](size_t i) const { return read_[i]; }
  // The start of the text `count` characters long, which has(count - 1).
  std::string_view start(size_t count) const {
    return text_.substr(0, count == 0 ? 0 : read_[count - 1].byte + read_[count - 1].bytes);
  }
  // The code units of the first `count` characters, which has(count - 1).
  int units(size_t count) const { return count == 0 ? 0 : read_[count - 1].unit + UnitsOf(read_[count - 1]); }

 private:
  std::string_view text_;
  std::vector<Character> read_;
  size_t next_ = 0;
  int unit_ = 0;
};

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

bool LaidOutOnMoreThanOneLine(std::string_view text, const toolkit::TextStyle& style, double maxWidth,
                              toolkit::TextDirection direction) {
  // Only the line count matters, so the width basis is the longest line: the
  // parent's basis would lay the text out a second time, unbounded.
  toolkit::TextLayout layout(toolkit::TextSpan::Make({.text = std::string(text), .style = style}),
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
// from kFirstStart characters up, and a start that needs more than one line,
// being at least kCharacterDip characters shorter than the text, shows that
// the whole text does.
bool ExceedsOneLine(std::string_view text, const toolkit::TextStyle& style, double maxWidth,
                    toolkit::TextDirection direction) {
  if (text.size() > kFirstStart + kCharacterDip) {
    Characters characters(text);
    for (size_t count = kFirstStart; characters.has(count + kCharacterDip); count *= 4) {
      if (LaidOutOnMoreThanOneLine(characters.start(count), style, maxWidth, direction)) return true;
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
  Characters characters(text);
  for (size_t i = 0; characters.has(i); ++i) {
    if (!IsTrimmed(characters[i].codePoint)) return std::string(text.substr(characters[i].byte));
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

bool MeasuredText::exceedsOneLine(std::string_view text) {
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
  Characters characters(text_);
  auto fits = [&](size_t count) { return !exceedsOneLine(characters.start(count)); };

  // The word cuts, shortest first, found as far as they are asked for.
  // Dropping one word at a time from the end meets them in the other order:
  // each is the text up to its last break space with the trailing whitespace
  // (break spaces and U+00A0) removed, and the next is made from that start.
  // So each cut ends where a run of whitespace begins that holds a break
  // space after the text's first character. Dropping stops at the first cut
  // that fits, or at the shortest cut, which has no break space before it
  // after the first character and sends the text to the cut by characters.
  std::vector<size_t> cuts;  // the lengths of the starts, in characters
  size_t scanned = 0;
  auto cut = [&](size_t k) -> std::optional<size_t> {
    while (cuts.size() <= k) {
      size_t i = scanned;
      while (characters.has(i) && !IsTrimmed(characters[i].codePoint)) ++i;
      if (!characters.has(i)) return std::nullopt;
      const size_t start = i;
      bool breaks = false;
      for (; characters.has(i) && IsTrimmed(characters[i].codePoint); ++i) {
        breaks = breaks || (i > 0 && IsBreakSpace(characters[i].codePoint));
      }
      scanned = i;
      if (breaks) cuts.push_back(start);
    }
    return cuts[k];
  };
  auto cutFits = [&](size_t k) {
    const std::optional<size_t> end = cut(k);
    return end && fits(*end);
  };
  // cut(1) is the shortest that can be the line; the cuts up to the longest
  // that fits fit. It is sought by doubling from cut(1), then halving.
  if (cutFits(1)) {
    size_t fitting = 1, failing = 2;
    while (cutFits(failing)) {
      fitting = failing;
      failing *= 2;
    }
    while (fitting + 1 < failing) {
      const size_t mid = fitting + (failing - fitting) / 2;
      (cutFits(mid) ? fitting : failing) = mid;
    }
    size_t next = *cut(fitting);
    firstLineEnd_ = characters.units(next);
    while (characters.has(next) && IsTrimmed(characters[next].codePoint)) ++next;
    nextLineStart_ = characters.units(next);
    return;
  }
  // A single word wider than the line: fill the line to its last fitting
  // character, one character at least. Whole characters are cut, so a
  // surrogate pair is never cut in two. The whole text does not fit. The
  // start is sought by doubling from one character, then halving; the
  // longest start that fits lies at most kCharacterDip characters above
  // where that ends, and those are tried from the top down, one at a time.
  if (!characters.has(0)) {
    firstLineEnd_ = nextLineStart_ = 0;
    return;
  }
  size_t fitting = 1, failing = 2;
  while (characters.has(failing) && fits(failing)) {
    fitting = failing;
    failing *= 2;
  }
  failing = characters.read(failing);
  while (fitting + 1 < failing) {
    const size_t mid = fitting + (failing - fitting) / 2;
    (fits(mid) ? fitting : failing) = mid;
  }
  // The whole text, `count` characters long when that is fewer, does not fit.
  const size_t count = characters.read(fitting + kCharacterDip + 1);
  for (size_t longer = std::min(fitting + kCharacterDip, count - 1); longer > fitting; --longer) {
    if (fits(longer)) {
      fitting = longer;
      break;
    }
  }
  firstLineEnd_ = nextLineStart_ = characters.units(fitting);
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
      addLine(candidate.substr(0, toolkit::Utf16ByteOffset(candidate, measured.firstLineEnd())));
      currentLine_ = candidate.substr(toolkit::Utf16ByteOffset(candidate, measured.nextLineStart()));
    } else {
      addLine(currentLine_);
      currentLine_ = attribute;
    }
    return;
  }
  addLine(candidate.substr(0, toolkit::Utf16ByteOffset(candidate, measured.firstLineEnd())));
  currentLine_ =
      trimLeft(std::string_view(candidate).substr(toolkit::Utf16ByteOffset(candidate, measured.nextLineStart())));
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
