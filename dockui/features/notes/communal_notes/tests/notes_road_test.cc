// The notes feature end to end: the app as its host runs it, the host's
// applet invocations for "communal_notes", the screens against goldens, in
// one fixed zone (set by the test's environment).
#include <gtest/gtest.h>

#include <ctime>

#include "dockui/features/testing/feature_road.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/utils/utils.h"
#include "dockui/visualelements/visual_element.h"
#include "orrindale/api/core_types/productivity.pb.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace dockui::features::notes::communal_notes {
namespace {

using orrindale::api::ResponseCode;
using orrindale::api::core_types::productivity::CommunalNoteProperties;
using orrindale::api::core_types::productivity::CommunalNotesArgs;
using orrindale::api::core_types::productivity::Note;
using toolkit::testing::ByText;
using Time = std::chrono::system_clock::time_point;

int64_t Micros(Time t) { return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count(); }

// A family note by Ann, updated `updatedAgo` before now, due at the local
// date and time of `due` (to the minute).
Note FamilyNote(const std::string& id, const std::string& content, std::chrono::seconds updatedAgo, Time due) {
  Note note;
  note.mutable_metadata()->set_id(id);
  note.mutable_metadata()->set_encodedid("enc-" + id);
  note.mutable_metadata()->set_lastupdatetimemicros(Micros(presenter::currentTimeProvider() - updatedAgo));
  auto* props = note.mutable_metadata()->mutable_privatemetadata()->mutable_communalprops();
  props->set_visibility(CommunalNoteProperties::COMMUNAL);
  props->set_username("Ann");
  note.set_content(content);
  const std::time_t seconds = std::chrono::system_clock::to_time_t(due);
  std::tm local{};
  localtime_r(&seconds, &local);
  auto* dt = note.mutable_understanding()->mutable_targetdatetime();
  dt->mutable_date()->set_year(local.tm_year + 1900);
  dt->mutable_date()->set_month(local.tm_mon + 1);
  dt->mutable_date()->set_day(local.tm_mday);
  dt->mutable_timeofday()->set_hour(local.tm_hour);
  dt->mutable_timeofday()->set_minute(local.tm_min);
  note.mutable_touchactions()->mutable_editnote()->mutable_clientinput()->set_clientinputname("edit " + id);
  note.mutable_touchactions()->mutable_deletenote()->mutable_clientinput()->set_clientinputname("delete " + id);
  return note;
}

class NotesRoadTest : public testing::FeatureRoadTest {
 protected:
  // The theme the app's screens are shown in.
  void setTheme(const presenter::TLTheme& theme) {
    for (toolkit::Element* element : find(toolkit::testing::ByType<presenter::ThemeScope>())) {
      static_cast<const presenter::ThemeScope&>(element->component()).provider()->setValue(theme);
    }
    settle();
  }
  bool shows(const std::string& text) const { return !find(ByText(text)).empty(); }
  // Both themes of the current screen against their goldens.
  void expectGoldens(const std::string& name) {
    setTheme(presenter::TLTheme(presenter::lightThemeMode()));
    EXPECT_TRUE(matchesGolden(name + "_light"));
    setTheme(presenter::TLTheme(presenter::darkThemeMode()));
    EXPECT_TRUE(matchesGolden(name + "_dark"));
  }

