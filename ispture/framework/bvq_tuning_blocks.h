// ispture/framework/bvq_tuning_blocks.h
//
// The block registry of the chip's tuning: the 25 block messages that the
// controller tunes, in registry order (index 0 BlcTuning to 24 WbTuning), as a
// tuple of blocks, a tuple of shared blocks, a name-to-index map and each
// block's bypass bit. The registry order is not the order of the bypass bits.
//
// ISPTURE_BVQ_TUNING_BLOCKS is the one list of the blocks; every other list of
// them in the product is expanded from it. A new block is one line here (and
// the include of its message), at the registry index it is to have.
//
// Example:
//   auto names = cadmo::internal::BuildBvqBlockNameMap();
//   names.at("LscStatsTuning");  // 11
//   auto blocks = cadmo::internal::BuildBvqTuningBlocksTuple();  // 25 empty blocks
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string_view>
#include <tuple>
#include <utility>

#include "cadmo/containers.h"
#include "ispture/framework/isp_tuning_block.h"
#include "ispture/v9_shared/bvq/protos/blc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/ccm_param.pb.h"
#include "ispture/v9_shared/bvq/protos/clut_param.pb.h"
#include "ispture/v9_shared/bvq/protos/disparity_param.pb.h"
#include "ispture/v9_shared/bvq/protos/dmsc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/dpc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/edgedet_param.pb.h"
#include "ispture/v9_shared/bvq/protos/gamma_param.pb.h"
#include "ispture/v9_shared/bvq/protos/gtnr_param.pb.h"
#include "ispture/v9_shared/bvq/protos/gtnr_sharpener_param.pb.h"
#include "ispture/v9_shared/bvq/protos/hqdns_param.pb.h"
#include "ispture/v9_shared/bvq/protos/lsc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/lsc_stats_param.pb.h"
#include "ispture/v9_shared/bvq/protos/ltm_delta_y_param.pb.h"
#include "ispture/v9_shared/bvq/protos/ltm_param.pb.h"
#include "ispture/v9_shared/bvq/protos/nfltr_param.pb.h"
#include "ispture/v9_shared/bvq/protos/nsmix_param.pb.h"
#include "ispture/v9_shared/bvq/protos/prc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/rgb_yuv_conversion_param.pb.h"
#include "ispture/v9_shared/bvq/protos/sensor_gamma_param.pb.h"
#include "ispture/v9_shared/bvq/protos/sharp_param.pb.h"
#include "ispture/v9_shared/bvq/protos/skind_param.pb.h"
#include "ispture/v9_shared/bvq/protos/snadd_param.pb.h"
#include "ispture/v9_shared/bvq/protos/stk_param.pb.h"
#include "ispture/v9_shared/bvq/protos/wb_param.pb.h"

// One line per block, in registry order: X(message of kestcam::brindlecove,
// bit in a stream's bypass mask).
#define ISPTURE_BVQ_TUNING_BLOCKS(X) \
  X(BlcTuning, 0)                    \
  X(CcmTuning, 1)                    \
  X(ClutTuning, 2)                   \
  X(DisparityTuning, 3)              \
  X(DmscTuning, 4)                   \
  X(DpcTuning, 5)                    \
  X(EdgedetTuning, 6)                \
  X(GammaTuning, 7)                  \
  X(GtnrSharpenerTuning, 8)          \
  X(GtnrTuning, 9)                   \
  X(HqdnsTuning, 10)                 \
  X(LscStatsTuning, 12)              \
  X(LscTuning, 11)                   \
  X(LtmTuning, 13)                   \
  X(LtmDeltaYTuning, 14)             \
  X(NfltrTuning, 15)                 \
  X(NsmixTuning, 16)                 \
  X(PrcTuning, 17)                   \
  X(RgbYuvConversionTuning, 18)      \
  X(SensorGammaTuning, 24)           \
  X(SharpTuning, 19)                 \
  X(SkindTuning, 20)                 \
  X(SnaddTuning, 21)                 \
  X(StkTuning, 22)                   \
  X(WbTuning, 23)

namespace cadmo::internal {

// The block types of a list of block messages, in list order.
template <typename... Messages>
class TuningTypesOf {
 public:
  using BlockTuple = std::tuple<IspTuningBlock<Messages>...>;
  using BlockPointerTuple = std::tuple<std::shared_ptr<const IspTuningBlock<Messages>>...>;
  static constexpr size_t kCount = sizeof...(Messages);

  // One default-constructed block (empty message, no arena) per type.
  static BlockTuple BuildTuple() { return BlockTuple(IspTuningBlock<Messages>()...); }
};

// TuningTypesOf over a list that starts with a `void` placeholder (what the
// table's expansion with leading commas gives).
template <typename Placeholder, typename... Messages>
struct TuningTypesAfterPlaceholder;
template <typename... Messages>
struct TuningTypesAfterPlaceholder<void, Messages...> {
  using type = TuningTypesOf<Messages...>;
};

namespace bvq = kestcam::brindlecove;
#define ISPTURE_BVQ_TYPE(message, bit) , bvq::message
using TuningTypes = TuningTypesAfterPlaceholder<void ISPTURE_BVQ_TUNING_BLOCKS(ISPTURE_BVQ_TYPE)>::type;
#undef ISPTURE_BVQ_TYPE

// One registry entry: the block's message name (without package) and its bit in
// a stream's bypass mask.
struct BvqBlockEntry {
  std::string_view name;
  uint32_t bypass_bit;
};

// The entries, index for index with TuningTypes.
inline constexpr BvqBlockEntry kBvqBlocks[] = {
#define ISPTURE_BVQ_ENTRY(message, bit) {#message, bit},
    ISPTURE_BVQ_TUNING_BLOCKS(ISPTURE_BVQ_ENTRY)
#undef ISPTURE_BVQ_ENTRY
};
static_assert(std::size(kBvqBlocks) == TuningTypes::kCount);

// Whether every bypass bit is below 32 and no two blocks share one.
constexpr bool BvqBypassBitsAreDistinct() {
  uint32_t seen = 0;
  for (const BvqBlockEntry& entry : kBvqBlocks) {
    if (entry.bypass_bit >= 32 || (seen & (1u << entry.bypass_bit)) != 0) return false;
    seen |= 1u << entry.bypass_bit;
  }
  return true;
}
static_assert(BvqBypassBitsAreDistinct(), "two tuning blocks share a bypass bit");

using BvqBlockTuple = TuningTypes::BlockTuple;
using BvqBlockPointerTuple = TuningTypes::BlockPointerTuple;

// Block message name (without package) -> registry index.
FlatHashMap<std::string_view, size_t> BuildBvqBlockNameMap();
BvqBlockTuple BuildBvqTuningBlocksTuple();

}  // namespace cadmo::internal
