/*
 * Exercises the tuning_dump_utils fillers, which copy a runtime payload into a section of the dump
 * protobuf. A typical test builds a payload with a testing_payloads helper, adjusts it, calls the
 * filler and compares the section with text format. Many tests seed the section or fill it twice,
 * because the fillers add to what is already there: lists grow, and fields they do not own must
 * survive. Refused payloads return an error and leave the section as it was, whereas a null
 * destination stops the process. Half-float conversion and the stabilisation tag table are also
 * checked directly.
 */
#include "ispture/dump/tuning_dump_utils.h"

#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "ispture/dump/tests/dump_test_payloads.h"
#include "platform/log/log.h"

namespace cadmo {
namespace {

namespace tdu = tuning_dump_utils;
namespace p = testing_payloads;

template <typename M>
M ParseTextProto(const std::string& text) {
  M message;
  // The text is attached to the failure because a typing error here would otherwise look like a
  // fault in the filler. EXPECT is used since a function returning a value cannot use ASSERT.
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message)) << text;
  return message;
}

template <typename M>
void ExpectProtoEq(const M& actual, const std::string& expected_text) {
  const M expected = ParseTextProto<M>(expected_text);
  // Equals compares presence as well as value: a field explicitly set to 0 differs from one left
  // unset. An expected text must therefore list zeros that the filler writes and omit fields that
  // it skips.
  EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(actual, expected))
      << "actual:\n" << actual.DebugString() << "expected:\n" << expected.DebugString();
}

// --- tuning point -------------------------------------------------------------

TEST(TuningPoint, AllSixteenLevelCoordinatesAreWrittenAndTheUseCaseIsLeftToTheCaller) {
  TuningPointMetadata point = p::Point(ProductId::kProductA, 6500);
  kestcam::TuningPoint section;
  ASSERT_TRUE(tdu::FillTuningPointMetadata(point, &section).ok());
  std::vector<const google::protobuf::FieldDescriptor*> axes;
  // ListFields returns only the fields that are set, so the count of 16 fails if the filler leaves
  // out an axis.
  section.level_coordinates().GetReflection()->ListFields(section.level_coordinates(), &axes);
  EXPECT_EQ(axes.size(), 16u);
  EXPECT_EQ(section.level_coordinates().cct(), 6500);
  // The filler must leave this field alone; setting it is up to the caller.
  EXPECT_FALSE(section.has_tuning_usecase());
}

// A point derived from the base class but not from CommonTuningPoint, so the cast to the common
// type fails on a non-null pointer. The overrides are there to make the class concrete; their
// results play no part in the test.
class OtherTuningPoint : public TuningPoint {
 public:
  StatusOr<std::shared_ptr<TuningPoint>> MakeSdrTuningPoint() const override {
    return InternalError("unused");
  }
  float GetStaggeredHdrRatio() const override { return 0; }
};

using TuningPointDeathTest = ::testing::Test;

// The DeathTest suffix makes GoogleTest run the suite before ordinary ones, which matters because
// a death test forks and forking is unreliable once other threads are running. All three inputs
// have to end in the same text: a point of another kind, metadata without a point, and metadata
// that is not for a tuning point at all.
TEST_F(TuningPointDeathTest, APointOfAnotherKindOrNoPointStopsTheProcess) {
  // EXPECT_DEATH treats this as a regular expression searched for in the standard error output, so
  // it need not match the whole output.
  const std::string text =
      "Check failed: common_tuning_point != nullptr TuningPoint is not a valid CommonTuningPoint.";
  TuningPointMetadata other;
  other.tuning_point = std::make_shared<OtherTuningPoint>();
  EXPECT_DEATH(tdu::GetCommonTuningPointFromOpaqueMetadata(other), text);
  TuningPointMetadata none;
  EXPECT_DEATH(tdu::GetCommonTuningPointFromOpaqueMetadata(none), text);
  SensorOutputMetadata not_a_point;
  EXPECT_DEATH(tdu::GetCommonTuningPointFromOpaqueMetadata(not_a_point), text);
}

// --- null destinations --------------------------------------------------------

using NullDestinationDeathTest = ::testing::Test;

