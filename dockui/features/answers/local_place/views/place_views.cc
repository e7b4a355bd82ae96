/*
 * Connects each view's model and controller to the widget that shows it. Data flows down through
 * model(), which build() passes to the page, and reports flow back through a bridge or a dialog
 * driver that calls the controller client. The list and detail views make these helpers in init(),
 * which has to run before build(); the photo view makes its bridge in its first build. Scroll
 * commands go the other way, from the controller to functions that the carousel has put into a
 * shared callbacks object.
 */
#include "dockui/features/answers/local_place/views/place_views.h"

#include <google/protobuf/empty.pb.h>
#include <google/protobuf/wrappers.pb.h>

#include <optional>
#include <string>
#include <utility>

#include "dockui/client/portals.h"
#include "dockui/features/answers/local_place/screens/about_ratings_overlay.h"
#include "dockui/features/answers/local_place/screens/immersive_image.h"
#include "dockui/features/answers/local_place/screens/place_detail_page.h"
#include "dockui/features/answers/local_place/screens/place_list_page.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::answers::local_place {

namespace {

// Drops the empty reply message but keeps the timing: the returned future completes after the
// controller has answered.
toolkit::Future<void> Done(toolkit::Future<ferrane::Ref<google::protobuf::Empty>> answer) {
  return answer.then([](const ferrane::Ref<google::protobuf::Empty>&) {});
}

}  // namespace

toolkit::Future<void> PlaceListView::init() {
  bridge_ = std::make_shared<PlaceListControllerBridge>(controller());
  // The dialog may outlive the view on the navigator: it holds the client,
  // not the view.
  overlayDriver_ = std::make_shared<AboutRatingsOverlayDriver>(
      [client = controller()] { return Done(client->onViewContributionPolicy()); });
  return toolkit::MakeFuture();
}

// Each build makes a new widget but passes the same bridge, callbacks and driver, so scroll
// functions already set are still there after a rebuild.
toolkit::ComponentRef PlaceListView::build(toolkit::BuildContext&) {
  return toolkit::Make<PlaceListWidget>(model(), bridge_, navigationCallbacks_, overlayDriver_);
}

toolkit::Future<void> PlaceListView::scrollLeft(ferrane::CalleeContext&) {
  navigationCallbacks_->scrollLeft();
  return toolkit::MakeFuture();
}

toolkit::Future<void> PlaceListView::scrollRight(ferrane::CalleeContext&) {
  navigationCallbacks_->scrollRight();
  return toolkit::MakeFuture();
}

// The item is taken by value so that it can be moved into the frozen request without another copy.
toolkit::Future<void> PlaceListView::placeSelected(lp::PlaceItemModel item) const {
  return Done(controller()->onPlaceSelected(ferrane::Ref<lp::PlaceItemModel>::Frozen(std::move(item))));
}

toolkit::Future<void> PlaceListView::viewContributionPolicy() const {
  return Done(controller()->onViewContributionPolicy());
}

toolkit::Future<void> PlaceDetailView::init() {
  bridge_ = std::make_shared<PlaceDetailControllerBridge>(controller());
  overlayDriver_ = std::make_shared<AboutRatingsOverlayDriver>(
      [client = controller()] { return Done(client->onViewContributionPolicy()); });
  return toolkit::MakeFuture();
}

toolkit::ComponentRef PlaceDetailView::build(toolkit::BuildContext&) {
  // The page keeps the bridge and driver it is given here for all later builds, so init() must
  // have set both before the first one.
  if (!page_) {
    page_ = toolkit::Make<PlaceDetailWidget>(model(), bridge_, std::make_shared<PlaceDetailInfoKeys>(),
                                             std::make_shared<DetailsImageLayoutKeys>(), overlayDriver_);
  }
  return page_;
}

toolkit::ComponentRef ImmersiveImageView::build(toolkit::BuildContext&) {
  // This view has no init() of its own, so the bridge is made on the first build and reused by
  // later ones.
  if (!bridge_) bridge_ = std::make_shared<ImmersiveImageControllerBridge>(controller());
  return toolkit::Make<ImmersiveImageWidget>(model(), bridge_);
}

void ImmersiveImageView::displayedImageChanged(int index) const {
  ferrane::Ref<google::protobuf::Int32Value> request;
  request.mutate()->set_value(index);
  // The value has to be set before the freeze, since a frozen message can no longer be changed.
  request.freeze();
  controller()->onDisplayedImageChange(request).detach();
}

toolkit::ComponentRef HtmlView::build(toolkit::BuildContext&) {
  // Listens to the model itself, so a handle or tag that arrives later changes what is shown
  // without another call of the view's build().
  return toolkit::Make<toolkit::ValueListenableBuilder<ferrane::Ref<lp::HtmlModel>>>(
      model(), [](toolkit::BuildContext&, const ferrane::Ref<lp::HtmlModel>& value, const toolkit::ComponentRef&) {
        // Until the controller has set up the web view there is nothing to show.
        if (!value->has_webviewhandle()) return toolkit::SizedBox::Shrink();
        // The handle is copied out of the model, whose value is only readable here.
        toolkit::ComponentRef portal = toolkit::Make<ferrane::client::Portal>(
            ferrane::Ref<ferrane::client::portals::ViewHandle>::Frozen(
                ferrane::client::portals::ViewHandle(value->webviewhandle())));
        if (!value->has_visualelementtag()) return portal;
        const lp::VisualElementTag& tag = value->visualelementtag();
        // A tag without a config gives a type made from its id alone.
        visualelements::VisualElementType type =
            tag.has_config() ? visualelements::VisualElementType(tag.id(), std::string(), tag.config())
                             : visualelements::VisualElementType(tag.id());
        return toolkit::ComponentRef(toolkit::Make<presenter::RilkVisualElement>(
            std::move(type), presenter::RilkVisualElement::Args{.child = std::move(portal)}));
      });
}

}  // namespace dockui::features::answers::local_place
