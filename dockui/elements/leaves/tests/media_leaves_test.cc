// The picture, animation, list, SVG and Flare leaves.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dockui/elements/yoga/yoga_views.h"
#include "dockui/elements/leaves/tests/leaves_testing.h"
#include "mobile/skein/brackle/contrib/flare_type.pb.h"
#include "mobile/skein/brackle/contrib/svg_type.pb.h"
#include "platform/toolkit/images/image_cache.h"
#include "platform/toolkit/images/image_view.h"
#include "platform/toolkit/runtime/io_errors.h"
#include "platform/toolkit/localization/asset_bundle.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/pictures/picture_view.h"
#include "platform/toolkit/pictures/players.h"
#include "platform/toolkit/scrolling/scroll_view.h"
#include "platform/toolkit/testing/await_real.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/widgets/basic.h"
#include "testing/systest/temp_dir.h"
#include "vistreo/elements/animated_vector_type.pb.h"
#include "vistreo/elements/collection_type.pb.h"
#include "vistreo/elements/image_type.pb.h"

namespace dockui::elements {
namespace {

namespace ve = vistreo::elements;
using leaves::testing::Container;
using leaves::testing::Fixture;
using leaves::testing::LeafTest;
using leaves::testing::Row;
using leaves::testing::Sized;
namespace contrib = mobile::skein::brackle::contrib;
using toolkit::Color;
using toolkit::testing::ByType;

// Takes three bytes at a time as a 24-bit number and emits it as four 6-bit indexes into the
// alphabet, padding the last group with '='. The single byte 'M' (0x4D) becomes 0x4D0000, whose
// top two indexes are 19 and 16, which gives "TQ==".
std::string Base64(const std::string& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as `i + 2 < size` because `size - 2` would wrap around for inputs shorter than two
  // bytes. The loop leaves zero, one or two bytes for the branches below.
  for (; i + 2 < bytes.size(); i += 3) {
    // The cast to uint8_t comes first: where char is signed, a byte such as 0x89 would otherwise
    // widen to a negative number and set the bits of its neighbours.
    const uint32_t n = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(n >> shift) & 63];
  }
  if (i + 1 == bytes.size()) {
    const uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
    out += std::string{kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const uint32_t n = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8;
    out += std::string{kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63], kAlphabet[(n >> 6) & 63], '='};
  }
  return out;
}

std::string DataUri(const std::string& fixture) { return "data:image/png;base64," + Base64(Fixture(fixture)); }

// `edit` runs before this returns, so it may capture locals by reference. Because the image
// message is created first, even an `edit` that does nothing yields an element of the image type.
ve::Element ImageElement(float width, float height, std::function<void(ve::Image&)> edit) {
  ve::Element element;
  ve::Image* image = element.mutable_type()->MutableExtension(ve::imageType)->mutable_image();
  edit(*image);
  Sized(element, width, height);
  return element;
}

// Repeated calls return the same message, so callers can set one field per call. Calling it at all
// makes the processor present on the image, which is what sets a decorated element apart from one
// without a processor.
ve::BorderImageProcessor* Processor(ve::Image& image) {
  return image.mutable_processor()->MutableExtension(ve::borderImageProcessor);
}

class MediaLeafTest : public LeafTest {
 protected:
  // Both caches outlive a single test. Emptying them makes each test decode and load its own
  // pictures and Flare files, which the counts of warnings and requests below depend on.
  void SetUp() override {
    toolkit::ImageCache::Instance().clear();
    toolkit::FlareSource::ClearLoaded();
  }
  // Shows the element and lets its pictures decode.
  void showSettled(const ve::Element& element) {
    // Each round runs the waiting tasks and then a frame, since a decoded picture needs a frame to
    // appear and that frame may start more work. The count is fixed because a looping animation
    // keeps asking for frames. Real network answers are not waited for here; tests that need them
    // poll with AwaitRealCondition.
    showElement(element);
    for (int i = 0; i < 5; ++i) {
      isolate_.runUntilIdle();
      binding_.pump();
    }
  }
  // Renders the whole screen anew for each call and reads the pixel at the middle of the element,
  // so it suits elements that have one colour at their centre.
  Color colourAt(const toolkit::Element& element) {
    const toolkit::Rect rect = globalRect(element);
    return render().pixel(int(rect.center().dx), int(rect.center().dy));
  }
  toolkit::ScopedLogCapture logs_;
};

// ---------------------------------------------------------------- pictures

TEST(ImageConversions, FitsAndBlendModes) {
  // Two modes share kFill: an unknown mode is treated like scale-to-fill. The mode is streamed
  // into the failure message, since the loop would otherwise not tell which pair failed.
  const std::pair<ve::ContentMode, toolkit::BoxFit> fits[] = {
      {ve::CONTENT_MODE_SCALE_ASPECT_FIT, toolkit::BoxFit::kContain},
      {ve::CONTENT_MODE_SCALE_ASPECT_FILL, toolkit::BoxFit::kCover},
      {ve::CONTENT_MODE_CENTER, toolkit::BoxFit::kScaleDown},
      {ve::CONTENT_MODE_SCALE_TO_FILL, toolkit::BoxFit::kFill},
      {ve::CONTENT_MODE_UNKNOWN, toolkit::BoxFit::kFill},
  };
  for (const auto& [mode, fit] : fits) EXPECT_EQ(convertVSContentMode(mode), fit) << mode;
  using B = toolkit::BlendMode;
  // The pairs do not all match by name: ADD is expected as kColor, and an unknown mode falls back
  // to kSrcIn.
  const std::pair<ve::BlendMode, B> modes[] = {
      {ve::BLEND_MODE_DST_ATOP, B::kDstATop}, {ve::BLEND_MODE_DST_IN, B::kDstIn},
      {ve::BLEND_MODE_DST_OUT, B::kDstOut},   {ve::BLEND_MODE_DST_OVER, B::kDstOver},
      {ve::BLEND_MODE_SRC_ATOP, B::kSrcATop}, {ve::BLEND_MODE_SRC_IN, B::kSrcIn},
      {ve::BLEND_MODE_SRC_OUT, B::kSrcOut},   {ve::BLEND_MODE_SRC_OVER, B::kSrcOver},
      {ve::BLEND_MODE_ADD, B::kColor},        {ve::BLEND_MODE_DARKEN, B::kDarken},
      {ve::BLEND_MODE_LIGHTEN, B::kLighten},  {ve::BLEND_MODE_MULTIPLY, B::kMultiply},
      {ve::BLEND_MODE_OVERLAY, B::kOverlay},  {ve::BLEND_MODE_SCREEN, B::kScreen},
      {ve::BLEND_MODE_XOR, B::kXor},          {ve::BLEND_MODE_CLEAR, B::kClear},
      {ve::BLEND_MODE_UNKNOWN, B::kSrcIn},
  };
  for (const auto& [mode, blend] : modes) EXPECT_EQ(convertVSBlendMode(mode), blend) << mode;
}

TEST(ImageConversions, ProtocolRelativeAddressesGetAScheme) {
  // Only a leading double slash gets "http:" put before it. An address with a scheme, or a path
  // with a single slash, comes back unchanged.
  EXPECT_EQ(correctUrl("//cdn.example.org/a.png"), "http://cdn.example.org/a.png");
  EXPECT_EQ(correctUrl("http://example.org/a.png"), "http://example.org/a.png");
  EXPECT_EQ(correctUrl("/a.png"), "/a.png");
}

TEST(ImageConversions, GradientDirections) {
  ve::LinearGradient byLine;
  byLine.add_colors(0xFFFF0000);
  byLine.add_colors(0xFF0000FF);
  // Line points run from 0 to 1 across the box and alignments from -1 to 1, so each coordinate
  // becomes 2v - 1. The start (0.25, unset) gives (-0.5, -1) and the end (1, 0.5) gives (1, 0).
  byLine.mutable_line()->mutable_start()->set_x(0.25);
  byLine.mutable_line()->mutable_end()->set_x(1);
  byLine.mutable_line()->mutable_end()->set_y(0.5);
  toolkit::LinearGradient line = convertVSLinearGradient(byLine);
  EXPECT_EQ(line.begin, (toolkit::Alignment{-0.5, -1}));
  EXPECT_EQ(line.end, (toolkit::Alignment{1, 0}));
  EXPECT_EQ(line.rotation, 0);
  EXPECT_TRUE(line.stops.empty());
  ve::LinearGradient byAngle = byLine;
  // An angle is expressed as a gradient from bottom to top plus a rotation in radians, so 90
  // degrees becomes π/2. The positions are carried over as stops; without positions, as above, the
  // stops stay empty.
  byAngle.set_angle(90);
  byAngle.add_positions(0.2f);
  byAngle.add_positions(0.8f);
  toolkit::LinearGradient angle = convertVSLinearGradient(byAngle);
  EXPECT_EQ(angle.begin, toolkit::Alignment::BottomCenter());
  EXPECT_EQ(angle.end, toolkit::Alignment::TopCenter());
  EXPECT_NEAR(angle.rotation, M_PI / 2, 1e-9);
  ASSERT_EQ(angle.stops.size(), 2u);
  // The position was stored as a float, and 0.8f widened to double is not exactly 0.8, hence the
  // tolerance.
  EXPECT_NEAR(angle.stops[1], 0.8, 1e-6);
  EXPECT_EQ(angle.colors, (std::vector<Color>{Color(0xFFFF0000), Color(0xFF0000FF)}));
  // With the angle cleared, the result is the default direction, bottom to top without rotation,
  // and not the line of `byLine`, which would begin at (-0.5, -1).
  byAngle.clear_angle();
  EXPECT_EQ(convertVSLinearGradient(byAngle).begin, toolkit::Alignment::BottomCenter());
  EXPECT_EQ(convertVSLinearGradient(byAngle).rotation, 0);
}

TEST_F(MediaLeafTest, OnlyTheLastSourceIsShownAndDataUrisNeedNoNetwork) {
  toolkit::testing::LoopbackServer server;
  // The three sources are pictures of different colours, so the pixel at the centre tells which
  // one was chosen.
  showSettled(Row({ImageElement(40, 40, [](ve::Image& image) {
    image.add_sources()->set_url(DataUri("red.png"));
    image.add_sources()->set_url(DataUri("green.png"));
    image.add_sources()->set_url(DataUri("blue.png"));
  })}));
  EXPECT_EQ(colourAt(findOne(ByType<toolkit::ImageView>())), Color(0xFF1E88E5));
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(MediaLeafTest, BytesAssetsAndNetworkAddresses) {
  systest::TempDir folder("leaves");
  // The asset folder is a static setting shared by the whole process. It is remembered here and
  // put back at the end, since later tests would otherwise look up their assets in this test's
  // folder.
  const std::string previous = toolkit::RootAssetBundle::AssetFolder();
  toolkit::RootAssetBundle::SetAssetFolder(folder.path());
  std::filesystem::copy_file(std::string(std::getenv("SYS_TEST_SOURCE_DIR")) + "/testdata/green.png",
                             folder.file("green.png"));
  // One element for each way to name a picture: its bytes, an asset name looked up in the folder
  // set above, and an address. The first two are checked by their drawn colour, the third by its
  // provider.
  showSettled(Row({
      ImageElement(40, 40, [](ve::Image& image) { image.add_sources()->set_imagedata(Fixture("red.png")); }),
      ImageElement(40, 40, [](ve::Image& image) { image.add_sources()->mutable_clientresource()->set_imagename("green.png"); }),
      ImageElement(40, 40, [](ve::Image& image) { image.add_sources()->set_url("//images.example.org/a.png"); }),
  }));
  std::vector<toolkit::Element*> views = find(ByType<toolkit::ImageView>());
  ASSERT_EQ(views.size(), 3u);
  EXPECT_EQ(colourAt(*views[0]), Color(0xFFE53935));
  EXPECT_EQ(colourAt(*views[1]), Color(0xFF43A047));
  const auto& network = static_cast<const toolkit::ImageView&>(views[2]->component());
  // The address is checked on the provider, so the test does not depend on the picture being
  // loaded. The expected URL has gained its scheme, which shows that the leaf passes addresses
  // through the same correction as correctUrl.
  const auto* provider = dynamic_cast<const toolkit::NetworkImage*>(network.image().get());
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(provider->url(), "http://images.example.org/a.png");
  toolkit::RootAssetBundle::SetAssetFolder(previous);
}

TEST_F(MediaLeafTest, WithoutASourceOrAProcessorTheElementIsAContainer) {
  // A source that carries only a width names no picture, so it counts the same as having no
  // source. Neither element may build a leaf.
  showSettled(Row({
      ImageElement(40, 40, [](ve::Image& image) { image.add_sources()->set_width(10); }),
      ImageElement(40, 40, [](ve::Image&) {}),
  }));
  EXPECT_TRUE(find(ByType<YogaLeaf>()).empty());
  // With a processor, its decoration shows without a picture.
  showSettled(Row({ImageElement(40, 40, [](ve::Image& image) {
    // Both calls edit the same processor. It is enough to make the element a leaf with its clip,
    // though there is still no ImageView inside.
    Processor(image)->set_borderwidth(4);
    Processor(image)->set_bordercolor(0xFF000000);
  })}));
  EXPECT_EQ(find(ByType<YogaLeaf>()).size(), 1u);
  EXPECT_TRUE(find(ByType<toolkit::ImageView>()).empty());
  EXPECT_EQ(find(ByType<toolkit::ClipRRect>()).size(), 1u);
}

TEST_F(MediaLeafTest, BadPicturesShowNothingAndTheRestOfTheScreenStays) {
  // The first picture fails because '%' is not a base64 character, the second because its bytes
  // are in no picture format. The container after them shows that the failures stay within their
  // own elements.
  showSettled(Row({
      ImageElement(40, 40, [](ve::Image& image) { image.add_sources()->set_url("data:image/png;base64,%%%"); }),
      ImageElement(40, 40, [](ve::Image& image) { image.add_sources()->set_imagedata("not a picture"); }),
      Container(40, 40, 0xFF43A047),
  }));
  const toolkit::Image frame = render();
  // The default gap of 8 puts the three centres at x = 24, 72 and 120, and at y = 24. White in the
  // first two places means that nothing was drawn there.
  EXPECT_EQ(frame.pixel(24, 24), Color(0xFFFFFFFF));
  EXPECT_EQ(frame.pixel(72, 24), Color(0xFFFFFFFF));
  EXPECT_EQ(frame.pixel(120, 24), Color(0xFF43A047));
  // Filtering by logger and level keeps other messages out of the count. Exactly two means one
  // warning for each bad picture, not one for each frame that was pumped.
  int warnings = 0;
  for (const toolkit::LogRecord& record : logs_.records()) {
    if (record.loggerName == "elements.leaves" && record.level == toolkit::Level::kWarning) ++warnings;
  }
  EXPECT_EQ(warnings, 2);
}

// Every blend mode tinting the badge (an orange disc holding a teal square on
// transparent ground) with a half-transparent purple.
TEST_F(MediaLeafTest, TintsWithEachBlendMode) {
  std::vector<ve::Element> row;
  // Runs over the range of the generated enum, so a mode added at its end joins the picture and
  // the golden has to be renewed. Each badge takes 48 points with its margins, so eight fit on a
  // line of 400 before the row wraps.
  for (int mode = ve::BlendMode_MIN; mode <= ve::BlendMode_MAX; ++mode) {
    row.push_back(ImageElement(40, 40, [mode](ve::Image& image) {
      image.add_sources()->set_imagedata(Fixture("badge.png"));
      ve::Tint* tint = Processor(image)->mutable_imagetint();
      tint->set_color(0xB07B1FA2);
      tint->set_blendmode(ve::BlendMode(mode));
    }));
  }
  showSettled(Row(std::move(row)));
  EXPECT_TRUE(toolkit::testing::MatchesGolden(render(), "elements_image_tints", 2));
}

// A gradient by line, by angle and by default direction over the quadrants
// picture, a circular clip, rounded corners and a border, and the three fits.
TEST_F(MediaLeafTest, ProcessorsAndFits) {
  // The gradient fades from mostly opaque white to transparent white, so its direction can be read
  // from which quadrants stay visible. `direction` may leave the gradient untouched, which
  // exercises the default.
  auto gradient = [](std::function<void(ve::LinearGradient&)> direction) {
    return ImageElement(60, 60, [direction](ve::Image& image) {
      image.add_sources()->set_imagedata(Fixture("quadrants.png"));
      ve::LinearGradient* g = Processor(image)->mutable_lineargradient();
      g->add_colors(0xC0FFFFFF);
      g->add_colors(0x00FFFFFF);
      direction(*g);
    });
  };
  // The fit is set together with a processor, so these elements test the clip and border along
  // with the scaling, whereas `plain` below sets the same fits without creating a processor.
  auto shaped = [](ve::ContentMode mode, std::function<void(ve::BorderImageProcessor&)> shape) {
    return ImageElement(60, 60, [mode, shape](ve::Image& image) {
      image.add_sources()->set_imagedata(Fixture("quadrants.png"));
      image.set_contentmode(mode);
      shape(*Processor(image));
    });
  };
  auto plain = [](ve::ContentMode mode) {
    return ImageElement(60, 60, [mode](ve::Image& image) {
      image.add_sources()->set_imagedata(Fixture("quadrants.png"));
      image.set_contentmode(mode);
    });
  };
  // Ten elements of 60 points take 68 each with their margins, so five fit on a line and the
  // picture has two lines. Changing their order or size changes the golden.
  showSettled(Row({
      gradient([](ve::LinearGradient& g) {
        g.mutable_line()->mutable_start()->set_x(0);
        g.mutable_line()->mutable_end()->set_x(1);
      }),
      gradient([](ve::LinearGradient& g) { g.set_angle(45); }),
      gradient([](ve::LinearGradient&) {}),
      shaped(ve::CONTENT_MODE_SCALE_ASPECT_FILL, [](ve::BorderImageProcessor& p) { p.set_circular(true); }),
      shaped(ve::CONTENT_MODE_SCALE_ASPECT_FIT,
             [](ve::BorderImageProcessor& p) {
               p.set_cornerradius(14);
               p.set_borderwidth(4);
               p.set_bordercolor(0xFF6D4C41);
             }),
      shaped(ve::CONTENT_MODE_SCALE_TO_FILL,
             [](ve::BorderImageProcessor& p) {
               // A circle and a border together: the outline has to follow the round clip, unlike
               // the bordered element before it, which has corners of radius 14.
               p.set_circular(true);
               p.set_borderwidth(3);
               p.set_bordercolor(0xFF000000);
             }),
      plain(ve::CONTENT_MODE_SCALE_ASPECT_FIT),
      plain(ve::CONTENT_MODE_SCALE_ASPECT_FILL),
      plain(ve::CONTENT_MODE_CENTER),
      plain(ve::CONTENT_MODE_SCALE_TO_FILL),
  }));
  EXPECT_TRUE(toolkit::testing::MatchesGolden(render(), "elements_image_processors", 2));
}

// ---------------------------------------------------------------- animations

// A 100 × 100 document of 30 frames at 30 per second: a red square moving right.
const char* kMovingSquare = R"({"v":"5.5.2","fr":30,"ip":0,"op":30,"w":100,"h":100,"nm":"t","ddd":0,"assets":[],
"layers":[{"ddd":0,"ind":1,"ty":4,"nm":"box","sr":1,"ao":0,"ip":0,"op":30,"st":0,"bm":0,
 "ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},
       "p":{"a":1,"k":[{"t":0,"s":[20,50,0],"e":[80,50,0],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":30,"s":[80,50,0]}]},
       "a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},
 "shapes":[{"ty":"gr","nm":"g","it":[
   {"ty":"rc","d":1,"nm":"r","s":{"a":0,"k":[20,20]},"p":{"a":0,"k":[0,0]},"r":{"a":0,"k":0}},
   {"ty":"fl","nm":"f","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100},"r":1},
   {"ty":"tr","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},"o":{"a":0,"k":100}}]}]}]})";

// The element has the size of the kMovingSquare document, 100 × 100, so with no gap around it a
// position in the document is the same position on the screen.
ve::Element AnimationElement(std::function<void(ve::AnimatedVectorType&)> edit) {
  ve::Element element;
  edit(*element.mutable_type()->MutableExtension(ve::animatedVectorType));
  Sized(element, 100, 100);
  return element;
}

TEST_F(MediaLeafTest, LottieFromTextPlaysOnceOrLooping) {
  for (bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "looping" : "once");
    // The gap of 0 passed at the end puts the animation at the origin, which the pixel positions
    // below take for granted.
    showSettled(Row({AnimationElement([loop](ve::AnimatedVectorType& type) {
                      type.mutable_animation()->set_animation(kMovingSquare);
                      type.set_loop(loop);
                      type.set_contentmode(ve::CONTENT_MODE_SCALE_ASPECT_FIT);
                    })},
                    0));
    const auto& view = static_cast<const toolkit::LottieView&>(findOne(ByType<toolkit::LottieView>()).component());
    EXPECT_EQ(view.args().repeat, loop);
    EXPECT_EQ(view.args().fit, toolkit::BoxFit::kContain);
    // The document lasts one second and its square moves evenly from x = 20 to x = 80. After 1.5
    // seconds a single run has ended with the square covering 70 to 90, while a looping one is
    // half way through its second run, covering about 40 to 60. So x = 80 and x = 50 tell the two
    // apart.
    binding_.pump(toolkit::Milliseconds(1500));
    binding_.pump(toolkit::Milliseconds(16));
    // Once: the last frame stays (the square at the right); looping: half way.
    const toolkit::Image frame = render();
    // Green is tested as well because the white ground also has a high red value.
    auto redAt = [&frame](int x) { return frame.pixel(x, 50).red() > 200 && frame.pixel(x, 50).green() < 80; };
    EXPECT_EQ(redAt(80), !loop);
    EXPECT_EQ(redAt(50), loop);
    // Takes the view down, so the second round starts with a new LottieView and not with the first
    // one's progress.
    show(toolkit::Make<toolkit::SizedBox>(0.0, 0.0));
  }
}

TEST_F(MediaLeafTest, LottieFromTheNetworkAndADocumentThatDoesNotParse) {
  toolkit::testing::LoopbackServer server;
  server.route("GET", "/square.json", toolkit::testing::Answer{.chunks = {kMovingSquare}});
  // Uses showElement and not showSettled, since the answer comes over a real socket and has to be
  // awaited in real time. The second element's text, a lone brace, is not valid JSON.
  showElement(Row({AnimationElement([&server](ve::AnimatedVectorType& type) {
                    type.mutable_animation()->set_url(server.url("/square.json"));
                  }),
                  AnimationElement([](ve::AnimatedVectorType& type) { type.mutable_animation()->set_animation("{"); })},
                  0));
  // Looks at x = 20, where the square starts. It leaves that point once its centre passes 30,
  // about a sixth of a second into the run, so the frame is checked after each step of 16 ms and
  // the first one that shows the square ends the wait.
  ASSERT_TRUE(toolkit::testing::AwaitRealCondition([&] {
    binding_.pump(toolkit::Milliseconds(16));
    const toolkit::Image frame = render();
    return frame.pixel(20, 50).red() > 200 && frame.pixel(20, 50).green() < 80;
  }));
  // Many frames have been pumped by now, so a single request shows that new frames do not fetch
  // the document again.
  EXPECT_EQ(server.requests().size(), 1u);
  const toolkit::Image frame = render();
  // The second element covers x = 100 to 200. It must stay white at points all along its width, so
  // a document that fails to parse draws nothing.
  for (int x = 100; x < 200; x += 10) EXPECT_EQ(frame.pixel(x, 50), Color(0xFFFFFFFF)) << x;
  bool logged = false;
  // `rfind` with position 0 is a test for a prefix. The rest of the line is left open, so the
  // wording of the parse error may change.
  for (const std::string& line : logs_.lines()) logged = logged || line.rfind("WARNING elements.leaves animation", 0) == 0;
  EXPECT_TRUE(logged);
}

// ---------------------------------------------------------------- SVG

const char* kDrawing = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50" viewBox="0 0 100 50">
<rect width="100" height="50" fill="#90CAF9"/><circle cx="25" cy="25" r="20" fill="#E53935"/>
<rect x="55" y="10" width="35" height="30" fill="#43A047"/></svg>)";

TEST_F(MediaLeafTest, SvgIsFittedCentredAndMatchesTheReferenceRenderer) {
  systest::TempDir folder("leaves");
  { std::ofstream(folder.file("drawing.svg")) << kDrawing; }
  // The drawing is rendered at 200 × 100, twice its own size, on white. That is the scale the leaf
  // should reach in its box, so the two pictures can be compared pixel by pixel. The test needs
  // rsvg-convert on the path, and the assertion below stops it when the command fails.
  const std::string command = "rsvg-convert -w 200 -h 100 -b white -o " + folder.file("reference.png") + " " +
                              folder.file("drawing.svg");
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const toolkit::Image reference = toolkit::Image::ReadPng(folder.file("reference.png"));
  ASSERT_EQ(reference.width(), 200);
  ASSERT_EQ(reference.height(), 100);

  ve::Element svg;
  svg.mutable_type()->MutableExtension(contrib::svgType)->set_data(kDrawing);
  // A square box for a drawing twice as wide as high: the scale is the smaller of 200/100 and
  // 200/50, so 2, which leaves a band of 50 points above and below.
  Sized(svg, 200, 200);
  showSettled(Row({svg}, 0));
  // The view itself fills the element, so the centring happens when the picture is painted and not
  // in the layout.
  const toolkit::Rect box = globalRect(ByType<toolkit::PictureView>());
  EXPECT_EQ(box, toolkit::Rect(0, 0, 200, 200));
  const toolkit::Image frame = render();
  // Fitted to 200 × 100, centred: rows 50 to 150.
  // Anti-aliased edges may differ a little; a shift of one pixel would not.
  int over = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; ++x) {
      // The reference has no empty bands, so its row y is row y + 50 of the frame.
      const Color a = frame.pixel(x, y + 50), b = reference.pixel(x, y);
      int worst = 0;
      // A pixel is judged by its worst channel, so a large error in one colour is not averaged
      // away by the other two.
      for (int delta : {a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue()}) {
        worst = std::max(worst, std::abs(delta));
      }
      if (worst > 8) ++over;
    }
  }
  // No pixel may differ by more than 8 levels. This is an EXPECT, so a failing test goes on to
  // write both pictures for comparison.
  EXPECT_LE(over, 0);
  if (over > 0) {
    frame.writePng(toolkit::testing::TestOutputPath("svg_frame.png"));
    reference.writePng(toolkit::testing::TestOutputPath("svg_reference.png"));
  }
  // Rows 25 and 175 lie in the middle of the two bands, which would be coloured if the drawing
  // were stretched to the box.
  EXPECT_EQ(frame.pixel(100, 25), Color(0xFFFFFFFF));
  EXPECT_EQ(frame.pixel(100, 175), Color(0xFFFFFFFF));
}

TEST_F(MediaLeafTest, AnSvgDocumentThatDoesNotParseShowsNothing) {
  ve::Element svg;
  svg.mutable_type()->MutableExtension(contrib::svgType)->set_data("<svg");
  Sized(svg, 50, 50);
  // With no gap the broken drawing covers x = 0 to 50 and the container 50 to 90, so the container
  // at x = 70 also shows that the failed leaf keeps its place in the layout.
  showSettled(Row({svg, Container(40, 40, 0xFF43A047)}, 0));
  EXPECT_EQ(render().pixel(25, 25), Color(0xFFFFFFFF));
  EXPECT_EQ(render().pixel(70, 20), Color(0xFF43A047));
  bool logged = false;
  for (const std::string& line : logs_.lines()) logged = logged || line.rfind("WARNING elements.leaves SVG", 0) == 0;
  EXPECT_TRUE(logged);
}

// ---------------------------------------------------------------- collections

TEST(CollectionInsets, EdgeInsetsFromDimensionEdges) {
  auto set = [](ve::Dimension* d, float v) {
    d->set_value(v);
    d->set_unit(ve::DIMENSION_UNIT_FRACTION);  // units are ignored
  };
  ve::DimensionEdges allAndLeft;
  set(allAndLeft.mutable_all(), 8);
  set(allAndLeft.mutable_left(), 4);
  // The more specific edge wins: `left` is 4, and the three others fall back to `all`. std::get
  // throws when the variant holds the other kind of insets, so this line also checks that plain
  // insets were built.
  EXPECT_EQ(std::get<toolkit::EdgeInsets>(buildEdgeInsets(allAndLeft)), toolkit::EdgeInsets::LTRB(4, 8, 8, 8));
  ve::DimensionEdges startAndLeft;
  set(startAndLeft.mutable_start(), 4);
  set(startAndLeft.mutable_left(), 10);
  // Setting `start` switches the result to directional insets, and `left` is then ignored: its 10
  // appears nowhere.
  EXPECT_EQ(std::get<toolkit::EdgeInsetsDirectional>(buildEdgeInsets(startAndLeft)),
            (toolkit::EdgeInsetsDirectional{4, 0, 0, 0}));
  ve::DimensionEdges withFallbacks = startAndLeft;
  set(withFallbacks.mutable_horizontal(), 6);
  set(withFallbacks.mutable_vertical(), 2);
  set(withFallbacks.mutable_bottom(), 3);
  // The order is start, top, end, bottom. `start` keeps its own 4, the end has no value and takes
  // `horizontal`, the top takes `vertical`, and `bottom` keeps its own 3 over `vertical`.
  EXPECT_EQ(std::get<toolkit::EdgeInsetsDirectional>(buildEdgeInsets(withFallbacks)),
            (toolkit::EdgeInsetsDirectional{4, 2, 6, 3}));
  // With no edges set the result is plain zero insets, not directional ones.
  EXPECT_EQ(std::get<toolkit::EdgeInsets>(buildEdgeInsets(ve::DimensionEdges())), toolkit::EdgeInsets::Zero());
}

TEST_F(MediaLeafTest, AHorizontalCollectionScrollsHorizontallyWithItsInsets) {
  ve::Element list;
  auto* type = list.mutable_type()->MutableExtension(ve::collectionType);
  type->set_orientation(ve::COLLECTION_TYPE_ORIENTATION_HORIZONTAL);
  type->mutable_contentinset()->mutable_all()->set_value(8);
  type->mutable_contentinset()->mutable_left()->set_value(4);
  // Six items of 100 points in a list 300 wide leave plenty to scroll. The insets put the first
  // item at x = 4 to 104 and y = 8 to 68, so the point (50, 40) used below lies inside it.
  for (uint32_t color : {0xFFE53935u, 0xFF43A047u, 0xFF1E88E5u, 0xFFFDD835u, 0xFF8E24AAu, 0xFF00897Bu}) {
    *list.add_childelements() = Container(100, 60, color);
  }
  // The height is that of an item plus the top and bottom insets: 60 + 8 + 8.
  Sized(list, 300, 76);
  showSettled(Row({list}, 0));
  const auto& view = static_cast<const toolkit::ListView&>(findOne(ByType<toolkit::ListView>()).component());
  EXPECT_EQ(view.args().scrollDirection, toolkit::Axis::kHorizontal);
  EXPECT_EQ(view.args().padding, toolkit::EdgeInsets::LTRB(4, 8, 8, 8));
  EXPECT_EQ(render().pixel(50, 40), Color(0xFFE53935));
  // Each item is a layout root of its own, below the screen's.
  EXPECT_GT(find(ByType<YogaRoot>()).size(), 2u);
  // A vertical drag leaves it; a horizontal one moves the first item away.
  dragAt(ByType<toolkit::ListView>(), {0, -150});
  pumpUntilSettled();
  EXPECT_EQ(render().pixel(50, 40), Color(0xFFE53935));
  dragAt(ByType<toolkit::ListView>(), {-150, 0});
  pumpUntilSettled();
  // How far the list comes to rest is left open, so the point must only differ from the first
  // item. Since the items touch, it must not be white either: that would mean the list had drawn
  // nothing there.
  EXPECT_NE(render().pixel(50, 40), Color(0xFFE53935));
  EXPECT_NE(render().pixel(50, 40), Color(0xFFFFFFFF));
}

// ---------------------------------------------------------------- Flare

ve::Element FlareElement(const std::string& url, const std::string& data) {
  // The url and the data are both set on the message, so a test can offer both and see which of
  // them the leaf uses.
  ve::Element element;
  auto* type = element.mutable_type()->MutableExtension(contrib::flareType);
  type->set_url(url);
  type->set_data(data);
  type->set_animationname("wave");
  Sized(element, 80, 50);
  return element;
}

// The record of what is played sits on a render object somewhere below the FlareActor's element,
// so this walks down the tree until it meets one. The reference belongs to the shown tree and must
// not be kept after another element is shown.
const toolkit::RenderFlareActor& Actor(const toolkit::Element& element) {
  const toolkit::RenderFlareActor* actor = nullptr;
  std::function<void(const toolkit::Element&)> visit = [&](const toolkit::Element& e) {
    if (const auto* r = dynamic_cast<const toolkit::RenderObjectElement*>(&e)) {
      if (auto* a = dynamic_cast<const toolkit::RenderFlareActor*>(r->renderObject())) actor = a;
    }
    if (actor == nullptr) e.visitChildren([&](toolkit::Element& child) { visit(child); });
  };
  visit(element);
  EXPECT_NE(actor, nullptr);
  return *actor;
}

TEST_F(MediaLeafTest, FlareWithDataPlaysItsBytesAndFetchesNothing) {
  toolkit::testing::LoopbackServer server;
  // Offers both an address and data. The bytes win: the record holds them and no source, and the
  // server sees no request.
  showSettled(Row({FlareElement(server.url("/robot.flr"), "FLARE")}, 0));
  const toolkit::FlareRecord& record = Actor(findOne(ByType<toolkit::FlareActor>())).record();
  EXPECT_EQ(record.bytes, (std::vector<uint8_t>{'F', 'L', 'A', 'R', 'E'}));
  EXPECT_FALSE(record.source);
  EXPECT_EQ(record.animation, "wave");
  EXPECT_EQ(record.fit, toolkit::BoxFit::kFill);
  EXPECT_EQ(record.alignment, toolkit::Alignment::Center());
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(MediaLeafTest, FlareFromAUrlLoadsThroughTheSharedClient) {
  toolkit::testing::LoopbackServer server;
  // The body is sent in two chunks, so the bytes compared below are right only if the pieces are
  // joined in order.
  server.route("GET", "/robot.flr", toolkit::testing::Answer{.chunks = {"FL", "ARE"}});
  showElement(Row({FlareElement(server.url("/robot.flr"), ""), FlareElement(server.url("/robot.flr"), "")}, 0));
  // Both leaves have to hold their bytes before the checks start, so one that is still loading
  // sends the wait into another round.
  ASSERT_TRUE(toolkit::testing::AwaitRealCondition([&] {
    binding_.pump();
    for (toolkit::Element* actor : find(ByType<toolkit::FlareActor>())) {
      if (!Actor(*actor).record().loadedBytes) return false;
    }
    return true;
  }));
  for (toolkit::Element* actor : find(ByType<toolkit::FlareActor>())) {
    const toolkit::FlareRecord& record = Actor(*actor).record();
    ASSERT_TRUE(record.source);
    EXPECT_EQ(record.source->toString(), "NetworkFlare(" + server.url("/robot.flr") + ")");
    EXPECT_EQ(std::string(record.loadedBytes->begin(), record.loadedBytes->end()), "FLARE");
  }
  // Equal sources are fetched once.
  EXPECT_EQ(server.requests().size(), 1u);
  // Compares addresses: both calls must return the same client object, and that client must keep
  // the toolkit's default cap on the size of a response.
  EXPECT_EQ(&internal::NetworkFlare::SharedHttpClient(), &internal::NetworkFlare::SharedHttpClient());
  EXPECT_EQ(internal::NetworkFlare::SharedHttpClient().settings().maxResponseBytes, toolkit::kDefaultMaxResponseBytes);
}

// A Flare file that cannot be fetched is logged once, by the player's source,
// however many leaves play it; the leaves show nothing.
TEST_F(MediaLeafTest, AFlareUrlThatCannotBeFetchedIsLoggedOnce) {
  // No route is registered for the address used below, so the fetch cannot succeed.
  toolkit::testing::LoopbackServer server;
  const std::string missing = server.url("/missing.flr");
  const std::string line = "WARNING flare Flare file NetworkFlare(" + missing + ") failed to load: Error: " +
                           kFlareFetchErrorText + missing;
  // Counts by a part of the message, so a second report with different details would count too.
  // The complete line is looked for separately further down.
  auto failures = [&] {
    const std::vector<std::string> lines = logs_.lines();
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.find("failed to load") != std::string::npos; });
  };
  showElement(Row({FlareElement(missing, ""), FlareElement(missing, "")}, 0));
  ASSERT_TRUE(toolkit::testing::AwaitRealCondition([&] {
    binding_.pump();
    return failures() > 0;
  })) << ::testing::PrintToString(logs_.lines());
  // The wait above ends at the first failure. These extra rounds give a second report, from the
  // other leaf, the chance to turn up before the count is taken.
  for (int i = 0; i < 5; ++i) {
    isolate_.runUntilIdle();
    binding_.pump();
  }
  EXPECT_EQ(failures(), 1) << ::testing::PrintToString(logs_.lines());
  const std::vector<std::string> lines = logs_.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << ::testing::PrintToString(lines);
  // The failed load is shared as well: the second leaf neither repeats the request nor ends up
  // with bytes.
  EXPECT_EQ(server.requests().size(), 1u);
  for (toolkit::Element* actor : find(ByType<toolkit::FlareActor>())) EXPECT_FALSE(Actor(*actor).record().loadedBytes);
}

TEST_F(MediaLeafTest, NetworkFlareEqualityAndFailures) {
  // Two sources are equal when their addresses are. These objects are only compared and printed,
  // never loaded, so the host in them does not matter.
  EXPECT_EQ(internal::NetworkFlare("https://a/x.flr"), internal::NetworkFlare("https://a/x.flr"));
  EXPECT_FALSE(internal::NetworkFlare("https://a/x.flr") == internal::NetworkFlare("https://a/y.flr"));
  EXPECT_EQ(internal::NetworkFlare("https://a/x.flr").toString(), "NetworkFlare(https://a/x.flr)");
  EXPECT_EQ(internal::NetworkFlare("https://a/x.flr").source(), internal::NetworkFlare("https://a/x.flr").source());

  toolkit::testing::LoopbackServer server;
  // The connection breaks after 1000 of the 4000 bytes, so the load fails in the middle of a body
  // that had begun normally.
  server.route("GET", "/reset.flr",
               toolkit::testing::Answer{.chunks = {std::string(4000, 'f')}, .resetAfterBodyBytes = 1000});
  const std::string missing = server.url("/missing.flr");
  // Loads directly, without a leaf. The NetworkFlare is a temporary that is gone after this
  // statement, so the result must not depend on it staying alive.
  auto notFound = internal::NetworkFlare(missing).load();
  ASSERT_TRUE(toolkit::testing::AwaitRealCondition([&] { return notFound.isCompleted(); }));
  ASSERT_TRUE(notFound.hasError());
  EXPECT_EQ(notFound.error().text(), std::string("Error: ") + kFlareFetchErrorText + missing);
  auto reset = internal::NetworkFlare(server.url("/reset.flr")).load();
  ASSERT_TRUE(toolkit::testing::AwaitRealCondition([&] { return reset.isCompleted(); }));
  ASSERT_TRUE(reset.hasError());
  // A broken transfer has to surface as an HttpException and must not complete with the part of
  // the body that did arrive. It is recognised by its type, while the missing file above is
  // recognised by its text.
  EXPECT_NE(toolkit::ErrorAs<toolkit::HttpException>(reset.error().error), nullptr) << reset.error().text();
}

TEST_F(MediaLeafTest, AReadErrorOrABodyPastTheCapCancelsTheBodyStream) {
  // Each case feeds a body to a reader with a limit of 5 bytes and names the error it should end
  // with. Neither feed closes the stream, so the reader has to finish by itself.
  struct Case {
    const char* name;
    std::function<void(const toolkit::StreamController<toolkit::ByteChunk>&)> feed;
    std::string error;
  } cases[] = {
      {"a read error",
       [](const auto& body) {
         // Three bytes are below the limit, so the failure can come only from the error that
         // follows.
         body.add({1, 2, 3});
         body.addError(toolkit::AsyncError::Of(toolkit::SocketException("Connection reset")));
       },
       "SocketException: Connection reset"},
      {"past the cap",
       [](const auto& body) {
         // The first chunk fits and the second brings the total to 6, so the limit applies to the
         // sum and not to a single chunk.
         body.add({1, 2, 3});
         body.add({4, 5, 6});
       },
       "HttpException: Response body exceeds the limit of 5 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    toolkit::StreamController<toolkit::ByteChunk> body;
    bool cancelled = false;
    // Registered before the reader subscribes, so a cancellation at any later point is noticed.
    body.onCancel([&cancelled] { cancelled = true; });
    auto read = internal::ReadWholeBody(body.stream(), 5);
    c.feed(body);
    // Delivers what was fed; until the tasks have run, the read need not be complete.
    isolate_.runUntilIdle();
    ASSERT_TRUE(read.isCompleted());
    ASSERT_TRUE(read.hasError());
    EXPECT_EQ(read.error().text(), c.error);
    // The reader must give up its subscription when it fails, or the sender would go on producing
    // a body that nobody reads.
    EXPECT_TRUE(cancelled);
  }
  // The counterpart that succeeds: 2 + 3 bytes come to exactly 5, so the limit itself is still
  // allowed. Here the stream is closed, which is how the reader learns that the body is complete.
  toolkit::StreamController<toolkit::ByteChunk> body;
  auto read = internal::ReadWholeBody(body.stream(), 5);
  body.add({1, 2});
  body.add({3, 4, 5});
  body.close();
  isolate_.runUntilIdle();
  ASSERT_TRUE(read.isCompleted() && !read.hasError());
  EXPECT_EQ(*read.value(), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace dockui::elements