// Every row pairs a valid payload with a null destination, so the destination check is the one
// that has to fire. The texts carry the name of the checked pointer, which ties the output to the
// filler being called.
TEST_F(NullDestinationDeathTest, EveryFillerStopsTheProcessWithItsOwnText) {
  const TuningPointMetadata point = p::Point(ProductId::kProductA);
  const LtmControllerInputMetadata ltm = p::LtmInput(2);
  const DimloControllerInputMetadata dimlo = p::Dimlo();
  const EisMetadata eis;
  const SensorConfigMetadata sensor = p::Sensor(ColorFilterArrangement::kRggb, {});
  const SensorOutputMetadata output;
  const AwbMetadata awb = p::Awb();
  const ScalerSettingMetadata scaler = p::Scaler("kalu-gse", 1);
  const LtmControllerOutput ltm_output = p::LtmOutput({1, 1, 1, 1}, {0}, {});
  const LtmControllerOutputMetadata ltm_out(ltm_output);
  SoftwareFencedFaceResult faces;
  // Signalled in advance, so that the face filler cannot fail on its fence instead of on the null
  // destination.
  ASSERT_TRUE(faces.Signal(OkStatus()).ok());
  struct Row {
    const char* text;
    std::function<Status()> fill;
  };
  const std::vector<Row> rows = {
      {"mutable_proto != nullptr", [&] { return tdu::FillTuningPointMetadata(point, nullptr); }},
      {"mutable_ltm != nullptr", [&] { return tdu::FillLocalToneMappingControllerMetadata(ltm, nullptr); }},
      {"mutable_dimlo != nullptr", [&] { return tdu::FillDimloControllerMetadata(dimlo, nullptr); }},
      {"mutable_proto != nullptr", [&] { return tdu::FillEisMetadata(eis, nullptr); }},
      {"sensor_config != nullptr", [&] { return tdu::FillSensorConfigMetadata(sensor, nullptr); }},
      {"sensor_output != nullptr", [&] { return tdu::FillSensorOutputMetadata(output, nullptr); }},
      {"offline_inputs != nullptr", [&] { return tdu::FillOfflineInputMetadataForAwb(awb, nullptr); }},
      {"mutable_scaler_mode != nullptr",
       [&] { return tdu::FillOfflineInputMetadataForRawToYuvScaler(scaler, nullptr); }},
      {"offline_inputs != nullptr",
       [&] { return tdu::FillOfflineInputMetadataForScalerNode(scaler, nullptr); }},
      {"ltm_proto != nullptr",
       [&] { return tdu::FillLocalToneMappingControllerOutputMetadata(ltm_out, nullptr); }},
      {"face_detection_data != nullptr",
       [&] { return tdu::FillFaceDetectionNodeMetadata(faces, nullptr); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // The space and newline after the condition pin the end of the message: nothing may follow the
    // condition text. The returned Status is discarded because the call is expected not to return.
    EXPECT_DEATH(row.fill().IgnoreError(), std::string("Check failed: ") + row.text + " \n");
  }
}

// A payload of the wrong type is an ordinary error here, unlike a wrong tuning point or a null
// destination, which stop the process. The one OfflineInputs section is passed to two refusing
// fillers, and the final size check covers both.
TEST(Payloads, APayloadOfAnotherEntryIsRefusedAndWritesNothing) {
  const SensorOutputMetadata output;
  kestcam::SensorConfig config;
  Status status = tdu::FillSensorConfigMetadata(output, &config);
  EXPECT_EQ(status.code(), StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(), "Dump entry payload is not a SensorConfig payload");
  EXPECT_EQ(config.ByteSizeLong(), 0u);
  kestcam::OfflineInputs offline;
  EXPECT_EQ(tdu::FillOfflineInputMetadataForScalerNode(p::Awb(), &offline).code(),
            StatusCode::kInvalidArgument);
  EXPECT_EQ(tdu::FillOfflineInputMetadataForAwb(p::Scaler("x", 1), &offline).code(),
            StatusCode::kInvalidArgument);
  EXPECT_EQ(offline.ByteSizeLong(), 0u);
}

// --- tone-mapping and shading controller inputs -------------------------------

TEST(LtmControllerInput, GainsAboveOneAreKeptAgainstLaterGainsOfOneOrLess) {
  // The stored gain is kept only when it is above 1 and the new one is 1 or less. So 2 then 0.5
  // stays 2, while 1 then 0.5 becomes 0.5, because 1 is not above one; 2 then 3 becomes 3, and 2
  // then 1 stays 2.
  struct Row {
    float first, second, want;
  };
  for (const Row& row : std::vector<Row>{{2.0f, 0.5f, 2.0f},
                                         {0.5f, 2.0f, 2.0f},
                                         {0.5f, 0.8f, 0.8f},
                                         {1.0f, 0.5f, 0.5f},
                                         {2.0f, 3.0f, 3.0f},
                                         {2.0f, 1.0f, 2.0f}}) {
    SCOPED_TRACE(::testing::Message() << row.first << " then " << row.second);
    kestcam::LtmControllerInputs section;
    // The same number goes into both gains, since the rule has to hold for each of them.
    ASSERT_TRUE(tdu::FillLocalToneMappingControllerMetadata(p::LtmInput(row.first, row.first), &section).ok());
    ASSERT_TRUE(tdu::FillLocalToneMappingControllerMetadata(p::LtmInput(row.second, row.second), &section).ok());
    EXPECT_EQ(section.sensor_total_gain(), row.want);
    EXPECT_EQ(section.post_sensor_gain(), row.want);
  }
}

TEST(LtmControllerInput, ZeroTimesFalseVideoAndNoOrientationSetOnlyTheGains) {
  kestcam::LtmControllerInputs section;
  ASSERT_TRUE(tdu::FillLocalToneMappingControllerMetadata(p::LtmInput(0.5f, 0.25f), &section).ok());
  // Because presence is compared, this also shows that the times, the video flag and the
  // orientation are left unset, not written as 0 or false.
  ExpectProtoEq(section, "sensor_total_gain: 0.5 post_sensor_gain: 0.25");
}

// The second entry carries nothing worth keeping: a negative exposure time, orientation 0, unset
// times and gains below one. Each of these must leave the first entry's value in place.
TEST(LtmControllerInput, SetValuesAreWrittenAndSurviveALaterEntryWithout) {
  LtmControllerInputMetadata full = p::LtmInput(4, 2);
  full.exposure_time = Milliseconds(33);
  full.viewfinder_short_tet = 10;
  full.viewfinder_long_tet = 40;
  full.is_video_mode = true;
  full.viewfinder_portrait_tet = 20;
  full.sensor_orientation = 270;
  kestcam::LtmControllerInputs section;
  ASSERT_TRUE(tdu::FillLocalToneMappingControllerMetadata(full, &section).ok());
  LtmControllerInputMetadata empty = p::LtmInput(0.5f, 0.5f);
  empty.exposure_time = Milliseconds(-1);
  empty.sensor_orientation = 0;
  ASSERT_TRUE(tdu::FillLocalToneMappingControllerMetadata(empty, &section).ok());
  // The 33 ms exposure is stored in nanoseconds, hence 33000000. Gains of 4 and 2 survive the
  // later 0.5 by the rule tested above.
  ExpectProtoEq(section,
                "exposure_time: 33000000 sensor_total_gain: 4 post_sensor_gain: 2 "
                "viewfinder_short_tet: 10 viewfinder_long_tet: 40 is_video_mode: true "
                "viewfinder_portrait_tet: 20 sensor_orientation: 270");
}

TEST(DimloControllerInput, TheCropBecomesTheSensorRoiBesideTheImageSize) {
  kestcam::DimloControllerInputs section;
  // Set before the fill to show that the filler adds its fields without clearing the section.
  section.mutable_lsc_tuning()->set_enable(true);  // written by the caller first
  ASSERT_TRUE(tdu::FillDimloControllerMetadata(p::Dimlo(), &section).ok());
  ExpectProtoEq(section,
                "image_width: 4032 image_height: 3024 "
                "sensor_roi { left: 8 top: 6 width: 4032 height: 3024 } lsc_tuning { enable: true }");
}

// --- stabilisation node -------------------------------------------------------

TEST(EisTagTable, HoldsEveryTagWithItsTypeAndCount) {
  // The tag number is the index into kEisTags, so an entry inserted or dropped in the middle would
  // shift the ones after it and break these samples, which reach from tag 0 to the last tag, 220.
  // Names need not be unique: tags 14 and 143 share both name and shape.
  struct Row {
    uint32_t tag;
    const char* name;
    uint8_t type;
    uint32_t count;
  };
  for (const Row& row : std::vector<Row>{{0, "sof_timestamp", 3, 1},
                                         {6, "noise_profile", 4, 8},
                                         {14, "realtime_grid_transform", 2, 8450},
                                         {58, "video_stream_on", 0, 1},
                                         {74, "number of frame delay", 6, 1},
                                         {98, "mesh warp is identity transform", 8, 1},
                                         {117, "hdrnet_affine_grid", 10, 3072},
                                         {129, "hdrnet_delta_y_lut", 2, 4913},
                                         {134, "gtnr_motion_vector_pointer", 7, 1},
                                         {143, "realtime_grid_transform", 2, 8450},
                                         {159, "control_af_type", 6, 1},
                                         {207, "target_focus_type", 0, 12},
                                         {220, "view_finder_offset_shift", 2, 2}}) {
    SCOPED_TRACE(row.tag);
    EXPECT_STREQ(tdu::kEisTags[row.tag].name, row.name);
    EXPECT_EQ(tdu::kEisTags[row.tag].type, row.type);
    EXPECT_EQ(tdu::kEisTags[row.tag].count, row.count);
  }
  // How many tags carry each type code; 5, 9 and 11 occur in none.
  std::map<int, int> per_type;
  for (const tdu::EisTagInfo& info : tdu::kEisTags) ++per_type[info.type];
  // The counts add up to 221, the size of the table. Together with the samples above this catches
  // a changed type code even on a tag that is not sampled.
  EXPECT_EQ(per_type, (std::map<int, int>{{0, 6}, {1, 54}, {2, 78}, {3, 19}, {4, 2}, {6, 46}, {7, 7}, {8, 7}, {10, 2}}));
}

// Raw bytes of values of one type.
template <typename T>
std::vector<unsigned char> Bytes(std::initializer_list<T> values) {
  // Copies the values in the machine's own byte order, which is how the filler finds them behind a
  // raw pointer. The returned vector owns the bytes, so it has to outlive the payload that points
  // at them.
  std::vector<unsigned char> out(values.size() * sizeof(T));
  std::memcpy(out.data(), std::data(values), out.size());
  return out;
}

// One unit goes to the scalar member and more than one to the array member. The unit count comes
// from the payload entry, not from the table: tag 6 is listed with 8 values but is tried with 1
// and 3.
TEST(Eis, EachTypeGoesToItsScalarOrArrayMember) {
  struct Row {
    uint32_t tag;
    uint64_t units;
    std::vector<unsigned char> data;
    const char* want;  // the CatNodeData after tag id and unit count
  };
  // Some types change on the way. Doubles are stored as float, so 1e300 turns into inf; 8-bit and
  // 16-bit integers widen to uint32; and a bool byte counts as true for any non-zero value, so {0,
  // 2, 1} becomes false, true, true.
  const std::vector<Row> rows = {
      {6, 1, Bytes<double>({1.5}), "float_value: 1.5"},
      {6, 3, Bytes<double>({1.5, -2.25, 1e300}), "float_array { values: [1.5, -2.25, inf] }"},
      {0, 1, Bytes<int64_t>({-5}), "int64_value: -5"},
      {34, 2, Bytes<int64_t>({1, int64_t{1} << 40}), "int64_array { values: [1, 1099511627776] }"},
      {1, 4, Bytes<int32_t>({-1, 2, -3, 4}), "int32_array { values: [-1, 2, -3, 4] }"},
      {17, 1, Bytes<int32_t>({-9}), "int32_value: -9"},
      {8, 2, Bytes<float>({0.5f, 2.0f}), "float_array { values: [0.5, 2] }"},
      {20, 1, Bytes<float>({350.0f}), "float_value: 350"},
      {4, 1, Bytes<uint32_t>({4000000000u}), "uint32_value: 4000000000"},
      {11, 2, Bytes<uint32_t>({1, 2}), "uint32_array { values: [1, 2] }"},
      {134, 1, Bytes<uint64_t>({uint64_t{1} << 63}), "uint64_value: 9223372036854775808"},
      {49, 2, Bytes<uint64_t>({3, 4}), "uint64_array { values: [3, 4] }"},
      {58, 1, Bytes<uint8_t>({200}), "uint32_value: 200"},
      {207, 3, Bytes<uint8_t>({0, 255, 7}), "uint32_array { values: [0, 255, 7] }"},
      {98, 1, Bytes<uint8_t>({1}), "bool_value: true"},
      {98, 3, Bytes<uint8_t>({0, 2, 1}), "bool_array { values: [false, true, true] }"},
      {117, 1, Bytes<uint16_t>({65535}), "uint32_value: 65535"},
      {137, 2, Bytes<uint16_t>({1, 65534}), "uint32_array { values: [1, 65534] }"},
  };
  // The is_input flag decides which of the two lists receives the entry, and the other list has to
  // stay empty.
  for (bool input : {true, false}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(::testing::Message() << "tag " << row.tag << " units " << row.units << " input " << input);
      EisMetadata payload;
      payload.is_input = input;
      // The payload only borrows the row's bytes, which stay alive for the whole loop body.
      payload.data.push_back({row.tag, row.units, row.data.data()});
      kestcam::EisCatNodeData section;
      ASSERT_TRUE(tdu::FillEisMetadata(payload, &section).ok());
      ASSERT_EQ(section.eis_cat_node_inputs_size(), input ? 1 : 0);
      ASSERT_EQ(section.eis_cat_node_outputs_size(), input ? 0 : 1);
      const kestcam::CatNodeData& node =
          input ? section.eis_cat_node_inputs(0) : section.eis_cat_node_outputs(0);
      ExpectProtoEq(node, "camera_metadata_tag_id: " + std::to_string(row.tag) +
                              " data_units: " + std::to_string(row.units) + " " + row.want);
    }
  }
}

// An entry with zero units is dropped and logged once as an error, but the call still succeeds.
// The entry after it is written normally, so one bad entry does not lose the rest.
TEST(Eis, ZeroUnitsAreSkippedWithAnErrorAndTheRestIsKept) {
  const float values[] = {1, 2};
  EisMetadata payload;
  payload.is_input = false;
  payload.data = {{20, 0, values}, {8, 2, values}};
  kestcam::EisCatNodeData section;
  // Seeded so that the check further down can show that an unrelated field survives the fill.
  section.set_is_qv317_cam(true);
  platform::log::CaptureSink log;
  ASSERT_TRUE(tdu::FillEisMetadata(payload, &section).ok());
  ASSERT_EQ(section.eis_cat_node_outputs_size(), 1);
  EXPECT_EQ(section.eis_cat_node_outputs(0).camera_metadata_tag_id(), 8u);
  EXPECT_TRUE(section.is_qv317_cam());
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].priority, platform::log::Priority::kError);
  EXPECT_NE(log.Lines()[0].text.find("Unexpected zero data units,  output tag:20"), std::string::npos)
      << log.Lines()[0].text;
}

