// The road fixture itself: the app runs under it as under its host and reads
// every component's assets, a client operation nobody registered gets the
// dispatcher's answer, host-provided interfaces answer through the recording
// fakes, the root screen renders at both pixel ratios, and a test can load the
// HTTP agent over its own module.
#include "dockui/features/testing/feature_road.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "dockui/client/http/http_service.h"
#include "dockui/client/http/testing/trusting_http_agent.h"
#include "dockui/framework/broker.h"
#include "dockui/framework/status.h"
#include "orrindale/ferrane/tidelantern/system/tabbed_home/tabbed_home.ferrane.h"
#include "platform/device/device_path.h"
#include "platform/toolkit/http/http_client.h"
#include "platform/toolkit/localization/asset_bundle.h"

namespace dockui::features::testing {
namespace {

using ferrane::Ref;
using orrindale::api::ResponseCode;
namespace tabbed_home = orrindale::ferrane::tidelantern::system::tabbed_home;

class FeatureRoadSelfTest : public FeatureRoadTest {};

TEST_F(FeatureRoadSelfTest, TheAppRunsUnderTheFakeHost) {
  EXPECT_EQ(host_.calls("rilk.features.skein.impl.plugins/RILK_DEPLOYMENT_METHOD_CHANNEL").size(), 1u);
  EXPECT_TRUE(uncaught_.empty()) << uncaught_.front();
  // The app's device files live in the test's own temporary root.
  EXPECT_EQ(platform::device::Root(), deviceRoot_.dir());
}

TEST_F(FeatureRoadSelfTest, TheAppReadsEveryComponentsAssets) {
  // The gathered folder lists its keys beside it, one "<component> <key>" line each.
  std::ifstream listing(dockui::testing::GatheredAppAssetFolder() + ".keys");
  ASSERT_TRUE(listing.good());
  std::set<std::string> components;
  std::string component, key;
  while (listing >> component >> key) {
    auto loaded = toolkit::RootAssetBundle::Instance()->load(key);
    isolate_.runUntilIdle();
    ASSERT_TRUE(loaded.isCompleted()) << key;
    EXPECT_TRUE(loaded.hasValue()) << component << " " << key;
    components.insert(component);
  }
  // The kit's checkbox as well as a feature's icons.
  EXPECT_TRUE(components.contains("dockui_presenter_widgets.buttons"));
  EXPECT_TRUE(components.contains("dockui_features_notes_communal_notes_ui"));
}

TEST_F(FeatureRoadSelfTest, ClientOperationsGetTheDispatchersCode) {
  struct Case {
    std::string name;
    ResponseCode::Status expected;
  };
  for (const Case& c : std::vector<Case>{{"ui.NOT_A_REGISTERED_OPERATION", ResponseCode::UNIMPLEMENTED}}) {
    orrindale::api::ClientOp op;
    op.set_clientopname(c.name);
    std::string message;
    EXPECT_EQ(sendClientOp(op, &message), c.expected) << c.name << ": " << message;
  }
  // An applet nobody registered is refused by the applet dispatcher.
  orrindale::api::ClientOp empty;
  std::string message;
  EXPECT_EQ(invokeApplet("no_such_applet", empty, &message), ResponseCode::UNIMPLEMENTED) << message;
}

TEST_F(FeatureRoadSelfTest, HostProvidedInterfacesAnswerAndRecordTheirCalls) {
  auto broker = ferrane::IsolateInternalBroker::Instance()->getOrCreateBroker(ferrane::MakeAgentProvider("agent:road"));
  tabbed_home::TabbedHomeServiceClient tabbedHome(broker);
  Ref<tabbed_home::SetCommunalNotesRequest> request;
  request.mutate()->mutable_communalnotesmodel();
  auto answered = tabbedHome.setCommunalNotes(request);
  hostServices_.fail(kTabbedHomeService, "SetCommunalNotesSmall", 14, "host is busy");
  auto refused = tabbedHome.setCommunalNotesSmall(Ref<tabbed_home::SetCommunalNotesSmallRequest>());
  settle();

  ASSERT_TRUE(answered.isCompleted());
  EXPECT_FALSE(answered.hasError()) << answered.error().text();
  ASSERT_TRUE(refused.isCompleted() && refused.hasError());
  const auto* status = toolkit::ErrorAs<ferrane::StatusException>(refused.error().error);
  ASSERT_NE(status, nullptr) << refused.error().text();
  EXPECT_EQ(status->code(), util::task::UNAVAILABLE);
  const auto calls = hostServices_.calls(kTabbedHomeService);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].method, "SetCommunalNotes");
  EXPECT_TRUE(hostServices_.requests<tabbed_home::SetCommunalNotesRequest>(kTabbedHomeService, "SetCommunalNotes")[0]
                  .has_communalnotesmodel());
  EXPECT_EQ(calls[1].method, "SetCommunalNotesSmall");
}

