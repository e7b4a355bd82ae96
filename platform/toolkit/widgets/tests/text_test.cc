// Rich text, icons and right-to-left layout on screen: goldens of the main
// cases, and the behaviour behind them (placeholders, span taps, fade, style
// tweens, mirroring).
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/gestures/events.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/painting/utf16.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/text.h"

namespace toolkit {
namespace {

using testing::ByKey;
using testing::ByType;
using testing::Key;

// Fixture shared by the tests below. Most of them follow one path: give the parts of a tree global
// keys, show the tree, then compare the rectangles found through the keys, the paragraph's own
// layout and the rendered pixels with each other.
class TextWidgetTest : public testing::WidgetTest {
 protected:
  // The white background is what the pixel checks count on: ink is whatever is darker than white,
  // and a cut-off corner has to equal white exactly.
  Image render() { return binding_.renderImage(Color::White()); }

  // The cast is unchecked, so the key must sit on a component whose render object is a
  // RenderParagraph, as with the Text and RichText keys in these tests.
  RenderParagraph& paragraphOf(const std::shared_ptr<const GlobalKey>& key) {
    return static_cast<RenderParagraph&>(renderOf(key));
  }
};

// How many glyphs of `text` (UTF-8) in `family` (a comma-separated family
// list) no font of the toolkit's font set holds: pango draws each as a box
// with the code point's digits, which has ink like any glyph.
int UnknownGlyphs(const char* family, const std::string& text) {
  // Pango is asked directly, apart from the toolkit's own layout code, so the answer does not
  // depend on the code under test. The map, context and layout are owned here and each is released
  // below.
  PangoFontMap* map = pango_cairo_font_map_new();
  PangoContext* context = pango_font_map_create_context(map);
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, family);
  // An absolute size is in device units scaled by PANGO_SCALE, so this is 32 pixels whatever the
  // resolution of the font map.
  pango_font_description_set_absolute_size(font, 32 * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  // The length is given in bytes, so pango doesn't look for a terminating NUL.
  pango_layout_set_text(layout, text.data(), int(text.size()));
  int unknown = pango_layout_get_unknown_glyphs_count(layout);
  // The layout took its own copy of the description, so this one has to be freed separately.
  pango_font_description_free(font);
  g_object_unref(layout);
  g_object_unref(context);
  g_object_unref(map);
  return unknown;
}

// g_unichar_to_utf8 writes at most 6 bytes and no terminating NUL. Its return value is the length,
// and the string is built from exactly that many bytes; a code point such as 0xE5CD takes 3.
int UnknownGlyphs(const char* family, char32_t code) {
  char utf8[6];
  return UnknownGlyphs(family, std::string(utf8, size_t(g_unichar_to_utf8(gunichar(code), utf8))));
}

// The rows of `image` (in x0..x1) that hold a pixel whose colour is close to `color`.
std::pair<int, int> RowsOf(const Image& image, Color color, int x0 = 0, int x1 = -1) {
  // A negative x1 stands for the full width; otherwise the columns run from x0 up to but not
  // including x1.
  if (x1 < 0) x1 = image.width();
  // Both stay -1 when no pixel matches, so a caller sees {-1, -1} for a colour that is absent.
  int first = -1, last = -1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = x0; x < x1; ++x) {
      Color c = image.pixel(x, y);
      // Each channel may differ by up to 7. Alpha is not compared.
      if (std::abs(c.red() - color.red()) < 8 && std::abs(c.green() - color.green()) < 8 &&
          std::abs(c.blue() - color.blue()) < 8) {
        if (first < 0) first = y;
        last = y;
        // One matching pixel is enough for a row, so the rest of it is skipped.
        break;
      }
    }
  }
  // These are the outermost matching rows, both inclusive. Rows between them may hold no match.
  return {first, last};
}

