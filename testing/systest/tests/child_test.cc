// The child helper run for real: the memory a body used comes out as what it
// allocated, not the sanitizer's shadow on top, whichever thread allocated it,
// at its peak rather than its total, without what a process it forks takes,
// also for a child that never reached its end, and also for memory it asked
// for and never wrote or was refused; Describe() says it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "testing/systest/child.h"

namespace systest {
namespace {

using ::testing::HasSubstr;

constexpr uint64_t kMiB = uint64_t{1} << 20;

// `bytes` from the allocator, a byte written on every page so that all of it is
// resident in every build (a zeroed block could stay unwritten pages); the
// writes are volatile so that they are not optimised away.
std::unique_ptr<char[]> Touched(uint64_t bytes) {
  std::unique_ptr<char[]> block(new char[bytes]);
  volatile char* pages = block.get();
  for (uint64_t at = 0; at < bytes; at += 4096) pages[at] = 1;
  return block;
}

// A block the test process holds when the child forks, for the body to free.
std::unique_ptr<char[]> held;

TEST(ChildMemoryTest, TheMemoryABodyUsedIsWhatItAllocatedAndWroteAtItsPeak) {
  struct Case {
    const char* what;
    std::function<int()> body;
    // What PeakMemoryGrowth() must lie in, [least, most). The least is a few MiB
    // short: in the plain build the heap may hand out pages already resident.
    uint64_t least, most;
  };
  const Case cases[] = {
      {"nothing allocated", [] { return 0; }, 0, 4 * kMiB},
      {"200 MiB allocated and written",
       [] {
         Touched(200 * kMiB);
         return 0;
       },
       192 * kMiB, 216 * kMiB},
      {"200 MiB in blocks of 64 KiB",
       [] {
         std::vector<std::unique_ptr<char[]>> blocks;
         for (int i = 0; i < 3200; ++i) blocks.push_back(Touched(64 << 10));
         return 0;
       },
       192 * kMiB, 216 * kMiB},
      {"120 MiB written by another thread",
       [] {
         std::thread([] { Touched(120 * kMiB); }).join();
         return 0;
       },
       112 * kMiB, 136 * kMiB},
      {"100 MiB, freed, then 100 MiB again: the peak, not the total",
       [] {
         Touched(100 * kMiB);
         Touched(100 * kMiB);
         return 0;
       },
       92 * kMiB, 116 * kMiB},
      {"50 MiB of its own after a process it forked took 200 MiB",
       [] {
         const pid_t pid = fork();
         if (pid == 0) {
           Touched(200 * kMiB);
           _exit(0);
         }
         int status = 0;
         if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 2;
         Touched(50 * kMiB);
         return 0;
       },
       42 * kMiB, 66 * kMiB},
      {"100 MiB freed that the test held, then 100 MiB: no rise",
       [] {
         held.reset();
         Touched(100 * kMiB);
         return 0;
       },
       0, 16 * kMiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    held = Touched(100 * kMiB);
    const ChildResult r = RunInChild(c.body, {.address_space_headroom = uint64_t{1} << 30});
    held.reset();
    EXPECT_TRUE(r.ok()) << r.Describe();
    EXPECT_GE(r.PeakMemoryGrowth(), c.least) << r.Describe();
    EXPECT_LT(r.PeakMemoryGrowth(), c.most) << r.Describe();
    EXPECT_TRUE(r.heap_counted) << r.Describe();
    EXPECT_THAT(r.Describe(), HasSubstr("memory used " + std::to_string(r.PeakMemoryGrowth() >> 20) + " MiB"));
  }
}

// Every way of allocating counts, and what it frees is taken back: each block
// is written, freed and allocated again, so the peak is one block.
TEST(ChildMemoryTest, EveryAllocationFunctionCountsAndItsFreeTakesItBack) {
  constexpr size_t kBytes = 100 * kMiB;
  struct Kind {
    const char* name;
    void* (*allocate)(size_t);
    void (*release)(void*);
  };
  const Kind kinds[] = {
      {"malloc", [](size_t n) { return std::malloc(n); }, std::free},
      {"calloc", [](size_t n) { return std::calloc(1, n); }, std::free},
      {"realloc", [](size_t n) { return std::realloc(std::malloc(16), n); }, std::free},
      {"posix_memalign",
       [](size_t n) {
         void* p = nullptr;
         return posix_memalign(&p, 64, n) == 0 ? p : nullptr;
       },
       std::free},
      {"aligned_alloc", [](size_t n) { return std::aligned_alloc(4096, n); }, std::free},
      {"memalign", [](size_t n) { return memalign(64, n); }, std::free},
      {"valloc", [](size_t n) { return valloc(n); }, std::free},
      {"operator new", [](size_t n) { return ::operator new(n); }, [](void* p) { ::operator delete(p); }},
      {"aligned operator new", [](size_t n) { return ::operator new(n, std::align_val_t{64}); },
       [](void* p) { ::operator delete(p, std::align_val_t{64}); }},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    const ChildResult r = RunInChild([&] {
      for (int i = 0; i < 2; ++i) {
        void* block = k.allocate(kBytes);
        if (block == nullptr) return 2;
        std::memset(block, 1, kBytes);
        k.release(block);
      }
      return 0;
    });
    EXPECT_TRUE(r.ok()) << r.Describe();
    EXPECT_GE(r.PeakMemoryGrowth(), kBytes - 8 * kMiB) << r.Describe();
    EXPECT_LT(r.PeakMemoryGrowth(), kBytes + 16 * kMiB) << r.Describe();
  }
}

// Where a pointer is kept so that an allocation is not optimised away.
void* volatile kept;

// A body that asks for more than it may have, or allocates and never writes,
// has used that memory as far as a bound is concerned: a test that bounds
// memory fails on it even though nothing became resident and the body went on
// (in the plain build) or was ended by the sanitizer's report (under one,
// which ends the child on a refused allocation).
TEST(ChildMemoryTest, AnAllocationRefusedOrNeverWrittenCountsAsMemoryUsed) {
  constexpr uint64_t kGiB = uint64_t{1} << 30;
  struct Case {
    const char* what;
    std::function<int()> body;
    uint64_t asked;
    bool refused;
  };
  const Case cases[] = {
      {"8 GiB of malloc, refused", [] { return std::malloc(8 * kGiB) == nullptr ? 0 : 2; }, 8 * kGiB, true},
      {"8 GiB of operator new, refused",
       [] {
         try {
           kept = ::operator new(8 * kGiB);
         } catch (const std::bad_alloc&) {
           return 0;
         }
         return 2;
       },
       8 * kGiB, true},
      {"an array of 2^60 bytes, refused",
       [] {
         try {
           kept = new char[size_t{1} << 60];
         } catch (const std::bad_alloc&) {
           return 0;
         }
         return 2;
       },
       uint64_t{1} << 60, true},
      {"calloc of a count times a size that overflows, refused",
       [] {
         volatile size_t count = size_t{1} << 40;  // not a constant, which the compiler would flag
         return std::calloc(count, count) == nullptr ? 0 : 2;
       },
       std::numeric_limits<uint64_t>::max(), true},
      {"600 MiB of malloc, never written",
       [] {
         kept = std::malloc(600 * kMiB);
         return kept != nullptr ? 0 : 2;
       },
       600 * kMiB, false},
      {"600 MiB of calloc, never read or written",
       [] {
         kept = std::calloc(600, kMiB);
         return kept != nullptr ? 0 : 2;
       },
       600 * kMiB, false},
      {"600 MiB of operator new, never written",
       [] {
         kept = ::operator new(600 * kMiB);
         return 0;
       },
       600 * kMiB, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ChildResult r = RunInChild(c.body, {.address_space_headroom = kGiB});
    EXPECT_GE(r.PeakMemoryGrowth(), c.asked) << r.Describe();
    if (c.refused) {
      EXPECT_EQ(r.largest_refused_bytes, c.asked) << r.Describe();
      EXPECT_THAT(r.Describe(), HasSubstr("refused an allocation of " + std::to_string(c.asked) + " bytes"));
      // Without a sanitizer the body saw the refusal and went on.
      if (ResidentMemoryCounts()) {
        EXPECT_TRUE(r.ok()) << r.Describe();
      }
    } else {
      EXPECT_TRUE(r.ok()) << r.Describe();
      EXPECT_EQ(r.largest_refused_bytes, 0u) << r.Describe();
      EXPECT_LT(r.PeakMemoryGrowth(), c.asked + 16 * kMiB) << r.Describe();
    }
  }
}

// A child killed by a signal reports what its body had taken by then.
TEST(ChildMemoryTest, AChildThatNeverReachedItsEndStillReportsTheMemoryItUsed) {
  std::unique_ptr<char[]> block;
  const ChildResult killed = RunInChild([&] {
    block = Touched(150 * kMiB);
    raise(SIGKILL);
    return 0;
  });
  EXPECT_FALSE(killed.exited);
  EXPECT_EQ(killed.signal, SIGKILL);
  EXPECT_GE(killed.PeakMemoryGrowth(), 142 * kMiB) << killed.Describe();
  EXPECT_LT(killed.PeakMemoryGrowth(), 166 * kMiB) << killed.Describe();
  EXPECT_THAT(killed.Describe(), HasSubstr("signal 9"));
}

}  // namespace
}  // namespace systest
