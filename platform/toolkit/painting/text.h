// platform/toolkit/painting/text.h
//
// Text layout and painting through pango:
// - TextStyle: colour, font family (with fallbacks), size, weight, slant, line
//   height factor, letter spacing, locale and decoration lines; unset fields
//   are inherited (merge()), and a style with `inherit` false stands alone;
//   LerpValue() interpolates two styles, so Tween<TextStyle> animates them;
// - StrutStyle: a minimum line height (size, height factor and leading);
// - TextLayout: one paragraph laid out for a width range, with a line limit and
//   an overflow rule (clip or ellipsis), measured and painted in logical pixels.
//   It is made from one text and style, or from a span tree (text_span.h), and
//   answers in UTF-16 code units: pango's byte offsets never leave this layer;
// - ParagraphBuilder / Paragraph: a paragraph put together from a paragraph
//   style, pushed text styles and text, then built and laid out at a width;
//   each added text keeps the styles pushed when it was added.
//
// Layout does not depend on the target's scale (glyph metrics are unhinted), so a
// frame rendered at device pixel ratio 2 has the same line breaks as at 1.
// A family that is not installed falls back along the style's fallback list,
// then to the default sans family; layout never fails for a missing font.
// Emoji sequences (characters with emoji presentation, or followed by U+FE0F,
// and the sequences built on them) draw from the configuration's emoji font;
// every other character, digits and spaces included, comes from the text
// faces, whatever emoji family a style lists and wherever it lists it.
//
// Example:
//   toolkit::TextLayout text("Hello world", {.fontSize = 20});
//   text.layout(0, 60);       // wraps
//   text.lineCount();         // 2
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/painting/geometry.h"

namespace toolkit {

class InlineSpan;
using InlineSpanRef = std::shared_ptr<const InlineSpan>;

enum class FontStyle { kNormal, kItalic };
enum class TextAlign { kLeft, kRight, kCenter, kStart, kEnd, kJustify };
// Fade: the end of the last visible line (or the bottom of the text, when lines
// are cut) fades out instead of ending in an ellipsis.
enum class TextOverflow { kClip, kEllipsis, kVisible, kFade };
// How wide a laid-out text is: as wide as the width it was given allows
// (parent), or as wide as its longest line.
enum class TextWidthBasis { kParent, kLongestLine };

// The family used when a style names none, shipped on every machine by the
// toolkit's packages.
inline constexpr const char* kDefaultFontFamily = "DejaVu Sans";
inline constexpr double kDefaultFontSize = 14.0;
// The ellipsis that ends a cut text.
inline constexpr const char* kEllipsis = "\u2026";

// Lines drawn with the text; several combine (an underline and a line through).
class TextDecoration {
 public:
  constexpr TextDecoration() = default;
  static constexpr TextDecoration None() { return TextDecoration(0); }
  static constexpr TextDecoration Underline() { return TextDecoration(1); }
  static constexpr TextDecoration Overline() { return TextDecoration(2); }
  static constexpr TextDecoration LineThrough() { return TextDecoration(4); }
  static TextDecoration Combine(std::initializer_list<TextDecoration> decorations) {
    unsigned mask = 0;
    for (TextDecoration d : decorations) mask |= d.mask_;
    return TextDecoration(mask);
  }
  constexpr bool contains(TextDecoration other) const { return (mask_ | other.mask_) == mask_; }
  constexpr bool operator==(const TextDecoration&) const = default;
  std::string toString() const;

 private:
  constexpr explicit TextDecoration(unsigned mask) : mask_(mask) {}
  unsigned mask_ = 0;
};

struct TextStyle {
  // False: this style does not take what its parent's style sets (merge()
  // returns it as it is).
  bool inherit = true;
  std::optional<Color> color{};
  std::optional<std::string> fontFamily{};
  std::vector<std::string> fontFamilyFallback{};
  std::optional<double> fontSize{};
  std::optional<int> fontWeight{};  // 100..900, 400 normal, 700 bold
  std::optional<FontStyle> fontStyle{};
  std::optional<double> height{};         // line height as a factor of the font size
  std::optional<double> letterSpacing{};  // logical pixels added between letters
  // The language of the text as a language tag ("ja", "zh-Hant"): it picks
  // the fonts and shaping of scripts that several languages share.
  std::optional<std::string> locale{};
  std::optional<TextDecoration> decoration{};
  std::optional<Color> decorationColor{};  // the lines' colour; the text's without one

