// What a front-end configuration may declare: its stacker step and contexts
// reach at most the longest span of frames, it has at most kMaxFilterbankChannels
// channels and a frame of at most kMaxFrameSamples, and with the AGC on its
// buffer and ramp step last at most the longest span. Past a bound the
// parameters are refused, before the feature ring, the AGC's delay line or the
// window is sized; at the bounds a stream state is made within a small memory;
// the configurations kept as test data lie far inside. The memory cases run in
// a child under an address-space limit that makes the parameters and then a
// state, as a data file's loader does, and its exit status tells "refused" from
// "made".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "speechfront/data/data_bounds.h"
#include "speechfront/frontend/frontend_config.h"
#include "speechfront/frontend/frontend_params.h"
#include "speechfront/frontend/frontend_state.h"
#include "testing/systest/child.h"

namespace speech_fendle {
namespace {

// The configuration blobs kept beside these tests (the fuzz target's corpus).
std::vector<uint8_t> CorpusBlob(const std::string& name) {
  const char* dir = std::getenv("SYS_TEST_SOURCE_DIR");
  std::ifstream in(std::string(dir == nullptr ? "." : dir) + "/corpus/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr const char* kCorpus[] = {"frontend_16k_25ms_10ms", "frontend_minimal"};

// The 16 kHz, 25 ms / 10 ms configuration of the corpus, as read.
FrontendConfig CorpusConfig() {
  static const std::vector<uint8_t> blob = CorpusBlob(kCorpus[0]);
  SpeechArena arena = SpeechArena::Create();
  TaggedStructReader reader{blob.data(), blob.size(), 0};
  const auto* read = ReadTaggedStructAs<FrontendConfig>(kFrontendConfigSpec, reader, arena);
  EXPECT_NE(read, nullptr);
  const FrontendConfig config = read == nullptr ? FrontendConfig{} : *read;
  arena.Destroy();
  return config;
}

constexpr int32_t kContextSpanFrames = static_cast<int32_t>(StepsInLongestSpan(10));
static_assert(kContextSpanFrames == 1000);

constexpr int kParamsRefused = 0;
constexpr int kMadeAFrontendState = 1;
constexpr int kParamsButNoState = 2;

int MakeParamsAndState(const FrontendConfig& config) {
  platform::log::SetSink([](auto, auto, auto) {});
  SpeechArena arena = SpeechArena::Create();
  const FrontendParams* params = CreateFrontendParams(config, 16000, -1, -1, nullptr, arena);
  int code = kParamsRefused;
  if (params != nullptr) {
    code = CreateFrontendState(1, *params, nullptr, arena) != nullptr ? kMadeAFrontendState
                                                                       : kParamsButNoState;
  }
  arena.Destroy();
  return code;
}

TEST(FrontendBounds, ContextsChannelsFramesAndAgcPastTheirBoundsAreRefusedBeforeSizing) {
  ASSERT_EQ(CorpusConfig().frame_step_ms, 10u);
  const struct {
    const char* name;
    void (*change)(FrontendConfig&);
    const char* logged;
  } cases[] = {
      // 40 channels x 10^7 frames: a feature ring of 800 MB.
      {"left context of 10^7 frames", [](FrontendConfig& c) { c.stacker_left_context = 10000000; },
       "A stacker context of 10000000 frames"},
      {"right context of 10^7 frames", [](FrontendConfig& c) { c.stacker_right_context = 10000000; },
       "A stacker context of 10000000 frames"},
      {"left context one frame past",
       [](FrontendConfig& c) { c.stacker_left_context = kContextSpanFrames + 1; },
       "A stacker context of 1001 frames is longer than the 1000"},
      // A network step of 10^7 frames: every caller's buffer of one step's audio
      // is 160 x 10^7 samples.
      {"stacker step of 10^7 frames", [](FrontendConfig& c) { c.OBSOLETE_stacker_step = 10000000; },
       "A stacker step of 10000000 frames"},
      {"stacker step one frame past",
       [](FrontendConfig& c) { c.OBSOLETE_stacker_step = kContextSpanFrames + 1; },
       "A stacker step of 1001 frames is longer than the 1000"},
      // 32000 channels x 1001 frames: 64 MB.
      {"32000 channels over the longest context",
       [](FrontendConfig& c) {
         c.filterbank_config.channels = 32000;
         c.stacker_left_context = kContextSpanFrames;
       },
       "Filterbank channels 32000 is out of range.\n"},
      {"one channel past",
       [](FrontendConfig& c) { c.filterbank_config.channels = kMaxFilterbankChannels + 1; },
       "Filterbank channels 257 is out of range.\n"},
      // 268 s at 16 kHz: a delay line and a chunk of 4288000 samples each.
      {"AGC buffer of 268 s",
       [](FrontendConfig& c) {
         c.auto_gain_control_config.enabled = 1;
         c.auto_gain_control_config.buffer_ms = 268000.0f;
       },
       "Auto gain control buffer_ms 268000"},
      {"AGC buffer one ms past",
       [](FrontendConfig& c) {
         c.auto_gain_control_config.enabled = 1;
         c.auto_gain_control_config.buffer_ms = 10001.0f;
       },
       "Auto gain control buffer_ms 10001"},
      {"AGC ramp step of 268 s",
       [](FrontendConfig& c) {
         c.auto_gain_control_config.enabled = 1;
         c.auto_gain_control_config.ramp_step_ms = 268000;
       },
       "Auto gain control buffer_ms 100 or ramp_step_ms 268000 is longer"},
      {"negative AGC ramp step",
       [](FrontendConfig& c) {
         c.auto_gain_control_config.enabled = 1;
         c.auto_gain_control_config.ramp_step_ms = -1;
       },
       "Auto gain control buffer_ms 100 or ramp_step_ms -1 is longer"},
      {"a frame of 3 s", [](FrontendConfig& c) { c.frame_size_ms = 3000; },
       "A frame of 48000 samples is longer than the 32768 the spectrum tables hold.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrontendConfig config = CorpusConfig();
    c.change(config);
    const systest::ChildResult child = systest::RunInChild(
        [&] { return MakeParamsAndState(config); }, {.address_space_headroom = 1ull << 30});
    EXPECT_TRUE(child.exited) << child.Describe();
    EXPECT_EQ(child.exit_code, kParamsRefused) << child.Describe();
    EXPECT_LT(child.PeakMemoryGrowth(), 16ull << 20) << child.Describe();

    SpeechArena arena = SpeechArena::Create();
    platform::log::CaptureSink capture;
    EXPECT_EQ(CreateFrontendParams(config, 16000, -1, -1, nullptr, arena), nullptr);
    const std::vector<std::string> log = capture.Texts("SpeechFendle");
    EXPECT_EQ(log.size(), 1u);
    if (!log.empty()) {
      EXPECT_EQ(log[0].rfind(c.logged, 0), 0u) << log[0];
    }
    arena.Destroy();
  }
}

TEST(FrontendBounds, AConfigurationAtEveryBoundMakesAStateInLittleMemory) {
  FrontendConfig config = CorpusConfig();
  config.filterbank_config.channels = kMaxFilterbankChannels;
  config.stacker_left_context = config.stacker_right_context = kContextSpanFrames;
  config.OBSOLETE_stacker_step = kContextSpanFrames;
  config.auto_gain_control_config.enabled = 1;
  config.auto_gain_control_config.buffer_ms = static_cast<float>(kLongestSpanMs);
  config.auto_gain_control_config.ramp_step_ms = static_cast<int32_t>(kLongestSpanMs);
  const systest::ChildResult child = systest::RunInChild(
      [&] { return MakeParamsAndState(config) == kMadeAFrontendState ? 0 : 3; },
      {.address_space_headroom = 1ull << 30});
  EXPECT_TRUE(child.ok()) << child.Describe();
  EXPECT_LT(child.PeakMemoryGrowth(), 16ull << 20) << child.Describe();
}

// The configurations kept as test data: each builds, with its contexts and AGC
// buffer at most a fifth of the longest span and a fifth of the channels.
TEST(FrontendBounds, TheConfigurationsKeptAsTestDataLieFarInsideTheBounds) {
  for (const char* name : kCorpus) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> blob = CorpusBlob(name);
    ASSERT_FALSE(blob.empty());
    SpeechArena arena = SpeechArena::Create();
    TaggedStructReader reader{blob.data(), blob.size(), 0};
    const auto* config = ReadTaggedStructAs<FrontendConfig>(kFrontendConfigSpec, reader, arena);
    ASSERT_NE(config, nullptr);
    const FrontendParams* p = CreateFrontendParams(*config, 16000, -1, -1, nullptr, arena);
    ASSERT_NE(p, nullptr);
    const int64_t frame_ms = config->frame_step_ms;
    EXPECT_LE(std::max({p->left_context, p->right_context, p->step}) * frame_ms * 5,
              kLongestSpanMs);
    EXPECT_LE(p->filterbank.num_channels * 5, kMaxFilterbankChannels);
    EXPECT_LE(config->auto_gain_control_config.buffer_ms * 5, kLongestSpanMs);
    EXPECT_LE(config->auto_gain_control_config.ramp_step_ms * 5, kLongestSpanMs);
    EXPECT_LE(p->frame_size * 5, kMaxFrameSamples);
    arena.Destroy();
  }
}

}  // namespace
}  // namespace speech_fendle