// Checks the same placeholder three ways: as a character in the paragraph's text, as a laid-out
// child box, and as blue pixels in the image.
TEST_F(TextWidgetTest, RichTextWithStyledSpansAndABaselinePlaceholder) {
  setWindow({360, 60});
  const Color blue(0xFF1A73E8);
  auto box = Key("box");
  auto paragraph = Key("paragraph");
  auto span = TextSpan::Make(
      {.text = "Plain ",
       .style = {.color = Color(0xFF202124), .fontSize = 20},
       .children = {TextSpan::Make({.text = "bold ", .style = {.fontWeight = 700}}),
                    TextSpan::Make({.text = "red ", .style = {.color = Color(0xFFD93025)}}),
                    TextSpan::Make({.text = "struck",
                                    .style = {.decoration = TextDecoration::Combine(
                                                  {TextDecoration::Underline(), TextDecoration::LineThrough()})}}),
                    std::make_shared<WidgetSpan>(Make<SizedBox>(16, 16, Container::Make({.color = blue, .key = box})),
                                                 PlaceholderAlignment::kBaseline),
                    TextSpan::Make({.text = " after"})}});
  show(Make<Padding>(EdgeInsets::All(10), RichText::Make({.text = span, .key = paragraph})));

  RenderParagraph& p = paragraphOf(paragraph);
  // The widget span adds one placeholder character to the text, which therefore counts in the text
  // offsets used below.
  EXPECT_EQ(p.text(), std::string("Plain bold red struck") + kPlaceholderCharacter + " after");
  EXPECT_EQ(p.childCount(), 1);
  // The box sits on the baseline, after the text before it.
  Offset boxAt = globalOf(box);
  // firstBaseline() is measured from the top of the paragraph, and the padding moves that top to
  // 10 in the window.
  double baseline = 10 + p.firstBaseline();
  EXPECT_NEAR(boxAt.dy + 16, baseline, 0.01);
  // The text before the box is 6 + 5 + 4 + 6 = 21 characters ("Plain ", "bold ", "red ",
  // "struck"), so the range 0 to 21 ends right at the placeholder.
  auto before = p.textLayout().boxesForRange(0, 21);
  // This has to stop the test, since back() on an empty vector is undefined.
  ASSERT_FALSE(before.empty());
  EXPECT_NEAR(boxAt.dx, 10 + before.back().rect.right, 0.01);

  Image image = render();
  auto rows = RowsOf(image, blue);
  // rows.second is the index of the last blue row, so its lower edge is one further down. A whole
  // pixel of tolerance allows for a baseline that falls between two rows.
  EXPECT_NEAR(rows.second + 1, baseline, 1.0);
  EXPECT_TRUE(testing::MatchesGolden(image, "rich_text", 8));
}

// The padding leaves 200 of the 220 pixels for the text, too little for the sentence at size 18 in
// two lines, so both the line limit and the ellipsis come into play.
TEST_F(TextWidgetTest, ATwoLineParagraphEndsInAnEllipsis) {
  setWindow({220, 70});
  auto key = Key("text");
  show(Make<Padding>(
      EdgeInsets::All(10),
      Text::Make({.text = "A paragraph that is far too long to be shown on two lines of this narrow box",
                  .style = {.color = Color(0xFF3C4043), .fontSize = 18},
                  .maxLines = 2,
                  .overflow = TextOverflow::kEllipsis,
                  .key = key})));
  auto& p = static_cast<RenderParagraph&>(*testing::WidgetTest::findOne(ByKey(key)).findRenderObject());
  EXPECT_TRUE(p.didExceedMaxLines());
  EXPECT_EQ(p.lineCount(), 2);
  // The layout has to report just the lines that are kept, not those cut off by the limit.
  auto lines = p.textLayout().lineRanges();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(testing::MatchesGolden(render(), "ellipsis_two_lines", 8));
}

