/*
 * Mounts the settings components in a widget tester and checks their colours, positions, tap
 * handling and logging. The fixture points the global asset folder at the test assets, restores it
 * afterwards, and counts logged taps through a fake event handler. Most tests mount a component
 * below a logging service and a theme, pump frames to move time on, and read back component
 * arguments and screen rectangles. Work started by a tap needs the isolate's queue drained before
 * its results are checked. The last test compares rendered images with stored goldens.
 */
#include "dockui/presenter/widgets.settings/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.ripple/tl_ink_well.h"
#include "dockui/visualelements/testing/fake_event_handler.h"
#include "dockui/visualelements/visual_element.h"
#include "logs.pb.h"
#include "platform/toolkit/images/image_view.h"
#include "platform/toolkit/localization/asset_bundle.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/pictures/picture_view.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::presenter {
namespace {

namespace ve = dockui::visualelements;
namespace ct = orrindale::api::core_types;
using toolkit::Color;
using toolkit::Make;
using toolkit::testing::ByText;
using toolkit::testing::ByType;

// GoogleTest creates a new fixture for each test, so the tap count starts at 0 every time.
class SettingsTest : public toolkit::testing::WidgetTest {
 protected:
  // The asset folder is global, so the old value is saved before it is replaced. The environment
  // of the run has to name the folder in DOCKUI_SETTINGS_ASSETS.
  void SetUp() override {
    previous_ = toolkit::RootAssetBundle::AssetFolder();
    toolkit::RootAssetBundle::SetAssetFolder(std::getenv("DOCKUI_SETTINGS_ASSETS"));
    std::vector<std::unique_ptr<ve::EventHandler>> handlers;
    // Only interactions with the TAP action are counted, so other logged interactions do not
    // disturb the expected number.
    handlers.push_back(std::make_unique<ve::testing::FakeEventHandler>(
        [this](const ve::NodeRef&, const ve::Interaction& i) {
          if (i.userAction() == logs::TAP) ++loggedTaps_;
        }));
    service_ = std::make_shared<ve::VELoggingService>(std::move(handlers));
  }
  void TearDown() override { toolkit::RootAssetBundle::SetAssetFolder(previous_); }

  // The pill logs through the service and the components look up the theme, so both sit above the
  // child. Align puts the child at the top left and lets the box keep its own width, so global
  // positions can be compared with plain sums of sizes and gaps.
  void showThemed(toolkit::ComponentRef child, const TLTheme& theme = TLTheme(lightThemeMode()), double width = 400) {
    show(Make<ve::VELoggingServiceProvider>(
        service_, Make<InheritedTheme>(theme, Make<toolkit::Align>(toolkit::Alignment::TopLeft(),
                                                                    Make<toolkit::SizedBox>(width, std::nullopt,
                                                                                            std::move(child))))));
  }
  // The laid-out text showing `value`.
  const toolkit::RichText::Args& text(const std::string& value) {
    // Compares the whole plain text, not a part of it. If a text is shown twice, the first one
    // found wins.
    for (toolkit::Element* e : find(ByType<toolkit::RichText>())) {
      const auto& rich = static_cast<const toolkit::RichText&>(e->component());
      if (rich.args().text->toPlainText() == value) return rich.args();
    }
    // ADD_FAILURE() records the failure but carries on. The method must return a reference and has
    // none to give, so the throw ends the test here.
    ADD_FAILURE() << "no text " << value;
    throw std::runtime_error("no text");
  }
  // Filters by the tile's code point, so another icon in the tree would not be counted.
  std::vector<toolkit::Element*> chevrons() const {
    std::vector<toolkit::Element*> out;
    for (toolkit::Element* e : find(ByType<toolkit::Icon>())) {
      if (static_cast<const toolkit::Icon&>(e->component()).args().icon.codePoint == ClickableSettingsTileV2::kChevron) {
        out.push_back(e);
      }
    }
    return out;
  }

