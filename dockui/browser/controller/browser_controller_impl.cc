// The browser controller's creation, start, disposal and logging helpers.
#include "dockui/browser/controller/browser_controller_impl.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "dockui/browser/view/browser_window_localizations.h"
#include "dockui/framework/logging.h"
#include "dockui/presenter/utils/utils.h"
#include "dockui/visualelements/logging_service.h"
#include "dockui/visualelements/web_content_flags.h"
#include "orrindale_client/logs/liborrindale_metadata.pb.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::browser {
namespace {

namespace activity = ::dockui::activities::activity;
namespace logging = ::orrindale::ferrane::tidelantern::system::services::logging;
namespace wv = ::orrindale::ferrane::services::web_view;
using ::ferrane::Ref;
using visualelements::WebContentFlags;

// Looks the logger up by the name the header shares, so lines from here carry the same logger name
// as any other user of that constant.
const toolkit::Logger& Log() { return toolkit::Logger::Get(kBrowserControllerLogger); }

// The report reasons the report menu offers, in its order.
constexpr std::array<const char*, 4> kReportReasons = {"Hateful or abusive content", "Harmful or dangerous images",
                                                       "Promotes terrorism", "Questionable source"};

// The channels of two page scripts behind one dispatcher: the web view takes
// its channels only when it is made, so the read-aloud script's channels come
// with the utilities script's.
class CombinedChannelDispatcher final : public ::ferrane::web_view::JavascriptChannelDispatcher {
 public:
  // Both dispatchers must be non-null: the methods below call them without a check. The object
  // shares their ownership, so they live as long as the web view script that holds it.
  CombinedChannelDispatcher(std::shared_ptr<JavascriptChannelDispatcher> first,
                            std::shared_ptr<JavascriptChannelDispatcher> second)
      : first_(std::move(first)), second_(std::move(second)) {}

  // Lists the first script's channels, then the second's, without removing duplicates. With {"a",
  // "b"} and {"c"} the result is {"a", "b", "c"}.
  std::vector<std::string> allChannels() const override {
    std::vector<std::string> channels = first_->allChannels();
    for (std::string& channel : second_->allChannels()) channels.push_back(std::move(channel));
    return channels;
  }
  // Routes a message by channel name. A name the second dispatcher lists goes there, which also
  // settles a name both list. Everything else goes to the first, so an unknown name gets whatever
  // answer the first dispatcher gives for it.
  toolkit::Future<::ferrane::web_view::JavascriptChannelMessageResponse> callMethod(
      const std::string& channelName, const std::string& jsonContent) override {
    // The list is asked for on each message rather than kept, so routing follows what the second
    // dispatcher reports at that moment.
    const std::vector<std::string> second = second_->allChannels();
    if (std::find(second.begin(), second.end(), channelName) != second.end()) {
      return second_->callMethod(channelName, jsonContent);
    }
    return first_->callMethod(channelName, jsonContent);
  }

 private:
  std::shared_ptr<JavascriptChannelDispatcher> first_;
  std::shared_ptr<JavascriptChannelDispatcher> second_;
};

// A dispatcher without channels, for a script whose channels the web view
// already has.
class NoChannels final : public ::ferrane::web_view::JavascriptChannelDispatcher {
 public:
  std::vector<std::string> allChannels() const override { return {}; }
  toolkit::Future<::ferrane::web_view::JavascriptChannelMessageResponse> callMethod(const std::string& channelName,
                                                                                   const std::string&) override {
    // The error travels in the returned future instead of being thrown, so a caller handles it
    // like any other failed channel call.
    return toolkit::Future<::ferrane::web_view::JavascriptChannelMessageResponse>::Failed(
        toolkit::ArgumentError("Unknown javascript channel: " + channelName));
  }
};

// Logs a failed background call; the caller does not wait for it.
template <class T>
void LogFailure(toolkit::Future<T> future, std::string what) {
  // The callback owns its copy of the text, since it may run long after this function has
  // returned. A successful result is dropped without a line.
  future.onComplete([what = std::move(what)](const toolkit::Future<T>& done) {
    if (done.hasError()) Log().warning(what + " failed: " + done.error().text());
  });
}

}  // namespace

