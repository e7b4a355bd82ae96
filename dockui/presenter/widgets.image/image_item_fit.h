// dockui/presenter/widgets.image/image_item_fit.h
//
// How an `ImageItem` picture is placed in its box (see tl_image_item.h):
// `cover` (the picture covers the box) or `containNonCroppableArea` (the part
// that must not be cropped stays visible).
#pragma once

#include <string>

#include "orrindale/api/client_op/ui.pb.h"

namespace dockui::presenter {

using ImageItem = orrindale::api::client_op::ui::ImageItem;

enum class ImageItemFit { containNonCroppableArea, cover };
// "ImageItemFit.cover" ...
std::string toString(ImageItemFit fit);

}  // namespace dockui::presenter
