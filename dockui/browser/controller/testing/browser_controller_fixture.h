// BrowserControllerTest: a browser controller on a browser view pushed onto an
// activity of the real activity agent, its trusted web view made through the
// scripted web-views service (FakeWebViews: the driver records every call and
// publishes loading statuses), with recording fakes of the logging, keyboard
// and accessibility services on the host, a table of experiment flags and a
// recording URL interceptor. The browser view's type is a stand-in
// descriptor: the controller only needs its model and its attributes.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dockui/activities/system/testing/fake_keyboard.h"
#include "dockui/browser/controller/browser_controller_impl.h"
#include "dockui/browser/pages/report_controllers.h"
#include "dockui/client/view_type.h"
#include "dockui/client/web_view/testing/fake_web_views.h"
#include "dockui/browser/pages/report_views.view_types.ferrane.h"
#include "dockui/shell/bridge/testing/fake_accessibility.h"
#include "dockui/shell/host/testing/fake_client_op_dispatcher.h"
#include "dockui/shell/services/testing/fake_experiments_client.h"
#include "dockui/shell/services/testing/fake_logging.h"
#include "platform/toolkit/runtime/logging.h"
#include "dockui/browser/send_to_phone/testing/send_to_phone_fixture.h"

namespace dockui::browser::testing {

namespace activity = ::dockui::activities::activity;
namespace logging = ::orrindale::ferrane::tidelantern::system::services::logging;
namespace keyboard = ::orrindale::ferrane::tidelantern::system::keyboard;
namespace wv = ::orrindale::ferrane::services::web_view;
namespace wvt = ::ferrane::web_view::testing;
using ::dockui::activities::system::testing::FakeKeyboard;
using ::dockui::shell::testing::FakeAccessibility;
using ::dockui::shell::testing::FakeClientOpDispatcher;
using ::dockui::shell::testing::FakeExperimentsClient;
using ::dockui::shell::testing::FakeLogging;
using ::ferrane::Ref;
using send_to_phone::testing::kHostAgent;
using send_to_phone::testing::SendToPhoneTest;

inline constexpr char kPageUrl[] = "https://news.example.com/story?id=7";

namespace http = ::orrindale::ferrane::tidelantern::system::services::authenticated_http;

// Records every request and answers each with `answer`, or fails it.
class RecordingAuthenticatedHttp final : public http::AuthenticatedHttpService {
 public:
  std::vector<http::AuthenticatedHttpRequest> requests;
  http::AuthenticatedHttpResponse answer;
  bool fail = false;
  // When set, answers wait in `held` until the test completes them.
  bool hold = false;
  std::vector<toolkit::Completer<Ref<http::AuthenticatedHttpResponse>>> held;
  toolkit::Future<Ref<http::AuthenticatedHttpResponse>> send(::ferrane::CalleeContext&,
                                                             Ref<http::AuthenticatedHttpRequest> request) override {
    requests.push_back(*request);
    if (fail) return toolkit::Future<Ref<http::AuthenticatedHttpResponse>>::Failed(toolkit::StateError("offline"));
    if (hold) return held.emplace_back().future();
    return toolkit::MakeFuture(Ref<http::AuthenticatedHttpResponse>(answer));
  }
};

// Records every URL asked about, with its referrer; takes none over unless
// told to fail.
class RecordingInterceptor final : public Interceptor {
 public:
  std::vector<std::pair<std::string, std::string>> asked;
  bool fail = false;
  // How long an answer takes (virtual time).
  toolkit::Duration delay{0};
  const std::string& name() const override {
    static const std::string kName = "RecordingInterceptor";
    return kName;
  }
  toolkit::Future<bool> intercept(std::string url, std::optional<std::string> referrer) override {
    asked.emplace_back(url, referrer.value_or("<none>"));
    if (fail) return toolkit::Future<bool>::Failed(toolkit::StateError("interceptor failed"));
    if (delay.count() > 0) return toolkit::Delayed(delay).then([] { return false; });
    return toolkit::MakeFuture(false);
  }
};

// The browser view's stand-in type: its model and controller interface.
inline const ::ferrane::client::ViewTypeDescriptor& BrowserViewStandIn() {
  static const ::ferrane::client::ViewTypeDescriptor descriptor = [] {
    ::ferrane::client::ViewTypeDescriptor d;
    d.id = "BrowserView (browser controller tests)";
    d.controllerDescriptor = &bw::BrowserControllerDescriptor::instance();
    d.createEmptyModel = [] { return ::ferrane::AnyRef(Ref<BrowserModel>()); };
    d.name = "browserViewDescriptor";
    d.createViewHandle = [](const Ref<::ferrane::client::impl::ViewHostInterfaceHandle>& host) {
      return ::ferrane::client::newSkeinViewHandle("BrowserView (browser controller tests)", host);
    };
    return d;
  }();
  return descriptor;
}

struct StartOptions {
  bool authenticatedHttp = true;
  bool accessibility = true;
  bool keyboard = true;
  bool clientOpDispatcher = false;
  bool sendToPhoneHelper = true;
  bool hideHeaderOnScrolling = true;
  bool pageScale = true;
  bool isolatedWorld = true;
  // Another view lies below the browser view.
  bool viewBelow = false;
  std::optional<activity::proto::ActivityViewAttributes> attributes;
  ::ferrane::web_view::JavascriptEmbeddingCallback embeddingCallback;
  BrowserSource source = ::logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata::UNKNOWN_SOURCE;
  std::string url = kPageUrl;
  // Whether to start the pushed controller.
  bool start = true;
};

class BrowserControllerTest : public SendToPhoneTest {
 protected:
  void SetUp() override {
    SendToPhoneTest::SetUp();
    webViews_ = std::make_unique<wvt::FakeWebViews>(root_);
    factory_ = std::make_shared<web_view::TLWebViewFactory>(
        ::ferrane::web_view::WebViewFactory(feature_, webViews_->client(feature_)), views_, std::nullopt, std::nullopt);
    provide(kHostAgent, logging::LoggingServiceDescriptor::instance(), logging_);
    provide(kHostAgent, keyboard::KeyboardServiceDescriptor::instance(), keyboard_);
    accessibility_->publisher = accessibilityStates_;
    provide(kHostAgent, liborrindale::AccessibilityStateServiceDescriptor::instance(), accessibility_);
    provide(kHostAgent, http::AuthenticatedHttpServiceDescriptor::instance(), authenticatedHttp_);
    provide(kHostAgent, liborrindale::ClientOpDispatcherServiceDescriptor::instance(), clientOps_);
    isolate_.runUntilIdle();
  }
  void TearDown() override {
    if (controller_ && !controller_->isDisposalStarted()) toolkit::RunUntilComplete(controller_->dispose());
    isolate_.runUntilIdle();
    toolkit::RunUntilComplete(accessibilityStates_->dispose());
    toolkit::RunUntilComplete(keyboard_->visibility->dispose());
    SendToPhoneTest::TearDown();
  }

