// "EvaluateJavascript" from a feature's web view proxy through the web-views
// service's driver to the platform web view on the scripted page engine and
// back, against the same evaluation called directly on the platform web
// view's controller (the baseline in the same run).
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

#include "dockui/client/testing/view_harness.h"
#include "dockui/client/web_view/skein_plugin_impl/web_views_service.h"
#include "dockui/client/web_view/skein_plugin_impl/agent.view_types.ferrane.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/webview/testing/fake_web_view_backend.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"

namespace ferrane::web_view {

// The accessor type of a web view without a page script.
struct BenchAccessor : LifecycleHost {};

namespace {

namespace pw = ::toolkit::webview;

// One feature's web view shown through a portal on the scripted engine.
class ShownWebView {
 public:
  ShownWebView() {
    auto service = std::make_shared<WebViewsServiceImpl>(views_.feature, views_.views);
    Handle handle = UnwrapHandle(*views_.feature->registerInstance(wv::WebViewsServiceDescriptor::instance(), service));
    auto feature = views_.root->getOrCreateBroker(MakeAgentProvider("agent:bench_feature"));
    WebViewFactory factory(feature, wv::WebViewsServiceClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(feature, handle));
    Ref<wv::WebViewSettings> settings;
    settings.mutate()->set_enablejavascript(true);
    settings.mutate()->set_incognitomode(true);
    auto made = factory.createTrustedWebView<BenchAccessor>(settings);
    settle();
    proxy = made.value();
    binding_.attachRoot(views_.rootPortalHost(toolkit::Make<client::Portal>(proxy->viewHandle())));
    settle();
    engine_->page(0).answerEvaluation("1+1", "2");
    auto view = views_.hostView<WebViewImpl>(proxy->viewHandle());
    auto found = view->platformController();
    settle();
    controller.emplace(found.value());
  }
  ~ShownWebView() {
    auto disposed = proxy->dispose();
    settle();
    binding_.attachRoot(toolkit::SizedBox::Shrink());
    settle();
  }

  void settle() {
    for (int round = 0; round < 100; ++round) {
      size_t ran = isolate_.runUntilIdle();
      bool framed = binding_.frameClock().hasScheduledFrame();
      if (ran == 0 && !framed) return;
      if (framed) binding_.pump();
    }
  }

  std::shared_ptr<WebViewProxy> proxy;
  std::optional<pw::WebViewController> controller;

 private:
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  toolkit::Binding binding_{toolkit::Window({400, 300}, 1.0)};
  toolkit::Binding::InstanceScope instance_{binding_};
  pw::testing::ScopedFakeWebViewBackend engine_;
  client::testing::ViewHarness views_{{&skein_plugin_impl::webViewImplFactory}};
};

void BM_EvaluateJavascript_Baseline(benchmark::State& state) {
  ShownWebView shown;
  for (auto _ : state) {
    auto evaluated = shown.controller->evaluateJavascript("1+1");
    shown.settle();
    benchmark::DoNotOptimize(evaluated.value());
  }
}
BENCHMARK(BM_EvaluateJavascript_Baseline);

void BM_EvaluateJavascript(benchmark::State& state) {
  ShownWebView shown;
  for (auto _ : state) {
    auto evaluated = shown.proxy->evaluateJavascript("1+1", kMainWorld);
    shown.settle();
    benchmark::DoNotOptimize(evaluated.value());
  }
}
BENCHMARK(BM_EvaluateJavascript);

}  // namespace
}  // namespace ferrane::web_view
