/*
 * Checks the helpers that turn place data into rows of text, and the title that sets a name in
 * brackets after an alias. Widget tests put a row in a 400 wide box through the fixture, then look
 * at the returned component and at the widgets and positions on screen. Plain tests call the span,
 * style and string functions directly, with no widget tree. The title tests at the end measure
 * text with a separate layout and compare the cut that the title picks with what really fits at a
 * given width.
 */
#include "dockui/features/answers/local_place/screens/place_texts.h"

#include <gtest/gtest.h>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

#include "dockui/presenter/widgets.attributes_text/attributes_text.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::features::answers::local_place {
namespace {

using toolkit::BuildContext;
using toolkit::Color;
using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::testing::ByKey;
using toolkit::testing::ByType;
namespace ct = orrindale::api::core_types;

// The colour table further down stores pointers to these two themes, so they have to be objects
// that outlive the tests rather than temporaries.
const presenter::TLTheme kLight{presenter::lightThemeMode()};
const presenter::TLTheme kDark{presenter::darkThemeMode()};

// Widget tests call build() first and then read result_ or search the tree. Each build() replaces
// what was shown before, so one test can try several rows in turn.
class PlaceTextsTest : public toolkit::testing::WidgetTest {
 protected:
  // Runs `body` with a build context under `theme`, and shows what it gives.
  void build(const presenter::TLTheme& theme, std::function<ComponentRef(BuildContext&)> body) {
    // The row sits in the top left corner in a box 400 wide with no set height, so global
    // positions read directly as offsets within the row, and widths can be worked out from 400.
    show(Make<presenter::InheritedTheme>(
        theme, Make<toolkit::Align>(toolkit::Alignment::TopLeft(),
                                    Make<toolkit::SizedBox>(400.0, std::nullopt,
                                                            Make<toolkit::Builder>([this, body](BuildContext& context) {
                                                              // The builder has to hand the tree a real component,
                                                              // so a null row is shown as an empty box, while
                                                              // result_ keeps the null for the test to see.
                                                              result_ = body(context);
                                                              return result_ ? result_
                                                                             : Make<toolkit::SizedBox>(0.0, 0.0);
                                                            })))));
  }
  // The rich text that shows `text` (a Text shows through one).
  const toolkit::RichText::Args& richShowing(const std::string& text) const {
    // Compares the plain text of the whole span tree, so a text split over several styled spans is
    // still found by its full wording. The first match wins.
    for (toolkit::Element* e : find(ByType<toolkit::RichText>())) {
      const auto& rich = static_cast<const toolkit::RichText&>(e->component());
      if (rich.args().text->toPlainText() == text) return rich.args();
    }
    // ADD_FAILURE records the failure but does not leave the function. With no args to return a
    // reference to, the throw is what ends the test.
    ADD_FAILURE() << "no rich text shows " << text;
    throw std::runtime_error("missing text");
  }
  // What the last body returned, null included; the empty box shown in place of a null never gets
  // here.
  ComponentRef result_;
};

// Makes a styled text with a single bold span. The indices are passed on unchecked, so the caller
// keeps them within the raw text; Styled("", 0, 0) gives a text that has a span but no characters.
ct::StyledText Styled(const std::string& raw, int start, int finish) {
  ct::StyledText text;
  text.set_rawtext(raw);
  ct::StyledTextSpan* span = text.add_styledspan();
  span->set_startindex(start);
  span->set_finishindex(finish);
  span->mutable_style()->set_fontweight(ct::BOLD);
  return text;
}

// A helper with nothing to show returns null rather than an empty widget, so a caller can leave
// the row out together with its padding.
TEST_F(PlaceTextsTest, EmptyInputsGiveNoRowAtAll) {
  struct Case {
    const char* name;
    std::function<ComponentRef(BuildContext&)> row;
  };
  // Each row is a function because the helpers need a build context, which exists only while
  // build() runs. The styled text is tried both without spans and with an empty span, two
  // different ways of having no text.
  const std::vector<Case> cases = {
      {"no child", [](BuildContext&) { return topPaddedRow(nullptr); }},
      {"no child beside an icon",
       [](BuildContext& c) { return topPaddedRowWithIcon(c, nullptr, "assets/ic_phone.svg", "phone"); }},
      {"empty text", [](BuildContext& c) { return textIfNotEmpty("", c, 2); }},
      {"empty padded text", [](BuildContext& c) { return topPaddedText("", c, 2); }},
      // No empty tap area.
      {"empty tappable text", [](BuildContext& c) { return tappableTextIfNotEmpty("", c, [] {}); }},
      {"empty styled text", [](BuildContext& c) { return richTextIfNotEmpty(ct::StyledText(), c); }},
      {"styled text whose spans are empty", [](BuildContext& c) { return topPaddedRichText(Styled("", 0, 0), c); }},
      {"three empty attributes", [](BuildContext& c) { return topPaddedAttributes({"", "", ""}, c, 2); }},
  };
  for (const Case& c : cases) {
    build(kLight, c.row);
    EXPECT_EQ(result_, nullptr) << c.name;
  }
}

TEST_F(PlaceTextsTest, AttributesGiveOneTextOrOneJoinedLine) {
  // The same key goes into both builds below, which shows that it is used for the joined line and
  // not for a lone text.
  auto addressKey = toolkit::testing::Key("address");
  // A single kept text is a plain text row without the key.
  build(kLight, [&](BuildContext& c) { return topPaddedAttributes({"", "Bakery", ""}, c, 2, addressKey); });
  // Stops here on a null row, since the searches that follow would then only look at the empty
  // box.
  ASSERT_NE(result_, nullptr);
  EXPECT_EQ(find(toolkit::testing::ByText("Bakery")).size(), 1u);
  EXPECT_TRUE(find(ByType<presenter::AttributesText>()).empty());
  EXPECT_TRUE(find(ByKey(addressKey)).empty());

  // Two or more: one attributes text of the kept texts, the distance never broken.
  build(kDark, [&](BuildContext& c) {
    // The empty middle entry is dropped before joining, so two attributes remain. The distance is
    // already joined by a no-break space when it goes in, and has to come out with the same bytes.
    return topPaddedAttributes({"Bakery", "", makeNonBreakable("1.2 km")}, c, 2, addressKey);
  });
  const auto& text = static_cast<const presenter::AttributesText&>(findOne(ByType<presenter::AttributesText>()).component());
  EXPECT_EQ(text.args().attributes, (std::vector<std::string>{"Bakery", "1.2\u00A0km"}));
  EXPECT_EQ(text.args().maxLines, 2);
  EXPECT_EQ(text.args().textStyle.color, Color(0xFF9AA0A6));
  EXPECT_EQ(text.args().textStyle.fontSize, 24);
  EXPECT_EQ(find(ByKey(addressKey)).size(), 1u);
  // The box starts at the top of the window, so this is the padding above the row.
  EXPECT_EQ(globalRect(ByType<presenter::AttributesText>()).top, 10);
}

TEST_F(PlaceTextsTest, TappableTextRunsItsFunctionAndPlainTextHasNoTapArea) {
  int taps = 0;
  // The counter is captured by reference and the tap goes to the text itself, so the count shows
  // that the tap area really covers the words.
  build(kLight, [&](BuildContext& c) { return tappableTextIfNotEmpty("+1 650 555 0100", c, [&] { ++taps; }); });
  tapAt(toolkit::testing::ByText("+1 650 555 0100"));
  EXPECT_EQ(taps, 1);
  // This reference points into the tree now on screen, so it is read before the next build
  // replaces that tree.
  const toolkit::RichText::Args& shown = richShowing("+1 650 555 0100");
  EXPECT_EQ(shown.text->style().decoration, toolkit::TextDecoration::Underline());
  EXPECT_EQ(shown.maxLines, 2);

  // A null function keeps the text and its limit of two lines but drops both the gesture detector
  // and the underline. The decoration is then unset, which is not the same as being set to none.
  build(kLight, [&](BuildContext& c) { return tappableTextIfNotEmpty("+1 650 555 0100", c, nullptr); });
  EXPECT_TRUE(find(ByType<toolkit::GestureDetector>()).empty());
  EXPECT_EQ(richShowing("+1 650 555 0100").maxLines, 2);
  EXPECT_EQ(richShowing("+1 650 555 0100").text->style().decoration, std::nullopt);
}

TEST_F(PlaceTextsTest, IconRowSetsTheChildBesideA32PixelIcon) {
  auto child = toolkit::testing::Key("child");
  build(kLight, [&](BuildContext& c) {
    return topPaddedRowWithIcon(c, Make<toolkit::SizedBox>(std::nullopt, 40.0, nullptr, child), "assets/ic_phone.svg",
                                "phone number");
  });
  // The child gives a height but no width, so it takes what the icon leaves: it starts at 32 and
  // is 400 - 32 = 368 wide.
  const toolkit::Rect rect = globalRect(ByKey(child));
  EXPECT_EQ(rect.left, 32);
  EXPECT_EQ(rect.top, 24);
  EXPECT_EQ(rect.right - rect.left, 400 - 32);
}

TEST(PlaceTextFunctionsTest, NonBreakableJoinsWordsWithNoBreakSpaces) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1.2 km", "1.2\u00A0km"},
      {"12 Main Street", "12\u00A0Main\u00A0Street"},
      {"nospaces", "nospaces"},
      {"", ""},
      {"caf\u00E9 2", "caf\u00E9\u00A02"},  // multi-byte text keeps its bytes
  };
  // Each space is replaced, not just the first: \"12 Main Street\" gets two no-break spaces. Text
  // without spaces and the empty string come back unchanged.
  for (const auto& [in, out] : cases) EXPECT_EQ(makeNonBreakable(in), out) << in;
}

