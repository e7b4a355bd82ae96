/*
 * Checks that what callers write through a CommonTuningMetadataBundle ends up in the right fields
 * of a serialized kestcam::TuningDebugMetadata record. A test asks a fresh bundle for block
 * holders by key, or for section messages by key and type, writes through the returned pointers,
 * and then calls SerializeToString. The bytes are read back with reflection, generated accessors
 * or protoc, so the assertions look at the finished record and not at the bundle's internals.
 * Where logging is part of the behaviour, a CaptureSink must be alive before the bundle is
 * serialized, because the messages are emitted during that call.
 */
#include "ispture/dump/common_tuning_metadata.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "cadmo/log.h"
#include "ispture/dump/tests/dump_test_payloads.h"
#include "ispture/framework/bvq_tuning_blocks.h"
#include "ispture/framework/common_tuning_controller.h"
#include "ispture/dump/tuning_dump_utils.h"
#include "ispture/testing/protoc_tool.h"
#include "platform/log/log.h"

namespace cadmo {
namespace {

using cadmo::testing::ProtocTool;
namespace tdu = tuning_dump_utils;

// Keeps the log severity a test sets from leaking into the next one.
class SeverityGuard {
 public:
  // The member initializer reads the current severity before the body replaces it; in the opposite
  // order the destructor would restore the new value. Use it as a scoped local: the destructor
  // then also runs when an ASSERT macro returns early from the test.
  explicit SeverityGuard(LogSeverity severity) : saved_(MinLogSeverity()) { SetMinLogSeverity(severity); }
  ~SeverityGuard() { SetMinLogSeverity(saved_); }

