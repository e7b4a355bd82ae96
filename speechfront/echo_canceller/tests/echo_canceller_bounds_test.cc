// What an echo canceller configuration may declare.
//
// The eraser's frequency smoothing passes: every frame makes that many passes
// over its bins, and after as many passes as the frame has bins every bin draws
// on all of them; a long frame takes at most kMaxSmoothingPasses. A
// configuration asking for more is refused at creation with the configuration
// error; one at the bound runs. Each case runs in a child
// whose deadline only detects a hang: 2^31 - 1 passes once made every call run
// for hours.
//
// The aligner's windows and step, the sample history and the eraser's frame:
// each at most the longest span, refused past it at creation before any ring or
// transform is sized from it; at the longest span the canceller is made within
// a bounded memory (in a child whose address space is limited).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "speechfront/echo_canceller/echo_canceller.h"
#include "speechfront/echo_canceller/echo_canceller_state.h"
#include "testing/systest/child.h"

namespace speech_fendle {
namespace {

// The default configuration at 16 kHz with `passes` smoothing passes, as the
// Java caller's blob; `support_ms` sets the eraser frame.
std::vector<uint8_t> SmoothingBlob(int32_t passes, int32_t support_ms, int32_t data_type) {
  SpeechArena arena = SpeechArena::Create();
  const uint8_t empty[] = {0};
  EchoCancellerConfig config = *ParseEchoCancellerConfig(empty, sizeof(empty), arena);
  config.eraser_config.frequency_smoothing_iterations = passes;
  config.eraser_config.support_ms = support_ms;
  config.eraser_config.eraser_data_type = data_type;
  // Latched from the start, so that the eraser runs on every frame.
  config.precomputed_alignment = 300;
  std::vector<uint8_t> blob;
  EXPECT_TRUE(EncodeTaggedStruct(kEchoCancellerConfigSpec, &config, &blob));
  arena.Destroy();
  return blob;
}

constexpr int kCreationRefused = 0;
constexpr int kRanTheAudio = 1;

// Creates a canceller from `blob` and, when it is made and `run` is set, runs
// two seconds of a reference and its echo 300 samples late through it.
int CreateAndRun(const std::vector<uint8_t>& blob, bool run, std::string* refusal) {
  SpeechArena arena = SpeechArena::Create();
  const EchoCancellerConfig* config = ParseEchoCancellerConfig(blob.data(), blob.size(), arena);
  EchoCancellerData* data = nullptr;
  const EchoCancellerStatus status = CreateEchoCancellerData(16000, *config, arena, &data);
  if (status.code != EchoCancellerStatus::kOk) {
    if (refusal != nullptr && status.message != nullptr) *refusal = status.message;
    arena.Destroy();
    return status.code == EchoCancellerStatus::kRefused ? kCreationRefused : 2;
  }
  EchoCancellerState* state = CreateEchoCancellerState(*data, arena);
  if (state == nullptr || !run) {
    arena.Destroy();
    return state == nullptr ? 3 : 5;
  }
  std::vector<int16_t> reference(32000), mixed(32000), out(4096);
  uint32_t seed = 7;
  for (size_t i = 0; i < reference.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    reference[i] = static_cast<int16_t>(static_cast<int32_t>(seed) >> 19);
    if (i >= 300) mixed[i] = reference[i - 300];
  }
  size_t r = 0, m = 0;
  for (int calls = 0; calls < 100000; ++calls) {
    const EchoCancellerResult got =
        ProcessEchoCanceller(reference.data() + r, static_cast<int64_t>(reference.size() - r),
                             mixed.data() + m, static_cast<int64_t>(mixed.size() - m), *data,
                             *state, out.data(), static_cast<int64_t>(out.size()));
    r += static_cast<size_t>(got.reference_taken);
    m += static_cast<size_t>(got.mixed_taken);
    if (got.written == 0 && got.reference_taken == 0 && got.mixed_taken == 0) break;
  }
  arena.Destroy();
  return m == mixed.size() ? kRanTheAudio : 4;
}

TEST(EchoCancellerSmoothing, MorePassesThanTheFrameHasBinsAreRefusedAtCreation) {
  // support_ms 128 at 16 kHz: a frame of 2048 samples, 1024 bins; 16 ms: 128.
  const struct {
    const char* name;
    int32_t passes, support_ms, data_type;
    int expected;
  } cases[] = {
      {"2^31 - 1 passes", INT_MAX, 128, kFloatEraserData, kCreationRefused},
      {"2^31 - 1 passes, fixed point", INT_MAX, 128, kFixedEraserData, kCreationRefused},
      {"one pass more than the bins", 1025, 128, kFloatEraserData, kCreationRefused},
      {"one pass more than 128 bins", 129, 16, kFixedEraserData, kCreationRefused},
      {"as many passes as bins", 1024, 128, kFloatEraserData, kRanTheAudio},
      {"as many passes as bins, fixed point", 128, 16, kFixedEraserData, kRanTheAudio},
      // support_ms 1000: 8000 bins, and the passes held to 1024.
      {"one pass more than the most, in a long frame", 1025, 1000, kFloatEraserData,
       kCreationRefused},
      {"the most passes in a long frame", 1024, 1000, kFixedEraserData, kRanTheAudio},
      {"the default 3", 3, 128, kFixedEraserData, kRanTheAudio},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> blob = SmoothingBlob(c.passes, c.support_ms, c.data_type);
    const systest::ChildResult child = systest::RunInChild(
        [&] {
          platform::log::SetSink([](auto, auto, auto) {});
          return CreateAndRun(blob, /*run=*/true, nullptr);
        },
        {.deadline = std::chrono::seconds(120)});
    EXPECT_TRUE(child.exited) << child.Describe();
    EXPECT_EQ(child.exit_code, c.expected) << child.Describe();
    if (c.expected == kCreationRefused) {
      platform::log::CaptureSink capture;
      std::string refusal;
      EXPECT_EQ(CreateAndRun(blob, /*run=*/false, &refusal), kCreationRefused);
      EXPECT_EQ(refusal, "Invalid frequency_smoothing_iterations");
      const std::vector<std::string> log = capture.Texts("SpeechFendle");
      const int32_t bins = c.support_ms * 8;
      EXPECT_EQ(log.size(), 1u);
      if (!log.empty()) {
        EXPECT_EQ(log[0], "frequency_smoothing_iterations " + std::to_string(c.passes) +
                              " is above " + std::to_string(std::min(bins, kMaxSmoothingPasses)) +
                              ", the most a frame of " + std::to_string(bins) + " bins takes.\n");
      }
    }
  }
}

// A blob of one int32 field `id` of the struct `outer` (0: the top struct).
std::vector<uint8_t> OneLength(int outer, int id, int32_t ms) {
  std::vector<uint8_t> blob = {1};
  if (outer != 0) blob.insert(blob.end(), {static_cast<uint8_t>(outer), 1});
  blob.push_back(static_cast<uint8_t>(id));
  for (int i = 0; i < 4; ++i) {
    blob.push_back(static_cast<uint8_t>(static_cast<uint32_t>(ms) >> (8 * i)));
  }
  return blob;
}

TEST(EchoCancellerSpans, LengthsPastTheLongestSpanAreRefusedBeforeAnythingIsSized) {
  const struct {
    const char* name;
    int outer, id;
  } fields[] = {
      {"min_reference_signal_ms", 1, 1}, {"max_reference_signal_ms", 1, 2},
      {"min_mixed_signal_ms", 1, 3},     {"max_mixed_signal_ms", 1, 4},
      {"signal_step_ms", 1, 6},          {"support_ms", 2, 1},
      {"sample_buffer_history_ms", 0, 3},
  };
  for (const auto& f : fields) {
    for (const int32_t ms : {10001, 134217}) {
      SCOPED_TRACE(std::string(f.name) + " " + std::to_string(ms));
      const std::vector<uint8_t> blob = OneLength(f.outer, f.id, ms);
      const systest::ChildResult child = systest::RunInChild(
          [&] {
            platform::log::SetSink([](auto, auto, auto) {});
            return CreateAndRun(blob, /*run=*/false, nullptr);
          },
          {.address_space_headroom = 2ull << 30});
      EXPECT_TRUE(child.exited) << child.Describe();
      EXPECT_EQ(child.exit_code, kCreationRefused) << child.Describe();
      EXPECT_LT(child.PeakMemoryGrowth(), 16ull << 20) << child.Describe();
    }
  }
}

TEST(EchoCancellerSpans, EveryLengthAtTheLongestSpanBuildsInBoundedMemory) {
  // aligner_config { max_reference_signal_ms, max_mixed_signal_ms 10000 }
  // eraser_config { support_ms 10000 } sample_buffer_history_ms 10000
  const std::vector<uint8_t> blob = {3, 1, 2, 2, 0x10, 0x27, 0, 0, 4, 0x10, 0x27, 0, 0,
                                     2, 1, 1, 0x10, 0x27, 0, 0, 3, 0x10, 0x27, 0, 0};
  const systest::ChildResult child = systest::RunInChild(
      [&] { return CreateAndRun(blob, /*run=*/false, nullptr) == 5 ? 0 : 1; },
      {.address_space_headroom = 2ull << 30});
  EXPECT_TRUE(child.ok()) << child.Describe();
  // 44 MiB in a plain build; a thread sanitizer's shadow makes it about five
  // times that. The 32-bit bound this replaces allowed 800 MB in a plain build.
  EXPECT_LT(child.PeakMemoryGrowth(), 256ull << 20) << child.Describe();
}

}  // namespace
}  // namespace speech_fendle
