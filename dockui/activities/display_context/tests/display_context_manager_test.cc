/*
 * Checks what the display-context manager sends, in which order and when it stays silent, by
 * moving its inputs through DisplayContextWorld and reading the records of the fake sync service.
 * Messages are compared as one-line protobuf text, so a field that is set when it should be absent
 * fails a test as well as a wrong value does. Log lines are compared too, since a skipped report
 * and a failed background report show themselves there. The fixture sets the receiver app id
 * before each test, but each test calls start() itself, because the id is read when the manager is
 * created. The foreground-page, navigation and app-id tables call their free functions directly.
 */
#include "dockui/activities/display_context/display_context_manager.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dockui/activities/display_context/tests/display_context_fakes.h"
#include "platform/properties/properties.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"
#include "dockui/protocol/testing/proto_text.h"

namespace dockui::activities::display_context {
namespace {

using ferrane::Ref;
using HomeState = home_view_state::HomeViewState;
using PageType = home_view_state::PageMetadata;

// Eight upper-case hexadecimal digits, so ambientReceiverAppId() accepts it. The ambient screen's
// app context is expected to carry exactly this text.
constexpr char kAppId[] = "1A2B3C4D";
// A whole captured line, with level, logger name and message. Tests compare it word for word, so a
// change to the manager's message has to be made here too.
constexpr char kSkip[] = "INFO display_context_manager Skip reporting display context because device is not ready yet.";

using dockui::protocol::testing::OneLineText;
using dockui::protocol::testing::ParseText;

// Keeps the sending order. A message without any set field becomes an empty string, which is how
// the expectations below write an empty on-screen context.
template <class M>
std::vector<std::string> Shorts(const std::vector<M>& messages) {
  std::vector<std::string> texts;
  for (const M& message : messages) texts.push_back(OneLineText(message));
  return texts;
}

std::vector<std::string> LinesOf(const toolkit::ScopedLogCapture& capture) {
  std::vector<std::string> lines;
  for (const std::string& line : capture.lines()) {
    // The spaces on both sides match the logger name as a whole word, so lines from the framework
    // or other components do not disturb the exact comparisons.
    if (line.find(" display_context_manager ") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// A view whose attributes say everything the three messages can carry.
std::string View(const std::string& name) {
  // The name is repeated as uri, dialog token and receiver app id, so an expectation shows which
  // view each value came from. The on-screen context is the same for every name, so it cannot tell
  // two such views apart.
  return "name: \"" + name + "\" attributes { display { uri: \"" + name + "\" } dialogToken: \"" + name +
         "\" pumiceDisplayContextParams { interactables {} } appContextParams { appContext { provider { "
         "receiverAppInfo { receiverAppId: \"" +
         name + "\" } } } } screenNavigationContext { capabilities { nextable: true } } }";
}

// The display context report of the view View(name) on the activity page.
std::string DisplayOf(const std::string& name) {
  // The view declares `nextable` alone; the other navigation fields are what
  // toScreenNavigationParams() fills in, such as NOT_SCROLLABLE and a zoom level of 1.
  return "display { uri: \"" + name +
         "\" suggestionChips { } tlForegroundPage: ACTIVITY } screenPowerStatus: ON isScreenNavigable: true "
         "screenNavigationParams { scrollDirection: NOT_SCROLLABLE isNextable: true isPlayable: false "
         "scrollPercentX: 0 scrollPercentY: 0 zoomLevel: 1 } dialogToken: \"" +
         name + "\"";
}
std::string AppOf(const std::string& name) {
  return "appContext { provider { receiverAppInfo { receiverAppId: \"" + name + "\" } } }";
}

// The world is built with the fixture, before SetUp, but holds no manager yet. A test can still
// change the property or make the sync fake fail before it calls start().
class DisplayContextManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::properties::Set(kAmbientReceiverAppIdProperty, kAppId); }
  void TearDown() override {
    // The streamed text is evaluated only when the check fails, so uncaught[0] is never read from
    // an empty list.
    EXPECT_TRUE(world_.uncaught.empty()) << world_.uncaught[0];
    platform::properties::Reset();
  }

  void layout(const std::string& text) { world_.setLayout(ParseText<activity::ActivitiesLayout>(text)); }

  // "SetAmbientPumiceDisplayContext" or "SetHomePumiceDisplayContext" from an
  // outside caller.
  toolkit::Future<Ref<google::protobuf::Empty>> setPumice(bool ambient, const std::string& text) {
    // The client belongs to another agent, so the call goes through the broker to the exported
    // service instead of straight to the manager object.
    service::DisplayContextServiceClient client(world_.agent("agent:outside"));
    auto request = Ref<params::PumiceDisplayContextParams>(ParseText<params::PumiceDisplayContextParams>(text));
    auto call = ambient ? client.setAmbientPumiceDisplayContext(request) : client.setHomePumiceDisplayContext(request);
    // Runs the call and the report it starts. The future is returned rather than awaited, so that
    // a test can look at its error without an exception being thrown.
    world_.isolate.runUntilIdle();
    return call;
  }

  testing::DisplayContextWorld world_;
};

TEST_F(DisplayContextManagerTest, NothingIsSentBeforeReadinessAndEverythingOnceReady) {
  world_.start();
  ASSERT_EQ(world_.activities->subscribeRequests.size(), 1u);
  EXPECT_EQ(world_.activities->subscribeRequests[0].ByteSizeLong(), 0u) << "the default subscribe request";

  toolkit::ScopedLogCapture capture;
  // The capture starts after start(), so skip lines caused by the first input values are not in it
  // and this layout accounts for exactly one.
  layout("stackedViews { " + View("card") + " }");
  EXPECT_EQ(LinesOf(capture), (std::vector<std::string>{kSkip}));
  EXPECT_EQ(world_.sync->sends(), 0u);

  // Readiness alone triggers this report; the card comes from the layout that was kept while the
  // system was not ready.
  world_.setReady(true);
  EXPECT_EQ(Shorts(world_.sync->display), (std::vector<std::string>{DisplayOf("card")}));
  // Text input may say `{}`, but the printer writes `{ }`, hence the different spelling here and
  // in View().
  EXPECT_EQ(Shorts(world_.sync->pumice), (std::vector<std::string>{"interactables { }"}));
  EXPECT_EQ(Shorts(world_.sync->app), (std::vector<std::string>{AppOf("card")}));

  // A forced re-publication of the same layout builds the same messages.
  layout("stackedViews { " + View("card") + " } lastForceBroadcastTimestampMillis: 7");
  // Still the three sends from readiness: the timestamp is carried in none of the messages, so all
  // three equal what was last sent.
  EXPECT_EQ(world_.sync->sends(), 3u);
}

TEST_F(DisplayContextManagerTest, ReadinessRegainedSendsOnlyWhatChangedMeanwhile) {
  world_.start();
  world_.setReady(true);  // the empty screen: all three go out once
  EXPECT_EQ(world_.sync->sends(), 3u);
  layout("stackedViews { " + View("card") + " }");
  // Drops the empty screen's and the card's messages from the record. The manager's own memory of
  // what it last sent is untouched, and the rest of the test depends on it.
  world_.sync->clear();

  toolkit::ScopedLogCapture capture;
  world_.setReady(false);
  // Only the dialog token differs from what was sent.
  layout("stackedViews { " + View("card") + " } stackedViews { name: \"other\" }");
  layout("stackedViews { " + View("card") + " }");
  std::string changed = View("card");
  // 19 is the length of the replaced text: 13 characters up to the opening quote, then six for the
  // quoted word. The replacement is equally long.
  changed.replace(changed.find("dialogToken: \"card\""), 19, "dialogToken: \"next\"");
  layout("stackedViews { " + changed + " }");
  // Losing readiness starts a report of its own, which is skipped; with the three layouts that
  // makes four lines.
  EXPECT_EQ(LinesOf(capture), (std::vector<std::string>(4, kSkip)));
  EXPECT_EQ(world_.sync->sends(), 0u);

  world_.setReady(true);
  std::string expected = DisplayOf("card");
  expected.replace(expected.find("dialogToken: \"card\""), 19, "dialogToken: \"next\"");
  EXPECT_EQ(Shorts(world_.sync->display), (std::vector<std::string>{expected}));
  // The comparison is with the last message sent, not with the last input seen. The detour over
  // the view \"other\" therefore leaves no trace, and these two contexts still equal the card's.
  EXPECT_TRUE(world_.sync->pumice.empty());
  EXPECT_TRUE(world_.sync->app.empty());
}

TEST_F(DisplayContextManagerTest, TheAmbientScreenReportsItsPageContextAndReceiverApp) {
  world_.start();
  world_.setReady(true);
  world_.setHome(HomeState::AMBIENT);
  // With the ambient page already in front, the new context is what the screen shows, so the
  // call's own report sends it before the call completes.
  auto call = setPumice(true, "interactables { entityMention {} }");
  ASSERT_TRUE(call.isCompleted());
  EXPECT_FALSE(call.hasError());

  // The ambient page sets isNextable and no other navigation field, unlike a view's navigation,
  // where the scroll direction, percentages and zoom level are filled in as well.
  const std::string display =
      "display { suggestionChips { } tlForegroundPage: AMBIENT } screenPowerStatus: ON isScreenNavigable: true "
      "screenNavigationParams { isNextable: true }";
  EXPECT_EQ(OneLineText(world_.sync->display.back()), display);
  EXPECT_EQ(OneLineText(world_.sync->pumice.back()), "interactables { entityMention { } }");
  EXPECT_EQ(OneLineText(world_.sync->app.back()), AppOf(kAppId));

  // A view in front on the ambient screen keeps the ambient navigation and
  // app context; its own display and on-screen context count.
  world_.sync->clear();
  layout("stackedViews { " + View("card") + " }");
  EXPECT_EQ(OneLineText(world_.sync->display.back()),
            "display { uri: \"card\" suggestionChips { } tlForegroundPage: AMBIENT } screenPowerStatus: ON "
            "isScreenNavigable: true screenNavigationParams { isNextable: true } dialogToken: \"card\"");
  EXPECT_EQ(OneLineText(world_.sync->pumice.back()), "interactables { }");
  EXPECT_TRUE(world_.sync->app.empty()) << "unchanged";
}

TEST_F(DisplayContextManagerTest, TheForegroundViewIsTheInterruptionElseTheTopStackedView) {
  struct Row {
    const char* name;
    std::string layout;
    std::string foreground;
  };
  // In the last row the interruption is present but holds nothing, so it does not hide the stacked
  // view \"a\". The on-screen context is left out of the checks because View() gives the same one
  // for each name.
  const Row rows[] = {
      {"interruption over stacked views", "stackedViews { " + View("a") + " } interruption { " + View("b") + " }", "b"},
      {"the last stacked view", "stackedViews { " + View("a") + " } stackedViews { " + View("c") + " }", "c"},
      {"an interruption holding the default view is none", "stackedViews { " + View("a") + " } interruption { }", "a"},
  };
  world_.start();
  world_.setReady(true);
  for (const Row& row : rows) {
    // Clearing here and going back to the empty screen after each row means that every row must
    // cause a new display message. Without the reset, a row with the same foreground as the one
    // before would send nothing.
    world_.sync->clear();
    layout(row.layout);
    ASSERT_FALSE(world_.sync->display.empty()) << row.name;
    EXPECT_EQ(OneLineText(world_.sync->display.back()), DisplayOf(row.foreground)) << row.name;
    EXPECT_EQ(OneLineText(world_.sync->app.back()), AppOf(row.foreground)) << row.name;
    layout("");  // back to the empty screen between rows
  }
}

TEST_F(DisplayContextManagerTest, TheOnScreenContextFollowsTheViewOrTheHomeState) {
  world_.start();
  world_.setReady(true);
  // The page is ACTIVITY, so neither context is shown yet; both calls succeed and the manager
  // keeps the values. One entry with a mention against two empty entries makes them differ from
  // each other and from the empty context.
  ASSERT_FALSE(setPumice(true, "interactables { entityMention { } }").hasError());
  ASSERT_FALSE(setPumice(false, "interactables { } interactables { }").hasError());
  const std::string ambient = "interactables { entityMention { } }";
  const std::string home = "interactables { } interactables { }";

  world_.setHome(HomeState::HOME, PageType::YOUR_DAY);
  EXPECT_EQ(OneLineText(world_.sync->pumice.back()), home);
  world_.setHome(HomeState::ACTIVITY);
  // The activity page without a view in front has no on-screen context, and the empty message is
  // itself sent because it differs from the home one.
  EXPECT_EQ(OneLineText(world_.sync->pumice.back()), "");
  world_.setHome(HomeState::AMBIENT);
  EXPECT_EQ(OneLineText(world_.sync->pumice.back()), ambient);

  // A view that asks for the ambient context gets it even on the home page.
  world_.setHome(HomeState::HOME, PageType::YOUR_DAY);
  layout("stackedViews { attributes { useAmbientPumiceDisplayContext: true } }");
  EXPECT_EQ(OneLineText(world_.sync->pumice.back()), ambient);
  // This view declares no display, dialog token or navigation, so those fields are absent rather
  // than filled with defaults.
  EXPECT_EQ(OneLineText(world_.sync->display.back()),
            "display { suggestionChips { } tlForegroundPage: YOUR_DAY } screenPowerStatus: ON isScreenNavigable: true");
  // Asking for the ambient on-screen context does not bring the ambient app context along: that
  // one follows the page, which is YOUR_DAY here.
  EXPECT_EQ(OneLineText(world_.sync->app.back()), "");
}

TEST_F(DisplayContextManagerTest, AThirdPartyActivityAndTheSuggestionChipsReachTheDisplay) {
  world_.start();
  world_.setReady(true);
  // The flag sits on the layout's activity attributes, not on the view, so it reaches the display
  // even though the view in front has no attributes.
  layout("stackedViews { name: \"x\" } activityAttributes { thirdPartyActivity: true }");
  EXPECT_EQ(OneLineText(world_.sync->display.back()),
            "display { suggestionChips { } showsThirdPartyUi: true tlForegroundPage: ACTIVITY } screenPowerStatus: ON "
            "isScreenNavigable: true");

  // The chips are carried as they came, fields this app does not know included.
  knowledge_context::DisplaySuggestionChips chips;
  // An unknown field gives the chips content without relying on any declared one. The change must
  // also count as a difference, or the last display message would still hold empty chips.
  chips.mutable_unknown_fields()->AddLengthDelimited(1, "chip");
  world_.settle(world_.chips->value->setValue(Ref<knowledge_context::DisplaySuggestionChips>(chips)));
  EXPECT_EQ(world_.sync->display.back().display().suggestionchips().SerializeAsString(), chips.SerializeAsString());
}

TEST_F(DisplayContextManagerTest, WithoutASuggestionServiceTheChipsStayEmpty) {
  world_.start(/*withSuggestions=*/false);
  EXPECT_EQ(world_.chips->value->subscriptionCount(), 0u);
  world_.setReady(true);
  // The suggestionChips field is present but empty, just as it is when the service exists and has
  // published nothing.
  EXPECT_EQ(OneLineText(world_.sync->display.back()),
            "display { suggestionChips { } tlForegroundPage: ACTIVITY } screenPowerStatus: ON isScreenNavigable: true");
}

TEST_F(DisplayContextManagerTest, NavigationAbilitiesBecomeTheRuntimesScrollDirection) {
  struct Row {
    const char* context;
    const char* params;
  };
  // The rows cover the four combinations of the two scroll flags. Booleans and percentages that
  // are not set come out as explicit false and 0, while an unset zoom level becomes 1 and a given
  // 2 stays 2.
  const Row rows[] = {
      {"",
       "scrollDirection: NOT_SCROLLABLE isNextable: false isPlayable: false scrollPercentX: 0 scrollPercentY: 0 "
       "zoomLevel: 1"},
      {"capabilities { verticallyScrollable: true }",
       "scrollDirection: VERTICAL isNextable: false isPlayable: false scrollPercentX: 0 scrollPercentY: 0 zoomLevel: "
       "1"},
      {"capabilities { horizontallyScrollable: true playable: true } scrollPercentX: 0.5",
       "scrollDirection: HORIZONTAL isNextable: false isPlayable: true scrollPercentX: 0.5 scrollPercentY: 0 "
       "zoomLevel: 1"},
      {"capabilities { horizontallyScrollable: true verticallyScrollable: true nextable: true } scrollPercentY: 0.25 "
       "zoomLevel: 2",
       "scrollDirection: HORIZONTAL_AND_VERTICAL isNextable: true isPlayable: false scrollPercentX: 0 "
       "scrollPercentY: 0.25 zoomLevel: 2"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(OneLineText(toScreenNavigationParams(ParseText<activity::ScreenNavigationContext>(row.context))),
              row.params)
        << row.context;
  }
}

TEST_F(DisplayContextManagerTest, TheForegroundPageTable) {
  struct Row {
    HomeState::State state;
    PageType::PageType pageType;
    knowledge_context::TidelanternForegroundPage page;
  };
  // Outside HOME the page type is ignored: ACTIVITY with WATCH gives ACTIVITY. For HOME the type
  // decides, and UNSPECIFIED is a known combination that gives UNKNOWN.
  const Row rows[] = {
      {HomeState::UNKNOWN, PageType::MEDIA, knowledge_context::UNKNOWN},
      {HomeState::LOWLIGHT, PageType::UNSPECIFIED, knowledge_context::LOW_LIGHT},
      {HomeState::AMBIENT, PageType::WATCH, knowledge_context::AMBIENT},
      {HomeState::ACTIVITY, PageType::WATCH, knowledge_context::ACTIVITY},
      {HomeState::HOME, PageType::UNSPECIFIED, knowledge_context::UNKNOWN},
      {HomeState::HOME, PageType::AMBIENT, knowledge_context::AMBIENT},
      {HomeState::HOME, PageType::YOUR_DAY, knowledge_context::YOUR_DAY},
      {HomeState::HOME, PageType::SMART_HOME, knowledge_context::SMART_HOME},
      {HomeState::HOME, PageType::MEDIA, knowledge_context::MEDIA},
      {HomeState::HOME, PageType::COMMS, knowledge_context::COMMS},
      {HomeState::HOME, PageType::EXPLORE, knowledge_context::EXPLORE},
      {HomeState::HOME, PageType::HEALTH, knowledge_context::HEALTH},
      {HomeState::HOME, PageType::FAMILY, knowledge_context::FAMILY},
      {HomeState::HOME, PageType::WELLNESS, knowledge_context::WELLNESS},
      {HomeState::HOME, PageType::MARKETING, knowledge_context::MARKETING},
      {HomeState::HOME, PageType::APPS, knowledge_context::APPS},
      {HomeState::HOME, PageType::LANGUAGES, knowledge_context::LANGUAGES},
      {HomeState::HOME, PageType::PHOTOS, knowledge_context::PHOTOS},
      {HomeState::HOME, PageType::GAMES, knowledge_context::GAMES},
      {HomeState::HOME, PageType::WATCH, knowledge_context::WATCH},
      {HomeState::HOME, PageType::LISTEN, knowledge_context::LISTEN},
  };
  toolkit::ScopedLogCapture capture;
  for (const Row& row : rows) {
    EXPECT_EQ(foregroundPage(row.state, row.pageType), row.page)
        << HomeState::State_Name(row.state) << " " << PageType::PageType_Name(row.pageType);
  }
  // The rows that give UNKNOWN must do so silently; this separates them from the unrecognized
  // combinations below, which return the same value but log.
  EXPECT_TRUE(LinesOf(capture).empty());

  // The casts make values that have no enumerator. The log then shows the bare number for the
  // value without a name and the name for the other one, so either half of the pair can be
  // identified.
  EXPECT_EQ(foregroundPage(HomeState::HOME, static_cast<PageType::PageType>(40)), knowledge_context::UNKNOWN);
  EXPECT_EQ(foregroundPage(static_cast<HomeState::State>(9), PageType::MEDIA), knowledge_context::UNKNOWN);
  EXPECT_EQ(LinesOf(capture),
            (std::vector<std::string>{
                "SEVERE display_context_manager Unrecognized HomeViewState state: HOME and homePageType: 40",
                "SEVERE display_context_manager Unrecognized HomeViewState state: 9 and homePageType: MEDIA"}));

  // The table as the report uses it.
  world_.start();
  world_.setReady(true);
  world_.setHome(HomeState::HOME, PageType::WATCH);
  EXPECT_EQ(world_.sync->display.back().display().tlforegroundpage(), knowledge_context::WATCH);
}

TEST_F(DisplayContextManagerTest, AFailedSendIsSentAgainAtTheNextTrigger) {
  world_.start();
  // Set before readiness, so the very first on-screen report fails. The fake records an attempt
  // before failing it, which is why one entry is expected although the send did not succeed.
  world_.sync->failPumice = true;
  toolkit::ScopedLogCapture capture;
  world_.setReady(true);
  // The failure ends the run: no app context yet.
  EXPECT_EQ(world_.sync->display.size(), 1u);
  EXPECT_EQ(world_.sync->pumice.size(), 1u);
  EXPECT_TRUE(world_.sync->app.empty());
  const auto lines = LinesOf(capture);
  ASSERT_EQ(lines.size(), 1u);
  // Tests for a prefix: rfind from position 0 can match at the start alone. The error text that
  // follows is left open.
  EXPECT_EQ(lines[0].rfind("WARNING display_context_manager Could not report the display context: ", 0), 0u);

  // The next trigger changes nothing the runtime sees, yet what failed goes again.
  world_.sync->failPumice = false;
  layout("lastForceBroadcastTimestampMillis: 1");
  EXPECT_EQ(world_.sync->display.size(), 1u);
  // The same empty content twice: the failed attempt and its repetition. The display message went
  // through the first time, so it stays at one, and the app context gets its first turn.
  EXPECT_EQ(Shorts(world_.sync->pumice), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(world_.sync->app.size(), 1u);

  // A failure reaches the caller of the service that triggered the report.
  world_.sync->failApp = true;
  auto call = setPumice(false, "interactables { }");  // not shown: the page is not HOME
  ASSERT_TRUE(call.isCompleted());
  EXPECT_FALSE(call.hasError()) << "nothing changed, nothing was sent";
  // This report runs in the background, so its failure is only logged. The app context stays
  // unsent, which is what makes the next call try it again.
  world_.setHome(HomeState::AMBIENT);  // the app context changes and fails
  // The on-screen context changes and goes out, then the pending app context is tried and fails. A
  // report started by a service call passes its error on, so the caller sees it.
  call = setPumice(true, "interactables { entityMention { } }");
  ASSERT_TRUE(call.isCompleted() && call.hasError());
  // The caller gets the status exception itself, with its code, across the broker.
  const auto* status = toolkit::ErrorAs<ferrane::StatusException>(call.error().error);
  ASSERT_NE(status, nullptr) << call.error().text();
  EXPECT_EQ(status->code(), 14);
}

TEST_F(DisplayContextManagerTest, OverlappingReportsNeverSendTheSameContentTwice) {
  world_.start();
  // Held sends do not complete, so a report stops at its first one while later inputs start
  // reports beside it.
  world_.sync->hold = true;
  world_.setReady(true);                            // waits on the empty screen's display context
  layout("lastForceBroadcastTimestampMillis: 1");   // same display: goes on to the on-screen context
  layout("stackedViews { " + View("card") + " }");  // a new display context, sent alongside
  // Two and not three: the second report found the empty screen's display already on its way and
  // did not repeat it. Content therefore counts for the comparison while its send is still
  // pending, and a failure has to take that back.
  EXPECT_EQ(world_.sync->display.size(), 2u);
  // Holding is turned off first, so sends started by the resumed reports complete at once. Each
  // round then releases what is waiting and lets the reports move to their next step.
  world_.sync->hold = false;
  for (int i = 0; i < 5; ++i) {
    world_.sync->release();
    world_.isolate.runUntilIdle();
  }
  // Each later step is built from the inputs of its time, so the card's
  // contexts go once each and the empty screen's app context never.
  EXPECT_EQ(
      Shorts(world_.sync->display),
      (std::vector<std::string>{"display { suggestionChips { } tlForegroundPage: ACTIVITY } screenPowerStatus: ON "
                                "isScreenNavigable: true",
                                DisplayOf("card")}));
  // The empty text is from the second report, which reached this step before the card arrived.
  // Reports that got here later built the card's context, and one send was enough for them.
  EXPECT_EQ(Shorts(world_.sync->pumice), (std::vector<std::string>{"", "interactables { }"}));
  EXPECT_EQ(Shorts(world_.sync->app), (std::vector<std::string>{AppOf("card")}));
}

TEST_F(DisplayContextManagerTest, TheReceiverAppIdSetting) {
  struct Row {
    std::optional<std::string> property;
    std::optional<std::string> id;
  };
  // Refused are a property that is not set, lower-case digits, seven or nine digits instead of
  // eight, and a letter beyond F.
  const Row rows[] = {
      {"0A1B2C3D", "0A1B2C3D"},    {std::nullopt, std::nullopt}, {"0a1b2c3d", std::nullopt}, {"0A1B2C3", std::nullopt},
      {"0A1B2C3D4", std::nullopt}, {"0A1B2C3G", std::nullopt},   {"", std::nullopt},
  };
  for (const Row& row : rows) {
    // SetUp has stored a valid id, so the row without a property needs this reset to have none.
    platform::properties::Reset();
    if (row.property) platform::properties::Set(kAmbientReceiverAppIdProperty, *row.property);
    toolkit::ScopedLogCapture capture;
    EXPECT_EQ(ambientReceiverAppId(), row.id) << row.property.value_or("(none)");
    const auto lines = LinesOf(capture);
    // An accepted id is silent; each refused one gives exactly one warning, and that includes a
    // property that is not set.
    EXPECT_EQ(lines.size(), row.id ? 0u : 1u) << row.property.value_or("(none)");
    if (!lines.empty()) {
      EXPECT_EQ(lines[0].rfind("WARNING display_context_manager ", 0), 0u);
    }
  }

  // Without a usable id the ambient app context names none.
  platform::properties::Set(kAmbientReceiverAppIdProperty, "not-an-id");
  world_.start();
  world_.setReady(true);
  world_.setHome(HomeState::AMBIENT);
  // The receiver info is present without an id, so the message still differs from the empty app
  // context of a page with no view.
  EXPECT_EQ(OneLineText(world_.sync->app.back()), "appContext { provider { receiverAppInfo { } } }");
}

TEST_F(DisplayContextManagerTest, DisposalEndsTheInputsAndUnknownMethodsAreRefused) {
  world_.start();
  world_.setReady(true);
  // Shows that the subscription existed, so that the zero after disposal means something.
  EXPECT_EQ(world_.activities->layouts->subscriptionCount(), 1u);

  ferrane::CalleeContext context;
  try {
    // SetDisplayContext is a message the manager sends, not a method of its own service. The
    // refusal is thrown by handleCall itself rather than put in the returned future, so a try
    // block catches it.
    service::DisplayContextServiceDescriptor::instance().handleCall(
        *world_.agent(testing::kDisplayContextAgent), world_.manager, "SetDisplayContext", context,
        ferrane::AnyRef(Ref<params::PumiceDisplayContextParams>())).detach();
    ADD_FAILURE() << "accepted";
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.message(), "Unknown method: SetDisplayContext of " + context.toString());
  }

  // The world's destructor disposes the manager once more after this test, so a second disposal
  // has to be harmless.
  toolkit::RunUntilComplete(world_.manager->dispose(context));
  world_.isolate.runUntilIdle();
  EXPECT_EQ(world_.activities->layouts->subscriptionCount(), 0u);
  EXPECT_EQ(world_.system->value->subscriptionCount(), 0u);
  world_.sync->clear();
  layout("stackedViews { " + View("card") + " }");
  // The system was ready and the card is new content, so a manager still subscribed would have
  // sent three messages here.
  EXPECT_EQ(world_.sync->sends(), 0u);
}

}  // namespace
}  // namespace dockui::activities::display_context
