// cadmo/tuning_metadata.h
//
// What the camera service hands the tuning library for a tuning dump:
//  - TuningMetadata / TuningMetadataBundle: the abstract holder of one debug
//    message and the bundle that gathers and serializes one frame's record;
//  - OpaqueMetadata: the payload of one dump entry, whose concrete type the
//    entry's name decides, and the concrete payloads by entry;
//  - the camera interface records they carry (exposure type and mode, the colour
//    correction transform, the white-balance configuration) and the sensor's
//    colour filter arrangement.
//
// Example:
//   cadmo::SensorOutputMetadata payload;
//   payload.exposure_type = cadmo_api::ExposureType::kShort;
//   const cadmo::OpaqueMetadata& opaque = payload;  // as a dump entry carries it
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cadmo/color_correction.h"
#include "cadmo/fence.h"
#include "cadmo/geometry.h"
#include "cadmo/status.h"
#include "cadmo/time.h"
#include "cadmo/tuning.h"

namespace cadmo_api {

// The exposure of one frame of a multi-exposure capture.
enum class ExposureType : uint32_t { kLong = 0, kShort = 1, kMiddle = 2 };

// How the sensor exposes (values 0 to 2 are known).
enum class ExposureMode : uint32_t { kSingle = 0, kStaggered = 1, kDualGain = 2 };

// The first four values are the channel gains.
struct WhiteBalanceConfig {
  std::array<float, 4> gains{};
};

}  // namespace cadmo_api

