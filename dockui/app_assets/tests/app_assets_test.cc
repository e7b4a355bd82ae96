// The app's gathered asset folder and how start-up chooses it.
#include "dockui/app_assets/app_assets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dockui/features/answers/local_place/map_pages.h"
#include "dockui/features/cards/reminders/reminder_card.h"
#include "dockui/features/cards/reminders/tabbed_list_page.h"
#include "dockui/features/notes/communal_notes/actionable_note_card.h"
#include "dockui/features/notes/communal_notes/note_detail_page.h"
#include "dockui/presenter/widgets.buttons/button_icons.h"
#include "dockui/presenter/widgets.settings/settings.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/localization/asset_bundle.h"
#include "platform/toolkit/runtime/logging.h"
#include "testing/systest/temp_dir.h"

namespace dockui {
namespace {

// An unset variable reads as an empty string, since a std::string must not be built from a null
// pointer.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string ReadFile(const std::filesystem::path& path) {
  // Binary mode keeps the bytes as they are on disk, so two files can be compared exactly. A file
  // that cannot be opened reads as empty text instead of failing.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The gathered folder's listing: component -> its keys.
std::map<std::string, std::set<std::string>> Listing() {
  std::map<std::string, std::set<std::string>> keys;
  // The listing lies beside the folder and not in it: for /out/assets it is /out/assets.keys.
  // Words are read in pairs whatever whitespace parts them, so neither a component nor a key may
  // contain a space.
  std::istringstream lines(ReadFile(Env("DOCKUI_APP_ASSETS") + ".keys"));
  std::string component, key;
  while (lines >> component >> key) keys[component].insert(key);
  return keys;
}

// One process-wide choice, so the steps run in order, in the file's first
// test (before any test sets a folder): a missing folder is
// logged and left unset, an existing one is taken and logged, and once a
// folder is set start-up keeps it.
TEST(UseAppAssetFolderTest, TakesAnExistingFolderOnlyWhenNoneWasSet) {
  // Stops the test at once if something in the process has already chosen a folder, because every
  // later step builds on the unset state.
  ASSERT_FALSE(toolkit::RootAssetBundle::AssetFolderSet());
  toolkit::ScopedLogCapture log;
  const systest::TempDir existing("app_assets");
  const std::string missing = existing.file("no-such-app-assets");
  UseAppAssetFolder(missing);
  EXPECT_FALSE(toolkit::RootAssetBundle::AssetFolderSet());
  // With nothing chosen the bundle still reports the relative default "assets", so the folder's
  // name alone cannot tell whether one was set; AssetFolderSet() can.
  EXPECT_EQ(toolkit::RootAssetBundle::AssetFolder(), "assets");
  UseAppAssetFolder(std::nullopt);
  EXPECT_FALSE(toolkit::RootAssetBundle::AssetFolderSet());
  // One warning for the missing folder and one for the unknown folder, in the order of the calls.
  // The size is asserted because the lines below index into the records.
  ASSERT_EQ(log.records().size(), 2u);
  EXPECT_TRUE(log.records()[0].level == toolkit::Level::kWarning);
  EXPECT_NE(log.records()[0].message.find(missing + " is missing"), std::string::npos) << log.records()[0].message;
  EXPECT_TRUE(log.records()[1].level == toolkit::Level::kWarning);

  // Drops the two warnings, so that the next check sees just what taking the folder logs.
  log.clear();
  const std::string gathered = Env("DOCKUI_APP_ASSETS");
  UseAppAssetFolder(gathered);
  EXPECT_TRUE(toolkit::RootAssetBundle::AssetFolderSet());
  EXPECT_EQ(toolkit::RootAssetBundle::AssetFolder(), gathered);
  ASSERT_EQ(log.lines(), std::vector<std::string>{"INFO AppAssets Assets from " + gathered});

  log.clear();
  // This directory does exist, so it can be passed over only because a folder is already set. The
  // log must then name the folder kept, not the one offered.
  UseAppAssetFolder(existing.path());
  EXPECT_EQ(toolkit::RootAssetBundle::AssetFolder(), gathered);
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].message, "Assets from " + gathered + " (set before start)");
}

