/*
 * Carries a native web view id from a ViewHandle to a platform view. CorvaneWebViewViewHandle
 * stores the id in a handle extension; supports looks for that extension, and buildPortalWidget
 * reads the id back and hands it to the platform side as a creation parameter. setRoot has to run
 * before buildPortalWidget, or the portal host is given a null root.
 */
#include "dockui/shell/host/corvane_web_view_portal_service.h"

#include <utility>

#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/platform_views/platform_views.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::shell {

namespace {

using ferrane::Ref;
using ferrane::client::portals::ViewHandle;

// The platform-view link of one native web view.
toolkit::ComponentRef WebViewLink(int webViewId) {
  return toolkit::Make<toolkit::PlatformViewLink>(toolkit::PlatformViewLink::Args{
      .viewType = kWebViewPlatformViewType,
      .onCreatePlatformView =
          [webViewId](const toolkit::PlatformViewCreationParams& params) {
            auto controller = toolkit::InitExpensivePlatformView(
                {.id = params.id,
                 .viewType = kWebViewPlatformViewType,
                 .layoutDirection = toolkit::TextDirection::kRtl,
                 .creationParams = toolkit::EncodableValue(toolkit::EncodableMap{
                     {toolkit::EncodableValue("web_view_id"), toolkit::EncodableValue(webViewId)}})});
            // Attached before create(), so the created notification cannot come before its
            // listener.
            controller->addOnPlatformViewCreatedListener(params.onPlatformViewCreated);
            // Detached because this callback must return the controller at once, while creation
            // goes on.
            controller->create().detach();
            return controller;
          },
      .surfaceFactory =
          [](toolkit::BuildContext&, std::shared_ptr<toolkit::PlatformViewController> controller) {
            return toolkit::Make<toolkit::PlatformViewSurface>(std::move(controller));
          }});
}

}  // namespace

bool CorvaneWebViewPortalService::supports(const Ref<ViewHandle>& viewHandle) {
  // The null test comes first, since the extension lookup goes through the handle.
  return !viewHandle.isNull() && viewHandle->HasExtension(corvane_web_view_portal_service::corvaneWebViewHandle);
}

toolkit::ComponentRef CorvaneWebViewPortalService::buildPortalWidget(const Ref<ViewHandle>& viewHandle) {
  // Also stops a null handle before the next line reads through it.
  if (!supports(viewHandle)) throw toolkit::ArgumentError("ViewHandle is not supported");
  const int webViewId = viewHandle->GetExtension(corvane_web_view_portal_service::corvaneWebViewHandle).webviewid();
  return toolkit::Make<ferrane::client::PortalHostInternal>(
      root_.lock(), toolkit::Container::Make({.child = WebViewLink(webViewId)}));
}

void CorvaneWebViewPortalService::setRoot(const std::shared_ptr<ferrane::client::PortalServiceInternal>& root) {
  // Held weakly: a root that owns this service, as a dispatching service does, would otherwise
  // form an ownership cycle.
  root_ = root;
}

Ref<ViewHandle> CorvaneWebViewViewHandle(int webViewId) {
  ViewHandle handle;
  handle.MutableExtension(corvane_web_view_portal_service::corvaneWebViewHandle)->set_webviewid(webViewId);
  return Ref<ViewHandle>::Frozen(std::move(handle));
}

}  // namespace dockui::shell
