// The debug configuration file with its latch, the per-frame parameter sets, and
// the statistics dumps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cadmo/time.h"
#include "testing/systest/child.h"
#include "testing/systest/tool.h"
#include "ispture/shading/bvq_dimlo_controller_impl.h"
#include "ispture/testing/protoc_tool.h"
#include "platform/log/log.h"
#include "platform/properties/properties.h"
#include "platform/device/testing/scoped_device_root.h"
#include "ispture/shading/tests/shading_test_support.h"

namespace cadmo {
namespace {

using testing::FakeTuningController;
using testing::FixtureTuning;
using testing::Frame;

// The device with debugging on and a configuration file made from text by protoc.
struct DebugDevice : ::testing::Test {
  DebugDevice() {
    platform::properties::Reset();
    platform::properties::Set(kDimloDebugEnableProperty, "true");
  }
  ~DebugDevice() override { platform::properties::Reset(); }

  // Checked and normalised by protoc (encoded, then decoded back to text).
  void WriteConfig(const std::string& text) {
    root.WriteFile(kDimloDebugConfigPath, protoc.decode("dimlo.DimloDebugConfig",
                                                        protoc.encode("dimlo.DimloDebugConfig", text)));
  }
  void SetLatch(int latch) { platform::properties::Set(kDimloDebugLatchProperty, std::to_string(latch)); }

  std::vector<std::filesystem::path> Dumps() const {
    std::vector<std::filesystem::path> out;
    const std::filesystem::path dir = root.Path(kDimloDebugDumpDir);
    if (!std::filesystem::exists(dir)) return out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path());
    return out;
  }

