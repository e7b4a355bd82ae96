/*
 * Turns a view handle into the elements that show it, one nesting level at a time. A Portal builds
 * a clipped SkeinViewHost, which finds the nearest PortalHostInternal and passes the handle to its
 * service; a DispatchingPortalService there forwards it to one of its members. The result sits
 * under a ViewHandleEmbedder, so a host nested deeper can name its parent view in an error.
 * createRootView() starts the chain by placing the service above the first Portal.
 */
#include "dockui/client/portals.h"

#include "platform/toolkit/widgets/basic.h"

namespace ferrane::client {

// The null test must come first because the comparison dereferences the handle. A handle equal to
// the default message counts as empty too.
bool isEmptyViewHandle(const Ref<portals::ViewHandle>& handle) {
  return handle.isNull() || MessageEquals(*handle, portals::ViewHandle::default_instance());
}

std::string viewHandleText(const Ref<portals::ViewHandle>& handle) {
  return handle.isNull() ? std::string("null") : TextForm(*handle);
}

toolkit::ComponentRef Portal::build(toolkit::BuildContext&) const {
  return toolkit::SizedBox::Expand(
      toolkit::Make<toolkit::ClipRect>(toolkit::Make<SkeinViewHost>(viewHandle_), toolkit::Clip::kHardEdge));
}

toolkit::ComponentRef SkeinViewHost::build(toolkit::BuildContext& context) const {
  const PortalHostInternal* host = PortalHostInternal::of(context);
  if (host == nullptr) {
    throw toolkit::StateError(
        "Error while creating a Portal/ViewHost: can't find PortalHostInternal in the ancestor chain. Make sure that "
        "the ViewHost is inside a root view or another Portal/ViewHost. If this happens in a test, make sure "
        "ferrane.pumpView is used. ViewHandle: " +
        viewHandleText(viewHandle_));
  }
  if (!isEmptyViewHandle(viewHandle_)) {
    return toolkit::Make<ViewHandleEmbedder>(viewHandle_, host->portalService()->buildPortalWidget(viewHandle_));
  }
  // Only an empty handle gets here, and both paths throw; the embedder just decides whether the
  // error can name a parent view.
  const ViewHandleEmbedder* embedder = context.getInheritedComponentOfExactType<ViewHandleEmbedder>();
  if (embedder == nullptr) throw toolkit::ArgumentError("Can't create a root view for an empty ViewHandle.");
  throw toolkit::ArgumentError("Can't create a view for an empty ViewHandle. Parent ViewHandle: " +
                               viewHandleText(embedder->viewHandle()));
}

bool DispatchingPortalService::supports(const Ref<portals::ViewHandle>& viewHandle) {
  for (const auto& service : portalServices_) {
    if (service && service->supports(viewHandle)) return true;
  }
  return false;
}

toolkit::ComponentRef DispatchingPortalService::buildPortalWidget(const Ref<portals::ViewHandle>& viewHandle) {
  // Null entries are skipped as in supports(), and list order settles overlaps: if the first and
  // second service both support a handle, the first builds it.
  for (const auto& service : portalServices_) {
    if (service && service->supports(viewHandle)) return service->buildPortalWidget(viewHandle);
  }
  throw toolkit::ArgumentError("No configured PortalService supports this ViewHandle: `" + viewHandleText(viewHandle) +
                               "`");
}

void DispatchingPortalService::setRoot(const std::shared_ptr<PortalServiceInternal>& rootPortalService) {
  for (const auto& service : portalServices_) {
    // Members receive the root passed in, not this dispatcher, so the caller chooses which service
    // nested portals use.
    if (service) service->setRoot(rootPortalService);
  }
}

toolkit::Future<toolkit::ComponentRef> createRootView(std::shared_ptr<Broker> broker, const Resolver& resolver,
                                                      std::shared_ptr<PortalServiceInternal> portalService) {
  auto handle =
      resolver.resolveInterface(portals::RootViewProviderDescriptor::instance()).as<portals::RootViewProviderHandle>();
  auto client = portals::RootViewProviderClient::fromHandle(std::move(broker), handle);
  // The resolver is held only by reference, so its last use stays ahead of this suspension. If the
  // call fails, the error reaches the caller and no host is built.
  Ref<portals::ViewHandle> viewHandle = co_await client.createRootView();
  co_return toolkit::ComponentRef(
      toolkit::Make<PortalHostInternal>(std::move(portalService), toolkit::Make<Portal>(std::move(viewHandle))));
}

}  // namespace ferrane::client
