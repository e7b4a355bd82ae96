// cadmo/tuning.h
//
// The abstract bases that the tuning library implements for the camera service:
// tuning points, tuning blocks (with the richer lens-shading block), bundles of
// blocks, and the tuning controller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "cadmo/camera_metadata.h"
#include "cadmo/camera_types.h"
#include "cadmo/containers.h"
#include "cadmo/fence.h"
#include "cadmo/status.h"

namespace kestcam {
// Declarations are enough here because the classes below use these types only by pointer or
// reference; code that reads their members needs the full definitions.
class LscTables;
class DimloStaticParam;
class DimloDynamicParam;
}  // namespace kestcam

namespace cadmo {

// The record of one capture request. Each point is born with its own unsignalled
// fence; a copy shares the fence of its source.
class TuningPoint {
 public:
  TuningPoint() : fence_(std::make_shared<SoftwareFence>()) {}
  // Copies the shared pointer, not the fence, so a signal on either point is seen by both.
  // Declaring the copy operations also suppresses the implicit moves: moving a TuningPoint copies
  // it, and the source keeps its fence.
  TuningPoint(const TuningPoint&) = default;
  // Drops this point's old fence for the source's; a raw pointer from an earlier GetFence()
  // dangles if this point was the old fence's last owner.
  TuningPoint& operator=(const TuningPoint&) = default;
  virtual ~TuningPoint() = default;

  // The fence's timed wait, through GetFence().
  virtual Status WaitForDone(Duration timeout) const { return GetFence()->WaitForDone(timeout); }
  // The pointer is borrowed and lives only as long as some owner of the fence. WaitForDone() calls
  // this method, so an override also redirects the wait.
  virtual SoftwareFence* GetFence() const { return fence_.get(); }
  virtual StatusOr<std::shared_ptr<TuningPoint>> MakeSdrTuningPoint() const = 0;
  virtual float GetStaggeredHdrRatio() const = 0;

 protected:
  // Must stay non-null, since WaitForDone() dereferences it unchecked through GetFence().
  std::shared_ptr<SoftwareFence> fence_;
};

class TuningBlock {
 public:
  virtual ~TuningBlock() = default;
  virtual std::string GetName() const = 0;
};

// TuningBundle holds and returns blocks as pointers to const, so the setters and GetMutable
// methods must be used before a block is handed over as const.
class LscTuningBlock : public TuningBlock {
 public:
  virtual const kestcam::LscTables& GetLscTables() const = 0;
  virtual kestcam::LscTables* GetMutableLscTables() = 0;
  virtual kestcam::DimloStaticParam* GetMutableDimloStaticParam() = 0;
  virtual kestcam::DimloDynamicParam* GetMutableDimloDynamicParam() = 0;
  virtual bool IsDimloEnabled() const = 0;
  virtual void SetDimloEnabled(bool enabled) = 0;
  virtual bool IsEnabled() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool IsAlscEnabled() const = 0;
  virtual void SetAlscEnabled(bool enabled) = 0;
  virtual Status InitializeDefaultTuning(GenericSize<int> size) = 0;
};

class TuningBundle {
 public:
  virtual ~TuningBundle() = default;
  // The caller shares ownership, so the block can outlive the bundle.
  virtual std::shared_ptr<const TuningBlock> GetBlock(std::string_view name) const = 0;
  virtual Status AddBlock(std::shared_ptr<const TuningBlock> block) = 0;
};

class TuningController {
 public:
  virtual ~TuningController() = default;
  virtual std::string GetInstanceName() const = 0;
  // The set holds views, so the strings behind the names must live through the call.
  virtual StatusOr<std::shared_ptr<const TuningBundle>> Interpolate(
      std::shared_ptr<const TuningPoint> point,
      const FlatHashSet<std::string_view>& block_names) const = 0;
  virtual std::shared_ptr<TuningPoint> CreateTuningPoint(const UseCase& use_case,
                                                         const TuningInfo& tuning_info,
                                                         const TuningCoordinates& coordinates,
                                                         int64_t frame_number) const = 0;
  // Check ok() before reading the value: a failure is distinct from false, and dereferencing a
  // failed StatusOr is undefined.
  virtual StatusOr<bool> IsBlockEnabled(const TuningPoint& point,
                                        std::string_view block_name) const = 0;
  virtual StatusOr<bool> IsTuningPointUpdated(const TuningPoint& a, const TuningPoint& b) const = 0;
  virtual StatusOr<int32_t> GetUseCaseValue(const TuningPoint& point) const = 0;
  virtual Status SignalProducedTuningPoint(std::shared_ptr<TuningPoint> point) = 0;
  virtual Status UpdateTuningMetadata(const TuningPoint& point, CameraMetadata* metadata) const = 0;
  virtual void NotifyCaptureSessionOpen() = 0;
  virtual void NotifyCaptureSessionClose() = 0;
};

}  // namespace cadmo
