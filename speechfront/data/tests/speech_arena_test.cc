/*
 * Exercises SpeechArena in its two modes: block mode, made by Create, which keeps a growing list
 * of separately freed blocks, and region mode, made by CreateFixed, which hands out parts of a
 * caller's buffer. The tests check the bookkeeping fields directly after each allocation, and
 * capture the log to compare failure messages. AllocateArray is tested on top of Allocate for
 * rounding, prefix space and failure. Block-mode arenas have to be ended with Destroy, or their
 * blocks leak.
 */
#include "speechfront/data/speech_arena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/log/log.h"

namespace speech_fendle {
namespace {

using platform::log::CaptureSink;

TEST(SpeechArena, BlockModeAllocationsAreAlignedZeroFilledAndCounted) {
  SpeechArena arena = SpeechArena::Create();
  EXPECT_EQ(arena.mode, 1);
  EXPECT_EQ(arena.block_capacity, 32u);
  for (size_t alignment : {1u, 2u, 8u, 16u, 64u}) {
    auto* block = static_cast<uint8_t*>(arena.Allocate(alignment, 40, true));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 40), std::vector<uint8_t>(40, 0));
  }
  // Five blocks of 40 bytes: used adds up the requested sizes and leaves out what alignment costs.
  EXPECT_EQ(arena.used, 200u);
  EXPECT_EQ(arena.block_count, 5u);
  arena.Destroy();
  EXPECT_EQ(arena.used, 0u);
}

TEST(SpeechArena, AlignmentZeroReturnsNoneWithoutAMessage) {
  CaptureSink capture;
  SpeechArena arena = SpeechArena::Create();
  EXPECT_EQ(arena.Allocate(0, 16, false), nullptr);
  // A region without capacity would log "out of memory!" for a valid alignment, so the empty log
  // shows that alignment 0 is turned away before the space check.
  SpeechArena region = SpeechArena::CreateFixed(nullptr, 0);
  EXPECT_EQ(region.Allocate(0, 16, false), nullptr);
  EXPECT_TRUE(capture.Lines().empty());
  arena.Destroy();
}

TEST(SpeechArena, The33rdAllocationDoublesTheBlockList) {
  SpeechArena arena = SpeechArena::Create();
  for (int i = 0; i < 32; ++i) ASSERT_NE(arena.Allocate(16, 8, false), nullptr);
  EXPECT_EQ(arena.block_capacity, 32u);
  ASSERT_NE(arena.Allocate(16, 8, false), nullptr);
  EXPECT_EQ(arena.block_capacity, 64u);
  EXPECT_EQ(arena.block_count, 33u);
  arena.Destroy();  // the leak checker sees all 33 blocks and the list freed
}

TEST(SpeechArena, DestroyWorksWhenTheRecordLivesInItsOwnFirstBlock) {
  SpeechArena arena = SpeechArena::Create();
  void* first = arena.Allocate(16, sizeof(SpeechArena) + 16, true);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(arena.Allocate(16, 100, false), nullptr);
  // The copy is taken after both allocations so that it knows both blocks. From here the stored
  // copy does the freeing; calling Destroy on the local arena as well would free the same blocks
  // twice.
  auto* stored = new (first) SpeechArena(arena);
  stored->Destroy();  // frees the block that holds `stored` last of all reads
}

TEST(SpeechArena, RegionOfCapacityZeroFailsEveryAllocationWithItsMessage) {
  CaptureSink capture;
  SpeechArena arena = SpeechArena::CreateFixed(nullptr, 0);
  EXPECT_EQ(arena.Allocate(16, 8, true), nullptr);
  // Even a request for 0 bytes fails once used equals capacity, here 0 and 0.
  EXPECT_EQ(arena.Allocate(1, 0, false), nullptr);
  EXPECT_EQ(capture.Texts("SpeechFendle"),
            (std::vector<std::string>{
                "out of memory! size=8 align_size=16 avail=0 need=8\n",
                "out of memory! size=0 align_size=1 avail=0 need=0\n"}));
  EXPECT_EQ(arena.used, 0u);
}

