#include "speechfront/nn/tflite_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "platform/tflite/builtin_op.h"
#include "platform/tflite/testing/model_builder.h"
#include "platform/tflite/testing/sample_models.h"
#include "speechfront/nn/op_resolver.h"
#include "speechfront/nn/svdf_3d.h"
#include "testing/systest/child.h"

namespace speech_fendle {
namespace {

using platform::log::CaptureSink;
using tflite::testing::FloatBytes;
using tflite::testing::Int8Bytes;
using tflite::testing::ModelBuilder;
using tflite::testing::Op;
using tflite::testing::Tensor;
namespace schema = tflite::schema;

struct Loaded {
  Loaded(const std::vector<uint8_t>& bytes, int num_state_tensors = 0) : model(bytes) {
    handle = LoadModel(model.data(), model.size(), num_state_tensors);
  }
  ~Loaded() { DestroyModel(handle); }
  tflite::testing::AlignedBytes model;
  ModelHandle* handle;
};

// input (type) [1, n] -> one operator -> output [1, n]
std::vector<uint8_t> PassThroughModel(int8_t input_type, std::vector<float> scales, int32_t op,
                                      int8_t output_type, std::vector<float> output_scales = {}) {
  ModelBuilder b;
  int in = b.AddTensor(Tensor({1, 4}).Type(input_type).Scales(scales).ZeroPoints(std::vector<int64_t>(scales.size(), 0)));
  int out = b.AddTensor(Tensor({1, 4}).Type(output_type).Scales(output_scales).ZeroPoints(std::vector<int64_t>(output_scales.size(), 0)));
  b.AddOperator(Op(b.AddOperatorCode(op, op == tflite::BuiltinOperator_DEQUANTIZE ? 2 : 1), {in}, {out}));
  b.SetInputs({in});
  b.SetOutputs({out});
  return b.Build();
}

TEST(TfliteRunner, LoadsAVersion3ModelAndRefusesOthers) {
  std::vector<uint8_t> good =
      PassThroughModel(schema::TensorType_FLOAT32, {}, tflite::BuiltinOperator_RESHAPE,
                       schema::TensorType_FLOAT32);
  EXPECT_NE(Loaded(good).handle, nullptr);

  std::vector<uint8_t> identifier = good;
  identifier[7] = '2';
  EXPECT_EQ(Loaded(identifier).handle, nullptr);
  EXPECT_EQ(Loaded(std::vector<uint8_t>(good.begin(), good.begin() + 6)).handle, nullptr);

  ModelBuilder b;
  int in = b.AddTensor(Tensor({4}));
  int out = b.AddTensor(Tensor({4}));
  b.AddOperator(Op(b.AddOperatorCode(tflite::BuiltinOperator_RESHAPE), {in}, {out}));
  b.SetInputs({in});
  b.SetOutputs({out});
  CaptureSink capture;
  EXPECT_EQ(Loaded(b.Build(ModelBuilder::Version(2))).handle, nullptr);
  EXPECT_EQ(Loaded(b.Build(ModelBuilder::WithoutVersion())).handle, nullptr);
  // Truncated: the verifier refuses before any offset is followed.
  EXPECT_EQ(Loaded(std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 3)).handle,
            nullptr);
}

TEST(TfliteRunner, RefusesOperatorsOutsideTheResolversVersionsOrWithoutAKernel) {
  struct Case {
    int32_t op;
    int version;
    std::string message;
  };
  const Case cases[] = {
      {tflite::BuiltinOperator_RESHAPE, 5, "Didn't find op for builtin opcode 'RESHAPE' version '5'."},
      {tflite::BuiltinOperator_DEQUANTIZE, 1, "Didn't find op for builtin opcode 'DEQUANTIZE' version '1'."},
      {tflite::BuiltinOperator_STRIDED_SLICE, 4, "This operator has no kernel in this interpreter."},
      {tflite::BuiltinOperator_SUB, 1, "This operator has no kernel in this interpreter."},
  };
  for (const Case& c : cases) {
    ModelBuilder b;
    int in = b.AddTensor(Tensor({4}));
    int out = b.AddTensor(Tensor({4}));
    b.AddOperator(Op(b.AddOperatorCode(c.op, c.version), {in}, {out}));
    b.SetInputs({in});
    b.SetOutputs({out});
    CaptureSink capture;
    EXPECT_EQ(Loaded(b.Build()).handle, nullptr) << c.message;
    std::vector<std::string> log = capture.Texts("tflite");
    EXPECT_NE(std::find(log.begin(), log.end(), c.message), log.end())
        << ::testing::PrintToString(log);
  }
}

TEST(TfliteRunner, ResolverRegistersTheOperationSet) {
  HotwordSpeakerIdCustomOpResolver resolver;
  std::set<int32_t> builtins;
  for (int32_t code = 0; code < 200; ++code) {
    for (int version = 1; version <= 9; ++version) {
      if (resolver.FindOp(code, version) != nullptr) builtins.insert(code);
    }
  }
  EXPECT_EQ(builtins.size(), 53u);
  EXPECT_NE(resolver.FindOp(tflite::BuiltinOperator_FULLY_CONNECTED, 9), nullptr);
  EXPECT_EQ(resolver.FindOp(tflite::BuiltinOperator_FULLY_CONNECTED, 10), nullptr);
  EXPECT_EQ(resolver.FindOp(tflite::BuiltinOperator_DEQUANTIZE, 1), nullptr);
  EXPECT_NE(resolver.FindOp(tflite::BuiltinOperator_BROADCAST_TO, 2), nullptr);
  EXPECT_EQ(resolver.FindOp(tflite::BuiltinOperator_BROADCAST_TO, 1), nullptr);
  EXPECT_NE(resolver.FindOp(tflite::BuiltinOperator_DEPTHWISE_CONV_2D, 6), nullptr);
  EXPECT_NE(resolver.FindOp("Svdf3D", 1), nullptr);
  EXPECT_EQ(resolver.FindOp("Svdf3D", 2), nullptr);
  EXPECT_EQ(resolver.CustomCount(), 1u);
}

TEST(TfliteRunner, FloatInputsAreDividedByTheScaleAndFloatOutputsTruncated) {
  Loaded loaded(PassThroughModel(schema::TensorType_FLOAT32, {}, tflite::BuiltinOperator_RESHAPE,
                                 schema::TensorType_FLOAT32));
  ASSERT_NE(loaded.handle, nullptr);
  const int16_t features[4] = {-3, 5, 32767, -32768};
  ASSERT_TRUE(SetInput(loaded.handle, features, 4, 2));
  ASSERT_TRUE(Invoke(loaded.handle));
  int32_t out[4];
  ASSERT_TRUE(ReadOutputs(loaded.handle, out, 0, 1.0f));
  EXPECT_EQ(std::vector<int32_t>(out, out + 4), (std::vector<int32_t>{-1, 2, 16383, -16384}));
  ASSERT_TRUE(ReadOutputs(loaded.handle, out, 0, 1e10f));  // saturated to 32 bits
  EXPECT_EQ(std::vector<int32_t>(out, out + 4),
            (std::vector<int32_t>{INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN}));
  CaptureSink capture;
  const int16_t five[5] = {};
  EXPECT_FALSE(SetInput(loaded.handle, five, 5, 2));  // more values than the tensor holds
}

TEST(TfliteRunner, Int16InputsAreCopiedWhenTheTensorScaleMatches) {
  // int16 in (scale 1/256) -> DEQUANTIZE -> float out: reading with scale 256
  // gives back the 16-bit values.
  Loaded loaded(PassThroughModel(schema::TensorType_INT16, {1.0f / 256}, tflite::BuiltinOperator_DEQUANTIZE,
                                 schema::TensorType_FLOAT32));
  ASSERT_NE(loaded.handle, nullptr);
  const int16_t features[4] = {0, 1, -300, 32767};
  ASSERT_TRUE(SetInput(loaded.handle, features, 4, 256));
  ASSERT_TRUE(Invoke(loaded.handle));
  int32_t out[4];
  ASSERT_TRUE(ReadOutputs(loaded.handle, out, 0, 256.0f));
  EXPECT_EQ(std::vector<int32_t>(out, out + 4), (std::vector<int32_t>{0, 1, -300, 32767}));
  CaptureSink capture;
  EXPECT_FALSE(SetInput(loaded.handle, features, 4, 255));
  EXPECT_EQ(capture.Texts("SpeechFendle").size(), 1u);
}

TEST(TfliteRunner, Int8InputsKeepBits7To14WithTheTopBitInverted) {
  // int8 in (scale 1) -> DEQUANTIZE -> float out: the output is the stored byte.
  Loaded loaded(PassThroughModel(schema::TensorType_INT8, {1.0f}, tflite::BuiltinOperator_DEQUANTIZE,
                                 schema::TensorType_FLOAT32));
  ASSERT_NE(loaded.handle, nullptr);
  struct Case {
    int16_t feature;
    int32_t stored;
  };
  const Case cases[] = {{0, -128},     {63, -128},     {64, -127},    {191, -127},
                        {192, -126},   {16384, 0},     {32703, 127},  {32704, 127},
                        {32767, 127},  {-1, -128},     {-65, 127}};
  for (size_t start = 0; start < std::size(cases); start += 4) {
    int16_t features[4] = {};
    size_t n = std::min<size_t>(4, std::size(cases) - start);
    for (size_t i = 0; i < n; ++i) features[i] = cases[start + i].feature;
    ASSERT_TRUE(SetInput(loaded.handle, features, 4, 1));
    ASSERT_TRUE(Invoke(loaded.handle));
    int32_t out[4];
    ASSERT_TRUE(ReadOutputs(loaded.handle, out, 0, 1.0f));
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(out[i], cases[start + i].stored) << "feature " << cases[start + i].feature;
    }
  }
}

