// The photo metadata service knows an image by a geo_photo_service.ImageKey;
// web image ids carry a geo_serving_proto.photos.ImageKey. The two have the
// same fields and front end numbers, so a key converts by copying its id and
// its front end's number; fields that are not set stay unset.
//
// Example:
//   geo_photo_service::MetadataQuery query;
//   *query.mutable_imagekey() = dockui::images::ToPhotoServiceKey(imageId.imagekey());
#pragma once

#include "geo_photo_service.pb.h"
#include "geo_serving_proto/photos.pb.h"

namespace dockui::images {

namespace internal {
template <class To, class From>
To ConvertImageKey(const From& from) {
  To to;
  if (from.has_frontend()) {
    // Both lists are the same; a number missing from the target is dropped.
    using Frontend = decltype(to.frontend());
    const auto* value = google::protobuf::GetEnumDescriptor<Frontend>()->FindValueByNumber(from.frontend());
    if (value != nullptr) to.set_frontend(static_cast<Frontend>(value->number()));
  }
  if (from.has_id()) to.set_id(from.id());
  return to;
}
}  // namespace internal

inline geo_photo_service::ImageKey ToPhotoServiceKey(const geo_serving_proto::photos::ImageKey& key) {
  return internal::ConvertImageKey<geo_photo_service::ImageKey>(key);
}

inline geo_serving_proto::photos::ImageKey ToServingKey(const geo_photo_service::ImageKey& key) {
  return internal::ConvertImageKey<geo_serving_proto::photos::ImageKey>(key);
}

}  // namespace dockui::images
