// The bounds of a run, memory and evaluation steps, and what the caller gets past
// them or when memory runs out: one callback with code 8, and the caller's
// process goes on.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "absl/strings/str_cat.h"
#include "exprcore/entry/pirrel_process.h"
#include "exprcore/processor/run_budget.h"
#include "exprcore/testing/pirrel_library.h"
#include "exprcore/testing/transform_builder.h"
#include "testing/systest/child.h"

namespace vistreo::pirrel::testing {
namespace {

using vistreo::pirrel::RunLimits;
using vistreo::pirrel::Transform;

constexpr size_t kMiB = size_t{1} << 20;

size_t EncodedVarintSize(size_t value) {
  size_t n = 1;
  for (; value >= 0x80; value >>= 7) ++n;
  return n;
}

// What DoublingTransform(levels) outputs for an input of `input` bytes.
size_t DoubledSize(size_t input, int levels) {
  size_t size = input;
  for (int i = 0; i < levels; ++i) size = 2 * (1 + EncodedVarintSize(size) + size);
  return size;
}

std::string MemoryMessage(size_t bound) {
  return absl::StrCat("Transform run stopped: it needs more than its bound of ", bound,
                      " bytes of memory.");
}
std::string StepsMessage(uint64_t bound) {
  return absl::StrCat("Transform run stopped: it takes more than its bound of ", bound,
                      " evaluation steps.");
}

// Adds input variable 1 and output variable 2; returns the output's value.
vistreo::pirrel::Value* OutputOf(Transform* transform) {
  AddVariable(transform, 1, vistreo::pirrel::PIRREL_VARIABLE_TYPE_INPUT);
  return AddVariable(transform, 2, vistreo::pirrel::PIRREL_VARIABLE_TYPE_OUTPUT)->mutable_value();
}

// Makes `value` a map over the constant `numbers` with the item, index and count
// variables `ids`, `ids` + 1 and `ids` + 2; returns its body.
vistreo::pirrel::Value* MapOver(vistreo::pirrel::Value* value, const std::string& numbers,
                                int ids) {
  vistreo::pirrel::MapValue* map = value->mutable_map_value();
  map->set_item_variable_id(ids);
  map->set_index_variable_id(ids + 1);
  map->set_count_variable_id(ids + 2);
  map->mutable_source()->mutable_constant_value()->set_value(numbers);
  return map->mutable_body();
}

// Makes `value` run `nested` on the input through a call value.
void SetCall(vistreo::pirrel::Value* value, const Transform& nested) {
  vistreo::pirrel::CallValue* call = value->mutable_call_value();
  call->mutable_transform()->mutable_constant_value()->set_value(
      BytesField(1, nested.SerializeAsString()));
  SetPath(call->mutable_input(), 1, {});
}

// Output variable 2 runs `nested` on the input.
Transform Calling(const Transform& nested) {
  Transform transform;
  SetCall(OutputOf(&transform), nested);
  return transform;
}

// Maps nested `depth` deep, each over a constant of four numbers (a list that
// fits a set's inline fields, so the loop takes no memory), the innermost body
// yielding nothing: 4^depth body evaluations.
Transform NestedLoops(int depth) {
  Transform transform;
  vistreo::pirrel::Value* value = OutputOf(&transform);
  const std::string four = VarintField(1, 1) + VarintField(1, 2) + VarintField(1, 3) +
                           VarintField(1, 4);
  for (int i = 0; i < depth; ++i) value = MapOver(value, four, 100 + 3 * i);
  value->mutable_choose_value();
  return transform;
}

// A map over `items` numbers whose body runs a nested transform that builds
// eight doubling levels (some 520 KiB) aside and outputs its input unchanged:
// each nested run gives its memory back when it ends, the outer run keeps only
// the small outputs.
Transform NestedRunsInALoop(int items) {
  Transform nested = DoublingTransform(8);
  SetPath(nested.mutable_variables(nested.variables_size() - 1)->mutable_value(), 1, {});
  std::string numbers;
  for (int i = 0; i < items; ++i) numbers += VarintField(1, 1);
  Transform transform;
  SetCall(MapOver(OutputOf(&transform), numbers, 100), nested);
  return transform;
}

struct BudgetOutcome {
  int calls = 0;
  int32_t code = -1;
  std::string bytes;
};
thread_local BudgetOutcome* current_outcome = nullptr;

void RecordOutcome(int32_t code, const uint8_t* bytes, int32_t length) {
  ++current_outcome->calls;
  current_outcome->code = code;
  current_outcome->bytes.assign(bytes == nullptr ? "" : reinterpret_cast<const char*>(bytes),
                        static_cast<size_t>(length));
}

BudgetOutcome RunWithLimits(const std::string& transform, const std::string& input,
                            std::optional<RunLimits> limits) {
  BudgetOutcome outcome;
  current_outcome = &outcome;
  vistreo::pirrel::RunPirrelProcessWithLimits(
      reinterpret_cast<const uint8_t*>(transform.data()), static_cast<int32_t>(transform.size()),
      reinterpret_cast<const uint8_t*>(input.data()), static_cast<int32_t>(input.size()), limits,
      &RecordOutcome);
  current_outcome = nullptr;
  return outcome;
}

TEST(BudgetTest, RunsEndWithCodeEightAtTheirBounds) {
  const std::string kilobyte(1024, 'x');
  const std::string doubling3 = DoublingTransform(3).SerializeAsString();
  const std::string doubling12 = DoublingTransform(12).SerializeAsString();
  const RunLimits roomy{.memory_bytes = 64 * kMiB, .steps = 1000};
  struct Case {
    const char* name;
    std::string transform;
    RunLimits limits;
    int32_t code;
    std::string message;  // empty: success, with `output_size` output bytes
    size_t output_size = 0;
  } cases[] = {
      // Three levels of two reads and a message, and the output's read: 10 steps.
      {"within both bounds", doubling3, {.memory_bytes = 1 * kMiB, .steps = 10}, 0, "",
       DoubledSize(kilobyte.size(), 3)},
      {"one step over", doubling3, {.memory_bytes = 1 * kMiB, .steps = 9}, 8, StepsMessage(9)},
      // Twelve levels build 4 MiB in their last one.
      {"a value past the memory bound", doubling12, {.memory_bytes = 1 * kMiB, .steps = 1000}, 8,
       MemoryMessage(1 * kMiB)},
      {"a nested run draws on the caller's budget", Calling(DoublingTransform(12)).SerializeAsString(),
       {.memory_bytes = 1 * kMiB, .steps = 1000}, 8, MemoryMessage(1 * kMiB)},
      {"a nested run's steps count", Calling(DoublingTransform(3)).SerializeAsString(),
       {.memory_bytes = 1 * kMiB, .steps = 12}, 8, StepsMessage(12)},
      {"one nested run of 520 KiB", NestedRunsInALoop(1).SerializeAsString(),
       {.memory_bytes = 3 * kMiB / 2, .steps = 1000}, 0, "", kilobyte.size()},
      {"four of them one after another", NestedRunsInALoop(4).SerializeAsString(),
       {.memory_bytes = 3 * kMiB / 2, .steps = 1000}, 8, MemoryMessage(3 * kMiB / 2)},
      {"a loop that holds no memory", NestedLoops(6).SerializeAsString(), roomy, 8,
       StepsMessage(1000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BudgetOutcome outcome = RunWithLimits(c.transform, kilobyte, c.limits);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.code, c.code);
    if (c.message.empty()) {
      EXPECT_EQ(outcome.bytes.size(), c.output_size);
    } else {
      EXPECT_EQ(outcome.bytes, c.message);
    }
  }
}

TEST(BudgetTest, ShippedLibraryStopsALoopWithoutEndAtItsStepBound) {
  // 4^12 (some 17 million) body evaluations, beyond the bound of any transform.
  const std::string loops = NestedLoops(12).SerializeAsString();
  const PirrelCallResult r = PirrelLibrary::Call(loops, "");
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(r.code, 8);
  EXPECT_EQ(r.bytes, StepsMessage(RunLimits::For(loops.size(), 0).steps));
}

// ---------------------------------------------------------------------------
// The shipped library in a child process whose address space may grow only so
// far: what a device under memory pressure does to a run.
// ---------------------------------------------------------------------------

struct ChildReport {
  int calls = 0;
  int32_t code = -1;
  char message[160] = {};
};
ChildReport child_report;

void ChildCallback(int32_t code, const uint8_t* bytes, int32_t length) {
  ++child_report.calls;
  child_report.code = code;
  const size_t n = std::min(static_cast<size_t>(length), sizeof(child_report.message) - 1);
  if (bytes != nullptr) std::memcpy(child_report.message, bytes, n);
}

size_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Exit codes of the child besides 0.
constexpr int kChildNoLimit = 3;
constexpr int kChildException = 4;
constexpr int kChildNoReport = 5;

struct ChildResult {
  int wait_status = 0;
  ChildReport report;
};

// Runs the transform through the shipped library in a child whose address space
// may grow by `headroom` bytes at most.
ChildResult RunInChild(const std::string& transform, const std::string& input, size_t headroom) {
  PirrelProcessFn process = PirrelLibrary::Function();
  ChildResult result;
  if (process == nullptr) return result;
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // A child that hangs instead of answering ends by the signal, which the test
    // then reports, rather than holding the test up.
    alarm(120);
    const rlim_t most = AddressSpaceInUse() + headroom;
    const rlimit limit{most, most};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(kChildNoLimit);
    // Across the host's foreign-function interface an exception that leaves the
    // call ends the process; here it ends the child with its own exit code.
    try {
      process(reinterpret_cast<const uint8_t*>(transform.data()),
              static_cast<int32_t>(transform.size()),
              reinterpret_cast<const uint8_t*>(input.data()), static_cast<int32_t>(input.size()),
              &ChildCallback);
    } catch (...) {
      _exit(kChildException);
    }
    const ssize_t written = write(fds[1], &child_report, sizeof(child_report));
    _exit(written == static_cast<ssize_t>(sizeof(child_report)) ? 0 : kChildNoReport);
  }
  close(fds[1]);
  ssize_t got = 0;
  char* into = reinterpret_cast<char*>(&result.report);
  while (got < static_cast<ssize_t>(sizeof(result.report))) {
    const ssize_t n = read(fds[0], into + got, sizeof(result.report) - got);
    if (n <= 0) break;
    got += n;
  }
  close(fds[0]);
  waitpid(pid, &result.wait_status, 0);
  return result;
}

TEST(BudgetTest, UnderAMemoryLimitAGrowingTransformGetsOneCallbackWithAnError) {
  const std::string input(kMiB, 'x');
  // Thirteen levels would build 8 GiB; five build 62 MiB, within the bound but
  // more than the child may still take.
  const std::string huge = DoublingTransform(13).SerializeAsString();
  const std::string large = DoublingTransform(5).SerializeAsString();
  ASSERT_LT(2 * DoubledSize(input.size(), 5), RunLimits::For(large.size(), input.size()).memory_bytes);
  struct Case {
    const char* name;
    const std::string& transform;
    size_t headroom;
    std::string message;
  } cases[] = {
      {"past the memory bound", huge, 512 * kMiB,
       MemoryMessage(RunLimits::For(huge.size(), input.size()).memory_bytes)},
      {"memory running out within the bound", large, 32 * kMiB,
       "Transform run ran out of memory."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildResult r = RunInChild(c.transform, input, c.headroom);
    ASSERT_TRUE(WIFEXITED(r.wait_status))
        << "the child died of signal " << (WIFSIGNALED(r.wait_status) ? WTERMSIG(r.wait_status) : 0);
    EXPECT_NE(WEXITSTATUS(r.wait_status), kChildException) << "an exception left the call";
    EXPECT_EQ(WEXITSTATUS(r.wait_status), 0);
    EXPECT_EQ(r.report.calls, 1);
    EXPECT_EQ(r.report.code, 8);
    EXPECT_EQ(std::string(r.report.message), c.message);
  }
}

// ---------------------------------------------------------------------------
// Runs on many threads at once, through the shipped library, in a child whose
// memory the test bounds.
// ---------------------------------------------------------------------------

std::string ProcessMemoryMessage() {
  return absl::StrCat("Transform run stopped: the transform runs of this process together need "
                      "more than their bound of ",
                      vistreo::pirrel::kProcessMemoryBudget, " bytes of memory.");
}

// Builds `levels` doubling levels of its input aside and outputs the input.
Transform BuildsAsideAndEchoes(int levels) {
  Transform transform = DoublingTransform(levels);
  SetPath(transform.mutable_variables(transform.variables_size() - 1)->mutable_value(), 1, {});
  return transform;
}

TEST(BudgetTest, RunsOnManyThreadsShareOneMemoryBudgetAndOrdinaryRunsAnswerAsAlone) {
  PirrelProcessFn process = PirrelLibrary::Function();
  ASSERT_NE(process, nullptr);
  const std::string mebibyte(kMiB, 'x');
  const std::string kilobyte(1024, 'k');
  struct Case {
    const char* name;
    int threads;
    std::string transform;
    const std::string& input;
    // At most this many bytes above what the child held before the runs.
    uint64_t memory_bound;
    // Whether a run may be refused for the process's budget (else each answers
    // as it does alone).
    bool may_be_refused;
  } cases[] = {
      // Each run builds some 70 MiB aside, within its own bound; 64 at once
      // would take over 4 GiB. Besides the runs' blocks: the outputs, the
      // threads' stacks, the blocks kept for later runs.
      {"heavy runs", 64, BuildsAsideAndEchoes(5).SerializeAsString(), mebibyte,
       vistreo::pirrel::kProcessMemoryBudget + 96 * kMiB, true},
      {"ordinary runs", 200, DoublingTransform(3).SerializeAsString(), kilobyte, 32 * kMiB, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // What one run answers alone, here in the test process.
    const PirrelCallResult alone = PirrelLibrary::Call(c.transform, c.input);
    ASSERT_EQ(alone.code, 0) << alone.bytes;
    const systest::ChildResult r = systest::RunInChild(
        [&] {
          std::atomic<int> same{0}, refused{0}, other{0};
          std::latch start(c.threads);
          std::vector<std::thread> threads;
          for (int i = 0; i < c.threads; ++i) {
            threads.emplace_back([&] {
              thread_local PirrelCallResult got;
              got = PirrelCallResult{};
              start.arrive_and_wait();
              process(reinterpret_cast<const uint8_t*>(c.transform.data()),
                      static_cast<int32_t>(c.transform.size()),
                      reinterpret_cast<const uint8_t*>(c.input.data()),
                      static_cast<int32_t>(c.input.size()),
                      [](int32_t code, const uint8_t* bytes, int32_t length) {
                        ++got.calls;
                        got.code = code;
                        got.bytes.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
                      });
              if (got.calls == 1 && got.code == 0 && got.bytes == alone.bytes) {
                ++same;
              } else if (got.calls == 1 && got.code == 8 && got.bytes == ProcessMemoryMessage()) {
                ++refused;
              } else {
                ++other;
              }
            });
          }
          for (std::thread& t : threads) t.join();
          // 0: every run answered as alone, or (where allowed) was refused for
          // the process's budget, and at least one was served.
          if (other != 0) return 1;
          if (!c.may_be_refused && refused != 0) return 2;
          return same > 0 ? 0 : 3;
        },
        // No address-space limit: the threads' stacks and allocator arenas
        // reserve far more than they touch.
        {.deadline = std::chrono::seconds(300)});
    EXPECT_TRUE(r.ok()) << r.Describe();
    EXPECT_LT(r.PeakMemoryGrowth(), c.memory_bound) << r.Describe();
  }
}

// One call on a 16 MiB input whose transform doubles it level after level: it
// stops at its own bound, far below what all runs of the process may hold,
// instead of building towards 1 GiB.
TEST(BudgetTest, ALargeInputDoesNotRaiseOneRunsMemoryBoundTowardsAGibibyte) {
  PirrelProcessFn process = PirrelLibrary::Function();
  ASSERT_NE(process, nullptr);
  const std::string input(16 * kMiB, 'x');
  const std::string transform = DoublingTransform(7).SerializeAsString();
  const std::string expected = MemoryMessage(RunLimits::For(transform.size(), input.size()).memory_bytes);
  const systest::ChildResult r = systest::RunInChild([&] {
    thread_local PirrelCallResult got;
    process(reinterpret_cast<const uint8_t*>(transform.data()), static_cast<int32_t>(transform.size()),
            reinterpret_cast<const uint8_t*>(input.data()), static_cast<int32_t>(input.size()),
            [](int32_t code, const uint8_t* bytes, int32_t length) {
              ++got.calls;
              got.code = code;
              got.bytes.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
            });
    return got.calls == 1 && got.code == 8 && got.bytes == expected ? 0 : 1;
  });
  EXPECT_TRUE(r.ok()) << r.Describe();
  EXPECT_LT(r.PeakMemoryGrowth(), vistreo::pirrel::kProcessMemoryBudget / 2 + 4 * input.size()) << r.Describe();
}

}  // namespace
}  // namespace vistreo::pirrel::testing
