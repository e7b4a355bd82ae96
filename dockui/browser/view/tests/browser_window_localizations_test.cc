/*
 * Checks the texts of the browser window in two layers: BrowserWindowText, which looks up a key
 * for a given screen locale, and BrowserWindowLocalizations, which builds durations, rates, zoom
 * and prompts around numbers. Two locales are in play, the screen's, passed in by each call, and
 * the app's, held in process-wide state that the fixture sets before each test and clears after
 * it. Tests that expect regional wording first load the message tables for those regions, while
 * the formatter tests run without loading any.
 */
#include "dockui/browser/view/browser_window_localizations.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "dockui/framework/localization.h"
#include "dockui/shell/deployment/messages.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/intl/intl.h"
#include "platform/toolkit/runtime/isolate.h"

namespace dockui::browser {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Every plain text of the browser window, keyed by its English text.
const std::vector<std::string>& PlainKeys() {
  // Built on the first call and shared by the tests, so its strings don't depend on the
  // initialization order of globals.
  static const std::vector<std::string> keys = {
      "Go back", "Go forward", "More Options", "Zoom Menu", "Read Aloud", "Stop reading aloud", "Not secure | ",
      "Refresh", "Send to phone", "Report", "Zoom Small", "Zoom Medium", "Zoom Large", "Connection is secure",
      "Your connection to this site is notsecure", "Showing More Options menu", "Dismissing More Options menu",
      "Showing playback controls", "Dismissing playback controls", "Off limits", "The website can't be shown here.",
      "Learn more:", "Can't be shown", "Websites are turned off for this device.",
      "You can send a link to what you were looking for to the device owner's phone.", "Send link",
      "Hateful or abusive content", "Harmful or dangerous images", "Promotes terrorism", "Questionable source",
      "Cancel", "Thanks for reporting",
      "If we find this content to be in violation of our content policies, we will block it.", "Home",
      "Return to web page", "Send link to", "Yes", "Scan QR Code", "Device owner's phone", "Link sent",
      "Scan QR Code with a mobile phone", "Done", "Change Playback Speed", "Go Back 10 Seconds",
      "Go Forward 30 Seconds", "Play", "Pause", "Stop listening"};
  return keys;
}

class BrowserWindowLocalizationsTest : public ::testing::Test {
 protected:
  // Both the message tables and the locale override outlive a test, so each one starts with reset
  // tables and en-US as the app's locale. The formatter tests rely on that override for their
  // decimal point.
  void SetUp() override {
    shell::deployment::messages::resetMessagesForTesting();
    ferrane::I18n::setOverrideLocale("en-US");
  }
  // Clears the toolkit's default locale as well, since a test may set it; left at en-CA, it would
  // decide later lookups made with an empty locale.
  void TearDown() override {
    shell::deployment::messages::resetMessagesForTesting();
    ferrane::I18n::resetForTesting();
    toolkit::intl::SetDefaultLocale(std::nullopt);
  }
  // Loading finishes on the isolate, so the isolate is run until idle before the result is read. A
  // failed ASSERT leaves only this helper: the calling test carries on and its lookups may then
  // fail too.
  void Load(const std::string& locale) {
    auto done = shell::deployment::messages::initializeMessages(locale);
    isolate_.runUntilIdle();
    ASSERT_TRUE(done.value()) << locale;
  }

  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
};

TEST_F(BrowserWindowLocalizationsTest, EveryKeyIsAMessageOfTheTables) {
  for (const auto& key : PlainKeys()) EXPECT_NE(shell::deployment::messages::englishDefault(key), nullptr) << key;
  // These keys are message names rather than English text, so they can't join PlainKeys, whose
  // entries are expected to display as written in en-US.
  for (const char* key : {"BrowserWindowLocalizations_zoomValueTtsForScreenReader", "_formatPlaybackRate",
                          "_playerOverlayNewPlaybackRateForScreenReader", "_formatDuration", "_progressBar",
                          "sendToPhonePrompt"}) {
    EXPECT_NE(shell::deployment::messages::englishDefault(key), nullptr) << key;
  }
}

// Both tables are loaded up front and stay usable side by side: the en-CA lookups below still
// succeed after en-GB has been loaded.
TEST_F(BrowserWindowLocalizationsTest, PlainTextsFollowTheScreensTable) {
  Load("en-CA");
  Load("en-GB");
  // Plain English has no table: every key shows as written, as it does in
  // Canadian English but for "Off limits".
  for (const auto& key : PlainKeys()) {
    EXPECT_EQ(BrowserWindowText(key, "en-US"), key);
    if (key != "Off limits") {
      EXPECT_EQ(BrowserWindowText(key, "en-CA"), key);
    }
  }
  struct Case {
    std::string key, locale, expected;
  };
  // Pairs show that a regional text applies to its own locale only. "More Options" becomes "More
  // options" in en-GB but falls back to the key in en-CA, and "Cancel" comes back unchanged.
  const std::vector<Case> cases = {
      {"Off limits", "en-CA", "Off-limits"},
      {"Off limits", "en-GB", "Off limits"},
      {"More Options", "en-GB", "More options"},
      {"More Options", "en-CA", "More Options"},
      {"Go Back 10 Seconds", "en-GB", "Go back 10 seconds"},
      {"Your connection to this site is notsecure", "en-GB", "Your connection to this site is not secure"},
      {"Your connection to this site is notsecure", "en-CA", "Your connection to this site is notsecure"},
      {"Cancel", "en-GB", "Cancel"},
  };
  for (const auto& c : cases) EXPECT_EQ(BrowserWindowText(c.key, c.locale), c.expected) << c.key << " in " << c.locale;
  // Without a screen locale the app's current one decides.
  toolkit::intl::SetDefaultLocale("en-CA");
  // The app override is still en-US here, so getting the hyphen proves that an empty locale is
  // resolved through the toolkit's default.
  EXPECT_EQ(BrowserWindowText("Off limits", ""), "Off-limits");
}

TEST_F(BrowserWindowLocalizationsTest, FormattersInEnglish) {
  const BrowserWindowLocalizations texts("en-US");
  struct DurationCase {
    milliseconds duration;
    bool missing;
    std::string expected;
  };
  // The missing flag wins over the value: 65 seconds gives "-:--" when it is set. Otherwise part
  // seconds are cut, not rounded (59999 ms is 0:59), minutes never roll into hours (6000 s is
  // 100:00), and negative durations clamp to 0:00.
  const std::vector<DurationCase> durations = {
      {seconds(65), true, "-:--"},   {seconds(0), true, "-:--"},     {seconds(65), false, "1:05"},
      {seconds(600), false, "10:00"}, {milliseconds(59999), false, "0:59"}, {seconds(0), false, "0:00"},
      {seconds(6000), false, "100:00"}, {seconds(-5), false, "0:00"},
  };
  for (const auto& c : durations) {
    EXPECT_EQ(texts.formatDuration(c.duration, c.missing), c.expected) << c.duration.count() << " " << c.missing;
  }
  // 65 s splits into 1 minute 5 seconds and 125 s into 2 minutes 5 seconds; parts that are zero
  // are still spoken.
  EXPECT_EQ(texts.progressBar(seconds(65), seconds(125)), "Progress bar, 1 minute 5 seconds of 2 minutes 5 seconds");
  EXPECT_EQ(texts.progressBar(seconds(0), seconds(0)), "Progress bar, 0 minutes 0 seconds of 0 minutes 0 seconds");
  struct RateCase {
    double rate;
    std::string expected;
  };
  for (const auto& c : std::vector<RateCase>{{0.75, "0.75x"}, {2.0, "2x"}, {1.0, "1x"}, {1.25, "1.25x"}}) {
    EXPECT_EQ(texts.formatPlaybackRate(c.rate), c.expected);
  }
  EXPECT_EQ(texts.playerOverlayNewPlaybackRateForScreenReader(1.5), "Playback speed is now 1.5x");
  EXPECT_EQ(texts.formatZoom(1.25), "125%");
  // Takes the percent text, not the number, so formatZoom has to run first.
  EXPECT_EQ(texts.zoomValueTtsForScreenReader(texts.formatZoom(1.5)), "150% zoom");
  EXPECT_EQ(texts.sendToPhonePrompt("Alex"), "Alex's phone");
}

TEST_F(BrowserWindowLocalizationsTest, NumbersFollowTheAppsLocaleAndUnitsTheScreens) {
  // The screen is French; the app shows US English. The rate, the duration
  // and the progress bar's frame keep English numbers, while the minutes and
  // seconds inside the progress bar take French plurals (0 is singular there).
  const BrowserWindowLocalizations french("fr-FR");
  EXPECT_EQ(french.formatPlaybackRate(0.75), "0.75x");
  // Leaving out the second argument counts as a known duration.
  EXPECT_EQ(french.formatDuration(seconds(65)), "1:05");
  EXPECT_EQ(french.progressBar(seconds(0), seconds(1)), "Progress bar, 0 minute 0 second of 0 minute 1 second");
  // The zoom is the screen's own percent pattern.
  EXPECT_EQ(french.formatZoom(1.5), "150\u00a0%");

  // Only the app's locale changes, and the comma appears although the screen is en-US.
  ferrane::I18n::setOverrideLocale("de-DE");
  EXPECT_EQ(BrowserWindowLocalizations("en-US").formatPlaybackRate(0.75), "0,75x");
}

}  // namespace
}  // namespace dockui::browser