TEST(Eis, ATypeWithoutAMappingKeepsOnlyTagAndUnitCount) {
  // A small table of its own is needed because no tag in the real one has code 5 or 9. The entries
  // below use tags 1 and 2, so "odd_one" and "later" are looked up while "first" only fills index
  // 0.
  const tdu::EisTagInfo tags[] = {{"first", 2, 1}, {"odd_one", 5, 1}, {"later", 9, 2}};
  const uint64_t value = 7;
  EisMetadata payload;
  payload.is_input = true;
  payload.data = {{1, 1, &value}, {2, 1, &value}};
  kestcam::EisCatNodeData section;
  platform::log::CaptureSink log;
  ASSERT_TRUE(tdu::internal::FillEisEntries(payload, tags, &section).ok());
  ASSERT_EQ(section.eis_cat_node_inputs_size(), 2);
  // The node is still added, with its tag and unit count but no value member. The call succeeds
  // and the gap is reported in the log alone.
  ExpectProtoEq(section.eis_cat_node_inputs(0), "camera_metadata_tag_id: 1 data_units: 1");
  const std::vector<std::string> texts = log.Texts();
  ASSERT_EQ(texts.size(), 2u);
  // The type code is a uint8_t and is logged as a character, so code 5 appears as the byte \x05
  // and not as the digit 5.
  EXPECT_NE(texts[0].find(std::string("Unsupported data type \x05 for tag odd_one")), std::string::npos);
  EXPECT_NE(texts[1].find(std::string("Unsupported data type \x09 for tag later")), std::string::npos);
}

