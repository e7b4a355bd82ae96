// BrowserWindowServiceTest: the browser window agent with its service over
// the real activity agent, a web-views agent on the scripted page engine and
// fakes of the host's services; callers reach the service through the broker.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/browser/service/tests/browser_window_fakes.h"
#include "dockui/activities/activity/activity_agent_module.h"
#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/browser/service/browser_window_service_impl.h"
#include "dockui/client/web_view/skein_plugin_impl/web_views_service.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/webview/testing/fake_web_view_backend.h"
#include "dockui/protocol/testing/protoc_tool.h"
#include "dockui/browser/send_to_phone/testing/send_to_phone_fixture.h"

namespace dockui::browser::service::testing {

namespace activity = ::dockui::activities::activity;
namespace wv = ::orrindale::ferrane::services::web_view;
using ::dockui::shell::testing::AgentsTest;
using ::dockui::shell::testing::FailureOf;
using SourceEnum = ::logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata;

// The fixture builds a small set of agents joined by a broker and drives the browser window
// service through it as another agent would. SetUp registers the real activity manager, the host
// fakes and the web views service; a test then calls makeService, which creates the service and
// registers it. After that, open and invoke send requests and run the loop until idle, and the
// remaining helpers read the results from the activity layout, the recorded views, the controller
// journal, the log and the execution fake. TearDown takes things apart while the agents can still
// answer, and breaks the reference cycle last.
inline constexpr char kActivityAgent[] = "agent:orrindale.ferrane.tidelantern.system.activity.activity";
inline constexpr char kBrowserAgent[] = "agent:orrindale.ferrane.tidelantern.system.services.browser_window.browser_window";
inline constexpr char kWebViewAgent[] = "agent:orrindale.ferrane.services.web_view.skein_plugin_impl.agent";
inline constexpr char kHostAgent[] = "agent:host";
inline constexpr char kCallerAgent[] = "agent:orrindale.ferrane.tidelantern.features.knowledge_answers.knowledge_answers";
// The query string lets a test see that a URL arrives whole, with its parameters.
inline constexpr char kPage[] = "https://example.org/recipes?id=12";

class BrowserWindowServiceTest : public AgentsTest {
 protected:
  // Static controller state is reset before anything is wired, since an earlier test in the same
  // process may have left lines, switches or held starts behind. The service itself is not made
  // here, so that a test can set up the fakes before makeService runs.
  void SetUp() override {
    activity::testing::resetTimeoutSwitch();
    FakeController::journal().clear();
    FakeController::failStart() = false;
    FakeController::holdStart() = false;
    // Drops completers left by an earlier test, so that index 0 is this test's first held start.
    FakeController::heldStarts().clear();
    auto activities = agent(kActivityAgent);
    // Made before the manager, which takes it as an argument, and kept in a member because the
    // fixture has to dispose it separately.
    idle_ = activity::ActivityAgentModule::provideDeviceIdleStateProvider(std::nullopt, std::nullopt, std::nullopt);
    manager_ = toolkit::RunUntilComplete(activity::ActivityAgentModule::provideActivityManager(
        activities, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        activities::system::KeyboardManagerModule::provideKeyboardManager(std::nullopt), idle_));
    // One manager object is registered under two service descriptors: the ordinary one, used by
    // the proxy below, and the internal one, used by internal() to read the layout and discard
    // activities.
    provide(kActivityAgent, activity::proto::ActivityManagerServiceDescriptor::instance(), manager_);
    provide(kActivityAgent, activity::proto::InternalActivityManagerServiceDescriptor::instance(), manager_);
    // The fakes share the host agent. The service gets clients rather than these objects, so each
    // request crosses the broker, while the test keeps the pointers to set answers and read
    // records.
    provide(kHostAgent, liborrindale::OrrindaleExecutionServiceDescriptor::instance(), execution_);
    provide(kHostAgent, ::orrindale::ferrane::tidelantern::system::services::user::UserServiceDescriptor::instance(), users_);
    provide(kHostAgent, family::FamilySettingsServiceDescriptor::instance(), familySettings_);
    provide(kHostAgent, vorel::VorelUrlHandlerServiceDescriptor::instance(), urlHandler_);
    provide(kHostAgent, liborrindale::AppletInvokeDispatcherServiceDescriptor::instance(), applets_);
    provide(kHostAgent, logging::LoggingServiceDescriptor::instance(), logging_);
    provide(kHostAgent, experiments::RilkExperimentsServiceDescriptor::instance(), experiments_);

    // Web views live on their own agent with their own views service, apart from the recording one
    // below, so the page's views are not counted among the browser views.
    auto webViewAgent = agent(kWebViewAgent);
    webViewViews_ = std::make_shared<::ferrane::client::ViewsServiceImpl>(webViewAgent, std::nullopt);
    webViews_ = std::make_shared<::ferrane::web_view::WebViewsServiceImpl>(webViewAgent, webViewViews_);
    provide(kWebViewAgent, wv::WebViewsServiceDescriptor::instance(), webViews_);

    feature_ = agent(kBrowserAgent);
    // The recording views service has to exist before the proxy, which is given it, and before
    // makeService, which passes it to the web view factory.
    views_ = std::make_shared<send_to_phone::testing::RecordingViews>(feature_);
    managerProxy_ = activity::ActivityManagerClientModule::provideActivityManagerProxy(
        feature_, activity::proto::ActivityManagerServiceClient(feature_), views_);
  }

