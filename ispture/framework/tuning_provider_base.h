// ispture/framework/tuning_provider_base.h
//
// TuningProviderBase owns the camera's tuning data. Load() reads the tuning files
// of the given folders and files (binary protobuf, extension "binarypb"): one
// use case with its tree set per file, fallback maps that let more use cases
// share a tree set, and golden calibration records. It keeps the tree sets in
// three maps (standard, sensor-only, HDR) keyed by the use case's text form. Per
// frame, FillSubBlockTuning() fills a block message for a use case and a camera
// state: static parameters unpacked, dynamic parameters interpolated. A stored
// tree set keeps its address for the provider's life; a derived provider may
// replace its content (ReplaceTreeSet(), the remote tuning tool's edits), which
// every use case sharing it then reads. The fills and IsSubBlockEnabled() read
// the tree sets under a shared lock that the replacement takes exclusively.
//
// Example:
//   provider.Load({"/data/vendor/camera/etc/"}, TuningTreeSet::descriptor(), nullptr);
//   kestcam::brindlecove::BlcTuning blc;
//   provider.FillSubBlockTuning(use_case, state, &blc, /*fallback=*/true, /*bypass=*/false);
#pragma once

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/any.pb.h>
#include <google/protobuf/message.h>

#include "cadmo/containers.h"
#include "cadmo/status.h"
#include "ispture/framework/rate_limit.h"
#include "ispture/framework/tuning_selector.h"
#include "ispture/v9_shared/protos/camera_state.pb.h"
#include "ispture/v9_shared/protos/golden_sensor_factory_calibration_data.pb.h"
#include "ispture/v9_shared/protos/tuning_tree.pb.h"
#include "ispture/v9_shared/protos/tuning_usecase.pb.h"

namespace cadmo {
// Reads one binary protobuf file into `message`. Only a regular file is read:
// a pipe, a device or a folder fails at once (invalid argument), never waits.
Status ReadBinaryProto(const std::string& path, google::protobuf::MessageLite* message);
// Writes `message` as text (short repeated lists) into a new file of mode 0664,
// which takes the name `path` only once it is written whole and closed.
Status WriteTextProto(const std::string& path, const google::protobuf::Message& message);
}  // namespace cadmo

namespace kestcam {

// Per-sensor calibration data; the chip's provider defines its content.
class SensorEepromData {
 public:
  virtual ~SensorEepromData() = default;
};

using SensorEepromDataMap = cadmo::FlatHashMap<uint32_t, std::unique_ptr<const SensorEepromData>>;

// The tree-set field of a block message name: BlcTuning -> blc,
// RgbYuvConversionTuning -> rgb_yuv_conversion (package prefix ignored).
std::string FieldNameFromMessageName(const std::string& name);

class TuningProviderBase {
 public:
  using TuningForestMap = std::map<std::string, std::shared_ptr<google::protobuf::Message>>;

  virtual ~TuningProviderBase();

  // Fills `sub_block_tuning` (an XyzTuning block message) for the use case at the
  // camera state. A bypassed or disabled block gets enable false and the first
  // leaf of its tree, unblended.
  virtual cadmo::Status FillSubBlockTuning(const TuningUsecase& usecase, const CameraState& state,
                                           google::protobuf::Message* sub_block_tuning,
                                           bool fallback, bool bypass) const;

  // Reads the tuning files (see above): sorts the paths, reads the golden records,
  // then the tuning files and the fallback maps, and logs a summary.
  cadmo::Status Load(const std::vector<std::string>& input_paths,
                     const google::protobuf::Descriptor* tuning_tree_set_descriptor,
                     const SensorEepromDataMap* sensor_eeprom_data);

  // How many causes of failed look-ups are each said once (see LogLookUpFailure);
  // past them, further causes share one line per 10 seconds.
  static constexpr size_t kLookUpCausesSaid = 64;

  // The stored tree set of the use case (exact, or the nearest with `fallback`),
  // or null. Valid as long as the provider; its content is read without the
  // provider's lock, so only where no replacement can run at the same time.
  const google::protobuf::Message* GetTuningTreeSet(const TuningUsecase& usecase, bool fallback) const;
  // Whether the standard map holds the use case.
  bool HasTuningUsecase(const TuningUsecase& usecase) const;
  bool IsSubBlockEnabled(const TuningUsecase& usecase, const std::string& block_type_name,
                         bool fallback) const;
  // Every dynamic_param of the level tree, depth first in node order.
  cadmo::Status FindMutableDynamicParams(Level* level,
                                         std::vector<google::protobuf::Any*>* dynamic_params) const;