// Stores the collaborators and checks the five that must not be null. The checks look at the
// members because the parameters have already been moved from. A null experiments client is
// allowed, as the start then takes the flags' defaults; a null send-to-phone helper passes here
// and is rejected during the start.
BrowserControllerImpl::BrowserControllerImpl(
    std::shared_ptr<::ferrane::Broker> broker, std::shared_ptr<activities::activity::ActivityProxy> activityProxy,
    std::shared_ptr<BrowserViewProxy> viewProxy, std::shared_ptr<web_view::TLWebViewFactory> webViewFactory,
    std::optional<AccessibilityStateClient> accessibilityStateService,
    std::optional<AuthenticatedHttpClient> authenticatedHttpService, ExecutionClient executionService,
    std::optional<ClientOpDispatcherClient> clientOpDispatcher, LoggingClient loggingService,
    std::shared_ptr<shell::RilkExperimentsClient> experimentsClient, std::optional<KeyboardClient> keyboardService,
    std::shared_ptr<send_to_phone::SendToPhoneHelper> sendToPhoneHelper, std::shared_ptr<Interceptor> interceptor)
    : _broker(std::move(broker)),
      _accessibilityStateService(std::move(accessibilityStateService)),
      _authenticatedHttpService(std::move(authenticatedHttpService)),
      _executionService(std::move(executionService)),
      _clientOpDispatcher(std::move(clientOpDispatcher)),
      _keyboardService(std::move(keyboardService)),
      _loggingService(std::move(loggingService)),
      _experimentsClient(std::move(experimentsClient)),
      _interceptor(std::move(interceptor)),
      _viewProxy(std::move(viewProxy)),
      _webViewFactory(std::move(webViewFactory)),
      _sendToPhoneHelper(std::move(sendToPhoneHelper)),
      _activityProxy(std::move(activityProxy)) {
  if (_broker == nullptr) throw toolkit::ArgumentError::NotNull("broker");
  if (_viewProxy == nullptr) throw toolkit::ArgumentError::NotNull("viewProxy");
  if (_activityProxy == nullptr) throw toolkit::ArgumentError::NotNull("activityProxy");
  if (_webViewFactory == nullptr) throw toolkit::ArgumentError::NotNull("webViewFactory");
  if (_interceptor == nullptr) throw toolkit::ArgumentError::NotNull("interceptor");
  // Must follow the null checks, because viewLocale() goes through _viewProxy. The label is in the
  // view's language as it is at construction.
  _listenActionText = BrowserWindowText("Stop listening", viewLocale());
}

toolkit::Future<std::shared_ptr<BrowserControllerImpl>> BrowserControllerImpl::create(
    std::shared_ptr<::ferrane::Broker> broker, std::shared_ptr<activities::activity::ActivityProxy> activityProxy,
    std::shared_ptr<BrowserViewProxy> viewProxy, std::shared_ptr<web_view::TLWebViewFactory> webViewFactory,
    std::optional<AccessibilityStateClient> accessibilityStateService,
    std::optional<AuthenticatedHttpClient> authenticatedHttpService, ExecutionClient executionService,
    std::optional<ClientOpDispatcherClient> clientOpDispatcher, LoggingClient loggingService,
    std::shared_ptr<shell::RilkExperimentsClient> experimentsClient, std::optional<KeyboardClient> keyboardService,
    std::shared_ptr<send_to_phone::SendToPhoneHelper> sendToPhoneHelper, std::shared_ptr<Interceptor> interceptor,
    ::ferrane::web_view::JavascriptEmbeddingCallback javascriptEmbeddingCallback, BrowserSource source,
    std::string url) {
  // The controller has to be owned by a shared_ptr before start() runs, because start() calls
  // shared_from_this().
  auto controller = std::make_shared<BrowserControllerImpl>(
      std::move(broker), std::move(activityProxy), std::move(viewProxy), std::move(webViewFactory),
      std::move(accessibilityStateService), std::move(authenticatedHttpService), std::move(executionService),
      std::move(clientOpDispatcher), std::move(loggingService), std::move(experimentsClient),
      std::move(keyboardService), std::move(sendToPhoneHelper), std::move(interceptor));
  // The local shared_ptr keeps the controller alive while the start is suspended. If the start
  // fails, the await throws and no controller is handed out; start() has disposed it by then.
  auto started = controller->start(std::move(javascriptEmbeddingCallback), source, std::move(url));
  co_await started;
  co_return controller;
}

