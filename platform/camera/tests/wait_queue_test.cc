// The closable blocking queue: order, draining after close, a bounded queue's
// blocking push, and several waiters sharing one queue.
#include "cadmo/wait_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace cadmo {
namespace {

TEST(WaitQueue, HandsOutInOrderAndDrainsAfterClose) {
  WaitQueue<int> q;
  q.push(1);
  q.push(2);
  q.Close();
  q.push(3);  // queued although closed
  std::vector<int> got;
  int v = 0;
  while (q.Wait(&v)) got.push_back(v);
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(q.Wait(&v));
  EXPECT_EQ(v, 3);  // a false answer leaves *out alone
}

TEST(WaitQueue, CloseWakesAWaiterOnAnEmptyQueue) {
  WaitQueue<int> q;
  std::atomic<bool> answered{false};
  bool result = true;
  std::thread waiter([&] {
    int v;
    result = q.Wait(&v);
    answered = true;
  });
  q.Close();
  waiter.join();
  EXPECT_TRUE(answered);
  EXPECT_FALSE(result);
}

TEST(WaitQueue, ABoundedQueueBlocksPushUntilAnItemIsTaken) {
  WaitQueue<int> q(1);
  q.push(1);
  std::atomic<bool> pushed{false};
  std::thread pusher([&] {
    q.push(2);
    pushed = true;
  });
  int v = 0;
  ASSERT_TRUE(q.Wait(&v));
  EXPECT_EQ(v, 1);
  ASSERT_TRUE(q.Wait(&v));  // only after the blocked push went through
  EXPECT_EQ(v, 2);
  pusher.join();
  EXPECT_TRUE(pushed);
}

TEST(WaitQueue, TwoWaitersGetEveryItemOnceAndInOrder) {
  constexpr int kItems = 2000;
  WaitQueue<int> q;
  std::vector<int> seen[2];
  auto consume = [&](std::vector<int>* out) {
    int v;
    while (q.Wait(&v)) out->push_back(v);
  };
  std::thread a(consume, &seen[0]);
  std::thread b(consume, &seen[1]);
  for (int i = 0; i < kItems; ++i) q.push(i);
  q.Close();
  a.join();
  b.join();
  std::vector<int> all;
  for (const auto& s : seen) {
    // Each waiter sees its items in the order they were pushed.
    EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
    all.insert(all.end(), s.begin(), s.end());
  }
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), static_cast<size_t>(kItems));
  for (int i = 0; i < kItems; ++i) EXPECT_EQ(all[i], i);
}

TEST(WaitQueue, ABurstPushedWhileBothWaitWakesBoth) {
  // Both waiters block on the empty queue; two items pushed at once must reach
  // both (the first taker wakes the second), without a close.
  WaitQueue<int> q;
  std::atomic<int> taken{0};
  auto take = [&] {
    int v;
    if (q.Wait(&v)) ++taken;
  };
  std::thread a(take), b(take);
  q.push(1);
  q.push(2);
  a.join();
  b.join();
  EXPECT_EQ(taken, 2);
}

}  // namespace
}  // namespace cadmo
