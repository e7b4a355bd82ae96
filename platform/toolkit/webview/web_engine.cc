// The headless page engine as a web-view back end: one engine process per app
// process, one page target per web view, all driven over the DevTools pipe.
#include "platform/toolkit/webview/web_engine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/webview/engine_messages.h"
#include "platform/toolkit/webview/engine_process.h"
#include "platform/toolkit/webview/web_view_backend.h"

namespace toolkit::webview {

namespace {

using Json = nlohmann::json;
using internal::EngineProcess;

const Logger& Log() { return Logger::Get("web_engine"); }

}  // namespace

namespace {

using internal::Bool;
using internal::EngineMessage;
using internal::EvaluationResultText;
using internal::Field;
using internal::Int;
using internal::NetResourceError;
using internal::OptStr;
using internal::Str;

// Each character adds six bits to an accumulator, and whenever eight or more are held the top
// eight go out as a byte. "TWFu" gives 19, 22, 5, 46: after two characters 12 bits are held, 1238
// >> 4 = 77 goes out and 4 bits stay, and the full result is the bytes 77, 97, 110. Bits that fall
// off the top of `acc` have been written already. Decoding stops at the first '=', and a character
// outside the alphabet, a line break included, throws.
std::vector<uint8_t> DecodeBase64(const std::string& text) {
  static const auto kTable = [] {
    std::array<int8_t, 256> t{};
    // -1 marks bytes outside the alphabet. The entries have to be signed for the `v < 0` test
    // below to work.
    t.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(alphabet[i])] = static_cast<int8_t>(i);
    return t;
  }();
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    int v = kTable[static_cast<uint8_t>(c)];
    if (v < 0) throw FormatException("Bad base64 in a screenshot");
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  return out;
}

// Turns text into a form that can stand inside a JavaScript identifier, without two different
// texts ever giving the same result: "Ab" becomes "4162". The loop variable is unsigned so that
// bytes above 127 do not give a negative index into the digits.
std::string Hex(const std::string& text) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

bool IsHttp(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

std::string LowerScheme(const std::string& url) {
  std::string scheme;
  for (char c : url) {
    if (c == ':') return scheme;
    scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return {};
}

// Runs background work of the engine; a failure is logged, never raised.
void Background(Future<void> work, std::string what) {
  work.onComplete([what = std::move(what)](const Future<void>& done) {
    if (done.hasError()) Log().fine(what + " failed: " + done.error().text());
  });
}

// Guards gOptions, which may be set from one thread while Engine::ready() copies it on another.
// The copy is made when a process is started, so new options do not reach an engine that is
// already running.
std::mutex gOptionsMutex;
WebEngineOptions gOptions;

// How long a command may go unanswered. It only guards against an engine that
// hangs: a busy machine must never reach it.
constexpr std::chrono::milliseconds kCommandLimit = std::chrono::seconds(60);
// Read once for each command and stored with it, so a change affects commands sent afterwards and
// leaves those in flight with the limit they started with.
std::atomic<std::chrono::milliseconds> gCommandLimit{kCommandLimit};

// Whole seconds are written as seconds and the rest in milliseconds: 60000 ms reads "60 s", 1500
// ms reads "1500 ms".
std::string LimitText(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
  return std::to_string(limit.count()) + " ms";
}

using SteadyTime = std::chrono::steady_clock::time_point;

// Calls `due` (on its own thread) once the earliest time it was asked to wake
// at has come. The engine's command deadlines are real time: the driving
// isolate's clock may be virtual, moved at will or not at all, while the
// engine runs in real time.
class DeadlineWatch {
 public:
  explicit DeadlineWatch(std::function<void()> due) : due_(std::move(due)) {}
  ~DeadlineWatch() { stop(); }
  DeadlineWatch(const DeadlineWatch&) = delete;
  DeadlineWatch& operator=(const DeadlineWatch&) = delete;

  // Remembers just the earliest time asked for; a later one is dropped here. With a wake set for
  // second 60, a request for second 61 has no effect, so whoever handles the wake at 60 must ask
  // again for what is still open, as Engine::expireOverdue() does. The thread is started by the
  // first request, and none is started after stop().
  void wakeAt(SteadyTime when) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_ || (next_ && *next_ <= when)) return;
    next_ = when;
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_all();
  }
  // Must not be called from `due`, since a thread cannot join itself. The join happens outside the
  // lock because run() needs the mutex to see `stopped_` and leave. A second call finds nothing to
  // join and does no harm, which the destructor relies on when stop() was called before.
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
      wake_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopped_) {
      if (!next_) {
        wake_.wait(lock);
        continue;
      }
      const SteadyTime when = *next_;
      // Each wake-up goes back to the top of the loop and reads `next_` again. That covers both
      // spurious wake-ups and an earlier time set while the thread was asleep.
      if (std::chrono::steady_clock::now() < when) {
        wake_.wait_until(lock, when);
        continue;
      }
      // Cleared before the call so that a wakeAt() made from now on is accepted whatever its time.
      // The mutex is released around `due_`, as it is not recursive and a wakeAt() from inside the
      // call would otherwise block for good.
      next_.reset();
      lock.unlock();
      due_();
      lock.lock();
    }
  }

  std::function<void()> due_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<SteadyTime> next_;
  bool stopped_ = false;
  std::thread thread_;
};

class EnginePage;

// A capture that a document commit overtook.
class CaptureOvertaken : public StateError {
 public:
  // A type of its own lets CaptureAfter() tell this case, which it answers with another attempt,
  // from failures that it passes on.
  CaptureOvertaken() : StateError("The capture was overtaken by a navigation") {}
};

Json CaptureParams() { return Json{{"format", "png"}}; }
Json EntryParams(int64_t entryId) { return Json{{"entryId", entryId}}; }

// A page's navigation history as the engine answers it.
struct History {
  // `entries` is a reference, so the answer has to outlive this object; the callers keep it in a
  // local variable. An answer without a usable index gives -1, for which entryAt() finds nothing.
  explicit History(const Json& answer) : entries(Field(answer, "entries")), current(Int(answer, "currentIndex", -1)) {
    count = entries.is_array() ? static_cast<int64_t>(entries.size()) : 0;
    // The page's first entry is the blank document it was made with.
    first = count > 0 && Str(entries[0], "url") == "about:blank" ? 1 : 0;
  }
  // The id of the entry `delta` steps from the current one, if there is one.
  std::optional<int64_t> entryAt(int delta) const {
    // With entries blank, A, B and the current index at 2, a delta of -1 gives A. At index 1 the
    // same delta gives target 0, which is below `first`, so the blank document is not offered as a
    // step back.
    const int64_t target = current + delta;
    if (current < 0 || target < first || target >= count) return std::nullopt;
    return Int(entries[target], "id");
  }
  const Json& entries;
  int64_t current;
  int64_t count = 0;
  int64_t first = 0;
};

// ---------------------------------------------------------------- engine

// Engine: the process-wide engine connection. Everything but the routing of
// the reader thread's messages runs on the isolate that drives the engine.
class Engine {
 public:
  static Engine& Get() {
    static Engine engine;
    return engine;
  }
  // The order matters. The watch thread is stopped first because it calls route(); unroute() then
  // keeps the reader thread from posting more tasks while the remaining state is taken down.
  ~Engine() {
    watch_.stop();
    unroute();
    pending_.clear();
    process_.reset();
  }

