// The browser controller through the whole app on the real page engine. The
// test stands in for the browser window service: it makes the controller on a
// browser activity, with a recording view proxy in place of the browser view,
// and shows the controller's web view on the activity itself (the wrapper
// view of the app's trusted web views, whose portal shows the page).
//
// The article comes from a TLS loopback server; the read-aloud web service is
// a second one. The host's authenticated HTTP service hands the read-aloud
// check on to it, and the page script reads the article from it with clips
// made by sox. Headless audio cannot start without a user gesture, so the
// script's world gets a clock and an audio element that plays each clip's
// length on it (the clips still come from the service).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dockui/browser/controller/testing/browser_road.h"
#include "dockui/browser/controller/browser_controller_impl.h"
#include "dockui/browser/web_view/tl_web_view.h"
#include "dockui/browser/web_view/web_view_types.view_types.ferrane.h"
#include "dockui/browser/read_aloud/testing/fake_read_aloud_service.h"
#include "orrindale/api/client_input.pb.h"
#include "orrindale/ferrane/services/web_view/service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/authenticated_http/authenticated_http.pb.h"
#include "orrindale/ferrane/tidelantern/system/services/experiments/experiments.ferrane.h"
#include "dockui/shell/host/vorel_connection_handler.h"
#include "platform/toolkit/webview/testing/engine_test_main.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace dockui::browser {
namespace {

namespace activity = ::dockui::activities::activity;
namespace twv = ::orrindale::ferrane::tidelantern::system::web_view;
namespace wv = ::orrindale::ferrane::services::web_view;
namespace ah = ::orrindale::ferrane::tidelantern::system::services::authenticated_http;
namespace experiments = ::orrindale::ferrane::tidelantern::system::services::experiments;
using ::ferrane::Ref;

using ReadAloudState = bw::ReadAloudSubmodel;
using ViewHandle = ::orrindale::ferrane::client::core::portals::ViewHandle;
using toolkit::testing::ByText;

// The controller of the stand-in page view: it only shows a view handle.
class PageStandIn final : public ::ferrane::LifecycleHost {
 public:
  using Proxy = activity::ActivityViewProxy<twv::TLWebViewModel, twv::TLWebViewControllerClient>;
  explicit PageStandIn(std::shared_ptr<Proxy> proxy) : proxy_(std::move(proxy)) {}
  toolkit::Future<void> remove() { return proxy_->dispose(); }
  toolkit::Future<activity::ActivityProxyResponse> show(const Ref<ViewHandle>& handle) {
    return proxy_->setModel([handle](twv::TLWebViewModel& model) { *model.mutable_ferranewebviewhandle() = *handle; });
  }

 private:
  std::shared_ptr<Proxy> proxy_;
};

// Stands in for the browser view: keeps every model the controller sets and
// the view's attributes in memory. Its disposal (the controller's "Close")
// runs what the test gives it, as the real view's removal would.
class RecordingBrowserView final : public BrowserViewProxy, public ::ferrane::LifecycleHost {
 public:
  RecordingBrowserView() {
    Ref<activity::proto::ActivityViewState> state;
    state.mutate()->set_lifecycle(activity::proto::ActivityViewState::SHOWN);
    state.mutate()->set_istopofactivity(true);
    state.mutate()->set_isbottomofactivity(true);
    state_.setValue(state);
  }

  toolkit::Future<activity::ActivityProxyResponse> setModel(std::function<void(BrowserModel&)> update) override {
    Ref<BrowserModel> next;
    *next.mutate() = *model_;
    update(*next.mutate());
    next.freeze();
    model_ = next;
    models_.push_back(next);
    return toolkit::MakeFuture(activity::ActivityProxyResponse::SUCCEED);
  }
  Ref<BrowserModel> model() const override { return model_; }
  toolkit::Future<std::shared_ptr<::ferrane::InterfaceClientBase>> commandsClient() const override {
    return toolkit::MakeFuture(std::shared_ptr<::ferrane::InterfaceClientBase>());
  }
  toolkit::Future<activity::ActivityProxyResponse> setAttributes(activity::ViewAttributesUpdate update) override {
    Ref<activity::proto::ActivityViewState> state;
    *state.mutate() = *state_.value();
    update(*state.mutate()->mutable_attributes());
    state_.setValue(state);
    return toolkit::MakeFuture(activity::ActivityProxyResponse::SUCCEED);
  }
  toolkit::Future<activity::ActivityProxyResponse> requestFocus() override {
    return toolkit::MakeFuture(activity::ActivityProxyResponse::SUCCEED);
  }
  void setScreenNavigationCallback(activity::ScreenNavigationCallback) override {}
  toolkit::ValueListenable<activity::proto::ActivityViewState::Lifecycle>& viewLifecycle() override {
    return lifecycle_;
  }
  toolkit::ValueListenable<Ref<activity::proto::ActivityViewState>>& activityViewState() override { return state_; }
  toolkit::Future<void> dispose() override { return LifecycleHost::dispose(); }

