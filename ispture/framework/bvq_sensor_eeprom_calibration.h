// ispture/framework/bvq_sensor_eeprom_calibration.h
//
// Lens-shading calibration of the chip's tuning to the sensor module in hand:
//  - kestcam::brindlecove::TuningProvider: the tuning data provider that applies
//    the per-sensor calibration to each use case's `lsc` tree while it loads;
//  - cadmo::ApplySensorEepromCalibration<LscDynamicParam>(): scales the tables of
//    packed lens-shading dynamic parameters by the golden-to-module ratio;
//  - cadmo::ApplySensorEepromCalibrationToStaticParam(): the same for the
//    dynamic-shading basis tables.
// With the property "vendor.camera.debug.dump_sensor_eeprom_data" set, the golden
// and module tables of each sensor are written once as text to
// "/data/vendor/camera/sensor_<N>_lsc_calibration.txt" (never overwritten).
//
// Example:
//   auto eeprom = cadmo::internal::BuildTuningEepromData(product, calibration);
//   auto provider = kestcam::brindlecove::TuningProvider::Create({dir}, eeprom.get());
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <google/protobuf/any.pb.h>
#include <google/protobuf/message.h>

#include "cadmo/status.h"
#include "ispture/framework/tuning_provider_base.h"
#include "ispture/v9_shared/bvq/protos/lsc_param.pb.h"
#include "ispture/v9_shared/protos/dimlo_params.pb.h"
#include "ispture/v9_shared/protos/golden_sensor_factory_calibration_data.pb.h"
#include "ispture/v9_shared/protos/lsc_tables.pb.h"

namespace kestcam::brindlecove {

class TuningProvider : public TuningProviderBase {
 public:
  // Loads the tuning of `tuning_dirs`; `sensor_eeprom_data` may be null.
  static cadmo::StatusOr<std::unique_ptr<TuningProvider>> Create(
      const std::vector<std::string>& tuning_dirs, const SensorEepromDataMap* sensor_eeprom_data);

  // Calibrates every dynamic parameter of the tree set's `lsc` tree. All of
  // them or none are changed.
  cadmo::Status ApplySensorEepromCalibration(const SensorEepromData& eeprom_data,
                                             const GoldenSensorFactoryCalibrationData& golden,
                                             google::protobuf::Message* tuning_tree_set) const override;

 protected:
  TuningProvider() = default;
};

}  // namespace kestcam::brindlecove

namespace cadmo {

template <typename T>
Status ApplySensorEepromCalibration(const kestcam::SensorEepromData& eeprom_data,
                                    const kestcam::GoldenSensorFactoryCalibrationData& golden,
                                    const std::vector<google::protobuf::Any*>& dynamic_params,
                                    kestcam::DimloStaticParam* static_param);
template <typename T>
Status ApplySensorEepromCalibration(std::vector<google::protobuf::Any*> dynamic_params,
                                    kestcam::LscTables device, kestcam::LscTables golden);

// `eeprom_data` must be a BvqSensorEepromData and `golden` must hold the chip's
// factory calibration. `static_param` (may be null) is calibrated first.
template <>
Status ApplySensorEepromCalibration<kestcam::brindlecove::LscDynamicParam>(
    const kestcam::SensorEepromData& eeprom_data,
    const kestcam::GoldenSensorFactoryCalibrationData& golden,
    const std::vector<google::protobuf::Any*>& dynamic_params, kestcam::DimloStaticParam* static_param);

// Unpacks, calibrates and packs back each parameter in place. The parameters are
// calibrated on copies and written back only when every one succeeded.
template <>
Status ApplySensorEepromCalibration<kestcam::brindlecove::LscDynamicParam>(
    std::vector<google::protobuf::Any*> dynamic_params, kestcam::LscTables device,
    kestcam::LscTables golden);

// Calibrates each of the basis tables in order; the first failure is returned.
Status ApplySensorEepromCalibrationToStaticParam(const kestcam::LscTables& device,
                                                 const kestcam::LscTables& golden,
                                                 kestcam::DimloStaticParam* static_param);

}  // namespace cadmo
