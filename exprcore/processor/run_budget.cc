#include "exprcore/processor/run_budget.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "absl/strings/str_cat.h"

namespace vistreo::pirrel {
namespace {

thread_local RunBudget* current_budget = nullptr;

// The blocks every arena of the process holds now, whether a budget was in
// force when it took them or not, so that what is given back always matches.
std::atomic<size_t> process_memory_held{0};

// Where blocks come from. The small first blocks of an arena come from malloc.
// Blocks of kMappedBlock bytes and more (the processors' largest ordinary block,
// and the blocks of single large allocations), which hold nearly all of a
// large run, are pages mapped for them and given back to the system when they
// are freed: from malloc, each thread's allocator arena would keep what the
// runs on that thread gave back, and runs on many threads would then hold far
// more than the process's budget between them. The last kCachedBlocks freed
// blocks of the ordinary size (64 MiB) are kept for the next run, on any
// thread, so that runs one after another map nothing.
constexpr size_t kMappedBlock = size_t{32} << 10;
constexpr size_t kCachedBlocks = 2048;  // 64 MiB

struct BlockCache {
  std::mutex mutex;
  std::vector<void*> blocks;
};

BlockCache& Cache() {
  static BlockCache* cache = [] {
    auto* made = new BlockCache;
    made->blocks.reserve(kCachedBlocks);
    return made;
  }();
  return *cache;
}

size_t PageRounded(size_t size) {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

// Null when there is no memory for it.
void* TakeBlock(size_t size) {
  if (size < kMappedBlock) return std::malloc(size);
  if (size == kMappedBlock) {
    BlockCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (!cache.blocks.empty()) {
      void* block = cache.blocks.back();
      cache.blocks.pop_back();
      return block;
    }
  }
  void* block = mmap(nullptr, PageRounded(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

void GiveBlock(void* block, size_t size) {
  if (size < kMappedBlock) {
    std::free(block);
    return;
  }
  if (size == kMappedBlock) {
    BlockCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (cache.blocks.size() < kCachedBlocks) {
      cache.blocks.push_back(block);
      return;
    }
  }
  munmap(block, PageRounded(size));
}

// The bounds. A component's element tree, the largest thing a template builds,
// is some tens of KiB. The heaviest run of the tests and benchmarks, a map over
// ten thousand entities of a 213 KiB input into a 145 KiB output, takes 1.6 MiB
// of arena and 20,003 steps; the card templates of the tests take under 60 KiB
// and under 100 steps. A run's arena keeps every intermediate until the run
// ends: each level of a message is serialized again by the level above it, each
// update of an update value copies the message once more, and every path step
// decodes its message into a fresh field list, so what a sound transform takes
// is a small multiple of what it outputs, times its nesting depth.
//
// Memory: 64 MiB, plus 16 bytes per byte of transform and input, so that a
// transform may copy its whole input through several levels of messages (and
// index it field by field) on top of what any template needs; at most 256 MiB
// whatever the input, half of what all runs of the process may hold together
// (kProcessMemoryBudget), so that one call never takes the share of every
// other. A transform whose values double what they build (the failure this
// guards against) passes any such bound after a few dozen values.
constexpr size_t kFixedMemory = size_t{64} << 20;
constexpr size_t kMemoryPerByte = 16;
constexpr size_t kMemoryCeiling = size_t{256} << 20;
static_assert(kMemoryCeiling <= kProcessMemoryBudget);
// Steps: each value evaluated is one step; ten million of them take under a
// second on the build machine, a few seconds on a device. Ten million steps,
// plus 16 per byte of transform and input (a map over every field of the input
// with a body of a few values), are 500 times what the heaviest run above takes
// and stop a transform that would keep the caller's thread for minutes or for
// ever; the ceiling keeps that true for any input size.
constexpr uint64_t kFixedSteps = 10'000'000;
constexpr uint64_t kStepsPerByte = 16;
constexpr uint64_t kStepsCeiling = 100'000'000;

}  // namespace

RunLimits RunLimits::For(size_t transform_size, size_t input_size) {
  // Sizes come from 32-bit lengths: no sum or product below overflows.
  const uint64_t bytes = static_cast<uint64_t>(transform_size) + input_size;
  return RunLimits{
      .memory_bytes = static_cast<size_t>(
          std::min<uint64_t>(kFixedMemory + kMemoryPerByte * bytes, kMemoryCeiling)),
      .steps = std::min<uint64_t>(kFixedSteps + kStepsPerByte * bytes, kStepsCeiling),
  };
}

const char* BudgetExceeded::what() const noexcept { return "transform run over its budget"; }

RunBudget::RunBudget(RunLimits limits) : limits_(limits), previous_(current_budget) {
  current_budget = this;
}

RunBudget::~RunBudget() { current_budget = previous_; }

RunBudget* RunBudget::Current() { return current_budget; }

absl::Status RunBudget::StepsExhausted() const {
  return absl::ResourceExhaustedError(
      absl::StrCat("Transform run stopped: it takes more than its bound of ", limits_.steps,
                   " evaluation steps."));
}

void RunBudget::Charge(size_t size) {
  if (size > limits_.memory_bytes - memory_taken_) {
    throw BudgetExceeded(absl::ResourceExhaustedError(
        absl::StrCat("Transform run stopped: it needs more than its bound of ",
                     limits_.memory_bytes, " bytes of memory.")));
  }
  const size_t held = process_memory_held.fetch_add(size, std::memory_order_relaxed) + size;
  if (held > kProcessMemoryBudget) {
    process_memory_held.fetch_sub(size, std::memory_order_relaxed);
    throw BudgetExceeded(absl::ResourceExhaustedError(
        absl::StrCat("Transform run stopped: the transform runs of this process together need "
                     "more than their bound of ",
                     kProcessMemoryBudget, " bytes of memory.")));
  }
  memory_taken_ += size;
}

size_t RunBudget::ProcessMemoryHeld() { return process_memory_held.load(std::memory_order_relaxed); }

// A block that cannot be had is a null that this turns into std::bad_alloc;
// operator new would do the same, but under the address sanitizer it ends the
// process instead.
void* RunBudget::AllocateBlock(size_t size) {
  RunBudget* budget = current_budget;
  if (budget != nullptr) {
    budget->Charge(size);
  } else {
    process_memory_held.fetch_add(size, std::memory_order_relaxed);
  }
  void* block = TakeBlock(size);
  if (block == nullptr) {
    process_memory_held.fetch_sub(size, std::memory_order_relaxed);
    if (budget != nullptr) budget->Refund(size);
    throw std::bad_alloc();
  }
  return block;
}

void RunBudget::FreeBlock(void* block, size_t size) {
  GiveBlock(block, size);
  process_memory_held.fetch_sub(size, std::memory_order_relaxed);
}

absl::Status StatusOfCurrentException(const char* who) {
  try {
    throw;
  } catch (const BudgetExceeded& e) {
    return e.status();
  } catch (const std::bad_alloc&) {
    return absl::ResourceExhaustedError(absl::StrCat(who, " ran out of memory."));
  } catch (const std::exception& e) {
    return absl::InternalError(absl::StrCat(who, " failed: ", e.what()));
  } catch (...) {
    return absl::InternalError(absl::StrCat(who, " failed with an unknown exception."));
  }
}

}  // namespace vistreo::pirrel