  std::string EncodeUsecaseKey(const TuningUsecase& usecase) const;
  const TuningForestMap& GetTargetTuningForestMap(const TuningUsecase& usecase) const;
  // A new empty message of the type, owned by the caller (null for null).
  static google::protobuf::Message* CreateDynamicMessage(const google::protobuf::Descriptor* descriptor);

 protected:
  TuningProviderBase() = default;

  virtual cadmo::Status ReadBinaryProto(const std::string& path,
                                        google::protobuf::MessageLite* message) const;
  virtual void PostParseTuningUsecaseData(TuningUsecaseData* data);
  virtual cadmo::Status ApplySensorEepromCalibration(const SensorEepromData& eeprom_data,
                                                     const GoldenSensorFactoryCalibrationData& golden,
                                                     google::protobuf::Message* tuning_tree_set) const;

  TuningForestMap& MutableTargetTuningForestMap(const TuningUsecase& usecase);

  // Replaces the content of `stored` (a tree set of the maps) with the trees
  // packed in `trees`, under the exclusive tree-set lock, so that every key
  // sharing the tree set sees them and no fill reads it half replaced. False,
  // and `stored` unchanged, when `trees` does not unpack into its type.
  bool ReplaceTreeSet(const google::protobuf::Any& trees, google::protobuf::Message* stored);

 private:
  // The steps of Load(), in the order it takes them.
  // Reads the golden calibration records, in order; a file that does not parse is left out.
  std::vector<GoldenSensorFactoryCalibrationData> ReadGoldenRecords(const std::vector<std::string>& paths) const;
  // Reads every tuning file, calibrates and stores its tree set; returns how many were calibrated.
  int LoadTuningFiles(const std::vector<std::string>& paths, const google::protobuf::Descriptor* descriptor,
                      const SensorEepromDataMap* eeprom,
                      const std::vector<GoldenSensorFactoryCalibrationData>& golden);
  // Reads one tuning file into `data` and unpacks its tree set; null (logged) when either fails.
  std::shared_ptr<google::protobuf::Message> ReadTreeSet(const std::string& path,
                                                         const google::protobuf::Descriptor* descriptor,
                                                         TuningUsecaseData* data) const;
  // Applies the sensor's EEPROM calibration when its EEPROM data and a golden record are there;
  // true when it was applied (a failure is logged).
  bool CalibrateTreeSet(uint32_t camera_sensor, const SensorEepromDataMap* eeprom,
                        const std::vector<GoldenSensorFactoryCalibrationData>& golden,
                        google::protobuf::Message* tree_set) const;
  // Stores the tree set under its use case and adds the use case to the selector; the
  // first file of a use case keeps it (a duplicate is logged and dropped).
  void StoreTreeSet(std::shared_ptr<google::protobuf::Message> tree_set, TuningUsecaseData* data);
  // Reads every fallback map and shares canonical tree sets; returns how many use cases were added.
  int LoadFallbackMaps(const std::vector<std::string>& paths);
  // Shares the canonical tree set of one fallback entry with its supported use cases; returns
  // how many were added. `path` names the map file in the log.
  int AddFallbacks(const TuningUsecaseMap::Entry& entry, const std::string& path);

  // FillSubBlockTuning() under the shared tree-set lock; sets `*from_sensor_only`
  // (and fills nothing) when the colour look-up table is to come from the
  // sensor-only tuning instead.
  cadmo::Status FillFromTreeSet(const TuningUsecase& usecase, const CameraState& state,
                                google::protobuf::Message* block, bool fallback, bool bypass,
                                bool* from_sensor_only) const;

  // Logs a failed look-up at error severity once per cause (the text itself
  // unless `cause` is given): the same request fails on every frame.
  void LogLookUpFailure(int line, const std::string& text, std::string_view cause = {}) const;

  bool force_selector_ = false;
  TuningForestMap sdr_map_;
  TuningForestMap sensor_only_map_;
  TuningForestMap hdr_map_;
  TuningSelector selector_;
  mutable cadmo::CauseLimiter look_up_causes_{kLookUpCausesSaid, 10};
  // Held shared while a tree set's content is read, exclusively while one is
  // replaced; the maps themselves do not change after Load().
  mutable std::shared_mutex tree_sets_mutex_;
};

}  // namespace kestcam