// Wraps Start() so that a failure at any of its steps first disposes the controller and then
// reaches the caller as the original exception.
toolkit::Future<void> BrowserControllerImpl::start(::ferrane::web_view::JavascriptEmbeddingCallback embeddingCallback,
                                                   BrowserSource source, std::string url) {
  // Held for the whole coroutine, so the controller survives the awaits even if the caller lets go
  // of it. Throws std::bad_weak_ptr when no shared_ptr owns the controller.
  auto self = shared_from_this();
  auto started = Start(self, std::move(embeddingCallback), source, std::move(url));
  std::optional<toolkit::AsyncError> failure;
  try {
    co_await started;
  } catch (...) {
    // C++ does not allow co_await inside a catch handler, so the error is only captured here and
    // the awaited disposal happens after the handler has ended.
    failure = toolkit::AsyncError::Current();
  }
  if (failure) {
    // What the start made so far (bridge, web view) goes with the controller.
    auto disposed = self->dispose();
    co_await disposed;
    std::rethrow_exception(failure->error);
  }
}

// Runs the start steps in an order they depend on: the bridge and the service supply the channels
// for the web view, the web view decides whether read aloud stays on, and the start model needs
// both the view handle and that decision. Taking `self` by value keeps the controller alive across
// every suspension.
toolkit::Future<void> BrowserControllerImpl::Start(std::shared_ptr<BrowserControllerImpl> self,
                                                   ::ferrane::web_view::JavascriptEmbeddingCallback embeddingCallback,
                                                   BrowserSource source, std::string url) {
  // 1. The utilities script's bridge; it leaves the broker with the controller.
  self->_webViewBridge = BrowserWindowUtilsWebViewBridgeImpl::create(self->_broker, std::weak_ptr<PageScrollListener>(self));
  // Tied to the controller at once, before the first await, so a later step that fails still has
  // the bridge disposed through start().
  self->addChildDisposable(self->_webViewBridge);

  // 2. The read-aloud service, reporting to this controller while it lives.
  std::weak_ptr<BrowserControllerImpl> weak = self;
  // The callbacks hold the controller weakly because the controller owns the service that receives
  // them; strong references would keep both alive in a cycle. Callbacks that return nothing have
  // their failures logged, while the two that return a future pass the failure on to the service.
  // Once the controller is gone they do nothing, or answer a completed future.
  ReadAloudCallbacks callbacks;
  callbacks.onDurationUpdate = [weak](toolkit::Duration duration) {
    if (auto controller = weak.lock()) LogFailure(controller->onReadAloudDurationUpdate(duration), "Duration update");
  };
  callbacks.onFinishedReading = [weak]() -> toolkit::Future<void> {
    auto controller = weak.lock();
    return controller ? controller->onReadAloudFinishedReading() : toolkit::MakeFuture();
  };
  callbacks.onPlaybackError = [weak](const std::string& message) {
    if (auto controller = weak.lock()) LogFailure(controller->onReadAloudPlaybackError(message), "Playback error");
  };
  callbacks.onPreloaded = [weak]() -> toolkit::Future<void> {
    auto controller = weak.lock();
    return controller ? controller->onReadAloudPreloaded() : toolkit::MakeFuture();
  };
  callbacks.onPositionUpdate = [weak](toolkit::Duration position) {
    if (auto controller = weak.lock()) {
      LogFailure(controller->onReadAloudTimePositionUpdate(position), "Position update");
    }
  };
  self->_readAloudService = ReadAloudService::create(self->_broker, std::move(callbacks));
  // The broker keeps the service until it is unregistered: it leaves with the
  // controller, or every window ever opened would stay registered.
  {
    std::shared_ptr<::ferrane::Broker> broker = self->_broker;
    ::ferrane::Handle handle = ::ferrane::UnwrapHandle(*self->_readAloudService->handle());
    // Captures the broker and the handle by value, not the controller. The callback is stored in
    // the controller, so a strong reference to it would keep it from ever being destroyed.
    self->addDisposeCallback([broker, handle] { broker->unregisterInstance(handle); });
  }

  // 3. The flags; read aloud needs the authenticated HTTP service.
  if (self->_experimentsClient) {
    // An experiments client is optional. Without one the flag's built-in default is used, so the
    // field is set either way and its accessor works after the start.
    auto hide = self->_experimentsClient->getValue(WebContentFlags::hideHeaderOnScrolling());
    self->_hideHeaderOnScrolling = co_await hide;
  } else {
    self->_hideHeaderOnScrolling = WebContentFlags::hideHeaderOnScrolling().defaultValue();
  }
  // Only a first decision: step 6 can still turn it off once the web view exists. It must be set
  // before that check and before the start model, since enableReadAloud() throws while the field
  // is empty.
  self->_enableReadAloud = self->_authenticatedHttpService.has_value();
  if (self->_experimentsClient) {
    auto key = self->_experimentsClient->getValue(WebContentFlags::voxmereApiKey());
    self->_voxmereApiKey = co_await key;
  } else {
    self->_voxmereApiKey = WebContentFlags::voxmereApiKey().defaultValue();
  }

  // 4. The app-flow tag of this window.
  ::orrindale::api::AppFlowTag tag;
  tag.set_key(::orrindale::api::TOUCH_INTERACTION_ID);
  tag.set_value(presenter::v4());
  // One tag value serves the whole life of the controller, so the app-flow events it logs can be
  // matched to each other. It is stored before the disposal callback that logs the closing event
  // is registered, since logging throws without it.
  self->_defaultAppFlowTag = std::move(tag);

  // 5. The settings and the page scripts.
  Ref<wv::WebViewSettings> settings;
  settings.mutate()->set_enablejavascript(true);
  settings.mutate()->set_enablepinchtozoom(true);
  settings.mutate()->set_incognitomode(true);
  auto utilities =
      createEmbeddedJs(bw::BrowserWindowUtilsWebViewBridgeClient::fromHandle(self->_broker, self->_webViewBridge->handle()));
  // Kept in a member because it is needed twice: its channels go into the web view now, and
  // embedReadAloudScript() embeds its source later.
  self->readAloudScript_ =
      createEmbeddedJs(bw::ReadAloudWebViewBridgeClient::fromHandle(self->_broker, self->_readAloudService->handle()));
  // Rebuilds the utilities script with everything of its own except the dispatcher. The read-aloud
  // source is not included, only its channels, so messages from the read-aloud script have a route
  // as soon as that script is embedded.
  auto script = std::make_shared<BrowserWindowUtilsScript>(
      utilities->source(), utilities->serviceAccessorFactory(),
      std::make_shared<CombinedChannelDispatcher>(utilities->channelDispatcher(),
                                                  self->readAloudScript_->channelDispatcher()),
      utilities->world(), utilities->withoutIsolatedWorld());

  // 6. The trusted web view.
  self->_hasJavascriptEmbeddingCallback = embeddingCallback != nullptr;
  // Moves the callback away, which is why its presence is recorded just before; testing it after
  // the move would not give a dependable answer.
  auto created = self->_webViewFactory->createTrustedWebView<bw::BrowserWindowUtilsEmbeddedJsServiceAccessor>(
      settings, script, std::move(embeddingCallback));
  self->_webViewProxy = co_await created;
  if (*self->_enableReadAloud && !self->_webViewProxy->supportsIsolatedWorld()) {
    // The read-aloud script carries the service key and the page's token: it
    // runs only apart from the page's own scripts.
    Log().warning("The web view cannot run page scripts in an isolated world; read aloud is not offered.");
    // Turned off before the start model is built, so the button starts as ICON_HIDDEN instead of
    // ICON_GRAYED_OUT. The screen reader subscription in step 10 is skipped too.
    self->_enableReadAloud = false;
  }

  // 7. What the disposal does.
  std::shared_ptr<BrowserWebViewProxy> webView = self->_webViewProxy;
  // Holds the web view itself, so its disposal does not depend on reaching the controller.
  // Registered right after creation, so that a failure in the steps below still disposes the web
  // view.
  self->addDisposeCallback([webView] { return webView->dispose(); });
  // A weak reference again, because the controller stores this callback. The event is logged only
  // if a shared_ptr still owns the controller when the disposal runs.
  self->addDisposeCallback([weak] {
    if (auto controller = weak.lock()) controller->logAppflowEvent(FlowEvent::RILK_WEBVIEW_CLOSED);
  });
  if (self->_sendToPhoneHelper == nullptr) {
    // The constructor does not check this helper, so its absence shows up here. The exception is
    // caught in start(), which disposes the bridge and the web view made so far.
    throw toolkit::ArgumentError::NotNull("sendToPhoneHelper");
  }
  std::shared_ptr<send_to_phone::SendToPhoneHelper> helper = self->_sendToPhoneHelper;
  self->addDisposeCallback([helper] { return helper->dispose(); });

  // 8. A page scale of the web view's own starts at 100 %.
  if (self->_webViewProxy->supportsPageScale()) {
    // The same factor as kMinZoomLevel, which the start model records as the zoom level, so the
    // view and the model begin in agreement.
    auto scaled = self->_webViewProxy->setPageScale(1.0f);
    co_await scaled;
  }

  // 9. The start model.
  auto modelSet = self->_viewProxy->setModel(
      [self, url, source](BrowserModel& model) { self->setStartModel(model, url, source); });
  // Awaited before the screen reader subscription: the start model clears the read-aloud part and
  // sets disableMinimization to false, which would undo a report that had arrived earlier.
  co_await modelSet;

  // 10. The screen reader keeps the player overlay from minimising itself.
  if (self->_accessibilityStateService && *self->_enableReadAloud) {
    ::ferrane::OnMessage<liborrindale::AccessibilityState> onState =
        [weak](const Ref<liborrindale::AccessibilityState>& state) -> toolkit::Future<void> {
      // A report that arrives after the controller is gone is answered with a completed future and
      // changes nothing.
      auto controller = weak.lock();
      if (!controller) return toolkit::MakeFuture();
      const bool on = state->a11yoptions().lectornenabled();
      Log().info(on ? "Screen reader on. Disable minimization" : "Screen reader off. Enable minimization");
      // The flag follows the screen reader directly: on gives true, off gives false. The empty
      // continuation drops the view's response, because the handler must return a future without a
      // value.
      return controller->_viewProxy
          ->setModel([on](BrowserModel& model) { model.mutable_readaloud()->set_disableminimization(on); })
          .then([](activity::ActivityProxyResponse) {});
    };
    auto subscribed = self->_accessibilityStateService->subscribeToAccessibilityStateListenerChannel(onState, self);
    co_await subscribed;
  }

  // 11. The report reasons in the view's app context (not awaited).
  LogFailure(self->_viewProxy->setAttributes(
                 [weak](activity::proto::ActivityViewAttributes& attributes) {
                   // Nothing waits for this edit, so the controller may be gone when it runs; the
                   // attributes then stay as they are. A failure costs only the report reasons and
                   // a log line, not the start.
                   if (auto controller = weak.lock()) controller->addReportReasons(attributes);
                 }),
             "Adding the report reasons");
}

