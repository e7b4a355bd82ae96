// speechfront/nn/svdf_3d.h
//
// Svdf3D: a per-channel singular-value-decomposition filter layer, the custom
// operation of the speech front end's embedded models. Each of channel_num
// channels is its own SVDF over its slice of the input:
//
//   input            float [batch, feature_size x channel_num]
//   weights_feature  [channel_num, num_filters, feature_size]   float, int8 or uint8
//   weights_time     [channel_num, num_filters, memory_size]    same type
//   bias (optional)  float [num_units x channel_num]
//   activation_state float variable [channel_num, batch, memory_size x num_filters]
//   output           float [batch, num_units x channel_num], num_units = num_filters / rank
//
// Options (a flexbuffers map): "rank" (integer, kept as a signed byte),
// "fused_activation_function" ("RELU" or "NONE"), "float_weights_time_initialized"
// (boolean). With 8-bit weights the input is quantized per batch and channel, and
// the time weights are dequantized once into a persistent tensor.
#pragma once

#include "platform/tflite/common.h"

namespace speech_fendle {

inline constexpr char kSvdf3DName[] = "Svdf3D";

const TfLiteRegistration* RegisterSvdf3D();

}  // namespace speech_fendle
