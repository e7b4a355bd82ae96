// dockui/browser/service/browser_window_service_impl.h
//
// The definitions of BasicBrowserWindowService, for the files that make it
// over a controller type (the app's over BrowserControllerImpl, and tests').
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/browser/service/browser_window_service.h"
#include "dockui/framework/logging.h"
#include "dockui/presenter/utils/register.h"
#include "dockui/browser/pages/browser_blocked_views.view_types.ferrane.h"
#include "dockui/browser/view/browser_view.view_types.ferrane.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::browser::service {

namespace impl {
namespace activity = ::dockui::activities::activity;
namespace sdweb = ::orrindale::quillan::sdweb::proto;
namespace vorel = ::orrindale::ferrane::tidelantern::platform::corvane::vorel_url_handler;
namespace wv = ::orrindale::ferrane::services::web_view;
using SourceEnum = ::logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata;
inline const toolkit::Logger& Log() { return toolkit::Logger::Get(kBrowserWindowLogger); }
}  // namespace impl

using impl::Log;
using ::ferrane::Ref;
using ::orrindale::api::ClientOpResult;

// Members are initialized in declaration order, so deps_ must stay declared before interceptor_,
// which reads the execution service from it. The static cast is unchecked and relies on
// createDefaultInterceptor() making a DefaultCompositeInterceptor.
template <class Controller>
BasicBrowserWindowService<Controller>::BasicBrowserWindowService(BrowserWindowServiceDependencies dependencies)
    : deps_(std::move(dependencies)),
      interceptor_(std::static_pointer_cast<DefaultCompositeInterceptor>(
          Interceptor::createDefaultInterceptor(deps_.executionService))) {}

template <class Controller>
std::shared_ptr<BasicBrowserWindowService<Controller>> BasicBrowserWindowService<Controller>::create(
    BrowserWindowServiceDependencies dependencies) {
  // The registration needs a shared pointer to the finished object, which a constructor cannot
  // give, so it starts here. Open() awaits appletRegistration_, so a service has to be made
  // through create() to have a registration to wait for.
  auto service = std::make_shared<BasicBrowserWindowService<Controller>>(std::move(dependencies));
  service->appletRegistration_ = presenter::registerAppletHandler(
      service->deps_.appletDispatcher, kBrowserWindowApplet, service->deps_.broker,
      std::static_pointer_cast<liborrindale::AppletInvokeHandler>(service));
  return service;
}


template <class Controller>
toolkit::Future<Ref<bw::OpenBrowserWindowResponse>> BasicBrowserWindowService<Controller>::openBrowserWindow(
    ferrane::CalleeContext&, Ref<bw::OpenBrowserWindowRequest> request) {
  // The coroutine takes the service as a shared pointer by value, so the service lives until the
  // call has finished even if its other owners let go meanwhile.
  return Open(this->shared_from_this(), std::move(request));
}

template <class Controller>
bool BasicBrowserWindowService<Controller>::reuseForegroundBrowserWindow(const activity_proto::ActivityServiceHandle& handle) const {
  // Both fields are needed for a window to count as open. A default handle then matches whichever
  // window is open, while a named one must equal the open activity's handle byte for byte. A proxy
  // of another kind or one with a null handle never matches a named activity, so the page goes the
  // way of a new window.
  if (currentActivity_ == nullptr || currentController_ == nullptr) return false;
  if (internal::NamesNoActivity(handle)) return true;
  auto known = std::dynamic_pointer_cast<impl::activity::ActivityProxyImpl>(currentActivity_);
  return known != nullptr && !known->handle().isNull() &&
         known->handle()->SerializeAsString() == handle.SerializeAsString();
}

template <class Controller>
std::shared_ptr<SendToPhoneHelper> BasicBrowserWindowService<Controller>::newSendToPhoneHelper(
    std::shared_ptr<ActivityProxy> activity) const {
  return SendToPhoneHelper::create(std::move(activity), deps_.executionService, deps_.userService);
}

