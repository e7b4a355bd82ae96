#include "dockui/protocol/image_size.h"

#include <cstdint>

namespace dockui::protocol {
namespace {

// width × height × 4 / 1024 ≤ 5000 KiB, as a real number: width × height ≤ 1280000.
constexpr std::uint64_t kMaxPixels = 5000ULL * 1024 / 4;

}  // namespace

bool isImageWithinSizeLimit(const orrindale::api::core_types::Image* image) {
  if (image == nullptr) return false;
  if (image->width() < 0 || image->height() < 0) return false;
  // Both factors are below 2^31, so their product fits in 64 bits.
  const std::uint64_t pixels =
      static_cast<std::uint64_t>(image->width()) * static_cast<std::uint64_t>(image->height());
  return pixels <= kMaxPixels;
}

bool isImageItemImageValid(const orrindale::api::client_op::ui::ImageItem& item) {
  return isImageWithinSizeLimit(item.has_image() ? &item.image() : nullptr);
}

bool isImageItemThumbnailValid(const orrindale::api::client_op::ui::ImageItem& item) {
  return isImageWithinSizeLimit(item.has_thumbnail() ? &item.thumbnail() : nullptr);
}

}  // namespace dockui::protocol
