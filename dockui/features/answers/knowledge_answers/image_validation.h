// dockui/features/answers/knowledge_answers/image_validation.h
//
// ImageValidation::removeInvalidImages(): the copy of an image item whose image
// and thumbnail are kept only when they are present and small enough to decode
// (see dockui::protocol::isImageWithinSizeLimit); each other one becomes an empty
// image. Both fields of the copy are always set; the given item is not changed.
//
// Example:
//   auto item = ImageValidation::removeInvalidImages(items[0]);
//   item.has_image();  // true, perhaps empty
#pragma once

#include "orrindale/api/client_op/ui.pb.h"

namespace dockui::features::answers::knowledge_answers {

struct ImageValidation {
  using ImageItem = orrindale::api::client_op::ui::ImageItem;
  static ImageItem removeInvalidImages(const ImageItem& item);
};

}  // namespace dockui::features::answers::knowledge_answers
