// The fallback options card in the tree tester at the display's size: the
// heard sentence around its title, the candidate chips and their taps, and
// the goldens.
#include "dockui/features/cards/fallback/fallback_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui/features/shared/card_look.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.ripple/tl_ink_well.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "dockui/protocol/testing/proto_text.h"

namespace dockui::features::cards::fallback {
namespace {

using ::dockui::protocol::testing::ParseText;
using ::orrindale::api::client_op::ui::ShowFallbackOptionArgs;
using ::orrindale::api::client_op::ui::SuggestedQueryCandidate;
using presenter::TLTheme;
using toolkit::Make;
using toolkit::testing::ByText;
using toolkit::testing::ByType;

// Tests refer to these candidates by position: index 1 is the long text measured for wrapping, and
// index 3 is the one tapped. That last one carries a cancelableInteraction where the others carry
// an interactiveElement, so both kinds go through the card.
constexpr char kFourCandidates[] = R"pb(
  title: "play something by the moody blues"
  queryCandidates { displayText: "Play music" interactiveElement { clientInput { clientInputName: "play music" } } }
  queryCandidates { displayText: "What's the weather like this weekend in the mountains near the lake, and will it snow on Sunday evening?"
                    interactiveElement { clientInput { clientInputName: "weather" } } }
  queryCandidates { displayText: "Set a timer for 10 minutes" interactiveElement { clientInput { clientInputName: "timer" } } }
  queryCandidates { displayText: "Never mind" cancelableInteraction {} }
)pb";

class FallbackViewTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override { setWindow({1280, 800}); }
  // Builds the card inside an inherited theme and pumps once, so finders and rectangles can be
  // used as soon as this returns. The tap callback stores a copy of the candidate and answers with
  // a finished future, so no tap waits on outside work.
  void showCard(const ShowFallbackOptionArgs& args, const TLTheme& theme = TLTheme(presenter::lightThemeMode())) {
    FallbackWidget::OnTap onTap = [this](const SuggestedQueryCandidate& candidate) {
      taps_.push_back(candidate);
      return toolkit::MakeFuture();
    };
    // Background and inherited theme come from the same argument; otherwise a dark golden could
    // show dark text styles on a light card.
    toolkit::BoxDecoration background = features::shared::CardLook::backgroundDecoration(theme);
    show(Make<presenter::InheritedTheme>(
        theme, toolkit::Container::Make({.decoration = background, .child = Make<FallbackWidget>(args, onTap)})));
    binding_.pump();
  }
  static ShowFallbackOptionArgs Heard(const std::string& title) {
    ShowFallbackOptionArgs args;
    args.set_title(title);
    return args;
  }

  // Candidates in the order they were tapped. Each test gets a new fixture, so the list starts
  // empty, but a second showCard in one test does not clear it.
  std::vector<SuggestedQueryCandidate> taps_;
};

TEST(FallbackLocalizationsTest, TheSentenceIsCutOnceWhereTheTitleGoesWhateverTheTitle) {
  const FallbackLocalizations texts("");
  // These titles also occur in the sentence itself. Looking for the title in the finished text
  // would cut at the wrong place: "I" would match the very first character, and the empty title
  // would match at position 0.
  for (const char* title : {"pasta", "I", "heard", "", "\"", "I heard \"x\""}) {
    const HeardSentence sentence = texts.heardSentence(title);
    EXPECT_TRUE(sentence.hasTitle) << title;
    EXPECT_EQ(sentence.before, "I heard \"") << title;
    EXPECT_EQ(sentence.after, "\"") << title;
  }
  // Titles that hold the character the split marks its place with, in runs
  // and apart, and parts of its encoding.
  const std::string m = "\xEE\x80\x80";  // U+E000
  // Each copy is three bytes long, so copies(2) is six bytes.
  auto copies = [&m](size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += m;
    return out;
  };
  // Besides whole markers, the list has a marker cut short after two bytes and a lone continuation
  // byte, so the split must also cope with invalid UTF-8. The last title is 199999 markers around
  // an "x", 599998 bytes, which is why failures print the size and not the title.
  for (const std::string& title :
       {m, copies(2), "a" + m + "b" + copies(3) + "c" + m, copies(3) + "\xEE\x80" + copies(2), std::string("\xEE\x80"),
        "\x80" + copies(2) + "\xEE", "I heard \"" + m + "\"", copies(100000) + "x" + copies(99999)}) {
    const HeardSentence sentence = texts.heardSentence(title);
    EXPECT_TRUE(sentence.hasTitle) << title.size();
    EXPECT_EQ(sentence.before, "I heard \"") << title.size();
    EXPECT_EQ(sentence.after, "\"") << title.size();
  }
  EXPECT_EQ(texts.titleText("pasta"), "I heard \"pasta\"");
  EXPECT_EQ(texts.subTitleText(), "Other things you can try");
}

