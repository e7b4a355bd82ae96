/*
 * Checks how a styled text is cut into runs and how the message's style and colour fields are
 * converted. Styled() builds a message from a raw text and bold ranges, textSpanFromStyledText()
 * cuts it, and RunsOf() flattens the result into Piece values that compare with ==. The expected
 * lists therefore pin text, weight and order together. The large case runs in a child process
 * under a deadline, so that slow cutting fails the test instead of stalling the suite.
 */
#include "dockui/presenter/widgets.text_span/text_span.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "testing/systest/child.h"

namespace dockui::presenter {
namespace {

namespace ct = orrindale::api::core_types;

// A run reduced to what the cases compare. An empty weight means that the run sets none and
// inherits it, which differs from an explicit 400.
struct Piece {
  std::string text;
  std::optional<int> weight;
  bool operator==(const Piece&) const = default;
};

// Reads the direct children only, which is enough because the cutter makes a flat list. Each child
// must be a text span, since the result of asTextSpan() is dereferenced at once.
std::vector<Piece> RunsOf(const toolkit::TextSpan& span) {
  std::vector<Piece> runs;
  for (const auto& child : span.children()) {
    const toolkit::TextSpan* text = child->asTextSpan();
    runs.push_back({text->text(), text->style().fontWeight});
  }
  return runs;
}

// Ranges are UTF-16 offsets and go into the message as given, neither sorted nor clamped, so that
// a case can pass a negative, overlapping or reversed range on to the cutter.
ct::StyledText Styled(std::string raw, std::vector<std::pair<int, int>> boldSpans) {
  ct::StyledText text;
  text.set_rawtext(std::move(raw));
  for (auto [start, finish] : boldSpans) {
    ct::StyledTextSpan* span = text.add_styledspan();
    span->set_startindex(start);
    span->set_finishindex(finish);
    span->mutable_style()->set_fontweight(ct::BOLD);
  }
  return text;
}

// For the overlap, the first run leaves the cursor at 5; the next start, 3, is not beyond it, so
// no gap run is made, and units 3..7 give "lo w". For the reversed range 6..2 the cursor ends at
// 2, so the tail starts there and repeats "llo ".
TEST(TextSpanTest, StyledSpansCutTheRawTextIntoRuns) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> spans;
    std::vector<Piece> runs;
  };
  const std::vector<Case> cases = {
      {"no spans", {}, {{"Hello world", std::nullopt}}},
      {"bold at the end", {{6, 11}}, {{"Hello ", std::nullopt}, {"world", 700}}},
      {"bold at the start", {{0, 5}}, {{"Hello", 700}, {" world", std::nullopt}}},
      {"clamped past the end", {{6, 40}}, {{"Hello ", std::nullopt}, {"world", 700}}},
      {"negative start clamped", {{-3, 5}}, {{"Hello", 700}, {" world", std::nullopt}}},
      {"two spans with a gap", {{0, 1}, {6, 7}}, {{"H", 700}, {"ello ", std::nullopt}, {"w", 700}, {"orld", std::nullopt}}},
      // Overlap: no gap run, the overlapping text is repeated.
      {"overlap repeats", {{0, 5}, {3, 7}}, {{"Hello", 700}, {"lo w", 700}, {"orld", std::nullopt}}},
      // A finish before the start gives an empty styled run; the cursor moves back.
      {"finish before start", {{6, 2}}, {{"Hello ", std::nullopt}, {"", 700}, {"llo world", std::nullopt}}},
  };
  for (const Case& c : cases) {
    auto span = textSpanFromStyledText(Styled("Hello world", c.spans), {.fontSize = 20});
    EXPECT_EQ(RunsOf(*span), c.runs) << c.name;
    // The caller's style belongs on the parent span; the runs carry only what their own message
    // sets.
    EXPECT_EQ(span->style().fontSize, 20) << c.name;
  }
}

// Counting bytes would end the run inside the emoji, which takes four bytes in UTF-8; counting
// code points would make 0..3 cover the "b" as well.
TEST(TextSpanTest, OffsetsCountUtf16CodeUnits) {
  // The emoji is two code units: 0..3 is "a" and the emoji.
  auto span = textSpanFromStyledText(Styled("a\U0001F600b", {{0, 3}}), {});
  EXPECT_EQ(RunsOf(*span), (std::vector<Piece>{{"a\U0001F600", 700}, {"b", std::nullopt}}));
}

