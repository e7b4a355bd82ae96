// Both ends of platform web views in one isolate on the scripted page engine:
// a web-views service (WebViewsServiceImpl) on the web-view agent's broker, a
// feature's broker that calls it, the feature's event consumer, and the host
// side that shows the views through portals. On the real page engine,
// waitFor() and wait() run the isolate and the frames in real time until the
// page did what the test waits for.
//
// Example:
//   class PageTest : public ferrane::web_view::testing::PlatformWebViewFixture {};
//   TEST_F(PageTest, LoadsThePage) {
//     auto driver = showWebView(request());
//     wait(driver.loadUrl(...));
//     ASSERT_TRUE(waitFor([&] { return consumer_->navigations.size() == 1; })) << "no navigation";
//   }
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/client/testing/view_testing.h"
#include "dockui/client/web_view/skein_plugin_impl/web_views_service.h"
#include "dockui/framework/status.h"
#include "dockui/client/web_view/skein_plugin_impl/agent.view_types.ferrane.h"
#include "platform/toolkit/testing/wait_for.h"
#include "platform/toolkit/webview/testing/fake_web_view_backend.h"

namespace ferrane::web_view::testing {

namespace pw = ::toolkit::webview;

// The feature's event consumer: records what reaches it and answers
// navigations through `decide` (NAVIGATE when unset).
class RecordingConsumer final : public wv::WebViewEventConsumer {
 public:
  toolkit::Future<void> onJavascriptChannelMessage(CalleeContext&,
                                                   Ref<wv::JavascriptChannelMessageRequest> request) override {
    messages.push_back(request->channelname() + ": " + request->jsoncontent());
    return toolkit::MakeFuture();
  }
  toolkit::Future<Ref<wv::NavigationResponse>> onNavigation(CalleeContext&,
                                                            Ref<wv::NavigationRequest> request) override {
    navigations.push_back(request->url() + (request->isformainframe() ? " main" : " sub"));
    if (decide) return decide(*request);
    Ref<wv::NavigationResponse> response;
    response.mutate()->set_decision(wv::NAVIGATE);
    return toolkit::MakeFuture(response);
  }

  std::vector<std::string> messages;
  std::vector<std::string> navigations;
  std::function<toolkit::Future<Ref<wv::NavigationResponse>>(const wv::NavigationRequest&)> decide;
};

// The accessor type of web views made without a page script.
struct NoAccessor : LifecycleHost {};

// The page engine is the installed one (the headless engine unless a test
// installs another).
class PlatformWebViewFixture : public client::testing::ViewTest {
 protected:
  std::vector<const client::ViewFactoryInternal*> viewFactories() const override {
    return {&skein_plugin_impl::webViewImplFactory};
  }
  void SetUp() override {
    ViewTest::SetUp();
    caller_ = root_->getOrCreateBroker(MakeAgentProvider("agent:feature_of_the_page"));
    webViews_ = std::make_shared<WebViewsServiceImpl>(feature_, views_);
    serviceHandle_ = UnwrapHandle(*feature_->registerInstance(wv::WebViewsServiceDescriptor::instance(), webViews_));
    debugHandle_ = UnwrapHandle(*feature_->registerInstance(wv::DebugWebViewsServiceDescriptor::instance(), webViews_));
    consumerHandle_ = caller_->registerInstance(wv::WebViewEventConsumerDescriptor::instance(), consumer_)
                          .as<wv::WebViewEventConsumerHandle>();
  }

  wv::WebViewsServiceClient service() const {
    return wv::WebViewsServiceClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(caller_, serviceHandle_);
  }
  wv::DebugWebViewsServiceClient debugService() const {
    return wv::DebugWebViewsServiceClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(caller_, debugHandle_);
  }

  // A CreateRequest with JavaScript on and the consumer as event consumer.
  Ref<wv::CreateRequest> request(std::function<void(wv::CreateRequest&)> edit = nullptr) const {
    Ref<wv::CreateRequest> made;
    made.mutate()->mutable_settings()->set_enablejavascript(true);
    *made.mutate()->mutable_eventconsumer() = *consumerHandle_;
    if (edit) edit(*made.mutate());
    return made;
  }

  // Creates a web view over the broker and returns its view handle.
  Ref<client::portals::ViewHandle> create(Ref<wv::CreateRequest> createRequest) {
    auto created = service().create(std::move(createRequest));
    settle();
    EXPECT_TRUE(created.hasValue()) << (created.hasError() ? created.error().text() : "pending");
    if (!created.hasValue()) return Ref<client::portals::ViewHandle>::DefaultInstance();
    return Ref<client::portals::ViewHandle>::Frozen(created.value()->viewhandle());
  }

  // The driver of a shown web view.
  wv::WebViewDriverClient driver(const Ref<client::portals::ViewHandle>& viewHandle) {
    Ref<wv::GetDriverRequest> getDriver;
    *getDriver.mutate()->mutable_viewhandle() = *viewHandle;
    auto answered = service().getDriver(getDriver);
    settle();
    EXPECT_TRUE(answered.hasValue()) << (answered.hasError() ? answered.error().text() : "pending");
    return wv::WebViewDriverClient::fromHandle(
        caller_, Ref<wv::WebViewDriverHandle>::Frozen(answered.hasValue() ? answered.value()->handle()
                                                                          : wv::WebViewDriverHandle()));
  }

  // A web view made with `createRequest`, shown through a portal, and its driver.
  wv::WebViewDriverClient showWebView(Ref<wv::CreateRequest> createRequest) {
    handle_ = create(std::move(createRequest));
    pumpView(handle_);
    return driver(handle_);
  }

  // The bound of a wait on the page engine: far above what a busy machine
  // needs, so that only a run that went wrong reaches it.
  static constexpr toolkit::Duration kWaitLimit = toolkit::Seconds(60);

  // Runs the isolate and the frames in real time until `done` holds, `limit`
  // at most (toolkit::testing::WaitFor, settling between looks).
  ::testing::AssertionResult waitFor(const std::function<bool()>& done, toolkit::Duration limit = kWaitLimit) {
    return toolkit::testing::WaitFor(done, limit, [this] { settle(); });
  }
  // Waits for `future` and gives its value; an error, or no answer within the
  // limit, fails the test.
  template <class T>
  decltype(auto) wait(const toolkit::Future<T>& future) {
    EXPECT_TRUE(waitFor([&] { return future.isCompleted(); })) << "no answer within the limit";
    if (future.hasError()) ADD_FAILURE() << future.error().text();
    return future.value();
  }

  std::shared_ptr<BrokerImpl> caller_;
  std::shared_ptr<WebViewsServiceImpl> webViews_;
  std::shared_ptr<RecordingConsumer> consumer_ = std::make_shared<RecordingConsumer>();
  Handle serviceHandle_;
  Handle debugHandle_;
  Ref<wv::WebViewEventConsumerHandle> consumerHandle_ = Ref<wv::WebViewEventConsumerHandle>::Null();
  Ref<client::portals::ViewHandle> handle_ = Ref<client::portals::ViewHandle>::DefaultInstance();
};

// On the scripted page engine.
class PlatformWebViewTest : public PlatformWebViewFixture {
 protected:
  toolkit::webview::testing::ScopedFakeWebViewBackend engine_;
};

}  // namespace ferrane::web_view::testing
