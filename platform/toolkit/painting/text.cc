#include "platform/toolkit/painting/text.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "platform/toolkit/foundation/diagnostics.h"
#include "platform/toolkit/painting/text_span.h"

namespace toolkit {

namespace {

// One pango context per thread and base direction, set up once: unhinted
// metrics and unrounded glyph positions make line breaking independent of the
// target's scale.
PangoContext* MakeContext(PangoDirection direction) {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* ctx = pango_font_map_create_context(map);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(ctx, options);
  cairo_font_options_destroy(options);
  pango_cairo_context_set_resolution(ctx, 96.0);
  pango_context_set_round_glyph_positions(ctx, FALSE);
  pango_context_set_base_dir(ctx, direction);
  return ctx;
}

PangoContext* SharedContext(TextDirection direction) {
  thread_local PangoContext* ltr = MakeContext(PANGO_DIRECTION_LTR);
  thread_local PangoContext* rtl = MakeContext(PANGO_DIRECTION_RTL);
  return direction == TextDirection::kRtl ? rtl : ltr;
}

constexpr double kPango = PANGO_SCALE;

// A length in pango units held to the range of int: one that pango cannot hold
// (a huge finite width, an offset far outside the text) saturates instead of
// overflowing the conversion; NaN counts as zero.
int SaturatedInt(double units) {
  if (std::isnan(units)) return 0;
  return int(std::clamp(units, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// Whether fontconfig resolves `family` to an emoji font: one that covers the
// emoji set (fontconfig gives it the language "und-zsye"). Such a font also
// holds the digits, the space, '#' and '*' (the bases of keycap sequences), and
// naming it in a list makes a common configuration prefer colour fonts for the
// whole list (the family "emoji" adds that language, and the language asks for
// colour), so it would draw every digit and space of the text. The answer is
// kept per family for the life of the process.
bool IsEmojiFamily(const std::string& family) {
  static std::mutex mutex;
  static std::unordered_map<std::string, bool> known;
  std::lock_guard lock(mutex);
  auto [it, added] = known.try_emplace(family, false);
  if (!added) return it->second;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcLangSet* langs = nullptr;
    it->second = FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
                 FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("und-zsye")) == FcLangEqual;
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return it->second;
}

// The family list of a style: its family, its fallbacks, then the default
// family, so a family that is not installed never leaves the text without one.
// Emoji families are left out: every other character is drawn from the text
// faces, and pango asks for the family "emoji" itself for each emoji sequence
// (a character with emoji presentation, or one followed by U+FE0F, and the
// sequences built on them), which every configuration maps to its emoji font.
// The styles of a screen share a few lists, some of twenty families and more:
// the lists joined last are kept (a few a thread), each to be joined once.
const std::string& FamilyList(const TextStyle& style) {
  struct Joined {
    std::optional<std::string> family;
    std::vector<std::string> fallback;
    std::string list;  // empty while the slot is unused
  };
  thread_local std::array<Joined, 4> joined;
  thread_local size_t next = 0;
  for (const Joined& j : joined) {
    if (!j.list.empty() && j.family == style.fontFamily && j.fallback == style.fontFamilyFallback) return j.list;
  }
  Joined& slot = joined[next];
  next = (next + 1) % joined.size();
  slot.family = style.fontFamily;
  slot.fallback = style.fontFamilyFallback;
  std::string& family = slot.list;
  family.clear();
  bool named = false;  // whether the default family is in the list already
  auto add = [&](const std::string& f) {
    if (IsEmojiFamily(f)) return;
    if (!family.empty()) family += ',';
    family += f;
    named = named || f == kDefaultFontFamily;
  };
  add(style.fontFamily.value_or(kDefaultFontFamily));
  for (const auto& f : style.fontFamilyFallback) add(f);
  if (!named) add(kDefaultFontFamily);
  return family;
}

// A size or scale that is not a finite, non-negative number falls back to the default.
double ScaledSize(const TextStyle& style, double scale) {
  double size = style.fontSize.value_or(kDefaultFontSize);
  if (!std::isfinite(size) || size < 0) size = kDefaultFontSize;
  return size * scale;
}

bool Finite(const std::optional<double>& v) { return v && std::isfinite(*v); }

PangoFontDescription* FontFor(const TextStyle& style, double scale) {
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, FamilyList(style).c_str());
  pango_font_description_set_absolute_size(font, std::max(0.0, ScaledSize(style, scale)) * kPango);
  pango_font_description_set_weight(font, PangoWeight(std::clamp(style.fontWeight.value_or(400), 100, 1000)));
  pango_font_description_set_style(font,
                                   style.fontStyle == FontStyle::kItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return font;
}

struct Metrics {
  double ascent = 0, descent = 0;
};

Metrics MetricsFor(PangoContext* ctx, const TextStyle& style, double scale) {
  PangoFontDescription* font = FontFor(style, scale);
  PangoLanguage* lang = style.locale ? pango_language_from_string(style.locale->c_str()) : nullptr;
  PangoFontMetrics* m = pango_context_get_metrics(ctx, font, lang);
  Metrics r{pango_font_metrics_get_ascent(m) / kPango, pango_font_metrics_get_descent(m) / kPango};
  pango_font_metrics_unref(m);
  pango_font_description_free(font);
  return r;
}

// The metrics of the fonts of one text, each asked of its font once: asking
// is slow (the text library shapes a sample text for it), and the runs and
// placeholders of a text share a few fonts, in any order.
class FontMetrics {
 public:
  FontMetrics(PangoContext* ctx, double scale) : ctx_(ctx), scale_(scale) {}

  Metrics of(const TextStyle& style) {
    if (&style == last_) return lastMetrics_;
    // What MetricsFor() asks the font for.
    Key key{FamilyList(style), ScaledSize(style, scale_), std::clamp(style.fontWeight.value_or(400), 100, 1000),
            style.fontStyle == FontStyle::kItalic, style.locale.value_or("")};
    auto [it, added] = known_.try_emplace(std::move(key));
    if (added) it->second = MetricsFor(ctx_, style, scale_);
    last_ = &style;
    lastMetrics_ = it->second;
    return lastMetrics_;
  }

 private:
  struct Key {
    std::string family;
    double size;
    int weight;
    bool italic;
    std::string locale;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      size_t h = std::hash<std::string>()(k.family);
      for (size_t v : {std::hash<double>()(k.size), std::hash<int>()(k.weight), size_t(k.italic),
                       std::hash<std::string>()(k.locale)}) {
        h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
      }
      return h;
    }
  };
  PangoContext* ctx_;
  double scale_;
  std::unordered_map<Key, Metrics, KeyHash> known_;
  const TextStyle* last_ = nullptr;
  Metrics lastMetrics_;
};

void Insert(PangoAttrList* list, PangoAttribute* attr, size_t start, size_t end) {
  attr->start_index = guint(start);
  attr->end_index = guint(end);
  pango_attr_list_insert(list, attr);
}

// The attribute of one kind given to the runs of a text last: a run right
// after it with an equal one extends it instead of adding its own. Every run
// has a font attribute of its own, so the text library still shapes each run
// apart (its items begin wherever an attribute does), and each takes the same
// value; but the library takes the attributes it shapes with out of its list
// one by one before every layout, which grows with the square of their number.
class MergedAttribute {
 public:
  // Inserts `attr` for [start, end) into `list`, or extends the last one.
  void add(PangoAttrList* list, PangoAttribute* attr, size_t start, size_t end) {
    if (last_ != nullptr && last_->end_index == guint(start) && pango_attribute_equal(last_, attr)) {
      last_->end_index = guint(end);
      pango_attribute_destroy(attr);
      return;
    }
    Insert(list, attr, start, end);
    last_ = attr;
  }

 private:
  PangoAttribute* last_ = nullptr;  // owned by the list
};

guint16 Channel(int c) { return guint16(c * 257); }

PangoAttribute* MakeColor(Color c, PangoAttribute* (*make)(guint16, guint16, guint16)) {
  return make(Channel(c.red()), Channel(c.green()), Channel(c.blue()));
}

// The attributes that change neither the shapes nor the breaks of a text but
// only how it is drawn (the colour of the text and its alpha, its lines and
// their colours), in the order the runs of the text give them, so in the order
// of their starts. Pango gives such attributes to the laid-out runs after it
// breaks the lines, walking its whole attribute list from the start for every
// run, which grows with the square of the runs of a text whose runs each take
// their own colour. These are kept out of the layout's list and given to each
// laid-out run from the few that cover it (ColorRuns()), which is what Pango's
// walk gives the run.
class PaintAttributes {
 public:
  PaintAttributes() = default;
  PaintAttributes(const PaintAttributes&) = delete;
  PaintAttributes& operator=(const PaintAttributes&) = delete;
  ~PaintAttributes() { clear(); }

  bool empty() const { return attrs_.empty(); }
  void clear() {
    for (PangoAttribute* attr : attrs_) pango_attribute_destroy(attr);
    attrs_.clear();
  }
  // Takes `attr` for the bytes [start, end), which start at or after those of
  // every attribute added before it.
  void add(PangoAttribute* attr, size_t start, size_t end) {
    attr->start_index = guint(start);
    attr->end_index = guint(end);
    attrs_.push_back(attr);
  }

  // A list of copies of the attributes that cover a byte of [start, end) (of
  // `start` itself when the range is empty), or null when none does. The
  // attributes of a text's runs do not overlap one another's runs, so their
  // ends grow with their starts.
  PangoAttrList* covering(guint start, guint end) const {
    end = std::max(end, start + 1);
    auto it = std::upper_bound(attrs_.begin(), attrs_.end(), start,
                               [](guint byte, const PangoAttribute* attr) { return byte < attr->end_index; });
    PangoAttrList* list = nullptr;
    for (; it != attrs_.end() && (*it)->start_index < end; ++it) {
      if ((*it)->end_index <= start) continue;
      if (list == nullptr) list = pango_attr_list_new();
      pango_attr_list_insert(list, pango_attribute_copy(*it));
    }
    return list;
  }

 private:
  std::vector<PangoAttribute*> attrs_;
};

// Key of the layout serial whose runs ColorRuns() coloured last.
constexpr const char* kColoredSerial = "toolkit-colored-serial";

// Gives every laid-out run of `layout` the attributes of `paint` that cover
// it, splitting the run where they change, as Pango does with the attributes
// of its own list that do not change shaping, once per laying out: the lines
// stay until the layout changes, and every change moves its serial on.
void ColorRuns(PangoLayout* layout, const PaintAttributes& paint) {
  if (paint.empty()) return;
  const guint serial = pango_layout_get_serial(layout);
  if (GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(layout), kColoredSerial)) == serial) return;
  const char* text = pango_layout_get_text(layout);
  for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
    auto* line = static_cast<PangoLayoutLine*>(l->data);
    GSList* head = nullptr;
    GSList* tail = nullptr;
    for (GSList* r = line->runs; r; r = r->next) {
      auto* run = static_cast<PangoGlyphItem*>(r->data);
      GSList* pieces = nullptr;
      const guint start = guint(run->item->offset), end = guint(run->item->offset + run->item->length);
      if (PangoAttrList* covering = paint.covering(start, end)) {
        pieces = pango_glyph_item_apply_attrs(run, text, covering);
        pango_attr_list_unref(covering);
      } else {
        pieces = g_slist_prepend(nullptr, run);
      }
      if (tail) {
        tail->next = pieces;
      } else {
        head = pieces;
      }
      tail = g_slist_last(pieces);
    }
    g_slist_free(line->runs);
    line->runs = head;
  }
  g_object_set_data(G_OBJECT(layout), kColoredSerial, GUINT_TO_POINTER(serial));
}