  platform::device::testing::ScopedDeviceRoot root;
  cadmo::testing::ProtocTool protoc;
};

// Sets told apart by their tint visualisation gains 2, 3, 4, ...
std::string Sets(int count, const std::string& durations, const std::string& extra = "") {
  std::string text;
  for (int i = 0; i < count; ++i) text += "debug_parameters { tint_visualization_gain: " + std::to_string(2 + i) + " }\n";
  return text + durations + extra;
}

TEST_F(DebugDevice, ParameterSetsCycleWithTheirDurations) {
  const struct {
    std::string durations;
    int sets;
    std::vector<std::pair<int64_t, float>> frames;  // frame, gain of its set
  } cases[] = {
      {"duration_frames: [10, 5]", 2, {{0, 2}, {9, 2}, {10, 3}, {14, 3}, {15, 2}, {29, 3}, {30, 2}}},
      {"duration_frames: [0, 5]", 2, {{0, 3}, {4, 3}, {5, 3}, {1000, 3}, {-1, 2}}},
      {"duration_frames: [1]", 1, {{0, 2}, {1, 2}, {77, 2}, {-5, 2}}},
      {"duration_frames: [0]", 1, {{0, 2}, {1, 2}, {77, 2}}},
  };
  int latch = 0;
  for (const auto& c : cases) {
    WriteConfig(Sets(c.sets, c.durations));
    SetLatch(++latch);
    DimloDebugConfigurator configurator;
    for (const auto& [frame, gain] : c.frames) {
      EXPECT_EQ(configurator.GetTintVisualizationGain(frame), gain) << c.durations << " frame " << frame;
    }
  }
}

TEST_F(DebugDevice, SetsAndDurationsOfDifferentCountsAreWrongData) {
  int latch = 0;
  for (const std::string& text : {Sets(3, "duration_frames: [10, 5]"), Sets(0, ""), Sets(1, "")}) {
    WriteConfig(text);
    SetLatch(++latch);
    DimloDebugConfigurator configurator;
    for (int64_t frame : {0, 11}) {
      auto params = configurator.GetFrameDebugParameters(frame);
      EXPECT_EQ(params.status().code(), StatusCode::kFailedPrecondition) << text;
      EXPECT_EQ(params.status().message(), "Debug config has wrong data.") << text;
      EXPECT_EQ(configurator.GetTintVisualizationGain(frame), 1.0f);
    }
  }
}

// A missing file fails every frame; it is said once, and again only after a
// frame got its set.
TEST_F(DebugDevice, AMissingFileIsLoggedOnceNotEveryFrame) {
  platform::log::CaptureSink sink;
  SetLatch(3);
  DimloDebugConfigurator configurator;
  const auto said = [&] {
    int n = 0;
    for (const std::string& text : sink.Texts()) n += text.find("Cannot open debug config at: ") != std::string::npos;
    return n;
  };
  for (int64_t frame = 0; frame < 30; ++frame) EXPECT_EQ(configurator.GetTintVisualizationGain(frame), 1.0f);
  EXPECT_EQ(said(), 1);
  WriteConfig(Sets(1, "duration_frames: [1]"));
  EXPECT_EQ(configurator.GetTintVisualizationGain(30), 2.0f);
  std::filesystem::remove(root.Path(kDimloDebugConfigPath));
  SetLatch(4);
  for (int64_t frame = 31; frame < 40; ++frame) EXPECT_EQ(configurator.GetTintVisualizationGain(frame), 1.0f);
  EXPECT_EQ(said(), 2);
}

TEST_F(DebugDevice, TheFileIsReadOnlyWhenTheLatchChanges) {
  WriteConfig(Sets(1, "duration_frames: [1]"));
  DimloDebugConfigurator configurator;
  // Latch 0 (or unset) reads nothing.
  EXPECT_EQ(configurator.GetFrameDebugParameters(0).status().message(), "Debug config has wrong data.");
  SetLatch(7);
  EXPECT_EQ(configurator.GetTintVisualizationGain(0), 2.0f);
  // An edited file is ignored until the latch moves.
  WriteConfig("debug_parameters { tint_visualization_gain: 9 } duration_frames: 1");
  EXPECT_EQ(configurator.GetTintVisualizationGain(0), 2.0f);
  SetLatch(8);
  EXPECT_EQ(configurator.GetTintVisualizationGain(0), 9.0f);
  // A set without the gain gives 1.
  WriteConfig("debug_parameters { enable_dimlo: false } duration_frames: 1");
  SetLatch(9);
  EXPECT_EQ(configurator.GetTintVisualizationGain(0), 1.0f);
}

TEST_F(DebugDevice, AnUnreadableFileKeepsTheConfigurationInForceAndIsTriedAgain) {
  WriteConfig(Sets(1, "duration_frames: [1]"));
  SetLatch(1);
  DimloDebugConfigurator configurator;
  ASSERT_EQ(configurator.GetTintVisualizationGain(0), 2.0f);

  root.WriteFile(kDimloDebugConfigPath, "debug_parameters { tint_visualization_gain: 5 } duration_frames: [");
  SetLatch(2);
  Status s = configurator.UpdateDebugConfigFromFile();
  EXPECT_EQ(s.code(), StatusCode::kFailedPrecondition);
  EXPECT_EQ(s.message(), "Cannot parse debug config.");
  EXPECT_EQ(configurator.config().debug_parameters_size(), 1);
  EXPECT_EQ(configurator.config().debug_parameters(0).tint_visualization_gain(), 2.0f);

  std::filesystem::remove(root.Path(kDimloDebugConfigPath));
  s = configurator.UpdateDebugConfigFromFile();
  EXPECT_EQ(s.message(), "Cannot open debug config at: /data/vendor/camera/debug_config.txt");
  // Mended, and the same latch still counts as changed.
  WriteConfig(Sets(2, "duration_frames: [1, 1]"));
  EXPECT_TRUE(configurator.UpdateDebugConfigFromFile().ok());
  EXPECT_EQ(configurator.GetTintVisualizationGain(1), 3.0f);
}

// The file is read up to kDimloDebugConfigMaxBytes: a file of exactly that size
// is read (its comments make it up), one byte more is refused with the
// configuration in force, and so is a 256 MiB file, before it is read whole
// (in a child whose address space is limited, with the memory it used
// checked). A pipe in the file's place is not waited on.
TEST_F(DebugDevice, TheFileIsReadUpToItsBoundAndNoFurther) {
  const std::string config = protoc.decode(
      "dimlo.DimloDebugConfig", protoc.encode("dimlo.DimloDebugConfig", Sets(1, "duration_frames: [1]")));
  const auto padded = [&](size_t size) {
    std::string text = config + "#";
    text.append(size - text.size() - 1, 'x');
    return text + "\n";
  };
  root.WriteFile(kDimloDebugConfigPath, padded(kDimloDebugConfigMaxBytes));
  SetLatch(1);
  DimloDebugConfigurator configurator;
  ASSERT_TRUE(configurator.UpdateDebugConfigFromFile().ok());
  EXPECT_EQ(configurator.GetTintVisualizationGain(0), 2.0f);

  const std::string refused =
      "Debug config at: /data/vendor/camera/debug_config.txt is larger than 1048576 bytes.";
  root.WriteFile(kDimloDebugConfigPath, padded(kDimloDebugConfigMaxBytes + 1));
  SetLatch(2);
  Status s = configurator.UpdateDebugConfigFromFile();
  EXPECT_EQ(s.code(), StatusCode::kFailedPrecondition);
  EXPECT_EQ(s.message(), refused);
  ASSERT_EQ(configurator.config().debug_parameters_size(), 1);
  EXPECT_EQ(configurator.config().debug_parameters(0).tint_visualization_gain(), 2.0f);

  {
    std::filesystem::resize_file(root.Path(kDimloDebugConfigPath), uintmax_t{256} << 20);
    SetLatch(3);
    const systest::ChildResult child = systest::RunInChild(
        [&] {
          const Status big = configurator.UpdateDebugConfigFromFile();
          return big.message() == refused ? 0 : 2;
        },
        {.address_space_headroom = 1ull << 30});
    EXPECT_TRUE(child.ok()) << child.Describe();
    EXPECT_LT(child.PeakMemoryGrowth(), 32u << 20) << child.Describe();
  }

  std::filesystem::remove(root.Path(kDimloDebugConfigPath));
  ASSERT_EQ(mkfifo(root.Path(kDimloDebugConfigPath).c_str(), 0600), 0);
  SetLatch(4);
  const systest::ChildResult child = systest::RunInChild(
      [&] {
        const Status pipe = configurator.UpdateDebugConfigFromFile();
        return pipe.message() == "Cannot open debug config at: /data/vendor/camera/debug_config.txt" ? 0 : 2;
      },
      {.deadline = std::chrono::seconds(60)});
  EXPECT_TRUE(child.ok()) << child.Describe();
}

// Processes `frames` frames 40 ms apart with the given statistics.
void RunFrames(DimloContext& context, int frames, const cadmo_api::CommonPixelGridStatistics* stats,
               int64_t first = 0) {
  for (int i = 0; i < frames; ++i) {
    DimloContext::OutputData out;
    ASSERT_TRUE(context.Process(Frame(first + i, (first + i) * 40, stats), out).ok());
  }
}

TEST_F(DebugDevice, DumpCounterZeroWritesNothingAndThreeDumpsEveryProcessedFrame) {
  auto tuning = std::make_shared<FakeTuningController>(FixtureTuning());
  auto controller = CreateBvqDimloController(tuning);
  auto context = *controller->AcquireContext("rear");
  auto stats = testing::FlatStats();
  cadmo::testing::FakeClock clock(absl::FromUnixSeconds(4'100'000'000));

  WriteConfig(Sets(1, "duration_frames: [1]", "dump_counter: 0"));
  SetLatch(1);
  RunFrames(*context, 3, stats.get());
  EXPECT_TRUE(Dumps().empty());

  WriteConfig(Sets(1, "duration_frames: [1]", "dump_counter: 3"));
  SetLatch(2);
  for (int i = 0; i < 5; ++i) {
    clock.Advance(absl::Milliseconds(1));  // one name per frame
    RunFrames(*context, 1, stats.get(), 3 + i);
  }
  EXPECT_EQ(Dumps().size(), 5u);

  // Debugging off: no dumps.
  platform::properties::Set(kDimloDebugEnableProperty, "false");
  clock.Advance(absl::Milliseconds(1));
  RunFrames(*context, 1, stats.get(), 8);
  EXPECT_EQ(Dumps().size(), 5u);
}

TEST_F(DebugDevice, ADumpHoldsTheCellsUnderANameOfTimeFrameAndContext) {
  cadmo::testing::FakeClock clock(absl::FromCivil(absl::CivilSecond(2024, 1, 2, 3, 4, 5), absl::UTCTimeZone()) +
                                  absl::Milliseconds(678));
  WriteConfig(Sets(1, "duration_frames: [1]", "dump_counter: 1"));
  SetLatch(1);
  auto tuning = std::make_shared<FakeTuningController>(FixtureTuning());
  auto controller = CreateBvqDimloController(tuning);
  auto stats = testing::FlatStats(false);
  stats->mutable_cell(0) = {1, 2, 3, 4, 5, 6, 7};
  stats->mutable_cell(3071) = {1000, 999, 998, 997, 96, 0, 1};
  stats->Complete(OkStatus());

  auto rear = *controller->AcquireContext("rear");
  RunFrames(*rear, 1, stats.get(), 42);
  const std::string name = "/data/vendor/camera/debug_dump/20240102_030405_678_42_rear_stats_3072x28.bin";
  ASSERT_TRUE(root.Exists(name));
  EXPECT_EQ(std::filesystem::file_size(root.Path(name)), 3072u * 28u);

  // The bytes, read back by od as unsigned 32-bit words.
  const systest::ToolResult od = systest::RunTool({"od", "-An", "-tu4", "-v", root.Path(name)});
  ASSERT_EQ(od.exitCode, 0) << od.err;
  const std::string& words = od.out;
  std::istringstream in(words);
  std::vector<uint32_t> values;
  for (uint32_t v; in >> v;) values.push_back(v);
  ASSERT_EQ(values.size(), 3072u * 7u);
  EXPECT_THAT(std::vector<uint32_t>(values.begin(), values.begin() + 7), ::testing::ElementsAre(1, 2, 3, 4, 5, 6, 7));
  EXPECT_THAT(std::vector<uint32_t>(values.end() - 7, values.end()),
              ::testing::ElementsAre(1000, 999, 998, 997, 96, 0, 1));
  EXPECT_THAT(std::vector<uint32_t>(values.begin() + 7, values.begin() + 14),
              ::testing::ElementsAre(1000, 1000, 1000, 1000, 100, 0, 0));

  // A context name cannot lead the dump out of its folder.
  auto sneaky = *controller->AcquireContext("../../x/..y");
  clock.Advance(absl::Milliseconds(1));
  RunFrames(*sneaky, 1, stats.get(), 7);
  EXPECT_TRUE(root.Exists("/data/vendor/camera/debug_dump/20240102_030405_679_7_xy_stats_3072x28.bin"));
  EXPECT_EQ(Dumps().size(), 2u);
}

// A context name goes into its dumps' file names without its '/' and with each
// ".." taken out in turn from the left: what is left of each run of dots is one
// dot when the run is odd.
TEST_F(DebugDevice, ADumpNameHoldsTheContextNameWithoutSeparatorsOrParentSteps) {
  cadmo::testing::FakeClock clock(absl::FromCivil(absl::CivilSecond(2024, 1, 2, 3, 4, 5), absl::UTCTimeZone()));
  WriteConfig(Sets(1, "duration_frames: [1]", "dump_counter: 1"));
  SetLatch(1);
  auto tuning = std::make_shared<FakeTuningController>(FixtureTuning());
  auto controller = CreateBvqDimloController(tuning);
  auto stats = testing::FlatStats();
  const struct {
    const char* name;
    const char* part;
  } cases[] = {
      {"rear", "rear"},       {"a.b", "a.b"},       {"a..b", "ab"},         {"a...b", "a.b"},
      {"a....b", "ab"},       {".", "."},           {"...", "."},           {".a.", ".a."},
      {"./.", ""},            {"a/b", "ab"},        {"x.../..y", "x.y"},    {"..a..b...", "ab."},
      {"/", ""},              {"a./.b", "ab"},      {"../../x/..y", "xy"},  {"..../..../.", "."},
  };
  int64_t frame = 100;
  for (const auto& c : cases) {
    auto context = *controller->AcquireContext(c.name);
    RunFrames(*context, 1, stats.get(), ++frame);
    EXPECT_TRUE(root.Exists("/data/vendor/camera/debug_dump/20240102_030405_000_" + std::to_string(frame) + "_" +
                            c.part + "_stats_3072x28.bin"))
        << '"' << c.name << '"';
  }
  EXPECT_EQ(Dumps().size(), std::size(cases));
}

TEST_F(DebugDevice, AContextNameOfAnyLengthGivesItsDumpNameInOnePass) {
  // The pairs of dots were taken out one at a time, each time from the start of
  // the name: 1 MiB of dots took 4 s a dump, 8 MiB some minutes. The deadline
  // only tells that from one pass.
  WriteConfig(Sets(1, "duration_frames: [1]", "dump_counter: 1"));
  SetLatch(1);
  const systest::ChildResult r = systest::RunInChild(
      [this] {
        cadmo::testing::FakeClock clock(
            absl::FromCivil(absl::CivilSecond(2024, 1, 2, 3, 4, 5), absl::UTCTimeZone()));
        auto tuning = std::make_shared<FakeTuningController>(FixtureTuning());
        auto controller = CreateBvqDimloController(tuning);
        auto context = *controller->AcquireContext(std::string(8 << 20, '.') + "rear");
        auto stats = testing::FlatStats();
        DimloContext::OutputData out;
        if (!context->Process(Frame(42, 42 * 40, stats.get()), out).ok()) return 2;
        return root.Exists("/data/vendor/camera/debug_dump/20240102_030405_000_42_rear_stats_3072x28.bin") ? 0 : 1;
      },
      {.deadline = std::chrono::seconds(60)});
  EXPECT_TRUE(r.ok()) << r.Describe();
}

// Warning lines that hold `needle`.
int WarningsSaying(const platform::log::CaptureSink& sink, std::string_view needle) {
  int n = 0;
  for (const platform::log::Line& line : sink.Lines()) {
    n += line.priority == platform::log::Priority::kWarn && line.text.find(needle) != std::string::npos;
  }
  return n;
}

// Every processed frame asks for its parameter set, its tint gain and its dump,
// and a missing or broken file fails all three on every frame: each cause is
// said once, a new cause again, and one that comes back after a frame got its
// set again.
TEST_F(DebugDevice, EachCauseOfAFailingConfigurationIsLoggedOnceAcrossProcessedFrames) {
  platform::log::CaptureSink sink;
  auto tuning = std::make_shared<FakeTuningController>(FixtureTuning());
  auto controller = CreateBvqDimloController(tuning);
  auto context = *controller->AcquireContext("rear");
  auto stats = testing::FlatStats();
  const std::string missing = "Cannot open debug config at: /data/vendor/camera/debug_config.txt";
  const std::string broken = "Cannot parse debug config.";

  SetLatch(3);
  RunFrames(*context, 30, stats.get());
  EXPECT_EQ(WarningsSaying(sink, missing), 1);

  root.WriteFile(kDimloDebugConfigPath, "debug_parameters { tint_visualization_gain: ");
  SetLatch(4);
  RunFrames(*context, 30, stats.get(), 30);
  EXPECT_EQ(WarningsSaying(sink, broken), 1);
  EXPECT_EQ(WarningsSaying(sink, missing), 1);

  WriteConfig(Sets(1, "duration_frames: [1]", "dump_counter: 1"));
  RunFrames(*context, 2, stats.get(), 60);
  EXPECT_EQ(Dumps().size(), 2u);
  std::filesystem::remove(root.Path(kDimloDebugConfigPath));
  SetLatch(5);
  RunFrames(*context, 30, stats.get(), 62);
  EXPECT_EQ(WarningsSaying(sink, missing), 2);
  EXPECT_EQ(WarningsSaying(sink, broken), 1);
  EXPECT_EQ(Dumps().size(), 2u);
}

// Dumps stop at kDimloMaxDumpsPerLatch under one latch value, across the
// contexts of the process, and the stop is said once; a new latch value starts
// another run. Latch values of their own: the count is the process's.
TEST_F(DebugDevice, DumpsStopAtTheirBoundUntilTheLatchMoves) {
  platform::log::CaptureSink sink;
  auto tuning = std::make_shared<FakeTuningController>(FixtureTuning());
  auto controller = CreateBvqDimloController(tuning);
  auto rear = *controller->AcquireContext("rear");
  auto front = *controller->AcquireContext("front");
  auto stats = testing::FlatStats();
  const std::string stop = "Statistics dumps stop at " + std::to_string(kDimloMaxDumpsPerLatch);

  WriteConfig(Sets(1, "duration_frames: [1]", "dump_counter: 1"));
  SetLatch(5001);
  RunFrames(*rear, kDimloMaxDumpsPerLatch + 10, stats.get());
  EXPECT_EQ(Dumps().size(), static_cast<size_t>(kDimloMaxDumpsPerLatch));
  RunFrames(*front, 5, stats.get());
  EXPECT_EQ(Dumps().size(), static_cast<size_t>(kDimloMaxDumpsPerLatch));
  EXPECT_EQ(WarningsSaying(sink, stop), 1);

  SetLatch(5002);
  RunFrames(*front, 3, stats.get(), 5);
  EXPECT_EQ(Dumps().size(), static_cast<size_t>(kDimloMaxDumpsPerLatch) + 3);
}

}  // namespace
}  // namespace cadmo
