/*
 * Tests the wrapper that puts an error display and colour inversion around a web view. The fixture
 * registers a web views service on one broker and builds a factory on another, so proxies from
 * create() run against a fake engine whose page events the tests fire by hand. Other tests wrap a
 * recording web view to see which calls arrive, or feed a model straight to the wrapper's content.
 * Work is asynchronous, so results are read after settle() or RunUntilComplete. Views made on
 * screen are disposed and then taken off it before completion is checked.
 */
#include "dockui/browser/web_view/tl_web_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui/client/portals.h"
#include "dockui/client/testing/view_testing.h"
#include "dockui/client/web_view/error_message_localizations.h"
#include "dockui/browser/web_view/web_view_types.view_types.ferrane.h"
#include "dockui/client/web_view/skein_plugin_impl/agent.view_types.ferrane.h"
#include "dockui/shell/bridge/testing/fake_accessibility.h"
#include "dockui/shell/host/testing/fake_display_connection.h"
#include "platform/toolkit/webview/testing/fake_web_view_backend.h"
#include "platform/toolkit/webview/web_view.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/painting.h"

namespace dockui::browser::web_view {

// The accessor type of web views made without a page script.
struct NoAccessor : ferrane::LifecycleHost {};

namespace {

using ::dockui::shell::testing::FakeAccessibility;
using ::dockui::shell::testing::FakeDisplayConnection;
using ferrane::Ref;
using toolkit::testing::ByText;
using toolkit::testing::ByType;

// Compared in full with the type descriptor in the proxy's view handle, so moving or renaming the
// wrapper's view means changing this string too.
constexpr char kWrapperType[] = "TLWebViewView (/orrindale.ferrane.tidelantern.system.web_view/lib/src/view)";

// Records every call that reaches it, with its arguments, and answers at once.
class RecordingWebView final : public ferrane::web_view::WebViewProxy, public ferrane::LifecycleHost {
 public:
  // Builds a view handle by hand with a fixed instance id, so that a test can tell the inner
  // view's handle from the one the wrapper hands out.
  RecordingWebView() {
    ferrane::client::impl::ViewHostInterfaceHandle host;
    host.mutable_internalhandledontinspect()->mutable_instanceid()->set_id(99);
    handle_ = ferrane::client::newSkeinViewHandle("RawWebView", Ref<ferrane::client::impl::ViewHostInterfaceHandle>(host));
  }
  const Ref<ViewHandle>& viewHandle() const override { return handle_; }
  bool supportsPageScale() const override { return true; }
  bool supportsIsolatedWorld() const override { return false; }
  toolkit::Future<Ref<wv::LoadContentResponse>> loadContent(Ref<wv::WebContent> content) override {
    calls.push_back("loadContent " + content->url());
    Ref<wv::LoadContentResponse> response;
    response.mutate()->set_status(wv::LoadContentStatusScope::FINISHED);
    return toolkit::MakeFuture(response);
  }
  toolkit::Future<void> reload() override { return record("reload"); }
  // The flag is written as a number, so goBack(true) is recorded as "goBack 1" and
  // goForward(false) as "goForward 0".
  toolkit::Future<void> goBack(bool embed) override { return record("goBack " + std::to_string(embed)); }
  toolkit::Future<void> goForward(bool embed) override { return record("goForward " + std::to_string(embed)); }
  // Answers true while canGoForward answers false, so a proxy that mixed up the two would fail the
  // test.
  toolkit::Future<bool> canGoBack() override {
    calls.push_back("canGoBack");
    return toolkit::MakeFuture(true);
  }
  toolkit::Future<bool> canGoForward() override {
    calls.push_back("canGoForward");
    return toolkit::MakeFuture(false);
  }
  // std::to_string prints a float with six decimals, so 1.5 is recorded as "setPageScale
  // 1.500000".
  toolkit::Future<void> setPageScale(float scale) override { return record("setPageScale " + std::to_string(scale)); }
  toolkit::Future<void> updateAutoMediaPlaybackPolicy(wv::AutoMediaPlaybackPolicy policy) override {
    return record("updateAutoMediaPlaybackPolicy " + wv::AutoMediaPlaybackPolicy_Name(policy));
  }
  // The script is not run. The fixed answer "2" only has to come back through the proxy unchanged.
  toolkit::Future<std::optional<std::string>> evaluateJavascript(std::string script,
                                                               ferrane::web_view::JavascriptWorld world) override {
    calls.push_back("evaluateJavascript " + script + " " + std::to_string(static_cast<int>(world)));
    return toolkit::MakeFuture(std::optional<std::string>("2"));
  }
  // The host itself is not kept. The suffix " owned" notes that one was passed, which is how the
  // tests see that the proxy forwards the lifecycle along with the callback.
  toolkit::Future<void> subscribeToLoadingStatusChannel(ferrane::OnMessage<wv::LoadingStatus> callback,
                                                        std::shared_ptr<ferrane::LifecycleHost> host) override {
    calls.push_back(std::string("subscribeToLoadingStatusChannel") + (host ? " owned" : ""));
    statusCallbacks.push_back(std::move(callback));
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> subscribeToDocumentTitleChannel(ferrane::OnMessage<google::protobuf::StringValue>,
                                                        std::shared_ptr<ferrane::LifecycleHost> host) override {
    return record(std::string("subscribeToDocumentTitleChannel") + (host ? " owned" : ""));
  }
  toolkit::Future<std::shared_ptr<ferrane::LifecycleHost>> embedErasedJavascriptOnce(
      ferrane::web_view::ErasedEmbeddedJavascript script) override {
    calls.push_back("embedJavascriptOnce " + script.source);
    return toolkit::MakeFuture(std::shared_ptr<ferrane::LifecycleHost>(std::make_shared<NoAccessor>()));
  }
  // Records the call before ending the lifecycle in the base class, so a second disposal through
  // this method would appear as a second entry.
  toolkit::Future<void> dispose() override {
    calls.push_back("dispose");
    return ferrane::LifecycleHost::dispose();
  }

  std::vector<std::string> calls;
  std::vector<ferrane::OnMessage<wv::LoadingStatus>> statusCallbacks;

 private:
  // Shared by the calls that return no value: it notes the text and answers with a finished
  // future.
  toolkit::Future<void> record(std::string call) {
    calls.push_back(std::move(call));
    return toolkit::MakeFuture();
  }
  Ref<ViewHandle> handle_;
};

class TLWebViewTest : public ferrane::client::testing::ViewTest {
 protected:
  // Both factories are needed because a wrapped web view is two views, the wrapper and the raw web
  // view it shows inside.
  std::vector<const ferrane::client::ViewFactoryInternal*> viewFactories() const override {
    return {&ferrane::web_view::skein_plugin_impl::webViewImplFactory, &tLWebViewViewFactory};
  }
  // The order matters: the base class is set up before its brokers and views are used, the service
  // is registered to obtain a handle, and the factory's client is then made from that handle. The
  // caller has a broker of its own, separate from feature_, which hosts the service.
  void SetUp() override {
    ViewTest::SetUp();
    caller_ = root_->getOrCreateBroker(ferrane::MakeAgentProvider("agent:feature_of_the_page"));
    webViews_ = std::make_shared<ferrane::web_view::WebViewsServiceImpl>(feature_, views_);
    serviceHandle_ =
        ferrane::UnwrapHandle(*feature_->registerInstance(wv::WebViewsServiceDescriptor::instance(), webViews_));
    // The two empty options stand in the places of the accessibility and display clients, so web
    // views from this factory do not watch for colour inversion.
    factory_ = TLWebViewFactoryModule::provideTLWebViewFactory(
        caller_, views_, std::nullopt, std::nullopt,
        wv::WebViewsServiceClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(caller_, serviceHandle_));
  }

