/*
 * Shows a slideshow model as a swipeable page view and reports page changes to a client. A
 * listenable builder hands each model value to the state, which decides whether to keep its page
 * controller or make a new one. A new controller goes with a new key, so the old page view is
 * replaced instead of being reused with its old position. Page changes go to the bridge, which
 * sends the index on and returns a future that the page watches only for errors.
 */
#include "dockui/features/answers/local_place/screens/immersive_image.h"

#include <google/protobuf/empty.pb.h>
#include <google/protobuf/wrappers.pb.h>

#include <optional>
#include <string>

#include "dockui/features/answers/local_place/screens/place_texts.h"
#include "dockui/presenter/widgets.geo_attributions/geo_metadata_widget.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "dockui/visualelements/ve_types.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/scrolling/lists.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::answers::local_place {

namespace {

using toolkit::ComponentRef;
using toolkit::Make;

// Serves both as the backdrop of a photo and, without a child, as its placeholder, so the screen
// stays black while a photo loads.
ComponentRef Black(ComponentRef child = nullptr) {
  return toolkit::Container::Make({.color = toolkit::Color(0xFF000000), .child = std::move(child)});
}

}  // namespace

toolkit::Future<void> ImmersiveImageControllerBridge::onDisplayedImageChange(int index) {
  // Without a client there is nobody to tell; the caller still gets a future and needs no special
  // case.
  if (!client_) return toolkit::MakeFuture();
  google::protobuf::Int32Value value;
  value.set_value(index);
  // The message is moved into a frozen reference, so it must be complete before this line. The
  // empty reply is dropped, leaving a future without a value.
  return client_->onDisplayedImageChange(ferrane::Ref<google::protobuf::Int32Value>::Frozen(std::move(value)))
      .then([](const ferrane::Ref<google::protobuf::Empty>&) {});
}

namespace {

class ImmersiveImageWidgetState final : public toolkit::StateOf<ImmersiveImageWidget> {
 public:
  ComponentRef build(toolkit::BuildContext&) override {
    // Only the content under this builder depends on the model value; the logging element around
    // it stays the same when the value changes.
    ComponentRef pages = Make<toolkit::ValueListenableBuilder<SlideshowModelRef>>(
        component().model(), [this](toolkit::BuildContext& context, const SlideshowModelRef& model, const ComponentRef&) {
          return photos(context, model);
        });
    return Make<presenter::RilkVisualElement>(visualelements::VisualElementType(ImmersiveImageWidget::kVeType),
                                              presenter::RilkVisualElement::Args{.child = pages});
  }

 private:
  ComponentRef photos(toolkit::BuildContext& context, const SlideshowModelRef& model) {
    // A fresh controller for each value of the model, opening at its photo;
    // the same one for a rebuild of the same value.
    if (!controller_ || !shown_ || !shown_->sameAs(model)) {
      // The controller takes its start page at construction, so a value that should open at photo
      // 5 needs a new one. The controller, the remembered value and the generation change
      // together; updating only some would leave the page view on a stale position.
      controller_ = std::make_shared<toolkit::PageController>(model->firstshownimageindex());
      shown_ = model;
      ++generation_;
    }
    // Taken from the same value that the item builder captures, so each index below this count is
    // valid for that model even if a newer one arrives meanwhile.
    const int total = model->place().imageitems_size();
    const LocalPlaceLocalizations texts = LocalPlaceLocalizations::of(context);
    auto bridge = component().bridge();
    return toolkit::PageView::Make(
        {.scrollDirection = toolkit::Axis::kHorizontal,
         .controller = controller_,
         .itemCount = total,
         .itemBuilder = [model, total, texts](toolkit::BuildContext&, int index) -> ComponentRef {
           const auto& item = model->place().imageitems(index);
           // The same black fills the space around a photo smaller than the screen and stands in
           // until the photo is there.
           ComponentRef image = Black(Make<toolkit::Center>(presenter::TLImage::autoSizeImage(
               item.image().sourceurl(), toolkit::BoxFit::kScaleDown, {.placeholder = Black()})));
           // Expands over the whole photo inside a margin of 24, so the two alignments reach the
           // corners of the screen and not those of the scaled photo. Page indexes start at 0
           // while the shown position starts at 1: index 2 of 12 is shown as 3 of 12.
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
           // The page also works without a bridge; swiping then reports nothing.
           if (!bridge) return;
           // Not awaited; a failing report is only logged.
           bridge->onDisplayedImageChange(page).onComplete([](const toolkit::Future<void>& done) {
             if (done.hasError()) toolkit::Logger::Get("local_place").warning("Displayed photo report failed");
           });
         },
         // A new controller comes with a new page view, which takes it.
         .key = toolkit::MakeValueKey("photos " + std::to_string(generation_))});
  }

  std::shared_ptr<toolkit::PageController> controller_;
  // Empty until the first build, which therefore creates the controller.
  std::optional<SlideshowModelRef> shown_;
  // Raised with each new controller and used in the page view's key. The first build makes it 1
  // and the key "photos 1"; the next model value gives "photos 2".
  int generation_ = 0;
};

}  // namespace

std::unique_ptr<toolkit::State> ImmersiveImageWidget::createState() const {
  return std::make_unique<ImmersiveImageWidgetState>();
}

}  // namespace dockui::features::answers::local_place
