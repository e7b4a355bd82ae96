// loadContent of 5 MB of HTML through the fake driver (chunks, blob URL and
// both page events included), against base64 encoding of the same text alone
// (the baseline in the same run).
#include <absl/strings/escaping.h>
#include <benchmark/benchmark.h>

#include <string>

#include "dockui/client/web_view/web_view_proxy.h"
#include "dockui/client/web_view/testing/fake_web_views.h"
#include "platform/toolkit/runtime/isolate.h"

namespace ferrane::web_view {
namespace {

// An upper bound rather than the exact size: Html() stops at the last whole row that still fits.
constexpr size_t kHtmlBytes = 5 * 1024 * 1024;

std::string Html() {
  std::string html;
  // A row is 65 bytes, the accented letter taking two, so 80,659 rows fit and the text ends at
  // 5,242,835 bytes, 45 short of the limit.
  const std::string row = "<p class=\"note\">Caf\xC3\xA9 au lait, two sugars &amp; a croissant.</p>\n";
  while (html.size() + row.size() <= kHtmlBytes) html += row;
  return html;
}

void BM_LoadFiveMegabytesOfHtml_Baseline(benchmark::State& state) {
  const std::string html = Html();
  for (auto _ : state) {
    std::string encoded = absl::Base64Escape(html);
    benchmark::DoNotOptimize(encoded);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_LoadFiveMegabytesOfHtml_Baseline);

void BM_LoadFiveMegabytesOfHtml(benchmark::State& state) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  auto root = IsolateInternalBroker::Create(nullptr);
  testing::FakeWebViews fakes(root);
  fakes.driver->onEvaluate = [](const testing::Evaluation& e) -> std::optional<std::string> {
    // Quoted because a web view reports values as JSON text. The URL inside has to match the one
    // published as finished in the loop below.
    if (e.script == "generateBlobUrlFromChunks()") return std::string("\"blob:null/1\"");
    return std::nullopt;
  };
  auto feature = root->getOrCreateBroker(MakeAgentProvider("agent:feature"));
  Ref<wv::WebViewSettings> settings;
  settings.mutate()->set_enablejavascript(true);
  settings.mutate()->set_incognitomode(true);
  auto created = WebViewProxyImpl<LifecycleHost>::create(feature, fakes.client(feature), settings);
  auto proxy = toolkit::RunUntilComplete(created);
  Ref<wv::WebContent> content;
  // Built ahead of the loop, so generating the text is not part of the measured time.
  content.mutate()->set_sourcehtml(Html());
  content.freeze();
  for (auto _ : state) {
    // Drops what the driver recorded in the previous pass, so the records don't pile up over the
    // iterations.
    fakes.driver->evaluations.clear();
    fakes.driver->loadedUrls.clear();
    auto loaded = proxy->loadContent(content);
    isolate.runUntilIdle();
    // The load spans two page events, so the isolate runs until idle before each one: first the
    // chunking page finishes, then the blob page does, and only then is the result awaited.
    auto chunking = fakes.driver->publish(wv::FINISHED, WebViewProxyCore::ChunkingApiUrl());
    isolate.runUntilIdle();
    auto blob = fakes.driver->publish(wv::FINISHED, "blob:null/1");
    const auto& response = toolkit::RunUntilComplete(loaded);
    benchmark::DoNotOptimize(response);
  }
  // Counts source bytes, as the baseline does, so the two throughput figures compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content->sourcehtml().size()));
  toolkit::RunUntilComplete(proxy->dispose());
  IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
}
BENCHMARK(BM_LoadFiveMegabytesOfHtml);

}  // namespace
}  // namespace ferrane::web_view