// The payload is checked in full before anything is written. In two rows a good entry for tag 6
// comes first, and even that entry must not reach the section when the second one is refused.
TEST(Eis, DataItCannotReadIsRefusedAndTheSectionIsLeftUnchanged) {
  const double value = 2;
  struct Row {
    bool input;
    std::vector<EisDataEntry> data;
    const char* message;
  };
  // A null pointer is refused even with zero units, as the second row shows, so that check comes
  // before zero-unit entries are skipped. With 221 tags the last valid number is 220, which makes
  // 221 the first one out of range.
  const std::vector<Row> rows = {
      {true, {{6, 1, &value}, {13, 1, nullptr}}, "Check failed: data_entry.data_ptr != nullptr Tag:13 input"},
      {false, {{13, 0, nullptr}}, "Check failed: data_entry.data_ptr != nullptr Tag:13 output"},
      {true, {{6, 1, &value}, {221, 1, &value}}, "Stabilization tag 221 input is beyond the tag table of 221 tags"},
      {false, {{0xFFFFFFFFu, 2, &value}}, "Stabilization tag 4294967295 output is beyond the tag table of 221 tags"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    EisMetadata payload;
    payload.is_input = row.input;
    payload.data = row.data;
    kestcam::EisCatNodeData section;
    // The seeded node lets the comparison tell an unchanged section from one that was cleared.
    section.add_eis_cat_node_inputs()->set_camera_metadata_tag_id(99);
    const kestcam::EisCatNodeData before = section;
    const Status status = tdu::FillEisMetadata(payload, &section);
    EXPECT_EQ(status.code(), StatusCode::kInvalidArgument);
    EXPECT_EQ(status.message(), row.message);
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(section, before));
  }
  // A tag beyond the table with no data is only the zero-units case.
  EisMetadata zero;
  zero.data = {{500, 0, &value}};
  kestcam::EisCatNodeData section;
  EXPECT_TRUE(tdu::FillEisMetadata(zero, &section).ok());
  EXPECT_EQ(section.ByteSizeLong(), 0u);
}

// --- sensor configuration and output ------------------------------------------

TEST(SensorConfig, ArrangementsWithABayerPatternFillTheSection) {
  // Runs the same sensor payload through all four Bayer arrangements, so only the pattern differs
  // between rows and the remaining fields act as a fixed reference.
  struct Row {
    ColorFilterArrangement arrangement;
    const char* pattern;
  };
  for (const Row& row : std::vector<Row>{{ColorFilterArrangement::kBggr, "BGGR"},
                                         {ColorFilterArrangement::kGbrg, "GBRG"},
                                         {ColorFilterArrangement::kGrbg, "GRBG"},
                                         {ColorFilterArrangement::kRggb, "RGGB"}}) {
    SCOPED_TRACE(row.pattern);
    kestcam::SensorConfig section;
    ASSERT_TRUE(tdu::FillSensorConfigMetadata(p::Sensor(row.arrangement, cadmo_api::ExposureMode::kStaggered),
                                              &section)
                    .ok());
    ExpectProtoEq(section, std::string("bayer_pattern: ") + row.pattern +
                               " sensor_width: 4032 sensor_height: 3024 bit_depth: 10 "
                               "sensor_type: SENSOR_TYPE_BAYER varrow_enable: true exposure_mode: 1 "
                               "sensor_analog_gain: 4 sensor_digital_gain: 1.5");
    // The conversion is also called directly, to show that the filler's pattern and the function's
    // result agree.
    StatusOr<kestcam::BayerPattern> pattern = ConvertToBayerPattern(row.arrangement);
    ASSERT_TRUE(pattern.ok());
    EXPECT_EQ(kestcam::BayerPattern_Name(*pattern), row.pattern);
  }
}

