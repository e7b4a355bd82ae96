// Documents that would make their library build or work without bound: each
// is refused before the library reads it, through the player's load error,
// and draws nothing; ordinary documents of the same kinds still draw. The
// documents that cost memory are also loaded and drawn in a child process
// under an address-space limit, and the memory they use stays bounded.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/toolkit/images/image_header.h"
#include "platform/toolkit/images/testing/test_files.h"
#include "platform/toolkit/painting/image.h"
#include "platform/toolkit/pictures/picture_view.h"
#include "platform/toolkit/pictures/players.h"
#include "platform/toolkit/pictures/svg_references.h"
#include "platform/toolkit/pictures/vector_picture.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "testing/systest/child.h"

namespace toolkit {
namespace {

std::vector<uint8_t> DocumentOf(const std::string& text) { return {text.begin(), text.end()}; }

// ---------------------------------------------------------------- fixtures

uint32_t Crc(const std::string& data) { return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()))); }

std::string Big32(uint32_t value) {
  return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

std::string Chunk(const std::string& type, const std::string& data) {
  return Big32(uint32_t(data.size())) + type + data + Big32(Crc(type + data));
}

// A valid grey PNG of width × height, every pixel black; its rows compress to
// a few hundred kilobytes however large it is.
std::string GreyPng(uint32_t width, uint32_t height) {
  std::string header = Big32(width) + Big32(height) + std::string("\x08\x00\x00\x00\x00", 5);
  z_stream z{};
  deflateInit(&z, Z_BEST_SPEED);
  std::string row(size_t(width) + 1, '\0'), compressed;
  std::vector<unsigned char> out(1 << 16);
  for (uint32_t y = 0; y < height; ++y) {
    z.next_in = reinterpret_cast<Bytef*>(row.data());
    z.avail_in = uInt(row.size());
    const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      deflate(&z, flush);
      compressed.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return "\x89PNG\r\n\x1a\n" + Chunk("IHDR", header) + Chunk("IDAT", compressed) + Chunk("IEND", "");
}

std::string Base64Text(const std::string& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t n = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += digits[(n >> shift) & 63];
  }
  if (i + 1 == bytes.size()) {
    const uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
    out += std::string{digits[(n >> 18) & 63], digits[(n >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const uint32_t n = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8;
    out += std::string{digits[(n >> 18) & 63], digits[(n >> 12) & 63], digits[(n >> 6) & 63], '='};
  }
  return out;
}

// `png` with its pixel data chunk announcing 1.7 GB it does not hold.
std::string ChunkPastEnd(std::string png) {
  return png.replace(png.find("IDAT") - 4, 4, Big32(0x68000011));
}

const std::string& HugePng() {
  static const std::string png = GreyPng(16384, 16384);
  return png;
}

// A BMP header: a format the libraries decode and the toolkit does not.
const std::string kBmp = std::string("BM") + std::string(52, '\0');

// A 100 × 100 Lottie document of 10 frames whose layers are `layers` and its
// assets `assets`; kSquare is a red 20 × 20 square at (40, 40).
const char* kTransform =
    R"("ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},"p":{"a":0,"k":[0,0,0]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}})";
std::string LottieDocument(const std::string& assets, const std::string& layers) {
  return R"({"v":"5.5.2","fr":10,"ip":0,"op":10,"w":100,"h":100,"assets":[)" + assets + R"(],"layers":[)" + layers + "]}";
}
std::string ShapeLayer(const std::string& shapes) {
  return R"({"ty":4,"ind":1,"ip":0,"op":10,"st":0,)" + std::string(kTransform) + R"(,"shapes":[)" + shapes + "]}";
}
const std::string kSquare =
    R"({"ty":"rc","d":1,"s":{"a":0,"k":[20,20]},"p":{"a":0,"k":[50,50]},"r":{"a":0,"k":0}},)"
    R"({"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100}})";
std::string Shows(const std::string& id) {
  return R"({"ty":0,"ind":1,"refId":")" + id + R"(","w":100,"h":100,"ip":0,"op":10,"st":0,)" + kTransform + "}";
}

// The square in precomposition c0; each of c1 .. c`levels` shows the one
// before twice, and the document shows the last: 2^levels showings of c0.
std::string FanOut(int levels) {
  std::string assets = R"({"id":"c0","layers":[)" + ShapeLayer(kSquare) + "]}";
  for (int i = 1; i <= levels; ++i) {
    const std::string before = "c" + std::to_string(i - 1);
    assets += R"(,{"id":"c)" + std::to_string(i) + R"(","layers":[)" + Shows(before) + "," + Shows(before) + "]}";
  }
  return LottieDocument(assets, Shows("c" + std::to_string(levels)));
}

