// The tuning data provider over tuning folders made at test time with protoc
// --encode: loading and classification, duplicates and fallbacks, bad files,
// nearest-key and selector look-ups, and the filling of block messages.
#include "ispture/framework/tuning_provider_base.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "ispture/framework/testing/tuning_folder.h"
#include "ispture/v9_shared/bvq/protos/blc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/clut_param.pb.h"
#include "ispture/v9_shared/bvq/protos/dmsc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/tuning_tree_set.pb.h"
#include "platform/log/log.h"
#include "platform/properties/properties.h"

namespace kestcam {
namespace {

namespace fs = std::filesystem;
using brindlecove::BlcTuning;
using cadmo::testing::AnyText;
using cadmo::testing::TuningFolder;
using google::protobuf::Message;
using brindlecove::TuningTreeSet;

// Builds one tree node in protobuf text format, covering lower to upper. The same offset is
// repeated four times, so a test can read element 0 and know the others were meant to be equal.
std::string BlcLeaf(float lower, float upper, float offset) {
  const std::string o = std::to_string(offset);
  return "nodes { lower: " + std::to_string(lower) + " upper: " + std::to_string(upper) +
         " dynamic_param { " +
         AnyText("kestcam.brindlecove.BlcDynamicParam", "offsets_r: [" + o + ", " + o + ", " + o + ", " + o + "]") +
         " } }";
}

// A blc tree on gain: [1, 2] -> 60, [4, 8] -> 80.
std::string BlcTree(bool enable = true) {
  // The parameter drives the tree's own enable switch; the enable inside static_param stays true
  // either way, so the two can be told apart. Between the leaves lies a gap from 2 to 4, where
  // gain 3 has to be interpolated.
  return std::string("blc { enable: ") + (enable ? "true" : "false") + " static_param { " +
         AnyText("kestcam.brindlecove.BlcStaticParam", "enable: true") +
         " } dynamic_top_level { type: GAIN " + BlcLeaf(1, 2, 60) + " " + BlcLeaf(4, 8, 80) + " } }";
}

// A single leaf spans CCT 0 to 10000, so a state without a CCT, which reads as 0, still lands in
// it and yields 0.25. Tests recognise the colour table by that value.
std::string ClutTree() {
  return "clut { enable: true static_param { " + AnyText("kestcam.brindlecove.ClutStaticParam", "") +
         " } dynamic_top_level { type: CCT nodes { lower: 0 upper: 10000 dynamic_param { " +
         AnyText("kestcam.brindlecove.ClutDynamicParam", "lut_u: [0.25]") + " } } } }";
}

// Returns text format, so mode and use case are enum names as spelled in the proto. The sensor is
// written even when it is 0, which some tests use as a refused value.
std::string Usecase(uint32_t sensor, const std::string& mode, const std::string& usecase) {
  return "camera_sensor: " + std::to_string(sensor) + " sensor_mode: " + mode +
         " camera_usecase: " + usecase;
}

// Adds nothing to the base; it gives the tests a class of their own to construct.
class TestProvider : public TuningProviderBase {};

// Runs `body` on a thread of its own and fails when it does not return: a read
// blocked on a pipe never ends by itself. Past the guard each pipe is opened for
// writing and closed again, which releases a reader blocked on it (it then reads
// an empty file), until the body returns; so a failing test still ends.
::testing::AssertionResult ReturnsWithoutWaitingOnPipes(const std::function<void()>& body,
                                                        const std::vector<std::string>& pipes) {
  // Generous on purpose: it bounds a hang and is not a timing expectation, so a slow machine
  // should not trip it.
  constexpr auto kHangGuard = std::chrono::seconds(30);
  std::packaged_task<void()> task(body);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  // The verdict is taken once, before any pipe is released. Otherwise a body freed by the loop
  // below would count as having returned by itself.
  const bool returned = done.wait_for(kHangGuard) == std::future_status::ready;
  // When the body has already returned, this wait is ready at once and the loop is skipped.
  // Otherwise it repeats, because a body released from one pipe may go on to block on the next.
  while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    for (const std::string& pipe : pipes) {
      // Without O_NONBLOCK this open would itself wait for a reader. With it, a pipe nobody is
      // reading fails to open, hence the check on the descriptor before closing.
      const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) close(writer);
    }
  }
  // Joining before returning is required twice over: destroying a joinable thread terminates the
  // process, and the body refers to locals of the calling test.
  runner.join();
  if (returned) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "still waiting on a pipe after " << kHangGuard.count() << " s";
}

// With both defaults left in place the result is a sensor-only key, the kind a file holding just a
// camera_sensor is stored under.
TuningUsecase ProviderUsecase(uint32_t sensor, SensorMode mode = INVALID_SENSOR_MODE,
                              CameraUsecase usecase = INVALID_CAMERA_USECASE) {
  TuningUsecase u;
  u.set_camera_sensor(sensor);
  u.set_sensor_mode(mode);
  u.set_camera_usecase(usecase);
  return u;
}

// Only the gain is set, so trees that branch on another coordinate see that coordinate's default
// value.
CameraState ProviderGainState(float gain) {
  CameraState s;
  s.mutable_level_coordinates()->set_real_gain(gain);
  return s;
}

// The same key twice, as text for writing files and as a message for look-ups. The two have to be
// changed together or the look-ups miss the files.
const std::string kRec7 = Usecase(7, "FULL_16_9_1080P_30FPS", "VIDEO_RECORDING");
const TuningUsecase kRec7U = ProviderUsecase(7, FULL_16_9_1080P_30FPS, VIDEO_RECORDING);

