// Text layout from span trees: UTF-16 offsets, placeholders, line limits and
// widths, styles and their interpolation, grapheme clusters cut by style runs,
// font fallback and bad input.
#include <gtest/gtest.h>

#include <cairo.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/painting/prepared_text.h"
#include "platform/toolkit/painting/text.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/painting/utf16.h"
#include "testing/systest/child.h"

namespace toolkit {
namespace {

const std::string kGrin = "\xF0\x9F\x98\x80";  // U+1F600, a surrogate pair in UTF-16

TEST(Utf16Test, OffsetsAreClampedAndNeverSplitAPair) {
  const std::string text = "a" + kGrin + "b";  // code units: a, high, low, b
  Utf16Index index(text);
  EXPECT_EQ(index.length(), 4);
  struct Case {
    int64_t offset;
    int clamped;
    size_t byte;
  };
  for (const Case& c : std::vector<Case>{{-3, 0, 0},  // before the start
                                         {0, 0, 0},
                                         {1, 1, 1},    // the pair's first unit
                                         {2, 3, 5},    // inside the pair: after it
                                         {3, 3, 5},
                                         {4, 4, 6},
                                         {99, 4, 6},   // past the end
                                         {INT64_MAX, 4, 6}}) {
    EXPECT_EQ(index.clamp(c.offset), c.clamped) << c.offset;
    EXPECT_EQ(index.byteOffset(c.offset), c.byte) << c.offset;
    EXPECT_EQ(Utf16ByteOffset(text, c.offset), c.byte) << c.offset;
  }
  EXPECT_EQ(index.codeUnitOffset(3), 1);  // a byte inside the emoji belongs to its first unit
  EXPECT_EQ(index.codeUnitOffset(5), 3);

  struct Sub {
    int64_t start, end;
    std::string expected;
  };
  for (const Sub& s : std::vector<Sub>{{0, 3, "a" + kGrin},
                                       {3, 4, "b"},
                                       {2, 4, "b"},        // a start inside the pair moves past it
                                       {0, 2, "a" + kGrin},  // so does an end
                                       {-5, 1, "a"},
                                       {1, 99, kGrin + "b"},
                                       {4, 2, ""}}) {
    EXPECT_EQ(Utf16Substring(text, s.start, s.end), s.expected) << s.start << ".." << s.end;
  }
}

TEST(Utf16Test, InvalidUtf8CountsOneUnitPerBadByteAndReachesPangoRepaired) {
  const std::string bad = "a\xFF\xE2\x82";  // a stray byte and a cut-off sequence
  EXPECT_EQ(Utf16Length(bad), 4);
  for (int unit = 0; unit <= 5; ++unit) EXPECT_EQ(Utf16ByteOffset(bad, unit), size_t(std::min(unit, 4))) << unit;
  TextLayout layout(TextSpan::Make({.text = bad}), {});
  layout.layout(0, kInfinity);
  EXPECT_EQ(layout.text(), "a\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(layout.codeUnitLength(), 4);
  EXPECT_GT(layout.size().width, 0);
}

// "a", U+1F600, "b" with a bold span from code unit 3 (or from inside the
// pair, 2) to the end: only "b" is bold.
TEST(TextSpanTest, ASpanOnCodeUnitThreeStylesOnlyTheLastLetter) {
  const std::string text = "a" + kGrin + "b";
  for (int start : {3, 2}) {
    auto bold = TextSpan::Make({.text = Utf16Substring(text, start, 4), .style = {.fontWeight = 700}});
    auto root = TextSpan::Make({.text = Utf16Substring(text, 0, start), .children = {bold}});
    EXPECT_EQ(root->toPlainText(), text);
    EXPECT_EQ(root->spanAtCodeUnit(0), root.get());
    EXPECT_EQ(root->spanAtCodeUnit(2), root.get()) << "the emoji's second unit";
    EXPECT_EQ(root->spanAtCodeUnit(3), bold.get());
    EXPECT_EQ(root->spanAtCodeUnit(4), nullptr);

    TextLayout layout(root, {});
    layout.layout(0, kInfinity);
    EXPECT_EQ(layout.codeUnitLength(), 4);
    // The bold run starts at the letter: the emoji lies wholly before it.
    auto emoji = layout.boxesForRange(1, 3);
    auto b = layout.boxesForRange(3, 4);
    ASSERT_EQ(emoji.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NEAR(emoji[0].rect.right, b[0].rect.left, 0.01);
    EXPECT_EQ(layout.spanAt({b[0].rect.center().dx, 5}), bold.get());
    EXPECT_EQ(layout.spanAt({emoji[0].rect.center().dx, 5}), root.get());
  }
}

TEST(TextSpanTest, ChildrenInheritTheirParentsStyleUnlessTheyStandAlone) {
  TextStyle parent{.color = Color(0xFFFF0000), .fontSize = 20};
  auto inheriting = TextSpan::Make({.text = "x", .style = {.fontWeight = 700}});
  auto alone = TextSpan::Make({.text = "y", .style = {.inherit = false, .fontWeight = 700}});
  auto root = TextSpan::Make({.style = parent, .children = {inheriting, alone}});
  std::vector<TextStyle> seen;
  root->visit([&](const InlineSpan&, const TextStyle& style) {
    seen.push_back(style);
    return true;
  });
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1], (TextStyle{.color = Color(0xFFFF0000), .fontSize = 20, .fontWeight = 700}));
  EXPECT_EQ(seen[2], (TextStyle{.inherit = false, .fontWeight = 700}));

  auto recognizerLess = TextSpan::Make({.text = "z"});
  EXPECT_EQ(recognizerLess->mouseCursor(), SpanMouseCursor::kDefer);
  struct Recognizer : SpanRecognizer {
    void addPointer(const PointerEvent&) override {}
  };
  auto tappable = TextSpan::Make({.text = "z", .recognizer = std::make_shared<Recognizer>(), .semanticsLabel = "zed"});
  EXPECT_EQ(tappable->mouseCursor(), SpanMouseCursor::kClick);
  EXPECT_EQ(tappable->semanticsLabel(), "zed");
  EXPECT_FALSE(tappable->equals(*recognizerLess));
  EXPECT_TRUE(recognizerLess->equals(*TextSpan::Make({.text = "z"})));
}

// visit() passes a parent's or a span's own style on unchanged where the
// other is empty: every style it gives must still be the parent's merged with
// the span's, down a tree that mixes empty, set and standalone styles.
TEST(TextSpanTest, EveryStyleVisitedIsItsParentsMergedWithItsOwn) {
  const TextStyle red{.color = Color(0xFFFF0000), .fontFamilyFallback = {"DejaVu Sans Mono"}, .fontSize = 20};
  const TextStyle bold{.fontWeight = 700};
  const TextStyle alone{.inherit = false, .fontStyle = FontStyle::kItalic};
  auto leaf = [](TextStyle style) { return TextSpan::Make({.text = "x", .style = std::move(style)}); };
  const std::vector<InlineSpanRef> trees = {
      TextSpan::Make({.children = {leaf(bold), leaf({})}}),
      TextSpan::Make({.style = red, .children = {leaf({}), leaf(bold), leaf(alone)}}),
      TextSpan::Make({.children = {TextSpan::Make({.children = {TextSpan::Make({.style = red, .children = {leaf({})}})}}),
                                   TextSpan::Make({.style = bold, .children = {TextSpan::Make({.children = {leaf(red)}})}}),
                                   std::make_shared<PlaceholderSpan>(PlaceholderAlignment::kBottom,
                                                                     TextBaseline::kAlphabetic, bold)}}),
      TextSpan::Make({.style = alone, .children = {TextSpan::Make({.style = red, .children = {leaf(alone), leaf({})}})}}),
  };
  for (size_t t = 0; t < trees.size(); ++t) {
    // The styles as merging each span's style over its parent's gives them.
    std::vector<TextStyle> expected;
    std::function<void(const InlineSpan&, const TextStyle&)> merge = [&](const InlineSpan& span, const TextStyle& parent) {
      TextStyle resolved = parent.merge(span.style());
      expected.push_back(resolved);
      if (const TextSpan* text = span.asTextSpan()) {
        for (const InlineSpanRef& child : text->children()) merge(*child, resolved);
      }
    };
    merge(*trees[t], TextStyle{});
    std::vector<TextStyle> seen;
    trees[t]->visit([&](const InlineSpan&, const TextStyle& style) {
      seen.push_back(style);
      return true;
    });
    EXPECT_EQ(seen, expected) << "tree " << t;
  }
}

// merge() takes each field the other style sets and keeps the rest; a style
// that does not inherit stands alone.
TEST(TextStyleTest, MergeTakesEachFieldTheOtherSets) {
  const TextStyle base{.color = Color(0xFF112233),
                       .fontFamily = std::string("DejaVu Sans"),
                       .fontFamilyFallback = {"A", "B"},
                       .fontSize = 12,
                       .fontWeight = 400,
                       .fontStyle = FontStyle::kNormal,
                       .height = 1.5,
                       .letterSpacing = 1,
                       .locale = std::string("en"),
                       .decoration = TextDecoration::Underline(),
                       .decorationColor = Color(0xFF445566)};
  EXPECT_EQ(base.merge({}), base);
  EXPECT_EQ(TextStyle{}.merge(base), base);
  struct Case {
    const char* field;
    TextStyle other;
    std::function<void(TextStyle&)> expect;
  };
  const std::vector<Case> cases = {
      {"color", {.color = Color(0xFF000001)}, [](TextStyle& s) { s.color = Color(0xFF000001); }},
      {"family", {.fontFamily = std::string("Mono")}, [](TextStyle& s) { s.fontFamily = "Mono"; }},
      {"fallback", {.fontFamilyFallback = {"C"}}, [](TextStyle& s) { s.fontFamilyFallback = {"C"}; }},
      {"size", {.fontSize = 30}, [](TextStyle& s) { s.fontSize = 30; }},
      {"weight", {.fontWeight = 700}, [](TextStyle& s) { s.fontWeight = 700; }},
      {"slant", {.fontStyle = FontStyle::kItalic}, [](TextStyle& s) { s.fontStyle = FontStyle::kItalic; }},
      {"height", {.height = 2}, [](TextStyle& s) { s.height = 2; }},
      {"letter spacing", {.letterSpacing = 3}, [](TextStyle& s) { s.letterSpacing = 3; }},
      {"locale", {.locale = std::string("ja")}, [](TextStyle& s) { s.locale = "ja"; }},
      {"decoration", {.decoration = TextDecoration::LineThrough()},
       [](TextStyle& s) { s.decoration = TextDecoration::LineThrough(); }},
      {"decoration colour", {.decorationColor = Color(0xFF000002)},
       [](TextStyle& s) { s.decorationColor = Color(0xFF000002); }},
  };
  for (const Case& c : cases) {
    TextStyle expected = base;
    c.expect(expected);
    EXPECT_EQ(base.merge(c.other), expected) << c.field;
    TextStyle standalone = c.other;
    standalone.inherit = false;
    EXPECT_EQ(base.merge(standalone), standalone) << c.field;
  }
}

TEST(PlaceholderTest, APlaceholderIsOneCodeUnitAndTakesItsBoxInTheLine) {
  auto placeholder = std::make_shared<PlaceholderSpan>(PlaceholderAlignment::kBaseline);
  auto root = TextSpan::Make({.text = "ab", .style = {.fontSize = 20}, .children = {placeholder, TextSpan::Make({.text = "cd"})}});
  EXPECT_EQ(root->toPlainText(), std::string("ab") + kPlaceholderCharacter + "cd");
  EXPECT_EQ(root->spanAtCodeUnit(2), placeholder.get());
  EXPECT_EQ(root->spanAtCodeUnit(3)->asTextSpan()->text(), "cd");

  TextLayout layout(root, {});
  layout.setPlaceholderDimensions({{{30, 10}, 10}});
  layout.layout(0, kInfinity);
  EXPECT_EQ(layout.codeUnitLength(), 5);
  EXPECT_EQ(layout.placeholderCount(), 1);
  auto boxes = layout.placeholderBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  auto ab = layout.boxesForRange(0, 2);
  auto slot = layout.boxesForRange(2, 3);
  ASSERT_EQ(slot.size(), 1u);
  EXPECT_NEAR(slot[0].rect.width(), 30, 0.01);
  EXPECT_NEAR(boxes[0].left, ab[0].rect.right, 0.01);
  // On the baseline: its bottom (the baseline offset below its top) sits on it.
  EXPECT_NEAR(boxes[0].bottom, layout.firstBaseline(), 0.01);
  EXPECT_EQ(layout.positionForOffset({boxes[0].right + 1, 5}), 3);

  // The other alignments: in the middle of the text, at the bottom of the line.
  double baseline = layout.firstBaseline();
  for (auto alignment : {PlaceholderAlignment::kMiddle, PlaceholderAlignment::kBottom}) {
    auto p = std::make_shared<PlaceholderSpan>(alignment);
    TextLayout other(TextSpan::Make({.text = "ab", .style = {.fontSize = 20}, .children = {p}}), {});
    other.setPlaceholderDimensions({{{30, 10}, 10}});
    other.layout(0, kInfinity);
    Rect box = other.placeholderBoxes()[0];
    if (alignment == PlaceholderAlignment::kMiddle) {
      EXPECT_LT(box.bottom, baseline);
      EXPECT_GT(box.top, 0);
    } else {
      EXPECT_GT(box.bottom, baseline);
      EXPECT_NEAR(box.bottom, other.size().height, 1.0);
    }
  }
}

// The code units of the placeholders of a laid-out text, in text order.
std::vector<int> PlaceholderUnits(const TextLayout& layout) {
  std::vector<int> units;
  const Utf16Index index(layout.text());
  for (size_t at = layout.text().find(kPlaceholderCharacter); at != std::string::npos;
       at = layout.text().find(kPlaceholderCharacter, at + 1)) {
    units.push_back(index.codeUnitOffset(at));
  }
  return units;
}

// Placeholders among words, right-to-left words, emoji sequences and marks,
// on one line and on many, in both directions and under every alignment:
// each sits on the box of its own character in its line.
TEST(PlaceholderTest, EveryPlaceholderSitsOnItsCharacterInItsLine) {
  const char* const kPlaceholder = nullptr;  // a placeholder among the pieces
  const std::vector<std::vector<const char*>> texts = {
      {kPlaceholder, "Two words ", kPlaceholder, kPlaceholder, " and more words here ", kPlaceholder, " end",
       kPlaceholder},
      {"\u0645\u062E\u0628\u0632 ", kPlaceholder, " \u0627\u0644\u0634\u0627\u0631\u0639 ", kPlaceholder,
       " mixed with Latin ", kPlaceholder, " text"},
      {"e", kPlaceholder, "\u0301 x ", kPlaceholder, "\U0001F468\u200D\U0001F469 ", kPlaceholder,
       " \U0001F1EE\U0001F1F9", kPlaceholder},
      {"Lines\n", kPlaceholder, "\nbreak ", kPlaceholder, kPlaceholder, kPlaceholder, kPlaceholder, kPlaceholder,
       kPlaceholder, " here"},
  };
  for (const auto& pieces : texts) {
    std::vector<InlineSpanRef> children;
    std::vector<PlaceholderDimensions> dimensions;
    for (const char* piece : pieces) {
      if (piece == kPlaceholder) {
        const int n = int(dimensions.size());
        children.push_back(std::make_shared<PlaceholderSpan>(
            n % 3 == 0 ? PlaceholderAlignment::kBaseline : n % 3 == 1 ? PlaceholderAlignment::kMiddle
                                                                      : PlaceholderAlignment::kBottom));
        dimensions.push_back({{double(8 + 6 * (n % 3)), 12}, 9});
      } else {
        children.push_back(TextSpan::Make({.text = piece}));
      }
    }
    auto root = TextSpan::Make({.style = {.fontSize = 20}, .children = std::move(children)});
    for (TextDirection direction : {TextDirection::kLtr, TextDirection::kRtl}) {
      for (TextAlign align : {TextAlign::kStart, TextAlign::kCenter, TextAlign::kEnd, TextAlign::kJustify}) {
        for (double width : {90.0, 170.0, 420.0, kInfinity}) {
          TextLayout layout(root, {.align = align, .direction = direction});
          layout.setPlaceholderDimensions(dimensions);
          layout.layout(0, width);
          const std::vector<Rect> boxes = layout.placeholderBoxes();
          const std::vector<int> units = PlaceholderUnits(layout);
          ASSERT_EQ(boxes.size(), units.size());
          for (size_t i = 0; i < boxes.size(); ++i) {
            SCOPED_TRACE(layout.text() + ", placeholder " + std::to_string(i) + " at width " +
                         std::to_string(width) + (direction == TextDirection::kRtl ? " right to left" : "") +
                         " align " + std::to_string(int(align)));
            const std::vector<TextBox> own = layout.boxesForRange(units[i], units[i] + 1);
            ASSERT_EQ(own.size(), 1u);
            EXPECT_NEAR(boxes[i].left, own[0].rect.left, 1e-6);
            EXPECT_GE(boxes[i].top, own[0].rect.top - 0.01);
            EXPECT_LE(boxes[i].bottom, own[0].rect.bottom + 0.01);
          }
        }
      }
    }
  }
}

// A paragraph of 16,000 placeholders between letters (600 lines) is given
// its shapes and laid out, then laid out again at the same width 31 times,
// as the layout of a parent that animates asks it every frame: each
// time its placeholders are placed again, in one pass. Asking the text
// library for each placeholder's position from the top of the text took
// seconds a pass, and inserting each shape behind all the runs' attributes
// seconds more; the child's deadline only catches a layout that never ends
// in time.
TEST(PlaceholderTest, ManyPlaceholdersAreShapedAndPlacedInOnePass) {
  constexpr int kCount = 16000;
  std::vector<InlineSpanRef> children;
  for (int i = 0; i < kCount; ++i) {
    children.push_back(TextSpan::Make({.text = i % 5 == 4 ? "a " : "a"}));
    children.push_back(
        std::make_shared<PlaceholderSpan>(i % 2 ? PlaceholderAlignment::kBaseline : PlaceholderAlignment::kMiddle));
  }
  auto root = TextSpan::Make({.style = {.fontSize = 20}, .children = std::move(children)});
  const std::vector<PlaceholderDimensions> sizes(size_t(kCount), PlaceholderDimensions{{10, 10}, 8});
  const systest::ChildResult child = systest::RunInChild(
      [&] {
        TextLayout layout(root, {});
        for (int pass = 0; pass < 32; ++pass) {
          layout.setPlaceholderDimensions(sizes);
          layout.layout(0, 600);
          const std::vector<Rect> boxes = layout.placeholderBoxes();
          if (boxes.size() != size_t(kCount)) return 3;
          if (pass > 0) continue;
          const std::vector<int> units = PlaceholderUnits(layout);
          for (size_t i = 0; i < boxes.size(); i += 1999) {
            const std::vector<TextBox> own = layout.boxesForRange(units[i], units[i] + 1);
            if (own.size() != 1 || std::abs(own[0].rect.left - boxes[i].left) > 1e-6) return 4;
          }
        }
        return 0;
      },
      {.deadline = std::chrono::seconds(60)});
  EXPECT_TRUE(child.ok()) << child.Describe();
}

// A text of five words of 20 pixels; each word is about 40 to 60 wide.
TEST(TextPainterTest, LineLimitsAndWidthsAtChosenLimits) {
  const std::string text = "one two three four five";
  double full = [&] {
    TextLayout l(TextSpan::Make({.text = text, .style = {.fontSize = 20}}), {});
    l.layout(0, kInfinity);
    return l.size().width;
  }();
  struct Case {
    const char* name;
    std::optional<int> maxLines;
    TextOverflow overflow;
    double maxWidth;
    TextWidthBasis basis;
    bool exceeded;
    int lines;
  };
  for (const Case& c : std::vector<Case>{
           {"fits on one line", 1, TextOverflow::kClip, kInfinity, TextWidthBasis::kParent, false, 1},
           {"wraps without a limit", {}, TextOverflow::kClip, 120, TextWidthBasis::kParent, false, 3},
           {"cut at two lines", 2, TextOverflow::kClip, 120, TextWidthBasis::kParent, true, 2},
           {"ellipsized at one line", 1, TextOverflow::kEllipsis, 120, TextWidthBasis::kLongestLine, true, 1},
           {"limit just enough", 3, TextOverflow::kEllipsis, 120, TextWidthBasis::kParent, false, 3},
       }) {
    TextLayout l(TextSpan::Make({.text = text, .style = {.fontSize = 20}}),
                 {.maxLines = c.maxLines, .overflow = c.overflow, .widthBasis = c.basis});
    l.layout(0, c.maxWidth);
    EXPECT_EQ(l.didExceedMaxLines(), c.exceeded) << c.name;
    EXPECT_EQ(l.lineCount(), c.lines) << c.name;
    EXPECT_LE(l.size().width, std::min(c.maxWidth, full) + 0.01) << c.name;
    EXPECT_EQ(int(l.lineRanges().size()), c.lines) << c.name;
  }

  // Width basis: a wrapped text is as wide as it was allowed (parent) or as
  // its longest line; a minimum width holds for both.
  TextLayout parent(TextSpan::Make({.text = text, .style = {.fontSize = 20}}), {.widthBasis = TextWidthBasis::kParent});
  parent.layout(0, 120);
  TextLayout longest(TextSpan::Make({.text = text, .style = {.fontSize = 20}}), {.widthBasis = TextWidthBasis::kLongestLine});
  longest.layout(0, 120);
  EXPECT_DOUBLE_EQ(parent.size().width, 120);
  EXPECT_LT(longest.size().width, 120);
  double widest = 0;
  for (const TextRange& r : longest.lineRanges()) {
    for (const TextBox& b : longest.boxesForRange(r.start, r.end)) widest = std::max(widest, b.rect.width());
  }
  EXPECT_NEAR(longest.size().width, widest, 0.5);
  TextLayout narrow(TextSpan::Make({.text = "hi"}), {.widthBasis = TextWidthBasis::kLongestLine});
  narrow.layout(80, 200);
  EXPECT_DOUBLE_EQ(narrow.size().width, 80);

  // The line ranges cover the text in order, in code units.
  auto ranges = parent.lineRanges();
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges.front().start, 0);
  EXPECT_EQ(ranges.back().end, int(text.size()));
  for (size_t i = 1; i < ranges.size(); ++i) EXPECT_EQ(ranges[i].start, ranges[i - 1].end);
}

TEST(TextPainterTest, ScaleStrutAndDirectionShapeTheLayout) {
  auto span = TextSpan::Make({.text = "Hello", .style = {.fontSize = 10}});
  TextLayout plain(span, {});
  plain.layout(0, kInfinity);
  TextLayout scaled(span, {.textScaleFactor = 2});
  scaled.layout(0, kInfinity);
  EXPECT_NEAR(scaled.size().width, 2 * plain.size().width, 0.05);
  EXPECT_NEAR(scaled.size().height, 2 * plain.size().height, 0.5);

  // A strut of 10 pixels with a line height of 3 and a leading of 1: every
  // line is at least 40 high; a bigger font makes its line higher.
  auto two = TextSpan::Make({.text = "a\nb", .style = {.fontSize = 10}});
  TextLayout strut(two, {.strut = StrutStyle{.fontSize = 10, .height = 3, .leading = 1}});
  strut.layout(0, kInfinity);
  EXPECT_NEAR(strut.size().height, 80, 0.5);
  auto big = TextSpan::Make({.text = "a", .style = {.fontSize = 60}});
  TextLayout loose(big, {.strut = StrutStyle{.fontSize = 10, .height = 1}});
  loose.layout(0, kInfinity);
  EXPECT_GT(loose.size().height, 60);
  // Forced, a line that asks for more height than the strut gets the strut's.
  auto tall = TextSpan::Make({.text = "a\nb", .style = {.fontSize = 10, .height = 8}});
  TextLayout forced(tall, {.strut = StrutStyle{.fontSize = 10, .height = 3, .forceStrutHeight = true}});
  forced.layout(0, kInfinity);
  EXPECT_NEAR(forced.size().height, 60, 0.5);

  // Start is the right edge in right-to-left; end the left.
  struct Case {
    TextDirection direction;
    TextAlign align;
    bool atRight;
  };
  for (const Case& c : std::vector<Case>{{TextDirection::kLtr, TextAlign::kStart, false},
                                         {TextDirection::kRtl, TextAlign::kStart, true},
                                         {TextDirection::kLtr, TextAlign::kEnd, true},
                                         {TextDirection::kRtl, TextAlign::kEnd, false},
                                         {TextDirection::kRtl, TextAlign::kLeft, false}}) {
    TextLayout l(TextSpan::Make({.text = "abc"}), {.align = c.align, .direction = c.direction});
    l.layout(200, 200);
    auto boxes = l.boxesForRange(0, 3);
    ASSERT_EQ(boxes.size(), 1u);
    if (c.atRight) {
      EXPECT_NEAR(boxes[0].rect.right, 200, 0.5);
    } else {
      EXPECT_NEAR(boxes[0].rect.left, 0, 0.5);
    }
  }
}

TEST(TextStyleTest, DecorationsCombineAndStylesInterpolate) {
  TextDecoration both = TextDecoration::Combine({TextDecoration::Underline(), TextDecoration::LineThrough()});
  EXPECT_TRUE(both.contains(TextDecoration::Underline()));
  EXPECT_TRUE(both.contains(TextDecoration::LineThrough()));
  EXPECT_FALSE(both.contains(TextDecoration::Overline()));
  EXPECT_EQ(both.toString(), "underline+lineThrough");
  EXPECT_EQ((TextStyle{}.merge({.decoration = both})).decoration, both);

  TextStyle a{.color = Color(0xFF000000), .fontFamily = std::string("A"), .fontSize = 40, .fontWeight = 400, .height = 1.6};
  TextStyle b{.color = Color(0xFFFFFFFF), .fontFamily = std::string("B"), .fontSize = 64, .fontWeight = 700, .height = 1.2};
  EXPECT_EQ(LerpValue(a, b, 0), a);
  EXPECT_EQ(LerpValue(a, b, 1), b);
  TextStyle mid = LerpValue(a, b, 0.5);
  EXPECT_DOUBLE_EQ(*mid.fontSize, 52);
  EXPECT_DOUBLE_EQ(*mid.height, 1.4);
  EXPECT_EQ(*mid.fontWeight, 600);  // 550 rounds to a step of 100
  EXPECT_EQ(mid.fontFamily, "B");
  EXPECT_EQ(LerpValue(a, b, 0.25).fontFamily, "A");
  EXPECT_EQ(mid.color->red(), 128);
  // A field only one style sets switches at the half.
  TextStyle c{.fontSize = 10};
  EXPECT_EQ(LerpValue(c, TextStyle{.letterSpacing = 2}, 0.4).letterSpacing, std::nullopt);
  EXPECT_EQ(LerpValue(c, TextStyle{.letterSpacing = 2}, 0.6).letterSpacing, 2);
}

// `layout`, laid out on one line, drawn on white in an image of its size.
Image DrawOnWhite(TextLayout& layout) {
  layout.layout(0, kInfinity);
  Image image(int(std::ceil(layout.size().width)), int(std::ceil(layout.size().height)));
  image.fill(Color::White());
  cairo_t* cr = cairo_create(image.surface());
  Canvas canvas(cr);
  layout.paint(canvas, {0, 0});
  cairo_destroy(cr);
  return image;
}

// A layout keeps each run's style by reference where it is a style of the
// tree (empty spans between leave it as it is) and makes it only where two
// styles really merge: a tree of nested spans draws exactly as flat spans in
// the merged styles.
TEST(TextLayoutTest, NestedSpansDrawAsFlatSpansInTheirMergedStyles) {
  const TextStyle big{.color = Color(0xFF1A73E8), .fontSize = 24};
  const TextStyle bold{.fontWeight = 700};
  const TextStyle mono{.fontFamily = std::string("DejaVu Sans Mono")};
  auto nested = TextSpan::Make(
      {.style = big,
       .children = {TextSpan::Make({.text = "one "}),
                    TextSpan::Make({.children = {TextSpan::Make({.text = "two ", .style = bold})}}),
                    TextSpan::Make({.style = mono, .children = {TextSpan::Make({.text = "three "}),
                                                                TextSpan::Make({.text = "four", .style = bold})}})}});
  auto flat = TextSpan::Make({.style = big,
                              .children = {TextSpan::Make({.text = "one ", .style = big}),
                                           TextSpan::Make({.text = "two ", .style = big.merge(bold)}),
                                           TextSpan::Make({.text = "three ", .style = big.merge(mono)}),
                                           TextSpan::Make({.text = "four", .style = big.merge(mono).merge(bold)})}});
  TextLayout a(nested, {});
  TextLayout b(flat, {});
  const Image nestedImage = DrawOnWhite(a);
  const Image flatImage = DrawOnWhite(b);
  EXPECT_EQ(nestedImage.width(), flatImage.width());
  testing::ImageDifference d = testing::CompareImages(nestedImage, flatImage, 0);
  EXPECT_EQ(d.pixelsOver, 0) << d.toString();
}

// `layout` laid out between 0 and `width`, drawn on white in an image of its size.
Image DrawOnWhiteAt(TextLayout& layout, double width) {
  layout.layout(0, width);
  Image image(int(std::ceil(layout.size().width)), int(std::ceil(layout.size().height)));
  image.fill(Color::White());
  cairo_t* cr = cairo_create(image.surface());
  Canvas canvas(cr);
  layout.paint(canvas, {0, 0});
  cairo_destroy(cr);
  return image;
}

// `count` runs of one letter or a space, each in a colour of its own; the
// letters take lines, line colours, an alpha and letter spacing in turn.
InlineSpanRef RunsOfTheirOwn(int count, const std::string& letters) {
  const TextDecoration lines[] = {TextDecoration::None(), TextDecoration::Underline(), TextDecoration::LineThrough(),
                                  TextDecoration::Overline(),
                                  TextDecoration::Combine({TextDecoration::Underline(), TextDecoration::Overline()})};
  std::vector<InlineSpanRef> children;
  size_t at = 0;
  for (int i = 0; i < count; ++i) {
    const auto lead = static_cast<unsigned char>(letters[at]);
    const size_t size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    TextStyle style{.color = Color(0xFF000000u | (uint32_t(i) * 2654435761u & 0xFFFFFFu))};
    if (i % 7 == 3) style.color = Color(0x80000000u | (uint32_t(i) * 40503u & 0xFFFFFFu));
    style.decoration = lines[i % 5];
    if (i % 2) style.decorationColor = Color(0xFF000000u | (uint32_t(i) * 69069u & 0xFFFFFFu));
    if (i % 11 == 0) style.letterSpacing = 1.5;
    children.push_back(TextSpan::Make({.text = letters.substr(at, size), .style = style}));
    at = (at + size) % letters.size();
  }
  return TextSpan::Make({.style = {.fontSize = 18}, .children = std::move(children)});
}

// Runs of three letters in colours of their own, whose letter spacing, size
// and language change every few runs.
InlineSpanRef RunsSharingSpacing(int count, const std::string& words) {
  std::vector<InlineSpanRef> children;
  for (int i = 0; i < count; ++i) {
    children.push_back(TextSpan::Make(
        {.text = words.substr(size_t(3 * i) % (words.size() - 3), 3),
         .style = {.color = Color(0xFF000000u | (uint32_t(i) * 2654435761u & 0xFFFFFFu)),
                   .fontSize = i % 10 < 5 ? 16.0 : 19.0,
                   .letterSpacing = (i / 4) % 2 ? 1.5 : 0.0,
                   .locale = i % 14 < 7 ? std::optional<std::string>() : std::optional<std::string>("de")}}));
  }
  return TextSpan::Make({.style = {.fontSize = 18}, .children = std::move(children)});
}

// The colours, alphas and lines of a text's runs are given to its laid-out
// runs apart from the rest of its styles, runs next to each other share an
// attribute of a spacing, language or line height they share, and a run of
// more than a kilobyte is laid out in pieces: every text draws exactly as it
// did when the text library was given every attribute of every run in one
// list (the goldens were drawn so), however its lines break and end, in
// either direction.
TEST(TextPaintTest, EveryRunDrawsInItsOwnColoursAndLines) {
  const std::string words = "lorem ipsum dolor sit amet, consectetur adipiscing elit; sed do eiusmod tempor ";
  std::string paragraph;
  while (paragraph.size() < 3000) paragraph += words;
  const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u0645\u0631\u062D\u0628\u0627 ";
  const std::string clusters = "a\U0001F468\u200D\U0001F469\u200D\U0001F467b\U0001F1EE\U0001F1F1 e\u0301o\u0308 ";
  const TextStyle underlined{.color = Color(0xFF1A73E8),
                             .decoration = TextDecoration::Underline(),
                             .decorationColor = Color(0xFFD93025)};
  struct Case {
    const char* name;
    InlineSpanRef span;
    TextLayoutOptions options;
    double width;
  } cases[] = {
      {"text_runs_wrapped", RunsOfTheirOwn(260, words), {}, 320},
      {"text_runs_ellipsis", RunsOfTheirOwn(260, words), {.maxLines = 2, .overflow = TextOverflow::kEllipsis}, 200},
      {"text_runs_centred", RunsOfTheirOwn(90, words), {.align = TextAlign::kCenter}, 300},
      {"text_runs_justified", RunsOfTheirOwn(90, words), {.align = TextAlign::kJustify}, 300},
      {"text_runs_rtl", RunsOfTheirOwn(60, hebrew), {.direction = TextDirection::kRtl}, 250},
      {"text_runs_spacing_strut", RunsSharingSpacing(80, words),
       {.strut = StrutStyle{.fontSize = 20, .leading = 0.3}, .locale = "fr"}, 300},
      {"text_runs_spacing_forced_strut", RunsSharingSpacing(80, words),
       {.strut = StrutStyle{.fontSize = 14, .height = 1.2, .forceStrutHeight = true}}, 300},
      {"text_runs_clusters", RunsOfTheirOwn(40, clusters), {}, 260},
      {"text_runs_long", TextSpan::Make({.text = paragraph, .style = underlined}), {}, 400},
      {"text_runs_long_ellipsis",
       TextSpan::Make({.style = underlined,
                       .children = {TextSpan::Make({.text = paragraph.substr(0, 1500)}),
                                    TextSpan::Make({.text = paragraph.substr(1500),
                                                    .style = {.color = Color(0xFF188038)}})}}),
       {.maxLines = 40, .overflow = TextOverflow::kEllipsis},
       400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextLayout layout(c.span, c.options);
    EXPECT_TRUE(testing::MatchesGolden(DrawOnWhiteAt(layout, c.width), c.name, 0));
  }
}

// 65,536 runs of one letter, each in colours of its own, laid out and drawn
// at once: the text library gave each laid-out run its colours and lines by
// walking the attributes of all runs from the start (about a minute). The
// child's deadline only catches a text that never ends in time.
TEST(TextPaintTest, TensOfThousandsOfRunsInTheirOwnColoursAreDrawnAtOnce) {
  const InlineSpanRef span = RunsOfTheirOwn(65536, "abcde ");
  const systest::ChildResult child = systest::RunInChild(
      [&] {
        TextLayout layout(span, {});
        layout.layout(0, 400);
        Image image(400, 100);
        cairo_t* cr = cairo_create(image.surface());
        Canvas canvas(cr);
        layout.paint(canvas, {0, 0});
        cairo_destroy(cr);
        // The first line is drawn.
        for (int x = 0; x < 400; ++x) {
          for (int y = 0; y < 24; ++y) {
            if (image.pixel(x, y).alpha() > 0) return 0;
          }
        }
        return 3;
      },
      {.deadline = std::chrono::seconds(30)});
  EXPECT_TRUE(child.ok()) << child.Describe();
}

// A word of 256 KB with no place to break is cut into lines at any letter,
// each line as full as the width allows, at once: the text library walked
// what was left of the word for every line (minutes). The child's deadline
// only catches a layout that never ends in time.
TEST(TextLayoutTest, AVeryLongWordIsCutIntoFullLinesAtOnce) {
  std::string word;
  for (int i = 0; i < 256 * 1024; ++i) word += char('a' + i % 26);
  const systest::ChildResult child = systest::RunInChild(
      [&] {
        TextLayout layout(word, {.fontSize = 14});
        layout.layout(0, 400);
        const std::vector<TextRange> lines = layout.lineRanges();
        if (lines.empty() || lines.front().start != 0 || lines.back().end != int(word.size())) return 3;
        for (size_t i = 0; i + 1 < lines.size(); ++i) {
          if (lines[i].end != lines[i + 1].start) return 4;
          // Full: wider than the width less its widest letter, and within it.
          if (i % 97 != 0) continue;
          const std::vector<TextBox> boxes = layout.boxesForRange(lines[i].start, lines[i].end);
          if (boxes.size() != 1 || boxes[0].rect.width() > 400 || boxes[0].rect.width() < 400 - 14) return 5;
        }
        return 0;
      },
      {.deadline = std::chrono::seconds(30)});
  EXPECT_TRUE(child.ok()) << child.Describe();
}

// The family lists joined last are kept for the styles that name them again:
// going round more lists than are kept, each style still gets its own faces.
TEST(FontTest, EachStyleGetsItsFamiliesWhateverListsCameBefore) {
  auto width = [](TextStyle style) {
    TextLayout l("iiii", std::move(style));
    l.layout(0, kInfinity);
    return l.size().width;
  };
  const double sans = width({.fontFamily = std::string(kDefaultFontFamily)});
  const double mono = width({.fontFamily = std::string("DejaVu Sans Mono")});
  ASSERT_NE(sans, mono);
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 6; ++i) {
      std::vector<std::string> fallback(size_t(i), "Missing" + std::to_string(i));
      if (i % 2) fallback.push_back("DejaVu Sans Mono");
      EXPECT_DOUBLE_EQ(width({.fontFamily = std::string("NoSuchFamily"), .fontFamilyFallback = fallback}),
                       i % 2 ? mono : sans)
          << "list " << i << ", round " << round;
    }
  }
}