  std::string previous_;
  int loggedTaps_ = 0;
  std::shared_ptr<ve::VELoggingService> service_;
};

// The expected colour keeps the light theme's RGB and differs only in alpha, so the check also
// catches a fade that alters the hue.
TEST_F(SettingsTest, ADisabledTileIsFadedWithoutChevronAndIgnoresTaps) {
  showThemed(Make<ClickableSettingsTileV2>("Report", nullptr));
  binding_.pump(toolkit::Milliseconds(600));
  EXPECT_EQ(text("Report").text->style().color, Color(0x663C4043));
  EXPECT_TRUE(chevrons().empty());
  tapAt(ByText("Report"));  // nothing to run, nothing fails
  binding_.pump();
}

TEST_F(SettingsTest, AnEnabledTileShowsItsChevronAfterTheTitleAndRunsOneTapAtATime) {
  int taps = 0;
  std::shared_ptr<toolkit::Completer<void>> running;
  // Each run creates a new Completer, so the action stays pending until the test completes it.
  // That makes the time between two taps controllable.
  showThemed(Make<ClickableSettingsTileV2>("Report", [&]() -> toolkit::Future<void> {
               ++taps;
               running = std::make_shared<toolkit::Completer<void>>();
               return running->future();
             }),
             TLTheme(darkThemeMode()));
  binding_.pump(toolkit::Milliseconds(600));
  EXPECT_EQ(text("Report").text->style().color, Color(0xFFE8EAED));
  // The size has to be asserted before the first chevron is read, since indexing an empty vector
  // is undefined.
  ASSERT_EQ(chevrons().size(), 1u);
  const auto& chevron = static_cast<const toolkit::Icon&>(chevrons()[0]->component());
  EXPECT_EQ(chevron.args().icon.fontFamily, "ZuridiviZozerEridaruz");
  EXPECT_EQ(chevron.args().size, 40);
  EXPECT_EQ(chevron.args().color, Color(0xFFE8EAED));
  // The title's area takes the free width; the chevron stands 24 pixels after it.
  toolkit::Rect titleArea = globalRect(findOne(ByType<toolkit::Expanded>()));
  EXPECT_DOUBLE_EQ(globalRect(*chevrons()[0]).left - titleArea.right, 24);

  // The count shows which taps got through: the first makes it 1, the second leaves it at 1, and
  // the one after completion makes it 2.
  tapAt(ByText("Report"));
  binding_.pump();
  tapAt(ByText("Report"));  // refused: the first action still runs
  binding_.pump();
  EXPECT_EQ(taps, 1);
  running->complete();
  // Draining the queue lets the continuations of the completed future run, so the tile has seen
  // its action end before it is tapped again.
  isolate_.runUntilIdle();
  binding_.pump(toolkit::Milliseconds(500));
  tapAt(ByText("Report"));
  binding_.pump();
  EXPECT_EQ(taps, 2);
  // Ends the second action too, so no tap is left pending when the test finishes.
  running->complete();
  isolate_.runUntilIdle();
}

TEST_F(SettingsTest, IconAssetsPickTheirRendererByFileEnding) {
  struct Case {
    const char* path;
    toolkit::PictureSource::Format format;
  };
  // The third path has ".vec" in the middle, so a search for it anywhere in the name would pick
  // the wrong renderer and fail here.
  for (Case c : {Case{"assets/a.vec", toolkit::PictureSource::Format::kVec},
                 Case{"assets/tavnir_endorsement.svg", toolkit::PictureSource::Format::kSvg},
                 Case{"assets/a.vec.svg", toolkit::PictureSource::Format::kSvg}}) {
    // No theme is mounted: buildIconAsset() takes its colour as an argument and needs no context.
    show(Make<toolkit::Center>(buildIconAsset(c.path, Color(0xFF112233))));
    const auto& view = static_cast<const toolkit::PictureView&>(findOne(ByType<toolkit::PictureView>()).component());
    EXPECT_EQ(view.source().format(), c.format) << c.path;
    EXPECT_EQ(view.args().width, 40);
    EXPECT_EQ(view.args().height, 40);
    EXPECT_EQ(view.args().color, Color(0xFF112233));
    EXPECT_TRUE(view.args().excludeFromSemantics);
    // An empty box replaces the picture, so the next case mounts a new view instead of updating
    // this one.
    show(toolkit::SizedBox::Shrink());
  }
}

TEST_F(SettingsTest, TheHeaderIsAnIconAndATitleOverAHairline) {
  // The left edge of 56 holds only because showThemed() puts the header at the origin and the
  // header adds no side padding.
  showThemed(Make<SettingsHeader>("Report a problem", "assets/tavnir_endorsement.svg"));
  EXPECT_EQ(globalRect(findOne(ByText("Report a problem"))).left, 56);  // 40 icon + 16
  EXPECT_EQ(text("Report a problem").text->style().fontSize, 32);
  EXPECT_EQ(text("Report a problem").text->style().color, Color(0xFF3C4043));
  EXPECT_EQ(text("Report a problem").text->style().height, 1.5024);
  EXPECT_TRUE(text("Report a problem").text->style().fontFamilyFallback.empty());
}

// Sets a client input name but no interaction logging id, so an id that a callback sees must have
// been written during the tap.
ct::Endorsement MakeEndorsement(std::string text) {
  ct::Endorsement endorsement;
  endorsement.set_endorsementtext(std::move(text));
  endorsement.mutable_endorsementinteraction()->mutable_clientinput()->set_clientinputname("open");
  return endorsement;
}

TEST_F(SettingsTest, APillTapLogsWithAFreshIdAndHandsTheElementOn) {
  std::vector<std::string> received;
  showThemed(Make<EndorsementPill>(MakeEndorsement("Teacher approved"), Color(0xFF5F6368), Color(0xFFE8EAED),
                                   [&](const ferrane::Ref<ct::InteractiveElement>& element) {
                                     // Joins name and id into one string: the name proves that the
                                     // right element arrived, and what follows the space is the
                                     // id.
                                     received.push_back(element->clientinput().clientinputname() + " " +
                                                        element->interactionloggingid());
                                     return toolkit::MakeFuture();
                                   }),
             TLTheme(darkThemeMode()));
  // The raw text is on screen but must not appear in the label that the ink well logs.
  const auto& well = static_cast<const TLInkWell&>(findOne(ByType<TLInkWell>()).component());
  EXPECT_EQ(well.logLabel(), "Endorsement([REDACTED])");
  EXPECT_EQ(well.args().splashColor, Color(0x4D000000));
  EXPECT_EQ(text("Teacher approved").text->style().color, Color(0xFFE8EAED));
  EXPECT_EQ(globalRect(findOne(ByType<RilkVisualElement>())).height(), 40);  // the border inside it

  tapAt(ByText("Teacher approved"));
  // The callback and the logging may finish in queued work, so the queue is drained before
  // anything is counted.
  isolate_.runUntilIdle();
  binding_.pump();
  ASSERT_EQ(received.size(), 1u);
  // The id is new for each tap, so only its presence is checked: "open " has 5 characters, and a
  // longer string means that an id follows.
  EXPECT_GT(received[0].size(), std::string("open ").size()) << "an interaction id was written";
  EXPECT_EQ(loggedTaps_, 1);
}

TEST_F(SettingsTest, TheRippleIsThirtyPercentBlackInBothThemes) {
  for (const TLTheme& theme : {TLTheme(lightThemeMode()), TLTheme(darkThemeMode())}) {
    // Both rounds pass the same colours, so only the theme differs. The callback may be null
    // because nothing is tapped.
    showThemed(Make<EndorsementPill>(MakeEndorsement("Great"), Color(0xFFDADCE0), Color(0xFF3C4043), nullptr), theme);
    EXPECT_EQ(static_cast<const TLInkWell&>(findOne(ByType<TLInkWell>()).component()).args().splashColor,
              Color(0x4D000000));
  }
}

// The row is 240 pixels wide and Flexible holds the pill to that, far less than this text needs on
// one line.
TEST_F(SettingsTest, ALongEndorsementIsEllipsizedWithinItsParent) {
  showThemed(Make<toolkit::Row>(toolkit::Row::Args{.children = {Make<toolkit::Flexible>(Make<EndorsementPill>(
                 MakeEndorsement("Recommended by teachers and parents everywhere in the whole wide world"),
                 Color(0xFFDADCE0), Color(0xFF3C4043), nullptr))}}),
             TLTheme(lightThemeMode()), 240);
  toolkit::Rect pill = globalRect(findOne(ByType<TLInkWell>()));
  EXPECT_LE(pill.right, 240.0);
  toolkit::Rect textRect = globalRect(findOne(ByText("Recommended by teachers and parents everywhere in the whole wide world")));
  // The pill's content ends with a 16-pixel gap, so the text must stop at least that far before
  // the right edge. The 0.01 allows for rounding in the layout.
  EXPECT_LE(textRect.right, pill.right - 16 + 0.01);
  EXPECT_EQ(text("Recommended by teachers and parents everywhere in the whole wide world").overflow,
            toolkit::TextOverflow::kEllipsis);
}

// The dark theme makes the colour check prove that the style builder got the mounted theme, since
// the light grey differs.
TEST_F(SettingsTest, TheFamilyBadgeIsItsIconAndOneLineOfText) {
  showThemed(ForFamiliesBadge::layout24(), TLTheme(darkThemeMode()), 300);
  EXPECT_EQ(text("For families").text->style().color, Color(0xFF9AA0A6));
  EXPECT_EQ(text("For families").text->style().fontSize, 24);
  EXPECT_EQ(text("For families").maxLines, 1);
  EXPECT_EQ(globalRect(findOne(ByText("For families"))).left, 32);  // 24 icon + 8
  EXPECT_EQ(globalRect(findOne(ByType<toolkit::ImageView>())).width(), 24);
}

// The tree is built by hand here because the page colour has to lie between the theme and the
// aligned content, where showThemed() has no place for it.
TEST_F(SettingsTest, TilesAndThePillInBothThemes) {
  struct Case {
    TLTheme theme;
    Color page, border, content;
    const char* golden;
  };
  // The pill takes no colours from the theme, so each case supplies its border and content. They
  // equal the settings divider and text colours of that theme.
  for (const Case& c : {Case{TLTheme(lightThemeMode()), Color(0xFFFFFFFF), Color(0xFFDADCE0), Color(0xFF3C4043),
                             "settings_light"},
                        Case{TLTheme(darkThemeMode()), Color(0xFF202124), Color(0xFF5F6368), Color(0xFFE8EAED),
                             "settings_dark"}}) {
    show(Make<ve::VELoggingServiceProvider>(
        service_,
        Make<InheritedTheme>(
            c.theme, toolkit::Container::Make(
                         {.color = c.page,
                          .child = Make<toolkit::Align>(
                              toolkit::Alignment::TopLeft(),
                              Make<toolkit::SizedBox>(
                                  400.0, std::nullopt,
                                  toolkit::Column::Make(
                                      {.mainAxisSize = toolkit::MainAxisSize::kMin,
                                       .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                                       .children = {Make<ClickableSettingsTileV2>(
                                                        "Report", [] { return toolkit::MakeFuture(); }),
                                                    Make<ClickableSettingsTileV2>("Unavailable", nullptr),
                                                    Make<toolkit::SizedBox>(std::nullopt, 12.0),
                                                    Make<EndorsementPill>(MakeEndorsement("Teacher approved"),
                                                                          c.border, c.content, nullptr)}})))}))));
    // Ten rounds add up to one second of pumped time. Draining and pumping alternate because
    // finished work shows only in a later frame, and a frame may queue more work.
    for (int i = 0; i < 10; ++i) {
      isolate_.runUntilIdle();
      binding_.pump(toolkit::Milliseconds(100));
    }
    // EXPECT rather than ASSERT lets the dark case run even if the light one differs; the golden's
    // name in the message tells them apart.
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), c.golden, 2)) << c.golden;
  }
}

}  // namespace
}  // namespace dockui::presenter