TEST(SensorConfig, ArrangementsWithoutABayerPatternAreRefusedAndWriteNothing) {
  struct Row {
    // Kept as a plain integer so that values without an enumerator, 7 and -1, can be cast in.
    // Those are reported as UNKNOWN with the number, while 4 to 6 have names.
    int32_t arrangement;
    const char* name;
  };
  for (const Row& row : std::vector<Row>{{4, "RGB"}, {5, "MONO"}, {6, "NIR"}, {7, "UNKNOWN(7)"}, {-1, "UNKNOWN(-1)"}}) {
    SCOPED_TRACE(row.name);
    const auto arrangement = static_cast<ColorFilterArrangement>(row.arrangement);
    const std::string message =
        std::string("Color filter arrangement (") + row.name + ") not convertible to Bayer pattern";
    StatusOr<kestcam::BayerPattern> pattern = ConvertToBayerPattern(arrangement);
    EXPECT_EQ(pattern.status().code(), StatusCode::kInvalidArgument);
    EXPECT_EQ(pattern.status().message(), message);
    kestcam::SensorConfig section;
    // The payload's own depth is 10, as the previous test shows, so a write made before the
    // refusal would replace this 12 or add other fields beside it.
    section.set_bit_depth(12);
    const Status status = tdu::FillSensorConfigMetadata(p::Sensor(arrangement, {}), &section);
    // The filler passes on the conversion's status unchanged, with both code and text.
    EXPECT_EQ(status, pattern.status());
    ExpectProtoEq(section, "bit_depth: 12");
  }
}

TEST(SensorConfig, AnExposureModeWithoutAMappingIsLeftAsItWasWithAWarning) {
  // A fresh section shows that no exposure mode is invented, and a seeded one that the earlier
  // value 2 is not overwritten.
  for (bool fresh : {true, false}) {
    kestcam::SensorConfig section;
    if (!fresh) section.set_exposure_mode(2);
    platform::log::CaptureSink log;
    ASSERT_TRUE(tdu::FillSensorConfigMetadata(
                    p::Sensor(ColorFilterArrangement::kRggb, static_cast<cadmo_api::ExposureMode>(3)), &section)
                    .ok());
    EXPECT_EQ(section.has_exposure_mode(), !fresh);
    // On the fresh section the getter returns 0 only because the field is unset, as the presence
    // check above confirms.
    EXPECT_EQ(section.exposure_mode(), fresh ? 0u : 2u);
    // The remaining fields are still filled: an unmapped mode costs one warning and not the whole
    // entry.
    EXPECT_EQ(section.sensor_digital_gain(), 1.5f);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].priority, platform::log::Priority::kWarn);
    EXPECT_NE(log.Lines()[0].text.find(
                  "Couldn't find a mapping from cadmo_api::ExposureMode with value 3 to kestcam::ExposureMode"),
              std::string::npos);
  }
}

// Adding one shifts the types to 1, 2 and 3, so kLong is written as 1 and cannot be confused with
// the 0 that an unset number reads as.
TEST(SensorOutput, TheExposureTypeIsStoredPlusOne) {
  for (auto [type, want] : std::vector<std::pair<cadmo_api::ExposureType, uint32_t>>{
           {cadmo_api::ExposureType::kLong, 1}, {cadmo_api::ExposureType::kShort, 2},
           {cadmo_api::ExposureType::kMiddle, 3}}) {
    SensorOutputMetadata payload;
    payload.exposure_type = type;
    kestcam::SensorOutput section;
    ASSERT_TRUE(tdu::FillSensorOutputMetadata(payload, &section).ok());
    EXPECT_TRUE(section.has_exposure_type());
    EXPECT_EQ(section.exposure_type(), want);
  }
}

// --- offline inputs -------------------------------------------------------------

TEST(Awb, EachEntryAppendsTheMatrixAndTheGains) {
  kestcam::OfflineInputs section;
  // Seeded to show that filling the matrix keeps a field that sits next to its dynamic part.
  section.mutable_ccm()->set_enable(true);
  ASSERT_TRUE(tdu::FillOfflineInputMetadataForAwb(p::Awb(), &section).ok());
  ASSERT_TRUE(tdu::FillOfflineInputMetadataForAwb(p::Awb(), &section).ok());
  // Two fills of nine matrix values and four gains give 18 and 8. Nothing is replaced, so a reader
  // has to split the lists into groups of nine and four.
  ASSERT_EQ(section.ccm().dynamic_param().ccm_gains_size(), 18);
  ASSERT_EQ(section.wb().dynamic_param().wb_gains_size(), 8);
  EXPECT_EQ(section.ccm().dynamic_param().ccm_gains(1), 0.25f);
  // Index 17 is the last value of the second matrix, and index 7 below is the last gain of the
  // second entry. Together with index 1 they show that the order is kept within each group.
  EXPECT_EQ(section.ccm().dynamic_param().ccm_gains(17), 0.75f);
  EXPECT_EQ(section.wb().dynamic_param().wb_gains(7), 1.75f);
  EXPECT_TRUE(section.ccm().enable());
  // Only the dynamic part is written. The static parts, and the enable flag that nobody set for
  // white balance, stay absent.
  EXPECT_FALSE(section.ccm().has_static_param());
  EXPECT_FALSE(section.wb().has_static_param());
  EXPECT_FALSE(section.wb().has_enable());
}

// The payload has three outputs, but the message describes a single mode, so the second and third
// leave no trace in it.
TEST(RawToYuvScaler, TheFirstOutputIsThePreScalerMode) {
  kestcam::ScalerMode mode;
  ASSERT_TRUE(tdu::FillOfflineInputMetadataForRawToYuvScaler(p::Scaler("raw", 3), &mode).ok());
  ExpectProtoEq(mode,
                "crop { left: 0 top: 0 width: 100 height: 50 } "
                "output_resolution { width: 640 height: 480 } yuv_format: YUV420_8B_2P_NV12_U_FIRST");
}

