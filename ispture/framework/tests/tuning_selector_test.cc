// The use-case selector: key vectors and nearest matches.
#include "ispture/framework/tuning_selector.h"

#include <gtest/gtest.h>

namespace kestcam {
namespace {

// Mode and use case default to their invalid values, so a sensor number alone describes a
// sensor-only use case.
TuningUsecase SelectorUsecase(uint32_t sensor, SensorMode mode = INVALID_SENSOR_MODE,
                              CameraUsecase usecase = INVALID_CAMERA_USECASE) {
  TuningUsecase u;
  u.set_camera_sensor(sensor);
  u.set_sensor_mode(mode);
  u.set_camera_usecase(usecase);
  return u;
}

constexpr uint32_t M = 0xFFFFFFFF;

// A vector without a mode has 7 entries, one with a mode but no use case 11, and a full one 13;
// the two shorter forms end in 0. The two leading entries also vary: for sensor 7 without a mode
// they go from 1, 1 to 2, 2 once an HLG use case is set.
TEST(TuningSelector, KeyVectors) {
  TuningSelector s;
  EXPECT_EQ(s.GetKeyVector(SelectorUsecase(7)), (std::vector<uint32_t>{1, 1, 1, 1, 1, 2, 0}));
  EXPECT_EQ(s.GetKeyVector(SelectorUsecase(7, FULL_16_9_1080P_30FPS)),
            (std::vector<uint32_t>{2, 1, 1, 1, 1, 2, 1, 2, 4, 3, 0}));
  EXPECT_EQ(s.GetKeyVector(SelectorUsecase(3, FULL_16_9_1080P_30FPS, VIDEO_RECORDING_BT2020_HLG)),
            (std::vector<uint32_t>{2, 2, 1, 1, 2, 8, 1, 2, 4, 3, 2, 3, 9}));
  // Sensor 99 keeps the full length of 13, with M filling every place after the first two.
  EXPECT_EQ(s.GetKeyVector(SelectorUsecase(99, FULL_3_4_1080P_30FPS, VESKAR)),
            (std::vector<uint32_t>{2, 1, M, M, M, M, M, M, M, M, M, M, M}));
  // Only the mode ends the vector early: a use case without mode ignores its use case.
  EXPECT_EQ(s.GetKeyVector(SelectorUsecase(7, INVALID_SENSOR_MODE, VIEWFINDER_BT2020_HLG)),
            (std::vector<uint32_t>{2, 2, 1, 1, 1, 2, 0}));
}

TEST(TuningSelector, ClosestMatches) {
  struct Case {
    const char* what;
    std::vector<TuningUsecase> loaded;
    TuningUsecase request;
    TuningUsecase expected;
  };
  const auto rec7 = SelectorUsecase(7, FULL_16_9_1080P_30FPS, VIDEO_RECORDING);
  const auto rec3 = SelectorUsecase(3, FULL_16_9_1080P_30FPS, VIDEO_RECORDING);
  // Nearness follows the key vectors, not the sensor numbers: the request for sensor 1 expects
  // sensor 7 although 3 is numerically closer. In the vectors above, sensor 7 has 1, 1, 1, 2 where
  // sensor 3 has 1, 1, 2, 8, so 7 sorts first.
  const Case cases[] = {
      {"empty selector", {}, rec7, TuningUsecase()},
      {"exact", {rec7, rec3}, rec3, rec3},
      {"nearest lower sensor", {rec7, rec3}, SelectorUsecase(8, FULL_16_9_1080P_30FPS, VIDEO_RECORDING), rec7},
      {"higher sensor when no lower exists", {rec7, rec3}, SelectorUsecase(1, FULL_16_9_1080P_30FPS, VIDEO_RECORDING),
       rec7},
      {"sensor-only request against full use cases", {rec7}, SelectorUsecase(7), TuningUsecase()},
      {"full request against a sensor-only use case", {SelectorUsecase(7)}, rec7, SelectorUsecase(7)},
      {"HLG viewfinder takes the largest use case of the mode",
       {SelectorUsecase(7, FULL_16_9_1080P_30FPS, VIEWFINDER),
        SelectorUsecase(7, FULL_16_9_1080P_30FPS, VIDEO_RECORDING_TORCH),
        SelectorUsecase(7, FULL_16_9_1080P_30FPS, SNAPSHOT)},
       SelectorUsecase(7, FULL_16_9_1080P_30FPS, VIEWFINDER_BT2020_HLG),
       SelectorUsecase(7, FULL_16_9_1080P_30FPS, VIDEO_RECORDING_TORCH)},
      {"nearest lower mode",
       {SelectorUsecase(7, FULL_16_9_1080P_30FPS, VIEWFINDER), SelectorUsecase(7, FULL_16_9_2160P_30FPS, VIEWFINDER)},
       SelectorUsecase(7, FULL_16_9_1080P_60FPS, VIEWFINDER), SelectorUsecase(7, FULL_16_9_1080P_30FPS, VIEWFINDER)},
  };
  for (const auto& c : cases) {
    // A fresh selector for each case keeps earlier additions from becoming candidates.
    TuningSelector s;
    for (const auto& u : c.loaded) s.Add(u);
    auto match = s.GetClosestMatch(c.request);
    // Finding nothing is still an OK status, with a default use case as the result. The assertion
    // also guards the dereference below.
    ASSERT_TRUE(match.ok()) << c.what;
    EXPECT_EQ(match->ShortDebugString(), c.expected.ShortDebugString()) << c.what;
  }
}

TEST(TuningSelector, TheLastAddedOfOneKeyWinsAndSensorZeroIsRefused) {
  TuningSelector s;
  // Two sensors missing from the table share one leaf.
  s.Add(SelectorUsecase(98, FULL_16_9_1080P_30FPS, VIEWFINDER));
  s.Add(SelectorUsecase(99, FULL_16_9_1080P_30FPS, VIEWFINDER));
  // The request names 98 but gets 99, because the second Add replaced the entry both share.
  EXPECT_EQ(s.GetClosestMatch(SelectorUsecase(98, FULL_16_9_1080P_30FPS, VIEWFINDER))->camera_sensor(), 99u);
  s.Add(SelectorUsecase(0, FULL_16_9_1080P_30FPS, VIEWFINDER));
  auto refused = s.GetClosestMatch(SelectorUsecase(0, FULL_16_9_1080P_30FPS));
  EXPECT_EQ(refused.status().code(), cadmo::StatusCode::kInvalidArgument);
  // The message prints neither the zero sensor nor the invalid use case, just the mode.
  EXPECT_EQ(refused.status().message(), "Invalid tuning use case: sensor_mode: FULL_16_9_1080P_30FPS");
  EXPECT_TRUE(s.GetKeyVector(SelectorUsecase(0)).empty());
}

}  // namespace
}  // namespace kestcam
