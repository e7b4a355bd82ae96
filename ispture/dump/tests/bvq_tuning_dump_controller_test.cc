/*
 * Drives the tuning dump controller with hand-made entries, parses the returned bytes back into a
 * debug record and checks both its fields and the captured log lines. Most tests build the
 * controller directly with a sample product, which bypasses the product table; the factory is used
 * where that table or a shared controller is the subject. The expectations pin down which failures
 * cost one entry and which end the request. They also fix the order of checks inside the
 * controller, because a refused entry must not leave an empty section behind. Log sinks are opened
 * just before the calls they observe, so line counts cover those calls alone.
 */
#include "ispture/dump/bvq_tuning_dump_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cadmo/translator_metadata.h"
#include "ispture/dump/tests/dump_test_payloads.h"
#include "ispture/framework/isp_tuning_block.h"
#include "ispture/testing/protoc_tool.h"
#include "ispture/v9_shared/bvq/protos/dpc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/gtnr_param.pb.h"
#include "ispture/v9_shared/bvq/protos/lsc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/ltm_delta_y_param.pb.h"
#include "ispture/v9_shared/bvq/protos/ltm_param.pb.h"
#include "ispture/v9_shared/bvq/protos/wb_param.pb.h"
#include "platform/log/log.h"
#include "platform/properties/properties.h"

