// cadmo/camera_types.h
//
// Value types that the camera service hands to the tuning library.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <absl/hash/hash.h>

#include "cadmo/fence.h"
#include "cadmo/geometry.h"
#include "cadmo/status.h"

namespace cadmo_api {

enum class LensType : int32_t {
  kNormal = 0,
  kWide = 1,
  kTele = 2,
  kMultiFov = 3,
  kStereo = 4,
  kVirtual = 5,
  kVirtualTele = 6,
};

enum class LightSpectrum : int32_t { kVisible = 0, kInfrared = 1 };

enum class CameraPosition : int32_t { kRear = 0, kFront = 1, kFrontInner = 2, kFrontOuter = 3 };

struct SensorModuleSpec {
  CameraPosition position = CameraPosition::kRear;
  LensType lens_type = LensType::kNormal;
  LightSpectrum spectrum = LightSpectrum::kVisible;
  bool operator==(const SensorModuleSpec&) const = default;
  template <typename H>
  friend H AbslHashValue(H h, const SensorModuleSpec& s) {
    return H::combine(std::move(h), s.position, s.lens_type, s.spectrum);
  }
};

// Stream modes 0 to 5 are known: 0 preview, 1 still capture, 2 video preview,
// 3 video recording, 4 video snapshot, 5 zero-shutter-lag preview.
using StreamMode = int32_t;
using DynamicRangeProfile = int32_t;  // 1 is the standard range

struct ColorSpace {
  int32_t primaries = 0;
  int32_t transfer = 0;
  int32_t range = 0;
  bool operator==(const ColorSpace&) const = default;
};

// A statistics buffer produced asynchronously; waiting on it answers either
// "timed out" or the buffer's final status. It holds a grid of 64 columns by 48
// rows of cells in row-major order (cell index = row x 64 + column), zero until
// the producer fills them.
class CommonPixelGridStatistics {
 public:
  struct TimedOut {};
  using WaitResult = std::variant<std::monostate, TimedOut, cadmo::Status>;

  static constexpr int kColumns = 64;
  static constexpr int kRows = 48;

  // The four colour channels' values of a cell and three pixel counts.
  struct Cell {
    int32_t r = 0;
    int32_t gr = 0;
    int32_t gb = 0;
    int32_t b = 0;
    int32_t count_0 = 0;
    int32_t count_1 = 0;
    int32_t count_2 = 0;
  };

  CommonPixelGridStatistics() : cells_(kColumns * kRows) {}
  virtual ~CommonPixelGridStatistics() = default;

  size_t cell_count() const { return cells_.size(); }
  const Cell& cell(size_t index) const { return cells_[index]; }
  Cell& mutable_cell(size_t index) { return cells_[index]; }

  virtual WaitResult FenceLikeWait(cadmo::Duration timeout) const;

  // Test hook: the buffer is complete with `status`.
  void Complete(const cadmo::Status& status) { fence_.Signal(status).IgnoreError(); }

 private:
  std::vector<Cell> cells_;
  cadmo::SoftwareFence fence_;
};

// One sensor module's factory lens-shading calibration.
struct LensShadingCalibrationData {
  int32_t grid_width = 0;
  int32_t grid_height = 0;
  std::vector<float> gain_r, gain_gr, gain_gb, gain_b;
  int32_t image_width = 0;
  int32_t image_height = 0;
  int32_t crop_width = 0;
  int32_t crop_height = 0;
  int32_t crop_left = 0;
  int32_t crop_top = 0;
};

}  // namespace cadmo_api

namespace cadmo {

using CameraSensor = uint32_t;
inline constexpr CameraSensor INVALID_CAMERA_SENSOR = 0;

// The device products, as the camera service numbers them.
enum class ProductId : uint32_t {
  kUnknown = 0,
  kProductA = 0x101,
  kProductB = 0x102,
  kProductC = 0x103,
  kProductD = 0x104,
  kProductE = 0x105,
  kProductF = 0x106,
  kProductG = 0x107,
  kProductH = 0x108,
  kProductI = 0x109,
  kProductJ = 0x10A,
  kProductK = 0x10B,
  kProductL = 0x10C,
  kProductM = 0x10D,
  kProductN = 0x10E,
  kProductO = 0x10F,
  kProductP = 0x110,
};

using FaceAuthSessionType = uint8_t;  // 0 is none

// What a stream is used for.
class UseCase {
 public:
  UseCase() = default;
  UseCase(cadmo_api::StreamMode stream_mode, bool torch_on, bool hdr_on, bool night_mode,
          bool first_party_client, cadmo_api::ColorSpace color_space,
          cadmo_api::DynamicRangeProfile dynamic_range_profile,
          FaceAuthSessionType face_auth_session_type)
      : stream_mode(stream_mode),
        torch_on(torch_on),
        hdr_on(hdr_on),
        night_mode(night_mode),
        first_party_client(first_party_client),
        color_space(color_space),
        dynamic_range_profile(dynamic_range_profile),
        face_auth_session_type(face_auth_session_type) {}

  cadmo_api::StreamMode stream_mode = 0;
  bool torch_on = false;
  bool hdr_on = false;
  bool night_mode = false;
  bool first_party_client = false;
  cadmo_api::ColorSpace color_space;
  cadmo_api::DynamicRangeProfile dynamic_range_profile = 1;
  FaceAuthSessionType face_auth_session_type = 0;
};

// The sensor mode a stream runs in.
struct TuningSensorModeInfo {
  uint32_t image_width = 0;
  uint32_t image_height = 0;
  float mode_frame_rate = 0;
  float target_fps_min = 0;
  float target_fps_max = 0;
  float max_analog_gain = 0;
  uint32_t binning_x = 1;
  uint32_t binning_y = 1;
  uint32_t sensor_variant = 0;
  uint32_t sensor_kind = 0;
};

// Per-request tuning information.
struct TuningInfo {
  std::string name;
  TuningSensorModeInfo sensor_mode_info;
  GenericSize<int> stream_size;
  cadmo_api::SensorModuleSpec sensor_module_spec;
  uint32_t sub_block_bypass_mask = 0;
};

// Interpolation coordinates of a request, one per field of the tuning data's
// level coordinates and in the same order.
struct TuningCoordinates {
  float led_influence = 0;
  float cct = 0;
  float bv = 0;
  float real_gain = 0;
  float exp_ratio = 0;
  float mired_cct = 0;
  float scaler_ratio = 0;
  float pre_scaler_ratio = 0;
  int32_t frame_count = 0;
  float exposure_time_msecs = 0;
  float drc_gain = 0;
  float dark_boost = 0;
  float portrait_gain = 0;
  float ltm_digital_gain = 0;
  float lens_position = 0;
  float staggered_hdr_ratio = 0;

  // All sixteen equal, by value (a NaN equals nothing, +0 equals -0).
  bool operator==(const TuningCoordinates&) const = default;
};

// Identifies one sensor module's calibration.
struct TuningSensorKey {
  std::string name;
  cadmo_api::SensorModuleSpec sensor_module;
  bool operator==(const TuningSensorKey&) const = default;
  template <typename H>
  friend H AbslHashValue(H h, const TuningSensorKey& k) {
    return H::combine(std::move(h), k.name, k.sensor_module);
  }
};

}  // namespace cadmo
