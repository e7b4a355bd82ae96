// What a hotword data file may declare: its windows, score histories, rewinds
// and input contexts reach at most the longest span, and its detectors hold at
// most the bounded counts of hotwords and targets. A file past a bound is
// refused at load, before anything is sized from it; one at the bounds loads and
// makes a recognizer within a small memory; and every data file the tests and
// the device check use lies far inside the bounds.
//
// The memory cases run in a child whose address space is limited, as the Java
// side would: load the file, then make a recognizer of it. The child's exit
// status tells "refused at load" from "loaded", so that an allocation that
// merely fails under the limit does not pass, and its peak memory is bounded.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "platform/tflite/testing/model_builder.h"
#include "speechfront/data/data_bounds.h"
#include "speechfront/hotword/hotword_data.h"
#include "speechfront/hotword/hotword_detector.h"
#include "speechfront/hotword/hotword_recognizer.h"
#include "speechfront/hotword/testing/synthetic_hotword.h"
#include "testing/systest/child.h"

namespace speech_fendle {
namespace {

using testing::SyntheticHotwordFile;
using testing::SyntheticHotwordOptions;

constexpr uint64_t kHeadroom = 1ull << 30;
constexpr uint64_t kMostGrowth = 32ull << 20;

// The synthetic files' front end steps 10 ms, one frame per network step: the
// longest span holds 1000 frames and 1000 steps.
constexpr int32_t kSpanFrames = static_cast<int32_t>(StepsInLongestSpan(10));
static_assert(kSpanFrames == 1000);

// Exit statuses of the child.
constexpr int kRefusedAtLoad = 0;
constexpr int kMadeARecognizer = 1;
constexpr int kLoadedButNoRecognizer = 2;

int LoadAndMakeRecognizer(const std::vector<uint8_t>& file) {
  const tflite::testing::AlignedBytes bytes(file);
  LoadedHotwordData* loaded = LoadHotwordData(bytes.data(), bytes.size(), 16000, 1);
  if (loaded == nullptr) return kRefusedAtLoad;
  const int32_t slots = loaded->model->verifier != nullptr ? 1 : 0;
  HotwordRecognizerState* state = CreateHotwordRecognizerState(*loaded->model, 1, 0, slots);
  const int code = state != nullptr ? kMadeARecognizer : kLoadedButNoRecognizer;
  if (state != nullptr) DestroyHotwordRecognizerState(state);
  DestroyLoadedHotwordData(loaded);
  return code;
}

// The log lines of loading `file` in this process.
std::vector<std::string> LoadLog(const std::vector<uint8_t>& file, bool* loaded) {
  const tflite::testing::AlignedBytes bytes(file);
  platform::log::CaptureSink capture;
  LoadedHotwordData* data = LoadHotwordData(bytes.data(), bytes.size(), 16000, 1);
  *loaded = data != nullptr;
  DestroyLoadedHotwordData(data);
  std::vector<std::string> lines;
  for (const auto& line : capture.Lines()) lines.push_back(line.text);
  return lines;
}

SyntheticHotwordOptions Changed(const std::function<void(SyntheticHotwordOptions&)>& change) {
  SyntheticHotwordOptions o;
  change(o);
  return o;
}

TEST(HotwordDataBounds, SpansPastTheLongestAreRefusedAtLoadBeforeAnythingIsSized) {
  const struct {
    const char* name;
    SyntheticHotwordOptions options;
    const char* logged;  // a part of the refusal's log line
  } cases[] = {
      // A 764-byte file of this kind once made a recognizer take 820 MB.
      {"sliding window of 10^8 frames", Changed([](auto& o) { o.sliding_window_size = 100000000; }),
       "sliding_window_size of 100000000"},
      {"sliding window of 2^31 - 1 frames", Changed([](auto& o) { o.sliding_window_size = INT_MAX; }),
       "sliding_window_size"},
      {"sliding window one frame past", Changed([](auto& o) { o.sliding_window_size = kSpanFrames + 1; }),
       "sliding_window_size of 1001 is above the 1000"},
      {"score history of 10^8 steps", Changed([](auto& o) { o.score_history_size = 100000000; }),
       "hotword_score_history_size"},
      {"score history of 2^31 - 1 steps", Changed([](auto& o) { o.score_history_size = INT_MAX; }),
       "hotword_score_history_size"},
      {"score history one step past", Changed([](auto& o) { o.score_history_size = kSpanFrames + 1; }),
       "hotword_score_history_size of 1001"},
      // A network of two audio channels copies one step of audio per call: 160 x
      // 10^6 samples.
      {"a stacker step of 10^6 frames",
       Changed([](auto& o) {
         o.two_channel_network = true;
         o.stacker_step = 1000000;
       }),
       "A stacker step of 1000000 frames"},
      {"10^7 rewound frames", Changed([](auto& o) { o.rewind_frames = 10000000; }), "rewind_frames"},
      {"rewound frames one past", Changed([](auto& o) { o.rewind_frames = kSpanFrames + 1; }),
       "rewind_frames 1001"},
      {"speaker rewind of 10^7 frames",
       Changed([](auto& o) {
         o.speaker = true;
         o.speaker_rewind_frames = 10000000;
       }),
       "The speaker input's"},
      {"speaker rewind one past",
       Changed([](auto& o) {
         o.speaker = true;
         o.speaker_rewind_frames = kSpanFrames + 1;
       }),
       "The speaker input's"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> file = SyntheticHotwordFile(c.options);
    const systest::ChildResult child =
        systest::RunInChild([&] { return LoadAndMakeRecognizer(file); },
                            {.address_space_headroom = kHeadroom});
    EXPECT_TRUE(child.exited) << child.Describe();
    EXPECT_EQ(child.exit_code, kRefusedAtLoad) << child.Describe();
    EXPECT_LT(child.PeakMemoryGrowth(), kMostGrowth) << child.Describe();

    bool loaded = true;
    const std::vector<std::string> log = LoadLog(file, &loaded);
    EXPECT_FALSE(loaded);
    bool named = false;
    for (const std::string& line : log) named = named || line.find(c.logged) != std::string::npos;
    EXPECT_TRUE(named) << (log.empty() ? "(no log)" : log[0]);
  }
}

TEST(HotwordDataBounds, AFileAtEveryBoundLoadsAndRunsInLittleMemory) {
  SyntheticHotwordOptions o;
  o.coarse = o.reference = true;
  o.speaker = true;
  o.sliding_window_size = kSpanFrames;
  o.score_history_size = kSpanFrames;
  o.rewind_frames = kSpanFrames;
  o.speaker_rewind_frames = kSpanFrames;
  const std::vector<uint8_t> file = SyntheticHotwordFile(o);
  const systest::ChildResult child = systest::RunInChild(
      [&] {
        const int made = LoadAndMakeRecognizer(file);
        if (made != kMadeARecognizer) return 10 + made;
        // And it scores: a second of silence through the recognizer.
        const tflite::testing::AlignedBytes bytes(file);
        LoadedHotwordData* loaded = LoadHotwordData(bytes.data(), bytes.size(), 16000, 1);
        HotwordRecognizerState* state = CreateHotwordRecognizerState(*loaded->model, 1, 0, 1);
        const std::vector<int16_t> silence(16000);
        int64_t at = 0;
        for (int calls = 0; at < 16000 && calls < 1000; ++calls) {
          at += ProcessInterleaved(*state, silence.data() + at, 16000 - at);
        }
        DestroyHotwordRecognizerState(state);
        DestroyLoadedHotwordData(loaded);
        return at == 16000 ? 0 : 3;
      },
      {.address_space_headroom = kHeadroom});
  EXPECT_TRUE(child.ok()) << child.Describe();
  EXPECT_LT(child.PeakMemoryGrowth(), kMostGrowth) << child.Describe();
}

// A stage's configuration built in memory, as the loader hands it to the
// detector: `hotwords` hotwords, the first over `first_targets` targets and the
// others over one, and `targets` targets smoothed over `smoothing` frames.
struct SizedStage {
  std::vector<TargetConfig> targets;
  std::vector<HotwordConfig> hotwords;
  std::vector<int16_t> ids;
  DeepHotwordConfig config{};

  SizedStage(int32_t hotword_count, int32_t first_targets, int32_t target_count, int16_t smoothing,
        int32_t window) {
    targets.assign(static_cast<size_t>(target_count), TargetConfig{smoothing, 0.0f});
    ids.assign(static_cast<size_t>(first_targets), 0);
    HotwordConfig h{};
    h.threshold = 0.5f;
    h.lower_threshold = h.enrollment_threshold = h.near_miss_threshold = -1.0f;
    h.cleaner_low_threshold = h.federated_caching_threshold = -1.0f;
    h.near_miss_min_frame_separation = h.near_miss_max_frame_separation = -1;
    h.near_miss_timeout_frames = -1;
    h.score_target_id = -1;
    h.target_ids = ids.data();
    h.num_targets = 1;
    hotwords.assign(static_cast<size_t>(hotword_count), h);
    hotwords[0].num_targets = static_cast<int16_t>(first_targets);
    config = DeepHotwordConfig{hotword_count, target_count, hotwords.data(), targets.data(),
                               window,        0,            nullptr};
  }
};

TEST(HotwordDetectorBounds, CountsPastTheirBoundsAreRefusedBeforeTheScoreStateIsSized) {
  const struct {
    const char* name;
    int32_t hotwords, first_targets, targets;
    int16_t smoothing;
    int32_t window;
    bool builds;
  } cases[] = {
      // Target ends are hotwords x longest phrase: 2000 x 32767 x 8 bytes.
      {"2000 hotwords, one of 32767 targets", 2000, 32767, 1, 3, 10, false},
      // Back pointers are (longest phrase - 1) x window steps.
      {"a phrase of 32767 targets over the longest window", 1, 32767, 1, 3, kSpanFrames, false},
      // Smoothed rings are targets x window steps.
      {"30000 targets over the longest window", 1, 1, 30000, 3, kSpanFrames, false},
      {"one hotword past", kMaxStageHotwords + 1, 1, 1, 3, 10, false},
      {"a phrase one target past", 1, kMaxPhraseTargets + 1, 1, 3, 10, false},
      {"one target past", 1, 1, kMaxDetectorTargets + 1, 3, 10, false},
      {"smoothing one frame past", 1, 1, 1, static_cast<int16_t>(kSpanFrames + 1), 10, false},
      {"every count and window at its bound", kMaxStageHotwords, kMaxPhraseTargets,
       kMaxDetectorTargets, static_cast<int16_t>(kSpanFrames), kSpanFrames, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const systest::ChildResult child = systest::RunInChild(
        [&] {
          platform::log::SetSink([](auto, auto, auto) {});
          SizedStage stage(c.hotwords, c.first_targets, c.targets, c.smoothing, c.window);
          SpeechArena arena = SpeechArena::Create();
          HotwordDetector* detector = CreateHotwordDetector(stage.config, 10, 1, arena);
          if (detector == nullptr) return c.builds ? 3 : 0;
          if (!c.builds) return 1;
          HotwordScoreState* scores = CreateHotwordScoreState(*detector, arena);
          if (scores == nullptr) return 2;
          const std::vector<uint16_t> posteriors(static_cast<size_t>(c.targets), 20000);
          for (int64_t step = 1; step <= 2 * kSpanFrames; ++step) {
            ScoreHotwordStep(*detector, posteriors.data(), step, false, *scores);
          }
          arena.Destroy();
          return 0;
        },
        {.address_space_headroom = kHeadroom});
    EXPECT_TRUE(child.ok()) << child.Describe();
    EXPECT_LT(child.PeakMemoryGrowth(), kMostGrowth) << child.Describe();
  }
}

// Every hotword data file that the tests, the benchmarks and the device check
// use loads, and its longest window, history, rewind and context spans at most
// a fifth of the longest span.
TEST(HotwordDataBounds, EveryDataFileOfTheTestsLoadsFarInsideTheBounds) {
  const struct {
    const char* name;
    SyntheticHotwordOptions options;
  } files[] = {
      {"plain (the device check's)", {}},
      {"every stage", Changed([](auto& o) { o.coarse = o.speaker = o.reference = true; })},
      {"stacker step 3", Changed([](auto& o) { o.stacker_step = 3; })},
      {"minor version 0 with a speaker", Changed([](auto& o) {
         o.speaker = o.speaker_extra_layer = true;
         o.minor_version = 0;
       })},
      {"two-channel network", Changed([](auto& o) { o.two_channel_network = true; })},
      {"42 filterbank channels", Changed([](auto& o) { o.filterbank_channels = 42; })},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const tflite::testing::AlignedBytes bytes(SyntheticHotwordFile(f.options));
    LoadedHotwordData* loaded = LoadHotwordData(bytes.data(), bytes.size(), 16000, 1);
    ASSERT_NE(loaded, nullptr);
    const HotwordModel& m = *loaded->model;
    const int64_t frame_ms = m.config.frontend_config.frame_step_ms;
    std::vector<int64_t> spans_ms = {
        int64_t{m.config.rewind_frames} * frame_ms,
        int64_t{m.frontend->left_context} * frame_ms,
        int64_t{m.frontend->right_context} * frame_ms,
    };
    for (const HotwordStage* stage : {&m.main, &m.coarse, &m.reference}) {
      if (stage->detector == nullptr) continue;
      const HotwordDetector& d = *stage->detector;
      const int64_t step_ms = frame_ms * d.frames_per_step;
      spans_ms.push_back(d.window_steps * step_ms);
      for (int32_t t = 0; t < d.num_targets; ++t) spans_ms.push_back(d.targets[t].window * step_ms);
      for (int32_t h = 0; h < d.num_hotwords; ++h) {
        spans_ms.push_back(d.hotwords[h].hotword_score_history_size * step_ms);
        EXPECT_LE(d.hotwords[h].num_targets * 5, kMaxPhraseTargets);
      }
      EXPECT_LE(d.num_targets * 5, kMaxDetectorTargets);
      EXPECT_LE(d.num_hotwords * 5, kMaxStageHotwords);
    }
    for (const int64_t span : spans_ms) EXPECT_LE(span * 5, kLongestSpanMs);
    DestroyLoadedHotwordData(loaded);
  }
}

}  // namespace
}  // namespace speech_fendle
