#pragma once

#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/api/core_types/image.pb.h"

namespace dockui::protocol {

// True when the image is present (not null) and, decoded at four bytes per
// pixel, takes at most 5000 KiB. A width or height of 0 passes; a negative one
// fails. Computed without overflow for any int32 sizes.
bool isImageWithinSizeLimit(const orrindale::api::core_types::Image* image);

// The same check on the item's image and on its thumbnail.
bool isImageItemImageValid(const orrindale::api::client_op::ui::ImageItem& item);
bool isImageItemThumbnailValid(const orrindale::api::client_op::ui::ImageItem& item);

}  // namespace dockui::protocol