class ProviderTest : public ::testing::Test {
 protected:
  // Properties outlive a test object, so they are cleared on both sides: a selector forced on in
  // one test must not reach the next, even when that test stops at an assertion.
  void SetUp() override { platform::properties::Reset(); }
  void TearDown() override { platform::properties::Reset(); }
  cadmo::Status Load(const std::vector<std::string>& paths) {
    return provider_.Load(paths, TuningTreeSet::descriptor(), nullptr);
  }
  // Fresh fake time per test, so the look-up messages' 10-second limits start over.
  static int64_t NextStart() {
    // Needs 64 bits, since the value is past the 32-bit signed range. It also lies far above the
    // start used by the conversion tests, so the two stretches of fake time do not meet.
    static int64_t start = 4000000000;
    return start += 1000;
  }
  cadmo::testing::FakeClock clock_{cadmo::FromUnixSeconds(NextStart())};
  TuningFolder folder_;
  TestProvider provider_;
  platform::log::CaptureSink sink_;
};

// Files are sorted by name and content: a fallback map and golden data by their file names, and
// the tuning files into SDR, HDR and sensor-only by the use case they hold.
TEST_F(ProviderTest, LoadClassifiesFilesAndReportsItsSummary) {
  folder_.AddUsecase("rec.binarypb", kRec7, BlcTree());
  folder_.AddUsecase("sensor7.binarypb", "camera_sensor: 7", ClutTree());
  folder_.AddUsecase("hdr.binarypb", Usecase(7, "FULL_16_9_1080P_30FPS", "VIDEO_RECORDING_BT2020_HLG"), BlcTree());
  folder_.AddText("x.fallback_map.binarypb", "kestcam.TuningUsecaseMap",
                  "entries { canonical_usecase { " + kRec7 + " } supported_usecases { " +
                      Usecase(7, "FULL_16_9_1080P_30FPS", "VIDEO_RECORDING_TORCH") + " } }");
  folder_.AddText("s7_golden_sensor_factory_calibration_data.binarypb",
                  "kestcam.GoldenSensorFactoryCalibrationData", "camera_sensor: 7");
  folder_.AddBytes("notes.txt", "x");
  // Carries the fallback_map name but not the binarypb extension, so it is reported as a foreign
  // file and not read as a map.
  folder_.AddBytes("fallback_map.bin", "x");
  ASSERT_TRUE(Load({folder_.path()}).ok());
  // The sensor-only file is counted among the SDR ones too: 2 SDR + 1 HDR = 3 found. The fallback
  // map and the golden file stay out of that total and have counters of their own.
  EXPECT_TRUE(sink_.Contains(
      "ispture/v9_shared/tuning_provider_base:322 Tuning binarypb found: 3 Tuning binarypb parsed (SDR): 2 "
      "Tuning binarypb parsed (HDR): 1 Tuning binarypb parsed (sensor only): 1 Golden data binarypb "
      "found: 1 Golden data binarypb parsed: 1 Calibration applied: 0 Fallbacks parsed: 1"));
  EXPECT_TRUE(sink_.Contains(folder_.file("notes.txt") + " is not a binarypb."));
  EXPECT_TRUE(sink_.Contains(folder_.file("fallback_map.bin") + " is not a binarypb."));
  EXPECT_TRUE(sink_.Contains("SENSOR7,FULL_16_9_1080P_30FPS,VIDEO_RECORDING is mapped for:"));
  EXPECT_TRUE(sink_.Contains("    SENSOR7,FULL_16_9_1080P_30FPS,VIDEO_RECORDING_TORCH"));
  // The fallback shares the canonical tree set.
  EXPECT_EQ(provider_.GetTuningTreeSet(kRec7U, false),
            provider_.GetTuningTreeSet(ProviderUsecase(7, FULL_16_9_1080P_30FPS, VIDEO_RECORDING_TORCH), false));
  EXPECT_NE(provider_.GetTuningTreeSet(ProviderUsecase(7), false), nullptr);
  // An HDR use case is reached through the same getter, although it is counted and stored apart
  // from the SDR ones.
  EXPECT_NE(provider_.GetTuningTreeSet(ProviderUsecase(7, FULL_16_9_1080P_30FPS, VIDEO_RECORDING_BT2020_HLG), false),
            nullptr);
  EXPECT_TRUE(provider_.HasTuningUsecase(kRec7U));
  EXPECT_FALSE(provider_.HasTuningUsecase(ProviderUsecase(7)));  // only the standard map counts
}

