// ispture/framework/base_helpers.h
//
// Generic helpers of the tuning library on top of the camera base library:
//  - MapGetStatusOr(): a hash-map look-up that answers not-found with the key;
//  - FenceLikeWaitForOk(): a time-limited wait on a statistics buffer;
//  - UpdateMetadata(): replaces one integer entry of a metadata container;
//  - MakeRoiFromImageSizeAndMargins() / MakeRoiFromIntersection(): regions of
//    interest built from the camera service's data, validated first and refused
//    with an error instead of a fatal contract check.
//
// Example:
//   cadmo::FlatHashMap<camera_metadata_tag, std::string> names = {...};
//   cadmo::MapGetStatusOr(tag7, names).status().message();  // "key: 7 not found in map"
#pragma once

#include <string>

#include "cadmo/camera_metadata.h"
#include "cadmo/camera_types.h"
#include "cadmo/containers.h"
#include "cadmo/geometry.h"
#include "cadmo/status.h"
#include "ispture/export.h"

namespace cadmo {

using camera_metadata_tags::camera_metadata_section;
using camera_metadata_tags::camera_metadata_tag;

namespace internal_helpers {
// The key's numeric value as a signed decimal integer.
ISPTURE_EXPORT std::string PrintKey(camera_metadata_tag key);
ISPTURE_EXPORT std::string PrintKey(camera_metadata_section key);
}  // namespace internal_helpers

// The stored text of `key`, or not-found "key: <key> not found in map".
ISPTURE_EXPORT StatusOr<std::string> MapGetStatusOr(
    camera_metadata_tag key, const FlatHashMap<camera_metadata_tag, std::string>& map);
ISPTURE_EXPORT StatusOr<std::string> MapGetStatusOr(
    camera_metadata_section key, const FlatHashMap<camera_metadata_section, std::string>& map);

// OK at once for a null buffer; otherwise the buffer's final status, or
// deadline-exceeded when it does not complete within `timeout`.
Status FenceLikeWaitForOk(const cadmo_api::CommonPixelGridStatistics* statistics,
                          Duration timeout);

// Copies `values` into the integer entry `tag` of `metadata`.
Status UpdateMetadata(uint32_t tag, Span<const int> values, CameraMetadata* metadata);

// The region of an image inside the given margins; invalid-argument when the
// margins leave no image.
StatusOr<GenericRoi<int>> MakeRoiFromImageSizeAndMargins(const GenericSize<int>& image_size,
                                                         int margin_left, int margin_top,
                                                         int margin_right, int margin_bottom);
// The part of `crop_rect` inside the image; invalid-argument when nothing is.
StatusOr<GenericRoi<int>> MakeRoiFromIntersection(const GenericSize<int>& image_size,
                                                  const GenericRect<int>& crop_rect);

}  // namespace cadmo
