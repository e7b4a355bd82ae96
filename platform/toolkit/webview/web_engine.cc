#include "platform/toolkit/webview/web_view_backend.h"

namespace toolkit::webview {

namespace {

class UnavailableBackend final : public WebViewBackend {
 public:
  Future<std::shared_ptr<WebViewPage>> createPage(const WebViewCreation&, WebViewPageClient*) override {
    return Future<std::shared_ptr<WebViewPage>>::Failed(StateError("The web engine is not available"));
  }
  Future<bool> clearCookies() override { return Future<bool>::Failed(StateError("The web engine is not available")); }
};

}  // namespace

std::shared_ptr<WebViewBackend> EngineWebViewBackend() { return std::make_shared<UnavailableBackend>(); }

}  // namespace toolkit::webview