TEST_F(ProviderTest, TheFirstFileOfAUseCaseWinsAndFallbacksNeverOverride) {
  // The enable switch serves as a fingerprint here: true in the first file and false in the
  // others, so IsSubBlockEnabled reveals whose tree a use case ended up with.
  folder_.AddUsecase("first.binarypb", kRec7, BlcTree(true));
  folder_.AddUsecase("second.binarypb", kRec7, BlcTree(false));
  folder_.AddUsecase("own.binarypb", Usecase(7, "FULL_16_9_1080P_30FPS", "SNAPSHOT"), BlcTree(false));
  // The first entry's canonical use case, sensor 9, has no tuning loaded, so the entry is skipped.
  // The second offers its tree to three use cases: SNAPSHOT has its own file, sensor 0 is refused,
  // and VIEWFINDER is added.
  folder_.AddText("fallback_map.binarypb", "kestcam.TuningUsecaseMap",
                  "entries { canonical_usecase { " + Usecase(9, "FULL_16_9_1080P_30FPS", "VIEWFINDER") +
                      " } supported_usecases { " + kRec7 + " } } entries { canonical_usecase { " + kRec7 +
                      " } supported_usecases { " + Usecase(7, "FULL_16_9_1080P_30FPS", "SNAPSHOT") +
                      " } supported_usecases { " + Usecase(0, "FULL_16_9_1080P_30FPS", "VIEWFINDER") +
                      " } supported_usecases { " + Usecase(7, "FULL_16_9_1080P_30FPS", "VIEWFINDER") + " } }");
  // The files are named one by one to fix their order, because the winner among duplicates depends
  // on which is read first. A folder path would leave that order to the directory listing.
  ASSERT_TRUE(Load({folder_.file("first.binarypb"), folder_.file("second.binarypb"),
                    folder_.file("own.binarypb"), folder_.file("fallback_map.binarypb")})
                  .ok());
  EXPECT_TRUE(sink_.Contains("Duplicated tuning_usecase: SENSOR7,FULL_16_9_1080P_30FPS,VIDEO_RECORDING"));
  EXPECT_TRUE(sink_.Contains("Skipped populating fallbacks for canonical_usecase: "
                             "SENSOR9,FULL_16_9_1080P_30FPS,VIEWFINDER. This is expected for slider tunings."));
  EXPECT_TRUE(sink_.Contains("Duplicated tuning_usecase: SENSOR7,FULL_16_9_1080P_30FPS,SNAPSHOT"));
  // A sensor-0 entry names no sensor: refused as such, not as a duplicate.
  EXPECT_FALSE(sink_.Contains("Duplicated tuning_usecase: SENSOR0"));
  EXPECT_TRUE(sink_.Contains("Invalid tuning use case: sensor_mode: FULL_16_9_1080P_30FPS camera_usecase: VIEWFINDER"
                             " Name: " + folder_.file("fallback_map.binarypb")));
  // True means the first file's tree was kept. The block may be named with its package, as here,
  // or by the bare message name, as in the checks that follow.
  EXPECT_TRUE(provider_.IsSubBlockEnabled(kRec7U, "kestcam.brindlecove.BlcTuning", false));
  // False comes from SNAPSHOT's own file; had the fallback replaced it, the tree shared from the
  // canonical use case would answer true.
  EXPECT_FALSE(provider_.IsSubBlockEnabled(ProviderUsecase(7, FULL_16_9_1080P_30FPS, SNAPSHOT), "BlcTuning", false));
  EXPECT_TRUE(provider_.IsSubBlockEnabled(ProviderUsecase(7, FULL_16_9_1080P_30FPS, VIEWFINDER), "BlcTuning", false));
  EXPECT_FALSE(provider_.IsSubBlockEnabled(kRec7U, "DmscTuning", false));
  EXPECT_TRUE(sink_.Contains("Sub-block not found for: DmscTuning with tuning usecase : "));
  EXPECT_TRUE(sink_.Contains("Fallbacks parsed: 1"));
}

TEST_F(ProviderTest, BadFilesAreLoggedAndSkipped) {
  folder_.AddUsecase("good.binarypb", kRec7, BlcTree());
  folder_.AddBytes("garbage.binarypb", "\xff\xff\xff\xff\x0f");
  // The outer message parses, but its Any holds a BlcTuning where a tree set is wanted. The
  // failure therefore shows up one step later, when unpacking, with a different message.
  folder_.AddText("wrong_any.binarypb", "kestcam.TuningUsecaseData",
                  "tuning_usecase { " + Usecase(8, "FULL_16_9_1080P_30FPS", "VIEWFINDER") +
                      " } tuning_tree_set { " + AnyText("kestcam.brindlecove.BlcTuning", "enable: true") + " }");
  folder_.AddUsecase("sensor0.binarypb", Usecase(0, "FULL_16_9_1080P_30FPS", "VIEWFINDER"), BlcTree());
  folder_.AddBytes("bad.fallback_map.binarypb", "\x0a\x05\x01");
  // One readable file is enough for Load to succeed; the others cost a log line each. The missing
  // path is passed explicitly, as a folder scan could not produce it.
  ASSERT_TRUE(Load({folder_.path(), folder_.file("missing.binarypb")}).ok());
  EXPECT_TRUE(sink_.Contains("Failed to parse binarypb. Name: " + folder_.file("garbage.binarypb")));
  EXPECT_TRUE(sink_.Contains("Failed to parse binarypb. Name: " + folder_.file("missing.binarypb")));
  EXPECT_TRUE(sink_.Contains("Failed to parse binarypb. Name: " + folder_.file("bad.fallback_map.binarypb")));
  EXPECT_TRUE(sink_.Contains("Failed to unpack tuning_tree_set. Name: " + folder_.file("wrong_any.binarypb")));
  EXPECT_TRUE(sink_.Contains("Invalid tuning use case: sensor_mode: FULL_16_9_1080P_30FPS camera_usecase: VIEWFINDER"));
  // Found counts names before anything is opened: good, garbage, wrong_any, sensor0 and the
  // missing path make 5. The broken fallback map is not part of it.
  EXPECT_TRUE(sink_.Contains("Tuning binarypb found: 5 Tuning binarypb parsed (SDR): 1 "));
}

TEST_F(ProviderTest, PipesAndFoldersNamedAsTuningFilesAreRefusedWithoutWaiting) {
  folder_.AddUsecase("good.binarypb", kRec7, BlcTree());
  // One pipe for each kind of file the loader tells apart, tuning, fallback map and golden data,
  // so that each kind is tried against a name that would block a plain open.
  const std::vector<std::string> pipes = {folder_.file("pipe.binarypb"), folder_.file("pipe.fallback_map.binarypb"),
                                          folder_.file("s7_golden_sensor_factory_calibration_data.binarypb")};
  for (const std::string& pipe : pipes) ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << pipe;
  fs::create_directory(folder_.file("folder.binarypb"));
  // Declared outside the lambda because the helper takes a body without a result; the status is
  // written on the other thread and read after that thread has been joined.
  cadmo::Status loaded;
  ASSERT_TRUE(ReturnsWithoutWaitingOnPipes([&] { loaded = Load({folder_.path()}); }, pipes));
  ASSERT_TRUE(loaded.ok()) << loaded;
  for (const std::string name : {"pipe.binarypb", "pipe.fallback_map.binarypb", "folder.binarypb"}) {
    EXPECT_TRUE(sink_.Contains("Failed to parse binarypb. Name: " + folder_.file(name))) << name;
  }
  // Golden data reports its own status with the reason, where the tuning and fallback files log
  // just a failed parse.
  EXPECT_TRUE(sink_.Contains("Golden data parsing status: INVALID_ARGUMENT: Failed to open file: " + pipes[2] +
                             ", not a regular file"));
  // The count of 3 is made of good, the pipe and the folder named as tuning files.
  EXPECT_TRUE(sink_.Contains("Tuning binarypb found: 3 Tuning binarypb parsed (SDR): 1 "));
  EXPECT_NE(provider_.GetTuningTreeSet(kRec7U, false), nullptr);
}

