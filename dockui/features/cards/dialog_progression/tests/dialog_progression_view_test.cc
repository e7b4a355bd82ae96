// The dialog progression card in the tree tester at the display's size: row
// changes, sizes by entry count, the completion, the icons and the goldens.
#include "dockui/features/cards/dialog_progression/dialog_progression_view.h"
#include "platform/toolkit/semantics/semantics.h"

#include <gtest/gtest.h>

#include <chrono>
#include <tuple>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "dockui/features/testing/pictures.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "dockui/app_assets/testing/app_assets.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/pictures/picture_view.h"
#include "platform/toolkit/testing/await_real.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/text.h"
#include "dockui/protocol/testing/proto_text.h"

namespace dockui::features::cards::dialog_progression {
namespace {

using ::dockui::protocol::testing::ParseText;
using ::orrindale::api::client_op::ShowDialogProgressionArgs;
using presenter::TLTheme;
using toolkit::Make;
using toolkit::testing::ByText;
using toolkit::testing::ByType;
using features::testing::SolidPng;

// An alarm dialog of three fields; `label` fills the last one when given.
ShowDialogProgressionArgs Alarm(const std::string& state, const std::string& label = "") {
  std::string text = "state: " + state + R"pb(
    dialogTitle: "New alarm"
    dialogEntry { icon: "AlarmTime" textContent: "7:00 AM" }
    dialogEntry { icon: "AlarmRecurrence" placeholder: "Repeat?" }
    dialogEntry { icon: "AlarmLabel" placeholder: "Label?" )pb";
  // The last entry is still open, so the label joins it beside its placeholder. An entry with both
  // shows the text, which is why "Label?" gives way to "Wake up" in the tests.
  if (!label.empty()) text += " textContent: \"" + label + "\"";
  text += " }";
  return ParseText<ShowDialogProgressionArgs>(text);
}

class DialogProgressionViewTest : public toolkit::testing::WidgetTest {
 protected:
  // A fixed window keeps the layout the same from run to run; the tests compare title positions
  // such as 116 and 140 with exact numbers.
  void SetUp() override {
    setWindow({1280, 800});
  }

  // A second call in one test updates the card already in the tree, because the widget types stay
  // the same. That is what lets the tests see a change from one turn to the next.
  void showCard(const ShowDialogProgressionArgs& args, const TLTheme& theme = TLTheme(presenter::lightThemeMode())) {
    show(Make<presenter::InheritedTheme>(theme, Make<DialogProgressionCard>(args)));
    binding_.pump();
  }
  // Reads the colour from the RichText that the Text builds, after theme and style have been
  // applied. Without one it gives Color(0), which equals none of the colours the tests expect.
  toolkit::Color colorOf(const std::string& text) {
    std::optional<toolkit::Color> color;
    findOne(ByText(text)).visitChildren([&](toolkit::Element& child) {
      if (const auto* rich = dynamic_cast<const toolkit::RichText*>(&child.component())) {
        color = rich->args().text->style().color;
      }
    });
    return color.value_or(toolkit::Color(0));
  }
  // The laid-out text of a Text.
  const toolkit::RichText* richOf(const std::string& text) {
    // Points into the component now in the tree, so callers read it before they show another card.
    const toolkit::RichText* found = nullptr;
    findOne(ByText(text)).visitChildren([&](toolkit::Element& child) {
      if (const auto* rich = dynamic_cast<const toolkit::RichText*>(&child.component())) found = rich;
    });
    return found;
  }
  // Lists the asset of each picture in the tree. The finder matches by type, which is what makes
  // the static cast valid.
  std::vector<std::string> pictures() {
    std::vector<std::string> assets;
    for (toolkit::Element* element : find(ByType<toolkit::PictureView>())) {
      assets.push_back(static_cast<const toolkit::PictureView&>(element->component()).source().value());
    }
    return assets;
  }

