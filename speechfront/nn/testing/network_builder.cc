/*
 * Turns layer descriptions into a serialized network and loads such bytes back into something that
 * can be evaluated. The builder owns the weight and bias arrays, Config lays a record of pointers
 * over them, and Encode serializes that record. Loading goes the other way in three stages,
 * config, model and runtime, all placed in one arena, and stops at the first that fails.
 */
#include "speechfront/nn/testing/network_builder.h"

#include <algorithm>

#include "speechfront/nn/nn_evaluate.h"

namespace speech_fendle::testing {

// Weights are given row by row, one row of `in` bytes per output; the stride equals the input
// size, so rows are packed without padding.
LayerSpec FullyConnectedLayer(int32_t in, int32_t out, std::vector<int8_t> weights,
                              std::vector<int32_t> biases, int32_t output_scale) {
  LayerSpec layer;
  layer.input_dimension = in;
  layer.output_dimension = out;
  layer.weights_stride = in;
  layer.weights = std::move(weights);
  layer.biases = std::move(biases);
  layer.output_scale = output_scale;
  return layer;
}

NetworkBuilder& NetworkBuilder::Add(LayerSpec layer) {
  specs_.push_back(std::move(layer));
  return *this;
}

// Also switches the model type, so a ModelType call made earlier is overridden.
NetworkBuilder& NetworkBuilder::Embedded(std::vector<uint8_t> model, int32_t num_state_tensors) {
  embedded_ = std::move(model);
  num_state_tensors_ = num_state_tensors;
  model_type_ = kEmbeddedModel;
  return *this;
}

// Rebuilds the layer records on each call. They point into this builder's vectors, so a later Add
// or Config can leave an earlier result dangling.
NeuralNetConfig NetworkBuilder::Config() {
  layers_.clear();
  for (const LayerSpec& s : specs_) {
    LayerConfig c{};
    // Counts weights, not bytes: 80 bytes at 2 bytes each give 40. The maximum avoids dividing by
    // zero.
    c.weights_size = static_cast<int32_t>(s.weights.size()) / std::max<int32_t>(1, s.bytes_per_weight);
    c.biases_size = static_cast<int32_t>(s.biases.size());
    c.bytes_per_weight = s.bytes_per_weight;
    c.bytes_per_bias = 4;
    c.weights = s.weights.empty() ? nullptr : s.weights.data();
    c.biases = s.biases.empty() ? nullptr : s.biases.data();
    c.output_scale = s.output_scale;
    c.input_dimension = s.input_dimension;
    c.output_dimension = s.output_dimension;
    c.weights_stride = s.weights_stride;
    c.activation_type = s.activation_type;
    c.patch_dimension_DEPRECATED = s.patch_dimension;
    c.filter_type = s.filter_type;
    c.patch_info = s.patch;
    c.delay_before_output = s.delay_before_output;
    c.use_partial_input = s.use_partial_input;
    layers_.push_back(c);
  }
  NeuralNetConfig config{};
  config.num_layers = static_cast<int32_t>(layers_.size());
  // Taken after the loop, because push_back may move the records while they are being added.
  config.layers = layers_.empty() ? nullptr : layers_.data();
  config.model_type = model_type_;
  config.external_model_size = static_cast<int32_t>(embedded_.size());
  config.external_model = embedded_.empty() ? nullptr : embedded_.data();
  config.model_output_scale = model_output_scale_;
  config.output_function = output_function_;
  config.num_state_tensors = num_state_tensors_;
  return config;
}

std::vector<uint8_t> NetworkBuilder::Encode() {
  NeuralNetConfig config = Config();
  std::vector<uint8_t> out;
  EncodeTaggedStruct(kNeuralNetConfigSpec, &config, &out);
  return out;
}

LoadedNetwork::LoadedNetwork(const std::vector<uint8_t>& data, int32_t stacker_step, int16_t left,
                             int16_t right)
    : bytes(data) {
  // Reads from the member copy, not from the argument, which may be gone while the network is
  // still in use.
  TaggedStructReader reader{bytes.data(), bytes.size(), 0};
  config = ReadTaggedStructAs<NeuralNetConfig>(kNeuralNetConfigSpec, reader, arena);
  if (config == nullptr) return;
  model = CreateNnModel(stacker_step, *config, nullptr, arena);
  if (model == nullptr) return;
  view.left = left;
  view.right = right;
  view.step = 1;
  view.process_steps = 1;
  view.num_input_channels = 1;
  runtime = CreateNnRuntime(view, *model, arena);
}

LoadedNetwork::~LoadedNetwork() {
  // The runtime was created in the arena, so it is torn down before the arena's memory goes.
  DestroyNnRuntime(runtime);
  arena.Destroy();
}

const uint16_t* LoadedNetwork::Evaluate(const std::vector<int16_t>& values) {
  // Call after ok() is true, since model and runtime are dereferenced. Shorter input is padded
  // with zeros, longer input is cut, and at least one element is kept.
  input.assign(static_cast<size_t>(std::max<int32_t>(NnInputPadded(*model), 1)), 0);
  std::copy_n(values.begin(), std::min(values.size(), input.size()), input.begin());
  return EvaluateNetwork(input.data(), *model, *runtime);
}

}  // namespace speech_fendle::testing
