// The host's services as the browser window service meets them: each fake
// records what reaches it and answers as the test set it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dockui/browser/controller/testing/recording_browser_controller.h"
#include "dockui/browser/service/browser_window_service.h"
#include "dockui/shell/bridge/testing/fake_execution.h"
#include "dockui/shell/host/testing/fake_applet_dispatcher.h"
#include "dockui/shell/services/testing/fake_experiments.h"
#include "dockui/shell/services/testing/fake_logging.h"
#include "orrindale/ferrane/tidelantern/platform/corvane/vorel_url_handler/vorel_url_handler.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/experiments/experiments.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/family_settings/proto/family_settings_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/applet_invoke_dispatcher.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/logging/logging_service.ferrane.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::browser::service::testing {

namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
namespace family = ::orrindale::ferrane::tidelantern::system::services::family_settings::proto;
namespace logging = ::orrindale::ferrane::tidelantern::system::services::logging;
namespace vorel = ::orrindale::ferrane::tidelantern::platform::corvane::vorel_url_handler;
namespace experiments = ::orrindale::ferrane::tidelantern::system::services::experiments;
using ::dockui::shell::testing::FakeExperiments;
using ::ferrane::CalleeContext;
using ::ferrane::Ref;
using ::dockui::shell::testing::FakeAppletDispatcher;
using ::dockui::shell::testing::FakeExecution;
using ::dockui::shell::testing::FakeLogging;

// The fakes stand in for the host's services and for the browser view's controller, so a test can
// steer the service's branches and read back what it did. The two service fakes keep their
// settings and records in public fields of an object the test holds. The controllers are made
// inside the service, out of the test's reach, so FakeController keeps its journal and its start
// switches in static state that all instances share. That state outlives a test and has to be
// reset between tests. TestService at the end ties the service template to the fake controller.
class FakeFamilySettings final : public family::FamilySettingsService {
 public:
  // Read when a request arrives: a change made while beforeAnswer is still pending affects the
  // next answer, not the waiting one.
  bool blocked = false;
  // Counts requests as they arrive, so a request still held by beforeAnswer is already included.
  int asked = 0;
  // Runs, and is waited for, before each answer.
  std::function<toolkit::Future<void>()> beforeAnswer;
  // The answer is filled in before the hook runs, then captured by value, so the delayed path and
  // the immediate one give the same response for the same setting.
  toolkit::Future<Ref<family::GetWebBlockStatusResponse>> getWebBlockStatus(CalleeContext&) override {
    ++asked;
    Ref<family::GetWebBlockStatusResponse> response;
    response.mutate()->set_blocked(blocked);
    if (!beforeAnswer) return toolkit::MakeFuture(response);
    return beforeAnswer().then([response] { return response; });
  }
};

class FakeUrlHandler final : public vorel::VorelUrlHandlerService {
 public:
  // The answer to each request. The default false tells the service that the handler did not take
  // the URL.
  bool handled = false;
  // The requested URLs in order of arrival, recorded whether or not they are reported as handled.
  std::vector<std::string> urls;
  toolkit::Future<Ref<vorel::VorelHandleUrlResponse>> handleUrl(CalleeContext&,
                                                                 Ref<vorel::VorelHandleUrlRequest> request) override {
    urls.push_back(request->url());
    Ref<vorel::VorelHandleUrlResponse> response;
    response.mutate()->set_handled(handled);
    return toolkit::MakeFuture(response);
  }
};

