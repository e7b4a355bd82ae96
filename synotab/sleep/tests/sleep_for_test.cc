#include "synotab/sleep/sleep_for.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "absl/synchronization/internal/per_thread_sem.h"
#include "absl/time/clock.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/log/log.h"

namespace synotab::sleep_internal {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

// --- a scripted nanosleep -----------------------------------------------------

struct Step {
  int result;          // 0, or -1 with `error`
  int error;
  timespec remaining;  // written on EINTR
};

struct Script {
  std::deque<Step> steps;  // consumed in order; when empty, calls succeed
  std::vector<std::pair<time_t, long>> requests;
  std::vector<std::string> events;  // "start", "sleep", "end" in call order
  std::vector<std::pair<int, std::string>> warnings;
  long throw_after = -1;  // throw from the call with this index (stops an endless sleep)
};

Script* script = nullptr;

struct StopSleeping {};

int FakeNanosleep(const timespec* request, timespec* remaining) {
  script->requests.emplace_back(request->tv_sec, request->tv_nsec);
  script->events.push_back("sleep");
  if (static_cast<long>(script->requests.size()) == script->throw_after) throw StopSleeping{};
  if (script->steps.empty()) return 0;
  const Step step = script->steps.front();
  script->steps.pop_front();
  if (step.result != 0) {
    errno = step.error;
    if (step.error == EINTR) *remaining = step.remaining;
  }
  return step.result;
}
void FakeStart() { script->events.push_back("start"); }
void FakeEnd() { script->events.push_back("end"); }
void FakeWarn(int count, const char* cause) { script->warnings.emplace_back(count, cause); }

constexpr SleepHooks kFakeHooks = {&FakeNanosleep, &FakeStart, &FakeEnd, &FakeWarn};

class ScriptedSleep : public ::testing::Test {
 protected:
  void SetUp() override { script = &script_; }
  void TearDown() override { script = nullptr; }
  Script script_;
};

TEST_F(ScriptedSleep, NothingHappensForZeroOrNegativeDurations) {
  SleepFor(absl::ZeroDuration(), kFakeHooks);
  SleepFor(absl::Milliseconds(-3), kFakeHooks);
  EXPECT_THAT(script_.events, IsEmpty());
}

TEST_F(ScriptedSleep, OnlySleepsOfFiveMicrosecondsOrMoreAreBracketed) {
  SleepFor(absl::Nanoseconds(4999), kFakeHooks);
  EXPECT_THAT(script_.events, ElementsAre("sleep"));
  script_.events.clear();
  SleepFor(absl::Microseconds(5), kFakeHooks);
  EXPECT_THAT(script_.events, ElementsAre("start", "sleep", "end"));
  EXPECT_THAT(script_.requests, ElementsAre(Pair(0, 4999), Pair(0, 5000)));
}

TEST_F(ScriptedSleep, AnInterruptedSleepResumesWithTheRemainingTime) {
  script_.steps = {{-1, EINTR, {1, 250}}, {-1, EINTR, {0, 900}}};
  SleepFor(absl::Seconds(2), kFakeHooks);
  EXPECT_THAT(script_.requests, ElementsAre(Pair(2, 0), Pair(1, 250), Pair(0, 900)));
  EXPECT_THAT(script_.events, ElementsAre("start", "sleep", "sleep", "sleep", "end"));
  EXPECT_THAT(script_.warnings, IsEmpty());
}

TEST_F(ScriptedSleep, LongSleepsGoInChunksAndAFailureGivesUpOnlyItsChunk) {
  // The longest finite duration is one whole chunk plus a fraction of a second.
  const time_t max = std::numeric_limits<time_t>::max();
  const absl::Duration longest = MaxSleepChunk() + absl::Milliseconds(500);
  ASSERT_NE(longest, absl::InfiniteDuration());
  SleepFor(longest, kFakeHooks);
  EXPECT_THAT(script_.requests, ElementsAre(Pair(max, 0), Pair(0, 500000000)));

  script_.requests.clear();
  script_.steps = {{-1, EINVAL, {}}};
  SleepFor(longest, kFakeHooks);
  EXPECT_THAT(script_.requests, ElementsAre(Pair(max, 0), Pair(0, 500000000)));
  EXPECT_THAT(script_.warnings, IsEmpty());
}

TEST_F(ScriptedSleep, InterruptCountsWarnAtEachPowerOfTenFromOneHundred) {
  for (int i = 0; i < 1000; ++i) script_.steps.push_back({-1, EINTR, {0, 10}});
  SleepFor(absl::Milliseconds(1), kFakeHooks);
  EXPECT_THAT(script_.warnings, ElementsAre(Pair(100, "interrupts"), Pair(1000, "interrupts")));
  EXPECT_EQ(script_.requests.size(), 1001u);
}

TEST_F(ScriptedSleep, AnEndlessSleepKeepsGoingChunkAfterFailedChunk) {
  for (int i = 0; i < 1000; ++i) script_.steps.push_back({-1, EFAULT, {}});
  script_.throw_after = 1001;
  EXPECT_THROW(SleepFor(absl::InfiniteDuration(), kFakeHooks), StopSleeping);
  EXPECT_THAT(script_.warnings, ElementsAre(Pair(100, "errors"), Pair(1000, "errors")));
  EXPECT_EQ(script_.requests.back().first, std::numeric_limits<time_t>::max());
}

// --- the real hook, reached through absl::SleepFor ------------------------------

// Waits up to ten seconds for `condition`; the sleeps in these tests are far
// shorter, so the limit is only reached when the behaviour is missing.
template <typename Condition>
bool Eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// abseil's own default sleep leaves the thread's blocked counter alone; this
// library's hook raises it for the whole sleep. Seeing it raised proves that
// absl::SleepFor ran the hook of sleep_for.cc.
TEST(SleepHook, AbslSleepForRunsThisHookAndMarksTheThreadBlocked) {
  std::atomic<int> blocked{0};
  std::atomic<bool> done{false};
  std::thread sleeper([&] {
    absl::synchronization_internal::PerThreadSem::SetThreadBlockedCounter(&blocked);
    absl::SleepFor(absl::Milliseconds(500));
    done = true;
  });
  EXPECT_TRUE(Eventually([&] { return blocked.load() == 1 || done.load(); }));
  EXPECT_FALSE(done.load()) << "the sleep ended without raising the blocked counter";
  sleeper.join();
  EXPECT_EQ(blocked.load(), 0);
}

std::atomic<int> signals_handled{0};
void CountSignal(int) { signals_handled.fetch_add(1); }

TEST(SleepHook, SignalsDoNotCutTheSleepShortAndManyOfThemAreReported) {
  struct sigaction action = {};
  action.sa_handler = &CountSignal;  // no SA_RESTART: each signal interrupts nanosleep
  sigemptyset(&action.sa_mask);
  struct sigaction previous;
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  signals_handled = 0;

  const absl::Duration duration = absl::Seconds(2);
  std::atomic<bool> done{false};
  absl::Duration slept;
  platform::log::CaptureSink log;
  std::thread sleeper([&] {
    const absl::Time start = absl::Now();
    absl::SleepFor(duration);
    slept = absl::Now() - start;
    done = true;
  });
  // Deliver signals one at a time while the thread sleeps, until the hook reports
  // its hundredth interrupt. A signal that lands while the thread is between two
  // nanosleep calls (likelier on a busy or instrumented build) interrupts nothing,
  // so more than 100 may be needed; fewer than 1000 keeps the next report away.
  constexpr int kMaxSignals = 900;
  int sent = 0;
  while (sent < kMaxSignals && !done.load() && log.Lines().empty()) {
    pthread_kill(sleeper.native_handle(), SIGUSR1);
    ++sent;
    // Spin rather than sleep between signals, so all of them fit in the sleep
    // even on a busy machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (signals_handled.load() != sent) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "signal " << sent << " not handled";
      std::this_thread::yield();
    }
  }
  sleeper.join();
  sigaction(SIGUSR1, &previous, nullptr);

  EXPECT_GE(slept, duration);
  EXPECT_GE(sent, 100) << "fewer than 100 interrupts cannot have been reported";
  ASSERT_LT(sent, kMaxSignals) << "no report after " << sent << " signals";
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].priority, platform::log::Priority::kWarn);
  EXPECT_THAT(log.Lines()[0].text,
              ::testing::EndsWith("] AbslInternalSleepFor: spinning: 100 due to interrupts"));
}

}  // namespace
}  // namespace synotab::sleep_internal