// Lays out one tree in both directions and compares the two. The window is 300 wide, so a start
// inset of 40 puts an edge at 260 in right-to-left and at 40 in left-to-right.
TEST_F(TextWidgetTest, RightToLeftMirrorsTextPaddingAlignmentAndIcons) {
  setWindow({300, 110});
  auto text = Key("text");
  auto arrow = Key("arrow");
  auto corner = Key("corner");
  // Only the ambient direction differs between the two calls. No component inside sets its own, so
  // whatever moves has picked it up from the Directionality.
  auto screen = [&](TextDirection direction) {
    return Make<Directionality>(
        direction,
        Column::Make({.crossAxisAlignment = CrossAxisAlignment::kStretch,
                      .children = {
                          Make<DirectionalPadding>(
                              EdgeInsetsDirectional{.start = 40, .top = 8, .end = 8},
                              Text::Make({.text = "\u05E9\u05DC\u05D5\u05DD world",
                                          .style = {.color = Color(0xFF202124), .fontSize = 22},
                                          .key = text})),
                          Make<DirectionalAlign>(AlignmentDirectional::CenterStart(),
                                                 Make<DirectionalPadding>(
                                                     EdgeInsetsDirectional{.start = 40},
                                                     Icon::Make({.icon = {.codePoint = 0xE5C8, .matchTextDirection = true},
                                                                 .size = 32,
                                                                 .key = arrow}))),
                          Make<DirectionalAlign>(
                              AlignmentDirectional::CenterEnd(),
                              Make<DirectionalClipRRect>(
                                  BorderRadiusDirectional{.topStart = Radius::Circular(12)},
                                  Container::Make({.color = Color(0xFF1A73E8), .width = 24, .height = 24, .key = corner}))),
                      }}));
  };
  show(screen(TextDirection::kRtl));
  // Start is on the right: the text ends 40 from the right edge.
  Rect textRect = globalRect(ByKey(text));
  EXPECT_NEAR(textRect.right, 300 - 40, 0.01);
  // The Text was given no direction, so this value can only have come from the Directionality
  // above it.
  EXPECT_EQ(paragraphOf(text).options().direction, TextDirection::kRtl);
  EXPECT_NEAR(globalRect(ByKey(arrow)).right, 300 - 40, 0.01);
  // The end side is the left one here, so the 24 wide box touches the left edge of the window.
  EXPECT_NEAR(globalRect(ByKey(corner)).left, 0, 0.01);
  // Rendered before the next show() replaces the tree; the pixel comparisons further down need
  // both images.
  Image rtl = render();
  EXPECT_TRUE(testing::MatchesGolden(rtl, "rtl_text", 8));

  show(screen(TextDirection::kLtr));
  EXPECT_NEAR(globalRect(ByKey(text)).left, 40, 0.01);
  EXPECT_NEAR(globalRect(ByKey(arrow)).left, 40, 0.01);
  Image ltr = render();
  // The arrow glyph is mirrored: its ink in right-to-left is the left-to-right
  // ink flipped about the icon's box.
  Rect a = globalRect(ByKey(arrow));
  // The icon covers 40 to 72 in left-to-right, so its reflection in the 300 wide window covers 228
  // to 260. The rows stay the same.
  Rect mirrored = Rect::FromLTRB(300 - a.right, a.top, 300 - a.left, a.bottom);
  int differing = 0;
  for (int y = int(a.top); y < int(a.bottom); ++y) {
    for (int x = 0; x < int(a.width()); ++x) {
      Color l = ltr.pixel(int(a.left) + x, y);
      // Walks the right-to-left box from its right edge inwards: x = 0 pairs column 40 with column
      // 259, and x = 31 pairs 71 with 228.
      Color r = rtl.pixel(int(mirrored.right) - 1 - x, y);
      // Only a clear difference counts, and a few such pixels are allowed, because antialiased
      // edges need not be exact mirror images.
      if (std::abs(l.red() - r.red()) > 40) ++differing;
    }
  }
  EXPECT_LT(differing, 10);
  // The rounded corner follows the start: top left in left-to-right.
  Rect c = globalRect(ByKey(corner));
  // The box covers 276 to 300 here. With a radius of 12 its outermost top left pixel lies outside
  // the arc and shows the background, while the top right corner is square and filled.
  EXPECT_EQ(ltr.pixel(int(c.left), int(c.top)), Color::White());
  EXPECT_NE(ltr.pixel(int(c.right) - 1, int(c.top)), Color::White());
  // In right-to-left the box sits at the left edge with its start corner, the
  // top right, rounded.
  EXPECT_NE(rtl.pixel(0, int(c.top)), Color::White());
  // The right-to-left box covers columns 0 to 23, so 23 is its top right pixel. The row taken from
  // the left-to-right layout holds for both images, since the direction changes no heights.
  EXPECT_EQ(rtl.pixel(23, int(c.top)), Color::White());
}