// Works on local copies of the window while it awaits, because views can close and other calls can
// run between the steps. That is why disposal is checked again after the awaits and the service's
// fields are written only at the end.
template <class Controller>
toolkit::Future<Ref<bw::OpenBrowserWindowResponse>> BasicBrowserWindowService<Controller>::Open(
    std::shared_ptr<BasicBrowserWindowService<Controller>> self, Ref<bw::OpenBrowserWindowRequest> request) {
  const std::string url = request->url();
  const Source source = request->source();
  Log().info("open url requested: " + ferrane::redact(url));
  Log().info("open url request is from: " + impl::SourceEnum::Source_Name(source));
  // Comes before the first await, so a refused URL reaches neither the interceptors nor the host's
  // handler and creates no activity.
  internal::CheckUrlIsShowable(url, source);

  toolkit::Future<bool> intercepted = self->interceptor_->intercept(url);
  // An intercepted URL is answered with an empty response, which carries no view handle; nothing
  // of the window has been touched yet.
  if (co_await intercepted) co_return Ref<bw::OpenBrowserWindowResponse>();

  if (self->deps_.urlHandler.has_value()) {
    Ref<impl::vorel::VorelHandleUrlRequest> handleRequest;
    handleRequest.mutate()->set_url(url);
    toolkit::Future<Ref<impl::vorel::VorelHandleUrlResponse>> handling = self->deps_.urlHandler->handleUrl(handleRequest);
    Ref<impl::vorel::VorelHandleUrlResponse> handled = co_await handling;
    if (handled->handled()) {
      Log().info("Vorel handled opening the URL.");
      co_return Ref<bw::OpenBrowserWindowResponse>();
    }
  }

  Ref<activity_proto::ActivityViewAttributes> attributes =
      request->has_attributes() ? Ref<activity_proto::ActivityViewAttributes>(request->attributes())
                                : Ref<activity_proto::ActivityViewAttributes>();
  // The default of 300,000,000 µs, which is 300 s, goes in only when none of the timeout choices
  // is set; whatever choice the caller made stays.
  if (attributes->timeout_choice_case() == activity_proto::ActivityViewAttributes::TIMEOUT_CHOICE_NOT_SET) {
    *attributes.mutate()->mutable_timeout() = *impl::activity::toProtoDuration(kDefaultViewTimeout);
  }

  // Decided once, before the awaits below, and it also settles who owns the helper. With reuse the
  // helper belongs to the open window and must survive a failure here; without it this call made
  // the helper and must dispose it unless a controller takes it over.
  const bool reuse = self->reuseForegroundBrowserWindow(request->activity());
  // The window in which the page shows; it becomes the open window only once
  // a browser view showed the page.
  std::shared_ptr<ActivityProxy> activityProxy = self->currentActivity_;
  std::shared_ptr<SendToPhoneHelper> helper = self->sendToPhoneHelper_;
  if (!reuse) {
    Ref<activity_proto::ActivityServiceHandle> named(request->activity());
    toolkit::Future<std::shared_ptr<ActivityProxy>> retrieving = RetrieveOrCreateActivity(self, named);
    activityProxy = co_await retrieving;
    helper = self->newSendToPhoneHelper(activityProxy);
  }

  // The outcome keeps a failure as a value, so the new helper can be disposed before the error is
  // thrown on. The same stored future serves every call, so one failed registration fails them
  // all.
  toolkit::Outcome<void> registered = co_await self->appletRegistration_.outcome();
  if (!registered.ok()) {
    if (!reuse) internal::DisposeUnused(helper);
    registered.error().rethrow();
  }

  // A page of the reused window keeps its helper; the blocked page gets one of
  // its own, since it disposes its helper when it closes.
  toolkit::Future<bool> blocking =
      MaybeBlockWebForUser(self, url, activityProxy, attributes, reuse ? nullptr : helper);
  toolkit::Outcome<bool> blocked = co_await blocking.outcome();
  if (!blocked.ok() || blocked.value()) {
    // The blocked page's controller may have taken this helper, and then its disposal is that
    // controller's business. When the activity was already gone, the answer is "blocked" with no
    // page pushed, nobody holds the helper, and it is disposed here.
    if (!reuse && (self->blockedController_ == nullptr || self->blockedController_->helper() != helper)) {
      internal::DisposeUnused(helper);
    }
    if (blocked.ok()) Log().info("Opening the website was blocked for the user");
    // Thrown only after the helper has been dealt with, since nothing below this line runs on a
    // failure.
    if (!blocked.ok()) blocked.error().rethrow();
    co_return Ref<bw::OpenBrowserWindowResponse>();
  }

  std::shared_ptr<Controller> controller;
  if (reuse) {
    // The request's attributes serve only views that are pushed; the reused browser view keeps
    // those it was opened with.
    Log().info("reusing the existing foreground browser window to load the URL");
    controller = self->currentController_;
    // The old page's model is reset for the new URL and source first, before the window is brought
    // to the front and the page loaded.
    toolkit::Future<void> reset = controller->resetControllerModelForReloading(url, source);
    co_await reset;
    // The window may have been closed while the reset was awaited; then focus and load are skipped
    // and the check after the branches answers with an empty response.
    if (!activityProxy->isDisposed()) {
      toolkit::Future<void> focused = activityProxy->requestFocus();
      co_await focused;
      toolkit::Future<void> loaded = controller->loadContent(url);
      co_await loaded;
    }
  } else if (!activityProxy->isDisposed()) {
    // A failed push or start fails the call; the helper goes with the pushed
    // controller that holds it, or with the push that made none.
    toolkit::Future<std::shared_ptr<Controller>> pushing =
        PushBrowserView(self, activityProxy, attributes, helper, source, url);
    controller = co_await pushing;
    // Both are looked at again because the view can be removed while it is pushed and started; a
    // controller on its way out is given nothing to load.
    if (!activityProxy->isDisposed() && !controller->isDisposalStarted()) {
      toolkit::Future<void> focused = activityProxy->requestFocus();
      co_await focused;
      toolkit::Future<void> loaded = controller->subscribeAndLoadContent(url);
      co_await loaded;
    }
  } else {
    // Nothing was pushed, so no controller holds the new helper and it has to go here. This branch
    // is reached only without reuse, so the open window's helper is not at stake.
    internal::DisposeUnused(helper);
  }

  // A view removed while it was being shown (its controller disposed) is no
  // open window either.
  if (controller == nullptr || activityProxy == nullptr || activityProxy->isDisposed() ||
      controller->isDisposalStarted()) {
    // The controller is still null when a new window's activity was gone before the push. The
    // service's window fields keep what they held, so a window that was already open stays the
    // open one.
    Log().info("Activity disposed before showing");
    co_return Ref<bw::OpenBrowserWindowResponse>();
  }
  // The three fields change together with no await between them, so no other call meets the
  // activity of one window with the controller of another.
  self->currentActivity_ = activityProxy;
  self->sendToPhoneHelper_ = helper;
  self->currentController_ = controller;
  Ref<bw::OpenBrowserWindowResponse> response;
  *response.mutate()->mutable_viewhandle() = *internal::ActivityViewHandleOf(controller->viewProxy());
  co_return response;
}

