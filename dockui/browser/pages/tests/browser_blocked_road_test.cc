// The family settings, the blocked-site page and send to phone through the
// whole app: the host turns websites off through the applet
// "family_settings_service", the browser window (played by the test) finds
// them blocked and shows the blocked-site page of the asked URL, "Send link"
// reaches the host as the SendUrlToPhone user query and "Link sent" shows for
// five seconds; then the prompt for a speaker nobody identified, "Scan QR
// Code" and the QR page of the same URL.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/browser/pages/browser_blocked_controller.h"
#include "dockui/client/views.h"
#include "dockui/features/testing/feature_road.h"
#include "dockui/framework/broker.h"
#include "dockui/shell/host/vorel_connection_handler.h"
#include "dockui/browser/pages/browser_blocked_views.view_types.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/family_settings/proto/family_settings_service.ferrane.h"
#include "platform/device/testing/scoped_device_root.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "dockui/browser/send_to_phone/testing/qr_reading.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace dockui::browser::pages {
namespace {

using send_to_phone::testing::ReadQr;
namespace activity = ::dockui::activities::activity;
namespace family = ::orrindale::ferrane::tidelantern::system::services::family_settings::proto;
using ::orrindale::api::ResponseCode;
using toolkit::testing::ByText;

constexpr char kBlockedUrl[] = "https://games.example.com/play?level=3";

class BrowserBlockedRoadTest : public features::testing::FeatureRoadTest {
 protected:
  void SetUp() override {
    FeatureRoadTest::SetUp();
    window_ = ferrane::IsolateInternalBroker::Instance()->getOrCreateBroker(
        ferrane::MakeAgentProvider("agent:browser_road.window"));
    auto views = std::make_shared<ferrane::client::ViewsServiceImpl>(
        window_, ::orrindale::ferrane::client::core::impl::SkeinPortalServiceProxyInterfaceClient(window_));
    activities_ = activity::ActivityManagerClientModule::provideActivityManagerProxy(
        window_, activity::proto::ActivityManagerServiceClient(window_), views);
  }

  // What the browser window does for a blocked URL: a browser activity with
  // its send-to-phone helper, the blocked-site page on it, and the focus.
  std::shared_ptr<BrowserBlockedControllerImpl> showBlockedPage(const std::string& url) {
    auto created = activities_->createActivity();
    settle();
    EXPECT_TRUE(created.hasValue());
    if (!created.hasValue()) return nullptr;
    activity_ = created.value();
    helper_ = send_to_phone::SendToPhoneHelper::create(activity_, send_to_phone::ExecutionClient(window_),
                                                       send_to_phone::UserServiceClient(window_));
    std::function<std::shared_ptr<BrowserBlockedControllerImpl>(std::shared_ptr<BrowserBlockedViewProxy>)> build =
        [url, helper = helper_](std::shared_ptr<BrowserBlockedViewProxy> view) {
          return std::make_shared<BrowserBlockedControllerImpl>(std::move(view), url, helper);
        };
    auto pushed =
        activity_->pushView<bw::BrowserBlockedModel, BrowserBlockedControllerImpl>(browserBlockedViewDescriptor, build);
    settle();
    auto focused = activity_->requestFocus();
    settle();
    EXPECT_TRUE(pushed.hasValue() && focused.isCompleted() && !focused.hasError());
    return pushed.hasValue() ? pushed.value() : nullptr;
  }

  // The client input of each user query that reached the host, as protoc reads it.
  std::vector<std::string> userQueries() {
    std::vector<std::string> out;
    for (const auto& request : hostRequests<::orrindale::api::SendVoicelessInteractionRequest>(
             shell::kFeaturesMethodChannel, "executeVoicelessInteraction")) {
      out.push_back(request.description() + "\n" +
                    protoc_.decode("orrindale.api.ClientInput",
                                   request.interaction().fromclient().clientinput().SerializeAsString(),
                                   {"orrindale/api.proto"}));
    }
    return out;
  }

