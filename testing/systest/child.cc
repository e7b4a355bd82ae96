#include "testing/systest/child.h"

#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <new>

// The sanitizer builds: g++ marks them with __SANITIZE_ADDRESS__, and with
// SYS_THREAD_SANITIZER for ThreadSanitizer (the build takes __SANITIZE_THREAD__
// away, see cmake/Toolchain.cmake); clang answers __has_feature.
#if defined(__SANITIZE_THREAD__) || defined(SYS_THREAD_SANITIZER)
#define SYSTEST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SYSTEST_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(SYSTEST_THREAD_SANITIZER)
#define SYSTEST_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SYSTEST_SANITIZER_ALLOCATOR 1
#endif
#endif

#ifdef SYSTEST_SANITIZER_ALLOCATOR
// The sanitizers' common allocator interface (sanitizer/allocator_interface.h,
// which g++ does not ship); both runtimes export it.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
int __sanitizer_get_ownership(const volatile void* p);
size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

namespace systest {
namespace {

// What the child leaves for the parent, on a page both see. The heap figures
// are kept by the allocator's hooks as the body runs, so they stay right even
// when the child never reaches its own end.
struct Shared {
  std::atomic<uint64_t> rss_at_start{0};
  // The child's own peak resident memory when the body returned (VmHWM): wait4's
  // ru_maxrss would also take in processes the body forked. 0 when the child
  // did not get that far.
  std::atomic<uint64_t> own_peak_rss{0};
  std::atomic<int> heap_counted{0};
  std::atomic<int64_t> heap_now{0};   // bytes handed out and not taken back since the body began
  std::atomic<int64_t> heap_peak{0};  // the most heap_now has been
};
static_assert(std::atomic<int64_t>::is_always_lock_free, "the hooks may not lock");

// Field `index` of /proc/self/statm (0: the address space mapped, 1: the
// resident memory), in bytes.
uint64_t StatmBytes(int index) {
  unsigned long long fields[2] = {0, 0};
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%llu %llu", &fields[0], &fields[1]) != 2) fields[0] = fields[1] = 0;
    std::fclose(f);
  }
  return fields[index] * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// This process's peak resident memory (VmHWM in /proc/self/status), in bytes.
uint64_t OwnPeakRss() {
  unsigned long long kib = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      if (std::sscanf(line, "VmHWM: %llu kB", &kib) == 1) break;
    }
    std::fclose(f);
  }
  return kib * 1024;
}

#ifdef SYSTEST_SANITIZER_ALLOCATOR
// Where the hooks count: set in the child before the body, and cleared in any
// process the body forks in turn, whose memory is its own.
std::atomic<Shared*> counted{nullptr};

// Called by the allocator after each allocation with the size asked for, from
// any thread of the child; it must neither allocate nor lock.
void OnAllocated(const volatile void* p, size_t size) {
  Shared* const shared = counted.load(std::memory_order_relaxed);
  if (shared == nullptr || p == nullptr) return;
  const int64_t now = shared->heap_now.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed) +
                      static_cast<int64_t>(size);
  int64_t peak = shared->heap_peak.load(std::memory_order_relaxed);
  while (now > peak && !shared->heap_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

// Called before each free while the block is still the caller's, so its size
// can be asked; AddressSanitizer would report asking of a pointer it does not
// own, hence the ownership check.
void OnFreed(const volatile void* p) {
  Shared* const shared = counted.load(std::memory_order_relaxed);
  if (shared == nullptr || p == nullptr || __sanitizer_get_ownership(p) == 0) return;
  shared->heap_now.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(p)), std::memory_order_relaxed);
}

// In the child, just before the body: count from zero from here on. The hooks
// stay installed in a process once they are (a RunInChild() within a body only
// points them at its own page).
void CountHeap(Shared* shared) {
  static bool installed = false;
  if (!installed) {
    pthread_atfork(nullptr, nullptr, [] { counted.store(nullptr, std::memory_order_relaxed); });
    installed = __sanitizer_install_malloc_and_free_hooks(&OnAllocated, &OnFreed) != 0;
  }
  if (!installed) return;
  counted.store(shared, std::memory_order_relaxed);
  shared->heap_counted = 1;
}

void StopCounting() { counted.store(nullptr, std::memory_order_relaxed); }
#else
void CountHeap(Shared*) {}
void StopCounting() {}
#endif