TEST(TfliteRunner, Int8OutputsAreScaledBy256AndInt32OutputsCopied) {
  // float in -> QUANTIZE (scale 0.5) -> int8 out
  Loaded int8_model(PassThroughModel(schema::TensorType_FLOAT32, {}, tflite::BuiltinOperator_QUANTIZE,
                                     schema::TensorType_INT8, {0.5f}));
  ASSERT_NE(int8_model.handle, nullptr);
  const int16_t features[4] = {2, -3, 200, -200};  // /1 then /0.5: 4, -6, clamped 127, -128
  ASSERT_TRUE(SetInput(int8_model.handle, features, 4, 1));
  ASSERT_TRUE(Invoke(int8_model.handle));
  int32_t out[4];
  ASSERT_TRUE(ReadOutputs(int8_model.handle, out, 0, 1.0f));
  EXPECT_EQ(std::vector<int32_t>(out, out + 4), (std::vector<int32_t>{1024, -1536, 32512, -32768}));

  // float in -> FULLY_CONNECTED (identity weights) -> int32 out
  ModelBuilder b;
  int in = b.AddTensor(Tensor({1, 2}));
  int w = b.AddTensor(Tensor({2, 2}).Data(FloatBytes({1, 0, 0, 1})));
  int o = b.AddTensor(Tensor({1, 2}).Type(schema::TensorType_INT32));
  b.AddOperator(Op(b.AddOperatorCode(tflite::BuiltinOperator_FULLY_CONNECTED), {in, w, -1}, {o}));
  b.SetInputs({in});
  b.SetOutputs({o});
  Loaded int32_model(b.Build());
  ASSERT_NE(int32_model.handle, nullptr);
  const int16_t values[2] = {-70, 12345};
  ASSERT_TRUE(SetInput(int32_model.handle, values, 2, 1));
  ASSERT_TRUE(Invoke(int32_model.handle));
  ASSERT_TRUE(ReadOutputs(int32_model.handle, out, 0, 99.0f));  // the scale is not applied
  EXPECT_EQ(out[0], -70);
  EXPECT_EQ(out[1], 12345);
}