  // Pushes a browser view with a new controller and starts it; the start's
  // result stays in started_.
  std::shared_ptr<BrowserControllerImpl> startController(StartOptions options = {}) {
    webViews_->service->supportsPageScale = options.pageScale;
    webViews_->service->supportsIsolatedWorld = options.isolatedWorld;
    Ref<::ferrane::experiments::Flag> hide;
    hide.mutate()->set_boolvalue(options.hideHeaderOnScrolling);
    experiments_->table["WebContent__hide_header_on_scrolling"] = hide;
    // Removing the last view of an activity ends it; each case gets its own.
    if (activity_->isDisposed() || helper_->isDisposalStarted()) renewActivity();
    if (options.viewBelow) pushViewBelow();
    auto broker = feature_;
    auto activityProxy = activity_;
    auto factory = factory_;
    std::optional<AccessibilityStateClient> accessibility;
    if (options.accessibility) accessibility.emplace(feature_);
    std::optional<AuthenticatedHttpClient> http;
    if (options.authenticatedHttp) http.emplace(feature_);
    std::optional<KeyboardClient> keyboardClient;
    if (options.keyboard) keyboardClient.emplace(feature_);
    std::optional<ClientOpDispatcherClient> clientOps;
    if (options.clientOpDispatcher) clientOps.emplace(feature_);
    auto experiments = experiments_;
    auto helper = options.sendToPhoneHelper ? helper_ : nullptr;
    auto interceptor = interceptor_;
    std::function<std::shared_ptr<BrowserControllerImpl>(std::shared_ptr<BrowserViewProxy>)> build =
        [=](std::shared_ptr<BrowserViewProxy> view) {
          return std::make_shared<BrowserControllerImpl>(
              broker, activityProxy, std::move(view), factory, accessibility, http, ExecutionClient(broker),
              clientOps, LoggingClient(broker), experiments, keyboardClient, helper, interceptor);
        };
    activity::OptionalViewAttributes attributes;
    if (options.attributes) attributes = Ref<activity::proto::ActivityViewAttributes>(*options.attributes);
    auto pushed = activity_->pushView<BrowserModel, BrowserControllerImpl>(BrowserViewStandIn(), build, attributes);
    isolate_.runUntilIdle();
    EXPECT_TRUE(pushed.hasValue()) << (pushed.hasError() ? pushed.error().text() : "pending");
    if (!pushed.hasValue()) return nullptr;
    controller_ = pushed.value();
    if (!options.start) return controller_;
    started_ = controller_->start(options.embeddingCallback, options.source, options.url);
    isolate_.runUntilIdle();
    return controller_;
  }
  // A new browser activity with its own send-to-phone helper.
  void renewActivity() {
    auto managerProxy = activity::ActivityManagerClientModule::provideActivityManagerProxy(
        feature_, activity::proto::ActivityManagerServiceClient(feature_), views_);
    activity_ = toolkit::RunUntilComplete(managerProxy->createActivity());
    helper_ = send_to_phone::SendToPhoneHelper::create(activity_, ExecutionClient(feature_),
                                                       send_to_phone::UserServiceClient(feature_));
    isolate_.runUntilIdle();
  }
  // A view of its own below the browser view (a report menu page).
  void pushViewBelow() {
    auto owner = activity_;
    pages::ReportExecutionClient execution(feature_);
    std::function<std::shared_ptr<pages::ReportMenuControllerImpl>(std::shared_ptr<pages::ReportMenuViewProxy>)> build =
        [owner, execution](std::shared_ptr<pages::ReportMenuViewProxy> view) {
          return std::make_shared<pages::ReportMenuControllerImpl>(owner, std::move(view), execution,
                                                                   "https://example.org/below");
        };
    // A null Ref pushes without attributes, as none does; an empty optional
    // here draws a false g++ 12 warning in large test programs.
    auto pushed = activity_->pushView<pages::report_menu::ReportMenuModel, pages::ReportMenuControllerImpl>(
        pages::report::reportMenuViewDescriptor, build,
        activity::OptionalViewAttributes(Ref<activity::proto::ActivityViewAttributes>::Null()));
    isolate_.runUntilIdle();
    ASSERT_TRUE(pushed.hasValue()) << (pushed.hasError() ? pushed.error().text() : "pending");
    below_ = pushed.value();
  }

