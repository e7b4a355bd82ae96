// Downscaling ratios, the pyramid-level limit and the allocation of the temporal
// noise reduction block.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "cadmo/time.h"
#include "ispture/translators/gtnr_geometry.h"
#include "ispture/translators/testing/translator_checks.h"
#include "ispture/v9_shared/bvq/protos/blc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/gtnr_param.pb.h"
#include "platform/log/log.h"

namespace cadmo {
namespace {

using kestcam::brindlecove::GtnrTuning;
using translators::testing::MakeBlock;

// Only the fixed start of the message. The two ratios follow it, so a test that compares by prefix
// does not depend on how they are printed.
constexpr std::string_view kRatioMessage =
    "Width and height downscaling ratio difference is too huge! Ratio of width height = ";

// The crop starts at the origin, so its right and bottom edges equal its width and height.
GenericRect<int> Crop(int w, int h) { return GenericRect<int>::FromLtrb(0, 0, w, h); }

// Counts log texts, not occurrences: a text that contains the marker twice still adds one.
int CropLines(const platform::log::CaptureSink& sink) {
  int n = 0;
  for (const auto& t : sink.Texts()) n += t.find("ITSC crop: ") != std::string::npos;
  return n;
}

// The ratios and the factor are compared only when the call is expected to succeed. Error rows
// fill them with zeros that nothing reads.
struct ScaleCase {
  GenericRect<int> crop;
  GenericSize<int> resolution;
  int levels;
  float width_ratio, height_ratio;
  int factor;
  const char* error;  // empty when the call succeeds
};

// The crop to output ratio is split into a remainder and a power of two: 5000 / 2000 = 2.5 becomes
// 1.25 * 2^1. A ratio of 4 becomes 2.0 with factor 1, so the remainder can be 2 itself. Factor 1
// is accepted with 5 levels and refused with 4. The crop at (100, 50) shows that only its size
// counts.
TEST(GtnrGeometry, DownscalingSplitsIntoRatioAndPowerOfTwo) {
  // The ratio mismatch below must not open the log gate for the tests after it.
  testing::FakeClock clock(FromUnixSeconds(5'000'000));
  const std::vector<ScaleCase> cases = {
      {Crop(4032, 3024), {1008, 756}, 5, 2.0f, 2.0f, 1, ""},
      {Crop(4032, 3024), {1008, 756}, 4, 0, 0, 0, "downscaling_comp_factor is invalid! 1"},
      {Crop(4032, 3024), {1024, 768}, 5, 1.96875f, 1.96875f, 1, ""},
      {Crop(3000, 1500), {2000, 1000}, 4, 1.5f, 1.5f, 0, ""},
      {Crop(2016, 1512), {2016, 1512}, 4, 1.0f, 1.0f, 0, ""},
      {Crop(5000, 2500), {2000, 1000}, 5, 1.25f, 1.25f, 1, ""},
      {Crop(5000, 2500), {2000, 1000}, 4, 0, 0, 0, "downscaling_comp_factor is invalid! 1"},
      {Crop(8000, 4000), {1000, 500}, 5, 0, 0, 0, "downscaling_comp_factor is invalid! 3"},
      {GenericRect<int>::FromLtrb(100, 50, 4132, 3074), {1008, 756}, 5, 2.0f, 2.0f, 1, ""},
      {Crop(4032, 3024), {0, 756}, 5, 0, 0, 0, "Width and height is zero! Can't work! width height = 0  756"},
      {Crop(4032, 3024), {1008, 0}, 5, 0, 0, 0, "Width and height is zero! Can't work! width height = 1008  0"},
      {Crop(1000, 1040), {1000, 1000}, 5, 0, 0, 0, "Width and height downscaling ratio difference is too huge! Ratio of width height = 1  1.04"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.crop << " on " << c.resolution << " with " << c.levels);
    const StatusOr<ScaleInfo> got = CalculateDownscaling(c.crop, c.resolution, c.levels);
    if (*c.error != 0) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.status().code(), StatusCode::kInvalidArgument);
      EXPECT_EQ(got.status().message(), c.error);
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.status().message();
    // Exact comparison of floats works here because the expected ratios, such as 1.96875 = 63 /
    // 32, have an exact binary form.
    EXPECT_EQ(got->width_ratio, c.width_ratio);
    EXPECT_EQ(got->height_ratio, c.height_ratio);
    EXPECT_EQ(got->downscaling_comp_factor, c.factor);
  }
}

TEST(GtnrGeometry, ARatioMismatchLogsTheCropAtMostOncePerSecond) {
  // The log gate outlives a single test, so each test that can reach it sets its clock to a
  // different second. Reusing one could suppress the line expected here.
  testing::FakeClock clock(FromUnixSeconds(6'000'000));
  platform::log::CaptureSink sink;
  // The crop is 1000 x 1040 on an output of 1000 x 1000, so the ratios are 1 and 1.04. The offset
  // of (1, 2) lets the log check tell edges from sizes.
  const GenericRect<int> crop = GenericRect<int>::FromLtrb(1, 2, 1001, 1042);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(CalculateDownscaling(crop, {1000, 1000}, 5).ok());
  ASSERT_EQ(CropLines(sink), 1);
  EXPECT_TRUE(sink.Contains(
      "ITSC crop: {left: 1, top: 2, right: 1001, bottom: 1042}\nITSC resolution: {width: 1000, height: 1000}"));
  clock.Advance(Milliseconds(999));  // still the same whole second
  EXPECT_FALSE(CalculateDownscaling(crop, {1000, 1000}, 5).ok());
  EXPECT_EQ(CropLines(sink), 1);
  // The clock moves from 6000000.999 to 6000001.999, which is a new whole second, so one more line
  // is allowed.
  clock.Advance(Seconds(1));
  EXPECT_FALSE(CalculateDownscaling(crop, {1000, 1000}, 5).ok());
  EXPECT_EQ(CropLines(sink), 2);
}

// Four threads with 50 failures each make 200 failing calls while the clock stands still. A gate
// that checked and set its time in separate steps could let two threads log.
TEST(GtnrGeometry, ThreadsFailingTogetherLogOnce) {
  testing::FakeClock clock(FromUnixSeconds(7'000'000));
  platform::log::CaptureSink sink;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 50; ++i) (void)CalculateDownscaling(Crop(1000, 1040), {1000, 1000}, 5);
    });
  }
  // All threads must have finished before the lines are counted, or a late second line would be
  // missed.
  for (auto& t : threads) t.join();
  EXPECT_EQ(CropLines(sink), 1);
}