 private:
  LogSeverity saved_;
};

// Every block key, the full name of the message its holder carries and the
// field of translator_inputs it lands in.
struct BlockRow {
  const char* key;
  const char* message;
  const char* field;
};
// Key, message and field are spelled out in full because none can be derived from another by a
// fixed rule: "LtmGamma" has no "Tuning" suffix, "DgTuningName" has an extra word, and
// "RgbYuvConversionTuning" maps to the field csc.
const std::vector<BlockRow> kBlockRows = {
    {"BlcTuning", "kestcam.BlcOnlineTranslatorInputs", "blc"},
    {"ByrDnsTuning", "kestcam.ByrDnsOnlineTranslatorInputs", "byr_dns"},
    {"ClutTuning", "kestcam.ClutOnlineTranslatorInputs", "clut"},
    {"DgTuningName", "kestcam.DgOnlineTranslatorInputs", "dg"},
    {"DisparityTuning", "kestcam.DisparityOnlineTranslatorInputs", "disparity"},
    {"DmscTuning", "kestcam.DmscOnlineTranslatorInputs", "dmsc"},
    {"DpcTuning", "kestcam.DpcOnlineTranslatorInputs", "dpc"},
    {"EdgedetTuning", "kestcam.EdgedetOnlineTranslatorInputs", "edgedet"},
    {"GammaTuning", "kestcam.GammaOnlineTranslatorInputs", "gamma"},
    {"Gatmv2Tuning", "kestcam.Gatmv2OnlineTranslatorInputs", "gatmv2"},
    {"GreenImbalanceTuning", "kestcam.GreenImbalanceOnlineTranslatorInputs", "green_imbalance"},
    {"GtnrSharpenerTuning", "kestcam.GtnrSharpenerOnlineTranslatorInputs", "gtnr_sharpener"},
    {"GtnrTuning", "kestcam.GtnrOnlineTranslatorInputs", "gtnr"},
    {"HfDecompTuning", "kestcam.HfDecompOnlineTranslatorInputs", "hf_decomp"},
    {"HfRecompTuning", "kestcam.HfRecompOnlineTranslatorInputs", "hf_recomp"},
    {"HlrTuning", "kestcam.HlrOnlineTranslatorInputs", "hlr"},
    {"HqdnsTuning", "kestcam.HqdnsOnlineTranslatorInputs", "hqdns"},
    {"LinearizationTuning", "kestcam.LinearizationOnlineTranslatorInputs", "linearization"},
    {"LscStatsTuning", "kestcam.LscStatsOnlineTranslatorInputs", "lsc_stats"},
    {"LscTuning", "kestcam.LscOnlineTranslatorInputs", "lsc"},
    {"LtmGamma", "kestcam.LtmGammaOnlineTranslatorInputs", "ltm_gamma"},
    {"LtmTuning", "kestcam.LtmOnlineTranslatorInputs", "ltm"},
    {"NfltrTuning", "kestcam.NfltrOnlineTranslatorInputs", "nfltr"},
    {"NsmixTuning", "kestcam.NsmixOnlineTranslatorInputs", "nsmix"},
    {"PrcTuning", "kestcam.PrcOnlineTranslatorInputs", "prc"},
    {"RgbpGtmTuning", "kestcam.RgbpGtmOnlineTranslatorInputs", "rgbp_gtm"},
    {"RgbYuvConversionTuning", "kestcam.CscOnlineTranslatorInputs", "csc"},
    {"SensorGammaTuning", "kestcam.SensorGammaOnlineTranslatorInputs", "sensor_gamma"},
    {"SharpTuning", "kestcam.SharpOnlineTranslatorInputs", "sharp"},
    {"VarrowTuning", "kestcam.VarrowOnlineTranslatorInputs", "varrow"},
    {"SkindTuning", "kestcam.SkindOnlineTranslatorInputs", "skind"},
    {"SnaddTuning", "kestcam.SnaddOnlineTranslatorInputs", "snadd"},
    {"StkTuning", "kestcam.StkOnlineTranslatorInputs", "stk"},
    {"YuvNrTuning", "kestcam.YuvNrOnlineTranslatorInputs", "yuv_nr"},
    {"YuvSharpEnhancerTuning", "kestcam.YuvSharpEnhancerOnlineTranslatorInputs", "yuv_sharp_enhancer"},
};

// The message a holder carries, found by reflection over its `proto` member's
// type (every holder is one of the known instantiations).
const google::protobuf::Message* HeldMessage(TuningMetadata* holder) {
// One expansion tries one cast and returns on a match, so a holder is identified by its dynamic
// type and not by the key it was requested with. A null holder fails every cast and yields
// nullptr. The returned pointer refers to the message inside the holder and is valid only as long
// as the holder is.
#define ISPTURE_TEST_HELD(key, message, field)                                  \
  if (auto* typed = dynamic_cast<CommonTuningMetadata<kestcam::message>*>(holder)) \
    return &typed->proto;
  // The macro takes key and field only to fit the shape of the lists; message alone picks the
  // type. A holder whose type is in neither list reaches the final nullptr, which the caller
  // asserts against.
  ISPTURE_DUMP_BLOCKS(ISPTURE_TEST_HELD)
  ISPTURE_DUMP_SECTIONS(ISPTURE_TEST_HELD)
#undef ISPTURE_TEST_HELD
  return nullptr;
}

// Uses a new bundle for each row, so whatever shows up in the record was caused by that one key.
// For "RgbYuvConversionTuning" the path is: a holder with CscOnlineTranslatorInputs, then a record
// whose only top-level field is translator_inputs, then csc as the only field inside it.
TEST(BlockKeys, EachKeyHoldsItsMessageAndLandsInItsOwnRecordField) {
  // Pins the table size, since a dropped row would otherwise just make the loop shorter and the
  // test would still pass. Adding a block means changing this number and the one in the
  // serialize-twice test.
  ASSERT_EQ(kBlockRows.size(), 35u);
  for (const BlockRow& row : kBlockRows) {
    SCOPED_TRACE(row.key);
    CommonTuningMetadataBundle bundle;
    TuningMetadata* holder = bundle.GetBlockTuningMetadata(row.key);
    ASSERT_NE(holder, nullptr);
    const google::protobuf::Message* held = HeldMessage(holder);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->GetDescriptor()->full_name(), row.message);
    // A size of zero shows that a newly requested holder has no field set, so nothing written
    // later can be confused with a default put there by the bundle.
    EXPECT_EQ(held->ByteSizeLong(), 0u);

    kestcam::TuningDebugMetadata record;
    ASSERT_TRUE(record.ParseFromString(bundle.SerializeToString()));
    std::vector<const google::protobuf::FieldDescriptor*> top, blocks;
    // ListFields returns just the fields that are present. An empty submessage still counts as
    // present, which is why an unfilled block can be found this way. The size assertion has to
    // come before top[0] is read.
    record.GetReflection()->ListFields(record, &top);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0]->name(), "translator_inputs");
    record.translator_inputs().GetReflection()->ListFields(record.translator_inputs(), &blocks);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0]->name(), row.field);
  }
}

