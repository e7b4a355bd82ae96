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

// The 25 block messages of the registry (ispture/framework/bvq_tuning_blocks.h).
#define ISPTURE_GET_TUNING_PROTO(T) template ISPTURE_EXPORT const T* GetTuningProto<T>(const TuningBlock&);
namespace bvq = kestcam::brindlecove;
ISPTURE_GET_TUNING_PROTO(bvq::BlcTuning)
ISPTURE_GET_TUNING_PROTO(bvq::CcmTuning)
ISPTURE_GET_TUNING_PROTO(bvq::ClutTuning)
ISPTURE_GET_TUNING_PROTO(bvq::DisparityTuning)
ISPTURE_GET_TUNING_PROTO(bvq::DmscTuning)
ISPTURE_GET_TUNING_PROTO(bvq::DpcTuning)
ISPTURE_GET_TUNING_PROTO(bvq::EdgedetTuning)
ISPTURE_GET_TUNING_PROTO(bvq::GammaTuning)
ISPTURE_GET_TUNING_PROTO(bvq::GtnrSharpenerTuning)
ISPTURE_GET_TUNING_PROTO(bvq::GtnrTuning)
ISPTURE_GET_TUNING_PROTO(bvq::HqdnsTuning)
ISPTURE_GET_TUNING_PROTO(bvq::LscStatsTuning)
ISPTURE_GET_TUNING_PROTO(bvq::LscTuning)
ISPTURE_GET_TUNING_PROTO(bvq::LtmTuning)
ISPTURE_GET_TUNING_PROTO(bvq::LtmDeltaYTuning)
ISPTURE_GET_TUNING_PROTO(bvq::NfltrTuning)
ISPTURE_GET_TUNING_PROTO(bvq::NsmixTuning)
ISPTURE_GET_TUNING_PROTO(bvq::PrcTuning)
ISPTURE_GET_TUNING_PROTO(bvq::RgbYuvConversionTuning)
ISPTURE_GET_TUNING_PROTO(bvq::SensorGammaTuning)
ISPTURE_GET_TUNING_PROTO(bvq::SharpTuning)
ISPTURE_GET_TUNING_PROTO(bvq::SkindTuning)
ISPTURE_GET_TUNING_PROTO(bvq::SnaddTuning)
ISPTURE_GET_TUNING_PROTO(bvq::StkTuning)
ISPTURE_GET_TUNING_PROTO(bvq::WbTuning)
#undef ISPTURE_GET_TUNING_PROTO

}  // namespace cadmo
