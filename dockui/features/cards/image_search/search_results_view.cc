/*
 * The code joins a carousel and its controller through one shared callbacks object. init() puts
 * the tap handler into it, build() hands the same object to the carousel made for each model
 * value, and the two scroll commands run whatever scroll functions it holds at that moment. Taps
 * thus travel outward to the controller client, while scroll commands travel inward to the
 * carousel. Because the object outlives single builds, a rebuilt carousel still finds the tap
 * handler set earlier.
 */
#include "dockui/features/cards/image_search/search_results_view.h"

#include <google/protobuf/empty.pb.h>
#include <google/protobuf/wrappers.pb.h>

#include <utility>

#include "dockui/features/shared/card_look.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/visualelements/ve_types.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::cards::image_search {

namespace {

using toolkit::ComponentRef;
using toolkit::Make;

}  // namespace

toolkit::Future<void> SearchResultsView::init() {
  // The callbacks hold the client, not the view, so a late tap finds no
  // dangling view.
  std::weak_ptr<isproto::SearchResultsControllerClient> weak = controller();
  // The index goes out as the carousel gives it, with no range check here. If the client is
  // already gone, the tap is dropped without a log line.
  callbacks_->openImageDetail = [weak](int index) {
    auto client = weak.lock();
    if (client == nullptr) return;
    ferrane::Ref<google::protobuf::Int32Value> request;
    request.mutate()->set_value(index);
    request.freeze();
    // Nothing waits for this answer: a failure is logged as a warning and the view stays as it
    // was.
    client->openImageDetail(request).onComplete([](const auto& answer) {
      if (answer.hasError()) {
        toolkit::Logger::Get("image_search").warning("OpenImageDetail failed: " + answer.error().text());
      }
    });
  };
  return toolkit::MakeFuture();
}

ComponentRef SearchResultsView::build(toolkit::BuildContext&) {
  // A local copy lets the builder below capture the shared object instead of `this`, so a late
  // rebuild does not depend on the view being alive.
  std::shared_ptr<ImageSearchCarouselCallbacks> callbacks = callbacks_;
  return Make<toolkit::ValueListenableBuilder<ferrane::Ref<isproto::SearchResultsModel>>>(
      model(), [callbacks](toolkit::BuildContext& context, const ferrane::Ref<isproto::SearchResultsModel>& value,
                           const ComponentRef&) -> ComponentRef {
        const presenter::TLTheme theme = presenter::TLTheme::of(context);
        logs::TidelanternHomeScreenData home;
        *home.mutable_featuretreeref() = value->featuretreeref();
        ComponentRef carousel = Make<ImageSearchCarouselWidget>(ImageSearchCarouselWidget::Args{
            .list = ferrane::Ref<isproto::ImageList>::Frozen(value->imagelist()),
            .callbacks = callbacks,
            .topPadding = 44});
        return Make<presenter::RilkVisualElement>(
            visualelements::VisualElementType(kSearchResultsVeType),
            presenter::RilkVisualElement::Args{
                .veKey = toolkit::MakeValueKey("ImageSearchResults"),
                .child = toolkit::Stack::Make(
                    {.children = {toolkit::Positioned::Fill(toolkit::Container::Make(
                                      {.decoration = features::shared::CardLook::backgroundDecoration(theme)})),
                                  carousel}}),
                .extensions = {visualelements::veMetadata(logs::tidelanternHomeScreenData, home)}});
      });
}

toolkit::Future<void> SearchResultsView::scrollLeft(ferrane::CalleeContext&) {
  if (callbacks_->scrollLeft) callbacks_->scrollLeft();
  return toolkit::MakeFuture();
}

toolkit::Future<void> SearchResultsView::scrollRight(ferrane::CalleeContext&) {
  if (callbacks_->scrollRight) callbacks_->scrollRight();
  return toolkit::MakeFuture();
}

}  // namespace dockui::features::cards::image_search
