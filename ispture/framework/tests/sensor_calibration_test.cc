// Sensor calibration: per-sensor data built from the camera service's factory
// tables (crop, resample, first module per sensor, rate-limited warnings), the
// chip's provider calibrating the lsc trees of tuning folders made with protoc
// while it loads, the exact failures, and the one-time debug dump.
#include "ispture/framework/bvq_sensor_eeprom_calibration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "testing/systest/child.h"
#include "ispture/framework/lsc_util.h"
#include "ispture/framework/testing/tuning_folder.h"
#include "ispture/testing/protoc_tool.h"
#include "ispture/framework/tuning_eeprom_util.h"
#include "ispture/v9_shared/bvq/protos/blc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/sensor_factory_calibration_data.pb.h"
#include "ispture/v9_shared/bvq/protos/tuning_tree_set.pb.h"
#include "platform/log/log.h"
#include "platform/properties/properties.h"
#include "platform/device/testing/scoped_device_root.h"

namespace cadmo {
namespace {

using cadmo_api::CameraPosition;
using cadmo_api::LensShadingCalibrationData;
using cadmo_api::LensType;
using cadmo_api::LightSpectrum;
using cadmo_api::SensorModuleSpec;
using google::protobuf::Any;
using cadmo::testing::AnyText;
using kestcam::GoldenSensorFactoryCalibrationData;
using kestcam::LscTables;
using kestcam::brindlecove::LscDynamicParam;
using kestcam::brindlecove::TuningProvider;
using kestcam::brindlecove::TuningTreeSet;
using ::testing::ElementsAreArray;
using ::testing::Each;

using CalibrationGain = std::function<float(int c, int r, int channel)>;

// Nodes are pushed row by row, so node (c, r) sits at index r * w + c; the resampling test indexes
// its result the same way. A width or height of zero or less gives an empty list.
std::vector<float> Grid(int w, int h, int channel, const CalibrationGain& gain) {
  std::vector<float> v;
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) v.push_back(gain(c, r, channel));
  }
  return v;
}

// Nine significant digits are enough to bring any float back bit for bit. Tests rely on this when
// they compare tables that went through protoc text with a freshly computed Grid using exact
// equality.
std::string FloatList(const std::vector<float>& v) {
  std::ostringstream os;
  os.precision(9);
  os << "[";
  for (size_t i = 0; i < v.size(); ++i) os << (i ? ", " : "") << v[i];
  os << "]";
  return os.str();
}

// Text form of a width x height table.
std::string TablesText(int w, int h, const CalibrationGain& gain) {
  // The position in this array is the channel number: 0 is r, 1 is gr, 2 is gb and 3 is b.
  // CalibrationChannel, Calibration and Device use the same order, and a change in one of them
  // alone would make the tests compare different lists.
  const char* names[] = {"lsc_grid_gain_r", "lsc_grid_gain_gr", "lsc_grid_gain_gb", "lsc_grid_gain_b"};
  std::string text = "width: " + std::to_string(w) + " height: " + std::to_string(h);
  for (int ch = 0; ch < 4; ++ch) text += std::string(" ") + names[ch] + ": " + FloatList(Grid(w, h, ch, gain));
  return text;
}

// Copies one list out of the tables so that it can be compared with a Grid result. The channel
// indexes a four-element array without a check, so it must be 0 to 3.
std::vector<float> CalibrationChannel(const LscTables& t, int channel) {
  const google::protobuf::RepeatedField<float>* lists[] = {&t.lsc_grid_gain_r(), &t.lsc_grid_gain_gr(),
                                                           &t.lsc_grid_gain_gb(), &t.lsc_grid_gain_b()};
  return {lists[channel]->begin(), lists[channel]->end()};
}

// Node (16, 12) is the middle of a 33 x 25 grid, where channel 0 is exactly 1.0. A corner lies 16
// and 12 nodes away, so it gets 1 + 0.002 * (256 + 144) = 1.8. The 0.05 per channel keeps the four
// lists different, so a swapped channel shows up.
float GoldenShading(int c, int r, int ch) {
  const float dx = static_cast<float>(c - 16), dy = static_cast<float>(r - 12);
  return 1.0f + 0.002f * (dx * dx + dy * dy) + 0.05f * static_cast<float>(ch);
}
// This module shades more strongly towards the right.
float DeviceShading(int c, int r, int ch) { return GoldenShading(c, r, ch) * (1.0f + 0.01f * static_cast<float>(c)); }
// Runs from 1.0 at the first node to 1.56 at node (32, 24) and ignores the channel, so the four
// tuned lists start equal.
float Tuned(int c, int r, int) { return 1.0f + 0.01f * static_cast<float>(c + r); }

// Builds an entry whose crop has the size of the whole image; tests then change single fields. The
// lists are filled from w and h, so changing grid_width afterwards makes the grid disagree with
// its lists, while a w of 0 passed here gives empty lists that agree with it.
LensShadingCalibrationData Calibration(int w, int h, const CalibrationGain& gain, int image_w = 4000,
                                       int image_h = 3000) {
  LensShadingCalibrationData d;
  d.grid_width = w;
  d.grid_height = h;
  d.gain_r = Grid(w, h, 0, gain);
  d.gain_gr = Grid(w, h, 1, gain);
  d.gain_gb = Grid(w, h, 2, gain);
  d.gain_b = Grid(w, h, 3, gain);
  d.image_width = image_w;
  d.image_height = image_h;
  d.crop_width = image_w;
  d.crop_height = image_h;
  return d;
}

// The gain is captured by value, so the returned function stays valid after this call ends.
CalibrationGain ConstantGain(float g) {
  return [g](int, int, int) { return g; };
}

