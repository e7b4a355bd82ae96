/*
 * Turns the echo canceller's configuration blob into the structures a stream runs on, all placed
 * in one SpeechArena. The field tables drive ParseEchoCancellerConfig, which gives lengths in
 * milliseconds; CreateEchoCancellerData checks those values and converts them to sample counts,
 * FFT sizes and a window for one sample rate. CreateEchoCancellerState then sizes the rings, FFT
 * states and spectra from that data without checking the ranges again, so it must be given data
 * whose creation returned kOk. ResetEchoCancellerState clears a stream in place, without
 * allocating, and also finishes the creation of a new one.
 */
#include "speechfront/echo_canceller/echo_canceller_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "speechfront/data/data_bounds.h"
#include "speechfront/data/fendle_log.h"
#include "speechfront/math/fixed_point.h"
#include "speechfront/math/window.h"

namespace speech_fendle {
namespace {

// At 16 kHz the default lengths give windows of 19200 reference and 14400 mixed samples and a step
// of 1600. Each minimum equals its maximum, so the defaults lead to a single FFT size.
constexpr FieldSpec kAlignerFields[] = {
    SF_FIELD(AlignerConfig, 1, min_reference_signal_ms, kInt32, Default(1200)),
    SF_FIELD(AlignerConfig, 2, max_reference_signal_ms, kInt32, Default(1200)),
    SF_FIELD(AlignerConfig, 3, min_mixed_signal_ms, kInt32, Default(900)),
    SF_FIELD(AlignerConfig, 4, max_mixed_signal_ms, kInt32, Default(900)),
    SF_FIELD(AlignerConfig, 5, latch_threshold, kFloat, Default(0.14f)),
    SF_FIELD(AlignerConfig, 6, signal_step_ms, kInt32, Default(100)),
    SF_FIELD(AlignerConfig, 7, slide_reference_signal, kInt32, Default(0)),
};

constexpr FieldSpec kEmptyFields[] = {
    SF_FIELD(EmptyStruct, 1, empty_field, kInt32, Default(0)),
};

constexpr FieldSpec kCrossCorrelationFields[] = {
    SF_FIELD(CrossCorrelationConfig, 1, max_lag, kInt32, Default(2)),
    SF_FIELD(CrossCorrelationConfig, 2, forgetting_factor, kFloat, Default(0.99f)),
};

}  // namespace

// Defined outside the unnamed namespace because the header declares it extern; that earlier
// declaration gives this constexpr object external linkage.
constexpr StructSpec kAlignerConfigSpec = SF_STRUCT(AlignerConfig, "AlignerConfig", kAlignerFields);

namespace {

constexpr StructSpec kEmptyStructSpec = SF_STRUCT(EmptyStruct, "EmptyStruct", kEmptyFields);
constexpr StructSpec kCrossCorrelationConfigSpec =
    SF_STRUCT(CrossCorrelationConfig, "CrossCorrelationConfig", kCrossCorrelationFields);

// A blob with an LPC eraser is described by these tables, but CreateEchoCancellerData refuses that
// eraser type, so none of these values reaches EraserData.
constexpr FieldSpec kSubbandFields[] = {
    SF_INLINE(SubbandEraserConfig, 1, cross_correlation_config, kCrossCorrelationConfigSpec,
              kNoDefault),
    SF_FIELD(SubbandEraserConfig, 2, predictor_order, kInt16, Default(3)),
    SF_FIELD(SubbandEraserConfig, 3, update_rate, kInt32, Default(30)),
    SF_FIELD(SubbandEraserConfig, 4, threshold, kFloat, Default(0)),
    SF_FIELD(SubbandEraserConfig, 5, prediction_coefficient_history_ms, kInt16, Default(0)),
};
constexpr StructSpec kSubbandEraserConfigSpec =
    SF_STRUCT(SubbandEraserConfig, "SubbandEraserConfig", kSubbandFields);

constexpr FieldSpec kLpcFields[] = {
    SF_INLINE(LPCEraserConfig, 2, subband_eraser_config, kSubbandEraserConfigSpec, kNoDefault),
};
constexpr StructSpec kLpcEraserConfigSpec =
    SF_STRUCT(LPCEraserConfig, "LPCEraserConfig", kLpcFields);

// The position is the eraser type: kOriginalEraser (0) picks the empty struct and kLpcEraser (1)
// the LPC one. The order has to stay in step with those constants and with the members of
// EraserAdditionalConfig.
constexpr const StructSpec* kAdditionalConfigs[] = {&kEmptyStructSpec, &kLpcEraserConfigSpec};

constexpr FieldSpec kEraserFields[] = {
    SF_FIELD(EraserConfig, 1, support_ms, kInt32, Default(128)),
    SF_FIELD(EraserConfig, 2, frequency_smoothing_iterations, kInt32, Default(3)),
    SF_FIELD(EraserConfig, 3, eraser_type, kUint8, Default(0)),
    SF_VARIANT(EraserConfig, 4, additional_config, 3, kAdditionalConfigs, kNoDefault),
    SF_FIELD(EraserConfig, 5, eraser_data_type, kUint8, Default(0)),
};

}  // namespace

constexpr StructSpec kEraserConfigSpec = SF_STRUCT(EraserConfig, "EraserConfig", kEraserFields);

namespace {

// The default precomputed_alignment of -1 is carried unchanged through EchoCancellerData into
// passthrough_left of a new state.
constexpr FieldSpec kCancellerFields[] = {
    SF_INLINE(EchoCancellerConfig, 1, aligner_config, kAlignerConfigSpec, kNoDefault),
    SF_INLINE(EchoCancellerConfig, 2, eraser_config, kEraserConfigSpec, kNoDefault),
    SF_FIELD(EchoCancellerConfig, 3, sample_buffer_history_ms, kInt32, Default(64)),
    SF_FIELD(EchoCancellerConfig, 4, precomputed_alignment, kInt32, Default(-1)),
};

constexpr char kStructsAlloc[] = "speech/fendle/echo_canceller/aligner/structs_alloc";

// The status keeps the pointer and not a copy, so the message must outlive it; the callers here
// pass string literals.
EchoCancellerStatus Refuse(const char* message) {
  return {EchoCancellerStatus::kRefused, message};
}

// Logs the failed condition under the caller's line number and returns the same text as the
// refusal's message, so `condition` has to be a string that stays valid.
EchoCancellerStatus CheckTrue(int line, const char* condition) {
  LogError("%s:%d CHECK_TRUE(%s)\n", kStructsAlloc, line, condition);
  return Refuse(condition);
}

// v ms at `rate` Hz in samples: v x rate / 1000 in 32-bit arithmetic, truncated,
// as the configuration defines the conversion. False when negative, when it is
// longer than the longest span (speechfront/data/data_bounds.h), which bounds
// every ring and transform sized from the result, or when the product leaves
// the 32-bit range.
bool ToSamples(int32_t ms, int32_t rate, const char* name, int32_t* out) {
  if (ms > kLongestSpanMs) {
    LogError("%s of %d ms is longer than the longest span of %lld ms.\n", name, ms,
             static_cast<long long>(kLongestSpanMs));
    return false;
  }
  // Widened before multiplying, so the range test below sees the true product. 1200 ms at 16000 Hz
  // gives 19,200,000 and so 19200 samples, while at 48000 Hz anything above 44739 ms leaves the
  // 32-bit range.
  const int64_t product = int64_t{ms} * rate;
  // The rate is positive by the time this runs, so a negative product means a negative length; 0
  // ms passes and gives 0 samples.
  if (product < 0 || product > INT32_MAX) {
    LogError("%s of %d ms at %d Hz is outside the 32-bit sample arithmetic.\n", name, ms, rate);
    return false;
  }
  *out = static_cast<int32_t>(product / 1000);
  return true;
}

// The smallest power of two not below v: 33599 gives 65536, an exact power gives itself, and 0 and
// 1 both give 1. v must not exceed 2^63, as p would then shift out to 0 and the loop would not
// end.
uint64_t NextPowerOfTwo(uint64_t v) {
  uint64_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

// Asks for at least one element even when count is 0, so that an empty array, such as the sign
// ring of a 0 ms window, is not mistaken for an exhausted arena: callers take a null result as out
// of memory. No constructor runs on the elements.
template <typename T>
T* Array(SpeechArena& arena, int64_t count) {
  return static_cast<T*>(
      arena.Allocate(16, static_cast<size_t>(std::max<int64_t>(count, 1)) * sizeof(T), true));
}

}  // namespace

constexpr StructSpec kEchoCancellerConfigSpec =
    SF_STRUCT(EchoCancellerConfig, "EchoCancellerConfig", kCancellerFields);

// Follows kEchoCancellerConfigSpec and the specs nested in it. Whether lengths and types are
// usable for a given sample rate is decided later, in CreateEchoCancellerData.
EchoCancellerConfig* ParseEchoCancellerConfig(const uint8_t* blob, size_t size,
                                              SpeechArena& arena) {
  TaggedStructReader reader{blob, size, 0};
  return ReadTaggedStructAs<EchoCancellerConfig>(kEchoCancellerConfigSpec, reader, arena);
}

// For a power of two 2^k the result is k + 1, which is why the level count in
// CreateEchoCancellerData subtracts 1 from it to get a base-2 logarithm.
int32_t BitLength(uint64_t value) {
  int32_t bits = 0;
  while (value != 0) {
    ++bits;
    value >>= 1;
  }
  return bits;
}

// Works in order through the plain checks, the aligner's lengths and FFT levels, and the eraser's
// frame, window and FFT sizes. `*out` is null from the start and set only on success, so a caller
// never receives half-filled data. Nothing is released on failure: what was already allocated
// stays in the arena.
EchoCancellerStatus CreateEchoCancellerData(int32_t sample_rate, const EchoCancellerConfig& config,
                                            SpeechArena& arena, EchoCancellerData** out) {
  *out = nullptr;
  const AlignerConfig& ac = config.aligner_config;
  const EraserConfig& ec = config.eraser_config;
  if (sample_rate <= 0) return CheckTrue(__LINE__, "params->sample_rate > 0");
  if (sample_rate < kMinEchoCancellerSampleRate || sample_rate > kMaxEchoCancellerSampleRate) {
    LogError("A sample rate of %d Hz is outside the %d to %d Hz the echo canceller runs at.\n",
             sample_rate, kMinEchoCancellerSampleRate, kMaxEchoCancellerSampleRate);
    return Refuse("Invalid sample_rate");
  }
  // With a rate of at least 8000 Hz even 1 ms is 8 samples or more, so a positive step in
  // milliseconds cannot truncate to a step of 0 samples.
  if (ac.signal_step_ms <= 0) return CheckTrue(__LINE__, "config->signal_step_ms > 0");
  if (ec.eraser_type == kLpcEraser) {
    LogError("LPC eraser is not supported in echo_canceller_legacy");
    return Refuse("LPC eraser is not supported in echo_canceller_legacy");
  }
  if (ec.eraser_type != kOriginalEraser) return Refuse("Invalid eraser_type");
  // CreateEraserState and ResetEraserState treat whatever is not kFloatEraserData as fixed-point,
  // so other values have to be stopped here.
  if (ec.eraser_data_type != kFloatEraserData && ec.eraser_data_type != kFixedEraserData) {
    LogError("eraser_data_type %d is neither 0 nor 1.\n", ec.eraser_data_type);
    return Refuse("Invalid eraser_data_type");
  }
  auto* data = Array<EchoCancellerData>(arena, 1);
  if (data == nullptr) return {EchoCancellerStatus::kNoMemory, nullptr};

  // Aligner part.
  AlignerData& a = data->aligner;
  // The chain stops at the first length that fails, and ToSamples has then logged its name, so the
  // shared refusal message below need not say which one it was.
  if (!ToSamples(ac.min_reference_signal_ms, sample_rate, "min_reference_signal_ms",
                 &a.min_reference) ||
      !ToSamples(ac.max_reference_signal_ms, sample_rate, "max_reference_signal_ms",
                 &a.max_reference) ||
      !ToSamples(ac.min_mixed_signal_ms, sample_rate, "min_mixed_signal_ms", &a.min_mixed) ||
      !ToSamples(ac.max_mixed_signal_ms, sample_rate, "max_mixed_signal_ms", &a.max_mixed) ||
      !ToSamples(ac.signal_step_ms, sample_rate, "signal_step_ms", &a.step) ||
      !ToSamples(config.sample_buffer_history_ms, sample_rate, "sample_buffer_history_ms",
                 &data->history)) {
    return Refuse("Invalid signal length");
  }
  // One attempt per step, each over the whole windows: the steps they hold
  // bound the aligner's work per second of audio.
  const int64_t windows = int64_t{a.max_reference} + a.max_mixed;
  // With the defaults at 16 kHz the windows hold 33600 samples against a limit of 64 x 1600 =
  // 102400. The products are taken in 64 bits so that a long step cannot overflow the limit.
  if (windows > int64_t{kMaxAlignerWindowSteps} * a.step) {
    LogError("The aligner's windows of %lld samples hold more than %d signal steps of %d "
             "samples.\n",
             static_cast<long long>(windows), kMaxAlignerWindowSteps, a.step);
    return Refuse("Invalid signal_step_ms");
  }
  // A threshold beyond the int32 range saturates rather than overflowing.
  a.latch_threshold_q15 = SaturatingTruncate(ac.latch_threshold * 32768.0f);
  a.slide = ac.slide_reference_signal;
  // Correlating M samples with N has M + N - 1 distinct lags, so a transform at least that long
  // keeps them from wrapping onto each other. The default windows at 16 kHz need 33599 points,
  // which rounds up to 65536.
  const int64_t max_sum = int64_t{a.max_reference} + a.max_mixed - 1;
  const int64_t min_sum = int64_t{a.min_reference} + a.min_mixed - 1;
  if (max_sum <= 1) {
    // Zero bits make the level count below negative, so windows this short end in the refusal
    // there and no transform of size 0 is created.
    a.max_fft_size = a.max_fft_bits = 0;
  } else {
    a.max_fft_size = static_cast<int32_t>(NextPowerOfTwo(static_cast<uint64_t>(max_sum)));
    a.max_fft_bits = BitLength(static_cast<uint64_t>(a.max_fft_size));
  }
  // The inner maximum keeps a sum of -1 or 0, from minimum lengths of 0, out of the unsigned
  // conversion; the outer one keeps the smallest transform at 2 points.
  a.min_fft_size = static_cast<int32_t>(
      std::max<uint64_t>(2, NextPowerOfTwo(static_cast<uint64_t>(std::max<int64_t>(min_sum, 1)))));
  // Counts the powers of two from the largest size down to the smallest, both included. A maximum
  // of 65536 (17 bits) and a minimum of 16384 (15 bits) give 17 - 14 = 3 levels: 65536, 32768 and
  // 16384. Minimum windows longer than the maximum ones can bring it below 1.
  a.levels = a.max_fft_bits - (BitLength(static_cast<uint64_t>(a.min_fft_size)) - 1);
  // Without a transform size between the two bounds no attempt could run.
  if (a.levels < 1) {
    LogError("No FFT size lies between %d and %d.\n", a.min_fft_size, a.max_fft_size);
    return Refuse("Invalid signal length");
  }
  // This sum is the capacity of both history rings in CreateEchoCancellerState, so it must be at
  // least one sample.
  if (int64_t{a.max_reference} + data->history < 1) {
    LogError("The sample history holds no samples.\n");
    return Refuse("Invalid signal length");
  }
  a.forward_sizes = Array<FftSize*>(arena, a.levels);
  a.inverse_sizes = Array<FftSize*>(arena, a.levels);
  if (a.forward_sizes == nullptr || a.inverse_sizes == nullptr) {
    return {EchoCancellerStatus::kNoMemory, nullptr};
  }
  // Level 0 is the largest transform and each further level halves it, so the last one is exactly
  // min_fft_size.
  for (int32_t i = 0; i < a.levels; ++i) {
    a.forward_sizes[i] = CreateFftSize(a.max_fft_size >> i, arena);
    a.inverse_sizes[i] = CreateFftSize(a.max_fft_size >> i, arena);
    if (a.forward_sizes[i] == nullptr || a.inverse_sizes[i] == nullptr) {
      return {EchoCancellerStatus::kNoMemory, nullptr};
    }
  }

  // Eraser part.
  EraserData& e = data->eraser;
  e.frequency_smoothing_iterations = ec.frequency_smoothing_iterations;
  // The eraser's frame, like every length, is at most the longest span.
  const int64_t support = int64_t{ec.support_ms} * sample_rate;
  // Has to pass before the narrowing to int32_t below. Unlike in ToSamples, the limit applies to
  // milliseconds times Hz before the division by 1000.
  if (support > INT32_MAX || support < 0 || ec.support_ms > kLongestSpanMs) {
    LogError("support_ms %d is out of range.\n", ec.support_ms);
    return Refuse("Invalid support_ms");
  }
  // Half the support, rounded to the nearest sample where ToSamples truncates. 128 ms at 16000 Hz
  // gives 2,048,000 x 0.5 / 1000 = 1024; 25 ms at 11025 Hz gives 137.8 and so 138.
  e.hop = static_cast<int32_t>(
      std::roundf(static_cast<float>(static_cast<int32_t>(support)) * 0.5f / 1000.0f));
  if (e.hop > (1 << 24)) return Refuse("Invalid support_ms");
  // Built from the rounded hop, so the frame is always even and advances by exactly half its
  // length; a hop of 138 makes a frame of 276.
  e.frame_size = 2 * e.hop;
  // The spectral step needs at least two bins.
  if (e.frame_size / 2 < 2) {
    LogError("%s:%d CHECK_INT_GE(%s, %s)\n%s=%ld\n%s=%ld\n", kStructsAlloc, __LINE__,
             "frame_size / 2", "2", "frame_size / 2", static_cast<long>(e.frame_size / 2), "2",
             2L);
    return Refuse("frame_size / 2 >= 2");
  }
  // A smoothing pass replaces every bin by the mean of it and its neighbours, so
  // each pass lets a bin draw on one bin further away on either side: after as
  // many passes as the frame has bins every bin draws on all of them. A pass
  // costs every sample of audio two means (the power and the cross-spectrum),
  // so the passes are also held to kMaxSmoothingPasses, which keeps that cost
  // within a few thousand operations a sample whatever the frame.
  const int32_t bins = e.frame_size / 2;
  // A 128 ms frame has 512 bins at 8 kHz, so there the bins set the limit; at 48 kHz it has 3072
  // and kMaxSmoothingPasses does.
  const int32_t most_passes = std::min(bins, kMaxSmoothingPasses);
  if (ec.frequency_smoothing_iterations > most_passes) {
    LogError("frequency_smoothing_iterations %d is above %d, the most a frame of %d bins takes.\n",
             ec.frequency_smoothing_iterations, most_passes, bins);
    return Refuse("Invalid frequency_smoothing_iterations");
  }
  e.window = Array<int16_t>(arena, e.frame_size);
  if (e.window == nullptr) return {EchoCancellerStatus::kNoMemory, nullptr};
  PopulateWindow(e.frame_size, e.window);
  // The frame need not be a power of two, so the transform may be longer: a frame of 276 samples
  // takes 512 points.
  e.fft_size = static_cast<int32_t>(NextPowerOfTwo(static_cast<uint64_t>(e.frame_size)));
  e.forward_size = CreateFftSize(e.fft_size, arena);
  e.inverse_size = CreateFftSize(e.fft_size, arena);
  if (e.forward_size == nullptr || e.inverse_size == nullptr) {
    return {EchoCancellerStatus::kNoMemory, nullptr};
  }
  e.eraser_type = ec.eraser_type;
  e.eraser_data_type = ec.eraser_data_type;
  data->precomputed_alignment = config.precomputed_alignment;
  *out = data;
  return {EchoCancellerStatus::kOk, nullptr};
}

namespace {

// Starts the ring empty, with one byte per sign. A capacity of 0 is kept as 0 although Array still
// allocates one byte, so success can be told from the pointer alone.
bool CreateSignRing(SignRing& ring, int32_t capacity, SpeechArena& arena) {
  ring = SignRing{Array<uint8_t>(arena, capacity), static_cast<uint32_t>(capacity), 0, 0};
  return ring.entries != nullptr;
}

// Allocates only the buffers of the configured data type; the pointers of the other type stay null
// from the value initialisation, and code using the state has to branch on eraser_data_type before
// touching them. A false return leaves the state partly filled, and the caller then drops it.
bool CreateEraserState(const EraserData& d, EraserState& e, SpeechArena& arena) {
  e = EraserState{};
  if (!AllocateRing(e.reference, static_cast<uint64_t>(d.frame_size), true, 0, arena) ||
      !AllocateRing(e.mixed, static_cast<uint64_t>(d.frame_size), true, 0, arena)) {
    return false;
  }
  e.output = Array<int16_t>(arena, d.frame_size);
  e.bins = d.frame_size / 2;
  e.frame_size = d.frame_size;
  e.eraser_type = d.eraser_type;
  e.eraser_data_type = d.eraser_data_type;
  if (e.output == nullptr) return false;
  if (d.eraser_data_type == kFloatEraserData) {
    e.scratch = Array<int16_t>(arena, d.frame_size);
    e.reference_fft = CreateRealFftFloat(*d.forward_size, arena);
    e.mixed_fft = CreateRealFftFloat(*d.forward_size, arena);
    e.clean_ifft = CreateInverseRealFftFloat(*d.inverse_size, arena);
    e.power = Array<float>(arena, e.bins);
    e.cross = Array<std::complex<float>>(arena, e.bins);
    // The allocations above are tested together, which works because none of them reads the result
    // of another.
    return e.scratch != nullptr && e.reference_fft != nullptr && e.mixed_fft != nullptr &&
           e.clean_ifft != nullptr && e.power != nullptr && e.cross != nullptr;
  }
  e.spectrum = Array<std::complex<int32_t>>(arena, e.bins);
  e.reference_fft16 = CreateRealFft16(*d.forward_size, arena);
  e.mixed_fft16 = CreateRealFft16(*d.forward_size, arena);
  e.clean_ifft16 = CreateInverseRealFft16(*d.inverse_size, arena);
  e.power_fixed = Array<int32_t>(arena, e.bins);
  e.cross_fixed = Array<std::complex<int32_t>>(arena, e.bins);
  return e.spectrum != nullptr && e.reference_fft16 != nullptr && e.mixed_fft16 != nullptr &&
         e.clean_ifft16 != nullptr && e.power_fixed != nullptr && e.cross_fixed != nullptr;
}

// Clears contents and counters but keeps the pointers, sizes and types set by CreateEraserState,
// which must have succeeded first since the buffers are written without null checks.
void ResetEraserState(EraserState& e) {
  ResetRing(e.reference);
  ResetRing(e.mixed);
  std::memset(e.output, 0, static_cast<size_t>(e.frame_size) * sizeof(int16_t));
  e.output_fill = 0;
  const size_t bins = static_cast<size_t>(e.bins);
  // Must choose the same branch as CreateEraserState, because the other type's pointers are null.
  if (e.eraser_data_type == kFloatEraserData) {
    ClearRealFftFloat(*e.reference_fft);
    ClearRealFftFloat(*e.mixed_fft);
    ClearInverseRealFftFloat(*e.clean_ifft);
    std::memset(e.scratch, 0, static_cast<size_t>(e.frame_size) * sizeof(int16_t));
    std::memset(e.power, 0, bins * sizeof(float));
    // The cast to void* keeps compilers from warning about memset on a class type; all-zero bytes
    // are the complex value 0.
    std::memset(static_cast<void*>(e.cross), 0, bins * sizeof(std::complex<float>));
  } else {
    ClearRealFft16(*e.reference_fft16);
    ClearRealFft16(*e.mixed_fft16);
    ClearInverseRealFft16(*e.clean_ifft16);
    std::memset(e.power_fixed, 0, bins * sizeof(int32_t));
    std::memset(static_cast<void*>(e.cross_fixed), 0, bins * sizeof(std::complex<int32_t>));
    std::memset(static_cast<void*>(e.spectrum), 0, bins * sizeof(std::complex<int32_t>));
  }
  e.primed = 0;
  e.shift = 0;
  e.frame_done = 0;
}

}  // namespace

// Returns null as soon as one allocation fails, leaving what was already taken in the arena. The
// data is only read, and every buffer written while streaming is allocated here for this state.
EchoCancellerState* CreateEchoCancellerState(const EchoCancellerData& data, SpeechArena& arena) {
  auto* s = Array<EchoCancellerState>(arena, 1);
  if (s == nullptr) return nullptr;
  *s = EchoCancellerState{};
  const AlignerData& ad = data.aligner;
  AlignerState& a = s->aligner;
  if (!CreateSignRing(a.reference_signs, ad.max_reference, arena) ||
      !CreateSignRing(a.mixed_signs, ad.max_mixed, arena)) {
    return nullptr;
  }
  // Copied from the data because ResetEchoCancellerState receives only the state and needs the
  // number of FFT states to clear.
  a.levels = ad.levels;
  a.reference_fft_state = Array<RealFft16*>(arena, ad.levels);
  a.mixed_fft_state = Array<RealFft16*>(arena, ad.levels);
  a.inverse_fft_state = Array<InverseRealFft16*>(arena, ad.levels);
  if (a.reference_fft_state == nullptr || a.mixed_fft_state == nullptr ||
      a.inverse_fft_state == nullptr) {
    return nullptr;
  }
  // Reference and mixed transforms of a level share one FftSize but have a state each.
  for (int32_t i = 0; i < ad.levels; ++i) {
    a.reference_fft_state[i] = CreateRealFft16(*ad.forward_sizes[i], arena);
    a.mixed_fft_state[i] = CreateRealFft16(*ad.forward_sizes[i], arena);
    a.inverse_fft_state[i] = CreateInverseRealFft16(*ad.inverse_sizes[i], arena);
    if (a.reference_fft_state[i] == nullptr || a.mixed_fft_state[i] == nullptr ||
        a.inverse_fft_state[i] == nullptr) {
      return nullptr;
    }
  }
  // The countdowns to the first alignment attempt. With the defaults at 16 kHz they are 19200
  // reference and 14400 mixed samples; with slide set, the mixed side also waits for 19200.
  a.reference_to_take = static_cast<uint32_t>(ad.min_reference);
  a.mixed_to_take = static_cast<uint32_t>(ad.slide ? ad.min_reference : ad.min_mixed);
  if (!CreateEraserState(data.eraser, s->eraser, arena)) return nullptr;
  // Both rings get the same capacity: the longest reference window plus the configured history.
  // The defaults at 16 kHz give 19200 + 1024 = 20224 samples, which is also how long the mixed
  // signal is held back before a latch, about 1.26 s.
  const uint64_t history = static_cast<uint64_t>(ad.max_reference) + static_cast<uint64_t>(data.history);
  if (!AllocateRing(s->reference_history, history, false, 0, arena) ||
      !AllocateRing(s->mixed_delay, history, false, 0, arena)) {
    return nullptr;
  }
  s->passthrough_left = data.precomputed_alignment;
  // Comes last because it writes through the pointers allocated above. It does not write the
  // countdowns or passthrough_left, so the values set before it stay.
  ResetEchoCancellerState(*s);
  return s;
}

// Needs a state whose allocations all succeeded, as no pointer is tested. Buffers are reused, so
// it cannot fail and takes nothing from the arena.
void ResetEchoCancellerState(EchoCancellerState& s) {
  AlignerState& a = s.aligner;
  for (SignRing* ring : {&a.reference_signs, &a.mixed_signs}) {
    // Entries are single bytes, so the capacity is also the byte count. SignsStored returns 0 only
    // once both the write index and the wrapped flag below are cleared; a flag left set would
    // report a full ring.
    std::memset(ring->entries, 0, ring->capacity);
    ring->write_index = 0;
    ring->wrapped = 0;
  }
  a.last_reference = a.last_mixed = 0;
  a.reference_total = a.mixed_total = 0;
  for (int32_t i = 0; i < a.levels; ++i) {
    ClearRealFft16(*a.reference_fft_state[i]);
    ClearRealFft16(*a.mixed_fft_state[i]);
    ClearInverseRealFft16(*a.inverse_fft_state[i]);
  }
  s.latched = 0;
  s.delay = -1;
  s.confidence = 0;
  s.lag = 0;
  s.pending = 0;
  ResetEraserState(s.eraser);
  ResetRing(s.reference_history);
  ResetRing(s.mixed_delay);
}

}  // namespace speech_fendle
