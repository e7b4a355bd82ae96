// The echo canceller's processing over its state: the delayed mixed signal
// before the latch, calls of any size (also fewer mixed samples than the aligner
// left pending), the precomputed alignment, the latch on a delayed echo with the
// eraser and the flush, and the bounds on what a configuration may size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "testing/systest/child.h"
#include "speechfront/echo_canceller/echo_canceller.h"
#include "speechfront/echo_canceller/echo_canceller_state.h"

namespace speech_fendle {
namespace {

// A canceller at 16000 Hz made from a configuration record (the defaults, then
// `change`), encoded and parsed as the Java caller's blob would be.
struct Canceller {
  explicit Canceller(void (*change)(EchoCancellerConfig&) = nullptr) {
    const uint8_t empty[] = {0};
    EchoCancellerConfig config = *ParseEchoCancellerConfig(empty, sizeof(empty), arena);
    if (change != nullptr) change(config);
    EXPECT_TRUE(EncodeTaggedStruct(kEchoCancellerConfigSpec, &config, &blob));
    const EchoCancellerConfig* parsed = ParseEchoCancellerConfig(blob.data(), blob.size(), arena);
    EXPECT_NE(parsed, nullptr);
    if (parsed == nullptr) return;
    EXPECT_EQ(CreateEchoCancellerData(16000, *parsed, arena, &data).code, EchoCancellerStatus::kOk);
    if (data != nullptr) state = CreateEchoCancellerState(*data, arena);
    EXPECT_NE(state, nullptr);
  }
  ~Canceller() { arena.Destroy(); }
  Canceller(const Canceller&) = delete;
  Canceller& operator=(const Canceller&) = delete;