  void deleteTheMiddleNoteAndTapDone(bool sticky, bool swipe) {
    const Time now = presenter::currentTimeProvider();
    CommunalNotesArgs args;
    auto* resultSet = args.mutable_notes()->mutable_resultset();
    for (const auto& [id, content] : std::vector<std::pair<std::string, std::string>>{
             {"d-1", "Buy milk"}, {"d-2", "Call the plumber"}, {"d-3", "Water the tomatoes"}}) {
      *resultSet->add_result()->mutable_note() = FamilyNote(id, content, std::chrono::hours(3), now + std::chrono::hours(30));
    }
    if (sticky) {
      args.set_uiversion(CommunalNotesArgs::ACTIONABLE_STICKY_V1);
      args.set_showdeletemode(true);  // the single sticky page has no delete-mode button
    }
    std::string message;
    ASSERT_EQ(invokeApplet("communal_notes", args, &message), ResponseCode::IGNORE) << message;
    settle();
    if (!sticky) {
      tapAt(ByText("Delete Notes"));
      settle();
    }
    ASSERT_TRUE(shows("Delete notes")) << "delete mode";
    const double thirdLeft = globalRect(ByText("Water the tomatoes")).left;
    if (swipe) {
      // Up by 250 pixels, held still before the lift.
      const toolkit::Offset at = globalRect(ByText("Call the plumber")).center();
      binding_.dispatchPointerEvent(toolkit::PointerEvent::Down(1, at, isolate_.now()));
      for (int i = 1; i <= 10; ++i) {
        isolate_.advance(toolkit::Milliseconds(16));
        binding_.dispatchPointerEvent(
            toolkit::PointerEvent::Move(1, at + toolkit::Offset(0, -25.0 * i), {}, isolate_.now()));
      }
      isolate_.advance(toolkit::Milliseconds(200));
      binding_.dispatchPointerEvent(toolkit::PointerEvent::Up(1, at + toolkit::Offset(0, -250), isolate_.now()));
    } else {
      const auto icons = find(toolkit::testing::Finder{
          [](const toolkit::Element& e) {
            const auto* ve = dynamic_cast<const visualelements::VisualElement*>(&e.component());
            return ve && ve->args().veType.id() == 86887;  // a note's delete icon
          },
          "delete icons"});
      ASSERT_EQ(icons.size(), 3u);
      binding_.tap(globalRect(*icons[1]).center());
    }
    settle();
    ASSERT_FALSE(shows("Call the plumber")) << "taken off the list at once";
    ASSERT_LT(globalRect(ByText("Water the tomatoes")).left, thirdLeft - 200) << "its place closed";
    tapAt(ByText("Done"));
    settle();
    EXPECT_TRUE(shows("Family Notes (2)")) << "the next model holds the two notes left";
    EXPECT_TRUE(shows("Buy milk"));
    EXPECT_TRUE(shows("Water the tomatoes"));
    EXPECT_FALSE(shows("Call the plumber")) << "the deleted note came back";
    if (shows("Buy milk") && shows("Water the tomatoes")) {
      EXPECT_LT(globalRect(ByText("Buy milk")).left, globalRect(ByText("Water the tomatoes")).left);
    }
    EXPECT_TRUE(uncaught_.empty()) << uncaught_.front();
  }
};

TEST_F(NotesRoadTest, ANoteFromTheHostShowsItsPlainDetailPage) {
  const Time now = presenter::currentTimeProvider();
  CommunalNotesArgs show;
  *show.mutable_note()->mutable_note() =
      FamilyNote("n-1", "Pick up the cake for grandma's birthday", std::chrono::minutes(5), now + std::chrono::hours(26));
  std::string message;
  ASSERT_EQ(invokeApplet("communal_notes", show, &message), ResponseCode::IGNORE) << message;
  settle();
  ASSERT_TRUE(shows("Pick up the cake for grandma's birthday"));
  // A note the voice service just made: its page names no time yet.
  EXPECT_TRUE(shows("Ann · Family Note"));
  expectGoldens("notes_road_detail");
  EXPECT_TRUE(uncaught_.empty()) << uncaught_.front();
}

TEST_F(NotesRoadTest, ADueNoteChimesBeforeItsStickyPageShows) {
  const Time now = presenter::currentTimeProvider();
  // The last notes invocation asked for the sticky-note look; home tile
  // updates keep it.
  CommunalNotesArgs show;
  *show.mutable_note()->mutable_note() =
      FamilyNote("n-1", "Pick up the cake for grandma's birthday", std::chrono::minutes(5), now + std::chrono::hours(26));
  show.set_uiversion(CommunalNotesArgs::ACTIONABLE_STICKY_V1);
  std::string message;
  ASSERT_EQ(invokeApplet("communal_notes", show, &message), ResponseCode::IGNORE) << message;
  settle();
  ASSERT_TRUE(shows("Change title")) << "the sticky-note page";

  // The home tiles with the periodic sync and a note due at the next whole
  // minute: its window is open, so the refresh chimes and shows it.
  bool pageShownAtChime = true;
  host_.answerMethod("rilk.features.skein.impl.plugins/RILK_FEATURES_METHOD_CHANNEL", "playTts",
                     [this, &pageShownAtChime](const toolkit::MethodCall&) {
                       pageShownAtChime = shows("Take the bread out of the oven");
                       return toolkit::testing::HostReply::Success(toolkit::EncodableValue(toolkit::Bytes()));
                     });
  CommunalNotesArgs tiles;
  tiles.set_clientaction(CommunalNotesArgs::UPDATEHOMETILE);
  tiles.set_shouldstartperiodicsync(true);
  *tiles.mutable_notes()->mutable_resultset()->add_result()->mutable_note() = FamilyNote(
      "n-2", "Take the bread out of the oven", std::chrono::hours(2), now + std::chrono::seconds(60));
  ASSERT_EQ(invokeApplet("communal_notes", tiles, &message), ResponseCode::IGNORE) << message;
  // The clock runs a minute; the next check finds the note already shown.
  advance(toolkit::Seconds(60));
  settle();
  ASSERT_EQ(spoken().size(), 1u);
  EXPECT_FALSE(pageShownAtChime) << "the note showed before its chime";
  EXPECT_NE(spoken()[0].DebugString().find("note_earcon.wav"), std::string::npos) << spoken()[0].DebugString();
  EXPECT_TRUE(shows("Take the bread out of the oven"));
  EXPECT_TRUE(shows("Dismiss"));
  EXPECT_FALSE(shows("Change title"));
  expectGoldens("notes_road_due");
  EXPECT_TRUE(uncaught_.empty()) << uncaught_.front();
}

// Six notes on two tabs in the sticky-note look: the tabbed page, delete mode
// entered through the page, two notes selected and deleted; the undo toast
// shows while the window is open, and the batch query reaches the host after
// it. The same notes in the plain look show the plain page.
TEST_F(NotesRoadTest, TheStickyTabbedPageDeletesTwoNotesAfterTheUndoWindow) {
  const Time now = presenter::currentTimeProvider();
  CommunalNotesArgs args;
  args.set_uiversion(CommunalNotesArgs::ACTIONABLE_STICKY_V1);
  args.set_showonly(CommunalNotesArgs::COMMUNAL);
  auto* resultSet = args.mutable_notes()->mutable_resultset();
  const std::vector<std::pair<std::string, std::string>> notes = {
      {"t-1", "Buy birthday candles"},        {"t-2", "Call the plumber about the sink"},
      {"t-3", "Soccer practice moved to 5"},   {"t-4", "Return the library books"},
      {"t-5", "Water the tomatoes"},           {"t-6", "Take out the recycling"}};
  for (size_t i = 0; i < notes.size(); ++i) {
    Note note = FamilyNote(notes[i].first, notes[i].second, std::chrono::hours(3 + 12 * int(i)),
                           now + std::chrono::hours(20 + 24 * int(i)));
    if (i % 2 == 1) note.clear_understanding();  // half of them without a time
    note.mutable_touchactions()->mutable_changetime()->mutable_clientinput()->set_clientinputname("time");
    *resultSet->add_result()->mutable_note() = note;
  }
  auto* family = resultSet->add_communaltab();
  family->set_label("Family");
  for (const char* id : {"t-1", "t-2", "t-3", "t-4"}) family->add_noteid(id);
  auto* chores = resultSet->add_communaltab();
  chores->set_label("Chores");
  for (const char* id : {"t-5", "t-6"}) chores->add_noteid(id);

  std::string message;
  ASSERT_EQ(invokeApplet("communal_notes", args, &message), ResponseCode::IGNORE) << message;
  settle();
  ASSERT_TRUE(shows("Buy birthday candles"));
  EXPECT_TRUE(matchesGolden("notes_road_tabbed"));

  tapAt(ByText("Delete Notes"));
  settle();
  tapAt(ByText("Buy birthday candles"));
  settle();
  tapAt(ByText("Soccer practice moved to 5"));
  settle();
  ASSERT_TRUE(shows("2 selected"));
  EXPECT_TRUE(matchesGolden("notes_road_selected"));
  // The delete button's tap lasts the whole undo window: the clock moves on
  // by itself, never by settling.
  tapAt(ByText("Delete"));
  advance(toolkit::Seconds(1));
  ASSERT_TRUE(shows("2 deleted"));
  EXPECT_TRUE(matchesGolden("notes_road_toast"));
  EXPECT_TRUE(hostRequests<orrindale::api::SendVoicelessInteractionRequest>(
                  "rilk.features.skein.impl.plugins/RILK_FEATURES_METHOD_CHANNEL", "executeVoicelessInteraction")
                  .empty())
      << "the query left inside the undo window";

  advance(toolkit::Seconds(5));
  const auto sent = hostRequests<orrindale::api::SendVoicelessInteractionRequest>(
      "rilk.features.skein.impl.plugins/RILK_FEATURES_METHOD_CHANNEL", "executeVoicelessInteraction");
  ASSERT_EQ(sent.size(), 1u);
  const std::string decoded = dockui::protocol::testing::ProtocTool().decode("orrindale.api.SendVoicelessInteractionRequest",
                                                                   sent[0].SerializeAsString(), {"orrindale/api.proto"});
  EXPECT_NE(decoded.find("DeleteNoteTouch"), std::string::npos) << decoded;
  EXPECT_NE(decoded.find("enc-t-1"), std::string::npos) << decoded;
  EXPECT_NE(decoded.find("enc-t-3"), std::string::npos) << decoded;
  EXPECT_EQ(decoded.find("enc-t-2"), std::string::npos) << decoded;

  // The same notes in the plain look.
  args.set_uiversion(CommunalNotesArgs::DEFAULT);
  ASSERT_EQ(invokeApplet("communal_notes", args, &message), ResponseCode::IGNORE) << message;
  settle();
  EXPECT_TRUE(shows("Family Notes (6)")) << "the plain page";
  EXPECT_TRUE(matchesGolden("notes_road_plain_list"));
  EXPECT_TRUE(uncaught_.empty()) << uncaught_.front();
}

// Three notes in delete mode, the middle one deleted on the page (its icon,
// or an upward swipe in the sticky-note look), then "Done": the controller's
// next model and the screen hold the two notes left, each at its place.
TEST_F(NotesRoadTest, ANoteDeletedByItsIconOnThePlainListStaysDeletedAfterDone) {
  deleteTheMiddleNoteAndTapDone(false, false);
}

TEST_F(NotesRoadTest, ANoteDeletedByItsIconOnTheStickyListStaysDeletedAfterDone) {
  deleteTheMiddleNoteAndTapDone(true, false);
}

TEST_F(NotesRoadTest, ANoteSwipedAwayOnTheStickyListStaysDeletedAfterDone) {
  deleteTheMiddleNoteAndTapDone(true, true);
}

}  // namespace
}  // namespace dockui::features::notes::communal_notes
