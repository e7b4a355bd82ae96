/*
 * Shows SVG and VEC pictures through their components in a 120 × 80 window and checks the pixels,
 * errors and cache entries that result. A typical test points the asset bundle at a folder, shows
 * a picture, lets its load finish, pumps a frame and reads the rendered image back, in several
 * cases against rsvg-convert's drawing of the same fixture. The asset folder and the picture cache
 * are shared by the whole process, so they are reset around each test. Local sources finish once
 * the isolate runs until idle; downloads arrive in real time and have to be polled for.
 */
#include "platform/toolkit/pictures/picture_view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/toolkit/images/image_provider.h"
#include "platform/toolkit/localization/asset_bundle.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/pictures/vec_format.h"
#include "platform/toolkit/testing/await_real.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/images/testing/test_files.h"

namespace toolkit {
namespace {

using testing::AwaitRealCondition;
using testing::ReadBytes;
using testing::RunCommand;

// Both environment variables must be set: getenv returns null otherwise, and a std::string cannot
// be built from null.
std::string SourceAssets() { return std::string(std::getenv("SYS_TEST_SOURCE_DIR")) + "/testdata/assets"; }
std::string BuiltAssets() { return std::getenv("TOOLKIT_TEST_VEC_ASSETS"); }

class PicturesTest : public testing::WidgetTest {
 protected:
  void SetUp() override {
    setWindow({120, 80});
    previousAssets_ = RootAssetBundle::AssetFolder();
    // A picture cached by an earlier test would otherwise answer for a load this test means to
    // make.
    PictureCache::Instance().clear();
  }
  void TearDown() override {
    RootAssetBundle::SetAssetFolder(previousAssets_);
    PictureCache::Instance().clear();
  }
  // rsvg-convert's drawing of the fixture at the window's size.
  Image reference() {
    // Drawn at the window's own size, so a pixel of the reference and one of the rendered window
    // compare at the same coordinates.
    RunCommand("rsvg-convert -w 120 -h 80 " + SourceAssets() + "/shapes.vec.svg -o " + folder_.file("ref.png"));
    return Image::ReadPng(folder_.file("ref.png"));
  }
  // The order matters: showing starts the load, running the isolate until idle completes it, and
  // the pump after that builds and draws the frame holding its result or its error.
  void showAndLoad(ComponentRef picture) {
    show(Make<Align>(Alignment::TopLeft(), std::move(picture)));
    isolate_.runUntilIdle();
    binding_.pump();
  }
  systest::TempDir folder_{"toolkit-pictures"};
  std::string previousAssets_;
};

TEST_F(PicturesTest, SvgAndVecPicturesDrawWhatRsvgConvertDraws) {
  Image expected = reference();
  struct Case {
    const char* name;
    std::string folder;
    // Deferred to a function because the case's asset folder has to be in place before its picture
    // is made and loaded.
    std::function<ComponentRef()> make;
  };
  const Case cases[] = {
      {"svg asset", SourceAssets(), [] { return SvgPicture::Asset("shapes.vec.svg", {.width = 120, .height = 80}); }},
      {"vec asset", BuiltAssets(), [] { return VecPicture::Asset("shapes.vec", {.width = 120, .height = 80}); }},
      {"svg string", "",
       [] {
         auto bytes = ReadBytes(SourceAssets() + "/shapes.vec.svg");
         return SvgPicture::String(std::string(bytes.begin(), bytes.end()), {.width = 120, .height = 80});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RootAssetBundle::SetAssetFolder(c.folder);
    showAndLoad(c.make());
    Image shown = binding_.renderImage();
    auto difference = testing::CompareImages(shown, expected, 6);
    EXPECT_EQ(difference.pixelsOver, 0) << difference.toString();
  }
  // The loop leaves its last case on screen, so the golden is held against the SVG string's
  // drawing.
  EXPECT_TRUE(testing::MatchesGolden(binding_.renderImage(), "shapes", 6));
}

// The document is 60 × 40, so both boxes draw it at scale 1. Contain takes the smaller of 120/60
// and 40/40, and aligning right moves it by 120 - 60 = 60 pixels: x = 30 stays empty and the
// circle's 46 lands at 106.
TEST_F(PicturesTest, FitsAlignAndClipTheDocument) {
  RootAssetBundle::SetAssetFolder(SourceAssets());
  // Contain in a 120 × 40 box: 60 × 40 at the right end.
  showAndLoad(SvgPicture::Asset("shapes.vec.svg",
                                {.width = 120, .height = 40, .alignment = Alignment::CenterRight()}));
  Image shown = binding_.renderImage();
  EXPECT_EQ(shown.pixel(30, 20), Color::Transparent());
  EXPECT_GT(shown.pixel(60 + 46, 26).red(), 200);  // the circle, where it is in the document
  // No fit at 30 × 20 clipped: only the top left quarter of the document.
  showAndLoad(SvgPicture::Asset("shapes.vec.svg", {.width = 30, .height = 20, .fit = BoxFit::kNone,
                                                   .alignment = Alignment::TopLeft()}));
  shown = binding_.renderImage();
  EXPECT_GT(shown.pixel(10, 10).alpha(), 200);
  // The circle's pixel lies outside the 30 × 20 box, so it shows only if the clip is missing.
  EXPECT_EQ(shown.pixel(46, 26), Color::Transparent());
}

// A tint replaces the colour and keeps the coverage: alpha must follow the untinted reference,
// while red goes to 0 and green to nearly full.
TEST_F(PicturesTest, ATintRecoloursEveryDrawnPixel) {
  RootAssetBundle::SetAssetFolder(BuiltAssets());
  showAndLoad(VecPicture::Asset("shapes.vec", {.width = 120, .height = 80, .color = Color(0xFF00FF00)}));
  Image shown = binding_.renderImage();
  Image plain = reference();
  int drawn = 0;
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 120; ++x) {
      Color c = shown.pixel(x, y);
      EXPECT_NEAR(c.alpha(), plain.pixel(x, y).alpha(), 6) << x << "," << y;
      // Cairo stores colour multiplied by alpha in 8 bits, so faint pixels give it back coarsely;
      // at alpha 64 one stored step is already about 4 levels of green.
      if (c.alpha() < 64) continue;
      ++drawn;
      EXPECT_EQ(c.red(), 0);
      EXPECT_GT(c.green(), 245);
    }
  }
  // Keeps the colour checks from passing on an empty picture, where the loop would skip every
  // pixel.
  EXPECT_GT(drawn, 1000);
}

TEST_F(PicturesTest, ThePictureCacheSharesDecodesUntilItIsCleared) {
  int loads = 0;
  auto loader = [&] {
    ++loads;
    return PictureSource(PictureSource::Kind::kString, PictureSource::Format::kSvg,
                         "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>")
        .load();
  };
  Future<VectorPictureRef> a = PictureCache::Instance().putIfAbsent("k", loader);
  Future<VectorPictureRef> b = PictureCache::Instance().putIfAbsent("k", loader);
  // The second request must not run the loader; both futures then give the same picture object,
  // not merely an equal one.
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(a.value(), b.value());
  PictureCache::Instance().clear();
  EXPECT_FALSE(PictureCache::Instance().containsKey("k"));
  Future<VectorPictureRef> c = PictureCache::Instance().putIfAbsent("k", loader);
  EXPECT_EQ(loads, 2);
  // `a` still holds the first picture after the clear, so the new one is a distinct object.
  EXPECT_NE(c.value(), a.value());

  // Through the component: a shown picture is cached by its source.
  RootAssetBundle::SetAssetFolder(SourceAssets());
  showAndLoad(SvgPicture::Asset("shapes.vec.svg"));
  EXPECT_TRUE(PictureCache::Instance().containsKey(
      PictureSource(PictureSource::Kind::kAsset, PictureSource::Format::kSvg, "shapes.vec.svg").key()));
}

TEST_F(PicturesTest, DocumentsThatDoNotParseFailTheirLoadAndDrawNothing) {
  std::vector<uint8_t> vec = ReadBytes(BuiltAssets() + "/shapes.vec");
  // Makes sure there is content after the header, so the altered magic and the missing last 10
  // bytes are the only defects in the copies below.
  ASSERT_GT(vec.size(), kVecHeaderSize);
  std::vector<uint8_t> badMagic = vec;
  badMagic[1] = 'X';
  std::vector<uint8_t> truncated(vec.begin(), vec.end() - 10);
  // The size is valid here, so it is the script that has to be refused; the next document has a
  // width of 0 instead.
  std::vector<uint8_t> badScript = EncodeVec({{10, 10}, "%!CairoScript\n<< /content //COLOR_ALPHA >> surface } } ] [[["});
  std::vector<uint8_t> badSize = EncodeVec({{0, 10}, ""});
  for (const auto& bytes : {badMagic, truncated, badScript, badSize}) {
    EXPECT_THROW(ParseVec(bytes), PictureDecodeException);
  }
  for (const char* svg : {"<svg xmlns='http://www.w3.org/2000/svg'><rect", "not svg at all", ""}) {
    std::vector<uint8_t> bytes(svg, svg + std::strlen(svg));
    EXPECT_THROW(ParseSvg(bytes), PictureDecodeException) << svg;
  }

  std::string seen;
  showAndLoad(SvgPicture::String("<svg", {.width = 50, .height = 50}));
  EXPECT_EQ(binding_.renderImage().pixel(25, 25), Color::Transparent());
  // The same source is asked for a second time, and its error must still reach the builder.
  showAndLoad(SvgPicture::String("<svg", {.errorBuilder = [&](BuildContext&, const AsyncError& error) -> ComponentRef {
    seen = error.text();
    return SizedBox::Shrink();
  }}));
  EXPECT_NE(seen.find("PictureDecodeException"), std::string::npos) << seen;
  // The temporary folder holds no such asset, and the error has to name the one that was asked
  // for.
  RootAssetBundle::SetAssetFolder(folder_.path());
  std::string missing;
  showAndLoad(VecPicture::Asset("none.vec", {.errorBuilder = [&](BuildContext&, const AsyncError& error) -> ComponentRef {
    missing = error.text();
    return SizedBox::Shrink();
  }}));
  EXPECT_NE(missing.find("none.vec"), std::string::npos) << missing;
}

// A chain of <use> elements that would overflow librsvg's stack when drawn.
TEST_F(PicturesTest, ADocumentWhoseDrawingNestsTooDeepFailsItsLoadWithTheReason) {
  // The elements are siblings, so only the references nest: the svg element, 4,999 `<use>` links
  // and the rectangle make 1 + 4,999 + 1 = 5,001 levels, far above kMaxSvgDrawingDepth.
  std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='50' height='50'><rect id='u0' width='50' height='50'/>";
  for (int i = 1; i < 5000; ++i) svg += "<use id='u" + std::to_string(i) + "' href='#u" + std::to_string(i - 1) + "'/>";
  svg += "</svg>";
  std::string seen;
  showAndLoad(SvgPicture::String(svg, {.errorBuilder = [&](BuildContext&, const AsyncError& error) -> ComponentRef {
    seen = error.text();
    return SizedBox::Shrink();
  }}));
  EXPECT_NE(seen.find("PictureDecodeException"), std::string::npos) << seen;
  EXPECT_NE(seen.find("would nest 5001 levels"), std::string::npos) << seen;
  // Without an error builder the refusal leaves the window empty; the rectangle would cover this
  // pixel if it were drawn.
  showAndLoad(SvgPicture::String(svg, {.width = 50, .height = 50}));
  EXPECT_EQ(binding_.renderImage().pixel(25, 25), Color::Transparent());
}

TEST_F(PicturesTest, SvgPicturesLoadFromTheNetwork) {
  testing::LoopbackServer server;
  auto bytes = ReadBytes(SourceAssets() + "/shapes.vec.svg");
  server.route("GET", "/shapes.svg", testing::Answer{.chunks = {std::string(bytes.begin(), bytes.end())}});
  Image expected = reference();
  show(Make<Align>(Alignment::TopLeft(), SvgPicture::Network(server.url("/shapes.svg"), {.width = 120, .height = 80})));
  // The answer comes over a real socket, so each poll pumps a frame until a pixel the document
  // covers is drawn.
  ASSERT_TRUE(AwaitRealCondition([&] {
    binding_.pump();
    return binding_.renderImage().pixel(20, 10).alpha() > 0;
  }));
  auto difference = testing::CompareImages(binding_.renderImage(), expected, 6);
  EXPECT_EQ(difference.pixelsOver, 0) << difference.toString();
}

// The picture cache keeps a download going after the picture that asked for
// it is gone; its end must not reach the state that is gone with it.
TEST_F(PicturesTest, ADownloadThatEndsAfterItsPictureWasRemovedIsLeftAlone) {
  testing::LoopbackServer server;
  auto bytes = ReadBytes(SourceAssets() + "/shapes.vec.svg");
  server.route("GET", "/late.svg", testing::Answer{.chunks = {std::string(bytes.begin(), bytes.end())}, .hold = true});
  const std::string url = server.url("/late.svg");
  show(Make<Align>(Alignment::TopLeft(), SvgPicture::Network(url, {.width = 120, .height = 80})));
  // The request must have reached the server before the picture is removed, or there might be no
  // download left to outlive it.
  ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(30)));
  show(SizedBox::Shrink());
  binding_.pump();
  server.release();
  // Joins the download already in the cache, under the key its source gives it. Had the entry been
  // dropped, this loader would run and its failed future would stop the test at the error check
  // below.
  Future<VectorPictureRef> download = PictureCache::Instance().putIfAbsent(
      "svg:network:" + url, [] { return Future<VectorPictureRef>::Failed(StateError("not the cached download")); });
  ASSERT_TRUE(AwaitRealCondition([&] { return download.isCompleted(); }));
  // Runs whatever the finished download still notifies, now that the picture's state is gone; the
  // window must stay empty.
  isolate_.runUntilIdle();
  binding_.pump();
  ASSERT_FALSE(download.hasError()) << download.error().text();
  EXPECT_EQ(binding_.renderImage().pixel(20, 10).alpha(), 0);
}

}  // namespace
}  // namespace toolkit
