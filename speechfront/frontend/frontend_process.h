// speechfront/frontend/frontend_process.h
//
// The per-sample and per-frame work of the audio front end over FrontendParams
// and FrontendState: samples enter through PushSamples() (optionally through the
// look-ahead gain control), frames are windowed, transformed, reduced to mel
// filterbank channels, noise-reduced, normalised and log-compressed into the
// feature ring, and consumers read windows of left + 1 + right frames from it,
// directly or through a StackerView. Nothing here allocates.
//
// Example:
//   int32_t taken = PushSamples(samples, n, params, state);  // <= n
//   while (RunUntilWindow(params, state)) {
//     StackerView view;
//     InitStackerView(&view, input_view, params, state, 0);
//     CopyStackedInput(view, 0, network_input);
//     ...
//     AdvanceWindow(params, state);
//   }
#pragma once

#include <cstdint>

#include "speechfront/frontend/frontend_params.h"
#include "speechfront/frontend/frontend_state.h"
#include "speechfront/nn/nn_model.h"

namespace speech_fendle {

// PushSamples()
//
// Takes min(n, free room of the sample ring) samples and returns that count;
// callers push the rest after frames were consumed. With the gain control on, the
// output lags the input by buffer_samples samples (zeros after a reset).
int32_t PushSamples(const int16_t* samples, int32_t n, const FrontendParams& params,
                    FrontendState& state);

// ComputeFrame()
//
// 1 with the power spectrum of the next frame in the FFT output and its
// auto-scaling shift in *shift; 0 while fewer samples than a frame (or a frame
// step) are available.
int32_t ComputeFrame(const FrontendParams& params, FrontendState& state, int32_t* shift);

// ProcessFrame()
//
// Turns the computed spectrum into one feature frame appended to the feature
// ring (the first frame after a reset also fills the left context). 1 when the
// ring then holds a whole window. When the ring is full the oldest frame is
// dropped to make room.
int32_t ProcessFrame(int32_t shift, const FrontendParams& params, FrontendState& state);

int32_t RunUntilWindow(const FrontendParams& params, FrontendState& state);
// Every state in turn; 1 only when all hold a whole window.
int32_t RunUntilWindowAll(const FrontendParams& params, FrontendState* const* states,
                          int32_t count);

// AdvanceWindow() / RewindWindow()
//
// Moves the window forward by `step` frames (never past the newest frame), or
// back over the steps consumed as far as the ring still holds them.
void AdvanceWindow(const FrontendParams& params, FrontendState& state);
void RewindWindow(const FrontendParams& params, FrontendState& state);

// EnergyStatistics()
//
// Mean frame energies (as fractions of 2^31 - 1) of the newest `frames` +
// right_context history entries (*recent) and of those before them (*earlier);
// 0 for a side without entries.
void EnergyStatistics(int32_t frames, const FrontendParams& params, const FrontendState& state,
                      float* recent, float* earlier);

struct StackerView {
  int32_t process_steps;
  int16_t left;
  int16_t right;
  int32_t stride;        // frames between stacked inputs
  int32_t start_offset;  // values from the read index to the first input
  int32_t channels;
  const NnInputView* input_view;
  RingBuffer<int16_t> ring;  // read index moved back by the consumer's delay
  uint32_t reserved;
};

void InitStackerView(StackerView* view, const NnInputView& input_view,
                     const FrontendParams& params, const FrontendState& state,
                     int32_t delay_frames);

// Values CopyStackedInput() writes: channels x (left + right + 1), or with a
// patch layout row_count x patch_row_size.
int32_t StackedInputSize(const StackerView& view);

// CopyStackedInput()
//
// Writes the j-th stacked input of the window into `destination`, which holds
// StackedInputSize(view) values (the padding entries of patches are not
// written).
void CopyStackedInput(const StackerView& view, int32_t j, int16_t* destination);

}  // namespace speech_fendle