  SpeechArena arena = SpeechArena::Create();
  std::vector<uint8_t> blob;
  EchoCancellerData* data = nullptr;
  EchoCancellerState* state = nullptr;
};

std::vector<int16_t> Noise(size_t n, uint32_t seed, int shift) {
  std::vector<int16_t> out(n);
  for (auto& v : out) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<int16_t>(static_cast<int32_t>(seed) >> (16 + shift));
  }
  return out;
}

// One call's sizes: at most `mixed` and `reference` new samples are added to
// what the caller holds, the output has room for `capacity`, and of the mixed
// samples held at most `offered` are passed (all when negative).
struct CallShape {
  int64_t mixed, reference, capacity, offered = -1;
};

struct Calls {
  std::vector<int16_t> output;  // every sample written, in order
  int violations = 0;           // calls that took or wrote more than they had
};

// Drives the canceller as the Java stream does: the samples a call does not
// take stay at the front of the caller's buffers and come again with the next
// call's new ones. The calls cycle through `shapes`. The caller's buffers live
// in vectors of exactly the call's counts, so that a read past them would show
// under a sanitizer.
Calls RunCalls(Canceller& c, const std::vector<int16_t>& mixed, const std::vector<int16_t>& reference,
               const std::vector<CallShape>& shapes, int max_calls = 100000) {
  Calls calls;
  std::vector<int16_t> held_mixed, held_reference;
  std::vector<int16_t>& produced = calls.output;
  size_t mi = 0, ri = 0;
  for (int call = 0; call < max_calls; ++call) {
    const CallShape& shape = shapes[call % shapes.size()];
    const size_t add_m = std::min<size_t>(shape.mixed, mixed.size() - mi);
    const size_t add_r = std::min<size_t>(shape.reference, reference.size() - ri);
    held_mixed.insert(held_mixed.end(), mixed.begin() + mi, mixed.begin() + mi + add_m);
    held_reference.insert(held_reference.end(), reference.begin() + ri, reference.begin() + ri + add_r);
    mi += add_m;
    ri += add_r;
    std::vector<int16_t> out(shape.capacity);
    const size_t offered = shape.offered < 0 ? held_mixed.size() : std::min<size_t>(shape.offered, held_mixed.size());
    const std::vector<int16_t> given(held_mixed.begin(), held_mixed.begin() + offered);
    const EchoCancellerResult r = ProcessEchoCanceller(held_reference.data(), held_reference.size(), given.data(),
                                                       given.size(), *c.data, *c.state, out.data(), shape.capacity);
    if (r.mixed_taken < 0 || r.mixed_taken > static_cast<int64_t>(given.size()) || r.reference_taken < 0 ||
        r.reference_taken > static_cast<int64_t>(held_reference.size()) || r.written < 0 ||
        r.written > shape.capacity) {
      ++calls.violations;
      break;
    }
    held_mixed.erase(held_mixed.begin(), held_mixed.begin() + r.mixed_taken);
    held_reference.erase(held_reference.begin(), held_reference.begin() + r.reference_taken);
    produced.insert(produced.end(), out.begin(), out.begin() + r.written);
    const bool more_input = mi < mixed.size() || ri < reference.size() || offered < held_mixed.size() + r.mixed_taken;
    if (!more_input && r.written == 0 && r.mixed_taken == 0 && r.reference_taken == 0) break;
  }
  return calls;
}

// Before the latch every output sample is the mixed sample stored 20224
// samples earlier (19200 + 1024 at the defaults), whatever the calls' sizes:
// small output room leaves samples the aligner took pending, and the calls
// after it may bring fewer mixed samples than are pending, or none. Each such
// call takes what it has and returns; the samples still pending come with the
// next calls. In a child: a call that never returns ends at the deadline.
TEST(EchoCancellerProcessing, BeforeTheLatchTheMixedSignalComesOutDelayedWhateverTheCallSizes) {
  const std::vector<int16_t> reference = Noise(60000, 7, 0);
  std::vector<int16_t> mixed(60000);
  for (size_t i = 0; i < mixed.size(); ++i) mixed[i] = static_cast<int16_t>(i % 3000 * 7);
  const struct {
    const char* name;
    std::vector<CallShape> shapes;
  } cases[] = {
      {"even calls", {{1024, 1024, 4096}}},
      {"all at once, then room", {{60000, 60000, 16}, {0, 0, 4096}}},
      {"pending, then fewer mixed samples than pending",
       {{30000, 30000, 16}, {0, 0, 4096, 100}, {1, 7, 3, 2}, {5000, 5000, 512}}},
      {"pending, then calls with no mixed sample", {{30000, 30000, 16}, {0, 100, 4096, 0}, {0, 0, 1, 0}, {777, 333, 64}}},
      {"trickles", {{1, 3, 1}, {333, 1, 2}, {0, 501, 5}, {7000, 2, 700}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const systest::ChildResult child = systest::RunInChild(
        [&] {
          Canceller canceller;
          const Calls calls = RunCalls(canceller, mixed, reference, c.shapes);
          const std::vector<int16_t>& out = calls.output;
          if (calls.violations != 0) return 2;
          if (canceller.state->latched) return 3;
          if (out.size() != mixed.size() - 20224) return 4;
          return std::equal(out.begin(), out.end(), mixed.begin()) ? 0 : 5;
        },
        {.deadline = std::chrono::seconds(120)});
    EXPECT_TRUE(child.ok()) << child.Describe();
  }
}

// The exact call: samples pending, then fewer mixed samples than that. It
// takes all it was given, moves as many out, keeps the rest pending and
// returns.
TEST(EchoCancellerProcessing, ACallWithFewerMixedSamplesThanPendingTakesThemAndReturns) {
  const systest::ChildResult child = systest::RunInChild(
      [] {
        Canceller c;
        const std::vector<int16_t> reference = Noise(30000, 5, 0);
        std::vector<int16_t> mixed(30000);
        for (size_t i = 0; i < mixed.size(); ++i) mixed[i] = static_cast<int16_t>(i);
        std::vector<int16_t> out(4096);
        const EchoCancellerResult first = ProcessEchoCanceller(reference.data(), 30000, mixed.data(), 30000, *c.data,
                                                               *c.state, out.data(), 16);
        const int32_t pending = c.state->pending;
        if (first.written != 16 || pending <= 100) return 2;
        // The next 100 mixed samples, in a buffer of exactly that size.
        const std::vector<int16_t> next(mixed.begin() + first.mixed_taken, mixed.begin() + first.mixed_taken + 100);
        const EchoCancellerResult second =
            ProcessEchoCanceller(nullptr, 0, next.data(), 100, *c.data, *c.state, out.data(), 4096);
        if (second.mixed_taken != 100 || second.reference_taken != 0) return 3;
        if (second.written != 100 || c.state->pending != pending - 100) return 4;
        // The first stored mixed samples come out in order.
        for (int i = 0; i < 100; ++i) {
          if (out[i] != mixed[16 + i]) return 5;
        }
        // Nothing given: nothing taken, nothing written.
        const EchoCancellerResult third =
            ProcessEchoCanceller(nullptr, 0, nullptr, 0, *c.data, *c.state, out.data(), 4096);
        return third.written == 0 && third.mixed_taken == 0 && c.state->pending == pending - 100 ? 0 : 6;
      },
      {.deadline = std::chrono::seconds(120)});
  EXPECT_TRUE(child.ok()) << child.Describe();
}

// With a precomputed alignment of P, exactly the first P mixed samples pass
// through unchanged, no reference sample is taken until then, and the canceller
// is then latched at -P and erases.
TEST(EchoCancellerProcessing, APrecomputedAlignmentPassesItsSamplesThroughThenLatches) {
  Canceller c([](EchoCancellerConfig& config) { config.precomputed_alignment = 1000; });
  const std::vector<int16_t> mixed = Noise(5000, 3, 2);
  const std::vector<int16_t> reference(5000);
  std::vector<int16_t> out(5000);
  const EchoCancellerResult r = ProcessEchoCanceller(reference.data(), 5000, mixed.data(), 5000, *c.data, *c.state,
                                                     out.data(), 5000);
  EXPECT_EQ(r.written, 1000);
  EXPECT_EQ(r.mixed_taken, 1000);
  EXPECT_EQ(r.reference_taken, 0);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 1000, mixed.begin()));
  EXPECT_TRUE(c.state->latched);
  EXPECT_EQ(AlignmentIndex(*c.state), -1000);
}

double Energy(const std::vector<int16_t>& x, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
  return sum;
}

// A mixed signal that is the reference 700 samples late latches at -700 through
// both eraser types; the echo then comes out at least 6 dB lower, and output
// plus flush give every mixed sample once.
TEST(EchoCancellerProcessing, ADelayedEchoLatchesAndIsErased) {
  const std::vector<int16_t> reference = Noise(64000, 11, 3);
  std::vector<int16_t> mixed(reference.size());
  for (size_t i = 700; i < mixed.size(); ++i) mixed[i] = reference[i - 700];
  for (int32_t type : {kFloatEraserData, kFixedEraserData}) {
    SCOPED_TRACE(type);
    Canceller c(type == kFloatEraserData ? nullptr : +[](EchoCancellerConfig& config) {
      config.eraser_config.eraser_data_type = kFixedEraserData;
    });
    Calls calls = RunCalls(c, mixed, reference, {{1024, 1024, 2048}});
    EXPECT_EQ(calls.violations, 0);
    std::vector<int16_t>& out = calls.output;
    ASSERT_TRUE(c.state->latched);
    EXPECT_EQ(AlignmentIndex(*c.state), -700);
    ASSERT_GT(out.size(), 40000u);
    const size_t end = out.size(), from = end - 16000;
    EXPECT_GE(10 * std::log10(Energy(mixed, from, end) / std::max(Energy(out, from, end), 1.0)), 6.0);
    std::vector<int16_t> buffer(300);
    for (int64_t n; (n = FlushEchoCanceller(*c.data, *c.state, buffer.data(), 300)) > 0;) {
      out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    }
    EXPECT_EQ(out.size(), mixed.size());
  }
}

// Signal lengths are converted as ms x rate / 1000 in 32-bit arithmetic, so no
// ring or transform is sized beyond 2147483 samples: a configuration asking
// for more is refused before anything is sized from it (a 13-byte blob once made
// creation allocate and zero more than 10 GB), and the largest one accepted
// builds within a bounded memory. Each creation runs in a child whose address
// space is limited, and the memory it used is checked as well.
TEST(EchoCancellerConfigBounds, SignalLengthsBeyondThe32BitConversionAreRefusedBeforeAnythingIsSized) {
  constexpr int32_t kMostMs = INT32_MAX / 16000;  // 134217 ms at 16000 Hz
  const struct {
    const char* name;
    std::vector<uint8_t> blob;
    bool accepted;
    uint64_t most_used;  // bytes
  } cases[] = {
      // aligner_config { max_reference_signal_ms, max_mixed_signal_ms 16777216 }: 13 bytes.
      {"13-byte blob", {1, 1, 2, 2, 0, 0, 0, 1, 4, 0, 0, 0, 1}, false, 32u << 20},
      // aligner_config { max_reference_signal_ms 134218 }: one past the bound.
      {"max_reference one past", {1, 1, 1, 2, 0x4A, 0x0C, 0x02, 0}, false, 32u << 20},
      // eraser_config { support_ms 134218 }
      {"support_ms one past", {1, 2, 1, 1, 0x4A, 0x0C, 0x02, 0}, false, 32u << 20},
      // sample_buffer_history_ms 134218
      {"history one past", {1, 3, 0x4A, 0x0C, 0x02, 0}, false, 32u << 20},
      // aligner_config { max_reference_signal_ms, max_mixed_signal_ms 10000,
      // signal_step_ms 313 } eraser_config { support_ms 10000 }
      // sample_buffer_history_ms 10000: the longest span that any length may
      // have, with a step whose attempts the windows may hold.
      {"every length at the longest span",
       {3, 1, 3, 2, 0x10, 0x27, 0, 0, 4, 0x10, 0x27, 0, 0, 6, 0x39, 0x01, 0, 0, 2, 1, 1, 0x10, 0x27,
        0, 0, 3, 0x10, 0x27, 0, 0},
       true, 800u << 20},
  };
  static_assert(kMostMs == 0x020C49);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const systest::ChildResult child = systest::RunInChild(
        [&] {
          SpeechArena arena = SpeechArena::Create();
          const EchoCancellerConfig* config = ParseEchoCancellerConfig(c.blob.data(), c.blob.size(), arena);
          if (config == nullptr) return 2;
          EchoCancellerData* data = nullptr;
          const EchoCancellerStatus status = CreateEchoCancellerData(16000, *config, arena, &data);
          if (!c.accepted) return status.code == EchoCancellerStatus::kRefused ? 0 : 3;
          if (status.code != EchoCancellerStatus::kOk) return 4;
          return CreateEchoCancellerState(*data, arena) != nullptr ? 0 : 5;
        },
        {.address_space_headroom = 2ull << 30});
    EXPECT_TRUE(child.ok()) << child.Describe();
    EXPECT_LT(child.PeakMemoryGrowth(), c.most_used) << child.Describe();
  }
}

}  // namespace
}  // namespace speech_fendle
