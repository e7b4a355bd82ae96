// platform/toolkit/webview/web_view_backend.h
//
// What a page engine offers the web view: a back end makes pages, each page
// takes the controller's calls and reports its events to a WebViewPageClient.
// The element and the controller in front of it check what every back end
// must refuse (URLs without a scheme, evaluation while JavaScript is disabled,
// calls after the element left the tree) and filter what every back end
// reports (channel messages count only from the top frame's context of the
// channel's world), so a back end plays the engine and nothing else.
//
// Rules for a back end: loads started by the controller are not offered to
// the client's navigation callback; navigations the page starts (links,
// scripts, redirects, sub-frames) are. Page started is reported when a
// main-frame document commits, page finished when it stopped loading; errors
// only for main-frame documents.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/painting/geometry.h"
#include "platform/toolkit/painting/image.h"
#include "platform/toolkit/webview/web_view.h"

namespace toolkit::webview {

// The name and world of one channel as a back end sees it.
struct ChannelSpec {
  std::string name;
  ScriptWorld world;
  bool operator==(const ChannelSpec&) const = default;
};

// What a rebuild of the element may change.
struct WebViewSettings {
  JavascriptMode javascriptMode = JavascriptMode::kDisabled;
  std::vector<ChannelSpec> channels;
  bool hasNavigationDelegate = false;
  std::optional<std::string> userAgent;
  bool zoomEnabled = true;
  bool gestureNavigationEnabled = false;
  bool debuggingEnabled = false;
  bool allowsInlineMediaPlayback = false;
  bool operator==(const WebViewSettings&) const = default;
};

// What applies once, when the page is made.
struct WebViewCreation {
  WebViewSettings settings;
  AutoMediaPlaybackPolicy initialMediaPlaybackPolicy = AutoMediaPlaybackPolicy::kRequireUserActionForAllMediaTypes;
  std::vector<WebViewCookie> initialCookies;
  std::optional<std::string> initialUrl;
  // The element's logical size and the window's pixel ratio, when known.
  Size size;
  double devicePixelRatio = 1.0;
  bool operator==(const WebViewCreation&) const = default;
};

// Where a channel message came from.
struct MessageSource {
  ScriptWorld world;
  bool topFrame = true;
};

// The page's events, called on the isolate of the page.
class WebViewPageClient {
 public:
  virtual ~WebViewPageClient() = default;
  virtual void onPageStarted(const std::string& url) = 0;
  virtual void onPageFinished(const std::string& url) = 0;
  virtual void onWebResourceError(const WebResourceError& error) = 0;
  virtual void onChannelMessage(const std::string& channel, const std::string& message,
                                const MessageSource& source) = 0;
  // Asked for navigations the page starts; never fails (navigates on error).
  virtual Future<NavigationDecision> onNavigationRequest(const NavigationRequest& request) = 0;
  // A new snapshot is ready (snapshot() changed).
  virtual void onSnapshot() = 0;
};

class WebViewPage {
 public:
  virtual ~WebViewPage() = default;
  virtual void updateSettings(const WebViewSettings& settings) = 0;
  virtual void resize(Size size, double devicePixelRatio) = 0;
  // A tap at `position` (logical pixels in the element).
  virtual void click(Offset position) = 0;
  // The latest picture of the page, or null before the first one.
  virtual const Image* snapshot() const = 0;
  // The page goes away; no client call follows.
  virtual void close() = 0;

  virtual Future<void> loadUrl(const std::string& url) = 0;
  virtual Future<void> reload() = 0;
  virtual Future<void> goBack() = 0;
  virtual Future<void> goForward() = 0;
  virtual Future<bool> canGoBack() = 0;
  virtual Future<bool> canGoForward() = 0;
  // None when the page has no title.
  virtual Future<std::optional<std::string>> getTitle() = 0;
  virtual Future<void> clearCache() = 0;
  virtual Future<std::string> evaluateJavascript(const std::string& script, const ScriptWorld& world) = 0;
  virtual Future<std::string> addDocumentStartScript(const std::string& source, const ScriptWorld& world) = 0;
  virtual Future<void> removeDocumentStartScript(const std::string& id) = 0;
  virtual Future<void> refreshSnapshot() = 0;
};

class WebViewBackend {
 public:
  virtual ~WebViewBackend() = default;
  // Makes a page for `client` (which outlives the page's close()).
  virtual Future<std::shared_ptr<WebViewPage>> createPage(const WebViewCreation& creation,
                                                          WebViewPageClient* client) = 0;
  // Clears every cookie of every page; whether there were any.
  virtual Future<bool> clearCookies() = 0;
  // Clears the cache that every page shares, whether or not a page exists.
  virtual Future<void> clearCache() = 0;
};

// SetWebViewBackend()
//
// Installs the back end of every web view made from now on (null: the
// engine again). Returns the previous one.
std::shared_ptr<WebViewBackend> SetWebViewBackend(std::shared_ptr<WebViewBackend> backend);
// The installed back end (the engine unless one was set).
WebViewBackend& CurrentWebViewBackend();

// The headless page engine (see web_engine.h).
std::shared_ptr<WebViewBackend> EngineWebViewBackend();

}  // namespace toolkit::webview