template <class Controller>
toolkit::Future<std::shared_ptr<ActivityProxy>> BasicBrowserWindowService<Controller>::RetrieveOrCreateActivity(
    std::shared_ptr<BasicBrowserWindowService<Controller>> self, Ref<activity_proto::ActivityServiceHandle> handle) {
  std::shared_ptr<ActivityProxy> found;
  // Without a named activity the one with the browser's tag is asked for, and a fresh one is made
  // if that has been disposed. A named activity that is gone is not replaced, since the caller
  // asked for that one.
  if (internal::NamesNoActivity(*handle)) {
    toolkit::Future<std::shared_ptr<ActivityProxy>> ensured = self->deps_.activityManager->ensureActivity({internal::BrowserWindowTag()});
    found = co_await ensured;
    if (found->isDisposed()) {
      toolkit::Future<std::shared_ptr<ActivityProxy>> created = self->deps_.activityManager->createActivity();
      found = co_await created;
    }
  } else {
    toolkit::Future<std::shared_ptr<ActivityProxy>> named = self->deps_.activityManager->getActivity(handle);
    found = co_await named;
  }
  // A gone activity is left as it is: it will show nothing.
  if (found->isDisposed()) co_return found;
  toolkit::Future<Ref<activity_proto::ActivityAttributes>> reading = found->activityAttributes();
  Ref<activity_proto::ActivityAttributes> attributes = co_await reading;
  // Only an activity with no tag gets the browser's, so tags set by others stay as they are. An
  // activity from createActivity(), which was given no tag, can get it here, and the tag is what
  // the ensureActivity() call above asks for.
  if (attributes->tag_size() == 0) {
    toolkit::Future<void> tagged = found->setAttributes(
        [](activity_proto::ActivityAttributes& edited) { *edited.add_tag() = internal::BrowserWindowTag(); });
    co_await tagged;
  }
  co_return found;
}

