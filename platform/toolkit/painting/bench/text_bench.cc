// Paragraph layout through the toolkit's span trees against pango itself:
// - BM_SpanParagraphLayout_Baseline: a plain pango layout of the same 1 KB
//   text, laid out at 400 pixels (font description set, no attributes);
// - BM_SpanParagraphLayout: the text as a tree of 50 spans whose styles vary
//   (weight, colour, size, decoration), flattened, given its attributes and
//   laid out at 400 pixels by TextLayout, within a frame;
// - BM_SpanParagraphLayout_Placeholders*: words and placeholders between
//   them, given their sizes, laid out at 400 pixels and placed, as a
//   paragraph with inline components is: 256 placeholders within a frame,
//   and 1,024 (the most an element text shows) at most 1.5 times eight times
//   as long as 128 (linear growth; past that the text library's own filtering
//   of its attributes grows faster than their number);
// - BM_SpanParagraphLayout_ColouredRuns*: one-character runs, each in a
//   colour of its own and every third underlined in a colour of its own,
//   laid out at 400 pixels and drawn: 4,096 runs at most 1.5 times eight
//   times as long as 512 (linear growth);
// - BM_SpanParagraphLayout_LongWord*: one word of letters without a place
//   to break, cut into lines at any letter at 400 pixels: 32 KB at most 1.5
//   times eight times as long as 4 KB (linear growth).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>
#include <vector>

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/image.h"
#include "platform/toolkit/painting/text.h"
#include "platform/toolkit/painting/text_span.h"
#include "testing/sysbench/goals.h"

