// ispture/shading/dimlo_controller_impl.h
//
// The controller layer of the dynamic lens-shading correction:
//  - DimloControllerCache: the last lens-shading block that a context of each
//    stream name produced, with its frame time, shared by all contexts of one
//    controller behind a reader/writer lock;
//  - DimloControllerImpl: the controller base (instance name, cache, tuning
//    controller);
//  - DimloContextImpl: one stream's context; Process() interpolates the stream's
//    lens-shading block, crops it to the read-out region, runs the algorithm on
//    the frame's shading statistics and hands the chip-specific FinalizeOutput()
//    the block to output, falling back to the last good block of the stream;
//  - DimloDebugConfigurator: per-frame debug parameter sets from the debug
//    configuration file, re-read when the latch property changes.
//
// Blocks in the cache are shared, read-only: a context keeps the block it stored
// last even when another context of the same name replaces the entry.
//
// Example:
//   auto controller = cadmo::CreateBvqDimloController(tuning_controller);
//   auto context = *controller->AcquireContext("rear");
//   context->Process(input, output);  // output.lsc_tuning, output.luma_lsc
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "cadmo/containers.h"
#include "cadmo/dimlo_data.h"
#include "cadmo/geometry.h"
#include "cadmo/status.h"
#include "cadmo/time.h"
#include "cadmo/tuning.h"
#include "ispture/bvq/protos/dimlo_debug_config.pb.h"
#include "ispture/framework/isp_tuning_block.h"
#include "ispture/shading/dimlo2/basetable_generator.h"
#include "ispture/shading/dimlo2/dimlo.h"
#include "ispture/v9_shared/protos/dimlo_params.pb.h"
#include "ispture/v9_shared/protos/lsc_tables.pb.h"

namespace cadmo {

// Grid sizes of this correction.
inline constexpr int kDimloLscWidth = 33;
inline constexpr int kDimloLscHeight = 25;
inline constexpr int kDimloStatsWidth = 64;
inline constexpr int kDimloStatsHeight = 48;
// How long a stored block stays usable for a new context of the same name.
inline constexpr Duration kDimloCacheMaxAge = absl::Seconds(8);

// Fixed device paths and properties of the correction.
inline constexpr const char* kDimloDebugConfigPath = "/data/vendor/camera/debug_config.txt";
inline constexpr const char* kDimloDebugDumpDir = "/data/vendor/camera/debug_dump/";
// The most bytes of the debug configuration file that are read: a larger file
// is refused. Dozens of parameter sets, each with base tables in text, fit.
inline constexpr size_t kDimloDebugConfigMaxBytes = size_t{1} << 20;
// The most statistics dumps written under one latch value, by all contexts of
// the process together: ten seconds of frames at 30 fps, about 26 MB of 3072
// cells. A debug switch left on cannot fill the data partition; setting the
// latch to a new value starts another run of dumps.
inline constexpr int kDimloMaxDumpsPerLatch = 300;
inline constexpr const char* kDimloEnableProperty = "vendor.camera.debug.dimlo.enable";
inline constexpr const char* kDimloDebugEnableProperty = "vendor.camera.debug.dimlo.debug_enable";
inline constexpr const char* kDimloDebugLatchProperty = "vendor.camera.debug.dimlo.debug_latch";
inline constexpr const char* kDimloBaseTableGeneratorProperty =
    "vendor.camera.debug.enable_dimlo_basetable_generator";

// One cache entry.
struct DimloControllerState {
  Time update_time;
  std::shared_ptr<const LscTuningBlockInternal> tuning;
};

// DimloControllerCache
//
// Look-ups take the shared lock and hand back a copy of the entry (the block is
// shared, so it outlives a later replacement); stores and refreshes take the
// exclusive lock. No operation fails.
class DimloControllerCache {
 public:
  // Inserts the entry or replaces the one stored under `name`.
  void SetState(std::string_view name, std::unique_ptr<DimloControllerState> state);
  std::optional<DimloControllerState> GetState(std::string_view name) const;
  // The entry when now - update_time <= max_age (an entry stamped after `now` is
  // fresh too), else nullopt.
  std::optional<DimloControllerState> GetFreshState(std::string_view name, Time now,
                                                    Duration max_age) const;
  // Moves the entry's update_time to `now`; nothing when there is no entry.
  void Refresh(std::string_view name, Time now);

 private:
  mutable std::shared_mutex mutex_;
  FlatHashMap<std::string, std::unique_ptr<DimloControllerState>> states_;
};

// DimloDebugConfigurator
//
// Everything here is off unless "vendor.camera.debug.dimlo.debug_enable" reads
// as true. The configuration file is read when the latch property differs from
// the latch of the last successful read (0 at first, so a latch of 0 reads
// nothing); a file that does not parse, is not a regular file or is larger than
// kDimloDebugConfigMaxBytes keeps the configuration in force.
class DimloDebugConfigurator {
 public:
  bool GetDebugEnable() const;
  Status UpdateDebugConfigFromFile();
  // The set for `frame`: set i holds for duration_frames[i] frames, cyclically.
  // The set stays owned by the configurator.
  StatusOr<const dimlo::DebugParameters*> GetFrameDebugParameters(int64_t frame);
  // The set's tint_visualization_gain, 1 when it has none or on any failure
  // (logged as ReportFailure does).
  float GetTintVisualizationGain(int64_t frame);
  // Logs `said` as a warning when its `cause` is news: a missing or broken file
  // fails every use on every frame (the set, the tint gain, the dump), so a
  // cause is said once, and again only after another cause was said or a frame
  // got its set.
  void ReportFailure(int line, const Status& cause, const Status& said);
  void ReportFailure(int line, const Status& cause) { ReportFailure(line, cause, cause); }

