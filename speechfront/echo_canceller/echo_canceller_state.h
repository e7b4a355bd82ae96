// speechfront/echo_canceller/echo_canceller_state.h
//
// The echo canceller's configuration blob (EchoCancellerConfig and its nested
// structs, read as one nested tagged struct without a header), the parameters
// derived from it once at creation for a sample rate (EchoCancellerData), and the
// per-stream state (EchoCancellerState): the sign rings and FFT states of the
// aligner, the latch, the eraser's rings, buffers and spectra, and the two
// history rings that hold reference and mixed samples until the delay is known.
//
// Example:
//   EchoCancellerConfig* config = ParseEchoCancellerConfig(blob, size, arena);
//   EchoCancellerData* data = nullptr;
//   EchoCancellerStatus s = CreateEchoCancellerData(16000, *config, arena, &data);
//   EchoCancellerState* state = CreateEchoCancellerState(*data, arena);
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>

#include "speechfront/data/speech_arena.h"
#include "speechfront/data/tagged_struct.h"
#include "speechfront/echo_canceller/real_fft_float.h"
#include "speechfront/math/real_fft16.h"
#include "speechfront/math/ring_buffer.h"

namespace speech_fendle {

struct AlignerConfig {
  int32_t min_reference_signal_ms;
  int32_t max_reference_signal_ms;
  int32_t min_mixed_signal_ms;
  int32_t max_mixed_signal_ms;
  float latch_threshold;
  int32_t signal_step_ms;
  int32_t slide_reference_signal;
};

struct EmptyStruct {
  int32_t empty_field;
};

struct CrossCorrelationConfig {
  int32_t max_lag;
  float forgetting_factor;
};

struct SubbandEraserConfig {
  CrossCorrelationConfig cross_correlation_config;
  int16_t predictor_order;
  int32_t update_rate;
  float threshold;
  int16_t prediction_coefficient_history_ms;
};

struct LPCEraserConfig {
  SubbandEraserConfig subband_eraser_config;
};

// The struct of additional_config, by eraser_type.
union EraserAdditionalConfig {
  EmptyStruct original;
  LPCEraserConfig lpc;
};

inline constexpr int32_t kOriginalEraser = 0;
inline constexpr int32_t kLpcEraser = 1;
inline constexpr int32_t kFloatEraserData = 0;
inline constexpr int32_t kFixedEraserData = 1;

struct EraserConfig {
  int32_t support_ms;
  int32_t frequency_smoothing_iterations;
  int32_t eraser_type;
  EraserAdditionalConfig additional_config;
  int32_t eraser_data_type;
};

struct EchoCancellerConfig {
  AlignerConfig aligner_config;
  EraserConfig eraser_config;
  int32_t sample_buffer_history_ms;
  int32_t precomputed_alignment;
};

extern const StructSpec kAlignerConfigSpec;
extern const StructSpec kEraserConfigSpec;
extern const StructSpec kEchoCancellerConfigSpec;

// ParseEchoCancellerConfig()
//
// Reads the blob in place (it must outlive the record); none after logging.
EchoCancellerConfig* ParseEchoCancellerConfig(const uint8_t* blob, size_t size,
                                              SpeechArena& arena);

struct AlignerData {
  int32_t min_reference;
  int32_t max_reference;
  int32_t min_mixed;
  int32_t max_mixed;
  int32_t latch_threshold_q15;
  int32_t step;
  int32_t slide;
  int32_t max_fft_size;
  int32_t max_fft_bits;
  int32_t min_fft_size;
  int32_t levels;
  FftSize** forward_sizes;  // [levels], max_fft_size >> level
  FftSize** inverse_sizes;
};

struct EraserData {
  int32_t frequency_smoothing_iterations;
  int32_t hop;
  int32_t frame_size;
  int16_t* window;  // [frame_size] Q12 Hann
  int32_t fft_size;
  FftSize* forward_size;
  FftSize* inverse_size;
  int32_t eraser_type;
  int32_t eraser_data_type;
};

struct EchoCancellerData {
  AlignerData aligner;
  EraserData eraser;
  int32_t history;
  int32_t precomputed_alignment;
};

// The sample rates the canceller runs at: from narrow-band telephone audio to
// the 48 kHz of a playback path. Every length in milliseconds is converted to
// samples at this rate, so the top of the range, with the longest span
// (speechfront/data/data_bounds.h), bounds every ring and transform the
// canceller sizes.
inline constexpr int32_t kMinEchoCancellerSampleRate = 8000;
inline constexpr int32_t kMaxEchoCancellerSampleRate = 48000;

// The most signal steps the aligner's two windows (max_reference + max_mixed
// samples) may hold. Until it latches the aligner makes one attempt per step,
// each three transforms about the windows' length, so its work per second of
// audio grows with windows over step: the default (1.2 s and 0.9 s windows,
// 100 ms step) holds 21 steps, and at this bound an attempt comes at most 64
// times per windows' length, whatever the rate and lengths. A step of no
// samples holds no bound at all and is refused with it.
inline constexpr int32_t kMaxAlignerWindowSteps = 64;

// The most frequency smoothing passes an eraser makes: as many as the bins of
// the default frame (128 ms at 16 kHz), far above the few passes real
// configurations ask for. A frame of fewer bins takes at most as many passes as
// it has bins.
inline constexpr int32_t kMaxSmoothingPasses = 1024;

// Why a creation did not succeed; `message` names a refusal.
struct EchoCancellerStatus {
  enum Code { kOk, kRefused, kNoMemory } code;
  const char* message;
};

// CreateEchoCancellerData()
//
// The derived parameters at `sample_rate`. Refused, after logging, for a sample
// rate or signal step of 0 or less, a sample rate outside
// kMinEchoCancellerSampleRate ... kMaxEchoCancellerSampleRate, the LPC eraser,
// an eraser data type other than 0 or 1, signal lengths, a history or an eraser
// frame that are negative or longer than the longest span
// (speechfront/data/data_bounds.h), aligner windows that hold more than
// kMaxAlignerWindowSteps signal steps (or a step of no samples), an FFT range
// that is empty, an eraser frame of fewer than 4 samples (fewer than 2 bins),
// and more frequency smoothing passes than the frame has bins or than
// kMaxSmoothingPasses.
EchoCancellerStatus CreateEchoCancellerData(int32_t sample_rate, const EchoCancellerConfig& config,
                                            SpeechArena& arena, EchoCancellerData** out);

// Bit length: 0 for 0, 1 for 1, 17 for 65536.
int32_t BitLength(uint64_t value);

struct SignRing {
  uint8_t* entries;
  uint32_t capacity;
  uint32_t write_index;
  int32_t wrapped;
};

inline uint32_t SignsStored(const SignRing& ring) {
  return ring.wrapped ? ring.capacity : ring.write_index;
}

struct AlignerState {
  SignRing reference_signs;
  SignRing mixed_signs;
  int16_t last_reference;
  int16_t last_mixed;
  int64_t reference_total;
  int64_t mixed_total;
  int32_t levels;
  RealFft16** reference_fft_state;
  RealFft16** mixed_fft_state;
  InverseRealFft16** inverse_fft_state;
  uint32_t reference_to_take;
  uint32_t mixed_to_take;
};

struct EraserState {
  RingBuffer<int16_t> reference;  // mirrored, frame_size
  RingBuffer<int16_t> mixed;
  int16_t* output;  // [frame_size]
  int32_t output_fill;
  // By eraser_data_type: the 16-bit states, or the single-precision ones.
  RealFft16* reference_fft16;
  RealFft16* mixed_fft16;
  InverseRealFft16* clean_ifft16;
  RealFftFloat* reference_fft;
  RealFftFloat* mixed_fft;
  InverseRealFftFloat* clean_ifft;
  int32_t bins;
  int32_t primed;
  int32_t frame_size;
  int16_t* scratch;  // [frame_size], float type
  int32_t eraser_type;
  // The original eraser's per-bin power and cross-spectrum.
  float* power;                       // float type
  std::complex<float>* cross;         // float type
  int32_t* power_fixed;               // fixed type
  std::complex<int32_t>* cross_fixed;  // fixed type
  int32_t eraser_data_type;
  std::complex<int32_t>* spectrum;  // [bins], fixed type
  int32_t shift;
  int32_t frame_done;
};

struct EchoCancellerState {
  AlignerState aligner;
  int32_t latched;
  int32_t delay;
  int32_t confidence;
  int32_t lag;
  int32_t pending;
  EraserState eraser;
  RingBuffer<int16_t> reference_history;  // max_reference + history
  RingBuffer<int16_t> mixed_delay;
  int32_t passthrough_left;
};

// None on arena exhaustion.
EchoCancellerState* CreateEchoCancellerState(const EchoCancellerData& data, SpeechArena& arena);
void ResetEchoCancellerState(EchoCancellerState& state);

}  // namespace speech_fendle
