// Randomly corrupted model files are refused, or load and run, without any
// access outside a buffer (this test runs under AddressSanitizer in the sanitizer
// build) and without ending the process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "platform/log/log.h"
#include "platform/tflite/builtin_op.h"
#include "platform/tflite/testing/model_builder.h"
#include "platform/tflite/testing/sample_models.h"
#include "speechfront/nn/svdf_3d.h"
#include "speechfront/nn/tflite_runner.h"

namespace speech_fendle {
namespace {

using tflite::testing::FlexMap;
using tflite::testing::FloatBytes;
using tflite::testing::Int8Bytes;
using tflite::testing::ModelBuilder;
using tflite::testing::Op;
using tflite::testing::Tensor;
namespace schema = tflite::schema;

// features [1, 6] -> Svdf3D (3 channels, float or 8-bit weights) -> FULLY_CONNECTED
// -> SOFTMAX; plus a state pair (input 1 -> ADD -> last output).
std::vector<uint8_t> SpeechModel(bool hybrid) {
  ModelBuilder b;
  int features = b.AddTensor(Tensor({1, 6}));
  int state_in = b.AddTensor(Tensor({1, 3}));
  // One flag picks the tensor type, the quantization and the data together. The 8-bit form needs a
  // scale and zero point, while the float form leaves both lists empty.
  int8_t type = hybrid ? schema::TensorType_INT8 : schema::TensorType_FLOAT32;
  std::vector<float> scales = hybrid ? std::vector<float>{0.05f} : std::vector<float>{};
  std::vector<int64_t> zeros = hybrid ? std::vector<int64_t>{0} : std::vector<int64_t>{};
  auto weights = [&](std::vector<int> shape, int count) {
    std::vector<float> f(count);
    std::vector<int8_t> q(count);
    // Float weights cycle through -0.4 to 0.4 in steps of 0.1. The 8-bit ones lie between -60 and
    // 66, so the cast loses nothing: i = 5 gives 145 % 127 - 60 = -42.
    for (int i = 0; i < count; ++i) {
      f[i] = 0.1f * static_cast<float>(i % 9) - 0.4f;
      q[i] = static_cast<int8_t>(i * 29 % 127 - 60);
    }
    return b.AddTensor(Tensor(shape).Type(type).Data(hybrid ? Int8Bytes(q) : FloatBytes(f)).Scales(scales).ZeroPoints(zeros));
  };
  // The shapes depend on each other: 6 features are 3 channels x 2, the state row of 20 is 4
  // filters x 5 time steps, and the 6 outputs and biases are 3 channels x 4 filters / rank 2.
  int wf = weights({3, 4, 2}, 24);
  int wt = weights({3, 4, 5}, 60);
  int bias = b.AddTensor(Tensor({6}).Data(FloatBytes({0.1f, 0.2f, 0.3f, -0.1f, -0.2f, -0.3f})));
  int state = b.AddTensor(Tensor({3, 1, 20}).Variable(true));
  int svdf_out = b.AddTensor(Tensor({1, 6}));
  std::vector<float> dense(3 * 6);
  for (size_t i = 0; i < dense.size(); ++i) dense[i] = static_cast<float>(i % 4) - 1.5f;
  int w2 = b.AddTensor(Tensor({3, 6}).Data(FloatBytes(dense)));
  int logits = b.AddTensor(Tensor({1, 3}));
  int scores = b.AddTensor(Tensor({1, 3}));
  int state_out = b.AddTensor(Tensor({1, 3}));
  int svdf = b.AddCustomCode(kSvdf3DName);
  int fc = b.AddOperatorCode(tflite::BuiltinOperator_FULLY_CONNECTED);
  int softmax = b.AddOperatorCode(tflite::BuiltinOperator_SOFTMAX);
  int add = b.AddOperatorCode(tflite::BuiltinOperator_ADD);
  b.AddOperator(Op(svdf, {features, wf, wt, bias, state}, {svdf_out}).Custom(FlexMap([](flexbuffers::Builder& f) {
                   f.Int("rank", 2);
                   f.String("fused_activation_function", "RELU");
                   f.Bool("float_weights_time_initialized", false);
                 })));
  // Input index -1 marks the optional bias of the fully connected operator as absent.
  b.AddOperator(Op(fc, {svdf_out, w2, -1}, {logits}));
  b.AddOperator(Op(softmax, {logits}, {scores}).Options(schema::BuiltinOptions_SoftmaxOptions, tflite::testing::SoftmaxOptions(1.0f)));
  // The new state is logits plus old state, so a state carried from one round to the next changes
  // the following result.
  b.AddOperator(Op(add, {logits, state_in}, {state_out}));
  // The state tensor comes last among both the inputs and the outputs, which matches the
  // num_state_tensors of 1 used with this model.
  b.SetInputs({features, state_in});
  b.SetOutputs({scores, state_out});
  return b.Build();
}

// Loads, feeds, runs and reads a model the way the network evaluation does.
bool Exercise(const std::vector<uint8_t>& bytes, int num_state_tensors, std::mt19937& random) {
  tflite::testing::AlignedBytes aligned(bytes);
  ModelHandle* model = LoadModel(aligned.data(), aligned.size(), num_state_tensors);
  if (model == nullptr) return false;
  // Zero is a usable default here: a count that is not filled in gives an empty feature vector and
  // a one-element output buffer.
  int32_t in_count = 0, width = 0, out0 = 0, out1 = 0;
  InputSize(model, 0, &in_count, &width);
  OutputSize(model, 0, &out0, &width);
  OutputSize(model, 1, &out1, &width);
  std::vector<int16_t> features(static_cast<size_t>(in_count));
  std::vector<int32_t> outputs(static_cast<size_t>(out0 + out1) + 1);
  // Several rounds on one handle let the variable tensors and the copied state of one run feed the
  // next. A failed Invoke skips the read but not the later rounds.
  for (int round = 0; round < 3; ++round) {
    for (int16_t& f : features) f = static_cast<int16_t>(random());
    SetInput(model, features.data(), in_count, 256);
    CopyState(model, 1, num_state_tensors);
    if (Invoke(model)) ReadOutputs(model, outputs.data(), num_state_tensors, 128.0f);
  }
  // Clearing and resetting must come before DestroyModel, and they also run after rounds whose
  // Invoke failed.
  ClearState(model, num_state_tensors);
  ResetVariables(model);
  DestroyModel(model);
  return true;
}

TEST(ModelMutation, CorruptedModelsAreRefusedOrRunSafely) {
  platform::log::Sink previous = platform::log::SetSink([](auto, auto, auto) {});
  // The fixed seed makes the sequence of corruptions repeatable. It is shared with the feature
  // values Exercise draws, so an additional draw anywhere shifts the later trials.
  std::mt19937 random(2024);
  struct Base {
    std::vector<uint8_t> bytes;
    int num_state_tensors;
  };
  const std::vector<Base> bases = {
      {SpeechModel(false), 1}, {SpeechModel(true), 1}, {tflite::testing::KeywordSpottingModel(), 0}};
  // The unchanged models must load first, otherwise a refusal below could not be put down to the
  // corruption.
  for (const Base& base : bases) {
    ASSERT_TRUE(Exercise(base.bytes, base.num_state_tensors, random));
  }
  int loaded = 0, refused = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    // Taking the bases in turn gives each of the three 1000 of the 3000 trials.
    const Base& base = bases[trial % bases.size()];
    std::vector<uint8_t> bytes = base.bytes;
    const int changes = 1 + static_cast<int>(random() % 6);
    for (int c = 0; c < changes; ++c) {
      size_t at = random() % bytes.size();
      // The four kinds are a random byte, a single flipped bit, and the extremes 0xFF and 0. A
      // change can leave a byte as it was, for example when a zero is written over a zero.
      switch (random() % 4) {
        case 0: bytes[at] = static_cast<uint8_t>(random()); break;
        case 1: bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
        case 2: bytes[at] = 0xFF; break;
        default: bytes[at] = 0; break;
      }
    }
    // About one trial in twenty also cuts the file to between 0 and size - 1 bytes, so an empty
    // file can occur.
    if (random() % 20 == 0) bytes.resize(random() % bytes.size());
    // A model counts as loaded once LoadModel returns a handle, even if its Invoke calls then
    // return false.
    if (Exercise(bytes, base.num_state_tensors, random)) {
      ++loaded;
    } else {
      ++refused;
    }
  }
  platform::log::SetSink(previous);
  std::printf("%d corrupted models loaded and ran, %d were refused\n", loaded, refused);
  // Both outcomes occur: the corruption reaches data the loader checks and data
  // it only uses.
  EXPECT_GT(loaded, 100);
  // The two counts add up to 3000, so the two limits together hold each between 101 and 2899.
  EXPECT_GT(refused, 100);
}

}  // namespace
}  // namespace speech_fendle
