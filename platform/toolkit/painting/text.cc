#include "platform/toolkit/painting/text.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <sstream>

#include "platform/toolkit/foundation/diagnostics.h"

namespace toolkit {

namespace {

// One pango context per thread, set up once: unhinted metrics and unrounded
// glyph positions make line breaking independent of the target's scale.
PangoContext* SharedContext() {
  thread_local PangoContext* context = [] {
    PangoFontMap* map = pango_cairo_font_map_new();
    PangoContext* ctx = pango_font_map_create_context(map);
    g_object_unref(map);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(ctx, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(ctx, 96.0);
    pango_context_set_round_glyph_positions(ctx, FALSE);
    return ctx;
  }();
  return context;
}

}  // namespace

TextStyle TextStyle::merge(const TextStyle& o) const {
  TextStyle r = *this;
  if (o.color) r.color = o.color;
  if (o.fontFamily) r.fontFamily = o.fontFamily;
  if (!o.fontFamilyFallback.empty()) r.fontFamilyFallback = o.fontFamilyFallback;
  if (o.fontSize) r.fontSize = o.fontSize;
  if (o.fontWeight) r.fontWeight = o.fontWeight;
  if (o.fontStyle) r.fontStyle = o.fontStyle;
  if (o.height) r.height = o.height;
  if (o.letterSpacing) r.letterSpacing = o.letterSpacing;
  if (o.locale) r.locale = o.locale;
  return r;
}

std::string TextStyle::toString() const {
  std::ostringstream out;
  out << "TextStyle(";
  const char* sep = "";
  if (color) out << sep << "color: " << color->toString(), sep = ", ";
  if (fontFamily) out << sep << "family: " << *fontFamily, sep = ", ";
  if (fontSize) out << sep << "size: " << FormatDouble(*fontSize), sep = ", ";
  if (fontWeight) out << sep << "weight: " << *fontWeight, sep = ", ";
  if (fontStyle) out << sep << "style: " << (*fontStyle == FontStyle::kItalic ? "italic" : "normal"), sep = ", ";
  if (height) out << sep << "height: " << FormatDouble(*height), sep = ", ";
  if (letterSpacing) out << sep << "letterSpacing: " << FormatDouble(*letterSpacing), sep = ", ";
  if (locale) out << sep << "locale: " << *locale, sep = ", ";
  out << ")";
  return out.str();
}

struct TextLayout::Pango {
  PangoLayout* layout = nullptr;
  ~Pango() {
    if (layout) g_object_unref(layout);
  }
};

TextLayout::TextLayout(std::string text, TextStyle style, TextAlign align, std::optional<int> maxLines,
                       TextOverflow overflow)
    : text_(std::move(text)),
      style_(std::move(style)),
      align_(align),
      maxLines_(maxLines),
      overflow_(overflow),
      pango_(std::make_unique<Pango>()) {
  pango_->layout = pango_layout_new(SharedContext());
  PangoLayout* layout = pango_->layout;
  pango_layout_set_text(layout, text_.c_str(), int(text_.size()));

  std::string family = style_.fontFamily.value_or(kDefaultFontFamily);
  for (const auto& f : style_.fontFamilyFallback) family += "," + f;
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, family.c_str());
  double size = style_.fontSize.value_or(kDefaultFontSize);
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_font_description_set_weight(font, PangoWeight(style_.fontWeight.value_or(400)));
  pango_font_description_set_style(
      font, style_.fontStyle == FontStyle::kItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);

  PangoAttrList* attrs = pango_attr_list_new();
  if (style_.height) {
    pango_attr_list_insert(attrs, pango_attr_line_height_new_absolute(int(*style_.height * size * PANGO_SCALE)));
  }
  if (style_.letterSpacing) {
    pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(int(*style_.letterSpacing * PANGO_SCALE)));
  }
  if (style_.locale && !style_.locale->empty()) {
    pango_attr_list_insert(attrs, pango_attr_language_new(pango_language_from_string(style_.locale->c_str())));
  }
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);

  PangoAlignment pa = PANGO_ALIGN_LEFT;
  if (align_ == TextAlign::kCenter) pa = PANGO_ALIGN_CENTER;
  if (align_ == TextAlign::kRight || align_ == TextAlign::kEnd) pa = PANGO_ALIGN_RIGHT;
  pango_layout_set_alignment(layout, pa);
  pango_layout_set_justify(layout, align_ == TextAlign::kJustify);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
}

TextLayout::~TextLayout() = default;

void TextLayout::configure(double width, bool limitLines) {
  PangoLayout* layout = pango_->layout;
  pango_layout_set_width(layout, std::isfinite(width) ? int(std::ceil(width * PANGO_SCALE)) : -1);
  bool ellipsis = overflow_ == TextOverflow::kEllipsis;
  if (limitLines && ellipsis) {
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    // A negative height limits the number of lines; a single line of
    // unbounded width is ellipsized only when a width is set.
    pango_layout_set_height(layout, maxLines_ ? -*maxLines_ : -1);
  } else {
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
    pango_layout_set_height(layout, -1);
  }
}

