// The notes feature end to end: the app as its host runs it, the host's
// applet invocations for "communal_notes", the screens against goldens, in
// one fixed zone (set by the test's environment).
#include <gtest/gtest.h>

#include <ctime>

#include "dockui/features/testing/feature_road.h"
#include "dockui/presenter/theme.h"
#include "dockui/presenter/utils.h"
#include "orrindale/api/core_types/productivity.pb.h"
#include "platform/toolkit/localization/asset_bundle.h"

namespace dockui::features::communal_notes {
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
  // The notes pages' icons from the built asset folder.
  void SetUp() override {
    savedAssets_ = toolkit::RootAssetBundle::AssetFolder();
    if (const char* assets = std::getenv("DOCKUI_NOTES_ASSETS")) toolkit::RootAssetBundle::SetAssetFolder(assets);
    FeatureRoadTest::SetUp();
  }
  void TearDown() override {
    FeatureRoadTest::TearDown();
    toolkit::RootAssetBundle::SetAssetFolder(savedAssets_);
  }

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

  std::string savedAssets_;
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

}  // namespace
}  // namespace dockui::features::communal_notes
