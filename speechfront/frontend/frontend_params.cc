/*
 * Turns a FrontendConfig and a sample rate into the integer parameters and tables used for audio
 * processing. CreateFrontendParams runs the derivation in order: frame sizes lead to the FFT size,
 * which gives the spectrum size for CreateFilterbankParams and the log shift for CreatePcanParams.
 * Tables come from the caller's arena, and limits are checked before the sizes that depend on them
 * are used. The first failure is passed up as false or null, and a record supplied by the caller
 * may then be partly filled.
 */
#include "speechfront/frontend/frontend_params.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "speechfront/data/data_bounds.h"
#include "speechfront/data/fendle_log.h"
#include "speechfront/math/window.h"

namespace speech_fendle {
namespace {

// float -> integer conversions of configuration values: truncation toward zero,
// with values no integer can hold (NaN, beyond 64 bits) giving 0 instead of
// undefined behaviour. Negative results wrap in unsigned storage.
int64_t TruncToInt64(float value) {
  // The comparison is negated so that NaN, which fails both tests, also gives 0. The limit sits
  // just under 2^63, about 9.22e18.
  if (!(value > -9.2e18f && value < 9.2e18f)) return 0;
  return static_cast<int64_t>(value);
}

// Going through 64 bits matters because converting a negative float straight to an unsigned type
// is undefined, whereas narrowing an integer is modular: -1.0 becomes 0xFFFFFFFF.
uint32_t TruncToU32(float value) {
  return static_cast<uint32_t>(TruncToInt64(value));
}

uint32_t CeilToU32(float value) {
  return static_cast<uint32_t>(TruncToInt64(std::ceil(value)));
}

// Rises steadily with frequency, from 0 at 0 Hz to about 781 at 700 Hz. The filterbank walk
// depends on this, since it only moves forward through the bins.
float Mel(float frequency) {
  return 1127.0f * std::log1p(frequency / 700.0f);
}

// Writes *out only on success, so a failed allocation leaves the caller's pointer as it was.
bool AllocateInt16(SpeechArena& arena, int32_t count, int16_t** out) {
  void* table = nullptr;
  if (!arena.AllocateArray(0, static_cast<size_t>(count), 1, 16, sizeof(int16_t), &table)) {
    return false;
  }
  *out = static_cast<int16_t*>(table);
  return true;
}

// Carries the gain settings into the table builder's callback and brings a failure back out
// through invalid.
struct PcanGainContext {
  float offset;
  float strength;
  int32_t input_bits;
  int32_t gain_bits;
  bool invalid;
};

// Computes (x / 2^input_bits + offset)^-strength x 2^gain_bits, rounded to nearest. With x 128,
// input_bits 7, offset 1, strength 1 and gain_bits 12 this is 2^-1 x 4096 = 2048. Casting away
// const is defined because CreatePcanParams passes a non-const local object.
int16_t PcanGain(uint32_t x, const void* context) {
  auto* c = const_cast<PcanGainContext*>(static_cast<const PcanGainContext*>(context));
  // The mask keeps the shift count within 0 to 31, the range in which shifting a 32-bit value is
  // defined.
  const float input_scale = static_cast<float>(uint32_t{1} << (c->input_bits & 31));
  const float gain_scale = static_cast<float>(uint32_t{1} << (c->gain_bits & 31));
  const float v =
      std::pow(static_cast<float>(x) / input_scale + c->offset, -c->strength) * gain_scale;
  // Also catches infinity, which a zero base with a positive strength produces. NaN fails this
  // test and is handled by the next one.
  if (v > 32767.0f) return 32767;
  // A negative base has no real power: such a gain cannot be tabulated.
  if (!(v >= 0.0f)) {
    c->invalid = true;
    return 0;
  }
  // The cap above keeps v + 0.5 at 32767.5 or less, so the truncated result fits in 16 bits.
  return static_cast<int16_t>(static_cast<int32_t>(v + 0.5f));
}

}  // namespace

// Spaces the centres evenly in mel, assigns each spectrum bin to the interval that contains it,
// then allocates the tables and fills in the weights. The first pass works in temporary vectors
// because the total number of weights is not known until the walk ends.
bool CreateFilterbankParams(const FilterbankConfig& config, int32_t sample_rate,
                            int32_t spectrum_size, FilterbankParams* filterbank,
                            SpeechArena& arena) {
  const int32_t channels = config.channels;
  // This must come before the vectors below, which are sized from channels.
  if (channels <= 0 || channels > kMaxFilterbankChannels) {
    LogError("Filterbank channels %d is out of range.\n", channels);
    return false;
  }
  if (!(config.lower_band_limit >= 0.0f)) {
    LogError("Filterbank lower_band_limit must not be negative.\n");
    return false;
  }
  // The extra edge puts the last centre on the upper band limit. For 3 channels from 100 to 500
  // mel, the step is 100 and the centres are 200, 300, 400 and 500.
  const int32_t num_edges = channels + 1;
  std::vector<float> centers(num_edges);
  const float lower = Mel(config.lower_band_limit);
  const float step = (Mel(config.upper_band_limit) - lower) / static_cast<float>(channels + 1);
  for (int32_t i = 0; i < num_edges; ++i) centers[i] = lower + step * static_cast<float>(i + 1);

  const float hz_per_bin =
      0.5f * static_cast<float>(sample_rate) / static_cast<float>(spectrum_size - 1);
  // Adding 1.5 and truncating starts the band above the lower limit and always skips bin 0. At
  // 16000 Hz with 257 bins, a bin is 31.25 Hz wide, so a 125 Hz limit gives 4 + 1.5 and starts at
  // bin 5.
  const float start = config.lower_band_limit / hz_per_bin + 1.5f;
  // The comparison comes before the cast because a huge float does not fit in an int32_t. Such a
  // start becomes spectrum_size and is refused after the walk.
  const int32_t start_index =
      start < static_cast<float>(spectrum_size) ? static_cast<int32_t>(start) : spectrum_size;

  // Walk the centres. Counting stops at the end of the spectrum: a band that
  // reaches past it is refused below, and a huge band limit must not make the
  // walk run on.
  std::vector<int16_t> freq_starts(num_edges), weight_starts(num_edges), widths(num_edges);
  // Keeps the true bin counts, since widths stores 1 for an empty edge and could not be told apart
  // from a real single bin.
  std::vector<int32_t> real_widths(num_edges);
  int32_t bin = start_index;
  int32_t num_weights = 0;
  bool zero_weight_inserted = false;
  for (int32_t i = 0; i < num_edges; ++i) {
    int32_t width = 0;
    while (bin + width < spectrum_size &&
           Mel(hz_per_bin * static_cast<float>(bin + width)) <= centers[i]) {
      ++width;
    }
    real_widths[i] = width;
    if (width > 0) {
      freq_starts[i] = static_cast<int16_t>(bin);
      weight_starts[i] = static_cast<int16_t>(num_weights);
      widths[i] = static_cast<int16_t>(width);
      num_weights += width;
    } else {
      // A channel without bins reads one zero weight, kept at the front.
      freq_starts[i] = 0;
      weight_starts[i] = 0;
      widths[i] = 1;
      // The shared zero weight takes slot 0, so starts already assigned move up by one, and this
      // happens only once. Widths of 2, 0 and 3 give starts of 1, 0 and 3 and six weights in
      // total.
      if (!zero_weight_inserted) {
        zero_weight_inserted = true;
        for (int32_t j = 0; j < i; ++j) ++weight_starts[j];
        num_weights += 1;
      }
    }
    bin += width;
    // Stops before a later start position could exceed 16 bits. The size check below then refuses
    // the configuration.
    if (num_weights > INT16_MAX) break;
  }
  filterbank->num_channels = channels;
  filterbank->num_edges = num_edges;
  filterbank->start_index = start_index;
  filterbank->end_index = bin;
  // Reaching the end counts as overrunning it, so the last spectrum bin is never part of an
  // accepted filterbank.
  if (bin >= spectrum_size) {
    LogError("Filterbank end_index is above spectrum size.\n");
    return false;
  }
  // Bins and weight positions are kept as 16-bit values.
  if (spectrum_size > INT16_MAX || num_weights > INT16_MAX) {
    LogError("Filterbank tables do not fit 16-bit indices.\n");
    return false;
  }
  filterbank->num_weights = num_weights;
  if (!AllocateInt16(arena, num_edges, &filterbank->freq_starts) ||
      !AllocateInt16(arena, num_edges, &filterbank->weight_starts) ||
      !AllocateInt16(arena, num_edges, &filterbank->widths) ||
      !AllocateInt16(arena, num_weights, &filterbank->weights) ||
      !AllocateInt16(arena, num_weights, &filterbank->unweights)) {
    return false;
  }
  std::memcpy(filterbank->freq_starts, freq_starts.data(), num_edges * sizeof(int16_t));
  std::memcpy(filterbank->weight_starts, weight_starts.data(), num_edges * sizeof(int16_t));
  std::memcpy(filterbank->widths, widths.data(), num_edges * sizeof(int16_t));

  for (int32_t i = 0; i < num_edges; ++i) {
    // An empty edge has no weight of its own to write. Slot 0 is therefore not filled here, and
    // its zero has to come from the allocated memory.
    if (real_widths[i] == 0) continue;
    const float previous = i == 0 ? lower : centers[i - 1];
    for (int32_t j = freq_starts[i]; j < freq_starts[i] + real_widths[i]; ++j) {
      // Falls from 1 at the previous centre to 0 at this one. Both halves are truncated
      // separately, so they can add up to 4095: 0.3 gives 1228 and 0.7 gives 2867.
      const float a =
          (centers[i] - Mel(hz_per_bin * static_cast<float>(j))) / (centers[i] - previous);
      const int32_t k = weight_starts[i] + (j - freq_starts[i]);
      filterbank->weights[k] = static_cast<int16_t>(TruncToInt64(a * 4096.0f));
      filterbank->unweights[k] = static_cast<int16_t>(TruncToInt64((1.0f - a) * 4096.0f));
    }
  }
  return true;
}

// Clears the record first, so fields that the chosen mode does not use stay at their initial
// values. The smoothing bits come from the configuration, not from the derived noise-reduction
// record.
bool CreatePcanParams(const PcanAutoGainControlConfig& config, int32_t smoothing_bits,
                      int32_t log_shift, PcanParams* pcan, SpeechArena& arena) {
  *pcan = PcanParams{};
  pcan->mode = config.mode;
  if (config.mode == 1) {
    pcan->strength = config.strength;
    pcan->offset = config.offset;
  } else if (config.mode == 2) {
    pcan->strength = config.strength;
    pcan->offset = config.offset;
    // With gain_bits 21 and a log_shift of 3 for a 512-point FFT, the shift is 6.
    pcan->gain_shift = config.gain_bits - log_shift - 12;
    PcanGainContext context{config.offset, config.strength, smoothing_bits - log_shift,
                            config.gain_bits, false};
    // PcanGain can only return a number, so an impossible gain is reported through
    // context.invalid, which must be read after the build has run.
    if (!BuildWideDynamicTable(PcanGain, &context, &pcan->table, arena) || context.invalid) {
      LogError("PCAN gain table cannot be built.\n");
      return false;
    }
    pcan->table_count = pcan->table.count;
  }
  return true;
}

FrontendParams* CreateFrontendParams(const FrontendConfig& config, int32_t sample_rate,
                                     int32_t left_context, int32_t right_context,
                                     FrontendParams* memory, SpeechArena& arena) {
  if (sample_rate <= 0) {
    LogError("Sample rate %d must be positive.\n", sample_rate);
    return nullptr;
  }
  const uint32_t rate = static_cast<uint32_t>(sample_rate);
  FrontendParams* params = memory;
  if (params == nullptr) {
    params = static_cast<FrontendParams*>(arena.Allocate(16, sizeof(FrontendParams), true));
    if (params == nullptr) return nullptr;
  }
  *params = FrontendParams{};

  // 1. Frame sizes in samples.
  const auto samples_of = [rate](uint32_t ms) {
    // Adding 0.5 rounds to the nearest sample: 25 ms at 16000 Hz gives 400 and 10 ms gives 160.
    const float product = static_cast<float>(ms * rate);
    return static_cast<int32_t>(static_cast<double>(product) * 0.001 + 0.5);
  };
  params->frame_size = samples_of(config.frame_size_ms);
  params->frame_step = samples_of(config.frame_step_ms);
  if (params->frame_step <= 0) {
    LogError("Frame step of %d samples must be positive.\n", params->frame_step);
    return nullptr;
  }
  // The energy history holds two seconds of frames.
  if (config.frame_step_ms == 0 || 2000 / config.frame_step_ms == 0) {
    LogError("frame_step_ms %u leaves no room for the energy history.\n", config.frame_step_ms);
    return nullptr;
  }

  // Must precede the window allocation and the doubling loop. With at most 32768 samples, n stops
  // at 32768 and the spectrum has at most 16385 bins.
  if (params->frame_size > kMaxFrameSamples) {
    LogError("A frame of %d samples is longer than the %d the spectrum tables hold.\n",
             params->frame_size, kMaxFrameSamples);
    return nullptr;
  }

  // 2. Window and pre-emphasis.
  void* window = nullptr;
  if (!arena.AllocateArray(0, static_cast<size_t>(params->frame_size), 1, 16, sizeof(int16_t),
                           &window)) {
    return nullptr;
  }
  params->window = static_cast<int16_t*>(window);
  PopulateWindow(params->frame_size, params->window);
  // Both factors are rounded to the nearest Q12 step: 0.97 gives 3973 and its complement gives
  // 123, which together make 4096.
  params->preemphasis =
      static_cast<int16_t>(TruncToInt64(std::floor(config.window_preemp * 4096.0f + 0.5f)));
  params->one_minus_preemphasis = static_cast<int16_t>(
      TruncToInt64(std::floor((1.0f - config.window_preemp) * 4096.0f + 0.5f)));

  // 3. FFT size.
  int32_t n = 1;
  int32_t log2n = 0;
  while (n < params->frame_size) {
    n *= 2;
    ++log2n;
  }
  // Only n = 1 is odd, which results from a frame of 0 or 1 samples. It would give a one-bin
  // spectrum and a division by zero in the filterbank's bin width.
  if (n % 2 != 0) {
    LogError("FFT size %d must be even.\n", n);
    return nullptr;
  }
  // A 512-point FFT gives 9 - 6 = 3, and sizes below 64 give a negative value.
  params->log_shift = log2n - 6;

  // 4. Filterbank.
  params->output_scale = config.filterbank_config.output_scale;
  if (!CreateFilterbankParams(config.filterbank_config, sample_rate, n / 2 + 1,
                              &params->filterbank, arena)) {
    return nullptr;
  }

  // 5. Contexts.
  params->left_context = left_context < 0 ? config.stacker_left_context : left_context;
  params->right_context = right_context < 0 ? config.stacker_right_context : right_context;
  params->step = config.OBSOLETE_stacker_step;
  // Widening before the addition and multiplication keeps large contexts from overflowing before
  // the range check. With 40 channels, 3 left and 0 right, the window holds 160 values.
  const int64_t window_values = static_cast<int64_t>(config.filterbank_config.channels) *
                                (static_cast<int64_t>(params->left_context) +
                                 params->right_context + 1);
  if (window_values <= 0 || window_values > INT32_MAX) {
    LogError("A feature window of %lld values cannot be kept.\n",
             static_cast<long long>(window_values));
    return nullptr;
  }
  params->window_values = static_cast<int32_t>(window_values);
  // The feature ring holds the contexts' frames, and a caller's audio buffer one
  // step of frames: each at most the longest span.
  const int64_t span_frames = StepsInLongestSpan(config.frame_step_ms);
  if (params->step > span_frames) {
    LogError("A stacker step of %d frames is longer than the %lld frames of the longest span.\n",
             params->step, static_cast<long long>(span_frames));
    return nullptr;
  }
  // A negative context can still arrive from the configuration and pass the window check if the
  // other side outweighs it, so both directions are bounded.
  for (const int64_t context : {int64_t{params->left_context}, int64_t{params->right_context}}) {
    if (context > span_frames || context < -span_frames) {
      LogError("A stacker context of %lld frames is longer than the %lld frames of the longest "
               "span.\n",
               static_cast<long long>(context), static_cast<long long>(span_frames));
      return nullptr;
    }
  }

  // 6. FFT size record.
  params->fft.n = n;

  // 7. Noise reduction, Q14.
  const SpectralSubtractionConfig& nr = config.spectral_subtraction_config;
  NoiseReductionParams& noise = params->noise_reduction;
  // Truncating one factor and rounding the other up makes the pair add to 16384: the default 0.04
  // gives 655 and 15729.
  noise.smoothing = TruncToU32(nr.smoothing * 16384.0f);
  noise.one_minus_smoothing = CeilToU32((1.0f - nr.smoothing) * 16384.0f);
  noise.min_signal_remaining = TruncToU32(nr.min_signal_remaining * 16384.0f);
  noise.clamping = static_cast<uint32_t>(nr.clamping);
  noise.smoothing_bits = static_cast<uint16_t>(nr.smoothing_bits);
  const float alternate = nr.alternate_smoothing > 0.0f && nr.alternate_smoothing != nr.smoothing
                              ? nr.alternate_smoothing
                              : nr.smoothing;
  noise.alternate_smoothing = TruncToU32(alternate * 16384.0f);
  noise.one_minus_alternate_smoothing = CeilToU32((1.0f - alternate) * 16384.0f);

  // 8. Automatic gain control, Q9 gains.
  const AutoGainControlConfig& agc_config = config.auto_gain_control_config;
  AgcParams& agc = params->agc;
  agc.enabled = static_cast<uint32_t>(agc_config.enabled);
  agc.max_signal_gain = TruncToU32(agc_config.max_signal_gain * 512.0f);
  agc.max_noise_gain = TruncToU32(agc_config.max_noise_gain * 512.0f);
  agc.max_snr = static_cast<uint16_t>(agc_config.max_snr);
  agc.peak_window = rate / 10;
  // The fraction of a millisecond is dropped before multiplying. The default 100 ms at 16000 Hz
  // gives 1600000, hence 1600 samples.
  const uint32_t buffer = rate * TruncToU32(agc_config.buffer_ms);
  agc.buffer_samples = buffer / 1000;
  agc.ramp_samples = static_cast<uint32_t>(agc_config.ramp_step_ms) * rate / 1000;
  // Applies even when gain control is disabled, and keeps the initial buffer_samples from being 0.
  if (buffer < 1000) {
    LogError("Auto gain control buffer_ms %g is too short at %d Hz.\n",
             static_cast<double>(agc_config.buffer_ms), sample_rate);
    return nullptr;
  }
  if (agc.enabled) {
    // The delay line and the chunk are buffer_samples long, rounded up to a
    // whole number of ramp steps: the buffer and the step are each at most the
    // longest span.
    if (!(agc_config.buffer_ms >= 0.0f &&
          agc_config.buffer_ms <= static_cast<float>(kLongestSpanMs)) ||
        agc_config.ramp_step_ms < 0 || agc_config.ramp_step_ms > kLongestSpanMs) {
      LogError("Auto gain control buffer_ms %g or ramp_step_ms %d is longer than the longest "
               "span of %lld ms.\n",
               static_cast<double>(agc_config.buffer_ms), agc_config.ramp_step_ms,
               static_cast<long long>(kLongestSpanMs));
      return nullptr;
    }
    // With a 160-sample ramp, 1680 samples leave a rest of 80 and become 1760, while 1600 stay
    // unchanged.
    const uint32_t rest =
        agc.ramp_samples == 0 ? agc.buffer_samples : agc.buffer_samples % agc.ramp_samples;
    if (rest != 0) agc.buffer_samples += agc.ramp_samples - rest;
  }

  // 9. PCAN.
  if (!CreatePcanParams(config.pcan_auto_gain_control_config, nr.smoothing_bits,
                        params->log_shift, &params->pcan, arena)) {
    return nullptr;
  }

  // 10. Without PCAN, a floor of the whole signal leaves nothing to reduce.
  if (nr.min_signal_remaining == 1.0f && config.pcan_auto_gain_control_config.mode == 0) {
    noise.smoothing = 0;
    noise.one_minus_smoothing = 0;
    noise.min_signal_remaining = 0;
    noise.clamping = 0;
    noise.alternate_smoothing = 0;
    noise.one_minus_alternate_smoothing = 0;
    noise.smoothing_bits = kNoiseReductionOff;
  }

  // 11.
  params->frame_step_ms = config.frame_step_ms;
  params->auto_scale_fft_input = static_cast<uint32_t>(config.auto_scale_fft_input);
  params->apply_log = static_cast<uint32_t>(config.apply_log_to_filterbank_output);
  return params;
}

}  // namespace speech_fendle
