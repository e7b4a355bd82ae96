// platform/toolkit/webview/testing/fake_web_view_backend.h
//
// FakeWebViewBackend: a scripted page engine for unit tests. It records every
// element build (the page's creation and each settings update) with its
// parameters and every controller call with its arguments and world, and
// plays on cue: creation (at once, held until released, or failed), page
// events, resource errors, channel messages (with world and frame),
// navigation requests (returning the element's decision), titles, history
// and evaluation answers (by script, or by a handler).
//
// Example:
//   toolkit::webview::testing::ScopedFakeWebViewBackend fake;
//   ... show a PlatformWebView, run the loop ...
//   fake->page(0).answerEvaluation("1+1", "2");
//   fake->page(0).pageFinished("https://example.test/");
//   fake->calls()[0];   // {page 0, "loadUrl", {"https://example.test/"}}
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/webview/web_view_backend.h"

namespace toolkit::webview::testing {

struct RecordedBuild {
  int page = 0;
  bool creation = false;  // false: a settings update of a rebuild
  WebViewSettings settings{};
  // Creation only.
  AutoMediaPlaybackPolicy initialMediaPlaybackPolicy = AutoMediaPlaybackPolicy::kRequireUserActionForAllMediaTypes;
  std::vector<WebViewCookie> initialCookies{};
  std::optional<std::string> initialUrl{};
};

struct RecordedCall {
  int page = 0;
  std::string method;
  std::vector<std::string> arguments;
  std::optional<ScriptWorld> world;
  bool operator==(const RecordedCall&) const = default;
};
void PrintTo(const RecordedCall& call, std::ostream* os);

class FakeWebViewBackend;

class FakeWebViewPage final : public WebViewPage {
 public:
  using EvaluationHandler = std::function<Future<std::string>(const std::string& script, const ScriptWorld& world)>;

  FakeWebViewPage(FakeWebViewBackend& backend, int index, WebViewPageClient* client, const WebViewCreation& creation);

  int index() const { return index_; }
  bool closed() const { return closed_; }
  Size size() const { return size_; }
  double devicePixelRatio() const { return ratio_; }
  const std::vector<Offset>& clicks() const { return clicks_; }
  const WebViewSettings& settings() const { return settings_; }

  // ---- cues (ignored once the page is closed)
  void pageStarted(const std::string& url);
  void pageFinished(const std::string& url);
  void resourceError(const WebResourceError& error);
  void channelMessage(const std::string& channel, const std::string& message, MessageSource source = {});
  // A navigation the page starts; completes with the element's decision.
  [[nodiscard]] Future<NavigationDecision> navigationRequest(const std::string& url, bool isForMainFrame = true);
  void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
  void setHistory(bool canGoBack, bool canGoForward);
  // Answers evaluations of exactly `script` (any world) with `json`.
  void answerEvaluation(const std::string& script, std::string json);
  // Answers every other evaluation (default: "null").
  void setEvaluationHandler(EvaluationHandler handler) { evaluationHandler_ = std::move(handler); }
  // A new picture of the page (tells the element).
  void setSnapshot(Image image);

  // ---- WebViewPage
  void updateSettings(const WebViewSettings& settings) override;
  void resize(Size size, double devicePixelRatio) override;
  void click(Offset position) override { clicks_.push_back(position); }
  const Image* snapshot() const override { return snapshot_ ? &*snapshot_ : nullptr; }
  void close() override { closed_ = true; }
  Future<void> loadUrl(const std::string& url) override;
  Future<void> reload() override;
  Future<void> goBack() override;
  Future<void> goForward() override;
  Future<bool> canGoBack() override;
  Future<bool> canGoForward() override;
  Future<std::optional<std::string>> getTitle() override;
  Future<void> clearCache() override;
  Future<std::string> evaluateJavascript(const std::string& script, const ScriptWorld& world) override;
  Future<std::string> addDocumentStartScript(const std::string& source, const ScriptWorld& world) override;
  Future<void> removeDocumentStartScript(const std::string& id) override;
  Future<void> refreshSnapshot() override;

 private:
  void record(std::string method, std::vector<std::string> arguments = {},
              std::optional<ScriptWorld> world = std::nullopt);

  FakeWebViewBackend& backend_;
  int index_;
  WebViewPageClient* client_;
  WebViewSettings settings_;
  bool closed_ = false;
  Size size_;
  double ratio_ = 1.0;
  std::vector<Offset> clicks_;
  std::optional<std::string> title_;
  bool canGoBack_ = false, canGoForward_ = false;
  std::map<std::string, std::string> answers_;
  EvaluationHandler evaluationHandler_;
  std::optional<Image> snapshot_;
  int nextScriptId_ = 1;
};

class FakeWebViewBackend final : public WebViewBackend {
 public:
  FakeWebViewBackend() = default;

  // Holds every creation from now on until releaseCreations() (or, with
  // `error`, fails the held ones with it).
  void holdCreations(bool hold = true) { hold_ = hold; }
  void releaseCreations();
  void failCreations(AsyncError error);
  // Fails every creation from now on with `error` (none: creations succeed).
  void failNextCreations(std::optional<AsyncError> error) { failWith_ = std::move(error); }
  // Whether clearCookies() finds cookies (reset to false by it).
  void setHasCookies(bool has) { hasCookies_ = has; }

  size_t pageCount() const { return pages_.size(); }
  FakeWebViewPage& page(size_t index) const { return *pages_.at(index); }
  const std::vector<RecordedBuild>& builds() const { return builds_; }
  const std::vector<RecordedCall>& calls() const { return calls_; }

  Future<std::shared_ptr<WebViewPage>> createPage(const WebViewCreation& creation, WebViewPageClient* client) override;
  Future<bool> clearCookies() override;
  // Recorded as {-1, "clearCache"}.
  Future<void> clearCache() override;

 private:
  friend class FakeWebViewPage;
  bool hold_ = false;
  std::optional<AsyncError> failWith_;
  bool hasCookies_ = false;
  std::vector<std::shared_ptr<FakeWebViewPage>> pages_;
  std::deque<std::pair<std::shared_ptr<FakeWebViewPage>, Completer<std::shared_ptr<WebViewPage>>>> held_;
  std::vector<RecordedBuild> builds_;
  std::vector<RecordedCall> calls_;
};

// Installs a fresh fake as the back end for its lifetime.
class ScopedFakeWebViewBackend {
 public:
  ScopedFakeWebViewBackend();
  ~ScopedFakeWebViewBackend();
  ScopedFakeWebViewBackend(const ScopedFakeWebViewBackend&) = delete;
  ScopedFakeWebViewBackend& operator=(const ScopedFakeWebViewBackend&) = delete;
  FakeWebViewBackend* operator->() const { return fake_.get(); }
  FakeWebViewBackend& operator*() const { return *fake_; }

 private:
  std::shared_ptr<FakeWebViewBackend> fake_;
  std::shared_ptr<WebViewBackend> previous_;
};

}  // namespace toolkit::webview::testing
