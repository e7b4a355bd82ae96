/*
 * Renders the widget under a chosen theme mode in a fixed 1280 by 800 window and checks its keyed
 * container, its texts and a golden image in the light and dark modes. A second test loads the
 * en-CA messages and shows that the headline follows the locale while the help link stays the
 * same. The fixture resets the loaded messages before and after a test and the locale after it, so
 * the wording one test loads does not reach the next.
 */
#include "dockui/browser/view/safe_sites_widget.h"

#include <gtest/gtest.h>

#include <string>

#include "dockui/framework/localization.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/shell/deployment/messages.h"
#include "dockui/app_assets/testing/app_assets.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::browser {
namespace {

using toolkit::Make;
using toolkit::testing::ByKey;
using toolkit::testing::ByText;

class SafeSitesWidgetTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override {
    shell::deployment::messages::resetMessagesForTesting();
    setWindow({1280, 800});
  }
  void TearDown() override {
    shell::deployment::messages::resetMessagesForTesting();
    ferrane::I18n::resetForTesting();
  }
  void showIn(const ferrane::Ref<presenter::TLThemeMode>& mode) {
    show(Make<presenter::InheritedTheme>(presenter::TLTheme(mode), Make<SafeSitesWidget>()));
    pumpUntilSettled();
  }

  // The app's whole asset set, as the shipped module reads it.
  dockui::testing::ScopedAppAssets assets_;
};

TEST_F(SafeSitesWidgetTest, OnlyTheThemeChangesItsColoursAndPicture) {
  struct Case {
    std::string name;
    ferrane::Ref<presenter::TLThemeMode> mode;
  };
  for (const auto& c : {Case{"light", presenter::lightThemeMode()}, Case{"dark", presenter::darkThemeMode()}}) {
    SCOPED_TRACE(c.name);
    showIn(c.mode);
    EXPECT_EQ(find(ByKey(toolkit::MakeValueKey(std::string(kSafeSitesContainerKey)))).size(), 1u);
    for (const char* text : {"Off limits", "The website can't be shown here.", "Learn more:", kSafeSitesHelpLink}) {
      EXPECT_EQ(find(ByText(text)).size(), 1u) << text;
    }
    // The case name completes the golden's name, so the light case is compared with
    // safe_sites_light; renaming a case points the test at a different image.
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "safe_sites_" + c.name, 2));
  }
}

TEST_F(SafeSitesWidgetTest, TheTextsAreTheScreensMessagesButTheLinkIsNot) {
  auto loaded = shell::deployment::messages::initializeMessages("en-CA");
  // Drives the isolate until the load has finished, because the next line reads the future's value
  // straight away.
  isolate_.runUntilIdle();
  ASSERT_TRUE(loaded.value());
  ferrane::I18n::setOverrideLocale("en-CA");
  showIn(presenter::lightThemeMode());
  EXPECT_EQ(find(ByText("Off-limits")).size(), 1u);
  EXPECT_EQ(find(ByText("Off limits")).size(), 0u);
  EXPECT_EQ(find(ByText(kSafeSitesHelpLink)).size(), 1u);
}

}  // namespace
}  // namespace dockui::browser
