// ispture/framework/bvq_tuning_blocks.h
//
// The block registry of the chip's tuning: the block messages that the
// controller tunes, in registry order (index 0 is BlcTuning), as a
// tuple of blocks, a tuple of shared blocks, a name-to-index map and each
// block's bypass bit. The registry order is not the order of the bypass bits.
//
// ISPTURE_BVQ_TUNING_BLOCKS is the one list of the blocks; every other list of
// them in the product is expanded from it. It is made at configure time from
// the blocks' build lines in ispture/protos/CMakeLists.txt (one line per block,
// in registry order, with its schema and bypass bit), together with the
// includes of the blocks' messages: a new block is its build line there, at
// the registry index it is to have.
//
// Example:
//   auto names = cadmo::internal::BuildBvqBlockNameMap();
//   names.at("LscStatsTuning");  // 11
//   auto blocks = cadmo::internal::BuildBvqTuningBlocksTuple();  // one empty block per entry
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
#include "ispture/protos/bvq_tuning_block_table.h"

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
