/*
 * Pins down how an Image message becomes decode sizes, URL options and an element. The size tests
 * call the computation directly with messages from Message(). The element test casts its way
 * through the layers, ResizeImage around NetworkImage, because nothing is loaded or painted and
 * the built objects are the whole result. The one piece of shared state is the image-serving host
 * pattern, which the fixture sets before each test and clears after it.
 */
#include "dockui/presenter/widgets.image/proto_images.h"

#include <gtest/gtest.h>

#include "dockui/images/image_url_util.h"
#include "platform/toolkit/pictures/picture_view.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace dockui::presenter {
namespace {

// Leaves `sourceUrl` unset for an empty `url`, because presence matters to isImageValid(). Width
// and height are set even when 0, which is how a case states an unknown source size.
ProtoImage Message(int width, int height, std::string url = "") {
  ProtoImage image;
  image.set_width(width);
  image.set_height(height);
  if (!url.empty()) image.set_sourceurl(url);
  return image;
}

class ProtoImagesTest : public ::testing::Test {
 protected:
  void SetUp() override { images::SetKastelHostSettings({.production = R"(img\.example\.test)"}); }
  void TearDown() override { images::SetKastelHostSettings({}); }
};

TEST_F(ProtoImagesTest, DecodeSizesStayBetweenASixteenthAndTheSourceSize) {
  struct Case {
    const char* name;
    ProtoImage image;
    std::optional<int> cacheHeight, cacheWidth;
    double ratio;
    bool kastelCrop;
    std::optional<int> decodeHeight, decodeWidth;
    int optionWidth, optionHeight;  // 0: not set
    bool centerCrop;
  };
  // In the first case the height 250 × 3/4 = 187.5 is cut to 187. In the second, 300 × 2.0 = 600
  // lies between 4000 / 16 = 250 and 4000 and is kept. In the third, 400 exceeds the source width
  // of 300 and is dropped. In the fourth, 20 × 1.5 = 30 is raised to 64. In the fifth, the URL's
  // 4000 raises 100 to 250, while the height matches the square aspect of the 10 × 10 message. In
  // the last, both sizes exceed 1000 / 16 = 62.5 and stay.
  const Case cases[] = {
      // 4000 / 100 = 40 > 16: a sixteenth, 250; the height follows the aspect.
      {"worked example", Message(4000, 3000), std::nullopt, 100, 1.0, false, std::nullopt, 250, 250, 187, false},
      {"image-serving at ratio 2", Message(4000, 2000, "https://img.example.test/abc"), std::nullopt, 300, 2.0, false,
       std::nullopt, 600, 600, 300, false},
      // Never decoded larger than the source: no decode width, no options.
      {"source smaller than the request", Message(300, 200), std::nullopt, 400, 1.0, false, std::nullopt,
       std::nullopt, 0, 0, false},
      // No source size: at least 64 pixels.
      {"unknown source size", Message(0, 0), 20, std::nullopt, 1.5, false, 64, std::nullopt, 0, 64, false},
      // The URL's own width and height options are the source size.
      {"size from the url options", Message(10, 10, "https://img.example.test/abc=w4000-h2000"), std::nullopt, 100,
       1.0, false, std::nullopt, 250, 250, 250, false},
      {"both sizes with crop", Message(1000, 1000), 100, 200, 1.0, true, 100, 200, 200, 100, true},
  };
  for (const Case& c : cases) {
    ImageUrlOptionsAndCache result =
        computeImageUrlOptionsAndCache(c.image, c.cacheHeight, c.cacheWidth, c.ratio, c.kastelCrop);
    EXPECT_EQ(result.cacheHeight, c.decodeHeight) << c.name;
    EXPECT_EQ(result.cacheWidth, c.decodeWidth) << c.name;
    // An unset option reads as 0, so the value checks below hold for it too; has_width() tells it
    // from a width really set to 0.
    EXPECT_EQ(result.imageUrlOptions.has_width(), c.optionWidth != 0) << c.name;
    EXPECT_EQ(result.imageUrlOptions.width(), c.optionWidth) << c.name;
    EXPECT_EQ(result.imageUrlOptions.height(), c.optionHeight) << c.name;
    EXPECT_EQ(result.imageUrlOptions.center_crop(), c.centerCrop) << c.name;
  }
}

TEST_F(ProtoImagesTest, CacheSizesThatChangeTheAspectRatioAreRefusedWithoutCrop) {
  // 200 / 100 = 2.0 against an aspect of 1.98: off by 0.02.
  ProtoImage image = Message(1980, 1000);
  // A try block instead of EXPECT_THROW, so the text of the error can be compared as well.
  try {
    computeImageUrlOptionsAndCache(image, 100, 200, 1.0, false);
    ADD_FAILURE() << "no error";
  } catch (const toolkit::ArgumentError& error) {
    EXPECT_EQ(error.message(),
              "Provided cache(Width|Height) tries to change the image's aspect ratio. This is likely unintended. For "
              "drawing skewed images consider relying on Skeins layouting capabilities instead. ");
  }
  EXPECT_THROW(getImageForProto(&image, {.cacheHeight = 100, .cacheWidth = 200, .devicePixelRatio = 1.0}),
               toolkit::ArgumentError);
  // Within 0.01, or with crop, accepted.
  EXPECT_NO_THROW(computeImageUrlOptionsAndCache(Message(1995, 1000), 100, 200, 1.0, false));
  // The image refused above passes with crop. The options then ask for a centre crop, which takes
  // up the difference in aspect.
  EXPECT_TRUE(computeImageUrlOptionsAndCache(image, 100, 200, 1.0, true).imageUrlOptions.center_crop());
}

TEST_F(ProtoImagesTest, ASizeBeyond32BitsIsRefusedBeforeConversion) {
  // 2000000000 fits an int, but times 4.0 it is 8000000000, above 2147483647. The check has to sit
  // between the multiplication and the conversion, since converting a double that is out of range
  // to an int is undefined in C++.
  EXPECT_THROW(computeImageUrlOptionsAndCache(Message(0, 0), std::nullopt, 2000000000, 4.0, false),
               toolkit::ArgumentError);
  // NaN compares false with any bound, so a test such as `size > max` alone would let it through.
  EXPECT_THROW(computeImageUrlOptionsAndCache(Message(0, 0), std::nullopt, 100,
                                              std::numeric_limits<double>::quiet_NaN(), false),
               toolkit::ArgumentError);
}

TEST_F(ProtoImagesTest, TheMessageDecidesTheKindOfElement) {
  // Rule 5: the image-serving URL carries the computed size, the decoder too.
  ProtoImage served = Message(4000, 2000, "https://img.example.test/abc=c");
  // 300 × 2.0 = 600 goes to both the URL and the decoder. The `height` and `width` of 50 and 100
  // are only the size drawn and do not affect either. The URL's own `c` option is kept behind the
  // new size.
  auto network = std::dynamic_pointer_cast<const toolkit::ImageView>(
      getImageForProto(&served, {.cacheWidth = 300, .devicePixelRatio = 2.0, .height = 50, .width = 100}));
  ASSERT_TRUE(network);
  auto* resized = dynamic_cast<const toolkit::ResizeImage*>(network->image().get());
  ASSERT_TRUE(resized);
  EXPECT_EQ(resized->width(), 600);
  // The decoder gets the width alone, so it keeps the aspect ratio; the height of 300 goes only
  // into the URL.
  EXPECT_EQ(resized->height(), std::nullopt);
  auto* inner = dynamic_cast<const toolkit::NetworkImage*>(resized->image().get());
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->url(), "https://img.example.test/abc=w600-h300-c");
  EXPECT_EQ(network->args().drawing.filterQuality, toolkit::FilterQuality::kMedium);
  EXPECT_EQ(network->args().drawing.fit, toolkit::BoxFit::kCover);
  EXPECT_TRUE(network->args().excludeFromSemantics);

