// What a picture may cost beyond its pixels: the scans of a progressive JPEG
// and the ancillary chunks of a PNG. The pictures are made with ImageMagick;
// scans and chunks are added to them here.
#include <cairo.h>
#include <png.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/toolkit/images/decoders.h"
#include "platform/toolkit/images/testing/test_files.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "testing/systest/child.h"

namespace toolkit {
namespace {

using testing::ReadBytes;
using testing::RunCommand;

// ---------------------------------------------------------------- JPEG scans

size_t CountScans(const std::vector<uint8_t>& jpeg) {
  size_t scans = 0;
  for (size_t i = 0; i + 1 < jpeg.size(); ++i) scans += jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA;
  return scans;
}

// The picture with its last scan (its last SOS marker up to EOI) written
// `more` times again: every copy is a validly coded scan, which the decoder
// takes as a further refinement of the same coefficients.
std::vector<uint8_t> WithRepeatedLastScan(const std::vector<uint8_t>& jpeg, size_t more) {
  size_t sos = jpeg.size(), eoi = jpeg.size();
  for (size_t i = jpeg.size() - 1; i > 0; --i) {
    if (jpeg[i - 1] != 0xFF) continue;
    if (jpeg[i] == 0xD9 && eoi == jpeg.size()) eoi = i - 1;
    if (jpeg[i] == 0xDA) {
      sos = i - 1;
      break;
    }
  }
  EXPECT_LT(sos, eoi);
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + eoi);
  for (size_t n = 0; n < more; ++n) out.insert(out.end(), jpeg.begin() + sos, jpeg.begin() + eoi);
  out.insert(out.end(), jpeg.begin() + eoi, jpeg.end());
  return out;
}

class DecoderBoundsTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDecodeLimits({}); }
  void TearDown() override { SetDecodeLimits({}); }
  std::vector<uint8_t> make(const std::string& name, const std::string& options) {
    const std::string file = folder_.file(name);
    RunCommand("convert " + options + " " + file);
    return ReadBytes(file);
  }
  systest::TempDir folder_{"toolkit-images"};
};

// Scans up to the bound decode, to the pixels of the picture as made; one
// more is refused, as is a picture of 200,000 scans (2.4 MB), which without
// the bound takes minutes (each scan passes over all 16,384 blocks again).
TEST_F(DecoderBoundsTest, AProgressiveJpegPastTheScanBoundFailsToDecode) {
  const std::vector<uint8_t> jpeg = make("flat.jpg", "-size 1024x1024 xc:gray50 -interlace JPEG -quality 90");
  const size_t own = CountScans(jpeg);
  ASSERT_GE(own, 2u);
  const int bound = GetDecodeLimits().maxScans;
  ASSERT_EQ(bound, 256);
  const Image reference = DecodeImage(jpeg);
  struct Case {
    size_t scans;
    bool decodes;
  };
  for (const Case& c : {Case{own, true}, Case{size_t(bound), true}, Case{size_t(bound) + 1, false},
                        Case{200000, false}}) {
    SCOPED_TRACE(c.scans);
    const std::vector<uint8_t> picture = WithRepeatedLastScan(jpeg, c.scans - own);
    ASSERT_EQ(CountScans(picture), c.scans);
    if (c.decodes) {
      const Image image = DecodeImage(picture);
      EXPECT_EQ(testing::CompareImages(image, reference, 0).pixelsOver, 0);
      continue;
    }
    try {
      DecodeImage(picture);
      ADD_FAILURE() << "decoded";
    } catch (const ImageDecodeException& e) {
      EXPECT_EQ(e.message(), "JPEG: more than 256 scans");
    }
    // At a decode size as well: the scans are read whatever the size.
    EXPECT_THROW(DecodeImage(picture, 64), ImageDecodeException);
  }
}

// ---------------------------------------------------------------- PNG chunks

