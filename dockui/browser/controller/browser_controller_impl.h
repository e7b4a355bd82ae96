// dockui/browser/controller/browser_controller_impl.h
//
// BrowserControllerImpl: the controller of one browser view. It owns the view's
// BrowserModel (through the view's activity view proxy, which holds the current
// model), drives the view's trusted web view and serves the BrowserController
// interface that the browser view, its assistive panel and its read-aloud
// player overlay call. The browser window service makes one per browser view
// and calls the further operations below for new URLs and applet actions.
//
// Where the work lives:
//   browser_controller_impl.cc  creation, start, disposal, logging helpers
//   page_loading.cc             loading-status reports and the display context
//   navigation.cc               header on scroll, menus, zoom, back/forward,
//                               reload, close, keyboard, report menu, send to phone
//   read_aloud_control.cc       read aloud (button, player overlay, time-out)
//   assistive_browsing.cc       assistive layer, chips, suggestions
//
// The web view is made once with the utilities page script; its channel
// dispatcher also carries the read-aloud script's channels (the platform web
// view takes channels only when it is made), so the read-aloud script is later
// embedded into each page without channels of its own
// (embedReadAloudScript()).
//
// Everything runs on the app's one event loop. Operations are not serialised
// against each other; every model change goes through the view proxy's
// setModel, which edits the current model at once.
//
// Example (the browser window service, inside the push of the browser view):
//   auto controller = co_await BrowserControllerImpl::create(
//       broker, activity, viewProxy, webViewFactory, accessibility, authenticatedHttp, execution,
//       clientOps, logging, experiments, keyboard, sendToPhoneHelper, interceptor, embeddingCallback,
//       source, url);
//   co_await controller->subscribeAndLoadContent(url);
//   response.set_viewhandle(controller->viewHandle());
#pragma once

#include <google/protobuf/wrappers.pb.h>

#include <memory>
#include <optional>
#include <string>

#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/activities/activity/activity_view_proxy.h"
#include "dockui/browser/controller/browser_window_utils.h"
#include "dockui/browser/read_aloud/read_aloud_service.h"
#include "dockui/browser/send_to_phone/send_to_phone_helper.h"
#include "dockui/browser/service/interceptors.h"
#include "dockui/browser/web_view/tl_web_view.h"
#include "dockui/framework/broker.h"
#include "dockui/framework/disposable.h"
#include "dockui/shell/services/rilk_experiments_client.h"
#include "logs/proto/visual_element.pb.h"
#include "orrindale/api.pb.h"
#include "orrindale/ferrane/services/web_view/web_view.pb.h"
#include "orrindale/ferrane/tidelantern/platform/corvane/logging/lib/app_flow_event.pb.h"
#include "orrindale/ferrane/tidelantern/system/browser_window/browser_controller.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/browser_window/browser_model.pb.h"
#include "orrindale/ferrane/tidelantern/system/keyboard/keyboard.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/authenticated_http/authenticated_http.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/accessibility_state.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/logging/logging_service.ferrane.h"
#include "orrindale/quillan/sdweb/proto.pb.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::browser {

namespace bw = ::orrindale::ferrane::tidelantern::system::browser_window;
namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
namespace sdweb = ::orrindale::quillan::sdweb::proto;

using BrowserModel = bw::BrowserModel;
using BrowserViewProxy = activities::activity::ActivityViewProxy<BrowserModel>;
using AccessibilityStateClient = liborrindale::AccessibilityStateServiceClient;
using AuthenticatedHttpClient =
    ::orrindale::ferrane::tidelantern::system::services::authenticated_http::AuthenticatedHttpServiceClient;
using ClientOpDispatcherClient = liborrindale::ClientOpDispatcherServiceClient;
using KeyboardClient = ::orrindale::ferrane::tidelantern::system::keyboard::KeyboardServiceClient;
using LoggingClient = ::orrindale::ferrane::tidelantern::system::services::logging::LoggingServiceClient;
using FlowEvent = ::orrindale::ferrane::tidelantern::platform::corvane::logging::lib::FlowEvent;
using ClientEventType = ::orrindale::ferrane::tidelantern::system::services::logging::LiborrindaleClientEventType;
using ClientEventName = ClientEventType::EventName;
using BrowserSource = ::logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata::Source;
using BrowserWebViewProxy = web_view::TLWebViewProxy<bw::BrowserWindowUtilsEmbeddedJsServiceAccessor>;
using LoadingStatus = ::orrindale::ferrane::services::web_view::LoadingStatus;