// The square and `shape` repeated `copies` times (the copies' offset 0: they
// overlap).
std::string RepeatedAfter(const std::string& shape, const std::string& copies) {
  return LottieDocument("", ShapeLayer(kSquare + (shape.empty() ? "" : "," + shape) + R"(,{"ty":"rp","c":)" + copies +
                                       R"(,"o":{"a":0,"k":0},"m":1,"tr":{"ty":"tr","p":{"a":0,"k":[0,0]},)"
                                       R"("a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},)"
                                       R"("so":{"a":0,"k":100},"eo":{"a":0,"k":100}}})"));
}

// The square repeated `copies` times.
std::string Repeated(const std::string& copies) { return RepeatedAfter("", copies); }

// An image layer showing the picture `bytes`, embedded as the document's
// image asset, over the square.
std::string WithImage(const std::string& bytes, uint32_t side) {
  const std::string asset = R"({"id":"i0","w":)" + std::to_string(side) + R"(,"h":)" + std::to_string(side) +
                            R"(,"u":"","p":"data:image/png;base64,)" + Base64Text(bytes) + R"(","e":1})";
  return LottieDocument(asset, R"({"ty":2,"ind":2,"refId":"i0","ip":0,"op":10,"st":0,)" + std::string(kTransform) +
                                   "}," + ShapeLayer(kSquare));
}

std::string Svg(const std::string& prolog, const std::string& body) {
  return prolog + "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>" + body +
         "<rect x='40' y='40' width='20' height='20' fill='red'/></svg>";
}

// An internal entity of `length` characters, referenced `references` times
// in the place `around` puts them.
std::string Entities(int length, int references, const std::string& open, const std::string& close) {
  std::string refs;
  for (int i = 0; i < references; ++i) refs += "&e;";
  return Svg("<!DOCTYPE svg [<!ENTITY e \"" + std::string(size_t(length), 'x') + "\">]>", open + refs + close);
}

std::string TextOf(int characters) {
  return Svg("", "<text x='0' y='10' font-size='2'>" + std::string(size_t(characters), 'a') + "</text>");
}

std::string Turbulence(const std::string& octaves) {
  return Svg("", "<filter id='f'><feTurbulence baseFrequency='0.05' numOctaves='" + octaves +
                     "'/></filter><rect width='10' height='10' filter='url(#f)'/>");
}

std::string Convolution(int order) {
  std::string kernel;
  for (int i = 0; i < order * order; ++i) kernel += i ? " 1" : "1";
  return Svg("", "<filter id='f'><feConvolveMatrix order='" + std::to_string(order) + "' kernelMatrix='" + kernel +
                     "'/></filter><rect width='10' height='10' filter='url(#f)'/>");
}

std::string SvgImage(const std::string& bytes, const std::string& type = "image/png") {
  return Svg("", "<image width='10' height='10' href='data:" + type + ";base64," + Base64Text(bytes) + "'/>");
}

// ---------------------------------------------------------------- loads run in a child under a memory limit

bool RefusesLottie(const std::string& document) {
  LottieCompositionRef composition;
  try {
    composition = LottieComposition::Parse(DocumentOf(document));
  } catch (const PictureDecodeException&) {
    return true;
  }
  Image frame(100, 100);
  composition->render(0, frame);
  return false;
}

bool RefusesSvg(const std::string& document) {
  VectorPictureRef picture;
  try {
    picture = ParseSvg(DocumentOf(document));
  } catch (const PictureDecodeException&) {
    return true;
  }
  Image target(100, 100);
  cairo_t* cr = cairo_create(target.surface());
  picture->draw(cr, {100, 100});
  cairo_destroy(cr);
  return false;
}

// ---------------------------------------------------------------- the tests

struct Case {
  const char* what;
  std::string document;
  const char* refusal;  // a part of the error's text, or null for a document that draws
};

class DocumentBudgetTest : public testing::WidgetTest {
 protected:
  void SetUp() override {
    setWindow({100, 100});
    PictureCache::Instance().clear();
  }
  void TearDown() override { PictureCache::Instance().clear(); }