// A tree's depth is the file's to choose; the protobuf parse (its recursion
// limit of 100 nested messages) refuses a tree set nested deeper, so the walks
// over a loaded tree never recurse further than that.
TEST_F(ProviderTest, TreeSetsNestedPastTheParseLimitAreRefused) {
  // Each step adds two nested messages, a node and its child level. 40 steps give about 80
  // messages of nesting, within the limit of 100, and 60 steps give about 120, past it.
  auto nested = [](int levels) {
    TuningTreeSet set;
    Level* level = set.mutable_blc()->mutable_dynamic_top_level();
    for (int i = 0; i < levels; ++i) {
      level->set_type(Level::GAIN);
      Node* node = level->add_nodes();
      node->set_lower(0);
      // Each range on the way down covers 0 to 10, so a gain of 1 passes through the whole chain
      // to the single leaf.
      node->set_upper(10);
      level = node->mutable_child_level();
    }
    level->set_type(Level::GAIN);
    Node* leaf = level->add_nodes();
    leaf->set_upper(10);
    brindlecove::BlcDynamicParam param;
    param.add_offsets_r(60);
    leaf->mutable_dynamic_param()->PackFrom(param);
    set.mutable_blc()->set_enable(true);
    set.mutable_blc()->mutable_static_param()->PackFrom(brindlecove::BlcStaticParam());
    TuningUsecaseData data;
    *data.mutable_tuning_usecase() = kRec7U;
    // Packing turns the tree set into bytes inside the Any. Parsing the outer file therefore does
    // not descend into it, and an over-deep tree is refused at the unpack step.
    data.mutable_tuning_tree_set()->PackFrom(set);
    return data.SerializeAsString();
  };
  folder_.AddBytes("deep.binarypb", nested(40));
  ASSERT_TRUE(Load({folder_.file("deep.binarypb")}).ok());
  BlcTuning blc;
  const cadmo::Status filled = provider_.FillSubBlockTuning(kRec7U, ProviderGainState(1), &blc, false, false);
  ASSERT_TRUE(filled.ok()) << filled;
  EXPECT_EQ(blc.dynamic_param().offsets_r(0), 60);

  folder_.AddBytes("deeper.binarypb", nested(60));
  // A second provider starts without the tuning loaded above, so the failed Load is judged on the
  // deeper file alone.
  TestProvider other;
  EXPECT_EQ(other.Load({folder_.file("deeper.binarypb")}, TuningTreeSet::descriptor(), nullptr),
            cadmo::InvalidArgumentError("No valid tuning binarypb."));
  EXPECT_TRUE(sink_.Contains("Failed to unpack tuning_tree_set. Name: " + folder_.file("deeper.binarypb")));
}

// Three stages fail with different messages: no paths given, paths that yield no tuning file name,
// and named files of which none can be used.
TEST_F(ProviderTest, LoadFailures) {
  EXPECT_EQ(Load({}), cadmo::InvalidArgumentError("Empty input paths."));
  folder_.AddBytes("readme.txt", "x");
  EXPECT_EQ(Load({folder_.path()}), cadmo::InvalidArgumentError("No valid tuning binarypb path."));
  EXPECT_TRUE(sink_.Contains("No binarypb was found in the directory."));
  // The folder now offers a candidate name, so the search succeeds and the error moves from the
  // missing path to the unusable content.
  folder_.AddBytes("garbage.binarypb", "\xff");
  EXPECT_EQ(Load({folder_.path()}), cadmo::InvalidArgumentError("No valid tuning binarypb."));
}

// The stored keys are ordered, with the 1080p entry a before the 2160p entry b. A request outside
// the range takes the entry at that end, and the flag decides whether a near match is accepted at
// all.
TEST_F(ProviderTest, FallbackLookUpsTakeTheNearestKey) {
  folder_.AddUsecase("a.binarypb", kRec7, BlcTree());
  folder_.AddUsecase("b.binarypb", Usecase(7, "FULL_16_9_2160P_30FPS", "VIDEO_RECORDING"), ClutTree());
  ASSERT_TRUE(Load({folder_.path()}).ok());
  const Message* a = provider_.GetTuningTreeSet(kRec7U, false);
  const Message* b = provider_.GetTuningTreeSet(ProviderUsecase(7, FULL_16_9_2160P_30FPS, VIDEO_RECORDING), false);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The requested 60 fps mode has no entry, and the nearest stored key is the 30 fps one of the
  // same sensor. The substitution is logged with both keys.
  EXPECT_EQ(provider_.GetTuningTreeSet(ProviderUsecase(7, FULL_16_9_1080P_60FPS, VIDEO_RECORDING), true), a);
  EXPECT_TRUE(sink_.Contains("Requested tuning for: SENSOR7,FULL_16_9_1080P_60FPS,VIDEO_RECORDING but matched "
                             "with SENSOR7,FULL_16_9_1080P_30FPS,VIDEO_RECORDING instead."));
  EXPECT_EQ(provider_.GetTuningTreeSet(ProviderUsecase(1, FULL_16_9_1080P_30FPS, VIEWFINDER), true), a);  // before all
  EXPECT_EQ(provider_.GetTuningTreeSet(ProviderUsecase(9, FULL_16_9_1080P_30FPS, VIEWFINDER), true), b);  // after all
  EXPECT_EQ(provider_.GetTuningTreeSet(ProviderUsecase(9, FULL_16_9_1080P_30FPS, VIEWFINDER), false), nullptr);
  EXPECT_TRUE(sink_.Contains("Tuning usecase and fallback not found for: SENSOR9,FULL_16_9_1080P_30FPS,VIEWFINDER"));
  // HDR requests search a map of their own. It is empty here, so even with fallbacks allowed no
  // SDR tree is handed out in its place.
  EXPECT_EQ(provider_.GetTuningTreeSet(ProviderUsecase(7, FULL_16_9_1080P_30FPS, VIDEO_RECORDING_BT2020_HLG), true),
            nullptr);
  EXPECT_TRUE(sink_.Contains("TuningForestMap is empty."));
}

