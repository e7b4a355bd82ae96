/*
 * Answers web-view service and driver calls from fields that a test sets, with no page behind
 * them. The driver's request methods start with `record`, which logs the call and may throw, and
 * only then store arguments or build an answer. The service's failures travel in the returned
 * future instead. The FakeWebViews constructor joins the two: it registers the driver, stores the
 * resulting handle in the service, and GetDriver hands that handle out.
 */
#include "dockui/client/web_view/testing/fake_web_views.h"

#include <utility>

namespace ferrane::web_view::testing {

namespace {

// Puts the error into the future rather than throwing, with the same text form as `record`:
// FailedCall for "Create" fails with "Create failed".
template <class T>
toolkit::Future<T> FailedCall(const std::string& method) {
  return toolkit::Future<T>::Failed(toolkit::StateError(method + " failed"));
}

}  // namespace

// Logs before it checks `failing`, so a failed call still shows in `calls`. It must run first in a
// method: with `failing` = {"LoadUrl"}, loadUrl adds "LoadUrl" to `calls`, throws "LoadUrl failed"
// and leaves `loadedUrls` unchanged. Names match exactly, capital first letter included.
void FakeWebViewDriver::record(const std::string& method) {
  calls.push_back(method);
  if (failing.count(method) != 0) throw toolkit::StateError(method + " failed");
}

toolkit::Future<void> FakeWebViewDriver::requestDispose(CalleeContext&) {
  record("RequestDispose");
  return toolkit::MakeFuture();
}

toolkit::Future<void> FakeWebViewDriver::loadUrl(CalleeContext&, Ref<google::protobuf::StringValue> request) {
  record("LoadUrl");
  loadedUrls.push_back(request->value());
  return toolkit::MakeFuture();
}

toolkit::Future<Ref<wv::EvalJavascriptResponse>> FakeWebViewDriver::evaluateJavascript(
    CalleeContext&, Ref<wv::EvalJavascriptRequest> request) {
  record("EvaluateJavascript");
  Evaluation evaluation{request->javascript(), request->world()};
  // Stored before `onEvaluate` runs, so a callback that reads `evaluations` already finds the
  // current script at the end.
  evaluations.push_back(evaluation);
  Ref<wv::EvalJavascriptResponse> response;
  if (onEvaluate) {
    // The optional is tested, not its text: an empty string is still set as the value, while
    // nullopt leaves the field unset.
    if (std::optional<std::string> value = onEvaluate(evaluation)) response.mutate()->set_value(*value);
  }
  return toolkit::MakeFuture(response);
}

toolkit::Future<Ref<google::protobuf::StringValue>> FakeWebViewDriver::getTitle(CalleeContext&) {
  record("GetTitle");
  Ref<google::protobuf::StringValue> value;
  value.mutate()->set_value(title);
  return toolkit::MakeFuture(value);
}

toolkit::Future<void> FakeWebViewDriver::provideSizeHint(CalleeContext&, Ref<wv::ProvideSizeHintRequest>) {
  record("ProvideSizeHint");
  return toolkit::MakeFuture();
}

toolkit::Future<Ref<wv::NavigationHistoryStatus>> FakeWebViewDriver::canGoBack(CalleeContext&) {
  record("CanGoBack");
  Ref<wv::NavigationHistoryStatus> status;
  status.mutate()->set_status(history);
  return toolkit::MakeFuture(status);
}

toolkit::Future<void> FakeWebViewDriver::goBack(CalleeContext&) {
  record("GoBack");
  return toolkit::MakeFuture();
}

toolkit::Future<Ref<wv::NavigationHistoryStatus>> FakeWebViewDriver::canGoForward(CalleeContext&) {
  record("CanGoForward");
  Ref<wv::NavigationHistoryStatus> status;
  status.mutate()->set_status(history);
  return toolkit::MakeFuture(status);
}

toolkit::Future<void> FakeWebViewDriver::goForward(CalleeContext&) {
  record("GoForward");
  return toolkit::MakeFuture();
}

toolkit::Future<void> FakeWebViewDriver::reload(CalleeContext&) {
  record("Reload");
  return toolkit::MakeFuture();
}

toolkit::Future<void> FakeWebViewDriver::updateAutoMediaPlaybackPolicy(
    CalleeContext&, Ref<wv::UpdateAutoMediaPlaybackPolicyRequest>) {
  record("UpdateAutoMediaPlaybackPolicy");
  return toolkit::MakeFuture();
}

toolkit::Future<void> FakeWebViewDriver::addJavascriptChannels(CalleeContext&,
                                                               Ref<wv::AddJavascriptChannelsRequest> request) {
  record("AddJavascriptChannels");
  for (const auto& channel : request->javascriptchannels()) addedChannels.push_back(channel);
  return toolkit::MakeFuture();
}

toolkit::Future<void> FakeWebViewDriver::setPageScale(CalleeContext&, Ref<wv::PageScaleRequest>) {
  record("SetPageScale");
  return toolkit::MakeFuture();
}

// Bypasses `record`, so a published status does not appear in `calls` and `failing` cannot stop
// it.
toolkit::Future<void> FakeWebViewDriver::publish(wv::LoadingState state, const std::string& url) {
  Ref<wv::LoadingStatus> status;
  status.mutate()->set_state(state);
  status.mutate()->set_url(url);
  return statuses->publish(status);
}

toolkit::Future<Ref<wv::CreateResponse>> FakeWebViewsService::create(CalleeContext&, Ref<wv::CreateRequest> request) {
  // Kept before the failure check, so refused requests are counted too.
  createRequests.push_back(request);
  if (failCreate) return FailedCall<Ref<wv::CreateResponse>>("Create");
  Ref<wv::CreateResponse> response;
  response.mutate()->set_driverready(true);
  response.mutate()->set_supportspagescale(supportsPageScale);
  // Left unset when unsupported, whereas page scale is written as true or false either way.
  if (supportsIsolatedWorld) response.mutate()->set_supportsisolatedworld(true);
  return toolkit::MakeFuture(response);
}

toolkit::Future<Ref<wv::GetDriverResponse>> FakeWebViewsService::getDriver(CalleeContext&,
                                                                           Ref<wv::GetDriverRequest>) {
  ++getDriverCalls;
  if (failGetDriver) return FailedCall<Ref<wv::GetDriverResponse>>("GetDriver");
  Ref<wv::GetDriverResponse> response;
  // Without a handle the call still succeeds; the response just lacks that field.
  if (!noDriverHandle) *response.mutate()->mutable_handle() = *driverHandle;
  // The response is complete before the wait, so changing `noDriverHandle` meanwhile has no effect
  // on it. A failure set by `failGetDriver` returns above without waiting.
  if (driverDelay.count() > 0) return toolkit::Delayed(driverDelay).then([response] { return response; });
  return toolkit::MakeFuture(response);
}

FakeWebViews::FakeWebViews(const std::shared_ptr<IsolateInternalBroker>& root)
    : broker(root->getOrCreateBroker(MakeAgentProvider("agent:web_view"))) {
  // This must be set before the first GetDriver, which dereferences `driverHandle`.
  service->driverHandle = broker->registerInstance(wv::WebViewDriverDescriptor::instance(), driver)
                              .as<wv::WebViewDriverHandle>();
  serviceHandle_ = UnwrapHandle(*broker->registerInstance(wv::WebViewsServiceDescriptor::instance(), service));
}

wv::WebViewsServiceClient FakeWebViews::client(std::shared_ptr<Broker> feature) const {
  return wv::WebViewsServiceClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(std::move(feature), serviceHandle_);
}

}  // namespace ferrane::web_view::testing