  // The engine, started if needed; fails with a StateError naming why it
  // could not start.
  Future<void> ready();
  [[nodiscard]] Future<Json> command(const std::string& method, Json params, const std::string& sessionId = {});
  // A command whose answer nobody waits for.
  void post(const std::string& method, Json params, const std::string& sessionId = {}) {
    command(method, std::move(params), sessionId).onComplete([method](const Future<Json>& done) {
      if (done.hasError()) Log().fine(method + " failed: " + done.error().text());
    });
  }
  // The map holds weak pointers, so being registered does not keep a page alive. Whoever looks a
  // page up has to lock the pointer and cope with a page that has gone.
  void addPage(const std::string& sessionId, std::weak_ptr<EnginePage> page) { pages_[sessionId] = std::move(page); }
  void removePage(const std::string& sessionId) { pages_.erase(sessionId); }
  void shutDown();
  int pid() const { return process_ && !process_->exited() ? process_->pid() : -1; }

  void isolateGone(Isolate* isolate);

 private:
  // One command waiting for its answer. The completer here is a copy of the one whose future the
  // caller holds, and completing the copy settles that future.
  struct Pending {
    Completer<Json> completer;
    std::string method;
    SteadyTime deadline;
    std::chrono::milliseconds limit;
    // How long the app had been behind the engine when the command was sent:
    // the time it is behind from then on moves the deadline, since the answer
    // may be waiting behind messages the app has not taken yet (in the engine
    // while the pipe is not read). Time the app spends behind is not the
    // engine's.
    std::chrono::steady_clock::duration behindAtSend;
  };
  // Attached to the isolate that drives the engine, so that the end of the isolate reaches the
  // engine through this destructor. A hook left on an isolate that has since been replaced is
  // harmless, because isolateGone() ignores an isolate that is not the bound one.
  struct IsolateHook {
    Isolate* isolate = nullptr;
    ~IsolateHook() {
      if (isolate) Engine::Get().isolateGone(isolate);
    }
  };

  void bindIsolate();
  void unroute() {
    // Taking the lock waits for a route() call in progress. Once this returns, no other thread is
    // still posting to the old isolate.
    std::lock_guard<std::mutex> lock(routeMutex_);
    routeIsolate_ = nullptr;
  }
  // Reader thread: hands a message to the driving isolate.
  void route(std::function<void(Engine&)> task) {
    // The lock is held across the post so that the isolate cannot be unbound between the test and
    // its use. With no isolate bound the task is dropped.
    std::lock_guard<std::mutex> lock(routeMutex_);
    if (routeIsolate_) routeIsolate_->post([task = std::move(task)] { task(Engine::Get()); });
  }
  // Fails the calls whose commands are past their deadline.
  void expireOverdue();
  void handleMessage(uint64_t generation, const std::string& text);
  void handleExit(uint64_t generation, const std::string& cause);
  // An event the engine wrote past its bound was dropped unread: one line per
  // engine, however many follow.
  void handleSkipped(uint64_t generation, size_t bytes, const std::string& method);
  void closeAllPages(const std::string& cause, bool report);
  Future<void> startUp(uint64_t generation);

  // Guards `routeIsolate_` alone, the copy of `isolate_` that the reader and watch threads may
  // read. The members below it belong to the driving isolate and have no lock.
  std::mutex routeMutex_;
  Isolate* routeIsolate_ = nullptr;

  Isolate* isolate_ = nullptr;
  std::shared_ptr<EngineProcess> process_;
  // Shared by the callers of ready() while the engine is coming up and after it is up. An invalid
  // future means that the engine has yet to be checked for the present isolate.
  Future<void> startup_;
  // Counts engine processes. The callbacks of a process carry the value it was started under, and
  // the handlers drop tasks with another value, so messages still queued from an old process
  // cannot touch the state of a new one.
  uint64_t generation_ = 0;
  bool skipReported_ = false;
  // Not set back when a new process starts, so an id is not reused and a late answer cannot be
  // taken for the answer to a newer command.
  int64_t nextId_ = 0;
  std::map<int64_t, Pending> pending_;
  std::map<std::string, std::weak_ptr<EnginePage>> pages_;
  // The watch thread just posts a task; `pending_` itself is examined on the driving isolate. As
  // the last member it is destroyed first, while the members its callback uses still exist.
  DeadlineWatch watch_{[this] { route([](Engine& e) { e.expireOverdue(); }); }};
};

// ---------------------------------------------------------------- page

struct ContextInfo {
  std::string frameId;
  bool isDefault = false;
  std::string name;
};

struct ChannelBinding {
  // The global function the engine installs, which the channel's shim calls.
  std::string bindingName;
  // The id needed to remove the document-start shim again; empty until the engine has answered the
  // command that adds it.
  std::string scriptId;
};

class EnginePage final : public WebViewPage, public std::enable_shared_from_this<EnginePage> {
 public:
  // `mainFrameId_` starts out as the target's id and is brought up to date by the first main-frame
  // commit. It is set from the member, because the parameter has been moved from by then; this
  // depends on `targetId_` being declared before it.
  EnginePage(WebViewPageClient* client, std::string targetId, std::string sessionId, const WebViewCreation& creation)
      : client_(client),
        targetId_(std::move(targetId)),
        sessionId_(std::move(sessionId)),
        mainFrameId_(targetId_),
        settings_(creation.settings),
        size_(creation.size),
        ratio_(creation.devicePixelRatio) {}
  // Since close() runs from here, it must not call shared_from_this(): no shared owner exists any
  // more at this point.
  ~EnginePage() override { close(); }

  static Future<std::shared_ptr<WebViewPage>> Create(WebViewCreation creation, WebViewPageClient* client);

  // ---- engine events
  void onEvent(const std::string& method, const Json& params);
  // `dead_` and its cause are set before anyone is told, so a call the client makes from its error
  // callback already fails with that cause. Waiters for a page event are released too; their next
  // check of the page then throws instead of leaving them hanging.
  void engineGone(const std::string& cause) {
    if (closed_ || dead_) return;
    dead_ = true;
    deadCause_ = cause;
    notifyPageEvent();
    client_->onWebResourceError({.errorCode = 0,
                                 .description = cause,
                                 .domain = std::nullopt,
                                 .errorType = WebResourceErrorType::kWebContentProcessTerminated,
                                 .failingUrl = currentUrl_.empty() ? std::nullopt : std::optional(currentUrl_)});
  }

  // ---- WebViewPage
  void updateSettings(const WebViewSettings& settings) override {
    // The old settings are kept because ApplySettings() sends the engine just what differs between
    // the two.
    WebViewSettings before = settings_;
    settings_ = settings;
    // Later calls wait for the engine to have taken the new settings, so a
    // load after a rebuild already runs under them.
    settingsApplied_ = ApplySettings(shared_from_this(), before, settings, false);
    Background(settingsApplied_, "Updating the web view's settings");
  }
  // The size is stored even when the page can no longer take it; the command is sent only for a
  // page that is alive.
  void resize(Size size, double devicePixelRatio) override {
    size_ = size;
    ratio_ = devicePixelRatio;
    if (!alive()) return;
    Background(ApplySize(shared_from_this()), "Resizing the page");
  }
  // A click is a press followed by a release at the same point, sent in that order without waiting
  // for answers. The position goes out as given, not multiplied by the device pixel ratio.
  void click(Offset position) override {
    if (!alive()) return;
    for (const char* type : {"mousePressed", "mouseReleased"}) {
      Engine::Get().post("Input.dispatchMouseEvent",
                         {{"type", type}, {"x", position.dx}, {"y", position.dy}, {"button", "left"}, {"clickCount", 1}},
                         sessionId_);
    }
  }
  // Null until the first capture has succeeded. The pointer refers to the page's own image, which
  // the next successful capture replaces, so it should not be kept across captures.
  const Image* snapshot() const override { return snapshot_ ? &*snapshot_ : nullptr; }
  const std::string& targetId() const { return targetId_; }
  // The isolate that drove the page went away: no more calls or events.
  void forget() {
    // With `closed_` set, the close() in the destructor returns at once and posts nothing to an
    // engine that has no isolate. Engine::isolateGone() asks for the target to be closed itself.
    closed_ = true;
    dead_ = true;
  }
  // `closed_` is set first, which makes repeated calls harmless and lets waiters released by
  // notifyPageEvent() see a closed page. The target of a dead page is gone already, so no close
  // command is sent for it.
  void close() override {
    if (closed_) return;
    closed_ = true;
    notifyPageEvent();
    Engine::Get().removePage(sessionId_);
    if (!dead_) Engine::Get().post("Target.closeTarget", {{"targetId", targetId_}});
  }

