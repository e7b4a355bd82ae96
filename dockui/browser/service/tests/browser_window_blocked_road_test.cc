// The browser window agent with websites blocked, through the whole app: the
// host turns websites off through the applet "family_settings_service", and
// "OpenBrowserWindow" shows the blocked-site page of the asked URL in place
// of a browser view (its answer carries no browser view).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dockui/browser/pages/browser_blocked_view.h"
#include "dockui/browser/view/browser_view.h"
#include "dockui/features/testing/feature_road.h"
#include "dockui/framework/broker.h"
#include "orrindale/ferrane/tidelantern/system/browser_window/browser_window_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/family_settings/proto/family_settings_service.ferrane.h"

namespace dockui::browser {
namespace {

namespace bw = ::orrindale::ferrane::tidelantern::system::browser_window;
namespace family = ::orrindale::ferrane::tidelantern::system::services::family_settings::proto;
using ::orrindale::api::ResponseCode;
using toolkit::testing::ByText;
using toolkit::testing::ByType;

constexpr char kBlockedUrl[] = "https://games.example.com/play?level=3";

class BrowserWindowBlockedRoadTest : public features::testing::FeatureRoadTest {
 protected:
  void SetUp() override {
    FeatureRoadTest::SetUp();
    caller_ = ferrane::IsolateInternalBroker::Instance()->getOrCreateBroker(
        ferrane::MakeAgentProvider("agent:browser_road.caller"));
  }

  std::shared_ptr<ferrane::BrokerImpl> caller_;
};

TEST_F(BrowserWindowBlockedRoadTest, BlockedWebsitesShowTheBlockedPageInsteadOfTheBrowser) {
  family::FamilySettingsConfig config;
  config.mutable_webblockstatusresponse()->set_blocked(true);
  std::string message;
  EXPECT_EQ(invokeApplet("family_settings_service", config, &message), ResponseCode::IGNORE) << message;

  ferrane::Ref<bw::OpenBrowserWindowRequest> request;
  request.mutate()->set_url(kBlockedUrl);
  request.mutate()->set_source(::logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata::KNOWLEDGE_ANSWERS);
  auto opened = bw::BrowserWindowServiceClient(caller_).openBrowserWindow(request);
  settle();
  ASSERT_TRUE(opened.isCompleted()) << "OpenBrowserWindow got no answer";
  ASSERT_FALSE(opened.hasError()) << opened.error().text();
  EXPECT_FALSE(opened.value()->has_viewhandle()) << "no browser view showed the page";
  EXPECT_EQ(find(ByType<pages::BrowserBlockedWidget>()).size(), 1u);
  EXPECT_EQ(find(ByText("Can't be shown")).size(), 1u);
  EXPECT_TRUE(find(ByType<BrowserWidget>()).empty());
  EXPECT_TRUE(matchesGolden("browser_window_blocked_road"));

  // The applet still finds no browser window: the blocked page is none.
  ::orrindale::quillan::sdweb::proto::BrowserWindowAppletData reload;
  reload.mutable_reload();
  EXPECT_EQ(invokeApplet("browser_window", reload, &message), ResponseCode::FAILED_PRECONDITION);
  EXPECT_EQ(message, "Browser window is not open.");
  EXPECT_TRUE(uncaught_.empty()) << uncaught_.front();
}

}  // namespace
}  // namespace dockui::browser
