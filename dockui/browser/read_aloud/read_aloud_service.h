// dockui/browser/read_aloud/read_aloud_service.h
//
// Read aloud on the app's side of the browser window:
// - ReadAloudService: drives the read-aloud page script of the shown page
//   through its ReadAloudEmbeddedJs stub and receives the script's reports as
//   the ReadAloudWebViewBridge it registers at construction.
// - createEmbeddedJs(): the read-aloud page script with its accessor factory and
//   its four-channel dispatcher. Script, page calls and channels live in the
//   isolated world of the top frame, so the key and token that initPlayer
//   carries are never evaluated where the page's own scripts run.
// - ReadAloudServiceUrl(): the https origin of the read-aloud web service, the
//   only place the script sends key and token to.
//
// Everything runs on the app's event loop. play() and getDuration() wait until
// the page reports OnPreloaded after the latest init(); the other commands go
// to the page at once and fail before the first init().
//
// Example:
//   auto service = ReadAloudService::create(broker, callbacks);
//   auto script = createEmbeddedJs(bw::ReadAloudWebViewBridgeClient::fromHandle(broker, service->handle()));
//   auto accessor = co_await proxy->embedJavascriptOnce(*script);
//   co_await service->init(accessor, apiKey, token, pageUrl);
//   co_await service->play(std::nullopt);  // after OnPreloaded: window["..."].play({})
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dockui/client/web_view/embedded_javascript.h"
#include "dockui/framework/broker.h"
#include "orrindale/ferrane/tidelantern/system/browser_window/read_aloud.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/browser_window/read_aloud.pb.h"
#include "orrindale/quillan/sdweb/proto.pb.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::browser {

namespace bw = ::orrindale::ferrane::tidelantern::system::browser_window;
using ReadAloudSnippet = ::orrindale::quillan::sdweb::proto::ReadAloudSnippet;

// The setting that names the read-aloud web service's host, and its default.
inline constexpr char kReadAloudHostProperty[] = "dockui.browser.read_aloud_host";
inline constexpr char kDefaultReadAloudHost[] = "readaloud.orrindale.example";

// ReadAloudServiceUrl()
//
// "https://" and the host of the setting; the default host, with a severe log
// line, when the setting is not a plain https host name (with an optional port).
//   ReadAloudServiceUrl();  // "https://readaloud.orrindale.example"
std::string ReadAloudServiceUrl();

// The reports of the page script. An absent callback makes its report do
// nothing.
struct ReadAloudCallbacks {
  std::function<void(toolkit::Duration duration)> onDurationUpdate;
  std::function<toolkit::Future<void>()> onFinishedReading;
  // "Error: <message>\nStack Trace: <stack trace>".
  std::function<void(const std::string& message)> onPlaybackError;
  std::function<toolkit::Future<void>()> onPreloaded;
  std::function<void(toolkit::Duration position)> onPositionUpdate;
};

class ReadAloudService final : public bw::ReadAloudWebViewBridge, public std::enable_shared_from_this<ReadAloudService> {
 public:
  // A new service, registered with `broker` as a ReadAloudWebViewBridge for
  // the rest of the broker's life.
  static std::shared_ptr<ReadAloudService> create(const std::shared_ptr<::ferrane::Broker>& broker,
                                                  ReadAloudCallbacks callbacks);

  // The typed handle of the bridge registration.
  const ::ferrane::Ref<bw::ReadAloudWebViewBridgeHandle>& handle() const { return handle_; }

  // Binds the service to the page of `accessor` and sets its player up. Waiters
  // of play() and getDuration() on the previous page fail with CANCELLED.
  [[nodiscard]] toolkit::Future<void> init(std::shared_ptr<bw::ReadAloudEmbeddedJsServiceAccessor> accessor,
                                           std::string apiKey, std::string token, std::string url);
  // Plays once the page has preloaded; fails with CANCELLED instead when
  // cancelWaitingPlays() was called meanwhile.
  [[nodiscard]] toolkit::Future<void> play(std::optional<ReadAloudSnippet> snippet);
  // Every play() still waiting for the page fails with CANCELLED instead of
  // playing (a pause alone does not stop them).
  void cancelWaitingPlays();
  [[nodiscard]] toolkit::Future<void> pause();
  [[nodiscard]] toolkit::Future<void> resume();
  // Whole seconds, truncated (1.9 s is 1 s); a negative position seeks to 0.
  [[nodiscard]] toolkit::Future<void> seekTo(toolkit::Duration position);
  [[nodiscard]] toolkit::Future<void> fastForward(toolkit::Duration by);
  [[nodiscard]] toolkit::Future<void> rewind(toolkit::Duration by);
  [[nodiscard]] toolkit::Future<void> setPlaybackRate(double rate);
  [[nodiscard]] toolkit::Future<toolkit::Duration> getDuration(std::optional<ReadAloudSnippet> snippet);

  // ReadAloudWebViewBridge
  toolkit::Future<void> onPlaybackUpdate(::ferrane::CalleeContext& context,
                                         ::ferrane::Ref<bw::PlaybackUpdate> request) override;
  toolkit::Future<void> onPlaybackError(::ferrane::CalleeContext& context,
                                        ::ferrane::Ref<bw::PlaybackError> request) override;
  toolkit::Future<void> onPreloaded(::ferrane::CalleeContext& context) override;
  toolkit::Future<void> onFinishedReading(::ferrane::CalleeContext& context) override;

 private:
  explicit ReadAloudService(ReadAloudCallbacks callbacks) : callbacks_(std::move(callbacks)) {}
  // The client of the current page's script; a StateError before init().
  const bw::ReadAloudEmbeddedJsClient& script() const;
  toolkit::Future<void> seek(bw::SeekRequest request);

  ReadAloudCallbacks callbacks_;
  ::ferrane::Ref<bw::ReadAloudWebViewBridgeHandle> handle_ = ::ferrane::Ref<bw::ReadAloudWebViewBridgeHandle>::Null();
  std::shared_ptr<bw::ReadAloudEmbeddedJsServiceAccessor> accessor_;
  toolkit::Completer<void> preloaded_;
  uint64_t cancels_ = 0;  // cancelWaitingPlays() calls so far; a waiting play() compares
};

using ReadAloudEmbeddedJavascript = ::ferrane::web_view::EmbeddedJavascriptImpl<bw::ReadAloudEmbeddedJsServiceAccessor>;

// createEmbeddedJs()
//
// The read-aloud page script for one page, reporting to `bridge`, for the
// service at ReadAloudServiceUrl(). A FormatException when the stored script
// does not decode to UTF-8 text.
std::shared_ptr<ReadAloudEmbeddedJavascript> createEmbeddedJs(bw::ReadAloudWebViewBridgeClient bridge);

// The decoded page script without its service configuration (tests).
const std::string& ReadAloudScriptSource();

}  // namespace dockui::browser