  // The app's whole asset set, as the shipped module reads it.
  dockui::testing::ScopedAppAssets assets_;
};

TEST_F(DialogProgressionViewTest, ATurnWithOneNewValueAnimatesOnlyThatRow) {
  showCard(Alarm("PROMPT"));
  // An equal turn comes first, so the positions below are read from a card that has already been
  // updated once without any change.
  showCard(Alarm("PROMPT"));
  const double kept = globalRect(ByText("7:00 AM")).top;
  const double label = globalRect(ByText("Label?")).top;
  showCard(Alarm("PROMPT", "Wake up"));
  // 100 ms into the change: the old text is still on its way out, since the switch comes at 250
  // ms.
  binding_.pump(toolkit::Milliseconds(100));
  EXPECT_EQ(globalRect(ByText("7:00 AM")).top, kept) << "an unchanged row stays still";
  EXPECT_EQ(find(ByText("Repeat?")).size(), 1u);
  EXPECT_LT(globalRect(ByText("Label?")).top, label) << "the old text moves out upwards";
  EXPECT_TRUE(find(ByText("Wake up")).empty()) << "the text switches only at 250 ms";
  // Now 300 ms in, 50 ms after the switch: the new text is there but still below its place.
  binding_.pump(toolkit::Milliseconds(200));
  ASSERT_EQ(find(ByText("Wake up")).size(), 1u);
  EXPECT_GT(globalRect(ByText("Wake up")).top, label) << "the new text comes in from below";
  // At 550 ms the new text must stand exactly where the old one stood, in the darker colour of a
  // filled value.
  binding_.pump(toolkit::Milliseconds(250));
  EXPECT_EQ(globalRect(ByText("Wake up")).top, label);
  EXPECT_EQ(colorOf("Wake up"), toolkit::Color(0xFF3C4043));
}

// A new turn that leaves a row's entry as it is does not cut the row's
// running text change short.
TEST_F(DialogProgressionViewTest, ATurnThatKeepsARowsEntryLetsItsAnimationRunOn) {
  showCard(Alarm("PROMPT"));
  const double label = globalRect(ByText("Label?")).top;
  showCard(Alarm("PROMPT", "Wake up"));
  binding_.pump(toolkit::Milliseconds(100));
  ASSERT_LT(globalRect(ByText("Label?")).top, label) << "the old text moves out upwards";
  // Sent 100 ms into the change with the same entries, so the row has nothing new to animate.
  showCard(Alarm("PROMPT", "Wake up"));
  ASSERT_EQ(find(ByText("Label?")).size(), 1u) << "the old text is still leaving";
  // Still off its resting place: ending the animation early would have put a text back at the
  // row's normal top.
  EXPECT_NE(globalRect(ByText("Label?")).top, label);
  EXPECT_TRUE(find(ByText("Wake up")).empty());
  // About 300 ms after the change began, the new text is in. Had the equal turn restarted the
  // animation, only about 200 ms would have passed and the old text would still show.
  binding_.pump(toolkit::Milliseconds(200));
  ASSERT_EQ(find(ByText("Wake up")).size(), 1u);
  EXPECT_GT(globalRect(ByText("Wake up")).top, label) << "the new text comes in from below";
  binding_.pump(toolkit::Milliseconds(250));
  EXPECT_EQ(globalRect(ByText("Wake up")).top, label);
}

TEST_F(DialogProgressionViewTest, EachRowIsItsOwnAccessibilityNodeEvenUnderAMergingNode) {
  // A container above the card (as a portal's) would otherwise take every text into one label.
  show(Make<presenter::InheritedTheme>(
      TLTheme(presenter::lightThemeMode()),
      toolkit::Semantics::Make({.container = true}, Make<DialogProgressionCard>(Alarm("PROMPT")))));
  binding_.pump();
  // The label count is one for each row's own text, so the rows must stay separate nodes below the
  // container.
  const toolkit::SemanticsNode tree = toolkit::BuildSemanticsTree(binding_.renderView());
  EXPECT_EQ(tree.findByLabel("7:00 AM").size(), 1u) << tree.toString();
  EXPECT_EQ(tree.findByLabel("Label?").size(), 1u) << tree.toString();
}

TEST_F(DialogProgressionViewTest, AnEmptyButPresentTextShowsInThePrimaryColourInsteadOfThePlaceholder) {
  showCard(ParseText<ShowDialogProgressionArgs>(R"pb(
    state: PROMPT
    dialogTitle: "New timer"
    dialogEntry { icon: "TimerDuration" textContent: "" placeholder: "How long?" }
    dialogEntry { icon: "TimerTitle" placeholder: "Name?" })pb"));
  // Presence decides, not length: a text content that is set to the empty string still replaces
  // the placeholder.
  EXPECT_TRUE(find(ByText("How long?")).empty());
  // The empty text can be looked up because the other row shows its placeholder, so just one Text
  // in the card is empty.
  EXPECT_EQ(colorOf(""), toolkit::Color(0xFF3C4043));
  EXPECT_EQ(colorOf("Name?"), toolkit::Color(0xFF80868B));
}

TEST_F(DialogProgressionViewTest, TheSizesFollowTheNumberOfEntries) {
  struct Case {
    int entries;
    double fontSize;
    int maxLines;
  };
  // The sizes change between two and three entries: one or two give 56 with four lines, three or
  // more of the tested counts give 40 with two lines.
  for (const Case& c : {Case{1, 56, 4}, Case{2, 56, 4}, Case{3, 40, 2}, Case{5, 40, 2}}) {
    ShowDialogProgressionArgs args;
    args.set_state(ShowDialogProgressionArgs::PROMPT);
    // The entries have neither icon nor text, so the placeholder alone is enough to give a row its
    // Text.
    for (int i = 0; i < c.entries; ++i) args.add_dialogentry()->set_placeholder("field " + std::to_string(i));
    // The same card goes from 1 to 2, 3 and 5 entries, so the sizes must also follow when rows are
    // added to a card already shown.
    showCard(args);
    const toolkit::RichText* first = richOf("field 0");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->args().text->style().fontSize, c.fontSize) << c.entries;
    EXPECT_EQ(first->args().maxLines, c.maxLines) << c.entries;
  }
}

TEST_F(DialogProgressionViewTest, CompletionGrowsTheBannerOverItsLastPhaseAndWhitensTheTitle) {
  toolkit::testing::LoopbackServer server;
  server.route("GET", "/banner.png",
               toolkit::testing::Answer{.chunks = {SolidPng(64, 64, toolkit::Color(0xFF1A73E8), "banner.png")}});
  ShowDialogProgressionArgs withBanner = Alarm("COMPLETE", "Wake up");
  withBanner.set_bannerurl(server.url("/banner.png"));
  // The second case follows the first on the same card, both in COMPLETE and with equal entries.
  // The title must be grey again at 1950 ms, so the change of banner has to start the completion
  // anew.
  for (const auto& [name, args, picture] :
       {std::tuple{"with a banner", withBanner, true}, std::tuple{"without one", Alarm("COMPLETE", "Wake up"), false}}) {
    showCard(args);
    binding_.pump(toolkit::Milliseconds(1950));
    EXPECT_EQ(colorOf("New alarm"), toolkit::Color(0xFF80868B)) << name;
    // 1950 and 650 make 2600 ms, by which the last phase is over and the title is white.
    binding_.pump(toolkit::Milliseconds(650));
    EXPECT_EQ(colorOf("New alarm"), toolkit::Color(0xFFFFFFFF)) << name;
    // The title ends 24 lower than the 116 it has in a prompt, with or without a banner picture.
    EXPECT_EQ(globalRect(ByText("New alarm")).top, 140) << name;
    // Counts the image widget and not a loaded picture, so nothing here has to wait for the
    // server.
    EXPECT_EQ(find(ByType<presenter::TLImage>()).size(), picture ? 1u : 0u) << name;
  }
  // Another state collapses the banner at once.
  showCard(Alarm("PROMPT", "Wake up"));
  // Only the frame inside showCard has run, with no time given to an animation, and the title is
  // already back at its place.
  EXPECT_EQ(globalRect(ByText("New alarm")).top, 116);
  EXPECT_TRUE(find(ByType<presenter::TLImage>()).empty());
}

TEST_F(DialogProgressionViewTest, IconNamesSelectTheirVectorIconsAndAFailedCharacterImageShowsTheStartIcon) {
  struct Case {
    const char* name;
    const char* asset;
  };
  // Names from different dialogs map to shared icons, such as a timer's duration to the time icon.
  // An unknown name and an empty one both give the start icon.
  for (const Case& c : {Case{"CalendarTitle", "assets/ic_calendar.svg"}, Case{"ReminderLocation", "assets/ic_location.svg"},
                        Case{"TimerDuration", "assets/ic_time.svg"}, Case{"BrisoldeRecurrence", "assets/ic_repeat.svg"},
                        Case{"ReminderRecipient", "assets/ic_person.svg"}, Case{"BrisoldeDevice", "assets/ic_device.svg"},
                        Case{"Unheard", "assets/ic_start.svg"}, Case{"", "assets/ic_start.svg"}}) {
    EXPECT_EQ(dialogIconAsset(c.name), c.asset) << c.name;
  }
  toolkit::testing::LoopbackServer server;
  server.route("GET", "/character-alarms/missing.png", toolkit::testing::Answer{.status = 404});
  ShowDialogProgressionArgs args;
  // An icon given as an address is loaded as a picture instead of being looked up by name.
  args.add_dialogentry()->set_icon(server.url("/character-alarms/missing.png"));
  showCard(args);
  // The 404 arrives in real time, so frames are pumped until the row has put a picture in the
  // tree.
  ASSERT_TRUE(toolkit::testing::AwaitRealCondition([&] {
    binding_.pump();
    return !pictures().empty();
  }));
  // The whole list is compared: the start icon must be there once, with nothing beside it.
  EXPECT_EQ(pictures(), std::vector<std::string>{kStartIcon});
}

TEST_F(DialogProgressionViewTest, TheCardMatchesItsGoldens) {
  toolkit::testing::LoopbackServer server;
  server.route("GET", "/banner.png",
               toolkit::testing::Answer{.chunks = {SolidPng(64, 64, toolkit::Color(0xFF1A73E8), "banner.png")}});
  ShowDialogProgressionArgs complete = Alarm("COMPLETE", "Wake up");
  complete.set_bannerurl(server.url("/banner.png"));
  for (const auto& [name, theme] : {std::pair{"light", TLTheme(presenter::lightThemeMode())},
                                    std::pair{"dark", TLTheme(presenter::darkThemeMode())}}) {
    showCard(Alarm("PROMPT"), theme);
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), std::string("dialog_progression_") + name, 2))
        << name;
    // Completes the card that has just shown the prompt, so the golden is reached through the
    // change of state and not from a fresh card.
    showCard(complete, theme);
    binding_.pump(toolkit::Milliseconds(2550));
    // The banner's picture arrives in real time; frames go on meanwhile.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(toolkit::testing::AwaitRealCondition([&] {
      binding_.pump();
      return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(500);
    }));
    // One more frame after the wait, so that a picture that came in at the last poll is drawn
    // before the capture.
    binding_.pump();
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(),
                                                std::string("dialog_progression_complete_") + name, 2))
        << name;
  }
}

}  // namespace
}  // namespace dockui::features::cards::dialog_progression