// An offered layout goes to the paragraph of that same span object with the
// same options, once; another object of equal text, other options or a span
// offered too long ago find none.
TEST(PreparedLayoutTest, AnOfferedLayoutServesItsOwnSpanAndOptionsOnce) {
  const TextLayoutOptions options{.maxLines = 2, .overflow = TextOverflow::kEllipsis};
  auto span = TextSpan::Make({.text = "prepared", .style = {.fontSize = 20}});
  PreparedLayout prepared(span, options);
  prepared.layout().layout(0, 300);
  const TextLayout* made = &prepared.layout();
  std::move(prepared).offer();
  EXPECT_EQ(PreparedLayout::take(TextSpan::Make({.text = "prepared", .style = {.fontSize = 20}}), options), nullptr);
  EXPECT_EQ(PreparedLayout::take(span, TextLayoutOptions{.maxLines = 2}), nullptr);
  std::unique_ptr<TextLayout> taken = PreparedLayout::take(span, options);
  EXPECT_EQ(taken.get(), made);
  EXPECT_EQ(PreparedLayout::take(span, options), nullptr);

  // Offers wait for a few paragraphs only: the oldest of many is gone.
  std::vector<InlineSpanRef> spans;
  for (int i = 0; i < 10; ++i) {
    spans.push_back(TextSpan::Make({.text = "span " + std::to_string(i)}));
    PreparedLayout(spans.back(), options).offer();
  }
  EXPECT_EQ(PreparedLayout::take(spans.front(), options), nullptr);
  EXPECT_NE(PreparedLayout::take(spans.back(), options), nullptr);
}