// The tests depend on how these specs map to sensors: product C puts kRearNormal on sensor 7 and
// does not support kFrontWide, while product F puts both rear specs on sensor 22.
constexpr SensorModuleSpec kRearNormal{CameraPosition::kRear, LensType::kNormal, LightSpectrum::kVisible};
constexpr SensorModuleSpec kRearWide{CameraPosition::kRear, LensType::kWide, LightSpectrum::kVisible};
constexpr SensorModuleSpec kFrontWide{CameraPosition::kFront, LensType::kWide, LightSpectrum::kVisible};

// Base for the tests that need captured log messages, a controlled clock or protoc. Properties are
// reset on both sides of a test because the dump tests switch on a debug property; TearDown runs
// even after a failed ASSERT, so the property does not leak into later tests.
class CalibrationTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::properties::Reset(); }
  void TearDown() override { platform::properties::Reset(); }

  // Fresh fake time per test, so the process-wide 5-second limits start over.
  static int64_t NextStart() {
    // The static value lives as long as the process, and each test begins 1000 seconds after the
    // previous one. That exceeds both the 5-second limit and the longest advance inside a test,
    // which is 9 cases of 10 seconds, so a warning written by one test cannot silence the next.
    static int64_t start = 3000000000;
    return start += 1000;
  }
  // Counts captured messages, not occurrences: a message that holds the text twice still adds one.
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& line : sink_.Texts()) n += line.find(text) != std::string::npos;
    return n;
  }

  // The calibration data is packed as an Any inside the golden message. Failures are reported with
  // EXPECT because the ASSERT macros can be used only in functions returning void.
  GoldenSensorFactoryCalibrationData Golden(uint32_t sensor, const std::string& lsc_text) {
    GoldenSensorFactoryCalibrationData golden;
    EXPECT_TRUE(golden.ParseFromString(protoc_.encode(
        "kestcam.GoldenSensorFactoryCalibrationData",
        "camera_sensor: " + std::to_string(sensor) + " calibration_data { " +
            AnyText("kestcam.brindlecove.BvqSensorFactoryCalibrationData", "lsc { " + lsc_text + " }") +
            " }")));
    return golden;
  }
  // A packed LscDynamicParam, written in text as a tree set's parameter.
  Any DynamicParam(const std::string& body) {
    // The parameter is an Any field deep inside a tree set, so the text describes a whole set with
    // one node and the field is then taken out. It is returned by value because the set is local.
    TuningTreeSet set;
    EXPECT_TRUE(set.ParseFromString(protoc_.encode("kestcam.brindlecove.TuningTreeSet",
                                                   "lsc { dynamic_top_level { nodes { dynamic_param { " +
                                                       AnyText("kestcam.brindlecove.LscDynamicParam", body) +
                                                       " } } } }")));
    return set.lsc().dynamic_top_level().nodes(0).dynamic_param();
  }
  // Fills the tables directly at 33 x 25, the size BuildTuningEepromData resamples to, so
  // calibration tests do not depend on the resampling.
  static BvqSensorEepromData Device() {
    BvqSensorEepromData d;
    for (int ch = 0; ch < 4; ++ch) {
      google::protobuf::RepeatedField<float>* lists[] = {
          d.lsc_tables_device_eeprom_data.mutable_lsc_grid_gain_r(),
          d.lsc_tables_device_eeprom_data.mutable_lsc_grid_gain_gr(),
          d.lsc_tables_device_eeprom_data.mutable_lsc_grid_gain_gb(),
          d.lsc_tables_device_eeprom_data.mutable_lsc_grid_gain_b()};
      for (float g : Grid(33, 25, ch, DeviceShading)) lists[ch]->Add(g);
    }
    d.lsc_tables_device_eeprom_data.set_width(33);
    d.lsc_tables_device_eeprom_data.set_height(25);
    return d;
  }
  // The tuned tables as the calibration must leave them.
  static LscTables Expected(const LscTables& golden) {
    // The expected result comes from CalibrateLscTables itself. Tests comparing with it therefore
    // check that the right tables are calibrated, once and with the device and golden data in the
    // right places, but not the arithmetic.
    LscTables t = ParsedTables(TablesText(33, 25, Tuned));
    EXPECT_TRUE(CalibrateLscTables(Device().lsc_tables_device_eeprom_data, golden, &t).ok());
    return t;
  }
  static LscTables ParsedTables(const std::string& text) {
    // A static function cannot use the fixture's protoc_, so it makes its own tool. It has to be
    // static because Expected, which calls it, is static too.
    cadmo::testing::ProtocTool protoc;
    LscTables t;
    EXPECT_TRUE(t.ParseFromString(protoc.encode("kestcam.LscTables", text)));
    return t;
  }

  testing::FakeClock clock_{FromUnixSeconds(NextStart())};
  platform::log::CaptureSink sink_;
  cadmo::testing::ProtocTool protoc_;
};

// ---- BuildTuningEepromData ----

TEST_F(CalibrationTest, TwoModulesOfOneSensorKeepTheFirstInIterationOrder) {
  FlatHashMap<TuningSensorKey, LensShadingCalibrationData> input;
  input[{"normal", kRearNormal}] = Calibration(17, 13, ConstantGain(1.5f));
  input[{"wide", kRearWide}] = Calibration(17, 13, ConstantGain(2.5f));
  // Product F maps every rear module to sensor 22.
  auto map = internal::BuildTuningEepromData(ProductId::kProductF, input);
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(map->size(), 1u);
  // The hash map's iteration order is not fixed, so the expected gain is read from the input
  // instead of being written down as 1.5 or 2.5. Both grids are constant and stay constant when
  // resampled, so one value identifies the module that was kept.
  const float first = input.begin()->second.gain_r[0];
  // A cast to a reference throws std::bad_cast if the map holds another type, so a wrong type
  // fails the test rather than giving a null pointer.
  const auto& data = dynamic_cast<const BvqSensorEepromData&>(*map->at(22));
  EXPECT_THAT(CalibrationChannel(data.lsc_tables_device_eeprom_data, 0), Each(first));
}

