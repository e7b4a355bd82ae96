/*
 * Runs one table of sizes through the image and thumbnail checks of an ImageItem, then gives the
 * bare size check a null. The limit is inclusive: 1280 x 1000 pixels at four bytes each are
 * 5,120,000 bytes, exactly 5000 KiB, and one more column is refused. A missing picture fails,
 * while one that is present with size 0 x 0 passes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "dockui/protocol/image_size.h"

namespace dockui::protocol {
namespace {

using orrindale::api::client_op::ui::ImageItem;

struct Size {
  std::int32_t width;
  std::int32_t height;
};

TEST(ImageSizeTest, ImageAndThumbnailChecks) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  struct Case {
    const char* name;
    std::optional<Size> image;
    std::optional<Size> thumbnail;
    bool imageOk;
    bool thumbnailOk;
  };
  // The last row needs a product wider than 32 bits: 65536 x 65536 is 2^32, which cut to 32 bits
  // is 0 and would pass.
  const Case cases[] = {
      {"exactly 5000 KiB", Size{1280, 1000}, Size{10, 10}, true, true},
      {"one column over", Size{1281, 1000}, Size{1000, 1281}, false, false},
      {"no image, small thumbnail", std::nullopt, Size{10, 10}, false, true},
      {"no thumbnail", Size{10, 10}, std::nullopt, true, false},
      {"zero width", Size{0, 5000000}, Size{5000000, 0}, true, true},
      {"present but empty", Size{0, 0}, Size{0, 0}, true, true},
      {"negative width", Size{-1280, 1000}, Size{1000, -1}, false, false},
      {"both negative", Size{-2000, -2000}, Size{kMin, kMin}, false, false},
      {"int32 max squared", Size{kMax, kMax}, Size{kMax, 1}, false, false},
      {"product wraps to small in 32 bits", Size{65536, 65536}, Size{65536, 65537}, false, false},
  };
  for (const Case& c : cases) {
    ImageItem item;
    // Calling mutable_image() makes the field present, so a row without an image must not touch
    // it.
    if (c.image) {
      item.mutable_image()->set_width(c.image->width);
      item.mutable_image()->set_height(c.image->height);
    }
    if (c.thumbnail) {
      item.mutable_thumbnail()->set_width(c.thumbnail->width);
      item.mutable_thumbnail()->set_height(c.thumbnail->height);
    }
    EXPECT_EQ(isImageItemImageValid(item), c.imageOk) << c.name;
    EXPECT_EQ(isImageItemThumbnailValid(item), c.thumbnailOk) << c.name;
  }
  EXPECT_FALSE(isImageWithinSizeLimit(nullptr));
}

}  // namespace
}  // namespace dockui::protocol