// Draws 14 icons from several font families in a row and checks for each one its box, its ink and
// that its font really holds the glyph.
TEST_F(TextWidgetTest, IconsDrawTheGlyphsOfTheIconFonts) {
  const std::vector<std::pair<int, const char*>> glyphs = {
      {0xE5CD, kStandardIconFontFamily}, {0xE838, kStandardIconFontFamily}, {0xE839, kStandardIconFontFamily},
      {0xE83A, kStandardIconFontFamily}, {0xE315, "ZuridiviZozerEridaruz"}, {0xE88E, "ZuridiviZozerEridaruz"},
      {0xE4D1, "ZuridiviZozerEridaruz"}, {0xE154, kStandardIconFontFamily}, {0xE002, "ZuridiviZozerEridaruz"},
      {0xE887, "ZuridiviZozerEridaruz"}, {0xE897, "DideruveZiderUvovov"},  {0xE037, kStandardIconFontFamily},
      {0xE54E, kStandardIconFontFamily}, {0xE56C, kStandardIconFontFamily}};
  // 14 boxes of 32 plus 16 leave a margin of 8 on both sides, and 48 leaves 8 above and below, so
  // every icon box starts on a whole pixel. The number 14 has to follow the length of the list.
  setWindow({14 * 32 + 16, 48});
  std::vector<ComponentRef> row;
  std::vector<std::shared_ptr<const GlobalKey>> keys;
  for (auto [code, family] : glyphs) {
    keys.push_back(Key(std::to_string(code)));
    row.push_back(Icon::Make({.icon = {.codePoint = code, .fontFamily = family},
                              .size = 32,
                              .color = Color(0xFF3C4043),
                              .key = keys.back()}));
  }
  show(Make<Center>(Row::Make({.mainAxisSize = MainAxisSize::kMin, .children = row})));
  Image image = render();
  for (size_t i = 0; i < keys.size(); ++i) {
    Rect r = globalRect(ByKey(keys[i]));
    // The box is the requested size whatever the glyph's own metrics are.
    EXPECT_DOUBLE_EQ(r.width(), 32);
    EXPECT_DOUBLE_EQ(r.height(), 32);
    int ink = 0;
    for (int y = int(r.top); y < int(r.bottom); ++y) {
      // The icon colour has a red value of 60 and the background 255, so pixels below 128 are
      // mostly covered by the glyph.
      for (int x = int(r.left); x < int(r.right); ++x) ink += image.pixel(x, y).red() < 128;
    }
    EXPECT_GT(ink, 20) << std::hex << glyphs[i].first;
    // Ink alone would not prove the icon: the box drawn for a missing glyph would pass the check
    // above as well.
    EXPECT_EQ(UnknownGlyphs(glyphs[i].second, glyphs[i].first), 0) << std::hex << glyphs[i].first;
  }
  EXPECT_TRUE(testing::MatchesGolden(image, "icon_row", 8));
}

