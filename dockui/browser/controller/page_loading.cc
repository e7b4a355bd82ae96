// The browser controller's page loading: the loading-status reports of the web
// view turned into model changes, the display context of the view, and the
// work at the start and at the end of every page.
#include <optional>
#include <utility>

#include "dockui/browser/controller/browser_controller_impl.h"
#include "dockui/browser/send_to_phone/client_inputs.h"
#include "dockui/framework/logging.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/runtime/uri.h"

namespace dockui::browser {
namespace {

namespace activity = ::dockui::activities::activity;
namespace wv = ::orrindale::ferrane::services::web_view;
using ::ferrane::Ref;

const toolkit::Logger& Log() { return toolkit::Logger::Get(kBrowserControllerLogger); }

// The host of `url`; "" for a text that does not parse as a URI, so that the
// per-page work still runs for it.
std::string HostOf(const std::string& url) {
  std::optional<toolkit::Uri> uri = toolkit::Uri::TryParse(url);
  if (!uri) {
    Log().warning("The page URL does not parse: " + ::ferrane::redact(url));
    return "";
  }
  return uri->host();
}

// One report of the loading-status channel; a failed one is logged, and the
// next report is handled as usual.
toolkit::Future<void> HandleLoadingStatus(std::weak_ptr<BrowserControllerImpl> weak, Ref<LoadingStatus> status) {
  // A report that arrives after the controller is gone is dropped. Once locked, the controller
  // stays alive until this report has been handled.
  auto self = weak.lock();
  if (!self) co_return;
  auto handled = self->onLoadingStatusChanged(std::move(status));
  std::optional<std::string> failure;
  try {
    co_await handled;
  } catch (...) {
    // The exception is reduced to its text and goes no further, so the future given to the channel
    // completes normally.
    failure = toolkit::AsyncError::Current().text();
  }
  if (failure) Log().warning("Handling the loading status failed: " + *failure);
}

}  // namespace

// FINISHED and FAILED both count as not loading, so for those states OnLoadingStatusChanged
// depends on the URL comparison to detect a new page.
bool BrowserControllerImpl::isPageLoading(const LoadingStatus& status) { return status.state() == wv::LOADING; }

// Both subscriptions are in place before the load is started, so that its first reports have a
// receiver. The callbacks capture the controller weakly and do nothing once it is gone.
toolkit::Future<void> BrowserControllerImpl::subscribeAndLoadContent(std::string url) {
  std::weak_ptr<BrowserControllerImpl> weak = weak_from_this();
  // The reports are handled one at a time, in order: the channel sends the
  // next once the last one's handling is done.
  ::ferrane::OnMessage<LoadingStatus> onStatus = [weak](const Ref<LoadingStatus>& status) {
    return HandleLoadingStatus(weak, status);
  };
  auto statuses = _webViewProxy->subscribeToLoadingStatusChannel(std::move(onStatus), shared_from_this());
  co_await statuses;
  ::ferrane::OnMessage<::google::protobuf::StringValue> onTitle =
      [weak](const Ref<::google::protobuf::StringValue>& title) -> toolkit::Future<void> {
    if (auto self = weak.lock()) self->_onDocumentTitleChanged(*title);
    return toolkit::MakeFuture();
  };
  auto titles = _webViewProxy->subscribeToDocumentTitleChannel(std::move(onTitle), shared_from_this());
  co_await titles;
  auto loading = loadContent(std::move(url));
  // The load is not awaited: the returned future completes once the subscriptions stand and the
  // load has been started. Later progress arrives through the status reports.
  loading.onComplete([](const toolkit::Future<void>& done) {
    if (done.hasError()) Log().warning("Loading the page failed: " + done.error().text());
  });
}

// Starts the load and the display update side by side and returns a completed future at once. A
// failure of either is only logged, so a caller can't learn from the result whether the page
// loaded.
toolkit::Future<void> BrowserControllerImpl::loadContent(std::string url) {
  if (_webViewProxy == nullptr) NotStarted("_webViewProxy");
  Ref<wv::WebContent> content;
  content.mutate()->set_url(url);
  auto loaded = _webViewProxy->loadContent(std::move(content));
  loaded.onComplete([](const toolkit::Future<Ref<wv::LoadContentResponse>>& done) {
    if (done.hasError()) Log().warning("Loading the content failed: " + done.error().text());
  });
  auto displayed = _updateDisplayContext(std::move(url));
  displayed.onComplete([](const toolkit::Future<void>& done) {
    if (done.hasError()) Log().warning("Updating the display context failed: " + done.error().text());
  });
  return toolkit::MakeFuture();
}

// Changes the model only, with the three fields set together; loading the URL takes a separate
// loadContent call.
toolkit::Future<void> BrowserControllerImpl::resetControllerModelForReloading(std::string url, BrowserSource source) {
  auto changed = _viewProxy->setModel([url, source](BrowserModel& model) {
    model.set_initialurl(url);
    model.set_url(url);
    model.set_source(source);
  });
  co_await changed;
}

toolkit::Future<void> BrowserControllerImpl::onLoadingStatusChanged(Ref<LoadingStatus> status) {
  // The shared pointer becomes a parameter of the static coroutine and so lives in its frame,
  // which keeps the controller alive until the handling ends.
  return OnLoadingStatusChanged(shared_from_this(), std::move(status));
}

toolkit::Future<void> BrowserControllerImpl::OnLoadingStatusChanged(std::shared_ptr<BrowserControllerImpl> self,
                                                                    Ref<LoadingStatus> status) {
  Log().info("Loading status changed: " + wv::LoadingState_Name(status->state()) + " " +
             ::ferrane::redact(status->url()));
  // Must be read before _updateBrowserModel, which overwrites the model's URL with the new one.
  const std::string previousUrl = self->_viewProxy->model()->url();
  auto modelUpdated = self->_updateBrowserModel(*status);
  co_await modelUpdated;
  auto displayed = self->_updateDisplayContext(status->url());
  co_await displayed;
  // The start work also runs for a page whose LOADING report was not seen. LOADING a sets
  // _loadingUrl to a, so FINISHED a skips this and clears it to "". If FINISHED b then arrives
  // alone, "" differs from b, and the start work runs just before the finish work.
  if (isPageLoading(*status) || self->_loadingUrl != status->url()) {
    auto started = self->_onStartedLoading(status, previousUrl);
    co_await started;
  }
  if (status->state() == wv::FINISHED) {
    auto finished = self->_onFinishedLoading(status);
    co_await finished;
  }
}

// Collects the web view's answers first and then sets them in one model change. `status` is a
// reference held across awaits, so the caller must keep it alive until this completes;
// OnLoadingStatusChanged does so by awaiting it.
toolkit::Future<void> BrowserControllerImpl::_updateBrowserModel(const LoadingStatus& status) {
  auto self = shared_from_this();
  auto back = _webViewProxy->canGoBack();
  bool canGoBack = co_await back;
  // Back from the first page closes the view and shows the one below.
  if (!canGoBack && !_viewProxy->activityViewState().value()->isbottomofactivity()) canGoBack = true;
  auto forward = _webViewProxy->canGoForward();
  const bool canGoForward = co_await forward;
  const bool ownPageScale = _webViewProxy->supportsPageScale();
  const bw::MenuIconState zoomIcon = _computeZoomIconState(status.state());
  const std::string url = status.url();
  const wv::LoadingState state = status.state();
  // A report without an error sets the unspecified reason, which clears one left by an earlier
  // failure.
  const wv::LoadingErrorReason reason =
      status.has_error() ? status.error().reason() : wv::LOADING_ERROR_REASON_UNSPECIFIED;
  auto changed = _viewProxy->setModel([=](BrowserModel& model) {
    // Without a page scale of its own, the level goes back to the minimum on every report, and
    // _onFinishedLoading then applies it to the page. With one, the level is kept from page to
    // page.
    if (!ownPageScale) model.set_zoomlevel(kMinZoomLevel);
    model.set_url(url);
    model.set_cangoback(canGoBack);
    model.set_cangoforward(canGoForward);
    model.set_zoomiconstate(zoomIcon);
    model.set_loadingstate(state);
    model.set_loadingerrorreason(reason);
  });
  co_await changed;
}

bw::MenuIconState BrowserControllerImpl::_computeZoomIconState(wv::LoadingState state) const {
  if (state == wv::FINISHED) return bw::ICON_READY;
  // Without a page scale, zooming goes through the page script, so the icon stays gray until the
  // page has finished. With one, the icon is ready during loading too, and grays out only on
  // failure.
  if (!_webViewProxy->supportsPageScale() || state == wv::FAILED) return bw::ICON_GRAYED_OUT;
  return bw::ICON_READY;
}

// loadContent calls this before any report has come in, and each loading report calls it again, so
// the view's URI follows the page as it moves on.
toolkit::Future<void> BrowserControllerImpl::_updateDisplayContext(std::string url) {
  auto changed = _viewProxy->setAttributes(
      [url](activity::proto::ActivityViewAttributes& attributes) { attributes.mutable_display()->set_uri(url); });
  co_await changed;
}

toolkit::Future<void> BrowserControllerImpl::_sendClientInputs(std::string url, std::string previousUrl) {
  auto self = shared_from_this();
  // The interceptor runs for every started page, whether read-aloud is enabled or not. Everything
  // after the check below, including the timeout change, is skipped when it is off.
  auto intercepted = _interceptor->intercept(url, previousUrl);
  co_await intercepted;
  if (!enableReadAloud()) co_return;
  Log().info("sending ClientInput to get Read Aloud token.");
  Ref<liborrindale::ExecuteMachineQueryRequest> query;
  *query.mutate()->mutable_clientinput() = prepareReadAloudClientInput(url);
  auto sent = _executionService.executeMachineQuery(query);
  // The query is not awaited, so a slow or failed answer doesn't hold up the rest of the page
  // start.
  sent.onComplete([](const toolkit::Future<Ref<liborrindale::OrrindaleExecutionResult>>& done) {
    if (done.hasError()) Log().warning("The read-aloud token request failed: " + done.error().text());
  });
  // The callback holds the controller weakly; if it is gone by the time the callback runs, the
  // attributes stay unchanged.
  std::weak_ptr<BrowserControllerImpl> weak = self;
  auto restored = _viewProxy->setAttributes([weak](activity::proto::ActivityViewAttributes& attributes) {
    if (auto controller = weak.lock()) controller->_enableTimeout(attributes);
  });
  co_await restored;
}

toolkit::Future<void> BrowserControllerImpl::_onStartedLoading(Ref<LoadingStatus> status, std::string previousUrl) {
  auto self = shared_from_this();
  const std::string url = status->url();
  auto sent = _sendClientInputs(url, std::move(previousUrl));
  co_await sent;
  const std::string host = HostOf(url);
  // Has to be tested before _loadingUrl is overwritten below. With a still loading, LOADING b
  // counts as a cancellation. A repeated LOADING a does not, and neither does b after a has
  // finished, because _onFinishedLoading empties _loadingUrl.
  if (isPageLoading(*status) && !_loadingUrl.empty() && _loadingUrl != url) {
    logAppflowEvent(FlowEvent::RILK_WEBVIEW_NEW_PAGE_CANCELLED, host);
  }
  _loadingUrl = url;
  // Whoever still waits for the previous page's end wakes up and sees, by the
  // page number, that its page is gone.
  if (!_pageLoaded.isCompleted()) _pageLoaded.complete();
  // The old completer is completed before it is replaced; the other way round, those waiting on it
  // would not be woken by this page change. The check above avoids completing it twice, as a
  // finished page has already done so.
  _pageLoaded = toolkit::Completer<void>();
  ++_pageNumber;
  // The assistive layer and the read-aloud state belong to the previous page, so both are cleared
  // before the header is shown for the new one.
  auto cleared = _viewProxy->setModel([](BrowserModel& model) { model.clear_assistivelayer(); });
  co_await cleared;
  auto reset = _clearReadAloudState();
  co_await reset;
  auto shown = _showHeader();
  co_await shown;
  auto policy = _webViewProxy->updateAutoMediaPlaybackPolicy(wv::REQUIRE_USER_ACTION_FOR_ALL_MEDIA_TYPES);
  co_await policy;
  // Logged last, so a failure in one of the awaited steps above leaves both events out.
  logEvent(ClientEventType::LIBORRINDALE_BROWSER_WEBVIEW_NAVIGATION);
  logAppflowEvent(FlowEvent::RILK_WEBVIEW_TAPPED, host);
}

toolkit::Future<void> BrowserControllerImpl::_onFinishedLoading(Ref<LoadingStatus> status) {
  auto self = shared_from_this();
  // Those waiting for the page are released first, before the zoom and title steps, and so are not
  // held up if one of these fails.
  if (!_pageLoaded.isCompleted()) _pageLoaded.complete();
  // From here on no page counts as loading, so the next report with a URL is treated as the start
  // of a page, even if the URL is the same.
  _loadingUrl = "";
  logAppflowEvent(FlowEvent::RILK_WEBVIEW_NEW_PAGE_SUCCESS, HostOf(status->url()));
  // A zoom made by the page script has to be applied to each new page. It waits for the end of
  // loading because _setZoom throws when the script's accessor is missing.
  if (!_webViewProxy->supportsPageScale()) {
    auto zoomed = _setZoom(_viewProxy->model()->zoomlevel());
    co_await zoomed;
  }
  // The start of the page cleared the layer, so one found here was added while the page was
  // loading and is given the title and URL now in the model.
  if (_viewProxy->model()->has_assistivelayer()) {
    auto titled = _viewProxy->setModel([](BrowserModel& model) {
      model.mutable_assistivelayer()->set_title(model.title());
      model.mutable_assistivelayer()->set_url(model.url());
    });
    co_await titled;
  }
}

void BrowserControllerImpl::_onDocumentTitleChanged(const ::google::protobuf::StringValue& title) {
  // The text is copied because the change is not awaited and may outlive the `title` reference.
  const std::string text = title.value();
  auto changed = _viewProxy->setModel([text](BrowserModel& model) {
    model.set_title(text);
    // The check is needed because mutable_assistivelayer() creates the layer when it is absent,
    // and a title alone must not bring one into being.
    if (model.has_assistivelayer()) model.mutable_assistivelayer()->set_title(text);
  });
  changed.onComplete([](const toolkit::Future<activity::ActivityProxyResponse>& done) {
    if (done.hasError()) Log().warning("Setting the page title failed: " + done.error().text());
  });
}

}  // namespace dockui::browser
