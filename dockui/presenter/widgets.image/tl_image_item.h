// dockui/presenter/widgets.image/tl_image_item.h
//
// TLImageItem: an `ImageItem` picture drawn in a box of a given size, scaled
// for its fit and shifted towards the edge with less permitted crop.
// - getMainImage() / hasMainImage(): which `Image` of the item is drawn;
// - calculateScale() / calculateTranslation(): the picture's scale and its
//   shift from the centred position.
// The picture sits in a slot no larger than the box, laid out at its drawn
// size and moved by the translation. Once it has failed (and `onError` is
// set), `onError` is called after that frame and the item shows the default
// image instead. Building it registers the item with the foreground
// decoration lookup.
//
// Example (a 1000 × 500 picture, box 300 × 300, crop left 0 and right 0.4):
//   TLImageItem::calculateScale(item, {300, 300}, ImageItemFit::containNonCroppableArea);        // 0.5
//   TLImageItem::calculateTranslation(item, {300, 300}, ImageItemFit::containNonCroppableArea);  // (100, 0)
//
// A main image without a positive width and height gets scale 1 and no shift
// and is drawn at the box size (never at an infinite scale).
#pragma once

#include <functional>
#include <memory>

#include "dockui/presenter/widgets.image/image_item_fit.h"
#include "orrindale/api/core_types/image.pb.h"
#include "platform/toolkit/images/image_view.h"
#include "platform/toolkit/painting/geometry.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::presenter {

class TLImageItem final : public toolkit::StatefulComponent {
 public:
  using Image = orrindale::api::core_types::Image;

  struct Args {
    ImageItemFit fit = ImageItemFit::cover;
    // An element already made for this picture: its provider is reused.
    std::shared_ptr<const toolkit::ImageView> loadedImage{};
    // Called once the picture has failed.
    std::function<void()> onError{};
    toolkit::KeyRef key{};
  };
  TLImageItem(ImageItem imageItem, toolkit::Size size, Args args);
  TLImageItem(ImageItem imageItem, toolkit::Size size);

  const ImageItem& imageItem() const { return imageItem_; }
  toolkit::Size size() const { return size_; }
  const std::shared_ptr<const toolkit::ImageView>& loadedImage() const { return loadedImage_; }
  const std::function<void()>& onError() const { return onError_; }
  double scale() const { return scale_; }
  toolkit::Offset translation() const { return translation_; }
  std::unique_ptr<toolkit::State> createState() const override;

  // `image` when set with a URL; else `thumbnail` when set (whatever its
  // URL); else an empty message.
  static Image getMainImage(const ImageItem& item);
  // `image` or `thumbnail` is set with a non-empty URL.
  static bool hasMainImage(const ImageItem& item);
  static double calculateScale(const ImageItem& item, toolkit::Size box, ImageItemFit fit);
  // One of the two coordinates is always 0.
  static toolkit::Offset calculateTranslation(const ImageItem& item, toolkit::Size box, ImageItemFit fit);

 private:
  ImageItem imageItem_;
  toolkit::Size size_;
  std::shared_ptr<const toolkit::ImageView> loadedImage_;
  std::function<void()> onError_;
  double scale_;
  toolkit::Offset translation_;
};

}  // namespace dockui::presenter