TEST(TfliteRunner, OutputsOfOtherTypesAreRefusedAtLoad) {
  CaptureSink capture;
  EXPECT_EQ(Loaded(PassThroughModel(schema::TensorType_FLOAT32, {}, tflite::BuiltinOperator_QUANTIZE,
                                    schema::TensorType_INT16, {0.5f}))
                .handle,
            nullptr);
  EXPECT_EQ(capture.Texts("SpeechFendle"), std::vector<std::string>{"Unsupported output tensor type."});
}

// features [1, 2] and state [1, 2] in; score = features + state, new state =
// relu(score) out. With one state tensor only the score is read, and the new
// state goes back into input 1. A wide state is the score twice, [1, 4], which
// no longer fits input 1.
std::vector<uint8_t> StatefulModel(bool wide_state = false) {
  ModelBuilder b;
  int features = b.AddTensor(Tensor({1, 2}));
  int state_in = b.AddTensor(Tensor({1, 2}));
  int score = b.AddTensor(Tensor({1, 2}));
  int state_out = b.AddTensor(Tensor({1, wide_state ? 4 : 2}));
  b.AddOperator(Op(b.AddOperatorCode(tflite::BuiltinOperator_ADD), {features, state_in}, {score}));
  if (wide_state) {
    b.AddOperator(Op(b.AddOperatorCode(tflite::BuiltinOperator_CONCATENATION), {score, score},
                     {state_out})
                      .Options(schema::BuiltinOptions_ConcatenationOptions,
                               tflite::testing::ConcatenationOptions(-1)));
  } else {
    b.AddOperator(Op(b.AddOperatorCode(tflite::BuiltinOperator_RELU), {score}, {state_out}));
  }
  b.SetInputs({features, state_in});
  b.SetOutputs({score, state_out});
  return b.Build();
}

