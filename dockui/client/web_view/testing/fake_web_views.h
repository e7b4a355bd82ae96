// Scriptable stand-ins of the web-views service and of one web view's driver,
// provided on a broker, for tests of everything that drives web views.
// - FakeWebViewDriver records every call (`calls`, in order) and every
//   evaluated script with its world (`evaluations`); it answers evaluations
//   through `onEvaluate` (none when unset), fails the methods named in
//   `failing`, and publishes LoadingStatus values on its channel.
// - FakeWebViewsService answers "Create" (with or without page scale and the
//   isolated world) and "GetDriver" with its driver's handle (at once or after
//   `driverDelay`), or fails on cue.
// - FakeWebViews puts both on the broker of a "web view" agent and gives the
//   WebViewsServiceClient through which a feature's broker reaches the service.
//
// Example:
//   FakeWebViews fakes(root);                      // root: the IsolateInternalBroker
//   auto proxy = WebViewProxyImpl<Accessor>::create(featureBroker, fakes.client(featureBroker), settings);
//   fakes.driver->publish(wv::FINISHED, "https://example.org/");
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dockui/framework/broker.h"
#include "dockui/framework/messaging.h"
#include "orrindale/ferrane/services/web_view/service.ferrane.h"

namespace ferrane::web_view::testing {

namespace wv = ::orrindale::ferrane::services::web_view;

struct Evaluation {
  std::string script;
  wv::JavascriptWorld world;
};

class FakeWebViewDriver final : public wv::WebViewDriver {
 public:
  toolkit::Future<void> requestDispose(CalleeContext& context) override;
  toolkit::Future<void> loadUrl(CalleeContext& context, Ref<google::protobuf::StringValue> request) override;
  toolkit::Future<Ref<wv::EvalJavascriptResponse>> evaluateJavascript(CalleeContext& context,
                                                                      Ref<wv::EvalJavascriptRequest> request) override;
  toolkit::Future<Ref<google::protobuf::StringValue>> getTitle(CalleeContext& context) override;
  toolkit::Future<void> provideSizeHint(CalleeContext& context, Ref<wv::ProvideSizeHintRequest> request) override;
  toolkit::Future<Ref<wv::NavigationHistoryStatus>> canGoBack(CalleeContext& context) override;
  toolkit::Future<void> goBack(CalleeContext& context) override;
  toolkit::Future<Ref<wv::NavigationHistoryStatus>> canGoForward(CalleeContext& context) override;
  toolkit::Future<void> goForward(CalleeContext& context) override;
  toolkit::Future<void> reload(CalleeContext& context) override;
  toolkit::Future<void> updateAutoMediaPlaybackPolicy(CalleeContext& context,
                                                      Ref<wv::UpdateAutoMediaPlaybackPolicyRequest> request) override;
  toolkit::Future<void> addJavascriptChannels(CalleeContext& context,
                                              Ref<wv::AddJavascriptChannelsRequest> request) override;
  toolkit::Future<void> setPageScale(CalleeContext& context, Ref<wv::PageScaleRequest> request) override;
  std::shared_ptr<BasePublisher<wv::LoadingStatus>> getLoadingStatusChannelPublisher() override { return statuses; }

  // Publishes one loading event to every subscriber.
  [[nodiscard]] toolkit::Future<void> publish(wv::LoadingState state, const std::string& url);
  // The method names of every call, in order ("LoadUrl", "EvaluateJavascript", ...).
  std::vector<std::string> calls;
  std::vector<std::string> loadedUrls;
  std::vector<Evaluation> evaluations;
  std::vector<wv::JavascriptChannelProto> addedChannels;
  // The answer to an evaluation: none when unset or when it answers none.
  std::function<std::optional<std::string>(const Evaluation& evaluation)> onEvaluate;
  // Methods (by name) that fail with a StateError "<method> failed".
  std::set<std::string> failing;
  std::string title;
  bool history = false;  // the answer of CanGoBack and CanGoForward
  std::shared_ptr<ManualPublisher<wv::LoadingStatus>> statuses = ManualPublisher<wv::LoadingStatus>::Create();

 private:
  void record(const std::string& method);
};

class FakeWebViewsService final : public wv::WebViewsService {
 public:
  toolkit::Future<Ref<wv::CreateResponse>> create(CalleeContext& context, Ref<wv::CreateRequest> request) override;
  toolkit::Future<Ref<wv::GetDriverResponse>> getDriver(CalleeContext& context,
                                                        Ref<wv::GetDriverRequest> request) override;

  std::vector<Ref<wv::CreateRequest>> createRequests;
  int getDriverCalls = 0;
  bool failCreate = false;
  bool failGetDriver = false;
  // Answers GetDriver without a handle.
  bool noDriverHandle = false;
  // How long GetDriver takes to answer.
  toolkit::Duration driverDelay{0};
  bool supportsPageScale = true;
  bool supportsIsolatedWorld = true;
  Ref<wv::WebViewDriverHandle> driverHandle;
};

class FakeWebViews {
 public:
  // Registers the service and the driver with the broker of "agent:web_view".
  explicit FakeWebViews(const std::shared_ptr<IsolateInternalBroker>& root);
  // The service as `broker` reaches it.
  wv::WebViewsServiceClient client(std::shared_ptr<Broker> broker) const;

  std::shared_ptr<BrokerImpl> broker;
  std::shared_ptr<FakeWebViewsService> service = std::make_shared<FakeWebViewsService>();
  std::shared_ptr<FakeWebViewDriver> driver = std::make_shared<FakeWebViewDriver>();

 private:
  Handle serviceHandle_;
};

}  // namespace ferrane::web_view::testing
