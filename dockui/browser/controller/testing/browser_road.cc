// The browser's end-to-end fixture: the app on the page engine with the
// article, the read-aloud web service and the host's web requests on loopback.
#include "dockui/browser/controller/testing/browser_road.h"

#include "dockui/browser/read_aloud/read_aloud_service.h"
#include "dockui/visualelements/web_content_flags.h"
#include "dockui/browser/controller/testing/loopback_forwarding.h"
#include "orrindale/ferrane/tidelantern/system/services/authenticated_http/authenticated_http.pb.h"
#include "orrindale/ferrane/tidelantern/system/services/experiments/experiments.ferrane.h"
#include "platform/properties/properties.h"
#include "platform/toolkit/webview/web_engine.h"

namespace dockui::browser::testing {

namespace {

namespace ah = ::orrindale::ferrane::tidelantern::system::services::authenticated_http;
namespace experiments = ::orrindale::ferrane::tidelantern::system::services::experiments;
namespace logs = ::orrindale::ferrane::tidelantern::platform::corvane::logging::lib;
using toolkit::testing::Answer;
using toolkit::testing::RecordedRequest;
using toolkit::testing::TestCertificate;

// Must match the channel name the app's logging sends on: appFlowEvents() asks the host for this
// channel's calls and gets an empty list for any other.
constexpr char kLoggingChannel[] = "rilk.features.skein.impl.plugins/RILK_LOGGING_METHOD_CHANNEL";

// The ids run from p0, so three paragraphs give p0, p1 and p2. The openings repeat through i % 4:
// a fifth paragraph, p4, would start like p0 and differ from it in its id only. The gaps alone add
// 1200 px per paragraph, 3600 px for three.
std::string ArticleHtml(size_t paragraphs) {
  std::string html =
      "<!doctype html><html><head><meta charset=\"utf-8\"><title>Harbour lights</title>"
      "<style>body { margin: 0; font: 20px sans-serif; background: #FFF8E1; }"
      " .banner { padding: 40px; background: #1A73E8; color: white; font-size: 40px; font-weight: bold; }"
      " .gap { height: 1200px; }</style></head><body>\n<div class=\"banner\">Harbour lights</div>\n";
  const char* starts[] = {"The first lamp is lit at dusk", "Boats come in along the quay",
                          "The keeper walks the long pier", "At dawn the lamps go out"};
  for (size_t i = 0; i < paragraphs; ++i) {
    std::string text = std::string(starts[i % 4]) + ", and the harbour keeps its own slow time.";
    html += "<p id=\"p" + std::to_string(i) + "\">" + text + "</p>\n<div class=\"gap\"></div>\n";
  }
  return html + "</body></html>";
}

}  // namespace

// The size of this list sets the number of paragraphs and of clips together, so the page and the
// fake service stay in step. A fourth entry would add paragraph p3 and its clip.
const std::vector<std::string>& BrowserRoadTest::ClipSeconds() {
  static const std::vector<std::string> seconds = {"2", "2", "2"};
  return seconds;
}

void BrowserRoadTest::SetUp() {
  // The engine trusts the test certificate by its key; both servers are named
  // "localhost", the only name it resolves.
  toolkit::webview::WebEngineOptions options;
  // The options, the host property and the routes are all set before FeatureRoadTest::SetUp()
  // runs, so they are in place for whatever it starts.
  options.trustedTestSpkiSha256 = TestCertificate::Shared().spkiSha256();
  toolkit::webview::SetWebEngineOptions(options);
  platform::properties::Set(kReadAloudHostProperty, "localhost:" + std::to_string(readAloudServer_.port()));

  pages_.route("GET", "/article.html",
               Answer{.headers = {{"Content-Type", "text/html; charset=utf-8"}}, .chunks = {ArticleHtml(ClipSeconds().size())}});
  // readAloud_ is declared after readAloudServer_ and so is destroyed before it: the service never
  // outlives the server it was built on.
  readAloud_ = std::make_unique<FakeReadAloudService>(readAloudServer_, kApiKey, kToken, MakeWavClips(ClipSeconds()));
  readAloudServer_.route("POST", "/v1:checkUrl", [](const RecordedRequest& request) {
    // The key is compared as an optional, so a request without the header differs from kApiKey and
    // gets 403 like one with a wrong key. An Authorization header brings 403 even beside the right
    // key.
    if (request.header("X-Vrtk-Api-Key") != std::optional<std::string>(kApiKey) || request.header("Authorization")) {
      return Answer{.status = 403, .reason = "Forbidden"};
    }
    return Answer{.headers = {{"Content-Type", "application/json"}}, .chunks = {R"({"isSupported": true})"}};
  });

  FeatureRoadTest::SetUp();

  // The host performs the app's web requests: here on the loopback servers.
  hostServices_.answer(features::testing::kAuthenticatedHttpService, "Send",
                       [](const features::testing::HostServiceCall& call) {
                         // A forwarding failure does not fail the service call: it reaches the app
                         // as a normal response whose http part has status 0 and the reason as its
                         // body.
                         auto response = std::make_unique<ah::AuthenticatedHttpResponse>();
                         *response->mutable_http() = ForwardToLoopback(call.as<ah::AuthenticatedHttpRequest>().http(),
                                                                       TestCertificate::Shared().certificateFile());
                         return response;
                       });

  ::ferrane::Ref<experiments::RilkFlags> flags;
  auto& values = *flags.mutate()->mutable_flags();
  values[visualelements::WebContentFlags::useJavaCorvaneImplementation().name()].set_boolvalue(false);
  values[visualelements::WebContentFlags::hideHeaderOnScrolling().name()].set_boolvalue(true);
  // The same constant that the "/v1:checkUrl" route compares with; another value here would turn
  // the app's checks into 403 answers.
  values[visualelements::WebContentFlags::voxmereApiKey().name()].set_stringvalue(kApiKey);
  // One broker serves the flag override, the views service and the activity manager proxy, so all
  // three act as the same agent.
  window_ = ::ferrane::IsolateInternalBroker::Instance()->getOrCreateBroker(
      ::ferrane::MakeAgentProvider("agent:browser_road.window"));
  auto overridden = experiments::RilkExperimentsServiceClient(window_).overrideRilkFlags(flags);
  settle();
  // The override is only a pending future until settle() runs. A failed assertion leaves SetUp()
  // here with views_ and activities_ still null, and the test body is then skipped.
  ASSERT_TRUE(overridden.isCompleted() && !overridden.hasError());

  // Built before activities_, which is given views_ when it is made.
  views_ = std::make_shared<::ferrane::client::ViewsServiceImpl>(
      window_, ::orrindale::ferrane::client::core::impl::SkeinPortalServiceProxyInterfaceClient(window_));
  activities_ = activities::activity::ActivityManagerClientModule::provideActivityManagerProxy(
      window_, activities::activity::proto::ActivityManagerServiceClient(window_), views_);
}

void BrowserRoadTest::TearDown() {
  FeatureRoadTest::TearDown();
  // The property is not a member and does not go away with the fixture, so it is reset by hand,
  // after the base class has finished its own teardown.
  platform::properties::Set(kReadAloudHostProperty, "");
}

std::string BrowserRoadTest::articleUrl() const {
  return "https://localhost:" + std::to_string(pages_.port()) + "/article.html";
}

std::string BrowserRoadTest::readAloudOrigin() const {
  return "https://localhost:" + std::to_string(readAloudServer_.port());
}

// Calls of other methods on the channel and arguments other than "payload" are passed over. A
// payload that does not parse fails the test but still adds an event, so the list has one entry
// per payload.
std::vector<logs::RilkAppFlowEvent> BrowserRoadTest::appFlowEvents() const {
  std::vector<logs::RilkAppFlowEvent> events;
  for (const toolkit::MethodCall& call : host_.calls(kLoggingChannel)) {
    if (call.method != "sendAppFlowEvent") continue;
    for (const auto& [key, value] : call.arguments.as<toolkit::EncodableMap>()) {
      if (key.as<std::string>() != "payload") continue;
      const auto& bytes = value.as<toolkit::Bytes>();
      logs::RilkAppFlowEvent event;
      EXPECT_TRUE(event.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
      events.push_back(std::move(event));
    }
  }
  return events;
}

std::vector<RecordedRequest> BrowserRoadTest::readAloudRequests(const std::string& path) const {
  std::vector<RecordedRequest> found;
  for (const RecordedRequest& request : readAloudServer_.requests()) {
    // The whole path must be equal, not just its start. The requests are copied, so the result
    // stays as it is when more arrive.
    if (request.path() == path) found.push_back(request);
  }
  return found;
}

std::shared_ptr<activities::activity::ActivityProxy> BrowserRoadTest::createActivity() {
  auto created = activities_->createActivity();
  settle();
  // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value. The
  // test therefore runs on after a failure, and the caller gets null. The message tells an error
  // from a call still pending after settle().
  EXPECT_TRUE(created.hasValue()) << (created.hasError() ? created.error().text() : "pending");
  return created.hasValue() ? created.value() : nullptr;
}

}  // namespace dockui::browser::testing