TEST(BlockKeys, OnlyExactNamesAreBlockKeys) {
  // Near misses of real keys: changed case, leading or trailing space, an extra letter, a section
  // key, and names built from a field or message name. The std::string with length 10 keeps the
  // NUL after the nine letters of "BlcTuning"; built from the plain literal it would stop at the
  // NUL and become the valid key.
  const std::vector<std::string> refused = {
      "LtmGammaTuning", "DgTuning", "ltmgamma", "BLCTUNING", "blcTuning", "", "BlcTuning ",
      " BlcTuning", "BlcTuningX", std::string("BlcTuning\0", 10), "CscTuning", "TuningPoint",
      "RgbDgTuning", "YuvpInvCcmTuning"};
  for (const std::string& name : refused) {
    SCOPED_TRACE(name);
    CommonTuningMetadataBundle bundle;
    EXPECT_EQ(bundle.GetBlockTuningMetadata(name), nullptr);
    EXPECT_EQ(bundle.CreateTuningMetadataForBlock(name), nullptr);
    // Serialization comes after both refused calls, so an empty result shows that neither of them
    // left a holder or an empty translator_inputs behind.
    EXPECT_EQ(bundle.SerializeToString(), "");
  }
}

TEST(BlockKeys, RepeatedRequestsShareOneHolderUntilItIsCreatedAnew) {
  CommonTuningMetadataBundle bundle;
  using Varrow = CommonTuningMetadata<kestcam::VarrowOnlineTranslatorInputs>;
  auto* first = dynamic_cast<Varrow*>(bundle.GetBlockTuningMetadata("VarrowTuning"));
  ASSERT_NE(first, nullptr);
  // Writes a marker through the first pointer. Reading 1.5 through the second shows that the
  // repeated request neither replaced nor cleared the message.
  first->proto.set_pre_scaler_ratio_x(1.5f);
  auto* second = dynamic_cast<Varrow*>(bundle.GetBlockTuningMetadata("VarrowTuning"));
  ASSERT_EQ(second, first);
  EXPECT_EQ(second->proto.pre_scaler_ratio_x(), 1.5f);

  // Creation differs from a request: it installs an empty message under the key even though one
  // exists. The unset pre_scaler_ratio_x proves that the old content is gone, and the following
  // request has to return this new holder. Pointers obtained before the call are not used again
  // from here on.
  auto* fresh = dynamic_cast<Varrow*>(bundle.CreateTuningMetadataForBlock("VarrowTuning"));
  ASSERT_NE(fresh, nullptr);
  EXPECT_FALSE(fresh->proto.has_pre_scaler_ratio_x());
  EXPECT_EQ(bundle.GetBlockTuningMetadata("VarrowTuning"), fresh);

  // Creating a block that was never requested gives a holder the next request returns.
  TuningMetadata* csc = bundle.CreateTuningMetadataForBlock("RgbYuvConversionTuning");
  // The cast checks the holder's type as well as that it is not null, since dynamic_cast on a null
  // pointer gives null.
  ASSERT_NE(dynamic_cast<CommonTuningMetadata<kestcam::CscOnlineTranslatorInputs>*>(csc), nullptr);
  EXPECT_EQ(bundle.GetBlockTuningMetadata("RgbYuvConversionTuning"), csc);
}