// Fills the model for a freshly opened window. It dereferences _webViewProxy and reads
// enableReadAloud(), so it may run only after the web view exists and the read-aloud decision has
// been made.
void BrowserControllerImpl::setStartModel(BrowserModel& model, const std::string& url, BrowserSource source) const {
  *model.mutable_webviewhandle() = *_webViewProxy->viewHandle();
  model.set_initialurl(url);
  model.set_url(url);
  model.set_source(source);
  model.set_showheader(true);
  // No page has reported a loading state yet, so the icon is computed from the unspecified state.
  model.set_zoomiconstate(_computeZoomIconState(wv::LOADING_STATE_UNSPECIFIED));
  model.set_zoomlevel(kMinZoomLevel);
  bw::ReadAloudSubmodel* readAloud = model.mutable_readaloud();
  // Resets every read-aloud field to its default, including those not set below, so nothing from
  // an earlier model carries over.
  readAloud->Clear();
  // Grayed out means read aloud is offered but not yet ready for a page; hidden means this window
  // does not offer it at all.
  readAloud->set_readaloudiconstate(enableReadAloud() ? bw::ICON_GRAYED_OUT : bw::ICON_HIDDEN);
  readAloud->set_playbackstatus(bw::ReadAloudSubmodel::IDLE);
  readAloud->set_playeroverlaystatus(bw::ReadAloudSubmodel::HIDDEN);
  readAloud->set_disableminimization(false);
}