TEST(SpeechArena, RegionPaddingIsComputedOnTheAbsoluteAddress) {
  alignas(16) uint8_t storage[64];
  std::memset(storage, 0xAB, sizeof(storage));
  // The region covers storage offsets 8 to 31, so its start is 8 bytes short of a 16-byte
  // boundary.
  SpeechArena arena = SpeechArena::CreateFixed(storage + 8, 24);
  CaptureSink capture;
  // 17 bytes at alignment 16 need 8 bytes of padding first: 25 do not fit in 24.
  EXPECT_EQ(arena.Allocate(16, 17, false), nullptr);
  EXPECT_EQ(capture.Texts("SpeechFendle"),
            (std::vector<std::string>{"out of memory! size=17 align_size=16 avail=24 need=25\n"}));
  // The failed request did not consume its padding; otherwise the 16 bytes asked for next would
  // not fit.
  EXPECT_EQ(arena.used, 0u);
  auto* block = static_cast<uint8_t*>(arena.Allocate(16, 16, true));
  EXPECT_EQ(block, storage + 16);
  // 8 bytes of padding plus 16 of payload: in region mode used includes the padding.
  EXPECT_EQ(arena.used, 24u);
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(block[15], 0);
  EXPECT_EQ(storage[8], 0xAB);  // padding is not touched
  // Full: used equals capacity.
  EXPECT_EQ(arena.Allocate(1, 0, false), nullptr);
  // Alignments other than the masked ones work by subtraction.
  SpeechArena odd = SpeechArena::CreateFixed(storage, 64);
  ASSERT_NE(odd.Allocate(1, 1, false), nullptr);
  // One byte is taken, so the search starts at storage + 1, and one of the next three addresses is
  // a multiple of 3.
  auto* third = static_cast<uint8_t*>(odd.Allocate(3, 1, false));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(third) % 3, 0u);
  EXPECT_GE(third, storage + 1);
  EXPECT_LT(third, storage + 4);
  arena.Destroy();  // frees nothing in region mode
  odd.Destroy();
}

TEST(SpeechArena, AllocateArrayRoundsTheCountAndReservesThePrefix) {
  SpeechArena arena = SpeechArena::Create();
  void* out = reinterpret_cast<void*>(1);
  // A count of 0 succeeds without taking a block and sets out to null, which is why out starts as
  // a non-null value.
  EXPECT_TRUE(arena.AllocateArray(0, 0, 1, 16, 4, &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(arena.block_count, 0u);

  // The count 5 is rounded up to the multiple 8, and 8 elements of 2 bytes make 16 bytes.
  ASSERT_TRUE(arena.AllocateArray(0, 5, 8, 16, 2, &out));
  EXPECT_EQ(arena.used, 16u);
  EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + 16),
            std::vector<uint8_t>(16, 0));

  // Prefix of 3 int16 rounded up to the alignment of 16: 16 + 6 bytes.
  ASSERT_TRUE(arena.AllocateArray(3, 3, 1, 16, 2, &out));
  EXPECT_EQ(arena.used, 16u + 22u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(out) % 16, 0u);
  // The prefix elements end right where out begins, so negative indices down to -3 are valid and
  // zeroed.
  EXPECT_EQ(static_cast<int16_t*>(out)[-3], 0);
  arena.Destroy();
}

TEST(SpeechArena, AllocateArrayLeavesOutUntouchedOnFailure) {
  SpeechArena arena = SpeechArena::CreateFixed(nullptr, 0);
  CaptureSink capture;
  void* out = reinterpret_cast<void*>(0x10);
  EXPECT_FALSE(arena.AllocateArray(0, 4, 1, 16, 4, &out));
  EXPECT_EQ(out, reinterpret_cast<void*>(0x10));
}

TEST(SpeechArenaDeathTest, ACountMultipleThatIsNotAPowerOfTwoEndsTheProcess) {
  // The arena is created inside the statement because that statement runs in the child process
  // that is expected to die.
  EXPECT_DEATH(
      {
        SpeechArena arena = SpeechArena::Create();
        void* out = nullptr;
        arena.AllocateArray(0, 4, 3, 16, 4, &out);
      },
      "Padding/Alignment value should be a power of 2.");
  EXPECT_DEATH(
      {
        SpeechArena arena = SpeechArena::Create();
        void* out = nullptr;
        arena.AllocateArray(0, 4, 0x10000, 16, 4, &out);  // low 16 bits are 0
      },
      "Padding/Alignment value should be a power of 2.");
}

}  // namespace
}  // namespace speech_fendle
