// ispture/dump/tuning_dump_utils.h
//
// The fillers of a tuning dump: each converts the payload of one dump entry into
// its section of kestcam.TuningDebugMetadata. Fillers only add to their
// destination (fields set, sub-messages made when absent, repeated fields
// appended to). A null destination is a caller's bug and stops the process.
// Payload data that breaks a filler's needs (a null stabilisation data pointer, a
// tag beyond the tag table, crop, resolution and format lists of different
// lengths, no crop at all, an arrangement without a Bayer pattern, a payload of
// another entry's type) gives an invalid-argument status and leaves the
// destination unchanged.
//
// Example:
//   cadmo::SensorOutputMetadata payload;
//   payload.exposure_type = cadmo_api::ExposureType::kShort;
//   kestcam::SensorOutput section;
//   cadmo::tuning_dump_utils::FillSensorOutputMetadata(payload, &section);  // exposure_type 2
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "cadmo/status.h"
#include "cadmo/tuning_metadata.h"
#include "ispture/framework/common_tuning_point.h"
#include "ispture/export.h"
#include "ispture/v9_shared/bvq/protos/ccm_param.pb.h"
#include "ispture/v9_shared/bvq/protos/wb_param.pb.h"
#include "ispture/v9_shared/protos/bvq_tuning_debug_metadata.pb.h"
#include "ispture/v9_shared/protos/common.pb.h"

namespace cadmo {

// Arrangements 0 to 3 as their Bayer patterns; any other is invalid-argument
// "Color filter arrangement (<name>) not convertible to Bayer pattern".
ISPTURE_EXPORT StatusOr<kestcam::BayerPattern> ConvertToBayerPattern(
    ColorFilterArrangement arrangement);

namespace tuning_dump_utils {

// The stabilisation node's tag table: 221 records indexed by tag.
struct EisTagInfo {
  const char* name;
  uint8_t type;  // 0 uint8, 1 int32, 2 float, 3 int64, 4 double, 6 uint32, 7 uint64, 8 bool, 10 uint16
  uint32_t count;
};
inline constexpr uint32_t kEisTagCount = 221;
extern const EisTagInfo kEisTags[kEisTagCount];

// The common tuning point behind a "TuningPoint" payload; anything else stops
// the process.
const CommonTuningPoint* GetCommonTuningPointFromOpaqueMetadata(const OpaqueMetadata& metadata);

// "TuningPoint": the level coordinates (all sixteen axes).
Status FillTuningPointMetadata(const OpaqueMetadata& metadata, kestcam::TuningPoint* mutable_proto);
// "LtmControllerInput": times above 0, a set video flag, a non-zero orientation,
// and each gain unless it would replace one above 1.0 with one of 1.0 or less.
Status FillLocalToneMappingControllerMetadata(const OpaqueMetadata& metadata,
                                              kestcam::LtmControllerInputs* mutable_ltm);
// "DimloControllerInput": the sensor crop and the image size.
Status FillDimloControllerMetadata(const OpaqueMetadata& metadata,
                                   kestcam::DimloControllerInputs* mutable_dimlo);
// "ElectronicImageStabilization": one CatNodeData per entry with data.
Status FillEisMetadata(const OpaqueMetadata& metadata, kestcam::EisCatNodeData* mutable_proto);
// "SensorConfig".
Status FillSensorConfigMetadata(const OpaqueMetadata& metadata, kestcam::SensorConfig* sensor_config);
// "SensorOutput": the exposure type plus 1.
Status FillSensorOutputMetadata(const OpaqueMetadata& metadata, kestcam::SensorOutput* sensor_output);
// "AutoWhiteBalance": appends the matrix to ccm and the gains to wb.
Status FillOfflineInputMetadataForAwb(const OpaqueMetadata& metadata,
                                      kestcam::OfflineInputs* offline_inputs);
// Appends the nine matrix values to dynamic_param.ccm_gains.
void FillCcmTuning(const cadmo_api::ColorCorrectionTransformParams& params,
                   kestcam::brindlecove::CcmTuning& ccm);
// Appends the four gains to dynamic_param.wb_gains.
void FillWbTuning(const cadmo_api::WhiteBalanceConfig& config, kestcam::brindlecove::WbTuning& wb);
// "RawToYuvScalerSetting": the first crop, output resolution and YUV format.
Status FillOfflineInputMetadataForRawToYuvScaler(const OpaqueMetadata& metadata,
                                                 kestcam::ScalerMode* mutable_scaler_mode);
// "FinalScalerSetting": one setting, to gse_settings for the node "kalu-gse" and
// to scaler_settings otherwise.
Status FillOfflineInputMetadataForScalerNode(const OpaqueMetadata& metadata,
                                             kestcam::OfflineInputs* offline_inputs);
// "LtmControllerOutput": grid sizes, strides and cells (as floats) and the guide curve.
Status FillLocalToneMappingControllerOutputMetadata(const OpaqueMetadata& metadata,
                                                    kestcam::LtmControllerOutputs* ltm_proto);
// "FaceDetectionNodeOutputs": waits at most 66 ms on the result's fence, then
// appends one output per face.
Status FillFaceDetectionNodeMetadata(const OpaqueMetadata& metadata,
                                     kestcam::FaceDetectionData* face_detection_data);

// A grid cell's half-precision pattern as the dump records it: the sign kept,
// zeros and subnormals as a zero of their sign, infinities kept, every NaN as the
// quiet NaN 0x7FC00000 of its sign.
float DumpHalfToFloat(uint16_t half);

namespace internal {
// FillEisMetadata over a tag table of the caller's.
Status FillEisEntries(const EisMetadata& metadata, std::span<const EisTagInfo> tags,
                      kestcam::EisCatNodeData* mutable_proto);
}  // namespace internal

}  // namespace tuning_dump_utils
}  // namespace cadmo
