#include "testing/systest/child.h"

#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <limits>
#include <new>
#include <string_view>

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
// The sanitizers' common allocator and report interface
// (sanitizer/allocator_interface.h and common_interface_defs.h, which g++
// does not ship); both runtimes export it.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
int __sanitizer_get_ownership(const volatile void* p);
size_t __sanitizer_get_allocated_size(const volatile void* p);
void __sanitizer_set_report_fd(void* fd);
}
#else
// glibc's own allocator, which the malloc family defined at the end of this
// file passes every call on to.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
}
#endif

namespace systest {
namespace {

// What the child leaves for the parent, on a page both see. The heap figures
// are kept as the body allocates, so they stay right even when the child never
// reaches its own end.
struct Shared {
  std::atomic<uint64_t> rss_at_start{0};
  // The child's own peak resident memory when the body returned (VmHWM): wait4's
  // ru_maxrss would also take in processes the body forked. 0 when the child
  // did not get that far.
  std::atomic<uint64_t> own_peak_rss{0};
  std::atomic<int> heap_counted{0};
  std::atomic<int64_t> heap_now{0};   // bytes handed out and not taken back since the body began
  std::atomic<int64_t> heap_peak{0};  // the most heap_now has been
  std::atomic<uint64_t> largest_refused{0};  // the largest allocation the allocator refused the body
};
static_assert(std::atomic<int64_t>::is_always_lock_free, "the allocation counts may not lock");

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

// Where the allocations are counted: set in the child just before the body, and
// cleared in any process the body forks in turn, whose memory is its own.
std::atomic<Shared*> counted{nullptr};

// The counts below are kept from any thread of the child, from inside the
// allocator: they neither allocate nor lock.
void Allocated(Shared* shared, uint64_t bytes) {
  const int64_t now = shared->heap_now.fetch_add(static_cast<int64_t>(bytes), std::memory_order_relaxed) +
                      static_cast<int64_t>(bytes);
  int64_t peak = shared->heap_peak.load(std::memory_order_relaxed);
  while (now > peak && !shared->heap_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

void Freed(Shared* shared, uint64_t bytes) {
  shared->heap_now.fetch_sub(static_cast<int64_t>(bytes), std::memory_order_relaxed);
}

void Refused(Shared* shared, uint64_t asked) {
  uint64_t largest = shared->largest_refused.load(std::memory_order_relaxed);
  while (asked > largest &&
         !shared->largest_refused.compare_exchange_weak(largest, asked, std::memory_order_relaxed)) {
  }
}

#ifdef SYSTEST_SANITIZER_ALLOCATOR
// Called by the allocator after each allocation with the size asked for.
void OnAllocated(const volatile void* p, size_t size) {
  Shared* const shared = counted.load(std::memory_order_relaxed);
  if (shared != nullptr && p != nullptr) Allocated(shared, size);
}

// Called before each free while the block is still the caller's, so its size
// can be asked; AddressSanitizer would report asking of a pointer it does not
// own, hence the ownership check.
void OnFreed(const volatile void* p) {
  Shared* const shared = counted.load(std::memory_order_relaxed);
  if (shared == nullptr || p == nullptr || __sanitizer_get_ownership(p) == 0) return;
  Freed(shared, __sanitizer_get_allocated_size(p));
}

bool InstallCounting() { return __sanitizer_install_malloc_and_free_hooks(&OnAllocated, &OnFreed) != 0; }

// A sanitizer refuses an allocation by reporting it and ending the process
// (operator new always, malloc unless allocator_may_return_null is set), before
// any code of ours sees the size. The child's sanitizer reports go to a pipe
// that the parent copies to its standard error and reads the size from.
void ReportTo(int fd) { __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(fd))); }

// The bytes of the allocation a line of a sanitizer report says the allocator
// refused, 0 for any other line. The runtimes' texts:
//   "allocator is out of memory trying to allocate 0x<size> bytes"
//   "requested allocation size 0x<size> (...) exceeds maximum supported size"
//   "failed to allocate 0x<size> bytes" (allocator_may_return_null)
//   "pvalloc parameters overflow: size 0x<size> rounded up ..."
//   "calloc parameters overflow: count * size (<n> * <m>) cannot be represented"
uint64_t RefusedInReport(std::string_view line) {
  for (const std::string_view marker :
       {"trying to allocate 0x", "requested allocation size 0x", "failed to allocate 0x", "overflow: size 0x"}) {
    const size_t at = line.find(marker);
    if (at == std::string_view::npos) continue;
    const std::string digits(line.substr(at + marker.size(), 16));
    return std::strtoull(digits.c_str(), nullptr, 16);
  }
  if (line.find("parameters overflow: count * size") != std::string_view::npos) {
    return std::numeric_limits<uint64_t>::max();
  }
  return 0;
}
#else
// The malloc family at the end of this file counts whenever `counted` is set.
bool InstallCounting() { return true; }
void ReportTo(int) {}
uint64_t RefusedInReport(std::string_view) { return 0; }

// What an allocation function answered for `asked` bytes: the block is
// counted, or a null answer for want of memory is a refusal (one for a bad
// alignment is not).
void* Answered(void* block, uint64_t asked) {
  Shared* const shared = counted.load(std::memory_order_relaxed);
  if (shared == nullptr) return block;
  if (block != nullptr) {
    Allocated(shared, malloc_usable_size(block));
  } else if (errno == ENOMEM) {
    Refused(shared, asked);
  }
  return block;
}

// `count` times `size`, or the most a size can say when that overflows: a
// request no allocator can meet.
uint64_t Product(size_t count, size_t size) {
  size_t bytes = 0;
  return __builtin_mul_overflow(count, size, &bytes) ? std::numeric_limits<uint64_t>::max() : bytes;
}
#endif

// In the child, just before the body: count from zero from here on. The
// counting stays installed in a process once it is (a RunInChild() within a
// body only points it at its own page).
void CountHeap(Shared* shared) {
  static bool installed = false;
  if (!installed) {
    pthread_atfork(nullptr, nullptr, [] {
      counted.store(nullptr, std::memory_order_relaxed);
      ReportTo(STDERR_FILENO);
    });
    installed = InstallCounting();
  }
  if (!installed) return;
  counted.store(shared, std::memory_order_relaxed);
  shared->heap_counted = 1;
}

void StopCounting() { counted.store(nullptr, std::memory_order_relaxed); }

// The parent's end of the pipe the child's sanitizer reports come through (see
// ReportTo): what arrives is copied to standard error and its lines are read
// for a refused allocation. Without a sanitizer nothing comes.
class ReportReader {
 public:
  explicit ReportReader(int fd) : fd_(fd) {
    if (fd_ >= 0) fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  ~ReportReader() {
    if (fd_ >= 0) close(fd_);
  }
  ReportReader(const ReportReader&) = delete;
  ReportReader& operator=(const ReportReader&) = delete;

  // Waits a little for more of the report (the child's end is polled meanwhile).
  void Wait() {
    if (fd_ < 0 || !open_) {
      const timespec pause{0, 2'000'000};
      nanosleep(&pause, nullptr);
      return;
    }
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, 2) > 0) Drain();
  }

