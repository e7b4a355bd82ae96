// The common tuning controller: use-case mapping, the per-block cache, block
// queries, result metadata and the signalling thread. Instantiated for the
// chip's 25-block registry.
#include "ispture/framework/common_tuning_controller.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "cadmo/log.h"
#include "cadmo/system_properties.h"
#include "ispture/framework/base_helpers.h"
#include "ispture/framework/bvq_tuning_blocks.h"
#include "ispture/framework/isp_tuning_block.h"
#include "ispture/framework/metadata_tags.h"
#include "ispture/framework/rate_limit.h"
#include "ispture/framework/tuning_controller_util.h"

namespace cadmo {
namespace {

constexpr const char* kFile = "ispture/common_tuning_controller";

void Log(LogSeverity severity, int line, const std::string& text) { LogLine(severity, kFile, line, text); }

// The limiter decides only whether the text is written. Callers have already built the string by
// then, so its cost is paid on suppressed calls too.
void LogLimited(LogRateLimiter& limiter, LogSeverity severity, int line, const std::string& text) {
  if (limiter.ShouldLog()) Log(severity, line, text);
}

std::string UsecaseText(const kestcam::TuningUsecase& u) {
  return "sensor " + std::to_string(u.camera_sensor()) + ", " + kestcam::SensorMode_Name(u.sensor_mode()) + ", " +
         kestcam::CameraUsecase_Name(u.camera_usecase());
}

// Gives each return path of the mapping the same type and a newly allocated use case that no other
// result shares.
StatusOr<std::shared_ptr<kestcam::TuningUsecase>> Shared(kestcam::TuningUsecase usecase) {
  return std::make_shared<kestcam::TuningUsecase>(std::move(usecase));
}

}  // namespace

// Resolves sensor, mode and camera use case in that order; for each, a set override wins over the
// converted value, even an invalid one. The fallbacks differ: an unknown sensor is replaced by the
// bring-up sensor and the mapping goes on, while an unknown mode or camera use case gives up the
// whole result for the product's default. None of the paths returns an error.
StatusOr<std::shared_ptr<kestcam::TuningUsecase>> GenerateCommonTuningUseCase(const CommonTuningPoint& point,
                                                                              ProductId product_id) {
  // One limiter per message, so that a frequent message does not use up the allowance of another.
  // Being function statics, they are shared by all controllers in the process.
  static LogRateLimiter sensor_override(5), mode_override(5), usecase_override(5);
  static LogRateLimiter no_sensor(5), no_mode(5), no_usecase(5);
  // Bring-up tuning is decided before anything is converted, so the three overrides have no effect
  // while it is on.
  if (point.use_sensor_bringup_tuning_) return Shared(GetDefaultTuningUsecase(product_id));

  CameraSensor sensor = ConvertToCameraSensor(product_id, point.tuning_info_.sensor_module_spec);
  // Zero means no override, and it is what CreateTuningPoint passes. The test comes before the
  // validity check so that an override also serves a sensor that could not be converted.
  if (point.camera_sensor_override_ != 0) {
    LogLimited(sensor_override, LogSeverity::kInfo, PublishedLine(55),
               "Overriding isp tuning CameraSensor due to debug flag.\nOriginal CameraSensor: " +
                   std::to_string(sensor) + "\nNew CameraSensor " + std::to_string(point.camera_sensor_override_));
    sensor = point.camera_sensor_override_;
  } else if (sensor == INVALID_CAMERA_SENSOR) {
    sensor = ConvertToSensorBringup(product_id);
    LogLimited(no_sensor, LogSeverity::kWarning, PublishedLine(115), "INVALID_CAMERA_SENSOR. Using sensor bringup");
  }

  kestcam::SensorMode mode = ConvertToSensorMode(product_id, point.tuning_info_.sensor_mode_info,
                                                 point.tuning_info_.stream_size, point.use_case_);
  if (point.sensor_mode_override_ != kestcam::INVALID_SENSOR_MODE) {
    LogLimited(mode_override, LogSeverity::kInfo, PublishedLine(69),
               "Overriding isp tuning SensorMode due to debug flag.\nOriginal SensorMode: " +
                   kestcam::SensorMode_Name(mode) + "\nNew SensorMode " +
                   kestcam::SensorMode_Name(point.sensor_mode_override_));
    mode = point.sensor_mode_override_;
  } else if (mode == kestcam::INVALID_SENSOR_MODE) {
    LogLimited(no_mode, LogSeverity::kWarning, PublishedLine(124), "INVALID_SENSOR_MODE. Using default");
    // The default replaces all three fields, so a sensor found or overridden above is dropped as
    // well.
    return Shared(GetDefaultTuningUsecase(product_id));
  }

  kestcam::CameraUsecase usecase = ConvertToCameraUseCase(point.use_case_);
  if (point.camera_usecase_override_ != kestcam::INVALID_CAMERA_USECASE) {
    LogLimited(usecase_override, LogSeverity::kInfo, PublishedLine(83),
               "Overriding isp tuning CameraUsecase due to debug flag.\nOriginal CameraUsecase: " +
                   kestcam::CameraUsecase_Name(usecase) + "\nNew CameraUsecase " +
                   kestcam::CameraUsecase_Name(point.camera_usecase_override_));
    usecase = point.camera_usecase_override_;
  } else if (usecase == kestcam::INVALID_CAMERA_USECASE) {
    LogLimited(no_usecase, LogSeverity::kWarning, PublishedLine(133), "INVALID_CAMERA_USECASE. Using default");
    return Shared(GetDefaultTuningUsecase(product_id));
  }

  kestcam::TuningUsecase result;
  result.set_camera_sensor(sensor);
  result.set_sensor_mode(mode);
  result.set_camera_usecase(usecase);
  return Shared(std::move(result));
}

// Compares the inputs of the use-case mapping field by field instead of generating two use cases.
// Two points that differ only in torch_on already give true at the first test. Coordinates are not
// looked at here; IsTuningPointUpdated compares them itself. A new input of the mapping needs a
// comparison here too, or a change in it goes unnoticed.
bool CommonTuningUseCaseDiffers(const CommonTuningPoint& a, const CommonTuningPoint& b) {
  const UseCase& ua = a.use_case_;
  const UseCase& ub = b.use_case_;
  if (ua.stream_mode != ub.stream_mode || ua.torch_on != ub.torch_on || ua.hdr_on != ub.hdr_on ||
      ua.night_mode != ub.night_mode || ua.first_party_client != ub.first_party_client ||
      !(ua.color_space == ub.color_space) || ua.dynamic_range_profile != ub.dynamic_range_profile ||
      ua.face_auth_session_type != ub.face_auth_session_type) {
    return true;
  }
  const TuningInfo& ia = a.tuning_info_;
  const TuningInfo& ib = b.tuning_info_;
  if (ia.stream_size.width != ib.stream_size.width || ia.stream_size.height != ib.stream_size.height ||
      !(ia.sensor_module_spec == ib.sensor_module_spec)) {
    return true;
  }
  const TuningSensorModeInfo& ma = ia.sensor_mode_info;
  const TuningSensorModeInfo& mb = ib.sensor_mode_info;
  return ma.mode_frame_rate != mb.mode_frame_rate || ma.target_fps_min != mb.target_fps_min ||
         ma.target_fps_max != mb.target_fps_max || ma.max_analog_gain != mb.max_analog_gain;
}

template <typename BT, typename BPT>
CommonTuningController<BT, BPT>::CommonTuningController(std::string_view instance_name, ProductId product_id,
                                                        std::unique_ptr<kestcam::TuningProviderBase> provider,
                                                        const FlatHashMap<std::string_view, size_t>& block_name_map,
                                                        BlockFactory create_blocks, BypassTest is_sub_block_bypassed)
    : instance_name_(instance_name),
      product_id_(product_id),
      tuning_provider_(std::move(provider)),
      block_cache_(std::make_unique<BlockCache>()),
      block_name_map_(block_name_map),
      create_blocks_(std::move(create_blocks)),
      is_sub_block_bypassed_(std::move(is_sub_block_bypassed)) {
  const SystemProperties& properties = SystemProperties::GetInstance();
  // The product's default comes first and the property replaces it only when it reads as a bool.
  // With a default of true, the property set to false gives false, and an unset property leaves
  // true.
  use_sensor_bringup_tuning_ = DefaultsToSensorBringup(product_id_);
  if (auto bringup = properties.GetAs<bool>("vendor.camera.debug.enable_sensor_bringup_tuning"); bringup.ok()) {
    use_sensor_bringup_tuning_ = *bringup;
  }
  // The property holds the numeric value of the enum. A value equal to INVALID_CAMERA_USECASE acts
  // as no override, because the mapping tests for exactly that value.
  if (auto forced = properties.GetAs<int>("vendor.camera.debug.force_isp_tuning_camera_usecase"); forced.ok()) {
    forced_camera_usecase_ = static_cast<kestcam::CameraUsecase>(*forced);
  }
}

template <typename BT, typename BPT>
CommonTuningController<BT, BPT>::~CommonTuningController() {
  // Sessions left open would leave the thread running on a dead controller.
  std::lock_guard<std::mutex> lock(session_mutex_);
  // Closing has to come before joining: the thread loops until Wait() returns false, so a join on
  // an open queue would not return. After balanced opens and closes both pointers are null and
  // nothing is left to do here.
  if (tuning_point_queue_ != nullptr) tuning_point_queue_->Close();
  if (signal_thread_ != nullptr && signal_thread_->joinable()) signal_thread_->join();
}

template <typename BT, typename BPT>
std::shared_ptr<TuningPoint> CommonTuningController<BT, BPT>::CreateTuningPoint(
    const UseCase& use_case, const TuningInfo& tuning_info, const TuningCoordinates& coordinates,
    int64_t frame_number) const {
  // Sensor and mode get their "no override" values, so on points made here only the camera use
  // case can be forced.
  return std::make_shared<CommonTuningPoint>(use_case, tuning_info, coordinates, use_sensor_bringup_tuning_,
                                             CameraSensor{0}, kestcam::INVALID_SENSOR_MODE,
                                             forced_camera_usecase_, frame_number);
}

// Validates and then delegates. The shared pointer taken by value keeps the point alive during the
// fill, which works on a plain reference to it. A missing provider or point is a failed
// precondition, whereas a point of another kind is an invalid argument.
template <typename BT, typename BPT>
StatusOr<std::shared_ptr<const TuningBundle>> CommonTuningController<BT, BPT>::Interpolate(
    std::shared_ptr<const TuningPoint> point, const FlatHashSet<std::string_view>& block_names) const {
  if (tuning_provider_ == nullptr) return FailedPreconditionError("Invalid provider");
  if (point == nullptr) return FailedPreconditionError("Invalid tuning point");
  const CommonTuningPoint* common = AsCommonTuningPoint(*point);
  if (common == nullptr) return InvalidArgumentError("Invalid tuning point");
  return FillSubBlocksTuning(*common, block_names);
}

// The state of one FillSubBlocksTuning call, passed from block to block. It refers to the caller's
// point and must not outlive that call. FillSubBlocksTuning initialises the members by position,
// so reordering them or inserting one means changing that initialiser too.
template <typename BT, typename BPT>
struct CommonTuningController<BT, BPT>::Request {
  const CommonTuningPoint& point;
  kestcam::TuningUsecase usecase;
  kestcam::CameraState state;
  uint32_t bypass_mask = 0;
  std::array<bool, kBlockCount> requested{};
  Status status;
  IspTuningBundle bundle;

