// cadmo/tuning_dump_controller.h
//
// The tuning dump as the camera service uses it: for one frame it hands the
// controller of its product a list of named entries and gets the frame's tuning
// debug record back, serialized.
//  - TuningMetadataDump: one entry (name, the camera service's record, exposure);
//  - TuningDumpController: the controller's interface;
//  - LtmItpOutputMetadata / LtmV9aaOutputMetadata: the records of the
//    "LtmItpOutputName" and "LtmV9aaOutputName" entries.
//
// Example:
//   std::vector<cadmo::TuningMetadataDump> entries = {
//       {"SensorConfig", config_record, cadmo_api::ExposureType::kLong}};
//   auto record = controller->GenerateSerializedTuningData(entries, cadmo_api::ExposureType::kLong);
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cadmo/status.h"
#include "cadmo/tuning_metadata.h"

namespace cadmo {

struct TuningMetadataDump {
  std::string name;
  std::shared_ptr<OpaqueMetadata> metadata;
  cadmo_api::ExposureType exposure_type = cadmo_api::ExposureType::kLong;
};

class TuningDumpController {
 public:
  virtual ~TuningDumpController() = default;
  virtual std::string GetInstanceName() const = 0;
  virtual StatusOr<std::string> GenerateSerializedTuningData(
      const std::vector<TuningMetadataDump>& entries, const cadmo_api::ExposureType& exposure_type) const = 0;
};

// "LtmItpOutputName": the local tone-mapping block's ITP registers, one value per
// register field (only the field's width is meaningful).
struct LtmItpOutputMetadata : OpaqueMetadata {
  uint32_t bypass = 0;
  uint32_t bypass_slice_affine_grid = 0;
  uint32_t bypass_sat_ctrl = 0;
  uint32_t trans_slope_frac_bit = 0;
  uint32_t trans_bias_bit_adjust = 0;
  uint32_t slcgrid_start_x_pos = 0;
  uint32_t slcgrid_start_y_pos = 0;
  uint32_t slcgrid_grid_depth = 0;
  uint32_t slcgrid_grid_width = 0;
  uint32_t slcgrid_grid_height = 0;
  uint32_t slcgrid_grid_x_scale = 0;
  uint32_t slcgrid_grid_x_scale_half = 0;
  uint32_t slcgrid_grid_y_scale = 0;
  uint32_t slcgrid_grid_y_scale_half = 0;
  uint32_t slcgrid_lut_use_setb = 0;
  uint32_t slcgrid_lut_start_add = 0;
  uint32_t slcgrid_lut_wr_access = 0;
  uint32_t slcgrid_lut_wr_access_setb = 0;
  std::array<uint16_t, 128> gmap_lut{};
  std::array<int16_t, 3840> bilateral_grid{};
  uint32_t lumacalc_lightness_weight = 0;
  uint32_t lumacalc_gray_weight = 0;
  uint32_t lumacalc_rgby_coeff_r = 0;
  uint32_t lumacalc_rgby_coeff_g = 0;
  uint32_t lumacalc_rgby_coeff_b = 0;
  uint32_t crecon_input_luma_thres = 0;
  uint32_t toneadj_use_output_luma = 0;
  std::array<uint16_t, 17> trans_scale_lut{};
  std::array<uint16_t, 129> toneadj_lut{};
  std::array<uint16_t, 129> crecon_luma_lut{};
  std::array<uint16_t, 257> crecon_satctrl_lut{};
  std::array<uint16_t, 121> crecon_gain_lut{};
};

// "LtmV9aaOutputName": the front-end global tone-mapping output.
struct LtmV9aaOutputMetadata : OpaqueMetadata {
  uint8_t shadow_lut = 0;
  uint8_t sw_gtm_enable = 0;
  uint32_t sw_gtm_params_base = 0;
  std::array<uint8_t, 544> gtm_lut_values{};
};

}  // namespace cadmo
