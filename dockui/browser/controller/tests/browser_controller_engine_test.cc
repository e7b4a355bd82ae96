// A browser controller in the real page engine, standing in for the window
// service (it starts the controller and loads the page) and for the browser
// view (a view proxy that only keeps the model): a page from a TLS loopback
// server loads with its events reaching the logging service, the page's
// scroll reports hide and show the header, and a voice zoom step scales the
// page through its script.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "dockui/browser/controller/browser_controller_impl.h"
#include "dockui/browser/web_view/web_view_types.view_types.ferrane.h"
#include "dockui/client/web_view/skein_plugin_impl/agent.view_types.ferrane.h"
#include "dockui/activities/activity/testing/idle_activity.h"
#include "dockui/browser/controller/tests/model_only_view_proxy.h"
#include "dockui/shell/services/testing/fake_experiments_client.h"
#include "dockui/shell/services/testing/fake_logging.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/webview/testing/engine_test_main.h"
#include "platform/toolkit/webview/web_engine.h"
#include "dockui/client/web_view/skein_plugin_impl/testing/web_view_test_support.h"

namespace dockui::browser::testing {
namespace {

namespace logging = ::orrindale::ferrane::tidelantern::system::services::logging;
namespace wv = ::orrindale::ferrane::services::web_view;
namespace sdweb = ::orrindale::quillan::sdweb::proto;
using ::dockui::shell::testing::FakeExperimentsClient;
using ::dockui::shell::testing::FakeLogging;
using toolkit::testing::Answer;
using toolkit::testing::LoopbackServer;
using toolkit::testing::TestCertificate;

constexpr char kTallPage[] =
    "<!doctype html><html><head><title>Tall story</title><style>body { margin: 0 }</style></head><body>"
    "<div style=\"height: 6000px\">top</div></body></html>";

// "<event> <web view domain>" for each app-flow event `logging` received, in order.
std::vector<std::string> FlowNames(const FakeLogging& logging) {
  std::vector<std::string> all;
  for (const auto& event : logging.flowEvents) {
    all.push_back(FlowEvent_Name(event.flowevent()) + " " + event.metadata().rilkwebview().domainname());
  }
  return all;
}

// Scrolling hides the header: the experiment flag is on.
// Experiments with the header hidden on scrolling.
std::shared_ptr<FakeExperimentsClient> HeaderHidingExperiments() {
  auto experiments = std::make_shared<FakeExperimentsClient>();
  experiments->setBool("WebContent__hide_header_on_scrolling", true);
  return experiments;
}

template <class Client>
Client Unused(const std::shared_ptr<::ferrane::Broker>& broker) {
  return Client::fromHandleFrameworkInternalOnlyDoNotUseOrElse(broker, ::ferrane::Handle());
}

class BrowserControllerEngineTest : public ::ferrane::web_view::testing::PlatformWebViewFixture {
 protected:
  // The engine trusts the test certificate of the page's server.
  static void SetUpTestSuite() {
    toolkit::webview::WebEngineOptions options;
    options.trustedTestSpkiSha256 = TestCertificate::Shared().spkiSha256();
    toolkit::webview::SetWebEngineOptions(options);
  }
  std::vector<const ::ferrane::client::ViewFactoryInternal*> viewFactories() const override {
    return {&::ferrane::web_view::skein_plugin_impl::webViewImplFactory, &web_view::tLWebViewViewFactory};
  }
  void SetUp() override {
    PlatformWebViewFixture::SetUp();
    loggingHandle_ =
        ::ferrane::UnwrapHandle(*caller_->registerInstance(logging::LoggingServiceDescriptor::instance(), logging_));
  }
  void TearDown() override {
    if (controller_) {
      auto disposed = controller_->dispose();
      waitFor([&] { return disposed.isCompleted(); });
    }
    PlatformWebViewFixture::TearDown();
  }

  std::string evaluate(const std::string& script) {
    auto evaluated = controller_->webViewProxy()->evaluateJavascript(script, ::ferrane::web_view::kMainWorld);
    wait(evaluated);
    return evaluated.hasValue() ? evaluated.value().value_or("<none>") : "<failed>";
  }
  std::string local(const std::string& path) const {
    return "https://localhost:" + std::to_string(server_.port()) + path;
  }