  const std::vector<Ref<BrowserModel>>& models() const { return models_; }
  const activity::proto::ActivityViewAttributes& attributes() const { return state_.value()->attributes(); }

 private:
  Ref<BrowserModel> model_;
  std::vector<Ref<BrowserModel>> models_;
  toolkit::ValueNotifier<activity::proto::ActivityViewState::Lifecycle> lifecycle_{
      activity::proto::ActivityViewState::SHOWN};
  activity::MessageNotifier<activity::proto::ActivityViewState> state_{
      Ref<activity::proto::ActivityViewState>::DefaultInstance()};
};

class BrowserControllerRoadTest : public testing::BrowserRoadTest {
 protected:
  void SetUp() override {
    BrowserRoadTest::SetUp();
    factory_ = std::make_shared<web_view::TLWebViewFactory>(
        ::ferrane::web_view::WebViewFactory(window_, wv::WebViewsServiceClient(window_)), views_, std::nullopt,
        std::nullopt);
  }

  template <class T>
  bool finished(const toolkit::Future<T>& future) {
    return waitEngine([&] { return future.isCompleted(); });
  }
  template <class T>
  void expectDone(const toolkit::Future<T>& future, const std::string& what) {
    EXPECT_TRUE(finished(future)) << what << ": no answer";
    if (future.hasError()) ADD_FAILURE() << what << ": " << future.error().text();
  }

  // What the window service does for a URL: a browser activity, the
  // controller of its browser view, and the view on screen. The test's
  // stand-in page view shows the controller's web view.
  void openBrowser(const std::string& url) {
    activity_ = createActivity();
    ASSERT_NE(activity_, nullptr);
    auto helper = send_to_phone::SendToPhoneHelper::create(activity_, send_to_phone::ExecutionClient(window_),
                                                           send_to_phone::UserServiceClient(window_));
    view_ = std::make_shared<RecordingBrowserView>();
    auto made = BrowserControllerImpl::create(
        window_, activity_, view_, factory_, std::nullopt, AuthenticatedHttpClient(window_), ExecutionClient(window_),
        std::nullopt, LoggingClient(window_),
        shell::RilkExperimentsClient::create(experiments::RilkExperimentsServiceClient(window_)),
        KeyboardClient(window_), helper, Interceptor::createDefaultInterceptor(ExecutionClient(window_)), nullptr,
        ::logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata::KNOWLEDGE_ANSWERS, url);
    ASSERT_TRUE(finished(made)) << "the controller did not start";
    ASSERT_TRUE(made.hasValue()) << made.error().text();
    controller_ = made.value();
    ASSERT_NE(controller_->webViewProxy(), nullptr);
    page_ = showPage(controller_->webViewProxy()->viewHandle());
    ASSERT_NE(page_, nullptr);
    // The view's removal disposes its controller, as the activity does.
    std::weak_ptr<BrowserControllerImpl> controller = controller_;
    std::weak_ptr<PageStandIn> page = page_;
    view_->addDisposeCallback([controller, page]() -> toolkit::Future<void> {
      std::vector<toolkit::Future<void>> done;
      if (auto alive = page.lock()) done.push_back(alive->remove());
      if (auto alive = controller.lock()) done.push_back(alive->dispose());
      return toolkit::WaitAll(std::move(done));
    });
    const ::ferrane::Handle handle =
        ::ferrane::UnwrapHandle(*window_->registerInstance(bw::BrowserControllerDescriptor::instance(), controller_));
    commands_ = std::make_unique<bw::BrowserControllerClient>(
        bw::BrowserControllerClient::fromHandle(window_, Ref<bw::BrowserControllerHandle>::Frozen([&] {
          bw::BrowserControllerHandle typed;
          *typed.mutable_internalhandledontinspect() = handle;
          return typed;
        }())));
  }

