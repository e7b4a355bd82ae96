// Network configuration blobs through the set-up and, when it succeeds, a few
// evaluated frames: whole blobs, or byte changes to one of a few valid networks.
#include <cstring>
#include <vector>

#include "platform/log/log.h"
#include "speechfront/nn/nn_evaluate.h"
#include "speechfront/nn/testing/network_builder.h"

namespace {

using namespace speech_fendle;
using namespace speech_fendle::testing;

std::vector<std::vector<uint8_t>> BaseNetworks() {
  std::vector<std::vector<uint8_t>> out;
  {
    // The 8 inputs take four runs of the 2-output layer before this one, and the delay of 2 makes
    // the windows of successive runs overlap.
    LayerSpec second = FullyConnectedLayer(8, 4, std::vector<int8_t>(32, 3), {1, 2, 3, 4}, 2);
    second.delay_before_output = 2;
    LayerSpec pool;
    pool.filter_type = kMaxPool;
    pool.patch = {1, 2, 1, 2, 1, 0, 0};
    pool.input_dimension = 4;
    pool.output_dimension = 2;
    NetworkBuilder b;
    b.Add(FullyConnectedLayer(6, 2, {1, -2, 3, -4, 5, -6, 7, 8, 9, 10, 11, 12}, {5, -5}, 1))
        .Add(second)
        .Add(pool)
        .Add(FullyConnectedLayer(2, 2, {1, 2, 3, 4}, {0, 0}, 1))
        .OutputFunction(1);
    out.push_back(b.Encode());
  }
  {
    LayerSpec conv;
    conv.filter_type = kStreamingConvolution;
    // The 6 outputs come from 2 filters, one for each bias, with 3 positions apiece. Each filter
    // owns 8 of the 16 weights.
    conv.patch = {1, 2, 1, 2, 2, 0, 0};
    conv.input_dimension = 24;
    conv.output_dimension = 6;
    conv.weights_stride = 8;
    conv.weights.assign(16, 2);
    conv.biases = {1, -1};
    LayerSpec rows;
    rows.filter_type = kConvolution;
    // Patches of 2 rows over 6 input rows with padding keep 6 rows, and 2 filters make that the 12
    // outputs declared below.
    rows.patch = {2, 1, 1, 1, 1, 6, 1};
    rows.input_dimension = 6;
    rows.output_dimension = 12;
    rows.weights_stride = 2;
    rows.weights = {1, 1, 1, -1};
    rows.biases = {0, 3};
    NetworkBuilder b;
    b.Add(conv).Add(rows).Add(FullyConnectedLayer(12, 1, std::vector<int8_t>(12, 1), {0}, 1))
        .OutputFunction(3);
    out.push_back(b.Encode());
  }
  return out;
}

// Runtimes are not created for networks whose buffers would not fit a fuzz run.
bool Small(const NnModel& model) {
  // The sum is kept in 64 bits because changed blobs can declare large dimensions for many layers.
  // The sum and the scratch size must each stay below 2^20.
  int64_t total = NnInputPadded(model);
  for (uint32_t i = 0; i < model.num_layers; ++i) {
    total += model.layers[i].input_dimension + model.layers[i].output_dimension;
  }
  return total < (1 << 20) && model.scratch_bytes < (1 << 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (platform::log::SetSink([](auto, auto, auto) {}), true);
  static const std::vector<std::vector<uint8_t>> bases = BaseNetworks();
  (void)quiet;
  if (size == 0) return 0;
  std::vector<uint8_t> bytes;
  // The first byte selects the mode. The magic value means the rest is a complete blob, and other
  // values pick a base network by remainder, with the changes starting at byte 1.
  if (data[0] == kNeuralNetConfigMagic) {
    bytes.assign(data + 1, data + size);
  } else {
    bytes = bases[data[0] % bases.size()];
    for (size_t i = 1; i + 2 < size; i += 3) {
      bytes[((data[i] << 8) | data[i + 1]) % bytes.size()] ^= data[i + 2];
    }
  }
  tflite::testing::AlignedBytes aligned(bytes);
  SpeechArena arena = SpeechArena::Create();
  TaggedStructReader reader{aligned.data(), aligned.size(), 0};
  auto* config = ReadTaggedStructAs<NeuralNetConfig>(kNeuralNetConfigSpec, reader, arena);
  // A config that could not be read skips model creation, so a single null test covers both
  // failures.
  NnModel* model = config == nullptr ? nullptr : CreateNnModel(1, *config, nullptr, arena);
  if (model != nullptr && Small(*model)) {
    NnInputView view{};
    view.step = 1;
    view.process_steps = 1;
    NnRuntime* runtime = CreateNnRuntime(view, *model, arena);
    if (runtime != nullptr) {
      // One element beyond the padded input size keeps the vector non-empty.
      std::vector<int16_t> input(static_cast<size_t>(NnInputPadded(*model)) + 1, 0);
      // The cast wraps to 16 bits and so mixes signs: element 33 is 32241 and element 34 is
      // -32318.
      for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<int16_t>(i * 977);
      // Four frames are the fewest that fill the 8-input window of the first base network, whose
      // first layer gives 2 outputs per frame.
      for (int frame = 0; frame < 4; ++frame) EvaluateNetwork(input.data(), *model, *runtime);
      DestroyNnRuntime(runtime);
    }
  }
  // The config, model and runtime are all created with this arena, so it goes last, after
  // DestroyNnRuntime.
  arena.Destroy();
  return 0;
}
