#include "speechfront/nn/svdf_3d.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "platform/tflite/builtin_op.h"
#include "platform/tflite/interpreter.h"
#include "platform/tflite/model.h"
#include "platform/tflite/testing/model_builder.h"
#include "speechfront/nn/op_resolver.h"
#include "speechfront/nn/tflite_runner.h"

namespace speech_fendle {
namespace {

using platform::log::CaptureSink;
using tflite::testing::FlexMap;
using tflite::testing::FloatBytes;
using tflite::testing::Int8Bytes;
using tflite::testing::ModelBuilder;
using tflite::testing::Op;
using tflite::testing::Tensor;
using tflite::testing::TensorSpec;
namespace schema = tflite::schema;

struct Svdf3DSpec {
  int batch = 1, channels = 2, features = 2, filters = 2, memory = 2;
  int64_t rank = 1;
  std::string activation = "NONE";
  bool float_weights_time_initialized = false;
  int8_t weight_type = schema::TensorType_FLOAT32;
  float feature_scale = 1.0f, time_scale = 1.0f;
  std::vector<float> weights_feature, weights_time, bias;
  std::vector<int8_t> weights_feature8, weights_time8;
  // Shape overrides, for the prepare failures.
  std::vector<int> input_shape, feature_shape, time_shape, bias_shape, state_shape, output_shape;
  int8_t input_type = schema::TensorType_FLOAT32;
  bool state_is_variable = true;
  bool with_input = true;
  int extra_outputs = 0;
  int inputs = 5;
  bool options = true;
};

std::vector<uint8_t> Svdf3DModel(const Svdf3DSpec& s) {
  ModelBuilder b;
  auto or_default = [](const std::vector<int>& given, std::vector<int> fallback) {
    return given.empty() ? fallback : given;
  };
  const int input_size = s.features * s.channels;
  const int units = static_cast<int>(s.filters / (s.rank > 0 ? s.rank : 1));
  int input = b.AddTensor(Tensor(or_default(s.input_shape, {s.batch, input_size})).Type(s.input_type).Scales(s.input_type == schema::TensorType_FLOAT32 ? std::vector<float>{} : std::vector<float>{1.0f}).ZeroPoints(s.input_type == schema::TensorType_FLOAT32 ? std::vector<int64_t>{} : std::vector<int64_t>{0}));
  const bool eight_bit =
      s.weight_type == schema::TensorType_INT8 || s.weight_type == schema::TensorType_UINT8;
  auto weights = [&](std::vector<int> shape, const std::vector<float>& values,
                     const std::vector<int8_t>& values8, float scale) {
    TensorSpec t = tflite::testing::Tensor(shape).Type(s.weight_type);
    int64_t count = 1;
    for (int d : shape) count *= d;
    if (s.weight_type == schema::TensorType_INT32) {
      t.data = tflite::testing::Int32Bytes(std::vector<int32_t>(static_cast<size_t>(count), 1));
    } else if (eight_bit) {
      std::vector<int8_t> v = values8;
      v.resize(static_cast<size_t>(count));
      t.data = Int8Bytes(v);
      t.scales = {scale};
      t.zero_points = {0};
    } else {
      std::vector<float> v = values;
      v.resize(static_cast<size_t>(count));
      t.data = FloatBytes(v);
    }
    return b.AddTensor(t);
  };
  int wf = weights(or_default(s.feature_shape, {s.channels, s.filters, s.features}), s.weights_feature,
                   s.weights_feature8, s.feature_scale);
  int wt = weights(or_default(s.time_shape, {s.channels, s.filters, s.memory}), s.weights_time,
                   s.weights_time8, s.time_scale);
  int bias = -1;
  if (!s.bias.empty()) {
    std::vector<int> shape = or_default(s.bias_shape, {static_cast<int>(s.bias.size())});
    int64_t count = 1;
    for (int d : shape) count *= d;
    std::vector<float> values = s.bias;
    values.resize(static_cast<size_t>(count));
    bias = b.AddTensor(Tensor(shape).Data(FloatBytes(values)));
  }
  int state = b.AddTensor(Tensor(or_default(s.state_shape, {s.channels, s.batch, s.memory * s.filters})).Variable(s.state_is_variable));
  int output = b.AddTensor(Tensor(or_default(s.output_shape, {s.batch, units * s.channels})));
  std::vector<int> outputs = {output};
  for (int i = 0; i < s.extra_outputs; ++i) outputs.push_back(b.AddTensor(Tensor({1})));
  std::vector<int> inputs = {s.with_input ? input : -1, wf, wt, bias, state};
  inputs.resize(static_cast<size_t>(s.inputs), -1);
  std::vector<uint8_t> options;
  if (s.options) {
    options = FlexMap([&](flexbuffers::Builder& fbb) {
      fbb.Int("rank", s.rank);
      fbb.String("fused_activation_function", s.activation);
      fbb.Bool("float_weights_time_initialized", s.float_weights_time_initialized);
    });
  }
  b.AddOperator(Op(b.AddCustomCode(kSvdf3DName), inputs, outputs).Custom(options));
  b.SetInputs({input});
  b.SetOutputs({output});
  return b.Build();
}

// Runs the model on float inputs given as values / in_scale and returns the
// outputs x out_scale (thousandths by default).
class Runner {
 public:
  explicit Runner(const std::vector<uint8_t>& bytes) : model_(bytes) {
    handle_ = LoadModel(model_.data(), model_.size(), 0);
  }
  ~Runner() { DestroyModel(handle_); }
  ModelHandle* handle() const { return handle_; }
  std::vector<int32_t> Run(const std::vector<int16_t>& values, int32_t in_scale = 1000,
                           float out_scale = 1000.0f) {
    EXPECT_TRUE(SetInput(handle_, values.data(), static_cast<int>(values.size()), in_scale));
    EXPECT_TRUE(Invoke(handle_));
    int32_t count = 0, width = 0;
    OutputSize(handle_, 0, &count, &width);
    std::vector<int32_t> out(static_cast<size_t>(count));
    EXPECT_TRUE(ReadOutputs(handle_, out.data(), 0, out_scale));
    return out;
  }

