// ispture/translators/testing/registry_blocks.h
//
// The registry's blocks (ISPTURE_BVQ_TUNING_BLOCKS, from the blocks' build lines)
// for the programs that drive the translators from outside, so that each can
// check at compile time that it drives every block:
//  - kRegistryBlocks: each block's message name ("BlcTuning"), in registry order;
//  - Holds(names, name): whether the list `names` holds `name`;
//  - AllInRegistry(names): whether every name of `names` is a registry block.
// A program lists the blocks it drives and asserts, per registry block, that its
// list holds it, with a message that says what to add:
//
// Example:
//   constexpr std::string_view kDriven[] = {"BlcTuning", ...};
//   static_assert(AllInRegistry(kDriven), "kDriven names a block the registry lacks");
//   #define CHECK_DRIVEN(message, bypass_bit) \
//     static_assert(Holds(kDriven, #message), "no translator drives " #message ": add it to ...");
//   ISPTURE_BVQ_TUNING_BLOCKS(CHECK_DRIVEN)
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "ispture/protos/bvq_tuning_block_table.h"

namespace cadmo::translators::testing {

#define ISPTURE_REGISTRY_BLOCK_NAME(message, bypass_bit) #message,
inline constexpr std::string_view kRegistryBlocks[] = {ISPTURE_BVQ_TUNING_BLOCKS(ISPTURE_REGISTRY_BLOCK_NAME)};
#undef ISPTURE_REGISTRY_BLOCK_NAME

template <size_t N>
constexpr bool Holds(const std::string_view (&names)[N], std::string_view name) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

template <size_t N>
constexpr bool AllInRegistry(const std::string_view (&names)[N]) {
  return std::all_of(std::begin(names), std::end(names),
                     [](std::string_view name) { return Holds(kRegistryBlocks, name); });
}

}  // namespace cadmo::translators::testing
