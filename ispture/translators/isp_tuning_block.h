// ispture/translators/isp_tuning_block.h
//
// Typed access to a tuning block's message, for the block translators.
//
// GetTuningProto<T>()
//
// The message of `block` when it is an IspTuningBlock<T>, else null. A block of
// another type logs one error line ("Incorrect tuning block type: DpcTuning,
// expected: BlcTuning") when error logging is on, and leaves errno as it was.
// One instance exists for each block message of the registry.
//
// Example:
//   const auto* blc = cadmo::GetTuningProto<kestcam::brindlecove::BlcTuning>(block);
//   if (blc == nullptr) return cadmo::InvalidArgumentError("Invalid TuningBlock!");
#pragma once

#include "cadmo/tuning.h"

namespace cadmo {

template <typename T>
const T* GetTuningProto(const TuningBlock& block);

}  // namespace cadmo