TEST_F(CalibrationTest, UnsupportedModuleAloneGivesNoData) {
  FlatHashMap<TuningSensorKey, LensShadingCalibrationData> input;
  input[{"front", kFrontWide}] = Calibration(17, 13, ConstantGain(1.5f));
  // Having nothing usable is reported as a null map, not an empty one, so callers have to test the
  // pointer. The last check shows the same for an empty input.
  EXPECT_EQ(internal::BuildTuningEepromData(ProductId::kProductC, input), nullptr);
  EXPECT_EQ(Count("ispture/tuning_eeprom_util:38 {position: front, lens_type: wide, spectrum: visible} is not supported."), 1);
  EXPECT_EQ(Count("ispture/tuning_eeprom_util:70 BuildTuningEepromData: No eeprom data available"), 1);
  EXPECT_EQ(internal::BuildTuningEepromData(ProductId::kProductC, {}), nullptr);
}

TEST_F(CalibrationTest, EntriesThatCannotBeResampledAreSkipped) {
  struct Case {
    std::string name;
    std::function<void(LensShadingCalibrationData&)> change;
  };
  // Each case breaks one rule while keeping the others as intact as it can. A left edge of 100
  // plus width 4000 reaches 4100 in a 4000-wide image. Top -5 with height 100 ends at 95, so only
  // the origin is wrong. 2147483000 + 2000 exceeds the largest int, 2147483647, so a 32-bit sum
  // would wrap to a negative number and slip past an upper bound check.
  const std::vector<Case> cases = {
      {"grid width 0", [](LensShadingCalibrationData& d) { d.grid_width = 0; }},
      {"grid height -1", [](LensShadingCalibrationData& d) { d.grid_height = -1; }},
      {"one node wide", [](LensShadingCalibrationData& d) { d.grid_width = 1; }},
      {"lists too short", [](LensShadingCalibrationData& d) { d.gain_gb.resize(10); }},
      {"empty crop", [](LensShadingCalibrationData& d) { d.crop_width = 0; }},
      {"crop leaves the image", [](LensShadingCalibrationData& d) { d.crop_left = 100; }},
      {"negative crop origin", [](LensShadingCalibrationData& d) { d.crop_top = -5; d.crop_height = 100; }},
      {"no image", [](LensShadingCalibrationData& d) { d.image_width = 0; d.crop_width = 0; }},
      {"crop beyond int", [](LensShadingCalibrationData& d) { d.crop_left = 2147483000; d.crop_width = 2000; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases raise the same warning, so the clock has to pass the 5-second limit or only the
    // first case would log it. Clearing the sink lets each case expect a count of exactly 1.
    clock_.Advance(Seconds(10));
    sink_.Clear();
    FlatHashMap<TuningSensorKey, LensShadingCalibrationData> input;
    LensShadingCalibrationData bad = Calibration(17, 13, ConstantGain(1.5f));
    c.change(bad);
    input[{"bad module", kRearWide}] = bad;
    // The good module proves that a bad entry is skipped alone: the map must still hold sensor 7
    // and nothing else, whichever entry is visited first.
    input[{"good module", kRearNormal}] = Calibration(17, 13, ConstantGain(2.0f));
    auto map = internal::BuildTuningEepromData(ProductId::kProductC, input);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->size(), 1u);
    EXPECT_EQ(map->count(7), 1u);
    EXPECT_EQ(Count("ispture/tuning_eeprom_util:58 bad module lsc calibration data resize failed."), 1);
  }
}

TEST_F(CalibrationTest, FactoryGridIsCroppedAndResampledTo33By25) {
  // A linear ramp over the image survives bilinear resampling exactly, so the
  // result shows where each node of the crop region sits.
  auto ramp = [](float x, float y, int ch) { return 1.0f + 0.0002f * x + 0.0003f * y + 0.25f * ch; };
  // A 17 x 13 grid has 16 and 12 intervals, so its nodes lie 250 pixels apart in both directions
  // of the 4000 x 3000 image, with the outer nodes on the image edges.
  auto factory = [&](int c, int r, int ch) { return ramp(c * 4000.0f / 16, r * 3000.0f / 12, ch); };
  struct Case {
    int left, top, width, height;
  };
  // The full image, a crop inset on all sides, and one cut only at top and bottom. For the second,
  // columns run from x = 400 to 3600 in steps of 3200 / 32 = 100 and rows from y = 300 to 2700 in
  // steps of 100. In the third, rows are 93.75 pixels apart and fall between factory nodes.
  for (const Case& c : {Case{0, 0, 4000, 3000}, Case{400, 300, 3200, 2400}, Case{0, 375, 4000, 2250}}) {
    SCOPED_TRACE(::testing::Message() << c.left << "," << c.top << " " << c.width << "x" << c.height);
    LensShadingCalibrationData d = Calibration(17, 13, factory);
    d.crop_left = c.left;
    d.crop_top = c.top;
    d.crop_width = c.width;
    d.crop_height = c.height;
    FlatHashMap<TuningSensorKey, LensShadingCalibrationData> input;
    input[{"rear", kRearNormal}] = d;
    auto map = internal::BuildTuningEepromData(ProductId::kProductC, input);
    ASSERT_NE(map, nullptr);
    const LscTables& t = dynamic_cast<const BvqSensorEepromData&>(*map->at(7)).lsc_tables_device_eeprom_data;
    ASSERT_EQ(t.width(), 33);
    ASSERT_EQ(t.height(), 25);
    for (int ch = 0; ch < 4; ++ch) {
      const std::vector<float> v = CalibrationChannel(t, ch);
      ASSERT_EQ(v.size(), 825u);
      for (int r = 0; r < 25; ++r) {
        for (int col = 0; col < 33; ++col) {
          // Dividing by 32 and 24 intervals, not by 33 and 25 nodes, puts the first and last nodes
          // exactly on the crop's edges.
          const float x = c.left + col * static_cast<float>(c.width) / 32;
          const float y = c.top + r * static_cast<float>(c.height) / 24;
          // One pixel changes the ramp by 0.0002 in x and 0.0003 in y, so a tolerance of 0.0001
          // still catches a node that is a single pixel off. The 0.25 between channels catches
          // exchanged lists.
          EXPECT_NEAR(v[r * 33 + col], ramp(x, y, ch), 1e-4f) << col << "," << r;
        }
      }
    }
  }
}

TEST_F(CalibrationTest, EachWarningIsWrittenOncePerFiveSeconds) {
  FlatHashMap<TuningSensorKey, LensShadingCalibrationData> unsupported;
  unsupported[{"front", kFrontWide}] = Calibration(17, 13, ConstantGain(1.5f));
  FlatHashMap<TuningSensorKey, LensShadingCalibrationData> bad_grid;
  bad_grid[{"rear", kRearNormal}] = Calibration(0, 13, ConstantGain(1.5f));
  const std::string kUnsupported = "is not supported.";
  const std::string kResize = "rear lsc calibration data resize failed.";
  const std::string kNoData = "BuildTuningEepromData: No eeprom data available";
  struct Step {
    int advance_seconds;
    int unsupported, resize, no_data;  // totals after the step
  };
  // The steps happen at 0, 0, 4, 5, 8 and 10 seconds, and warnings are written at 0, 5 and 10. The
  // period runs from the last message written, not the last attempt: otherwise the suppressed
  // attempt at 4 seconds would also silence the one at 5. Exactly 5 seconds is already enough.
  const Step steps[] = {{0, 1, 1, 1}, {0, 1, 1, 1}, {4, 1, 1, 1}, {1, 2, 2, 2}, {3, 2, 2, 2}, {2, 3, 3, 3}};
  for (const Step& s : steps) {
    clock_.Advance(Seconds(s.advance_seconds));
    EXPECT_EQ(internal::BuildTuningEepromData(ProductId::kProductC, unsupported), nullptr);
    // This call ends without data just as the one before it does, so the no-data message is
    // attempted twice in every step. Its total still rises by at most one, because both calls
    // share a single limit.
    EXPECT_EQ(internal::BuildTuningEepromData(ProductId::kProductC, bad_grid), nullptr);
    EXPECT_EQ(Count(kUnsupported), s.unsupported);
    EXPECT_EQ(Count(kResize), s.resize);
    EXPECT_EQ(Count(kNoData), s.no_data);
  }
}

TEST_F(CalibrationTest, RacingThreadsWriteAWarningAtMostOncePerPeriod) {
  FlatHashMap<TuningSensorKey, LensShadingCalibrationData> unsupported;
  unsupported[{"front", kFrontWide}] = Calibration(3, 3, ConstantGain(1.5f));
  // The flag holds the threads back until all eight exist, so that their first calls overlap and
  // really compete for the same warning.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      for (int k = 0; k < 50; ++k) internal::BuildTuningEepromData(ProductId::kProductC, unsupported);
    });
  }
  go = true;
  // The messages may be counted only after every thread has ended. The fake clock never moves
  // here, so all 400 calls fall into one period and a single message of each kind is allowed.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(Count("is not supported."), 1);
  EXPECT_EQ(Count("BuildTuningEepromData: No eeprom data available"), 1);
}

