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

// Creates a canceller from `blob` at `rate` Hz and, when it is made and `run` is
// set, runs `seconds` of a reference and its echo 300 samples late through it
// (with `echo` unset, a mixed signal of its own).
int CreateAndRun(const std::vector<uint8_t>& blob, bool run, std::string* refusal,
                 int32_t rate = 16000, int32_t seconds = 2, bool echo = true) {
  SpeechArena arena = SpeechArena::Create();
  const EchoCancellerConfig* config = ParseEchoCancellerConfig(blob.data(), blob.size(), arena);
  EchoCancellerData* data = nullptr;
  const EchoCancellerStatus status = CreateEchoCancellerData(rate, *config, arena, &data);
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
  const size_t samples = static_cast<size_t>(rate) * static_cast<size_t>(seconds);
  std::vector<int16_t> reference(samples), mixed(samples), out(4096);
  uint32_t seed = 7;
  for (size_t i = 0; i < reference.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    reference[i] = static_cast<int16_t>(static_cast<int32_t>(seed) >> 19);
    if (!echo) {
      mixed[i] = static_cast<int16_t>(static_cast<int32_t>(seed * 2654435761u) >> 19);
    } else if (i >= 300) {
      mixed[i] = reference[i - 300];
    }
  }
  size_t r = 0, m = 0;
  for (int calls = 0; calls < 1000000; ++calls) {
    const EchoCancellerResult got =
        ProcessEchoCanceller(reference.data() + r, static_cast<int64_t>(reference.size() - r),
                             mixed.data() + m, static_cast<int64_t>(mixed.size() - m), *data,
                             *state, out.data(), static_cast<int64_t>(out.size()));
    r += static_cast<size_t>(got.reference_taken);
    m += static_cast<size_t>(got.mixed_taken);
    if (got.written == 0 && got.reference_taken == 0 && got.mixed_taken == 0) break;
  }
  // Without an echo the aligner is to have run on all of it.
  const bool latched = state->latched != 0;
  arena.Destroy();
  if (!echo && latched) return 6;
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

// aligner_config { max_reference_signal_ms, max_mixed_signal_ms 10000,
// signal_step_ms 313 } eraser_config { support_ms 10000 }
// sample_buffer_history_ms 10000: every length at the longest span, with the
// shortest step whose attempts the windows may hold (20 s of windows over
// 313 ms steps: 63.9 of them).
const std::vector<uint8_t> kEveryLengthAtTheLongestSpan = {
    3, 1, 3, 2, 0x10, 0x27, 0, 0, 4, 0x10, 0x27, 0, 0, 6, 0x39, 0x01, 0, 0,
    2, 1, 1, 0x10, 0x27, 0, 0, 3, 0x10, 0x27, 0, 0};

TEST(EchoCancellerSpans, EveryLengthAtTheLongestSpanBuildsInBoundedMemory) {
  const std::vector<uint8_t>& blob = kEveryLengthAtTheLongestSpan;
  const systest::ChildResult child = systest::RunInChild(
      [&] { return CreateAndRun(blob, /*run=*/false, nullptr) == 5 ? 0 : 1; },
      {.address_space_headroom = 2ull << 30});
  EXPECT_TRUE(child.ok()) << child.Describe();
  // 44 MiB in a plain build; a thread sanitizer's shadow makes it about five
  // times that. The 32-bit bound this replaces allowed 800 MB in a plain build.
  EXPECT_LT(child.PeakMemoryGrowth(), 256ull << 20) << child.Describe();
}

// The sample rate sizes every ring and transform with the lengths: a rate
// outside the range the canceller runs at is refused before anything is sized
// (at 214748 Hz the longest spans once took 714 MB at creation), and so is a
// rate at which a 1 ms step holds no sample (below 1000 Hz the stream took no
// input after the first attempt). At both ends of the range the longest spans
// build within a bounded memory.
TEST(EchoCancellerRates, RatesOutsideTheRangeAreRefusedBeforeAnythingIsSized) {
  // aligner_config { signal_step_ms 1 }
  const std::vector<uint8_t> one_ms_step = {1, 1, 1, 6, 1, 0, 0, 0};
  const std::vector<uint8_t> defaults = {0};
  const struct {
    const char* name;
    int32_t rate;
    const std::vector<uint8_t>& blob;
    bool accepted;
    uint64_t most_used;  // bytes
  } cases[] = {
      {"214748 Hz, the longest spans", 214748, kEveryLengthAtTheLongestSpan, false, 16u << 20},
      {"48001 Hz, the longest spans", 48001, kEveryLengthAtTheLongestSpan, false, 16u << 20},
      {"999 Hz, a 1 ms step", 999, one_ms_step, false, 16u << 20},
      {"7999 Hz, the defaults", 7999, defaults, false, 16u << 20},
      {"8000 Hz, the defaults", 8000, defaults, true, 16u << 20},
      // 22 MiB and 92 MiB in a plain build.
      {"8000 Hz, the longest spans", 8000, kEveryLengthAtTheLongestSpan, true, 48u << 20},
      {"48000 Hz, the longest spans", 48000, kEveryLengthAtTheLongestSpan, true, 192u << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const systest::ChildResult child = systest::RunInChild(
        [&] {
          platform::log::SetSink([](auto, auto, auto) {});
          return CreateAndRun(c.blob, /*run=*/false, nullptr, c.rate);
        },
        {.address_space_headroom = 2ull << 30});
    EXPECT_TRUE(child.exited) << child.Describe();
    EXPECT_EQ(child.exit_code, c.accepted ? 5 : kCreationRefused) << child.Describe();
    EXPECT_LT(child.PeakMemoryGrowth(), c.most_used) << child.Describe();
    if (!c.accepted) {
      platform::log::CaptureSink capture;
      std::string refusal;
      EXPECT_EQ(CreateAndRun(c.blob, /*run=*/false, &refusal, c.rate), kCreationRefused);
      EXPECT_EQ(refusal, "Invalid sample_rate");
      EXPECT_EQ(capture.Texts("SpeechFendle"),
                std::vector<std::string>{"A sample rate of " + std::to_string(c.rate) +
                                         " Hz is outside the 8000 to 48000 Hz the echo canceller "
                                         "runs at.\n"});
    }
  }
}

// Until it latches the aligner makes an attempt every signal step, each three
// transforms about as long as its windows: windows of more steps than the
// bound are refused at creation (a 10 s reference window with a 1 ms step once
// took over 120 s of processing for 12 s of audio at 16 kHz), and windows at
// the bound run their audio through. Each case runs in a child whose deadline
// only detects a canceller that takes far longer than the audio.
TEST(EchoCancellerAligner, WindowsOfMoreStepsThanTheBoundAreRefusedAtCreation) {
  // aligner_config { min_reference_signal_ms, max_reference_signal_ms R,
  // latch_threshold 10^6, signal_step_ms S }, the mixed window the default
  // 900 ms: over a mixed signal unrelated to the reference no attempt latches,
  // so the aligner transforms every step.
  const auto windows_and_step = [](int32_t reference_ms, int32_t step_ms) {
    std::vector<uint8_t> blob = {1, 1, 4};
    for (const auto& [id, value] : {std::pair{1, reference_ms}, std::pair{2, reference_ms},
                                    std::pair{5, 0x49742400}, std::pair{6, step_ms}}) {
      blob.push_back(static_cast<uint8_t>(id));
      for (int i = 0; i < 4; ++i) blob.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    return blob;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> blob;
    int32_t seconds;
    bool accepted;
    std::string log;
  } cases[] = {
      {"10 s reference window, 1 ms step", windows_and_step(10000, 1), 12, false,
       "The aligner's windows of 174400 samples hold more than 64 signal steps of 16 samples.\n"},
      // 64 steps of 2736 samples hold 174400, 64 of 2720 do not.
      {"10 s reference window, 170 ms step", windows_and_step(10000, 170), 12, false,
       "The aligner's windows of 174400 samples hold more than 64 signal steps of 2720 "
       "samples.\n"},
      // 64 steps of 736 samples hold 46400, 64 of 720 do not.
      {"2 s reference window, 45 ms step", windows_and_step(2000, 45), 4, false,
       "The aligner's windows of 46400 samples hold more than 64 signal steps of 720 samples.\n"},
      {"2 s reference window, 46 ms step", windows_and_step(2000, 46), 4, true, ""},
      {"the default windows and step", windows_and_step(1200, 100), 4, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const systest::ChildResult child = systest::RunInChild(
        [&] {
          platform::log::SetSink([](auto, auto, auto) {});
          return CreateAndRun(c.blob, /*run=*/true, nullptr, 16000, c.seconds, /*echo=*/false);
        },
        {.deadline = std::chrono::seconds(60)});
    EXPECT_TRUE(child.exited) << child.Describe();
    EXPECT_EQ(child.exit_code, c.accepted ? kRanTheAudio : kCreationRefused) << child.Describe();
    if (!c.accepted) {
      platform::log::CaptureSink capture;
      std::string refusal;
      EXPECT_EQ(CreateAndRun(c.blob, /*run=*/false, &refusal), kCreationRefused);
      EXPECT_EQ(refusal, "Invalid signal_step_ms");
      EXPECT_EQ(capture.Texts("SpeechFendle"), std::vector<std::string>{c.log});
    }
  }
}

}  // namespace
}  // namespace speech_fendle