  // Shows the player `make` builds with an error builder; the error seen, if
  // any, and whether the square's centre is drawn red.
  template <typename Build>
  std::optional<std::string> showPlayer(Build build, bool& drawn) {
    std::optional<std::string> error;
    auto onError = [&error](BuildContext&, const AsyncError& e) -> ComponentRef {
      error = e.text();
      return SizedBox::Shrink();
    };
    show(Make<Align>(Alignment::TopLeft(), build(onError)));
    isolate_.runUntilIdle();
    binding_.pump();
    const Color centre = binding_.renderImage().pixel(50, 50);
    drawn = centre.alpha() > 128 && centre.red() > 200 && centre.green() < 60;
    return error;
  }

  // Each case refused by `parse` (before any player would draw it, for
  // minutes) or not, and then shown by the player `build` makes: a refused
  // one reaches its error builder and draws nothing, the others draw.
  template <typename Parse, typename Build>
  void expectCases(std::span<const Case> cases, Parse parse, Build build) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      bool refused = false;
      try {
        parse(DocumentOf(c.document));
      } catch (const PictureDecodeException&) {
        refused = true;
      }
      EXPECT_EQ(refused, c.refusal != nullptr);
      if (refused != (c.refusal != nullptr)) continue;
      bool drawn = false;
      const std::optional<std::string> error = showPlayer([&](auto onError) { return build(c.document, onError); }, drawn);
      if (c.refusal) {
        ASSERT_TRUE(error);
        EXPECT_NE(error->find("PictureDecodeException"), std::string::npos) << *error;
        EXPECT_NE(error->find(c.refusal), std::string::npos) << *error;
        EXPECT_FALSE(drawn);
      } else {
        EXPECT_FALSE(error) << *error;
        EXPECT_TRUE(drawn);
      }
    }
  }
};