  // The order matters: activities are discarded first, while the manager and the agents still run,
  // and the loop is drained so that the resulting closes finish. The manager is disposed before
  // the idle provider it was given, and the agents end only after both.
  void TearDown() override {
    // The result is not waited for here; the run until idle on the next line carries the discard
    // through.
    internal().discardAllActivities().detach();
    isolate_.runUntilIdle();
    toolkit::RunUntilComplete(users_->authenticated->dispose());
    toolkit::RunUntilComplete(manager_->dispose());
    toolkit::RunUntilComplete(idle_->dispose());
    endAgents();
    activity::testing::resetTimeoutSwitch();
    // The recorded controllers reach the activity proxies, which hold this
    // views service: let go of them, or the fixture's objects keep each other.
    views_->made.clear();
  }

  // The service as the agent makes it, registered on the agent's broker.
  std::shared_ptr<TestService> makeService(bool withUrlHandler = true) {
    // The factory shares the recording views service with the activity proxy and reaches the web
    // views agent through a client on the browser agent's broker.
    auto webViewFactory = web_view::TLWebViewFactoryModule::provideTLWebViewFactory(
        feature_, views_, std::nullopt, std::nullopt, wv::WebViewsServiceClient(feature_));
    // Services set to nullopt are absent for the service, so tests run it without them. The URL
    // handler is the one optional service a test can switch, through withUrlHandler.
    service_ = TestService::create({
        .broker = feature_,
        .activityManager = managerProxy_,
        .webViewFactory = webViewFactory,
        .executionService = liborrindale::OrrindaleExecutionServiceClient(feature_),
        .userService = send_to_phone::UserServiceClient(feature_),
        .experimentsClient = shell::RilkExperimentsClient::create(experiments::RilkExperimentsServiceClient(feature_)),
        .appletDispatcher = liborrindale::AppletInvokeDispatcherServiceClient(feature_),
        .familySettings = FamilySettingsClient(feature_),
        .loggingService = logging::LoggingServiceClient(feature_),
        .accessibilityStateService = std::nullopt,
        .authenticatedHttpService = std::nullopt,
        .clientOpDispatcher = std::nullopt,
        .keyboardService = std::nullopt,
        .urlHandler = withUrlHandler ? std::optional<UrlHandlerClient>(UrlHandlerClient(feature_)) : std::nullopt,
    });
    // Callers find the service only from here on, so open needs makeService to have run first.
    provide(kBrowserAgent, bw::BrowserWindowServiceDescriptor::instance(), service_);
    // Work queued during creation finishes before the test goes on, so a test starts from a
    // settled service.
    isolate_.runUntilIdle();
    return service_;
  }