// Layouts of one character in one style (icons) share the layout laid out
// first: each still measures and draws as a layout of its own, also when one
// of them is laid out again at another width, and in either direction.
TEST(TextLayoutTest, LayoutsOfOneCharacterMeasureAndDrawAsTheirOwn) {
  auto drawn = [](TextLayout& layout, double width) {
    layout.layout(0, width);
    Image image(60, 60);
    image.fill(Color::White());
    cairo_t* cr = cairo_create(image.surface());
    Canvas canvas(cr);
    layout.paint(canvas, {5, 5});
    cairo_destroy(cr);
    return image;
  };
  for (TextDirection direction : {TextDirection::kLtr, TextDirection::kRtl}) {
    for (const std::string& glyph : {std::string("\u2605"), std::string("W"), kGrin}) {
      const TextStyle style{.inherit = false, .color = Color(0xFFFBBC04), .fontSize = 32, .height = 1.0};
      const TextLayoutOptions options{.direction = direction, .overflow = TextOverflow::kVisible};
      TextLayout first(TextSpan::Make({.text = glyph, .style = style}), options);
      const Image firstImage = drawn(first, 40);
      const Size firstSize = first.size();
      TextLayout second(TextSpan::Make({.text = glyph, .style = style}), options);
      EXPECT_EQ(testing::CompareImages(drawn(second, 40), firstImage, 0).pixelsOver, 0) << glyph;
      EXPECT_EQ(second.size(), firstSize) << glyph;
      // Laid out again narrower, the second leaves the first as it was.
      const Image narrow = drawn(second, 10);
      EXPECT_EQ(testing::CompareImages(drawn(first, 40), firstImage, 0).pixelsOver, 0) << glyph;
      EXPECT_EQ(first.size(), firstSize) << glyph;
      TextLayout fresh(TextSpan::Make({.text = glyph, .style = style}), options);
      EXPECT_EQ(testing::CompareImages(drawn(fresh, 10), narrow, 0).pixelsOver, 0) << glyph;
      // Another colour is another layout (an emoji keeps its own colours).
      if (glyph == kGrin) continue;
      TextStyle blue = style;
      blue.color = Color(0xFF1A73E8);
      TextLayout other(TextSpan::Make({.text = glyph, .style = blue}), options);
      EXPECT_GT(testing::CompareImages(drawn(other, 40), firstImage, 0).pixelsOver, 0) << glyph;
    }
  }
}

