/*
 * Builds the working memory of one audio stream from an arena and puts it into its starting
 * condition. CreateFrontendState sizes each buffer from the parameters, stops at the first
 * allocation that fails, and ends by calling ResetFrontendState. The reset keeps buffers and sizes
 * and clears only contents, so it can also be used alone to start a new stream on the same state.
 */
#include "speechfront/frontend/frontend_state.h"

#include <cstring>

namespace speech_fendle {

FrontendState* CreateFrontendState(int32_t extra_frames, const FrontendParams& params,
                                   FrontendState* memory, SpeechArena& arena) {
  FrontendState* state = memory;
  if (state == nullptr) {
    state = static_cast<FrontendState*>(arena.Allocate(16, sizeof(FrontendState), true));
    if (state == nullptr) return nullptr;
  }
  *state = FrontendState{};
  const int64_t step = params.frame_step;
  // Rounds up, so frame_step must not be 0. Size 400 and step 160 give 3 steps, or 480 samples; a
  // step longer than the frame gives one step.
  const int64_t frames_per_ring = (params.frame_size + step - 1) / step;
  const int32_t channels = params.filterbank.num_channels;

  // 1. Samples: the smallest multiple of the step that holds a frame, mirrored.
  if (!AllocateRing(state->sample_ring, static_cast<uint64_t>(step * frames_per_ring),
                    /*mirrored=*/true, /*lead_slots=*/1, arena)) {
    return nullptr;
  }
  // 2. FFT buffers and filterbank accumulators (with the slot at index -1).
  state->fft = CreateRealFft16(params.fft, arena);
  if (state->fft == nullptr) return nullptr;
  void* work = nullptr;
  if (!arena.AllocateArray(1, static_cast<size_t>(channels), 1, 16, sizeof(uint64_t), &work)) {
    return nullptr;
  }
  state->filterbank_work = static_cast<uint64_t*>(work);
  // Kept in the state because the reset gets no parameters and needs the length.
  state->num_channels = channels;
  // 3. Features: the network window plus the extra frames.
  const int64_t features =
      static_cast<int64_t>(params.window_values) + static_cast<int64_t>(extra_frames) * channels;
  if (features < 0 || !AllocateRing(state->feature_ring, static_cast<uint64_t>(features),
                                    /*mirrored=*/false, /*lead_slots=*/0, arena)) {
    return nullptr;
  }
  // 4. Noise estimates, unless noise reduction is off.
  if (params.noise_reduction.smoothing_bits != kNoiseReductionOff) {
    void* estimates = nullptr;
    if (!arena.AllocateArray(0, static_cast<size_t>(channels), 1, 16, sizeof(uint32_t),
                             &estimates)) {
      return nullptr;
    }
    state->noise_estimates = static_cast<uint32_t*>(estimates);
    state->noise_count = static_cast<uint16_t>(channels);
  }
  // 5. AGC delay line and chunk.
  AgcState& agc = state->agc;
  // A chunk size of 0 makes PushSamples write straight to the sample ring. The delay line has the
  // same size as the chunk, so one pass can exchange all of it.
  agc.chunk_size = params.agc.enabled ? static_cast<int32_t>(params.agc.buffer_samples) : 0;
  if (!AllocateRing(agc.delay_ring, static_cast<uint64_t>(agc.chunk_size), false, 0, arena)) {
    return nullptr;
  }
  void* chunk = nullptr;
  if (!arena.AllocateArray(0, static_cast<size_t>(agc.chunk_size), 1, 16, sizeof(int16_t),
                           &chunk)) {
    return nullptr;
  }
  agc.chunk = static_cast<int16_t*>(chunk);
  // 6. Two seconds of frame energies.
  const uint64_t history = params.frame_step_ms == 0 ? 0 : 2000 / params.frame_step_ms;
  if (!AllocateRing(state->energy_history, history, false, 0, arena)) return nullptr;
  // 7.
  ResetFrontendState(*state);
  return state;
}

void ResetFrontendState(FrontendState& state) {
  ResetRing(state.sample_ring);
  if (state.fft != nullptr) ClearRealFft16(*state.fft);
  if (state.filterbank_work != nullptr) {
    // The accumulators and the lead slot before them.
    std::memset(state.filterbank_work - 1, 0,
                (static_cast<size_t>(state.num_channels) + 1) * sizeof(uint64_t));
  }
  ResetRing(state.feature_ring);
  // Makes the next ProcessFrame fill the left context again.
  state.primed = 0;
  state.frames_consumed = 0;
  if (state.noise_estimates != nullptr) {
    std::memset(state.noise_estimates, 0, state.noise_count * sizeof(uint32_t));
  }
  AgcState& agc = state.agc;
  agc.signal_level = 0;
  agc.noise_level = 0;
  agc.signal_variance = kInitialAgcVariance;
  agc.noise_variance = kInitialAgcVariance;
  // Both gains start at 512, which is 1.0 in Q9, so samples pass unchanged until the trackers or a
  // clipping sample set another target.
  agc.target_gain = kUnityGainQ9;
  agc.current_gain = kUnityGainQ9;
  agc.clipped = 0;
  agc.peak = 0;
  agc.initialized = 0;
  agc.peak_count = 0;
  // An empty delay line is the sign for PushSamples to start again with a full line of silence.
  ResetRing(agc.delay_ring);
  if (agc.chunk != nullptr) {
    std::memset(agc.chunk, 0, static_cast<size_t>(agc.chunk_size) * sizeof(int16_t));
  }
  agc.ramp_count = 0;
  ResetRing(state.energy_history);
}

}  // namespace speech_fendle