  // A URL that takes no options is used as it is.
  ProtoImage plain = Message(4000, 2000, "https://example.org/cat.png");
  auto plainView = std::dynamic_pointer_cast<const toolkit::ImageView>(getImageForProto(&plain, {.cacheWidth = 300}));
  ASSERT_TRUE(plainView);
  // The URL cannot ask for a size, yet the decode size still applies, so a ResizeImage is expected
  // here too.
  auto* plainResized = dynamic_cast<const toolkit::ResizeImage*>(plainView->image().get());
  ASSERT_TRUE(plainResized);
  EXPECT_EQ(dynamic_cast<const toolkit::NetworkImage*>(plainResized->image().get())->url(),
            "https://example.org/cat.png");

  // Rules 3 and 4: SVG from the assets or the network, `.vec` from the assets.
  struct PictureCase {
    const char* url;
    toolkit::PictureSource::Kind kind;
    toolkit::PictureSource::Format format;
    bool excluded;
  };
  // For an SVG the form of the URL picks the source: a relative path is an asset, a full URL is
  // the network. A `.vec` picture is an asset even when its URL begins with https. Only the
  // network picture keeps its semantics.
  for (PictureCase c : {PictureCase{"assets/ic_guest.svg", toolkit::PictureSource::Kind::kAsset,
                                    toolkit::PictureSource::Format::kSvg, true},
                        PictureCase{"https://example.org/logo.svg", toolkit::PictureSource::Kind::kNetwork,
                                    toolkit::PictureSource::Format::kSvg, false},
                        PictureCase{"https://example.org/icons/star.vec", toolkit::PictureSource::Kind::kAsset,
                                    toolkit::PictureSource::Format::kVec, true}}) {
    ProtoImage message = Message(0, 0, c.url);
    auto picture = std::dynamic_pointer_cast<const toolkit::PictureView>(
        getImageForProto(&message, {.color = toolkit::Color(0xFF00FF00), .width = 24}));
    ASSERT_TRUE(picture) << c.url;
    EXPECT_EQ(picture->source(), toolkit::PictureSource(c.kind, c.format, c.url)) << c.url;
    EXPECT_EQ(picture->args().excludeFromSemantics, c.excluded) << c.url;
    EXPECT_EQ(picture->args().width, 24) << c.url;
    // A colour given without a blend mode becomes a kSrcIn filter, which paints the picture's
    // shape in that one colour.
    ASSERT_TRUE(picture->args().effectiveFilter().has_value()) << c.url;
    EXPECT_EQ(picture->args().effectiveFilter()->color, toolkit::Color(0xFF00FF00)) << c.url;
    EXPECT_EQ(picture->args().effectiveFilter()->mode, toolkit::BlendMode::kSrcIn) << c.url;
  }