// Two runs, "before + cluster[0, cut)" in a dark style and "cluster[cut, end)
// + after" in red, draw exactly as when the first run ends after the whole
// cluster: the cluster (an emoji sequence, a flag, a letter with its marks)
// stays one unit in the style of the run it starts in, and its code points
// never come apart, in either direction.
TEST(TextClusterTest, ARunThatEndsInsideAClusterLeavesTheClusterWhole) {
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // man, woman, girl
  const std::string israel = "\U0001F1EE\U0001F1F1";
  const std::string jordan = "\U0001F1EF\U0001F1F4";
  struct Case {
    const char* name;
    TextDirection direction;
    std::string before, cluster, after;
    size_t cut;  // bytes into the cluster
  };
  const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD ", hebrewAfter = " \u05E2\u05D5\u05DC\u05DD";
  const std::string arabic = "\u0645\u0631\u062D\u0628\u0627 ", arabicAfter = " \u0628\u0627\u0644\u0639\u0627\u0644\u0645";
  for (const Case& c : std::vector<Case>{
           {"a family in Hebrew, cut after the first joiner", TextDirection::kRtl, hebrew, family, hebrewAfter, 7},
           {"a family in Hebrew, cut before the first joiner", TextDirection::kRtl, hebrew, family, hebrewAfter, 4},
           {"a family in Arabic, cut before the girl", TextDirection::kRtl, arabic, family, arabicAfter, 14},
           {"a flag in Hebrew, cut between its letters", TextDirection::kRtl, hebrew, israel, hebrewAfter, 4},
           {"a flag in Arabic, cut between its letters", TextDirection::kRtl, arabic, jordan, arabicAfter, 4},
           {"a family in English", TextDirection::kLtr, "Hello ", family, " world", 7},
           {"a Hebrew letter cut from its points", TextDirection::kRtl, "\u05E9\u05DC\u05D5\u05DD ",
            "\u05E9\u05C1\u05B8", "\u05DC\u05D5\u05B9\u05DD", 2},
       }) {
    SCOPED_TRACE(c.name);
    const TextStyle dark{.color = Color(0xFF202124), .fontSize = 32};
    const TextStyle red{.color = Color(0xFFD93025)};
    auto layoutOf = [&](const std::string& first, const std::string& second) {
      auto root = TextSpan::Make({.style = dark,
                                  .children = {TextSpan::Make({.text = first}),
                                               TextSpan::Make({.text = second, .style = red})}});
      return std::make_unique<TextLayout>(root, TextLayoutOptions{.direction = c.direction});
    };
    auto cut = layoutOf(c.before + c.cluster.substr(0, c.cut), c.cluster.substr(c.cut) + c.after);
    auto whole = layoutOf(c.before + c.cluster, c.after);
    Image cutImage = DrawOnWhite(*cut);
    Image wholeImage = DrawOnWhite(*whole);
    EXPECT_DOUBLE_EQ(cut->size().width, whole->size().width);
    testing::ImageDifference d = testing::CompareImages(cutImage, wholeImage, 0);
    EXPECT_TRUE(!d.sizesDiffer && d.pixelsOver == 0) << d.toString();
    // The cluster takes one box, where the uncut cluster lies.
    int start = Utf16Length(c.before), end = start + Utf16Length(c.cluster);
    auto boxes = cut->boxesForRange(start, end);
    auto expected = whole->boxesForRange(start, end);
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(boxes.size(), 1u);
    if (boxes.size() == 1) {
      EXPECT_NEAR(boxes[0].rect.left, expected[0].rect.left, 0.01);
      EXPECT_NEAR(boxes[0].rect.right, expected[0].rect.right, 0.01);
    }
  }
}

