// dockui/browser/controller/browser_window_utils.h
//
// The browser window's utilities page script and its two ends in the app:
// - PageScrollListener: what the page's scroll reports reach (the browser
//   controller).
// - BrowserWindowUtilsWebViewBridgeImpl: the bridge the page script calls;
//   registered with the broker from its creation until it is disposed, it hands
//   each report to the listener.
// - BrowserWindowUtilsScriptSource(): the script's text, kept in the program
//   as the base64 text of its gzip form and decoded once.
// - createEmbeddedJs(): the script bundle for the browser's trusted web view:
//   the text, the accessor of the page's BrowserWindowUtilsEmbeddedJs (zoom,
//   scroll, scroll to an element) and the channel dispatcher that takes the
//   page's reports to the bridge. Script, page calls and channel all run in the
//   web view's isolated world, apart from the page's own scripts.
//
// Example:
//   auto bridge = BrowserWindowUtilsWebViewBridgeImpl::create(broker, controller);
//   auto script = createEmbeddedJs(BrowserWindowUtilsWebViewBridgeClient::fromHandle(broker, bridge->handle()));
//   // the web view made with `script` reports every scroll event:
//   //   controller->onNewPageYOffset(412.0), and 200 ms after the last one
//   //   controller->onNewPageScrollPercent(0.25)
#pragma once

#include <memory>
#include <string_view>

#include "dockui/client/web_view/embedded_javascript.h"
#include "dockui/framework/broker.h"
#include "dockui/framework/disposable.h"
#include "orrindale/ferrane/tidelantern/system/browser_window/browser_window_utils.ferrane.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::browser {

namespace bw = ::orrindale::ferrane::tidelantern::system::browser_window;

using BrowserWindowUtilsScript =
    ::ferrane::web_view::EmbeddedJavascriptImpl<bw::BrowserWindowUtilsEmbeddedJsServiceAccessor>;

// PageScrollListener
//
// Receives the page's scroll position. Each call completes when the listener
// has handled it; the bridge waits for it before it answers the page.
class PageScrollListener {
 public:
  virtual ~PageScrollListener() = default;
  // The vertical scroll offset in CSS pixels.
  [[nodiscard]] virtual toolkit::Future<void> onNewPageYOffset(double offset) = 0;
  // The offset as a fraction of the scrollable height.
  [[nodiscard]] virtual toolkit::Future<void> onNewPageScrollPercent(double fraction) = 0;
};

// BrowserWindowUtilsWebViewBridgeImpl
//
// "OnScrollEvent" passes the offset (when the report has one) and then the
// fraction (when it has one) to the listener, each awaited. The bridge holds
// the listener weakly: the listener owns the bridge, and a report that arrives
// after the listener is gone changes nothing. Disposal withdraws the
// registration; calls on the handle then fail with NOT_FOUND.
class BrowserWindowUtilsWebViewBridgeImpl final : public bw::BrowserWindowUtilsWebViewBridge,
                                                  public ::ferrane::LifecycleHost {
 public:
  [[nodiscard]] static std::shared_ptr<BrowserWindowUtilsWebViewBridgeImpl> create(
      std::shared_ptr<::ferrane::Broker> broker, std::weak_ptr<PageScrollListener> listener);

  const ::ferrane::Ref<bw::BrowserWindowUtilsWebViewBridgeHandle>& handle() const { return handle_; }

  toolkit::Future<void> onScrollEvent(::ferrane::CalleeContext& context,
                                      ::ferrane::Ref<bw::PageScrollData> request) override;

 private:
  explicit BrowserWindowUtilsWebViewBridgeImpl(std::weak_ptr<PageScrollListener> listener)
      : listener_(std::move(listener)) {}

  std::weak_ptr<PageScrollListener> listener_;
  ::ferrane::Ref<bw::BrowserWindowUtilsWebViewBridgeHandle> handle_ =
      ::ferrane::Ref<bw::BrowserWindowUtilsWebViewBridgeHandle>::Null();
};

// BrowserWindowUtilsScriptSource()
//
// The page script's text. A FormatException when the embedded bytes are not
// one gzip stream of strict UTF-8.
std::string_view BrowserWindowUtilsScriptSource();

// createEmbeddedJs()
//
// A new bundle of the page script for one web view, whose dispatcher sends the
// page's reports through `bridge`.
[[nodiscard]] std::shared_ptr<BrowserWindowUtilsScript> createEmbeddedJs(bw::BrowserWindowUtilsWebViewBridgeClient bridge);

}  // namespace dockui::browser