  // Returns null after recording a failure if creation failed or is still pending, because
  // EXPECT_TRUE does not stop the test. Callers check for null with ASSERT_NE before using the
  // proxy.
  std::shared_ptr<TLWebViewProxy<NoAccessor>> create() {
    Ref<wv::WebViewSettings> settings;
    settings.mutate()->set_enablejavascript(true);
    auto created = factory_->createTrustedWebView<NoAccessor>(settings);
    settle();
    EXPECT_TRUE(created.hasValue()) << (created.hasError() ? created.error().text() : "pending");
    return created.hasValue() ? created.value() : nullptr;
  }

  // A wrapper around a recording web view.
  std::pair<std::shared_ptr<RecordingWebView>, std::shared_ptr<TLWebViewProxy<NoAccessor>>> wrapRecording() {
    auto recording = std::make_shared<RecordingWebView>();
    // Wrapping is asynchronous, so its value is read only after settling. The proxy is then
    // assembled from the recording view and the finished wrapper, which leaves the test a direct
    // hold on both.
    auto wrapping = factory_->wrap(recording);
    settle();
    EXPECT_TRUE(wrapping.hasValue()) << (wrapping.hasError() ? wrapping.error().text() : "pending");
    return {recording, std::make_shared<TLWebViewProxy<NoAccessor>>(recording, wrapping.value())};
  }