TEST_F(ProviderTest, TheSelectorServesFallbacksWhenForced) {
  platform::properties::Set("vendor.camera.debug.force_tuning_selector_on", "true");
  folder_.AddUsecase("a.binarypb", kRec7, BlcTree());
  folder_.AddUsecase("s.binarypb", "camera_sensor: 3", ClutTree());
  ASSERT_TRUE(Load({folder_.path()}).ok());
  // Sensor 8 has no files. The selector settles on sensor 7, whose mode and use case equal the
  // requested ones.
  EXPECT_EQ(provider_.GetTuningTreeSet(ProviderUsecase(8, FULL_16_9_1080P_30FPS, VIDEO_RECORDING), true),
            provider_.GetTuningTreeSet(kRec7U, false));
  // Without the fallback flag only the exact use case is found.
  EXPECT_EQ(provider_.GetTuningTreeSet(ProviderUsecase(8, FULL_16_9_1080P_30FPS, VIDEO_RECORDING), false), nullptr);
  // A sensor-only request walks the sensor-only branch to its nearest sensor.
  clock_.Advance(cadmo::Seconds(10));
  EXPECT_EQ(provider_.GetTuningTreeSet(ProviderUsecase(7), true),
            provider_.GetTuningTreeSet(ProviderUsecase(3), false));
  // The clock was moved on by 10 seconds before this look-up, so its substitution message is not
  // held back by the limit that the earlier one started.
  EXPECT_TRUE(sink_.Contains("Requested tuning for: SENSOR7,INVALID_SENSOR_MODE,INVALID_CAMERA_USECASE but "
                             "matched with SENSOR3,INVALID_SENSOR_MODE,INVALID_CAMERA_USECASE instead."));
  // Sensor 3 exists, but with sensor-only tuning. A request with a mode and a use case is not
  // served from there and takes the complete use case of sensor 7.
  EXPECT_EQ(provider_.GetTuningTreeSet(ProviderUsecase(3, FULL_16_9_720P_30FPS, SNAPSHOT), true),
            provider_.GetTuningTreeSet(kRec7U, false));
}

