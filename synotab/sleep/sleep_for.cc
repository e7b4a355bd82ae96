#include "synotab/sleep/sleep_for.h"

#include <atomic>
#include <cerrno>
#include <limits>

#include "absl/base/internal/thread_identity.h"
#include "absl/time/clock.h"
#include "base/log/log.h"

namespace synotab::sleep_internal {
namespace {

// This library carries no cooperative scheduler, so no thread is ever attached to
// a scheduling slot and there is nobody to tell that a thread blocks in the kernel.
void BlockingStart() {}
void BlockingEnd() {}

void WarnSpinning(int count, const char* cause) {
  RAW_LOG(WARNING, "AbslInternalSleepFor: spinning: %d due to %s", count, cause);
}

void CountAndMaybeWarn(int* count, const char* cause, const SleepHooks& hooks) {
  ++*count;
  if (*count == 100 || *count == 1000 || *count == 10000 || *count == 100000) {
    hooks.warn_spinning(*count, cause);
  }
}

std::atomic<int>* BlockedCounterOfThisThread() {
  absl::base_internal::ThreadIdentity* identity =
      absl::base_internal::CurrentThreadIdentityIfPresent();
  return identity != nullptr ? identity->blocked_count_ptr : nullptr;
}

}  // namespace

const SleepHooks& DefaultSleepHooks() {
  static constexpr SleepHooks kHooks = {&::nanosleep, &BlockingStart, &BlockingEnd, &WarnSpinning};
  return kHooks;
}

absl::Duration MaxSleepChunk() { return absl::Seconds(std::numeric_limits<time_t>::max()); }

void SleepFor(absl::Duration duration, const SleepHooks& hooks) {
  std::atomic<int>* blocked = BlockedCounterOfThisThread();
  if (blocked != nullptr) blocked->fetch_add(1, std::memory_order_relaxed);
  const bool bracket = duration >= absl::Microseconds(5);
  if (bracket) hooks.blocking_start();

  int interrupts = 0;
  int errors = 0;
  while (duration > absl::ZeroDuration()) {
    const absl::Duration chunk = std::min(duration, MaxSleepChunk());
    struct timespec left = absl::ToTimespec(chunk);
    while (hooks.nanosleep(&left, &left) != 0) {
      if (errno == EINTR) {
        CountAndMaybeWarn(&interrupts, "interrupts", hooks);
        continue;  // `left` now holds what remains of this chunk
      }
      CountAndMaybeWarn(&errors, "errors", hooks);
      break;  // the rest of this chunk is given up
    }
    duration -= chunk;
  }

  if (bracket) hooks.blocking_end();
  if (blocked != nullptr) blocked->fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace synotab::sleep_internal

// The hook abseil calls. The name follows the abseil build's inline namespace.
extern "C" void ABSL_INTERNAL_C_SYMBOL(AbslInternalSleepFor)(absl::Duration duration) {
  synotab::sleep_internal::SleepFor(duration, synotab::sleep_internal::DefaultSleepHooks());
}
