// platform/toolkit/painting/text.h
//
// Text layout and painting through pango:
// - TextStyle: colour, font family (with fallbacks), size, weight, slant, line
//   height factor and letter spacing; unset fields are inherited (merge());
// - TextLayout: one paragraph laid out for a width range, with a line limit and
//   an overflow rule (clip or ellipsis), measured and painted in logical pixels;
// - ParagraphBuilder / Paragraph: a paragraph put together from a paragraph
//   style, pushed text styles and text, then built and laid out at a width.
//
// Layout does not depend on the target's scale (glyph metrics are unhinted), so a
// frame rendered at device pixel ratio 2 has the same line breaks as at 1.
//
// Example:
//   toolkit::TextLayout text("Hello world", {.fontSize = 20});
//   text.layout(0, 60);       // wraps
//   text.lineCount();         // 2
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/painting/geometry.h"

namespace toolkit {

enum class FontStyle { kNormal, kItalic };
enum class TextAlign { kLeft, kRight, kCenter, kStart, kEnd, kJustify };
enum class TextOverflow { kClip, kEllipsis, kVisible };

// The family used when a style names none, shipped on every machine by the
// toolkit's packages.
inline constexpr const char* kDefaultFontFamily = "DejaVu Sans";
inline constexpr double kDefaultFontSize = 14.0;

struct TextStyle {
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

  bool operator==(const TextStyle&) const = default;
  // This style with every field that `other` sets taken from `other`.
  TextStyle merge(const TextStyle& other) const;
  std::string toString() const;
};

class TextLayout {
 public:
  TextLayout(std::string text, TextStyle style, TextAlign align = TextAlign::kStart,
             std::optional<int> maxLines = std::nullopt, TextOverflow overflow = TextOverflow::kClip);
  ~TextLayout();
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  const std::string& text() const { return text_; }
  const TextStyle& style() const { return style_; }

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
  // Draws the laid-out text with its top left at `offset`.
  void paint(Canvas& canvas, Offset offset) const;

 private:
  void configure(double width, bool limitLines);
  std::string text_;
  TextStyle style_;
  TextAlign align_;
  std::optional<int> maxLines_{};
  TextOverflow overflow_;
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
// style merged over them in push order (pop() drops the last); its text is all
// text added. Styled runs within one paragraph are not kept apart.
class ParagraphBuilder {
 public:
  explicit ParagraphBuilder(ParagraphStyle style) : paragraphStyle_(std::move(style)) {}
  void pushStyle(TextStyle style) { styles_.push_back(std::move(style)); }
  void pop() {
    if (!styles_.empty()) styles_.pop_back();
  }
  void addText(const std::string& text) { text_ += text; }
  std::unique_ptr<Paragraph> build() const;

 private:
  ParagraphStyle paragraphStyle_;
  std::vector<TextStyle> styles_;
  std::string text_;
};

// Called with every paragraph laid out (its text, style and width); tests and
// the timeline see font warm-ups through it. Returns the previous hook.
using ParagraphLayoutHook = std::function<void(const std::string& text, const TextStyle& style, double width)>;
ParagraphLayoutHook SetParagraphLayoutHook(ParagraphLayoutHook hook);

}  // namespace toolkit