TEST(PlaceTextFunctionsTest, ThemedSpansMapServerColoursToTheTheme) {
  struct Case {
    std::optional<Color> color;
    const presenter::TLTheme* theme;
    Color shown;
  };
  // The green 0xFF188038 stays as it is in the light theme and turns into 0xFF81C995 in the dark
  // one. A colour outside the mapping, such as 0xFF0000FF, is not passed through but becomes the
  // grey of the theme.
  const std::vector<Case> cases = {
      {Color(0xFF188038), &kDark, Color(0xFF81C995)},  {Color(0xFF188038), &kLight, Color(0xFF188038)},
      {Color(0xFFE37400), &kDark, Color(0xFFFDD663)},  {Color(0xFFD93025), &kDark, Color(0xFFF28B82)},
      {Color(0xFF0000FF), &kLight, Color(0xFF80868B)}, {Color(0xFF0000FF), &kDark, Color(0xFF9AA0A6)},
      {std::nullopt, &kDark, Color(0xFF9AA0A6)},  // a style without colour is grey
  };
  for (const Case& c : cases) {
    // The colour under test sits on a child, the way styled text arrives. The weight on the child
    // and the size on the root are there to show that changing the colour leaves the rest of the
    // style alone.
    auto span = toolkit::TextSpan::Make(
        {.style = {.fontSize = 24},
         .children = {toolkit::TextSpan::Make({.text = "Open", .style = {.color = c.color, .fontWeight = 700}})}});
    auto themed = geoThemedTextSpan(*span, *c.theme);
    ASSERT_EQ(themed->children().size(), 1u);
    EXPECT_EQ(themed->children()[0]->style().color, c.shown);
    EXPECT_EQ(themed->children()[0]->style().fontWeight, 700);
    EXPECT_EQ(themed->style().fontSize, 24);
  }
}

