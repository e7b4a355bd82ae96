/*
 * Implements a web view as a controller, which holds the create request and talks to the event
 * consumer, and a view, which builds the platform page and drives it. The controller writes the
 * request and an optional user agent into a shared model, and the view reads its settings from
 * there when it builds. Driver commands first wait for the page's controller, which controller_
 * hands out once the page is created, so they can arrive before the view is on screen. Page events
 * go the other way: loading states into loadingStatus_, channel messages and navigation questions
 * through the controller to the event consumer. When a page leaves the element tree, controller_
 * is replaced so that later commands wait for the next page.
 */
#include "dockui/client/web_view/skein_plugin_impl/web_view_impl.h"

#include <optional>
#include <utility>
#include <vector>

#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/widgets/basic.h"

namespace ferrane::web_view {

namespace {

namespace pw = ::toolkit::webview;

const toolkit::Logger& Log() { return toolkit::Logger::Get("web_view_impl"); }

// Reports when its subtree leaves the element tree.
class DisposalReporter final : public toolkit::StatefulComponent {
 public:
  DisposalReporter(toolkit::ComponentRef child, std::function<void()> onDispose)
      : child_(std::move(child)), onDispose_(std::move(onDispose)) {}
  std::unique_ptr<toolkit::State> createState() const override { return std::make_unique<ReporterState>(); }