namespace cadmo {

// The sensor's colour filter arrangement; the first four are named by the
// Bayer pattern they read as.
enum class ColorFilterArrangement : int32_t {
  kBggr = 0,
  kGbrg = 1,
  kGrbg = 2,
  kRggb = 3,
  kRgb = 4,
  kMono = 5,
  kNir = 6,
};

// "BGGR", "GBRG", "GRBG", "RGGB", "RGB", "MONO", "NIR", or "UNKNOWN(<value>)".
inline std::string ColorFilterArrangementToString(ColorFilterArrangement arrangement) {
  switch (arrangement) {
    case ColorFilterArrangement::kBggr: return "BGGR";
    case ColorFilterArrangement::kGbrg: return "GBRG";
    case ColorFilterArrangement::kGrbg: return "GRBG";
    case ColorFilterArrangement::kRggb: return "RGGB";
    case ColorFilterArrangement::kRgb: return "RGB";
    case ColorFilterArrangement::kMono: return "MONO";
    case ColorFilterArrangement::kNir: return "NIR";
  }
  return "UNKNOWN(" + std::to_string(static_cast<int32_t>(arrangement)) + ")";
}

// One holder of a debug message; users down-cast to the holder they expect.
class TuningMetadata {
 public:
  virtual ~TuningMetadata() = default;
};

// The container in which one frame's debug record is gathered.
class TuningMetadataBundle {
 public:
  virtual ~TuningMetadataBundle() = default;
  // The holder of a block's message (made on first request); null for an
  // unknown block name.
  virtual TuningMetadata* GetBlockTuningMetadata(std::string_view block_name) = 0;
  virtual std::string SerializeToString() const = 0;
};

// The payload of one dump entry.
class OpaqueMetadata {
 public:
  virtual ~OpaqueMetadata() = default;
};

// "TuningPoint": the frame's tuning point.
struct TuningPointMetadata : OpaqueMetadata {
  std::shared_ptr<const TuningPoint> tuning_point;
};

// "LtmControllerInput".
struct LtmControllerInputMetadata : OpaqueMetadata {
  Duration exposure_time;
  float sensor_total_gain = 0;
  float post_sensor_gain = 0;
  float viewfinder_short_tet = 0;
  float viewfinder_long_tet = 0;
  bool is_video_mode = false;
  float viewfinder_portrait_tet = 0;
  int32_t sensor_orientation = 0;
};

// "DimloControllerInput".
struct DimloControllerInputMetadata : OpaqueMetadata {
  int32_t image_width = 0;
  int32_t image_height = 0;
  GenericRect<int> sensor_crop;
  // The lens-shading tuning block the controller used; may be empty.
  std::shared_ptr<const TuningBlock> lsc_tuning_block;
};

// One metadata entry of the stabilisation node: `data_units` values of the
// tag's type at `data_ptr`.
struct EisDataEntry {
  uint32_t tag = 0;
  uint64_t data_units = 0;
  const void* data_ptr = nullptr;
};

// "ElectronicImageStabilization": the node's inputs (is_input) or outputs.
struct EisMetadata : OpaqueMetadata {
  bool is_input = false;
  std::vector<EisDataEntry> data;
};

// "SensorConfig".
struct SensorConfigMetadata : OpaqueMetadata {
  ColorFilterArrangement color_filter_arrangement = ColorFilterArrangement::kRggb;
  int32_t sensor_width = 0;
  int32_t sensor_height = 0;
  int32_t bit_depth = 0;
  bool varrow_enable = false;
  cadmo_api::ExposureMode exposure_mode = cadmo_api::ExposureMode::kSingle;
  float sensor_analog_gain = 0;
  float sensor_digital_gain = 0;
};

// "SensorOutput".
struct SensorOutputMetadata : OpaqueMetadata {
  cadmo_api::ExposureType exposure_type = cadmo_api::ExposureType::kLong;
};

// "AutoWhiteBalance".
struct AwbMetadata : OpaqueMetadata {
  cadmo_api::ColorCorrectionTransformParams color_correction_transform;
  cadmo_api::WhiteBalanceConfig white_balance_config;
};

// "RawToYuvScalerSetting" and "FinalScalerSetting": one crop, output resolution
// and YUV format (a kestcam::YuvDataFormat number) per scaler output, the
// edge-aware upscale's own three, and the scaler node's name.
struct ScalerSettingMetadata : OpaqueMetadata {
  std::vector<GenericRect<int>> crops;
  std::vector<GenericSize<int>> output_resolutions;
  std::vector<int32_t> yuv_formats;
  GenericRect<int> upscale_crop;
  GenericSize<int> upscale_output_resolution;
  int32_t upscale_yuv_format = 0;
  std::string node_name;
};

// The tone-mapping controller's grid: four sizes and strides, and its cells as
// half-precision patterns in storage order.
class LtmControllerGrid {
 public:
  virtual ~LtmControllerGrid() = default;
  virtual std::span<const uint16_t> data() const = 0;
  std::array<int32_t, 4> sizes{};
  std::array<int32_t, 4> strides{};
};

// The tone-mapping controller's guide curve and its element count.
class LtmControllerGuideCurve {
 public:
  virtual ~LtmControllerGuideCurve() = default;
  virtual std::span<const float> data() const = 0;
  int32_t element_count = 0;
};

// The tone-mapping controller's output.
struct LtmControllerOutput {
  std::unique_ptr<LtmControllerGrid> grid;
  std::unique_ptr<LtmControllerGuideCurve> guide_curve;
};

// "LtmControllerOutput".
struct LtmControllerOutputMetadata : OpaqueMetadata {
  explicit LtmControllerOutputMetadata(const LtmControllerOutput& output) : output(output) {}
  const LtmControllerOutput& output;
};

// One detected face.
struct FaceLandmark {
  float x = 0, y = 0, z = 0;
};
struct FaceAttribute {
  int32_t kind = 0;  // 0 age, 1 non-human
  float confidence = 0;
  float value = 0;
};
struct FaceDetectionRect {
  float left = 0, top = 0, right = 0, bottom = 0;
};
struct FaceInfo {
  int32_t id = 0;
  std::vector<FaceLandmark> landmarks;
  FaceDetectionRect rect;
  float score = 0;
  std::vector<FaceAttribute> attributes;
};

// The wait on a fence ended because its time passed.
struct FenceTimedOut {};
// A fence wait ends with the time-out or with the status the fence was signalled with.
using FenceWaitResult = std::variant<FenceTimedOut, Status>;

// "FaceDetectionNodeOutputs": the face detector's fenced result.
class FaceDetectionResult : public OpaqueMetadata {
 public:
  virtual FenceWaitResult WaitForDone(Duration timeout) const = 0;
  virtual const std::vector<FaceInfo>& GetFaces() const = 0;
};

// A face result on a software fence: it times out until Signal() is called.
class SoftwareFencedFaceResult : public FaceDetectionResult {
 public:
  explicit SoftwareFencedFaceResult(std::vector<FaceInfo> faces = {}) : faces_(std::move(faces)) {}
  Status Signal(const Status& status) { return fence_.Signal(status); }
  FenceWaitResult WaitForDone(Duration timeout) const override {
    Status status = fence_.WaitForDone(timeout);
    if (!fence_.IsSignalled()) return FenceTimedOut{};
    return status;
  }
  const std::vector<FaceInfo>& GetFaces() const override { return faces_; }

 private:
  SoftwareFence fence_;
  std::vector<FaceInfo> faces_;
};

}  // namespace cadmo
