#include "exprcore/processor/run_budget.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "absl/strings/str_cat.h"

namespace vistreo::pirrel {
namespace {

thread_local RunBudget* current_budget = nullptr;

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
// Memory: 64 MiB, plus 64 bytes per byte of transform and input, so that a
// transform may copy its whole input through some thirty levels of messages
// (and index it field by field) on top of what any template needs; at most
// 1 GiB, more than a device of this kind can give one call. A transform whose
// values double what they build (the failure this guards against) passes any
// such bound after a few dozen values.
constexpr size_t kFixedMemory = size_t{64} << 20;
constexpr size_t kMemoryPerByte = 64;
constexpr size_t kMemoryCeiling = size_t{1} << 30;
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
  memory_taken_ += size;
}

// Blocks come from malloc, whose failure is a null that this turns into
// std::bad_alloc; operator new would do the same, but under the address
// sanitizer it ends the process instead.
void* RunBudget::AllocateBlock(size_t size) {
  RunBudget* budget = current_budget;
  if (budget != nullptr) budget->Charge(size);
  void* block = std::malloc(size);
  if (block == nullptr) {
    if (budget != nullptr) budget->Refund(size);
    throw std::bad_alloc();
  }
  return block;
}

void RunBudget::FreeBlock(void* block, size_t /*size*/) { std::free(block); }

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