 private:
  class ReporterState final : public toolkit::StateOf<DisposalReporter> {
   public:
    void dispose() override {
      // The callback is optional, and calling an empty std::function would throw.
      if (component().onDispose_) component().onDispose_();
    }
    toolkit::ComponentRef build(toolkit::BuildContext&) override { return component().child_; }
  };
  toolkit::ComponentRef child_;
  std::function<void()> onDispose_;
};

// Protobuf gives an empty name for a number the enum does not define, which an open enum can carry
// over the wire. The number is then used instead, so an undefined 42 reads as "42" in the error
// text.
std::string PolicyName(wv::AutoMediaPlaybackPolicy policy) {
  const std::string& name = wv::AutoMediaPlaybackPolicy_Name(policy);
  return name.empty() ? std::to_string(static_cast<int>(policy)) : name;
}

// The platform's policy; an ArgumentError naming any other value.
pw::AutoMediaPlaybackPolicy ToPlatformPolicy(wv::AutoMediaPlaybackPolicy policy) {
  switch (policy) {
    case wv::REQUIRE_USER_ACTION_FOR_ALL_MEDIA_TYPES:
      return pw::AutoMediaPlaybackPolicy::kRequireUserActionForAllMediaTypes;
    case wv::ALWAYS_ALLOW:
      return pw::AutoMediaPlaybackPolicy::kAlwaysAllow;
    // Leaves the switch for the throw below, whether or not the value has a name.
    default:
      break;
  }
  throw toolkit::ArgumentError("Unknown AutoMediaPlaybackPolicy: " + PolicyName(policy));
}

// Turns the platform's error type into the wire enum. An error without a type is reported as
// unspecified, not as UNKNOWN, which is a type of its own.
wv::LoadingErrorReason ToReason(const std::optional<pw::WebResourceErrorType>& type) {
  if (!type) return wv::LOADING_ERROR_REASON_UNSPECIFIED;
  using T = pw::WebResourceErrorType;
  switch (*type) {
    case T::kAuthentication: return wv::AUTHENTICATION;
    case T::kBadUrl: return wv::BAD_URL;
    case T::kConnect: return wv::CONNECT;
    case T::kFailedSslHandshake: return wv::FAILED_SSL_HANDSHAKE;
    case T::kFile: return wv::FILE;
    case T::kFileNotFound: return wv::FILE_NOT_FOUND;
    case T::kHostLookup: return wv::HOST_LOOKUP;
    case T::kIo: return wv::IO;
    case T::kProxyAuthentication: return wv::PROXY_AUTHENTICATION;
    case T::kRedirectLoop: return wv::REDIRECT_LOOP;
    case T::kTimeout: return wv::TIMEOUT;
    case T::kTooManyRequests: return wv::TOO_MANY_REQUESTS;
    case T::kUnknown: return wv::UNKNOWN;
    case T::kUnsafeResource: return wv::UNSAFE_RESOURCE;
    case T::kUnsupportedAuthScheme: return wv::UNSUPPORTED_AUTH_SCHEME;
    case T::kUnsupportedScheme: return wv::UNSUPPORTED_SCHEME;
    case T::kWebContentProcessTerminated: return wv::WEB_CONTENT_PROCESS_TERMINATED;
    case T::kWebViewInvalidated: return wv::WEB_VIEW_INVALIDATED;
    case T::kJavaScriptExceptionOccurred: return wv::JAVASCRIPT_EXCEPTION_OCCURRED;
    case T::kJavaScriptResultTypeIsUnsupported: return wv::JAVASCRIPT_RESULT_TYPE_IS_UNSUPPORTED;
  }
  // Reached only by a value outside the cases above. The switch has no default, so a compiler that
  // checks enum switches can point out a newly added type.
  return wv::LOADING_ERROR_REASON_UNSPECIFIED;
}

// Asks the controller about one navigation; every failure lets it go ahead.
toolkit::Future<pw::NavigationDecision> DecideNavigation(std::shared_ptr<wv::WebViewImplControllerClient> controller,
                                                         pw::NavigationRequest platformRequest) {
  try {
    // Thrown rather than returned, so that a missing controller takes the same path as a failed
    // call: logged below, then kNavigate.
    if (controller == nullptr) throw toolkit::StateError("The web view has no controller");
    Ref<wv::NavigationRequest> request;
    request.mutate()->set_url(platformRequest.url);
    request.mutate()->set_isformainframe(platformRequest.isForMainFrame);
    Ref<wv::NavigationResponse> response = co_await controller->onNavigation(request);
    switch (response->decision()) {
      case wv::NAVIGATE:
        co_return pw::NavigationDecision::kNavigate;
      case wv::PREVENT:
        co_return pw::NavigationDecision::kPrevent;
      default:
        // Caught by the handler of this same function. A decision that is neither NAVIGATE nor
        // PREVENT is logged and ends in kNavigate.
        throw toolkit::ArgumentError("Unknown navigation decision: " +
                                     wv::NavigationDecision_Name(response->decision()));
    }
  } catch (...) {
    Log().severe("Exception in the NavigationInterceptor", redact(toolkit::AsyncError::Current().text()));
  }
  co_return pw::NavigationDecision::kNavigate;
}

// Like the helpers below, a free coroutine that takes its arguments by value: they live in its
// frame across each co_await, so neither the caller's request nor the view has to outlive the wait
// for a page.
toolkit::Future<void> LoadUrl(toolkit::Future<pw::WebViewController> controller, std::string url) {
  pw::WebViewController c = co_await controller;
  co_await c.loadUrl(url);
}

toolkit::Future<Ref<wv::EvalJavascriptResponse>> Evaluate(toolkit::Future<pw::WebViewController> controller,
                                                         Ref<wv::EvalJavascriptRequest> request) {
  pw::WebViewController c = co_await controller;
  // The script runs in the world the request names, and the platform's result text goes into the
  // response unparsed.
  std::string value = co_await c.evaluateJavascript(request->javascript(), ToScriptWorld(request->world()));
  Ref<wv::EvalJavascriptResponse> response;
  response.mutate()->set_value(value);
  co_return response;
}

toolkit::Future<Ref<google::protobuf::StringValue>> Title(toolkit::Future<pw::WebViewController> controller) {
  pw::WebViewController c = co_await controller;
  std::string title = co_await c.getTitle();
  Ref<google::protobuf::StringValue> response;
  response.mutate()->set_value(title);
  co_return response;
}

// Answers both history questions; `back` selects which one the page is asked.
toolkit::Future<Ref<wv::NavigationHistoryStatus>> History(toolkit::Future<pw::WebViewController> controller,
                                                         bool back) {
  pw::WebViewController c = co_await controller;
  toolkit::Future<bool> asked = back ? c.canGoBack() : c.canGoForward();
  bool status = co_await asked;
  Ref<wv::NavigationHistoryStatus> response;
  response.mutate()->set_status(status);
  co_return response;
}

enum class Step { kReload, kBack, kForward };

// Waits for the page before acting, so a step requested while no page exists is carried out on the
// next one created.
toolkit::Future<void> Navigate(toolkit::Future<pw::WebViewController> controller, Step step) {
  pw::WebViewController c = co_await controller;
  switch (step) {
    case Step::kReload:
      co_await c.reload();
      break;
    case Step::kBack:
      co_await c.goBack();
      break;
    case Step::kForward:
      co_await c.goForward();
      break;
  }
}

// `controller` is the page on screen, if there is one. A web view that left
// the screen (or never showed) has no page, and waiting for one would hold its
// disposal for ever: the cache its pages filled is cleared without a page.
toolkit::Future<void> Dispose(std::optional<toolkit::Future<pw::WebViewController>> controller, bool incognito,
                              std::shared_ptr<wv::WebViewImplControllerClient> viewController) {
  if (incognito) {
    Log().info("Incognito mode: clearing cache and cookie storage");
    // A page on screen clears the cache through its own controller; without one the static manager
    // does it, so this branch never waits for a page to appear.
    if (controller) {
      pw::WebViewController c = co_await *controller;
      co_await c.clearCache();
    } else {
      co_await pw::WebViewCacheManager::clearCache();
    }
    // Cookies are cleared through a static call in both cases, as this needs no page.
    co_await pw::WebViewCookieManager::clearCookies();
  }
  // Checked after the clearing, so an incognito view that has lost its controller still gets its
  // data cleared before this error is raised.
  if (viewController == nullptr) throw toolkit::StateError("The web view has no controller");
  // Comes last because it starts the view's disposal. It returns once disposal has begun, not when
  // the host has released the view.
  co_await viewController->requestDispose();
}

}  // namespace

// Used for both evaluated scripts and channels, so that the two agree on the world. Isolated ones
// share the single name kIsolatedWorldName; every other value, an undefined one included, means
// the page's own world.
pw::ScriptWorld ToScriptWorld(wv::JavascriptWorld world) {
  return world == wv::JAVASCRIPT_WORLD_ISOLATED ? pw::ScriptWorld::Isolated(kIsolatedWorldName)
                                                : pw::ScriptWorld::Page();
}

// Builds the message as description, then domain and code in brackets. Description "Lost", domain
// "net" and code -7 give "Lost (net: -7)"; without a domain it is "Lost (-7)".
wv::LoadingError ToLoadingError(const pw::WebResourceError& error) {
  wv::LoadingError converted;
  converted.set_reason(ToReason(error.errorType));
  std::string message = error.description + " (";
  if (error.domain) message += *error.domain + ": ";
  message += std::to_string(error.errorCode) + ")";
  converted.set_message(message);
  return converted;
}

// ---------------------------------------------------------------- controller

WebViewControllerImpl::WebViewControllerImpl(std::shared_ptr<WebViewImplProxy> proxy, Ref<wv::CreateRequest> request,
                                             wv::WebViewEventConsumerClient eventConsumer,
                                             std::optional<std::string> userAgentOverride)
    : proxy_(std::move(proxy)), eventConsumer_(std::move(eventConsumer)) {
  // The clone becomes the model at once; sending it waits for a host.
  proxy_
      ->setModel([request, userAgentOverride](wv::WebViewImplModel& model) {
        *model.mutable_initialdata() = *request;
        // Left unset when there is no override: the view tests the field's presence before it sets
        // the platform's user agent. The value is fixed here, so a later change of the default
        // does not touch this web view.
        if (userAgentOverride) model.set_defaultuseragentoverride(*userAgentOverride);
      })
      .detach();
}

// Completes when the proxy's driver client is available, and answers with the handle that client
// is bound to.
toolkit::Future<Ref<wv::WebViewDriverHandle>> WebViewControllerImpl::commandsHandle() const {
  return proxy_->commands().then(
      [](const std::shared_ptr<wv::WebViewDriverClient>& driver) { return driver->typedHandle(); });
}

// Answers once disposal has started: disposing the view proxy waits until the
// host has released the view, which may be after the caller stops showing it.
toolkit::Future<void> WebViewControllerImpl::requestDispose(CalleeContext&) {
  dispose().detach();
  return toolkit::MakeFuture();
}

toolkit::Future<void> WebViewControllerImpl::onJavascriptChannelMessage(
    CalleeContext&, Ref<wv::JavascriptChannelMessageRequest> request) {
  // The Empty reply carries nothing, so it is dropped; the view's channel callback looks only at
  // whether the call failed.
  return eventConsumer_.onJavascriptChannelMessage(std::move(request)).then([](const Ref<google::protobuf::Empty>&) {});
}

toolkit::Future<Ref<wv::NavigationResponse>> WebViewControllerImpl::onNavigation(CalleeContext&,
                                                                                Ref<wv::NavigationRequest> request) {
  // The consumer's answer is passed back unexamined; DecideNavigation in the view sorts out
  // decisions it does not know.
  return eventConsumer_.onNavigation(std::move(request));
}

// ---------------------------------------------------------------- view

WebViewImpl::WebViewImpl()
    : controller_(std::make_shared<toolkit::Completer<pw::WebViewController>>()),
      mediaPlaybackPolicy_(std::make_shared<toolkit::ValueNotifier<wv::AutoMediaPlaybackPolicy>>(
          wv::REQUIRE_USER_ACTION_FOR_ALL_MEDIA_TYPES)) {}

toolkit::Future<void> WebViewImpl::init() { return toolkit::Delayed(toolkit::Duration(0)); }

// Wraps the request held in the current model. A caller that keeps a reference into it has to keep
// the returned Ref as well.
Ref<wv::CreateRequest> WebViewImpl::initialData() const {
  return Ref<wv::CreateRequest>::Frozen(model()->value()->initialdata());
}

toolkit::ComponentRef WebViewImpl::build(toolkit::BuildContext&) {
  // The settings are read through the request's handle, which must outlive them.
  const Ref<wv::CreateRequest> initial = initialData();
  const wv::WebViewSettings& settings = initial->settings();
  // Without a policy in the settings the notifier keeps its value, which starts as
  // REQUIRE_USER_ACTION_FOR_ALL_MEDIA_TYPES.
  if (settings.has_automediaplaybackpolicy()) {
    try {
      // Called only for its check; the result is dropped. It throws before setValue, so an
      // unsupported value does not get to buildPlatformWebView, which has no handler for it.
      ToPlatformPolicy(settings.automediaplaybackpolicy());
      mediaPlaybackPolicy_->setValue(settings.automediaplaybackpolicy());
    } catch (const toolkit::ArgumentError& error) {
      // The policy stays as it was: a web view is always built.
      Log().warning("Ignoring the settings' media playback policy: " + error.toString());
    }
  }
  // The slot this element's page completes, so that its leaving replaces
  // only a controller it handed out.
  auto pageSlot = std::make_shared<ControllerSlot>();
  // The callbacks below may run after the view is gone, so they hold it weakly and lock it on each
  // call.
  std::weak_ptr<WebViewImpl> weak = weak_from_this();
  auto builder = toolkit::Make<toolkit::ValueListenableBuilder<wv::AutoMediaPlaybackPolicy>>(
      mediaPlaybackPolicy_,
      [weak, pageSlot](toolkit::BuildContext&, const wv::AutoMediaPlaybackPolicy& policy,
                       const toolkit::ComponentRef&) -> toolkit::ComponentRef {
        auto self = weak.lock();
        if (self == nullptr) return toolkit::SizedBox::Shrink();
        return self->buildPlatformWebView(policy, pageSlot);
      });
  return toolkit::Make<DisposalReporter>(builder, [weak, pageSlot] {
    auto self = weak.lock();
    // Compares completers by identity. If page A completed the first one and page B was created
    // before A left, controller_ is already B's, and A's leaving must not discard it. A slot whose
    // page was never created is null and does not match either.
    if (self != nullptr && *pageSlot == self->controller_) {
      // With a fresh completer, later commands wait for the next page instead of going to the one
      // that left, and requestDispose sees that there is no page.
      self->controller_ = std::make_shared<toolkit::Completer<pw::WebViewController>>();
    }
  });
}

toolkit::ComponentRef WebViewImpl::buildPlatformWebView(wv::AutoMediaPlaybackPolicy policy,
                                                        const std::shared_ptr<ControllerSlot>& pageSlot) {
  // Held for the whole method, because `data` refers into this model.
  Ref<wv::WebViewImplModel> model = this->model()->value();
  const wv::CreateRequest& data = model->initialdata();
  std::weak_ptr<WebViewImpl> weak = weak_from_this();

  pw::PlatformWebView::Params params;
  // The platform web view keeps this callback for its page's life, and the slot
  // comes to hold that page's controller: held weakly here, or the page, its
  // controller and this callback would keep each other alive forever. The
  // element's components hold the slot while the element is mounted.
  std::weak_ptr<ControllerSlot> weakSlot = pageSlot;
  params.onWebViewCreated = [weak, weakSlot](pw::WebViewController controller) {
    auto self = weak.lock();
    if (self == nullptr) return;
    // A completer can be completed only once, so a further page needs a new one. A completer still
    // pending is kept, since commands may already be waiting on it; completing it below releases
    // them.
    if (self->controller_->isCompleted()) {
      self->controller_ = std::make_shared<toolkit::Completer<pw::WebViewController>>();
    }
    self->controller_->complete(std::move(controller));
    // Recorded after any replacement above, so the slot names the completer that this page really
    // completed.
    if (auto slot = weakSlot.lock()) *slot = self->controller_;
  };
  params.javascriptMode =
      data.settings().enablejavascript() ? pw::JavascriptMode::kUnrestricted : pw::JavascriptMode::kDisabled;
  for (const wv::JavascriptChannelProto& channel : data.javascriptchannels()) {
    // Copied, because the callbacks below outlive `data`.
    std::string name = channel.name();
    params.javascriptChannels.push_back(pw::JavascriptChannel{
        name,
        [weak, name](const pw::JavascriptMessage& message) {
          auto self = weak.lock();
          // A message that arrives when the view or its controller is gone is dropped.
          if (self == nullptr || self->controller() == nullptr) return;
          Ref<wv::JavascriptChannelMessageRequest> request;
          request.mutate()->set_channelname(name);
          request.mutate()->set_jsoncontent(message.message);
          // The page gets no answer to its message; the completion is watched only to log a failed
          // delivery.
          self->controller()->onJavascriptChannelMessage(request).onComplete(
              [name](const toolkit::Future<Ref<google::protobuf::Empty>>& done) {
                if (done.hasError()) {
                  Log().warning("The message of channel " + name + " was not delivered: " + done.error().text());
                }
              });
        },
        ToScriptWorld(channel.world())});
  }
  // The delegate is installed only on request. Without it the event consumer is not asked about
  // navigations.
  if (data.shouldinterceptnavigation()) {
    params.navigationDelegate = [weak](const pw::NavigationRequest& request) {
      auto self = weak.lock();
      // A view that is gone passes a null controller, which DecideNavigation logs and answers with
      // kNavigate.
      return DecideNavigation(self ? self->controller() : nullptr, request);
    };
  }
  params.onPageStarted = [weak](const std::string& url) {
    // An empty URL is published as no URL at all, so that the status field stays unset.
    if (auto self = weak.lock()) self->publish(wv::LOADING, url.empty() ? std::nullopt : std::optional(url));
  };
  params.onPageFinished = [weak](const std::string& url) {
    if (auto self = weak.lock()) self->publish(wv::FINISHED, url.empty() ? std::nullopt : std::optional(url));
  };
  params.onWebResourceError = [weak](const pw::WebResourceError& error) {
    auto self = weak.lock();
    if (self == nullptr || !error.failingUrl || self->currentUrl_ != error.failingUrl) return;
    self->publish(wv::FAILED, error.failingUrl, ToLoadingError(error));
  };
  if (model->has_defaultuseragentoverride()) params.userAgent = model->defaultuseragentoverride();
  params.zoomEnabled = true;
  params.gestureNavigationEnabled = false;
  params.debuggingEnabled = false;
  params.allowsInlineMediaPlayback = false;
  // Does not throw here: the constructor's value is a supported one, and build and
  // updateAutoMediaPlaybackPolicy check theirs before they set it.
  params.initialMediaPlaybackPolicy = ToPlatformPolicy(policy);
  return toolkit::Make<pw::PlatformWebView>(std::move(params));
}

// Starts from an empty status each time, so a URL or error from an earlier state is not carried
// over. The update is detached, as no page callback waits for it.
void WebViewImpl::publish(wv::LoadingState state, const std::optional<std::string>& url,
                          std::optional<wv::LoadingError> error) {
  Ref<wv::LoadingStatus> status;
  status.mutate()->set_state(state);
  if (url) status.mutate()->set_url(*url);
  if (error) *status.mutate()->mutable_error() = *error;
  loadingStatus_->setValue(status).detach();
}

toolkit::Future<void> WebViewImpl::requestDispose(CalleeContext&) {
  std::optional<toolkit::Future<pw::WebViewController>> page;
  // Asked for only when a page has completed the completer; otherwise the future would stay
  // pending and disposal with it.
  if (controller_->isCompleted()) page = platformController();
  // The incognito flag and the controller are read now and handed over, so Dispose does not need
  // this view while it waits.
  return Dispose(std::move(page), initialData()->settings().incognitomode(), controller());
}

toolkit::Future<void> WebViewImpl::loadUrl(CalleeContext&, Ref<google::protobuf::StringValue> request) {
  // Set before the load starts, so that an error reported early already finds the address it is
  // compared with.
  currentUrl_ = request->value();
  return LoadUrl(platformController(), request->value());
}

toolkit::Future<Ref<wv::EvalJavascriptResponse>> WebViewImpl::evaluateJavascript(
    CalleeContext&, Ref<wv::EvalJavascriptRequest> request) {
  Log().info("Evaluating javascript: " + ScriptLogText(request->javascript()));
  return Evaluate(platformController(), std::move(request));
}

toolkit::Future<Ref<google::protobuf::StringValue>> WebViewImpl::getTitle(CalleeContext&) {
  return Title(platformController());
}

// The hint is accepted and ignored; the call succeeds at once.
toolkit::Future<void> WebViewImpl::provideSizeHint(CalleeContext&, Ref<wv::ProvideSizeHintRequest>) {
  return toolkit::MakeFuture();
}

toolkit::Future<Ref<wv::NavigationHistoryStatus>> WebViewImpl::canGoBack(CalleeContext&) {
  return History(platformController(), true);
}

toolkit::Future<void> WebViewImpl::goBack(CalleeContext&) { return Navigate(platformController(), Step::kBack); }

toolkit::Future<Ref<wv::NavigationHistoryStatus>> WebViewImpl::canGoForward(CalleeContext&) {
  return History(platformController(), false);
}

toolkit::Future<void> WebViewImpl::goForward(CalleeContext&) {
  return Navigate(platformController(), Step::kForward);
}

toolkit::Future<void> WebViewImpl::reload(CalleeContext&) { return Navigate(platformController(), Step::kReload); }

toolkit::Future<void> WebViewImpl::updateAutoMediaPlaybackPolicy(
    CalleeContext&, Ref<wv::UpdateAutoMediaPlaybackPolicyRequest> request) {
  // Checked before it is kept, so that a value the platform cannot take never
  // reaches a build.
  try {
    ToPlatformPolicy(request->policy());
  } catch (const toolkit::ArgumentError&) {
    // Read inside the handler, where the exception is still current. The caller gets a failed
    // future rather than a throw.
    return toolkit::Future<void>::Failed(toolkit::AsyncError::Current());
  }
  // Notifies the ValueListenableBuilder made in build, which calls buildPlatformWebView again with
  // the new policy and the same page slot.
  mediaPlaybackPolicy_->setValue(request->policy());
  return toolkit::MakeFuture();
}

// Channels are passed to the platform web view when it is built, from the create request, so they
// have to be listed there.
toolkit::Future<void> WebViewImpl::addJavascriptChannels(CalleeContext&, Ref<wv::AddJavascriptChannelsRequest>) {
  return toolkit::Future<void>::Failed(toolkit::UnsupportedError(
      "Skein-plugin-based implementation does not support adding Javascript channels after page load."));
}

toolkit::Future<void> WebViewImpl::setPageScale(CalleeContext&, Ref<wv::PageScaleRequest>) {
  return toolkit::Future<void>::Failed(toolkit::UnsupportedError("setPageScale is not supported"));
}

}  // namespace ferrane::web_view