uint32_t ReadBigEndian(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

std::vector<uint8_t> Chunk(const char* type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  auto put = [&](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
  };
  put(uint32_t(data.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put(uint32_t(crc32(crc32(0, reinterpret_cast<const Bytef*>(type), 4), data.data(), uInt(data.size()))));
  return out;
}

std::vector<uint8_t> Deflated(const std::string& text) {
  uLongf size = compressBound(uLong(text.size()));
  std::vector<uint8_t> out(size);
  EXPECT_EQ(compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()), 9), Z_OK);
  out.resize(size);
  return out;
}

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A zTXt chunk whose text inflates to `size` bytes, and an iTXt one.
std::vector<uint8_t> CompressedText(size_t size) {
  return Chunk("zTXt", Join(Bytes(std::string_view("Comment\0\0", 9)), Deflated(std::string(size, 'a'))));
}
std::vector<uint8_t> CompressedInternationalText(size_t size) {
  return Chunk("iTXt", Join(Bytes(std::string_view("Note\0\x01\0en\0\0", 11)), Deflated(std::string(size, 'b'))));
}

// The PNG with `chunks` written before its first chunk of `before`.
std::vector<uint8_t> Inserted(const std::vector<uint8_t>& png, const char* before,
                              const std::vector<std::vector<uint8_t>>& chunks) {
  size_t at = 8;
  while (at + 8 <= png.size() && std::memcmp(&png[at + 4], before, 4) != 0) at += 12 + ReadBigEndian(&png[at]);
  EXPECT_LE(at + 8, png.size()) << "no " << before;
  std::vector<uint8_t> out(png.begin(), png.begin() + at);
  for (const auto& chunk : chunks) out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), png.begin() + at, png.end());
  return out;
}

// The PNG library's own decode of the bytes, premultiplied as the toolkit's
// pictures are: what DecodeImage() gave before it looked at chunks.
Image LibraryDecode(const std::vector<uint8_t>& bytes) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) << png.message;
  png.format = PNG_FORMAT_BGRA;
  std::vector<uint8_t> pixels(size_t(png.width) * png.height * 4);
  EXPECT_TRUE(png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) << png.message;
  Image image(int(png.width), int(png.height));
  cairo_surface_t* surface = image.surface();
  const uint8_t* p = pixels.data();
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) +
                                            y * cairo_image_surface_get_stride(surface));
    for (int x = 0; x < image.width(); ++x, p += 4) {
      auto mul = [a = p[3]](uint8_t c) { return uint32_t((c * a + 127) / 255); };
      row[x] = (uint32_t(p[3]) << 24) | (mul(p[2]) << 16) | (mul(p[1]) << 8) | mul(p[0]);
    }
  }
  cairo_surface_mark_dirty(surface);
  return image;
}