  Future<void> loadUrl(const std::string& url) override { return LoadUrl(shared_from_this(), url); }
  Future<void> reload() override {
    return Run(shared_from_this(), [](EnginePage& p) {
      // Marks the coming document request as the app's own, so DecideRequest() lets it pass
      // without asking the navigation delegate.
      p.controllerNavigation_ = true;
      return p.send("Page.reload", Json::object());
    });
  }
  Future<void> goBack() override { return Step(shared_from_this(), -1); }
  Future<void> goForward() override { return Step(shared_from_this(), +1); }
  Future<bool> canGoBack() override { return CanStep(shared_from_this(), -1); }
  Future<bool> canGoForward() override { return CanStep(shared_from_this(), +1); }
  Future<std::optional<std::string>> getTitle() override { return Title(shared_from_this()); }
  Future<void> clearCache() override {
    return Run(shared_from_this(), [](EnginePage& p) { return p.send("Network.clearBrowserCache", Json::object()); });
  }
  Future<std::string> evaluateJavascript(const std::string& script, const ScriptWorld& world) override {
    return Evaluate(shared_from_this(), script, world);
  }
  Future<std::string> addDocumentStartScript(const std::string& source, const ScriptWorld& world) override {
    return AddScript(shared_from_this(), TopFrameOnly(source), world);
  }
  Future<void> removeDocumentStartScript(const std::string& id) override {
    return Run(shared_from_this(), [id](EnginePage& p) {
      return p.send("Page.removeScriptToEvaluateOnNewDocument", {{"identifier", id}});
    });
  }
  Future<void> refreshSnapshot() override { return Capture(shared_from_this()); }

 private:
  bool alive() const { return !closed_ && !dead_; }
  void checkAlive() const {
    if (closed_) throw StateError("The page is closed");
    if (dead_) throw StateError(deadCause_);
  }
  // Drops the content of the answer and keeps the outcome: a failed command still fails the
  // returned future.
  Future<void> send(const std::string& method, Json params) {
    return Engine::Get().command(method, std::move(params), sessionId_).then([](const Json&) {});
  }
  // Both parameters are taken by value on purpose. They live in the coroutine's frame across the
  // waits, where a reference to a caller's temporary would dangle.
  template <class F>
  static Future<void> Run(std::shared_ptr<EnginePage> self, F fn) {
    co_await self->settled();
    co_await fn(*self);
  }
  // Waits until the latest settings are applied; a StateError once the page
  // is closed or its engine gone.
  Future<void> settled() {
    checkAlive();
    // Waiting for the outcome rather than the future itself means that a failed settings update,
    // which has been logged, does not fail every later call. The page is checked again afterwards
    // because it may have closed during the wait.
    co_await settingsApplied_.outcome();
    checkAlive();
  }

  // A document-start script that runs in the top frame only: in sub-frames
  // it stops before the source.
  static std::string TopFrameOnly(const std::string& source) {
    // Throwing ends the script at its first statement. A `return` is not allowed at the top level
    // of a script, and wrapping the source in a function would make its top-level `var`
    // declarations local.
    return "if (window !== window.top) throw new Error('top frame only');\n" + source;
  }
  // The page-side face of a channel: a frozen global with postMessage that
  // hands the text to the channel's binding.
  static std::string ChannelShim(const std::string& name, const std::string& bindingName) {
    // Both names go through the JSON writer, which yields quoted and escaped string literals, so a
    // quote in a channel name cannot end the literal early. The property is configurable so that
    // running the shim a second time in the same document replaces it; redefining a fixed property
    // with a new object would throw.
    return "(() => { const binding = " + Json(bindingName).dump() + "; Object.defineProperty(globalThis, " +
           Json(name).dump() +
           ", {value: Object.freeze({postMessage(message) { globalThis[binding](String(message)); }}), "
           "configurable: true}); })();";
  }

  static Future<void> LoadUrl(std::shared_ptr<EnginePage> self, std::string url);
  static Future<void> Step(std::shared_ptr<EnginePage> self, int delta);
  static Future<bool> CanStep(std::shared_ptr<EnginePage> self, int delta);
  static Future<std::optional<std::string>> Title(std::shared_ptr<EnginePage> self);
  // The page's navigation history. While a new document takes over the page
  // (right after its commit) the engine answers "Not attached to an active
  // page"; the question is asked again after the page's next event, a few
  // times at most.
  static Future<Json> NavigationHistory(std::shared_ptr<EnginePage> self);
  // Completes at the page's next main-frame lifecycle or loading event, or
  // when the page closes or its engine goes.
  Future<void> nextPageEvent() {
    pageEvents_.emplace_back();
    return pageEvents_.back().future();
  }
  void notifyPageEvent() {
    // The list is moved out before anyone is told, because a waiter that continues may ask for the
    // next event at once. Such a new waiter goes into the emptied list and is kept for the
    // following event.
    std::vector<Completer<void>> waiting = std::move(pageEvents_);
    pageEvents_.clear();
    for (const Completer<void>& waiter : waiting) waiter.complete();
  }
  static Future<std::string> Evaluate(std::shared_ptr<EnginePage> self, std::string script, ScriptWorld world);
  static Future<std::string> AddScript(std::shared_ptr<EnginePage> self, std::string source, ScriptWorld world);
  static Future<void> ApplySettings(std::shared_ptr<EnginePage> self, WebViewSettings before, WebViewSettings after,
                                    bool initial);
  static Future<void> ApplySize(std::shared_ptr<EnginePage> self);
  static Future<void> Capture(std::shared_ptr<EnginePage> self);
  static Future<void> CaptureAfter(std::shared_ptr<EnginePage> self, Future<void> previous);
  static Future<void> DecideRequest(std::shared_ptr<EnginePage> self, Json params);
  // The context of `world` in the top frame, made when missing (none for the
  // page's world before its first document: the engine's default then).
  static Future<std::optional<int64_t>> ContextOf(std::shared_ptr<EnginePage> self, ScriptWorld world);

  // Folds many requests into few captures. While the main frame loads, the wish is just noted and
  // taken up when loading stops. Otherwise one queued capture serves all requests until it starts:
  // three scripts evaluated during a running capture lead to one more capture, not three.
  void requestSnapshot() {
    if (loading_) {
      snapshotAfterLoad_ = true;
      return;
    }
    if (!alive() || autoSnapshotQueued_) return;
    autoSnapshotQueued_ = true;
    Background(Capture(shared_from_this()), "Capturing the page");
  }