  // Takes what has arrived, without waiting for more.
  void Drain() {
    char bytes[4096];
    while (fd_ >= 0 && open_) {
      const ssize_t got = read(fd_, bytes, sizeof bytes);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        open_ = got < 0 && errno == EAGAIN;
        return;
      }
      for (ssize_t written = 0; written < got;) {
        const ssize_t n = write(STDERR_FILENO, bytes + written, static_cast<size_t>(got - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += n;
      }
      Scan(std::string_view(bytes, static_cast<size_t>(got)));
    }
  }

  uint64_t largest_refused() const { return largest_refused_; }

 private:
  // Lines are read whole; a line longer than a report's is cut, its start kept.
  void Scan(std::string_view bytes) {
    constexpr size_t kLongestLine = 1024;
    while (!bytes.empty()) {
      const size_t end = bytes.find('\n');
      line_.append(bytes.substr(0, std::min(end, kLongestLine - std::min(kLongestLine, line_.size()))));
      if (end == std::string_view::npos) return;
      largest_refused_ = std::max(largest_refused_, RefusedInReport(line_));
      line_.clear();
      bytes.remove_prefix(end + 1);
    }
  }

  int fd_;
  bool open_ = true;
  std::string line_;
  uint64_t largest_refused_ = 0;
};

std::string Mib(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

bool ResidentMemoryCounts() {
#ifdef SYSTEST_SANITIZER_ALLOCATOR
  return false;
#else
  return true;
#endif
}

uint64_t AddressSpaceInUse() { return StatmBytes(0); }

uint64_t ChildResult::PeakMemoryGrowth() const {
  uint64_t used = heap_counted ? peak_heap_growth_bytes : 0;
  if (ResidentMemoryCounts() || !heap_counted) used = std::max(used, PeakRssGrowth());
  return std::max(used, largest_refused_bytes);
}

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
  const uint64_t used = PeakMemoryGrowth();
  text += "; memory used " + Mib(used);
  if (largest_refused_bytes != 0 && used == largest_refused_bytes) {
    text += " (an allocation the allocator refused)";
  } else if (heap_counted && used == peak_heap_growth_bytes) {
    text += " (the allocator's bytes at peak above the start)";
  } else {
    text += " (peak resident above the start)";
  }
  if (largest_refused_bytes != 0) {
    text += "; the allocator refused an allocation of " + std::to_string(largest_refused_bytes) + " bytes";
  }
  if (heap_counted) text += "; the allocator's bytes at peak " + Mib(peak_heap_growth_bytes) + " above the start";
  text += "; peak resident " + Mib(peak_rss_bytes) + ", " + Mib(PeakRssGrowth()) + " above the start";
  if (!ResidentMemoryCounts()) text += " (with the sanitizer's shadow and metadata)";
  return text;
}

ChildResult RunInChild(const std::function<int()>& body, const ChildLimits& limits) {
  ChildResult result;
  void* page = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return result;
  Shared* shared = new (page) Shared;
  int report[2] = {-1, -1};
  if (!ResidentMemoryCounts() && pipe2(report, O_CLOEXEC) != 0) report[0] = report[1] = -1;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    if (report[0] >= 0) {
      close(report[0]);
      close(report[1]);
    }
    munmap(page, sizeof(Shared));
    return result;
  }
  if (pid == 0) {
    if (report[0] >= 0) {
      close(report[0]);
      ReportTo(report[1]);
    }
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
  if (report[1] >= 0) close(report[1]);
  ReportReader reports(report[0]);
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
    reports.Wait();
  }
  reports.Drain();
  result.exited = WIFEXITED(status);
  if (result.exited) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.peak_rss_bytes = shared->own_peak_rss != 0 ? shared->own_peak_rss.load()
                                                    : static_cast<uint64_t>(usage.ru_maxrss) * 1024;
  result.rss_at_start_bytes = shared->rss_at_start;
  result.heap_counted = shared->heap_counted != 0;
  result.peak_heap_growth_bytes = static_cast<uint64_t>(std::max<int64_t>(0, shared->heap_peak.load()));
  Refused(shared, reports.largest_refused());
  result.largest_refused_bytes = shared->largest_refused;
  munmap(page, sizeof(Shared));
  return result;
}

}  // namespace systest