// Appends `text` to `out` with every byte that starts no valid UTF-8 sequence
// replaced by U+FFFD, so pango only ever sees valid text.
void AppendValid(std::string& out, std::string_view text) {
  gchar* valid = g_utf8_make_valid(text.data(), gssize(text.size()));
  out += valid;
  g_free(valid);
}

// The byte offsets at which the grapheme clusters of `text` start, and its
// end. Pango shapes every attributed range on its own, so a style run that
// ended inside a cluster (an emoji sequence, a flag, a letter and its marks)
// would cut it into pieces shaped apart: a family drawn as its members, in
// reverse in a right-to-left line.
std::vector<size_t> ClusterBoundaries(const std::string& text) {
  const int chars = int(g_utf8_strlen(text.data(), gssize(text.size())));
  std::vector<PangoLogAttr> attrs(size_t(chars) + 1);
  pango_get_log_attrs(text.data(), int(text.size()), -1, pango_language_from_string("und"), attrs.data(), chars + 1);
  std::vector<size_t> bytes;
  const char* p = text.data();
  for (int i = 0; i < chars; ++i, p = g_utf8_next_char(p)) {
    if (attrs[size_t(i)].is_cursor_position) bytes.push_back(size_t(p - text.data()));
  }
  bytes.push_back(text.size());
  return bytes;
}

