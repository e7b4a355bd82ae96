#include "dockui/presenter/widgets.attributes_text/attributes_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "dockui/presenter/widgets.text_span/text_span.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "testing/systest/child.h"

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

// Whether `text` needs more than one line of `width`, laid out as the
// packing lays its candidates out.
bool Exceeds(const std::string& text, double width, toolkit::TextDirection direction) {
  toolkit::TextLayout layout(toolkit::TextSpan::Make({.text = text, .style = kStyle}),
                             {.direction = direction, .maxLines = 1});
  layout.layout(0, width);
  return layout.didExceedMaxLines();
}

// The line cut as its definition spells it: drop the last word and lay the
// rest out again while it is too wide; when what fits holds no break space
// after its first character, drop the last character of the whole text and
// lay it out again, down to one character. Returns the fitting end and the
// next start.
std::pair<int, int> DropOneByOne(const std::string& text, double width, toolkit::TextDirection direction) {
  int whitespace = lastWhitespaceOffset(text);
  int end = toolkit::Utf16Length(text);
  bool exceeded = true;
  while (exceeded && whitespace > 0) {
    const std::string prefix = internal::trimRight(substringSafe(text, 0, whitespace));
    exceeded = Exceeds(prefix, width, direction);
    end = toolkit::Utf16Length(prefix);
    whitespace = lastWhitespaceOffset(prefix);
  }
  if (whitespace >= 1) {
    return {end, toolkit::Utf16Length(text) - toolkit::Utf16Length(internal::trimLeft(substringSafe(text, end)))};
  }
  std::string rest = text;
  while (toolkit::Utf16Length(rest) > 1 && Exceeds(rest, width, direction)) {
    size_t last = rest.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(rest[last]) & 0xC0) == 0x80) --last;
    rest.resize(last);
  }
  const int length = toolkit::Utf16Length(rest);
  return {length, length};
}

// The cut is found by a search over the break positions; it must land where
// dropping one word, then one character, at a time does, for words, runs of
// spaces, no-break spaces, tabs, emoji sequences (a family joined by U+200D,
// whose pieces are wider than the whole), flags, combining marks and
// right-to-left words, at every width from one character to the whole text.
TEST(AttributeLinesTest, TheSearchCutsWhereDroppingOneAtATimeDoes) {
  struct Case {
    std::string text;
    double step;  // between the widths tried
  };
  std::vector<Case> cases = {
      {"Supercalifragilisticexpialidocious", 7},
      {"Open nowhere", 3},
      {"Open now  later than usual", 7},
      {" leading space then words", 7},
      {"12\u00A0Main\u00A0Street, Springfield\u00A0Heights", 7},
      {"tab\tseparated\twords and\u2009thin\u3000spaces", 7},
      {"Family \U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F468\u200D\U0001F469\u200D\U0001F467 trip", 1},
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F468\u200D"
       "\U0001F469",
       3},
      {"Flags \U0001F1EE\U0001F1F9\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\U0001F1EA\U0001F1F8", 3},
      {"Cafe\u0301\u0301 re\u0301sume\u0301 nai\u0308ve co\u0302te\u0301", 7},
      // Beh then alef is narrower than beh alone.
      {"\u0628\u0627\u0628\u0627\u0628\u0627\u0628\u0627\u0628\u0627\u0628\u0627", 1},
      {"\u0627\u0644\u0634\u0627\u0631\u0639 \u0627\u0644\u0631\u0626\u064A\u0633\u064A "
       "\u0645\u062E\u0628\u0632\u0627\u0644\u0634\u0627\u0631\u0639",
       3},
      {"a b c d e f g h i j k l m n o p", 7},
  };
  // Texts longer than the first start that the measure tries alone.
  std::string families = "Family ", arabic, letters;
  for (int i = 0; i < 20; ++i) families += "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  for (int i = 0; i < 50; ++i) arabic += "\u0628\u0627";
  for (int i = 0; i < 30; ++i) letters += "word" + std::to_string(i) + (i % 7 == 6 ? "\u00A0" : " ");
  cases.push_back({families, 89});
  cases.push_back({arabic, 67});
  cases.push_back({letters, 73});
  for (const Case& c : cases) {
    const double whole = WidthOf(c.text);
    for (toolkit::TextDirection direction : {toolkit::TextDirection::kLtr, toolkit::TextDirection::kRtl}) {
      for (double width = 4; width < whole; width += c.step) {
        MeasuredText measured(c.text, kStyle, width, direction);
        ASSERT_TRUE(measured.didExceedMaxLines()) << c.text << " at " << width;
        EXPECT_EQ(std::make_pair(measured.firstLineEnd(), measured.nextLineStart()),
                  DropOneByOne(c.text, width, direction))
            << c.text << " at " << width << (direction == toolkit::TextDirection::kRtl ? " right to left" : "");
      }
    }
  }
}

// A place's category of one long word, or an address of many short words, as
// a server may send them: packing them at two widths lays out a few starts of
// the text, not one per character or word (a 12,000-letter word took minutes).
// The child's deadline only catches a packing that never ends in time.
TEST(AttributeLinesTest, ALongWordOrManyWordsPackWithoutALayoutPerCharacterOrWord) {
  std::string word, words;
  for (int i = 0; i < 12000; ++i) word += char('a' + i % 26);
  while (words.size() < 24000) words += "abc ";
  struct Case {
    const char* name;
    std::string attribute;
  };
  const Case cases[] = {{"one long word", word}, {"many short words", words}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const systest::ChildResult child = systest::RunInChild(
        [&] {
          for (double width : {600.0, 320.0}) {
            internal::AttributeLinesBuilder builder(width, toolkit::TextDirection::kLtr, 2, kStyle);
            builder.appendAll({c.attribute, "Open"});
            const Lines lines = builder.build();
            // Two lines: the start of the attribute that fits, then the rest
            // of it after the space where it was cut, if it was cut at one.
            if (lines.size() != 2 || lines[0].empty() || !c.attribute.starts_with(lines[0]) ||
                !c.attribute.ends_with(lines[1]) || lines[0].size() + lines[1].size() + 1 < c.attribute.size()) {
              return 3;
            }
            if (Exceeds(lines[0], width, toolkit::TextDirection::kLtr)) return 4;
          }
          return 0;
        },
        {.deadline = std::chrono::seconds(60)});
    EXPECT_TRUE(child.ok()) << child.Describe();
  }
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
