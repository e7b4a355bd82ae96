// Small payloads of dump entries, built the way the camera service fills them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cadmo/tuning_metadata.h"
#include "ispture/framework/common_tuning_point.h"

namespace cadmo::testing_payloads {

// The product argument is ignored, so the same point comes back for every product; only cct can be
// varied by the caller.
inline TuningPointMetadata Point(ProductId /*product*/, float cct = 4000) {
  TuningInfo info;
  info.stream_size = {4000, 3000};
  TuningCoordinates coordinates;
  coordinates.cct = cct;
  coordinates.real_gain = 2;
  coordinates.lens_position = 0.5f;
  TuningPointMetadata payload;
  payload.tuning_point = std::make_shared<CommonTuningPoint>(UseCase(), info, coordinates, false);
  return payload;
}

inline LtmControllerInputMetadata LtmInput(float total_gain, float post_gain = 1.0f) {
  LtmControllerInputMetadata payload;
  payload.sensor_total_gain = total_gain;
  payload.post_sensor_gain = post_gain;
  return payload;
}

// The crop does not start at the origin, but its extent equals the image size: 4040 - 8 = 4032 and
// 3030 - 6 = 3024. Change the two together to keep that relation.
inline DimloControllerInputMetadata Dimlo() {
  DimloControllerInputMetadata payload;
  payload.image_width = 4032;
  payload.image_height = 3024;
  payload.sensor_crop = GenericRect<int>::FromLtrb(8, 6, 4040, 3030);
  return payload;
}

inline SensorConfigMetadata Sensor(ColorFilterArrangement arrangement, cadmo_api::ExposureMode mode) {
  SensorConfigMetadata payload;
  payload.color_filter_arrangement = arrangement;
  payload.sensor_width = 4032;
  payload.sensor_height = 3024;
  payload.bit_depth = 10;
  payload.varrow_enable = true;
  payload.exposure_mode = mode;
  payload.sensor_analog_gain = 4.0f;
  payload.sensor_digital_gain = 1.5f;
  return payload;
}

inline AwbMetadata Awb() {
  AwbMetadata payload;
  // Each group of three values adds up to 1, for example 0.125 + 0.125 + 0.75, and all are exact
  // binary fractions, so they survive conversion between float and double unchanged.
  payload.color_correction_transform.matrix = {0.5f, 0.25f, 0.25f, 0, 1, 0, 0.125f, 0.125f, 0.75f};
  payload.white_balance_config.gains = {2.0f, 1.0f, 1.0f, 1.75f};
  return payload;
}

// `crops` scaler outputs: crop i is (10 i, 20 i) to (10 i + 100, 20 i + 50),
// output i is (640 + i) x (480 + i), format i is 7 + i.
inline ScalerSettingMetadata Scaler(const std::string& node, int crops) {
  ScalerSettingMetadata payload;
  // The three lists grow in step, so index i describes one output across all of them. With crops =
  // 2 the second entry is the crop (10, 20) to (110, 70), the size 641 x 481 and format 8. With 0
  // the lists stay empty while the upscale fields below are still set.
  for (int i = 0; i < crops; ++i) {
    payload.crops.push_back(GenericRect<int>::FromLtrb(10 * i, 20 * i, 10 * i + 100, 20 * i + 50));
    payload.output_resolutions.push_back({640 + i, 480 + i});
    payload.yuv_formats.push_back(7 + i);
  }
  payload.upscale_crop = GenericRect<int>::FromLtrb(1, 2, 33, 66);
  payload.upscale_output_resolution = {1920, 1080};
  payload.upscale_yuv_format = 9;
  payload.node_name = node;
  return payload;
}

// Owns its cells; data() returns a view into them that is valid only while this object lives.
class VectorGrid : public LtmControllerGrid {
 public:
  explicit VectorGrid(std::vector<uint16_t> cells) : cells_(std::move(cells)) {}
  std::span<const uint16_t> data() const override { return cells_; }

 private:
  std::vector<uint16_t> cells_;
};

class VectorCurve : public LtmControllerGuideCurve {
 public:
  explicit VectorCurve(std::vector<float> values) : values_(std::move(values)) {}
  std::span<const float> data() const override { return values_; }

 private:
  std::vector<float> values_;
};

// A controller output whose guide curve's element count is its value count.
inline LtmControllerOutput LtmOutput(std::array<int32_t, 4> sizes, std::vector<uint16_t> cells,
                                     std::vector<float> curve) {
  LtmControllerOutput output;
  auto grid = std::make_unique<VectorGrid>(std::move(cells));
  grid->sizes = sizes;
  // Strides are running products of the sizes, with the first dimension varying fastest: sizes {1,
  // 1, 2, 1} give {1, 1, 1, 2}. The number of cells is not compared with the sizes, so the caller
  // has to pass as many as their product.
  grid->strides = {1, sizes[0], sizes[0] * sizes[1], sizes[0] * sizes[1] * sizes[2]};
  output.grid = std::move(grid);
  auto guide = std::make_unique<VectorCurve>(std::move(curve));
  // Has to happen before the move below, which leaves guide null.
  guide->element_count = static_cast<int32_t>(guide->data().size());
  output.guide_curve = std::move(guide);
  return output;
}

// A single face with two landmarks and three attributes, whose leading numbers 0, 1 and 7 are not
// consecutive.
inline std::vector<FaceInfo> Faces() {
  FaceInfo face;
  face.id = 3;
  face.rect = {10.7f, 20.2f, 30.5f, 40.9f};
  face.score = 0.875f;
  face.landmarks = {{1, 2, 3}, {4, 5, 6}};
  face.attributes = {{0, 0.5f, 31}, {1, 0.25f, 9}, {7, 0.125f, 8}};
  return {face};
}

// One stabilisation input entry of tag 6 ("noise_profile", double) with 1.5.
struct EisValues {
  double value = 1.5;
  EisMetadata Payload() const {
    EisMetadata payload;
    payload.is_input = true;
    // Stores the address of the member, so this EisValues must outlive the payload and every copy
    // of it.
    payload.data.push_back({6, 1, &value});
    return payload;
  }
};

}  // namespace cadmo::testing_payloads