// The logger of every controller line.
inline constexpr char kBrowserControllerLogger[] = "browser_window";
// The title of the report reasons' list in the view's app context.
inline constexpr char kReportMenuListTitle[] = "report_menu";
// The zoom levels the header's zoom menu and the voice commands offer.
inline constexpr float kMinZoomLevel = 1.0f;
inline constexpr float kMiddleZoomLevel = 1.25f;
inline constexpr float kMaxZoomLevel = 1.5f;
// The header: shown again near the top of the page, and the smallest scroll
// step (in CSS pixels) that hides or shows it.
inline constexpr double kHeaderHeight = 88.0;
inline constexpr double kHeaderScrollDelta = 10.0;
// The veId of a listen suggestion.
inline constexpr int kListenActionVeId = 124169;

class BrowserControllerImpl final : public bw::BrowserController,
                                    public PageScrollListener,
                                    public ::ferrane::LifecycleHost,
                                    public std::enable_shared_from_this<BrowserControllerImpl> {
 public:
  // create()
  //
  // Stores the given objects and runs the start (bridge, read-aloud service,
  // flags, app-flow tag, the trusted web view with the page scripts, the
  // disposal work, page scale 1.0, the start model, the accessibility
  // subscription, the report reasons). Answers the controller once the start
  // has finished; a failing step fails it (an absent send-to-phone helper
  // fails it with an ArgumentError).
  [[nodiscard]] static toolkit::Future<std::shared_ptr<BrowserControllerImpl>> create(
      std::shared_ptr<::ferrane::Broker> broker, std::shared_ptr<activities::activity::ActivityProxy> activityProxy,
      std::shared_ptr<BrowserViewProxy> viewProxy, std::shared_ptr<web_view::TLWebViewFactory> webViewFactory,
      std::optional<AccessibilityStateClient> accessibilityStateService,
      std::optional<AuthenticatedHttpClient> authenticatedHttpService, ExecutionClient executionService,
      std::optional<ClientOpDispatcherClient> clientOpDispatcher, LoggingClient loggingService,
      std::shared_ptr<shell::RilkExperimentsClient> experimentsClient, std::optional<KeyboardClient> keyboardService,
      std::shared_ptr<send_to_phone::SendToPhoneHelper> sendToPhoneHelper, std::shared_ptr<Interceptor> interceptor,
      ::ferrane::web_view::JavascriptEmbeddingCallback javascriptEmbeddingCallback, BrowserSource source,
      std::string url);

  // start()
  //
  // The start alone, for a controller made with the constructor: a view push
  // whose controller factory must answer at once pushes the constructed
  // controller, then awaits start(). create() is the constructor and start().
  // When a step fails, the controller is disposed and the failure passed on.
  [[nodiscard]] toolkit::Future<void> start(::ferrane::web_view::JavascriptEmbeddingCallback javascriptEmbeddingCallback,
                                            BrowserSource source, std::string url);

  // The browser view's handle (for the service's open response).
  const ::ferrane::Ref<web_view::ViewHandle>& viewHandle() const;
  const std::shared_ptr<BrowserViewProxy>& viewProxy() const { return _viewProxy; }
  // The trusted web view; null before the start made it.
  const std::shared_ptr<BrowserWebViewProxy>& webViewProxy() const { return _webViewProxy; }
  const std::shared_ptr<ReadAloudService>& readAloudService() const { return _readAloudService; }
  const std::shared_ptr<BrowserWindowUtilsWebViewBridgeImpl>& webViewBridge() const { return _webViewBridge; }
  // The set-once fields of the start; each is a StateError before the start set it.
  const ::orrindale::api::AppFlowTag& defaultAppFlowTag() const;
  bool enableReadAloud() const;
  const std::string& voxmereApiKey() const;
  bool hideHeaderOnScrolling() const;

  // --- Page loading and the display context (page_loading.cc) ---

  // Follows the web view's loading status and document title for the
  // controller's life, then starts loading `url` without waiting for it.
  [[nodiscard]] toolkit::Future<void> subscribeAndLoadContent(std::string url);
  // Starts loading `url` and records it as the display context; waits for
  // neither.
  [[nodiscard]] toolkit::Future<void> loadContent(std::string url);
  // For a reused window: the model's initial URL, URL and source.
  [[nodiscard]] toolkit::Future<void> resetControllerModelForReloading(std::string url, BrowserSource source);
  // One report of the web view's loading-status channel.
  [[nodiscard]] toolkit::Future<void> onLoadingStatusChanged(::ferrane::Ref<LoadingStatus> status);

  // --- Header, menus, zoom and navigation (navigation.cc) ---

  // PageScrollListener: the page's scroll reports.
  toolkit::Future<void> onNewPageYOffset(double offset) override;
  toolkit::Future<void> onNewPageScrollPercent(double fraction) override;
  // The applet actions.
  [[nodiscard]] toolkit::Future<void> reload();
  [[nodiscard]] toolkit::Future<void> updateFromZoomAppletData(sdweb::Zoom zoom);

  // --- Logging helpers (browser_controller_impl.cc); both send and return at once ---
  void logAppflowEvent(FlowEvent event, std::optional<std::string> domainName = std::nullopt);
  void logEvent(ClientEventName eventName);

  // --- BrowserController ---
  toolkit::Future<void> close(::ferrane::CalleeContext& context) override;
  toolkit::Future<void> goBack(::ferrane::CalleeContext& context) override;
  toolkit::Future<void> goForward(::ferrane::CalleeContext& context) override;
  toolkit::Future<void> reload(::ferrane::CalleeContext& context) override;
  toolkit::Future<void> toggleMenu(::ferrane::CalleeContext& context,
                                   ::ferrane::Ref<bw::ToggleMenuRequest> request) override;
  toolkit::Future<void> pushReportMenuView(::ferrane::CalleeContext& context) override;
  toolkit::Future<void> pushSendToPhonePromptView(::ferrane::CalleeContext& context) override;
  toolkit::Future<void> setZoom(::ferrane::CalleeContext& context,
                                ::ferrane::Ref<::google::protobuf::FloatValue> request) override;
  toolkit::Future<void> dismissKeyboard(::ferrane::CalleeContext& context) override;

  // ======================================================================
  // Section "read aloud and assistive browsing" (read_aloud_control.cc,
  // assistive_browsing.cc). Its owner may add declarations here.
  // ======================================================================

  // BrowserController
  toolkit::Future<void> toggleReadAloud(::ferrane::CalleeContext& context,
                                        ::ferrane::Ref<sdweb::ReadAloud> request) override;
  toolkit::Future<void> pause(::ferrane::CalleeContext& context) override;
  toolkit::Future<void> resume(::ferrane::CalleeContext& context) override;
  toolkit::Future<void> rewind(::ferrane::CalleeContext& context,
                               ::ferrane::Ref<::google::protobuf::Int32Value> request) override;
  toolkit::Future<void> fastForward(::ferrane::CalleeContext& context,
                                    ::ferrane::Ref<::google::protobuf::Int32Value> request) override;
  toolkit::Future<::ferrane::Ref<::google::protobuf::DoubleValue>> incrementPlaybackRate(
      ::ferrane::CalleeContext& context) override;
  toolkit::Future<void> setPlaybackPosition(::ferrane::CalleeContext& context,
                                            ::ferrane::Ref<::google::protobuf::Int32Value> request) override;
  toolkit::Future<void> onNavigationTap(::ferrane::CalleeContext& context,
                                        ::ferrane::Ref<bw::OnNavigationTapRequest> request) override;
  toolkit::Future<void> onSuggestionTap(::ferrane::CalleeContext& context,
                                        ::ferrane::Ref<sdweb::Suggestion> request) override;

  // The applet actions.
  [[nodiscard]] toolkit::Future<void> updateFromPrepareMedia(sdweb::PrepareReadAloud prepareReadAloud);
  [[nodiscard]] toolkit::Future<void> updateFromReadAloudAppletData(sdweb::ReadAloud readAloud);
  [[nodiscard]] toolkit::Future<void> updateFromPrepareAssistiveBrowsingAppletData(
      sdweb::PrepareAssistiveBrowsing prepareAssistiveBrowsing);
  [[nodiscard]] toolkit::Future<void> updateDurationForReadAloudSnippets();

  // The read-aloud service's reports (given to it at start).
  [[nodiscard]] toolkit::Future<void> onReadAloudDurationUpdate(toolkit::Duration duration);
  [[nodiscard]] toolkit::Future<void> onReadAloudFinishedReading();
  [[nodiscard]] toolkit::Future<void> onReadAloudPlaybackError(std::string message);
  [[nodiscard]] toolkit::Future<void> onReadAloudPreloaded();
  [[nodiscard]] toolkit::Future<void> onReadAloudTimePositionUpdate(toolkit::Duration position);

  // The per-page reset of the read-aloud state (no service call).
  [[nodiscard]] toolkit::Future<void> _clearReadAloudState();
  // The view's own time-out switched off (the first call saves it) and put back.
  void _disableTimeout(activities::activity::proto::ActivityViewAttributes& attributes);
  void _enableTimeout(activities::activity::proto::ActivityViewAttributes& attributes);
  // Swaps the active listen suggestion's label with _listenActionText.
  [[nodiscard]] toolkit::Future<void> _updateCurrentListenActionText();

  // Start (label swap, overlay, play or resume, rate, time-out off) and stop
  // (label swap back, pause, IDLE and HIDDEN, time-out back).
  [[nodiscard]] toolkit::Future<void> _readAloudExpandAndPlay(std::optional<ReadAloudSnippet> snippet);
  [[nodiscard]] toolkit::Future<void> _readAloudPauseAndHide();
  // Resumes, from the start when `fromStart`; playing with the time-out off.
  [[nodiscard]] toolkit::Future<void> _resume(bool fromStart);
  // updateFromPrepareMedia(), answering whether read aloud was set up for the page.
  [[nodiscard]] toolkit::Future<bool> _prepareReadAloud(sdweb::PrepareReadAloud prepareReadAloud);
  // Asks the read-aloud web service whether `url` can be read; false for every
  // failure except an answer of the wrong shape, which fails.
  [[nodiscard]] toolkit::Future<bool> _isReadAloudEligible(std::string url, std::string token);
  // Whether the page numbered `page` is still the current one and shows `url`;
  // logs the dropped preparation when not.
  bool _isPreparedPage(uint64_t page, const std::string& url) const;
  // Embeds the read-aloud script into the page, lets it play media, sets the
  // service up with `token` and makes the button ready.
  [[nodiscard]] toolkit::Future<void> _initReadAloud(std::string token);
  // "OnSuggestionTap".
  [[nodiscard]] toolkit::Future<void> _onSuggestionTap(sdweb::Suggestion suggestion);

  // ======================================================================
  // End of section "read aloud and assistive browsing".
  // ======================================================================

  // The read-aloud page script embedded into the current page (its channels
  // were given when the web view was made); answers the script's accessor.
  [[nodiscard]] toolkit::Future<std::shared_ptr<bw::ReadAloudEmbeddedJsServiceAccessor>> embedReadAloudScript();

  BrowserControllerImpl(std::shared_ptr<::ferrane::Broker> broker,
                        std::shared_ptr<activities::activity::ActivityProxy> activityProxy,
                        std::shared_ptr<BrowserViewProxy> viewProxy,
                        std::shared_ptr<web_view::TLWebViewFactory> webViewFactory,
                        std::optional<AccessibilityStateClient> accessibilityStateService,
                        std::optional<AuthenticatedHttpClient> authenticatedHttpService,
                        ExecutionClient executionService, std::optional<ClientOpDispatcherClient> clientOpDispatcher,
                        LoggingClient loggingService, std::shared_ptr<shell::RilkExperimentsClient> experimentsClient,
                        std::optional<KeyboardClient> keyboardService,
                        std::shared_ptr<send_to_phone::SendToPhoneHelper> sendToPhoneHelper,
                        std::shared_ptr<Interceptor> interceptor);

 private:
  // Start and life (browser_controller_impl.cc).
  static toolkit::Future<void> Start(std::shared_ptr<BrowserControllerImpl> self,
                                     ::ferrane::web_view::JavascriptEmbeddingCallback javascriptEmbeddingCallback,
                                     BrowserSource source, std::string url);
  // The start model for `url` and `source`.
  void setStartModel(BrowserModel& model, const std::string& url, BrowserSource source) const;
  // Adds the report reasons to the view's app context, once.
  void addReportReasons(activities::activity::proto::ActivityViewAttributes& attributes) const;
  // The locale the browser view's current attributes name ("" when none).
  std::string viewLocale() const;
  // A set-once field read before the start set it.
  [[noreturn]] static void NotStarted(const char* field);

  // Page loading (page_loading.cc).
  static toolkit::Future<void> OnLoadingStatusChanged(std::shared_ptr<BrowserControllerImpl> self,
                                                      ::ferrane::Ref<LoadingStatus> status);
  toolkit::Future<void> _updateBrowserModel(const LoadingStatus& status);
  bw::MenuIconState _computeZoomIconState(::orrindale::ferrane::services::web_view::LoadingState state) const;
  toolkit::Future<void> _updateDisplayContext(std::string url);
  toolkit::Future<void> _onStartedLoading(::ferrane::Ref<LoadingStatus> status, std::string previousUrl);
  toolkit::Future<void> _sendClientInputs(std::string url, std::string previousUrl);
  toolkit::Future<void> _onFinishedLoading(::ferrane::Ref<LoadingStatus> status);
  void _onDocumentTitleChanged(const ::google::protobuf::StringValue& title);
  static bool isPageLoading(const LoadingStatus& status);

  // Header, menus, zoom and navigation (navigation.cc).
  toolkit::Future<void> _showHeader();
  toolkit::Future<void> _hideHeader();
  toolkit::Future<void> _setZoom(float factor);
  toolkit::Future<void> _stepZoom(sdweb::Zoom::ZoomDirection direction);
  toolkit::Future<void> closeView();

  // Given at creation, in this order.
  std::shared_ptr<::ferrane::Broker> _broker;
  std::optional<AccessibilityStateClient> _accessibilityStateService;
  std::optional<AuthenticatedHttpClient> _authenticatedHttpService;
  ExecutionClient _executionService;
  std::optional<ClientOpDispatcherClient> _clientOpDispatcher;
  std::optional<KeyboardClient> _keyboardService;
  LoggingClient _loggingService;
  std::shared_ptr<shell::RilkExperimentsClient> _experimentsClient;
  std::shared_ptr<Interceptor> _interceptor;
  std::shared_ptr<BrowserViewProxy> _viewProxy;
  std::shared_ptr<web_view::TLWebViewFactory> _webViewFactory;
  std::shared_ptr<send_to_phone::SendToPhoneHelper> _sendToPhoneHelper;
  std::shared_ptr<activities::activity::ActivityProxy> _activityProxy;

  // Set once, during the start (empty before).
  std::shared_ptr<BrowserWindowUtilsWebViewBridgeImpl> _webViewBridge;
  std::shared_ptr<ReadAloudService> _readAloudService;
  std::optional<bool> _enableReadAloud;
  std::optional<std::string> _voxmereApiKey;
  std::optional<::orrindale::api::AppFlowTag> _defaultAppFlowTag;
  bool _hasJavascriptEmbeddingCallback = false;
  std::optional<bool> _hideHeaderOnScrolling;
  std::shared_ptr<BrowserWebViewProxy> _webViewProxy;

  // Per page and per controller.
  toolkit::Completer<void> _pageLoaded;
  // Counts the pages started; work begun for one page checks it to know that
  // page is still the current one.
  uint64_t _pageNumber = 0;
  std::optional<activities::activity::proto::ActivityViewAttributes> _savedTimeoutAttributes;
  double _lastPageYOffset = 0.0;
  std::string _loadingUrl;
  std::string _listenActionText;

  // The read-aloud page script's source, kept for embedding it per page.
  std::shared_ptr<ReadAloudEmbeddedJavascript> readAloudScript_;
};

}  // namespace dockui::browser
