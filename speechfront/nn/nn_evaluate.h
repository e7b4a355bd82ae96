// speechfront/nn/nn_evaluate.h
//
// EvaluateNetwork(): one network on one stacked input of 16-bit front-end
// features. Quantized networks run layer by layer in integer arithmetic (16-bit
// features into the first layer, 8-bit activations between layers, 32-bit sums
// out of the last); embedded models go through the model runner. Each call
// returns the network's scores when it produced an output on this frame, or none
// while a layer's delay has not elapsed (or when the runner failed).
//
// Example:
//   const uint16_t* scores = EvaluateNetwork(window, *model, *runtime);
//   if (scores != nullptr) { /* runtime->float_outputs holds the same as floats */ }
//
// Nothing here allocates; all buffers come from CreateNnRuntime().
#pragma once

#include <cstdint>

#include "speechfront/nn/nn_model.h"

namespace speech_fendle {

// Dot products exist in a plain form and in a grouped form (4 lanes over 16-bit
// inputs, 8 over 8-bit ones) that give bit-identical sums.
enum class KernelForm { kScalar, kGrouped };

const uint16_t* EvaluateNetwork(const int16_t* input, const NnModel& model, NnRuntime& runtime);

// The first layer: 16-bit input, 8-bit output.
void LayerFromFeatures(const int16_t* input, const NnLayer& layer, uint16_t row_stride,
                       int8_t* output, uint8_t* scratch, KernelForm form = KernelForm::kGrouped);

// Inner layers: 8-bit input and output.
void LayerFromActivations(const int8_t* input, const NnLayer& layer, int8_t* output,
                          uint8_t* scratch, KernelForm form = KernelForm::kGrouped);

// The activation of a layer's accumulator: 0 ReLU, 2 leaky (x / 5 below 0,
// toward zero: -7 -> -1, -4 -> 0), anything else the identity.
int32_t Activate(int32_t x, int32_t activation_type);

// Fills runtime.scores and runtime.float_outputs from runtime.outputs with output
// function `function` (0..5) and scale `a`.
void ApplyOutputFunction(uint32_t function, int32_t a, NnRuntime& runtime);

// exp(-g / 65536) and the logistic function of +-t / 65536, in Q25 (33554432 =
// 1.0), from piecewise polynomial tables. ExpQ25(0) = 33554432, SigmoidQ25(65536,
// false) = 24530255.
int32_t ExpQ25(uint32_t g);
int32_t SigmoidQ25(uint32_t t, bool negative);

}  // namespace speech_fendle
