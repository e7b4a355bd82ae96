// speechfront/frontend/frontend_params.h
//
// FrontendParams: what the audio front end derives once per data file from its
// FrontendConfig and sample rate (frame sizes in samples, the Q12 window, the mel
// filterbank tables, the fixed-point noise-reduction, automatic-gain-control and
// PCAN parameters, and the PCAN gain table). Immutable after creation and shared
// read-only by every FrontendState made from it.
//
// Fixed-point formats: window and filterbank weights Q12 (4096 = 1.0), noise
// reduction Q14, sample-domain gains Q9 (512 = 1.0).
//
// Example:
//   FrontendParams* params = CreateFrontendParams(config, 16000, -1, -1, nullptr, arena);
//   // 25 ms / 10 ms frames: frame_size 400, frame_step 160, FFT 512
#pragma once

#include <cstdint>

#include "speechfront/data/speech_arena.h"
#include "speechfront/frontend/frontend_config.h"
#include "speechfront/math/real_fft16.h"
#include "speechfront/math/wide_dynamic.h"

namespace speech_fendle {

struct FilterbankParams {
  int32_t num_channels;
  int32_t num_edges;        // channels + 1
  int16_t* freq_starts;     // [num_edges] first spectrum bin of each channel
  int16_t* weight_starts;   // [num_edges] first weight of each channel
  int16_t* widths;          // [num_edges] bins of each channel
  int32_t num_weights;
  int16_t* weights;         // [num_weights] Q12
  int16_t* unweights;       // [num_weights] Q12
  int32_t start_index;      // first spectrum bin used
  int32_t end_index;        // one past the last
};

// Q14 values; smoothing_bits 0xFFFF marks noise reduction as off.
struct NoiseReductionParams {
  uint32_t smoothing;
  uint32_t one_minus_smoothing;
  uint32_t min_signal_remaining;
  uint32_t clamping;
  uint16_t smoothing_bits;
  uint32_t alternate_smoothing;
  uint32_t one_minus_alternate_smoothing;
};

inline constexpr uint16_t kNoiseReductionOff = 0xFFFF;

struct AgcParams {
  uint32_t peak_window;      // samples
  uint32_t max_signal_gain;  // Q9
  uint32_t max_noise_gain;   // Q9
  uint16_t max_snr;
  uint32_t enabled;
  uint32_t buffer_samples;
  uint32_t ramp_samples;
};

struct PcanParams {
  int32_t mode;
  float strength;
  float offset;
  int32_t table_count;     // 125 in mode 2
  WideDynamicTable table;  // mode 2 only
  int32_t gain_shift;      // mode 2 only
};

struct FrontendParams {
  int32_t frame_size;
  int32_t frame_step;
  FftSize fft;
  int32_t left_context;
  int32_t right_context;
  int32_t step;
  int32_t window_values;
  int16_t* window;  // [frame_size] Q12
  int16_t preemphasis;
  int16_t one_minus_preemphasis;
  FilterbankParams filterbank;
  int32_t output_scale;
  int32_t log_shift;
  NoiseReductionParams noise_reduction;
  AgcParams agc;
  uint32_t frame_step_ms;
  uint32_t auto_scale_fft_input;
  PcanParams pcan;
  uint32_t apply_log;
};

// The most filterbank channels a front end may have: the mel filterbanks of
// speech front ends have 32 to 128 channels, and every network input is a
// number of frames times this many values.
inline constexpr int32_t kMaxFilterbankChannels = 256;

// The longest frame a front end may take, in samples: its FFT (the next power
// of two) must give a spectrum whose bins the 16-bit filterbank tables index.
inline constexpr int32_t kMaxFrameSamples = 32768;

// CreateFrontendParams()
//
// Derives the parameters for `sample_rate`. A negative left or right context takes
// the config's stacker context. `memory` is the record to fill, or none to take
// it from the arena. Returns none, after logging why, for a configuration that
// cannot work: a sample rate or frame step of 0 or less, a frame step too long to
// keep any energy history, an FFT size that is not even, no filterbank channels,
// contexts that leave a feature window of no values (or too many to count),
// a band that reaches past the spectrum, an AGC buffer under 1000 sample-ms, a
// PCAN gain that the gain table cannot represent; a frame longer than
// kMaxFrameSamples, more than kMaxFilterbankChannels channels, and a stacker
// step, contexts or
// (with the AGC on) an AGC buffer or ramp step longer than the longest span
// (speechfront/data/data_bounds.h); and on arena exhaustion. Nothing is sized
// from the configuration before it is checked.
FrontendParams* CreateFrontendParams(const FrontendConfig& config, int32_t sample_rate,
                                     int32_t left_context, int32_t right_context,
                                     FrontendParams* memory, SpeechArena& arena);

// CreateFilterbankParams()
//
// The mel filterbank tables for a spectrum of `spectrum_size` bins at
// `sample_rate`. False, after logging, when the band reaches past the spectrum.
bool CreateFilterbankParams(const FilterbankConfig& config, int32_t sample_rate,
                            int32_t spectrum_size, FilterbankParams* filterbank,
                            SpeechArena& arena);

// CreatePcanParams()
//
// Mode 2 builds the gain table for g(x) = (x / 2^(smoothing_bits - log_shift) +
// offset)^-strength x 2^gain_bits, capped at 32767; mode 1 keeps strength and
// offset; other modes keep only the mode.
bool CreatePcanParams(const PcanAutoGainControlConfig& config, int32_t smoothing_bits,
                      int32_t log_shift, PcanParams* pcan, SpeechArena& arena);

}  // namespace speech_fendle
