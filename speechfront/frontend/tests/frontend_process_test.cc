/*
 * Drives the streaming front end from 16-bit samples to feature frames and checks its numbers at
 * each stage. The fixture builds the parameters and then a state in one arena; PushSamples fills
 * the state's sample ring, ComputeFrame takes a frame from it, and ProcessFrame follows with the
 * shift ComputeFrame gave and appends 40 features to the feature ring. RunUntilWindow does this
 * work until a whole window is there, and the window can then be advanced and rewound. The last
 * test reads a hand-made feature ring through a StackerView, without audio. Most expected values
 * follow from frames of 400 samples taken every 160.
 */
#include "speechfront/frontend/frontend_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "speechfront/testing/sox_audio.h"

namespace speech_fendle {
namespace {

using testing::SoxSamples;

// 16 kHz, 25 ms frames every 10 ms, 40 channels from 125 to 7500 Hz; no noise
// reduction, gain control or PCAN unless a test turns them on.
FrontendConfig BaseConfig() {
  FrontendConfig c{};
  c.frame_step_ms = 10;
  c.frame_size_ms = 25;
  c.window_preemp = 0.0f;
  c.stacker_left_context = 3;
  c.stacker_right_context = 0;
  c.OBSOLETE_stacker_step = 1;
  // The initialiser is positional and the upper band limit stands before the lower one; swapped
  // limits would still compile.
  c.filterbank_config = {12, 40, 7500.0f, 125.0f, 64, 1};
  c.spectral_subtraction_config = {0.04f, 1.0f, 0, 0, 0.0f};  // a floor of 1.0: off
  c.auto_gain_control_config = {0, 30.0f, 10.0f, 10, 100.0f, 10};
  c.auto_scale_fft_input = 1;
  c.pcan_auto_gain_control_config = {0, 0.95f, 0.001f, 21};
  c.apply_log_to_filterbank_output = 1;
  return c;
}

class FrontendProcessTest : public ::testing::Test {
 protected:
  void TearDown() override { arena_.Destroy(); }

  // A context of -1 leaves the choice to the configuration, while 0 is a real override. The
  // parameters come first because the state is sized from them. A test may call this repeatedly:
  // both pointers are replaced, but earlier objects stay in the arena until TearDown, so a
  // reference to an old state remains valid and merely stops following Feed. A failed assertion
  // leaves this helper, not the test that called it.
  void Create(const FrontendConfig& config, int32_t left = -1, int32_t right = -1,
              int32_t extra_frames = 1) {
    config_ = config;
    params_ = CreateFrontendParams(config_, 16000, left, right, nullptr, arena_);
    ASSERT_NE(params_, nullptr);
    state_ = CreateFrontendState(extra_frames, *params_, nullptr, arena_);
    ASSERT_NE(state_, nullptr);
  }

  // Pushes everything, running frames whenever the sample ring is full.
  void Feed(const std::vector<int16_t>& samples) {
    size_t at = 0;
    while (at < samples.size()) {
      // PushSamples may take fewer samples than offered, so the position moves by what it returns.
      // Whole frames must be drained before the next push: on a full ring it returns 0 and this
      // loop would not end.
      at += static_cast<size_t>(PushSamples(samples.data() + at,
                                            static_cast<int32_t>(samples.size() - at),
                                            *params_, *state_));
      // For 4800 samples this runs 1 + (4800 - 400) / 160 = 28 frames and leaves 4800 - 28 x 160 =
      // 320 samples, which begin the first frame of the next Feed.
      int32_t shift = 0;
      while (ComputeFrame(*params_, *state_, &shift)) ProcessFrame(shift, *params_, *state_);
    }
  }

  // The newest feature frame.
  std::vector<int16_t> LastFrame() const {
    const RingBuffer<int16_t>& ring = state_->feature_ring;
    const int32_t channels = params_->filterbank.num_channels;
    // A write index of 0 means the newest frame filled the end of the storage, so it ends at the
    // capacity. The capacity is a whole number of frames, so a frame does not straddle the end.
    // The result is meaningful once a frame has been processed.
    const uint64_t end = ring.write_index == 0 ? ring.capacity : ring.write_index;
    return std::vector<int16_t>(ring.storage + end - channels, ring.storage + end);
  }

