// platform/toolkit/webview/web_view.h
//
// The platform web view: a page shown inside the component tree.
// - PlatformWebView: the element with its parameters (JavaScript mode,
//   channels, navigation delegate, page callbacks, user agent, zoom, gesture
//   navigation, debugging, inline media, the initial media policy, cookies and
//   URL). One page per mounted element: a rebuild updates the JavaScript mode,
//   user agent, channels, delegate and callbacks; the initial cookies, initial
//   URL and media policy apply when the page is created. The element fills its
//   constraints, is hit opaquely, paints the page's latest snapshot and sends
//   a tap to the page as a click;
// - WebViewController: handed to onWebViewCreated as soon as the element is
//   mounted; its calls wait for the page and run in the order they were made.
//   After the element left the tree every call fails with a StateError; so
//   does every call when the page could not be made (the error names why);
// - WebViewCookieManager: the cookies of every page (one store, as on a device);
// - WebViewCacheManager: the cache every page shares, cleared with no page;
// - ScriptWorld: the page's own world, or a named isolated world of the top
//   frame whose globals page scripts cannot see;
// - SetWebViewBackend(): the page engine behind every web view of the process
//   (the headless engine by default; tests install the scripted fake).
//
// Example:
//   auto view = toolkit::Make<toolkit::webview::PlatformWebView>(toolkit::webview::PlatformWebView::Params{
//       .onWebViewCreated = [](toolkit::webview::WebViewController c) { c.loadUrl(url).detach(); },
//       .javascriptMode = toolkit::webview::JavascriptMode::kUnrestricted,
//       .onPageFinished = [](const std::string& url) { ... }});
//   controller.evaluateJavascript("1+1");   // → "2"
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/webview/web_resource_error.h"
#include "platform/toolkit/widgets/framework.h"

namespace toolkit::webview {

enum class JavascriptMode { kDisabled, kUnrestricted };
enum class AutoMediaPlaybackPolicy { kRequireUserActionForAllMediaTypes, kAlwaysAllow };
enum class NavigationDecision { kNavigate, kPrevent };

// ScriptWorld
//
// Page() is the page's own world; Isolated("name") a world of that name in
// the top frame (names are compared exactly; an empty name is the page's).
class ScriptWorld {
 public:
  ScriptWorld() = default;
  static ScriptWorld Page() { return ScriptWorld(); }
  static ScriptWorld Isolated(std::string name) { return ScriptWorld(std::move(name)); }
  bool isPage() const { return name_.empty(); }
  const std::string& name() const { return name_; }
  std::string toString() const { return isPage() ? "page" : "isolated:" + name_; }
  bool operator==(const ScriptWorld&) const = default;

 private:
  explicit ScriptWorld(std::string name) : name_(std::move(name)) {}
  std::string name_;
};

// What an evaluation that threw fails with: the exception's text.
class JavaScriptException : public Error {
 public:
  explicit JavaScriptException(std::string message) : Error(ErrorKind::kOther, std::move(message)) {}
  std::string typeName() const override { return "JavaScriptException"; }
};

struct JavascriptMessage {
  std::string message;
};

// A channel gives the page a global `<name>.postMessage(text)` in its world.
struct JavascriptChannel {
  std::string name;
  std::function<void(const JavascriptMessage&)> onMessageReceived;
  ScriptWorld world{};
};

struct NavigationRequest {
  std::string url;
  bool isForMainFrame = true;
  bool operator==(const NavigationRequest&) const = default;
};
using NavigationDelegate = std::function<Future<NavigationDecision>(const NavigationRequest& request)>;

struct WebViewCookie {
  std::string name;
  std::string value;
  std::string domain;
  std::string path = "/";
  bool operator==(const WebViewCookie&) const = default;
};

class WebViewHost;

// WebViewController
//
// A cheap handle; copies drive the same page.
class WebViewController {
 public:
  explicit WebViewController(std::shared_ptr<WebViewHost> host) : host_(std::move(host)) {}

  // A URL without a scheme fails with an ArgumentError
  // `Missing scheme in URL string: "<url>"`.
  [[nodiscard]] Future<void> loadUrl(const std::string& url) const;
  [[nodiscard]] Future<void> reload() const;
  [[nodiscard]] Future<void> goBack() const;
  [[nodiscard]] Future<void> goForward() const;
  [[nodiscard]] Future<bool> canGoBack() const;
  [[nodiscard]] Future<bool> canGoForward() const;
  // Fails with a StateError when the page has no title.
  [[nodiscard]] Future<std::string> getTitle() const;
  [[nodiscard]] Future<void> clearCache() const;
  // The script's completion value as JSON text: undefined and values JSON
  // cannot hold give "null"; a promise is not awaited; a thrown exception
  // fails the call with its text. A StateError while JavaScript is disabled.
  [[nodiscard]] Future<std::string> evaluateJavascript(const std::string& script,
                                                       const ScriptWorld& world = ScriptWorld::Page()) const;
  // Runs `source` in every new top-frame document before the page's own
  // scripts. Completes with an id for removeDocumentStartScript().
  [[nodiscard]] Future<std::string> addDocumentStartScript(const std::string& source,
                                                           const ScriptWorld& world = ScriptWorld::Page()) const;
  [[nodiscard]] Future<void> removeDocumentStartScript(const std::string& id) const;
  // Paints the page again into the element (tests).
  [[nodiscard]] Future<void> refreshSnapshot() const;

 private:
  std::shared_ptr<WebViewHost> host_;
};

class WebViewCookieManager {
 public:
  // Clears every cookie; completes with whether there were any.
  [[nodiscard]] static Future<bool> clearCookies();
};

class WebViewCacheManager {
 public:
  // Clears the cache that every web view shares, as a controller's
  // clearCache() does, but without a page: a web view whose element has left
  // the tree can still have the cache it filled cleared.
  [[nodiscard]] static Future<void> clearCache();
};

class PlatformWebView : public StatefulComponent {
 public:
  struct Params {
    std::function<void(WebViewController)> onWebViewCreated{};
    JavascriptMode javascriptMode = JavascriptMode::kDisabled;
    std::vector<JavascriptChannel> javascriptChannels{};
    NavigationDelegate navigationDelegate{};
    std::function<void(const std::string& url)> onPageStarted{};
    std::function<void(const std::string& url)> onPageFinished{};
    std::function<void(const WebResourceError& error)> onWebResourceError{};
    std::optional<std::string> userAgent{};
    bool zoomEnabled = true;
    bool gestureNavigationEnabled = false;
    bool debuggingEnabled = false;
    bool allowsInlineMediaPlayback = false;
    AutoMediaPlaybackPolicy initialMediaPlaybackPolicy = AutoMediaPlaybackPolicy::kRequireUserActionForAllMediaTypes;
    std::vector<WebViewCookie> initialCookies{};
    std::optional<std::string> initialUrl{};
  };
  explicit PlatformWebView(Params params, KeyRef key = nullptr)
      : StatefulComponent(std::move(key)), params_(std::move(params)) {}
  const Params& params() const { return params_; }
  std::unique_ptr<State> createState() const override;

  // Whether the app asked for the surface-based web view (recorded only: this
  // toolkit has one implementation).
  static void useSurfaceBasedWebView(bool enabled);
  static bool surfaceBasedWebView();

 private:
  Params params_;
};

}  // namespace toolkit::webview
