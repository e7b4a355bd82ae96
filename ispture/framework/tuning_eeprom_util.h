// ispture/framework/tuning_eeprom_util.h
//
// Per-sensor lens-shading calibration data, built from the factory tables that
// the camera service reads out of each module's EEPROM:
//  - BvqSensorEepromData: the module's tables, cropped to the sensor's crop region
//    and resampled to the tuning's 33 x 25 grid;
//  - internal::BuildTuningEepromData(): the map from camera sensor to that data;
//  - operator<< for cadmo_api::SensorModuleSpec.
//
// Example:
//   auto data = cadmo::internal::BuildTuningEepromData(cadmo::ProductId::kProductF, calibration);
//   data->at(22);  // BvqSensorEepromData of the rear tele module
#pragma once

#include <memory>
#include <ostream>

#include "cadmo/camera_types.h"
#include "cadmo/containers.h"
#include "ispture/framework/tuning_provider_base.h"
#include "ispture/v9_shared/protos/lsc_tables.pb.h"

namespace cadmo_api {
// "{position: rear, lens_type: <lens type>, spectrum: visible}".
std::ostream& operator<<(std::ostream& os, const SensorModuleSpec& spec);
}  // namespace cadmo_api

namespace cadmo {

class BvqSensorEepromData : public kestcam::SensorEepromData {
 public:
  kestcam::LscTables lsc_tables_device_eeprom_data;
};

namespace internal {

// Grid of the tuning's lens-shading tables.
inline constexpr int kTuningLscWidth = 33;
inline constexpr int kTuningLscHeight = 25;

// One entry per camera sensor (the first module of a sensor in the map's order
// wins). Modules the product does not know, and tables that cannot be cropped
// and resampled, are skipped with a warning (each limited to one line per 5 s).
// An empty pointer when no entry is usable.
std::shared_ptr<kestcam::SensorEepromDataMap> BuildTuningEepromData(
    ProductId product,
    const FlatHashMap<TuningSensorKey, cadmo_api::LensShadingCalibrationData>& calibration);

}  // namespace internal
}  // namespace cadmo