// Carrying n levels takes at least 65 << n by 33 << n pixels. 260 x 132 is exactly 65 * 4 by 33 *
// 4 and gets 2 levels, while one pixel less on either side leaves 1. Small frames stop at 1, but a
// maximum of 0 is returned as 0. A maximum of 400 changes nothing for a frame that carries 5.
TEST(GtnrGeometry, PyramidLevelsKeepTheTopLevelAtLeast65By33) {
  struct Case {
    GenericSize<int> size;
    int max_levels, levels;
    bool logs;
  };
  const std::vector<Case> cases = {
      {{4032, 3024}, 5, 5, false}, {{1920, 1080}, 5, 4, false}, {{640, 480}, 5, 3, false},
      {{260, 132}, 5, 2, false},   {{259, 132}, 5, 1, true},    {{260, 131}, 5, 1, true},
      {{130, 66}, 5, 1, true},     {{100, 100}, 5, 1, true},    {{4032, 3024}, 3, 3, false},
      {{4032, 3024}, 1, 1, true},  {{4032, 3024}, 0, 0, true},  {{4032, 3024}, 400, 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " at most " << c.max_levels);
    // A new sink for each case keeps a line logged by an earlier one from being counted.
    platform::log::CaptureSink sink;
    EXPECT_EQ(LimitPyramidLevels(c.size, c.max_levels), c.levels);
    const std::string line = "pyramid_level is " + std::to_string(c.levels) + ", which is less than 2";
    // Checks both directions: results below 2 must log, and results of 2 or more must not.
    EXPECT_EQ(sink.Contains(line), c.logs);
  }
}