// True means that the web is blocked, not that the page was shown: with a disposed activity the
// answer is true and nothing is pushed. A null `helper` asks for a new one, which the blocked page
// then owns.
template <class Controller>
toolkit::Future<bool> BasicBrowserWindowService<Controller>::MaybeBlockWebForUser(
    std::shared_ptr<BasicBrowserWindowService<Controller>> self, std::string url, std::shared_ptr<ActivityProxy> activityProxy,
    Ref<activity_proto::ActivityViewAttributes> attributes, std::shared_ptr<SendToPhoneHelper> helper) {
  toolkit::Future<Ref<::orrindale::ferrane::tidelantern::system::services::family_settings::proto::GetWebBlockStatusResponse>>
      status = self->deps_.familySettings.getWebBlockStatus();
  // A failed status request leaves through this await, and Open() then disposes its new helper and
  // fails the call, so the page is not shown when the status is unknown.
  const bool blocked = (co_await status)->blocked();
  if (!blocked || activityProxy->isDisposed()) co_return blocked;

  if (helper == nullptr) helper = self->newSendToPhoneHelper(activityProxy);
  std::function<std::shared_ptr<BrowserBlockedControllerImpl>(std::shared_ptr<pages::BrowserBlockedViewProxy>)> build =
      [url, helper](std::shared_ptr<pages::BrowserBlockedViewProxy> view) {
        return std::make_shared<BrowserBlockedControllerImpl>(std::move(view), url, helper);
      };
  toolkit::Future<std::shared_ptr<BrowserBlockedControllerImpl>> pushing =
      activityProxy->pushView<bw::BrowserBlockedModel, BrowserBlockedControllerImpl>(pages::browserBlockedViewDescriptor,
                                                                                      build, attributes);
  toolkit::Outcome<std::shared_ptr<BrowserBlockedControllerImpl>> pushed = co_await pushing.outcome();
  if (!pushed.ok()) {
    // Disposed here because the helper may have been made in this method, where the caller cannot
    // see it. When it is the caller's own, Open() hands it over again and DisposeUnused() finds
    // the disposal already begun.
    internal::DisposeUnused(helper);
    pushed.error().rethrow();
  }
  std::shared_ptr<BrowserBlockedControllerImpl> controller = pushed.value();
  // Stored before the focus request is awaited: if that request fails, Open() can still see that
  // this controller holds the helper and leaves it alone.
  self->blockedController_ = controller;
  // The service holds the controller, so a strong pointer in the controller's callback would keep
  // both alive in a circle. The raw pointer is only compared, never followed; it keeps an older
  // page's end from clearing a newer page's entry.
  std::weak_ptr<BasicBrowserWindowService<Controller>> weak = self;
  const BrowserBlockedControllerImpl* raw = controller.get();
  controller->addDisposeCallback([weak, raw] {
    auto service = weak.lock();
    if (service != nullptr && service->blockedController_.get() == raw) service->blockedController_ = nullptr;
  });
  if (!activityProxy->isDisposed()) {
    toolkit::Future<void> focused = activityProxy->requestFocus();
    co_await focused;
  }
  co_return true;
}

