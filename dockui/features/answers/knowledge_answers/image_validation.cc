#include "dockui/features/answers/knowledge_answers/image_validation.h"

#include "dockui/protocol/image_size.h"

namespace dockui::features::answers::knowledge_answers {

ImageValidation::ImageItem ImageValidation::removeInvalidImages(const ImageItem& item) {
  using orrindale::api::core_types::Image;
  ImageItem copy = item;
  // A kept image is copied by value: the copy owns its sub-messages.
  *copy.mutable_image() = protocol::isImageItemImageValid(item) ? item.image() : Image();
  *copy.mutable_thumbnail() = protocol::isImageItemThumbnailValid(item) ? item.thumbnail() : Image();
  return copy;
}

}  // namespace dockui::features::answers::knowledge_answers
