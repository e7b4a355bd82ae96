// ispture/shading/bvq_dimlo_controller_impl.h
//
// The chip's correction controller and context: lens-shading blocks of
// kestcam::brindlecove::LscTuning, and an output of the full tables, the block to
// program (factorised into a 16 x 12 luma gain grid when luma shading is on) and
// that grid.
//
// Example:
//   auto controller = cadmo::CreateBvqDimloController(tuning_controller);
//   controller->GetInstanceName();  // "DimloControllerImpl"
#pragma once

#include <memory>
#include <string_view>

#include "cadmo/dimlo_data.h"
#include "ispture/export.h"
#include "ispture/shading/dimlo_controller_impl.h"

namespace cadmo {

// The luma gain grid of this chip.
inline constexpr int kLumaLscWidth = 16;
inline constexpr int kLumaLscHeight = 12;

class BvqDimloContextImpl : public DimloContextImpl {
 public:
  using DimloContextImpl::DimloContextImpl;
  ~BvqDimloContextImpl() override = default;

  // A null block outputs unity tables of 33 x 25. Sets has_output, full_tuning
  // (a copy), lsc_tuning and luma_lsc.
  Status FinalizeOutput(const LscTuningBlockInternal* block, OutputData& output) override;
  std::unique_ptr<LscTuningBlockInternal> MakeTuningBlock() override;
  std::unique_ptr<LscTuningBlockInternal> CloneTuningBlock(const LscTuningBlockInternal& block) const override;
  // OK for a lens-shading block that carries dynamic_param.lsc_tables (even empty).
  Status ValidateInputTuningBlock(const LscTuningBlockInternal* block) const override;
  Status CopyTuningParams(const InputData& input, const LscTuningBlockInternal& source,
                          LscTuningBlockInternal* target) const override;
  bool GetEnableCentralNormalization() const override { return false; }
};

class BvqDimloControllerImpl : public DimloControllerImpl {
 public:
  using DimloControllerImpl::DimloControllerImpl;
  ~BvqDimloControllerImpl() override = default;

  // A new context on every call; contexts of one name share one cache entry.
  StatusOr<std::shared_ptr<DimloContext>> AcquireContext(std::string_view name) override;
};

// CreateBvqDimloController()
//
// A controller over `tuning_controller` with an empty cache. A null tuning
// controller makes every Process() fail with failed-precondition.
ISPTURE_EXPORT std::unique_ptr<DimloController> CreateBvqDimloController(
    std::shared_ptr<const TuningController> tuning_controller);

}  // namespace cadmo