// The longest run laid out as one piece. Pango breaks the lines of a run
// by walking it from where the line starts, and sums the widths of what is
// left of it for every line: a long run without a place to break (a long
// word, cut at any character) or a long run laid out at a narrow width cost
// the square of its length. A longer run is laid out in pieces, cut where a
// line may break (which changes none of its breaks) or, in a long word,
// between two characters.
constexpr size_t kLongRunBytes = 1024;

// Where the runs of `text` (byte ranges from `start` to `end`, in text order)
// longer than kLongRunBytes are cut: byte offsets in increasing order, each at
// a grapheme boundary,
// at the last place where a line may break in the second half of a piece, else
// at the last grapheme boundary of the piece (the first after it, for a
// grapheme longer than a piece), so every piece but the last of a run takes
// between half of kLongRunBytes and all of it.
template <class Runs>
std::vector<size_t> LongRunCuts(const std::string& text, const Runs& runs) {
  std::vector<size_t> cuts;
  bool any = false;
  for (const auto& run : runs) any = any || run.end - run.start > kLongRunBytes;
  if (!any) return cuts;
  const int chars = int(g_utf8_strlen(text.data(), gssize(text.size())));
  std::vector<PangoLogAttr> attrs(size_t(chars) + 1);
  pango_get_log_attrs(text.data(), int(text.size()), -1, pango_language_from_string("und"), attrs.data(), chars + 1);
  std::vector<size_t> breaks, graphemes;
  const char* p = text.data();
  for (int i = 0; i < chars; ++i, p = g_utf8_next_char(p)) {
    const size_t byte = size_t(p - text.data());
    if (attrs[size_t(i)].is_line_break) breaks.push_back(byte);
    if (attrs[size_t(i)].is_cursor_position) graphemes.push_back(byte);
  }
  // The last of `at` in (low, high], or 0.
  auto lastIn = [](const std::vector<size_t>& at, size_t low, size_t high) -> size_t {
    auto it = std::upper_bound(at.begin(), at.end(), high);
    return it != at.begin() && *std::prev(it) > low ? *std::prev(it) : 0;
  };
  for (const auto& run : runs) {
    for (size_t from = run.start; run.end - from > kLongRunBytes;) {
      const size_t limit = from + kLongRunBytes;
      size_t cut = lastIn(breaks, from + kLongRunBytes / 2, limit);
      if (cut == 0) cut = lastIn(graphemes, from, limit);
      if (cut == 0) {
        auto next = std::upper_bound(graphemes.begin(), graphemes.end(), limit);
        if (next == graphemes.end() || *next >= run.end) break;
        cut = *next;
      }
      cuts.push_back(cut);
      from = cut;
    }
  }
  return cuts;
}

PangoAlignment ResolveAlignment(TextAlign align, TextDirection direction) {
  bool ltr = direction == TextDirection::kLtr;
  switch (align) {
    case TextAlign::kLeft:
      return PANGO_ALIGN_LEFT;
    case TextAlign::kRight:
      return PANGO_ALIGN_RIGHT;
    case TextAlign::kCenter:
      return PANGO_ALIGN_CENTER;
    case TextAlign::kEnd:
      return ltr ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT;
    case TextAlign::kStart:
    case TextAlign::kJustify:
      break;
  }
  return ltr ? PANGO_ALIGN_LEFT : PANGO_ALIGN_RIGHT;
}

}  // namespace

std::string TextDecoration::toString() const {
  if (mask_ == 0) return "none";
  std::string out;
  const char* names[] = {"underline", "overline", "lineThrough"};
  for (int i = 0; i < 3; ++i) {
    if (mask_ & (1u << i)) out += (out.empty() ? "" : "+") + std::string(names[i]);
  }
  return out;
}

TextStyle TextStyle::merge(const TextStyle& o) const {
  if (!o.inherit) return o;
  // Every field taken once, from `o` where it sets it: the fallback list,
  // often long, is copied once.
  return TextStyle{.inherit = inherit,
                   .color = o.color ? o.color : color,
                   .fontFamily = o.fontFamily ? o.fontFamily : fontFamily,
                   .fontFamilyFallback = o.fontFamilyFallback.empty() ? fontFamilyFallback : o.fontFamilyFallback,
                   .fontSize = o.fontSize ? o.fontSize : fontSize,
                   .fontWeight = o.fontWeight ? o.fontWeight : fontWeight,
                   .fontStyle = o.fontStyle ? o.fontStyle : fontStyle,
                   .height = o.height ? o.height : height,
                   .letterSpacing = o.letterSpacing ? o.letterSpacing : letterSpacing,
                   .locale = o.locale ? o.locale : locale,
                   .decoration = o.decoration ? o.decoration : decoration,
                   .decorationColor = o.decorationColor ? o.decorationColor : decorationColor};
}

std::string TextStyle::toString() const {
  std::ostringstream out;
  out << "TextStyle(";
  const char* sep = "";
  if (!inherit) out << sep << "inherit: false", sep = ", ";
  if (color) out << sep << "color: " << color->toString(), sep = ", ";
  if (fontFamily) out << sep << "family: " << *fontFamily, sep = ", ";
  if (fontSize) out << sep << "size: " << FormatDouble(*fontSize), sep = ", ";
  if (fontWeight) out << sep << "weight: " << *fontWeight, sep = ", ";
  if (fontStyle) out << sep << "style: " << (*fontStyle == FontStyle::kItalic ? "italic" : "normal"), sep = ", ";
  if (height) out << sep << "height: " << FormatDouble(*height), sep = ", ";
  if (letterSpacing) out << sep << "letterSpacing: " << FormatDouble(*letterSpacing), sep = ", ";
  if (locale) out << sep << "locale: " << *locale, sep = ", ";
  if (decoration) out << sep << "decoration: " << decoration->toString(), sep = ", ";
  if (decorationColor) out << sep << "decorationColor: " << decorationColor->toString(), sep = ", ";
  out << ")";
  return out.str();
}

namespace {

template <class T, class Lerp>
std::optional<T> LerpOptional(const std::optional<T>& a, const std::optional<T>& b, double t, Lerp lerp) {
  if (a && b) return lerp(*a, *b, t);
  return t < 0.5 ? a : b;
}

double LerpDouble(double a, double b, double t) { return a + (b - a) * t; }

}  // namespace