void TextLayout::layout(double minWidth, double maxWidth) {
  PangoLayout* layout = pango_->layout;
  bool ellipsis = overflow_ == TextOverflow::kEllipsis;
  configure(maxWidth, ellipsis && (maxLines_ || std::isfinite(maxWidth)));
  int lines = pango_layout_get_line_count(layout);
  exceeded_ = pango_layout_is_ellipsized(layout) || (maxLines_ && lines > *maxLines_);

  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  double width = logical.width / double(PANGO_SCALE);
  double height = logical.height / double(PANGO_SCALE);
  if (maxLines_ && lines > *maxLines_ && !ellipsis) {
    // Clipped to the first lines: the height ends at the last kept line.
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    int kept = 0;
    do {
      PangoRectangle line;
      pango_layout_iter_get_line_extents(iter, nullptr, &line);
      if (++kept == *maxLines_) {
        height = (line.y + line.height) / double(PANGO_SCALE);
        break;
      }
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
  }
  width = std::clamp(width, minWidth, std::max(minWidth, maxWidth));
  // Align within the box the text takes, not within the whole width offered.
  if (std::isfinite(maxWidth) && align_ != TextAlign::kLeft && align_ != TextAlign::kStart) {
    pango_layout_set_width(layout, int(std::ceil(width * PANGO_SCALE)));
  }
  size_ = {width, height};
}

int TextLayout::lineCount() const {
  int lines = pango_layout_get_line_count(pango_->layout);
  return maxLines_ ? std::min(lines, *maxLines_) : lines;
}

namespace {

// The width of `layout` when laid out at `width` (pango units, -1 unbounded)
// without a line limit, measured on a copy so the laid-out state stays.
double MeasureCopy(PangoLayout* layout, int width, PangoWrapMode wrap) {
  PangoLayout* copy = pango_layout_copy(layout);
  pango_layout_set_wrap(copy, wrap);
  pango_layout_set_ellipsize(copy, PANGO_ELLIPSIZE_NONE);
  pango_layout_set_height(copy, -1);
  pango_layout_set_width(copy, width);
  PangoRectangle logical;
  pango_layout_get_extents(copy, nullptr, &logical);
  g_object_unref(copy);
  return logical.width / double(PANGO_SCALE);
}

}  // namespace

double TextLayout::minIntrinsicWidth() {
  // At the narrowest width every word sits on a line of its own.
  if (!minIntrinsic_) minIntrinsic_ = MeasureCopy(pango_->layout, 1, PANGO_WRAP_WORD);
  return *minIntrinsic_;
}

double TextLayout::maxIntrinsicWidth() {
  if (!maxIntrinsic_) maxIntrinsic_ = MeasureCopy(pango_->layout, -1, PANGO_WRAP_WORD_CHAR);
  return *maxIntrinsic_;
}

double TextLayout::firstBaseline() const { return pango_layout_get_baseline(pango_->layout) / double(PANGO_SCALE); }

void TextLayout::paint(Canvas& canvas, Offset offset) const {
  cairo_t* cr = canvas.cairo();
  Color color = style_.color.value_or(Color::Black());
  cairo_save(cr);
  if (maxLines_ && overflow_ != TextOverflow::kVisible) {
    cairo_rectangle(cr, offset.dx, offset.dy, size_.width, size_.height);
    cairo_clip(cr);
  }
  cairo_move_to(cr, offset.dx, offset.dy);
  cairo_set_source_rgba(cr, color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0,
                        color.alpha() / 255.0);
  pango_cairo_show_layout(cr, pango_->layout);
  cairo_restore(cr);
}

namespace {
ParagraphLayoutHook& LayoutHook() {
  static ParagraphLayoutHook hook;
  return hook;
}
TextStyle ParagraphBase(const ParagraphStyle& style) {
  TextStyle base;
  base.fontFamily = style.fontFamily;
  base.fontSize = style.fontSize;
  return base;
}
}  // namespace

ParagraphLayoutHook SetParagraphLayoutHook(ParagraphLayoutHook hook) {
  ParagraphLayoutHook previous = std::move(LayoutHook());
  LayoutHook() = std::move(hook);
  return previous;
}

Paragraph::Paragraph(std::string text, TextStyle style, const ParagraphStyle& paragraphStyle)
    : layout_(std::move(text), std::move(style), paragraphStyle.textAlign, paragraphStyle.maxLines) {}

void Paragraph::layout(double width) {
  layout_.layout(0, width);
  if (LayoutHook()) LayoutHook()(layout_.text(), layout_.style(), width);
}

std::unique_ptr<Paragraph> ParagraphBuilder::build() const {
  TextStyle style = ParagraphBase(paragraphStyle_);
  for (const auto& pushed : styles_) style = style.merge(pushed);
  return std::make_unique<Paragraph>(text_, std::move(style), paragraphStyle_);
}

}  // namespace toolkit