// A browser view's controller that writes each call the service makes into
// the shared journal. Made as the service makes BrowserControllerImpl; like
// it, it disposes its send-to-phone helper with itself.
// What the view asks of a controller is answered by the shared recording
// double, in a journal of its own.
class FakeController final : public ::dockui::browser::testing::RecordingBrowserController,
                             public ::ferrane::LifecycleHost,
                             public std::enable_shared_from_this<FakeController> {
 public:
  // The journal of every controller, and whether starts fail.
  static std::vector<std::string>& journal() {
    // A local static lives until the process ends, so a controller disposed late in a test can
    // still write its line. Lines of several controllers interleave in call order.
    static std::vector<std::string> calls;
    return calls;
  }
  // Returns a reference so that a test can assign to it. It is read at each start and takes
  // precedence over holdStart: with both set, the start fails and nothing is held.
  static bool& failStart() {
    static bool fail = false;
    return fail;
  }
  // While set, starts wait until the test completes them here.
  static bool& holdStart() {
    // Clearing this lets later starts through but does not complete those already held.
    static bool hold = false;
    return hold;
  }
  // Completers stand in the order of the held starts, so the second held start is at index 1.
  // Another held start may reallocate the vector, so don't keep a reference to an element across
  // one.
  static std::vector<toolkit::Completer<void>>& heldStarts() {
    static std::vector<toolkit::Completer<void>> held;
    return held;
  }

  // The parameter list follows what the service passes to its controller. The unnamed ones are
  // accepted only to match it; the named ones are kept for the accessors below.
  FakeController(std::shared_ptr<::ferrane::Broker>, std::shared_ptr<activities::activity::ActivityProxy> activity,
                 std::shared_ptr<BrowserViewProxy> view, std::shared_ptr<web_view::TLWebViewFactory>,
                 std::optional<AccessibilityStateClient>, std::optional<AuthenticatedHttpClient>, ExecutionClient,
                 std::optional<ClientOpDispatcherClient>, LoggingClient, std::shared_ptr<shell::RilkExperimentsClient>,
                 std::optional<KeyboardClient>, std::shared_ptr<send_to_phone::SendToPhoneHelper> helper,
                 std::shared_ptr<Interceptor> interceptor)
      : activity_(std::move(activity)), view_(std::move(view)), helper_(std::move(helper)), interceptor_(interceptor) {
    // The URL is read when disposal happens, not here, so the line names the page given to start.
    // A controller that never started writes "disposed " with nothing after it.
    addDisposeCallback([this] { journal().push_back("disposed " + url_); });
    addChildDisposable(helper_);
  }

  toolkit::Future<void> start(::ferrane::web_view::JavascriptEmbeddingCallback embedding, Source source, std::string url) {
    url_ = url;
    source_ = source;
    embedding_ = std::move(embedding);
    journal().push_back("start " + url + " " + SourceName(source));
    // The failure comes through the future, not as a thrown exception, so the caller meets it
    // where it handles the start's result.
    if (failStart()) return toolkit::Future<void>::Failed(toolkit::StateError("the web view could not be made"));
    if (holdStart()) {
      heldStarts().emplace_back();
      return heldStarts().back().future();
    }
    return toolkit::MakeFuture();
  }
  const std::shared_ptr<BrowserViewProxy>& viewProxy() const { return view_; }
  toolkit::Future<void> subscribeAndLoadContent(std::string url) { return record("subscribeAndLoadContent " + url); }
  // Leaves url_ alone: after loading another page, the disposal line still names the URL of the
  // start.
  toolkit::Future<void> loadContent(std::string url) { return record("loadContent " + url); }
  toolkit::Future<void> resetControllerModelForReloading(std::string url, Source source) {
    return record("resetControllerModelForReloading " + url + " " + SourceName(source));
  }
  // The view's Reload stays the recording double's.
  using RecordingBrowserController::reload;
  // Declaring this name would hide the base class's overloads, which is why the using-declaration
  // above brings them back in.
  toolkit::Future<void> reload() { return record("reload"); }
  // Only the absolute percentage is journalled, cut to a whole number: 125 gives
  // "updateFromZoomAppletData 125". A zoom direction in the message leaves no trace.
  toolkit::Future<void> updateFromZoomAppletData(sdweb::Zoom zoom) {
    return record("updateFromZoomAppletData " + std::to_string(static_cast<int>(zoom.absolutezoompct())));
  }
  toolkit::Future<void> updateFromPrepareMedia(sdweb::PrepareReadAloud prepare) {
    return record("updateFromPrepareMedia " + prepare.readaloudtoken());
  }
  toolkit::Future<void> updateFromReadAloudAppletData(sdweb::ReadAloud readAloud) {
    // Fails, as a controller operation nobody waits for may.
    journal().push_back("updateFromReadAloudAppletData " + readAloud.seektextstart());
    return toolkit::Future<void>::Failed(toolkit::StateError("nothing to read"));
  }
  toolkit::Future<void> updateFromPrepareAssistiveBrowsingAppletData(sdweb::PrepareAssistiveBrowsing) {
    return record("updateFromPrepareAssistiveBrowsingAppletData");
  }
  // Writes the event's enum number, so an expectation has to convert its event to int in the same
  // way.
  void logEvent(ClientEventName name) { journal().push_back("logEvent " + std::to_string(static_cast<int>(name))); }

  const std::shared_ptr<activities::activity::ActivityProxy>& activity() const { return activity_; }
  const std::shared_ptr<send_to_phone::SendToPhoneHelper>& helper() const { return helper_; }
  const std::shared_ptr<Interceptor>& interceptor() const { return interceptor_; }
  const ::ferrane::web_view::JavascriptEmbeddingCallback& embedding() const { return embedding_; }
  Source source() const { return source_; }

 private:
  static std::string SourceName(Source source) {
    return ::logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata::Source_Name(source);
  }
  // The call is in the journal before the completed future is returned, so journal order is call
  // order even if the caller never waits.
  toolkit::Future<void> record(std::string call) {
    journal().push_back(std::move(call));
    return toolkit::MakeFuture();
  }

  std::shared_ptr<activities::activity::ActivityProxy> activity_;
  std::shared_ptr<BrowserViewProxy> view_;
  std::shared_ptr<send_to_phone::SendToPhoneHelper> helper_;
  std::shared_ptr<Interceptor> interceptor_;
  ::ferrane::web_view::JavascriptEmbeddingCallback embedding_;
  std::string url_;
  Source source_ = {};
};

using TestService = BasicBrowserWindowService<FakeController>;

}  // namespace dockui::browser::service::testing