template <class Controller>
toolkit::Future<std::shared_ptr<Controller>> BasicBrowserWindowService<Controller>::PushBrowserView(
    std::shared_ptr<BasicBrowserWindowService<Controller>> self, std::shared_ptr<ActivityProxy> activityProxy,
    Ref<activity_proto::ActivityViewAttributes> attributes, std::shared_ptr<SendToPhoneHelper> helper, Source source,
    std::string url) {
  // Every page may have the browser's scripts.
  ferrane::web_view::JavascriptEmbeddingCallback decider = [](Ref<impl::wv::JavascriptEmbeddingRequest>) {
    return toolkit::MakeFuture(impl::wv::JS_EMBEDDING_ENABLED);
  };
  const BrowserWindowServiceDependencies& d = self->deps_;
  // The push needs the controller at once; its start follows the push.
  std::function<std::shared_ptr<Controller>(std::shared_ptr<BrowserViewProxy>)> build =
      [d, activityProxy, helper, interceptor = self->interceptor_](std::shared_ptr<BrowserViewProxy> view) {
        return std::make_shared<Controller>(d.broker, activityProxy, std::move(view), d.webViewFactory,
                                                       d.accessibilityStateService, d.authenticatedHttpService,
                                                       d.executionService, d.clientOpDispatcher, d.loggingService,
                                                       d.experimentsClient, d.keyboardService, helper, interceptor);
      };
  toolkit::Future<std::shared_ptr<Controller>> pushing =
      activityProxy->pushView<bw::BrowserModel, Controller>(view::browserViewDescriptor, build, attributes);
  toolkit::Outcome<std::shared_ptr<Controller>> pushed = co_await pushing.outcome();
  if (!pushed.ok()) {
    internal::DisposeUnused(helper);
    pushed.error().rethrow();
  }
  std::shared_ptr<Controller> made = pushed.value();
  // What the controller's end does is registered before its start, so that a
  // view removed while it starts asks for the close feedback too. A start that
  // fails on its own leaves a window that never opened, which asks for none
  // when it goes. Either way the helper lives as long as the controller that
  // holds it.
  auto askFeedback = std::make_shared<bool>(true);
  // The callback holds the service weakly, so a browser view that outlives it does not keep it
  // alive. The flag is shared rather than a plain local because the callback can run long after
  // this coroutine has ended.
  std::weak_ptr<BasicBrowserWindowService<Controller>> weak = self;
  const Controller* raw = made.get();
  made->addDisposeCallback([weak, raw, source, askFeedback, helper] {
    // Stands before the service is looked up, so the helper is disposed with its controller even
    // when the service no longer exists.
    internal::DisposeUnused(helper);
    auto service = weak.lock();
    if (service != nullptr && *askFeedback) service->onBrowserControllerDisposed(raw, source);
  });
  toolkit::Future<void> starting = made->start(decider, source, url);
  toolkit::Outcome<void> started = co_await starting.outcome();
  if (!started.ok()) {
    // If disposal has begun, the view was removed during the start and the feedback has been or
    // will be asked for, so the flag stays true. Otherwise it is cleared, and the controller's
    // later end sends nothing. The window fields need no cleanup, because Open() had not yet
    // stored this controller.
    if (!made->isDisposalStarted()) *askFeedback = false;
    started.error().rethrow();
  }
  co_return made;
}

// Runs for each closed browser view whose flag still asks for feedback, whether or not it is the
// open one; only the forgetting below depends on that. `closed` serves as an identity to compare
// and is not followed.
template <class Controller>
void BasicBrowserWindowService<Controller>::onBrowserControllerDisposed(const Controller* closed, Source source) {
  Log().info("sending ClientInput to request CSAT feedback.");
  Ref<liborrindale::ExecuteMachineQueryRequest> query;
  *query.mutate()->mutable_clientinput() = browserRequestFeedbackClientInput(source);
  // A dispose callback cannot await the answer, so then() drops the response to leave a plain
  // future, whose failure only reaches the log.
  internal::LogIfFailed(deps_.executionService.executeMachineQuery(query).then([](const auto&) {}), "the feedback request");
  // An earlier window that the service no longer remembers leaves the open one alone.
  if (currentController_.get() != closed) return;
  // With these cleared, the next request cannot be taken as reuse and goes through
  // RetrieveOrCreateActivity(). The helper needs no disposal here, since the dispose callback saw
  // to it before calling this method.
  currentActivity_ = nullptr;
  currentController_ = nullptr;
  sendToPhoneHelper_ = nullptr;
}

