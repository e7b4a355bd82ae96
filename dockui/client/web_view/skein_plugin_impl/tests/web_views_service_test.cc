// The web-views service on platform web views, the web view factory, and a
// feature's web view from creation to disposal on the scripted page engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui/client/view_type.h"
#include "dockui/client/web_view/skein_plugin_impl/testing/web_view_test_support.h"

namespace ferrane::web_view::testing {
namespace {

Ref<google::protobuf::StringValue> Text(const std::string& value) {
  Ref<google::protobuf::StringValue> text;
  text.mutate()->set_value(value);
  return text;
}

using WebViewsServiceTest = PlatformWebViewTest;

// Each driver is meant to reach only its own page. The loads run in reverse order of creation, so
// the engine's call list tells the two apart: call 0 must carry the second view's URL and call 1
// the first's.
TEST_F(WebViewsServiceTest, EachWebViewHasItsHandleAndDriverAndAnEqualHandleFromTheWireFindsIt) {
  auto first = create(request());
  auto second = create(request());
  // Both requests are built the same way, so the difference between the handles can only come from
  // the service.
  EXPECT_FALSE(MessageEquals(*first, *second));
  ASSERT_TRUE(client::skeinViewHandleOf(*first).has_value());
  EXPECT_EQ(client::skeinViewHandleOf(*first)->typedescriptor(),
            "WebViewImpl (/orrindale.ferrane.services.web_view.skein_plugin_impl/lib/src/web_view_impl)");
  EXPECT_EQ(skein_plugin_impl::webViewImplDescriptor.name, "webViewImplDescriptor");
  EXPECT_EQ(webViews_->webViewCount(), 2u);

  // Creating a web view makes no page; the platform page is built once its Portal is mounted. A
  // load awaited before this pump would have no page controller to go to.
  pumpView(toolkit::Make<toolkit::Column>(toolkit::Column::Args{
      .children = {toolkit::Make<toolkit::Expanded>(toolkit::Make<client::Portal>(first)),
                   toolkit::Make<toolkit::Expanded>(toolkit::Make<client::Portal>(second))}}));
  ASSERT_EQ(engine_->pageCount(), 2u);
  // The handle as it arrives over the wire: parsed from its bytes.
  client::portals::ViewHandle fromWire;
  ASSERT_TRUE(fromWire.ParseFromString(second->SerializeAsString()));
  auto firstDriver = driver(first);
  auto secondDriver = driver(Ref<client::portals::ViewHandle>::Frozen(fromWire));
  EXPECT_FALSE(MessageEquals(*firstDriver.typedHandle(), *secondDriver.typedHandle()));
  toolkit::RunUntilComplete(secondDriver.loadUrl(Text("https://example.test/second")));
  toolkit::RunUntilComplete(firstDriver.loadUrl(Text("https://example.test/first")));
  ASSERT_EQ(engine_->calls().size(), 2u);
  EXPECT_EQ(engine_->calls()[0].arguments[0], "https://example.test/second");
  EXPECT_EQ(engine_->calls()[1].arguments[0], "https://example.test/first");
  EXPECT_NE(engine_->calls()[0].page, engine_->calls()[1].page);
}

// The override is copied into the model at creation, not looked up when the page is built. Both
// views are mounted after the override has been cleared, yet build 0 still carries "Dock/2", while
// build 1 has no user agent set.
TEST_F(WebViewsServiceTest, TheUserAgentOverrideGoesIntoWebViewsCreatedAfterIt) {
  toolkit::RunUntilComplete(debugService().setDefaultUserAgentOverride(Text("Dock/2")));
  auto with = create(request());
  toolkit::RunUntilComplete(debugService().clearDefaultUserAgentOverride());
  auto without = create(request());
  pumpView(toolkit::Make<toolkit::Column>(toolkit::Column::Args{
      .children = {toolkit::Make<toolkit::Expanded>(toolkit::Make<client::Portal>(with)),
                   toolkit::Make<toolkit::Expanded>(toolkit::Make<client::Portal>(without))}}));
  ASSERT_EQ(engine_->builds().size(), 2u);
  EXPECT_EQ(engine_->builds()[0].settings.userAgent, std::optional<std::string>("Dock/2"));
  EXPECT_EQ(engine_->builds()[1].settings.userAgent, std::nullopt);
}

TEST_F(WebViewsServiceTest, BadRequestsFailWithTheirTexts) {
  auto noConsumer = service().create(request([](wv::CreateRequest& r) { r.clear_eventconsumer(); }));
  // The handle names the right view type but has an empty host handle, so it belongs to no web
  // view the service made.
  Ref<wv::GetDriverRequest> unknown;
  *unknown.mutate()->mutable_viewhandle() = *client::newSkeinViewHandle(
      skein_plugin_impl::webViewImplDescriptor.id, Ref<client::impl::ViewHostInterfaceHandle>());
  auto noController = service().getDriver(unknown);
  settle();
  EXPECT_EQ(ErrorText(noConsumer), "3 ArgumentError: Could not createWebViewEventConsumerClient: handle is null");
  // rfind with position 0 matches only at the start of the text, which makes this a prefix check;
  // the rest of the message prints the handle.
  EXPECT_EQ(ErrorText(noController).rfind("3 ArgumentError: No controller known for viewHandle=[", 0), 0u)
      << ErrorText(noController);
  EXPECT_EQ(webViews_->webViewCount(), 0u);
}

TEST_F(WebViewsServiceTest, AFeaturesWebViewLoadsEvaluatesAndClearsItsIncognitoDataOnDisposal) {
  std::vector<std::string> filtered;
  // The lambda writes to the local vector by reference, so it must not be called after this test
  // body ends.
  urlLoadingFilter() = [&filtered](Ref<wv::LoadingRequest> request) {
    filtered.push_back(request->url());
    return toolkit::MakeFuture(wv::LOADING_ALLOWED);
  };
  WebViewFactory factory(caller_, service());
  Ref<wv::WebViewSettings> settings;
  settings.mutate()->set_enablejavascript(true);
  settings.mutate()->set_incognitomode(true);
  auto made = factory.createTrustedWebView<NoAccessor>(settings);
  settle();
  // The proxy keeps the filter it got.
  urlLoadingFilter() = nullptr;
  ASSERT_TRUE(made.hasValue()) << ErrorText(made);
  std::shared_ptr<WebViewProxy> proxy = made.value();
  EXPECT_TRUE(proxy->supportsIsolatedWorld());
  EXPECT_FALSE(proxy->supportsPageScale());
  pumpView(proxy->viewHandle());
  ASSERT_EQ(engine_->pageCount(), 1u);

  Ref<wv::WebContent> content;
  content.mutate()->set_url("https://example.test/page");
  auto loaded = proxy->loadContent(content);
  settle();
  // The load stays open while the page has reported nothing, although the filter has already been
  // asked, once, about the URL.
  EXPECT_FALSE(loaded.isCompleted());
  EXPECT_EQ(filtered, std::vector<std::string>{"https://example.test/page"});
  // These events run through the view's page callbacks into its loading status; FINISHED is what
  // completes loadContent.
  engine_->page(0).pageStarted("https://example.test/page");
  engine_->page(0).pageFinished("https://example.test/page");
  settle();
  ASSERT_TRUE(loaded.hasValue()) << ErrorText(loaded);
  EXPECT_EQ(loaded.value()->status(), wv::LoadContentStatusScope::FINISHED);

  engine_->page(0).setEvaluationHandler(
      [](const std::string& script, const pw::ScriptWorld& world) {
        return toolkit::MakeFuture(std::string(world.isPage() ? "\"page\"" : "\"isolated\"") + "/*" + script + "*/");
      });
  auto evaluated = proxy->evaluateJavascript("6*7", kMainWorld);
  auto isolated = proxy->evaluateJavascript("1", kIsolatedWorld);
  settle();
  EXPECT_EQ(evaluated.value(), std::optional<std::string>("\"page\"/*6*7*/"));
  EXPECT_EQ(isolated.value(), std::optional<std::string>("\"isolated\"/*1*/"));

  auto disposed = proxy->dispose();
  settle();
  EXPECT_TRUE(disposed.isCompleted());
  std::vector<std::string> tail;
  for (const auto& call : engine_->calls()) tail.push_back(call.method);
  // Keeps end() - 2 valid below. Only the last two calls are compared, because the load and the
  // evaluations are recorded before them.
  ASSERT_GE(tail.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(tail.end() - 2, tail.end()),
            (std::vector<std::string>{"clearCache", "clearCookies"}));
  EXPECT_EQ(webViews_->webViewCount(), 0u);
}

}  // namespace
}  // namespace ferrane::web_view::testing