TEST(Sections, ThreeEntriesAccumulateInOneOfflineInputsSection) {
  CommonTuningMetadataBundle bundle;
  AwbMetadata awb = testing_payloads::Awb();
  ScalerSettingMetadata raw = testing_payloads::Scaler("kalu-raw", 1);
  ScalerSettingMetadata final_node = testing_payloads::Scaler("kalu-gse", 2);

  // The section is requested again before each filler, as independent callers would do. Equal
  // pointers mean that each filler adds to the message the earlier ones wrote, so the record has
  // to show all three contributions together.
  kestcam::OfflineInputs* first = bundle.GetMutableTuningMetadataProto<kestcam::OfflineInputs>("OfflineInputs");
  ASSERT_TRUE(tdu::FillOfflineInputMetadataForAwb(awb, first).ok());
  kestcam::OfflineInputs* second = bundle.GetMutableTuningMetadataProto<kestcam::OfflineInputs>("OfflineInputs");
  ASSERT_EQ(second, first);
  ASSERT_TRUE(tdu::FillOfflineInputMetadataForRawToYuvScaler(raw, second->mutable_pre_scaler_mode()).ok());
  kestcam::OfflineInputs* third = bundle.GetMutableTuningMetadataProto<kestcam::OfflineInputs>("OfflineInputs");
  ASSERT_EQ(third, first);
  ASSERT_TRUE(tdu::FillOfflineInputMetadataForScalerNode(final_node, third).ok());

  kestcam::TuningDebugMetadata record;
  ASSERT_TRUE(record.ParseFromString(bundle.SerializeToString()));
  // The sizes follow from the payloads: Awb() carries nine matrix values and four gains. The node
  // "kalu-gse" carries two crops, yet its single filler call adds one gse_settings entry.
  EXPECT_EQ(record.offline_inputs().ccm().dynamic_param().ccm_gains_size(), 9);
  EXPECT_EQ(record.offline_inputs().wb().dynamic_param().wb_gains_size(), 4);
  EXPECT_TRUE(record.offline_inputs().has_pre_scaler_mode());
  EXPECT_EQ(record.offline_inputs().gse_settings_size(), 1);
}

using SectionsDeathTest = ::testing::Test;

// The suite name ends in DeathTest because googletest runs such suites before the others, which
// keeps the forking away from threads that other tests may start. The alias to ::testing::Test
// supplies the fixture TEST_F needs without adding any state.
TEST_F(SectionsDeathTest, AKeyReusedWithAnotherMessageTypeStopsTheProcess) {
  CommonTuningMetadataBundle bundle;
  bundle.GetMutableTuningMetadataProto<kestcam::TuningPoint>("TuningPoint");
  // The failure text contains the typeid name of the pointer to the requested holder type, so it
  // is computed here instead of being hard-coded; its spelling depends on the compiler.
  // EXPECT_DEATH runs its statement in a child process, which leaves this bundle usable for the
  // second case.
  const std::string type = typeid(CommonTuningMetadata<kestcam::SensorConfig>*).name();
  EXPECT_DEATH(bundle.GetMutableTuningMetadataProto<kestcam::SensorConfig>("TuningPoint"),
               "Check failed: metadata != nullptr  metadata missing for TuningPoint, type:  " + type);
  // A block's holder is not a section message either.
  ASSERT_NE(bundle.GetBlockTuningMetadata("BlcTuning"), nullptr);
  const std::string output = typeid(CommonTuningMetadata<kestcam::SensorOutput>*).name();
  EXPECT_DEATH(bundle.GetMutableTuningMetadataProto<kestcam::SensorOutput>("BlcTuning"),
               "metadata missing for BlcTuning, type:  " + output);
}

// --- assembly ----------------------------------------------------------------

TEST(Assembly, AnEmptyBundleGivesTheEmptyString) {
  CommonTuningMetadataBundle bundle;
  EXPECT_EQ(bundle.SerializeToString(), "");
}

TEST(Assembly, AnUnfilledBlockIsPresentAndEmptyAndNothingElse) {
  CommonTuningMetadataBundle bundle;
  ASSERT_NE(bundle.CreateTuningMetadataForBlock("DgTuningName"), nullptr);
  ProtocTool protoc;
  // translator_inputs is field 2, its dg field 35 (an empty message reads as an
  // empty length-delimited field).
  EXPECT_EQ(protoc.decodeRaw(bundle.SerializeToString()), "2 {\n  35: \"\"\n}\n");
}