TextStyle LerpValue(const TextStyle& a, const TextStyle& b, double t) {
  if (t <= 0) return a;
  if (t >= 1) return b;
  TextStyle r = t < 0.5 ? a : b;
  r.color = LerpOptional(a.color, b.color, t, Color::Lerp);
  r.decorationColor = LerpOptional(a.decorationColor, b.decorationColor, t, Color::Lerp);
  r.fontSize = LerpOptional(a.fontSize, b.fontSize, t, LerpDouble);
  r.height = LerpOptional(a.height, b.height, t, LerpDouble);
  r.letterSpacing = LerpOptional(a.letterSpacing, b.letterSpacing, t, LerpDouble);
  r.fontWeight = LerpOptional(a.fontWeight, b.fontWeight, t, [](int x, int y, double f) {
    return int(std::lround(LerpDouble(x, y, f) / 100.0)) * 100;
  });
  return r;
}

namespace {

const TextStyle& EmptyStyle() {
  static const TextStyle empty;
  return empty;
}

// Calls `f` with every span of the tree under `span` in text order and its
// style merged over its parent's, as InlineSpan::visit() does. Merging an
// empty style, or over an empty one, gives the other unchanged: the style
// given is then that one itself (a style of the tree, or `parent`), and only
// styles really merged are made, kept in `merged`, so every style given stays
// while the tree, `parent` and `merged` do.
template <class F>
void ForEachSpan(const InlineSpan& span, const TextStyle& parent, std::deque<TextStyle>& merged, const F& f) {
  const TextStyle* resolved = &parent;
  if (span.style() == EmptyStyle()) {
    // `parent` as it is
  } else if (parent == EmptyStyle()) {
    resolved = &span.style();
  } else {
    resolved = &merged.emplace_back(parent.merge(span.style()));
  }
  f(span, *resolved);
  if (const TextSpan* text = span.asTextSpan()) {
    for (const InlineSpanRef& child : text->children()) {
      if (child) ForEachSpan(*child, *resolved, merged, f);
    }
  }
}

}  // namespace

struct TextLayout::Pango {
  PangoLayout* layout = nullptr;
  // The laid-out layout of a single character is shared with the layouts of
  // the same character, styles and options (SharedGlyphs()); a layout about
  // to change while it is shared is copied first.
  bool shared = false;
  // One character in one style: a layout that can be shared once laid out.
  bool glyph = false;
  PangoLayout* writable() {
    if (shared) {
      PangoLayout* own = pango_layout_copy(layout);
      g_object_unref(layout);
      layout = own;
      shared = false;
    }
    return layout;
  }
  // The styles of runs and placeholders: a style of the span tree (which
  // the layout keeps) where the resolved style is one, else one in `merged`.
  struct Run {
    size_t start, end;
    const TextStyle* style;
    const InlineSpan* span;
  };
  std::vector<Run> runs;
  struct Placeholder {
    size_t byte;
    const PlaceholderSpan* span;
    const TextStyle* style;
    double top = 0;  // the box's top relative to the baseline, after applyAttributes()
  };
  std::vector<Placeholder> placeholders;
  std::deque<TextStyle> merged;
  // Where grapheme clusters start, and the text's end; empty when no run
  // boundary can lie inside a cluster.
  std::vector<size_t> clusters;
  // `byte` moved forward to the next cluster boundary.
  size_t clusterEnd(size_t byte) const {
    auto it = std::lower_bound(clusters.begin(), clusters.end(), byte);
    return it == clusters.end() ? byte : *it;
  }
  // Made at the first question in code units: most layouts are only sized
  // and painted.
  std::unique_ptr<Utf16Index> utf16;
  const Utf16Index& index(const std::string& text) {
    if (!utf16) utf16 = std::make_unique<Utf16Index>(text);
    return *utf16;
  }
  PangoAlignment alignment = PANGO_ALIGN_LEFT;
  // The colours of the runs, given to the laid-out runs before they are drawn.
  PaintAttributes paint;
  ~Pango() {
    if (layout) g_object_unref(layout);
  }
};

namespace {

// Icons are text of one character, and a screen shows the same few many
// times (the stars of every rating): the layouts of single characters laid
// out last are kept a thread, each with what made it, and a new layout of
// the same character, styles and options takes the one laid out already.
struct SharedGlyph {
  std::string text;
  TextStyle root;
  TextStyle run;
  TextLayoutOptions options;
  PangoLayout* layout = nullptr;
};

class SharedGlyphs {
 public:
  ~SharedGlyphs() {
    for (SharedGlyph& g : glyphs_) g_object_unref(g.layout);
  }
  PangoLayout* find(const std::string& text, const TextStyle& root, const TextStyle& run,
                    const TextLayoutOptions& options) const {
    for (const SharedGlyph& g : glyphs_) {
      if (g.text == text && g.options == options && g.run == run && g.root == root) return g.layout;
    }
    return nullptr;
  }
  void keep(SharedGlyph glyph) {
    g_object_ref(glyph.layout);
    if (glyphs_.size() == kKept) {
      g_object_unref(glyphs_[next_].layout);
      glyphs_[next_] = std::move(glyph);
    } else {
      glyphs_.push_back(std::move(glyph));
    }
    next_ = (next_ + 1) % kKept;
  }

 private:
  static constexpr size_t kKept = 16;
  std::vector<SharedGlyph> glyphs_;
  size_t next_ = 0;
};

SharedGlyphs& Glyphs() {
  thread_local SharedGlyphs glyphs;
  return glyphs;
}

}  // namespace

TextLayout::TextLayout(std::string text, TextStyle style, TextAlign align, std::optional<int> maxLines,
                       TextOverflow overflow)
    : text_(std::move(text)), style_(std::move(style)), pango_(std::make_unique<Pango>()) {
  options_.align = align;
  options_.maxLines = maxLines;
  options_.overflow = overflow;
  build();
}

TextLayout::TextLayout(InlineSpanRef span, TextLayoutOptions options)
    : options_(std::move(options)), span_(std::move(span)), pango_(std::make_unique<Pango>()) {
  if (!span_) span_ = TextSpan::Make({});
  build();
}

TextLayout::~TextLayout() = default;