// Every asset the app's code names, by the component that ships it.
TEST(AppAssetBundleTest, HoldsTheKeysEachComponentsCodeLoads) {
  // Most keys are the components' own constants, so changing one there without shipping the
  // matching file fails here. The literal keys have to be kept in step by hand.
  const std::map<std::string, std::vector<std::string>> named = {
      {"dockui_presenter_widgets.buttons", {presenter::TLCheckbox::kChecked, presenter::TLCheckbox::kUnchecked}},
      {"dockui_presenter_widgets.image", {presenter::DefaultImage::kDefaultAsset, "assets/ic_guest.svg"}},
      {"dockui_presenter_widgets.settings",
       {presenter::EndorsementPill::kIconAsset, presenter::ForFamiliesBadge::kIconAsset}},
      {"dockui_features_notes_communal_notes_ui",
       {features::notes::communal_notes::kEditNoteIcon, features::notes::communal_notes::kDeleteNoteIcon,
        features::notes::communal_notes::kClockIcon, features::notes::communal_notes::kAddNoteTimeIcon}},
      {"dockui_features_answers_local_place", {features::answers::local_place::kMapPageAsset, features::answers::local_place::kStreetViewPageAsset}},
      {"dockui_browser_view_controls", {"assets/error_light.svg", "assets/error_dark.svg"}},
      {"dockui_features_cards_reminders",
       {features::cards::reminders::kDoneIcon, features::cards::reminders::kTimeIcon, features::cards::reminders::kDeleteIcon,
        features::cards::reminders::kEmptyRemindersPicture}},
  };
  const auto listing = Listing();
  // The folder is shared by the whole process, so the current one is saved here and put back at
  // the end of the test.
  const std::string previous = toolkit::RootAssetBundle::AssetFolder();
  toolkit::RootAssetBundle::SetAssetFolder(Env("DOCKUI_APP_ASSETS"));
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  for (const auto& [component, keys] : named) {
    SCOPED_TRACE(component);
    // An assertion and not an expectation, since listing.at(component) below would throw for a
    // component that is not listed.
    ASSERT_TRUE(listing.contains(component));
    for (const std::string& key : keys) {
      SCOPED_TRACE(key);
      EXPECT_TRUE(listing.at(component).contains(key));
      // The future is checked straight after the call, without running the isolate, so the test
      // also relies on load() completing at once.
      auto bytes = toolkit::RootAssetBundle::Instance()->load(key);
      ASSERT_TRUE(bytes.hasValue());
      EXPECT_FALSE(bytes.value()->empty());
    }
  }
  // Every listed asset is there, a copy of its component's file.
  const std::filesystem::path source(Env("SYS_TEST_REPO_DIR"));
  // The component serves only to label a failure; load() takes the key alone, as the app does.
  for (const auto& [component, keys] : listing) {
    for (const std::string& key : keys) {
      SCOPED_TRACE(component + " " + key);
      auto bytes = toolkit::RootAssetBundle::Instance()->load(key);
      ASSERT_TRUE(bytes.hasValue());
    }
  }
  // File contents are compared for this one icon, against the source tree. For the other listed
  // assets the loop above checks that they load.
  EXPECT_EQ(ReadFile(std::filesystem::path(Env("DOCKUI_APP_ASSETS")) / features::cards::reminders::kDoneIcon),
            ReadFile(source / "dockui/features/cards/reminders" / features::cards::reminders::kDoneIcon));
  toolkit::RootAssetBundle::SetAssetFolder(previous);
}

TEST(AppAssetFolderTest, IsTheAssetsFolderBesideTheFileHoldingTheCode) {
  // In this test the code is linked into the test program.
  auto folder = AppAssetFolder();
  ASSERT_TRUE(folder.has_value());
  // On Linux /proc/self/exe is a link to the running program, which gives the expected folder
  // without going through dladdr, the call under test.
  EXPECT_EQ(*folder, (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "assets").string());
}

}  // namespace
}  // namespace dockui