TEST(Assembly, ATuningPointAloneIsLoggedAsDumpInfoOnlyWhenInfoIsOn) {
  CommonTuningMetadataBundle bundle;
  auto* point = bundle.GetMutableTuningMetadataProto<kestcam::TuningPoint>("TuningPoint");
  point->mutable_level_coordinates()->set_cct(5000);
  {
    // The severity is set before serialization, and both locals end with this block, so the second
    // half starts with its own severity and an empty sink.
    SeverityGuard severity(LogSeverity::kInfo);
    platform::log::CaptureSink log;
    kestcam::TuningDebugMetadata record;
    ASSERT_TRUE(record.ParseFromString(bundle.SerializeToString()));
    std::vector<const google::protobuf::FieldDescriptor*> top;
    record.GetReflection()->ListFields(record, &top);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0]->name(), "tuning_point");
    EXPECT_EQ(record.tuning_point().level_coordinates().cct(), 5000);
    // The expected text is built from the live section message, so the log must show that
    // section's complete debug text behind the prefix. On failure the number of captured texts is
    // printed.
    EXPECT_TRUE(log.Contains("DumpInfo: " + point->DebugString())) << log.Texts().size();
  }
  {
    SeverityGuard severity(LogSeverity::kWarning);
    platform::log::CaptureSink log;
    // Raising the severity may silence only the log line; the record itself still has to be
    // produced.
    EXPECT_FALSE(bundle.SerializeToString().empty());
    EXPECT_FALSE(log.Contains("DumpInfo: "));
  }
}

TEST(Assembly, OfflineInputsAreLoggedAsDumpInfoAndOtherSectionsAreNot) {
  SeverityGuard severity(LogSeverity::kInfo);
  CommonTuningMetadataBundle bundle;
  bundle.GetMutableTuningMetadataProto<kestcam::OfflineInputs>("OfflineInputs")
      ->mutable_pre_scaler_mode()
      ->set_yuv_format(kestcam::YUV420_8B_2P_NV12_U_FIRST);
  // This second section is the control: it is filled and serialized as well, but must not add a
  // DumpInfo entry. That is what the count of exactly one below verifies.
  bundle.GetMutableTuningMetadataProto<kestcam::SensorOutput>("SensorOutput")->set_exposure_type(3);
  platform::log::CaptureSink log;
  // The returned bytes are dropped on purpose, as only the messages logged during the call matter
  // here.
  bundle.SerializeToString();
  std::vector<std::string> dump_info;
  for (const std::string& text : log.Texts()) {
    if (text.find("DumpInfo: ") != std::string::npos) dump_info.push_back(text);
  }
  ASSERT_EQ(dump_info.size(), 1u);
  EXPECT_NE(dump_info[0].find("YUV420_8B_2P_NV12_U_FIRST"), std::string::npos) << dump_info[0];
}

TEST(Assembly, ASectionUnderAnUnknownKeyIsLeftOutWithAWarning) {
  CommonTuningMetadataBundle bundle;
  // The misspelled key is accepted when the section is requested, even though the message type is
  // a known one. The key is matched to a record field only during serialization, and there the
  // section is skipped while the valid SensorOutput beside it is kept.
  bundle.GetMutableTuningMetadataProto<kestcam::SensorConfig>("SensorConfg")->set_bit_depth(10);
  bundle.GetMutableTuningMetadataProto<kestcam::SensorOutput>("SensorOutput")->set_exposure_type(2);
  platform::log::CaptureSink log;
  kestcam::TuningDebugMetadata record;
  ASSERT_TRUE(record.ParseFromString(bundle.SerializeToString()));
  EXPECT_FALSE(record.has_sensor_config());
  EXPECT_EQ(record.sensor_output().exposure_type(), 2u);
  const std::vector<platform::log::Line> lines = log.Lines();
  // Exactly one line is required, so the correctly named section must not produce a warning of its
  // own.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].priority, platform::log::Priority::kWarn);
  EXPECT_NE(lines[0].text.find("TuningDump: Unable to fill tuning debug metadata for SensorConfg"),
            std::string::npos);
}

