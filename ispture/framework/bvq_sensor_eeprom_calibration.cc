/*
 * Adjusts lens-shading tables in place, using a sensor module's own tables and the golden ones as
 * the two references. The provider's override checks the tree set, gathers pointers to its packed
 * dynamic parameters and hands them to the first free function, which extracts both references
 * from their containers. From there the basis tables of a static parameter are calibrated if one
 * is given, and then the dynamic parameters. The provider passes no static parameter, so only
 * dynamic ones change on its path.
 */
#include "ispture/framework/bvq_sensor_eeprom_calibration.h"

#include <sys/stat.h>

#include <utility>

#include "cadmo/log.h"
#include "cadmo/system_properties.h"
#include "ispture/framework/lsc_util.h"
#include "ispture/framework/tuning_eeprom_util.h"
#include "ispture/v9_shared/bvq/protos/sensor_factory_calibration_data.pb.h"
#include "ispture/v9_shared/bvq/protos/tuning_tree_set.pb.h"
#include "platform/device/device_path.h"

namespace cadmo {
namespace {

using google::protobuf::Any;
using kestcam::brindlecove::LscDynamicParam;

constexpr const char* kFile = "ispture/v9_shared/bvq/bvq_sensor_eeprom_calibration";

// Writes the two reference tables of a sensor once; an existing dump is kept.
void MaybeDumpCalibrationProfiles(uint32_t camera_sensor, const kestcam::LscTables& golden,
                                  const kestcam::LscTables& device) {
  StatusOr<bool> enabled =
      SystemProperties::GetInstance().GetAs<bool>("vendor.camera.debug.dump_sensor_eeprom_data");
  // A property that is unset or does not read as a bool counts as off.
  if (!enabled.ok() || !*enabled) return;
  const std::string path = platform::device::Resolve(
      "/data/vendor/camera/sensor_" + std::to_string(camera_sensor) + "_lsc_calibration.txt");
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return;
  kestcam::brindlecove::BvqLscFactoryCalibrationProfiles profiles;
  *profiles.mutable_golden() = golden;
  *profiles.mutable_device() = device;
  Status written = WriteTextProto(path, profiles);
  // A failed dump is only logged; the function returns nothing, so calibration goes on without the
  // file.
  if (!written.ok()) LogLine(LogSeverity::kError, kFile, PublishedLine(64), written.message());
}

}  // namespace

template <>
Status ApplySensorEepromCalibration<LscDynamicParam>(const kestcam::SensorEepromData& eeprom_data,
                                                     const kestcam::GoldenSensorFactoryCalibrationData& golden,
                                                     const std::vector<Any*>& dynamic_params,
                                                     kestcam::DimloStaticParam* static_param) {
  // The pointer form of dynamic_cast yields null for another eeprom type, which becomes an error
  // status instead of an exception.
  const auto* bvq = dynamic_cast<const BvqSensorEepromData*>(&eeprom_data);
  if (bvq == nullptr) return InvalidArgumentError("Invalid eeprom_data type.");
  const kestcam::LscTables& device = bvq->lsc_tables_device_eeprom_data;
  kestcam::brindlecove::BvqSensorFactoryCalibrationData factory;
  // Unpacking fails if the Any holds a different message type or its bytes do not parse.
  if (!golden.calibration_data().UnpackTo(&factory)) {
    return InternalError("Failed to unpack golden factory calibration data.");
  }
  const kestcam::LscTables& golden_tables = factory.lsc();
  MaybeDumpCalibrationProfiles(golden.camera_sensor(), golden_tables, device);
  if (static_param != nullptr) {
    Status status = ApplySensorEepromCalibrationToStaticParam(device, golden_tables, static_param);
    if (!status.ok()) return status;
  }
  // Not a recursion: the argument order selects the other overload, which takes the parameters
  // first and the tables by value.
  return ApplySensorEepromCalibration<LscDynamicParam>(dynamic_params, device, golden_tables);
}

template <>
Status ApplySensorEepromCalibration<LscDynamicParam>(std::vector<Any*> dynamic_params,
                                                     kestcam::LscTables device,
                                                     kestcam::LscTables golden) {
  // Calibrated on copies and written back together, so that a failure leaves
  // every parameter of the tree as it was instead of a partly calibrated tree.
  std::vector<LscDynamicParam> calibrated(dynamic_params.size());
  // Every parameter is unpacked before the first one is written, so an Any listed twice is
  // calibrated once, not twice. An empty list passes through both loops and returns OK.
  for (size_t i = 0; i < dynamic_params.size(); ++i) {
    if (dynamic_params[i] == nullptr) return InvalidArgumentError("dynamic_param is nullptr.");
    if (!dynamic_params[i]->UnpackTo(&calibrated[i])) {
      return InvalidArgumentError("Cannot unpack to lsc_dynamic_param.");
    }
    // Both references have the same type, so the compiler would not notice a swap; keep device
    // before golden.
    Status status = CalibrateLscTables(device, golden, calibrated[i].mutable_lsc_tables());
    if (!status.ok()) return status;
  }
  for (size_t i = 0; i < dynamic_params.size(); ++i) dynamic_params[i]->PackFrom(calibrated[i]);
  return OkStatus();
}

Status ApplySensorEepromCalibrationToStaticParam(const kestcam::LscTables& device,
                                                 const kestcam::LscTables& golden,
                                                 kestcam::DimloStaticParam* static_param) {
  if (static_param == nullptr) return InvalidArgumentError("static_param is nullptr.");
  // The loop variable is a reference because the tables are changed in place. Unlike the dynamic
  // parameters, tables before a failing one stay calibrated.
  for (kestcam::LscTables& table : *static_param->mutable_basetable_generator_basis_tables()) {
    Status status = CalibrateLscTables(device, golden, &table);
    if (!status.ok()) return status;
  }
  return OkStatus();
}

}  // namespace cadmo