template <class Controller>
toolkit::Future<Ref<ClientOpResult>> BasicBrowserWindowService<Controller>::onAppletInvokeReceived(
    ferrane::CalleeContext&, Ref<liborrindale::AppletInvokeRequest> request) {
  return Invoke(this->shared_from_this(), std::move(request));
}

template <class Controller>
toolkit::Future<Ref<ClientOpResult>> BasicBrowserWindowService<Controller>::Invoke(std::shared_ptr<BasicBrowserWindowService<Controller>> self,
                                                                       Ref<liborrindale::AppletInvokeRequest> request) {
  Log().info("Received applet.INVOKE ClientOp");
  impl::sdweb::BrowserWindowAppletData data;
  // Parsing comes before the check for an open window, so malformed data fails the call even when
  // no window is open.
  if (!data.ParseFromString(request->args().appletdatapayload().protobufdata())) {
    throw toolkit::ArgumentError(std::string(kBrowserWindowApplet) +
                                 ": the applet data is not a BrowserWindowAppletData.");
  }
  // The local shared pointer keeps the controller alive to the end of the call, even if an action
  // closes the window and the service drops its own pointer.
  std::shared_ptr<Controller> controller = self->currentController_;
  if (controller == nullptr) {
    Ref<ClientOpResult> refused;
    refused.mutate()->mutable_responsecode()->set_statuscode(::orrindale::api::ResponseCode::FAILED_PRECONDITION);
    refused.mutate()->mutable_responsecode()->set_errormessage(kWindowNotOpen);
    co_return refused;
  }
  // The actions are started but not awaited: the answer goes out at once, and an action that fails
  // later shows only as a warning in the log.
  switch (data.action_case()) {
    case impl::sdweb::BrowserWindowAppletData::kPrepareReadAloud: {
      internal::LogIfFailed(controller->updateFromPrepareMedia(data.preparereadaloud()), "prepareReadAloud");
      controller->logEvent(ClientEventType::LIBORRINDALE_BROWSER_VOXMERE_TOKEN_RECEIVED);
      break;
    }
    case impl::sdweb::BrowserWindowAppletData::kReload:
      internal::LogIfFailed(controller->reload(), "reload");
      break;
    case impl::sdweb::BrowserWindowAppletData::kZoom:
      internal::LogIfFailed(controller->updateFromZoomAppletData(data.zoom()), "zoom");
      break;
    case impl::sdweb::BrowserWindowAppletData::kPrepareAssistiveBrowsing:
      internal::LogIfFailed(controller->updateFromPrepareAssistiveBrowsingAppletData(data.prepareassistivebrowsing()),
                  "prepareAssistiveBrowsing");
      break;
    case impl::sdweb::BrowserWindowAppletData::kReadAloud:
      internal::LogIfFailed(controller->updateFromReadAloudAppletData(data.readaloud()), "readAloud");
      break;
    // Both only leave a warning, for example "Unrecognized action:
    // BrowserWindowAppletData_Action.sendToPhone", and the caller still gets the default result
    // below. An action this build's message does not know also parses as not set and ends here.
    case impl::sdweb::BrowserWindowAppletData::kSendToPhone:
    case impl::sdweb::BrowserWindowAppletData::ACTION_NOT_SET:
      Log().warning("Unrecognized action: " + internal::AppletActionText(data));
      break;
  }
  co_return Ref<ClientOpResult>::DefaultInstance();
}

}  // namespace dockui::browser::service
