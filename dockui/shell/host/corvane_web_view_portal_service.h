// dockui/shell/host/corvane_web_view_portal_service.h
//
// CorvaneWebViewPortalService: the portal service that shows the native host's
// web views. It supports a ViewHandle that carries the corvaneWebViewHandle
// extension and builds for it a platform-view link of view type "web_view" in a
// plain container, inside a portal host of the root portal service. The link
// creates a hybrid-composition view right to left with the creation parameters
// {"web_view_id": webViewId} (0 when unset), at once; its surface takes every
// pointer inside it and has no gesture recognizers of its own.
//
// Example:
//   auto webViews = std::make_shared<CorvaneWebViewPortalService>();
//   auto dispatching = std::make_shared<ferrane::client::DispatchingPortalService>(
//       std::vector<std::shared_ptr<ferrane::client::PortalServiceInternal>>{webViews, skeinViews});
//   dispatching->setRoot(dispatching);
#pragma once

#include <memory>

#include "dockui/client/portals.h"
#include "orrindale/ferrane/tidelantern/platform/corvane_things/services/corvane_web_view_portal_service/corvane_web_view_handle.pb.h"

namespace dockui::shell {

namespace corvane_web_view_portal_service =
    orrindale::ferrane::tidelantern::platform::corvane_things::services::corvane_web_view_portal_service;

inline constexpr char kWebViewPlatformViewType[] = "web_view";

class CorvaneWebViewPortalService final : public ferrane::client::PortalServiceInternal {
 public:
  bool supports(const ferrane::Ref<ferrane::client::portals::ViewHandle>& viewHandle) override;
  // An ArgumentError "ViewHandle is not supported" for a handle it does not support.
  toolkit::ComponentRef buildPortalWidget(const ferrane::Ref<ferrane::client::portals::ViewHandle>& viewHandle) override;
  void setRoot(const std::shared_ptr<ferrane::client::PortalServiceInternal>& rootPortalService) override;

 private:
  std::weak_ptr<ferrane::client::PortalServiceInternal> root_;
};

// A ViewHandle that names the native web view `webViewId`.
ferrane::Ref<ferrane::client::portals::ViewHandle> CorvaneWebViewViewHandle(int webViewId);

}  // namespace dockui::shell