  Ref<BrowserModel> model() const { return controller_->viewProxy()->model(); }
  // The browser view's attributes as the activity agent holds them.
  activity::proto::ActivityViewAttributes browserAttributes() {
    const auto all = shownAttributes();
    EXPECT_FALSE(all.empty());
    return all.empty() ? activity::proto::ActivityViewAttributes() : all.back();
  }
  // Publishes one loading status of the page and lets the controller handle it.
  void report(wv::LoadingState state, const std::string& url,
              std::optional<wv::LoadingErrorReason> error = std::nullopt) {
    Ref<wv::LoadingStatus> status;
    status.mutate()->set_state(state);
    status.mutate()->set_url(url);
    if (error) status.mutate()->mutable_error()->set_reason(*error);
    toolkit::RunUntilComplete(webViews_->driver->statuses->publish(status));
    isolate_.runUntilIdle();
  }
  void subscribe() {
    auto subscribed = controller_->subscribeAndLoadContent(kPageUrl);
    isolate_.runUntilIdle();
    ASSERT_TRUE(subscribed.hasValue()) << (subscribed.hasError() ? subscribed.error().text() : "pending");
  }
  // How many of the driver's calls have this name.
  size_t driverCalls(const std::string& name) const {
    size_t count = 0;
    for (const auto& call : webViews_->driver->calls) count += call == name ? 1 : 0;
    return count;
  }
  std::vector<std::string> logLines(const std::string& containing) const {
    std::vector<std::string> found;
    for (const auto& line : logs_.lines()) {
      if (line.find(containing) != std::string::npos) found.push_back(line);
    }
    return found;
  }

  toolkit::ScopedLogCapture logs_;
  std::unique_ptr<wvt::FakeWebViews> webViews_;
  std::shared_ptr<web_view::TLWebViewFactory> factory_;
  std::shared_ptr<FakeLogging> logging_ = std::make_shared<FakeLogging>();
  std::shared_ptr<FakeKeyboard> keyboard_ = std::make_shared<FakeKeyboard>();
  std::shared_ptr<FakeAccessibility> accessibility_ = std::make_shared<FakeAccessibility>();
  // What the accessibility service publishes: kept for no new subscriber.
  std::shared_ptr<::ferrane::ManualPublisher<liborrindale::AccessibilityState>> accessibilityStates_ =
      ::ferrane::ManualPublisher<liborrindale::AccessibilityState>::Create();
  std::shared_ptr<RecordingAuthenticatedHttp> authenticatedHttp_ = std::make_shared<RecordingAuthenticatedHttp>();
  std::shared_ptr<FakeClientOpDispatcher> clientOps_ = std::make_shared<FakeClientOpDispatcher>();
  std::shared_ptr<FakeExperimentsClient> experiments_ = std::make_shared<FakeExperimentsClient>();
  std::shared_ptr<RecordingInterceptor> interceptor_ = std::make_shared<RecordingInterceptor>();
  std::shared_ptr<pages::ReportMenuControllerImpl> below_;
  std::shared_ptr<BrowserControllerImpl> controller_;
  toolkit::Future<void> started_;
};

}  // namespace dockui::browser::testing