GtnrTuning GeometryGtnr(bool enable, int levels) {
  GtnrTuning t;
  t.set_enable(enable);
  t.mutable_static_param()->set_num_pyramid_levels(levels);
  return t;
}

// The allocated levels here are 4 plus the factor, not the tuned count: a ratio of 4 has factor 1
// and gives 5, a ratio of 2 has factor 0 and gives 4 although the tuning says 5. Disabling the
// block sets both bypass flags and leaves the levels unchanged.
TEST(GtnrGeometry, AllocationFollowsTheDownscaling) {
  testing::FakeClock clock(FromUnixSeconds(8'000'000));
  struct Case {
    bool enable;
    int tuning_levels;
    GenericSize<int> size;
    GenericRect<int> crop;
    int levels;
    uint8_t flag;
  };
  const std::vector<Case> cases = {
      {true, 5, {1008, 756}, Crop(4032, 3024), 5, 0},
      {true, 5, {2016, 1512}, Crop(4032, 3024), 4, 0},
      {false, 5, {2016, 1512}, Crop(4032, 3024), 4, 1},
      // An empty crop or size allocates the base levels without looking at the
      // ratios, which here would fail.
      {true, 5, {1000, 1000}, GenericRect<int>(), 4, 0},
      {true, 5, {0, 0}, Crop(1000, 1040), 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.crop << " on " << c.size);
    auto block = MakeBlock(GeometryGtnr(c.enable, c.tuning_levels));
    const auto got = GetTnrAllocationConfig(*block, c.size, c.crop);
    ASSERT_TRUE(got.ok()) << got.status().message();
    EXPECT_EQ(got->pyramidLevels, c.levels);
    EXPECT_EQ(got->bypassFlag0, c.flag);
    EXPECT_EQ(got->bypassFlag1, c.flag);
  }
}

// Bad blocks are refused with their own message, and errors from the downscaling step reach the
// caller with code and text unchanged.
TEST(GtnrGeometry, AllocationRefusesBadBlocksAndPassesGeometryErrorsOn) {
  testing::FakeClock clock(FromUnixSeconds(9'000'000));
  auto blc = MakeBlock(kestcam::brindlecove::BlcTuning());
  GtnrTuning no_static;
  no_static.set_enable(true);
  auto bare = MakeBlock(no_static);
  // With 4 tuned levels the ratio of 4032 / 1008 = 4 needs factor 1, which only 5 levels allow.
  auto four = MakeBlock(GeometryGtnr(true, 4));
  auto mismatch = MakeBlock(GeometryGtnr(true, 5));
  const std::vector<std::pair<const TuningBlock*, std::string>> cases = {
      {blc.get(), "Invalid tuning block."},
      {bare.get(), "Tuning data doesn't have static info."},
      {four.get(), "downscaling_comp_factor is invalid! 1"},
  };
  for (const auto& [block, message] : cases) {
    const auto got = GetTnrAllocationConfig(*block, {1008, 756}, Crop(4032, 3024));
    ASSERT_FALSE(got.ok()) << message;
    EXPECT_EQ(got.status().code(), StatusCode::kInvalidArgument);
    EXPECT_EQ(got.status().message(), message);
  }
  // The same sizes with an empty crop or output would succeed. Here both are set, so the ratios 1
  // and 1.04 are compared and refused.
  const auto got = GetTnrAllocationConfig(*mismatch, {1000, 1000}, Crop(1000, 1040));
  ASSERT_FALSE(got.ok());
  EXPECT_THAT(std::string(got.status().message()), ::testing::StartsWith(std::string(kRatioMessage)));
}

}  // namespace
}  // namespace cadmo
