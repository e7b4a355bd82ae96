#include "platform/toolkit/images/decoders.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/images/testing/test_files.h"

namespace toolkit {
namespace {

using testing::ReadBytes;
using testing::RunCommand;

// A smooth picture (so scaling by two tools gives close pixels), with alpha
// where the format has it.
struct FormatCase {
  const char* name;
  const char* extension;
  const char* makeOptions;  // ImageMagick options after the size
  int tolerance;            // full-size decode against ImageMagick's
};

const FormatCase kFormats[] = {
    {"png", "png", "gradient:'rgba(255,0,0,0.5)-rgba(0,0,255,1)'", 2},
    {"jpeg", "jpg", "gradient:red-blue -quality 95", 2},
    {"webp", "webp", "gradient:'rgba(0,128,0,0.6)-rgba(255,255,0,1)' -define webp:lossless=true", 1},
    {"gif", "gif", "gradient:red-blue -colors 64", 0},
};

class DecodersTest : public ::testing::TestWithParam<FormatCase> {
 protected:
  void SetUp() override { SetDecodeLimits({}); }
  void TearDown() override { SetDecodeLimits({}); }
  // Makes the picture, and ImageMagick's own decoding of it (at `resize`
  // when given) as PNG.
  std::vector<uint8_t> make(const std::string& size, std::optional<std::string> resize = std::nullopt) {
    const FormatCase& c = GetParam();
    std::string file = folder_.file(std::string("picture.") + c.extension);
    RunCommand("convert -size " + size + " " + c.makeOptions + " " + file);
    std::string reference = folder_.file("reference.png");
    RunCommand("convert " + file + (resize ? " -filter Triangle -resize " + *resize : std::string()) +
        " -define png:color-type=6 " + reference);
    reference_ = Image::ReadPng(reference);
    return ReadBytes(file);
  }
  systest::TempDir folder_{"toolkit-images"};
  std::optional<Image> reference_;
};

TEST_P(DecodersTest, DecodesAtItsOwnSizeToTheSamePixels) {
  std::vector<uint8_t> bytes = make("64x48");
  Image image = DecodeImage(bytes);
  ASSERT_EQ(image.width(), 64);
  ASSERT_EQ(image.height(), 48);
  auto difference = testing::CompareImages(image, *reference_, GetParam().tolerance);
  EXPECT_EQ(difference.pixelsOver, 0) << difference.toString();
}

TEST_P(DecodersTest, DecodeSizesKeepTheAspectRatioWhenOneIsGiven) {
  struct SizeCase {
    std::optional<int> width, height;
    int expectWidth, expectHeight;
    const char* resize;
  };
  const SizeCase cases[] = {
      {40, std::nullopt, 40, 30, "40x30!"},
      {std::nullopt, 12, 16, 12, "16x12!"},
      {32, 32, 32, 32, "32x32!"},
      {0, -5, 80, 60, "80x60!"},  // sizes of 0 or less count as none
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.resize);
    std::vector<uint8_t> bytes = make("80x60", c.resize);
    Image image = DecodeImage(bytes, c.width, c.height);
    EXPECT_EQ(image.width(), c.expectWidth);
    EXPECT_EQ(image.height(), c.expectHeight);
    // Two resampling filters differ a little at the edges of the ramp.
    auto difference = testing::CompareImages(image, *reference_, 12);
    EXPECT_EQ(difference.pixelsOver, 0) << difference.toString();
  }
}

// A picture decoded at its own size is scaled, while it is held, for a later
// request of equal bytes at another size instead of being decoded again: the
// pixels are those of decoding at that size, every format, JPEG (which decodes
// at the size asked for) included. A request at its own size, other bytes and
// a picture let go are decoded anew.
TEST_P(DecodersTest, SharedDecodesGiveTheSamePixelsAsDecodingAtTheSize) {
  using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
  const Bytes bytes = std::make_shared<const std::vector<uint8_t>>(make("80x60"));
  const Bytes again = std::make_shared<const std::vector<uint8_t>>(*bytes);  // fetched once more
  std::shared_ptr<const Image> whole = DecodeSharedImage(bytes);
  ASSERT_EQ(whole->width(), 80);
  EXPECT_EQ(testing::CompareImages(*whole, DecodeImage(*bytes), 0).pixelsOver, 0);
  struct SizeCase {
    std::optional<int> width, height;
  };
  for (const SizeCase& c : {SizeCase{16, std::nullopt}, SizeCase{std::nullopt, 7}, SizeCase{33, 20}}) {
    std::shared_ptr<const Image> small = DecodeSharedImage(again, c.width, c.height);
    const Image direct = DecodeImage(*bytes, c.width, c.height);
    ASSERT_EQ(small->width(), direct.width());
    ASSERT_EQ(small->height(), direct.height());
    auto difference = testing::CompareImages(*small, direct, 0);
    EXPECT_EQ(difference.pixelsOver, 0) << difference.toString();
  }
  // At its own size every request gets a picture of its own.
  std::shared_ptr<const Image> own = DecodeSharedImage(again);
  EXPECT_NE(own, whole);
  EXPECT_EQ(testing::CompareImages(*own, *whole, 0).pixelsOver, 0);

  // Other bytes (another picture of the same size) are decoded for themselves.
  RunCommand("convert -size 80x60 xc:'#10E020' " + folder_.file(std::string("other.") + GetParam().extension));
  const Bytes other =
      std::make_shared<const std::vector<uint8_t>>(ReadBytes(folder_.file(std::string("other.") + GetParam().extension)));
  EXPECT_EQ(testing::CompareImages(*DecodeSharedImage(other, 16), DecodeImage(*other, 16), 0).pixelsOver, 0);
  EXPECT_GT(testing::CompareImages(*DecodeSharedImage(other, 16), DecodeImage(*bytes, 16), 8).pixelsOver, 0);

  // Let go, the picture is decoded again from its bytes.
  whole.reset();
  EXPECT_EQ(testing::CompareImages(*DecodeSharedImage(again), DecodeImage(*bytes), 0).pixelsOver, 0);
}

TEST_P(DecodersTest, TruncatedAndCorruptBytesFailWithTheDecodeError) {
  std::vector<uint8_t> bytes = make("64x48");
  std::vector<std::vector<uint8_t>> broken = {
      {bytes.begin(), bytes.begin() + bytes.size() / 2},
      {bytes.begin(), bytes.begin() + 12},
  };
  // The middle of the data overwritten.
  std::vector<uint8_t> scrambled = bytes;
  for (size_t i = scrambled.size() / 3; i < scrambled.size() * 2 / 3; ++i) scrambled[i] = uint8_t(i * 37);
  for (size_t i = 0; i < broken.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_THROW(DecodeImage(broken[i]), ImageDecodeException);
  }
  // A scrambled body either fails cleanly or decodes to the announced size.
  try {
    Image image = DecodeImage(scrambled);
    EXPECT_EQ(image.width(), 64);
  } catch (const ImageDecodeException&) {
  }
}

TEST_P(DecodersTest, PicturesBeyondTheLimitsAreRefused) {
  std::vector<uint8_t> bytes = make("64x48");
  SetDecodeLimits({.maxSide = 63, .maxPixels = 1 << 20});
  EXPECT_THROW(DecodeImage(bytes), ImageDecodeException);
  SetDecodeLimits({.maxSide = 1000, .maxPixels = 64 * 48 - 1});
  EXPECT_THROW(DecodeImage(bytes), ImageDecodeException);
  SetDecodeLimits({.maxSide = 64, .maxPixels = 64 * 48});
  EXPECT_EQ(DecodeImage(bytes).width(), 64);
  // A decode size beyond the limits is refused too.
  EXPECT_THROW(DecodeImage(bytes, 128, std::nullopt), ImageDecodeException);
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodersTest, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutBigEndian(std::vector<uint8_t>& bytes, size_t at, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + i] = uint8_t(value >> (8 * (width - 1 - i)));
}

// Small files whose headers announce a picture of 20,000 pixels a side.
std::vector<uint8_t> WithHugeHeader(const std::string& format, std::vector<uint8_t> bytes) {
  if (format == "png") {
    PutBigEndian(bytes, 16, 20000, 4);  // IHDR width, then the chunk's CRC
    PutBigEndian(bytes, 29, Crc32(bytes.data() + 12, 17), 4);
  } else if (format == "gif") {
    bytes[6] = 20000 & 0xFF;  // logical screen width, little-endian
    bytes[7] = 20000 >> 8;
  } else {
    for (size_t i = 2; i + 8 < bytes.size(); ++i) {
      if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {  // start of frame: length, precision, height, width
        PutBigEndian(bytes, i + 7, 20000, 2);
        break;
      }
    }
  }
  return bytes;
}

TEST(DecodeLimitsTest, AHeaderOfAHugePictureIsRefusedAtTheDefaultLimits) {
  SetDecodeLimits({});
  systest::TempDir folder("toolkit-images");
  for (std::string format : {"png", "gif", "jpg"}) {
    SCOPED_TRACE(format);
    std::string file = folder.file("wide." + format);
    RunCommand("convert -size 200x1 xc:red " + (format == "jpg" ? std::string("-define jpeg:optimize-coding=false ") : std::string()) + file);
    try {
      DecodeImage(WithHugeHeader(format, ReadBytes(file)));
      ADD_FAILURE() << "decoded";
    } catch (const ImageDecodeException& e) {
      EXPECT_NE(e.message().find("exceeds the decode limit"), std::string::npos) << e.message();
    }
  }
}

TEST(DecodeLimitsTest, UnknownBytesAreNoPicture) {
  for (const std::vector<uint8_t>& bytes :
       {std::vector<uint8_t>{}, std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}, std::vector<uint8_t>(100, 0)}) {
    EXPECT_THROW(DecodeImage(bytes), ImageDecodeException);
  }
}