void TextLayout::build() {
  // A line limit keeps one line at least; a scale that is not a finite
  // positive number is none.
  if (options_.maxLines && *options_.maxLines < 1) options_.maxLines = 1;
  if (!std::isfinite(options_.textScaleFactor) || options_.textScaleFactor <= 0) options_.textScaleFactor = 1;
  std::string flat;
  auto& runs = pango_->runs;
  if (span_) {
    style_ = span_->style();
    ForEachSpan(*span_, EmptyStyle(), pango_->merged, [&](const InlineSpan& span, const TextStyle& style) {
      size_t start = flat.size();
      if (const TextSpan* t = span.asTextSpan()) {
        AppendValid(flat, t->text());
      } else if (const PlaceholderSpan* p = span.asPlaceholder()) {
        flat += kPlaceholderCharacter;
        pango_->placeholders.push_back({start, p, &style});
      }
      if (flat.size() > start) runs.push_back({start, flat.size(), &style, &span});
    });
  } else {
    AppendValid(flat, text_);
    runs.push_back({0, flat.size(), &style_, nullptr});
  }
  text_ = std::move(flat);
  if (const std::vector<size_t> cuts = LongRunCuts(text_, runs); !cuts.empty()) {
    // Each run is laid out in its pieces, every one in the run's style.
    std::vector<Pango::Run> pieces;
    pieces.reserve(runs.size() + cuts.size());
    auto cut = cuts.begin();
    for (const Pango::Run& run : runs) {
      size_t from = run.start;
      for (; cut != cuts.end() && *cut < run.end; ++cut) {
        pieces.push_back({from, *cut, run.style, run.span});
        from = *cut;
      }
      pieces.push_back({from, run.end, run.style, run.span});
    }
    runs = std::move(pieces);
  }
  // Two ASCII characters other than CR LF always have a cluster boundary
  // between them, so only a text with a run boundary elsewhere needs them all.
  bool mayCut = false;
  for (size_t i = 1; i < runs.size() && !mayCut; ++i) {
    size_t b = runs[i].start;
    if (b == 0 || b >= text_.size()) continue;
    auto before = static_cast<unsigned char>(text_[b - 1]), after = static_cast<unsigned char>(text_[b]);
    mayCut = before >= 0x80 || after >= 0x80 || (before == '\r' && after == '\n');
  }
  if (mayCut) pango_->clusters = ClusterBoundaries(text_);

  pango_->alignment = ResolveAlignment(options_.align, options_.direction);
  pango_->glyph = runs.size() == 1 && pango_->placeholders.empty() && !text_.empty() &&
                  g_utf8_next_char(text_.c_str()) == text_.c_str() + text_.size();
  if (pango_->glyph) {
    if (PangoLayout* laidOut = Glyphs().find(text_, style_, *runs.front().style, options_)) {
      pango_->layout = static_cast<PangoLayout*>(g_object_ref(laidOut));
      pango_->shared = true;
      return;
    }
  }

  PangoContext* ctx = SharedContext(options_.direction);
  pango_->layout = pango_layout_new(ctx);
  PangoLayout* layout = pango_->layout;
  pango_layout_set_auto_dir(layout, FALSE);
  pango_layout_set_text(layout, text_.c_str(), int(text_.size()));
  PangoFontDescription* font = FontFor(style_, options_.textScaleFactor);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  applyAttributes();

  pango_layout_set_alignment(layout, pango_->alignment);
  pango_layout_set_justify(layout, options_.align == TextAlign::kJustify);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
}

void TextLayout::applyAttributes() {
  PangoContext* ctx = SharedContext(options_.direction);
  const double scale = options_.textScaleFactor;
  PangoAttrList* attrs = pango_attr_list_new();
  PaintAttributes& paint = pango_->paint;
  paint.clear();

  // The strut's line height, the least height of every line.
  std::optional<double> strutHeight;
  if (options_.strut) {
    const StrutStyle& s = *options_.strut;
    TextStyle strutFont = style_;
    if (s.fontFamily) strutFont.fontFamily = s.fontFamily;
    if (s.fontSize) strutFont.fontSize = s.fontSize;
    double size = ScaledSize(strutFont, scale);
    double h;
    if (Finite(s.height)) {
      h = std::max(0.0, *s.height) * size;
    } else {
      Metrics m = MetricsFor(ctx, strutFont, scale);
      h = m.ascent + m.descent;
    }
    strutHeight = h + (Finite(s.leading) ? *s.leading : 0) * size;
  }

  FontMetrics fontMetrics(ctx, scale);
  auto metricsOf = [&](const TextStyle& style) { return fontMetrics.of(style); };

  // The shape of each placeholder, inserted where the list keeps its
  // attributes in order of their starts (after those of the runs that start
  // where it does), so that every insertion appends: the list finds the place
  // of an attribute that starts before its last one by walking it.
  auto insertShape = [&](size_t i) {
    auto& p = pango_->placeholders[i];
    PlaceholderDimensions d = i < placeholderDimensions_.size() ? placeholderDimensions_[i] : PlaceholderDimensions{};
    double w = std::isfinite(d.size.width) ? std::max(0.0, d.size.width) : 0;
    double h = std::isfinite(d.size.height) ? std::max(0.0, d.size.height) : 0;
    switch (p.span->alignment()) {
      case PlaceholderAlignment::kBaseline:
        p.top = -(std::isfinite(d.baselineOffset) ? d.baselineOffset : h);
        break;
      case PlaceholderAlignment::kMiddle: {
        // Centred on the middle of the text's ascent and descent.
        const Metrics m = metricsOf(*p.style);
        p.top = -(m.ascent - m.descent) / 2 - h / 2;
        break;
      }
      case PlaceholderAlignment::kBottom:
        p.top = metricsOf(*p.style).descent - h;
        break;
    }
    PangoRectangle rect{0, SaturatedInt(p.top * kPango), SaturatedInt(w * kPango), SaturatedInt(h * kPango)};
    Insert(attrs, pango_attr_shape_new(&rect, &rect), p.byte, p.byte + 3);
  };
  size_t placed = 0;
  auto placeUpTo = [&](size_t byte, bool through) {
    for (; placed < pango_->placeholders.size(); ++placed) {
      const size_t at = pango_->placeholders[placed].byte;
      if (at > byte || (at == byte && !through)) break;
      insertShape(placed);
    }
  };

  MergedAttribute spacing, language, height;
  for (const auto& run : pango_->runs) {
    const TextStyle& s = *run.style;
    // A cluster takes the style of the run it starts in.
    size_t a = pango_->clusterEnd(run.start), b = pango_->clusterEnd(run.end);
    placeUpTo(a, false);
    if (a >= b) continue;
    PangoFontDescription* font = FontFor(s, scale);
    Insert(attrs, pango_attr_font_desc_new(font), a, b);
    pango_font_description_free(font);
    double size = ScaledSize(s, scale);
    if (s.color) {
      paint.add(MakeColor(*s.color, pango_attr_foreground_new), a, b);
      // Pango reads an alpha of 0 as "unset": the faintest one it takes instead.
      paint.add(pango_attr_foreground_alpha_new(std::max<guint16>(1, Channel(s.color->alpha()))), a, b);
    }
    if (s.decoration) {
      if (s.decoration->contains(TextDecoration::Underline())) {
        paint.add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), a, b);
        if (s.decorationColor) paint.add(MakeColor(*s.decorationColor, pango_attr_underline_color_new), a, b);
      }
      if (s.decoration->contains(TextDecoration::LineThrough())) {
        paint.add(pango_attr_strikethrough_new(TRUE), a, b);
        if (s.decorationColor) {
          paint.add(MakeColor(*s.decorationColor, pango_attr_strikethrough_color_new), a, b);
        }
      }
      if (s.decoration->contains(TextDecoration::Overline())) {
        paint.add(pango_attr_overline_new(PANGO_OVERLINE_SINGLE), a, b);
        if (s.decorationColor) paint.add(MakeColor(*s.decorationColor, pango_attr_overline_color_new), a, b);
      }
    }
    if (Finite(s.letterSpacing)) {
      spacing.add(attrs, pango_attr_letter_spacing_new(SaturatedInt(*s.letterSpacing * scale * kPango)), a, b);
    }
    const std::optional<std::string>& locale = s.locale ? s.locale : options_.locale;
    if (locale && !locale->empty()) {
      language.add(attrs, pango_attr_language_new(pango_language_from_string(locale->c_str())), a, b);
    }
    std::optional<double> lineHeight;
    if (Finite(s.height)) lineHeight = std::max(0.0, *s.height) * size;
    if (strutHeight) {
      if (options_.strut->forceStrutHeight) {
        lineHeight = strutHeight;
      } else {
        if (!lineHeight) {
          const Metrics m = metricsOf(s);
          lineHeight = m.ascent + m.descent;
        }
        lineHeight = std::max(*lineHeight, *strutHeight);
      }
    }
    if (lineHeight && std::isfinite(*lineHeight)) {
      height.add(attrs, pango_attr_line_height_new_absolute(SaturatedInt(std::max(0.0, *lineHeight) * kPango)), a, b);
    }
  }

  placeUpTo(std::numeric_limits<size_t>::max(), true);

  pango_layout_set_attributes(pango_->writable(), attrs);
  pango_attr_list_unref(attrs);
}

