#include "platform/toolkit/pictures/players.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/localization/asset_bundle.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/pictures/lottie_check.h"
#include "platform/toolkit/pictures/vector_picture.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/await_real.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/images/testing/test_files.h"

namespace toolkit {
namespace {

using testing::AwaitRealCondition;

// A 100 × 100 document of 30 frames at 30 per second: a red 20 × 20 square
// whose centre moves from (20, 50) to (80, 50), linearly.
const char* kMovingSquare = R"({"v":"5.5.2","fr":30,"ip":0,"op":30,"w":100,"h":100,"nm":"t","ddd":0,"assets":[],
"layers":[{"ddd":0,"ind":1,"ty":4,"nm":"box","sr":1,"ao":0,"ip":0,"op":30,"st":0,"bm":0,
 "ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},
       "p":{"a":1,"k":[{"t":0,"s":[20,50,0],"e":[80,50,0],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":30,"s":[80,50,0]}]},
       "a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},
 "shapes":[{"ty":"gr","nm":"g","it":[
   {"ty":"rc","d":1,"nm":"r","s":{"a":0,"k":[20,20]},"p":{"a":0,"k":[0,0]},"r":{"a":0,"k":0}},
   {"ty":"fl","nm":"f","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100},"r":1},
   {"ty":"tr","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},"o":{"a":0,"k":100}}]}]}]})";

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The x of the square's centre in row 50 of the shown frame (red pixels), or -1.
double SquareCentre(const Image& image, int row) {
  int first = -1, last = -1;
  for (int x = 0; x < image.width(); ++x) {
    Color c = image.pixel(x, row);
    if (c.alpha() > 128 && c.red() > 200 && c.green() < 60) {
      if (first < 0) first = x;
      last = x;
    }
  }
  return first < 0 ? -1 : (first + last + 1) / 2.0;
}

class PlayersTest : public testing::WidgetTest {
 protected:
  void SetUp() override {
    setWindow({100, 100});
    FlareSource::ClearLoaded();
  }
};

TEST_F(PlayersTest, TheCompositionKnowsItsSizeFramesAndTheFrameOfATime) {
  auto composition = LottieComposition::Parse(Bytes(kMovingSquare));
  EXPECT_EQ(composition->size(), (Size{100, 100}));
  EXPECT_EQ(composition->frameRate(), 30);
  EXPECT_EQ(composition->totalFrames(), 30);
  EXPECT_EQ(composition->duration(), Seconds(1));
  EXPECT_EQ(composition->frameAt(Milliseconds(0), false), 0);
  EXPECT_EQ(composition->frameAt(Milliseconds(500), false), 15);
  EXPECT_EQ(composition->frameAt(Milliseconds(5000), false), 29);
  EXPECT_EQ(composition->frameAt(Milliseconds(1500), true), 15);
  EXPECT_THROW(LottieComposition::Parse(Bytes("{\"v\":")), PictureDecodeException);
  EXPECT_THROW(LottieComposition::Parse(Bytes("not json")), PictureDecodeException);
}

// The rate comes from the document: one that is not finite, or so low that the
// duration overflows, is refused; a very high one still gives frames in range.
TEST_F(PlayersTest, TheFrameRateIsUsableOrTheDocumentIsRefused) {
  auto withRate = [](const std::string& rate) {
    std::string text = kMovingSquare;
    text.replace(text.find(R"("fr":30)"), 7, R"("fr":)" + rate);
    return Bytes(text);
  };
  for (const char* refused : {"1e300", "1e-30", "-1", "0"}) {
    EXPECT_THROW(LottieComposition::Parse(withRate(refused)), PictureDecodeException) << refused;
  }
  auto fast = LottieComposition::Parse(withRate("1e30"));
  EXPECT_EQ(fast->frameAt(Milliseconds(0), false), 0);
  EXPECT_EQ(fast->frameAt(Seconds(1), false), 29);
  for (Duration elapsed : {Milliseconds(1), Seconds(1), Seconds(86400)}) {
    const int frame = fast->frameAt(elapsed, true);
    EXPECT_GE(frame, 0) << elapsed.count();
    EXPECT_LT(frame, 30) << elapsed.count();
  }
}

TEST_F(PlayersTest, ALottieDocumentShowsItsShapeAtTheFrameOfTheElapsedTime) {
  struct Case {
    bool repeat;
    Duration after;
    double centre;  // of the square, in the window
  };
  const Case cases[] = {
      {false, Milliseconds(0), 20},   {false, Milliseconds(500), 50}, {false, Milliseconds(3000), 78},
      {true, Milliseconds(0), 20},    {true, Milliseconds(1500), 50}, {true, Milliseconds(2000), 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.repeat) + " after " + std::to_string(c.after.count()));
    show(Make<Align>(Alignment::TopLeft(),
                     LottieView::Memory(Bytes(kMovingSquare), {.width = 100, .height = 100, .repeat = c.repeat})));
    binding_.pump();  // the ticker's first frame: elapsed 0
    if (c.after.count() > 0) binding_.pump(c.after);
    EXPECT_NEAR(SquareCentre(binding_.renderImage(), 50), c.centre, 2.5);
  }
  EXPECT_TRUE(testing::MatchesGolden(binding_.renderImage(), "lottie_square", 2));
  // Played once, nothing is left to tick.
  show(Make<Align>(Alignment::TopLeft(), LottieView::Memory(Bytes(kMovingSquare), {.repeat = false})));
  binding_.pump(Seconds(2));
  EXPECT_LT(binding_.pumpAndSettle(), 100);
}

TEST_F(PlayersTest, LottieFitsAndAlignsInItsBox) {
  // Contain in 100 × 50: the composition at half size, at the right end.
  show(Make<Align>(Alignment::TopLeft(),
                   LottieView::Memory(Bytes(kMovingSquare), {.width = 100, .height = 50,
                                                              .alignment = Alignment::CenterRight(),
                                                              .animate = false})));
  binding_.pump();
  EXPECT_NEAR(SquareCentre(binding_.renderImage(), 25), 50 + 10, 2);
}

TEST_F(PlayersTest, LottieLoadsFromAssetsAndADocumentThatDoesNotParseDrawsNothing) {
  systest::TempDir folder("toolkit-pictures");
  std::string previous = RootAssetBundle::AssetFolder();
  RootAssetBundle::SetAssetFolder(folder.path());
  {
    std::ofstream(folder.file("square.json")) << kMovingSquare;
    std::ofstream(folder.file("broken.json")) << "{\"layers\": [";
  }
  show(Make<Align>(Alignment::TopLeft(), LottieView::Asset("square.json", {.animate = false})));
  binding_.pump();
  EXPECT_NEAR(SquareCentre(binding_.renderImage(), 50), 20, 2.5);

  std::string seen;
  show(Make<Align>(Alignment::TopLeft(), LottieView::Asset("broken.json", {.width = 100, .height = 100})));
  binding_.pump();
  EXPECT_EQ(binding_.renderImage().pixel(50, 50), Color::Transparent());
  show(LottieView::Asset("broken.json", {.errorBuilder = [&](BuildContext&, const AsyncError& error) -> ComponentRef {
    seen = error.text();
    return SizedBox::Shrink();
  }}));
  binding_.pump();
  RootAssetBundle::SetAssetFolder(previous);
  EXPECT_NE(seen.find("PictureDecodeException"), std::string::npos) << seen;
}

TEST_F(PlayersTest, LottieLoadsFromAUrl) {
  testing::LoopbackServer server;
  server.route("GET", "/square.json", testing::Answer{.chunks = {kMovingSquare}});
  show(Make<Align>(Alignment::TopLeft(), LottieView::Network(server.url("/square.json"), {.animate = false})));
  ASSERT_TRUE(AwaitRealCondition([&] {
    binding_.pump();
    return SquareCentre(binding_.renderImage(), 50) > 0;
  }));
  EXPECT_NEAR(SquareCentre(binding_.renderImage(), 50), 20, 2.5);
}

// The library reads a document recursively: a document that nests deeper than
// ordinary animations do, in groups, arrays or precompositions, is refused
// through the player's load error instead of overflowing the stack, and
// brackets in strings are no nesting. The check counts the levels of what it
// skips by the bitmaps of 64 bytes at a time, and outside precompositions
// first by the opening brackets alone: the rows at the last level allowed,
// of many brackets side by side, and of strings that hold quotes, brackets
// and backslashes at every place in a block are where that would go wrong.
TEST_F(PlayersTest, ADocumentNestedTooDeeplyIsRefusedWithTheLoadError) {
  const std::string square(kMovingSquare);
  const std::string group = R"({"ty":"gr","nm":"g","it":[)";
  const size_t groupAt = square.find(group), groupEnd = square.rfind("]}]}]}");
  ASSERT_NE(groupAt, std::string::npos);
  ASSERT_NE(groupEnd, std::string::npos);
  // The square's group inside `levels` more groups.
  auto nestedGroups = [&](int levels) {
    std::string open, close;
    for (int i = 0; i < levels; ++i) open += R"({"ty":"gr","it":[)", close += "]}";
    return square.substr(0, groupAt) + open + square.substr(groupAt, groupEnd + 2 - groupAt) + close +
           square.substr(groupEnd + 2);
  };
  auto withMember = [&](const std::string& member) { return "{" + member + "," + square.substr(1); };
  // The square's layer in precomposition c0, shown by c1, ..., shown by cN,
  // shown by the document; `cycle` makes c0 show cN instead. A few levels are
  // shown where they are (the layers of a long chain leave out all but an
  // empty transform).
  const size_t layersAt = square.find(R"("layers":[)") + 10;
  const std::string squareLayer = square.substr(layersAt, square.size() - 2 - layersAt);
  // `member` is added to the square's layer in c0.
  auto precompositions = [&](int levels, bool cycle = false, const std::string& member = "") {
    const std::string place =
        levels > 10 ? R"(,"ks":{})"
                    : R"(,"ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},"p":{"a":0,"k":[0,0,0]},)"
                      R"("a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}})";
    auto shows = [&](int id) {
      return R"({"ty":0,"ind":1,"refId":"c)" + std::to_string(id) + R"(","w":100,"h":100,"ip":0,"op":30,"st":0)" +
             place + "}";
    };
    const std::string first = cycle ? shows(levels) : member.empty() ? squareLayer : "{" + member + "," + squareLayer.substr(1);
    std::string assets = R"({"id":"c0","layers":[)" + first + "]}";
    for (int i = 1; i <= levels; ++i) assets += R"(,{"id":"c)" + std::to_string(i) + R"(","layers":[)" + shows(i - 1) + "]}";
    return square.substr(0, square.find(R"("assets":[])")) + R"("assets":[)" + assets + R"(],"layers":[)" +
           shows(levels) + "]}";
  };
  struct Case {
    const char* what;
    std::string document;
    bool refused;
  };
  auto nested = [](int levels) { return std::string(size_t(levels), '[') + std::string(size_t(levels), ']'); };
  std::string sideBySide = R"("x":[[])";
  for (int i = 1; i < 300; ++i) sideBySide += ",[]";
  sideBySide += "]";
  std::vector<Case> cases = {
      {"the square in 40 more groups", nestedGroups(40), false},
      {"the square in 80,000 more groups", nestedGroups(80000), true},
      {"an unknown member of 200,000 nested arrays",
       withMember(R"("x":)" + std::string(200000, '[') + std::string(200000, ']')), true},
      {"the square in 3 nested precompositions", precompositions(3), false},
      {"80,000 precompositions each showing the next", precompositions(80000), true},
      {"precompositions that show each other", precompositions(2, true), true},
      {"200,000 brackets in a string", withMember(R"("nm":"\"[)" + std::string(200000, '[') + R"(")"), false},
      {"an unknown member nesting to the last level", withMember(R"("x":)" + nested(255)), false},
      {"an unknown member nesting a level more", withMember(R"("x":)" + nested(256)), true},
      {"an unknown member of 300 arrays side by side", withMember(sideBySide), false},
      // Shown through two more precompositions, whose levels add to the member's.
      {"a member in a precomposition nesting to the last level shown",
       precompositions(2, false, R"("x":)" + nested(247)), false},
      {"a member in a precomposition nesting a level more", precompositions(2, false, R"("x":)" + nested(248)), true},
      {"a member in a precomposition of 300 arrays side by side", precompositions(3, false, sideBySide), false},
  };
  // Escaped quotes and backslashes before quotes, brackets in strings, from
  // each place in a block of 64 bytes.
  for (int shift = 0; shift < 64; ++shift) {
    cases.push_back({"quotes, backslashes and brackets in strings",
                     withMember(R"("p":")" + std::string(size_t(shift), ' ') +
                                R"(","x":{"s":"\\\"]}\\","t":["\\",{"u":"\"[{"}],"v":"\\\\\\"})"),
                     false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<std::string> error;
    show(Make<Align>(Alignment::TopLeft(),
                     LottieView::Memory(Bytes(c.document),
                                        {.width = 100,
                                         .height = 100,
                                         .animate = false,
                                         .errorBuilder = [&](BuildContext&, const AsyncError& e) -> ComponentRef {
                                           error = e.text();
                                           return SizedBox::Shrink();
                                         }})));
    binding_.pump();
    if (c.refused) {
      ASSERT_TRUE(error);
      EXPECT_NE(error->find("PictureDecodeException"), std::string::npos) << *error;
      EXPECT_NE(error->find("nests deeper than 256 levels"), std::string::npos) << *error;
      EXPECT_THROW(LottieComposition::Parse(Bytes(c.document)), PictureDecodeException);
    } else {
      EXPECT_FALSE(error) << *error;
      EXPECT_NEAR(SquareCentre(binding_.renderImage(), 50), 20, 2.5);
    }
  }
}

// The check reads names and strings 16 bytes at a time where it can: a quote
// escaped, a backslash escaped, a control character or the document's end in
// those bytes or just past them is read as one byte at a time would.
TEST(LottieCheckTest, StringsAreReadWholeWhereverTheirEscapesAre) {
  const std::string square(kMovingSquare);
  auto withMember = [&](const std::string& member) { return "{" + member + "," + square.substr(1); };
  const std::string x15(15, 'x'), x16(16, 'x'), x17(17, 'x');
  struct Case {
    std::string document;
    bool refused;
  };
  const Case cases[] = {
      {withMember(R"("n\"m":1)"), false},
      {withMember(R"("nm":"a\"]}b")"), false},
      {withMember(R"("nm":"a\\"})"), true},  // the quote after an escaped backslash ends the string
      {withMember(R"("nm":"a\\\"]}")"), false},
      {withMember("\"nm\":\"a\tb\""), true},
      {withMember("\"nm\":\"" + x15 + "\t\""), true},
      {withMember("\"nm\":\"" + x16 + "\t\""), true},
      {withMember("\"" + x15 + "\":\"" + x15 + "\""), false},
      {withMember("\"" + x16 + "\":\"" + x16 + "\""), false},
      {withMember("\"" + x17 + "\":\"" + x17 + "\""), false},
      {withMember("\"nm\":\"" + x15 + R"(\"")"), false},
      {withMember("\"nm\":\"" + x16 + R"(\"x")"), false},
      {withMember("\"nm\":\"" + x15 + R"(\u0022")"), false},
      {withMember("\"nm\":\"" + x15 + R"(\q")"), true},
      {R"({"nm":"abc)", true},
      {R"({"nm":")" + x17, true},
      {R"({"nm":")" + x15 + "\\", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document.substr(0, 40));
    if (c.refused) {
      EXPECT_THROW(CheckLottieDocument(c.document), PictureDecodeException);
    } else {
      EXPECT_NO_THROW(CheckLottieDocument(c.document));
    }
  }
}

// A shape that names its type twice is the last type it names, wherever in
// its text that name is: a repeater that says first it is a rectangle still
// repeats the 9 shapes before it 4,000 times, past the bound (the rectangle
// would not).
TEST(LottieCheckTest, AShapeIsTheLastTypeItNamesWhereverTheNameIs) {
  std::string before;
  for (int i = 0; i < 9; ++i) before += R"({"ty":"rc"},)";
  for (int shift = 0; shift < 40; ++shift) {
    SCOPED_TRACE(shift);
    const std::string document =
        R"({"v":"5.5.2","fr":10,"ip":0,"op":10,"w":100,"h":100,"layers":[{"ty":4,"ind":1,"ip":0,"op":10,"st":0,)"
        R"("shapes":[)" + before + R"({"ty":"rc","c":{"a":0,"k":4000},"nm":")" + std::string(size_t(shift), 'x') +
        R"(","ty":"rp"}]}]})";
    try {
      CheckLottieDocument(document);
      ADD_FAILURE() << "passed";
    } catch (const PictureDecodeException& refused) {
      EXPECT_NE(refused.message().find("would build more than"), std::string::npos) << refused.message();
    }
  }
}

TEST_F(PlayersTest, AFlarePlayerRecordsWhatItWasGivenAndLoadsAFileSourceOnce) {
  systest::TempDir folder("toolkit-pictures");
  std::string previous = RootAssetBundle::AssetFolder();
  RootAssetBundle::SetAssetFolder(folder.path());
  std::ofstream(folder.file("robot.flr"), std::ios::binary) << "FLARE";
  FlareSource source = FlareSource::Asset("robot.flr");
  EXPECT_EQ(source, FlareSource::Asset("robot.flr"));
  EXPECT_NE(source, FlareSource::Asset("other.flr"));
  EXPECT_EQ(source.toString(), "AssetFlare(bundle: RootAssetBundle, name: robot.flr)");

  auto key = testing::Key("flare");
  show(Make<Align>(Alignment::TopLeft(),
                   Make<SizedBox>(50.0, 40.0, FlareActor::File(source, {.animation = "wave", .fit = BoxFit::kCover}), key)));
  binding_.pump();
  // The sized box's child is the actor's render box.
  auto& box = renderOf(key);
  auto* actor = dynamic_cast<RenderFlareActor*>(static_cast<RenderProxyBox&>(box).child());
  ASSERT_NE(actor, nullptr);
  EXPECT_EQ(actor->record().animation, "wave");
  EXPECT_EQ(actor->record().fit, BoxFit::kCover);
  ASSERT_TRUE(actor->record().source);
  EXPECT_EQ(*actor->record().source, source);
  ASSERT_TRUE(actor->record().loadedBytes);
  EXPECT_EQ(std::string(actor->record().loadedBytes->begin(), actor->record().loadedBytes->end()), "FLARE");
  EXPECT_EQ(binding_.renderImage().pixel(10, 10), Color::Transparent());  // paints nothing
  // A second player of an equal source does not read it again.
  show(FlareActor::File(FlareSource::Asset("robot.flr"), {.animation = "idle"}));
  binding_.pump();
  EXPECT_EQ(FlareSource::LoadCount(source), 1);

  show(Make<Align>(Alignment::TopLeft(),
                   Make<SizedBox>(50.0, 40.0, FlareActor::Memory({1, 2, 3}, {.animation = "run",
                                                                           .alignment = Alignment::TopLeft()}), key)));
  binding_.pump();
  actor = dynamic_cast<RenderFlareActor*>(static_cast<RenderProxyBox&>(renderOf(key)).child());
  ASSERT_NE(actor, nullptr);
  EXPECT_EQ(actor->record().bytes, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(actor->record().source);
  EXPECT_EQ(actor->record().animation, "run");
  EXPECT_EQ(actor->record().alignment, Alignment::TopLeft());
  RootAssetBundle::SetAssetFolder(previous);
}

TEST_F(PlayersTest, ASourceOfTheCallersKindIsReadByItsLoaderOncePerProcess) {
  int reads = 0;
  auto loader = [&reads] {
    ++reads;
    return Future<FlareSource::Bytes>::Value(std::make_shared<const std::vector<uint8_t>>(Bytes("DOWNLOADED")));
  };
  FlareSource source = FlareSource::Custom("Download", "https://example.org/a.flr", loader);
  EXPECT_EQ(source.toString(), "Download(https://example.org/a.flr)");
  EXPECT_EQ(source, FlareSource::Custom("Download", "https://example.org/a.flr", loader));
  EXPECT_NE(source, FlareSource::Custom("Download", "https://example.org/b.flr", loader));
  EXPECT_NE(source, FlareSource::Custom("Other", "https://example.org/a.flr", loader));
  // An asset of the same name is another source.
  EXPECT_NE(source, FlareSource::Asset("https://example.org/a.flr"));
  EXPECT_THROW(FlareSource::Custom("", "x", loader), ArgumentError);

  auto key = testing::Key("flare");
  show(Make<Align>(Alignment::TopLeft(), Make<SizedBox>(50.0, 40.0, FlareActor::File(source), key)));
  binding_.pump();
  auto* actor = dynamic_cast<RenderFlareActor*>(static_cast<RenderProxyBox&>(renderOf(key)).child());
  ASSERT_NE(actor, nullptr);
  ASSERT_TRUE(actor->record().loadedBytes);
  EXPECT_EQ(std::string(actor->record().loadedBytes->begin(), actor->record().loadedBytes->end()), "DOWNLOADED");
  show(FlareActor::File(FlareSource::Custom("Download", "https://example.org/a.flr", loader)));
  binding_.pump();
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(FlareSource::LoadCount(source), 1);
}

// Files are kept for later players of equal sources, but only the ones used
// last: past 16 files, or 32 MiB together, the least recently used finished
// read is let go and read again when a player asks for it; a read still
// running is shared however many come after it.
TEST_F(PlayersTest, OnlyTheFlareFilesUsedLastAreKept) {
  std::map<std::string, int> reads;
  Completer<FlareSource::Bytes> running;
  auto source = [&](const std::string& name, size_t size) {
    return FlareSource::Custom("Download", name, [&reads, &running, name, size] {
      ++reads[name];
      if (name == "running") return running.future();
      return Future<FlareSource::Bytes>::Value(std::make_shared<const std::vector<uint8_t>>(size, uint8_t('f')));
    });
  };
  auto load = [&](const std::string& name, size_t size = 4) {
    Future<FlareSource::Bytes> bytes = source(name, size).load();
    isolate_.runUntilIdle();
    return bytes.isCompleted() && !bytes.hasError() ? bytes.value()->size() : 0;
  };
  source("running", 0).load().detach();
  EXPECT_EQ(load("first"), 4u);
  for (int i = 0; i < 14; ++i) load("file " + std::to_string(i));  // 16 files with the running one
  load("first");  // used again: the least recently used is now "file 0"
  load("one more");
  EXPECT_EQ(reads["first"], 1);
  load("file 0");
  EXPECT_EQ(reads["file 0"], 2);
  EXPECT_EQ(reads["file 13"], 1);

  // Two files of 20 MiB are more than the bound together.
  EXPECT_EQ(load("large a", size_t{20} << 20), size_t{20} << 20);
  EXPECT_EQ(load("large b", size_t{20} << 20), size_t{20} << 20);
  load("large b");
  load("large a");
  EXPECT_EQ(reads["large a"], 2);
  EXPECT_EQ(reads["large b"], 1);

  // The running read was never let go: it is still the one shared.
  source("running", 0).load().detach();
  EXPECT_EQ(reads["running"], 1);
  running.complete(std::make_shared<const std::vector<uint8_t>>(3, uint8_t('r')));
  isolate_.runUntilIdle();
  EXPECT_EQ(load("running"), 3u);
  EXPECT_EQ(reads["running"], 1);
}

// A file that fails to load is logged once: the player shows nothing, a
// rebuild does not load it again, and players that share one read log it once.
TEST_F(PlayersTest, AFileThatFailsToLoadIsLoggedOnce) {
  systest::TempDir folder("toolkit-pictures");  // holds no file
  std::string previous = RootAssetBundle::AssetFolder();
  RootAssetBundle::SetAssetFolder(folder.path());
  Completer<FlareSource::Bytes> later;
  struct Case {
    const char* name;
    FlareSource source;
    int players;
    std::function<void()> fail;
    std::string line;  // the start of the logged line
  };
  const Case cases[] = {
      {"a missing asset", FlareSource::Asset("missing.flr"), 1, [] {},
       "WARNING flare Flare file AssetFlare(bundle: RootAssetBundle, name: missing.flr) failed to load: "},
      {"a loader that fails at once",
       FlareSource::Custom("Download", "https://example.org/gone.flr",
                           [] { return Future<FlareSource::Bytes>::Failed(StateError("gone")); }),
       1, [] {}, "WARNING flare Flare file Download(https://example.org/gone.flr) failed to load: StateError: gone"},
      {"one read of two players that fails later",
       FlareSource::Custom("Download", "https://example.org/late.flr", [later] { return later.future(); }), 2,
       [later] { later.completeError(StateError("late")); },
       "WARNING flare Flare file Download(https://example.org/late.flr) failed to load: StateError: late"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedLogCapture logs;
    auto logged = [&] {
      const std::vector<std::string> lines = logs.lines();
      return std::count_if(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.rfind(c.line, 0) == 0; });
    };
    auto first = testing::Key("first");
    auto players = [&](const std::string& animation) {
      std::vector<ComponentRef> children;
      for (int i = 0; i < c.players; ++i) {
        children.push_back(Make<SizedBox>(50.0, 40.0, FlareActor::File(c.source, {.animation = animation}),
                                          i == 0 ? first : nullptr));
      }
      return Make<Column>(Column::Args{.children = std::move(children)});
    };
    show(players("wave"));
    binding_.pump();
    c.fail();
    ASSERT_TRUE(AwaitRealCondition([&] { return logged() > 0; }, Seconds(30)))
        << ::testing::PrintToString(logs.lines());
    show(players("idle"));
    binding_.pump();
    isolate_.runUntilIdle();
    EXPECT_EQ(logged(), 1) << ::testing::PrintToString(logs.lines());
    EXPECT_EQ(FlareSource::LoadCount(c.source), 1);
    auto* actor = dynamic_cast<RenderFlareActor*>(static_cast<RenderProxyBox&>(renderOf(first)).child());
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->record().animation, "idle");
    EXPECT_FALSE(actor->record().loadedBytes);
    show(Make<SizedBox>(1.0, 1.0));
    binding_.pump();
  }
  RootAssetBundle::SetAssetFolder(previous);
}

}  // namespace
}  // namespace toolkit