// A Hebrew line in the kit's face with its emoji family named, and an Arabic
// line in the default face, each holding a family (man, woman, girl joined)
// and a flag: every emoji is one colour glyph of the emoji font, and the
// right-to-left lines keep the words and emoji in reading order from the
// right.
TEST_F(TextWidgetTest, EmojiInRightToLeftLinesAreColourGlyphsOfTheEmojiFont) {
  // Three emoji joined by U+200D, the zero-width joiner. That makes 5 code points and 8 UTF-16
  // units, which should still come out as a single glyph.
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  // families has to list the same fonts in the same order as style does, or the font default when
  // style names none; otherwise the glyph check would ask about other fonts than those the
  // paragraph uses.
  struct Line {
    std::string first, flag, last;
    TextStyle style;
    const char* families;  // as pango gets them
  };
  const std::vector<Line> lines = {
      {"\u05E9\u05DC\u05D5\u05DD", "\U0001F1EE\U0001F1F1", "\u05E2\u05D5\u05DC\u05DD",
       {.color = Color(0xFF3C4043),
        .fontFamily = std::string("VeltraSans"),
        .fontFamilyFallback = {"Noto Naskh Arabic UI", "Noto Color Emoji"},
        .fontSize = 36},
       "VeltraSans,Noto Naskh Arabic UI,Noto Color Emoji"},
      {"\u0645\u0631\u062D\u0628\u0627", "\U0001F1EF\U0001F1F4", "\u0628\u0627\u0644\u0639\u0627\u0644\u0645",
       {.color = Color(0xFF3C4043), .fontSize = 24},
       kDefaultFontFamily},
  };
  setWindow({360, 96});
  std::vector<std::shared_ptr<const GlobalKey>> keys;
  std::vector<ComponentRef> children;
  for (const Line& line : lines) {
    keys.push_back(Key(line.first));
    // The pieces are joined in reading order. Placing them from right to left is left to the
    // layout, and the order checks below rely on that.
    children.push_back(Text::Make(
        {.text = line.first + " " + family + " " + line.flag + " " + line.last, .style = line.style, .key = keys.back()}));
  }
  show(Make<Directionality>(
      TextDirection::kRtl,
      Make<Padding>(EdgeInsets::All(10),
                    Column::Make({.crossAxisAlignment = CrossAxisAlignment::kStart, .children = children}))));
  Image image = render();

  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    SCOPED_TRACE(line.first);
    RenderParagraph& p = paragraphOf(keys[i]);
    EXPECT_EQ(UnknownGlyphs(line.families, p.text()), 0);
    // Each emoji is one glyph as wide as when it stands alone.
    auto alone = [&](const std::string& emoji) {
      // Laid out without a width limit, so nothing wraps and the width is that of the emoji alone.
      TextLayout l(TextSpan::Make({.text = emoji, .style = line.style}), {});
      l.layout(0, kInfinity);
      return l.size().width;
    };
    // Finds the box of `piece` given all the text before it. Ranges count UTF-16 units, not UTF-8
    // bytes: in the first line the word and a space take 5 units, so the family spans 5 to 13 and
    // the flag, after another space, 14 to 18.
    auto boxOf = [&](const std::string& before, const std::string& piece) {
      int start = Utf16Length(before);
      auto boxes = p.textLayout().boxesForRange(start, start + Utf16Length(piece));
      // A piece split over several runs or lines would give more than one box. An empty result is
      // reported here and then replaced by an empty rectangle, so that boxes[0] is not read.
      EXPECT_EQ(boxes.size(), 1u);
      return boxes.empty() ? Rect() : boxes[0].rect.shift(globalOf(keys[i]));
    };
    Rect first = boxOf("", line.first);
    Rect familyBox = boxOf(line.first + " ", family);
    Rect flag = boxOf(line.first + " " + family + " ", line.flag);
    Rect last = boxOf(line.first + " " + family + " " + line.flag + " ", line.last);
    EXPECT_NEAR(familyBox.width(), alone(family), 0.01);
    EXPECT_NEAR(flag.width(), alone(line.flag), 0.01);
    // Comparing each emoji with itself would still pass if it fell apart both in the line and
    // alone. Three separate people would be wider than one flag, so equal widths rule that out.
    EXPECT_NEAR(alone(family), alone(line.flag), 0.01) << "the emoji font's glyphs share one advance";
    // From the right: the first word, the family, the flag, the last word.
    EXPECT_LE(familyBox.right, first.left + 0.01);
    EXPECT_LE(flag.right, familyBox.left + 0.01);
    EXPECT_LE(last.right, flag.left + 0.01);
    // Drawn in colour although the text is grey: the flags hold saturated pixels.
    int coloured = 0;
    for (int y = int(flag.top); y < int(flag.bottom); ++y) {
      for (int x = int(flag.left); x < int(flag.right); ++x) {
        Color c = image.pixel(x, y);
        // The gap between the strongest and weakest channel measures saturation. The text colour
        // gives 67 - 60 = 7, far below 80, so grey ink can't count as colour.
        int high = std::max({c.red(), c.green(), c.blue()}), low = std::min({c.red(), c.green(), c.blue()});
        coloured += high - low > 80;
      }
    }
    // At least about a tenth of the flag's box must be coloured; a few stray pixels don't do.
    EXPECT_GT(coloured, int(flag.width() * flag.height() / 10));
  }
  EXPECT_TRUE(testing::MatchesGolden(image, "emoji_rtl_lines", 8));
}

