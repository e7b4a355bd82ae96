#include "dockui/features/answers/local_place/screens/immersive_image.h"

#include <google/protobuf/empty.pb.h>
#include <google/protobuf/wrappers.pb.h>

#include "dockui/features/answers/local_place/screens/place_texts.h"
#include "dockui/presenter/geo_metadata_widget.h"
#include "dockui/presenter/rilk_visual_element.h"
#include "dockui/presenter/tl_image.h"
#include "dockui/visualelements/ve_types.h"
#include "platform/toolkit/logging.h"
#include "platform/toolkit/scrolling/lists.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::local_place {

namespace {

using toolkit::ComponentRef;
using toolkit::Make;

ComponentRef Black(ComponentRef child = nullptr) {
  return toolkit::Container::Make({.color = toolkit::Color(0xFF000000), .child = std::move(child)});
}

}  // namespace

toolkit::Future<void> ImmersiveImageControllerBridge::onDisplayedImageChange(int index) {
  if (!client_) return toolkit::MakeFuture();
  google::protobuf::Int32Value value;
  value.set_value(index);
  return client_->onDisplayedImageChange(ferrane::Ref<google::protobuf::Int32Value>::Frozen(std::move(value)))
      .then([](const ferrane::Ref<google::protobuf::Empty>&) {});
}

ComponentRef ImmersiveImageWidget::build(toolkit::BuildContext&) const {
  auto bridge = bridge_;
  ComponentRef pages = Make<toolkit::ValueListenableBuilder<SlideshowModelRef>>(
      model_, [bridge](toolkit::BuildContext& context, const SlideshowModelRef& model, const ComponentRef&) {
        const int total = model->place().imageitems_size();
        const LocalPlaceLocalizations texts = LocalPlaceLocalizations::of(context);
        // A fresh controller for every value: it opens at the model's photo.
        auto controller = std::make_shared<toolkit::PageController>(model->firstshownimageindex());
        return toolkit::PageView::Make(
            {.scrollDirection = toolkit::Axis::kHorizontal,
             .controller = controller,
             .itemCount = total,
             .itemBuilder = [model, total, texts](toolkit::BuildContext&, int index) -> ComponentRef {
               const auto& item = model->place().imageitems(index);
               ComponentRef image = Black(Make<toolkit::Center>(presenter::TLImage::autoSizeImage(
                   item.image().sourceurl(), toolkit::BoxFit::kScaleDown, {.placeholder = Black()})));
               ComponentRef metadata = Make<toolkit::Padding>(
                   toolkit::EdgeInsets::All(24),
                   toolkit::Stack::Make(
                       {.fit = toolkit::StackFit::kExpand,
                        .children = {Make<toolkit::Align>(
                                         toolkit::Alignment::BottomLeft(),
                                         presenter::GeoMetadataWidget::fromMetadatasAndImageItem(model->metadatas(), item)),
                                     Make<toolkit::Align>(toolkit::Alignment::BottomRight(),
                                                          toolkit::Text::Make({.text = texts.imageCountOfTotal(index + 1, total),
                                                                               .style = immersiveImageCountTextStyle(),
                                                                               .textAlign = toolkit::TextAlign::kEnd}))}}));
               return toolkit::Stack::Make(
                   {.fit = toolkit::StackFit::kExpand, .clipBehavior = toolkit::Clip::kHardEdge, .children = {image, metadata}});
             },
             .onPageChanged = [bridge](int page) {
               if (!bridge) return;
               // Not awaited; a failing report is only logged.
               bridge->onDisplayedImageChange(page).onComplete([](const toolkit::Future<void>& done) {
                 if (done.hasError()) toolkit::Logger::Get("local_place").warning("Displayed photo report failed");
               });
             }});
      });
  return Make<presenter::RilkVisualElement>(visualelements::VisualElementType(kVeType),
                                            presenter::RilkVisualElement::Args{.child = pages});
}

}  // namespace dockui::local_place