  // Not owned by the page.
  WebViewPageClient* client_;
  std::string targetId_;
  std::string sessionId_;
  std::string mainFrameId_;
  WebViewSettings settings_;
  Size size_;
  double ratio_;
  // False while Create() sets the page up, so the blank first document is neither reported to the
  // client nor put to the navigation delegate.
  bool ready_ = false;
  bool closed_ = false;
  bool dead_ = false;
  std::string deadCause_;
  // Set when a main-frame document commits; it is the address given in page callbacks and in
  // reports of a lost content process.
  std::string currentUrl_;
  // The next main-frame document request is the controller's own load.
  bool controllerNavigation_ = false;
  // By execution context id, sub-frames included: the sender of a channel message is looked up
  // here. Filled from the engine's events and, for worlds made on demand, by ContextOf().
  std::map<int64_t, ContextInfo> contexts_;
  struct RequestInfo {
    std::string url;
    std::string frameId;
  };
  // Document requests under way, by network request id. A failure event does not carry the
  // address, so it is remembered here from the start of the request.
  std::map<std::string, RequestInfo> documentRequests_;
  // Network request ids of navigations the delegate refused, so that the failure which follows is
  // not reported as an error.
  std::set<std::string> preventedRequests_;
  std::map<std::string, ChannelBinding> channels_;  // by channel name
  // The reverse of `channels_`, used to find the channel of an incoming binding call. The two have
  // to be changed together.
  std::map<std::string, std::string> channelOfBinding_;
  std::optional<Image> snapshot_;
  // The end of the queue of captures; a new one waits for this and takes its place.
  Future<void> captureChain_ = MakeFuture();
  Future<void> settingsApplied_ = MakeFuture();
  // True from the moment an automatic capture is queued until the next capture in the chain
  // begins.
  bool autoSnapshotQueued_ = false;
  // The answer of the capture in flight, given up when a document commits.
  std::optional<Completer<Json>> captureAbort_;
  // Whether the main frame is loading; automatic captures wait until it stops.
  bool loading_ = false;
  bool snapshotAfterLoad_ = false;
  std::vector<Completer<void>> pageEvents_;
};

// ---------------------------------------------------------------- engine impl

void Engine::bindIsolate() {
  Isolate& current = Isolate::Current();
  if (isolate_ == &current) return;
  // Another isolate takes over: the calls and pages of the former one are dropped before the new
  // one is bound, as their futures belong to the old isolate.
  if (isolate_) isolateGone(isolate_);
  isolate_ = &current;
  current.attachment<IsolateHook>().isolate = &current;
  std::lock_guard<std::mutex> lock(routeMutex_);
  routeIsolate_ = &current;
}

void Engine::isolateGone(Isolate* isolate) {
  // Also reached from the hook of an isolate that was replaced earlier; the present isolate's
  // state must survive that.
  if (isolate != isolate_) return;
  unroute();
  isolate_ = nullptr;
  // The futures of the isolate that went away die with it; its pages' targets
  // are closed without waiting.
  pending_.clear();
  auto pages = std::move(pages_);
  pages_.clear();
  for (auto& [sessionId, weak] : pages) {
    auto page = weak.lock();
    if (!page) continue;
    // This has to come before `page` is released. If it is the last owner, the page's destructor
    // runs here and its close() must find nothing left to do.
    page->forget();
    // Nobody is left to wait for the answer.
    if (process_ && !process_->exited()) {
      process_->send(Json({{"id", ++nextId_}, {"method", "Target.closeTarget"},
                           {"params", {{"targetId", page->targetId()}}}}).dump());
    }
  }
  // The engine stays for the next isolate, which checks it again first.
  startup_ = Future<void>();
}

// Callers share one start-up. A running engine that was checked gives the same future again, one
// left by an earlier isolate is checked afresh without a restart, and otherwise a new process is
// started. Failures come back as failed futures, and the next call tries again.
Future<void> Engine::ready() {
  bindIsolate();
  if (process_ && !process_->exited() && startup_.valid()) return startup_;
  if (process_ && !process_->exited()) {
    startup_ = startUp(generation_);
    return startup_;
  }
  process_.reset();
  const std::string binary = WebEngineBinary();
  if (binary.empty()) return Future<void>::Failed(StateError("chromium-headless-shell not found"));
  WebEngineOptions options;
  {
    std::lock_guard<std::mutex> lock(gOptionsMutex);
    options = gOptions;
  }
  // Raised before the process exists, as the callbacks below capture the new value and the reader
  // thread may use them at once.
  const uint64_t generation = ++generation_;
  try {
    skipReported_ = false;
    process_ = std::make_shared<EngineProcess>(
        binary, options,
        // The message counts against the engine's backlog until the task that
        // handles it has run (or is dropped with its isolate).
        [this, generation](EngineProcess::Message message) {
          route([generation, message = std::move(message)](Engine& e) { e.handleMessage(generation, *message); });
        },
        [this, generation](std::string cause) {
          route([generation, cause = std::move(cause)](Engine& e) { e.handleExit(generation, cause); });
        },
        [this, generation](size_t bytes, std::string method) {
          route([generation, bytes, method = std::move(method)](Engine& e) {
            e.handleSkipped(generation, bytes, method);
          });
        });
  } catch (...) {
    return Future<void>::Failed(StateError("The web engine could not start: " + AsyncError::Current().text()));
  }
  startup_ = startUp(generation);
  return startup_;
}

// The process counts as up once it has answered a first command. On failure `startup_` is cleared
// so that a later ready() makes a new attempt instead of returning the old failure.
Future<void> Engine::startUp(uint64_t generation) {
  auto answer = co_await command("Browser.getVersion", Json::object()).outcome();
  if (!answer.ok()) {
    // During the wait another engine may have been started; the comparison keeps this failure from
    // tearing that one down.
    if (generation == generation_ && process_) process_.reset();
    startup_ = Future<void>();
    throw StateError("The web engine could not start: " + answer.error().text());
  }
  Log().fine("Web engine " + Str(answer.value(), "product") + " is up");
}

// Registers the call under a fresh id, sets its deadline and writes the message; handleMessage(),
// expireOverdue() or handleExit() settles the future. Text that is not valid UTF-8, in a script
// for example, is written with replacement characters, since the JSON writer would otherwise throw
// after the call had been registered.
Future<Json> Engine::command(const std::string& method, Json params, const std::string& sessionId) {
  // An engine that has exited but whose exit is not handled yet is still here:
  // the exit, reported next with its cause, fails the call.
  if (!process_) return Future<Json>::Failed(StateError("The web engine is not running"));
  const int64_t id = ++nextId_;
  Json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
  // Commands for a page carry its session id; without one the command goes to the browser itself.
  if (!sessionId.empty()) message["sessionId"] = sessionId;
  Completer<Json> completer;
  const std::chrono::milliseconds limit = gCommandLimit.load();
  const SteadyTime deadline = std::chrono::steady_clock::now() + limit;
  pending_.emplace(id, Pending{completer, method, deadline, limit, process_->behind()});
  watch_.wakeAt(deadline);
  // When the engine has gone the write fails; the exit, reported next with
  // its cause, fails the call.
  process_->send(message.dump(-1, ' ', false, Json::error_handler_t::replace));
  return completer.future();
}

// Runs on the driving isolate after the watch thread has woken. Suppose a command was due at
// second 60 and sent while the app was 2 s behind: if the app is now 5 s behind, the command is
// due at second 63. If it is just 1 s behind, the difference is clamped to zero and second 60
// stands.
void Engine::expireOverdue() {
  const SteadyTime now = std::chrono::steady_clock::now();
  const std::chrono::steady_clock::duration behind =
      process_ ? process_->behind() : std::chrono::steady_clock::duration::zero();
  // Overdue calls are collected first and failed after the loop, so that code reacting to a
  // failure can send new commands without changing `pending_` while it is being walked.
  std::vector<Pending> overdue;
  std::optional<SteadyTime> next;
  for (auto it = pending_.begin(); it != pending_.end();) {
    const SteadyTime due =
        it->second.deadline + std::max(behind - it->second.behindAtSend, std::chrono::steady_clock::duration::zero());
    if (due <= now) {
      overdue.push_back(std::move(it->second));
      it = pending_.erase(it);
    } else {
      if (!next || due < *next) next = due;
      ++it;
    }
  }
  // The watch has forgotten its time by now, so the earliest deadline still open has to be set
  // again.
  if (next) watch_.wakeAt(*next);
  // An answer that comes later is dropped as one to an unknown id.
  for (Pending& p : overdue) {
    const std::string text = "The web engine did not answer " + p.method + " within " + LimitText(p.limit);
    Log().warning(text);
    p.completer.completeError(StateError(text));
  }
}