  // Counts what lies between the read and write index, so the number falls as the window advances,
  // and the copies that fill the left context count too.
  int32_t Frames() const {
    return static_cast<int32_t>(RingAvailable(state_->feature_ring)) /
           params_->filterbank.num_channels;
  }

  SpeechArena arena_ = SpeechArena::Create();
  FrontendConfig config_{};
  FrontendParams* params_ = nullptr;
  FrontendState* state_ = nullptr;
};

// With the natural logarithm, 1000 Hz maps to about 1000, 125 Hz to about 185 and 7500 Hz to about
// 2773.
double Mel(double f) { return 1127.0 * std::log1p(f / 700.0); }

TEST_F(FrontendProcessTest, SineToneHasItsPeakInTheChannelAroundIt) {
  for (double frequency : {300.0, 1000.0, 2500.0, 6000.0}) {
    SCOPED_TRACE(frequency);
    Create(BaseConfig());
    std::vector<int16_t> tone =
        SoxSamples("synth 0.3 sine " + std::to_string(frequency) + " vol 0.5");
    ASSERT_EQ(tone.size(), 4800u);
    Feed(tone);
    std::vector<int16_t> frame = LastFrame();
    const int c = static_cast<int>(std::max_element(frame.begin(), frame.end()) - frame.begin());
    // Channel c's triangle spans the centres c - 1 .. c + 1 on the mel scale.
    const double lower = Mel(125.0), step = (Mel(7500.0) - lower) / 41.0;
    // For 1000 Hz the step is about 63.1 and (1000 - 185) / 63.1 = 12.9, so channels 11 and 12
    // satisfy both bounds; 12 has the nearer centre, at 13 steps.
    const double from = lower + step * c, to = lower + step * (c + 2);
    EXPECT_GT(Mel(frequency), from) << "peak channel " << c;
    EXPECT_LT(Mel(frequency), to) << "peak channel " << c;
    // The modulo keeps the comparison channel inside the 40 wherever the peak lies. A flat
    // spectrum would fail here even if its largest value fell in the right place.
    EXPECT_GT(frame[c], frame[(c + 20) % 40] + 300);
  }
}

// The shift is 14 minus the index of the peak's highest set bit: 1000 has bit 9 on top, so 14 - 9
// = 5. A silent frame has no set bit and gets 15. The magnitude of -32768 is one more than int16_t
// holds, and it must give 0, not a negative shift.
TEST_F(FrontendProcessTest, AutoScalingShiftsThePeakToBit14) {
  struct Case {
    const char* name;
    int16_t sample;
    int32_t shift;
  } cases[] = {{"zero frame", 0, 15},    {"peak 1", 1, 14},          {"peak 1000", 1000, 5},
               {"bit 14 set", 32767, 0}, {"full negative", -32768, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Create(BaseConfig());
    std::vector<int16_t> frame(400, c.sample);
    ASSERT_EQ(PushSamples(frame.data(), 400, *params_, *state_), 400);
    int32_t shift = -1;
    ASSERT_EQ(ComputeFrame(*params_, *state_, &shift), 1);
    EXPECT_EQ(shift, c.shift);
    ProcessFrame(shift, *params_, *state_);
    // Log output is on, so this also fixes the feature of an empty channel at 0, where a true
    // logarithm would have no value.
    if (c.sample == 0) {
      EXPECT_EQ(LastFrame(), std::vector<int16_t>(40, 0));
    }
  }
}

TEST_F(FrontendProcessTest, PushSamplesTakesOnlyWhatFits) {
  Create(BaseConfig());
  std::vector<int16_t> samples(1000, 7);
  EXPECT_EQ(PushSamples(samples.data(), 1000, *params_, *state_), 480);  // 3 frame steps
  EXPECT_EQ(PushSamples(samples.data(), 1000, *params_, *state_), 0);
  int32_t shift = 0;
  // Taking a frame frees one step of 160 samples, not the 400 it spans, because the next frame
  // overlaps it by 240. That is why the push below gets 160 in.
  ASSERT_EQ(ComputeFrame(*params_, *state_, &shift), 1);
  EXPECT_EQ(PushSamples(samples.data(), 1000, *params_, *state_), 160);
  EXPECT_EQ(PushSamples(samples.data(), 0, *params_, *state_), 0);
}

TEST_F(FrontendProcessTest, GainControlDelaysItsOutputByItsBuffer) {
  FrontendConfig config = BaseConfig();
  config.auto_gain_control_config.enabled = 1;
  Create(config);
  const uint32_t buffer = params_->agc.buffer_samples;
  ASSERT_EQ(buffer, 1600u);
  std::vector<int16_t> tone = SoxSamples("synth 0.3 sine 440 vol 0.3");
  ASSERT_FALSE(tone.empty());
  // Drain the sample ring as it fills.
  std::vector<int16_t> out;
  size_t at = 0;
  while (at < tone.size()) {
    at += static_cast<size_t>(PushSamples(tone.data() + at, static_cast<int32_t>(tone.size() - at),
                                          *params_, *state_));
    // The samples are taken straight from the ring, in place of ComputeFrame, since the gain
    // control's output is what is compared. Without emptying the ring the next push would take
    // nothing and the loop would hang.
    RingBuffer<int16_t>& ring = state_->sample_ring;
    const uint64_t n = RingAvailable(ring);
    out.insert(out.end(), ring.storage + ring.read_index, ring.storage + ring.read_index + n);
    AdvanceRead(ring, n);
  }
  // Each input sample yields an output sample at once, so the delay shows as 1600 leading zeros,
  // and the last 1600 samples of the tone are still held back at the end.
  ASSERT_EQ(out.size(), tone.size());
  EXPECT_EQ(std::count(out.begin(), out.begin() + buffer, 0), static_cast<long>(buffer));
  // Unity gain until the first level window completes at input sample 1600.
  for (uint32_t k = 0; k + 1 < buffer; ++k) ASSERT_EQ(out[buffer + k], tone[k]) << k;
}

TEST_F(FrontendProcessTest, GainControlRaisesQuietInputAndBacksOffWhenItClips) {
  FrontendConfig config = BaseConfig();
  config.auto_gain_control_config.enabled = 1;
  Create(config);
  const AgcState& agc = state_->agc;
  // A loud tone at unity stays below 2^24 (512 x 32767 would too), and the
  // target stays at its floor of unity.
  Feed(SoxSamples("synth 0.5 sine 440 vol 1.0"));
  EXPECT_EQ(agc.initialized, 1);
  EXPECT_EQ(agc.clipped, 0);
  EXPECT_EQ(agc.target_gain, kUnityGainQ9);
  EXPECT_EQ(agc.current_gain, kUnityGainQ9);

  // A second state starts again from unity gain. The reference `agc` still names the first one, so
  // a new reference is needed.
  Create(config);
  const AgcState& quiet = state_->agc;
  Feed(SoxSamples("synth 1 sine 440 vol 0.02"));
  EXPECT_GT(quiet.target_gain, kUnityGainQ9);
  EXPECT_LE(quiet.target_gain, params_->agc.max_noise_gain);
  // Copied by value, because `quiet` follows the state and the burst below changes its gain.
  const uint32_t raised = quiet.current_gain;
  EXPECT_GT(raised, kUnityGainQ9);
  // A loud burst at that gain clips and pulls the gain down, to a target that
  // keeps the burst's peak below 2^24.
  const std::vector<int16_t> burst = SoxSamples("synth 0.2 sine 440 vol 1.0");
  const int32_t peak = *std::max_element(burst.begin(), burst.end());
  // The burst only tests clipping if the raised gain times its peak passes 2^24, so this is
  // checked first. The burst then goes into the same state, without a Create that would reset the
  // gain.
  ASSERT_GT(uint64_t{raised} * peak, uint64_t{1} << 24);
  Feed(burst);
  EXPECT_LT(quiet.current_gain, raised);
  // The division rounds down, which keeps the product at or below 2^24. A peak of 32767 gives
  // 16777216 / 32767 = 512, unity again.
  EXPECT_EQ(quiet.target_gain, (1u << 24) / static_cast<uint32_t>(peak));
}

TEST_F(FrontendProcessTest, PcanNarrowsTheGapBetweenLoudAndQuiet) {
  // The 1 kHz channel's feature at two levels 20 dB apart, with and without PCAN.
  const auto gap = [&](int32_t mode) {
    int32_t level[2];
    const char* volumes[2] = {"0.5", "0.05"};
    for (int i = 0; i < 2; ++i) {
      FrontendConfig config = BaseConfig();
      // The base floor of 1.0 would switch noise reduction off in mode 0 alone. A floor of 0.05
      // keeps it on in all three runs, so the PCAN mode is the only difference.
      config.spectral_subtraction_config = {0.04f, 0.05f, 1, 10, 0.0f};
      config.pcan_auto_gain_control_config.mode = mode;
      Create(config);
      Feed(SoxSamples(std::string("synth 0.5 sine 1000 vol ") + volumes[i]));
      level[i] = LastFrame()[12];
    }
    return level[0] - level[1];
  };
  const int32_t plain = gap(0);
  EXPECT_GT(plain, 100);
  for (int32_t mode : {1, 2}) {
    SCOPED_TRACE(mode);
    EXPECT_LT(gap(mode), plain / 2);
  }
}

TEST_F(FrontendProcessTest, FirstFrameFillsTheLeftContext) {
  Create(BaseConfig(), /*left=*/3, /*right=*/0);
  std::vector<int16_t> tone = SoxSamples("synth 0.03 sine 800 vol 0.5");
  ASSERT_GE(PushSamples(tone.data(), 400, *params_, *state_), 400);
  ASSERT_EQ(RunUntilWindow(*params_, *state_), 1);
  // The first frame is stored once for itself and three times as its own left context, so the
  // window of 3 + 1 + 0 frames is whole after 400 samples.
  EXPECT_EQ(Frames(), 4);
  EXPECT_EQ(RingAvailable(state_->sample_ring), 240u);  // one frame computed
  const int16_t* f = state_->feature_ring.storage;
  for (int i = 1; i < 4; ++i) {
    EXPECT_TRUE(std::equal(f, f + 40, f + i * 40)) << i;
  }
  EXPECT_EQ(state_->feature_ring.read_index, 0u);
  // The 240 samples left are too few for another frame, so a result of 1 shows that a whole window
  // needs no new one.
  EXPECT_EQ(RunUntilWindow(*params_, *state_), 1);  // already whole
}

TEST_F(FrontendProcessTest, AdvanceAndRewind) {
  struct Case {
    const char* name;
    int32_t step;
  } cases[] = {{"step 1", 1}, {"step 3", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrontendConfig config = BaseConfig();
    config.OBSOLETE_stacker_step = c.step;
    Create(config, 3, 1, /*extra_frames=*/1);
    Feed(SoxSamples("synth 0.035 sine 800 vol 0.5"));  // 560 samples: 2 frames
    // The first frame counts four times, with its three copies as left context, and the second
    // once: just the 3 + 1 + 1 window.
    ASSERT_EQ(Frames(), 5);
    ASSERT_EQ(RunUntilWindow(*params_, *state_), 1);
    AdvanceWindow(*params_, *state_);
    EXPECT_EQ(state_->frames_consumed, c.step);
    EXPECT_EQ(Frames(), 5 - c.step);
    RewindWindow(*params_, *state_);
    EXPECT_EQ(state_->feature_ring.read_index, 0u);
    EXPECT_EQ(state_->frames_consumed, 0);
    EXPECT_EQ(Frames(), 5);
    // Nothing to rewind now.
    RewindWindow(*params_, *state_);
    EXPECT_EQ(Frames(), 5);
  }
  // Stepping past the newest frame empties the window instead of passing it.
  AdvanceWindow(*params_, *state_);
  // This is the state of the step 3 case, rewound to 5 frames. The first advance leaves 2, and the
  // second asks for 3 but can take only 2. Were step 1 the last case, three frames would remain.
  AdvanceWindow(*params_, *state_);
  EXPECT_EQ(Frames(), 0);
  EXPECT_EQ(state_->feature_ring.read_index, state_->feature_ring.write_index);
}

TEST_F(FrontendProcessTest, RunUntilWindowAllNeedsEveryState) {
  Create(BaseConfig(), 3, 0);
  FrontendState* other = CreateFrontendState(1, *params_, nullptr, arena_);
  ASSERT_NE(other, nullptr);
  std::vector<int16_t> tone = SoxSamples("synth 0.03 sine 800 vol 0.5");  // 480 samples
  PushSamples(tone.data(), 480, *params_, *state_);
  PushSamples(tone.data(), 300, *params_, *other);
  // The state that lacks samples comes first on purpose: a loop that stopped at the first failure
  // would leave the second one unprocessed.
  FrontendState* states[] = {other, state_};
  EXPECT_EQ(RunUntilWindowAll(*params_, states, 2), 0);
  EXPECT_EQ(RingAvailable(state_->feature_ring), 160u);  // still processed after `other`
  PushSamples(tone.data(), 100, *params_, *other);
  EXPECT_EQ(RunUntilWindowAll(*params_, states, 2), 1);
}

TEST_F(FrontendProcessTest, EnergyStatisticsSplitRecentFromEarlier) {
  Create(BaseConfig(), 3, 0);
  // Frames 0..6 start with 160 samples of 100, frames 7..9 with 1000.
  std::vector<int16_t> samples(1840, 1000);
  // Sample 1120 is 7 x 160. Frame 6 spans samples 960 to 1359 and so already overlaps the loud
  // part; its energy stays at 100 squared only if the first 160 samples alone are measured.
  std::fill(samples.begin(), samples.begin() + 1120, int16_t{100});
  Feed(std::vector<int16_t>(samples.begin(), samples.begin() + 720));  // frames 0..2
  float recent = -1, earlier = -1;
  // Only three energies exist, fewer than the five asked for, so all count as recent and the
  // earlier mean is 0 without a division by zero.
  EnergyStatistics(5, *params_, *state_, &recent, &earlier);
  EXPECT_EQ(earlier, 0.0f);
  EXPECT_FLOAT_EQ(recent, static_cast<float>(10000 / 2147483647.0));

  Feed(std::vector<int16_t>(samples.begin() + 720, samples.end()));
  ASSERT_EQ(RingAvailable(state_->energy_history), 10u);
  // Of the ten energies the last three are the loud frames 7 to 9, and the other seven average
  // 10000.
  EnergyStatistics(3, *params_, *state_, &recent, &earlier);
  EXPECT_FLOAT_EQ(earlier, static_cast<float>(10000 / 2147483647.0));
  EXPECT_FLOAT_EQ(recent, static_cast<float>(1000000 / 2147483647.0));
}

TEST_F(FrontendProcessTest, NoiseClampingKeepsEstimatesAtTheSignal) {
  for (int32_t clamping : {1, 0}) {
    SCOPED_TRACE(clamping);
    FrontendConfig config = BaseConfig();
    config.spectral_subtraction_config = {0.5f, 0.05f, clamping, 10, 0.0f};
    config.apply_log_to_filterbank_output = 0;
    Create(config);
    ASSERT_NE(state_->noise_estimates, nullptr);
    Feed(SoxSamples("synth 0.2 sine 1000 vol 0.5"));
    const std::vector<uint32_t> loud(state_->noise_estimates, state_->noise_estimates + 40);
    EXPECT_GT(*std::max_element(loud.begin(), loud.end()), 0u);
    Feed(std::vector<int16_t>(160, 0));  // one silent step
    // The tone's 3200 samples leave 320 in the ring, so the first frames after it still mix tone
    // and silence. With 3760 samples in all, the frames starting at 3200 and 3360 are wholly
    // silent, and the last is the one read.
    Feed(std::vector<int16_t>(400, 0));  // and whole silent frames
    const std::vector<int16_t> silent = LastFrame();
    // The subtraction never wraps: silence gives 0, not the largest feature.
    EXPECT_EQ(silent, std::vector<int16_t>(40, 0));
    const uint32_t largest = *std::max_element(state_->noise_estimates, state_->noise_estimates + 40);
    if (clamping) {
      EXPECT_EQ(largest, 0u);  // clamped to the silent signal
    } else {
      EXPECT_GT(largest, 0u);  // decays slowly
    }
  }
}

TEST(StackerView, CopiesWindowsAcrossTheRingEnd) {
  // Five frames of two channels; value = 10 x frame + channel; read index at frame 3.
  std::vector<int16_t> storage(10);
  for (int f = 0; f < 5; ++f) {
    for (int c = 0; c < 2; ++c) storage[static_cast<size_t>(f * 2 + c)] = static_cast<int16_t>(10 * f + c);
  }
  FrontendParams params{};
  params.filterbank.num_channels = 2;
  params.left_context = 2;
  FrontendState state{};
  state.feature_ring.capacity = 10;
  state.feature_ring.storage = storage.data();
  state.feature_ring.storage_count = 10;
  state.feature_ring.read_index = 6;
  state.feature_ring.write_index = 6;
  // Equal read and write indices fit an empty ring as well as a full one; this flag makes it full.
  state.feature_ring.empty = 0;

  NnInputView plain{};
  plain.left = 1;
  plain.right = 1;
  plain.step = 1;
  plain.process_steps = 2;
  StackerView view;
  InitStackerView(&view, plain, params, state, /*delay_frames=*/0);
  EXPECT_EQ(view.start_offset, 2);  // (2 - 1) frames of 2 values
  EXPECT_EQ(StackedInputSize(view), 6);
  std::vector<int16_t> out(6, -1);
  CopyStackedInput(view, 0, out.data());
  // The view starts at 6 + 2 = 8, which is frame 4, and goes on at the start of the storage with
  // frames 0 and 1. Process step 1 begins one frame later.
  EXPECT_EQ(out, (std::vector<int16_t>{40, 41, 0, 1, 10, 11}));
  CopyStackedInput(view, 1, out.data());
  EXPECT_EQ(out, (std::vector<int16_t>{0, 1, 10, 11, 20, 21}));
  // A delay of 2 frames moves the start back by 4 values, from 8 to 4, so the window is frames 2
  // to 4 and does not wrap.
  InitStackerView(&view, plain, params, state, /*delay_frames=*/2);
  CopyStackedInput(view, 0, out.data());
  EXPECT_EQ(out, (std::vector<int16_t>{20, 21, 30, 31, 40, 41}));

  // Patches of 2 frames x 1 channel, padded to 8: one patch per channel.
  PatchLayout layout{};
  layout.row_count = 1;
  layout.column_count = 2;
  layout.padded_patch_size = 8;
  layout.patch_row_size = 16;
  layout.patch_rows = 2;
  layout.patch_cols = 1;
  NnInputView patched = plain;
  // Without right context the window is 2 frames, which matches the two columns of a patch.
  patched.right = 0;
  patched.patch_layout = &layout;
  InitStackerView(&view, patched, params, state, 0);
  ASSERT_EQ(StackedInputSize(view), 16);
  std::vector<int16_t> patches(16, -1);
  CopyStackedInput(view, 0, patches.data());
  // Each patch holds one channel over time: frames 4 and 0 give 40, 0 and then 41, 1. The padding
  // is left as it was, so the -1 values survive.
  EXPECT_EQ(patches, (std::vector<int16_t>{40, 0, -1, -1, -1, -1, -1, -1,
                                           41, 1, -1, -1, -1, -1, -1, -1}));
}

}  // namespace
}  // namespace speech_fendle
