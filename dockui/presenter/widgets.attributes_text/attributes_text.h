// dockui/presenter/widgets.attributes_text/attributes_text.h
//
// AttributesText: short attributes (a category, an address ...) joined by
// " • " and packed into at most `maxLines` lines of the width it is given.
// Lines break between attributes where they can, inside an attribute at its
// last fitting break space, and inside a word only when a single word is wider
// than the line. The no-break space U+00A0 is never broken at, so an address
// written with it stays whole. The lines are packed again whenever the
// incoming constraints change; nothing is cached between layout passes.
//
// Also here: MeasuredText (one text laid out on one line at most, with where
// the fitting part ends and the rest starts) and lastWhitespaceOffset().
// Offsets are UTF-16 code units.
//
// Example:
//   Make<AttributesText>(AttributesText::Args{.attributes = {"Café", "Open", "1\u00A0Main\u00A0St"},
//                                             .textStyle = {.fontSize = 24}, .maxLines = 2});
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/toolkit/painting/text.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::presenter {

// The code-unit offset of the last break space of `text`, or -1. Break spaces
// are U+0009..U+000D, U+0020, U+0085, U+1680, U+180E, U+2000..U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000 and U+FEFF, never U+00A0.
//
// Example:
//   lastWhitespaceOffset("a b\u00A0c");  // 1
int lastWhitespaceOffset(std::string_view text);

class MeasuredText final {
 public:
  // `exceeds`, when given, is whether the whole text needs more than
  // one line, already measured by the caller.
  MeasuredText(std::string text, toolkit::TextStyle style, double maxWidth, toolkit::TextDirection textDirection,
               std::optional<bool> exceeds = std::nullopt);

  const std::string& text() const { return text_; }
  const toolkit::TextStyle& style() const { return style_; }
  double maxWidth() const { return maxWidth_; }
  // The whole text needs more than one line.
  bool didExceedMaxLines() const { return didExceedMaxLines_; }
  // Where the part that fits on the first line ends.
  int firstLineEnd() const { return firstLineEnd_; }
  // Where the rest starts (after the break's whitespace); -1 when all fits.
  int nextLineStart() const { return nextLineStart_; }

 private:
  // Lays `text` out on one line at most; whether it needed more.
  bool exceedsOneLine(std::string_view text);
  void findLineBoundaries();

  std::string text_;
  toolkit::TextStyle style_;
  double maxWidth_;
  toolkit::TextDirection textDirection_;
  bool didExceedMaxLines_ = false;
  int firstLineEnd_ = 0;
  int nextLineStart_ = -1;
};

class AttributesText final : public toolkit::StatelessComponent {
 public:
  static constexpr const char* kSeparator = " \u2022 ";

  struct Args {
    std::vector<std::string> attributes;
    toolkit::TextStyle textStyle{};
    int maxLines = 1;
    // Given to the column of lines.
    toolkit::KeyRef linesKey{};
    toolkit::KeyRef key{};
  };
  explicit AttributesText(Args args) : StatelessComponent(args.key), args_(std::move(args)) {}
  const Args& args() const { return args_; }
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  Args args_;
};

namespace internal {

// One packing of the attributes for one width.
class AttributeLinesBuilder final {
 public:
  AttributeLinesBuilder(double maxWidth, toolkit::TextDirection textDirection, int maxLines,
                        toolkit::TextStyle textStyle)
      : maxWidth_(maxWidth), textDirection_(textDirection), maxLines_(maxLines), textStyle_(std::move(textStyle)) {}

  void append(const std::string& attribute);
  // Appends every attribute in order, as append() does one by one, with
  // fewer text layouts where the attributes fit on one line together.
  void appendAll(const std::vector<std::string>& attributes);
  // The finished lines, the current one closed.
  std::vector<std::string> build();

 private:
  void addLine(std::string line) { lines_.push_back(std::move(line)); }
  bool full() const { return int(lines_.size()) >= maxLines_; }

  double maxWidth_;
  toolkit::TextDirection textDirection_;
  int maxLines_;
  toolkit::TextStyle textStyle_;
  std::vector<std::string> lines_;
  std::string currentLine_;
  // A candidate line already known to need more than one line.
  std::string knownLong_;
};

// `text` without its leading (respectively trailing) whitespace: the break
// spaces and U+00A0.
std::string trimLeft(std::string_view text);
std::string trimRight(std::string_view text);

}  // namespace internal
}  // namespace dockui::presenter
