/*
 * Checks that removeInvalidImages returns a copy of an item in which a picture is emptied if its
 * sizes are negative or need too much memory. The image and the thumbnail are judged separately,
 * so one can go while the other stays. A rejected picture remains set as an empty message, which
 * is why the tests look at both has_image() or has_thumbnail() and a byte size of 0.
 */
#include "dockui/features/answers/knowledge_answers/image_validation.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

namespace dockui::features::answers::knowledge_answers {
namespace {

using orrindale::api::client_op::ui::ImageItem;
using orrindale::api::core_types::Image;

Image sized(std::optional<int> width, std::optional<int> height) {
  // An absent size stays unset in the message, which is not the same as 0. The URL is always
  // filled in, so a byte size of 0 later can only mean that the picture was emptied.
  Image image;
  image.set_sourceurl("https://images.example/a.png");
  if (width) image.set_width(*width);
  if (height) image.set_height(*height);
  return image;
}

TEST(ImageValidation, KeepsOnlyImagesSmallEnoughToDecode) {
  struct Case {
    const char* what;
    std::optional<int> width, height;
    bool kept;
  };
  // The limit is inclusive and fits 4 bytes a pixel: 1280 x 1000 x 4 = 5,120,000 = 5000 x 1024 is
  // kept, and 1281 x 1000 x 4 = 5,124,000 is not. With one size missing there is no product to
  // judge, so even 5000000 passes. A single negative size makes a negative product, which a check
  // of the upper limit alone would let through.
  const Case cases[] = {
      {"800 x 1600", 800, 1600, true},
      {"800 x 1601", 800, 1601, false},
      {"1280 x 1000, exactly 5000 KiB", 1280, 1000, true},
      {"1281 x 1000", 1281, 1000, false},
      {"no width", std::nullopt, 5000000, true},
      {"no height", 5000000, std::nullopt, true},
      {"no sizes", std::nullopt, std::nullopt, true},
      {"negative width", -800, 1600, false},
      {"negative height", 800, -1, false},
      {"both negative", -2000, -2000, false},
      // The product overflows 32 bits and would wrap to a small value.
      {"overflowing product", 65536, 65536, false},
      {"largest sizes", INT_MAX, INT_MAX, false},
  };
  for (const Case& c : cases) {
    ImageItem item;
    *item.mutable_image() = sized(c.width, c.height);
    *item.mutable_thumbnail() = sized(c.width, c.height);
    ImageItem result = ImageValidation::removeInvalidImages(item);
    ASSERT_TRUE(result.has_image() && result.has_thumbnail()) << c.what;
    for (const Image* image : {&result.image(), &result.thumbnail()}) {
      if (c.kept) {
        EXPECT_EQ(image->SerializeAsString(), item.image().SerializeAsString()) << c.what;
      } else {
        EXPECT_EQ(image->ByteSizeLong(), 0u) << c.what;
      }
    }
  }
}

TEST(ImageValidation, CopiesTheItemAndLeavesTheGivenOneUnchanged) {
  ImageItem item;
  *item.mutable_image() = sized(10, 10);
  *item.mutable_thumbnail() = sized(800, 1601);
  item.mutable_attribution()->set_sourcename("Source");
  const std::string before = item.SerializeAsString();

  ImageItem result = ImageValidation::removeInvalidImages(item);
  EXPECT_EQ(item.SerializeAsString(), before);
  EXPECT_EQ(result.image().SerializeAsString(), item.image().SerializeAsString());
  EXPECT_EQ(result.thumbnail().ByteSizeLong(), 0u);
  EXPECT_EQ(result.attribution().sourcename(), "Source");
}

TEST(ImageValidation, AnOversizedImageGoesAndItsValidThumbnailStays) {
  ImageItem item;
  *item.mutable_image() = sized(1281, 1000);
  *item.mutable_thumbnail() = sized(320, 250);
  ImageItem result = ImageValidation::removeInvalidImages(item);
  EXPECT_EQ(result.image().ByteSizeLong(), 0u);
  EXPECT_EQ(result.thumbnail().SerializeAsString(), item.thumbnail().SerializeAsString());
}

TEST(ImageValidation, AnItemWithoutImagesGetsBothSetAndEmpty) {
  ImageItem result = ImageValidation::removeInvalidImages(ImageItem());
  EXPECT_TRUE(result.has_image());
  EXPECT_TRUE(result.has_thumbnail());
  EXPECT_EQ(result.image().ByteSizeLong(), 0u);
  EXPECT_EQ(result.thumbnail().ByteSizeLong(), 0u);
}

}  // namespace
}  // namespace dockui::features::answers::knowledge_answers
