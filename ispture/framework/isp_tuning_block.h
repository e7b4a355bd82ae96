// ispture/framework/isp_tuning_block.h
//
// The filled tuning message of one ISP block, as the camera service and the block
// translators see it:
//  - IspTuningBlock<T>: one of the registry's block messages kestcam::brindlecove::<Block>Tuning,
//    held by value and named by its short message name;
//  - LscTuningBlockInternal: the lens-shading block's operations on its tables and
//    switches (IspTuningBlock<LscTuning> derives from it);
//  - IspTuningBundle: the blocks of one tuning point, looked up by name;
//  - brindlecove::IsSubBlockBypassed(): whether a stream's bypass mask switches a
//    block off.
//
// Example:
//   auto blc = std::make_shared<cadmo::IspTuningBlock<kestcam::brindlecove::BlcTuning>>(std::move(msg));
//   cadmo::IspTuningBundle bundle;
//   bundle.AddBlock(blc);
//   bundle.GetBlock("BlcTuning");  // blc
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "cadmo/containers.h"
#include "cadmo/geometry.h"
#include "cadmo/status.h"
#include "cadmo/tuning.h"
#include "ispture/v9_shared/bvq/protos/lsc_param.pb.h"

namespace cadmo {

// LscTuningBlockInternal
//
// The lens-shading operations over the block's kestcam::brindlecove::LscTuning.
// Mutable operations create absent sub-messages (on the message's arena) and mark
// them present; they are not synchronised, so the caller owns the block while it
// changes it.
class LscTuningBlockInternal : public LscTuningBlock {
 public:
  // The tables of dynamic_param; the empty default instance when absent.
  const kestcam::LscTables& GetLscTables() const override;
  kestcam::LscTables* GetMutableLscTables() override;
  kestcam::DimloStaticParam* GetMutableDimloStaticParam() override;
  kestcam::DimloDynamicParam* GetMutableDimloDynamicParam() override;
  bool IsDimloEnabled() const override;
  void SetDimloEnabled(bool enabled) override;
  bool IsEnabled() const override;
  void SetEnabled(bool enabled) override;
  bool IsAlscEnabled() const override;
  void SetAlscEnabled(bool enabled) override;
  // Unity tuning on a width x height grid: enable on, ALSC off, four lists of 1.0
  // (values already present are kept). Invalid-argument for a negative size.
  Status InitializeDefaultTuning(GenericSize<int> size) override;

  // Read through the mutable operations: absent parameters are created and
  // marked present by reading them.
  const kestcam::DimloStaticParam& GetDimloStaticParam() const;
  const kestcam::DimloDynamicParam& GetDimloDynamicParam() const;

 protected:
  virtual const kestcam::brindlecove::LscTuning& lsc_tuning() const = 0;
  virtual kestcam::brindlecove::LscTuning* mutable_lsc_tuning() = 0;
};

// IspTuningBlock<T>
//
// Takes over the contents of the message it is built from (swapped when both
// live on the same arena, copied otherwise).
template <typename T>
class IspTuningBlock final : public TuningBlock {
 public:
  IspTuningBlock() = default;
  explicit IspTuningBlock(T&& tuning) : tuning_(std::move(tuning)) {}

  std::string GetName() const override { return T::descriptor()->name(); }

  const T& tuning() const { return tuning_; }
  T* mutable_tuning() { return &tuning_; }

 private:
  T tuning_;
};

// The lens-shading block: the same shape on the richer base.
template <>
class IspTuningBlock<kestcam::brindlecove::LscTuning> final : public LscTuningBlockInternal {
 public:
  using T = kestcam::brindlecove::LscTuning;
  IspTuningBlock() = default;
  explicit IspTuningBlock(T&& tuning) : tuning_(std::move(tuning)) {}

  std::string GetName() const override { return T::descriptor()->name(); }

  const T& tuning() const { return tuning_; }
  T* mutable_tuning() { return &tuning_; }

 protected:
  const T& lsc_tuning() const override { return tuning_; }
  T* mutable_lsc_tuning() override { return &tuning_; }

 private:
  T tuning_;
};

// IspTuningBundle
//
// Block name -> shared block. Users serialise AddBlock and add nothing while
// others read.
class IspTuningBundle : public TuningBundle {
 public:
  // A new owner of the block stored under `name`, or an empty pointer.
  std::shared_ptr<const TuningBlock> GetBlock(std::string_view name) const override;
  // Stores the block under its GetName() unless that name is taken (the first
  // block added under a name stays). Always OK.
  Status AddBlock(std::shared_ptr<const TuningBlock> block) override;

 private:
  FlatHashMap<std::string, std::shared_ptr<const TuningBlock>> blocks_;
};

namespace brindlecove {

// IsSubBlockBypassed()
//
// True when `block_name` is one of the registry's block names (exact, case-sensitive)
// and its bit is set in `bypass_mask`.
//
// Example:
//   IsSubBlockBypassed(1u << 24, "SensorGammaTuning");  // true
//   IsSubBlockBypassed(1u << 19, "SensorGammaTuning");  // false (bit 19 is SharpTuning)
bool IsSubBlockBypassed(uint32_t bypass_mask, std::string_view block_name);

}  // namespace brindlecove
}  // namespace cadmo