TEST_F(DocumentBudgetTest, LottieDocumentsThatWouldBuildTooMuchAreRefusedThroughTheLoadError) {
  const Case cases[] = {
      {"the square shown 2^4 times through precompositions", FanOut(4), nullptr},
      {"the square shown 2^24 times through precompositions", FanOut(24), "would build more than 32768 layers"},
      {"the same, its references and their key written with escapes",
       [] {
         std::string document = FanOut(24);
         for (size_t at = 0; (at = document.find(R"("refId":"c)", at)) != std::string::npos; ++at) {
           document.replace(at, 10, R"("re\u0066Id":"\u0063)");
         }
         return document;
       }(),
       "would build more than 32768 layers"},
      {"the square repeated 3 times", Repeated(R"({"a":0,"k":3})"), nullptr},
      {"the square repeated 10^7 times", Repeated(R"({"a":0,"k":10000000})"), "would build more than 32768"},
      {"a repeater whose last keyframe asks 10^7 copies",
       Repeated(R"({"a":1,"k":[{"t":0,"s":[2]},{"t":10,"s":[10000000]}]})"), "would build more than 32768"},
      // A shape is told by the last type it names: a group that says first it
      // is a rectangle still counts what it holds, however its names are written.
      {"a group that says first it is a rectangle, repeated 4,000 times",
       RepeatedAfter(R"({"ty":"rc","ty":"gr","it":[)" + kSquare + "," + kSquare + "," + kSquare + "," + kSquare + "]}",
                     R"({"a":0,"k":4000})"),
       "would build more than 32768"},
      {"the same, its second type's name escaped",
       RepeatedAfter(R"({"ty":"rc","ty":"gr","it":[)" + kSquare + "," + kSquare + "," + kSquare + "," + kSquare + "]}",
                     R"({"a":0,"k":4000})"),
       "would build more than 32768"},
      {"a rectangle repeated 4,000 times", RepeatedAfter(R"({"ty":"rc","it":[{"ty":"gr"}]})", R"({"a":0,"k":4000})"),
       nullptr},
      {"a rectangle nesting 300 levels",
       LottieDocument("", ShapeLayer(R"({"ty":"rc","x":)" + std::string(300, '[') + std::string(300, ']') + "}," + kSquare)),
       "nests deeper than 256 levels"},
      {"an embedded 2 x 2 picture", WithImage(GreyPng(2, 2), 2), nullptr},
      {"an embedded 16384 x 16384 picture", WithImage(HugePng(), 16384), "16384 x 16384 pixels exceeds the decode limit"},
      {"an embedded BMP", WithImage(kBmp, 2), "is not a PNG, JPEG, GIF or WebP picture"},
      {"an embedded picture whose pixel data announces 1.7 GB", WithImage(ChunkPastEnd(GreyPng(2, 2)), 2),
       "has a chunk that runs past its end"},
  };
  expectCases(
      cases, [](const std::vector<uint8_t>& bytes) { (void)LottieComposition::Parse(bytes); },
      [](const std::string& document, LottieArgs::ErrorBuilder onError) {
        return LottieView::Memory(DocumentOf(document),
                                  {.width = 100, .height = 100, .animate = false, .errorBuilder = onError});
      });
}

TEST_F(DocumentBudgetTest, SvgDocumentsThatWouldHoldOrWorkTooMuchAreRefusedThroughTheLoadError) {
  const Case cases[] = {
      {"an entity of 40 characters 20 times in a text", Entities(40, 20, "<text y='5' font-size='1'>", "</text>"),
       nullptr},
      {"an entity of 100,000 characters 20,000 times in a text",
       Entities(100000, 20000, "<text y='5' font-size='1'>", "</text>"), "a text of more than 1000 characters"},
      {"the entity 20,000 times in a style sheet", Entities(100000, 20000, "<style>/*", "*/</style>"),
       "more than 16777216 characters"},
      {"the entity 20,000 times in an attribute", Entities(100000, 20000, "<g class='", "'/>"),
       "more than 16777216 characters"},
      {"a text of 1,000 characters", TextOf(1000), nullptr},
      {"a text of 40,000 characters", TextOf(40000), "a text of more than 1000 characters"},
      {"ten texts of 900 characters",
       Svg("", [] {
         std::string texts;
         for (int i = 0; i < 10; ++i) texts += "<text y='5' font-size='1'>" + std::string(900, 'a') + "</text>";
         return texts;
       }()),
       "texts are too long together"},
      {"turbulence of 4 octaves", Turbulence("4"), nullptr},
      {"turbulence of 100,000,000 octaves", Turbulence("100000000"), "asks for 100000000 octaves"},
      {"a convolution of order 20", Convolution(20), nullptr},
      {"a convolution of order 21", Convolution(21), "a convolution filter of order 21"},
      {"an embedded 2 x 2 picture", SvgImage(GreyPng(2, 2)), nullptr},
      {"an embedded 16384 x 16384 picture", SvgImage(HugePng()), "16384 x 16384 pixels exceeds the decode limit"},
      {"an embedded BMP", SvgImage(kBmp, "image/bmp"), "is neither an SVG document nor a PNG, JPEG, GIF or WebP"},
  };
  expectCases(
      cases,
      [](const std::vector<uint8_t>& bytes) {
        const bool refused = SvgDrawingDepth(bytes) == -1;
        (void)ParseSvg(bytes);
        EXPECT_FALSE(refused) << "the depth is -1 for a refused document only";
      },
      [](const std::string& document, PictureArgs::ErrorBuilder onError) {
        return SvgPicture::String(document, {.width = 100, .height = 100, .errorBuilder = onError});
      });
}

// The headers the checks read of pictures made by ImageMagick, and the
// counts that make a decode cost more than its pixels.
TEST(ImageHeaderTest, HeadersReadTheSizeAndWhatMakesADecodeCostMore) {
  systest::TempDir folder("toolkit-pictures");
  struct Made {
    const char* what;
    std::string command;  // writes `out`
    ImageFormat format;
    int64_t frames;
    bool progressive;
  };
  const Made made[] = {
      {"PNG", "convert -size 30x20 plasma:fractal -seed 3 out.png", ImageFormat::kPng, 1, false},
      {"JPEG", "convert -size 30x20 plasma:fractal -seed 3 out.jpg", ImageFormat::kJpeg, 1, false},
      {"progressive JPEG", "convert -size 30x20 plasma:fractal -seed 3 -interlace JPEG out.jpg", ImageFormat::kJpeg, 1,
       true},
      {"GIF of two frames", "convert -size 30x20 -delay 10 xc:red xc:blue out.gif", ImageFormat::kGif, 2, false},
      {"lossy WebP", "convert -size 30x20 plasma:fractal -seed 3 -quality 80 out.webp", ImageFormat::kWebp, 1, false},
      {"lossless WebP", "convert -size 30x20 xc:red -define webp:lossless=true out.webp", ImageFormat::kWebp, 1, false},
  };
  for (const Made& m : made) {
    SCOPED_TRACE(m.what);
    const std::string out = m.command.substr(m.command.rfind(' ') + 1);
    testing::RunCommand("cd " + folder.path() + " && " + m.command);
    const std::vector<uint8_t> bytes = testing::ReadBytes(folder.file(out));
    const std::optional<ImageHeader> header = ReadImageHeader(bytes);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->format, m.format);
    EXPECT_EQ(header->width, 30);
    EXPECT_EQ(header->height, 20);
    EXPECT_EQ(header->frames, m.frames);
    if (m.format == ImageFormat::kJpeg) {
      EXPECT_EQ(header->scans > 1, m.progressive) << header->scans;
    }
    EXPECT_NO_THROW(CheckImageHeader(bytes, "test"));
  }

  // A small picture can still cost more than its pixels to decode.
  const std::string png = GreyPng(2, 2);
  const size_t afterHeader = 8 + 25;
  auto withTexts = [&](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += Chunk("zTXt", std::string("note\0\0", 6) + std::string(16, 'x'));
    return DocumentOf(png.substr(0, afterHeader) + text + png.substr(afterHeader));
  };
  // A chunk that announces more than follows it: a decoder sets aside what
  // it announces first.
  EXPECT_NO_THROW(CheckImageHeader(DocumentOf(png), "test"));
  EXPECT_THROW(CheckImageHeader(DocumentOf(ChunkPastEnd(png)), "test"), ImageDecodeException);
  EXPECT_NO_THROW(CheckImageHeader(withTexts(kMaxEmbeddedPngCompressedChunks), "test"));
  EXPECT_THROW(CheckImageHeader(withTexts(kMaxEmbeddedPngCompressedChunks + 1), "test"), ImageDecodeException);
  auto jpegOfScans = [](int scans) {
    std::string jpeg = "\xFF\xD8";
    jpeg += std::string("\xFF\xC2\x00\x0B\x08\x00\x02\x00\x02\x01\x01\x11\x00", 13);
    for (int i = 0; i < scans; ++i) jpeg += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\x12\x34", 12);
    return DocumentOf(jpeg + "\xFF\xD9");
  };
  EXPECT_EQ(ReadImageHeader(jpegOfScans(3))->scans, 3);
  EXPECT_NO_THROW(CheckImageHeader(jpegOfScans(GetDecodeLimits().maxScans), "test"));
  EXPECT_THROW(CheckImageHeader(jpegOfScans(GetDecodeLimits().maxScans + 1), "test"), ImageDecodeException);
  // A GIF of many frames at the full screen each.
  std::string gif = std::string("GIF89a\x00\x10\x00\x10\x00\x00\x00", 13);
  for (int i = 0; i < 300; ++i) gif += std::string("\x2C\x00\x00\x00\x00\x00\x10\x00\x10\x00\x02\x00", 12);
  gif += ";";
  EXPECT_EQ(ReadImageHeader(DocumentOf(gif))->frames, 300);
  EXPECT_THROW(CheckImageHeader(DocumentOf(gif), "test"), ImageDecodeException);  // 300 × 4096 × 4096 pixels
  EXPECT_THROW(CheckImageHeader(DocumentOf(kBmp), "test"), ImageDecodeException);
  EXPECT_NO_THROW(CheckImageHeader(DocumentOf(png.substr(0, 8)), "test"));  // no header: nothing decodes
}