void Engine::handleMessage(uint64_t generation, const std::string& text) {
  if (generation != generation_) return;
  EngineMessage message = internal::ParseEngineMessage(text);
  try {
    switch (message.kind) {
      case EngineMessage::Kind::kMalformed:
        Log().warning("Dropping a malformed engine message of " + std::to_string(text.size()) + " bytes");
        return;
      case EngineMessage::Kind::kAnswer:
      case EngineMessage::Kind::kError: {
        auto it = pending_.find(message.id);
        // Happens for an answer that came after its deadline, and for the close commands
        // isolateGone() writes without registering them.
        if (it == pending_.end()) {
          Log().fine("Dropping an engine answer to unknown id " + std::to_string(message.id));
          return;
        }
        // Taken out of the map before it is completed, so the entry is gone when the caller's code
        // goes on.
        Pending pending = std::move(it->second);
        pending_.erase(it);
        if (message.kind == EngineMessage::Kind::kError) {
          pending.completer.completeError(StateError(pending.method + " failed: " + message.errorMessage));
        } else {
          pending.completer.complete(std::move(message.body));
        }
        return;
      }
      case EngineMessage::Kind::kEvent:
        break;
    }
    const Json& params = message.body;
    if (!message.sessionId.empty()) {
      // Events of a session that is not registered are ignored, such as those still on their way
      // after a page was closed.
      auto it = pages_.find(message.sessionId);
      if (it == pages_.end()) return;
      if (auto page = it->second.lock()) page->onEvent(message.method, params);
      return;
    }
    // This event comes without a session id of its own and names the session that ended in its
    // parameters.
    if (message.method == "Target.detachedFromTarget") {
      auto it = pages_.find(Str(params, "sessionId"));
      if (it == pages_.end()) return;
      if (auto page = it->second.lock()) page->engineGone("The page's target was detached");
    }
  } catch (const std::exception& e) {
    // An exception from a page's handler or from the client costs this one message; the engine and
    // the other pages go on.
    Log().warning(std::string("Dropping an engine message that could not be handled: ") + e.what());
  }
}

// ready() clears `skipReported_` for each new process. The bound is kept in bytes, and shifting it
// right by 20 gives the MiB shown in the text.
void Engine::handleSkipped(uint64_t generation, size_t bytes, const std::string& method) {
  if (generation != generation_ || skipReported_) return;
  skipReported_ = true;
  Log().warning("Dropping " + (method.empty() ? std::string("an event") : "a " + method + " event") + " of " +
                std::to_string(bytes) + " bytes from the web engine: events, a page's channel messages among them, "
                "are taken up to " + std::to_string(EngineProcess::kMaxEventBytes >> 20) +
                " MiB; later ones are dropped without a line");
}

void Engine::handleExit(uint64_t generation, const std::string& cause) {
  // After the first report `process_` is null, so a repeated one for the same process is ignored.
  if (generation != generation_ || !process_) return;
  std::string text = "The web engine exited: " + cause;
  // Read here because the process object, which holds this output, is released at the end.
  std::string tail = process_->errorTail();
  if (!tail.empty()) text += "\n" + tail;
  auto pending = std::move(pending_);
  pending_.clear();
  for (auto& [id, p] : pending) p.completer.completeError(StateError(text));
  closeAllPages(text, true);
  process_.reset();
  startup_ = Future<void>();
}

void Engine::closeAllPages(const std::string& cause, bool report) {
  // The map is moved out because engineGone() calls the client, which may close its page in
  // response. The removePage() this leads to then works on the emptied member and not on the map
  // being walked.
  auto pages = std::move(pages_);
  pages_.clear();
  for (auto& [sessionId, weak] : pages) {
    if (auto page = weak.lock(); page && report) page->engineGone(cause);
  }
}

void Engine::shutDown() {
  if (!process_) return;
  pending_.clear();
  closeAllPages("The web engine was shut down", true);
  // Tasks that callbacks of the old process have already posted carry the former number and are
  // now dropped when they run.
  ++generation_;
  process_.reset();
  startup_ = Future<void>();
}

// ---------------------------------------------------------------- page impl

Future<std::shared_ptr<WebViewPage>> EnginePage::Create(WebViewCreation creation, WebViewPageClient* client) {
  // The steps build on each other: engine, target, session, event domains, settings, size,
  // cookies, first load. The returned future completes after the command for the first load was
  // answered, and a failure at one of the steps fails the whole creation.
  Engine& engine = Engine::Get();
  co_await engine.ready();
  Json created = co_await engine.command("Target.createTarget", [&] { return Json{{"url", "about:blank"}}; }());
  const std::string targetId = Str(created, "targetId");
  // With `flatten` the session's messages travel over the same pipe, told apart by their session
  // id; the routing in handleMessage() depends on that.
  Json attached = co_await engine.command("Target.attachToTarget", [&] { return Json{{"targetId", targetId}, {"flatten", true}}; }());
  const std::string sessionId = Str(attached, "sessionId");
  if (targetId.empty() || sessionId.empty()) throw StateError("The web engine made no page target");
  auto page = std::make_shared<EnginePage>(client, targetId, sessionId, creation);
  // Registered before the event domains are enabled, because enabling them makes the engine send
  // events, such as the execution contexts that already exist. Unregistered, the page would miss
  // them.
  engine.addPage(sessionId, page);
  // The commands are sent one after the other without waiting for each answer, and then awaited
  // together.
  std::vector<Future<Json>> setUp;
  setUp.push_back(engine.command("Page.enable", Json::object(), sessionId));
  setUp.push_back(engine.command("Page.setLifecycleEventsEnabled", [&] { return Json{{"enabled", true}}; }(), sessionId));
  setUp.push_back(engine.command("Runtime.enable", Json::object(), sessionId));
  setUp.push_back(engine.command("Network.enable", Json::object(), sessionId));
  setUp.push_back(engine.command("Inspector.enable", Json::object(), sessionId));
  // Pauses document requests and no other kind. A paused request stays put until DecideRequest()
  // continues or fails it.
  setUp.push_back(engine.command(
      "Fetch.enable", [&] { return Json{{"patterns", Json::array({{{"urlPattern", "*"}, {"resourceType", "Document"}}})}}; }(), sessionId));
  co_await WaitAll(std::move(setUp));
  co_await ApplySettings(page, WebViewSettings{}, creation.settings, true);
  co_await ApplySize(page);
  // Cookies are set before the first load so that its request already carries them.
  if (!creation.initialCookies.empty()) {
    Json cookies = Json::array();
    for (const auto& c : creation.initialCookies) {
      cookies.push_back([&] { return Json{{"name", c.name}, {"value", c.value}, {"domain", c.domain}, {"path", c.path}}; }());
    }
    co_await engine.command("Network.setCookies", [&] { return Json{{"cookies", std::move(cookies)}}; }(), sessionId);
  }
  // Has to precede the first load: until it is set, page and error callbacks are held back.
  page->ready_ = true;
  if (creation.initialUrl) co_await page->loadUrl(*creation.initialUrl);
  co_return page;
}