TEST(TfliteRunner, StateOutputsAreFedBackIntoInputOne) {
  Loaded loaded(StatefulModel(), 1);
  ASSERT_NE(loaded.handle, nullptr);
  int32_t count = -1, width = -1;
  InputSize(loaded.handle, 0, &count, &width);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(width, 2);
  OutputSize(loaded.handle, 1, &count, &width);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(width, 4);
  EXPECT_TRUE(OutputSize(loaded.handle, 2, &count, &width));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(width, 0);
  EXPECT_TRUE(InputSize(loaded.handle, -1, &count, &width));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(RealOutputCount(loaded.handle, 1), 1);
  EXPECT_EQ(RealOutputCount(nullptr, 1), 0);

  const int16_t features[2] = {3, -5};
  int32_t out[4] = {-7, -7, -7, -7};
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(SetInput(loaded.handle, features, 2, 1));
    CopyState(loaded.handle, 1, 1);
    ASSERT_TRUE(Invoke(loaded.handle));
    ASSERT_TRUE(ReadOutputs(loaded.handle, out, 1, 1.0f));
  }
  // score = features + relu(previous score): 3, 6, 9 and -5 each time.
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(out[1], -5);
  EXPECT_EQ(out[2], -7);  // only output 0 is read
  // Cleared state: the next score starts again from the features.
  ClearState(loaded.handle, 1);
  ASSERT_TRUE(SetInput(loaded.handle, features, 2, 1));
  CopyState(loaded.handle, 1, 1);
  ASSERT_TRUE(Invoke(loaded.handle));
  ASSERT_TRUE(ReadOutputs(loaded.handle, out, 1, 1.0f));
  EXPECT_EQ(out[0], 3);

  // Without state tensors both outputs are read, one after the other.
  Loaded both(StatefulModel(), 0);
  ASSERT_NE(both.handle, nullptr);
  ASSERT_TRUE(SetInput(both.handle, features, 2, 1));
  ASSERT_TRUE(Invoke(both.handle));
  ASSERT_TRUE(ReadOutputs(both.handle, out, 0, 1.0f));
  EXPECT_EQ(std::vector<int32_t>(out, out + 4), (std::vector<int32_t>{3, -5, 3, 0}));
}

TEST(TfliteRunner, AStateOutputMustMatchItsInputInSize) {
  CaptureSink capture;
  EXPECT_EQ(Loaded(StatefulModel(/*wide_state=*/true), 1).handle, nullptr);
  EXPECT_EQ(capture.Texts("SpeechFendle"),
            std::vector<std::string>{"State output 1 does not match input 1 in size.\n"});
  EXPECT_EQ(Loaded(StatefulModel(), 3).handle, nullptr);  // more state tensors than outputs
}

// Models far past any speech network are refused at load, at once and with
// their reason; should one load, the child runs it for a second of 10 ms
// network steps, and its deadline only tells a load that ends from one that
// does not.
TEST(TfliteRunner, RefusesHugeGraphsAtLoadWithoutAWorkOrScanPastTheirSize) {
  for (const tflite::testing::HugeModel& huge : tflite::testing::HugeModels()) {
    systest::ChildResult result = systest::RunInChild(
        [&] {
          CaptureSink capture;
          Loaded loaded(huge.bytes);
          if (loaded.handle != nullptr) {
            for (int step = 0; step < 100; ++step) Invoke(loaded.handle);
            return 1;
          }
          return tflite::testing::RefusalStatus(capture.Texts("tflite"), huge.refusal);
        },
        {.deadline = std::chrono::seconds(60)});
    EXPECT_TRUE(result.ok()) << huge.name << ": " << result.Describe();
  }
}

}  // namespace
}  // namespace speech_fendle