// Both scaler fillers require as many resolutions and formats as crops. The checks run in that
// order and before any write, so a refused setting leaves both destinations empty.
TEST(Scalers, CountsThatDoNotMatchAreRefusedWithTheirTextsAndWriteNothing) {
  struct Row {
    size_t resolutions, formats;
    const char* raw_message;
    // Null when the two fillers give the same text.
    const char* node_message;
  };
  // Each setting starts with two crops. The raw-to-YUV text for formats ends with an extra part: 7
  // when one format is left, and nothing after the space when none is. The node text stops at the
  // full stop.
  const std::vector<Row> rows = {
      {1, 2,
       "Check failed: crops.size() == output_resolutions.size() (crops.size()=2, output_resolutions.size()=1) "
       "Each crop should have a matching output_resolution.",
       nullptr},
      {2, 1,
       "Check failed: crops.size() == yuv_formats.size() (crops.size()=2, yuv_formats.size()=1) "
       "Each crop should have a matching yuv_format. 7",
       "Check failed: crops.size() == yuv_formats.size() (crops.size()=2, yuv_formats.size()=1) "
       "Each crop should have a matching yuv_format."},
      {2, 0,
       "Check failed: crops.size() == yuv_formats.size() (crops.size()=2, yuv_formats.size()=0) "
       "Each crop should have a matching yuv_format. ",
       "Check failed: crops.size() == yuv_formats.size() (crops.size()=2, yuv_formats.size()=0) "
       "Each crop should have a matching yuv_format."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.raw_message);
    ScalerSettingMetadata setting = p::Scaler("kalu-gse", 2);
    // Only the resolutions and formats are cut down. The crops stay at two, so the sizes in the
    // messages show which list is short.
    setting.output_resolutions.resize(row.resolutions);
    setting.yuv_formats.resize(row.formats);
    kestcam::ScalerMode mode;
    Status raw = tdu::FillOfflineInputMetadataForRawToYuvScaler(setting, &mode);
    EXPECT_EQ(raw.code(), StatusCode::kInvalidArgument);
    EXPECT_EQ(raw.message(), row.raw_message);
    EXPECT_EQ(mode.ByteSizeLong(), 0u);
    kestcam::OfflineInputs offline;
    Status node = tdu::FillOfflineInputMetadataForScalerNode(setting, &offline);
    EXPECT_EQ(node.code(), StatusCode::kInvalidArgument);
    EXPECT_EQ(node.message(), row.node_message ? row.node_message : row.raw_message);
    EXPECT_EQ(offline.ByteSizeLong(), 0u);
  }
}

// This filler takes its mode from the first crop and cannot work without one. The scaler node
// filler below accepts a setting without crops.
TEST(RawToYuvScaler, ASettingWithoutCropsIsRefused) {
  kestcam::ScalerMode mode;
  Status status = tdu::FillOfflineInputMetadataForRawToYuvScaler(p::Scaler("raw", 0), &mode);
  EXPECT_EQ(status.code(), StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(), "Raw-to-YUV scaler setting has no crop");
  EXPECT_EQ(mode.ByteSizeLong(), 0u);
}

TEST(ScalerNode, TheGseNodeGoesToGseSettingsWithRaisrAndOthersToScalerSettingsWithDjag) {
  // The second mode differs from the first in crop offset, resolution and format, so modes that
  // were swapped or copied twice would not match.
  const std::string modes =
      "scaler_modes { crop { left: 0 top: 0 width: 100 height: 50 } "
      "output_resolution { width: 640 height: 480 } yuv_format: YUV420_8B_2P_NV12_U_FIRST } "
      "scaler_modes { crop { left: 10 top: 20 width: 100 height: 50 } "
      "output_resolution { width: 641 height: 481 } yuv_format: 8 } ";
  // Shared by both kinds of setting; only the name of the field that receives it differs,
  // raisr_mode or djag_mode.
  const std::string upscale = "{ crop { left: 1 top: 2 width: 32 height: 64 } "
                              "output_resolution { width: 1920 height: 1080 } yuv_format: 9 }";
  kestcam::OfflineInputs section;
  ASSERT_TRUE(tdu::FillOfflineInputMetadataForScalerNode(p::Scaler("kalu-gse", 2), &section).ok());
  ExpectProtoEq(section, "gse_settings { " + modes + "raisr_mode " + upscale + " }");
  // The node name has to match "kalu-gse" exactly. A trailing space, upper case or an empty name
  // all lead to the ordinary scaler settings.
  for (const char* other : {"kalu-mcsc", "kalu-gse ", "KALU-GSE", ""}) {
    SCOPED_TRACE(other);
    kestcam::OfflineInputs node;
    ASSERT_TRUE(tdu::FillOfflineInputMetadataForScalerNode(p::Scaler(other, 2), &node).ok());
    ExpectProtoEq(node, "scaler_settings { " + modes + "djag_mode " + upscale + " }");
  }
  // Every call appends one setting; a setting without crops has only its upscale mode.
  ASSERT_TRUE(tdu::FillOfflineInputMetadataForScalerNode(p::Scaler("kalu-gse", 0), &section).ok());
  ASSERT_EQ(section.gse_settings_size(), 2);
  EXPECT_EQ(section.gse_settings(1).scaler_modes_size(), 0);
  EXPECT_TRUE(section.gse_settings(1).has_raisr_mode());
}

// --- tone-mapping controller output ---------------------------------------------

// The conversion written straight from its rules, bit by bit.
uint32_t ReferenceHalfToFloatBits(uint16_t half) {
  // Moves the sign from bit 15 to bit 31. Each result below includes it, so zeros, infinities and
  // NaNs keep their sign.
  const uint32_t sign = uint32_t{half & 0x8000u} << 16;
  const uint32_t exponent = (half >> 10) & 0x1Fu;
  const uint32_t mantissa = half & 0x3FFu;
  // Exponent 0 covers zero and the subnormals, and both become a signed zero: 0x83FF gives
  // 0x80000000. Subnormal values are therefore lost on purpose, not scaled up.
  if (exponent == 0) return sign;
  // The top exponent means infinity when the mantissa is 0 and NaN otherwise. Every NaN becomes
  // the same quiet pattern, so 0x7C01 and 0x7E01 both give 0x7FC00000 and the payload bits are
  // dropped.
  if (exponent == 0x1F) return sign | (mantissa == 0 ? 0x7F800000u : 0x7FC00000u);
  // The exponent bias goes from 15 to 127, hence the 112, and the 10-bit mantissa moves to the top
  // of 23 bits, hence the 13. For 0x7BFF the exponent 30 becomes 142 and the mantissa 0x7FE000,
  // which together give 0x477FE000, or 65504.
  return sign | ((exponent + 112) << 23) | (mantissa << 13);
}