// Brings the engine from `before` to `after`. JavaScript mode and user agent are sent when they
// changed; channels are compared with what the page has registered. With `initial` set, `before`
// is a plain default and not what the engine has, so the JavaScript mode is sent regardless.
Future<void> EnginePage::ApplySettings(std::shared_ptr<EnginePage> self, WebViewSettings before,
                                       WebViewSettings after, bool initial) {
  Engine& engine = Engine::Get();
  const std::string& session = self->sessionId_;
  std::vector<Future<Json>> steps;
  if (initial || before.javascriptMode != after.javascriptMode) {
    steps.push_back(engine.command("Emulation.setScriptExecutionDisabled",
                                   [&] { return Json{{"value", after.javascriptMode == JavascriptMode::kDisabled}}; }(), session));
  }
  // At creation an unset user agent sends nothing and leaves the engine's own. Later, going from a
  // set one to none is a change and is sent as an empty string.
  if ((initial && after.userAgent) || (!initial && before.userAgent != after.userAgent)) {
    steps.push_back(
        engine.command("Emulation.setUserAgentOverride", [&] { return Json{{"userAgent", after.userAgent.value_or("")}}; }(), session));
  }
  co_await WaitAll(std::move(steps));
  // Channels: bindings and their page-side shims for new ones, removal of
  // the ones no longer listed.
  std::set<std::string> wanted;
  for (const auto& channel : after.channels) wanted.insert(channel.name);
  for (auto it = self->channels_.begin(); it != self->channels_.end();) {
    if (wanted.count(it->first)) {
      ++it;
      continue;
    }
    engine.post("Runtime.removeBinding", [&] { return Json{{"name", it->second.bindingName}}; }(), session);
    engine.post("Page.removeScriptToEvaluateOnNewDocument", [&] { return Json{{"identifier", it->second.scriptId}}; }(), session);
    // From here on a call through the old binding is ignored, because onEvent() no longer finds
    // its channel.
    self->channelOfBinding_.erase(it->second.bindingName);
    it = self->channels_.erase(it);
  }
  for (const auto& channel : after.channels) {
    if (self->channels_.count(channel.name)) continue;
    // A channel named "chat" gets the binding "__toolkitChannel_63686174". The hex form keeps
    // names with spaces or punctuation usable as the name of a global.
    const std::string binding = "__toolkitChannel_" + Hex(channel.name);
    Json bindingParams = [&] { return Json{{"name", binding}}; }();
    Json scriptParams = [&] { return Json{{"source", ChannelShim(channel.name, binding)}}; }();
    if (!channel.world.isPage()) {
      bindingParams[std::string("executionContextName")] = channel.world.name();
      scriptParams[std::string("worldName")] = channel.world.name();
    }
    // Entered before the first wait, so that calls through the binding are recognised at once and
    // another settings update running meanwhile does not set up the same channel again.
    self->channels_[channel.name] = {binding, ""};
    self->channelOfBinding_[binding] = channel.name;
    co_await engine.command("Runtime.addBinding", std::move(bindingParams), session);
    Json added = co_await engine.command("Page.addScriptToEvaluateOnNewDocument", std::move(scriptParams), session);
    // Looked up anew because an update during the wait may have removed the channel; indexing the
    // map would bring it back.
    if (auto it = self->channels_.find(channel.name); it != self->channels_.end()) {
      it->second.scriptId = Str(added, "identifier");
    }
    // The document already shown gets the shim too.
    if (!initial && after.javascriptMode == JavascriptMode::kUnrestricted) {
      std::optional<int64_t> context = co_await ContextOf(self, channel.world);
      Json evaluate = [&] { return Json{{"expression", ChannelShim(channel.name, binding)}}; }();
      // Without a context id the engine evaluates in the page's default context, which is right
      // for the page's own world.
      if (context) evaluate[std::string("contextId")] = *context;
      co_await engine.command("Runtime.evaluate", std::move(evaluate), session);
    }
  }
}

Future<void> EnginePage::ApplySize(std::shared_ptr<EnginePage> self) {
  // A size below one pixel is not sent: 0.4 would be rounded to 0, and for the engine 0 means no
  // override at all.
  if (self->size_.width < 1 || self->size_.height < 1) co_return;
  co_await self->send("Emulation.setDeviceMetricsOverride", [&] { return Json{{"width", std::lround(self->size_.width)},
                                                             {"height", std::lround(self->size_.height)},
                                                             {"deviceScaleFactor", self->ratio_},
                                                             {"mobile", false}}; }());
  // Asked for after the new metrics were accepted, so the picture has the new size.
  self->requestSnapshot();
}

Future<void> EnginePage::LoadUrl(std::shared_ptr<EnginePage> self, std::string url) {
  co_await self->settled();
  if (LowerScheme(url) == "file") {
    // Local files are never shown.
    self->client_->onWebResourceError({.errorCode = -302,
                                       .description = "net::ERR_UNKNOWN_URL_SCHEME",
                                       .domain = "net",
                                       .errorType = WebResourceErrorType::kUnsupportedScheme,
                                       .failingUrl = url});
    // The refusal is reported through the client; the returned future completes normally.
    co_return;
  }
  // Assigned and not merely switched on, so that a mark left by an earlier call does not carry
  // over to a load of another scheme. DecideRequest() uses the mark up, or the next main-frame
  // commit clears it.
  self->controllerNavigation_ = IsHttp(url);
  co_await self->send("Page.navigate", [&] { return Json{{"url", url}}; }());
}

Future<Json> EnginePage::NavigationHistory(std::shared_ptr<EnginePage> self) {
  constexpr int kAttempts = 5;
  for (int attempt = 1;; ++attempt) {
    co_await self->settled();
    // Asked for before the command is sent. An event that arrives between the question and its
    // answer would otherwise be missed, and the wait below could last until some unrelated event.
    Future<void> next = self->nextPageEvent();
    auto answer = co_await Engine::Get().command("Page.getNavigationHistory", Json::object(), self->sessionId_).outcome();
    if (answer.ok()) co_return answer.value();
    // An error of another kind is passed on at once, and so is the fifth failure in a row. Passing
    // on the original error keeps its text for the caller.
    if (attempt == kAttempts || answer.error().text().find("Not attached to an active page") == std::string::npos) {
      answer.error().rethrow();
    }
    // Closing the page also ends this wait; settled() then throws at the top of the loop.
    co_await next;
  }
}

Future<bool> EnginePage::CanStep(std::shared_ptr<EnginePage> self, int delta) {
  Json answer = co_await NavigationHistory(self);
  co_return History(answer).entryAt(delta).has_value();
}

Future<void> EnginePage::Step(std::shared_ptr<EnginePage> self, int delta) {
  Json answer = co_await NavigationHistory(self);
  std::optional<int64_t> entry = History(answer).entryAt(delta);
  // Having nowhere to go is not an error: the call completes without moving.
  if (!entry) co_return;
  // Set right before the command, so the resulting document request is not put to the navigation
  // delegate.
  self->controllerNavigation_ = true;
  co_await self->send("Page.navigateToHistoryEntry", EntryParams(*entry));
}

Future<std::optional<std::string>> EnginePage::Title(std::shared_ptr<EnginePage> self) {
  Json history = co_await NavigationHistory(self);
  const Json& entries = Field(history, "entries");
  const int64_t current = Int(history, "currentIndex", -1);
  // The index comes from the engine and is checked before use; out of range there is simply no
  // title.
  if (!entries.is_array() || current < 0 || current >= static_cast<int64_t>(entries.size())) co_return std::nullopt;
  co_return OptStr(entries[current], "title");
}

