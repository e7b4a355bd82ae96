// What a page that floods its channels costs the app, with the real engine:
// each case runs a web view in a child process of its own, whose memory is
// measured (the engine's processes are not the child's and are not counted).
// The parent never starts the engine, so that no engine thread is lost in the
// fork.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/webview/testing/engine_test_main.h"
#include "platform/toolkit/webview/web_engine.h"
#include "platform/toolkit/webview/web_view.h"
#include "platform/toolkit/widgets/binding.h"
#include "testing/systest/child.h"

namespace toolkit::webview {
namespace {

// Every wait on the engine is bounded, generously for a loaded machine.
constexpr Duration kLimit = Seconds(120);

// A web view on a page of its own in a window of the child, whose only
// channel "Flood" hands each message to `onMessage`.
class FloodedView {
 public:
  explicit FloodedView(std::function<void(const std::string&)> onMessage)
      : binding_(Window({400, 300}, 1.0)), scope_(binding_) {
    binding_.attachRoot(Make<PlatformWebView>(PlatformWebView::Params{
        .onWebViewCreated = [this](WebViewController c) { controller_.emplace(c); },
        .javascriptMode = JavascriptMode::kUnrestricted,
        .javascriptChannels = {{"Flood", [onMessage](const JavascriptMessage& m) { onMessage(m.message); }}},
        .onPageFinished = [this](const std::string&) { finished_ = true; },
    }));
    binding_.pump();
  }
  ~FloodedView() { ShutDownWebEngine(); }

  // Shows the page; false (with the reason on stderr) when it did not come.
  bool open() {
    if (!isolate_.runUntil([&] { return controller_.has_value(); }, kLimit)) return Fail("no controller");
    Future<void> load = controller_->loadUrl("data:text/html,<title>flood</title>");
    if (!isolate_.runUntil([&] { return finished_ || load.hasError(); }, kLimit) || !finished_) {
      return Fail("the page did not load: " + (load.hasError() ? load.error().text() : std::string("time-out")));
    }
    return true;
  }
  // Runs `script` in the page without waiting for its result.
  void run(const std::string& script) { pending_.push_back(controller_->evaluateJavascript(script)); }
  // Runs `script` in the page and waits for its result ("" on a failure).
  std::string evaluate(const std::string& script) {
    Future<std::string> result = controller_->evaluateJavascript(script);
    if (!isolate_.runUntil([&] { return result.isCompleted(); }, kLimit) || result.hasError()) return {};
    return result.value();
  }
  // Runs the app's loop until `done`; false (with `what` on stderr) when it
  // did not come.
  bool waitFor(const std::function<bool()>& done, const std::string& what) {
    return isolate_.runUntil(done, kLimit) || Fail(what);
  }
  static bool Fail(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return false;
  }

 private:
  // Frames are pumped on a virtual clock; the waits for the engine run in
  // real time.
  Isolate isolate_{std::make_shared<VirtualClock>()};
  Binding binding_;
  Binding::InstanceScope scope_;
  std::optional<WebViewController> controller_;
  bool finished_ = false;
  std::vector<Future<std::string>> pending_;
};

// Runs `body` in a child, with what it let out on stderr.
systest::ChildResult InChild(const std::function<int()>& body) {
  return systest::RunInChild(
      [&] {
        try {
          return body();
        } catch (...) {
          FloodedView::Fail("the body failed: " + AsyncError::Current().text());
          return 99;
        }
      },
      {.deadline = std::chrono::seconds(300)});
}

// Bytes of JavaScript source that make a text of `n` letters.
std::string Letters(size_t n) { return "'x'.repeat(" + std::to_string(n) + ")"; }

// The page posts 500 messages of 1 MiB as fast as it can, each with its
// number in front, while the app spends 50 ms on each; having taken 100 of
// them, the app ends the engine, and what the page still had to post goes
// with it. They arrive whole and in order, and the app holds only a bounded
// part of the rest at a time (about 75 MiB above its start here): the rest
// waits in the engine. Queued whole for the app's thread as they were read,
// nearly all of the 500 MiB piled up in the app meanwhile.
TEST(EngineBoundsTest, APageThatPostsWithoutPauseToASlowAppKeepsTheAppsMemoryBounded) {
  constexpr size_t kPosted = 500;
  constexpr size_t kTaken = 100;
  constexpr size_t kMessageBytes = 1u << 20;
  const systest::ChildResult r = InChild([&] {
    size_t received = 0;
    std::string wrong;
    FloodedView view([&](const std::string& message) {
      const std::string number = std::to_string(received);
      if (wrong.empty() && (message.size() != number.size() + kMessageBytes || message.rfind(number, 0) != 0)) {
        wrong = "message " + number + " came as " + std::to_string(message.size()) + " bytes starting " +
                message.substr(0, 12);
      }
      if (++received == kTaken) {
        ShutDownWebEngine();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    if (!view.open()) return 1;
    view.run("const text = " + Letters(kMessageBytes) + "; for (let i = 0; i < " + std::to_string(kPosted) +
             "; ++i) Flood.postMessage(i + text); 0");
    if (!view.waitFor([&] { return received >= kTaken || !wrong.empty(); },
                      "only " + std::to_string(received) + " messages arrived")) {
      return 2;
    }
    if (!wrong.empty()) {
      FloodedView::Fail(wrong);
      return 3;
    }
    return 0;
  });
  EXPECT_TRUE(r.ok()) << r.Describe();
  EXPECT_LT(r.PeakMemoryGrowth(), 160ull << 20) << r.Describe();
}

// A channel message of 64 MiB (an engine answer may be larger, a page's
// message need not) is dropped unread and logged once, however many follow;
// the messages around it arrive, and the engine and its page go on. Taken
// whole, each was kept several times over while it was read and handled.
TEST(EngineBoundsTest, AnOverLargeChannelMessageIsDroppedWithOneLogLineAndTheOthersArrive) {
  const systest::ChildResult r = InChild([&] {
    ScopedLogCapture capture;
    std::vector<std::string> received;
    FloodedView view([&](const std::string& message) { received.push_back(message.substr(0, 64)); });
    if (!view.open()) return 1;
    const int engine = WebEnginePidForTesting();
    view.run("const big = " + Letters(64u << 20) +
             "; Flood.postMessage('before'); Flood.postMessage(big); Flood.postMessage('between');"
             " Flood.postMessage(big); Flood.postMessage('after'); 0");
    if (!view.waitFor([&] { return received.size() >= 3; }, "the small messages did not arrive")) return 2;
    const std::vector<std::string> expected = {"before", "between", "after"};
    if (received != expected) {
      FloodedView::Fail("other messages arrived: " + received[0] + ", " + received[1] + ", " + received[2]);
      return 3;
    }
    size_t dropped = 0;
    for (const std::string& line : capture.lines()) {
      if (line.find("WARNING web_engine Dropping") != std::string::npos) {
        ++dropped;
        std::fprintf(stderr, "%s\n", line.c_str());
      }
    }
    if (dropped != 1) {
      FloodedView::Fail(std::to_string(dropped) + " lines about dropping");
      return 4;
    }
    if (WebEnginePidForTesting() != engine || view.evaluate("1+1") != "2") {
      FloodedView::Fail("the engine or its page did not go on");
      return 5;
    }
    return 0;
  });
  EXPECT_TRUE(r.ok()) << r.Describe();
  EXPECT_LT(r.PeakMemoryGrowth(), 64ull << 20) << r.Describe();
}

}  // namespace
}  // namespace toolkit::webview

int main(int argc, char** argv) { return toolkit::webview::testing::RunEngineTests(argc, argv); }