TEST(SensorModuleSpecPrinter, PrintsEachField) {
  struct Case {
    SensorModuleSpec spec;
    std::string text;
  };
  // The last case casts numbers that have no enumerator, to pin down that each field then prints
  // its own unknown word instead of a number or nothing.
  const Case cases[] = {
      {kRearNormal, "{position: rear, lens_type: normal, spectrum: visible}"},
      {{CameraPosition::kFrontInner, LensType::kTele, LightSpectrum::kInfrared},
       "{position: front_inner, lens_type: tele, spectrum: infrared}"},
      {{CameraPosition::kFrontOuter, LensType::kVirtualTele, LightSpectrum::kVisible},
       "{position: front_outer, lens_type: virtual_tele, spectrum: visible}"},
      {{static_cast<CameraPosition>(7), static_cast<LensType>(99), static_cast<LightSpectrum>(2)},
       "{position: unknown_camera_position, lens_type: unknown_lens_type, spectrum: unknown_spectrum}"},
  };
  for (const Case& c : cases) {
    std::ostringstream os;
    os << c.spec;
    EXPECT_EQ(os.str(), c.text);
  }
}

// ---- ApplySensorEepromCalibration ----

TEST_F(CalibrationTest, DynamicParametersAreCalibratedAndPackedBack) {
  const std::string golden_text = TablesText(33, 25, GoldenShading);
  const GoldenSensorFactoryCalibrationData golden = Golden(7, golden_text);
  // The empty dimlo_dynamic_param carries no values, only its presence. It is looked for again
  // after the call, because unpacking, calibrating and repacking must keep the fields that
  // calibration does not touch.
  Any first = DynamicParam("lsc_tables { " + TablesText(33, 25, Tuned) + " } dimlo_dynamic_param { }");
  Any second = DynamicParam("lsc_tables { " + TablesText(33, 25, Tuned) + " }");
  ASSERT_TRUE(ApplySensorEepromCalibration<LscDynamicParam>(Device(), golden, {&first, &second}, nullptr).ok());
  const LscTables expected = Expected(ParsedTables(golden_text));
  for (Any* any : {&first, &second}) {
    EXPECT_EQ(any->type_url(), "type.googleapis.com/kestcam.brindlecove.LscDynamicParam");
    LscDynamicParam param;
    ASSERT_TRUE(any->UnpackTo(&param));
    // Protobuf messages have no equality operator, so the serialized bytes are compared; they
    // cover the size and all four lists exactly.
    EXPECT_EQ(param.lsc_tables().SerializeAsString(), expected.SerializeAsString());
    // Without this check the test would also pass if calibration did nothing, since the expected
    // tables come from the same function.
    EXPECT_NE(CalibrationChannel(param.lsc_tables(), 0), Grid(33, 25, 0, Tuned));
  }
  LscDynamicParam param;
  ASSERT_TRUE(first.UnpackTo(&param));
  EXPECT_TRUE(param.has_dimlo_dynamic_param());
  // With no parameters there is nothing to calibrate, and that counts as success.
  EXPECT_TRUE(ApplySensorEepromCalibration<LscDynamicParam>(Device(), golden, {}, nullptr).ok());
}

