// speechfront/frontend/frontend_state.h
//
// FrontendState: what the audio front end keeps per audio stream (sample ring,
// FFT buffers, filterbank accumulators, feature ring, noise estimates, AGC state
// and the energy history of the last two seconds), all from the creator's arena.
// ResetFrontendState() returns it to its just-created contents.
//
// Example:
//   FrontendState* state = CreateFrontendState(/*extra_frames=*/1, *params, nullptr, arena);
#pragma once

#include <cstdint>

#include "speechfront/data/speech_arena.h"
#include "speechfront/frontend/frontend_params.h"
#include "speechfront/math/real_fft16.h"
#include "speechfront/math/ring_buffer.h"

namespace speech_fendle {

struct AgcState {
  int32_t signal_level;
  uint32_t signal_variance;
  int32_t noise_level;
  uint32_t noise_variance;
  uint32_t target_gain;   // Q9
  uint32_t current_gain;  // Q9
  int32_t clipped;
  uint16_t peak;
  int32_t initialized;
  int32_t peak_count;
  RingBuffer<int16_t> delay_ring;  // buffer_samples when the AGC is on, else 0
  int32_t chunk_size;
  int16_t* chunk;
  int32_t ramp_count;
};

struct FrontendState {
  RingBuffer<int16_t> sample_ring;  // mirrored, one lead slot
  RealFft16* fft;
  uint64_t* energy;                 // always none
  uint64_t* filterbank_work;        // num_channels accumulators, lead slot at [-1]
  RingBuffer<int16_t> feature_ring;
  int32_t primed;
  int64_t frames_consumed;
  uint16_t noise_count;
  uint32_t* noise_estimates;        // none when noise reduction is off
  AgcState agc;
  RingBuffer<int32_t> energy_history;
  int32_t num_channels;             // accumulators in filterbank_work
};

// The initial variances of the AGC's level trackers.
inline constexpr uint32_t kInitialAgcVariance = 1073741;  // 0x10624D
inline constexpr uint32_t kUnityGainQ9 = 512;

// CreateFrontendState()
//
// A reset state for `params` with room for `extra_frames` more feature frames
// than the network window. `memory` is the record to fill, or none to take it
// from the arena. None on arena exhaustion.
FrontendState* CreateFrontendState(int32_t extra_frames, const FrontendParams& params,
                                   FrontendState* memory, SpeechArena& arena);

void ResetFrontendState(FrontendState& state);

}  // namespace speech_fendle
