// Model files loaded and run through the runner, with the Svdf3D operation:
// whole files, or byte changes to a small valid model.
#include <cstring>
#include <vector>

#include "platform/log/log.h"
#include "platform/tflite/testing/model_builder.h"
#include "speechfront/nn/svdf_3d.h"
#include "speechfront/nn/tflite_runner.h"

namespace {

// Builds a one-operator model whose shapes agree with one another: the 4 inputs split into 2 x 2,
// the state row of 6 is 2 filters x 3 time steps, and the 4 outputs and biases are 2 x 2 filters
// at rank 1. Changing one shape means changing the others that share its factors.
std::vector<uint8_t> BaseModel() {
  using namespace tflite::testing;
  ModelBuilder b;
  int in = b.AddTensor(Tensor({1, 4}));
  int wf = b.AddTensor(Tensor({2, 2, 2}).Type(tflite::schema::TensorType_INT8)
                           .Data(Int8Bytes({1, -2, 3, -4, 5, -6, 7, -8})).Scales({0.1f}).ZeroPoints({0}));
  int wt = b.AddTensor(Tensor({2, 2, 3}).Type(tflite::schema::TensorType_INT8)
                           .Data(Int8Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})).Scales({0.2f}).ZeroPoints({0}));
  int bias = b.AddTensor(Tensor({4}).Data(FloatBytes({0.1f, 0.2f, 0.3f, 0.4f})));
  int state = b.AddTensor(Tensor({2, 1, 6}).Variable());
  int out = b.AddTensor(Tensor({1, 4}));
  b.AddOperator(Op(b.AddCustomCode(speech_fendle::kSvdf3DName), {in, wf, wt, bias, state}, {out})
                    .Custom(FlexMap([](flexbuffers::Builder& f) {
                      f.Int("rank", 1);
                      f.String("fused_activation_function", "RELU");
                      f.Bool("float_weights_time_initialized", false);
                    })));
  b.SetInputs({in});
  b.SetOutputs({out});
  return b.Build();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The comma expression installs the silent sink and yields true, so the static initializer does
  // it once, on the first call.
  static const bool quiet = (platform::log::SetSink([](auto, auto, auto) {}), true);
  static const std::vector<uint8_t> base = BaseModel();
  (void)quiet;
  std::vector<uint8_t> bytes;
  // Bytes 4 to 7 of a model file hold its identifier. The size test comes first so that memcmp
  // stays within the input.
  if (size >= 8 && std::memcmp(data + 4, "TFL3", 4) == 0) {
    bytes.assign(data, data + size);
  } else {
    bytes = base;
    // Three input bytes make one change: a big-endian 16-bit position, wrapped to the model size,
    // and an XOR mask. 01 02 80 flips the top bit of byte 258 in a model longer than that. An
    // incomplete tail is ignored.
    for (size_t i = 0; i + 2 < size; i += 3) bytes[((data[i] << 8) | data[i + 1]) % bytes.size()] ^= data[i + 2];
  }
  tflite::testing::AlignedBytes aligned(bytes);
  speech_fendle::ModelHandle* model = speech_fendle::LoadModel(aligned.data(), bytes.size(), 0);
  if (model == nullptr) return 0;
  int32_t inputs = 0, first = 0, second = 0, width = 0;
  speech_fendle::InputSize(model, 0, &inputs, &width);
  speech_fendle::OutputSize(model, 0, &first, &width);
  speech_fendle::OutputSize(model, 1, &second, &width);
  std::vector<int16_t> features(static_cast<size_t>(inputs), 1234);
  // The extra element keeps the buffer non-empty when both output counts are zero.
  std::vector<int32_t> scores(static_cast<size_t>(first) + static_cast<size_t>(second) + 1);
  speech_fendle::SetInput(model, features.data(), inputs, 256);
  if (speech_fendle::Invoke(model)) speech_fendle::ReadOutputs(model, scores.data(), 0, 1.0f);
  speech_fendle::DestroyModel(model);
  return 0;
}