TEST_F(CalibrationTest, FailuresLeaveEveryParameterAsItWas) {
  const GoldenSensorFactoryCalibrationData golden = Golden(7, TablesText(33, 25, GoldenShading));
  GoldenSensorFactoryCalibrationData blc_golden;
  blc_golden.set_camera_sensor(7);
  kestcam::brindlecove::BlcTuning blc;
  blc.set_enable(true);
  blc_golden.mutable_calibration_data()->PackFrom(blc);
  GoldenSensorFactoryCalibrationData no_data;
  no_data.set_camera_sensor(7);
  // Derives from the same base but is not BvqSensorEepromData, so it compiles as an argument and
  // has to be refused by a check at run time.
  struct OtherEeprom : kestcam::SensorEepromData {};

  const Any good = DynamicParam("lsc_tables { " + TablesText(33, 25, Tuned) + " }");
  const Any no_tables = DynamicParam("");
  Any not_lsc;
  not_lsc.PackFrom(blc);
  // One gr node out of 3300 values is too low. At column 3 device and golden differ only by a
  // factor of 1.03, so 0.01 stays far below the limit of 0.1 after calibration.
  const Any small_gain = DynamicParam("lsc_tables { " + TablesText(33, 25, [](int c, int r, int ch) {
                                        return c == 3 && r == 3 && ch == 1 ? 0.01f : 1.0f;
                                      }) + " }");
  struct Case {
    std::string name;
    const kestcam::SensorEepromData* eeprom;
    const GoldenSensorFactoryCalibrationData* golden;
    Any second;
    Status status;
  };
  const BvqSensorEepromData device = Device();
  const OtherEeprom other;
  // The varied parameter goes second, behind a good one. An implementation that packed each result
  // back at once would already have changed the first when the second fails, which is what the
  // comparison with the good parameter detects.
  const std::vector<Case> cases = {
      {"other eeprom type", &other, &golden, good, InvalidArgumentError("Invalid eeprom_data type.")},
      {"golden of another type", &device, &blc_golden, good,
       InternalError("Failed to unpack golden factory calibration data.")},
      {"golden without data", &device, &no_data, good, InternalError("Failed to unpack golden factory calibration data.")},
      {"parameter of another type", &device, &golden, not_lsc, InvalidArgumentError("Cannot unpack to lsc_dynamic_param.")},
      {"parameter without tables", &device, &golden, no_tables, InvalidArgumentError("grid_gain size mismatch.")},
      {"calibrated gain too small", &device, &golden, small_gain,
       InvalidArgumentError("LscTables' value is smaller than 0.1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Any first = good;
    Any second = c.second;
    // Status equality covers the code and the message, so rewording an error breaks this test.
    EXPECT_EQ(ApplySensorEepromCalibration<LscDynamicParam>(*c.eeprom, *c.golden, {&first, &second}, nullptr),
              c.status);
    // The parameter before the failing one is not left calibrated either.
    EXPECT_EQ(first.SerializeAsString(), good.SerializeAsString());
    EXPECT_EQ(second.SerializeAsString(), c.second.SerializeAsString());
  }
}

TEST_F(CalibrationTest, StaticParameterBasisTablesAreCalibratedFirst) {
  const std::string golden_text = TablesText(33, 25, GoldenShading);
  const GoldenSensorFactoryCalibrationData golden = Golden(7, golden_text);
  kestcam::DimloStaticParam static_param;
  *static_param.add_basetable_generator_basis_tables() = ParsedTables(TablesText(33, 25, Tuned));
  *static_param.add_basetable_generator_basis_tables() = ParsedTables(TablesText(33, 25, Tuned));
  Any param = DynamicParam("lsc_tables { " + TablesText(33, 25, Tuned) + " }");
  // The static parameter is changed in place through its pointer, in the same call as the dynamic
  // ones.
  ASSERT_TRUE(ApplySensorEepromCalibration<LscDynamicParam>(Device(), golden, {&param}, &static_param).ok());
  const std::string expected = Expected(ParsedTables(golden_text)).SerializeAsString();
  for (const LscTables& t : static_param.basetable_generator_basis_tables()) EXPECT_EQ(t.SerializeAsString(), expected);

  // A failing basis table stops before the dynamic parameters.
  kestcam::DimloStaticParam bad;
  // One r value with no size and three empty lists cannot match the device's 825 values per list,
  // so this table fails.
  bad.add_basetable_generator_basis_tables()->add_lsc_grid_gain_r(1.0f);
  // By now the parameter has been calibrated once by the call above. The snapshot holds that
  // state, so the later comparison shows that the failing call did not calibrate it a second time.
  const Any before = param;
  EXPECT_EQ(ApplySensorEepromCalibration<LscDynamicParam>(Device(), golden, {&param}, &bad),
            InvalidArgumentError("grid_gain size mismatch."));
  EXPECT_EQ(param.SerializeAsString(), before.SerializeAsString());
  kestcam::DimloStaticParam none;
  // Sizes are checked for each basis table, so without any basis tables even empty device and
  // golden tables are accepted.
  EXPECT_TRUE(ApplySensorEepromCalibrationToStaticParam(LscTables(), LscTables(), &none).ok());
}

// ---- The chip's provider ----

TEST_F(CalibrationTest, TreeSetWithoutLscTreeIsRefusedUnchanged) {
  // The using-declaration makes the provider's calibration method public in this local class, so
  // the test can call it without loading a folder.
  class Provider : public TuningProvider {
   public:
    using TuningProvider::ApplySensorEepromCalibration;
  } provider;
  const GoldenSensorFactoryCalibrationData golden = Golden(7, TablesText(33, 25, GoldenShading));
  TuningTreeSet set;
  // Gives the set some content, so that comparing the bytes before and after is more than
  // comparing two empty strings.
  set.mutable_blc()->set_enable(true);
  const std::string before = set.SerializeAsString();
  EXPECT_EQ(provider.ApplySensorEepromCalibration(Device(), golden, &set),
            InvalidArgumentError("bvq_tuning_tree_set does not have lsc tuning tree."));
  EXPECT_EQ(set.SerializeAsString(), before);
  EXPECT_EQ(provider.ApplySensorEepromCalibration(Device(), golden, nullptr),
            InvalidArgumentError("tuning_tree_set is nullptr."));
  // A valid message of the wrong type: the method accepts it at compile time and has to find out
  // its real type itself. Only the code is checked here, not the wording.
  kestcam::brindlecove::BlcTuning not_a_tree_set;
  EXPECT_EQ(provider.ApplySensorEepromCalibration(Device(), golden, &not_a_tree_set).code(),
            StatusCode::kInvalidArgument);

  // An lsc tree without parameters succeeds; its missing top level is made empty.
  TuningTreeSet bare;
  bare.mutable_lsc()->set_enable(true);
  EXPECT_TRUE(provider.ApplySensorEepromCalibration(Device(), golden, &bare).ok());
  EXPECT_TRUE(bare.lsc().has_dynamic_top_level());
  EXPECT_EQ(bare.lsc().dynamic_top_level().nodes_size(), 0);
}

// Adds a tuning folder on disk, so the tests run the whole path: text is encoded into files,
// Create loads and calibrates them, and LoadedTables reads the result back through the provider's
// lookup.
class CalibratingProviderTest : public CalibrationTest {
 protected:
  // A use case of sensor 7 whose lsc tree holds two parameters on gain: one on
  // its own level and one inside a child level.
  void AddUsecase(const std::string& name, const std::string& second_tables) {
    // The first parameter can always be calibrated, while the test chooses the tables of the
    // second. This lets a test fail the parameter in the child level after a good one.
    const std::string param =
        AnyText("kestcam.brindlecove.LscDynamicParam", "lsc_tables { " + TablesText(33, 25, Tuned) + " }");
    const std::string param2 =
        AnyText("kestcam.brindlecove.LscDynamicParam", "lsc_tables { " + second_tables + " }");
    folder_.AddUsecase(name, "camera_sensor: 7 sensor_mode: FULL_16_9_1080P_30FPS camera_usecase: VIDEO_RECORDING",
                       "lsc { enable: true dynamic_top_level { type: GAIN nodes { lower: 1 upper: 2 dynamic_param { " +
                           param +
                           " } } nodes { lower: 4 upper: 8 child_level { type: CCT nodes { lower: 0 upper: 1 "
                           "dynamic_param { " +
                           param2 + " } } } } } }");
  }
  void AddGolden(const std::string& lsc_text) {
    folder_.AddText(
        "s7_golden_sensor_factory_calibration_data.binarypb", "kestcam.GoldenSensorFactoryCalibrationData",
        "camera_sensor: 7 calibration_data { " +
            AnyText("kestcam.brindlecove.BvqSensorFactoryCalibrationData", "lsc { " + lsc_text + " }") +
            " }");
  }
  static kestcam::SensorEepromDataMap EepromMap() {
    kestcam::SensorEepromDataMap map;
    // The map owns its entries through unique pointers, so it can be moved but not copied. Tests
    // keep it in a local variable because Create receives only its address.
    map.emplace(7, std::make_unique<BvqSensorEepromData>(Device()));
    return map;
  }
  // The lsc tables of the loaded use case's parameters, in tree order.
  static std::vector<LscTables> LoadedTables(const TuningProvider& provider) {
    // Sensor, mode and use case must match the text in AddUsecase, or the lookup does not find the
    // loaded tree set.
    kestcam::TuningUsecase u;
    u.set_camera_sensor(7);
    u.set_sensor_mode(kestcam::FULL_16_9_1080P_30FPS);
    u.set_camera_usecase(kestcam::VIDEO_RECORDING);
    const auto* set = dynamic_cast<const TuningTreeSet*>(provider.GetTuningTreeSet(u, false));
    EXPECT_NE(set, nullptr);
    // EXPECT_NE does not stop the function, so this return prevents the null pointer from being
    // used below. The failure is already recorded by then.
    if (set == nullptr) return {};
    std::vector<LscTables> out;
    LscDynamicParam p;
    const auto& level = set->lsc().dynamic_top_level();
    EXPECT_TRUE(level.nodes(0).dynamic_param().UnpackTo(&p));
    out.push_back(p.lsc_tables());
    // The path follows the tree made in AddUsecase: the second gain node has no parameter of its
    // own but a child level with one node. The message p can be reused because unpacking replaces
    // its old contents.
    EXPECT_TRUE(level.nodes(1).child_level().nodes(0).dynamic_param().UnpackTo(&p));
    out.push_back(p.lsc_tables());
    return out;
  }

  cadmo::testing::TuningFolder folder_{"isp_calibration"};
};

TEST_F(CalibratingProviderTest, LoadCalibratesEveryLscParameterOfTheSensor) {
  const std::string golden_text = TablesText(33, 25, GoldenShading);
  AddUsecase("rec.binarypb", TablesText(33, 25, Tuned));
  AddGolden(golden_text);
  const kestcam::SensorEepromDataMap eeprom = EepromMap();
  auto provider = TuningProvider::Create({folder_.path()}, &eeprom);
  ASSERT_TRUE(provider.ok()) << provider.status();
  const std::string expected = Expected(ParsedTables(golden_text)).SerializeAsString();
  for (const LscTables& t : LoadedTables(**provider)) EXPECT_EQ(t.SerializeAsString(), expected);
  // The use case has two calibrated parameters, yet the number is 1: the log counts tuning sets,
  // not parameters.
  EXPECT_TRUE(sink_.Contains("Calibration applied: 1"));
}

TEST_F(CalibratingProviderTest, AFailingParameterLeavesTheUseCaseUncalibrated) {
  // The second parameter's tables are shorter than the device's: its failure
  // must not leave the first parameter calibrated.
  AddUsecase("rec.binarypb", TablesText(3, 3, Tuned));
  AddGolden(TablesText(33, 25, GoldenShading));
  const kestcam::SensorEepromDataMap eeprom = EepromMap();
  auto provider = TuningProvider::Create({folder_.path()}, &eeprom);
  // A calibration failure does not make Create fail. The use case stays available with its tuned
  // values, and the error appears only in the log.
  ASSERT_TRUE(provider.ok()) << provider.status();
  const std::vector<LscTables> tables = LoadedTables(**provider);
  ASSERT_EQ(tables.size(), 2u);
  // Checks the values rather than just the log. The 3 x 3 tables hold 9 values per channel against
  // the device's 825, so the second parameter fails, and the first must still equal its tuned
  // input exactly.
  EXPECT_EQ(CalibrationChannel(tables[0], 0), Grid(33, 25, 0, Tuned));
  EXPECT_EQ(CalibrationChannel(tables[1], 3), Grid(3, 3, 3, Tuned));
  EXPECT_TRUE(sink_.Contains("INVALID_ARGUMENT: grid_gain size mismatch."));
  EXPECT_TRUE(sink_.Contains("Calibration applied: 0"));
}

TEST_F(CalibratingProviderTest, CreateWithoutCalibrationDataLoadsAsIs) {
  AddUsecase("rec.binarypb", TablesText(33, 25, Tuned));
  auto provider = TuningProvider::Create({folder_.path()}, nullptr);
  ASSERT_TRUE(provider.ok()) << provider.status();
  EXPECT_EQ(CalibrationChannel(LoadedTables(**provider)[0], 2), Grid(33, 25, 2, Tuned));
  // Missing calibration data is allowed, but a missing folder list is an error of its own.
  auto failed = TuningProvider::Create({}, nullptr);
  EXPECT_EQ(failed.status(), InvalidArgumentError("Empty input paths."));
}

// ---- Debug dump ----

TEST_F(CalibrationTest, DumpIsWrittenOnceUnderTheDeviceRoot) {
  platform::device::testing::ScopedDeviceRoot root;
  // The folder has to be made here, because the dump does not create it; the last test relies on
  // that.
  root.MakeDirs("/data/vendor/camera/");
  const GoldenSensorFactoryCalibrationData golden = Golden(7, TablesText(33, 25, GoldenShading));
  const std::string path = "/data/vendor/camera/sensor_7_lsc_calibration.txt";
  Any param = DynamicParam("lsc_tables { " + TablesText(33, 25, Tuned) + " }");

  ASSERT_TRUE(ApplySensorEepromCalibration<LscDynamicParam>(Device(), golden, {&param}, nullptr).ok());
  EXPECT_FALSE(root.Exists(path));  // property off

  platform::properties::Set("vendor.camera.debug.dump_sensor_eeprom_data", "true");
  // The first call has already calibrated the parameter, so it is built anew and this call again
  // starts from tuned tables.
  param = DynamicParam("lsc_tables { " + TablesText(33, 25, Tuned) + " }");
  ASSERT_TRUE(ApplySensorEepromCalibration<LscDynamicParam>(Device(), golden, {&param}, nullptr).ok());
  ASSERT_TRUE(root.Exists(path));
  const std::string text = root.ReadFile(path);
  kestcam::brindlecove::BvqLscFactoryCalibrationProfiles profiles;
  // The dump is protobuf text, so it is encoded with protoc before parsing. Comparing messages
  // leaves the layout of the text free to change, while every value still has to survive exactly.
  ASSERT_TRUE(profiles.ParseFromString(protoc_.encode("kestcam.brindlecove.BvqLscFactoryCalibrationProfiles", text)));
  EXPECT_EQ(profiles.golden().SerializeAsString(), ParsedTables(TablesText(33, 25, GoldenShading)).SerializeAsString());
  EXPECT_EQ(profiles.device().SerializeAsString(), Device().lsc_tables_device_eeprom_data.SerializeAsString());

  // A second calibration of the sensor keeps the file as it is.
  root.WriteFile(path, "golden { width: 1 }\n");
  ASSERT_TRUE(ApplySensorEepromCalibration<LscDynamicParam>(Device(), golden, {&param}, nullptr).ok());
  EXPECT_EQ(root.ReadFile(path), "golden { width: 1 }\n");
}

// A dump the file system cannot take whole is reported and leaves no file under
// the dump's name, so the next calibration writes it whole instead of keeping a
// cut one for ever; no temporary file stays either. A file size limit in a
// child stands in for the full disk: just below the dump's size it fails only
// the final flush of the buffered text, well below it an earlier write.
TEST_F(CalibrationTest, ADumpCutShortIsNotKeptAndTheNextCalibrationWritesItWhole) {
  platform::device::testing::ScopedDeviceRoot root;
  root.MakeDirs("/data/vendor/camera/");
  platform::properties::Set("vendor.camera.debug.dump_sensor_eeprom_data", "true");
  const GoldenSensorFactoryCalibrationData golden = Golden(7, TablesText(33, 25, GoldenShading));
  const std::string path = "/data/vendor/camera/sensor_7_lsc_calibration.txt";
  Any param = DynamicParam("lsc_tables { " + TablesText(33, 25, Tuned) + " }");
  ASSERT_TRUE(ApplySensorEepromCalibration<LscDynamicParam>(Device(), golden, {&param}, nullptr).ok());
  const std::string whole = root.ReadFile(path);
  // Makes sure the dump is far larger than the 4096-byte limit used below, so that this limit cuts
  // an early write and not the last one.
  ASSERT_GT(whole.size(), 3 * 8192u);
  for (const rlim_t limit : {static_cast<rlim_t>(whole.size() - 10), rlim_t{4096}}) {
    SCOPED_TRACE(limit);
    // An existing dump is kept and never rewritten, so it has to go before the child can attempt a
    // write. This also shows that the file's presence decides, not a memory of having written once
    // in this process.
    std::filesystem::remove(root.Path(path));
    param = DynamicParam("lsc_tables { " + TablesText(33, 25, Tuned) + " }");
    const systest::ChildResult child = systest::RunInChild([&] {
      // By default, exceeding the file size limit kills the process with SIGXFSZ. Ignoring the
      // signal turns it into a failed write, which the dump code then has to handle.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit most{limit, limit};
      // The limit holds for the whole process, and a lowered hard limit cannot normally be raised
      // again; that is why it is set in a child. The exit codes tell the steps apart: 2 is the
      // limit, 3 the calibration and 4 the missing message.
      if (setrlimit(RLIMIT_FSIZE, &most) != 0) return 2;
      if (!ApplySensorEepromCalibration<LscDynamicParam>(Device(), golden, {&param}, nullptr).ok()) return 3;
      return sink_.Contains("Failed to write kestcam.brindlecove.BvqLscFactoryCalibrationProfiles into file: " +
                            root.Path(path))
                 ? 0
                 : 4;
    });
    EXPECT_TRUE(child.ok()) << child.Describe();
    EXPECT_FALSE(root.Exists(path));
    // The folder held nothing but the dump, so zero entries proves that neither a cut file nor a
    // temporary one was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.Path("/data/vendor/camera/")), {}), 0);

    param = DynamicParam("lsc_tables { " + TablesText(33, 25, Tuned) + " }");
    ASSERT_TRUE(ApplySensorEepromCalibration<LscDynamicParam>(Device(), golden, {&param}, nullptr).ok());
    const std::string again = root.ReadFile(path);
    // The comparison is wrapped in EXPECT_TRUE so that a failure prints the two sizes instead of
    // both texts, each more than 24 KB long.
    EXPECT_TRUE(again == whole) << "the dump holds " << again.size() << " of " << whole.size() << " bytes";
  }
}

TEST_F(CalibrationTest, UnwritableDumpIsLoggedAndCalibrationGoesOn) {
  platform::device::testing::ScopedDeviceRoot root;  // no /data/vendor/camera/ folder
  platform::properties::Set("vendor.camera.debug.dump_sensor_eeprom_data", "1");
  // Device() carries no sensor number, so the 9 in the expected file name can only come from the
  // golden data.
  const GoldenSensorFactoryCalibrationData golden = Golden(9, TablesText(33, 25, GoldenShading));
  Any param = DynamicParam("lsc_tables { " + TablesText(33, 25, Tuned) + " }");
  const Any before = param;
  ASSERT_TRUE(ApplySensorEepromCalibration<LscDynamicParam>(Device(), golden, {&param}, nullptr).ok());
  // The dump is only a debugging aid: failing to open its file must neither change the status nor
  // keep the parameter from being calibrated.
  EXPECT_NE(param.SerializeAsString(), before.SerializeAsString());
  EXPECT_TRUE(sink_.Contains("ispture/v9_shared/bvq/bvq_sensor_eeprom_calibration:64 Failed to open file: " +
                             root.Path("/data/vendor/camera/sensor_9_lsc_calibration.txt")));
}

}  // namespace
}  // namespace cadmo