TEST_F(FallbackViewTest, TheHeardRowShowsTheTitleBetweenTheQuotationMarksOrTheSubtitleInstead) {
  struct Case {
    const char* name;
    ShowFallbackOptionArgs args;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
  };
  // The title stays set beside the subtitle, so the case proves that the subtitle wins and not
  // merely that it shows when there is no title.
  ShowFallbackOptionArgs subtitled = Heard("pasta");
  subtitled.set_viewsubtitle("Sorry, I can't help with that yet");
  const Case cases[] = {
      {"title", Heard("pasta"), {"I heard \"", "pasta", "\""}, {}},
      {"title that is a word of the sentence", Heard("heard"), {"I heard \"", "heard", "\""}, {}},
      {"empty title", Heard(""), {"I heard \"", "\""}, {}},
      {"subtitle", subtitled, {"Sorry, I can't help with that yet"}, {"pasta", "I heard \""}},
  };
  for (const Case& c : cases) {
    showCard(c.args);
    // Expecting exactly one match relies on ByText comparing whole texts: with the title "heard",
    // the piece before it contains that word too, and the opening piece also contains a quotation
    // mark.
    for (const std::string& text : c.shown) EXPECT_EQ(find(ByText(text)).size(), 1u) << c.name << ": " << text;
    for (const std::string& text : c.hidden) EXPECT_TRUE(find(ByText(text)).empty()) << c.name << ": " << text;
    EXPECT_EQ(find(ByText("Other things you can try")).size(), 1u) << c.name;
    EXPECT_TRUE(find(ByType<presenter::TLInkWell>()).empty()) << c.name << ": no candidates, no chips";
  }
}

TEST_F(FallbackViewTest, ALongTitleIsShortenedAndTheClosingQuotationMarkStaysInSight) {
  // Two hundred wide letters cannot fit in the row, so the title has to give way for the closing
  // mark to stay visible.
  const std::string title(200, 'w');
  showCard(Heard(title));
  const toolkit::Rect opening = globalRect(ByText("I heard \""));
  const toolkit::Rect heard = globalRect(ByText(title));
  const toolkit::Rect closing = globalRect(ByText("\""));
  // The closing mark must end inside the side padding, at 1280 - 44 = 1236. The half pixel here
  // and below absorbs layout rounding.
  EXPECT_LE(closing.right, 1280 - 44 + 0.5);
  EXPECT_GE(heard.left, opening.right - 0.5);
  EXPECT_LE(heard.right, closing.left + 0.5);
  // The closing mark is a single line high, so an equal height means the title was shortened and
  // did not wrap.
  EXPECT_EQ(heard.height(), closing.height()) << "one line";
}

TEST_F(FallbackViewTest, AChipPerCandidateInOrderAndATapHandsOverItsCandidate) {
  const ShowFallbackOptionArgs args = ParseText<ShowFallbackOptionArgs>(kFourCandidates);
  toolkit::ScopedLogCapture log;
  showCard(args);
  EXPECT_EQ(find(ByType<presenter::TLInkWell>()).size(), 4u);
  // Each top must be strictly greater than the one before, which proves the vertical order. The
  // long candidate is left out here and measured on its own below.
  double above = 0;
  for (const char* text : {"Play music", "Set a timer for 10 minutes", "Never mind"}) {
    const double top = globalRect(ByText(text)).top;
    EXPECT_GT(top, above) << text;
    above = top;
  }
  // The long candidate wraps onto two lines within 880 px of text.
  const toolkit::Rect wrapped = globalRect(ByText(args.querycandidates(1).displaytext()));
  EXPECT_LE(wrapped.width(), 880 + 0.5);
  EXPECT_NEAR(wrapped.height(), 80, 1);

  tapAt(ByText("Never mind"));
  binding_.pump(toolkit::Milliseconds(600));
  // An ASSERT, because the next line reads taps_[0], which does not exist if the tap was lost.
  ASSERT_EQ(taps_.size(), 1u);
  EXPECT_TRUE(ferrane::MessageEquals(taps_[0], args.querycandidates(3)));
  bool loggedTap = false;
  for (const auto& record : log.records()) {
    // The rfind with position 0 is a prefix test. The name between the parentheses is left open,
    // so rewording a chip's log name does not break the test as long as the frame around it stays.
    loggedTap = loggedTap || (record.loggerName == presenter::kInkWellLogger &&
                              record.message.rfind("Fallback(", 0) == 0 &&
                              record.message.find(") tapped") != std::string::npos);
  }
  EXPECT_TRUE(loggedTap);
}

TEST_F(FallbackViewTest, TheCardMatchesItsGoldens) {
  const ShowFallbackOptionArgs args = ParseText<ShowFallbackOptionArgs>(kFourCandidates);
  // The theme's name completes the golden's name, giving fallback_options_light and
  // fallback_options_dark, so renaming a pair here means renaming its image.
  for (const auto& [name, theme] : {std::pair{"light", TLTheme(presenter::lightThemeMode())},
                                    std::pair{"dark", TLTheme(presenter::darkThemeMode())}}) {
    showCard(args, theme);
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), std::string("fallback_options_") + name, 2))
        << name;
  }
}

}  // namespace
}  // namespace dockui::features::cards::fallback