  std::shared_ptr<ferrane::BrokerImpl> caller_;
  std::shared_ptr<ferrane::web_view::WebViewsServiceImpl> webViews_;
  std::shared_ptr<TLWebViewFactory> factory_;
  // Kept as a member because the inversion test builds a second factory on the same registered
  // service.
  ferrane::Handle serviceHandle_;
  toolkit::webview::testing::ScopedFakeWebViewBackend engine_;
};

TEST_F(TLWebViewTest, TheProxyNamesTheWrapperWhichShowsTheWebViewInside) {
  auto proxy = create();
  ASSERT_NE(proxy, nullptr);
  // Two handles exist: viewHandle() is the wrapper that goes on screen, while
  // ferraneWebViewHandle() is the raw web view inside it. The type descriptors below confirm which
  // is which.
  EXPECT_FALSE(ferrane::MessageEquals(*proxy->viewHandle(), *proxy->ferraneWebViewHandle()));
  EXPECT_EQ(ferrane::client::skeinViewHandleOf(*proxy->viewHandle())->typedescriptor(), kWrapperType);
  EXPECT_EQ(ferrane::client::skeinViewHandleOf(*proxy->ferraneWebViewHandle())->typedescriptor(),
            ferrane::web_view::skein_plugin_impl::webViewImplDescriptor.id);
  EXPECT_FALSE(proxy->controller()->watchesColorInversion()) << "no accessibility or display client";
  pumpView(proxy->viewHandle());
  EXPECT_EQ(find(ByType<toolkit::webview::PlatformWebView>()).size(), 1u);
  // A single engine page shows that wrapping does not open another one.
  EXPECT_EQ(engine_->pageCount(), 1u);
  // The host releases the views once they leave the screen.
  auto disposed = proxy->dispose();
  pumpView(toolkit::SizedBox::Shrink());
  EXPECT_TRUE(disposed.isCompleted());
  EXPECT_TRUE(proxy->controller()->isDisposed());
}

TEST_F(TLWebViewTest, AFailedLoadShowsItsReasonUntilTheNextLoadStarts) {
  struct Case {
    toolkit::webview::WebResourceErrorType type;
    wv::LoadingErrorReason reason;
  };
  // Pairs the engine's error type with the reason the wrapper should display, so the mapping is
  // tested as well as the text.
  const Case cases[] = {{toolkit::webview::WebResourceErrorType::kHostLookup, wv::HOST_LOOKUP},
                        {toolkit::webview::WebResourceErrorType::kUnsafeResource, wv::UNSAFE_RESOURCE}};
  auto proxy = create();
  ASSERT_NE(proxy, nullptr);
  pumpView(proxy->viewHandle());
  // The proxy and its page are reused between the cases, so the second failure also has to appear
  // on a view that has already recovered from one.
  for (const auto& c : cases) {
    const std::string url = "https://pages.test/" + wv::LoadingErrorReason_Name(c.reason);
    SCOPED_TRACE(url);
    Ref<wv::WebContent> content;
    content.mutate()->set_url(url);
    // The future is held but not awaited: the outcome comes from the page events fired below,
    // after settle() has let the request through.
    auto loading = proxy->loadContent(content);
    settle();
    auto& page = engine_->page(0);
    // The failure is reported for the same address as the started load, in the order start and
    // then error.
    page.pageStarted(url);
    page.resourceError(
        {.errorCode = -2, .description = "It failed", .domain = "net", .errorType = c.type, .failingUrl = url});
    settle();
    // The expected text comes from the English localizations rather than a literal, so rewording a
    // message does not break this test.
    const std::string reason = ferrane::web_view::ErrorMessageLocalizations("en").errorReason(c.reason);
    EXPECT_EQ(find(ByText(reason)).size(), 1u) << reason;
    // The detail line joins three fields of the error above: the description "It failed", the
    // domain "net" and the code -2.
    EXPECT_EQ(find(ByText("It failed (net: -2)")).size(), 1u);
    // The web view waits offstage, its page open.
    EXPECT_EQ(find(ByType<toolkit::webview::PlatformWebView>()).size(), 1u);
    EXPECT_EQ(engine_->pageCount(), 1u);
    EXPECT_FALSE(engine_->page(0).closed());
    // The next load brings the page back.
    page.pageStarted(url + "/next");
    settle();
    EXPECT_TRUE(find(ByText(reason)).empty());
  }
  auto disposed = proxy->dispose();
  pumpView(toolkit::SizedBox::Shrink());
  EXPECT_TRUE(disposed.isCompleted());
}

TEST_F(TLWebViewTest, EveryCallReachesTheWebViewUnchangedAndDisposalEndsTheWrapperFirst) {
  auto [recording, proxy] = wrapRecording();
  // Wrapping subscribes to the loading status on its own, before the test makes any call. That
  // entry is checked here and then cleared, so the later list holds only what the proxy forwarded.
  ASSERT_EQ(recording->calls, std::vector<std::string>{"subscribeToLoadingStatusChannel owned"});
  recording->calls.clear();

  Ref<wv::WebContent> content;
  content.mutate()->set_url("https://pages.test/");
  EXPECT_EQ(toolkit::RunUntilComplete(proxy->loadContent(content))->status(), wv::LoadContentStatusScope::FINISHED);
  // Calls without a result are detached and judged by the record alone, while those that return a
  // value are run to completion so the answer can be compared too.
  proxy->reload().detach();
  proxy->goBack(true).detach();
  proxy->goForward(false).detach();
  EXPECT_TRUE(toolkit::RunUntilComplete(proxy->canGoBack()));
  EXPECT_FALSE(toolkit::RunUntilComplete(proxy->canGoForward()));
  proxy->setPageScale(1.5f).detach();
  proxy->updateAutoMediaPlaybackPolicy(wv::ALWAYS_ALLOW).detach();
  EXPECT_EQ(toolkit::RunUntilComplete(proxy->evaluateJavascript("1+1", ferrane::web_view::kMainWorld)), "2");
  // A host that ends only when told to, so both subscriptions carry a non-null owner. It is
  // disposed at the end of the test.
  auto owner = ferrane::LifecycleHost::manualLifecycle();
  proxy->subscribeToLoadingStatusChannel([](const Ref<wv::LoadingStatus>&) { return toolkit::MakeFuture(); },
                                               owner).detach();
  proxy->subscribeToDocumentTitleChannel(
      [](const Ref<google::protobuf::StringValue>&) { return toolkit::MakeFuture(); }, owner).detach();
  ferrane::web_view::ErasedEmbeddedJavascript script;
  script.source = "window.x = 1";
  proxy->embedErasedJavascriptOnce(std::move(script)).detach();
  EXPECT_TRUE(proxy->supportsPageScale());
  EXPECT_FALSE(proxy->supportsIsolatedWorld());
  EXPECT_EQ(proxy->serviceAccessor(), nullptr) << "no script at creation";
  // The comparison covers order, arguments and number of calls at once, so a dropped, repeated or
  // altered call fails it. The world is converted to a number in the same way as the recorder does
  // it.
  EXPECT_EQ(recording->calls,
            (std::vector<std::string>{"loadContent https://pages.test/", "reload", "goBack 1", "goForward 0",
                                      "canGoBack", "canGoForward", "setPageScale 1.500000",
                                      "updateAutoMediaPlaybackPolicy ALWAYS_ALLOW",
                                      "evaluateJavascript 1+1 " +
                                          std::to_string(static_cast<int>(ferrane::web_view::kMainWorld)),
                                      "subscribeToLoadingStatusChannel owned", "subscribeToDocumentTitleChannel owned",
                                      "embedJavascriptOnce window.x = 1"}));

  // The wrapper's view handle, not the web view's.
  EXPECT_FALSE(ferrane::MessageEquals(*proxy->viewHandle(), *recording->viewHandle()));
  recording->calls.clear();
  // Taken before disposal so that its state can still be checked afterwards without going through
  // the disposed proxy.
  auto controller = proxy->controller();
  auto disposed = proxy->dispose();
  settle();
  EXPECT_TRUE(disposed.isCompleted());
  EXPECT_TRUE(controller->isDisposed());
  // After the clear above, exactly one entry is allowed: disposing the proxy disposes the inner
  // web view once and sends it nothing else.
  EXPECT_EQ(recording->calls, std::vector<std::string>{"dispose"});
  owner->dispose().detach();
}

TEST_F(TLWebViewTest, TheWrapperDrawsItsErrorAndInvertsOnlyWhenAsked) {
  // The error stays the same in both passes and only the flag changes, which ties the presence of
  // the colour filter to invertcolor alone.
  for (bool invert : {false, true}) {
    SCOPED_TRACE(invert);
    twv::TLWebViewModel model;
    model.mutable_error()->set_reason(wv::TIMEOUT);
    model.mutable_error()->set_message("Too slow");
    model.set_invertcolor(invert);
    pumpView(toolkit::Make<toolkit::Directionality>(toolkit::TextDirection::kLtr, TLWebViewContent(model)));
    EXPECT_EQ(find(ByText("Too slow")).size(), 1u);
    EXPECT_EQ(find(ByType<toolkit::ColorFiltered>()).size(), invert ? 1u : 0u);
  }
  EXPECT_TRUE(buildErrors().empty());
}

namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
namespace platform_services = ::orrindale::ferrane::tidelantern::platform_services::liborrindale;

TEST_F(TLWebViewTest, WithBothClientsThePageIsInvertedWhileTheSettingsAndTheDisplayAskForIt) {
  auto accessibility = std::make_shared<FakeAccessibility>();
  auto display = std::make_shared<FakeDisplayConnection>();
  const auto accessibilityHandle = ferrane::UnwrapHandle(
      *caller_->registerInstance(liborrindale::AccessibilityStateServiceDescriptor::instance(), accessibility));
  const auto displayHandle = ferrane::UnwrapHandle(
      *caller_->registerInstance(platform_services::DisplayConnectionServiceDescriptor::instance(), display));
  // Built by hand because the fixture's factory has no accessibility or display client. It still
  // uses the fixture's web views service, and the two fakes are reached through handles registered
  // on the caller's broker.
  TLWebViewFactory factory(
      ferrane::web_view::WebViewFactory(caller_, wv::WebViewsServiceClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(
                                                     caller_, serviceHandle_)),
      views_, AccessibilityClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(caller_, accessibilityHandle),
      DisplayConnectionClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(caller_, displayHandle));
  Ref<wv::WebViewSettings> settings;
  auto created = factory.createTrustedWebView<NoAccessor>(settings);
  settle();
  ASSERT_TRUE(created.hasValue()) << (created.hasError() ? created.error().text() : "pending");
  auto proxy = created.value();
  EXPECT_TRUE(proxy->controller()->watchesColorInversion());
  pumpView(proxy->viewHandle());
  // Nothing has been published yet, and the page must not be inverted until both sources ask for
  // it.
  EXPECT_TRUE(find(ByType<toolkit::ColorFiltered>()).empty());

  // Sets both sources and settles once, so the view is checked only after the pair has taken
  // effect and not in between.
  const auto publish = [&](bool inversion, bool needsManual) {
    liborrindale::AccessibilityState state;
    state.mutable_a11yoptions()->set_colorinversionenabled(inversion);
    accessibility->state->setValue(Ref<liborrindale::AccessibilityState>(state)).detach();
    platform_services::PlatformContext context;
    context.set_needsmanualwebviewcolorinversion(needsManual);
    display->context->setValue(Ref<platform_services::PlatformContext>(context)).detach();
    settle();
  };
  struct Case {
    bool inversion, needsManual, inverted;
  };
  // Both flags are required. Inversion alone gives no filter, adding the display's manual request
  // brings one, and withdrawing the setting while the request stands removes it again, so the last
  // row also tests switching off.
  const Case cases[] = {{true, false, false}, {true, true, true}, {false, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.inversion) + std::to_string(c.needsManual));
    publish(c.inversion, c.needsManual);
    EXPECT_EQ(find(ByType<toolkit::ColorFiltered>()).size(), c.inverted ? 1u : 0u);
  }
  auto disposed = proxy->dispose();
  pumpView(toolkit::SizedBox::Shrink());
  EXPECT_TRUE(disposed.isCompleted());
  // The test ends the two published states itself, after the web view that watches them is gone,
  // and settles once more so the detached disposals can run.
  accessibility->state->dispose().detach();
  display->context->dispose().detach();
  settle();
}

TEST(TLWebViewController, HasNoMethods) {
  const auto& descriptor = twv::TLWebViewControllerDescriptor::instance();
  EXPECT_EQ(descriptor.interfaceId()->id(), "orrindale.ferrane.tidelantern.system.web_view.TLWebViewController");
  try {
    (void)descriptor.createRequest("Reload");
    // Reached only if createRequest returns normally, so the test cannot pass when an unknown
    // method is accepted without an exception.
    ADD_FAILURE() << "accepted";
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.message(), "Unknown method: Reload");
  }
}

}  // namespace
}  // namespace dockui::browser::web_view