int TextLayout::codeUnitLength() const { return pango_->index(text_).length(); }
int TextLayout::placeholderCount() const { return int(pango_->placeholders.size()); }

void TextLayout::setPlaceholderDimensions(std::vector<PlaceholderDimensions> dimensions) {
  bool same = dimensions.size() == placeholderDimensions_.size();
  for (size_t i = 0; same && i < dimensions.size(); ++i) {
    same = dimensions[i].size == placeholderDimensions_[i].size &&
           dimensions[i].baselineOffset == placeholderDimensions_[i].baselineOffset;
  }
  if (same) return;
  placeholderDimensions_ = std::move(dimensions);
  minIntrinsic_.reset();
  maxIntrinsic_.reset();
  applyAttributes();
}

void TextLayout::configure(double width, bool limitLines) {
  // A width beyond the range of pango's units limits nothing, like an infinite one.
  const double widthUnits = std::ceil(width * kPango);
  const bool bounded = std::isfinite(widthUnits) && std::abs(widthUnits) <= double(std::numeric_limits<int>::max());
  const int pangoWidth = bounded ? int(widthUnits) : -1;
  bool ellipsis = options_.overflow == TextOverflow::kEllipsis;
  // A negative height limits the number of lines; a single line of
  // unbounded width is ellipsized only when a width is set.
  const PangoEllipsizeMode ellipsize = limitLines && ellipsis ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE;
  const int height = limitLines && ellipsis && options_.maxLines ? -*options_.maxLines : -1;
  PangoLayout* layout = pango_->layout;
  if (pango_layout_get_width(layout) == pangoWidth && pango_layout_get_ellipsize(layout) == ellipsize &&
      pango_layout_get_height(layout) == height) {
    return;  // laid out so already
  }
  layout = pango_->writable();
  pango_layout_set_width(layout, pangoWidth);
  pango_layout_set_ellipsize(layout, ellipsize);
  pango_layout_set_height(layout, height);
}