#ifndef SYSTEST_SANITIZER_ALLOCATOR
// The plain build's malloc family: glibc's own, counted for a child's body
// (what it handed out and took back, by the usable size of each block, and
// each allocation it refused). glibc calls these from inside itself too, and
// libstdc++'s operator new calls malloc and aligned_alloc, so every allocation
// of the test program passes here; outside a counting child they only pass the
// call on.
extern "C" {
void* malloc(size_t size) __THROW { return systest::Answered(__libc_malloc(size), size); }

void* calloc(size_t count, size_t size) __THROW {
  return systest::Answered(__libc_calloc(count, size), systest::Product(count, size));
}

void* realloc(void* block, size_t size) __THROW {
  systest::Shared* const shared = systest::counted.load(std::memory_order_relaxed);
  if (shared == nullptr) return __libc_realloc(block, size);
  const uint64_t before = block != nullptr ? malloc_usable_size(block) : 0;
  void* const moved = __libc_realloc(block, size);
  if (moved != nullptr) {
    systest::Freed(shared, before);
    systest::Allocated(shared, malloc_usable_size(moved));
  } else if (size == 0) {
    systest::Freed(shared, before);  // realloc(block, 0) frees the block
  } else {
    systest::Refused(shared, size);
  }
  return moved;
}

void* reallocarray(void* block, size_t count, size_t size) __THROW {
  const uint64_t bytes = systest::Product(count, size);
  if (bytes > std::numeric_limits<size_t>::max()) {
    errno = ENOMEM;
    return systest::Answered(nullptr, bytes);
  }
  return realloc(block, static_cast<size_t>(bytes));
}

void free(void* block) __THROW {
  systest::Shared* const shared = systest::counted.load(std::memory_order_relaxed);
  if (shared != nullptr && block != nullptr) systest::Freed(shared, malloc_usable_size(block));
  __libc_free(block);
}

void* memalign(size_t alignment, size_t size) __THROW {
  return systest::Answered(__libc_memalign(alignment, size), size);
}

void* aligned_alloc(size_t alignment, size_t size) __THROW {
  return systest::Answered(__libc_memalign(alignment, size), size);
}

int posix_memalign(void** out, size_t alignment, size_t size) __THROW {
  if (alignment == 0 || alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  const int saved = errno;
  errno = 0;
  void* const block = systest::Answered(__libc_memalign(alignment, size), size);
  const int error = block != nullptr ? 0 : errno != 0 ? errno : ENOMEM;
  errno = saved;
  if (block != nullptr) *out = block;
  return error;
}

void* valloc(size_t size) __THROW { return systest::Answered(__libc_valloc(size), size); }

void* pvalloc(size_t size) __THROW { return systest::Answered(__libc_pvalloc(size), size); }
}
#endif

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
// In a counting child: `asked` bytes that the allocator refused.
void RefusedInChild(uint64_t asked) {
  if (systest::Shared* const shared = systest::counted.load(std::memory_order_relaxed)) {
    systest::Refused(shared, asked);
  }
}

void* CountedAligned(void* p, size_t size) {
  if (p == nullptr) {
    if (errno == ENOMEM) RefusedInChild(size);
  } else if (systest::counted.load(std::memory_order_relaxed) != nullptr) {
    systest::OnAllocated(p, __sanitizer_get_allocated_size(p));
  }
  return p;
}
}  // namespace

extern "C" {
int posix_memalign(void** memptr, size_t alignment, size_t size) __THROW {
  const int error = __interceptor_posix_memalign(memptr, alignment, size);
  if (error == 0) CountedAligned(*memptr, size);
  if (error == ENOMEM) RefusedInChild(size);
  return error;
}
void* aligned_alloc(size_t alignment, size_t size) __THROW {
  return CountedAligned(__interceptor_aligned_alloc(alignment, size), size);
}
void* memalign(size_t alignment, size_t size) __THROW {
  return CountedAligned(__interceptor_memalign(alignment, size), size);
}
void* valloc(size_t size) __THROW { return CountedAligned(__interceptor_valloc(size), size); }
void* pvalloc(size_t size) __THROW { return CountedAligned(__interceptor_pvalloc(size), size); }
}
#endif