// Covers the two directions of the fade: a single line that doesn't wrap fades towards its right
// end, and wrapped text that is cut off fades towards the bottom.
TEST_F(TextWidgetTest, FadeOverflowFadesTheEndOfTheLineOrTheBottom) {
  setWindow({120, 80});
  const TextStyle style{.color = Color::Black(), .fontSize = 20};
  show(Make<Align>(Alignment::TopLeft(),
                          Make<SizedBox>(100, 40,
                                                   Text::Make({.text = "WWWWWWWWWWWW",
                                                               .style = style,
                                                               .maxLines = 1,
                                                               .overflow = TextOverflow::kFade,
                                                               .softWrap = false}))));
  Image line = render();
  // Full ink at the start; at the last columns, only a trace.
  auto darkest = [&](const Image& image, int x0, int x1, int y0, int y1) {
    int best = 255;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) best = std::min(best, image.pixel(x, y).red());
    }
    return best;
  };
  EXPECT_LT(darkest(line, 0, 20, 0, 30), 40);
  // Columns 97 to 99 are the last three inside the 100 wide box, where the fade is almost
  // complete.
  EXPECT_GT(darkest(line, 97, 100, 0, 30), 200);
  EXPECT_EQ(darkest(line, 100, 120, 0, 80), 255);  // nothing beyond the box

  // Soft wrap is left on this time, so the text fills both lines and the overflow is vertical.
  show(Make<Align>(Alignment::TopLeft(),
                          Make<SizedBox>(100, 50,
                                                   Text::Make({.text = "WWW WWW WWW WWW WWW WWW",
                                                               .style = style,
                                                               .maxLines = 2,
                                                               .overflow = TextOverflow::kFade}))));
  Image lines = render();
  EXPECT_LT(darkest(lines, 0, 100, 0, 20), 40);
  // Rows 46 to 49 are the last four of the 50 high box.
  EXPECT_GT(darkest(lines, 0, 100, 46, 50), 200);  // the bottom has faded out
}

// Stands in for a real gesture recognizer: it notes where each pointer down that the paragraph
// hands to it happened, and takes no further part in the gesture.
struct RecordingRecognizer : SpanRecognizer {
  std::vector<Offset> downs;
  void addPointer(const PointerEvent& down) override { downs.push_back(down.position); }
};

// Taps the link, the text after it and the text before it, and expects just the first tap to reach
// the recognizer.
TEST_F(TextWidgetTest, APointerDownOnASpanGoesToItsRecognizer) {
  auto recognizer = std::make_shared<RecordingRecognizer>();
  auto paragraph = Key("p");
  auto span = TextSpan::Make({.text = "Plain ",
                              .style = {.fontSize = 20},
                              .children = {TextSpan::Make({.text = "link", .recognizer = recognizer}),
                                           TextSpan::Make({.text = " tail"})}});
  // Aligned to the top left, the paragraph starts at the window's origin, so its own boxes can be
  // used as tap positions unchanged.
  show(Make<Align>(Alignment::TopLeft(), RichText::Make({.text = span, .key = paragraph})));
  RenderParagraph& p = paragraphOf(paragraph);
  // "Plain " takes 0 to 6 and "link" 6 to 10. The tail starts at 10 with a space, so 11 to 15
  // covers only its word.
  auto link = p.textLayout().boxesForRange(6, 10);
  auto tail = p.textLayout().boxesForRange(11, 15);
  ASSERT_EQ(link.size(), 1u);
  binding_.tap(link[0].rect.center());
  binding_.tap(tail[0].rect.center());
  // This point lies over "Plain ", whose span has no recognizer.
  binding_.tap({5, 5});
  ASSERT_EQ(recognizer->downs.size(), 1u);
  EXPECT_EQ(recognizer->downs[0], link[0].rect.center());
}