namespace cadmo {
namespace {

namespace bvq = kestcam::brindlecove;
namespace payloads = testing_payloads;
using cadmo_api::ExposureType;
constexpr ProductId kProduct = ProductId::kProductC;
// Must stay equal to the controller's own log text up to the key; tests append the block key they
// expect to it.
constexpr char kNotAble[] = "BvqTuningDumpController::GenerateSerializedTuningData not able to get metadata from bundle for ";

// The record is created as a shared P, so its dynamic type survives in the base pointer and the
// controller's down-casts can succeed or fail as they would with real records. A null record
// cannot be made this way; tests that need one write the entry out in braces.
template <typename P>
TuningMetadataDump Entry(std::string name, P payload, ExposureType exposure = ExposureType::kLong) {
  return {std::move(name), std::make_shared<P>(std::move(payload)), exposure};
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failure the
// caller therefore goes on with an empty or partly parsed record, and its own expectations may
// fail as well.
kestcam::TuningDebugMetadata ParseDebugRecord(const StatusOr<std::string>& bytes) {
  kestcam::TuningDebugMetadata record;
  EXPECT_TRUE(bytes.ok()) << bytes.status().ToString();
  if (bytes.ok()) {
    EXPECT_TRUE(record.ParseFromString(*bytes));
  }
  return record;
}

// Holds just three blocks. The failure test relies on the lack of a SharpTuning block, so adding
// one here would break its third row.
std::shared_ptr<IspTuningBundle> Bundle() {
  auto bundle = std::make_shared<IspTuningBundle>();
  bvq::DpcTuning dpc;
  // An unknown field gives the message some content without depending on any field of its schema.
  dpc.GetReflection()->MutableUnknownFields(&dpc)->AddVarint(999, 6);
  EXPECT_TRUE(bundle->AddBlock(std::make_shared<IspTuningBlock<bvq::DpcTuning>>(std::move(dpc))).ok());
  EXPECT_TRUE(bundle->AddBlock(std::make_shared<IspTuningBlock<bvq::LtmTuning>>()).ok());
  EXPECT_TRUE(bundle->AddBlock(std::make_shared<IspTuningBlock<bvq::LtmDeltaYTuning>>()).ok());
  return bundle;
}

TEST(TuningDumpController, ProductTableAtEachRowsBoundaries) {
  struct Row {
    uint32_t id;
    bool has_dump;
  };
  // Limits are tested together with their neighbours, in the signed order the table uses, hence
  // the start at 0x80000000 and zero in the middle. Around 0xA496EFF0, for example, the range ends
  // with true, 0xA496EFF1 is a single id with a dump, and 0xA496EFF2 begins the gap.
  for (const Row& row : std::vector<Row>{{0x80000000, true},  {0x8A941CFF, true},  {0x8A941D00, false},
                                         {0x8A941D01, true},  {0xA496EFF0, true},  {0xA496EFF1, true},
                                         {0xA496EFF2, false}, {0xAE3275A8, false}, {0xAE3275A9, true},
                                         {0xEA089014, true},  {0xEA089015, true},  {0xEA089016, false},
                                         {0xFF5B84ED, false}, {0xFF5B84EE, true},  {0xFF5B84EF, false},
                                         {0x00000000, false}, {0x00000103, false}, {0x02F7BBA8, false},
                                         {0x02F7BBA9, true},  {0x1DD01F00, true},  {0x1DD01F01, true},
                                         {0x1DD01F02, false}, {0x2F6A0518, false}, {0x2F6A0519, true},
                                         {0x2F6A051A, false}, {0x41F49A53, false}, {0x41F49A54, true},
                                         {0x7FFFFFFF, true}}) {
    auto controller = CreateTuningDumpController(static_cast<ProductId>(row.id));
    EXPECT_EQ(controller != nullptr, row.has_dump) << std::hex << row.id;
    if (controller != nullptr) {
      EXPECT_EQ(controller->GetInstanceName(), "bvq-tuning-dump-controller");
      // A count of one shows that the factory keeps no reference: a controller belongs to its
      // caller alone.
      EXPECT_EQ(controller.use_count(), 1);
    }
  }
}

// With no entries the bundle stays empty, and an empty record has no wire bytes; this is a
// success, not an error.
TEST(TuningDumpController, EmptyRequestGivesTheEmptyString) {
  BvqTuningDumpController controller(kProduct);
  auto bytes = controller.GenerateSerializedTuningData({}, ExposureType::kLong);
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(*bytes, "");
}

TEST(TuningDumpController, SkippedEntriesAreNamedOnlyInTheDebugLog) {
  const std::vector<TuningMetadataDump> entries = {
      Entry("AutoWhiteBalanceDebugBlob", payloads::Awb()), Entry("AutoWhiteBalanceBgStats", payloads::Awb())};
  // The empty string stands for a property that is left unset, and "maybe" for one that is not a
  // boolean; both must behave like "false".
  for (const char* value : {"", "maybe", "false", "true"}) {
    platform::properties::Reset();
    if (*value != '\0') platform::properties::Set("vendor.camera.debug.enable_tuning_dump_debug", value);
    BvqTuningDumpController controller(kProduct);
    // Clearing the property before the request proves that the flag is held by the controller: in
    // the "true" round the debug lines must still appear.
    platform::properties::Reset();  // read once, at construction
    platform::log::CaptureSink log;
    auto bytes = controller.GenerateSerializedTuningData(entries, ExposureType::kLong);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(*bytes, "") << value;
    const bool debug = std::string(value) == "true";
    EXPECT_EQ(log.Contains("GenerateSerializedTuningData name: AutoWhiteBalanceDebugBlob"), debug) << value;
    EXPECT_EQ(log.Contains("GenerateSerializedTuningData name: AutoWhiteBalanceBgStats"), debug) << value;
    // The exact count also shows that the two names are skipped before any filler or holder
    // lookup, either of which could have logged an error.
    EXPECT_EQ(log.Lines().size(), debug ? 2u : 0u) << value;
  }
}

TEST(TuningDumpController, ExposureChecksOfPointAndSensorOutput) {
  BvqTuningDumpController controller(kProduct);
  SensorOutputMetadata output;
  output.exposure_type = ExposureType::kShort;
  platform::log::CaptureSink log;
  // Three short-exposure entries go into a long-exposure request and meet three different rules:
  // the point is dropped silently, the sensor output is dropped with an error, and the sensor
  // configuration is filled because its exposure is not compared.
  const auto record = ParseDebugRecord(controller.GenerateSerializedTuningData(
      {Entry("TuningPoint", payloads::Point(kProduct), ExposureType::kShort),
       Entry("SensorOutput", output, ExposureType::kShort),
       Entry("SensorConfig", payloads::Sensor(ColorFilterArrangement::kGrbg, cadmo_api::ExposureMode::kSingle),
             ExposureType::kShort)},
      ExposureType::kLong));
  EXPECT_FALSE(record.has_tuning_point());
  EXPECT_FALSE(record.has_sensor_output());
  EXPECT_EQ(record.sensor_config().bayer_pattern(), kestcam::GRBG);
  // One line in total: the sensor output's. A second one would mean that the point no longer
  // passes silently.
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].text.find(std::string(kNotAble) + "SensorOutput"), std::string::npos);
  EXPECT_EQ(log.Lines()[0].priority, platform::log::Priority::kError);