 private:
  tflite::testing::AlignedBytes model_;
  ModelHandle* handle_;
};

Svdf3DSpec TwoChannels() {
  Svdf3DSpec s;
  s.weights_feature = {1, 0, 0, 1, /* channel 1 */ 1, 1, 2, -1};
  s.weights_time = {1, 10, 2, 20, /* channel 1 */ 3, 30, 4, 40};
  s.bias = {0.5f, 0, 0, -1};
  return s;
}

TEST(Svdf3D, FloatPathFiltersEachChannelOverItsMemory) {
  Runner runner(Svdf3DModel(TwoChannels()));
  ASSERT_NE(runner.handle(), nullptr);
  // Channel 0 reads (1, 2), channel 1 reads (3, 4): feature activations 1, 2 and
  // 7, 2; each filter's memory is then (0, activation).
  EXPECT_EQ(runner.Run({1000, 2000, 3000, 4000}), (std::vector<int32_t>{10500, 40000, 210000, 79000}));
  // Memories (1, 0), (2, 1), (7, 1), (2, 2).
  EXPECT_EQ(runner.Run({0, 1000, 1000, 0}), (std::vector<int32_t>{1500, 24000, 51000, 87000}));
  // A reset empties the memories.
  ResetVariables(runner.handle());
  EXPECT_EQ(runner.Run({1000, 2000, 3000, 4000}), (std::vector<int32_t>{10500, 40000, 210000, 79000}));
}

TEST(Svdf3D, RankTwoSumsConsecutiveFiltersThenAppliesRelu) {
  Svdf3DSpec s;
  s.channels = 1;
  s.features = 3;
  s.filters = 4;
  s.memory = 1;
  s.rank = 2;
  s.activation = "RELU";
  s.weights_feature = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
  s.weights_time = {2, 3, -1, 0.5f};
  s.bias = {0, -10};
  Runner runner(Svdf3DModel(s));
  ASSERT_NE(runner.handle(), nullptr);
  // Activations 1, 2, 3, 6; times 2, 6, -3, 3; units 8 and relu(-10) = 0.
  EXPECT_EQ(runner.Run({1000, 2000, 3000}), (std::vector<int32_t>{8000, 0}));
}

TEST(Svdf3D, HybridPathQuantizesTheInputPerBatch) {
  Svdf3DSpec s;
  s.channels = 1;
  s.features = 2;
  s.filters = 2;
  s.memory = 1;
  s.weight_type = schema::TensorType_INT8;
  s.feature_scale = 0.5f;
  s.time_scale = 0.25f;
  s.weights_feature8 = {2, 4, -6, 2};
  s.weights_time8 = {8, -4};
  Runner runner(Svdf3DModel(s));
  ASSERT_NE(runner.handle(), nullptr);
  // Input (254/128, -65/128): factor 1/64, quantized (127, -32.5 -> -33), times
  // the feature scale 1/2. Activations (254 - 132) / 128 and (-762 - 66) / 128;
  // the time weights are 8 x 0.25 = 2 and -4 x 0.25 = -1. Outputs in 1/1024.
  // (Without the quantization the first would be 1984.)
  EXPECT_EQ(runner.Run({254, -65}, 128, 1024.0f), (std::vector<int32_t>{1952, 6624}));
  // An all-zero input skips the products: with one memory slot per filter the
  // output is the time filter of zero activations.
  EXPECT_EQ(runner.Run({0, 0}, 128, 1024.0f), (std::vector<int32_t>{0, 0}));
}

// Prepare failures, each with its exact text.
TEST(Svdf3D, PrepareFailuresReportTheirCheck) {
  struct Case {
    const char* name;
    std::function<void(Svdf3DSpec&)> change;
    std::string message;
  };
  const std::string src = "tflite/kernels/svdf_3d:";
  const std::vector<Case> cases = {
      {"two outputs", [](Svdf3DSpec& s) { s.extra_outputs = 1; },
       src + "153 node->outputs->size != 1 (2 != 1)"},
      {"four inputs", [](Svdf3DSpec& s) { s.inputs = 4; }, src + "154 node->inputs->size != 5 (4 != 5)"},
      {"no input", [](Svdf3DSpec& s) { s.with_input = false; }, src + "157 input != nullptr was not true."},
      {"int8 input", [](Svdf3DSpec& s) { s.input_type = schema::TensorType_INT8; },
       src + "165 input->type != kTfLiteFloat32 (9 != 1)"},
      {"six filters, rank four",
       [](Svdf3DSpec& s) {
         s.filters = 6;
         s.rank = 4;
       },
       src + "177 num_filters % rank != 0 (2 != 0)"},
      {"input size", [](Svdf3DSpec& s) { s.input_shape = {1, 5}; },
       src + "183 input->dims->data[1] != weights_feature->dims->data[2] * channel_num (5 != 4)"},
      {"time filters", [](Svdf3DSpec& s) { s.time_shape = {2, 3, 2}; },
       src + "184 weights_time->dims->data[1] != num_filters (3 != 2)"},
      {"bias size", [](Svdf3DSpec& s) { s.bias_shape = {3}; },
       src + "188 bias->dims->data[0] != num_units * channel_num (3 != 4)"},
      {"state not variable", [](Svdf3DSpec& s) { s.state_is_variable = false; },
       src + "194 activation_state != nullptr was not true."},
      {"state rank", [](Svdf3DSpec& s) { s.state_shape = {2, 4}; },
       src + "199 NumDimensions(activation_state) != 3 (2 != 3)"},
      {"state channels", [](Svdf3DSpec& s) { s.state_shape = {3, 1, 4}; },
       src + "200 SizeOfDimension(activation_state, 0) != channel_num (3 != 2)"},
      {"state batch", [](Svdf3DSpec& s) { s.state_shape = {2, 2, 4}; },
       src + "201 SizeOfDimension(activation_state, 1) != batch_size (2 != 1)"},
      {"state memory", [](Svdf3DSpec& s) { s.state_shape = {2, 1, 5}; },
       src + "203 SizeOfDimension(activation_state, 2) != memory_size * num_filters (5 != 4)"},
      // Faults the check list did not cover: each refuses the model instead of
      // ending the process or reading past a buffer.
      {"unknown activation", [](Svdf3DSpec& s) { s.activation = "TANH"; },
       src + "108 activation_string == \"RELU\" || activation_string == \"NONE\" was not true."},
      {"rank 0", [](Svdf3DSpec& s) { s.rank = 0; }, src + "176 rank > 0 was not true."},
      {"negative rank", [](Svdf3DSpec& s) { s.rank = -2; }, src + "176 rank > 0 was not true."},
      {"rank 256 kept as a signed byte", [](Svdf3DSpec& s) { s.rank = 256; },
       src + "176 rank > 0 was not true."},
      {"no options", [](Svdf3DSpec& s) { s.options = false; },
       src + "96 op_data != nullptr && op_data->options_valid was not true."},
      {"feature weights of rank 2", [](Svdf3DSpec& s) { s.feature_shape = {2, 4}; },
       src + "167 NumDimensions(weights_feature) != 3 (2 != 3)"},
      {"time weights for fewer channels", [](Svdf3DSpec& s) { s.time_shape = {1, 2, 2}; },
       src + "185 weights_time->dims->data[0] != channel_num (1 != 2)"},
      {"no memory", [](Svdf3DSpec& s) {
         s.memory = 0;
       },
       src + "178 memory_size > 0 was not true."},
  };
  for (const Case& c : cases) {
    Svdf3DSpec spec = TwoChannels();
    c.change(spec);
    CaptureSink capture;
    tflite::testing::AlignedBytes model(Svdf3DModel(spec));
    ModelHandle* handle = LoadModel(model.data(), model.size(), 0);
    EXPECT_EQ(handle, nullptr) << c.name;
    DestroyModel(handle);
    std::vector<std::string> log = capture.Texts("tflite");
    ASSERT_FALSE(log.empty()) << c.name;
    EXPECT_EQ(log[0], c.message) << c.name;
  }
}

TEST(Svdf3D, WeightsOfAnotherTypeFailAtInvoke) {
  Svdf3DSpec s = TwoChannels();
  s.weight_type = schema::TensorType_INT32;
  s.bias.clear();
  tflite::testing::AlignedBytes model(Svdf3DModel(s));
  CaptureSink capture;
  ModelHandle* handle = LoadModel(model.data(), model.size(), 0);
  // int32 weights: prepare accepts them, invoke reports the type.
  ASSERT_NE(handle, nullptr) << ::testing::PrintToString(capture.Texts());
  EXPECT_FALSE(Invoke(handle));
  std::vector<std::string> log = capture.Texts("tflite");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "Type 2 not currently supported.");
  DestroyModel(handle);
}

// The operation reports its multiply-adds, so that the interpreter's sum of an
// invoke's work over the graph counts them with the elements it touches.
TEST(Svdf3D, ItsMultiplyAddsCountInTheModelsWork) {
  Svdf3DSpec s;
  s.channels = 3;
  s.filters = 16;
  s.features = 40;
  s.memory = 8;
  tflite::testing::AlignedBytes file(Svdf3DModel(s));
  auto model = tflite::FlatBufferModel::VerifyAndBuildFromBuffer(file.data(), file.size());
  ASSERT_NE(model, nullptr);
  HotwordSpeakerIdCustomOpResolver resolver;
  std::unique_ptr<tflite::Interpreter> interpreter;
  ASSERT_EQ(tflite::InterpreterBuilder(*model, resolver)(&interpreter), kTfLiteOk);
  ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
  const int64_t multiply_adds =
      int64_t{s.batch} * s.channels * s.filters * (s.features + s.memory);
  // The weights alone are channels x filters x (features + memory) elements.
  EXPECT_GE(interpreter->work_per_invoke(), 2 * multiply_adds);
  EXPECT_LT(interpreter->work_per_invoke(), 4 * multiply_adds);
}

}  // namespace
}  // namespace speech_fendle