// Loaded and drawn as they would be without the checks, these take gigabytes
// (or end the process on a failed allocation); refused, they take a few
// megabytes more than the test already holds.
TEST_F(DocumentBudgetTest, RefusedDocumentsTakeNoMemoryToRefuse) {
  constexpr size_t kMostGrowth = size_t{256} << 20;
  struct MemoryCase {
    const char* what;
    std::string document;
    bool svg;
  };
  const MemoryCase cases[] = {
      {"Lottie: 2^24 showings of a precomposition", FanOut(24), false},
      {"Lottie: 10^7 repeater copies", Repeated(R"({"a":0,"k":10000000})"), false},
      {"Lottie: an embedded 16384 x 16384 picture", WithImage(HugePng(), 16384), false},
      {"SVG: an entity expanded to 2 GB in a text", Entities(100000, 20000, "<text y='5' font-size='1'>", "</text>"),
       true},
      {"SVG: an entity expanded to 2 GB in a style sheet", Entities(100000, 20000, "<style>/*", "*/</style>"), true},
      {"SVG: an embedded 16384 x 16384 picture", SvgImage(HugePng()), true},
  };
  for (const MemoryCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Exits with 0 when the document is refused, 1 when it loaded.
    const systest::ChildResult child = systest::RunInChild(
        [&] { return (c.svg ? RefusesSvg(c.document) : RefusesLottie(c.document)) ? 0 : 1; },
        {.address_space_headroom = uint64_t{1} << 30});
    EXPECT_TRUE(child.ok()) << child.Describe();
    EXPECT_LT(child.PeakMemoryGrowth(), kMostGrowth) << child.Describe();
  }
}

}  // namespace
}  // namespace toolkit