Future<std::optional<int64_t>> EnginePage::ContextOf(std::shared_ptr<EnginePage> self, ScriptWorld world) {
  for (const auto& [id, context] : self->contexts_) {
    // Sub-frames have contexts of the same world name, and scripts are meant to run in the top
    // frame.
    if (context.frameId != self->mainFrameId_) continue;
    if (world.isPage() ? context.isDefault : (!context.isDefault && context.name == world.name())) co_return id;
  }
  if (world.isPage()) co_return std::nullopt;
  Json made = co_await Engine::Get().command("Page.createIsolatedWorld",
                                             [&] { return Json{{"frameId", self->mainFrameId_}, {"worldName", world.name()}}; }(),
                                             self->sessionId_);
  const int64_t id = Int(made, "executionContextId", -1);
  if (id < 0) throw StateError("The web engine made no isolated world \"" + world.name() + "\"");
  // Recorded at once so that the next call finds this world instead of asking for it again. The
  // engine's own event for the same id writes the same entry.
  self->contexts_[id] = {self->mainFrameId_, false, world.name()};
  co_return id;
}

// A script that throws becomes a JavaScriptException, while a command the engine refuses fails
// with the StateError from command().
Future<std::string> EnginePage::Evaluate(std::shared_ptr<EnginePage> self, std::string script, ScriptWorld world) {
  co_await self->settled();
  std::optional<int64_t> context = co_await ContextOf(self, world);
  // The result comes back as a value, not as a handle to an object in the page. A promise is not
  // waited for.
  Json params = [&] { return Json{{"expression", script}, {"returnByValue", true}, {"awaitPromise", false}}; }();
  if (context) params[std::string("contextId")] = *context;
  Json answer = co_await Engine::Get().command("Runtime.evaluate", std::move(params), self->sessionId_);
  // Requested before looking for an exception, because a script may have changed the page before
  // it threw.
  self->requestSnapshot();
  const Json& exception = Field(answer, "exceptionDetails");
  if (!exception.is_null()) {
    // Three sources in order of use: the description, which a thrown Error has; the thrown value
    // as JSON, so `throw 'no'` reads "no" with its quotes; and the engine's general text. The
    // comparison with "null" catches a missing value, which is written that way.
    std::string text = Str(Field(exception, "exception"), "description");
    if (text.empty()) text = Field(Field(exception, "exception"), "value").dump();
    if (text.empty() || text == "null") text = Str(exception, "text");
    throw JavaScriptException(text);
  }
  co_return EvaluationResultText(Field(answer, "result"));
}

// Affects documents loaded from now on; the one on show is left alone. The returned id is the one
// removeDocumentStartScript() takes.
Future<std::string> EnginePage::AddScript(std::shared_ptr<EnginePage> self, std::string source, ScriptWorld world) {
  co_await self->settled();
  Json params = [&] { return Json{{"source", std::move(source)}}; }();
  if (!world.isPage()) params[std::string("worldName")] = world.name();
  Json added = co_await Engine::Get().command("Page.addScriptToEvaluateOnNewDocument", std::move(params),
                                              self->sessionId_);
  co_return Str(added, "identifier");
}

// Reading the end of the chain and replacing it happen with no wait in between, so two calls
// cannot queue up behind the same capture.
Future<void> EnginePage::Capture(std::shared_ptr<EnginePage> self) {
  // One capture at a time: each waits for the one before.
  Future<void> previous = self->captureChain_;
  self->captureChain_ = CaptureAfter(self, previous);
  return self->captureChain_;
}

Future<void> EnginePage::CaptureAfter(std::shared_ptr<EnginePage> self, Future<void> previous) {
  // Only the end of the former capture matters; its failure must not fail this one.
  co_await previous.outcome();
  // Cleared before the picture is taken. A change that comes during the capture may be missing
  // from it, so it has to be able to queue another.
  self->autoSnapshotQueued_ = false;
  // The engine drops a capture that a document commit overtakes; such a
  // capture is given up and made again (a few times at most).
  std::optional<Json> shot;
  // Four attempts in all; a page that commits a new document during each of them makes the call
  // fail below.
  for (int attempt = 0; attempt < 4 && !shot; ++attempt) {
    self->checkAlive();
    Completer<Json> answer;
    // Both names refer to the same completer: onEvent() fails it when a document commits, and the
    // engine's answer completes it otherwise. Whichever comes first decides.
    self->captureAbort_ = answer;
    Future<Json> command = Engine::Get().command("Page.captureScreenshot", CaptureParams(), self->sessionId_);
    command.onComplete([answer](const Future<Json>& done) {
      // The capture was given up already; completing the completer a second time is not allowed.
      if (answer.isCompleted()) return;
      if (done.hasError()) {
        answer.completeError(done.error());
      } else {
        answer.complete(done.value());
      }
    });
    Future<Json> raced = answer.future();
    auto outcome = co_await raced.outcome();
    self->captureAbort_.reset();
    if (outcome.ok()) {
      shot = outcome.value();
    } else if (!ErrorAs<CaptureOvertaken>(outcome.error().error)) {
      // Left for failures other than an overtaken capture. An overtaken one leaves `shot` empty,
      // and the loop tries again.
      outcome.error().rethrow();
    }
  }
  if (!shot) throw StateError("The page kept navigating while it was captured");
  Image image = Image::DecodePng(DecodeBase64(Str(*shot, "data")));
  // The page may have closed or lost its engine while the picture was made; its client is not
  // called then.
  if (!self->alive()) co_return;
  self->snapshot_.emplace(std::move(image));
  self->client_->onSnapshot();
}

// The parameters are taken by value because the message they came in is gone by the time the
// delegate answers.
Future<void> EnginePage::DecideRequest(std::shared_ptr<EnginePage> self, Json params) {
  const std::string requestId = Str(params, "requestId");
  const std::string url = Str(Field(params, "request"), "url");
  const bool mainFrame = Str(params, "frameId") == self->mainFrameId_;
  bool navigate = true;
  // The mark is good for one request. A later main-frame request, such as one caused by a
  // redirect, goes to the delegate if there is one.
  if (mainFrame && self->controllerNavigation_) {
    self->controllerNavigation_ = false;
  } else if (self->settings_.hasNavigationDelegate && self->ready_) {
    NavigationRequest request{url, mainFrame};
    Future<NavigationDecision> asked = self->client_->onNavigationRequest(request);
    NavigationDecision decision = co_await asked;
    navigate = decision == NavigationDecision::kNavigate;
  }
  // The delegate may take its time, and the page may be gone when it answers; then there is
  // nothing left to continue.
  if (!self->alive()) co_return;
  // A prevented navigation is aborted: the engine then keeps the page shown
  // (any other failure would show its error page).
  if (navigate) {
    co_await self->send("Fetch.continueRequest", [&] { return Json{{"requestId", requestId}}; }());
  } else {
    // The failure event names the request by its network id, which differs from the id of the
    // paused request, so the network id is the one remembered when there is one. It is stored
    // before the command goes out, so it is in place when the failure arrives.
    std::string networkId = Str(params, "networkId");
    self->preventedRequests_.insert(networkId.empty() ? requestId : networkId);
    co_await self->send("Fetch.failRequest", [&] { return Json{{"requestId", requestId}, {"errorReason", "Aborted"}}; }());
  }
}