TEST(PlaceTextFunctionsTest, ThemedSpansFlattenChildrenAndKeepUnstyledOnesUnstyled) {
  // Three children for three rules: one with no style, one with a colour and nested spans, and one
  // with a style but no colour, which also has a semantics label.
  auto span = toolkit::TextSpan::Make(
      {.children = {
           toolkit::TextSpan::Make({.text = "Open "}),
           toolkit::TextSpan::Make({.text = "until ",
                                    .style = {.color = Color(0xFFD93025)},
                                    .children = {toolkit::TextSpan::Make({.text = "9", .style = {.fontWeight = 700}}),
                                                 std::make_shared<toolkit::WidgetSpan>(Make<toolkit::SizedBox>(4.0, 4.0))}}),
           toolkit::TextSpan::Make({.text = "PM", .style = {.fontSize = 20}, .semanticsLabel = "in the evening"}),
       }});
  auto themed = geoThemedTextSpan(*span, kDark);
  // The nested spans must not be lifted up beside their parent, so the count stays at three. The
  // indexing below relies on it.
  ASSERT_EQ(themed->children().size(), 3u);
  const auto* first = themed->children()[0]->asTextSpan();
  const auto* second = themed->children()[1]->asTextSpan();
  const auto* third = themed->children()[2]->asTextSpan();
  EXPECT_EQ(first->text(), "Open ");
  // A child with no style at all stays that way instead of getting the grey, so it can still
  // inherit from the root span.
  EXPECT_EQ(first->style(), toolkit::TextStyle{});
  // The nested text \"9\" is appended to its parent's text, and the nested widget leaves U+FFFC,
  // the object replacement character, in its place.
  EXPECT_EQ(second->text(), "until 9\uFFFC");
  EXPECT_TRUE(second->children().empty());
  EXPECT_EQ(second->style().color, Color(0xFFF28B82));
  EXPECT_EQ(second->style().fontWeight, std::nullopt);  // nested children keep no style
  // The semantics label takes the place of the text \"PM\" when the span is flattened. This child
  // has a font size but no colour, so unlike the first one it does get the grey.
  EXPECT_EQ(third->text(), "in the evening");
  EXPECT_EQ(third->style().color, Color(0xFF9AA0A6));
}

