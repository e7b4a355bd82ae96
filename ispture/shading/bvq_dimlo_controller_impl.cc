// The chip's correction controller and context: its tuning blocks and the
// finalisation of a frame's output.
#include "ispture/shading/bvq_dimlo_controller_impl.h"

#include <utility>
#include <vector>

#include "cadmo/check.h"
#include "cadmo/log.h"
#include "ispture/framework/lsc_util.h"
#include "ispture/v9_shared/bvq/protos/lsc_param.pb.h"

namespace cadmo {
namespace {

// Turns a frame's lens-shading tuning into the output blocks, and supplies the chip-specific block
// type behind the abstract tuning interface. The context makes, clones, validates and adjusts
// blocks as LscBlock, recovering that type with dynamic_cast. Finalising keeps a full copy of the
// tuning and, with ALSC enabled, splits its tables into new tables and a luma gain grid. The
// controller creates the contexts and hands them its tuning controller and cache.
constexpr const char* kFile = "bvq/controllers/bvq_dimlo_controller_impl";
using LscBlock = IspTuningBlock<kestcam::brindlecove::LscTuning>;

}  // namespace

Status BvqDimloContextImpl::FinalizeOutput(const LscTuningBlockInternal* block, OutputData& output) {
  // Owns the fallback block until return, because block may point into it. The output therefore
  // receives copies, not pointers to it.
  std::unique_ptr<LscTuningBlockInternal> unity;
  if (block == nullptr) {
    LogLine(LogSeverity::kInfo, kFile, __LINE__, "making unity");
    unity = MakeTuningBlock();
    Status made = unity->InitializeDefaultTuning({kDimloLscWidth, kDimloLscHeight});
    if (!made.ok()) return made;
    block = unity.get();
  }
  output.has_output = true;
  const auto* full_tuning_block = dynamic_cast<const LscBlock*>(block);
  CADMO_CHECK_NE_AT(kFile, __LINE__, full_tuning_block, nullptr);
  const kestcam::brindlecove::LscTuning& source = full_tuning_block->tuning();
  output.full_tuning = std::make_shared<LscBlock>(kestcam::brindlecove::LscTuning(source));
  if (!source.has_static_param()) return InvalidArgumentError("input_lsc_tuning has no static_param.");

  auto target = std::make_shared<LscBlock>();
  output.lsc_tuning = target;
  // Unit gains are the result when ALSC is off; otherwise FactorizeLsc gets them to fill. A 33x25
  // grid holds 825 values.
  std::vector<float> gains(kLumaLscWidth * kLumaLscHeight, 1.0f);
  if (source.static_param().enable_alsc()) {
    kestcam::LscTables* tables = target->mutable_tuning()->mutable_dynamic_param()->mutable_lsc_tables();
    Status factorized = FactorizeLsc(source.dynamic_param().lsc_tables(), *tables, gains);
    if (!factorized.ok()) return factorized;
    // Tables of another odd size factorise into another number of gains than the
    // chip's grid holds.
    if (gains.size() != static_cast<size_t>(kLumaLscWidth * kLumaLscHeight)) {
      return InvalidArgumentError("Luma shading needs 33x25 lens-shading tables.");
    }
    // On this path only the factorised tables and the enable flag reach the target; the source's
    // other fields remain available through full_tuning.
    target->mutable_tuning()->set_enable(source.enable());
  } else {
    *target->mutable_tuning() = source;
  }
  // Luma shading is on only if both the block and ALSC are enabled. Gains are moved, so they must
  // not be read after this.
  output.luma_lsc = std::make_shared<LumaLsc>(kLumaLscWidth, kLumaLscHeight,
                                              source.enable() && source.static_param().enable_alsc(),
                                              std::move(gains));
  return OkStatus();
}

std::unique_ptr<LscTuningBlockInternal> BvqDimloContextImpl::MakeTuningBlock() {
  return std::make_unique<LscBlock>();
}

std::unique_ptr<LscTuningBlockInternal> BvqDimloContextImpl::CloneTuningBlock(
    const LscTuningBlockInternal& block) const {
  // Casting the address yields null on a type mismatch, where a reference cast would throw.
  const auto* lsc = dynamic_cast<const LscBlock*>(&block);
  CADMO_CHECK_NE_AT(kFile, __LINE__, lsc, nullptr);
  return std::make_unique<LscBlock>(kestcam::brindlecove::LscTuning(lsc->tuning()));
}

Status BvqDimloContextImpl::ValidateInputTuningBlock(const LscTuningBlockInternal* block) const {
  // A null block also casts to null, so it gets the same error as a wrong type or missing tables.
  const auto* lsc = dynamic_cast<const LscBlock*>(block);
  if (lsc == nullptr || !lsc->tuning().has_dynamic_param() || !lsc->tuning().dynamic_param().has_lsc_tables()) {
    return FailedPreconditionError("Cannot get base_lsc_tables.");
  }
  return OkStatus();
}

Status BvqDimloContextImpl::CopyTuningParams(const InputData& input, const LscTuningBlockInternal& source,
                                             LscTuningBlockInternal* target) const {
  target->SetEnabled(source.IsEnabled());
  // The input can only switch ALSC off: a source with it disabled stays disabled.
  target->SetAlscEnabled(input.disable_alsc ? false : source.IsAlscEnabled());
  return OkStatus();
}

StatusOr<std::shared_ptr<DimloContext>> BvqDimloControllerImpl::AcquireContext(std::string_view name) {
  // Each call builds a new context, even for a repeated name. The raw cache pointer does not
  // extend the cache's lifetime.
  return std::shared_ptr<DimloContext>(std::make_shared<BvqDimloContextImpl>(tuning_controller_, cache_.get(), name));
}

std::unique_ptr<DimloController> CreateBvqDimloController(std::shared_ptr<const TuningController> tuning_controller) {
  return std::make_unique<BvqDimloControllerImpl>(std::move(tuning_controller));
}

}  // namespace cadmo
