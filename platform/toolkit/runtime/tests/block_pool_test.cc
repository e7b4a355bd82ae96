#include "platform/toolkit/runtime/block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace toolkit::internal {
namespace {

// Every size, pooled or not, gives a whole usable block of its own.
TEST(BlockPoolTest, BlocksOfEverySizeAreWholeAndDistinct) {
  std::vector<std::pair<void*, size_t>> blocks;
  for (size_t size : {size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{200}, kMaxPooledBlock,
                      kMaxPooledBlock + 1, size_t{5000}}) {
    for (int i = 0; i < 3; ++i) {
      void* block = AllocateBlock(size);
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
      std::memset(block, 0xab, size);
      blocks.emplace_back(block, size);
    }
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    for (size_t j = 0; j < i; ++j) EXPECT_NE(blocks[i].first, blocks[j].first);
  }
  for (auto [block, size] : blocks) FreeBlock(block, size);
  // Freed blocks serve again, with their contents the new owner's to write.
  for (int round = 0; round < 3; ++round) {
    void* block = AllocateBlock(64);
    std::memset(block, round, 64);
    FreeBlock(block, 64);
  }
}

// Objects may die on another thread than the one that made them, and after
// the thread that made them has ended.
TEST(BlockPoolTest, BlocksMayBeFreedOnAnyThreadAndAfterTheirThreadEnds) {
  std::vector<std::shared_ptr<std::vector<int>>> made;
  std::thread maker([&made] {
    for (int i = 0; i < 1000; ++i) made.push_back(MakeShared<std::vector<int>>(3, i));
  });
  maker.join();
  std::thread freer([&made] {
    for (size_t i = 0; i < made.size(); i += 2) made[i].reset();
  });
  freer.join();
  for (size_t i = 1; i < made.size(); i += 2) EXPECT_EQ((*made[i])[2], static_cast<int>(i));
  made.clear();
  auto again = MakeShared<std::vector<int>>(2, 7);
  EXPECT_EQ((*again)[1], 7);
}

}  // namespace
}  // namespace toolkit::internal
