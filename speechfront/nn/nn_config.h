// speechfront/nn/nn_config.h
//
// The network descriptions that the hotword and endpointer data files carry, in
// the tagged struct encoding: NeuralNetConfig with its LayerConfig list, and the
// FrontendToNNInputConfig that says how feature frames are stacked for a network.
// Weight and bias arrays stay in the data file (the reader points into it).
//
// Example:
//   TaggedStructReader reader{bytes, size, 0};
//   auto* net = ReadTaggedStructAs<NeuralNetConfig>(kNeuralNetConfigSpec, reader, arena);
//   // net->layers[0].weights points into `bytes`
#pragma once

#include <cstdint>

#include "speechfront/data/tagged_struct.h"

namespace speech_fendle {

// Layer kinds of filter_type.
enum NnFilterType : int32_t {
  kFullyConnected = 0,
  kLocallyConnected = 1,
  kConvolution = 2,
  kMaxPool = 3,
  kStreamingConvolution = 4,
  kGroupedElementwise = 5,
};

// model_type values.
inline constexpr int32_t kQuantizedModel = 0;
inline constexpr int32_t kEmbeddedModel = 2;
inline constexpr int32_t kEmbeddedModelAlternate = 3;

inline constexpr uint16_t kNeuralNetConfigMagic = 128;

struct TwoDPatchConfig {
  int8_t patch_rows;
  int8_t patch_cols;
  int8_t stride_rows;
  int8_t stride_cols;
  int16_t patch_node_depth;
  int16_t input_rows;  // 0: no row geometry
  int32_t padding_type;  // 0 valid, 1 same
};

struct LayerConfig {
  int32_t weights_size;  // elements
  int32_t biases_size;   // elements
  int8_t bytes_per_weight;
  int8_t bytes_per_bias;
  const int8_t* weights;
  const int32_t* biases;
  int32_t output_scale;
  int32_t input_dimension;
  int32_t output_dimension;
  int32_t weights_stride;
  int32_t activation_type;  // 0 ReLU, 2 leaky, other: none
  int8_t patch_dimension_DEPRECATED;
  int16_t patch_size_NOT_USED;
  int16_t num_patches_NOT_USED;
  int16_t patch_node_depth_NOT_USED;
  int32_t filter_type;
  TwoDPatchConfig patch_info;
  int16_t delay_before_output;
  int32_t use_partial_input;
};

struct NeuralNetConfig {
  int32_t num_layers;
  LayerConfig* layers;
  int8_t weight_type;
  int8_t bias_type;
  int32_t flags;
  int32_t model_type;
  int32_t external_model_size;
  const uint8_t* external_model;
  float model_output_scale;
  int32_t output_function;
  int32_t num_state_tensors;
};

struct FrontendToNNInputStackerConfig {
  int16_t stacked_frame_left_context;
  int16_t stacked_frame_right_context;
  int32_t stacked_frame_step;  // below 1 means 1
  int32_t rewind_steps;
  int32_t process_steps;
};

struct FrontendToNNInputConfig {
  FrontendToNNInputStackerConfig stacker;
  int8_t num_nn_input_channels;
};

extern const StructSpec kTwoDPatchConfigSpec;
extern const StructSpec kLayerConfigSpec;
extern const StructSpec kNeuralNetConfigSpec;
extern const StructSpec kFrontendToNNInputStackerConfigSpec;
extern const StructSpec kFrontendToNNInputConfigSpec;

}  // namespace speech_fendle