namespace toolkit {
namespace {

constexpr int kSpans = 50;
constexpr double kWidth = 400;

// 50 pieces of about 20 bytes: 1 KB in all.
std::vector<std::string> Pieces() {
  std::vector<std::string> pieces;
  for (int i = 0; i < kSpans; ++i) pieces.push_back("word" + std::to_string(i) + " and more text ");
  return pieces;
}

std::string Joined() {
  std::string text;
  for (const auto& p : Pieces()) text += p;
  return text;
}

void BM_SpanParagraphLayout_Baseline(benchmark::State& state) {
  const std::string text = Joined();
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* ctx = pango_font_map_create_context(map);
  PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans 14px");
  for (auto _ : state) {
    PangoLayout* layout = pango_layout_new(ctx);
    pango_layout_set_text(layout, text.c_str(), int(text.size()));
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, int(kWidth * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    benchmark::DoNotOptimize(logical.height);
    g_object_unref(layout);
  }
  pango_font_description_free(font);
  g_object_unref(ctx);
  state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_SpanParagraphLayout_Baseline);

void BM_SpanParagraphLayout(benchmark::State& state) {
  std::vector<InlineSpanRef> children;
  int i = 0;
  for (const auto& piece : Pieces()) {
    TextStyle style;
    if (i % 2) style.fontWeight = 700;
    if (i % 3 == 0) style.color = Color(0xFFD93025);
    if (i % 5 == 0) style.fontSize = 18;
    if (i % 7 == 0) style.decoration = TextDecoration::Underline();
    children.push_back(TextSpan::Make({.text = piece, .style = style}));
    ++i;
  }
  auto root = TextSpan::Make({.style = {.fontSize = 14}, .children = std::move(children)});
  for (auto _ : state) {
    TextLayout layout(root, {});
    layout.layout(0, kWidth);
    benchmark::DoNotOptimize(layout.size());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(root->toPlainText().size()));
}
BENCHMARK(BM_SpanParagraphLayout);
SYS_BENCHMARK_GOAL(BM_SpanParagraphLayout, sysbench::TimeAtMost(sysbench::kFrameBudget60Hz));

// `count` words, each followed by a placeholder of 12 by 12 on the baseline.
void LayOutPlaceholders(benchmark::State& state, int count) {
  std::vector<InlineSpanRef> children;
  for (int i = 0; i < count; ++i) {
    children.push_back(TextSpan::Make({.text = i % 3 ? "word " : "more text "}));
    children.push_back(std::make_shared<PlaceholderSpan>(PlaceholderAlignment::kBaseline));
  }
  auto root = TextSpan::Make({.style = {.fontSize = 14}, .children = std::move(children)});
  const std::vector<PlaceholderDimensions> sizes(size_t(count), PlaceholderDimensions{{12, 12}, 10});
  for (auto _ : state) {
    TextLayout layout(root, {});
    layout.setPlaceholderDimensions(sizes);
    layout.layout(0, kWidth);
    benchmark::DoNotOptimize(layout.placeholderBoxes());
  }
}

void BM_SpanParagraphLayout_Placeholders256(benchmark::State& state) { LayOutPlaceholders(state, 256); }
BENCHMARK(BM_SpanParagraphLayout_Placeholders256)->Unit(benchmark::kMicrosecond);
SYS_BENCHMARK_GOAL(BM_SpanParagraphLayout_Placeholders256, sysbench::TimeAtMost(sysbench::kFrameBudget60Hz));

void BM_SpanParagraphLayout_Placeholders128(benchmark::State& state) { LayOutPlaceholders(state, 128); }
BENCHMARK(BM_SpanParagraphLayout_Placeholders128)->Unit(benchmark::kMicrosecond);

void BM_SpanParagraphLayout_Placeholders1024(benchmark::State& state) { LayOutPlaceholders(state, 1024); }
BENCHMARK(BM_SpanParagraphLayout_Placeholders1024)->Unit(benchmark::kMicrosecond);
SYS_BENCHMARK_GOAL(BM_SpanParagraphLayout_Placeholders1024,
                   sysbench::RatioAtMost(1.5 * 8, "BM_SpanParagraphLayout_Placeholders128"));

// `count` one-character runs, words of five letters and a space, each in a
// colour of its own; every third is underlined in a colour of its own.
InlineSpanRef ColouredRuns(int count) {
  std::vector<InlineSpanRef> children;
  for (int i = 0; i < count; ++i) {
    TextStyle style{.color = Color(0xFF000000u | (uint32_t(i) * 2654435761u & 0xFFFFFFu))};
    if (i % 3 == 0) {
      style.decoration = TextDecoration::Underline();
      style.decorationColor = Color(0xFF000000u | (uint32_t(i) * 40503u & 0xFFFFFFu));
    }
    children.push_back(TextSpan::Make({.text = i % 6 == 5 ? " " : "a", .style = style}));
  }
  return TextSpan::Make({.style = {.fontSize = 14}, .children = std::move(children)});
}

void LayOutAndDrawColouredRuns(benchmark::State& state, int count) {
  const InlineSpanRef root = ColouredRuns(count);
  Image image(int(kWidth), 200);
  for (auto _ : state) {
    TextLayout layout(root, {});
    layout.layout(0, kWidth);
    cairo_t* cr = cairo_create(image.surface());
    Canvas canvas(cr);
    layout.paint(canvas, {0, 0});
    cairo_destroy(cr);
    benchmark::DoNotOptimize(layout.size());
  }
}

void BM_SpanParagraphLayout_ColouredRuns512(benchmark::State& state) { LayOutAndDrawColouredRuns(state, 512); }
BENCHMARK(BM_SpanParagraphLayout_ColouredRuns512)->Unit(benchmark::kMicrosecond);

void BM_SpanParagraphLayout_ColouredRuns4096(benchmark::State& state) { LayOutAndDrawColouredRuns(state, 4096); }
BENCHMARK(BM_SpanParagraphLayout_ColouredRuns4096)->Unit(benchmark::kMicrosecond);
SYS_BENCHMARK_GOAL(BM_SpanParagraphLayout_ColouredRuns4096,
                   sysbench::RatioAtMost(1.5 * 8, "BM_SpanParagraphLayout_ColouredRuns512"));

void LayOutLongWord(benchmark::State& state, size_t bytes) {
  std::string word;
  for (size_t i = 0; i < bytes; ++i) word += char('a' + i % 26);
  for (auto _ : state) {
    TextLayout layout(word, {.fontSize = 14});
    layout.layout(0, kWidth);
    benchmark::DoNotOptimize(layout.size());
  }
}

void BM_SpanParagraphLayout_LongWord4K(benchmark::State& state) { LayOutLongWord(state, 4096); }
BENCHMARK(BM_SpanParagraphLayout_LongWord4K)->Unit(benchmark::kMicrosecond);

void BM_SpanParagraphLayout_LongWord32K(benchmark::State& state) { LayOutLongWord(state, 32768); }
BENCHMARK(BM_SpanParagraphLayout_LongWord32K)->Unit(benchmark::kMicrosecond);
SYS_BENCHMARK_GOAL(BM_SpanParagraphLayout_LongWord32K,
                   sysbench::RatioAtMost(1.5 * 8, "BM_SpanParagraphLayout_LongWord4K"));

}  // namespace
}  // namespace toolkit
