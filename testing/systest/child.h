// File: testing/systest/child.h
//
// A piece of a test run in a forked child of the test process, for the cases
// where what is checked is that work or memory stays bounded:
//  - RunInChild(): runs a function in a child whose address space may grow by
//    a given amount at most (RLIMIT_AS), waits for it to end, and reports its
//    exit status and its own peak resident memory (wait4's ru_maxrss) with how
//    far that peak rose above the resident memory the child started with
//    (what it shares of the test process at the fork), so that a test can tell
//    "refused early" from "allocated until the limit said no";
//  - a deadline that only detects failure: a child still running at it is
//    killed and reported as such, so that a call that spins fails the test
//    instead of holding it up. The test waits for the child to end, not for a
//    stretch of time.
// It includes no header of a deliverable, so every test may use it.
//
// Example:
//   systest::ChildResult r = systest::RunInChild([] {
//     return Parse(big_input) == nullptr ? 0 : 1;   // the child's exit status
//   }, {.address_space_headroom = 256 << 20});
//   EXPECT_TRUE(r.exited) << r.Describe();
//   EXPECT_EQ(r.exit_code, 0);
//   EXPECT_LT(r.PeakRssGrowth(), 64 << 20);
#pragma once

#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <new>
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

struct ChildResult {
  bool started = false;
  bool exited = false;  // ended through exit (else by a signal, or not started)
  int exit_code = -1;
  int signal = 0;
  bool timed_out = false;
  uint64_t peak_rss_bytes = 0;
  uint64_t rss_at_start_bytes = 0;  // the child's resident memory before the body ran

  bool ok() const { return exited && exit_code == 0; }
  // How far the child's peak resident memory rose above what it started with.
  uint64_t PeakRssGrowth() const {
    return peak_rss_bytes > rss_at_start_bytes ? peak_rss_bytes - rss_at_start_bytes : 0;
  }
  // The memory the body used, in a measure that means the same in every build;
  // what a test that bounds memory checks.
  uint64_t PeakMemoryGrowth() const { return PeakRssGrowth(); }
  std::string Describe() const {
    if (!started) return "the child did not start";
    if (timed_out) return "the child was still running at the deadline and was killed";
    if (!exited) return "the child ended by signal " + std::to_string(signal);
    std::string text = "the child exited with " + std::to_string(exit_code);
    if (exit_code == kChildBadAlloc) text += " (std::bad_alloc)";
    if (exit_code == kChildException) text += " (an exception)";
    if (exit_code == kChildNoLimit) text += " (setrlimit failed)";
    return text + ", peak resident " + std::to_string(peak_rss_bytes >> 20) + " MiB (" +
           std::to_string(PeakRssGrowth() >> 20) + " MiB above the start)";
  }
};

// Field `index` of /proc/self/statm (0: the address space mapped, 1: the
// resident memory), in bytes.
inline uint64_t StatmBytes(int index) {
  unsigned long long fields[2] = {0, 0};
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%llu %llu", &fields[0], &fields[1]) != 2) fields[0] = fields[1] = 0;
    std::fclose(f);
  }
  return fields[index] * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// The address space this process maps now, in bytes.
inline uint64_t AddressSpaceInUse() { return StatmBytes(0); }

// RunInChild()
//
// Forks; the child sets the limits, runs `body` and exits with what it returns
// (an exception that leaves it ends the child with kChildBadAlloc or
// kChildException). The parent waits for the child and reports.
inline ChildResult RunInChild(const std::function<int()>& body, const ChildLimits& limits = {}) {
  ChildResult result;
  // A page both sides see, where the child leaves its resident memory at start.
  void* page = mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return result;
  auto* start_rss = static_cast<volatile uint64_t*>(page);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    munmap(page, sizeof(uint64_t));
    return result;
  }
  if (pid == 0) {
    *start_rss = StatmBytes(1);
    if (limits.address_space_headroom != 0) {
      const rlim_t most = AddressSpaceInUse() + limits.address_space_headroom;
      const rlimit limit{most, most};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(kChildNoLimit);
    }
    int code = 0;
    try {
      code = body();
    } catch (const std::bad_alloc&) {
      code = kChildBadAlloc;
    } catch (...) {
      code = kChildException;
    }
    std::fflush(nullptr);
    _exit(code);
  }
  result.started = true;
  const auto end = std::chrono::steady_clock::now() + limits.deadline;
  int status = 0;
  rusage usage{};
  while (true) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0) return result;
    if (std::chrono::steady_clock::now() >= end) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      result.timed_out = true;
      break;
    }
    // The child's end is polled; the deadline is only there to catch a child
    // that never ends.
    const timespec pause{0, 2'000'000};
    nanosleep(&pause, nullptr);
  }
  result.exited = WIFEXITED(status);
  if (result.exited) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.peak_rss_bytes = static_cast<uint64_t>(usage.ru_maxrss) * 1024;
  result.rss_at_start_bytes = *start_rss;
  munmap(page, sizeof(uint64_t));
  return result;
}

}  // namespace systest
