// ispture/framework/common_tuning_controller.h
//
// CommonTuningController: what the camera service talks to for image-quality
// tuning. It makes a tuning point per request, maps a point to a tuning use case
// (with debug overrides and fallbacks), answers a request for named blocks with
// a bundle of filled block messages (reusing each block's last tuning while the
// point has not changed), writes the use case into result metadata and, while
// capture sessions are open, signals reported points' fences on its own
// "TuningSig" thread.
//
// A block whose fill fails is never served as if it had been tuned. The request
// that tried it fails with the fill's status (and logs it once); the failure is
// then cached like a tuned block, so that while the tuning point stays the same
// later requests get a bundle of every other block they asked for, without the
// failed one (`GetBlock` gives null for it), and the provider is not asked again.
// A changed point tries the block afresh.
//
// Example:
//   cadmo::CommonTuningController<BlockTuple, BlockPointerTuple> c(
//       "bvq-tuning-controller", product, std::move(provider), names, build, bypassed);
//   auto point = c.CreateTuningPoint(use_case, info, coordinates, frame);
//   auto bundle = c.Interpolate(point, {"BlcTuning", "WbTuning"});
//   c.NotifyCaptureSessionOpen();
//   c.SignalProducedTuningPoint(point);   // fence signalled on "TuningSig"
//   c.NotifyCaptureSessionClose();        // every reported point signalled first
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>

#include "cadmo/camera_metadata.h"
#include "cadmo/containers.h"
#include "cadmo/status.h"
#include "cadmo/tuning.h"
#include "cadmo/wait_queue.h"
#include "ispture/framework/common_tuning_point.h"
#include "ispture/framework/tuning_provider_base.h"
#include "ispture/v9_shared/protos/tuning_usecase.pb.h"

namespace cadmo {

// The point as a CommonTuningPoint, or null when it is another kind of point.
inline const CommonTuningPoint* AsCommonTuningPoint(const TuningPoint& point) {
  return dynamic_cast<const CommonTuningPoint*>(&point);
}

// Mapping of a point to its tuning use case, shared by every controller.
StatusOr<std::shared_ptr<kestcam::TuningUsecase>> GenerateCommonTuningUseCase(
    const CommonTuningPoint& point, ProductId product_id);
// Whether the use-case inputs of two points differ (use case, stream size, sensor
// module, sensor-mode rates and gain).
bool CommonTuningUseCaseDiffers(const CommonTuningPoint& a, const CommonTuningPoint& b);

template <typename BlockTuple, typename BlockPointerTuple>
class CommonTuningController : public TuningController {
 public:
  static constexpr size_t kBlockCount = std::tuple_size_v<BlockTuple>;
  static_assert(kBlockCount == std::tuple_size_v<BlockPointerTuple>);

  using BlockFactory = std::function<BlockTuple()>;
  using BypassTest = std::function<bool(uint32_t, std::string_view)>;

  // `create_blocks` and `is_sub_block_bypassed` must be non-empty; `provider` may
  // be null (every request then answers "Invalid provider").
  CommonTuningController(std::string_view instance_name, ProductId product_id,
                         std::unique_ptr<kestcam::TuningProviderBase> provider,
                         const FlatHashMap<std::string_view, size_t>& block_name_map,
                         BlockFactory create_blocks, BypassTest is_sub_block_bypassed);
  // Every capture session must be closed first.
  ~CommonTuningController() override;

  std::string GetInstanceName() const override { return instance_name_; }
  StatusOr<std::shared_ptr<const TuningBundle>> Interpolate(
      std::shared_ptr<const TuningPoint> point,
      const FlatHashSet<std::string_view>& block_names) const override;
  std::shared_ptr<TuningPoint> CreateTuningPoint(const UseCase& use_case, const TuningInfo& tuning_info,
                                                 const TuningCoordinates& coordinates,
                                                 int64_t frame_number) const override;
  StatusOr<bool> IsBlockEnabled(const TuningPoint& point, std::string_view block_name) const override;
  StatusOr<bool> IsTuningPointUpdated(const TuningPoint& a, const TuningPoint& b) const override;
  StatusOr<int32_t> GetUseCaseValue(const TuningPoint& point) const override;
  Status SignalProducedTuningPoint(std::shared_ptr<TuningPoint> point) override;
  Status UpdateTuningMetadata(const TuningPoint& point, CameraMetadata* metadata) const override;
  void NotifyCaptureSessionOpen() override;
  void NotifyCaptureSessionClose() override;

  virtual StatusOr<std::shared_ptr<const TuningBundle>> FillSubBlocksTuning(
      const CommonTuningPoint& point, const FlatHashSet<std::string_view>& block_names) const;

  bool IsTuningUseCaseUpdated(const CommonTuningPoint& a, const CommonTuningPoint& b) const {
    return CommonTuningUseCaseDiffers(a, b);
  }
  static StatusOr<std::shared_ptr<kestcam::TuningUsecase>> GenerateTuningUseCase(
      const CommonTuningPoint& point, ProductId product_id) {
    return GenerateCommonTuningUseCase(point, product_id);
  }

 protected:
  kestcam::TuningProviderBase* mutable_tuning_provider() const { return tuning_provider_.get(); }

 private:
  struct BlockCache {
    BlockPointerTuple blocks;
    std::array<std::unique_ptr<CommonTuningPoint>, kBlockCount> tuning_points;
    // Per block, whether its entry is a failed fill (its block then null).
    std::array<bool, kBlockCount> failed{};
  };
  struct Request;

  template <size_t I>
  void FillBlock(Request& request, BlockTuple& work) const;
  template <size_t... I>
  void FillBlocks(Request& request, BlockTuple& work, std::index_sequence<I...>) const;
  void SignalThreadFunction();

  std::string instance_name_;
  ProductId product_id_;
  std::unique_ptr<kestcam::TuningProviderBase> tuning_provider_;
  mutable std::mutex block_cache_mutex_;
  std::unique_ptr<BlockCache> block_cache_;
  FlatHashMap<std::string_view, size_t> block_name_map_;
  bool use_sensor_bringup_tuning_ = false;
  kestcam::CameraUsecase forced_camera_usecase_ = kestcam::INVALID_CAMERA_USECASE;
  std::unique_ptr<std::thread> signal_thread_;
  std::unique_ptr<WaitQueue<std::shared_ptr<TuningPoint>>> tuning_point_queue_;
  std::mutex session_mutex_;
  uint32_t open_session_count_ = 0;
  BlockFactory create_blocks_;
  BypassTest is_sub_block_bypassed_;
};

}  // namespace cadmo
