/*
 * Stands in for a page engine in tests: nothing is loaded or run, and a test both reads what was
 * asked and decides what is answered. Pages append their controller calls and settings updates to
 * lists owned by the backend that made them, so a test sees one ordered record across its pages.
 * In the other direction, cues on a page go straight to its client until the page is closed. Since
 * a page keeps a plain reference to its backend, the backend must outlive any use of the page.
 */
#include "platform/toolkit/webview/testing/fake_web_view_backend.h"

#include <ostream>

namespace toolkit::webview::testing {

void PrintTo(const RecordedCall& call, std::ostream* os) {
  *os << "{page " << call.page << ", " << call.method << "(";
  for (size_t i = 0; i < call.arguments.size(); ++i) *os << (i ? ", " : "") << '"' << call.arguments[i] << '"';
  *os << ")";
  if (call.world) *os << " in " << call.world->toString();
  *os << "}";
}

FakeWebViewPage::FakeWebViewPage(FakeWebViewBackend& backend, int index, WebViewPageClient* client,
                                 const WebViewCreation& creation)
    : backend_(backend),
      index_(index),
      client_(client),
      settings_(creation.settings),
      size_(creation.size),
      ratio_(creation.devicePixelRatio) {}

void FakeWebViewPage::record(std::string method, std::vector<std::string> arguments, std::optional<ScriptWorld> world) {
  backend_.calls_.push_back({index_, std::move(method), std::move(arguments), std::move(world)});
}

void FakeWebViewPage::pageStarted(const std::string& url) {
  // Each use of client_ is behind this check, so the client may be destroyed once the page has
  // been closed.
  if (!closed_) client_->onPageStarted(url);
}
void FakeWebViewPage::pageFinished(const std::string& url) {
  if (!closed_) client_->onPageFinished(url);
}
void FakeWebViewPage::resourceError(const WebResourceError& error) {
  if (!closed_) client_->onWebResourceError(error);
}
void FakeWebViewPage::channelMessage(const std::string& channel, const std::string& message, MessageSource source) {
  if (!closed_) client_->onChannelMessage(channel, message, source);
}
Future<NavigationDecision> FakeWebViewPage::navigationRequest(const std::string& url, bool isForMainFrame) {
  // The caller waits on a result here, so a closed page answers with an error instead of dropping
  // the cue silently.
  if (closed_) return Future<NavigationDecision>::Failed(StateError("The page is closed"));
  return client_->onNavigationRequest({url, isForMainFrame});
}
void FakeWebViewPage::setHistory(bool canGoBack, bool canGoForward) {
  canGoBack_ = canGoBack;
  canGoForward_ = canGoForward;
}
void FakeWebViewPage::answerEvaluation(const std::string& script, std::string json) {
  answers_[script] = std::move(json);
}
void FakeWebViewPage::setSnapshot(Image image) {
  // Stored before the client is told, so that a client calling snapshot() from onSnapshot() gets
  // the new picture.
  snapshot_.emplace(std::move(image));
  if (!closed_) client_->onSnapshot();
}

void FakeWebViewPage::updateSettings(const WebViewSettings& settings) {
  settings_ = settings;
  // Goes to builds_, not calls_; the creation-only fields keep their defaults.
  backend_.builds_.push_back({.page = index_, .creation = false, .settings = settings});
}
void FakeWebViewPage::resize(Size size, double devicePixelRatio) {
  size_ = size;
  ratio_ = devicePixelRatio;
}

Future<void> FakeWebViewPage::loadUrl(const std::string& url) {
  record("loadUrl", {url});
  return MakeFuture();
}
Future<void> FakeWebViewPage::reload() {
  record("reload");
  return MakeFuture();
}
Future<void> FakeWebViewPage::goBack() {
  record("goBack");
  return MakeFuture();
}
Future<void> FakeWebViewPage::goForward() {
  record("goForward");
  return MakeFuture();
}
Future<bool> FakeWebViewPage::canGoBack() {
  record("canGoBack");
  // Only setHistory() changes this answer; goBack() and goForward() are recorded but move nothing.
  return MakeFuture(canGoBack_);
}
Future<bool> FakeWebViewPage::canGoForward() {
  record("canGoForward");
  return MakeFuture(canGoForward_);
}
Future<std::optional<std::string>> FakeWebViewPage::getTitle() {
  record("getTitle");
  return MakeFuture(title_);
}
Future<void> FakeWebViewPage::clearCache() {
  record("clearCache");
  return MakeFuture();
}
Future<std::string> FakeWebViewPage::evaluateJavascript(const std::string& script, const ScriptWorld& world) {
  record("evaluateJavascript", {script}, world);
  // A scripted answer wins over the handler and is kept, so repeated evaluations get it again. The
  // call is already recorded by then, so a handler that looks at calls() finds its own evaluation
  // last.
  if (auto it = answers_.find(script); it != answers_.end()) return MakeFuture(it->second);
  if (evaluationHandler_) return evaluationHandler_(script, world);
  return MakeFuture(std::string("null"));
}
Future<std::string> FakeWebViewPage::addDocumentStartScript(const std::string& source, const ScriptWorld& world) {
  record("addDocumentStartScript", {source}, world);
  // Ids count up per page, "1" then "2", and removing a script does not free its id.
  return MakeFuture(std::to_string(nextScriptId_++));
}
Future<void> FakeWebViewPage::removeDocumentStartScript(const std::string& id) {
  record("removeDocumentStartScript", {id});
  return MakeFuture();
}
Future<void> FakeWebViewPage::refreshSnapshot() {
  record("refreshSnapshot");
  return MakeFuture();
}

Future<std::shared_ptr<WebViewPage>> FakeWebViewBackend::createPage(const WebViewCreation& creation,
                                                                    WebViewPageClient* client) {
  // The index is taken before the page is added, so it equals the position that page(index) looks
  // up.
  auto page = std::make_shared<FakeWebViewPage>(*this, static_cast<int>(pages_.size()), client, creation);
  pages_.push_back(page);
  builds_.push_back({.page = page->index(),
                     .creation = true,
                     .settings = creation.settings,
                     .initialMediaPlaybackPolicy = creation.initialMediaPlaybackPolicy,
                     .initialCookies = creation.initialCookies,
                     .initialUrl = creation.initialUrl});
  // Checked before the hold, so a set failure applies even while creations are held. The page and
  // its build are recorded by now: a failed creation still counts in pageCount() and builds().
  if (failWith_) return Future<std::shared_ptr<WebViewPage>>::Failed(*failWith_);
  if (!hold_) return MakeFuture(std::shared_ptr<WebViewPage>(page));
  Completer<std::shared_ptr<WebViewPage>> completer;
  held_.emplace_back(page, completer);
  return completer.future();
}

void FakeWebViewBackend::releaseCreations() {
  hold_ = false;
  // The list is emptied before anything completes, so a creation requested in response cannot
  // disturb the loop; with hold_ already false, it is not held either.
  auto held = std::move(held_);
  held_.clear();
  for (auto& [page, completer] : held) completer.complete(page);
}

void FakeWebViewBackend::failCreations(AsyncError error) {
  hold_ = false;
  auto held = std::move(held_);
  held_.clear();
  for (auto& entry : held) entry.second.completeError(error);
}

Future<bool> FakeWebViewBackend::clearCookies() {
  // Page -1 marks a call made on the backend rather than on a page.
  calls_.push_back({-1, "clearCookies", {}, std::nullopt});
  bool had = hasCookies_;
  hasCookies_ = false;
  return MakeFuture(had);
}

Future<void> FakeWebViewBackend::clearCache() {
  calls_.push_back({-1, "clearCache", {}, std::nullopt});
  return MakeFuture();
}

// fake_ is declared before previous_ and so is initialised first, which the second initialiser
// relies on.
ScopedFakeWebViewBackend::ScopedFakeWebViewBackend()
    : fake_(std::make_shared<FakeWebViewBackend>()), previous_(SetWebViewBackend(fake_)) {}

// Nested scopes must end in reverse order, or an outer fake is put back after its own scope has
// ended.
ScopedFakeWebViewBackend::~ScopedFakeWebViewBackend() { SetWebViewBackend(previous_); }

}  // namespace toolkit::webview::testing