TEST_F(PlaceTextsTest, RichTextShowsTheStyledTextThemedOnTwoLines) {
  // Bolds part of the text, so the result has more than one style; the plain text must still read
  // as a whole, and the size is expected on the root span.
  build(kDark, [&](BuildContext& c) { return topPaddedRichText(Styled("Open now", 0, 4), c); });
  const auto& text = static_cast<const toolkit::RichText&>(findOne(ByType<toolkit::RichText>()).component());
  EXPECT_EQ(text.args().maxLines, 2);
  EXPECT_EQ(text.args().text->toPlainText(), "Open now");
  EXPECT_EQ(text.args().text->style().fontSize, 24);
  EXPECT_EQ(globalRect(ByType<toolkit::RichText>()).top, 10);
}

TEST(PlaceTextFunctionsTest, StylesAndTexts) {
  EXPECT_EQ(carouselTitleTextSecondaryStyle(kLight).color, Color(0xFF80868B));
  EXPECT_EQ(carouselTitleTextSecondaryStyle(kDark).color, Color(0xFF9AA0A6));
  EXPECT_EQ(carouselTitleTextSecondaryStyle(kDark).fontSize, 32);
  EXPECT_EQ(carouselTitleTextSecondaryStyle(kDark).height, 1.25);
  // Compares addresses, not values: the function has to return a reference to one shared style on
  // each call.
  EXPECT_EQ(&immersiveImageCountTextStyle(), &immersiveImageCountTextStyle());
  // The alpha 0xB3 is 179 of 255, so this is white at about 70 percent.
  EXPECT_EQ(immersiveImageCountTextStyle().color, Color(0xB3FFFFFF));
  EXPECT_EQ(immersiveImageCountTextStyle().fontSize, 24);

  const LocalPlaceLocalizations texts("en-US");
  EXPECT_EQ(texts.imageCountOfTotal(1, 1), "1 of 1");
  EXPECT_EQ(texts.imageCountOfTotal(3, 12), "3 of 12");
  EXPECT_EQ(texts.aboutRatings(), "About ratings");
  EXPECT_EQ(texts.ok(), "Ok");
  EXPECT_EQ(texts.learnMore(), "Learn more");
  EXPECT_EQ(texts.streetViewLabel(), "360\u00B0 view of this location");
  // The body uses the typographic apostrophe U+2019, so a search with a plain one would not find
  // the word.
  EXPECT_NE(texts.aboutRatingsBody().find("haven\u2019t"), std::string::npos);
  EXPECT_NE(texts.aboutRatingsBody().find(".\n\nFlagged"), std::string::npos);
}

// ---------------------------------------------------------------- title

const toolkit::TextStyle kTitle{.fontSize = 32, .height = 1.25};
// Differs from kTitle in colour alone. Size and line height must stay equal, because OneLineWidth
// measures alias and name together in kTitle.
const toolkit::TextStyle kSecondary{.color = Color(0xFF80868B), .fontSize = 32, .height = 1.25};

// Lays the text out with no width limit, so it stays on one line and the result is its natural
// width. The tests derive their limits from this instead of fixed numbers, which would depend on
// the font.
double OneLineWidth(const std::string& text) {
  toolkit::TextLayout layout(toolkit::TextSpan::Make({.text = text, .style = kTitle}), {});
  layout.layout(0, toolkit::kInfinity);
  return layout.size().width;
}

// Asks the title for its fitted span directly, with a minimum width of 0, so many widths can be
// tried without building a tree.
std::string Shown(const PlaceTitleText& title, double width) {
  return title.fittedSpan(toolkit::TextDirection::kLtr, 0, width)->toPlainText();
}