TEST(HalfToFloat, NamedPatternsAndEveryPatternFollowTheRules) {
  struct Row {
    uint16_t half;
    uint32_t bits;
  };
  // Fixed patterns written out by hand, so that an error shared by the reference function and the
  // converter would still be noticed.
  for (const Row& row : std::vector<Row>{{0x3C00, 0x3F800000u},   // 1.0
                                         {0xC000, 0xC0000000u},   // -2.0
                                         {0x8000, 0x80000000u},   // -0.0
                                         {0x0000, 0x00000000u},
                                         {0x0001, 0x00000000u},   // subnormal: +0
                                         {0x83FF, 0x80000000u},   // subnormal: -0
                                         {0x0400, 0x38800000u},   // 2^-14
                                         {0x7BFF, 0x477FE000u},   // 65504
                                         {0x7C00, 0x7F800000u},   // infinity
                                         {0xFC00, 0xFF800000u},
                                         {0x7E01, 0x7FC00000u},   // NaN: the quiet NaN
                                         {0x7C01, 0x7FC00000u},
                                         {0xFFFF, 0xFFC00000u}}) {
    SCOPED_TRACE(row.half);
    EXPECT_EQ(std::bit_cast<uint32_t>(tdu::DumpHalfToFloat(row.half)), row.bits);
  }
  // The counter is wider than 16 bits on purpose: a uint16_t would wrap from 0xFFFF to 0 and the
  // loop would not end. ASSERT stops at the first mismatch instead of reporting thousands.
  for (uint32_t h = 0; h <= 0xFFFFu; ++h) {
    ASSERT_EQ(std::bit_cast<uint32_t>(tdu::DumpHalfToFloat(static_cast<uint16_t>(h))),
              ReferenceHalfToFloatBits(static_cast<uint16_t>(h)))
        << h;
  }
}

TEST(LtmControllerOutput, GridSizesStridesCellsAndTheGuideCurveAreAppended) {
  // The sizes multiply to 2 * 1 * 2 * 1 = 4 while five cells are supplied, so the last one,
  // 0x1111, must not appear in the result.
  const LtmControllerOutput output = p::LtmOutput({2, 1, 2, 1}, {0x3C00, 0x8000, 0x7E01, 0x4000, 0x1111}, {0.5f, 1.5f});
  kestcam::LtmControllerOutputs section;
  ASSERT_TRUE(tdu::FillLocalToneMappingControllerOutputMetadata(LtmControllerOutputMetadata(output), &section).ok());
  // Compared as bit patterns: a NaN equals nothing, and -0 equals +0.
  kestcam::LtmControllerOutputs expected = ParseTextProto<kestcam::LtmControllerOutputs>(
      "grid { sizes: [2, 1, 2, 1] strides: [1, 2, 2, 4] } guide_curve { data: [0.5, 1.5] }");
  std::vector<uint32_t> cells;
  for (float cell : section.grid().data()) cells.push_back(std::bit_cast<uint32_t>(cell));
  EXPECT_EQ(cells, (std::vector<uint32_t>{0x3F800000u, 0x80000000u, 0x7FC00000u, 0x40000000u}));
  kestcam::LtmControllerOutputs without_cells = section;
  // The cells were checked one by one above and the expectation has none, so they are removed from
  // a copy before the remaining fields are compared.
  without_cells.mutable_grid()->clear_data();
  EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(without_cells, expected))
      << without_cells.DebugString();
  // A second output appends to what is there.
  ASSERT_TRUE(tdu::FillLocalToneMappingControllerOutputMetadata(LtmControllerOutputMetadata(output), &section).ok());
  // Two outputs leave eight sizes, eight cells and four curve values, with nothing to mark where
  // the second one starts.
  EXPECT_EQ(section.grid().sizes_size(), 8);
  EXPECT_EQ(section.grid().data_size(), 8);
  EXPECT_EQ(section.guide_curve().data_size(), 4);
}

// The number of cells copied is the product of the sizes, held between 0 and the three cells that
// exist. The sizes can come from a damaged output, so they must not be able to cause a read past
// the cells.
TEST(LtmControllerOutput, TheCellCountComesFromTheSizesAndNeverExceedsTheCellsHeld) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  struct Row {
    std::array<int32_t, 4> sizes;
    int want_cells;
  };
  const std::vector<Row> rows = {
      {{1, 2, 1, 1}, 2},
      {{0, 2, 1, 1}, 0},
      {{-1, 2, 1, 1}, 0},       // a negative product reads nothing
      {{-1, -2, 1, 1}, 2},      // two negative sizes give a positive product
      {{65536, 65536, 1, 1}, 3},  // 2^32 cells: wraps to 0 in 32 bits
      {{kMax, kMax, kMax, kMax}, 3},
      {{kMax, kMax, kMax, -kMax}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.sizes[0] << " " << row.sizes[1] << " " << row.sizes[2] << " " << row.sizes[3]);
    LtmControllerOutput output = p::LtmOutput({1, 1, 1, 1}, {0x3C00, 0x3C00, 0x3C00}, {});
    // Overwritten after the output is built, so the sizes no longer agree with the three cells it
    // holds.
    output.grid->sizes = row.sizes;
    kestcam::LtmControllerOutputs section;
    ASSERT_TRUE(tdu::FillLocalToneMappingControllerOutputMetadata(LtmControllerOutputMetadata(output), &section).ok());
    EXPECT_EQ(section.grid().data_size(), row.want_cells);
    // The sizes are copied as they were given, even when they make no sense and no cell is read,
    // so the dump still shows the odd input.
    EXPECT_EQ(section.grid().sizes_size(), 4);
  }
}

