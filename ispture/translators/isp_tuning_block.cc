// Typed access to a block's message: a run-time type test on the concrete block.
#include "ispture/translators/isp_tuning_block.h"

#include <string>

#include "cadmo/log.h"
#include "cadmo/str_cat.h"
#include "ispture/framework/bvq_tuning_blocks.h"
#include "ispture/export.h"
#include "ispture/framework/isp_tuning_block.h"

namespace cadmo {

template <typename T>
const T* GetTuningProto(const TuningBlock& block) {
  if (const auto* typed = dynamic_cast<const IspTuningBlock<T>*>(&block)) return &typed->tuning();
  if (IsLogSeverityOn(LogSeverity::kError)) {
    ErrnoKeeper keep_errno;
    LogLine(LogSeverity::kError, "v9_shared/isp_tuning_block", PublishedLine(27),
            StrCat("Incorrect tuning block type: ", block.GetName(), ", expected: ", T::descriptor()->name()));
  }
  return nullptr;
}

// One instance per block message of the registry.
#define ISPTURE_GET_TUNING_PROTO(message, bit)                            \
  template ISPTURE_EXPORT const kestcam::brindlecove::message*            \
  GetTuningProto<kestcam::brindlecove::message>(const TuningBlock&);
ISPTURE_BVQ_TUNING_BLOCKS(ISPTURE_GET_TUNING_PROTO)
#undef ISPTURE_GET_TUNING_PROTO

}  // namespace cadmo
