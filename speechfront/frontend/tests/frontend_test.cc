/*
 * Checks how a front-end configuration is read from tagged bytes, turned into fixed-point
 * parameters and given a state, with no audio run through it. The fixture writes a minimal byte
 * blob, reads it into its arena and hands out a copy, which a test then alters before
 * CreateFrontendParams and, where buffers matter, CreateFrontendState. Parameters must exist
 * before a state, because ring sizes and optional buffers follow from them. Unusable
 * configurations must give a null pointer and one exact log message. Objects stay in the arena
 * until TearDown, so a test may build several sets.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "speechfront/frontend/frontend_config.h"
#include "speechfront/frontend/frontend_params.h"
#include "speechfront/frontend/frontend_state.h"
#include "speechfront/math/wide_dynamic.h"

namespace speech_fendle {
namespace {

using platform::log::CaptureSink;

class FrontendTest : public ::testing::Test {
 protected:
  void TearDown() override { arena_.Destroy(); }

  // A 16 kHz, 25 ms / 10 ms, 40-channel configuration written as the data files
  // carry it and read back, so that absent sub-structs take their defaults.
  FrontendConfig ReadConfig(const std::vector<uint8_t>& bytes) {
    // The blobs are kept for the life of the fixture. When `held_` grows, the inner vectors are
    // moved and their heap buffers stay put, so pointers taken from earlier blobs remain valid.
    held_.push_back(bytes);
    TaggedStructReader reader{held_.back().data(), held_.back().size(), 0};
    auto* config = ReadTaggedStructAs<FrontendConfig>(kFrontendConfigSpec, reader, arena_);
    // A fatal assertion cannot be used in a function that returns a value, so a failed read is
    // recorded here and the caller goes on with an empty configuration.
    EXPECT_NE(config, nullptr);
    return config == nullptr ? FrontendConfig{} : *config;
  }

  // A struct is a count byte followed by that many fields, each an id byte and its value; numbers
  // are four bytes, lowest byte first. The count must match the fields written, so a field added
  // here needs a higher count.
  static std::vector<uint8_t> MinimalConfigBytes() {
    std::vector<uint8_t> b;
    auto u8 = [&](int v) { b.push_back(static_cast<uint8_t>(v)); };
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) u8((v >> (8 * i)) & 0xFF); };
    auto f32 = [&](float v) { uint32_t bits; std::memcpy(&bits, &v, 4); u32(bits); };
    u8(6);
    u8(1); u32(10);   // frame_step_ms
    u8(2); u32(25);   // frame_size_ms
    u8(3); f32(0.97f);
    u8(4); u32(3);    // stacker_left_context
    u8(5); u32(1);    // stacker_right_context
    u8(7);            // filterbank_config
    // The nested struct has its own count, 4, and its ids start afresh: channels, upper limit,
    // lower limit and output scale. With the id 7 before it, it takes 1 + 1 + 4 x 5 = 22 bytes.
    u8(4); u8(2); u32(40); u8(3); f32(7500.0f); u8(4); f32(125.0f); u8(5); u32(64);
    return b;
  }

  FrontendConfig Config() { return ReadConfig(MinimalConfigBytes()); }

  SpeechArena arena_ = SpeechArena::Create();
  std::vector<std::vector<uint8_t>> held_;
};

TEST_F(FrontendTest, ConfigTablesAreConsistentAndRoundTrip) {
  for (const StructSpec* spec : {&kFilterbankConfigSpec, &kSpectralSubtractionConfigSpec,
                                 &kAutoGainControlConfigSpec, &kPcanAutoGainControlConfigSpec,
                                 &kFrontendConfigSpec}) {
    EXPECT_TRUE(ValidateStructSpec(*spec)) << spec->name;
  }
  FrontendConfig config = Config();
  config.pcan_auto_gain_control_config.mode = 2;
  config.auto_gain_control_config.buffer_ms = 80.0f;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(EncodeTaggedStruct(kFrontendConfigSpec, &config, &bytes));
  // The encoder writes all twelve top-level fields, including those the minimal blob left out,
  // where the count was 6.
  EXPECT_EQ(bytes[0], 12);
  FrontendConfig back = ReadConfig(bytes);
  EXPECT_EQ(back.pcan_auto_gain_control_config.mode, 2);
  EXPECT_EQ(back.auto_gain_control_config.buffer_ms, 80.0f);
  EXPECT_EQ(back.filterbank_config.channels, 40);
  EXPECT_EQ(back.window_preemp, 0.97f);
}

TEST_F(FrontendTest, AbsentSubStructsTakeTheirDefaults) {
  FrontendConfig config = Config();
  // The blob carries no stacker step, so this 3 is the default and not the left context of 3 that
  // was written.
  EXPECT_EQ(config.OBSOLETE_stacker_step, 3);
  EXPECT_EQ(config.filterbank_config.bits_NOT_USED, 12);
  EXPECT_EQ(config.filterbank_config.use_sqrt_correction_scale, 1);
  EXPECT_EQ(config.spectral_subtraction_config.smoothing, 0.04f);
  EXPECT_EQ(config.spectral_subtraction_config.min_signal_remaining, 0.05f);
  EXPECT_EQ(config.auto_gain_control_config.enabled, 0);
  EXPECT_EQ(config.auto_gain_control_config.buffer_ms, 100.0f);
  EXPECT_EQ(config.auto_gain_control_config.ramp_step_ms, 10);
  EXPECT_EQ(config.auto_gain_control_config.max_snr, 10);
  EXPECT_EQ(config.pcan_auto_gain_control_config.mode, 0);
  EXPECT_EQ(config.pcan_auto_gain_control_config.strength, 0.95f);
  EXPECT_EQ(config.pcan_auto_gain_control_config.gain_bits, 21);
  EXPECT_EQ(config.apply_log_to_filterbank_output, 1);
}

TEST_F(FrontendTest, AMissingFilterbankFailsTheRead) {
  std::vector<uint8_t> bytes = MinimalConfigBytes();
  // The count drops from 6 to 5 together with the bytes; otherwise the reader would look for a
  // sixth field past the end. Unlike the other nested structs, the filterbank has no default to
  // fall back on.
  bytes[0] = 5;
  bytes.resize(bytes.size() - 22);  // drop field 7 and its struct
  CaptureSink capture;
  TaggedStructReader reader{bytes.data(), bytes.size(), 0};
  EXPECT_EQ(ReadTaggedStructAs<FrontendConfig>(kFrontendConfigSpec, reader, arena_), nullptr);
  EXPECT_EQ(capture.Texts("SpeechFendle"),
            (std::vector<std::string>{"filterbank_config has not been set in FrontendConfig.\n"}));
}

TEST_F(FrontendTest, SixteenKilohertzTwentyFiveByTenGivesThePartsNumbers) {
  FrontendConfig config = Config();
  FrontendParams* p = CreateFrontendParams(config, 16000, -1, -1, nullptr, arena_);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->frame_size, 400);
  EXPECT_EQ(p->frame_step, 160);
  // 512 is the next power of two above the 400 samples of a frame.
  EXPECT_EQ(p->fft.n, 512);
  EXPECT_EQ(p->log_shift, 3);
  EXPECT_EQ(p->left_context, 3);
  EXPECT_EQ(p->right_context, 1);
  EXPECT_EQ(p->step, 3);
  // The window is 3 frames of left context, the current frame and 1 of right context.
  EXPECT_EQ(p->window_values, 40 * 5);
  // In Q12, 0.97 x 4096 = 3973.12 is cut to 3973, and 4096 - 3973 = 123, so the two coefficients
  // add up to exactly 1.0.
  EXPECT_EQ(p->preemphasis, 3973);
  EXPECT_EQ(p->one_minus_preemphasis, 123);
  // The window reaches 4096, which is 1.0 in Q12, at the middle of the 400 samples.
  EXPECT_EQ(p->window[199], 4096);
  EXPECT_EQ(p->output_scale, 64);
  // Noise reduction in Q14: trunc(0.04 x 16384), ceil(0.96 x 16384), trunc(0.05 x 16384).
  EXPECT_EQ(p->noise_reduction.smoothing, 655u);
  // Rounding this one up while the smoothing is rounded down makes 655 + 15729 = 16384, exactly
  // 1.0 in Q14.
  EXPECT_EQ(p->noise_reduction.one_minus_smoothing, 15729u);
  EXPECT_EQ(p->noise_reduction.min_signal_remaining, 819u);
  EXPECT_EQ(p->noise_reduction.alternate_smoothing, 655u);
  EXPECT_EQ(p->noise_reduction.one_minus_alternate_smoothing, 15729u);
  EXPECT_EQ(p->noise_reduction.smoothing_bits, 0);
  // AGC off: 100 ms and 10 ms at 16 kHz, gains in Q9.
  EXPECT_EQ(p->agc.enabled, 0u);
  EXPECT_EQ(p->agc.peak_window, 1600u);
  EXPECT_EQ(p->agc.buffer_samples, 1600u);
  EXPECT_EQ(p->agc.ramp_samples, 160u);
  // The gain limits are 30 x 512 and 10 x 512, with 512 as unity in Q9.
  EXPECT_EQ(p->agc.max_signal_gain, 15360u);
  EXPECT_EQ(p->agc.max_noise_gain, 5120u);
  EXPECT_EQ(p->pcan.mode, 0);
  EXPECT_EQ(p->apply_log, 1u);
  EXPECT_EQ(p->frame_step_ms, 10u);
  // The filterbank covers bins 4 (125 Hz / 31.25 + 1.5) up to 7500 Hz.
  const FilterbankParams& fb = p->filterbank;
  EXPECT_EQ(fb.num_channels, 40);
  // Each channel's triangle rises over one interval and falls over the next, so neighbours share
  // intervals and 40 channels need 41.
  EXPECT_EQ(fb.num_edges, 41);
  // A bin is 16000 / 512 = 31.25 Hz wide and 125 / 31.25 + 1.5 = 5.5 is cut to 5. Bin 4 lies at
  // 125 Hz, on the lower limit itself, and is not used.
  EXPECT_EQ(fb.start_index, 5);
  EXPECT_LT(fb.end_index, 257);
  EXPECT_EQ(fb.freq_starts[0], 5);
  for (int i = 1; i < fb.num_edges; ++i) {
    // The intervals join without a gap or an overlap, both in the spectrum and in the weights, so
    // each used bin belongs to one interval.
    EXPECT_EQ(fb.freq_starts[i], fb.freq_starts[i - 1] + fb.widths[i - 1]) << i;
    EXPECT_EQ(fb.weight_starts[i], fb.weight_starts[i - 1] + fb.widths[i - 1]) << i;
  }
  EXPECT_EQ(fb.end_index, fb.freq_starts[40] + fb.widths[40]);
  // No interval is empty here, so there is one weight for each bin and no extra entry.
  EXPECT_EQ(fb.num_weights, fb.end_index - fb.start_index);
  for (int k = 0; k < fb.num_weights; ++k) {
    EXPECT_GE(fb.weights[k], 0);
    EXPECT_LE(fb.weights[k], 4096);
    // The two weights split a bin between neighbouring channels. They should add up to 4096, and
    // one unit is allowed for rounding.
    EXPECT_NEAR(fb.weights[k] + fb.unweights[k], 4096, 1) << k;
  }

  FrontendState* s = CreateFrontendState(1, *p, nullptr, arena_);
  ASSERT_NE(s, nullptr);
  // Three steps of 160 are the smallest whole number of steps that holds a frame of 400.
  EXPECT_EQ(s->sample_ring.capacity, 480u);
  EXPECT_EQ(s->sample_ring.storage_count, 960);
  EXPECT_EQ(s->sample_ring.lead_slots, 1);
  // 200 entries of 10 ms cover 2000 ms, which is why a frame step of 2001 ms is refused in a test
  // below.
  EXPECT_EQ(s->energy_history.capacity, 200u);
  // The window of 200 values plus one extra frame of 40.
  EXPECT_EQ(s->feature_ring.capacity, 240u);
  EXPECT_EQ(s->fft->input_size, 512);
  EXPECT_EQ(s->energy, nullptr);
  ASSERT_NE(s->noise_estimates, nullptr);
  EXPECT_EQ(s->noise_count, 40);
  // With the AGC off neither its chunk nor its delay line takes memory, although the parameters
  // still hold the buffer length.
  EXPECT_EQ(s->agc.chunk_size, 0);
  EXPECT_EQ(s->agc.delay_ring.capacity, 0u);
}

TEST_F(FrontendTest, FilterbankBinsFollowTheMelScale) {
  FrontendConfig config = Config();
  FrontendParams* p = CreateFrontendParams(config, 16000, -1, -1, nullptr, arena_);
  ASSERT_NE(p, nullptr);
  auto mel = [](float f) { return 1127.0f * std::log1p(f / 700.0f); };
  const float lower = mel(125.0f);
  const float step = (mel(7500.0f) - lower) / 41.0f;
  // Every bin of channel i lies at or below its centre and above the previous one.
  const FilterbankParams& fb = p->filterbank;
  for (int i = 0; i < fb.num_edges; ++i) {
    // Centre i lies i + 1 steps above the lower limit, so the last one, at i = 40, is the upper
    // limit itself. The small tolerance below absorbs float rounding in the mel values.
    float centre = lower + step * (i + 1);
    for (int j = fb.freq_starts[i]; j < fb.freq_starts[i] + fb.widths[i]; ++j) {
      EXPECT_LE(mel(31.25f * j), centre + 1e-3f) << i << " " << j;
      EXPECT_GT(mel(31.25f * j), centre - step - 1e-3f) << i << " " << j;
    }
  }
}

TEST_F(FrontendTest, MinSignalRemainingOfOneTurnsNoiseReductionOffWithoutPcan) {
  for (int mode : {0, 1, 2}) {
    FrontendConfig config = Config();
    config.spectral_subtraction_config.min_signal_remaining = 1.0f;
    config.pcan_auto_gain_control_config.mode = mode;
    FrontendParams* p = CreateFrontendParams(config, 16000, -1, -1, nullptr, arena_);
    ASSERT_NE(p, nullptr) << mode;
    FrontendState* s = CreateFrontendState(0, *p, nullptr, arena_);
    ASSERT_NE(s, nullptr);
    if (mode == 0) {
      // Reduction that leaves the whole signal does nothing, so it is marked off through this
      // field and the estimates are not allocated. With PCAN on, the same floor is kept as 16384,
      // 1.0 in Q14, and the estimates remain.
      EXPECT_EQ(p->noise_reduction.smoothing_bits, kNoiseReductionOff);
      EXPECT_EQ(p->noise_reduction.smoothing, 0u);
      EXPECT_EQ(p->noise_reduction.one_minus_smoothing, 0u);
      EXPECT_EQ(s->noise_estimates, nullptr);
    } else {
      EXPECT_EQ(p->noise_reduction.min_signal_remaining, 16384u) << mode;
      EXPECT_NE(s->noise_estimates, nullptr) << mode;
    }
  }
}

TEST_F(FrontendTest, OddChannelsShareTheSmoothingUnlessAnAlternateIsGiven) {
  struct Case {
    float alternate;
    uint32_t expected;
  };
  // Zero and negative values mean that no alternate is given and fall back to the common
  // smoothing. A given 0.04 yields the same 655, and 0.5 x 16384 = 8192 shows that a different
  // value is used.
  for (Case c : {Case{0.0f, 655u}, Case{-0.5f, 655u}, Case{0.04f, 655u}, Case{0.5f, 8192u}}) {
    FrontendConfig config = Config();
    config.spectral_subtraction_config.alternate_smoothing = c.alternate;
    FrontendParams* p = CreateFrontendParams(config, 16000, -1, -1, nullptr, arena_);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->noise_reduction.alternate_smoothing, c.expected) << c.alternate;
  }
}

TEST_F(FrontendTest, AnEnabledAgcRoundsItsBufferUpToWholeRamps) {
  FrontendConfig config = Config();
  config.auto_gain_control_config.enabled = 1;
  config.auto_gain_control_config.ramp_step_ms = 15;
  FrontendParams* p = CreateFrontendParams(config, 16000, -1, -1, nullptr, arena_);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->agc.ramp_samples, 240u);
  // A ramp of 15 ms is 240 samples and 1600 / 240 = 6.67, so the buffer grows to 7 ramps, 1680
  // samples. The chunk and the delay line of the state must follow the rounded length, not the
  // configured 100 ms.
  EXPECT_EQ(p->agc.buffer_samples, 1680u);
  FrontendState* s = CreateFrontendState(0, *p, nullptr, arena_);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->agc.chunk_size, 1680);
  EXPECT_EQ(s->agc.delay_ring.capacity, 1680u);
}

TEST_F(FrontendTest, AChannelWithoutBinsReadsOneSharedZeroWeight) {
  FrontendConfig config = Config();
  // 40 channels over 100..400 Hz: the low channels are narrower than a bin.
  config.filterbank_config.lower_band_limit = 100.0f;
  config.filterbank_config.upper_band_limit = 400.0f;
  FrontendParams* p = CreateFrontendParams(config, 16000, -1, -1, nullptr, arena_);
  ASSERT_NE(p, nullptr);
  const FilterbankParams& fb = p->filterbank;
  int zero_width = 0;
  int used_bins = 0;
  for (int i = 0; i < fb.num_edges; ++i) {
    // A start of 0 can mark an empty interval because the band begins at bin 4. Such an interval
    // still has width 1 and reads bin 0 with a zero weight, so it adds nothing and no width is
    // ever 0.
    if (fb.freq_starts[i] == 0) {
      ++zero_width;
      EXPECT_EQ(fb.weight_starts[i], 0) << i;
      EXPECT_EQ(fb.widths[i], 1) << i;
    } else {
      EXPECT_GE(fb.weight_starts[i], 1) << i;
      used_bins += fb.widths[i];
    }
  }
  // Only bins 4 to 12, 125 to 375 Hz, lie inside the band, so at least 32 of the 41 intervals have
  // none.
  EXPECT_GT(zero_width, 1);
  // All empty intervals point at entry 0, so one entry serves them all and the real weights start
  // at 1.
  EXPECT_EQ(fb.num_weights, used_bins + 1);  // exactly one extra weight
  EXPECT_EQ(fb.weights[0], 0);
  EXPECT_EQ(fb.unweights[0], 0);
}

TEST_F(FrontendTest, PcanModeTwoBuildsTheGainTable) {
  FrontendConfig config = Config();
  config.pcan_auto_gain_control_config.mode = 2;
  config.spectral_subtraction_config.smoothing_bits = 10;
  FrontendParams* p = CreateFrontendParams(config, 16000, -1, -1, nullptr, arena_);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->pcan.gain_shift, 21 - 3 - 12);
  EXPECT_EQ(p->pcan.table_count, 125);
  EXPECT_EQ(p->pcan.strength, 0.95f);
  // g(x) = (x / 2^7 + 0.001)^-0.95 x 2^21, capped at 32767.
  auto gain = [](uint32_t x) {
    float v = std::pow(static_cast<float>(x) / 128.0f + 0.001f, -0.95f) * 2097152.0f;
    return v > 32767.0f ? 32767 : static_cast<int>(v + 0.5f);
  };
  // At 0 only the offset is left: 0.001^-0.95 is about 708, and times 2^21 it is far above the
  // cap.
  EXPECT_EQ(p->pcan.table.values[0], 32767);
  for (int m = 2; m <= 32; ++m) {
    uint32_t x0 = static_cast<uint32_t>(1ull << (m - 1));
    // Each octave from 2^(m - 1) has a group of slots whose first holds the gain at its start. For
    // m = 2 that is slot 2 with x = 2, for m = 32 slot 122 with x = 2^31; two more slots after it
    // bring the table to 125 entries.
    EXPECT_EQ(p->pcan.table.values[4 * m - 6], gain(x0)) << m;
  }
  // A power of two starts an octave, so the lookup must return the stored gain without
  // interpolation error. Here x / 2^7 is 8192 and the gain about 2^(21 - 12.35), or 402.
  EXPECT_EQ(WideDynamicFunction(1u << 20, p->pcan.table.values), gain(1u << 20));
}

TEST_F(FrontendTest, ContextsFromTheCreatorOverrideTheConfig) {
  FrontendConfig config = Config();
  // Only -1 hands the choice back to the configuration in these calls; the right context of 0
  // replaces the configured 1.
  FrontendParams* p = CreateFrontendParams(config, 16000, 7, 0, nullptr, arena_);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->left_context, 7);
  EXPECT_EQ(p->right_context, 0);
  EXPECT_EQ(p->window_values, 40 * 8);
  FrontendParams memory;
  // When the caller supplies the memory, the parameters are built in place and the same address
  // comes back.
  EXPECT_EQ(CreateFrontendParams(config, 16000, -1, 2, &memory, arena_), &memory);
  EXPECT_EQ(memory.left_context, 3);
  EXPECT_EQ(memory.right_context, 2);
}

// Configurations that cannot work are refused when the parameters are built.
TEST_F(FrontendTest, UnusableConfigurationsAreRefusedWithAMessage) {
  // Each case alters a working configuration or its sample rate just enough to trip one check, so
  // the message shows which check refused it.
  struct Case {
    const char* name;
    int32_t sample_rate;
    void (*change)(FrontendConfig&);
    std::string message;
  };
  const Case cases[] = {
      {"sample rate 0", 0, [](FrontendConfig&) {}, "Sample rate 0 must be positive.\n"},
      {"negative sample rate", -16000, [](FrontendConfig&) {},
       "Sample rate -16000 must be positive.\n"},
      {"frame step 0", 16000, [](FrontendConfig& c) { c.frame_step_ms = 0; },
       "Frame step of 0 samples must be positive.\n"},
      {"frame step rounds to 0", 100, [](FrontendConfig& c) { c.frame_step_ms = 4; },
       "Frame step of 0 samples must be positive.\n"},
      {"no energy history", 16000, [](FrontendConfig& c) { c.frame_step_ms = 2001; },
       "frame_step_ms 2001 leaves no room for the energy history.\n"},
      {"frame of one sample", 1000, [](FrontendConfig& c) { c.frame_size_ms = 1; },
       "FFT size 1 must be even.\n"},
      {"no channels", 16000, [](FrontendConfig& c) { c.filterbank_config.channels = 0; },
       "Filterbank channels 0 is out of range.\n"},
      {"negative channels", 16000, [](FrontendConfig& c) { c.filterbank_config.channels = -3; },
       "Filterbank channels -3 is out of range.\n"},
      {"negative lower band limit", 16000,
       [](FrontendConfig& c) { c.filterbank_config.lower_band_limit = -10.0f; },
       "Filterbank lower_band_limit must not be negative.\n"},
      {"band above half the sample rate", 16000,
       [](FrontendConfig& c) { c.filterbank_config.upper_band_limit = 8100.0f; },
       "Filterbank end_index is above spectrum size.\n"},
      {"band limit far beyond the spectrum", 16000,
       [](FrontendConfig& c) { c.filterbank_config.upper_band_limit = 1e30f; },
       "Filterbank end_index is above spectrum size.\n"},
      {"contexts that leave no window", 16000,
       [](FrontendConfig& c) {
         // The count is 40 x (-3 + 1 + 1) = -40, so it has to be signed for this to be caught.
         c.stacker_left_context = -3;
         c.stacker_right_context = 1;
       },
       "A feature window of -40 values cannot be kept.\n"},
      {"contexts too large to count", 16000,
       [](FrontendConfig& c) { c.stacker_left_context = 2147483647; },
       "A feature window of 85899345960 values cannot be kept.\n"},
      {"short AGC buffer", 16000,
       [](FrontendConfig& c) { c.auto_gain_control_config.buffer_ms = 0.5f; },
       "Auto gain control buffer_ms 0.5 is too short at 16000 Hz.\n"},
      {"PCAN gain beyond 16-bit coefficients", 16000,
       [](FrontendConfig& c) {
         c.pcan_auto_gain_control_config.mode = 2;
         // g rises from 2^14 to the 32767 cap within one octave: a1 = 49149.
         c.pcan_auto_gain_control_config.strength = -4.0f;
         c.pcan_auto_gain_control_config.gain_bits = 10;
       },
       "PCAN gain table cannot be built.\n"},
      {"PCAN gain without a real value", 16000,
       [](FrontendConfig& c) {
         c.pcan_auto_gain_control_config.mode = 2;
         // At x = 0 the base is -1, and a negative base raised to -0.95 has no real value.
         c.pcan_auto_gain_control_config.offset = -1.0f;
       },
       "PCAN gain table cannot be built.\n"},
  };
  for (const Case& c : cases) {
    FrontendConfig config = Config();
    c.change(config);
    // The capture begins after the configuration is read, so only messages from building the
    // parameters are compared. The whole list must match, which also rules out a second message.
    CaptureSink capture;
    EXPECT_EQ(CreateFrontendParams(config, c.sample_rate, -1, -1, nullptr, arena_), nullptr)
        << c.name;
    EXPECT_EQ(capture.Texts("SpeechFendle"), std::vector<std::string>{c.message}) << c.name;
  }
}

TEST_F(FrontendTest, ResetRestoresTheJustCreatedState) {
  FrontendConfig config = Config();
  config.auto_gain_control_config.enabled = 1;
  FrontendParams* p = CreateFrontendParams(config, 16000, -1, -1, nullptr, arena_);
  ASSERT_NE(p, nullptr);
  FrontendState* s = CreateFrontendState(2, *p, nullptr, arena_);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->agc.signal_variance, 1073741u);
  // The same number as the signal variance above, 1073741, written in hexadecimal.
  EXPECT_EQ(s->agc.noise_variance, 0x10624Du);
  EXPECT_EQ(s->agc.target_gain, 512u);
  EXPECT_EQ(s->agc.current_gain, 512u);
  // Disturb everything, then reset.
  int16_t samples[160] = {1};
  WriteRing(s->sample_ring, samples, 160);
  s->fft->input[3] = 5;
  // The work array has a slot before the first channel, so index -1 is valid: 41 intervals are
  // summed into slots -1 to 39. A reset that began at 0 would let an old sum through.
  s->filterbank_work[-1] = 9;
  s->filterbank_work[39] = 9;
  s->primed = 1;
  s->frames_consumed = 12;
  s->noise_estimates[0] = 77;
  s->agc.signal_level = 5;
  s->agc.current_gain = 700;
  s->agc.clipped = 1;
  s->agc.peak = 3;
  s->agc.initialized = 1;
  s->agc.peak_count = 4;
  s->agc.chunk[10] = 8;
  s->agc.ramp_count = 2;
  int32_t energy = 42;
  WriteRing(s->energy_history, &energy, 1);
  ResetFrontendState(*s);
  EXPECT_EQ(RingAvailable(s->sample_ring), 0u);
  EXPECT_EQ(s->sample_ring.storage[0], 0);
  EXPECT_EQ(s->fft->input[3], 0);
  EXPECT_EQ(s->filterbank_work[-1], 0u);
  EXPECT_EQ(s->filterbank_work[39], 0u);
  EXPECT_EQ(s->primed, 0);
  EXPECT_EQ(s->frames_consumed, 0);
  EXPECT_EQ(s->noise_estimates[0], 0u);
  EXPECT_EQ(s->agc.signal_level, 0);
  EXPECT_EQ(s->agc.current_gain, 512u);
  EXPECT_EQ(s->agc.clipped, 0);
  EXPECT_EQ(s->agc.peak, 0);
  EXPECT_EQ(s->agc.initialized, 0);
  EXPECT_EQ(s->agc.peak_count, 0);
  EXPECT_EQ(s->agc.chunk[10], 0);
  EXPECT_EQ(s->agc.ramp_count, 0);
  EXPECT_EQ(RingAvailable(s->energy_history), 0u);
  EXPECT_EQ(s->energy_history.storage[0], 0);
  // Reset empties the rings but keeps their sizes: a window of 5 frames and the 2 extra frames
  // asked for at creation.
  EXPECT_EQ(s->feature_ring.capacity, 40u * 5 + 2 * 40);
}

}  // namespace
}  // namespace speech_fendle
