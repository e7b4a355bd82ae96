// The chip's block registry.
#include "ispture/framework/bvq_tuning_blocks.h"

namespace cadmo::internal {

FlatHashMap<std::string_view, size_t> BuildBvqBlockNameMap() {
  static constexpr std::string_view kNames[] = {
      "BlcTuning",      "CcmTuning",         "ClutTuning",        "DisparityTuning", "DmscTuning",
      "DpcTuning",      "EdgedetTuning",     "GammaTuning",       "GtnrSharpenerTuning", "GtnrTuning",
      "HqdnsTuning",    "LscStatsTuning",    "LscTuning",         "LtmTuning",       "LtmDeltaYTuning",
      "NfltrTuning",    "NsmixTuning",       "PrcTuning",         "RgbYuvConversionTuning",
      "SensorGammaTuning", "SharpTuning",    "SkindTuning",       "SnaddTuning",     "StkTuning",
      "WbTuning"};
  static_assert(std::size(kNames) == TuningTypes::kCount);
  FlatHashMap<std::string_view, size_t> map;
  for (size_t i = 0; i < std::size(kNames); ++i) map.emplace(kNames[i], i);
  return map;
}

BvqBlockTuple BuildBvqTuningBlocksTuple() { return TuningTypes::BuildTuple(); }

}  // namespace cadmo::internal
