// speechfront/nn/testing/network_builder.h
//
// NetworkBuilder: writes NeuralNetConfig blobs with hand-chosen weights, for
// tests, fuzz seeds and benchmarks. Layers are added in order; Encode() returns
// the tagged-struct bytes, and LoadedNetwork reads them back (from a 16-byte
// aligned copy, as data files are held) into a model and a runtime.
//
// Example:
//   NetworkBuilder b;
//   b.Add(FullyConnectedLayer(2, 2, {1, 0, 0, 1}, {0, 0}, /*scale=*/1));
//   b.Add(FullyConnectedLayer(2, 1, {1, 1}, {0}, 1)).OutputFunction(4);
//   LoadedNetwork net(b.Encode());
//   const uint16_t* scores = net.Evaluate({3, 4});  // {7}
#pragma once

#include <cstdint>
#include <vector>

#include "platform/tflite/testing/model_builder.h"
#include "speechfront/data/speech_arena.h"
#include "speechfront/nn/nn_config.h"
#include "speechfront/nn/nn_model.h"

namespace speech_fendle::testing {

struct LayerSpec {
  int32_t filter_type = kFullyConnected;
  int32_t input_dimension = 0;
  int32_t output_dimension = 0;
  int32_t output_scale = 1;
  int32_t activation_type = 1;  // none
  int32_t weights_stride = 0;   // bytes per weight row (x bytes_per_weight)
  int8_t bytes_per_weight = 1;
  std::vector<int8_t> weights;
  std::vector<int32_t> biases;
  TwoDPatchConfig patch{};
  int8_t patch_dimension = 0;
  int16_t delay_before_output = 0;
  int32_t use_partial_input = 0;
};

// A fully connected layer whose weight rows are `in` bytes apart.
LayerSpec FullyConnectedLayer(int32_t in, int32_t out, std::vector<int8_t> weights,
                              std::vector<int32_t> biases, int32_t output_scale);

class NetworkBuilder {
 public:
  NetworkBuilder& Add(LayerSpec layer);
  NetworkBuilder& OutputFunction(int32_t value) { output_function_ = value; return *this; }
  NetworkBuilder& ModelType(int32_t value) { model_type_ = value; return *this; }
  NetworkBuilder& ModelOutputScale(float value) { model_output_scale_ = value; return *this; }
  // An embedded model file in place of the layers' weights.
  NetworkBuilder& Embedded(std::vector<uint8_t> model, int32_t num_state_tensors);

  // The NeuralNetConfig record over this builder's arrays (valid while it lives).
  NeuralNetConfig Config();
  std::vector<uint8_t> Encode();

 private:
  std::vector<LayerSpec> specs_;
  std::vector<LayerConfig> layers_;
  int32_t output_function_ = 4;
  int32_t model_type_ = kQuantizedModel;
  float model_output_scale_ = 1.0f;
  std::vector<uint8_t> embedded_;
  int32_t num_state_tensors_ = 0;
};

// A network read back from its bytes, with a runtime over a default input view
// (left and right contexts 0 unless given).
class LoadedNetwork {
 public:
  explicit LoadedNetwork(const std::vector<uint8_t>& bytes, int32_t stacker_step = 1,
                         int16_t left = 0, int16_t right = 0);
  ~LoadedNetwork();
  LoadedNetwork(const LoadedNetwork&) = delete;
  LoadedNetwork& operator=(const LoadedNetwork&) = delete;

  bool ok() const { return runtime != nullptr; }
  // The scores of one call, or none; the input is zero-padded to NnInputPadded().
  const uint16_t* Evaluate(const std::vector<int16_t>& input);

  tflite::testing::AlignedBytes bytes;
  SpeechArena arena = SpeechArena::Create();
  NeuralNetConfig* config = nullptr;
  NnModel* model = nullptr;
  NnInputView view{};
  NnRuntime* runtime = nullptr;
  std::vector<int16_t> input;
};

}  // namespace speech_fendle::testing