// Looks through every display list of every app context for the report list's title and adds the
// list only if none has it. Calling it again on the same attributes therefore adds no second list.
void BrowserControllerImpl::addReportReasons(activities::activity::proto::ActivityViewAttributes& attributes) const {
  for (const auto& context : attributes.appcontextparams().appcontext()) {
    for (const auto& list : context.displaycontext().displayitemlists()) {
      if (list.listtitle() == kReportMenuListTitle) {
        Log().info("Report reasons already exist in AppContextParams");
        return;
      }
    }
  }
  const std::string locale = viewLocale();
  // Adds a new app context for the list and leaves the existing ones untouched.
  auto* list = attributes.mutable_appcontextparams()->add_appcontext()->mutable_displaycontext()->add_displayitemlists();
  list->set_listtitle(kReportMenuListTitle);
  // The reasons are shown in the view's language, while the list title above stays untranslated
  // because the search for an existing list compares against it.
  for (const char* reason : kReportReasons) list->add_displayitems()->set_title(BrowserWindowText(reason, locale));
}

// Reads the view's current attributes on each call, so a changed locale affects texts made
// afterwards but not those already stored, such as the label set in the constructor.
std::string BrowserControllerImpl::viewLocale() const {
  return _viewProxy->activityViewState().value()->attributes().locale();
}