TEST(LtmControllerOutput, TheGuideCurveReadsAsManyValuesAsItsCountAndItHolds) {
  // The curve holds three values. Counts of 0 and -3 read nothing, 1 and 3 read that many, and 9
  // is cut to the 3 that exist.
  for (auto [count, want] : std::vector<std::pair<int32_t, int>>{{0, 0}, {-3, 0}, {1, 1}, {3, 3}, {9, 3}}) {
    SCOPED_TRACE(count);
    LtmControllerOutput output = p::LtmOutput({0, 0, 0, 0}, {}, {1, 2, 3});
    output.guide_curve->element_count = count;
    kestcam::LtmControllerOutputs section;
    ASSERT_TRUE(tdu::FillLocalToneMappingControllerOutputMetadata(LtmControllerOutputMetadata(output), &section).ok());
    // The curve message is present even when no value was copied, so an empty curve differs from a
    // missing one.
    EXPECT_TRUE(section.has_guide_curve());
    EXPECT_EQ(section.guide_curve().data_size(), want);
  }
}

TEST(LtmControllerOutput, AnOutputWithoutGridOrCurveIsRefused) {
  LtmControllerOutput output = p::LtmOutput({1, 1, 1, 1}, {0}, {1});
  // The grid is still valid, so the empty section at the end shows that the curve is checked
  // before any grid data is written.
  output.guide_curve.reset();
  kestcam::LtmControllerOutputs section;
  Status status = tdu::FillLocalToneMappingControllerOutputMetadata(LtmControllerOutputMetadata(output), &section);
  EXPECT_EQ(status.code(), StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(), "LTM controller output has no guide curve");
  EXPECT_EQ(section.ByteSizeLong(), 0u);
}

// --- face detection -------------------------------------------------------------

TEST(FaceDetection, EachFaceIsAppendedWithItsRectangleLandmarksAndAttributes) {
  SoftwareFencedFaceResult faces(p::Faces());
  // The filler waits for the fence, so the result has to be signalled first; otherwise the call
  // would run into its time limit.
  ASSERT_TRUE(faces.Signal(OkStatus()).ok());
  kestcam::FaceDetectionData section;
  ASSERT_TRUE(tdu::FillFaceDetectionNodeMetadata(faces, &section).ok());
  // Presence matters in the attribute list: the second attribute has no value and the third has
  // neither type nor value, so the filler must leave those fields unset instead of writing a
  // default.
  ExpectProtoEq(section,
                "fd_node_outputs { id: 3 face_rectangle { left: 10 top: 20 width: 19 height: 20 } "
                "score: 0.875 face_landmarks { x: 1 y: 2 z: 3 } face_landmarks { x: 4 y: 5 z: 6 } "
                "face_attributes { type: AGE confidence: 0.5 value: 31 } "
                "face_attributes { type: NON_HUMAN confidence: 0.25 } "
                "face_attributes { confidence: 0.125 } }");
}

TEST(FaceDetection, RectanglesTruncateTowardZeroAndSaturate) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    FaceDetectionRect rect;
    std::array<int32_t, 4> want;  // left, top, width, height
  };
  // Width and height are subtracted as floats and truncated afterwards: 30.5 - 10.7 = 19.8 gives
  // 19, whereas truncating first would give 20. In the second row -3.7 becomes -3, and the height
  // -0.5 + 1.2 = 0.7 becomes 0. NaN turns into 0, also when it enters through a difference, and
  // values beyond the int32 range stop at its ends.
  for (const Row& row : std::vector<Row>{{{10.7f, 20.2f, 30.5f, 40.9f}, {10, 20, 19, 20}},
                                         {{-3.7f, -1.2f, 2.5f, -0.5f}, {-3, -1, 6, 0}},
                                         {{nan, 1, 2, nan}, {0, 1, 0, 0}},
                                         {{-1e20f, 0, 1e20f, 5e9f}, {kMin, 0, kMax, kMax}}}) {
    SCOPED_TRACE(row.rect.left);
    std::vector<FaceInfo> list = p::Faces();
    // Only the rectangle of the first face is changed, so it is the first output that is read back
    // below.
    list[0].rect = row.rect;
    SoftwareFencedFaceResult faces(list);
    ASSERT_TRUE(faces.Signal(OkStatus()).ok());
    kestcam::FaceDetectionData section;
    ASSERT_TRUE(tdu::FillFaceDetectionNodeMetadata(faces, &section).ok());
    const kestcam::Roi& roi = section.fd_node_outputs(0).face_rectangle();
    EXPECT_EQ((std::array<int32_t, 4>{roi.left(), roi.top(), roi.width(), roi.height()}), row.want);
  }
}

TEST(FaceDetection, ATimedOutOrFailedFenceGivesAnInternalErrorAndWritesNothing) {
  kestcam::FaceDetectionData section;
  // Seeded so that the comparison at the end can show that none of the three failed calls added or
  // cleared anything.
  section.add_fd_node_outputs()->set_id(1);
  const kestcam::FaceDetectionData before = section;

  // This fence is not signalled, so the filler waits until its limit expires and names the 66ms in
  // the error.
  SoftwareFencedFaceResult never(p::Faces());
  Status timed_out = tdu::FillFaceDetectionNodeMetadata(never, &section);
  EXPECT_EQ(timed_out.code(), StatusCode::kInternal);
  EXPECT_EQ(timed_out.message(), "Face detect data timeout after 66ms");

  SoftwareFencedFaceResult failed(p::Faces());
  ASSERT_TRUE(failed.Signal(Status(StatusCode::kAborted, "detector stopped")).ok());
  Status fence = tdu::FillFaceDetectionNodeMetadata(failed, &section);
  // The fence's own code is not passed on. The caller sees an internal error, and the original
  // ABORTED appears only inside the text.
  EXPECT_EQ(fence.code(), StatusCode::kInternal);
  EXPECT_EQ(fence.message(), "Face detect data fence returned ABORTED: detector stopped");
  // A fence signalled with the deadline error is still the fence's status, not a time-out.
  SoftwareFencedFaceResult deadline(p::Faces());
  ASSERT_TRUE(deadline.Signal(DeadlineExceededError("late")).ok());
  EXPECT_EQ(tdu::FillFaceDetectionNodeMetadata(deadline, &section).message(),
            "Face detect data fence returned DEADLINE_EXCEEDED: late");
  EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(section, before));
}

}  // namespace
}  // namespace cadmo