  platform::device::testing::ScopedDeviceRoot root_;
  std::shared_ptr<ferrane::BrokerImpl> window_;
  std::shared_ptr<activity::ActivityManagerProxy> activities_;
  std::shared_ptr<activity::ActivityProxy> activity_;
  std::shared_ptr<send_to_phone::SendToPhoneHelper> helper_;
  dockui::protocol::testing::ProtocTool protoc_;
};

TEST_F(BrowserBlockedRoadTest, BlockedWebsitesShowTheBlockedPageWhoseLinkGoesToThePhone) {
  // The runtime turns websites off; the browser window asks before a page.
  family::FamilySettingsConfig config;
  config.mutable_webblockstatusresponse()->set_blocked(true);
  std::string message;
  EXPECT_EQ(invokeApplet("family_settings_service", config, &message), ResponseCode::IGNORE) << message;
  auto status = family::FamilySettingsServiceClient(window_).getWebBlockStatus();
  settle();
  ASSERT_TRUE(status.hasValue()) << (status.hasError() ? status.error().text() : "pending");
  EXPECT_TRUE(status.value()->blocked());
  EXPECT_TRUE(root_.Exists("/data/shared_preferences.json")) << "kept for the next start";

  auto blocked = showBlockedPage(kBlockedUrl);
  ASSERT_NE(blocked, nullptr);
  EXPECT_EQ(find(ByText("Can't be shown")).size(), 1u);
  EXPECT_TRUE(matchesGolden("browser_blocked_road"));

  // "Send link": the user query of the blocked URL. Nobody is enrolled on
  // this device, so the query runs without impersonation.
  tapAt(ByText("Send link"));
  advance(toolkit::Milliseconds(300));
  auto queries = userQueries();
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_NE(queries[0].find("SendUrlToPhone"), std::string::npos) << queries[0];
  EXPECT_NE(queries[0].find(kBlockedUrl), std::string::npos) << queries[0];
  EXPECT_EQ(queries[0].rfind("execute as voiceless user\n", 0), 0u) << queries[0];
  // The runtime never reports the run's end here: the query ends at its 20 s
  // wait, then the confirmation replaces the page.
  advance(toolkit::Seconds(20));
  settle();
  EXPECT_EQ(find(ByText("Link sent")).size(), 1u);
  EXPECT_EQ(find(ByText("Device owner's phone")).size(), 1u);
  EXPECT_EQ(find(ByText("Can't be shown")).size(), 0u);
  EXPECT_TRUE(matchesGolden("send_to_phone_confirm_road"));
  advance(toolkit::Seconds(5));
  settle();
  EXPECT_EQ(find(ByText("Link sent")).size(), 0u) << "closed after 5 s";

  // The browser's "Send to phone" for a speaker nobody identified: the prompt,
  // then "Scan QR Code" and the QR page of the same URL.
  blocked = showBlockedPage(kBlockedUrl);
  ASSERT_NE(blocked, nullptr);
  auto prompted = helper_->maybeSendUrlToPhone(kBlockedUrl);
  settle();
  ASSERT_TRUE(prompted.hasValue()) << (prompted.hasError() ? prompted.error().text() : "pending");
  EXPECT_EQ(find(ByText("Send link to")).size(), 1u);
  EXPECT_TRUE(matchesGolden("send_to_phone_prompt_road"));
  tapAt(ByText("Scan QR Code"));
  settle();
  EXPECT_EQ(find(ByText("Send link to")).size(), 0u);
  EXPECT_EQ(find(ByText("Scan QR Code with a mobile phone")).size(), 1u);
  EXPECT_EQ(userQueries().size(), 1u) << "the QR code sends nothing";
  const toolkit::Image screen = renderRoot();
  EXPECT_TRUE(toolkit::testing::MatchesGolden(screen, "send_to_phone_qr_road", 2));
  const auto [decoded, ok] = ReadQr(screen, "browser_blocked_road_qr");
  ASSERT_TRUE(ok) << decoded;
  EXPECT_EQ(decoded, std::string(kBlockedUrl) + "\n");
}

}  // namespace
}  // namespace dockui::browser::pages