  // "OpenBrowserWindow" from another agent, run until it is done.
  toolkit::Future<Ref<bw::OpenBrowserWindowResponse>> open(const bw::OpenBrowserWindowRequest& request) {
    auto call = bw::BrowserWindowServiceClient(agent(kCallerAgent)).openBrowserWindow(Ref(request));
    isolate_.runUntilIdle();
    // A call still pending is reported but returned all the same. A test that holds back something
    // the call waits for should send the request itself instead of using this helper.
    EXPECT_TRUE(call.isCompleted()) << "pending";
    return call;
  }
  // Sets just the URL and the source; a test adds other fields to the returned message before
  // passing it to open.
  static bw::OpenBrowserWindowRequest Request(const std::string& url,
                                              SourceEnum::Source source = SourceEnum::KNOWLEDGE_ANSWERS) {
    bw::OpenBrowserWindowRequest request;
    request.set_url(url);
    request.set_source(source);
    return request;
  }
  // The view handle of a successful answer.
  static std::string HandleOf(const toolkit::Future<Ref<bw::OpenBrowserWindowResponse>>& call) {
    // Failures become text such as "failed: pending", so a comparison with an expected handle
    // shows the reason when it does not match. An answer without a handle gives the empty string,
    // and handles are compared by their serialized bytes.
    if (!call.hasValue()) return "failed: " + (call.hasError() ? call.error().text() : std::string("pending"));
    return call.value()->has_viewhandle() ? call.value()->viewhandle().SerializeAsString() : "";
  }

  // "OnAppletInvokeReceived" through the handle the service registered.
  toolkit::Future<Ref<::orrindale::api::ClientOpResult>> invoke(const std::string& payload) {
    // Needs a registration to be there already, because the newest one is read below. This check
    // reports its absence but does not stop the helper.
    EXPECT_FALSE(applets_->registrations.empty());
    Ref<liborrindale::AppletInvokeRequest> request;
    request.mutate()->mutable_args()->mutable_appletdatapayload()->set_protobufdata(payload);
    // The client is built on the host agent from the registered handle, so the call takes the
    // host's way back to the service. With several registrations the last one is used.
    auto handler = liborrindale::AppletInvokeHandlerClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(
        agent(kHostAgent), ::ferrane::UnwrapHandle(applets_->registrations.back().handle()));
    auto call = handler.onAppletInvokeReceived(request);
    isolate_.runUntilIdle();
    EXPECT_TRUE(call.isCompleted()) << "pending";
    return call;
  }

  // Returns an empty handle when the proxy is null or of another implementation, so a test can
  // compare results without checking the pointer first.
  static Ref<activity::proto::ActivityServiceHandle> HandleOfActivity(
      const std::shared_ptr<activity::ActivityProxy>& proxy) {
    auto known = std::dynamic_pointer_cast<activity::ActivityProxyImpl>(proxy);
    return known ? known->handle() : Ref<activity::proto::ActivityServiceHandle>();
  }

