// exprcore/processor/run_budget.h
//
// RunBudget: what one run of a transform may spend. Transforms arrive in
// server-sent templates, so no transform may take its caller's process down by
// asking for more than the process has: a run is bounded in memory and in
// evaluation steps, and past either bound it ends with RESOURCE_EXHAUSTED and a
// message that names the bound.
//
// - Memory: everything a run builds (every intermediate and the output, the
//   field lists, the serialized messages, the decoded nested transforms) lives
//   in the arenas of its processors, and those arenas take their blocks through
//   the budget. The bound is on all the run takes over its life, nested runs
//   included, also what a nested run has given back when it ended: so it bounds
//   the work of building as well as the memory held at any moment. Besides,
//   the runs of the process share one budget, kProcessMemoryBudget, for the
//   blocks they hold at a time, so that runs on many threads together cannot
//   take more than one run may. A block that would pass either bound is
//   refused before it is allocated, by throwing BudgetExceeded from inside the
//   arena; TransformProcessor::Process turns that into a status.
// - Steps: every value evaluated is one step (TakeStep()); a value whose work
//   grows with what it reads counts that too (TakeSteps()).
//
// The budget in force is the one made last on the calling thread and still
// alive (a run is synchronous and single threaded; nested runs share it). A
// processor made while no budget is in force runs unbounded.
//
// Example:
//   RunBudget budget(RunLimits::For(transform_size, input_size));
//   TransformProcessor processor(...);  // its arena draws on `budget`
//   absl::Status s = processor.Process(inputs, outputs);
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "absl/status/status.h"

namespace vistreo::pirrel {

// The arena memory all runs of the process hold at a time, together: 512 MiB,
// twice what one run may take.
inline constexpr size_t kProcessMemoryBudget = size_t{512} << 20;

struct RunLimits {
  size_t memory_bytes;
  uint64_t steps;

  // The bounds of a top-level run of a transform of `transform_size` bytes on an
  // input of `input_size` bytes (see run_budget.cc for why they are what they are).
  static RunLimits For(size_t transform_size, size_t input_size);
};

// Thrown from an arena's block allocation when a block would pass the memory
// bound. Carries the status the run ends with.
class BudgetExceeded : public std::exception {
 public:
  explicit BudgetExceeded(absl::Status status) : status_(std::move(status)) {}
  const absl::Status& status() const { return status_; }
  const char* what() const noexcept override;

 private:
  absl::Status status_;
};

class RunBudget {
 public:
  // Puts the budget in force on this thread until it is destroyed.
  explicit RunBudget(RunLimits limits);
  ~RunBudget();
  RunBudget(const RunBudget&) = delete;
  RunBudget& operator=(const RunBudget&) = delete;

  // The budget in force on this thread, or null.
  static RunBudget* Current();

  // Counts one evaluation step; the error once the steps are spent.
  absl::Status TakeStep() {
    if (++steps_ <= limits_.steps) return absl::OkStatus();
    return StepsExhausted();
  }
  // Counts `count` steps at once: work that one value does in proportion to
  // what it reads (a field decoded is a step).
  absl::Status TakeSteps(uint64_t count) {
    steps_ += std::min(count, limits_.steps + 1 - std::min(steps_, limits_.steps + 1));
    if (steps_ <= limits_.steps) return absl::OkStatus();
    return StepsExhausted();
  }

  // The arena block functions (google::protobuf::ArenaOptions::block_alloc and
  // block_dealloc); a block is charged to the budget in force, if any.
  static void* AllocateBlock(size_t size);
  static void FreeBlock(void* block, size_t size);

  const RunLimits& limits() const { return limits_; }
  uint64_t steps() const { return steps_; }
  // The bytes of all blocks taken so far.
  size_t memory_taken() const { return memory_taken_; }
  // The bytes of the blocks all arenas of the process hold now.
  static size_t ProcessMemoryHeld();

 private:
  absl::Status StepsExhausted() const;
  void Charge(size_t size);
  void Refund(size_t size) { memory_taken_ -= size; }

  RunLimits limits_;
  RunBudget* previous_;
  uint64_t steps_ = 0;
  size_t memory_taken_ = 0;
};

// For a catch (...) block: the status of the exception in flight. A budget
// overrun gives its own status; an allocation failure RESOURCE_EXHAUSTED "<who>
// ran out of memory."; anything else INTERNAL with the exception's text.
absl::Status StatusOfCurrentException(const char* who);

}  // namespace vistreo::pirrel