const ::ferrane::Ref<web_view::ViewHandle>& BrowserControllerImpl::viewHandle() const {
  // The model-typed proxy does not offer the handle through its own interface here, so the cast
  // reaches the core type that does. A proxy of another kind gives null, which becomes a
  // StateError instead of a null dereference.
  auto core = std::dynamic_pointer_cast<activities::activity::internal::ActivityViewProxyCore>(_viewProxy);
  if (core == nullptr) throw toolkit::StateError("The browser view's proxy does not name its view");
  return core->viewHandle();
}

// Never returns, which is what lets the accessors below dereference their optional right after the
// check. For _enableReadAloud the text reads "The browser controller has not started:
// _enableReadAloud is not set".
void BrowserControllerImpl::NotStarted(const char* field) {
  throw toolkit::StateError(std::string("The browser controller has not started: ") + field + " is not set");
}

const ::orrindale::api::AppFlowTag& BrowserControllerImpl::defaultAppFlowTag() const {
  if (!_defaultAppFlowTag) NotStarted("_defaultAppFlowTag");
  return *_defaultAppFlowTag;
}
// The optional keeps "not decided yet" apart from "off": an empty field throws, while a stored
// false is a normal answer.
bool BrowserControllerImpl::enableReadAloud() const {
  if (!_enableReadAloud) NotStarted("_enableReadAloud");
  return *_enableReadAloud;
}
const std::string& BrowserControllerImpl::voxmereApiKey() const {
  if (!_voxmereApiKey) NotStarted("_voxmereApiKey");
  return *_voxmereApiKey;
}
bool BrowserControllerImpl::hideHeaderOnScrolling() const {
  if (!_hideHeaderOnScrolling) NotStarted("_hideHeaderOnScrolling");
  return *_hideHeaderOnScrolling;
}