  // The same two entries with a matching exposure must both be filled, so the absences above come
  // from the exposure and not from the payloads.
  const auto same = ParseDebugRecord(controller.GenerateSerializedTuningData(
      {Entry("TuningPoint", payloads::Point(kProduct), ExposureType::kShort),
       Entry("SensorOutput", output, ExposureType::kShort)},
      ExposureType::kShort));
  EXPECT_TRUE(same.tuning_point().has_tuning_usecase());
  EXPECT_TRUE(same.tuning_point().has_level_coordinates());
  EXPECT_EQ(same.sensor_output().exposure_type(), 2);
}

// Entries that write to a common section or block holder must add to it and not replace it. A
// holder made anew for the second entry would lose what the first one wrote, and the paired checks
// below would fail.
TEST(TuningDumpController, EntriesShareTheirSectionsAndHolders) {
  BvqTuningDumpController controller(kProduct);
  auto bundle = Bundle();
  LtmItpOutputMetadata itp;
  // Only bit 0 counts, so 3 (binary 11) has to read back as true.
  itp.bypass = 3;
  LtmV9aaOutputMetadata fe;
  fe.sw_gtm_params_base = 77;
  GtnrAlignInput align;
  align.brightness_converging_frame_count = 2;
  GtnrMergeInput merge;
  merge.itp_out_bit_depth = 10;
  const auto record = ParseDebugRecord(controller.GenerateSerializedTuningData(
      {Entry("AutoWhiteBalance", payloads::Awb()), Entry("FinalScalerSetting", payloads::Scaler("kalu-mcsc", 2)),
       Entry("RawToYuvScalerSetting", payloads::Scaler("kalu-raw", 1)), Entry("LtmItpOutputName", itp),
       Entry("LtmV9aaOutputName", fe), Entry("LtmControllerInput", payloads::LtmInput(2.0f)),
       Entry("DimloControllerInput", payloads::Dimlo()),
       Entry("GtnrAlign", GtnrAlignTranslatorMetadata(bundle, align)),
       Entry("GtnrMerge", GtnrMergeTranslatorMetadata(bundle, merge)),
       Entry("LtmTuning", LtmTranslatorMetadata(bundle, GenericRect<int>::FromLtrb(0, 0, 8, 4))),
       Entry("LtmDeltaYTuning", PlainTranslatorMetadata(bundle))},
      ExposureType::kLong));
  const auto& offline = record.offline_inputs();
  EXPECT_EQ(offline.ccm().dynamic_param().ccm_gains_size(), 9);
  EXPECT_EQ(offline.scaler_settings_size(), 1);
  EXPECT_TRUE(offline.has_pre_scaler_mode());
  EXPECT_TRUE(record.translator_outputs().ltm().outputs_v1().bypass());
  EXPECT_EQ(record.translator_outputs().ltm().fe_outputs_v1().sw_gtm_params_base(), 77u);
  EXPECT_EQ(record.controller_inputs().ltm().sensor_total_gain(), 2.0f);
  EXPECT_EQ(record.controller_inputs().dimlo().image_width(), 4032);
  // This record carries no lens-shading block. That is no error: the remaining fields are filled
  // and the choice of tuning stays unset.
  EXPECT_EQ(record.controller_inputs().dimlo().tuning_case(), kestcam::DimloControllerInputs::TUNING_NOT_SET);
  const auto& gtnr = record.translator_inputs().gtnr();
  // Align and merge arrive under different names but share the "GtnrTuning" holder, so both parts
  // have to be present in one message.
  EXPECT_EQ(gtnr.align().brightness_converging_frame_count(), 2);
  EXPECT_EQ(gtnr.merge().itp_out_bit_depth(), 10);
  const auto& ltm = record.translator_inputs().ltm();
  EXPECT_EQ(ltm.ltm_roi().width(), 8);
  EXPECT_TRUE(ltm.has_tuning());
  // The delta-Y entry maps to the "LtmTuning" key; its tuning must sit beside the region and the
  // tuning that the LtmTuning entry wrote before it.
  EXPECT_TRUE(ltm.has_delta_y_tuning());
}

TEST(TuningDumpController, ABlockEntryFailureEndsTheRequest) {
  BvqTuningDumpController controller(kProduct);
  auto bundle = Bundle();
  struct Row {
    std::string name;
    std::shared_ptr<OpaqueMetadata> record;
    StatusCode code;
    std::string message;
  };
  // Three ways for a block entry to fail: a block key whose filler is not implemented, a missing
  // record, and a tuning bundle without the block asked for. The first shows that an unimplemented
  // status from the block filler ends the request, although the same code from the input/output
  // step merely moves the entry on to the block path.
  for (const Row& row : std::vector<Row>{
           {"HlrTuning", std::make_shared<PlainTranslatorMetadata>(bundle), StatusCode::kUnimplemented,
            "BvqTuningDumpController::FillTranslatorMetadata for HlrTuning is not implemented yet."},
           {"DpcTuning", nullptr, StatusCode::kInvalidArgument,
            "BvqTuningDumpController::FillTranslatorMetadata can't parse DpcOpaqueMetadata."},
           {"SharpTuning", std::make_shared<BayerPatternTranslatorMetadata>(bundle, kestcam::RGGB),
            StatusCode::kInvalidArgument, "BvqTuningDumpController: SharpTuning is a nullptr."}}) {
    platform::log::CaptureSink log;
    // The good entry in front shows that no partial record is returned. The unknown name behind
    // would leave a log line if it were reached, so the missing line proves that the loop stopped
    // at the failing entry.
    auto bytes = controller.GenerateSerializedTuningData(
        {Entry("SensorConfig", payloads::Sensor(ColorFilterArrangement::kRggb, cadmo_api::ExposureMode::kSingle)),
         {row.name, row.record, ExposureType::kLong},
         Entry("NoSuchBlock", payloads::Awb())},  // never reached
        ExposureType::kLong);
    ASSERT_FALSE(bytes.ok()) << row.name;
    EXPECT_EQ(bytes.status().code(), row.code);
    EXPECT_EQ(bytes.status().message(), row.message);
    EXPECT_FALSE(log.Contains("NoSuchBlock"));
  }
  // A name that is no block key is logged and passed over.
  platform::log::CaptureSink log;
  // In contrast to the rows above, an unknown name has no holder and so never gets to the block
  // filler; the DpcTuning entry after it must still be filled.
  const auto record = ParseDebugRecord(controller.GenerateSerializedTuningData(
      {Entry("NoSuchBlock", payloads::Awb()),
       Entry("DpcTuning", DpcTranslatorMetadata(bundle, DpcInput{kestcam::BGGR, kestcam::SENSOR_TYPE_BAYER, 10, 1, 8, 6, 1}))},
      ExposureType::kLong));
  EXPECT_TRUE(log.Contains(std::string(kNotAble) + "NoSuchBlock"));
  EXPECT_EQ(record.translator_inputs().dpc().bayer_width(), 8);
}

TEST(TuningDumpController, DimloTuningChoiceFollowsTheRecordsBlock) {
  BvqTuningDumpController controller(kProduct);
  bvq::LscTuning lsc;
  // The value 5 under an unknown field number serves as a marker: finding it in the output proves
  // that the message's content was copied, not just that the tuning choice was set.
  lsc.GetReflection()->MutableUnknownFields(&lsc)->AddVarint(999, 5);
  auto with_lsc = payloads::Dimlo();
  with_lsc.lsc_tuning_block = std::make_shared<IspTuningBlock<bvq::LscTuning>>(std::move(lsc));
  auto with_wb = payloads::Dimlo();
  // A real block with a message of another type: the down-cast to the lens-shading message gives
  // null while the block pointer is set, which is the combination the controller refuses.
  with_wb.lsc_tuning_block = std::make_shared<IspTuningBlock<bvq::WbTuning>>();

  auto record = ParseDebugRecord(
      controller.GenerateSerializedTuningData({Entry("DimloControllerInput", with_lsc)}, ExposureType::kLong));
  EXPECT_EQ(record.controller_inputs().dimlo().tuning_case(), kestcam::DimloControllerInputs::kLscTuning);
  EXPECT_EQ(record.controller_inputs().dimlo().lsc_tuning().GetReflection()
                ->GetUnknownFields(record.controller_inputs().dimlo().lsc_tuning()).field(0).varint(),
            5u);

  // Another kind of block: the entry is refused, logged and left out.
  platform::log::CaptureSink log;
  record = ParseDebugRecord(controller.GenerateSerializedTuningData(
      {Entry("DimloControllerInput", with_wb), Entry("LtmControllerInput", payloads::LtmInput(2.0f))},
      ExposureType::kLong));
  // The section itself exists, because the tone-mapping entry made it; the dimlo part is missing
  // because the block is checked before that part is created.
  EXPECT_FALSE(record.controller_inputs().has_dimlo());
  EXPECT_TRUE(record.controller_inputs().has_ltm());
  EXPECT_TRUE(log.Contains("DimloControllerInput carries the tuning block WbTuning, not a lens-shading block"));
}

TEST(TuningDumpController, ToneMappingRegistersAreMaskedAndTheGridSignExtended) {
  // Inputs are mostly one bit wider than the register, so a missing mask shows up at once: 0x1F in
  // a 4-bit field must come back as 0xF, and 0x12345 in a 16-bit field as 0x2345.
  LtmItpOutputMetadata itp;
  itp.bypass = 2;  // bit 0 clear
  itp.bypass_sat_ctrl = 0xFFFFFFFF;
  itp.trans_slope_frac_bit = 0x1F;        // 4 bits
  itp.trans_bias_bit_adjust = 7;          // 2 bits
  itp.slcgrid_start_x_pos = 0x1FFF;       // 12 bits
  itp.slcgrid_grid_width = 0x3F;          // 5 bits
  itp.slcgrid_grid_x_scale = 0x12345;     // 16 bits
  itp.slcgrid_lut_start_add = 0xFFF;      // 11 bits
  // A full-width value is not masked, but it lands in a signed field, so 0xFFFFFFFE is read back
  // as -2.
  itp.slcgrid_lut_wr_access = 0xFFFFFFFE; // whole value
  itp.lumacalc_gray_weight = 0x3FF;       // 9 bits
  itp.lumacalc_rgby_coeff_b = 0x1FFF;     // 12 bits
  itp.crecon_input_luma_thres = 0x7FFF;   // 14 bits
  itp.gmap_lut[127] = 0xFFFF;
  // Grid cells are signed 16-bit values in an unsigned 32-bit field: -1 becomes 0xFFFFFFFF and
  // -32768 becomes 0xFFFF8000. The `gmap_lut` entry above is unsigned, so its 0xFFFF must stay
  // 65535.
  itp.bilateral_grid[0] = -1;
  itp.bilateral_grid[3839] = -32768;
  itp.bilateral_grid[5] = 32767;
  itp.crecon_gain_lut[120] = 9;
  LtmV9aaOutputMetadata fe;
  fe.shadow_lut = 1;
  fe.sw_gtm_params_base = 0xFFFFFFFF;
  fe.gtm_lut_values[543] = 255;

  BvqTuningDumpController controller(kProduct);
  const auto record = ParseDebugRecord(controller.GenerateSerializedTuningData(
      {Entry("LtmItpOutputName", itp), Entry("LtmV9aaOutputName", fe)}, ExposureType::kLong));
  const auto& o = record.translator_outputs().ltm().outputs_v1();
  // Present and false at once: zero values are written out explicitly. The same holds for
  // `slcgrid_grid_depth`, which this test never sets.
  EXPECT_TRUE(o.has_bypass());
  EXPECT_FALSE(o.bypass());
  EXPECT_TRUE(o.bypass_sat_ctrl());
  EXPECT_TRUE(o.has_slcgrid_grid_depth());
  EXPECT_EQ(o.trans_slope_frac_bit(), 0xF);
  EXPECT_EQ(o.trans_bias_bit_adjust(), 3);
  EXPECT_EQ(o.slcgrid_start_x_pos(), 0xFFF);
  EXPECT_EQ(o.slcgrid_grid_width(), 0x1F);
  EXPECT_EQ(o.slcgrid_grid_x_scale(), 0x2345);
  EXPECT_EQ(o.slcgrid_lut_start_add(), 0x7FF);
  EXPECT_EQ(o.slcgrid_lut_wr_access(), -2);
  EXPECT_EQ(o.lumacalc_gray_weight(), 0x1FF);
  EXPECT_EQ(o.lumacalc_rgby_coeff_b(), 0xFFF);
  EXPECT_EQ(o.crecon_input_luma_thres(), 0x3FFF);
  // Tables are written at full length, zeros included, so an index in the record equals the index
  // in the hardware table; the last index is checked as well to catch a short copy.
  EXPECT_EQ(o.gmap_lut_size(), 128);
  EXPECT_EQ(o.gmap_lut(127), 0xFFFFu);
  ASSERT_EQ(o.bilateral_grid_size(), 3840);
  EXPECT_EQ(o.bilateral_grid(0), 0xFFFFFFFFu);
  EXPECT_EQ(o.bilateral_grid(3839), 0xFFFF8000u);
  EXPECT_EQ(o.bilateral_grid(5), 32767u);
  EXPECT_EQ(o.trans_scale_lut_size(), 17);
  EXPECT_EQ(o.toneadj_lut_size(), 129);
  EXPECT_EQ(o.crecon_luma_lut_size(), 129);
  EXPECT_EQ(o.crecon_satctrl_lut_size(), 257);
  ASSERT_EQ(o.crecon_gain_lut_size(), 121);
  EXPECT_EQ(o.crecon_gain_lut(120), 9u);
  const auto& f = record.translator_outputs().ltm().fe_outputs_v1();
  EXPECT_TRUE(f.shadow_lut());
  EXPECT_TRUE(f.has_sw_gtm_enable());
  EXPECT_FALSE(f.sw_gtm_enable());
  EXPECT_EQ(f.sw_gtm_params_base(), 0xFFFFFFFFu);
  ASSERT_EQ(f.gtm_lut_values_size(), 544);
  EXPECT_EQ(f.gtm_lut_values(543), 255u);
}

TEST(TuningDumpController, RecordsOfTheWrongKindAreRefusedPerEntry) {
  BvqTuningDumpController controller(kProduct);
  platform::log::CaptureSink log;
  // Covers both ways a payload can be refused: no record at all, and a record of another type
  // under a valid name. None of them fails the request.
  const auto record = ParseDebugRecord(controller.GenerateSerializedTuningData(
      {{"LtmItpOutputName", nullptr, ExposureType::kLong}, Entry("LtmV9aaOutputName", payloads::Awb()),
       Entry("DimloControllerInput", payloads::Awb())},
      ExposureType::kLong));
  // Not even empty sections may appear, which holds only as long as the controller checks the
  // payload before it asks the bundle for the section.
  EXPECT_FALSE(record.has_translator_outputs());
  EXPECT_FALSE(record.has_controller_inputs());
  EXPECT_TRUE(log.Contains("Dump entry payload is not a LtmV9aaOutputName payload"));
  EXPECT_TRUE(log.Contains("Dump entry payload is not a DimloControllerInput payload"));
}

TEST(TuningDumpController, AFullRequestDecodesWithProtoc) {
  BvqTuningDumpController controller(kProduct);
  auto bundle = Bundle();
  payloads::EisValues eis;
  const auto grid = payloads::LtmOutput({2, 1, 1, 1}, {0x3C00, 0xC000}, {0.5f});
  SensorOutputMetadata output;
  const std::vector<TuningMetadataDump> entries = {
      Entry("TuningPoint", payloads::Point(kProduct)),
      Entry("SensorConfig", payloads::Sensor(ColorFilterArrangement::kBggr, cadmo_api::ExposureMode::kSingle)),
      Entry("SensorOutput", output),
      Entry("ElectronicImageStabilization", eis.Payload()),
      Entry("LtmControllerOutput", LtmControllerOutputMetadata(grid)),
      Entry("DpcTuning", DpcTranslatorMetadata(bundle, DpcInput{kestcam::BGGR, kestcam::SENSOR_TYPE_BAYER, 10, 1, 8, 6, 1})),
  };
  auto bytes = controller.GenerateSerializedTuningData(entries, ExposureType::kLong);
  ASSERT_TRUE(bytes.ok());
  cadmo::testing::ProtocTool protoc;
  // Decoding with the protoc tool checks the bytes against the schema by name, independently of
  // the generated C++ classes that the other tests parse with.
  const std::string text = protoc.decode("kestcam.TuningDebugMetadata", *bytes);
  // Fragments from different parts of the record. `is_qv317_cam` comes from the controller itself,
  // which sets it whenever it fills a stabilization entry.
  for (const char* want : {"tuning_usecase {", "bayer_pattern: BGGR", "is_qv317_cam: true", "exposure_type: 1",
                           "guide_curve {", "dpc {", "bayer_width: 8"}) {
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  }
}

TEST(TuningDumpController, ConcurrentRequestsOnOneController) {
  // The sample products lie in a range without dumps; this one has a controller.
  auto controller = CreateTuningDumpController(static_cast<ProductId>(0x1DD01F01));
  ASSERT_NE(controller, nullptr);
  auto bundle = Bundle();
  const std::vector<TuningMetadataDump> entries = {
      Entry("TuningPoint", payloads::Point(kProduct)), Entry("AutoWhiteBalance", payloads::Awb()),
      Entry("DpcTuning", DpcTranslatorMetadata(bundle, DpcInput{kestcam::BGGR, kestcam::SENSOR_TYPE_BAYER, 10, 1, 8, 6, 1}))};
  // A single-threaded result serves as the reference for the threads' output.
  const auto want = controller->GenerateSerializedTuningData(entries, ExposureType::kLong);
  ASSERT_TRUE(want.ok());
  std::vector<std::thread> threads;
  // Sized before the threads start, so the vector never reallocates under them; a thread writes
  // only to its own element, which is why no lock is needed.
  std::vector<std::string> got(4);
  for (int t = 0; t < 4; ++t) {
    // The index is captured by value because the loop changes `t` while earlier threads are still
    // running.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) got[t] = *controller->GenerateSerializedTuningData(entries, ExposureType::kLong);
    });
  }
  for (auto& thread : threads) thread.join();
  // Whole byte strings can be compared although the bundle is a hash map: its messages are copied
  // into the fields of one record first, so the map's order does not decide the order of the
  // bytes. What is compared is the result of a thread's last round.
  for (const std::string& g : got) EXPECT_EQ(g, *want);
}

}  // namespace
}  // namespace cadmo