TEST(Assembly, SerializingTwiceGivesTheSameBytesAndLeavesTheBundleAsItWas) {
  CommonTuningMetadataBundle bundle;
  // Requests every block without filling it, so the record holds 35 empty block messages. Together
  // with the two filled sections this covers both kinds of entry in the repeated call.
  for (const BlockRow& row : kBlockRows) bundle.GetBlockTuningMetadata(row.key);
  bundle.GetMutableTuningMetadataProto<kestcam::SensorOutput>("SensorOutput")->set_exposure_type(1);
  bundle.GetMutableTuningMetadataProto<kestcam::FaceDetectionData>("FaceDetectionNodeOutputs")
      ->add_fd_node_outputs()
      ->set_id(4);
  const std::string first = bundle.SerializeToString();
  // If serializing moved messages out of their holders, this second call would give different
  // bytes, and the face output read from the bundle at the end would be missing.
  EXPECT_EQ(bundle.SerializeToString(), first);
  kestcam::TuningDebugMetadata record;
  ASSERT_TRUE(record.ParseFromString(first));
  std::vector<const google::protobuf::FieldDescriptor*> blocks;
  record.translator_inputs().GetReflection()->ListFields(record.translator_inputs(), &blocks);
  EXPECT_EQ(blocks.size(), 35u);
  // These two fields exist in translator_inputs, but no row of the block table leads to them, so
  // they must stay unset even when every block is present.
  EXPECT_FALSE(record.translator_inputs().has_rgb_dg());
  EXPECT_FALSE(record.translator_inputs().has_yuvp_inv_ccm());
  EXPECT_EQ(bundle.GetMutableTuningMetadataProto<kestcam::FaceDetectionData>("FaceDetectionNodeOutputs")
                ->fd_node_outputs_size(),
            1);
}

