// An evaluation round trip through the web view's controller, against the same
// raw command written to the engine's pipe by hand.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/webview/engine_process.h"
#include "platform/toolkit/webview/web_engine.h"
#include "platform/toolkit/webview/web_view.h"
#include "platform/toolkit/widgets/binding.h"

namespace {

using nlohmann::json;
using toolkit::webview::internal::EngineProcess;

// A bare engine: commands written by hand, answers waited for on a condition.
class RawEngine {
 public:
  // Both handlers capture this and end up in onMessage or gone, which share answers_ and gone_
  // with call under mutex_.
  explicit RawEngine(const std::string& binary)
      : process_(binary, {}, [this](EngineProcess::Message m) { onMessage(*m); }, [this](std::string) { gone(); }) {}

  // Sends one command and blocks until onMessage has filed the answer with the same id. An answer
  // that carries an error is returned like any other; only a missing answer throws. nextId_ is
  // changed outside the lock, so calls must come from one thread at a time.
  json call(const std::string& method, json params, const std::string& session = {}) {
    const int64_t id = ++nextId_;
    json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
    if (!session.empty()) message["sessionId"] = session;
    process_.send(message.dump());
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is tested before the first sleep, so an answer that arrives between send and
    // the lock is not missed. gone_ ends the wait early when the engine has exited.
    cv_.wait_for(lock, std::chrono::seconds(30), [&] { return answers_.count(id) || gone_; });
    auto it = answers_.find(id);
    if (it == answers_.end()) throw std::runtime_error("no answer to " + method);
    json answer = std::move(it->second);
    answers_.erase(it);
    return answer;
  }

 private:
  void onMessage(const std::string& text) {
    json message = json::parse(text, nullptr, false);
    // Unparsable text yields a discarded value, which is not an object, and events have no id;
    // both are dropped because no call waits for them.
    if (!message.is_object() || !message.contains("id") || !message["id"].is_number_integer()) return;
    const int64_t id = message["id"].get<int64_t>();
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[id] = std::move(message);
    cv_.notify_all();
  }
  void gone() {
    std::lock_guard<std::mutex> lock(mutex_);
    gone_ = true;
    cv_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::map<int64_t, json> answers_;
  bool gone_ = false;
  int64_t nextId_ = 0;
  // Declared last so that the mutex, condition and map its handlers use are built before it and
  // destroyed after it.
  EngineProcess process_;
};

void BM_Evaluate_Baseline(benchmark::State& state) {
  const std::string binary = toolkit::webview::WebEngineBinary();
  if (binary.empty()) {
    state.SkipWithError("chromium-headless-shell not found");
    return;
  }
  RawEngine engine(binary);
  // Waiting for one answer before the loop keeps the engine's start-up out of the timing.
  engine.call("Browser.getVersion", json::object());
  std::string target = engine.call("Target.createTarget", {{"url", "about:blank"}})["result"]["targetId"];
  // With flatten set, commands reach the page by carrying its sessionId at the top level of the
  // message, which is what call adds.
  std::string session =
      engine.call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}})["result"]["sessionId"];
  for (auto _ : state) {
    json answer = engine.call("Runtime.evaluate", {{"expression", "1+1"}, {"returnByValue", true}}, session);
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_Evaluate_Baseline)->Unit(benchmark::kMicrosecond);

void BM_Evaluate(benchmark::State& state) {
  using namespace toolkit;
  using namespace toolkit::webview;
  if (WebEngineBinary().empty()) {
    state.SkipWithError("chromium-headless-shell not found");
    return;
  }
  Isolate isolate(std::make_shared<VirtualClock>());
  Binding binding(Window({400, 300}, 1.0));
  Binding::InstanceScope scope(binding);
  // The controller only arrives through onWebViewCreated, so it stays empty until the isolate has
  // run long enough to create the view.
  std::optional<WebViewController> controller;
  binding.attachRoot(Make<PlatformWebView>(PlatformWebView::Params{
      .onWebViewCreated = [&](WebViewController c) { controller.emplace(c); },
      .javascriptMode = JavascriptMode::kUnrestricted}));
  binding.pump();
  isolate.runUntil([&] { return controller.has_value(); }, Seconds(30));
  // An untimed first evaluation leaves only the steady round trip to be measured.
  auto warm = controller->evaluateJavascript("0");
  isolate.runUntil([&] { return warm.isCompleted(); }, Seconds(30));
  for (auto _ : state) {
    // One evaluation is in flight at a time, as in the baseline, so the two times compare
    // directly.
    auto f = controller->evaluateJavascript("1+1");
    isolate.runUntil([&] { return f.isCompleted(); }, Seconds(30));
    benchmark::DoNotOptimize(f.value());
  }
  ShutDownWebEngine();
}
BENCHMARK(BM_Evaluate)->Unit(benchmark::kMicrosecond);

}  // namespace