  bool operator==(const TextStyle&) const = default;
  // This style with every field that `other` sets taken from `other`; `other`
  // alone when it does not inherit.
  TextStyle merge(const TextStyle& other) const;
  std::string toString() const;
};

// Between two styles at t (0 gives a, 1 gives b): colours, sizes, weights (in
// steps of 100), line heights and letter spacing are interpolated; the other
// fields switch from a's to b's at the half.
TextStyle LerpValue(const TextStyle& a, const TextStyle& b, double t);

// The least height of every line: a line of `fontSize` × `height` (the font's
// own height without one) plus `leading` × `fontSize`. With forceStrutHeight
// every line is exactly that high, whatever its text.
struct StrutStyle {
  std::optional<std::string> fontFamily{};
  std::optional<double> fontSize{};
  std::optional<double> height{};
  std::optional<double> leading{};
  bool forceStrutHeight = false;
  bool operator==(const StrutStyle&) const = default;
};

// How a layout lays its text out beyond the style of its spans.
struct TextLayoutOptions {
  TextAlign align = TextAlign::kStart;
  TextDirection direction = TextDirection::kLtr;
  std::optional<int> maxLines{};
  TextOverflow overflow = TextOverflow::kClip;
  // Font sizes (of the spans and of the strut) are multiplied by it.
  double textScaleFactor = 1.0;
  std::optional<StrutStyle> strut{};
  TextWidthBasis widthBasis = TextWidthBasis::kLongestLine;
  // The language of spans whose style names none.
  std::optional<std::string> locale{};
  bool operator==(const TextLayoutOptions&) const = default;
};

// The size a placeholder span takes, and where its baseline lies below its top
// (for placeholders on the baseline).
struct PlaceholderDimensions {
  Size size;
  double baselineOffset = 0;
};

// A box of laid-out text in layout coordinates, with its direction.
struct TextBox {
  Rect rect;
  TextDirection direction = TextDirection::kLtr;
};

// A range of UTF-16 code units [start, end).
struct TextRange {
  int start = 0;
  int end = 0;
  bool operator==(const TextRange&) const = default;
};

class TextLayout {
 public:
  TextLayout(std::string text, TextStyle style, TextAlign align = TextAlign::kStart,
             std::optional<int> maxLines = std::nullopt, TextOverflow overflow = TextOverflow::kClip);
  // A span tree laid out with `options`. The spans stay alive with the layout.
  TextLayout(InlineSpanRef span, TextLayoutOptions options);
  ~TextLayout();
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  // The text in UTF-8, a placeholder as U+FFFC; invalid UTF-8 shows as U+FFFD.
  const std::string& text() const { return text_; }
  // The root style (of the first text, or of the span tree's root).
  const TextStyle& style() const { return style_; }
  const TextLayoutOptions& options() const { return options_; }
  // The length of text() in UTF-16 code units.
  int codeUnitLength() const;
  int placeholderCount() const;

  // The sizes of the placeholders, in text order, used by the next layout;
  // missing entries count as empty.
  void setPlaceholderDimensions(std::vector<PlaceholderDimensions> dimensions);

  // Lays the text out to fit within [minWidth, maxWidth] (maxWidth may be infinite).
  void layout(double minWidth, double maxWidth);
  Size size() const { return size_; }
  int lineCount() const;
  // Whether lines were cut off by the line limit.
  bool didExceedMaxLines() const { return exceeded_; }
  // The width of the widest unbreakable run (word) and of the text on one line.
  double minIntrinsicWidth();
  double maxIntrinsicWidth();
  // The distance from the top to the first line's baseline.
  double firstBaseline() const;
  // The code-unit ranges of the laid-out lines (up to the line limit).
  std::vector<TextRange> lineRanges() const;
  // The code-unit offset nearest to `position` (layout coordinates).
  int positionForOffset(Offset position) const;
  // The boxes that cover the code units [start, end), one per line (clamped).
  std::vector<TextBox> boxesForRange(int start, int end) const;
  // Where each placeholder sits after layout, in text order.
  std::vector<Rect> placeholderBoxes() const;
  // The span that holds the text at `position`, or null outside the text.
  const InlineSpan* spanAt(Offset position) const;
  // Draws the laid-out text with its top left at `offset`.
  void paint(Canvas& canvas, Offset offset) const;

 private:
  void build();
  void applyAttributes();
  void configure(double width, bool limitLines);
  std::string text_;
  TextStyle style_;
  TextLayoutOptions options_;
  InlineSpanRef span_;
  std::vector<PlaceholderDimensions> placeholderDimensions_;
  struct Pango;
  std::unique_ptr<Pango> pango_;
  Size size_;
  bool exceeded_ = false;
  std::optional<double> minIntrinsic_{};
  std::optional<double> maxIntrinsic_{};
};

struct ParagraphStyle {
  std::optional<std::string> fontFamily{};
  std::optional<double> fontSize{};
  TextAlign textAlign = TextAlign::kStart;
  std::optional<int> maxLines{};
};

class Paragraph {
 public:
  Paragraph(std::string text, TextStyle style, const ParagraphStyle& paragraphStyle);
  // A paragraph of styled runs under a root style.
  Paragraph(InlineSpanRef span, const ParagraphStyle& paragraphStyle);
  const std::string& text() const { return layout_.text(); }
  const TextStyle& style() const { return layout_.style(); }
  // Lays the paragraph out at `width` (its lines wrap there).
  void layout(double width);
  Size size() const { return layout_.size(); }
  int lineCount() const { return layout_.lineCount(); }
  void paint(Canvas& canvas, Offset offset) const { layout_.paint(canvas, offset); }

 private:
  TextLayout layout_;
};

// The paragraph takes the paragraph style's family and size, then every pushed
// style merged over them in push order (pop() drops the last). Each added text
// is a run in the styles pushed at the time; the paragraph's style() is the
// style of its first run.
class ParagraphBuilder {
 public:
  explicit ParagraphBuilder(ParagraphStyle style) : paragraphStyle_(std::move(style)) {}
  void pushStyle(TextStyle style) { styles_.push_back(std::move(style)); }
  void pop() {
    if (!styles_.empty()) styles_.pop_back();
  }
  void addText(const std::string& text);
  std::unique_ptr<Paragraph> build() const;

 private:
  TextStyle currentStyle() const;
  ParagraphStyle paragraphStyle_;
  std::vector<TextStyle> styles_;
  struct Run {
    std::string text;
    TextStyle style;
  };
  std::vector<Run> runs_;
};

// Called with every paragraph laid out (its text, style and width); tests and
// the timeline see font warm-ups through it. Returns the previous hook.
using ParagraphLayoutHook = std::function<void(const std::string& text, const TextStyle& style, double width)>;
ParagraphLayoutHook SetParagraphLayoutHook(ParagraphLayoutHook hook);

}  // namespace toolkit
