#include "dockui/presenter/widgets.attributes_text/attributes_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::presenter {
namespace {

using toolkit::Make;
using toolkit::testing::ByText;
using Lines = std::vector<std::string>;

const toolkit::TextStyle kStyle{.fontSize = 20};

// The width of `text` on one line in the test style.
double WidthOf(const std::string& text) {
  toolkit::TextLayout layout(toolkit::TextSpan::Make({.text = text, .style = kStyle}), {});
  layout.layout(0, toolkit::kInfinity);
  return layout.size().width;
}

Lines Pack(const Lines& attributes, double width, int maxLines,
           toolkit::TextDirection direction = toolkit::TextDirection::kLtr) {
  internal::AttributeLinesBuilder builder(width, direction, maxLines, kStyle);
  for (const std::string& attribute : attributes) builder.append(attribute);
  return builder.build();
}

// The same packing through appendAll(), which the component uses.
Lines PackAll(const Lines& attributes, double width, int maxLines,
              toolkit::TextDirection direction = toolkit::TextDirection::kLtr) {
  internal::AttributeLinesBuilder builder(width, direction, maxLines, kStyle);
  builder.appendAll(attributes);
  return builder.build();
}

TEST(AttributeLinesTest, PacksBetweenAttributesThenAtSpacesThenByCharacters) {
  struct Case {
    const char* name;
    Lines attributes;
    double width;
    int maxLines;
    Lines lines;
  };
  const std::string address = "12\u00A0Main\u00A0Street";
  const std::vector<Case> cases = {
      {"an empty attribute is skipped", {"A", "", "B"}, 1000, 2, {"A \u2022 B"}},
      {"one line keeps the leading attributes that fit",
       {"Alpha", "Beta", "Gamma"}, WidthOf("Alpha \u2022 Beta") + 2, 1, {"Alpha \u2022 Beta"}},
      {"one line with a single wide attribute shows it alone",
       {"Supercalifragilistic", "Beta"}, WidthOf("Supercal"), 1, {"Supercalifragilistic"}},
      {"two lines split an attribute at a space",
       {"Open", "Closes soon today"}, WidthOf("Open \u2022 Closes soon") + 2, 2,
       {"Open \u2022 Closes soon", "today"}},
      {"only the separator fits: the attribute starts the next line",
       {"Open", "Closesoontoday"}, WidthOf("Open \u2022 Clo") + 1, 2, {"Open", "Closesoontoday"}},
      {"a long word is cut by characters",
       {"Supercalifragilistic"}, WidthOf("Supercal") + 0.5, 2, {"Supercal", "ifragilistic"}},
      {"no-break spaces are never broken", {"Open", address}, WidthOf("Open \u2022 12\u00A0Main") + 2, 2,
       {"Open", address}},
      {"the same address with spaces breaks", {"Open", "12 Main Street"}, WidthOf("Open \u2022 12 Main") + 2, 2,
       {"Open \u2022 12 Main", "Street"}},
      {"the last line drops what does not fit", {"xx", "xx", "xx", "xx", "xx"}, WidthOf("xx \u2022 xx") + 1, 2,
       {"xx \u2022 xx", "xx \u2022 xx"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Pack(c.attributes, c.width, c.maxLines), c.lines) << c.name;
    EXPECT_EQ(PackAll(c.attributes, c.width, c.maxLines), c.lines) << c.name << " (all at once)";
  }
}

// Appending all attributes at once tries them joined on one line first; it
// must pack exactly as appending them one by one, at every width from one
// that cuts words to one that holds them all, in both directions, for
// attributes that fit together, that do not, empty ones, a no-break address,
// right-to-left words and emoji.
TEST(AttributeLinesTest, AppendingAllPacksAsAppendingOneByOne) {
  const std::vector<Lines> sets = {
      {"Bakery", "$$", "1.2\u00A0km"},
      {"Bakery", "", "Open now", ""},
      {"12 Main Street, Springfield", "1.2\u00A0km"},
      {"Closes soon", "Cash only", "Wheelchair accessible entrance", "Outdoor seating"},
      {"\u0645\u062E\u0628\u0632", "\u0627\u0644\u0634\u0627\u0631\u0639 \u0627\u0644\u0631\u0626\u064A\u0633\u064A",
       "Caf\u00E9"},
      {"Pizza \U0001F355", "\U0001F1EE\U0001F1F9", "Supercalifragilistic"},
      {"", ""},
  };
  for (const Lines& attributes : sets) {
    for (toolkit::TextDirection direction : {toolkit::TextDirection::kLtr, toolkit::TextDirection::kRtl}) {
      for (int maxLines : {1, 2, 3}) {
        for (double width = 20; width < 900; width += 23) {
          EXPECT_EQ(PackAll(attributes, width, maxLines, direction), Pack(attributes, width, maxLines, direction))
              << attributes.front() << ", " << maxLines << " lines, width " << width;
        }
      }
    }
  }
}

TEST(AttributeLinesTest, LastWhitespaceOffsetKnowsBreakSpacesOnly) {
  struct Case {
    std::string text;
    int offset;
  };
  const std::vector<Case> cases = {
      {"", -1},
      {"word", -1},
      {"a b", 1},
      {"a b\u00A0c", 1},                // no-break space is not one
      {"a\u3000b", 1},                  // ideographic space
      {"\U0001F600 x", 2},              // a pair counts two code units before it
      {"a\u2009b\u202Fc", 3},           // thin space, narrow no-break space
  };
  for (const Case& c : cases) EXPECT_EQ(lastWhitespaceOffset(c.text), c.offset) << c.text;
  EXPECT_EQ(internal::trimLeft("\u00A0 \tx y "), "x y ");
  EXPECT_EQ(internal::trimRight(" x y\u00A0\n"), " x y");
}

TEST(AttributeLinesTest, MeasuredTextGivesTheFittingEndAndTheNextStart) {
  MeasuredText fits("Open now", kStyle, 1000, toolkit::TextDirection::kLtr);
  EXPECT_FALSE(fits.didExceedMaxLines());
  EXPECT_EQ(fits.firstLineEnd(), 8);
  EXPECT_EQ(fits.nextLineStart(), -1);

  // Two spaces after "now": the next line starts at "later".
  MeasuredText split("Open now  later", kStyle, WidthOf("Open now") + 1, toolkit::TextDirection::kLtr);
  EXPECT_TRUE(split.didExceedMaxLines());
  EXPECT_EQ(split.firstLineEnd(), 8);
  EXPECT_EQ(split.nextLineStart(), 10);

  // The part that fits holds no space after its first character: the whole
  // text is cut by characters instead.
  MeasuredText word("Open nowhere", kStyle, WidthOf("Open no") + 1, toolkit::TextDirection::kLtr);
  EXPECT_EQ(word.firstLineEnd(), 7);
  EXPECT_EQ(word.nextLineStart(), 7);

  // A surrogate pair is never cut in two.
  MeasuredText emoji("ab\U0001F600\U0001F600", kStyle, WidthOf("ab\U0001F600") + 1, toolkit::TextDirection::kLtr);
  EXPECT_EQ(emoji.firstLineEnd(), 4);
  EXPECT_EQ(emoji.nextLineStart(), 4);
}

class AttributesTextTest : public toolkit::testing::WidgetTest {};

TEST_F(AttributesTextTest, LinesArePackedAgainWhenTheWidthChanges) {
  auto text = [](double width) {
    return Make<toolkit::Align>(
        toolkit::Alignment::TopLeft(),
        Make<toolkit::SizedBox>(width, 200.0,
                                Make<AttributesText>(AttributesText::Args{.attributes = {"Cafe", "Open", "Cheap"},
                                                                          .textStyle = kStyle,
                                                                          .maxLines = 2,
                                                                          .linesKey = toolkit::MakeValueKey("lines")})));
  };
  show(text(390));
  EXPECT_EQ(find(ByText("Cafe \u2022 Open \u2022 Cheap")).size(), 1u);
  show(text(WidthOf("Cafe \u2022 Open") + 2));
  EXPECT_EQ(find(ByText("Cafe \u2022 Open")).size(), 1u);
  EXPECT_EQ(find(ByText("Cheap")).size(), 1u);
  EXPECT_EQ(find(toolkit::testing::ByKey(toolkit::MakeValueKey("lines"))).size(), 1u);
}

}  // namespace
}  // namespace dockui::presenter