TEST_F(PlaceTextsTest, TitleWithoutAliasIsTheNameCutWithAnEllipsis) {
  auto key = toolkit::testing::Key("title");
  build(kLight, [&](BuildContext&) {
    return Make<PlaceTitleText>(PlaceTitleText::Args{
        .text = "Golden Gate Bakery", .secondaryText = "", .style = kTitle, .secondaryStyle = kSecondary, .key = key,
        .maxLines = 2});
  });
  // With no alias the title is an ordinary Text that carries the caller's key and leaves the
  // cutting to the ellipsis overflow.
  EXPECT_EQ(static_cast<const toolkit::Text&>(findOne(ByKey(key)).component()).text(), "Golden Gate Bakery");
  EXPECT_EQ(richShowing("Golden Gate Bakery").maxLines, 2);
  EXPECT_EQ(richShowing("Golden Gate Bakery").overflow, toolkit::TextOverflow::kEllipsis);
}

TEST_F(PlaceTextsTest, TitleWithAliasShortensTheNameAndFallsBackToTheAlias) {
  auto key = toolkit::testing::Key("given");
  build(kLight, [&](BuildContext&) {
    return Make<PlaceTitleText>(PlaceTitleText::Args{.text = "Golden Gate Bakery and Coffee",
                                                     .secondaryText = "GGB",
                                                     .style = kTitle,
                                                     .secondaryStyle = kSecondary,
                                                     .key = key,
                                                     .maxLines = 1});
  });
  // The alias form always carries its own key.
  EXPECT_TRUE(find(ByKey(key)).empty());
  const auto& rich =
      static_cast<const toolkit::RichText&>(findOne(ByKey(toolkit::MakeValueKey("place_title"))).component());
  // The full name is too wide for the 400 box on one line, so the title cuts it itself: the
  // ellipsis goes inside the closing bracket, which overflow at the end of the line could not do.
  const std::string shown = rich.args().text->toPlainText();
  EXPECT_TRUE(shown.starts_with("GGB (Golden")) << shown;
  EXPECT_TRUE(shown.ends_with("\u2026)")) << shown;
  EXPECT_LE(OneLineWidth(shown), 400);

  const PlaceTitleText title(PlaceTitleText::Args{
      .text = "Golden Gate Bakery", .secondaryText = "GGB", .style = kTitle, .secondaryStyle = kSecondary});
  // Everything fits: the whole name.
  EXPECT_EQ(Shown(title, 2000), "GGB (Golden Gate Bakery)");
  // Not even one character fits beside the alias: the alias alone.
  EXPECT_EQ(Shown(title, OneLineWidth("GGB (G\u2026") ), "GGB");
  // One character fits.
  EXPECT_EQ(Shown(title, OneLineWidth("GGB (G\u2026)") + 1), "GGB (G\u2026)");
}

TEST(PlaceTitleTextTest, ShorteningNeverSplitsACharacter) {
  struct Case {
    const char* name;
    std::string text;
    int unitsPerCharacter;
  };
  // Both kinds of character take two UTF-16 units: an emoji outside the basic plane is a surrogate
  // pair, and the accented letter is an e followed by U+0301. An odd number of kept units
  // therefore means a split character.
  const std::vector<Case> cases = {
      {"emoji (surrogate pairs)", "\U0001F600\U0001F355\U0001F600\U0001F355\U0001F600\U0001F355\U0001F600", 2},
      {"combining accents", "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301", 2},
  };
  for (const Case& c : cases) {
    const PlaceTitleText title(
        PlaceTitleText::Args{.text = c.text, .secondaryText = "Alias", .style = kTitle, .secondaryStyle = kSecondary});
    const double full = OneLineWidth("Alias (" + c.text + ")");
    // Starts just below the full width, so the whole name never fits, and narrows in steps of 7 to
    // pass through many different cuts.
    for (double width = full - 1; width > OneLineWidth("Alias"); width -= 7) {
      const std::string shown = Shown(title, width);
      if (shown == "Alias") continue;
      ASSERT_TRUE(shown.starts_with("Alias (") && shown.ends_with("\u2026)")) << c.name << ": " << shown;
      // Takes off \"Alias (\", which is 7 bytes, and the ending, which is 4 because the ellipsis
      // takes three bytes in UTF-8. The assertion above guarantees that both are there.
      const std::string kept = shown.substr(7, shown.size() - 7 - std::string("\u2026)").size());
      EXPECT_TRUE(c.text.starts_with(kept)) << c.name;
      const icu::UnicodeString units = icu::UnicodeString::fromUTF8(kept);
      EXPECT_EQ(units.length() % c.unitsPerCharacter, 0) << c.name << " at " << width;
      // U+FFFD is what a lone surrogate typically becomes on conversion to UTF-8, so finding it
      // would show that a pair was cut in half.
      EXPECT_EQ(shown.find("\uFFFD"), std::string::npos) << c.name;
    }
  }
}


