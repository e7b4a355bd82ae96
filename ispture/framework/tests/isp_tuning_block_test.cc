// Tuning blocks, bundles and the bypass test: names of all the registry's block
// types (bvq_tuning_blocks.h, 25 of them), the bypass bits (not in registry
// order), first-wins bundles, and the lens-shading block's operations on an
// empty block.
#include "ispture/framework/isp_tuning_block.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <google/protobuf/arena.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ispture/framework/bvq_tuning_blocks.h"

namespace cadmo {
namespace {

using kestcam::brindlecove::BlcTuning;
using kestcam::brindlecove::LscTuning;
using kestcam::brindlecove::RgbYuvConversionTuning;
using ::testing::ElementsAreArray;
using ::testing::Each;

// The names of the registry's blocks (bvq_tuning_blocks.h), in registry order:
// every block type the chip's tuning has, from the one list that names them.
std::vector<std::string> RegistryBlockNames() {
  // The tuple's blocks are expanded into a braced list, whose elements are evaluated from left to
  // right, so the names keep the tuple's order.
  return std::apply([](const auto&... block) { return std::vector<std::string>{block.GetName()...}; },
                    internal::TuningTypes::BuildTuple());
}

TEST(IspTuningBlock, EveryBlockIsNamedByItsShortMessageName) {
  const std::vector<std::string> names = RegistryBlockNames();
  // Without this count an empty or shortened list would let the loop below pass with little or
  // nothing checked.
  ASSERT_EQ(names.size(), internal::TuningTypes::kCount);
  for (const std::string& name : names) {
    EXPECT_EQ(name.find('.'), std::string::npos) << name;
    // "Tuning" has six characters. A name shorter than that would make the start position wrap
    // around, and substr would throw instead of failing the check.
    EXPECT_EQ(name.substr(name.size() - 6), "Tuning") << name;
  }
  EXPECT_EQ(IspTuningBlock<RgbYuvConversionTuning>().GetName(), "RgbYuvConversionTuning");
  EXPECT_EQ(IspTuningBlock<LscTuning>().GetName(), "LscTuning");
}

// The registry's order is the block indices that tuning points and stored
// tunings use, and each block's bypass bit is what streams send: both are
// pinned here whole, for the types, the names and the bypass test alike.
TEST(BlockRegistry, OrderAndBypassBitsAreFixed) {
  // The position in this table is the expected index, and it differs from the bit in places:
  // LscStatsTuning has index 11 and bit 12, LscTuning index 12 and bit 11. SensorGammaTuning has
  // index 19 but bit 24, so the blocks after it have a bit one below their index, as WbTuning with
  // index 24 and bit 23.
  const struct {
    const char* name;
    int bit;
  } expected[] = {
      {"BlcTuning", 0},         {"CcmTuning", 1},         {"ClutTuning", 2},
      {"DisparityTuning", 3},   {"DmscTuning", 4},        {"DpcTuning", 5},
      {"EdgedetTuning", 6},     {"GammaTuning", 7},       {"GtnrSharpenerTuning", 8},
      {"GtnrTuning", 9},        {"HqdnsTuning", 10},      {"LscStatsTuning", 12},
      {"LscTuning", 11},        {"LtmTuning", 13},        {"LtmDeltaYTuning", 14},
      {"NfltrTuning", 15},      {"NsmixTuning", 16},      {"PrcTuning", 17},
      {"RgbYuvConversionTuning", 18}, {"SensorGammaTuning", 24}, {"SharpTuning", 19},
      {"SkindTuning", 20},      {"SnaddTuning", 21},      {"StkTuning", 22},
      {"WbTuning", 23},
  };
  const std::vector<std::string> types = RegistryBlockNames();
  // Both sizes are asserted before the loop because it indexes the type names and the registry
  // entries with the same i.
  ASSERT_EQ(types.size(), std::size(expected));
  ASSERT_EQ(std::size(internal::kBvqBlocks), std::size(expected));
  const auto indices = internal::BuildBvqBlockNameMap();
  for (size_t i = 0; i < std::size(expected); ++i) {
    const std::string name = expected[i].name;
    EXPECT_EQ(types[i], name) << "type at index " << i;
    EXPECT_EQ(internal::kBvqBlocks[i].name, name) << "entry at index " << i;
    EXPECT_EQ(internal::kBvqBlocks[i].bypass_bit, static_cast<uint32_t>(expected[i].bit)) << name;
    auto it = indices.find(name);
    ASSERT_NE(it, indices.end()) << name;
    EXPECT_EQ(it->second, i) << name;
    EXPECT_TRUE(brindlecove::IsSubBlockBypassed(1u << expected[i].bit, name)) << name;
  }
}

TEST(IspTuningBlock, TakesOverTheMessageItIsBuiltFrom) {
  // A heap message's parts move into the block: the same sub-message, no copy,
  // and the moved-from message is left without them.
  BlcTuning heap;
  heap.set_enable(true);
  heap.mutable_dynamic_param()->add_offsets_r(7);
  // The address is taken before the move. Finding it again inside the block proves that the
  // sub-message changed owner and was not copied.
  const auto* parts = heap.mutable_dynamic_param();
  IspTuningBlock<BlcTuning> from_heap(std::move(heap));
  EXPECT_TRUE(from_heap.tuning().enable());
  EXPECT_EQ(&from_heap.tuning().dynamic_param(), parts);
  EXPECT_FALSE(heap.has_dynamic_param());  // NOLINT(bugprone-use-after-move): what the move left

  // A message on an arena is copied: the arena keeps its own, whole.
  google::protobuf::Arena arena;
  auto* on_arena = google::protobuf::Arena::CreateMessage<BlcTuning>(&arena);
  on_arena->set_enable(true);
  on_arena->mutable_dynamic_param()->add_offsets_r(9);
  // Protobuf can't hand over parts that an arena owns to a message outside it, so here the move
  // falls back to a copy, and the block does not depend on the arena's lifetime.
  IspTuningBlock<BlcTuning> from_arena(std::move(*on_arena));
  EXPECT_TRUE(from_arena.tuning().enable());
  ASSERT_EQ(from_arena.tuning().dynamic_param().offsets_r_size(), 1);
  EXPECT_EQ(from_arena.tuning().dynamic_param().offsets_r(0), 9);
  EXPECT_NE(&from_arena.tuning().dynamic_param(), &on_arena->dynamic_param());
  EXPECT_EQ(from_arena.tuning().GetArena(), nullptr);
  EXPECT_EQ(on_arena->dynamic_param().offsets_r_size(), 1);
}

TEST(IsSubBlockBypassed, BitsBelongToTheirBlocksOnly) {
  struct Case {
    uint32_t mask;
    std::string name;
    bool bypassed;
  };
  // A block is bypassed only if its own bit is set and the name matches exactly. The all-ones
  // masks rule out the bit as the reason for a false, which leaves the unknown name, the empty
  // one, the lower case, the trailing space and the package prefix. The mask ~(1u << 11) sets
  // every bit but LscTuning's own.
  const Case cases[] = {
      {1u << 24, "SensorGammaTuning", true},
      {1u << 19, "SensorGammaTuning", false},
      {1u << 19, "SharpTuning", true},
      {1u << 23, "WbTuning", true},
      {1u << 18, "RgbYuvConversionTuning", true},
      {1u << 0, "BlcTuning", true},
      {1u << 11, "LscTuning", true},
      {~(1u << 11), "LscTuning", false},
      {0, "BlcTuning", false},
      {0xffffffffu, "NoSuchTuning", false},
      {0xffffffffu, "", false},
      {0xffffffffu, "blctuning", false},
      {0xffffffffu, "BlcTuning ", false},
      {0xffffffffu, "kestcam.brindlecove.BlcTuning", false},
      {0xff000000u, "SensorGammaTuning", true},
      {0xfe000000u, "SensorGammaTuning", false},  // bits 25 to 31 belong to no block
      {0xfe000000u, "WbTuning", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(brindlecove::IsSubBlockBypassed(c.mask, c.name), c.bypassed)
        << "mask " << std::hex << c.mask << " name '" << c.name << "'";
  }
}

// Bits 0 to N-1 of the mask, one for each of the registry's N blocks.
TEST(IsSubBlockBypassed, EachBlockOfTheRegistryHasItsOwnBit) {
  const std::vector<std::string> names = RegistryBlockNames();
  std::set<int> bits;
  for (const std::string& name : names) {
    // -1 stands for no bit found so far. It makes a second match visible inside the loop and a
    // block without a bit visible after it.
    int owned = -1;
    for (int bit = 0; bit < 32; ++bit) {
      if (brindlecove::IsSubBlockBypassed(1u << bit, name)) {
        EXPECT_EQ(owned, -1) << name << " has two bits";
        owned = bit;
      }
    }
    EXPECT_GE(owned, 0) << name;
    bits.insert(owned);
  }
  // N distinct bits, none below 0 and the highest N - 1, can only be 0 to N - 1 without a gap. A
  // bit shared by two blocks would make the set smaller than N.
  EXPECT_EQ(bits.size(), internal::TuningTypes::kCount);
  EXPECT_EQ(*bits.rbegin(), static_cast<int>(internal::TuningTypes::kCount) - 1);
}

TEST(IspTuningBundle, FirstBlockOfANameStays) {
  IspTuningBundle bundle;
  BlcTuning first_msg;
  // Only the first block is enabled, so the two blocks of the same name differ in content as well
  // as in address.
  first_msg.set_enable(true);
  auto first = std::make_shared<const IspTuningBlock<BlcTuning>>(std::move(first_msg));
  auto second = std::make_shared<const IspTuningBlock<BlcTuning>>();
  auto lsc = std::make_shared<const IspTuningBlock<LscTuning>>();
  EXPECT_TRUE(bundle.AddBlock(first).ok());
  // Adding a name that is already there reports success although the block is dropped, so a caller
  // can't learn from the status whether its block was taken.
  EXPECT_TRUE(bundle.AddBlock(second).ok());
  EXPECT_TRUE(bundle.AddBlock(lsc).ok());
  EXPECT_EQ(bundle.GetBlock("BlcTuning"), first);
  EXPECT_EQ(bundle.GetBlock("LscTuning"), lsc);
  EXPECT_EQ(second.use_count(), 1);  // not stored
  EXPECT_EQ(bundle.GetBlock("CcmTuning"), nullptr);
  EXPECT_EQ(bundle.GetBlock(""), nullptr);
}

TEST(LscTuningBlock, ReadingTablesOfAnEmptyBlockChangesNothing) {
  IspTuningBlock<LscTuning> block;
  // With no tables in the message the getter has to return an empty default without creating
  // anything. The size of 0 bytes at the end proves that none of these reads left a field behind.
  const kestcam::LscTables& tables = block.GetLscTables();
  EXPECT_EQ(tables.width(), 0);
  EXPECT_EQ(tables.height(), 0);
  EXPECT_EQ(tables.lsc_grid_gain_r_size() + tables.lsc_grid_gain_gr_size() +
                tables.lsc_grid_gain_gb_size() + tables.lsc_grid_gain_b_size(),
            0);
  EXPECT_FALSE(block.tuning().has_dynamic_param());
  EXPECT_FALSE(block.IsEnabled());
  EXPECT_FALSE(block.IsDimloEnabled());
  EXPECT_FALSE(block.IsAlscEnabled());
  EXPECT_EQ(block.tuning().ByteSizeLong(), 0u);
}

// Unlike the table getter, these two create the sub-message they return, even through a const
// reference. Code that reads them therefore changes what has_static_param() and
// has_dynamic_param() report later.
TEST(LscTuningBlock, ConstReadsOfDimloParametersMarkThemPresent) {
  IspTuningBlock<LscTuning> block;
  // The const reference makes the calls below pick the const overloads; on the block itself, which
  // isn't const, a mutable one could be chosen.
  const LscTuningBlockInternal& view = block;
  view.GetDimloStaticParam();
  EXPECT_TRUE(block.tuning().has_static_param());
  EXPECT_TRUE(block.tuning().static_param().has_dimlo_static_param());
  EXPECT_FALSE(block.tuning().has_dynamic_param());
  view.GetDimloDynamicParam();
  EXPECT_TRUE(block.tuning().dynamic_param().has_dimlo_dynamic_param());
  EXPECT_FALSE(block.tuning().dynamic_param().has_lsc_tables());
}

TEST(LscTuningBlock, SettersCreateWhatTheyNeedAndMarkItPresent) {
  IspTuningBlock<LscTuning> block;
  // False is set on purpose: the field must count as present even though it holds the default
  // value, so that switched off stays distinct from never set.
  block.SetDimloEnabled(false);
  EXPECT_TRUE(block.tuning().static_param().has_enable_dimlo());
  block.SetAlscEnabled(true);
  EXPECT_TRUE(block.IsAlscEnabled());
  block.SetEnabled(false);
  EXPECT_TRUE(block.tuning().has_enable());
  EXPECT_FALSE(block.IsEnabled());
  block.GetMutableLscTables()->set_width(3);
  EXPECT_EQ(block.GetLscTables().width(), 3);
  EXPECT_TRUE(block.tuning().dynamic_param().has_lsc_tables());
}

TEST(LscTuningBlock, InitializeDefaultTuning) {
  struct Case {
    GenericSize<int> size;
    bool ok;
    int nodes;
  };
  // Each channel gets width * height gains of 1, so 33 by 25 gives 825. A side of 0 is accepted
  // and gives empty lists; a negative side is refused.
  for (const Case& c : {Case{{33, 25}, true, 825}, Case{{0, 0}, true, 0}, Case{{4, 0}, true, 0},
                        Case{{-1, 5}, false, 0}, Case{{5, -1}, false, 0}}) {
    IspTuningBlock<LscTuning> block;
    Status s = block.InitializeDefaultTuning(c.size);
    SCOPED_TRACE(::testing::Message() << c.size);
    if (!c.ok) {
      EXPECT_EQ(s, InvalidArgumentError("Specified height or width < 0."));
      // The size must be checked before the first write: a refused call leaves the block as empty
      // as it was.
      EXPECT_EQ(block.tuning().ByteSizeLong(), 0u);
      continue;
    }
    ASSERT_TRUE(s.ok()) << s;
    EXPECT_TRUE(block.tuning().has_enable());
    EXPECT_TRUE(block.IsEnabled());
    EXPECT_TRUE(block.tuning().static_param().has_enable_alsc());
    EXPECT_FALSE(block.IsAlscEnabled());
    // The defaults set enable to true and enable_alsc to false explicitly, but leave enable_dimlo
    // alone, so a value set earlier survives, as the next test shows.
    EXPECT_FALSE(block.tuning().static_param().has_enable_dimlo());
    const kestcam::LscTables& t = block.GetLscTables();
    EXPECT_TRUE(t.has_width() && t.has_height());
    EXPECT_EQ(t.width(), c.size.width);
    EXPECT_EQ(t.height(), c.size.height);
    for (const auto* list : {&t.lsc_grid_gain_r(), &t.lsc_grid_gain_gr(), &t.lsc_grid_gain_gb(),
                             &t.lsc_grid_gain_b()}) {
      EXPECT_EQ(list->size(), c.nodes);
      EXPECT_THAT(*list, Each(1.0f));
    }
  }
}

TEST(LscTuningBlock, InitializeDefaultTuningKeepsPresentGainsAndCutsLongerLists) {
  IspTuningBlock<LscTuning> block;
  kestcam::LscTables* t = block.GetMutableLscTables();
  for (float g : {2.0f, 3.0f}) t->add_lsc_grid_gain_r(g);
  for (float g : {2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f}) t->add_lsc_grid_gain_b(g);
  block.SetDimloEnabled(true);
  // The grid takes 3 * 2 = 6 gains. The red list has 2, which stay in front of four added ones;
  // the blue list has 7, so its last, 8, is cut. The checks read through t, taken before this
  // call, so the tables must be filled in place and not replaced.
  ASSERT_TRUE(block.InitializeDefaultTuning({3, 2}).ok());
  EXPECT_THAT(t->lsc_grid_gain_r(), ElementsAreArray({2.0f, 3.0f, 1.0f, 1.0f, 1.0f, 1.0f}));
  EXPECT_THAT(t->lsc_grid_gain_b(), ElementsAreArray({2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f}));
  EXPECT_TRUE(block.IsDimloEnabled());
}

TEST(LscTuningBlock, InitializeDefaultTuningRefusesAGridNoListCanHold) {
  IspTuningBlock<LscTuning> block;
  // 65536 * 65536 is 2^32, more than the int size of a repeated field can count. In 32 bits the
  // product would wrap to 0 and pass for an empty grid, which is accepted.
  EXPECT_EQ(block.InitializeDefaultTuning({65536, 65536}).code(), StatusCode::kInvalidArgument);
  EXPECT_EQ(block.tuning().ByteSizeLong(), 0u);
}

}  // namespace
}  // namespace cadmo