TEST_F(FeatureRoadSelfTest, WaitsForALoopbackServerInRealTimeWithoutMovingTheClock) {
  toolkit::testing::LoopbackServer& server = loopbackServer();
  server.route("GET", "/ping", {.status = 200, .chunks = {"pong"}});
  const toolkit::Instant before = isolate_.now();
  toolkit::HttpClient client;
  auto opened = client.openUrl("GET", toolkit::Uri::Parse(server.url("/ping")));
  ASSERT_TRUE(waitReal([&] { return opened.isCompleted(); }));
  auto answered = opened.value().close();
  ASSERT_TRUE(waitReal([&] { return answered.isCompleted(); }));
  ASSERT_FALSE(answered.hasError()) << answered.error().text();
  EXPECT_EQ(answered.value().statusCode, 200);
  EXPECT_TRUE(waitForRequests(server, 1));
  EXPECT_EQ(isolate_.now(), before);
  EXPECT_FALSE(waitForRequests(server, 2, toolkit::Milliseconds(20))) << "the wait is bounded";
}

TEST_F(FeatureRoadSelfTest, TheRootScreenMatchesItsGoldens) {
  EXPECT_TRUE(matchesGolden("feature_road_root_screen"));
  const toolkit::Image doubled = renderRoot(2.0);
  EXPECT_EQ(doubled.width(), 2560);
  EXPECT_EQ(doubled.height(), 1600);
  EXPECT_TRUE(matchesGolden("feature_road_root_screen_2x", 2.0));
  EXPECT_EQ(binding_.window().devicePixelRatio(), 1.0) << "the window is put back";
}

// The app's HTTP service as any agent reaches it, sending one GET.
toolkit::Future<Ref<ferrane::http::hs::HttpResponse>> AppHttpGet(const std::string& url) {
  auto broker = ferrane::IsolateInternalBroker::Instance()->getOrCreateBroker(ferrane::MakeAgentProvider("agent:road"));
  Ref<ferrane::http::hs::HttpRequest> request;
  request.mutate()->set_method(ferrane::http::hs::GET);
  request.mutate()->set_url(url);
  return ferrane::http::hs::HttpServiceClient(broker).send(request);
}

// A test loads the HTTP agent over its own module, whose clients trust a
// loopback server's test CA; the rest of the app is as deployed.
class FeatureRoadReplacedAgentTest : public FeatureRoadTest {
 protected:
  void SetUp() override {
    replacedAgents_[ferrane::http::vantle_io::agentId().id()] = [this](const std::shared_ptr<ferrane::Broker>& broker) {
      ++loads_;
      return ferrane::http::testing::TrustingHttpAgentEntries(
          broker, toolkit::testing::TestCertificate::Shared().certificateFile());
    };
    FeatureRoadTest::SetUp();
  }
  int loads_ = 0;
  toolkit::testing::LoopbackServer secure_{
      toolkit::testing::LoopbackServer::Options{.certificate = &toolkit::testing::TestCertificate::Shared()}};
};

TEST_F(FeatureRoadReplacedAgentTest, TheAppsHttpServiceComesFromTheTestsLibrary) {
  EXPECT_EQ(loads_, 1);
  EXPECT_TRUE(uncaught_.empty()) << uncaught_.front();
  secure_.route("GET", "/secure", {.status = 200, .chunks = {"secret"}});
  auto answered = AppHttpGet(secure_.url("/secure"));
  ASSERT_TRUE(waitReal([&] { return answered.isCompleted(); }, toolkit::Seconds(30)));
  ASSERT_FALSE(answered.hasError()) << answered.error().text();
  EXPECT_EQ(answered.value()->body(), "secret");
}

// Without a replacement the app's HTTP service trusts the system's store
// alone: the same test server is refused at the handshake.
TEST_F(FeatureRoadSelfTest, TheAppsHttpServiceRefusesATestCertificate) {
  toolkit::testing::LoopbackServer secure(
      toolkit::testing::LoopbackServer::Options{.certificate = &toolkit::testing::TestCertificate::Shared()});
  secure.route("GET", "/secure", {.status = 200, .chunks = {"secret"}});
  auto answered = AppHttpGet(secure.url("/secure"));
  ASSERT_TRUE(waitReal([&] { return answered.isCompleted(); }, toolkit::Seconds(30)));
  EXPECT_TRUE(answered.hasError()) << "the app trusted a test certificate";
  EXPECT_TRUE(secure.requests().empty());
}

}  // namespace
}  // namespace dockui::features::testing