TEST(DecodeSizeTest, ResolvesOneOrBothDimensions) {
  EXPECT_EQ(ResolveDecodeSize({1280, 720}, 320, std::nullopt), (PixelSize{320, 180}));
  EXPECT_EQ(ResolveDecodeSize({1280, 720}, std::nullopt, 90), (PixelSize{160, 90}));
  EXPECT_EQ(ResolveDecodeSize({1280, 720}, 0, 0), (PixelSize{1280, 720}));
  EXPECT_EQ(ResolveDecodeSize({1000, 1}, 10, std::nullopt), (PixelSize{10, 1}));  // never below a pixel
}

TEST(JpegScalingTest, DecodesCloseToTheRequestedSizeByDctScaling) {
  systest::TempDir folder("toolkit-images");
  RunCommand("convert -size 1280x720 gradient:white-black -quality 90 " + folder.file("big.jpg"));
  Image image = DecodeImage(ReadBytes(folder.file("big.jpg")), 320, std::nullopt);
  EXPECT_EQ(image.width(), 320);
  EXPECT_EQ(image.height(), 180);
  // Top white, bottom black, as in the source.
  EXPECT_GT(image.pixel(160, 1).red(), 240);
  EXPECT_LT(image.pixel(160, 178).red(), 15);
}

}  // namespace
}  // namespace toolkit