TEST_F(ProviderTest, FillSubBlockTuningInterpolatesBypassesAndDetours) {
  folder_.AddUsecase("a.binarypb", kRec7, BlcTree());
  // The first GAIN node carries an index and no parameters, the second a child level on CCT, the
  // third a plain leaf. The dmsc block holds static parameters of the wrong message type, for the
  // unpack failure tested further down.
  folder_.AddUsecase("off.binarypb", Usecase(7, "FULL_16_9_1080P_30FPS", "SNAPSHOT"),
                     "blc { enable: false static_param { " + AnyText("kestcam.brindlecove.BlcStaticParam", "") +
                         " } dynamic_top_level { type: GAIN nodes { dynamic_param_index: 2 } nodes { lower: 0 "
                         "upper: 1 child_level { type: CCT " + BlcLeaf(0, 1, 11) + " " + BlcLeaf(2, 3, 22) +
                         " } } " + BlcLeaf(5, 6, 33) + " } } dmsc { static_param { " +
                         AnyText("kestcam.brindlecove.BlcStaticParam", "") + " } }");
  folder_.AddUsecase("sensor7.binarypb", "camera_sensor: 7", ClutTree());
  folder_.AddUsecase("sensor8.binarypb", "camera_sensor: 8", BlcTree());
  folder_.AddUsecase("rec8.binarypb", Usecase(8, "FULL_16_9_1080P_30FPS", "VIDEO_RECORDING"), BlcTree());
  ASSERT_TRUE(Load({folder_.path()}).ok());

  BlcTuning blc;
  // Gain 3 falls in the gap between the leaves ending at 2 and starting at 4: 60 + (80 - 60) * (3
  // - 2) / (4 - 2) = 70.
  ASSERT_TRUE(provider_.FillSubBlockTuning(kRec7U, ProviderGainState(3), &blc, true, false).ok());
  EXPECT_TRUE(blc.enable());
  EXPECT_TRUE(blc.has_static_param());
  EXPECT_EQ(blc.static_param().ByteSizeLong(), 2u);  // the tree's static enable: true
  ASSERT_EQ(blc.dynamic_param().offsets_r_size(), 4);
  EXPECT_FLOAT_EQ(blc.dynamic_param().offsets_r(0), 70);

  BlcTuning bypassed;
  // The last flag bypasses the block: enable is written as false, not left unset, and the first
  // leaf's 60 is taken without interpolation, although the gain is still 3.
  ASSERT_TRUE(provider_.FillSubBlockTuning(kRec7U, ProviderGainState(3), &bypassed, true, true).ok());
  EXPECT_TRUE(bypassed.has_enable());
  EXPECT_FALSE(bypassed.enable());
  EXPECT_FLOAT_EQ(bypassed.dynamic_param().offsets_r(0), 60);

  // Disabled in the tuning: the index leaf is passed over, the first child level
  // entered, its first leaf taken.
  BlcTuning off;
  // A gain of 5.5 lies inside the leaf for 5 to 6, which holds 33. Getting 11 shows that the state
  // is not consulted for a disabled block.
  ASSERT_TRUE(provider_
                  .FillSubBlockTuning(ProviderUsecase(7, FULL_16_9_1080P_30FPS, SNAPSHOT), ProviderGainState(5.5f),
                                      &off, true, false)
                  .ok());
  EXPECT_FALSE(off.enable());
  EXPECT_FLOAT_EQ(off.dynamic_param().offsets_r(0), 11);

  brindlecove::ClutTuning clut;
  // The tree set of this use case has no clut block, so the table comes from the sensor-only
  // tuning of the same sensor, 7.
  ASSERT_TRUE(provider_.FillSubBlockTuning(kRec7U, ProviderGainState(3), &clut, true, false).ok());
  EXPECT_FLOAT_EQ(clut.dynamic_param().lut_u(0), 0.25f);
  brindlecove::ClutTuning no_clut;
  // Sensor 8 does have sensor-only tuning, but that contains blc and no clut. The detour finds
  // nothing and does not go on to another sensor.
  EXPECT_EQ(provider_.FillSubBlockTuning(ProviderUsecase(8, FULL_16_9_1080P_30FPS, VIDEO_RECORDING),
                                         ProviderGainState(3), &no_clut, true, false),
            cadmo::NotFoundError("TuningUsecaseData does not contain the requested sub block tuning tree for clut"));

  brindlecove::DmscTuning dmsc;
  const cadmo::Status wrong_static = provider_.FillSubBlockTuning(ProviderUsecase(7, FULL_16_9_1080P_30FPS, SNAPSHOT),
                                                                  ProviderGainState(1), &dmsc, true, false);
  // A block that is present but cannot be unpacked is an internal error, unlike the not-found
  // result for a block the tree set lacks.
  EXPECT_EQ(wrong_static.code(), cadmo::StatusCode::kInternal);
  EXPECT_EQ(wrong_static.message(),
            "Failed to unpack static_param. " + ProviderUsecase(7, FULL_16_9_1080P_30FPS, SNAPSHOT).DebugString());
  // The same sensor's SNAPSHOT tuning has a dmsc block, yet it is not borrowed: the missing block
  // is simply reported for this use case.
  EXPECT_EQ(provider_.FillSubBlockTuning(kRec7U, ProviderGainState(1), &dmsc, true, false),
            cadmo::NotFoundError("TuningUsecaseData does not contain the requested sub block tuning tree for dmsc"));
  EXPECT_EQ(provider_.FillSubBlockTuning(kRec7U, ProviderGainState(1), nullptr, true, false),
            cadmo::InvalidArgumentError("sub_block_tuning is nullptr."));
  // The returned status names the use case, while the log line for the same failure speaks of an
  // empty map, as the per-cause test below expects.
  EXPECT_EQ(provider_.FillSubBlockTuning(ProviderUsecase(7, FULL_16_9_1080P_30FPS, VIDEO_RECORDING_BT2020_HLG),
                                         ProviderGainState(1), &blc, true, false),
            cadmo::NotFoundError(
                "Tuning usecase and fallback not found for: SENSOR7,FULL_16_9_1080P_30FPS,VIDEO_RECORDING_BT2020_HLG"));
}

// Error lines of the provider that end in `text`.
int ErrorsEndingIn(const platform::log::CaptureSink& sink, const std::string& text) {
  int n = 0;
  for (const platform::log::Line& line : sink.Lines()) {
    // The size comparison must come first: for a line shorter than the text the subtraction would
    // wrap around and compare() would throw. Matching the end skips the site prefix of each line.
    n += line.priority == platform::log::Priority::kError && line.text.size() >= text.size() &&
         line.text.compare(line.text.size() - text.size(), text.size(), text) == 0;
  }
  return n;
}