  // Keeps the first error: after OK, error A and error B the status is still A.
  void Merge(const Status& s) {
    if (status.ok()) status = s;
  }
};

template <typename BT, typename BPT>
template <size_t I>
void CommonTuningController<BT, BPT>::FillBlock(Request& request, BT& work) const {
  // An unrequested block leaves its cache entry alone, even if the point has changed since.
  if (!request.requested[I]) return;
  using Block = std::tuple_element_t<I, BT>;
  // Held through the provider call, so a second thread asking for the same block and point waits
  // and then finds it cached. The lock is released between blocks, so requests for different
  // points can interleave; each still adds its own block to its bundle before letting go.
  std::lock_guard<std::mutex> lock(block_cache_mutex_);
  // A reference to the cache slot, not a copy: once the slot is reassigned below, it shows the new
  // point.
  const std::unique_ptr<CommonTuningPoint>& cached_point = block_cache_->tuning_points[I];
  auto& cached_block = std::get<I>(block_cache_->blocks);
  if (cached_point != nullptr) {
    StatusOr<bool> updated = IsTuningPointUpdated(request.point, *cached_point);
    // If the comparison itself fails, the code falls through and fills the block again.
    if (updated.ok() && !*updated) {
      // A failed fill stays out of the bundle until the point changes.
      if (!block_cache_->failed[I]) request.Merge(request.bundle.AddBlock(cached_block));
      return;
    }
  }
  Block& block = std::get<I>(work);
  // A bypassed block is still filled; the flag is handed to the provider instead of skipping the
  // call.
  const bool bypassed = is_sub_block_bypassed_(request.bypass_mask, block.GetName());
  const Status filled = tuning_provider_->FillSubBlockTuning(request.usecase, request.state,
                                                             block.mutable_tuning(), true, bypassed);
  // The request that runs into the failure returns it. A repeat with the same point takes the
  // cached branch above, merges no error and gets a bundle without this block.
  request.Merge(filled);
  // Tied to block 0 so that one change of use case is not logged again for each of the other
  // blocks; a request without block 0 logs nothing. It must run before the slot is overwritten,
  // since cached_point would then refer to the new point and no change would be seen.
  if (I == 0 && (cached_point == nullptr || IsTuningUseCaseUpdated(request.point, *cached_point))) {
    Log(LogSeverity::kVerbose, PublishedLine(399), "Tuning usecase is updated: " + UsecaseText(request.usecase));
  }
  // The point is copied because the request only borrows it. It is stored on failure too, which is
  // what makes the failure a cached result.
  block_cache_->tuning_points[I] = std::make_unique<CommonTuningPoint>(request.point);
  block_cache_->failed[I] = !filled.ok();
  if (!filled.ok()) {
    // Cached as a failure: requests for the same point leave the block out
    // instead of failing whole, and this is said once, here.
    cached_block = nullptr;
    Log(LogSeverity::kError, PublishedLine(401),
        std::string(block.GetName()) + " is left out of the bundles of this tuning point: " +
            std::string(filled.message()));
    return;
  }
  // The message is moved out of the scratch block, which must not be read afterwards. A new object
  // is made for each fill, so holders of the previous cached pointer keep an unchanged block.
  auto fresh = std::make_shared<Block>(std::move(*block.mutable_tuning()));
  cached_block = fresh;
  request.Merge(request.bundle.AddBlock(std::move(fresh)));
}

// The comma fold runs from index 0 upwards, so blocks are handled in registry order, whatever the
// order of the names in the set. A failing block does not stop the later ones, which are still
// filled and cached.
template <typename BT, typename BPT>
template <size_t... I>
void CommonTuningController<BT, BPT>::FillBlocks(Request& request, BT& work, std::index_sequence<I...>) const {
  (FillBlock<I>(request, work), ...);
}

// Maps the point to a use case once for all blocks, marks the requested indexes and then fills
// them. All names are checked before the first fill, so an unknown name leaves the cache
// untouched. An empty set gives an empty bundle, not an error.
template <typename BT, typename BPT>
StatusOr<std::shared_ptr<const TuningBundle>> CommonTuningController<BT, BPT>::FillSubBlocksTuning(
    const CommonTuningPoint& point, const FlatHashSet<std::string_view>& block_names) const {
  if (tuning_provider_ == nullptr) return FailedPreconditionError("Invalid provider");
  StatusOr<std::shared_ptr<kestcam::TuningUsecase>> usecase = GenerateTuningUseCase(point, product_id_);
  if (!usecase.ok()) return usecase.status();
  Request request{point, **usecase, ConvertToCameraState(point), point.tuning_info_.sub_block_bypass_mask, {},
                  OkStatus(), IspTuningBundle()};
  for (std::string_view name : block_names) {
    auto it = block_name_map_.find(name);
    // The name map comes from outside the class, so the index is checked as well; a larger one
    // would write past the end of the requested array.
    if (it == block_name_map_.end() || it->second >= kBlockCount) {
      return InvalidArgumentErrorBuilder({PublishedLine(355), kFile})
             << "Unrecognized block name: " << std::string(name);
    }
    request.requested[it->second] = true;
  }
  // Scratch blocks belonging to this call; the provider writes into them and never into a block
  // that the cache already shares.
  BT work = create_blocks_();
  FillBlocks(request, work, std::make_index_sequence<kBlockCount>());
  // One error discards the whole bundle, but blocks that were filled stay cached, so a retry with
  // the same point does not fill them again.
  if (!request.status.ok()) return request.status;
  return std::shared_ptr<const TuningBundle>(std::make_shared<IspTuningBundle>(std::move(request.bundle)));
}

// Answers from the point's own use case if the provider has tuning for it, and from the product's
// default use case otherwise. Nothing is filled and the block cache is not used.
template <typename BT, typename BPT>
StatusOr<bool> CommonTuningController<BT, BPT>::IsBlockEnabled(const TuningPoint& point,
                                                              std::string_view block_name) const {
  static LogRateLimiter missing_usecase(10);
  if (tuning_provider_ == nullptr) return FailedPreconditionError("Invalid provider");
  const CommonTuningPoint* common = AsCommonTuningPoint(point);
  if (common == nullptr) return InvalidArgumentError("Invalid tuning point");
  if (!block_name_map_.contains(block_name)) {
    return FailedPreconditionErrorBuilder({PublishedLine(189), kFile})
           << "Invalid block name " << std::string(block_name);
  }
  StatusOr<std::shared_ptr<kestcam::TuningUsecase>> usecase = GenerateTuningUseCase(*common, product_id_);
  if (!usecase.ok()) return usecase.status();
  const std::string name(block_name);
  if (tuning_provider_->HasTuningUsecase(**usecase)) {
    // Tested before the provider is asked, so a bypassed block is reported as off even if its
    // tuning enables it.
    if (is_sub_block_bypassed_(common->tuning_info_.sub_block_bypass_mask, block_name)) return false;
    return tuning_provider_->IsSubBlockEnabled(**usecase, name, false);
  }
  LogLimited(missing_usecase, LogSeverity::kWarning, PublishedLine(207),
             "Cannot find tuning use case: " + UsecaseText(**usecase) +
                 ". Using default tuning for IsSubBlockEnabled().");
  return tuning_provider_->IsSubBlockEnabled(GetDefaultTuningUsecase(product_id_), name, false);
}

// True if the coordinates or the use case differ. FillBlock uses this as its cache test, so
// whatever is not compared here does not cause a refill.
template <typename BT, typename BPT>
StatusOr<bool> CommonTuningController<BT, BPT>::IsTuningPointUpdated(const TuningPoint& a,
                                                                    const TuningPoint& b) const {
  const CommonTuningPoint* ca = AsCommonTuningPoint(a);
  const CommonTuningPoint* cb = AsCommonTuningPoint(b);
  if (ca == nullptr || cb == nullptr) return InvalidArgumentError("Invalid tuning point");
  return !(ca->coordinates_ == cb->coordinates_) || IsTuningUseCaseUpdated(*ca, *cb);
}

// Returns the converted sensor mode alone, not the camera use case. It skips
// GenerateTuningUseCase, so bring-up tuning and overrides do not show, and an invalid mode is an
// error here instead of falling back to the default.
template <typename BT, typename BPT>
StatusOr<int32_t> CommonTuningController<BT, BPT>::GetUseCaseValue(const TuningPoint& point) const {
  const CommonTuningPoint* common = AsCommonTuningPoint(point);
  if (common == nullptr) return InvalidArgumentError("Invalid tuning point");
  const kestcam::SensorMode mode = ConvertToSensorMode(product_id_, common->tuning_info_.sensor_mode_info,
                                                       common->tuning_info_.stream_size, common->use_case_);
  if (mode == kestcam::INVALID_SENSOR_MODE) return InvalidArgumentError("Cannot get a valid use case");
  return static_cast<int32_t>(mode);
}

template <typename BT, typename BPT>
Status CommonTuningController<BT, BPT>::UpdateTuningMetadata(const TuningPoint& point,
                                                             CameraMetadata* metadata) const {
  if (metadata == nullptr) return InternalError("response metadata is nullptr");
  const CommonTuningPoint* common = AsCommonTuningPoint(point);
  if (common == nullptr) return InvalidArgumentError("Invalid tuning point");
  StatusOr<std::shared_ptr<kestcam::TuningUsecase>> usecase = GenerateTuningUseCase(*common, product_id_);
  if (!usecase.ok()) return usecase.status();
  // Readers of the tag depend on this order: sensor, mode, camera use case. The values come from
  // the same mapping as the fill, so overrides and fallbacks are included.
  const int values[] = {static_cast<int>((*usecase)->camera_sensor()), static_cast<int>((*usecase)->sensor_mode()),
                        static_cast<int>((*usecase)->camera_usecase())};
  return UpdateMetadata(kTuningUseCaseTag, Span<const int>(values, 3), metadata);
}

template <typename BT, typename BPT>
Status CommonTuningController<BT, BPT>::SignalProducedTuningPoint(std::shared_ptr<TuningPoint> point) {
  // Under the session lock, so that a report racing the last close never reaches
  // a queue that the close is destroying; the push itself never blocks.
  std::lock_guard<std::mutex> lock(session_mutex_);
  // The queue exists only while a session is open; without one the point is dropped and the result
  // is still OK.
  if (tuning_point_queue_ != nullptr) tuning_point_queue_->push(point);
  return OkStatus();
}

// Sessions are counted and share one queue and one thread. The open that takes the count from 0 to
// 1 creates them; one that takes it from 1 to 2 only counts.
template <typename BT, typename BPT>
void CommonTuningController<BT, BPT>::NotifyCaptureSessionOpen() {
  std::lock_guard<std::mutex> lock(session_mutex_);
  if (open_session_count_++ != 0) return;
  // Must come before the thread is started, because the thread reads the pointer as its first
  // step.
  tuning_point_queue_ = std::make_unique<WaitQueue<std::shared_ptr<TuningPoint>>>();
  try {
    signal_thread_ = std::make_unique<std::thread>(&CommonTuningController::SignalThreadFunction, this);
  } catch (const std::system_error& e) {
    // No thread: the open is undone, so that a later open tries again.
    Log(LogSeverity::kError, PublishedLine(416), std::string("Couldn't start the signalling thread: ") + e.what());
    signal_thread_.reset();
    tuning_point_queue_.reset();
    // Unless another open succeeds first, the close that pairs with this open finds a count of 0
    // and is logged and ignored.
    open_session_count_ = 0;
  }
}

template <typename BT, typename BPT>
void CommonTuningController<BT, BPT>::NotifyCaptureSessionClose() {
  std::lock_guard<std::mutex> lock(session_mutex_);
  // Without this check the count would drop below zero, and the next open would see a nonzero
  // count and start no thread.
  if (open_session_count_ == 0) {
    Log(LogSeverity::kError, PublishedLine(423), "NotifyCaptureSessionClose without an open capture session; ignored.");
    return;
  }
  // With two sessions open, the first close takes the count to 1 and returns here; the second
  // reaches 0 and shuts the thread down.
  if (--open_session_count_ != 0) return;
  // The order matters: closing ends the thread's loop, joining waits for it, and only then may the
  // queue go, since the thread uses it through a raw pointer. The session lock is held throughout,
  // so a new open waits until the old thread has ended.
  tuning_point_queue_->Close();
  signal_thread_->join();
  signal_thread_.reset();
  tuning_point_queue_.reset();
}

template <typename BT, typename BPT>
void CommonTuningController<BT, BPT>::SignalThreadFunction() {
  // The opener creates the queue before the thread and changes it again only
  // after joining the thread, so the thread reads it without the session lock
  // (which a close holds while it joins).
  WaitQueue<std::shared_ptr<TuningPoint>>* queue = tuning_point_queue_.get();
  if (queue == nullptr) {
    Log(LogSeverity::kFatal, PublishedLine(432),
        "Check failed: tuning_point_queue_ != nullptr tunint_point_queue_ must be created before starting the "
        "signalling thread!");
    return;
  }
  // SCHED_OTHER accepts only a static priority of 0; the thread's weight within that policy is set
  // by the nice value below. Failing to set either is logged and the thread carries on, since it
  // can signal fences at its inherited priority.
  sched_param param{};
  param.sched_priority = 0;
  if (const int e = pthread_setschedparam(pthread_self(), SCHED_OTHER, &param); e != 0) {
    Log(LogSeverity::kWarning, PublishedLine(442),
        "Couldn't set scheduler parameters priority = 0 : " + std::string(std::strerror(e)) + "(" +
            std::to_string(e) + ")");
  }
  // Linux keeps the nice value per thread, so passing the thread id raises this thread alone. A
  // negative value needs a privilege that the process may lack.
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -10) != 0) {
    // Saved at once, because building the log text could change errno. The pthread call above
    // returns its error code instead of setting errno.
    const int e = errno;
    Log(LogSeverity::kWarning, PublishedLine(447),
        "Couldn't nice -10 the thread: " + std::string(std::strerror(e)) + "(" + std::to_string(e) + ")");
  }
  pthread_setname_np(pthread_self(), "TuningSig");
  std::shared_ptr<TuningPoint> point;
  // Blocks until a point arrives, and ends the thread when Wait() returns false after a close.
  while (queue->Wait(&point)) {
    // Points that are null or carry no fence are passed over. A failed signal is ignored so that
    // one bad fence does not stop the signalling of later points.
    if (SoftwareFence* fence = point != nullptr ? point->GetFence() : nullptr; fence != nullptr) fence->Signal(OkStatus()).IgnoreError();
  }
  point.reset();
}

template class CommonTuningController<internal::BvqBlockTuple, internal::BvqBlockPointerTuple>;

}  // namespace cadmo