TEST(FontTest, AMissingFamilyFallsBackAlongTheListAndNeverFails) {
  auto width = [](TextStyle style) {
    TextLayout l("iiii", std::move(style));
    l.layout(0, kInfinity);
    return l.size().width;
  };
  double sans = width({.fontFamily = std::string(kDefaultFontFamily)});
  double mono = width({.fontFamily = std::string("DejaVu Sans Mono")});
  ASSERT_NE(sans, mono);
  EXPECT_DOUBLE_EQ(width({.fontFamily = std::string("NoSuchFamily"), .fontFamilyFallback = {"DejaVu Sans Mono"}}), mono);
  EXPECT_DOUBLE_EQ(width({.fontFamily = std::string("NoSuchFamily"), .fontFamilyFallback = {"AlsoMissing"}}), sans);
  // The kit's own family stands for the sans face in the toolkit's font set.
  EXPECT_DOUBLE_EQ(width({.fontFamily = std::string("VeltraSans")}), sans);
}

TEST(TextBadInputTest, OffsetsFromOutsideAreClampedBeforePango) {
  const std::string text = "a" + kGrin + "b";
  TextLayout layout(TextSpan::Make({.text = text}), {});
  layout.layout(0, kInfinity);
  auto all = layout.boxesForRange(0, 4);
  ASSERT_EQ(all.size(), 1u);
  struct Case {
    int start, end;
    size_t boxes;
  };
  for (const Case& c : std::vector<Case>{{-100, 100, 1}, {2, 2, 0}, {2, 3, 0}, {1, 2, 1}, {4, 1, 0}, {9, 12, 0}}) {
    auto boxes = layout.boxesForRange(c.start, c.end);
    EXPECT_EQ(boxes.size(), c.boxes) << c.start << ".." << c.end;
  }
  EXPECT_EQ(layout.boxesForRange(-100, 100)[0].rect, all[0].rect);
  EXPECT_EQ(layout.positionForOffset({-50, -50}), 0);
  EXPECT_EQ(layout.positionForOffset({1e6, 1e6}), 4);
  EXPECT_EQ(layout.spanAt({-1, 5}), nullptr);
  // Placeholder sizes that are not finite count as empty.
  auto withPlaceholder = TextSpan::Make({.text = "x", .children = {std::make_shared<PlaceholderSpan>()}});
  TextLayout p(withPlaceholder, {});
  p.setPlaceholderDimensions({{{std::nan(""), kInfinity}, -kInfinity}});
  p.layout(0, std::nan(""));
  EXPECT_TRUE(std::isfinite(p.size().width));
  EXPECT_EQ(p.placeholderBoxes().size(), 1u);
}