// The tuning controller asks for the same use case on every frame: a look-up
// that fails says so once per cause, at error severity, however often it is
// asked; a second cause at the same place is said too.
TEST_F(ProviderTest, AFailedLookUpIsLoggedOncePerCauseNotPerFrame) {
  folder_.AddUsecase("a.binarypb", kRec7, BlcTree());
  folder_.AddUsecase("s.binarypb", "camera_sensor: 3", ClutTree());
  const TuningUsecase hdr = ProviderUsecase(7, FULL_16_9_1080P_30FPS, VIDEO_RECORDING_BT2020_HLG);
  const TuningUsecase sensor9 = ProviderUsecase(9, FULL_16_9_1080P_30FPS, VIEWFINDER);
  const TuningUsecase sensor10 = ProviderUsecase(10, FULL_16_9_1080P_30FPS, VIEWFINDER);
  const TuningUsecase sensor0 = ProviderUsecase(0, FULL_16_9_1080P_30FPS, VIDEO_RECORDING);
  const TuningUsecase sensor8 = ProviderUsecase(8, FULL_16_9_1080P_30FPS, VIDEO_RECORDING);
  // Each row holds a look-up that fails and the line endings it should leave. A row with two
  // endings covers either two causes at one place or one look-up that reports at two places.
  const struct {
    const char* what;
    bool forced;  // the selector forced on
    // Look-ups are made through a const reference, as they do not change the tuning, even though
    // the provider remembers which causes it has already said.
    std::function<void(const TuningProviderBase&)> look_up;
    std::vector<std::string> said;  // each line once
  } cases[] = {
      {"an empty map", false, [&](const TuningProviderBase& p) { p.GetTuningTreeSet(hdr, true); },
       {"TuningForestMap is empty."}},
      {"no exact use case", false,
       [&](const TuningProviderBase& p) {
         // Two sensors fail at the same log site. Both lines are expected, so what silences a
         // repeat is the cause and not the site.
         p.GetTuningTreeSet(sensor9, false);
         p.GetTuningTreeSet(sensor10, false);
       },
       {"Tuning usecase and fallback not found for: SENSOR9,FULL_16_9_1080P_30FPS,VIEWFINDER",
        "Tuning usecase and fallback not found for: SENSOR10,FULL_16_9_1080P_30FPS,VIEWFINDER"}},
      {"no selector match", true, [&](const TuningProviderBase& p) { p.GetTuningTreeSet(sensor0, true); },
       {"Tuning selector is unable to match any tuning for: " + sensor0.ShortDebugString()}},
      {"no exact use case, forced", true, [&](const TuningProviderBase& p) { p.GetTuningTreeSet(sensor8, false); },
       {"Tuning usecase and fallback not found for: " + sensor8.ShortDebugString()}},
      {"no tree set for the switch", false,
       [&](const TuningProviderBase& p) { p.IsSubBlockEnabled(sensor9, "BlcTuning", false); },
       {"Tuning usecase and fallback not found for: SENSOR9,FULL_16_9_1080P_30FPS,VIEWFINDER",
        "Tuning usecase and fallback not found for: " + sensor9.DebugString()}},
      {"no block for the switch", false,
       [&](const TuningProviderBase& p) { p.IsSubBlockEnabled(kRec7U, "DmscTuning", false); },
       {"Sub-block not found for: DmscTuning with tuning usecase : " + kRec7U.DebugString()}},
      {"a block of no tree set", false,
       [&](const TuningProviderBase& p) {
         BlcTuning blc;
         // The status is dropped here because this test counts log lines; the returned errors are
         // checked in the fill test.
         p.FillSubBlockTuning(hdr, ProviderGainState(1), &blc, true, false).IgnoreError();
       },
       {"TuningForestMap is empty."}},
  };
  for (const auto& c : cases) {
    // Written for both values, since a row that forces the selector on would otherwise leave it on
    // for the rows after it.
    platform::properties::Set("vendor.camera.debug.force_tuning_selector_on", c.forced ? "true" : "false");
    // A new provider per row begins with no remembered causes. Rows share some, such as the sensor
    // 9 line, and would otherwise silence one another.
    TestProvider provider;
    ASSERT_TRUE(provider.Load({folder_.path()}, TuningTreeSet::descriptor(), nullptr).ok());
    // Drops what Load logged, so that the counts cover the look-ups alone.
    sink_.Clear();
    // 30 steps of one second run well past the 10-second limit, so a message held back by time
    // alone would show up more than once.
    for (int frame = 0; frame < 30; ++frame) {
      c.look_up(provider);
      clock_.Advance(cadmo::Seconds(1));  // past any time limit: only the cause counts
    }
    for (const std::string& text : c.said) EXPECT_EQ(ErrorsEndingIn(sink_, text), 1) << c.what << ": " << text;
  }
}

// Past kLookUpCausesSaid causes, a new cause is not remembered: further causes
// share one line per 10 seconds.
TEST_F(ProviderTest, TheCausesSaidAreBounded) {
  folder_.AddUsecase("a.binarypb", kRec7, BlcTree());
  ASSERT_TRUE(Load({folder_.path()}).ok());
  const int causes = static_cast<int>(TuningProviderBase::kLookUpCausesSaid);
  // Sensors from 100 upwards are not in the folder, and each number makes a separate cause, so the
  // range passed in sets how many causes are raised.
  const auto ask = [&](int from, int to) {
    for (int sensor = from; sensor < to; ++sensor) {
      provider_.GetTuningTreeSet(ProviderUsecase(100 + sensor, FULL_16_9_1080P_30FPS, VIEWFINDER), false);
    }
  };
  // The sensor number is left out of the ending, so the count adds up the lines of all the sensors
  // asked for.
  const auto said = [&] { return ErrorsEndingIn(sink_, ",FULL_16_9_1080P_30FPS,VIEWFINDER"); };
  ask(0, causes);
  EXPECT_EQ(said(), causes);
  // These 500 causes arrive after the memory is full and on a clock that stands still, so together
  // they add a single line.
  ask(causes, causes + 500);
  EXPECT_EQ(said(), causes + 1);
  ask(0, causes);  // the remembered ones stay quiet
  EXPECT_EQ(said(), causes + 1);
  clock_.Advance(cadmo::Seconds(10));
  // The same 500 causes give one more line once the interval has passed. Had any of them been
  // remembered the first time, it would have stayed silent here.
  ask(causes, causes + 500);
  EXPECT_EQ(said(), causes + 2);
}

// Look-ups run on several threads at once: threads that fail on the same cause
// together still say it once.
TEST_F(ProviderTest, ThreadsFailingOnOneCauseSayItOnce) {
  folder_.AddUsecase("a.binarypb", kRec7, BlcTree());
  ASSERT_TRUE(Load({folder_.path()}).ok());
  const TuningUsecase missing = ProviderUsecase(9, FULL_16_9_1080P_30FPS, VIEWFINDER);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The lambda captures by reference, which is sound because the threads are joined before the
    // captured locals go out of scope. 8 threads with 100 calls each make 800 failing look-ups.
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) provider_.IsSubBlockEnabled(missing, "BlcTuning", false);
    });
  }
  for (std::thread& t : threads) t.join();
  // One failing call reports at two places, once in the tree set look-up and once in the switch
  // query. Each place may say its line a single time across all threads.
  EXPECT_EQ(ErrorsEndingIn(sink_, "Tuning usecase and fallback not found for: SENSOR9,FULL_16_9_1080P_30FPS,VIEWFINDER"),
            1);
  EXPECT_EQ(ErrorsEndingIn(sink_, "Tuning usecase and fallback not found for: " + missing.DebugString()), 1);
}

