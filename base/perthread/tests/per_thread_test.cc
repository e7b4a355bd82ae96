/*
 * Checks a table of per-thread slots: how keys are numbered, that threads do not see each other's
 * values, and what happens to values and cached lookups when a thread ends. The tests start
 * short-lived threads and join them before looking at results, since exit work is complete only
 * then. The destructor tests share file-level pointers, which must be set before the thread
 * starts.
 */
#include "base/perthread/per_thread.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using base::PerThreadKey;
using base::per_thread_internal::Table;
using ::testing::ElementsAre;

// Each test gets a table of its own (a fresh key table, key and cache).
class PerThreadTest : public ::testing::Test {
 protected:
  std::unique_ptr<Table> table_ = std::make_unique<Table>();
};

// A key is the byte offset of its slot in the thread's block, so with 8-byte slots the keys run 8,
// 16, 24. Numbering starts past 0 because a key of 0 means not yet assigned.
TEST_F(PerThreadTest, KeysAreSlotOffsetsStartingAtSlotOne) {
  PerThreadKey first = 0, second = 0, implicit = 0;
  table_->AssignKey(&first, nullptr);
  table_->AssignKey(&second, nullptr);
  EXPECT_EQ(first, 8u);
  EXPECT_EQ(second, 16u);
  table_->AssignKey(&first, nullptr);  // already assigned: unchanged
  EXPECT_EQ(first, 8u);
  uintptr_t* slot = table_->Slot(&implicit, true);  // assigned on first use
  EXPECT_EQ(implicit, 24u);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(*slot, 0u);
  EXPECT_EQ(reinterpret_cast<char*>(slot) - static_cast<char*>(table_->CurrentBlock()), 24);
}

TEST_F(PerThreadTest, EachThreadHasItsOwnSlots) {
  PerThreadKey key = 0;
  *table_->Slot(&key, true) = 1000;
  constexpr int kThreads = 16;
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      if (table_->Slot(&key, false) != nullptr) ++mismatches;  // no block before asking
      uintptr_t* slot = table_->Slot(&key, true);
      if (*slot != 0) ++mismatches;
      // Thread i stores i * 100000 + round, for example 300007 for thread 3 in round 7. No two
      // threads share a value and none equals the main thread's 1000, so a shared slot would show
      // up.
      for (int round = 0; round < 1000; ++round) {
        *table_->Slot(&key, true) = static_cast<uintptr_t>(i * 100000 + round);
        if (*table_->Slot(&key, true) != static_cast<uintptr_t>(i * 100000 + round)) ++mismatches;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(*table_->Slot(&key, true), 1000u);
}

// Destructors are plain function pointers and cannot capture, so they reach the test through these
// globals. Thread start and join order the accesses, so no lock is needed.
std::vector<uintptr_t>* destroyed = nullptr;
Table* refill_table = nullptr;
PerThreadKey refill_key = 0;
PerThreadKey plain_key = 0;

void RecordValue(uintptr_t value) { destroyed->push_back(value); }

// Puts a new value into its own slot until the value reaches 9.
void Refill(uintptr_t value) {
  destroyed->push_back(value);
  *refill_table->Slot(&refill_key, true) = value + 1;
}

TEST_F(PerThreadTest, DestructorsRunAtThreadExitForNonZeroSlots) {
  std::vector<uintptr_t> values;
  destroyed = &values;
  PerThreadKey with_value = 0, zero = 0;
  table_->AssignKey(&with_value, &RecordValue);
  table_->AssignKey(&zero, &RecordValue);
  std::thread([&] {
    *table_->Slot(&with_value, true) = 42;
    *table_->Slot(&zero, true) = 0;
  }).join();
  EXPECT_THAT(values, ElementsAre(42u));
  // A thread that never made a block runs nothing.
  values.clear();
  std::thread([&] { EXPECT_EQ(table_->Slot(&with_value, false), nullptr); }).join();
  EXPECT_TRUE(values.empty());
}

// Refill stores a new value on each call, so the table's limit is what ends the rounds.
TEST_F(PerThreadTest, RefilledSlotsGetAtMostFourRounds) {
  std::vector<uintptr_t> values;
  destroyed = &values;
  refill_table = table_.get();
  refill_key = 0;
  plain_key = 0;
  table_->AssignKey(&refill_key, &Refill);
  table_->AssignKey(&plain_key, &RecordValue);
  std::thread([&] {
    *table_->Slot(&refill_key, true) = 1;
    *table_->Slot(&plain_key, true) = 100;
  }).join();
  // Round 1 calls both; rounds 2-4 only the refilling one; the value left
  // after round 4 is dropped with the block.
  EXPECT_THAT(values, ElementsAre(1u, 100u, 2u, 3u, 4u));
}

TEST_F(PerThreadTest, NoCachePairRefersToTheBlockOfAnExitedThread) {
  PerThreadKey key = 0;
  void* block = nullptr;
  int pairs_while_alive = 0;
  std::thread([&] {
    uintptr_t* slot = table_->Slot(&key, true);
    *slot = 7;
    // Kept past the thread's exit only to ask the cache about this address; the test does not read
    // through it.
    block = table_->CurrentBlock();
    pairs_while_alive = table_->CachedPairsFor(block);
  }).join();
  EXPECT_GE(pairs_while_alive, 1);
  EXPECT_EQ(table_->CachedPairsFor(block), 0);
}

TEST_F(PerThreadTest, Key511IsTheLast) {
  std::vector<PerThreadKey> keys(base::kPerThreadSlots, 0);
  // Slot 0 is not given out, so 511 keys fit in 512 slots; the next assignment ends the process.
  for (int i = 0; i < base::kPerThreadSlots - 1; ++i) table_->AssignKey(&keys[i], nullptr);
  EXPECT_EQ(keys[510], 511u * 8);
  EXPECT_DEATH(table_->AssignKey(&keys[511], nullptr),
               "Check next_free_key < kPerThreadSlots failed: too many PerThread keys in use");
}

TEST(PerThread, LibraryTableServesTheStaticInterface) {
  static PerThreadKey key = 0;
  *base::PerThread::Slot(&key) = 5;
  EXPECT_NE(key, 0u);
  uintptr_t seen = 1;
  std::thread([&] { seen = *base::PerThread::Slot(&key); }).join();
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(*base::PerThread::Slot(&key), 5u);
}

}  // namespace