  // Rule 2: bytes; rule 1: no message, an element on the empty URL.
  ProtoImage bytes = Message(2, 2, "https://img.example.test/ignored");
  // Bytes win over the URL set above. They are just the start of a PNG signature, which is enough
  // because nothing is decoded here.
  bytes.set_content(std::string("\x89PNG", 4));
  auto memory = std::dynamic_pointer_cast<const toolkit::ImageView>(getImageForProto(&bytes));
  ASSERT_TRUE(memory);
  EXPECT_TRUE(dynamic_cast<const toolkit::MemoryImage*>(memory->image().get()));
  // A null message is no error, and the cache width still applies, so the empty URL sits inside a
  // ResizeImage.
  auto empty = std::dynamic_pointer_cast<const toolkit::ImageView>(getImageForProto(nullptr, {.cacheWidth = 10}));
  ASSERT_TRUE(empty);
  auto* emptyResized = dynamic_cast<const toolkit::ResizeImage*>(empty->image().get());
  ASSERT_TRUE(emptyResized);
  EXPECT_EQ(dynamic_cast<const toolkit::NetworkImage*>(emptyResized->image().get())->url(), "");
}

TEST_F(ProtoImagesTest, KindsAndValidityFollowTheFields) {
  EXPECT_TRUE(isSvgImage(Message(0, 0, "a/b.svg")));
  EXPECT_FALSE(isSvgImage(Message(0, 0, "a/b.SVG")));
  EXPECT_TRUE(isVecImage(Message(0, 0, "b.vec")));
  // The suffix must end the whole text, so a query after it is enough to fail the match.
  EXPECT_FALSE(isVecImage(Message(0, 0, "b.vec?x")));
  ProtoImage none;
  // Presence decides, not length, so a valid message may still have nothing to load.
  EXPECT_FALSE(isImageValid(none));
  none.set_sourceurl("");
  EXPECT_TRUE(isImageValid(none));  // present, even empty
  ProtoImage bytes;
  bytes.set_content("");
  EXPECT_TRUE(isImageValid(bytes));
}

}  // namespace
}  // namespace dockui::presenter