TEST_F(ProviderTest, AColourTableAskedForSensorZeroEndsWithoutItsSensorOnlyDetour) {
  // Sensor 0 names no sensor, so it has no sensor-only tuning to detour to; the
  // nearest tree set lacks the table.
  folder_.AddUsecase("a.binarypb", kRec7, BlcTree());
  ASSERT_TRUE(Load({folder_.path()}).ok());
  brindlecove::ClutTuning clut;
  // The nearest key to sensor 0 is the sole stored one, whose tree set holds just blc. The call
  // has to come back with the ordinary not-found error.
  EXPECT_EQ(provider_.FillSubBlockTuning(ProviderUsecase(0), ProviderGainState(1), &clut, true, false),
            cadmo::NotFoundError("TuningUsecaseData does not contain the requested sub block tuning tree for clut"));
}

TEST_F(ProviderTest, FindMutableDynamicParamsIsDepthFirst) {
  Level level;
  // The type URLs are plain labels here: nothing is unpacked, so they need not name real messages.
  level.add_nodes()->mutable_dynamic_param()->set_type_url("a");
  Level* child = level.add_nodes()->mutable_child_level();
  child->add_nodes()->mutable_dynamic_param()->set_type_url("b");
  // A leaf that refers to its parameters by index owns no Any, so it contributes nothing: four
  // leaves give three results.
  child->add_nodes()->set_dynamic_param_index(1);
  level.add_nodes()->mutable_dynamic_param()->set_type_url("c");
  std::vector<google::protobuf::Any*> found;
  // The collected pointers refer into level itself, so they may be used to edit the tree and hold
  // only as long as it lives unchanged.
  ASSERT_TRUE(provider_.FindMutableDynamicParams(&level, &found).ok());
  ASSERT_EQ(found.size(), 3u);
  // The order abc shows that a child level is finished before the next sibling of its parent node
  // is visited.
  EXPECT_EQ(found[0]->type_url() + found[1]->type_url() + found[2]->type_url(), "abc");
  EXPECT_EQ(provider_.FindMutableDynamicParams(nullptr, &found), cadmo::InvalidArgumentError("level is nullptr"));
  EXPECT_EQ(provider_.FindMutableDynamicParams(&level, nullptr), cadmo::InvalidArgumentError("dynamic_params is nullptr"));
}

TEST(FieldNameFromMessageName, BlockMessagesToTreeFields) {
  // The package is cut at the last dot, a trailing Tuning is removed, and each inner capital
  // starts a new word, so LtmDeltaYTuning becomes ltm_delta_y. A name that is just Tuning keeps
  // it, as nothing would be left.
  const std::pair<const char*, const char*> cases[] = {
      {"BlcTuning", "blc"},
      {"kestcam.brindlecove.RgbYuvConversionTuning", "rgb_yuv_conversion"},
      {"LtmDeltaYTuning", "ltm_delta_y"},
      {"GtnrSharpenerTuning", "gtnr_sharpener"},
      {"SensorGammaTuning", "sensor_gamma"},
      {"StkTuning", "stk"},
      {"Tuning", "tuning"},
      {"Plain", "plain"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(FieldNameFromMessageName(in), out) << in;
}

TEST(ProtoFiles, ReadAndWriteFailuresAndARoundTrip) {
  TuningFolder folder;
  TuningUsecase u = ProviderUsecase(7, FULL_16_9_1080P_30FPS, VIEWFINDER);
  EXPECT_EQ(cadmo::ReadBinaryProto(folder.file("none.binarypb"), &u),
            cadmo::NotFoundError("Failed to open file: " + folder.file("none.binarypb") + ", file_descriptor: -1"));
  // Opening a pipe for reading waits for a writer, while opening a folder for reading succeeds;
  // both have to end in the same not-a-regular-file error.
  for (const std::string name : {"pipe.binarypb", "folder.binarypb"}) {
    SCOPED_TRACE(name);
    const std::string path = folder.file(name);
    if (name == "pipe.binarypb") {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    } else {
      fs::create_directory(path);
    }
    cadmo::Status read;
    // Runs under the guard because a blocking open would otherwise hang the whole test program and
    // not just fail this case.
    ASSERT_TRUE(ReturnsWithoutWaitingOnPipes([&] { read = cadmo::ReadBinaryProto(path, &u); }, {path}));
    EXPECT_EQ(read, cadmo::InvalidArgumentError("Failed to open file: " + path + ", not a regular file"));
  }
  folder.AddBytes("bad.binarypb", "\x0a\x05");
  EXPECT_EQ(cadmo::ReadBinaryProto(folder.file("bad.binarypb"), &u),
            cadmo::InvalidArgumentError("Could not parse file contents of " + folder.file("bad.binarypb") +
                                        " as wire-format protobuf of type kestcam.TuningUsecase"));
  // Writing does not create the missing parent folders. The separator before file_descriptor
  // differs from the read error by one space, and the comparison is exact.
  EXPECT_EQ(cadmo::WriteTextProto(folder.file("no/such/dir.txt"), u),
            cadmo::NotFoundError("Failed to open file: " + folder.file("no/such/dir.txt") + " , file_descriptor: -1"));
  brindlecove::BlcDynamicParam p;
  p.add_offsets_r(1);
  p.add_offsets_r(2);
  ASSERT_TRUE(cadmo::WriteTextProto(folder.file("p.txt"), p).ok());
  std::ifstream f(folder.file("p.txt"));
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  std::string text((std::istreambuf_iterator<char>(f)), {});
  // Repeated numbers are written in the short bracketed form, on one line that ends in a newline.
  EXPECT_EQ(text, "offsets_r: [1, 2]\n");
}

}  // namespace
}  // namespace kestcam
