// dockui/browser/service/browser_window_service.h
//
// BrowserWindowServiceImpl: the browser window agent's one object. It answers
// "OpenBrowserWindow" for every agent of the app and handles the applet
// "browser_window" for the open window.
// - create(): stores the dependencies, builds the URL interceptors and starts
//   the registration of the applet "browser_window" (no version); every later
//   "OpenBrowserWindow" waits for it, and a failed registration fails each.
// - openBrowserWindow(): refuses an empty URL and any scheme but http and
//   https with INVALID_ARGUMENT "Unsupported URL: <scheme>" (a device-made
//   "data:text/html;base64," page of the knowledge answers excepted), then
//   lets the interceptors and the host's URL handler take the URL, reuses the
//   open window (the caller named no activity or the open one), or finds the
//   browser's tagged activity (a new one when it is gone) or the named one,
//   shows the blocked-site page when the web is blocked for the user, and
//   else shows the page in the browser view with a new controller (300 s
//   timeout unless the attributes carry one). The answer carries the view's
//   handle; it is empty when nothing showed the page in a browser view.
//   The open window (activity, controller, send-to-phone helper) changes only
//   once a browser view showed the page.
// - Closing a browser view sends one "BrowserRequestFeedback" machine query
//   with the opening request's source; the open window is forgotten only when
//   the closed view is the open one.
// - onAppletInvokeReceived(): parses the packed BrowserWindowAppletData (bytes
//   that do not parse fail the call) and hands its action to the open
//   window's controller; with no window open it answers FAILED_PRECONDITION
//   "Browser window is not open.".
//
// Logs on "browser_window"; URLs only through redact().
//
// Example:
//   auto service = Module::provideBrowserWindowService({.broker = broker, ...});
//   auto answer = co_await service->openBrowserWindow(context, request);
//   answer->has_viewhandle();   // true: the browser view shows the page
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/browser/controller/browser_controller_impl.h"
#include "dockui/browser/pages/browser_blocked_controller.h"
#include "dockui/browser/send_to_phone/send_to_phone_helper.h"
#include "dockui/browser/service/interceptors.h"
#include "dockui/browser/web_view/tl_web_view.h"
#include "dockui/framework/broker.h"
#include "dockui/shell/services/rilk_experiments_client.h"
#include "orrindale/api.pb.h"
#include "orrindale/ferrane/tidelantern/platform/corvane/vorel_url_handler/vorel_url_handler.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/browser_window/browser_window_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/keyboard/keyboard.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/authenticated_http/authenticated_http.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/family_settings/proto/family_settings_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/accessibility_state.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/applet_invoke_dispatcher.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/logging/logging_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/user/user_service.ferrane.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::browser::service {

namespace bw = ::orrindale::ferrane::tidelantern::system::browser_window;
namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
namespace activity_proto = ::orrindale::ferrane::tidelantern::system::activity;
using Source = ::logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata::Source;
using ActivityProxy = activities::activity::ActivityProxy;
using BrowserControllerImpl = ::dockui::browser::BrowserControllerImpl;
using BrowserBlockedControllerImpl = pages::BrowserBlockedControllerImpl;
using SendToPhoneHelper = send_to_phone::SendToPhoneHelper;
using UrlHandlerClient = ::orrindale::ferrane::tidelantern::platform::corvane::vorel_url_handler::VorelUrlHandlerServiceClient;
using FamilySettingsClient = ::orrindale::ferrane::tidelantern::system::services::family_settings::proto::FamilySettingsServiceClient;

inline constexpr char kBrowserWindowApplet[] = "browser_window";
inline constexpr char kBrowserWindowLogger[] = "browser_window";
inline constexpr char kBrowserRequestFeedbackIntent[] = "BrowserRequestFeedback";
inline constexpr char kWindowNotOpen[] = "Browser window is not open.";
inline constexpr char kUnsupportedUrl[] = "Unsupported URL: ";
// The immersive map page that the knowledge answers build on the device.
inline constexpr char kDeviceHtmlPagePrefix[] = "data:text/html;base64,";
// A browser view's timeout when the caller's attributes name none.
inline constexpr std::chrono::microseconds kDefaultViewTimeout{300'000'000};

// The feedback query sent when a browser view opened for `source` is closed:
// the intent "BrowserRequestFeedback" with the integer argument "source".
::orrindale::api::ClientInput browserRequestFeedbackClientInput(Source source);

// The scheme `url` begins with (its text before the first ":" when that is a
// scheme's name, else empty), as written.
std::string UrlScheme(const std::string& url);

namespace internal {
// Throws INVALID_ARGUMENT "Unsupported URL: <scheme>" unless `url` is an http
// or https page or, from the knowledge answers, a device-made HTML page.
void CheckUrlIsShowable(const std::string& url, Source source);
// "BrowserWindowAppletData_Action." and the set member's name ("notSet").
std::string AppletActionText(const ::orrindale::quillan::sdweb::proto::BrowserWindowAppletData& data);
// Logs a warning when `work`, which nobody waits for, fails.
void LogIfFailed(const toolkit::Future<void>& work, std::string what);
// The browser window's activity tag.
activity_proto::ActivityTag BrowserWindowTag();
// Whether `handle` is the default (empty) handle: the caller named no activity.
bool NamesNoActivity(const activity_proto::ActivityServiceHandle& handle);
// The handle of a pushed view in its activity; empty before the push was answered.
ferrane::Ref<activity_proto::ActivityViewServiceHandle> ActivityViewHandleOf(
    const std::shared_ptr<activities::activity::ActivityViewProxy<bw::BrowserModel>>& view);
// Disposes a helper that nobody took over.
void DisposeUnused(const std::shared_ptr<send_to_phone::SendToPhoneHelper>& helper);
}  // namespace internal

