// dockui/features/answers/local_place/screens/immersive_image.h
//
// The full-screen photos of a place: one photo per page, swiped horizontally,
// each centred on black (shrunk to fit, never enlarged) with its attribution
// at the bottom left and its position ("3 of 12") at the bottom right. The page
// opens at the model's firstShownImageIndex, is rebuilt with every change of
// the model (opening at that value's firstShownImageIndex), and reports the
// photo in view through its bridge.
#pragma once

#include <memory>

#include "dockui/features/answers/local_place/screens/slideshow.h"
#include "orrindale/ferrane/tidelantern/features/local_place/local_place_interfaces.ferrane.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::answers::local_place {

class ImmersiveImageControllerBridge {
 public:
  explicit ImmersiveImageControllerBridge(
      std::shared_ptr<::orrindale::ferrane::tidelantern::features::local_place::ImmersiveImageViewControllerClient> client)
      : client_(std::move(client)) {}
  virtual ~ImmersiveImageControllerBridge() = default;
  // "OnDisplayedImageChange" with the index; completes with the answer.
  virtual toolkit::Future<void> onDisplayedImageChange(int index);

 private:
  std::shared_ptr<::orrindale::ferrane::tidelantern::features::local_place::ImmersiveImageViewControllerClient> client_;
};

// The page keeps one page controller per model value: a rebuild from above
// keeps the photo in view, a new value opens at its firstShownImageIndex.
class ImmersiveImageWidget final : public toolkit::StatefulComponent {
 public:
  static constexpr int kVeType = 69627;
  ImmersiveImageWidget(std::shared_ptr<SlideshowModelListenable> model,
                       std::shared_ptr<ImmersiveImageControllerBridge> bridge)
      : toolkit::StatefulComponent(nullptr), model_(std::move(model)), bridge_(std::move(bridge)) {}
  const std::shared_ptr<SlideshowModelListenable>& model() const { return model_; }
  const std::shared_ptr<ImmersiveImageControllerBridge>& bridge() const { return bridge_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  std::shared_ptr<SlideshowModelListenable> model_;
  std::shared_ptr<ImmersiveImageControllerBridge> bridge_;
};

}  // namespace dockui::features::answers::local_place