  const dimlo::DimloDebugConfig& config() const { return config_; }
  // The latch value of the configuration in force (0: none was read).
  int32_t latch() const { return latch_; }

 private:
  dimlo::DimloDebugConfig config_;
  int32_t latch_ = 0;
  std::string reported_cause_;  // empty: nothing said since a frame got its set
};

// The algorithm's tables from a tuning message's: height x width grids filled
// from the row-major lists (missing values read as 0); sizes below 1 only resize.
void LscTablesProtoToDimlo(const kestcam::LscTables& tables, dimlo::LscTables* out);

// Where a read-out region sits on the sensor, as the algorithm takes it: the
// image size and the margins that the crop cuts off on each side.
dimlo::SensorCrop SensorCropFromRoi(const GenericRoi<int>& roi);

// DimloContextImpl
//
// One stream's correction; one thread at a time. Holds the algorithm instance,
// the base-table generator and the algorithm's table and statistics grids
// between frames.
class DimloContextImpl : public DimloContext {
 public:
  DimloContextImpl(std::shared_ptr<const TuningController> tuning_controller,
                   DimloControllerCache* controller_cache, std::string_view name);
  ~DimloContextImpl() override;

  Status Process(const InputData& input, OutputData& output) override;

  // The chip's operations.
  virtual Status FinalizeOutput(const LscTuningBlockInternal* block, OutputData& output) = 0;
  virtual std::unique_ptr<LscTuningBlockInternal> MakeTuningBlock() = 0;
  virtual std::unique_ptr<LscTuningBlockInternal> CloneTuningBlock(
      const LscTuningBlockInternal& block) const = 0;
  virtual Status ValidateInputTuningBlock(const LscTuningBlockInternal* block) const = 0;
  virtual Status CopyTuningParams(const InputData& input, const LscTuningBlockInternal& source,
                                  LscTuningBlockInternal* target) const = 0;
  virtual bool GetEnableCentralNormalization() const { return true; }

  // Keeps the stream's cache entry fresh while the algorithm is skipped: a fresh
  // entry (8 s at the frame's time) is refreshed to it, a stale one left alone.
  Status RefreshCache(const InputData& input);
  // The block this context stored last; before its first store, a fresh entry
  // stored under its name by an earlier context; else null.
  std::shared_ptr<const LscTuningBlockInternal> GetLastGoodTuning(const InputData& input) const;
  // Remembers the block and stores it under the context's name at the frame's time.
  Status CacheOutput(std::unique_ptr<LscTuningBlockInternal> block, const InputData& input);

  // Makes the algorithm instance of the wanted version, gives it the learned tint
  // profile and the sensor crop of `roi`, and gives the base-table generator its
  // basis tables cropped to `roi`; the work is done only when the version, the
  // region or the generator's presence changed.
  Status InitDimlo(const kestcam::DimloStaticParam& static_param, const GenericRoi<int>& roi);

  // Writes the frame's statistics cells under the dump folder while the debug
  // configuration asks for dumps, up to kDimloMaxDumpsPerLatch of them.
  void DumpFrameData(const InputData& input);

  const std::string& name() const { return name_; }
  dimlo::Dimlo* dimlo() const { return dimlo_.get(); }
  dimlo::BaseTableGenerator* base_table_generator() const { return base_table_generator_.get(); }
  // The statistics of the last processed frame, as the algorithm received them.
  const dimlo::LscStats& lsc_stats() const { return lsc_stats_; }

 private:
  // Finalises the block and, when that succeeds, moves it into the cache.
  Status FinalizeAndCache(std::unique_ptr<LscTuningBlockInternal> block, const InputData& input,
                          OutputData& output);
  void ApplyOverrides(LscTuningBlockInternal* clone);

  std::shared_ptr<const TuningController> tuning_controller_;
  std::shared_ptr<const LscTuningBlockInternal> last_output_;
  Time last_process_time_;  // the Unix epoch: never
  std::unique_ptr<dimlo::Dimlo> dimlo_;
  dimlo::LscTables lsc_tables_;
  dimlo::LscStats lsc_stats_;
  GenericRoi<int> sensor_roi_;
  int64_t frame_number_ = -1;
  DimloControllerCache* controller_cache_;
  std::string name_;
  std::unique_ptr<dimlo::BaseTableGenerator> base_table_generator_;
  DimloDebugConfigurator debug_configurator_;
};

// DimloControllerImpl
//
// Owns the cache shared by its contexts; it must outlive them.
class DimloControllerImpl : public DimloController {
 public:
  explicit DimloControllerImpl(std::shared_ptr<const TuningController> tuning_controller);
  ~DimloControllerImpl() override;

  std::string GetInstanceName() const override { return "DimloControllerImpl"; }

  DimloControllerCache* cache() const { return cache_.get(); }

 protected:
  std::unique_ptr<DimloControllerCache> cache_;
  std::shared_ptr<const TuningController> tuning_controller_;
};

}  // namespace cadmo
