// File: testing/systest/child.h
//
// A piece of a test run in a forked child of the test process, for the cases
// where what is checked is that work or memory stays bounded:
//  - RunInChild(): runs a function in a child whose address space may grow by
//    a given amount at most (RLIMIT_AS), waits for it to end, and reports its
//    exit status and how much memory the body used, so that a test can tell
//    "refused early" from "allocated until the limit said no";
//  - a deadline that only detects failure: a child still running at it is
//    killed and reported as such, so that a call that spins fails the test
//    instead of holding it up. The test waits for the child to end, not for a
//    stretch of time.
// It includes no header of a deliverable, so every test may use it.
//
// The memory a body used (ChildResult::PeakMemoryGrowth(), what a test that
// bounds memory checks) is the highest the body's own memory rose above what
// the child held when the body began, and it means the same in every build:
//  - the rise of the bytes the allocator had handed out and not yet taken
//    back, counted exactly as the body allocates and frees, whether it writes
//    them or not: in the plain build by the test program's own malloc family
//    (glibc's, counted by the usable size of each block), under
//    AddressSanitizer or ThreadSanitizer by the sanitizer's malloc and free
//    hooks;
//  - at least the largest single allocation the allocator refused the body (a
//    null malloc, an operator new that threw or, under a sanitizer, that
//    ended the child with the sanitizer's report): code that asks for more
//    than it may have has used it as far as the bound is concerned, even when
//    it catches the failure and goes on;
//  - in the plain build, at least the rise of the child's own peak resident
//    memory (VmHWM as the body returns, or wait4's ru_maxrss for a child that
//    did not get there, over /proc/self/statm at the start), which also takes
//    in memory mapped past the allocator. Under a sanitizer resident memory
//    also holds the sanitizer's shadow and metadata pages (ThreadSanitizer's
//    are several times what the program touches) and memory freed but held in
//    quarantine, so it is reported beside the measure and not bounded.
// None takes in a process the body forks. Under a sanitizer set to
// allocator_may_return_null, which the tests are not, a malloc refused for
// want of address space returns null without a report and is not seen.
//
// Example:
//   systest::ChildResult r = systest::RunInChild([] {
//     return Parse(big_input) == nullptr ? 0 : 1;   // the child's exit status
//   }, {.address_space_headroom = 256 << 20});
//   EXPECT_TRUE(r.ok()) << r.Describe();
//   EXPECT_LT(r.PeakMemoryGrowth(), 64 << 20) << r.Describe();
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace systest {

struct ChildLimits {
  // Bytes of address space the child may take beyond what the test process
  // already maps when it forks; 0 leaves the limit alone.
  uint64_t address_space_headroom = 0;
  // Failure detection only: a child still running after this long is killed
  // (SIGKILL) and reported with `timed_out`.
  std::chrono::seconds deadline{120};
};

// Exit statuses RunInChild() gives the child for what happened around the body.
inline constexpr int kChildNoLimit = 120;      // setrlimit failed
inline constexpr int kChildBadAlloc = 121;     // the body let std::bad_alloc out
inline constexpr int kChildException = 122;    // the body let another exception out

// Whether resident memory is part of the measure (the plain build) or only
// reported beside it (the sanitizer builds).
bool ResidentMemoryCounts();

struct ChildResult {
  bool started = false;
  bool exited = false;  // ended through exit (else by a signal, or not started)
  int exit_code = -1;
  int signal = 0;
  bool timed_out = false;
  uint64_t peak_rss_bytes = 0;      // the child's own peak resident memory
  uint64_t rss_at_start_bytes = 0;  // the child's resident memory before the body ran
  // Whether the body's allocations were counted, and the highest the bytes
  // handed out rose above the start. Kept as the child ran, so a child killed
  // or ended by a signal reports it too.
  bool heap_counted = false;
  uint64_t peak_heap_growth_bytes = 0;
  // The largest single allocation the allocator refused the body, 0 for none.
  uint64_t largest_refused_bytes = 0;

  bool ok() const { return exited && exit_code == 0; }
  // How far the child's peak resident memory rose above what it started with.
  // Under a sanitizer it includes the shadow and metadata pages.
  uint64_t PeakRssGrowth() const {
    return peak_rss_bytes > rss_at_start_bytes ? peak_rss_bytes - rss_at_start_bytes : 0;
  }
  // The memory the body used, in a measure that means the same in every build
  // (see the top of this file); what a test that bounds memory checks.
  uint64_t PeakMemoryGrowth() const;
  std::string Describe() const;
};

// The address space this process maps now, in bytes (/proc/self/statm).
uint64_t AddressSpaceInUse();

// RunInChild()
//
// Forks; the child sets the limits, runs `body` and exits with what it returns
// (an exception that leaves it ends the child with kChildBadAlloc or
// kChildException). The parent waits for the child and reports.
ChildResult RunInChild(const std::function<int()>& body, const ChildLimits& limits = {});

}  // namespace systest