void TextLayout::layout(double minWidth, double maxWidth) {
  PangoLayout* layout = pango_->layout;
  if (!(minWidth >= 0) || !std::isfinite(minWidth)) minWidth = 0;
  if (std::isnan(maxWidth)) maxWidth = kInfinity;
  const auto& maxLines = options_.maxLines;
  bool ellipsis = options_.overflow == TextOverflow::kEllipsis;
  configure(maxWidth, ellipsis && (maxLines || std::isfinite(maxWidth)));
  layout = pango_->layout;
  int lines = pango_layout_get_line_count(layout);
  exceeded_ = pango_layout_is_ellipsized(layout) || (maxLines && lines > *maxLines);

  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  double width = logical.width / kPango;
  double height = logical.height / kPango;
  if (maxLines && lines > *maxLines && !ellipsis) {
    // Clipped to the first lines: the height ends at the last kept line.
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    int kept = 0;
    do {
      PangoRectangle line;
      pango_layout_iter_get_line_extents(iter, nullptr, &line);
      if (++kept == *maxLines) {
        height = (line.y + line.height) / kPango;
        break;
      }
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
  }
  double upper = std::max(minWidth, maxWidth);
  if (options_.widthBasis == TextWidthBasis::kParent) width = std::max(width, maxIntrinsicWidth());
  width = std::clamp(width, minWidth, upper);
  // Align within the box the text takes, not within the whole width offered.
  if (std::isfinite(maxWidth) && pango_->alignment != PANGO_ALIGN_LEFT &&
      pango_layout_get_width(layout) != SaturatedInt(std::ceil(width * kPango))) {
    pango_layout_set_width(pango_->writable(), SaturatedInt(std::ceil(width * kPango)));
  }
  size_ = {width, height};
  if (pango_->glyph && !pango_->shared) {
    // Laid out now: later layouts of this character take this one.
    const TextStyle& run = *pango_->runs.front().style;
    Glyphs().keep({.text = text_, .root = style_, .run = run, .options = options_, .layout = pango_->layout});
    pango_->shared = true;
  }
}

int TextLayout::lineCount() const {
  int lines = pango_layout_get_line_count(pango_->layout);
  return options_.maxLines ? std::min(lines, std::max(0, *options_.maxLines)) : lines;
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
  return logical.width / kPango;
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

double TextLayout::firstBaseline() const { return pango_layout_get_baseline(pango_->layout) / kPango; }

std::vector<TextRange> TextLayout::lineRanges() const {
  std::vector<TextRange> out;
  int limit = lineCount();
  for (GSList* l = pango_layout_get_lines_readonly(pango_->layout); l && int(out.size()) < limit; l = l->next) {
    auto* line = static_cast<PangoLayoutLine*>(l->data);
    out.push_back({pango_->index(text_).codeUnitOffset(size_t(line->start_index)),
                   pango_->index(text_).codeUnitOffset(size_t(line->start_index + line->length))});
  }
  return out;
}

int TextLayout::positionForOffset(Offset position) const {
  int index = 0, trailing = 0;
  pango_layout_xy_to_index(pango_->layout, SaturatedInt(position.dx * kPango), SaturatedInt(position.dy * kPango), &index, &trailing);
  const char* p = text_.c_str() + index;
  for (int i = 0; i < trailing && *p; ++i) p = g_utf8_next_char(p);
  return pango_->index(text_).codeUnitOffset(size_t(p - text_.c_str()));
}

std::vector<TextBox> TextLayout::boxesForRange(int start, int end) const {
  std::vector<TextBox> out;
  int from = int(pango_->index(text_).byteOffset(start));
  int to = int(pango_->index(text_).byteOffset(end));
  if (to <= from) return out;
  PangoLayoutIter* iter = pango_layout_get_iter(pango_->layout);
  int limit = lineCount();
  for (int n = 0; n < limit; ++n) {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
    PangoRectangle extents;
    pango_layout_iter_get_line_extents(iter, nullptr, &extents);
    int a = std::max(from, line->start_index), b = std::min(to, line->start_index + line->length);
    if (a < b) {
      int* ranges = nullptr;
      int count = 0;
      pango_layout_line_get_x_ranges(line, a, b, &ranges, &count);
      TextDirection dir = line->resolved_dir == PANGO_DIRECTION_RTL ? TextDirection::kRtl : TextDirection::kLtr;
      for (int i = 0; i < count; ++i) {
        Rect r = Rect::FromLTRB(ranges[2 * i] / kPango, extents.y / kPango, ranges[2 * i + 1] / kPango,
                                (extents.y + extents.height) / kPango);
        // Runs that touch (a change of font or style) make one box.
        if (i > 0 && std::abs(out.back().rect.right - r.left) < 1e-6) {
          out.back().rect.right = r.right;
        } else {
          out.push_back({r, dir});
        }
      }
      g_free(ranges);
    }
    if (!pango_layout_iter_next_line(iter)) break;
  }
  pango_layout_iter_free(iter);
  return out;
}

namespace {

// Where code units of a laid-out text lie along its lines, answered for
// offsets in increasing order in one pass over the lines and their runs,
// with the answers that pango_layout_index_to_pos() and
// pango_layout_index_to_line_x() give one offset at a time. Those walk the
// lines from the top and count the characters from the start of the text
// for each offset, which made a paragraph of many placeholders cost the
// square of their number.
class LinePositions {
 public:
  explicit LinePositions(PangoLayout* layout) : text_(pango_layout_get_text(layout)) {
    int count = 0;
    attrs_ = pango_layout_get_log_attrs_readonly(layout, &count);
    characterCount_ = pango_layout_get_character_count(layout);
    const size_t bytes = std::strlen(text_);
    characterOfByte_.assign(bytes + 1, 0);
    int character = 0;
    for (const char* p = text_; size_t(p - text_) < bytes; p = g_utf8_next_char(p), ++character) {
      const size_t next = std::min(size_t(g_utf8_next_char(p) - text_), bytes);
      for (size_t k = size_t(p - text_); k < next; ++k) characterOfByte_[k] = character;
    }
    characterOfByte_[bytes] = character;
    cursorsBefore_.assign(size_t(characterCount_) + 1, 0);
    for (int c = 0; c < characterCount_; ++c) {
      cursorsBefore_[size_t(c) + 1] = cursorsBefore_[size_t(c)] + (c < count && attrs_[c].is_cursor_position ? 1 : 0);
    }
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
      Line line;
      line.line = pango_layout_iter_get_line_readonly(iter);
      PangoRectangle extents;
      pango_layout_iter_get_line_extents(iter, nullptr, &extents);
      line.x = extents.x;
      line.baseline = pango_layout_iter_get_baseline(iter);
      lines_.push_back(line);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
  }

  struct Position {
    int left = 0;      // the left edge of the character's box (pango units)
    int baseline = 0;  // the baseline of its line (pango units)
  };

  // The line of the character at `byte` (the line that holds it, else the
  // last that starts before it) and the left edge of its box there: at the
  // end of that line when the line does not hold it. Bytes come in
  // increasing order.
  Position at(int byte) {
    while (!holds(current_, byte) && current_ + 1 < lines_.size() && lines_[current_ + 1].line->start_index <= byte) {
      ++current_;
    }
    Line& line = lines_[current_];
    const PangoLayoutLine* l = line.line;
    const int end = l->start_index + l->length;
    const int index = holds(current_, byte) ? byte : end;
    int left = x(line, index, false);
    if (index < end) left = std::min(left, x(line, index, true));
    return {line.x + left, line.baseline};
  }

 private:
  struct Run {
    int offset, length;
    int widthBefore;  // of the runs before it on the line, in visual order
    PangoGlyphItem* run;
  };
  struct Line {
    const PangoLayoutLine* line = nullptr;
    int x = 0;
    int baseline = 0;
    // The runs in text order, made when an offset of the line is first asked.
    std::vector<Run> runs;
    int width = 0;  // of all its runs
    bool indexed = false;
    size_t next = 0;  // the first run that may hold the next offset asked
  };

  bool holds(size_t line, int byte) const {
    const PangoLayoutLine* l = lines_[line].line;
    return l->start_index <= byte && byte < l->start_index + l->length;
  }

  // pango_layout_line_index_to_x() of `index` on `line`.
  int x(Line& line, int index, bool trailing) {
    if (!line.indexed) {
      int width = 0;
      for (GSList* r = line.line->runs; r; r = r->next) {
        auto* run = static_cast<PangoGlyphItem*>(r->data);
        line.runs.push_back({run->item->offset, run->item->length, width, run});
        width += pango_glyph_string_get_width(run->glyphs);
      }
      line.width = width;
      std::stable_sort(line.runs.begin(), line.runs.end(),
                       [](const Run& a, const Run& b) { return a.offset < b.offset; });
      line.indexed = true;
    }
    while (line.next < line.runs.size() && line.runs[line.next].offset + line.runs[line.next].length <= index) {
      ++line.next;
    }
    if (line.next == line.runs.size() || line.runs[line.next].offset > index) return line.width;
    const Run& run = line.runs[line.next];
    // To the edge of the grapheme that holds the index.
    const PangoLayoutLine* l = line.line;
    int character = characterOfByte_[size_t(index)];
    if (trailing) {
      while (index < l->start_index + l->length && character + 1 < characterCount_ &&
             !attrs_[character + 1].is_cursor_position) {
        ++character;
        index = int(g_utf8_next_char(text_ + index) - text_);
      }
    } else {
      while (index > l->start_index && !attrs_[character].is_cursor_position) {
        --character;
        index = int(g_utf8_prev_char(text_ + index) - text_);
      }
    }
    PangoItem* item = run.run->item;
    const bool ellipsis = item->analysis.flags & PANGO_ANALYSIS_FLAG_IS_ELLIPSIS;
    // Pango counts the graphemes of an ellipsis from the start of the text,
    // not of the text it hides: its item has no character offset of its own.
    const int itemCharacter = ellipsis ? 0 : characterOfByte_[size_t(item->offset)];
    int within = 0;
    if (ellipsis && OneCluster(run.run->glyphs) && index >= item->offset && index < item->offset + item->length) {
      const int first = characterOfByte_[size_t(item->offset)];
      within = ellipsisX(run.run, characterOfByte_[size_t(item->offset + item->length)] - first,
                         characterOfByte_[size_t(index)] - first, trailing);
    } else {
      pango_glyph_string_index_to_x_full(run.run->glyphs, text_ + item->offset, item->length, &item->analysis,
                                         const_cast<PangoLogAttr*>(attrs_ + itemCharacter), index - item->offset,
                                         trailing, &within);
    }
    return run.widthBefore + within;
  }

  static bool OneCluster(const PangoGlyphString* glyphs) {
    for (int i = 1; i < glyphs->num_glyphs; ++i) {
      if (glyphs->log_clusters[i] != glyphs->log_clusters[0]) return false;
    }
    return glyphs->num_glyphs > 0 && glyphs->log_clusters[0] == 0;
  }

  // pango_glyph_string_index_to_x_full() of the `character`th character of
  // an ellipsis that hides `hidden` characters and whose glyphs are one
  // cluster: the character lies the share of the ellipsis' width that the
  // graphemes before it take of all its graphemes, counted as pango counts
  // them (from the start of the text) but from prefix sums, not by walking
  // the hidden text, which may hold every placeholder of the text, for each.
  int ellipsisX(PangoGlyphItem* run, int hidden, int character, bool trailing) const {
    const int width = pango_glyph_string_get_width(run->glyphs);
    const bool rtl = run->item->analysis.level % 2;
    const int start = rtl ? width : 0, end = rtl ? 0 : width;
    hidden = std::clamp(hidden, 0, characterCount_);
    const int graphemes = cursorsBefore_[size_t(hidden)];
    const int before =
        std::min(cursorsBefore_[size_t(std::clamp(character, 0, hidden))] + (trailing ? 1 : 0), graphemes);
    if (graphemes == 0) return start;
    return ((graphemes - before) * start + before * end) / graphemes;
  }

  const char* text_;
  const PangoLogAttr* attrs_ = nullptr;
  int characterCount_ = 0;
  std::vector<int> characterOfByte_;
  std::vector<int> cursorsBefore_;  // of each character: the cursor positions before it
  std::vector<Line> lines_;
  size_t current_ = 0;
};

}  // namespace

std::vector<Rect> TextLayout::placeholderBoxes() const {
  std::vector<Rect> out;
  if (pango_->placeholders.empty()) return out;
  // The placeholders are in text order, so their positions come in one pass.
  LinePositions positions(pango_->layout);
  for (size_t i = 0; i < pango_->placeholders.size(); ++i) {
    const auto& p = pango_->placeholders[i];
    const LinePositions::Position at = positions.at(int(p.byte));
    Size size = i < placeholderDimensions_.size() ? placeholderDimensions_[i].size : Size{};
    out.push_back(Rect::FromLTWH(at.left / kPango, at.baseline / kPango + p.top, size.width, size.height));
  }
  return out;
}

const InlineSpan* TextLayout::spanAt(Offset position) const {
  if (position.dx < 0 || position.dy < 0 || position.dx > size_.width || position.dy > size_.height) return nullptr;
  int index = 0, trailing = 0;
  if (!pango_layout_xy_to_index(pango_->layout, SaturatedInt(position.dx * kPango), SaturatedInt(position.dy * kPango), &index,
                                &trailing)) {
    return nullptr;
  }
  for (const auto& run : pango_->runs) {
    if (size_t(index) >= run.start && size_t(index) < run.end) return run.span;
  }
  return nullptr;
}

void TextLayout::paint(Canvas& canvas, Offset offset) const {
  cairo_t* cr = canvas.cairo();
  Color color = style_.color.value_or(Color::Black());
  cairo_save(cr);
  if (options_.maxLines && options_.overflow != TextOverflow::kVisible) {
    cairo_rectangle(cr, offset.dx, offset.dy, size_.width, size_.height);
    cairo_clip(cr);
  }
  cairo_move_to(cr, offset.dx, offset.dy);
  cairo_set_source_rgba(cr, color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0,
                        color.alpha() / 255.0);
  ColorRuns(pango_->layout, pango_->paint);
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

Paragraph::Paragraph(InlineSpanRef span, const ParagraphStyle& paragraphStyle)
    : layout_(std::move(span), TextLayoutOptions{.align = paragraphStyle.textAlign, .maxLines = paragraphStyle.maxLines}) {}

void Paragraph::layout(double width) {
  layout_.layout(0, width);
  if (LayoutHook()) LayoutHook()(layout_.text(), layout_.style(), width);
}

TextStyle ParagraphBuilder::currentStyle() const {
  TextStyle style = ParagraphBase(paragraphStyle_);
  for (const auto& pushed : styles_) style = style.merge(pushed);
  return style;
}

void ParagraphBuilder::addText(const std::string& text) {
  TextStyle style = currentStyle();
  if (!runs_.empty() && runs_.back().style == style) {
    runs_.back().text += text;
  } else {
    runs_.push_back({text, std::move(style)});
  }
}

std::unique_ptr<Paragraph> ParagraphBuilder::build() const {
  if (runs_.empty()) return std::make_unique<Paragraph>("", currentStyle(), paragraphStyle_);
  if (runs_.size() == 1) return std::make_unique<Paragraph>(runs_[0].text, runs_[0].style, paragraphStyle_);
  // One span per run, each standing alone in its own style.
  std::vector<InlineSpanRef> children;
  for (const Run& run : runs_) {
    TextStyle own = run.style;
    own.inherit = false;
    children.push_back(TextSpan::Make({.text = run.text, .style = std::move(own)}));
  }
  auto root = TextSpan::Make({.style = runs_[0].style, .children = std::move(children)});
  return std::make_unique<Paragraph>(std::move(root), paragraphStyle_);
}

}  // namespace toolkit