void EnginePage::onEvent(const std::string& method, const Json& params) {
  if (closed_) return;
  if (method == "Fetch.requestPaused") {
    Background(DecideRequest(shared_from_this(), params), "Deciding a navigation");
  } else if (method == "Page.frameNavigated") {
    const Json& frame = Field(params, "frame");
    // A parent id marks a sub-frame; only commits of the main frame change the page's address.
    if (!Str(frame, "parentId").empty()) return;
    mainFrameId_ = Str(frame, "id").empty() ? mainFrameId_ : Str(frame, "id");
    controllerNavigation_ = false;
    // Present when the engine shows its error page. The client is then told the address that could
    // not be reached, not that of the error page.
    std::optional<std::string> unreachable = OptStr(frame, "unreachableUrl");
    // The engine gives the fragment apart from the address, so "/page" and "#top" are joined to
    // "/page#top".
    currentUrl_ = unreachable ? *unreachable : Str(frame, "url") + Str(frame, "urlFragment");
    // The capture in flight would go unanswered, so it is failed here and CaptureAfter() makes it
    // again for the new document.
    if (captureAbort_ && !captureAbort_->isCompleted()) captureAbort_->completeError(CaptureOvertaken());
    if (ready_) client_->onPageStarted(currentUrl_);
  } else if (method == "Page.frameStartedLoading" || method == "Page.frameStoppedLoading") {
    if (Str(params, "frameId") != mainFrameId_) return;
    notifyPageEvent();
    loading_ = method == "Page.frameStartedLoading";
    if (!loading_ && snapshotAfterLoad_) {
      // Cleared first, so that the wish noted during the load is carried out once.
      snapshotAfterLoad_ = false;
      requestSnapshot();
    }
  } else if (method == "Page.lifecycleEvent") {
    if (Str(params, "frameId") != mainFrameId_) return;
    notifyPageEvent();
    // Each main-frame lifecycle event releases the waiters, but just the "load" event counts as
    // the page being finished.
    if (Str(params, "name") != "load" || !ready_) return;
    client_->onPageFinished(currentUrl_);
    requestSnapshot();
  } else if (method == "Network.requestWillBeSent") {
    if (Str(params, "type") != "Document") return;
    // A redirect reuses the request id, so the entry is overwritten and an error names the address
    // last asked for.
    documentRequests_[Str(params, "requestId")] = {Str(Field(params, "request"), "url"), Str(params, "frameId")};
  } else if (method == "Network.loadingFinished") {
    documentRequests_.erase(Str(params, "requestId"));
    preventedRequests_.erase(Str(params, "requestId"));
  } else if (method == "Network.loadingFailed") {
    const std::string requestId = Str(params, "requestId");
    auto it = documentRequests_.find(requestId);
    if (it == documentRequests_.end()) return;
    // Copied because erasing the entry invalidates the iterator.
    RequestInfo request = it->second;
    documentRequests_.erase(it);
    const bool prevented = preventedRequests_.erase(requestId) > 0;
    const std::string errorText = Str(params, "errorText");
    // A navigation the delegate prevented, or one replaced by another, is no error.
    if (prevented || request.frameId != mainFrameId_ || errorText == "net::ERR_ABORTED" || !ready_) return;
    client_->onWebResourceError(NetResourceError(errorText, request.url));
  } else if (method == "Runtime.executionContextCreated") {
    const Json& context = Field(params, "context");
    const Json& aux = Field(context, "auxData");
    contexts_[Int(context, "id", -1)] = {Str(aux, "frameId"), Bool(aux, "isDefault"), Str(context, "name")};
  } else if (method == "Runtime.executionContextDestroyed") {
    contexts_.erase(Int(params, "executionContextId", -1));
  } else if (method == "Runtime.executionContextsCleared") {
    contexts_.clear();
  } else if (method == "Runtime.bindingCalled") {
    auto channel = channelOfBinding_.find(Str(params, "name"));
    auto context = contexts_.find(Int(params, "executionContextId", -1));
    // A call from a removed channel, or from a context that has gone, has no channel or source to
    // report and is dropped.
    if (channel == channelOfBinding_.end() || context == contexts_.end()) return;
    // The source is taken from the engine's record of the calling context and not from the
    // message, so page script cannot choose what it says.
    MessageSource source{context->second.isDefault ? ScriptWorld::Page() : ScriptWorld::Isolated(context->second.name),
                         context->second.frameId == mainFrameId_};
    client_->onChannelMessage(channel->second, Str(params, "payload"), source);
  } else if (method == "Inspector.targetCrashed") {
    // Unlike engineGone(), this leaves `dead_` unset: the target still exists, so later calls such
    // as a reload are still sent.
    client_->onWebResourceError({.errorCode = 0,
                                 .description = "The page's content process terminated",
                                 .domain = std::nullopt,
                                 .errorType = WebResourceErrorType::kWebContentProcessTerminated,
                                 .failingUrl = currentUrl_.empty() ? std::nullopt : std::optional(currentUrl_)});
  }
}

// ---------------------------------------------------------------- back end

class EngineBackend final : public WebViewBackend {
 public:
  Future<std::shared_ptr<WebViewPage>> createPage(const WebViewCreation& creation, WebViewPageClient* client) override {
    return EnginePage::Create(creation, client);
  }
  Future<bool> clearCookies() override { return ClearCookies(); }
  Future<void> clearCache() override { return ClearCache(); }

 private:
  // The cache belongs to the browser, but only a page's session can clear
  // it: a blank page is made for the command and closed after it.
  static Future<void> ClearCache() {
    Engine& engine = Engine::Get();
    co_await engine.ready();
    Json created = co_await engine.command("Target.createTarget", [&] { return Json{{"url", "about:blank"}}; }());
    const std::string targetId = Str(created, "targetId");
    if (targetId.empty()) throw StateError("The web engine made no page target");
    // The outcome is awaited instead of the answer, because an exception here would skip the close
    // command and leave the blank target behind.
    auto attached = co_await engine.command("Target.attachToTarget", [&] {
                      return Json{{"targetId", targetId}, {"flatten", true}};
                    }()).outcome();
    std::optional<AsyncError> failed;
    if (!attached.ok()) {
      failed = attached.error();
    } else {
      const std::string sessionId = Str(attached.value(), "sessionId");
      auto cleared = co_await engine.command("Network.clearBrowserCache", Json::object(), sessionId).outcome();
      if (!cleared.ok()) failed = cleared.error();
    }
    // Whether closing worked is ignored; the failure worth reporting is the one kept in `failed`.
    co_await engine.command("Target.closeTarget", [&] { return Json{{"targetId", targetId}}; }()).outcome();
    if (failed) failed->rethrow();
  }

  static Future<bool> ClearCookies() {
    Engine& engine = Engine::Get();
    co_await engine.ready();
    // Clearing does not tell whether there was anything to clear, so the cookies are listed first
    // and the result comes from that list.
    Json cookies = co_await engine.command("Storage.getCookies", Json::object());
    const Json& list = Field(cookies, "cookies");
    const bool any = list.is_array() && !list.empty();
    co_await engine.command("Storage.clearCookies", Json::object());
    co_return any;
  }
};

// The test for a regular file is needed because a directory can pass the execute check as well.
bool IsExecutable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::shared_ptr<WebViewBackend> EngineWebViewBackend() { return std::make_shared<EngineBackend>(); }

void SetWebEngineOptions(WebEngineOptions options) {
  std::lock_guard<std::mutex> lock(gOptionsMutex);
  gOptions = std::move(options);
}

std::string WebEngineBinary() {
  if (const char* named = std::getenv("TOOLKIT_WEB_ENGINE"); named && *named) {
    // A named binary is final: if it cannot be run the result is empty and ready() fails, with no
    // search of PATH to hide the wrong setting.
    return IsExecutable(named) ? std::string(named) : std::string();
  }
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // For "/a::/b" the parts are "/a", an empty one that is skipped, and "/b". The last part ends at
  // the string's length 6, which moves `start` to 7 and ends the loop.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (!dir.empty()) {
      std::string candidate = dir + "/chromium-headless-shell";
      if (IsExecutable(candidate)) return candidate;
    }
    start = end + 1;
  }
  return {};
}

// Page calls afterwards fail with the shutdown as their cause, while the next ready() starts a new
// engine.
void ShutDownWebEngine() { Engine::Get().shutDown(); }

int WebEnginePidForTesting() { return Engine::Get().pid(); }

// Returns the former limit so that a test can put it back.
std::chrono::milliseconds SetWebEngineCommandLimitForTesting(std::chrono::milliseconds limit) {
  return gCommandLimit.exchange(limit);
}

}  // namespace toolkit::webview