  // Built on the browser agent's broker, so it works only after SetUp has made feature_.
  activity::proto::InternalActivityManagerServiceClient internal() {
    return activity::proto::InternalActivityManagerServiceClient(feature_);
  }
  // The views stacked in the foreground, by their controllers' names.
  std::vector<std::string> stackedViews() {
    std::vector<std::string> names;
    // Asks the manager for its layout at this moment and runs the loop until the answer is there,
    // so pending work may also advance during the call.
    const auto layout = toolkit::RunUntilComplete(internal().getActivitiesLayout());
    for (const auto& view : layout->stackedviews()) names.push_back(view.name());
    return names;
  }
  // Follows the same layout order as stackedViews, so while the layout does not change, index 1
  // here describes the view at index 1 there.
  std::vector<activity::proto::ActivityViewAttributes> stackedAttributes() {
    std::vector<activity::proto::ActivityViewAttributes> all;
    const auto layout = toolkit::RunUntilComplete(internal().getActivitiesLayout());
    for (const auto& view : layout->stackedviews()) all.push_back(view.attributes());
    return all;
  }
  // The number of browser views the service made.
  int browserViewsMade() const {
    int count = 0;
    // rfind with position 0 matches only at the start of the id: "BrowserView 7" counts, "Other
    // BrowserView 7" does not. The space in the prefix keeps out longer names that begin alike.
    for (const auto& [id, controller] : views_->made) count += id.rfind("BrowserView ", 0) == 0 ? 1 : 0;
    return count;
  }
  // The controllers' calls, from the index `from` on.
  static std::vector<std::string> calls(size_t from = 0) {
    // Returns a copy, so a test can note calls().size(), act, and pass that number as `from` to
    // see only what is new. An index past the end is clamped: with 3 lines, calls(5) is empty.
    const auto& all = FakeController::journal();
    return std::vector<std::string>(all.begin() + std::min(from, all.size()), all.end());
  }
  // The lines of the logger "browser_window".
  std::vector<std::string> lines() const {
    // Keeps the message text alone, without level or logger name, in the order logged.
    std::vector<std::string> out;
    for (const auto& record : log_.records()) {
      if (record.loggerName == kBrowserWindowLogger) out.push_back(record.message);
    }
    return out;
  }
  // The feedback queries sent, each decoded with protoc.
  std::vector<std::string> feedbackQueries() {
    std::vector<std::string> out;
    // Looks only at queries run as the machine, so a feedback request sent as the user would not
    // show up here.
    for (const auto& query : execution_->machineQueries) {
      const auto& params = query.clientinput().params();
      auto it = params.find("intent_input");
      // Queries without this parameter are of another kind and are skipped, not treated as errors.
      if (it == params.end()) continue;
      // Decoding to text lets the intent be found by a plain search, and lets a test check other
      // fields of the same input by looking for their text.
      const std::string input = protoc_.decode("orrindale.api.client_input.IntentInput", it->second.protobufdata(),
                                               {"orrindale/api/client_input.proto"});
      if (input.find(kBrowserRequestFeedbackIntent) == std::string::npos) continue;
      out.push_back(input);
    }
    return out;
  }

  std::shared_ptr<activity::DeviceIdleStateProvider> idle_;
  std::shared_ptr<activity::ActivityManager> manager_;
  // The fakes are made with the fixture, before SetUp registers these same objects, so changing a
  // field through the pointer takes effect even after the service exists.
  std::shared_ptr<FakeExecution> execution_ = std::make_shared<FakeExecution>();
  std::shared_ptr<send_to_phone::testing::FakeUsers> users_ = std::make_shared<send_to_phone::testing::FakeUsers>();
  std::shared_ptr<FakeFamilySettings> familySettings_ = std::make_shared<FakeFamilySettings>();
  std::shared_ptr<FakeUrlHandler> urlHandler_ = std::make_shared<FakeUrlHandler>();
  std::shared_ptr<FakeAppletDispatcher> applets_ = std::make_shared<FakeAppletDispatcher>();
  std::shared_ptr<FakeLogging> logging_ = std::make_shared<FakeLogging>();
  std::shared_ptr<FakeExperiments> experiments_ = std::make_shared<FakeExperiments>();
  std::shared_ptr<::ferrane::client::ViewsServiceImpl> webViewViews_;
  std::shared_ptr<::ferrane::web_view::WebViewsServiceImpl> webViews_;
  // The browser agent's broker, on which the service's clients, the activity proxy and the
  // recording views are built.
  std::shared_ptr<::ferrane::BrokerImpl> feature_;
  std::shared_ptr<send_to_phone::testing::RecordingViews> views_;
  std::shared_ptr<activity::ActivityManagerProxy> managerProxy_;
  // Null until makeService is called; a second call replaces it with the newer service.
  std::shared_ptr<TestService> service_;
  // In place from the fixture's construction, so it is already there when SetUp makes the web
  // views service.
  toolkit::webview::testing::ScopedFakeWebViewBackend engine_;
  // Captures from construction on, so lines() also includes what the service logs while it is
  // being created.
  toolkit::ScopedLogCapture log_;
  dockui::protocol::testing::ProtocTool protoc_;
};

}  // namespace dockui::browser::service::testing