TEST(TextBadInputTest, SizesScalesAndLimitsThatMakeNoSenseFallBack) {
  TextLayout reference(TextSpan::Make({.text = "Hello"}), {});
  reference.layout(0, kInfinity);
  struct Case {
    const char* name;
    TextStyle style;
    TextLayoutOptions options;
  };
  for (const Case& c : std::vector<Case>{
           {"size not a number", {.fontSize = std::nan("")}, {}},
           {"negative size", {.fontSize = -4}, {}},
           {"scale not a number", {}, {.textScaleFactor = std::nan("")}},
           {"zero scale", {}, {.textScaleFactor = 0}},
           {"height and spacing not finite", {.height = kInfinity, .letterSpacing = std::nan("")}, {}},
       }) {
    TextLayout l(TextSpan::Make({.text = "Hello", .style = c.style}), c.options);
    l.layout(0, kInfinity);
    EXPECT_DOUBLE_EQ(l.size().width, reference.size().width) << c.name;
  }
  // A width and positions beyond what pango's units hold: the width limits
  // nothing, like an infinite one, and a position far outside finds the end.
  TextLayout wide(TextSpan::Make({.text = "Hello"}), {});
  wide.layout(0, 1e12);
  EXPECT_DOUBLE_EQ(wide.size().width, reference.size().width);
  EXPECT_EQ(wide.positionForOffset({1e12, 1e12}), 5);
  // A line limit below one keeps one line.
  TextLayout zero(TextSpan::Make({.text = "a b c d e f"}), {.maxLines = 0});
  zero.layout(0, 10);
  EXPECT_EQ(zero.lineCount(), 1);
  EXPECT_TRUE(zero.didExceedMaxLines());
  // No span at all lays out as an empty text.
  TextLayout none(InlineSpanRef{}, {});
  none.layout(0, 100);
  EXPECT_EQ(none.codeUnitLength(), 0);
}

TEST(ParagraphBuilderTest, EachAddedTextKeepsTheStylesPushedWithIt) {
  ParagraphBuilder builder({.fontSize = 10});
  builder.addText("aaaa");
  builder.pushStyle({.fontSize = 30});
  builder.addText("aaaa");
  builder.pop();
  builder.addText("aaaa");
  auto paragraph = builder.build();
  paragraph->layout(kInfinity);
  EXPECT_EQ(paragraph->text(), "aaaaaaaaaaaa");
  EXPECT_EQ(paragraph->style().fontSize, 10);
  auto uniform = [](double size) {
    Paragraph p("aaaa", {.fontSize = size}, {});
    p.layout(kInfinity);
    return p.size();
  };
  EXPECT_NEAR(paragraph->size().width, 2 * uniform(10).width + uniform(30).width, 0.05);
  EXPECT_NEAR(paragraph->size().height, uniform(30).height, 0.05);
}

}  // namespace
}  // namespace toolkit