TEST(TextSpanTest, AServerTextOfManySpansIsCutInTime) {
  // 200,000 bold spans over 800,000 code units (a styled text of 4 MB): each
  // span over a two-unit character and "b", with a plain "-" before it.
  // Cutting each run out of the whole text again took minutes.
  constexpr int kSpans = 200000;
  std::string raw;
  std::vector<std::pair<int, int>> spans;
  // Each group takes four code units, so group 1 fills 4..7 and its bold range is 5..8, with the
  // finish exclusive.
  for (int i = 0; i < kSpans; ++i) {
    spans.push_back({4 * i + 1, 4 * i + 4});
    raw += "-\U0001F600b";
  }
  const ct::StyledText text = Styled(raw, spans);
  const systest::ChildResult child = systest::RunInChild(
      [&] {
        const std::vector<Piece> runs = RunsOf(*textSpanFromStyledText(text, {}));
        // Each group gives one plain and one bold run. There is no tail run, because the last
        // range finishes at 800,000, the length of the text.
        if (runs.size() != 2 * size_t{kSpans}) return 2;
        for (int i = 0; i < kSpans; ++i) {
          // The distinct results tell a wrong number of runs (2) from a run with wrong content
          // (3).
          if (runs[2 * i] != Piece{"-", std::nullopt} || runs[2 * i + 1] != Piece{"\U0001F600b", 700}) return 3;
        }
        return 0;
      },
      {.deadline = std::chrono::seconds(60)});
  EXPECT_FALSE(child.timed_out) << child.Describe();
  EXPECT_TRUE(child.ok()) << child.Describe();
}

// Start 9 is clamped to 5, the length, and so meets the default end. The pair 4, 1 is already
// within the text and stays reversed, which gives an empty string.
TEST(TextSpanTest, SubstringSafeClampsBothEnds) {
  EXPECT_EQ(substringSafe("Hello", 3, 40), "lo");
  EXPECT_EQ(substringSafe("Hello", -2, 2), "He");
  EXPECT_EQ(substringSafe("Hello", 9), "");
  EXPECT_EQ(substringSafe("Hello", 4, 1), "");
}

TEST(TextSpanTest, StyleFieldsAreTakenOnlyWhenPresent) {
  struct Case {
    ct::FontWeight weight;
    int expected;
  };
  for (Case c : {Case{ct::BOLD, 700}, Case{ct::LIGHT, 200}, Case{ct::MEDIUM, 500}, Case{ct::REGULAR, 400}}) {
    ct::TextStyle style;
    style.set_fontweight(c.weight);
    EXPECT_EQ(internal::textStyleFromProto(style).fontWeight, c.expected) << c.weight;
  }
  ct::TextStyle sized;
  // 18.5 is exact in both float and double, so widening the size permits an exact comparison.
  sized.set_textsize(18.5f);
  toolkit::TextStyle fromSized = internal::textStyleFromProto(sized);
  EXPECT_EQ(fromSized.fontSize, 18.5);
  EXPECT_FALSE(fromSized.fontWeight.has_value());
  EXPECT_FALSE(fromSized.color.has_value());
  EXPECT_TRUE(fromSized.inherit);
}

// The float values of 0.2, 0.4 and 0.6 lie slightly above the decimals, so their products truncate
// to 51, 102 and 153, that is 0x33, 0x66 and 0x99.
TEST(TextSpanTest, ColoursScaleTruncateAndDefaultToOpaque) {
  orrindale::api::ui::cml::internal::primitives::Color color;
  color.set_red(0.2f);
  color.set_green(0.4f);
  color.set_blue(0.6f);
  EXPECT_EQ(internal::colorFromProto(color), toolkit::Color(0xFF336699));
  // An alpha set to zero must stay transparent; only an absent alpha means opaque.
  color.set_alpha(0.0f);
  EXPECT_EQ(internal::colorFromProto(color), toolkit::Color(0x00336699));
  // 0.999 × 255 = 254.7 is truncated to 254; 1.2 × 255 = 306 wraps to 0x32.
  color.set_alpha(0.999f);
  color.set_red(1.2f);
  EXPECT_EQ(internal::colorFromProto(color), toolkit::Color(0xFE326699));
}

TEST(TextSpanTest, ChannelsOfAnySizeWrapToTheirLowBitsAndNaNReadsZero) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    uint32_t channel;
  } cases[] = {
      {2.0f, 0xFE},              // 510
      {-1.0f / 255.0f, 0xFF},    // -1 in two's complement
      {1e10f, 0x00},             // 2.55e12 is a multiple of 256
      {3e38f, 0x00},             // beyond any integer: the low bits of a multiple of 2^100
      {-3e38f, 0x00},
      {kInfinity, 0x00},
      {-kInfinity, 0x00},
      {kNaN, 0x00},
  };
  for (const Case& c : cases) {
    orrindale::api::ui::cml::internal::primitives::Color color;
    color.set_alpha(c.value);
    color.set_red(c.value);
    color.set_green(0.2f);
    // The value under test sits in both alpha and red, hence the two shifts. Green 0.2 gives 0x33,
    // and the unset blue gives 0.
    EXPECT_EQ(internal::colorFromProto(color), toolkit::Color(c.channel << 24 | c.channel << 16 | 0x3300)) << c.value;
  }
}

}  // namespace
}  // namespace dockui::presenter