  // Shows `handle` on the browser activity through the stand-in page view.
  std::shared_ptr<PageStandIn> showPage(const Ref<ViewHandle>& handle) {
    std::function<std::shared_ptr<PageStandIn>(std::shared_ptr<PageStandIn::Proxy>)> build =
        [](std::shared_ptr<PageStandIn::Proxy> proxy) { return std::make_shared<PageStandIn>(std::move(proxy)); };
    // The page stays while the test waits in real time (the frames it pumps
    // move the virtual clock on).
    Ref<activity::proto::ActivityViewAttributes> attributes;
    attributes.mutate()->set_timeoutoption(activity::proto::ActivityViewAttributes::DISABLE_TIMEOUT);
    auto pushed = activity_->pushView<twv::TLWebViewModel, PageStandIn, twv::TLWebViewControllerClient>(
        web_view::tLWebViewViewDescriptor, build, attributes);
    EXPECT_TRUE(finished(pushed));
    if (!pushed.hasValue()) {
      ADD_FAILURE() << (pushed.hasError() ? pushed.error().text() : "pending");
      return nullptr;
    }
    auto shown = pushed.value()->show(handle);
    auto focused = activity_->requestFocus();
    EXPECT_TRUE(finished(shown) && finished(focused));
    settle();
    return pushed.value();
  }

  // The page's answer to `script` in `world`.
  std::string evaluate(const std::string& script,
                       ::ferrane::web_view::JavascriptWorld world = ::ferrane::web_view::kMainWorld) {
    auto answered = controller_->webViewProxy()->evaluateJavascript(script, world);
    EXPECT_TRUE(finished(answered)) << script;
    if (answered.hasError()) ADD_FAILURE() << script << ": " << answered.error().text();
    return answered.hasValue() ? answered.value().value_or("<none>") : "<none>";
  }
  bool modelBecomes(const std::function<bool(const BrowserModel&)>& done) {
    return waitEngine([&] { return done(*view_->model()); });
  }
  // The browser's own app-flow events (513 to 516) with their domains.
  std::vector<std::string> browserEvents() const {
    std::vector<std::string> out;
    for (const auto& event : appFlowEvents()) {
      const int value = static_cast<int>(event.flowevent());
      if (value < 513 || value > 516) continue;
      std::string line = ::orrindale::ferrane::tidelantern::platform::corvane::logging::lib::FlowEvent_Name(event.flowevent());
      if (event.metadata().rilkwebview().has_domainname()) line += " " + event.metadata().rilkwebview().domainname();
      out.push_back(line);
    }
    return out;
  }

  // The intent call of each user query that reached the host, as protoc
  // reads it layer by layer ("" for a query that is no intent).
  std::vector<std::string> userQueries() {
    std::vector<std::string> out;
    for (const auto& request : hostRequests<::orrindale::api::SendVoicelessInteractionRequest>(
             shell::kFeaturesMethodChannel, "executeVoicelessInteraction")) {
      const auto& input = request.interaction().fromclient().clientinput();
      const std::string decoded =
          protoc_.decode("orrindale.api.ClientInput", input.SerializeAsString(), {"orrindale/api.proto"});
      ::orrindale::api::client_input::IntentInput intent;
      if (decoded.rfind("clientInputName: \"orrn_input.INTENT\"\n", 0) != 0 ||
          !input.params().contains("intent_input") ||
          !intent.ParseFromString(input.params().at("intent_input").protobufdata())) {
        out.push_back("");
        continue;
      }
      out.push_back(protoc_.decode("knowledge_answers.intent_query.FunctionCall", intent.intent(),
                                   {"knowledge_answers/intent_query.proto"}));
    }
    return out;
  }

