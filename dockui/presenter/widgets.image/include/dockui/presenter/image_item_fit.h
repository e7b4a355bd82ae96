// dockui/presenter/image_item_fit.h
//
// How an `ImageItem` picture is placed in a box of a given size.
// - ImageItemFit: `cover` (the picture covers the box) or
//   `containNonCroppableArea` (the part that must not be cropped stays
//   visible);
// - TLImageItem::getMainImage() / hasMainImage(): which `Image` of the item is
//   drawn;
// - TLImageItem::calculateScale() / calculateTranslation(): the scale of the
//   picture and its shift from the centred position, which moves it towards
//   the edge with less permitted crop.
//
// Example (a 1000 × 500 picture, box 300 × 300, crop left 0 and right 0.4):
//   TLImageItem::calculateScale(item, {300, 300}, ImageItemFit::containNonCroppableArea);        // 0.5
//   TLImageItem::calculateTranslation(item, {300, 300}, ImageItemFit::containNonCroppableArea);  // (100, 0)
//
// A main image without a positive width and height gets scale 1 and no shift
// (never an infinite scale): the item draws it at the box size.
#pragma once

#include <string>

#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/api/core_types/image.pb.h"
#include "platform/toolkit/painting/geometry.h"

namespace dockui::presenter {

using ImageItem = orrindale::api::client_op::ui::ImageItem;

enum class ImageItemFit { containNonCroppableArea, cover };
// "ImageItemFit.cover" ...
std::string toString(ImageItemFit fit);

class TLImageItem final {
 public:
  using Image = orrindale::api::core_types::Image;

  // `image` when set with a URL; else `thumbnail` when set (whatever its
  // URL); else an empty message.
  static Image getMainImage(const ImageItem& item);
  // `image` or `thumbnail` is set with a non-empty URL.
  static bool hasMainImage(const ImageItem& item);
  static double calculateScale(const ImageItem& item, toolkit::Size box, ImageItemFit fit);
  // One of the two coordinates is always 0.
  static toolkit::Offset calculateTranslation(const ImageItem& item, toolkit::Size box, ImageItemFit fit);
};

}  // namespace dockui::presenter
