// Text under the machine's own font configuration, as an embedder that leaves
// FONTCONFIG_FILE alone runs it: whatever families a style lists, digits,
// spaces, '#', '*' and the other characters without emoji presentation come
// from the text face, and only emoji sequences from the emoji font.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/painting/text.h"
#include "platform/toolkit/painting/text_span.h"

namespace toolkit {
namespace {

[[maybe_unused]] const bool kSystemFonts = testing::UseSystemFontConfiguration();

const Color kRed(0xFFFF0000);

struct Drawn {
  double width;
  int offColour;  // pixels of another colour than the text's red
};

// `text` laid out on one line and painted in red on black: every pixel a text
// face draws is a shade of red, and the emoji font draws in its own colours.
Drawn Draw(const std::string& text, TextStyle style, TextDirection direction = TextDirection::kLtr) {
  style.color = kRed;
  TextLayout layout(TextSpan::Make({.text = text, .style = style}), {.direction = direction});
  layout.layout(0, kInfinity);
  Image image(int(std::ceil(layout.size().width)) + 10, int(std::ceil(layout.size().height)) + 10);
  image.fill(Color::Black());
  cairo_t* cr = cairo_create(image.surface());
  Canvas canvas(cr);
  layout.paint(canvas, {5, 5});
  cairo_destroy(cr);
  int off = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      Color c = image.pixel(x, y);
      off += std::max(c.green(), c.blue()) > 48;
    }
  }
  return {layout.size().width, off};
}

struct Families {
  const char* name;
  std::optional<std::string> family;
  std::vector<std::string> fallback;
};

// Lists that name an emoji family in the ways apps do.
const std::vector<Families>& FamilyCases() {
  static const std::vector<Families> cases = {
      {"the app's face, script families the machine lacks, sans-serif and the colour emoji family",
       std::string("VeltraSans"),
       {"Noto Naskh Arabic UI", "Noto Sans Thai UI", "sans-serif", "Dancing Script", "Noto Color Emoji"}},
      {"the emoji family first", std::string("Noto Color Emoji"), {std::string(kDefaultFontFamily)}},
      {"only the emoji family", std::string("Noto Color Emoji"), {}},
      {"the generic emoji family as a fallback", std::nullopt, {"emoji"}},
  };
  return cases;
}

TEST(SystemFontsTest, CharactersWithoutEmojiPresentationComeFromTheTextFace) {
  struct Text {
    std::string text;
    TextDirection direction;
  };
  const std::vector<Text> texts = {
      {"8,849 m \u00B7 4.3/5 \u00B7 PG-13 \u00B7 1965", TextDirection::kLtr},
      {"Today (2) 9:00 #3 *", TextDirection::kLtr},
      // Emoji characters whose default presentation is text, without U+FE0F.
      {"\u00A9 \u00AE \u2122 \u2764 \u263A", TextDirection::kLtr},
      {"\u0642\u0645\u0629 \u0668\u0668\u0664\u0669 \u0645 8,849", TextDirection::kRtl},
  };
  for (const Text& t : texts) {
    SCOPED_TRACE(t.text);
    const Drawn plain = Draw(t.text, {.fontFamily = std::string(kDefaultFontFamily), .fontSize = 24}, t.direction);
    ASSERT_EQ(plain.offColour, 0) << "the text face draws in the text's colour";
    for (const Families& f : FamilyCases()) {
      SCOPED_TRACE(f.name);
      const Drawn drawn = Draw(t.text, {.fontFamily = f.family, .fontFamilyFallback = f.fallback, .fontSize = 24},
                               t.direction);
      EXPECT_NEAR(drawn.width, plain.width, 0.01);
      EXPECT_EQ(drawn.offColour, 0);
    }
  }
}

TEST(SystemFontsTest, EmojiSequencesStayColourGlyphsOfTheEmojiFont) {
  const double advance = Draw("\U0001F600", {.fontSize = 24}).width;
  const std::vector<std::string> emoji = {
      "\U0001F600",                                  // emoji presentation
      "\u2764\uFE0F",                                // text presentation turned to emoji
      "1\uFE0F\u20E3",                               // keycaps
      "#\uFE0F\u20E3",
      "\U0001F1EF\U0001F1F4",                        // a flag
      "\U0001F44D\U0001F3FD",                        // a skin tone
      "\U0001F468\u200D\U0001F469\u200D\U0001F467",  // a family joined
  };
  for (const std::string& e : emoji) {
    SCOPED_TRACE(e);
    for (const Families& f : FamilyCases()) {
      SCOPED_TRACE(f.name);
      const Drawn drawn = Draw(e, {.fontFamily = f.family, .fontFamilyFallback = f.fallback, .fontSize = 24});
      EXPECT_NEAR(drawn.width, advance, 0.01) << "one glyph of the emoji font";
      EXPECT_GT(drawn.offColour, 20) << "drawn in the emoji's own colours";
    }
  }
}

}  // namespace
}  // namespace toolkit