std::string Mib(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

bool AllocatorCountsBytes() {
#ifdef SYSTEST_SANITIZER_ALLOCATOR
  return true;
#else
  return false;
#endif
}

uint64_t AddressSpaceInUse() { return StatmBytes(0); }

std::string ChildResult::Describe() const {
  if (!started) return "the child did not start";
  std::string text;
  if (timed_out) {
    text = "the child was still running at the deadline and was killed";
  } else if (!exited) {
    text = "the child ended by signal " + std::to_string(signal);
  } else {
    text = "the child exited with " + std::to_string(exit_code);
    if (exit_code == kChildBadAlloc) text += " (std::bad_alloc)";
    if (exit_code == kChildException) text += " (an exception)";
    if (exit_code == kChildNoLimit) text += " (setrlimit failed)";
  }
  text += "; memory used " + Mib(PeakMemoryGrowth());
  text += heap_counted ? " (the allocator's bytes at peak above the start)" : " (peak resident above the start)";
  text += "; peak resident " + Mib(peak_rss_bytes) + ", " + Mib(PeakRssGrowth()) + " above the start";
  if (heap_counted) text += " (with the sanitizer's shadow and metadata)";
  return text;
}

ChildResult RunInChild(const std::function<int()>& body, const ChildLimits& limits) {
  ChildResult result;
  void* page = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return result;
  Shared* shared = new (page) Shared;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    munmap(page, sizeof(Shared));
    return result;
  }
  if (pid == 0) {
    shared->rss_at_start = StatmBytes(1);
    if (limits.address_space_headroom != 0) {
      const rlim_t most = AddressSpaceInUse() + limits.address_space_headroom;
      const rlimit limit{most, most};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(kChildNoLimit);
    }
    CountHeap(shared);
    int code = 0;
    try {
      code = body();
    } catch (const std::bad_alloc&) {
      code = kChildBadAlloc;
    } catch (...) {
      code = kChildException;
    }
    StopCounting();
    shared->own_peak_rss = OwnPeakRss();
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
    if (done < 0) {
      munmap(page, sizeof(Shared));
      return result;
    }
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
  result.peak_rss_bytes = shared->own_peak_rss != 0 ? shared->own_peak_rss.load()
                                                    : static_cast<uint64_t>(usage.ru_maxrss) * 1024;
  result.rss_at_start_bytes = shared->rss_at_start;
  result.heap_counted = shared->heap_counted != 0;
  result.peak_heap_growth_bytes = static_cast<uint64_t>(shared->heap_peak.load());
  munmap(page, sizeof(Shared));
  return result;
}

}  // namespace systest

#ifdef SYSTEST_THREAD_SANITIZER
// ThreadSanitizer runs the malloc hooks for malloc, calloc, realloc and every
// operator new, but not for the aligned allocations (posix_memalign,
// aligned_alloc, memalign, valloc, pvalloc), whose blocks its free hook still
// sees. These take its place for the test program and tell the hook, with the
// size the free hook will take back; outside a counting child they only pass
// the call on to the runtime's own.
extern "C" {
int __interceptor_posix_memalign(void** memptr, size_t alignment, size_t size);
void* __interceptor_aligned_alloc(size_t alignment, size_t size);
void* __interceptor_memalign(size_t alignment, size_t size);
void* __interceptor_valloc(size_t size);
void* __interceptor_pvalloc(size_t size);
}

namespace {
void* CountedAligned(void* p) {
  if (p != nullptr && systest::counted.load(std::memory_order_relaxed) != nullptr) {
    systest::OnAllocated(p, __sanitizer_get_allocated_size(p));
  }
  return p;
}
}  // namespace

extern "C" {
int posix_memalign(void** memptr, size_t alignment, size_t size) __THROW {
  const int error = __interceptor_posix_memalign(memptr, alignment, size);
  if (error == 0) CountedAligned(*memptr);
  return error;
}
void* aligned_alloc(size_t alignment, size_t size) __THROW {
  return CountedAligned(__interceptor_aligned_alloc(alignment, size));
}
void* memalign(size_t alignment, size_t size) __THROW { return CountedAligned(__interceptor_memalign(alignment, size)); }
void* valloc(size_t size) __THROW { return CountedAligned(__interceptor_valloc(size)); }
void* pvalloc(size_t size) __THROW { return CountedAligned(__interceptor_pvalloc(size)); }
}
#endif