// The cut shown is the longest one that fits, as trying every cut from the
// longest down finds it: at widths from a few characters to the whole name,
// on one line and on two, in both directions, for a name of words, one long
// word, a right-to-left name whose letters change shape where it is cut, a
// name of accented letters and one with emoji and a flag.
TEST(PlaceTitleTextTest, ShowsTheLongestCutOfTheNameThatFits) {
  const std::string alias = "Alias";
  // Lays out the alias and the rest as two spans, in the two styles given to the title, and tells
  // whether the text needs more lines than allowed. The text passed in has to begin with the
  // alias, because the rest is taken by its length.
  auto exceeds = [&](const std::string& shown, int maxLines, double width, toolkit::TextDirection direction) {
    auto span = toolkit::TextSpan::Make(
        {.children = {toolkit::TextSpan::Make({.text = alias, .style = kTitle}),
                      toolkit::TextSpan::Make({.text = shown.substr(alias.size()), .style = kSecondary})}});
    toolkit::TextLayout layout(
        span, {.direction = direction, .maxLines = maxLines, .overflow = toolkit::TextOverflow::kEllipsis});
    layout.layout(0, width);
    return layout.didExceedMaxLines();
  };
  // The name's cuts after whole characters, longest first.
  auto cuts = [](const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    const icu::UnicodeString units = icu::UnicodeString::fromUTF8(name);
    it->setText(units);
    std::vector<std::string> out;
    for (int32_t b = it->next(); b != icu::BreakIterator::DONE && b < units.length(); b = it->next()) {
      std::string prefix;
      icu::UnicodeString(units, 0, b).toUTF8String(prefix);
      // Inserting at the front turns the rising boundaries into a list with the longest cut first,
      // the order the search below depends on.
      out.insert(out.begin(), prefix);
    }
    return out;
  };
  // The two code points of the flag form a single character, so no cut may fall between them
  // although each is a surrogate pair of its own.
  const std::vector<std::string> names = {
      "Bakery number 7 on the long main street",
      "Supercalifragilisticexpialidocious",
      "\u0645\u062E\u0628\u0632 \u0627\u0644\u0634\u0627\u0631\u0639 \u0627\u0644\u0631\u0626\u064A\u0633\u064A "
      "\u0627\u0644\u0637\u0648\u064A\u0644",
      "Caf\u00E9 na\u00EFve fa\u00E7ade r\u00E9sum\u00E9 \u00FCber",
      "Pizza \U0001F355 and \U0001F1EE\U0001F1F9 flags \U0001F600 too",
  };
  for (const std::string& name : names) {
    for (toolkit::TextDirection direction : {toolkit::TextDirection::kLtr, toolkit::TextDirection::kRtl}) {
      for (int maxLines : {1, 2}) {
        const PlaceTitleText title(PlaceTitleText::Args{
            .text = name, .secondaryText = alias, .style = kTitle, .secondaryStyle = kSecondary, .maxLines = maxLines});
        const double full = OneLineWidth(alias + " (" + name + ")");
        // Begins 20 below the width of a cut to one letter, where the alias may have to stand
        // alone, and ends 40 past an even share of the full width per line. A full width of 600
        // gives an upper end of 640 on one line and 340 on two.
        for (double width = OneLineWidth(alias + " (B\u2026)") - 20; width < full / maxLines + 40; width += 13) {
          // Stays the bare alias when neither the whole name nor a cut of it fits.
          std::string expected = alias;
          if (!exceeds(alias + " (" + name + ")", maxLines, width, direction)) {
            expected = alias + " (" + name + ")";
          } else {
            // Tries the cuts one by one and does not assume that a shorter cut is narrower, which
            // need not hold where letters change shape. The first that fits is the longest, so the
            // loop can stop there.
            for (const std::string& kept : cuts(name)) {
              const std::string cut = alias + " (" + kept + "\u2026)";
              if (!exceeds(cut, maxLines, width, direction)) {
                expected = cut;
                break;
              }
            }
          }
          EXPECT_EQ(title.fittedSpan(direction, 0, width)->toPlainText(), expected)
              << name << ", " << maxLines << " lines, width " << width
              << (direction == toolkit::TextDirection::kRtl ? ", right to left" : "");
        }
      }
    }
  }
}

}  // namespace
}  // namespace dockui::features::answers::local_place