// Embeds the kept read-aloud script and answers its typed accessor. The web view must exist, so a
// call before the start has made it throws a StateError directly instead of returning a failed
// future.
toolkit::Future<std::shared_ptr<bw::ReadAloudEmbeddedJsServiceAccessor>> BrowserControllerImpl::embedReadAloudScript() {
  if (_webViewProxy == nullptr || readAloudScript_ == nullptr) NotStarted("_webViewProxy");
  ::ferrane::web_view::ErasedEmbeddedJavascript erased = ::ferrane::web_view::Erase(*readAloudScript_);
  // Replaces the dispatcher only in the erased copy; readAloudScript_ keeps its own for the next
  // embedding. The script's messages still arrive through the combined dispatcher given at
  // creation.
  erased.channelDispatcher = std::make_shared<NoChannels>();
  return _webViewProxy->embedErasedJavascriptOnce(std::move(erased))
      .then([](const std::shared_ptr<::ferrane::LifecycleHost>& accessor) {
        // The erased call answers only a general host, so the accessor type has to be recovered.
        // The cast gives null both for a missing accessor and for one of another type, and both
        // end in the same error.
        auto typed = std::dynamic_pointer_cast<bw::ReadAloudEmbeddedJsServiceAccessor>(accessor);
        if (typed == nullptr) throw toolkit::StateError("The read-aloud script gave no accessor");
        return typed;
      });
}

// Builds and sends one app-flow event without waiting for the service; a failed send only leaves a
// warning. It needs the tag from the start, so an earlier call throws a StateError.
void BrowserControllerImpl::logAppflowEvent(FlowEvent event, std::optional<std::string> domainName) {
  Ref<logging::SendAppFlowEventRequest> request;
  auto* message = request.mutate();
  message->set_flowevent(event);
  *message->add_tags() = defaultAppFlowTag();
  message->set_timestampmicroseconds(visualelements::wallNowMicros());
  auto* webview = message->mutable_metadata()->mutable_rilkwebview();
  webview->set_webviewtype(::orrindale_client::logs::RilkWebviewDetail::BROWSER_WINDOW);
  // Without a domain name the field stays unset, so the receiver can tell "not given" from an
  // empty name.
  if (domainName) webview->set_domainname(*domainName);
  LogFailure(_loggingService.sendAppFlowEvent(request), "Sending the app-flow event " + FlowEvent_Name(event));
}

// Needs only the logging client given to the constructor and no app-flow tag, so unlike
// logAppflowEvent() it also works before the start. The send is not awaited, and a failure is only
// logged.
void BrowserControllerImpl::logEvent(ClientEventName eventName) {
  Ref<logging::LogEventRequest> request;
  request.mutate()->mutable_liborrindalelogevent()->set_eventname(eventName);
  LogFailure(_loggingService.logEvent(request),
             "Logging the client event " + logging::LiborrindaleClientEventType::EventName_Name(eventName));
}

}  // namespace dockui::browser