// A record filled the way a dump request fills it: every filler, each into its
// section of one bundle, then a block; protoc reads the bytes back.
TEST(Assembly, ARecordFilledThroughEveryFillerReadsBackWithProtoc) {
  namespace p = testing_payloads;
  CommonTuningMetadataBundle bundle;
  TuningPointMetadata point = p::Point(ProductId::kProductA);
  auto* tuning_point = bundle.GetMutableTuningMetadataProto<kestcam::TuningPoint>("TuningPoint");
  ASSERT_TRUE(tdu::FillTuningPointMetadata(point, tuning_point).ok());
  // The tuning use case, as the dump controller writes it beside the coordinates.
  using Controller = CommonTuningController<internal::BvqBlockTuple, internal::BvqBlockPointerTuple>;
  // The use case is generated from the same tuning point that filled the coordinates. The result
  // wraps a pointer, hence the ok() check before the double dereference; the assignment replaces
  // only the tuning_usecase submessage and keeps the coordinates already written.
  auto use_case = Controller::GenerateTuningUseCase(*tdu::GetCommonTuningPointFromOpaqueMetadata(point),
                                                    ProductId::kProductA);
  ASSERT_TRUE(use_case.ok());
  *tuning_point->mutable_tuning_usecase() = **use_case;

  auto* inputs = bundle.GetMutableTuningMetadataProto<kestcam::CadmoControllerInputs>("ControllerInputs");
  ASSERT_TRUE(tdu::FillLocalToneMappingControllerMetadata(p::LtmInput(2.0f), inputs->mutable_ltm()).ok());
  ASSERT_TRUE(tdu::FillDimloControllerMetadata(p::Dimlo(), inputs->mutable_dimlo()).ok());
  // Must stay a named local while the filler runs, because the payload stores a pointer to the
  // value inside it and not the value.
  p::EisValues eis_values;
  ASSERT_TRUE(tdu::FillEisMetadata(eis_values.Payload(), bundle.GetMutableTuningMetadataProto<kestcam::EisCatNodeData>(
                                                             "ElectronicImageStabilization"))
                  .ok());
  ASSERT_TRUE(tdu::FillSensorConfigMetadata(
                  p::Sensor(ColorFilterArrangement::kGrbg, cadmo_api::ExposureMode::kDualGain),
                  bundle.GetMutableTuningMetadataProto<kestcam::SensorConfig>("SensorConfig"))
                  .ok());
  SensorOutputMetadata output;
  // kMiddle is expected to read back as exposure_type: 3 in the decoded text.
  output.exposure_type = cadmo_api::ExposureType::kMiddle;
  ASSERT_TRUE(tdu::FillSensorOutputMetadata(
                  output, bundle.GetMutableTuningMetadataProto<kestcam::SensorOutput>("SensorOutput"))
                  .ok());
  auto* offline = bundle.GetMutableTuningMetadataProto<kestcam::OfflineInputs>("OfflineInputs");
  ASSERT_TRUE(tdu::FillOfflineInputMetadataForAwb(p::Awb(), offline).ok());
  ASSERT_TRUE(tdu::FillOfflineInputMetadataForRawToYuvScaler(p::Scaler("raw", 1), offline->mutable_pre_scaler_mode()).ok());
  ASSERT_TRUE(tdu::FillOfflineInputMetadataForScalerNode(p::Scaler("kalu-gse", 2), offline).ok());
  ASSERT_TRUE(tdu::FillOfflineInputMetadataForScalerNode(p::Scaler("kalu-mcsc", 1), offline).ok());
  // The sizes 1 * 1 * 2 * 1 call for two cells. The cells are IEEE half-precision bit patterns:
  // 0x3C00 is 1.0 and 0xC000 is -2.0, which is where "data: 1" and "data: -2" in the expected text
  // come from.
  LtmControllerOutput ltm = p::LtmOutput({1, 1, 2, 1}, {0x3C00, 0xC000}, {0.25f, 0.5f});
  auto* outputs = bundle.GetMutableTuningMetadataProto<kestcam::CadmoControllerOutputs>("ControllerOutputs");
  ASSERT_TRUE(tdu::FillLocalToneMappingControllerOutputMetadata(LtmControllerOutputMetadata(ltm),
                                                                outputs->mutable_ltm())
                  .ok());
  SoftwareFencedFaceResult faces(p::Faces());
  // Signalled with OK before the filler sees it, so the filler works on a completed result.
  ASSERT_TRUE(faces.Signal(OkStatus()).ok());
  ASSERT_TRUE(tdu::FillFaceDetectionNodeMetadata(
                  faces, bundle.GetMutableTuningMetadataProto<kestcam::FaceDetectionData>(
                             "FaceDetectionNodeOutputs"))
                  .ok());
  // This section is written by hand through the generated setters, unlike the ones above that go
  // through a filler.
  bundle.GetMutableTuningMetadataProto<kestcam::OnlineTranslatorOutputs>("OnlineTranslatorOutputs")
      ->mutable_ltm()
      ->mutable_outputs_v1()
      ->set_bypass(true);
  auto* blc = dynamic_cast<CommonTuningMetadata<kestcam::BlcOnlineTranslatorInputs>*>(
      bundle.GetBlockTuningMetadata("BlcTuning"));
  ASSERT_NE(blc, nullptr);
  blc->proto.set_digital_gain(1.25f);

  ProtocTool protoc;
  // Decoding by message name gives field names instead of the bare numbers of decodeRaw, so the
  // text can be compared with the schema.
  const std::string text = protoc.decode("kestcam.TuningDebugMetadata", bundle.SerializeToString());
  // Expected strings that contain line breaks and indentation also pin the nesting: digital_gain
  // must sit directly in blc inside translator_inputs. The numbers come from the payload helpers,
  // for example cct 4000 from the default of Point() and float_value 1.5 from EisValues.
  for (const char* want :
       {"tuning_point {", "tuning_usecase {", "level_coordinates {", "cct: 4000",
        "translator_inputs {\n  blc {\n    digital_gain: 1.25", "controller_inputs {", "sensor_total_gain: 2",
        "sensor_roi {", "offline_inputs {", "ccm_gains: 0.5", "wb_gains: 2", "pre_scaler_mode {",
        "scaler_settings {", "gse_settings {", "raisr_mode {", "djag_mode {", "sensor_config {",
        "bayer_pattern: GRBG", "exposure_mode: 2", "sensor_output {\n  exposure_type: 3",
        "face_detection_data {", "face_rectangle {", "translator_outputs {", "bypass: true",
        "controller_outputs {", "data: 1", "data: -2", "guide_curve {", "eis_cat_node_data {",
        "eis_cat_node_inputs {", "float_value: 1.5"}) {
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  }
}

}  // namespace
}  // namespace cadmo
