// A 10 MB loopback download through the client, against a plain libcurl easy
// transfer of the same URL from the same server.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include "platform/toolkit/http/http_client.h"
#include "platform/toolkit/testing/loopback_server.h"

namespace toolkit {
namespace {

// Ten million bytes, which divides evenly into the ten 1,000,000-byte chunks the server sends, so
// both benchmarks can check for an exact total.
constexpr size_t kSize = 10 * 1000 * 1000;

// Built on the first call and shared by both benchmarks. It is never deleted, so no destructor
// runs at exit while the server may still be in use.
testing::LoopbackServer& Server() {
  static testing::LoopbackServer* server = [] {
    auto* s = new testing::LoopbackServer();
    s->route("GET", "/blob", testing::Answer{.chunks = std::vector<std::string>(10, std::string(kSize / 10, 'd'))});
    return s;
  }();
  return *server;
}

void BM_Download(benchmark::State& state) {
  // Declared before the client, which binds to the current isolate in its constructor and is
  // destroyed first.
  Isolate isolate;
  HttpClient client;
  Uri uri = Uri::Parse(Server().url("/blob"));
  for (auto _ : state) {
    auto request = client.openUrl("GET", uri);
    isolate.runUntil([&] { return request.isCompleted(); }, Seconds(30));
    auto response = request.value().close();
    isolate.runUntil([&] { return response.isCompleted(); }, Seconds(30));
    size_t received = 0;
    bool done = false;
    response.value().body.listen([&](const ByteChunk& c) { received += c.size(); }, nullptr,
                                 [&] { done = true; });
    // The callbacks hold received and done by reference, so the iteration has to wait for the end
    // before the two go out of scope.
    isolate.runUntil([&] { return done; }, Seconds(30));
    if (received != kSize) state.SkipWithError("short body");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_Download)->Unit(benchmark::kMillisecond);

// libcurl treats a return value other than the size it passed as a write error, so the full count
// is reported.
size_t Count(char*, size_t size, size_t n, void* user) {
  *static_cast<size_t*>(user) += size * n;
  return size * n;
}

void BM_Download_Baseline(benchmark::State& state) {
  std::string url = Server().url("/blob");
  // One handle serves all iterations, which lets libcurl reuse its connection; the write target is
  // set anew because received is local to each pass.
  CURL* easy = curl_easy_init();
  for (auto _ : state) {
    size_t received = 0;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Count);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    if (curl_easy_perform(easy) != CURLE_OK || received != kSize) state.SkipWithError("failed");
  }
  curl_easy_cleanup(easy);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_Download_Baseline)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace toolkit