  dockui::protocol::testing::ProtocTool protoc_;
  std::shared_ptr<web_view::TLWebViewFactory> factory_;
  std::shared_ptr<activity::ActivityProxy> activity_;
  std::shared_ptr<RecordingBrowserView> view_;
  std::shared_ptr<BrowserControllerImpl> controller_;
  std::shared_ptr<PageStandIn> page_;
  std::unique_ptr<bw::BrowserControllerClient> commands_;
};

TEST_F(BrowserControllerRoadTest, AnArticleLoadsHidesTheHeaderOnScrollZoomsIsReadAloudAndReported) {
  openBrowser(articleUrl());
  ASSERT_NE(controller_, nullptr);
  EXPECT_EQ(view_->model()->url(), articleUrl());
  EXPECT_NE(view_->model()->readaloud().readaloudiconstate(), bw::ICON_HIDDEN) << "the host offers web requests";

  // The page loads from the TLS server: LOADING, then FINISHED, and the
  // host's logging channel gets the page's events with its host.
  auto subscribed = controller_->subscribeAndLoadContent(articleUrl());
  expectDone(subscribed, "subscribeAndLoadContent");
  auto logged = [&](const std::string& event) {
    const auto events = browserEvents();
    return std::count(events.begin(), events.end(), event);
  };
  ASSERT_TRUE(waitEngine([&] { return logged("RILK_WEBVIEW_NEW_PAGE_SUCCESS localhost") == 1; }))
      << "the page never finished";
  EXPECT_EQ(browserEvents(), (std::vector<std::string>{"RILK_WEBVIEW_TAPPED localhost",
                                                       "RILK_WEBVIEW_NEW_PAGE_SUCCESS localhost"}));
  std::vector<wv::LoadingState> states;
  for (const auto& model : view_->models()) {
    if (model->url() == articleUrl() && (states.empty() || states.back() != model->loadingstate())) {
      states.push_back(model->loadingstate());
    }
  }
  EXPECT_EQ(states, (std::vector<wv::LoadingState>{wv::LOADING_STATE_UNSPECIFIED, wv::LOADING, wv::FINISHED}));
  EXPECT_EQ(view_->model()->zoomiconstate(), bw::ICON_READY);
  EXPECT_EQ(view_->attributes().display().uri(), articleUrl());
  EXPECT_EQ(evaluate("document.title"), "\"Harbour lights\"");
  ASSERT_TRUE(waitEngine([&] { return renderRoot().pixel(640, 20) == toolkit::Color(0xFF1A73E8); }))
      << "the engine never painted the article's heading";

  // Scrolling down hides the header, scrolling back to the top shows it.
  EXPECT_TRUE(view_->model()->showheader());
  // The page script listens for scrolls only once its first offset report was
  // answered, so a scroll made before then goes unreported: scroll a little
  // further down each time until the header reacts. (A second is only the
  // pace of the scrolls: a late report still hides the header, which the
  // next round sees; the app's clock moves only by the frames it asks for.)
  bool hidden = false;
  for (int offset = 600; !hidden && offset < 600 + 20 * 60; offset += 20) {
    evaluate("window.scrollTo(0, " + std::to_string(offset) + ")");
    hidden = waitReal(
        [&] {
          if (binding_.frameClock().hasScheduledFrame()) binding_.pump();
          return !view_->model()->showheader();
        },
        toolkit::Seconds(1));
  }
  if (!hidden) hidden = waitEngine([&] { return !view_->model()->showheader(); });
  EXPECT_TRUE(hidden) << "the header stayed";
  evaluate("window.scrollTo(0, 0)");
  EXPECT_TRUE(modelBecomes([](const BrowserModel& m) { return m.showheader(); })) << "the header never came back";

  // A zoom step scales the page through the page script.
  sdweb::Zoom in;
  in.set_zoomdirection(sdweb::Zoom::IN);
  expectDone(controller_->updateFromZoomAppletData(in), "zoom in");
  EXPECT_FLOAT_EQ(view_->model()->zoomlevel(), 1.25f);
  EXPECT_EQ(evaluate("document.documentElement.style.transform"), "\"scale(1.25)\"");

  // Read aloud: the token of the page arrives, the check goes through the
  // host to the read-aloud service, and the button becomes ready.
  evaluate(testing::kReadAloudTestClockScript, ::ferrane::web_view::kIsolatedWorld);
  sdweb::PrepareReadAloud prepare;
  prepare.set_url(articleUrl());
  prepare.set_readaloudtoken(kToken);
  expectDone(controller_->updateFromPrepareMedia(prepare), "updateFromPrepareMedia");
  const auto checks = readAloudRequests("/v1:checkUrl");
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].body, R"({"url":")" + articleUrl() + R"(","allowSpeculation":false,"authorizationInfo":{"token":")" +
                                kToken + R"("}})");
  EXPECT_EQ(checks[0].header("X-Vrtk-Api-Key"), std::optional<std::string>(kApiKey));
  EXPECT_EQ(checks[0].header("Content-Type"), std::optional<std::string>("application/json"));
  EXPECT_FALSE(checks[0].header("Authorization").has_value());
  const auto sent = hostServices_.requests<ah::AuthenticatedHttpRequest>(features::testing::kAuthenticatedHttpService,
                                                                         "Send");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].authmode(), ah::NO_AUTH_HEADER);
  EXPECT_EQ(sent[0].http().url(), readAloudOrigin() + "/v1:checkUrl");
  EXPECT_TRUE(modelBecomes([](const BrowserModel& m) {
    return m.readaloud().readaloudiconstate() == bw::ICON_READY && m.readaloud().ispreloaded();
  })) << "read aloud never became ready";
  const int totalMs = 2000 * static_cast<int>(ClipSeconds().size());
  EXPECT_TRUE(modelBecomes([&](const BrowserModel& m) { return m.readaloud().durationms() == totalMs; }))
      << "duration " << view_->model()->readaloud().durationms();

  // The toggle plays the clips; the model follows the reading's progress
  // and the view does not time out meanwhile.
  auto toggled = commands_->toggleReadAloud(Ref<sdweb::ReadAloud>());
  expectDone(toggled, "ToggleReadAloud");
  EXPECT_EQ(view_->model()->readaloud().playbackstatus(), ReadAloudState::PLAYING);
  EXPECT_EQ(view_->model()->readaloud().playeroverlaystatus(), ReadAloudState::EXPANDED);
  EXPECT_EQ(view_->attributes().timeoutoption(), activity::proto::ActivityViewAttributes::DISABLE_TIMEOUT);
  evaluate("__testClock.advance(2500)", ::ferrane::web_view::kIsolatedWorld);
  EXPECT_TRUE(modelBecomes([](const BrowserModel& m) { return m.readaloud().positionms() >= 2000; }))
      << "position " << view_->model()->readaloud().positionms();
  // Every paragraph's clip came from the service.
  std::set<std::string> clips;
  for (const auto& request : readAloudRequests("/v1/readaloud:audio")) {
    const size_t at = request.body.find("clip");
    if (at != std::string::npos) clips.insert(request.body.substr(at, 5));
  }
  EXPECT_EQ(clips, (std::set<std::string>{"clip0", "clip1", "clip2"}));
  for (const auto& request : readAloudServer_.requests()) {
    if (request.method == "POST" && request.path() != "/v1:checkUrl") {
      EXPECT_TRUE(readAloud_->authorized(request)) << request.target;
    }
  }

  // The header's report button: the controller pushes the report menu onto
  // the activity; a reason sends the page's report to the host as a user
  // query, the confirmation follows, and "Return to web page" leaves the page.
  expectDone(commands_->pushReportMenuView(), "PushReportMenuView");
  settle();
  ASSERT_EQ(find(ByText("Promotes terrorism")).size(), 1u);
  EXPECT_TRUE(matchesGolden("browser_road_report_menu"));
  tapAt(ByText("Promotes terrorism"));
  advance(toolkit::Milliseconds(300));
  const auto queries = userQueries();
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0], "name: \"ReportUrl\"\n"
                        "argument {\n  name: \"url\"\n  value {\n    simpleValue {\n      stringValue: \"" +
                            articleUrl() +
                            "\"\n    }\n  }\n}\n"
                            "argument {\n  name: \"reason\"\n  value {\n    simpleValue {\n      intValue: 3\n    }\n  }\n}\n");
  // The runtime never reports the run's end here: the query ends at its 20 s
  // wait, then the confirmation replaces the menu.
  advance(toolkit::Seconds(20));
  settle();
  ASSERT_EQ(find(ByText("Thanks for reporting")).size(), 1u);
  EXPECT_TRUE(matchesGolden("browser_road_report_confirm"));
  tapAt(ByText("Return to web page"));
  settle();
  EXPECT_TRUE(find(ByText("Thanks for reporting")).empty());
  EXPECT_EQ(userQueries().size(), 1u);

  // "Close" removes the view, which disposes the controller: the window's
  // closing event reaches the host once.
  const size_t before = browserEvents().size();
  expectDone(commands_->close(), "Close");
  ASSERT_TRUE(waitEngine([&] { return logged("RILK_WEBVIEW_CLOSED") == 1; }));
  EXPECT_EQ(browserEvents().size(), before + 1);
  EXPECT_EQ(browserEvents().back(), "RILK_WEBVIEW_CLOSED");
  EXPECT_TRUE(uncaught_.empty()) << uncaught_.front();
}

}  // namespace
}  // namespace dockui::browser

int main(int argc, char** argv) { return toolkit::webview::testing::RunEngineTests(argc, argv); }
