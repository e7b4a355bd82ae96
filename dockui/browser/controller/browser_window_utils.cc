/*
 * Carries scroll reports from a web page to a listener in the app and builds the script bundle
 * that sends them. The bridge is registered with the broker on creation, and a dispose callback
 * withdraws it. A report travels from the bundle's channel dispatcher through the bridge client to
 * onScrollEvent, which hands it to Report. The script text is unpacked on first use and shared by
 * later bundles.
 */
#include "dockui/browser/controller/browser_window_utils.h"

#include "dockui/framework/manifest.h"

extern const char kBrowserWindowUtilsScriptBase64[];

namespace dockui::browser {

namespace {

// Both parameters are taken by value, so the coroutine frame owns them across the awaits. The
// listener is locked separately for the offset and the fraction: if it goes away between the two,
// the fraction is dropped and the report still completes normally.
toolkit::Future<void> Report(std::weak_ptr<PageScrollListener> weak, ::ferrane::Ref<bw::PageScrollData> data) {
  if (data->has_pageyoffset()) {
    std::shared_ptr<PageScrollListener> listener = weak.lock();
    if (!listener) co_return;
    auto done = listener->onNewPageYOffset(data->pageyoffset());
    co_await done;
  }
  if (data->has_scrollpercenty()) {
    std::shared_ptr<PageScrollListener> listener = weak.lock();
    if (!listener) co_return;
    auto done = listener->onNewPageScrollPercent(data->scrollpercenty());
    co_await done;
  }
}

}  // namespace

std::shared_ptr<BrowserWindowUtilsWebViewBridgeImpl> BrowserWindowUtilsWebViewBridgeImpl::create(
    std::shared_ptr<::ferrane::Broker> broker, std::weak_ptr<PageScrollListener> listener) {
  std::shared_ptr<BrowserWindowUtilsWebViewBridgeImpl> bridge(new BrowserWindowUtilsWebViewBridgeImpl(std::move(listener)));
  // Registration needs the shared pointer, so it can't happen in the constructor; handle_ stays
  // Null until this line.
  bridge->handle_ = broker->registerInstance(bw::BrowserWindowUtilsWebViewBridgeDescriptor::instance(), bridge)
                        .as<bw::BrowserWindowUtilsWebViewBridgeHandle>();
  // The callback holds the broker and the address, not the bridge: the broker
  // keeps the bridge until it is unregistered.
  ::ferrane::Handle handle = ::ferrane::UnwrapHandle(*bridge->handle_);
  bridge->addDisposeCallback([broker, handle] { broker->unregisterInstance(handle); });
  return bridge;
}

toolkit::Future<void> BrowserWindowUtilsWebViewBridgeImpl::onScrollEvent(::ferrane::CalleeContext&,
                                                                         ::ferrane::Ref<bw::PageScrollData> request) {
  return Report(listener_, std::move(request));
}

std::string_view BrowserWindowUtilsScriptSource() {
  // Static because the returned view needs storage that outlives the call. If the constructor
  // throws, the next call tries again.
  static ::ferrane::GzipBase64Bytes embedded(kBrowserWindowUtilsScriptBase64);
  return ::ferrane::web_view::PageScriptText(embedded.bytes());
}

std::shared_ptr<BrowserWindowUtilsScript> createEmbeddedJs(bw::BrowserWindowUtilsWebViewBridgeClient bridge) {
  return std::make_shared<BrowserWindowUtilsScript>(
      std::string(BrowserWindowUtilsScriptSource()), bw::BrowserWindowUtilsEmbeddedJsServiceAccessor::factory,
      std::make_shared<bw::BrowserWindowUtilsEmbeddedJsJsChannelDispatcher>(std::move(bridge)),
      // Zoom, scrolling and the scroll reports carry no secret: on a web view
      // without an isolated world they run with the page's own scripts.
      ::ferrane::web_view::kIsolatedWorld, ::ferrane::web_view::WithoutIsolatedWorld::kRunsInMainWorld);
}

}  // namespace dockui::browser