// Shows the same paragraph with one, then two, then no widget spans, to check that its children
// are added, moved and removed along with the placeholders.
TEST_F(TextWidgetTest, RebuiltWidgetSpansFollowTheirPlaceholders) {
  auto paragraph = Key("p");
  auto first = Key("first");
  auto second = Key("second");
  // Puts a text before each box: `lead` before the first, " mid " before the next. There are only
  // two box keys, so `boxes` must not exceed 2, or one global key would be used twice.
  auto build = [&](int boxes, const std::string& lead) {
    std::vector<InlineSpanRef> children;
    for (int i = 0; i < boxes; ++i) {
      children.push_back(TextSpan::Make({.text = i ? " mid " : lead}));
      children.push_back(std::make_shared<WidgetSpan>(
          Make<SizedBox>(12, 12, Container::Make({.color = Color(0xFF1A73E8), .key = i ? second : first})),
          PlaceholderAlignment::kMiddle));
    }
    return Make<Align>(Alignment::TopLeft(),
                       RichText::Make({.text = TextSpan::Make({.style = {.fontSize = 16}, .children = children}),
                                       .key = paragraph}));
  };
  show(build(1, "a"));
  EXPECT_EQ(paragraphOf(paragraph).childCount(), 1);
  // The first box's position after the short lead "a", kept for comparison with the longer one.
  double narrow = globalOf(first).dx;
  show(build(2, "a much longer lead"));
  RenderParagraph& p = paragraphOf(paragraph);
  EXPECT_EQ(p.childCount(), 2);
  EXPECT_EQ(p.textLayout().placeholderCount(), 2);
  // Each box moved to its own placeholder: the first behind the longer lead,
  // the second after " mid ".
  auto boxes = p.textLayout().placeholderBoxes();
  EXPECT_GT(globalOf(first).dx, narrow);
  // The paragraph sits at the window's origin, so placeholder boxes and global positions can be
  // compared directly.
  EXPECT_NEAR(globalOf(first).dx, boxes[0].left, 0.01);
  EXPECT_NEAR(globalOf(second).dx, boxes[1].left, 0.01);
  // The first box is 12 wide, so the second must start beyond its right edge, with " mid " in
  // between.
  EXPECT_GT(globalOf(second).dx, globalOf(first).dx + 12);
  // Without any span inside, the paragraph has to drop the children it had.
  show(build(0, ""));
  EXPECT_EQ(paragraphOf(paragraph).childCount(), 0);
}

TEST_F(TextWidgetTest, ATextStyleTweenAnimatesSizeAndColour) {
  auto key = Key("t");
  // The builder runs again on later frames, after this lambda has returned. It holds `key` by
  // reference, which works because the key lives until the test body ends.
  auto build = [&](TextStyle end) {
    return Make<Align>(
        Alignment::TopLeft(),
        TweenAnimationBuilder<TextStyle>::Make(
            {.begin = TextStyle{.color = Color(0xFF000000), .fontSize = 40},
             .end = std::move(end),
             .duration = Milliseconds(750),
             .builder = [&](BuildContext&, const TextStyle& style, const ComponentRef&) {
               return Text::Make({.text = "Title", .style = style, .key = key});
             }}));
  };
  show(build(TextStyle{.color = Color(0xFFFFFFFF), .fontSize = 64}));
  // The first frame shows the begin value, before any time has passed.
  EXPECT_EQ(paragraphOf(key).span()->style().fontSize, 40);
  binding_.pump(Milliseconds(375));
  // Refers to the style inside the current span, so it has to be read before the next pump, which
  // may put a new span in its place.
  const TextStyle& mid = paragraphOf(key).span()->style();
  // 375 of 750 ms is halfway: 40 + 24 / 2 = 52 for the size, and 255 / 2, about 128, for the red
  // channel.
  EXPECT_NEAR(*mid.fontSize, 52, 0.5);
  EXPECT_NEAR(mid.color->red(), 128, 3);
  binding_.pumpAndSettle();
  // Once settled the size must be the end value exactly, not merely close to it.
  EXPECT_EQ(paragraphOf(key).span()->style().fontSize, 64);
}

TEST_F(TextWidgetTest, TextScaleAndStrutReachTheLayout) {
  auto plain = Key("plain");
  auto scaled = Key("scaled");
  show(Column::Make({.mainAxisSize = MainAxisSize::kMin,
                     .crossAxisAlignment = CrossAxisAlignment::kStart,
                     .children = {Text::Make({.text = "Hi", .style = {.fontSize = 10}, .key = plain}),
                                  Text::Make({.text = "Hi",
                                              .style = {.fontSize = 10},
                                              .key = scaled,
                                              .textScaleFactor = 2,
                                              .strutStyle = StrutStyle{.fontSize = 10, .height = 2, .leading = 1}})}}));
  // Both texts have the same font size and letters, and a strut affects only the height, so the
  // doubled width shows the effect of the text scale alone.
  EXPECT_NEAR(renderOf(scaled).size().width, 2 * renderOf(plain).size().width, 0.05);
  // The strut: 10 × 2 high plus a leading of 10, both scaled by 2.
  EXPECT_NEAR(renderOf(scaled).size().height, 60, 0.5);
}

}  // namespace
}  // namespace toolkit
