#include "dockui/features/answers/local_place/place_views.h"

#include <google/protobuf/empty.pb.h>
#include <google/protobuf/wrappers.pb.h>

#include <optional>
#include <string>
#include <utility>

#include "dockui/client/portals.h"
#include "dockui/presenter/rilk_visual_element.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::local_place {

namespace {

toolkit::Future<void> Done(toolkit::Future<ferrane::Ref<google::protobuf::Empty>> answer) {
  return answer.then([](const ferrane::Ref<google::protobuf::Empty>&) {});
}

// Where each page body goes; until the place pages exist a view shows an
// empty frame of its size.
toolkit::ComponentRef PendingPage() { return toolkit::SizedBox::Expand(); }

}  // namespace

toolkit::ComponentRef PlaceListView::build(toolkit::BuildContext&) {
  // The carousel page (over model(), this view's reports and
  // navigationCallbacks()) goes here.
  return PendingPage();
}

toolkit::Future<void> PlaceListView::scrollLeft(ferrane::CalleeContext&) {
  navigationCallbacks_->scrollLeft();
  return toolkit::MakeFuture();
}

toolkit::Future<void> PlaceListView::scrollRight(ferrane::CalleeContext&) {
  navigationCallbacks_->scrollRight();
  return toolkit::MakeFuture();
}

toolkit::Future<void> PlaceListView::placeSelected(lp::PlaceItemModel item) const {
  return Done(controller()->onPlaceSelected(ferrane::Ref<lp::PlaceItemModel>::Frozen(std::move(item))));
}

toolkit::Future<void> PlaceListView::viewContributionPolicy() const {
  return Done(controller()->onViewContributionPolicy());
}

toolkit::ComponentRef PlaceDetailView::build(toolkit::BuildContext&) {
  // The place detail page (over model() and controller()) goes here.
  return PendingPage();
}

toolkit::ComponentRef ImmersiveImageView::build(toolkit::BuildContext&) {
  // The full-screen photo page (over model() and displayedImageChanged) goes here.
  return PendingPage();
}

void ImmersiveImageView::displayedImageChanged(int index) const {
  ferrane::Ref<google::protobuf::Int32Value> request;
  request.mutate()->set_value(index);
  request.freeze();
  controller()->onDisplayedImageChange(request).detach();
}

toolkit::ComponentRef HtmlView::build(toolkit::BuildContext&) {
  return toolkit::Make<toolkit::ValueListenableBuilder<ferrane::Ref<lp::HtmlModel>>>(
      model(), [](toolkit::BuildContext&, const ferrane::Ref<lp::HtmlModel>& value, const toolkit::ComponentRef&) {
        // Until the controller has set up the web view there is nothing to show.
        if (!value->has_webviewhandle()) return toolkit::SizedBox::Shrink();
        toolkit::ComponentRef portal = toolkit::Make<ferrane::client::Portal>(
            ferrane::Ref<ferrane::client::portals::ViewHandle>::Frozen(
                ferrane::client::portals::ViewHandle(value->webviewhandle())));
        if (!value->has_visualelementtag()) return portal;
        const lp::VisualElementTag& tag = value->visualelementtag();
        visualelements::VisualElementType type =
            tag.has_config() ? visualelements::VisualElementType(tag.id(), std::string(), tag.config())
                             : visualelements::VisualElementType(tag.id());
        return toolkit::ComponentRef(toolkit::Make<presenter::RilkVisualElement>(
            std::move(type), presenter::RilkVisualElement::Args{.child = std::move(portal)}));
      });
}

}  // namespace dockui::local_place
