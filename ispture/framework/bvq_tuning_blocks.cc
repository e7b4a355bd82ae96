// The chip's block registry.
#include "ispture/framework/bvq_tuning_blocks.h"

namespace cadmo::internal {

// Keys view the registry's string literals, so they stay valid for the whole program; values are
// indexes into TuningTypes.
FlatHashMap<std::string_view, size_t> BuildBvqBlockNameMap() {
  FlatHashMap<std::string_view, size_t> map;
  for (size_t i = 0; i < std::size(kBvqBlocks); ++i) map.emplace(kBvqBlocks[i].name, i);
  return map;
}

BvqBlockTuple BuildBvqTuningBlocksTuple() { return TuningTypes::BuildTuple(); }

}  // namespace cadmo::internal
