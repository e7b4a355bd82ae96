/*
 * Turns factory lens-shading calibration into per-sensor tables of the tuning's fixed grid size.
 * For each calibrated module, BuildTuningEepromData finds the camera sensor, copies the four gain
 * planes into a message, has CropRegion check the crop, and resamples the result. A module that
 * fails a step is skipped with a warning, so one bad entry does not cost the others their data.
 * The warning limiters are shared by all calls in the process.
 */
#include "ispture/framework/tuning_eeprom_util.h"

#include <cstdint>
#include <limits>
#include <sstream>
#include <utility>

#include "cadmo/log.h"
#include "ispture/framework/base_helpers.h"
#include "ispture/framework/lsc_util.h"
#include "ispture/framework/rate_limit.h"
#include "ispture/framework/tuning_controller_util.h"

namespace cadmo_api {

// Lives in the namespace of SensorModuleSpec so that argument-dependent lookup finds it where the
// unsupported-module warning is built below.
std::ostream& operator<<(std::ostream& os, const SensorModuleSpec& spec) {
  return os << "{" << "position: " << cadmo::CameraPositionName(spec.position)
            << ", lens_type: " << spec.lens_type << ", spectrum: " << spec.spectrum << "}";
}

}  // namespace cadmo_api

namespace cadmo {
namespace internal {
namespace {

constexpr const char* kFile = "ispture/tuning_eeprom_util";

LogRateLimiter g_unsupported_limiter(5);
LogRateLimiter g_resize_limiter(5);
LogRateLimiter g_no_data_limiter(5);

void Warn(LogRateLimiter& limiter, int line, const std::string& text) {
  if (limiter.ShouldLog()) LogLine(LogSeverity::kWarning, kFile, line, text);
}

// The crop region of the calibration within its image, refused (instead of the
// region's fatal contract check) when it is empty or leaves the image.
StatusOr<GenericRoi<int>> CropRegion(const cadmo_api::LensShadingCalibrationData& data) {
  // The margins are computed in 64 bits, so adding an offset and a size near the int limit cannot
  // overflow. An image 4000 wide with crop_left 100 and crop_width 3800 leaves a right margin of
  // 100; a crop_width of 3950 gives -50 and is refused.
  const int64_t right = int64_t{data.image_width} - (int64_t{data.crop_left} + data.crop_width);
  const int64_t bottom = int64_t{data.image_height} - (int64_t{data.crop_top} + data.crop_height);
  if (data.crop_width <= 0 || data.crop_height <= 0 || right < 0 || bottom < 0 ||
      right > std::numeric_limits<int>::max() || bottom > std::numeric_limits<int>::max()) {
    return InvalidArgumentError("Crop region is empty or leaves the image.");
  }
  return MakeRoiFromImageSizeAndMargins({data.image_width, data.image_height}, data.crop_left,
                                        data.crop_top, static_cast<int>(right),
                                        static_cast<int>(bottom));
}

}  // namespace

std::shared_ptr<kestcam::SensorEepromDataMap> BuildTuningEepromData(
    ProductId product,
    const FlatHashMap<TuningSensorKey, cadmo_api::LensShadingCalibrationData>& calibration) {
  kestcam::SensorEepromDataMap map;
  for (const auto& [key, data] : calibration) {
    const CameraSensor sensor = ConvertToCameraSensor(product, key.sensor_module);
    if (sensor == INVALID_CAMERA_SENSOR) {
      std::ostringstream os;
      os << key.sensor_module << " is not supported.";
      Warn(g_unsupported_limiter, PublishedLine(38), os.str());
      continue;
    }
    kestcam::LscTables tables;
    tables.set_width(data.grid_width);
    tables.set_height(data.grid_height);
    tables.mutable_lsc_grid_gain_r()->Add(data.gain_r.begin(), data.gain_r.end());
    tables.mutable_lsc_grid_gain_gr()->Add(data.gain_gr.begin(), data.gain_gr.end());
    tables.mutable_lsc_grid_gain_gb()->Add(data.gain_gb.begin(), data.gain_gb.end());
    tables.mutable_lsc_grid_gain_b()->Add(data.gain_b.begin(), data.gain_b.end());

    auto data_entry = std::make_unique<BvqSensorEepromData>();
    StatusOr<GenericRoi<int>> roi = CropRegion(data);
    Status resized = roi.status();
    if (roi.ok()) {
      // The target height comes before the width, 25 and then 33; both are ints, so a swap would
      // still compile.
      resized = LscCropAndResize(*roi, kTuningLscHeight, kTuningLscWidth, tables,
                                 &data_entry->lsc_tables_device_eeprom_data);
    }
    if (!resized.ok()) {
      Warn(g_resize_limiter, PublishedLine(58), key.name + " lsc calibration data resize failed.");
      continue;
    }
    // When two modules map to the same sensor, try_emplace keeps the earlier entry and the later
    // tables are freed at the end of this pass.
    map.try_emplace(sensor, std::move(data_entry));
  }
  if (map.empty()) {
    Warn(g_no_data_limiter, PublishedLine(70), "BuildTuningEepromData: No eeprom data available");
    return nullptr;
  }
  return std::make_shared<kestcam::SensorEepromDataMap>(std::move(map));
}

}  // namespace internal
}  // namespace cadmo