// The service's dependencies, in the order the module takes them.
struct BrowserWindowServiceDependencies {
  std::shared_ptr<ferrane::Broker> broker;
  std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager;
  std::shared_ptr<web_view::TLWebViewFactory> webViewFactory;
  liborrindale::OrrindaleExecutionServiceClient executionService;
  ::orrindale::ferrane::tidelantern::system::services::user::UserServiceClient userService;
  std::shared_ptr<shell::RilkExperimentsClient> experimentsClient;
  liborrindale::AppletInvokeDispatcherServiceClient appletDispatcher;
  FamilySettingsClient familySettings;
  ::orrindale::ferrane::tidelantern::system::services::logging::LoggingServiceClient loggingService;
  std::optional<liborrindale::AccessibilityStateServiceClient> accessibilityStateService;
  std::optional<::orrindale::ferrane::tidelantern::system::services::authenticated_http::AuthenticatedHttpServiceClient>
      authenticatedHttpService;
  std::optional<liborrindale::ClientOpDispatcherServiceClient> clientOpDispatcher;
  std::optional<::orrindale::ferrane::tidelantern::system::keyboard::KeyboardServiceClient> keyboardService;
  std::optional<UrlHandlerClient> urlHandler;
};

// The service over a controller type, BrowserControllerImpl in the app: a
// controller is made at once from the new view's proxy (with the arguments of
// BrowserControllerImpl's constructor) and started after the push.
template <class Controller>
class BasicBrowserWindowService final : public bw::BrowserWindowService,
                                        public liborrindale::AppletInvokeHandler,
                                        public std::enable_shared_from_this<BasicBrowserWindowService<Controller>> {
 public:
  // A new service whose applet registration has started.
  static std::shared_ptr<BasicBrowserWindowService> create(BrowserWindowServiceDependencies dependencies);

  toolkit::Future<ferrane::Ref<bw::OpenBrowserWindowResponse>> openBrowserWindow(
      ferrane::CalleeContext& context, ferrane::Ref<bw::OpenBrowserWindowRequest> request) override;
  toolkit::Future<ferrane::Ref<::orrindale::api::ClientOpResult>> onAppletInvokeReceived(
      ferrane::CalleeContext& context, ferrane::Ref<liborrindale::AppletInvokeRequest> request) override;

  // The open window; null while none is open.
  const std::shared_ptr<ActivityProxy>& currentActivity() const { return currentActivity_; }
  const std::shared_ptr<Controller>& currentController() const { return currentController_; }
  const std::shared_ptr<SendToPhoneHelper>& sendToPhoneHelper() const { return sendToPhoneHelper_; }
  // The blocked-site page's controller while that page is shown.
  const std::shared_ptr<BrowserBlockedControllerImpl>& blockedController() const { return blockedController_; }
  const std::shared_ptr<DefaultCompositeInterceptor>& interceptor() const { return interceptor_; }

  explicit BasicBrowserWindowService(BrowserWindowServiceDependencies dependencies);

 private:
  static toolkit::Future<ferrane::Ref<bw::OpenBrowserWindowResponse>> Open(
      std::shared_ptr<BasicBrowserWindowService> self, ferrane::Ref<bw::OpenBrowserWindowRequest> request);
  static toolkit::Future<ferrane::Ref<::orrindale::api::ClientOpResult>> Invoke(
      std::shared_ptr<BasicBrowserWindowService> self, ferrane::Ref<liborrindale::AppletInvokeRequest> request);
  static toolkit::Future<std::shared_ptr<ActivityProxy>> RetrieveOrCreateActivity(
      std::shared_ptr<BasicBrowserWindowService> self, ferrane::Ref<activity_proto::ActivityServiceHandle> handle);
  static toolkit::Future<bool> MaybeBlockWebForUser(std::shared_ptr<BasicBrowserWindowService> self, std::string url,
                                                    std::shared_ptr<ActivityProxy> activity,
                                                    ferrane::Ref<activity_proto::ActivityViewAttributes> attributes,
                                                    std::shared_ptr<SendToPhoneHelper> helper);
  static toolkit::Future<std::shared_ptr<Controller>> PushBrowserView(
      std::shared_ptr<BasicBrowserWindowService> self, std::shared_ptr<ActivityProxy> activity,
      ferrane::Ref<activity_proto::ActivityViewAttributes> attributes, std::shared_ptr<SendToPhoneHelper> helper,
      Source source, std::string url);

  bool reuseForegroundBrowserWindow(const activity_proto::ActivityServiceHandle& handle) const;
  std::shared_ptr<SendToPhoneHelper> newSendToPhoneHelper(std::shared_ptr<ActivityProxy> activity) const;
  // Sends the feedback query of a closed browser view and forgets the open
  // window when `closed` is its controller.
  void onBrowserControllerDisposed(const Controller* closed, Source source);

  BrowserWindowServiceDependencies deps_;
  std::shared_ptr<DefaultCompositeInterceptor> interceptor_;
  toolkit::Future<void> appletRegistration_;
  std::shared_ptr<ActivityProxy> currentActivity_;
  std::shared_ptr<Controller> currentController_;
  std::shared_ptr<BrowserBlockedControllerImpl> blockedController_;
  std::shared_ptr<SendToPhoneHelper> sendToPhoneHelper_;
};

// The app's service.
using BrowserWindowServiceImpl = BasicBrowserWindowService<BrowserControllerImpl>;
extern template class BasicBrowserWindowService<BrowserControllerImpl>;

struct Module {
  static std::shared_ptr<BrowserWindowServiceImpl> provideBrowserWindowService(
      BrowserWindowServiceDependencies dependencies);
};

}  // namespace dockui::browser::service