namespace kestcam::brindlecove {

cadmo::StatusOr<std::unique_ptr<TuningProvider>> TuningProvider::Create(
    const std::vector<std::string>& tuning_dirs, const SensorEepromDataMap* sensor_eeprom_data) {
  // The constructor is protected, so std::make_unique could not call it.
  std::unique_ptr<TuningProvider> provider(new TuningProvider());
  cadmo::Status status = provider->Load(tuning_dirs, TuningTreeSet::descriptor(), sensor_eeprom_data);
  if (!status.ok()) return status;
  return provider;
}

cadmo::Status TuningProvider::ApplySensorEepromCalibration(const SensorEepromData& eeprom_data,
                                                           const GoldenSensorFactoryCalibrationData& golden,
                                                           google::protobuf::Message* tuning_tree_set) const {
  if (tuning_tree_set == nullptr) return cadmo::InvalidArgumentError("tuning_tree_set is nullptr.");
  auto* tree_set = dynamic_cast<TuningTreeSet*>(tuning_tree_set);
  if (tree_set == nullptr) {
    return cadmo::InvalidArgumentError("tuning_tree_set is not a kestcam.brindlecove.TuningTreeSet.");
  }
  // The default instance is shared and must not be modified. The presence test has to precede
  // mutable_lsc() below, which would otherwise create an empty tree.
  if (tree_set == &TuningTreeSet::default_instance() || !tree_set->has_lsc()) {
    return cadmo::InvalidArgumentError("bvq_tuning_tree_set does not have lsc tuning tree.");
  }
  std::vector<google::protobuf::Any*> dynamic_params;
  cadmo::Status found =
      FindMutableDynamicParams(tree_set->mutable_lsc()->mutable_dynamic_top_level(), &dynamic_params);
  if (!found.ok()) return found;
  return cadmo::ApplySensorEepromCalibration<LscDynamicParam>(eeprom_data, golden, dynamic_params, nullptr);
}

}  // namespace kestcam::brindlecove