// Pictures whose pixels depend on their ancillary chunks (gamma,
// chromaticities, transparency) decode to the library's own pixels, with text
// and other chunks before their data or after it, or without.
TEST_F(DecoderBoundsTest, APngDecodesToTheLibrarysPixelsWhateverTextItCarries) {
  const std::vector<std::vector<uint8_t>> extra = {
      Chunk("tEXt", Bytes(std::string_view("Title\0dock", 10))), CompressedText(5000),
      CompressedInternationalText(3000), Chunk("sPLT", Bytes(std::string_view("p\0\x08\x01\x02\x03\x04\0\x05", 9))),
      Chunk("prVt", Bytes("private"))};
  struct Case {
    const char* name;
    const char* options;
  };
  const Case cases[] = {
      {"alpha, gamma 1.0", "-size 40x30 gradient:'rgba(255,0,0,0.5)-rgba(0,0,255,1)' -set gamma 1.0"},
      {"16 bits", "-size 40x30 gradient:red-blue -depth 16"},
      {"palette with transparency",
       "-size 40x30 gradient:'rgba(255,0,0,0.2)-rgba(0,255,0,1)' -colors 8 -define png:format=png8"},
      {"grey", "-size 40x30 gradient:black-white -colorspace Gray"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> png = make("picture.png", c.options);
    const Image reference = LibraryDecode(png);
    for (const auto& bytes : {png, Inserted(png, "IDAT", extra), Inserted(png, "IEND", extra)}) {
      auto difference = testing::CompareImages(DecodeImage(bytes), reference, 0);
      EXPECT_EQ(difference.pixelsOver, 0) << difference.toString();
    }
  }
}

// A 1 × 1 picture after 200 compressed text chunks of 7.9 MB each (1.5 MB of
// file; the library would inflate and keep 1.6 GB of text) decodes in a child
// whose address space may grow by 1 GiB, and the memory the child used is little
// more than the file.
TEST_F(DecoderBoundsTest, APngAfterManyCompressedTextChunksCostsWhatItsPixelsCost) {
  const std::vector<uint8_t> tiny = make("tiny.png", "-size 1x1 xc:'#336699'");
  const std::vector<uint8_t> text = CompressedText(7900000);
  const std::vector<uint8_t> png = Inserted(tiny, "IDAT", std::vector<std::vector<uint8_t>>(200, text));
  ASSERT_LT(png.size(), size_t(2) << 20);
  const systest::ChildResult child = systest::RunInChild(
      [&] {
        const Image image = DecodeImage(png);
        const auto* pixel = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(image.surface()));
        return image.width() == 1 && image.height() == 1 && *pixel == 0xFF336699u ? 0 : 4;
      },
      {.address_space_headroom = uint64_t{1} << 30});
  EXPECT_TRUE(child.ok()) << child.Describe();
  EXPECT_LT(child.PeakMemoryGrowth(), uint64_t{64} << 20) << child.Describe();
}

// A chunk that declares more bytes than the file has left (a fuzzer found a
// 253-byte file whose text chunk declares 1.9 GB) costs no more than a small
// picture, whatever its type: before the image data the picture is refused,
// after it the picture decodes. The library would allocate the chunk at its
// declared length before reading it; 512 MiB here, in a child whose address
// space may grow by 1 GiB, so that the allocation would succeed and the
// memory bound is what catches it.
TEST_F(DecoderBoundsTest, AChunkLongerThanTheFileCostsNothingOfItsDeclaredLength) {
  const std::vector<uint8_t> tiny = make("tiny.png", "-size 5x4 xc:'#336699'");
  // A chunk of eleven bytes whose header says 512 MiB.
  auto cutShort = [](const char* type) {
    std::vector<uint8_t> chunk = Chunk(type, Bytes("date:modify"));
    chunk[0] = 0x20;
    chunk[1] = chunk[2] = chunk[3] = 0;
    return chunk;
  };
  struct Case {
    const char* type;
    const char* before;
    bool decodes;
  };
  const Case cases[] = {{"tEXt", "IDAT", false}, {"zTXt", "IDAT", false}, {"iTXt", "IDAT", false},
                        {"iCCP", "IDAT", false}, {"prVt", "IDAT", false}, {"tEXt", "IEND", true},
                        {"prVt", "IEND", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " before " + c.before);
    const std::vector<uint8_t> png = Inserted(tiny, c.before, {cutShort(c.type)});
    const systest::ChildResult child = systest::RunInChild(
        [&] {
          try {
            const Image image = DecodeImage(png);
            return c.decodes && image.width() == 5 && image.height() == 4 ? 0 : 5;
          } catch (const ImageDecodeException&) {
            return c.decodes ? 6 : 0;
          }
        },
        {.address_space_headroom = uint64_t{1} << 30});
    EXPECT_TRUE(child.ok()) << child.Describe();
    EXPECT_LT(child.PeakMemoryGrowth(), uint64_t{16} << 20) << child.Describe();
  }
}

}  // namespace
}  // namespace toolkit
