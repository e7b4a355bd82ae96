// The tuning dump controller: the product table, the sorting of a request's
// entries and the input/output sections that have no filler elsewhere.
#include "ispture/dump/bvq_tuning_dump_controller.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "cadmo/log.h"
#include "cadmo/system_properties.h"
#include "ispture/framework/common_tuning_controller.h"
#include "ispture/dump/translator_metadata_dump.h"
#include "ispture/dump/tuning_dump_utils.h"
#include "ispture/translators/isp_tuning_block.h"
#include "ispture/v9_shared/bvq/protos/lsc_param.pb.h"

namespace cadmo {
namespace {

constexpr std::string_view kFile = "ispture/dump/bvq_tuning_dump_controller";
constexpr char kDebugProperty[] = "vendor.camera.debug.enable_tuning_dump_debug";

// The severity test only spares the call to LogLine; the caller has built its text by then. The
// per-entry debug line in GenerateSerializedTuningData is therefore also kept behind `debug_`.
void Log(LogSeverity severity, int line, std::string_view text) {
  if (IsLogSeverityOn(severity)) LogLine(severity, kFile, line, text);
}

// Null stands both for an entry without a record and for a record of another type, so callers need
// a single test before they return WrongPayload(). The result points into the record that the
// entry holds and must not outlive it.
template <typename P>
const P* PayloadAs(const TuningMetadataDump& entry) {
  return entry.metadata == nullptr ? nullptr : dynamic_cast<const P*>(entry.metadata.get());
}

// The invalid-argument code matters: GenerateSerializedTuningData logs it and moves on to the next
// entry, whereas an unimplemented code would send the entry down the block path.
Status WrongPayload(std::string_view name) {
  return InvalidArgumentError("Dump entry payload is not a " + std::string(name) + " payload");
}

// A value kept to its low `bits` bits.
int32_t Bits(uint32_t value, int bits) {
  // Shifting a 32-bit one by 32 is undefined, so a width of 32 passes the value through whole.
  // Bits(0x1F, 4) masks with 0xF and gives 15; Bits(0xFFFFFFFE, 32) keeps the bit pattern and
  // gives -2 in the signed result.
  return static_cast<int32_t>(bits >= 32 ? value : value & ((1u << bits) - 1));
}

// Values are added after whatever the field holds, because nothing here clears it; the field has
// to come in empty to end up with the table's length.
template <typename Table, typename Field>
void AppendUnsigned16(const Table& table, Field* field) {
  for (uint16_t v : table) field->Add(v);
}

// Register values are cut to the width given beside them, so stray high bits never reach the
// record. Flags keep bit 0 alone: 3 gives true, but 2 gives false. Setters run for zero values
// too, which lets a reader of the record tell a zero register from one that was not dumped.
Status FillLtmItpOutputMetadata(const LtmItpOutputMetadata& in, kestcam::LtmOutputsV1* out) {
  out->set_bypass(in.bypass & 1);
  out->set_bypass_slice_affine_grid(in.bypass_slice_affine_grid & 1);
  out->set_bypass_sat_ctrl(in.bypass_sat_ctrl & 1);
  out->set_trans_slope_frac_bit(Bits(in.trans_slope_frac_bit, 4));
  out->set_trans_bias_bit_adjust(Bits(in.trans_bias_bit_adjust, 2));
  out->set_slcgrid_start_x_pos(Bits(in.slcgrid_start_x_pos, 12));
  out->set_slcgrid_start_y_pos(Bits(in.slcgrid_start_y_pos, 12));
  out->set_slcgrid_grid_depth(Bits(in.slcgrid_grid_depth, 4));
  out->set_slcgrid_grid_width(Bits(in.slcgrid_grid_width, 5));
  out->set_slcgrid_grid_height(Bits(in.slcgrid_grid_height, 5));
  out->set_slcgrid_grid_x_scale(Bits(in.slcgrid_grid_x_scale, 16));
  out->set_slcgrid_grid_x_scale_half(Bits(in.slcgrid_grid_x_scale_half, 16));
  out->set_slcgrid_grid_y_scale(Bits(in.slcgrid_grid_y_scale, 16));
  out->set_slcgrid_grid_y_scale_half(Bits(in.slcgrid_grid_y_scale_half, 16));
  out->set_slcgrid_lut_use_setb(in.slcgrid_lut_use_setb & 1);
  out->set_slcgrid_lut_start_add(Bits(in.slcgrid_lut_start_add, 11));
  out->set_slcgrid_lut_wr_access(Bits(in.slcgrid_lut_wr_access, 32));
  out->set_slcgrid_lut_wr_access_setb(Bits(in.slcgrid_lut_wr_access_setb, 32));
  AppendUnsigned16(in.gmap_lut, out->mutable_gmap_lut());
  // Signed cells, sign-extended to 32 bits in the unsigned field.
  for (int16_t v : in.bilateral_grid) out->add_bilateral_grid(static_cast<uint32_t>(static_cast<int32_t>(v)));
  out->set_lumacalc_lightness_weight(Bits(in.lumacalc_lightness_weight, 9));
  out->set_lumacalc_gray_weight(Bits(in.lumacalc_gray_weight, 9));
  out->set_lumacalc_rgby_coeff_r(Bits(in.lumacalc_rgby_coeff_r, 12));
  out->set_lumacalc_rgby_coeff_g(Bits(in.lumacalc_rgby_coeff_g, 12));
  out->set_lumacalc_rgby_coeff_b(Bits(in.lumacalc_rgby_coeff_b, 12));
  out->set_crecon_input_luma_thres(Bits(in.crecon_input_luma_thres, 14));
  out->set_toneadj_use_output_luma(in.toneadj_use_output_luma & 1);
  AppendUnsigned16(in.trans_scale_lut, out->mutable_trans_scale_lut());
  AppendUnsigned16(in.toneadj_lut, out->mutable_toneadj_lut());
  AppendUnsigned16(in.crecon_luma_lut, out->mutable_crecon_luma_lut());
  AppendUnsigned16(in.crecon_satctrl_lut, out->mutable_crecon_satctrl_lut());
  AppendUnsigned16(in.crecon_gain_lut, out->mutable_crecon_gain_lut());
  return OkStatus();
}

// Flags here are true for any nonzero value, unlike the bit-0 rule of FillLtmItpOutputMetadata: a
// 2 counts as set. The base value is stored without a mask.
Status FillLtmV9aaOutputMetadata(const LtmV9aaOutputMetadata& in, kestcam::LtmFeOutputsV1* out) {
  out->set_shadow_lut(in.shadow_lut != 0);
  out->set_sw_gtm_enable(in.sw_gtm_enable != 0);
  out->set_sw_gtm_params_base(in.sw_gtm_params_base);
  for (uint8_t v : in.gtm_lut_values) out->add_gtm_lut_values(v);
  return OkStatus();
}

// The block key of a block entry's name.
std::string_view BlockKey(std::string_view name) {
  // Several entries fill parts of one block message, so they must resolve to one holder:
  // "GtnrAlign" and "GtnrMerge" both give "GtnrTuning", and the second adds to what the first
  // filled. Without this mapping their own names would be looked up as block keys.
  if (name == "GtnrGpyr" || name == "GtnrNmap" || name == "GtnrAlign" || name == "GtnrMerge") return "GtnrTuning";
  if (name == "LtmDeltaYTuning") return "LtmTuning";
  return name;
}

// Walks ascending limits, each test relying on the earlier ones having returned. The order is that
// of signed 32-bit numbers: ids from 0x80000000 up are negative and come first, and 0 lies in the
// middle of the table. Changing the comparison to unsigned, or reordering the rows, would change
// the answer for many ids.
bool HasDump(ProductId product) {
  const auto x = static_cast<int32_t>(static_cast<uint32_t>(product));
  auto s = [](uint32_t v) { return static_cast<int32_t>(v); };
  // The lowest range has dumps except for one id: 0x8A941CFF and 0x8A941D01 give true, 0x8A941D00
  // gives false.
  if (x <= s(0xA496EFF0)) return x != s(0x8A941D00);
  if (x <= s(0xAE3275A8)) return x == s(0xA496EFF1);
  if (x <= s(0xEA089014)) return true;
  // This gap runs across zero, from 0xEA089015 to 0x02F7BBA8, and only the two ids named here have
  // a dump; 0x00000103 gives false.
  if (x <= s(0x02F7BBA8)) return x == s(0xEA089015) || x == s(0xFF5B84EE);
  if (x <= s(0x1DD01F00)) return true;
  if (x <= s(0x41F49A53)) return x == s(0x1DD01F01) || x == s(0x2F6A0519);
  return true;
}

bool ReadDebugFlag() {
  StatusOr<bool> value = SystemProperties::GetInstance().GetAs<bool>(kDebugProperty);
  return value.ok() && *value;
}

}  // namespace

namespace tuning_dump_utils {

// Null has two causes, a record without a block and a block of another message type. A caller that
// must tell them apart has to look at `lsc_tuning_block` itself, as FillInputOutputMetadata does.
// The message belongs to the block, so it is valid only while the block lives.
template <typename T>
const T* GetDimloControllerLscTuning(const OpaqueMetadata& metadata) {
  const auto* record = dynamic_cast<const DimloControllerInputMetadata*>(&metadata);
  if (record == nullptr || record->lsc_tuning_block == nullptr) return nullptr;
  return GetTuningProto<T>(*record->lsc_tuning_block);
}
// The header only declares the template, so callers in other files link against this
// instantiation; another message type needs a line of its own here.
template const kestcam::brindlecove::LscTuning* GetDimloControllerLscTuning<kestcam::brindlecove::LscTuning>(
    const OpaqueMetadata&);

}  // namespace tuning_dump_utils

BvqTuningDumpController::BvqTuningDumpController(ProductId product_id)
    : product_id_(product_id), debug_(ReadDebugFlag()) {}

std::string BvqTuningDumpController::GetInstanceName() const { return "bvq-tuning-dump-controller"; }

// The status code steers the caller: unimplemented means "try this as a block entry", while any
// other failure is logged and ends only this entry. A filler that returned unimplemented itself
// would be taken for the first case.
Status BvqTuningDumpController::FillInputOutputMetadata(const TuningMetadataDump& entry,
                                                        const cadmo_api::ExposureType& exposure_type,
                                                        CommonTuningMetadataBundle& bundle) const {
  namespace tdu = tuning_dump_utils;
  const std::string& name = entry.name;
  if (name == "TuningPoint") {
    // The exposure is compared before the payload is looked at, so a point of another exposure is
    // passed over silently even when it has no record.
    if (entry.exposure_type != exposure_type) return OkStatus();
    if (entry.metadata == nullptr) return WrongPayload(name);
    auto* section = bundle.GetMutableTuningMetadataProto<kestcam::TuningPoint>("TuningPoint");
    const CommonTuningPoint* point = tdu::GetCommonTuningPointFromOpaqueMetadata(*entry.metadata);
    auto use_case = GenerateCommonTuningUseCase(*point, product_id_);
    if (!use_case.ok()) return use_case.status();
    if (*use_case == nullptr) {
      LogLine(LogSeverity::kFatal, kFile, __LINE__,
              "Check failed: tuning_usecase != nullptr unable to parse TuningUsecase from TuningPoint.");
    }
    *section->mutable_tuning_usecase() = **use_case;
    return tdu::FillTuningPointMetadata(*entry.metadata, section);
  }
  // Unlike the tuning point, a sensor output of another exposure is handed back as unimplemented.
  // The caller then looks for a block of that name, finds none, logs an error and leaves the entry
  // out.
  if (name == "SensorOutput" && entry.exposure_type != exposure_type) return UnimplementedError("");

  // The other entries read their record whole: a missing one is refused here.
  static constexpr std::string_view kNames[] = {
      "SensorConfig", "SensorOutput", "AutoWhiteBalance", "FinalScalerSetting", "RawToYuvScalerSetting",
      "LtmItpOutputName", "LtmV9aaOutputName", "LtmControllerInput", "LtmControllerOutput",
      "DimloControllerInput", "FaceDetectionNodeOutputs", "ElectronicImageStabilization"};
  bool known = false;
  for (std::string_view n : kNames) known = known || n == name;
  // This return must come before the null test below. A block entry without a record then still
  // reaches FillTranslatorMetadata, whose failure ends the request, instead of being logged and
  // skipped here.
  if (!known) return UnimplementedError("");
  if (entry.metadata == nullptr) return WrongPayload(name);
  const OpaqueMetadata& record = *entry.metadata;

  if (name == "SensorConfig") {
    return tdu::FillSensorConfigMetadata(record,
                                         bundle.GetMutableTuningMetadataProto<kestcam::SensorConfig>("SensorConfig"));
  }
  if (name == "SensorOutput") {
    return tdu::FillSensorOutputMetadata(record,
                                         bundle.GetMutableTuningMetadataProto<kestcam::SensorOutput>("SensorOutput"));
  }
  if (name == "AutoWhiteBalance" || name == "FinalScalerSetting" || name == "RawToYuvScalerSetting") {
    // Three entries write into one OfflineInputs section, in whatever order they arrive. The first
    // two fillers get the whole section, the raw-to-YUV one just its `pre_scaler_mode` part.
    auto* offline = bundle.GetMutableTuningMetadataProto<kestcam::OfflineInputs>("OfflineInputs");
    if (name == "AutoWhiteBalance") return tdu::FillOfflineInputMetadataForAwb(record, offline);
    if (name == "FinalScalerSetting") return tdu::FillOfflineInputMetadataForScalerNode(record, offline);
    return tdu::FillOfflineInputMetadataForRawToYuvScaler(record, offline->mutable_pre_scaler_mode());
  }
  if (name == "LtmItpOutputName") {
    // The type is checked before the section is requested, because requesting it creates it: a
    // refused payload would otherwise leave an empty OnlineTranslatorOutputs section in the
    // record.
    const auto* in = PayloadAs<LtmItpOutputMetadata>(entry);
    if (in == nullptr) return WrongPayload(name);
    auto* outputs = bundle.GetMutableTuningMetadataProto<kestcam::OnlineTranslatorOutputs>("OnlineTranslatorOutputs");
    return FillLtmItpOutputMetadata(*in, outputs->mutable_ltm()->mutable_outputs_v1());
  }
  if (name == "LtmV9aaOutputName") {
    const auto* in = PayloadAs<LtmV9aaOutputMetadata>(entry);
    if (in == nullptr) return WrongPayload(name);
    auto* outputs = bundle.GetMutableTuningMetadataProto<kestcam::OnlineTranslatorOutputs>("OnlineTranslatorOutputs");
    return FillLtmV9aaOutputMetadata(*in, outputs->mutable_ltm()->mutable_fe_outputs_v1());
  }
  if (name == "LtmControllerInput") {
    auto* inputs = bundle.GetMutableTuningMetadataProto<kestcam::CadmoControllerInputs>("ControllerInputs");
    return tdu::FillLocalToneMappingControllerMetadata(record, inputs->mutable_ltm());
  }
  if (name == "LtmControllerOutput") {
    auto* outputs = bundle.GetMutableTuningMetadataProto<kestcam::CadmoControllerOutputs>("ControllerOutputs");
    return tdu::FillLocalToneMappingControllerOutputMetadata(record, outputs->mutable_ltm());
  }
  if (name == "DimloControllerInput") {
    const auto* in = PayloadAs<DimloControllerInputMetadata>(entry);
    if (in == nullptr) return WrongPayload(name);
    const auto* lsc = tdu::GetDimloControllerLscTuning<kestcam::brindlecove::LscTuning>(record);
    // A record without a block is accepted and leaves the tuning choice unset; only a block that
    // is present but not of the lens-shading type is refused. The test stands ahead of
    // mutable_dimlo() so that a refused entry leaves no trace in the controller inputs.
    if (in->lsc_tuning_block != nullptr && lsc == nullptr) {
      // The camera service handed a block of another kind: this entry is dropped.
      const std::string text = "DimloControllerInput carries the tuning block " + in->lsc_tuning_block->GetName() +
                               ", not a lens-shading block";
      Log(LogSeverity::kError, __LINE__, text);
      return InvalidArgumentError(text);
    }
    auto* dimlo =
        bundle.GetMutableTuningMetadataProto<kestcam::CadmoControllerInputs>("ControllerInputs")->mutable_dimlo();
    if (lsc != nullptr) *dimlo->mutable_lsc_tuning() = *lsc;
    return tdu::FillDimloControllerMetadata(record, dimlo);
  }
  if (name == "FaceDetectionNodeOutputs") {
    return tdu::FillFaceDetectionNodeMetadata(
        record, bundle.GetMutableTuningMetadataProto<kestcam::FaceDetectionData>("FaceDetectionNodeOutputs"));
  }
  // Reached by elimination: "ElectronicImageStabilization" is the one name in `kNames` without a
  // test of its own. A name added to that list needs its branch above this point, or its record
  // would be filled in as this one.
  auto* eis = bundle.GetMutableTuningMetadataProto<kestcam::EisCatNodeData>("ElectronicImageStabilization");
  eis->set_is_qv317_cam(true);
  return tdu::FillEisMetadata(record, eis);
}

StatusOr<std::string> BvqTuningDumpController::GenerateSerializedTuningData(
    const std::vector<TuningMetadataDump>& entries, const cadmo_api::ExposureType& exposure_type) const {
  CommonTuningMetadataBundle bundle;
  for (const TuningMetadataDump& entry : entries) {
    if (debug_) Log(LogSeverity::kInfo, __LINE__, "GenerateSerializedTuningData name: " + entry.name);
    if (entry.name == "AutoWhiteBalanceDebugBlob" || entry.name == "AutoWhiteBalanceBgStats") continue;
    Status status = FillInputOutputMetadata(entry, exposure_type, bundle);
    if (status.ok()) continue;
    // Failures of input/output entries cost only the entry, and the rest of the record is still
    // produced. Block entries are stricter, as the return after FillTranslatorMetadata shows.
    if (status.code() != StatusCode::kUnimplemented) {
      Log(LogSeverity::kError, __LINE__, status.ToString());
      continue;
    }
    const std::string_view key = BlockKey(entry.name);
    TuningMetadata* holder = bundle.GetBlockTuningMetadata(key);
    if (holder == nullptr) {
      Log(LogSeverity::kError, __LINE__,
          "BvqTuningDumpController::GenerateSerializedTuningData not able to get metadata from bundle for " +
              std::string(key));
      continue;
    }
    // The filler gets the entry's own name, not the block key, since entries such as "GtnrAlign"
    // and "GtnrMerge" share one holder and the name alone tells them apart.
    Status block_status = FillTranslatorMetadata(entry.name, entry.metadata, *holder);
    // Everything gathered so far is dropped with the local bundle: the caller gets the error in
    // place of a partial record.
    if (!block_status.ok()) return block_status;
  }
  return bundle.SerializeToString();
}

std::shared_ptr<TuningDumpController> CreateTuningDumpController(ProductId product_id) {
  if (!HasDump(product_id)) return nullptr;
  return std::make_shared<BvqTuningDumpController>(product_id);
}

}  // namespace cadmo