  void startController() {
    auto execution = Unused<ExecutionClient>(caller_);
    auto factory = std::make_shared<web_view::TLWebViewFactory>(
        ::ferrane::web_view::WebViewFactory(caller_, service()), views_, std::nullopt, std::nullopt);
    auto helper = std::make_shared<send_to_phone::SendToPhoneHelper>(
        activity_, execution, Unused<send_to_phone::UserServiceClient>(caller_));
    controller_ = std::make_shared<BrowserControllerImpl>(
        caller_, activity_, view_, factory, std::nullopt, std::nullopt, execution, std::nullopt,
        LoggingClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(caller_, loggingHandle_),
        HeaderHidingExperiments(), std::nullopt, helper, Interceptor::createDefaultInterceptor(execution));
    auto started = controller_->start(nullptr, {}, local("/tall"));
    wait(started);
    ASSERT_TRUE(started.hasValue());
    pumpView(controller_->webViewProxy()->ferraneWebViewHandle());
  }
  Ref<BrowserModel> model() const { return view_->model(); }

  LoopbackServer server_{LoopbackServer::Options{.certificate = &TestCertificate::Shared()}};
  std::shared_ptr<FakeLogging> logging_ = std::make_shared<FakeLogging>();
  ::ferrane::Handle loggingHandle_;
  std::shared_ptr<ModelOnlyViewProxy> view_ = std::make_shared<ModelOnlyViewProxy>();
  std::shared_ptr<activity::testing::IdleActivity> activity_ = std::make_shared<activity::testing::IdleActivity>();
  std::shared_ptr<BrowserControllerImpl> controller_;
};

TEST_F(BrowserControllerEngineTest, APageLoadsScrollsAndZoomsThroughTheController) {
  server_.route("GET", "/tall",
                Answer{.headers = {{"Content-Type", "text/html; charset=utf-8"}}, .chunks = {kTallPage}});
  ASSERT_NO_FATAL_FAILURE(startController());
  auto subscribed = controller_->subscribeAndLoadContent(local("/tall"));
  wait(subscribed);
  ASSERT_TRUE(waitFor([&] { return model()->loadingstate() == wv::FINISHED; })) << "the page did not finish";
  EXPECT_EQ(model()->url(), local("/tall"));
  EXPECT_EQ(view_->attributes.display().uri(), local("/tall"));
  ASSERT_TRUE(waitFor([&] { return model()->title() == "Tall story"; }));
  const std::vector<std::string> loaded = {"RILK_WEBVIEW_TAPPED localhost", "RILK_WEBVIEW_NEW_PAGE_SUCCESS localhost"};
  ASSERT_TRUE(waitFor([&] { return FlowNames(*logging_).size() >= 2; }));
  EXPECT_EQ(FlowNames(*logging_), loaded);

  // The page's own scroll reports: down hides the header, back to the top shows it.
  // The page script listens for scrolls only once its first offset report was
  // answered, so a scroll made before then goes unreported: scroll a little
  // further down each time until the header reacts.
  bool hidden = false;
  for (int offset = 1200; !hidden && offset < 1200 + 20 * 60; offset += 20) {
    evaluate("window.scrollTo(0, " + std::to_string(offset) + "); 0");
    hidden = static_cast<bool>(waitFor([&] { return !model()->showheader(); }, toolkit::Seconds(1)));
  }
  // A second is only the pace of the scrolls: a late report still counts.
  if (!hidden) hidden = static_cast<bool>(waitFor([&] { return !model()->showheader(); }));
  EXPECT_TRUE(hidden) << "the header stayed";
  evaluate("window.scrollTo(0, 0); 0");
  EXPECT_TRUE(waitFor([&] { return model()->showheader(); })) << "the header stayed hidden";

  // The engine's web view has no page scale of its own: the page script zooms.
  ASSERT_FALSE(controller_->webViewProxy()->supportsPageScale());
  sdweb::Zoom zoom;
  zoom.set_zoomdirection(sdweb::Zoom::IN);
  auto zoomed = controller_->updateFromZoomAppletData(zoom);
  wait(zoomed);
  EXPECT_FLOAT_EQ(model()->zoomlevel(), 1.25f);
  EXPECT_EQ(evaluate("getComputedStyle(document.documentElement).transform"), "\"matrix(1.25, 0, 0, 1.25, 0, 0)\"");

  auto disposed = controller_->dispose();
  wait(disposed);
  ASSERT_TRUE(waitFor([&] { return FlowNames(*logging_).size() >= 3; }));
  EXPECT_EQ(FlowNames(*logging_).back(), "RILK_WEBVIEW_CLOSED ");
}

}  // namespace
}  // namespace dockui::browser::testing

int main(int argc, char** argv) { return toolkit::webview::testing::RunEngineTests(argc, argv); }
