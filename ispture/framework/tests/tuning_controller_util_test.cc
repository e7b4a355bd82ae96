// Camera-state conversions: products, sensor modules, sensor modes and use cases
// to tuning terms, with their rate-limited warnings on a fake clock.
#include "ispture/framework/tuning_controller_util.h"

#include <gtest/gtest.h>

#include "platform/log/log.h"

namespace cadmo {
namespace {

using cadmo_api::CameraPosition;
using cadmo_api::LensType;
using cadmo_api::LightSpectrum;

// Each test starts on a fresh stretch of fake time, so the process-wide rate
// limiters of earlier tests have expired.
class ConversionTest : public ::testing::Test {
 protected:
  // The conversions take no clock argument, so constructing clock_ is what puts them on fake time;
  // each test object asks NextStart() for a new origin.
  ConversionTest() : clock_(FromUnixSeconds(NextStart())) {}
  // The function-local static is shared by all tests of this fixture: the first one starts at
  // 2001000, the next at 2002000. The 1000-second step has to stay larger than a limiter interval
  // plus whatever a test advances.
  static int64_t NextStart() {
    static int64_t start = 2000000;
    return start += 1000;
  }
  // Copies the texts of the warning lines in the order they were logged, so a test can compare the
  // complete list and an unexpected extra warning fails it too.
  std::vector<std::string> Warnings() const {
    std::vector<std::string> out;
    for (const auto& l : sink_.Lines()) {
      if (l.priority == platform::log::Priority::kWarn) out.push_back(l.text);
    }
    return out;
  }
  testing::FakeClock clock_;
  platform::log::CaptureSink sink_;
};

TEST_F(ConversionTest, ProductDefaults) {
  struct Case {
    ProductId product;
    CameraSensor sensor;
    bool always;
  };
  // Products B and N share sensor 10 but differ in the flag, so the flag follows the product and
  // cannot be derived from the sensor. An unknown product gives sensor 0 and false.
  const Case cases[] = {{ProductId::kProductA, 14, false}, {ProductId::kProductB, 10, false},
                        {ProductId::kProductD, 38, false}, {ProductId::kProductJ, 38, false},
                        {ProductId::kProductN, 10, true},  {ProductId::kProductP, 14, false},
                        {ProductId::kUnknown, 0, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(ConvertToSensorBringup(c.product), c.sensor);
    EXPECT_EQ(DefaultsToSensorBringup(c.product), c.always);
  }
  // The default use case has to name the same sensor as the bringup table above, 38 for product D,
  // together with a full-resolution viewfinder mode.
  const kestcam::TuningUsecase d = GetDefaultTuningUsecase(ProductId::kProductD);
  EXPECT_EQ(d.camera_sensor(), 38u);
  EXPECT_EQ(d.sensor_mode(), kestcam::FULL_4_3_FULL_15_30FPS);
  EXPECT_EQ(d.camera_usecase(), kestcam::VIEWFINDER);
}

// Looks up a sensor by product, position and lens. A combination that has no entry returns 0 and
// warns through a rate-limited log line.
TEST_F(ConversionTest, CameraSensorTable) {
  struct Case {
    ProductId product;
    CameraPosition position;
    LensType lens;
    CameraSensor sensor;
  };
  // The last three rows are the misses. Product A has a front entry (41) but no rear one, so a hit
  // depends on the whole combination and not on the product alone.
  const Case cases[] = {
      {ProductId::kProductF, CameraPosition::kRear, LensType::kTele, 22},
      {ProductId::kProductF, CameraPosition::kRear, LensType::kStereo, 22},
      {ProductId::kProductC, CameraPosition::kFront, LensType::kVirtual, 13},
      {ProductId::kProductH, CameraPosition::kRear, LensType::kVirtualTele, 35},
      {ProductId::kProductK, CameraPosition::kFrontInner, LensType::kNormal, 46},
      {ProductId::kProductK, CameraPosition::kFrontOuter, LensType::kNormal, 47},
      {ProductId::kProductA, CameraPosition::kFront, LensType::kNormal, 41},
      {ProductId::kProductA, CameraPosition::kRear, LensType::kNormal, 0},
      {ProductId::kProductB, CameraPosition::kRear, LensType::kNormal, 0},
      {ProductId::kProductI, CameraPosition::kFront, LensType::kWide, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConvertToCameraSensor(c.product, {c.position, c.lens, LightSpectrum::kVisible}), c.sensor)
        << static_cast<int>(c.product) << " " << static_cast<int>(c.position);
  }
  // Three misses within five seconds: one warning.
  ASSERT_EQ(Warnings().size(), 1u);
  EXPECT_EQ(Warnings()[0],
            "ispture/tuning_controller_util:463 CameraSensor not found for  product id: 257 "
            "position: rear lens_type: normal");
  clock_.Advance(Seconds(5));
  EXPECT_EQ(ConvertToCameraSensor(ProductId::kProductI, {CameraPosition::kFront, LensType::kWide,
                                                         LightSpectrum::kVisible}),
            0u);
  // The size is asserted, not just expected, because the next check indexes the second element.
  ASSERT_EQ(Warnings().size(), 2u);
  EXPECT_EQ(Warnings()[1],
            "ispture/tuning_controller_util:463 CameraSensor not found for  product id: 265 "
            "position: front lens_type: wide");
}

// The failed check leaves a log line and the conversion returns 0. Reaching the assertions at all
// shows that the process was not aborted.
TEST_F(ConversionTest, AModuleOutsideTheVisibleSpectrumIsReportedNotFatal) {
  EXPECT_EQ(ConvertToCameraSensor(ProductId::kProductC,
                                  {CameraPosition::kRear, LensType::kNormal, LightSpectrum::kInfrared}),
            0u);
  EXPECT_TRUE(sink_.Contains(
      "ispture/tuning_controller_util:225 Check failed: spec.spectrum == LightSpectrum::kVisible "
      "(spec.spectrum=infrared, LightSpectrum::kVisible=visible) "));
}

// Rows use designated initialisers, which must follow the declaration order here, so moving a
// field breaks rows that name it out of order. Fields left out of a row take the defaults below.
struct ModeCase {
  const char* what;
  ProductId product = ProductId::kProductC;
  uint32_t binning = 1;
  float fps_min, fps_max;
  // Zero leaves the requested range alone. With 30, a 15-30 request is treated as 30-30 and the
  // expected mode changes from a range to fixed 30 fps.
  float mode_rate = 0;
  int width, height;
  int stream_mode;
  // Zero in both gives the plain FULL names. In the rows below kind 4 swaps the prefix for
  // CRANDLE, variant 2 with kind 8 appends VARROW, and kind 16 appends PELLRIN.
  uint32_t variant = 0, kind = 0;
  bool first_party = true;
  kestcam::SensorMode expected;
};

TEST_F(ConversionTest, SensorModeTable) {
  // Adding the gaps at both ends of the range explains the two frame-rate choices: 20-40 is 4 + 16
  // = 20 from 24 fps and 10 + 10 = 20 from 30 fps, a tie, while 15-60 is 15 from 30-60 but 15 + 30
  // = 45 from fixed 30.
  const ModeCase cases[] = {
      {.what = "1080p video at 30", .fps_min = 30, .fps_max = 30, .width = 1920, .height = 1080,
       .stream_mode = 3, .expected = kestcam::FULL_16_9_1080P_30FPS},
      {.what = "full still", .fps_min = 30, .fps_max = 30, .width = 4032, .height = 3024, .stream_mode = 0,
       .expected = kestcam::FULL_4_3_FULL_15_30FPS},
      {.what = "non-video 16:9 at 15-30", .fps_min = 15, .fps_max = 30, .width = 4000, .height = 2250,
       .stream_mode = 3, .expected = kestcam::FULL_16_9_FULL_15_30FPS},
      {.what = "non-video 16:9 at 30-60", .fps_min = 30, .fps_max = 60, .width = 4000, .height = 2250,
       .stream_mode = 3, .expected = kestcam::FULL_16_9_FULL_30_60FPS},
      {.what = "non-video 16:9 at 60", .fps_min = 60, .fps_max = 60, .width = 4000, .height = 2250,
       .stream_mode = 3, .expected = kestcam::FULL_16_9_FULL_60FPS},
      {.what = "binned slow motion", .binning = 2, .fps_min = 120, .fps_max = 120, .width = 1920,
       .height = 1080, .stream_mode = 3, .expected = kestcam::BINNING2X2_16_9_1080P_120FPS},
      {.what = "VGA video becomes 16:9 720p", .fps_min = 30, .fps_max = 30, .width = 640, .height = 480,
       .stream_mode = 3, .expected = kestcam::FULL_16_9_720P_30FPS},
      {.what = "30-60 video is 1080p", .fps_min = 30, .fps_max = 60, .width = 3840, .height = 2160,
       .stream_mode = 2, .expected = kestcam::FULL_16_9_1080P_30_60FPS},
      {.what = "4k video", .fps_min = 30, .fps_max = 30, .width = 3840, .height = 2160, .stream_mode = 3,
       .expected = kestcam::FULL_16_9_2160P_30FPS},
      {.what = "tie between 24 and 30 keeps 24", .fps_min = 20, .fps_max = 40, .width = 1920,
       .height = 1080, .stream_mode = 3, .expected = kestcam::FULL_16_9_1080P_24FPS},
      {.what = "15-60 picks 30-60", .fps_min = 15, .fps_max = 60, .width = 1920, .height = 1080,
       .stream_mode = 3, .expected = kestcam::FULL_16_9_1080P_30_60FPS},
      {.what = "a faster mode moves the low bound up", .fps_min = 15, .fps_max = 30, .mode_rate = 30,
       .width = 1920, .height = 1080, .stream_mode = 3, .expected = kestcam::FULL_16_9_1080P_30FPS},
      {.what = "own device family", .fps_min = 15, .fps_max = 30, .width = 4032, .height = 3024,
       .stream_mode = 0, .kind = 4, .expected = kestcam::CRANDLE_4_3_FULL_15_30FPS},
      {.what = "variant suffix", .fps_min = 30, .fps_max = 30, .width = 3840, .height = 2160,
       .stream_mode = 3, .variant = 2, .kind = 8, .expected = kestcam::FULL_16_9_2160P_30FPS_VARROW},
      {.what = "second suffix", .fps_min = 30, .fps_max = 30, .width = 1920, .height = 1080,
       .stream_mode = 3, .kind = 16, .expected = kestcam::FULL_16_9_1080P_30FPS_PELLRIN},
      {.what = "portrait for a first-party client of product K", .product = ProductId::kProductK,
       .fps_min = 30, .fps_max = 30, .width = 1080, .height = 1440, .stream_mode = 3,
       .expected = kestcam::FULL_3_4_1080P_30FPS},
      {.what = "portrait for others of product K", .product = ProductId::kProductK, .fps_min = 30,
       .fps_max = 30, .width = 1080, .height = 1440, .stream_mode = 3, .first_party = false,
       .expected = kestcam::FULL_16_9_2160P_30FPS},
  };
  for (const auto& c : cases) {
    TuningSensorModeInfo info;
    // A zero image height is refused before any mode is chosen, so each row needs a non-zero one
    // even though the rows differ in stream size only.
    info.image_height = 3024;
    // Both axes get the same factor, since an unequal pair such as 1 by 2 is rejected as
    // unsupported.
    info.binning_x = info.binning_y = c.binning;
    info.target_fps_min = c.fps_min;
    info.target_fps_max = c.fps_max;
    info.mode_frame_rate = c.mode_rate;
    info.sensor_variant = c.variant;
    info.sensor_kind = c.kind;
    // The arguments are positional: stream mode comes first and the first-party flag fifth. That
    // flag decides between the two product K portrait rows, which are otherwise identical.
    UseCase use_case(c.stream_mode, false, false, false, c.first_party, {}, 1, 0);
    EXPECT_EQ(ConvertToSensorMode(c.product, info, {c.width, c.height}, use_case), c.expected)
        << c.what;
  }
  // Substitutions such as VGA turning into 720p, or a portrait stream into 2160p, are regular
  // results and must not log anything.
  EXPECT_TRUE(Warnings().empty());
}

// The steps repair one fault and introduce the next, so each call gets past the earlier check:
// stream height 0, then unequal binning, then a mode name that does not exist, then image height
// 0.
TEST_F(ConversionTest, SensorModeMisses) {
  TuningSensorModeInfo info;
  info.image_height = 3024;
  info.target_fps_min = info.target_fps_max = 30;
  const UseCase video(3, false, false, false, true, {}, 1, 0);
  EXPECT_EQ(ConvertToSensorMode(ProductId::kProductC, info, {1920, 0}, video), kestcam::INVALID_SENSOR_MODE);
  info.binning_x = 1;
  info.binning_y = 2;
  EXPECT_EQ(ConvertToSensorMode(ProductId::kProductC, info, {1920, 1080}, video), kestcam::INVALID_SENSOR_MODE);
  info.binning_y = 1;
  info.sensor_kind = 16;
  // The name built from the inputs, FULL_16_9_720P_30FPS_PELLRIN, matches no enum value. The 1080p
  // name with the same suffix does exist, as the table test shows.
  EXPECT_EQ(ConvertToSensorMode(ProductId::kProductC, info, {1280, 720}, video), kestcam::INVALID_SENSOR_MODE);
  info.image_height = 0;
  EXPECT_EQ(ConvertToSensorMode(ProductId::kProductC, info, {1920, 1080}, video), kestcam::INVALID_SENSOR_MODE);
  // Four misses leave three lines. The clock stands still throughout, and the last call adds no
  // line of its own.
  EXPECT_EQ(Warnings(), (std::vector<std::string>{
                            "ispture/tuning_controller_util:481 Image height cannot be 0.",
                            "ispture/tuning_controller_util:495 Unsupported binning_factor.",
                            "ispture/tuning_controller_util:585 INVALID_SENSOR_MODE: "
                            "FULL_16_9_720P_30FPS_PELLRIN"}));
}

TEST_F(ConversionTest, CameraUseCaseTable) {
  struct Case {
    const char* what;
    UseCase use_case;
    kestcam::CameraUsecase expected;
  };
  // The HLG result needs this colour space together with profile 2. Profile 2 with a first member
  // of 1 falls back to plain VIDEO_RECORDING.
  const cadmo_api::ColorSpace hlg{6, 0, 0};
  // Rows with several flags pin the precedence: night wins over torch in the last row, and the
  // third-party suffix is then appended. Third-party HLG recording has no suffixed variant, so it
  // keeps the original value and warns.
  const Case cases[] = {
      {"face authentication", UseCase(0, false, false, false, true, {}, 1, 3), kestcam::VESKAR},
      {"unknown stream mode", UseCase(6, false, false, false, true, {}, 1, 0), kestcam::INVALID_CAMERA_USECASE},
      {"night preview", UseCase(5, false, false, true, true, {}, 1, 0), kestcam::VIEWFINDER_LOWLUME},
      {"torch snapshot", UseCase(1, true, false, false, true, {}, 1, 0), kestcam::SNAPSHOT_TORCH},
      {"third-party live shot", UseCase(4, false, false, false, false, {}, 1, 0), kestcam::VIDEO_LIVESHOT_3P},
      {"third-party HLG recording", UseCase(3, false, false, false, false, hlg, 2, 0),
       kestcam::VIDEO_RECORDING_BT2020_HLG},
      {"HLG preview", UseCase(0, false, false, false, true, hlg, 2, 0), kestcam::VIEWFINDER_BT2020_HLG},
      {"profile 2 without the HLG colour space", UseCase(3, false, false, false, true, {1, 0, 0}, 2, 0),
       kestcam::VIDEO_RECORDING},
      {"torch night preview of another app", UseCase(0, true, false, true, false, {}, 1, 0),
       kestcam::VIEWFINDER_LOWLUME_3P},
  };
  for (const auto& c : cases) EXPECT_EQ(ConvertToCameraUseCase(c.use_case), c.expected) << c.what;
  // One line per site and interval: the suffix site reported once, the stream mode once.
  EXPECT_EQ(Warnings(), (std::vector<std::string>{
                            "ispture/tuning_controller_util:659 INVALID_CAMERA_USECASE.",
                            "ispture/tuning_controller_util:129 No equivalent suffix(3P) found for "
                            "camera usecase: 26. Using original."}));
}

// Sets three of the coordinates and leaves the rest at their defaults, then checks that the
// defaulted ones are written to the message as well.
TEST_F(ConversionTest, CoordinatesBecomeACameraStateWithEveryFieldPresent) {
  TuningCoordinates c;
  c.frame_count = 3;
  c.cct = 5000;
  c.staggered_hdr_ratio = 4;
  CommonTuningPoint point(UseCase(), TuningInfo(), c, false);
  const kestcam::CameraState state = ConvertToCameraState(point);
  // Presence is read through reflection by field name, which tells an absent sensor_config from
  // one that is set but empty.
  EXPECT_FALSE(state.GetReflection()->HasField(state, state.GetDescriptor()->FindFieldByName("sensor_config")));
  const kestcam::LevelCoordinates& lc = state.level_coordinates();
  EXPECT_EQ(lc.frame_count(), 3.0f);
  EXPECT_EQ(lc.cct(), 5000.0f);
  // The names differ between the two sides: staggered_hdr_ratio on the input arrives as
  // varrow_ratio.
  EXPECT_EQ(lc.varrow_ratio(), 4.0f);
  const auto* d = lc.GetDescriptor();
  // Walking the descriptor covers fields this test does not name, so a coordinate added to the
  // message but not filled by the conversion fails here with its name.
  for (int i = 0; i < d->field_count(); ++i) {
    EXPECT_TRUE(lc.GetReflection()->HasField(lc, d->field(i))) << d->field(i)->name();
  }
  // Pins the message size, so a change to the coordinate set has to be acknowledged in this test.
  EXPECT_EQ(d->field_count(), 16);
}

}  // namespace
}  // namespace cadmo
