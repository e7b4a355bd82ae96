/*
 * Wraps map look-ups, fence waits, metadata writes and region building so that failure comes back
 * as a status. Both public look-ups go through one template, and both region builders test their
 * input before they call a GenericRoi factory. The functions share only constants, so they can be
 * called in any order.
 */
#include "ispture/framework/base_helpers.h"

#include <sstream>
#include <variant>

#include "cadmo/log.h"
#include "ispture/framework/metadata_tags.h"

namespace cadmo {
namespace {

// Error origins are reported under these paths with a PublishedLine number, so a status does not
// point at the place in this file that raised it.
constexpr const char* kMapHelpersFile = "cadmo/utils/map_helpers";
constexpr const char* kFenceFile = "cadmo/api/thread/fence";
constexpr const char* kMetadataUtilsFile = "cadmo/metadata/camera_metadata_utils";

// PrintKey is called by its qualified name, so an overload for a new key type must be declared
// before this template.
template <typename K>
StatusOr<std::string> MapGet(K key, const FlatHashMap<K, std::string>& map) {
  auto it = map.find(key);
  // Copies the text, so the result does not depend on the map staying alive.
  if (it != map.end()) return it->second;
  return NotFoundErrorBuilder({PublishedLine(56), kMapHelpersFile})
         << "key: " << internal_helpers::PrintKey(key) << " not found in map";
}

}  // namespace

namespace internal_helpers {
// A value with bit 31 set prints as negative: 0x80000000 gives -2147483648.
std::string PrintKey(camera_metadata_tag key) {
  return std::to_string(static_cast<int32_t>(key));
}
std::string PrintKey(camera_metadata_section key) {
  return std::to_string(static_cast<int32_t>(key));
}
}  // namespace internal_helpers

StatusOr<std::string> MapGetStatusOr(camera_metadata_tag key,
                                     const FlatHashMap<camera_metadata_tag, std::string>& map) {
  return MapGet(key, map);
}

StatusOr<std::string> MapGetStatusOr(camera_metadata_section key,
                                     const FlatHashMap<camera_metadata_section, std::string>& map) {
  return MapGet(key, map);
}

Status FenceLikeWaitForOk(const cadmo_api::CommonPixelGridStatistics* statistics,
                          Duration timeout) {
  if (statistics == nullptr) return OkStatus();
  auto result = statistics->FenceLikeWait(timeout);
  // A Status in the variant means the wait ended, and it is passed on even when it is an error;
  // the other alternative is treated as a timeout.
  if (auto* status = std::get_if<Status>(&result)) return *status;
  return DeadlineExceededErrorBuilder({PublishedLine(192), kFenceFile})
         << "timed out waiting for fence with a timeout duration: " << timeout;
}

Status UpdateMetadata(uint32_t tag, Span<const int> values, CameraMetadata* metadata) {
  if (metadata == nullptr) {
    return InvalidArgumentErrorBuilder({PublishedLine(30), kMetadataUtilsFile}) << "metadata is nullptr!";
  }
  CameraMetadata::Entry<int> entry(values.size(), values.data(), nullptr);
  // Only a negative result counts as failure; zero and positive values are success.
  if (metadata->Update(tag, entry) < 0) {
    return InternalErrorBuilder({PublishedLine(34), kMetadataUtilsFile})
           << "Update metadata for " << MetadataTagToStringSafe(tag) << " failed!";
  }
  return OkStatus();
}

StatusOr<GenericRoi<int>> MakeRoiFromImageSizeAndMargins(const GenericSize<int>& image_size,
                                                         int margin_left, int margin_top,
                                                         int margin_right, int margin_bottom) {
  // Margins are validated here so that bad calibration data is refused, not fatal.
  const int64_t horizontal = int64_t{margin_left} + margin_right;
  // Summed in 64 bits because two margins of 2000000000 would overflow an int.
  const int64_t vertical = int64_t{margin_top} + margin_bottom;
  // Each margin is tested for its sign as well, since -10 and 20 add up to a harmless-looking 10.
  // For a width of 4000, margins of 2000 and 2000 are refused, while 2000 and 1999 leave one
  // column. An image of zero width or height is refused even with zero margins.
  if (margin_left < 0 || margin_top < 0 || margin_right < 0 || margin_bottom < 0 ||
      horizontal >= image_size.width || vertical >= image_size.height) {
    std::ostringstream os;
    os << "Margins (" << margin_left << ", " << margin_top << ", " << margin_right << ", "
       << margin_bottom << ") leave no region of the image " << image_size;
    return InvalidArgumentError(os.str());
  }
  return GenericRoi<int>::FromImageSizeAndMargins(image_size, margin_left, margin_top, margin_right,
                                                  margin_bottom);
}

StatusOr<GenericRoi<int>> MakeRoiFromIntersection(const GenericSize<int>& image_size,
                                                  const GenericRect<int>& crop_rect) {
  // The optional result of Intersect is used only as a test, so that FromIntersection is reached
  // only with an overlap.
  if (!GenericRoi<int>::Intersect(image_size, crop_rect).has_value()) {
    std::ostringstream os;
    os << "Crop rect does not intersect the image, cannot create RegionOfInterest. Image size: "
       << image_size << ", crop rect: " << crop_rect;
    return InvalidArgumentError(os.str());
  }
  return GenericRoi<int>::FromIntersection(image_size, crop_rect);
}

}  // namespace cadmo
