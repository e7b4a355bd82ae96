#include "platform/tflite/interpreter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "platform/tflite/builtin_op.h"
#include "platform/tflite/kernel_util.h"
#include "platform/tflite/testing/model_builder.h"
#include "platform/tflite/testing/sample_models.h"
#include "testing/systest/child.h"

namespace tflite {
namespace {

using platform::log::CaptureSink;
using testing::FloatBytes;
using testing::Int32Bytes;
using testing::Int8Bytes;
using testing::ModelBuilder;
using testing::OperatorSpec;
using testing::Op;
using testing::Tensor;
using testing::TensorSpec;

MutableOpResolver AllBuiltins() {
  MutableOpResolver resolver;
  for (BuiltinOperator op :
       {BuiltinOperator_ADD, BuiltinOperator_CONCATENATION, BuiltinOperator_DEQUANTIZE,
        BuiltinOperator_FULLY_CONNECTED, BuiltinOperator_LOGISTIC, BuiltinOperator_MUL,
        BuiltinOperator_QUANTIZE, BuiltinOperator_RELU, BuiltinOperator_RESHAPE,
        BuiltinOperator_SOFTMAX, BuiltinOperator_SVDF, BuiltinOperator_TANH,
        BuiltinOperator_LSTM}) {
    resolver.AddBuiltin(op, BuiltinKernel(op), 1, 4);
  }
  return resolver;
}

// Loads, builds and allocates; the interpreter is none when any step fails.
struct Loaded {
  explicit Loaded(const std::vector<uint8_t>& bytes, const OpResolver& resolver)
      : file(bytes) {
    model = FlatBufferModel::VerifyAndBuildFromBuffer(file.data(), file.size());
    if (model == nullptr) return;
    if (InterpreterBuilder(*model, resolver)(&interpreter) != kTfLiteOk) return;
    allocated = interpreter->AllocateTensors() == kTfLiteOk;
  }
  testing::AlignedBytes file;
  std::unique_ptr<FlatBufferModel> model;
  std::unique_ptr<Interpreter> interpreter;
  bool allocated = false;
};

// in [1, 3] -> FULLY_CONNECTED (2 units, bias, activation) -> out [1, 2]
ModelBuilder FullyConnectedModel(int8_t activation = 0, int version = 1) {
  ModelBuilder b;
  int in = b.AddTensor(Tensor({1, 3}).Name("in"));
  int w = b.AddTensor(Tensor({2, 3}).Data(FloatBytes({1, 2, 3, -1, -1, -1})).Name("w"));
  int bias = b.AddTensor(Tensor({2}).Data(FloatBytes({0.5f, 1.0f})).Name("bias"));
  int out = b.AddTensor(Tensor({1, 2}).Name("out"));
  int fc = b.AddOperatorCode(BuiltinOperator_FULLY_CONNECTED, version);
  b.AddOperator(Op(fc, {in, w, bias}, {out}).Options(schema::BuiltinOptions_FullyConnectedOptions, testing::FullyConnectedOptions(activation)));
  b.SetInputs({in});
  b.SetOutputs({out});
  return b;
}

TEST(Interpreter, RunsAFloatFullyConnectedLayer) {
  MutableOpResolver resolver = AllBuiltins();
  Loaded loaded(FullyConnectedModel().Build(), resolver);
  ASSERT_TRUE(loaded.allocated);
  Interpreter& interpreter = *loaded.interpreter;
  EXPECT_EQ(interpreter.inputs(), std::vector<int>{0});
  EXPECT_EQ(interpreter.outputs(), std::vector<int>{3});
  float* in = interpreter.typed_input_tensor<float>(0);
  in[0] = 1;
  in[1] = 2;
  in[2] = 3;
  ASSERT_EQ(interpreter.Invoke(), kTfLiteOk);
  const float* out = interpreter.typed_output_tensor<float>(0);
  EXPECT_FLOAT_EQ(out[0], 14.5f);  // 1 + 4 + 9 + 0.5
  EXPECT_FLOAT_EQ(out[1], -5.0f);  // -6 + 1
  const TfLiteTensor* output = interpreter.output_tensor(0);
  EXPECT_EQ(output->type, kTfLiteFloat32);
  EXPECT_EQ(output->bytes, 8u);
  EXPECT_STREQ(output->name, "out");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(output->data.raw) % 16, 0u);
}

TEST(Interpreter, AppliesFusedActivations) {
  MutableOpResolver resolver = AllBuiltins();
  for (auto [activation, expected] : {std::pair<int8_t, float>{1, 0.0f}, {2, -1.0f}, {3, 0.0f},
                                      {4, std::tanh(-5.0f)}}) {
    Loaded loaded(FullyConnectedModel(activation).Build(), resolver);
    ASSERT_TRUE(loaded.allocated);
    float* in = loaded.interpreter->typed_input_tensor<float>(0);
    in[0] = 1, in[1] = 2, in[2] = 3;
    ASSERT_EQ(loaded.interpreter->Invoke(), kTfLiteOk);
    EXPECT_FLOAT_EQ(loaded.interpreter->typed_output_tensor<float>(0)[1], expected) << int{activation};
  }
}

TEST(Interpreter, RunsAnInt8FullyConnectedLayerThroughQuantizeAndDequantize) {
  // float in -> QUANTIZE (scale 0.5) -> FC int8 (weights scale 0.25, bias int32
  // scale 0.125) -> int8 out (scale 1) -> DEQUANTIZE -> float out
  ModelBuilder b;
  int in = b.AddTensor(Tensor({1, 2}));
  int q = b.AddTensor(Tensor({1, 2}).Type(schema::TensorType_INT8).Scales({0.5f}).ZeroPoints({0}));
  int w = b.AddTensor(Tensor({1, 2}).Type(schema::TensorType_INT8).Data(Int8Bytes({4, -8})).Scales({0.25f}).ZeroPoints({0}));
  int bias = b.AddTensor(Tensor({1}).Type(schema::TensorType_INT32).Data(Int32Bytes({8})).Scales({0.125f}).ZeroPoints({0}));
  int fc_out = b.AddTensor(Tensor({1, 1}).Type(schema::TensorType_INT8).Scales({1.0f}).ZeroPoints({-10}));
  int out = b.AddTensor(Tensor({1, 1}));
  int quantize = b.AddOperatorCode(BuiltinOperator_QUANTIZE);
  int fc = b.AddOperatorCode(BuiltinOperator_FULLY_CONNECTED);
  int dequantize = b.AddOperatorCode(BuiltinOperator_DEQUANTIZE);
  b.AddOperator(Op(quantize, {in}, {q}));
  b.AddOperator(Op(fc, {q, w, bias}, {fc_out}));
  b.AddOperator(Op(dequantize, {fc_out}, {out}));
  b.SetInputs({in});
  b.SetOutputs({out, fc_out});
  MutableOpResolver resolver = AllBuiltins();
  Loaded loaded(b.Build(), resolver);
  ASSERT_TRUE(loaded.allocated);
  float* x = loaded.interpreter->typed_input_tensor<float>(0);
  x[0] = 3.0f;   // q = 6 -> 3.0
  x[1] = -1.2f;  // q = round(-2.4) = -2 -> -1.0
  ASSERT_EQ(loaded.interpreter->Invoke(), kTfLiteOk);
  // 3 x 1 + (-1) x (-2) + 1 = 6 -> q = 6 - 10 = -4
  EXPECT_EQ(loaded.interpreter->typed_output_tensor<int8_t>(1)[0], -4);
  EXPECT_FLOAT_EQ(loaded.interpreter->typed_output_tensor<float>(0)[0], 6.0f);
}

// SVDF with rank 1, two filters, memory 2: the state keeps the last two feature
// activations of each filter.
TEST(Interpreter, SvdfRemembersPastActivations) {
  ModelBuilder b;
  int in = b.AddTensor(Tensor({1, 2}));
  int wf = b.AddTensor(Tensor({2, 2}).Data(FloatBytes({1, 0, 0, 1})));
  int wt = b.AddTensor(Tensor({2, 2}).Data(FloatBytes({10, 1, 100, 2})));
  int state = b.AddTensor(Tensor({1, 4}).Variable(true));
  int out = b.AddTensor(Tensor({1, 2}));
  int svdf = b.AddOperatorCode(BuiltinOperator_SVDF);
  b.AddOperator(Op(svdf, {in, wf, wt, -1, state}, {out}).Options(schema::BuiltinOptions_SVDFOptions, testing::SvdfOptions(1)));
  b.SetInputs({in});
  b.SetOutputs({out});
  MutableOpResolver resolver = AllBuiltins();
  Loaded loaded(b.Build(), resolver);
  ASSERT_TRUE(loaded.allocated);
  Interpreter& interpreter = *loaded.interpreter;
  EXPECT_EQ(interpreter.variables(), std::vector<int>{state});
  float* x = interpreter.typed_input_tensor<float>(0);
  x[0] = 1, x[1] = 2;
  ASSERT_EQ(interpreter.Invoke(), kTfLiteOk);
  const float* y = interpreter.typed_output_tensor<float>(0);
  EXPECT_FLOAT_EQ(y[0], 1.0f);   // memory (0, 1) . (10, 1)
  EXPECT_FLOAT_EQ(y[1], 4.0f);   // memory (0, 2) . (100, 2)
  x[0] = 3, x[1] = 5;
  ASSERT_EQ(interpreter.Invoke(), kTfLiteOk);
  EXPECT_FLOAT_EQ(y[0], 13.0f);  // (1, 3) . (10, 1)
  EXPECT_FLOAT_EQ(y[1], 210.0f); // (2, 5) . (100, 2)
  interpreter.ResetVariableTensors();
  ASSERT_EQ(interpreter.Invoke(), kTfLiteOk);
  EXPECT_FLOAT_EQ(y[0], 3.0f);
}

TEST(Interpreter, ShapeAndElementwiseKernels) {
  // a [2, 2], b [2] -> ADD (broadcast) -> MUL by a -> RESHAPE [4] -> CONCAT with
  // a reshaped [4] -> LOGISTIC, TANH, RELU, SOFTMAX of the result.
  ModelBuilder b;
  int a = b.AddTensor(Tensor({2, 2}));
  int c = b.AddTensor(Tensor({2}).Data(FloatBytes({1, -1})));
  int sum = b.AddTensor(Tensor({2, 2}));
  int product = b.AddTensor(Tensor({2, 2}));
  int flat = b.AddTensor(Tensor({4}));
  int shape = b.AddTensor(Tensor({2}).Type(schema::TensorType_INT32).Data(Int32Bytes({1, -1})));
  int row = b.AddTensor(Tensor({1, 4}));
  int joined = b.AddTensor(Tensor({2, 4}));
  int relu = b.AddTensor(Tensor({2, 4}));
  int soft = b.AddTensor(Tensor({2, 4}));
  int logistic = b.AddTensor(Tensor({2, 4}));
  int tanh = b.AddTensor(Tensor({2, 4}));
  int add = b.AddOperatorCode(BuiltinOperator_ADD);
  int mul = b.AddOperatorCode(BuiltinOperator_MUL);
  int reshape = b.AddOperatorCode(BuiltinOperator_RESHAPE);
  int concat = b.AddOperatorCode(BuiltinOperator_CONCATENATION);
  int relu_code = b.AddOperatorCode(BuiltinOperator_RELU);
  int softmax = b.AddOperatorCode(BuiltinOperator_SOFTMAX);
  int logistic_code = b.AddOperatorCode(BuiltinOperator_LOGISTIC);
  int tanh_code = b.AddOperatorCode(BuiltinOperator_TANH);
  b.AddOperator(Op(add, {a, c}, {sum}));
  b.AddOperator(Op(mul, {sum, a}, {product}));
  b.AddOperator(Op(reshape, {product}, {flat}).Options(schema::BuiltinOptions_ReshapeOptions, testing::ReshapeOptions({4})));
  b.AddOperator(Op(reshape, {flat, shape}, {row}));
  b.AddOperator(Op(concat, {row, row}, {joined}).Options(schema::BuiltinOptions_ConcatenationOptions, testing::ConcatenationOptions(0)));
  b.AddOperator(Op(relu_code, {joined}, {relu}));
  b.AddOperator(Op(softmax, {joined}, {soft}).Options(schema::BuiltinOptions_SoftmaxOptions, testing::SoftmaxOptions(1.0f)));
  b.AddOperator(Op(logistic_code, {joined}, {logistic}));
  b.AddOperator(Op(tanh_code, {joined}, {tanh}));
  b.SetInputs({a});
  b.SetOutputs({joined, relu, soft, logistic, tanh});
  MutableOpResolver resolver = AllBuiltins();
  Loaded loaded(b.Build(), resolver);
  ASSERT_TRUE(loaded.allocated);
  Interpreter& interpreter = *loaded.interpreter;
  float* x = interpreter.typed_input_tensor<float>(0);
  x[0] = 1, x[1] = 2, x[2] = -3, x[3] = 0.5f;
  ASSERT_EQ(interpreter.Invoke(), kTfLiteOk);
  // (x + (1, -1)) * x = (2, 2, 6, -0.25), twice.
  const std::vector<float> expected = {2, 2, 6, -0.25f, 2, 2, 6, -0.25f};
  const TfLiteTensor* joined_tensor = interpreter.output_tensor(0);
  EXPECT_EQ(joined_tensor->dims->size, 2);
  EXPECT_EQ(joined_tensor->dims->data[0], 2);
  EXPECT_EQ(joined_tensor->dims->data[1], 4);
  float total = 0;
  for (int i = 0; i < 8; ++i) {
    EXPECT_FLOAT_EQ(interpreter.typed_output_tensor<float>(0)[i], expected[i]) << i;
    EXPECT_FLOAT_EQ(interpreter.typed_output_tensor<float>(1)[i], std::max(0.0f, expected[i])) << i;
    EXPECT_FLOAT_EQ(interpreter.typed_output_tensor<float>(3)[i], 1 / (1 + std::exp(-expected[i]))) << i;
    EXPECT_FLOAT_EQ(interpreter.typed_output_tensor<float>(4)[i], std::tanh(expected[i])) << i;
    if (i < 4) total += interpreter.typed_output_tensor<float>(2)[i];
  }
  EXPECT_NEAR(total, 1.0f, 1e-6);
  EXPECT_GT(interpreter.typed_output_tensor<float>(2)[2], 0.9f);
}

// A custom kernel exercising the context calls.
struct ProbeData {
  int first_added = -1;
  void* persistent = nullptr;
};

TfLiteRegistration ProbeRegistration() {
  TfLiteRegistration r{};
  r.init = [](TfLiteContext* context, const char* buffer, size_t length) -> void* {
    auto* data = new ProbeData;
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(std::string(buffer, length), "abc");
    EXPECT_EQ(context->AddTensors(context, 2, &data->first_added), kTfLiteOk);
    data->persistent = context->AllocatePersistentBuffer(context, 64);
    return data;
  };
  r.free = [](TfLiteContext*, void* buffer) { delete static_cast<ProbeData*>(buffer); };
  r.prepare = [](TfLiteContext* context, TfLiteNode* node) -> TfLiteStatus {
    auto* data = static_cast<ProbeData*>(node->user_data);
    TF_LITE_ENSURE(context, data->persistent != nullptr);
    TfLiteIntArrayFree(node->temporaries);
    node->temporaries = TfLiteIntArrayCreate(2);
    node->temporaries->data[0] = data->first_added;
    node->temporaries->data[1] = data->first_added + 1;
    TfLiteTensor* scratch = GetTemporary(context, node, 0);
    scratch->type = kTfLiteInt32;
    scratch->allocation_type = kTfLiteArenaRw;
    TF_LITE_ENSURE_OK(context, context->ResizeTensor(context, scratch, BuildDims({3})));
    TfLiteTensor* kept = GetTemporary(context, node, 1);
    kept->type = kTfLiteFloat32;
    kept->allocation_type = kTfLiteArenaRwPersistent;
    TF_LITE_ENSURE_OK(context, context->ResizeTensor(context, kept, BuildDims({1})));
    const TfLiteTensor* input = GetInput(context, node, 0);
    TF_LITE_ENSURE_EQ(context, NumDimensions(input), 1);
    return context->ResizeTensor(context, GetOutput(context, node, 0), TfLiteIntArrayCopy(input->dims));
  };
  r.invoke = [](TfLiteContext* context, TfLiteNode* node) -> TfLiteStatus {
    TfLiteTensor* scratch = GetTemporary(context, node, 0);
    TfLiteTensor* kept = GetTemporary(context, node, 1);
    // Resizing during invoke is refused.
    TF_LITE_ENSURE(context, context->ResizeTensor(context, scratch, BuildDims({5})) == kTfLiteError);
    scratch->data.i32[2] = 7;
    kept->data.f[0] += 1.0f;  // persists across invokes
    const TfLiteTensor* input = GetInput(context, node, 0);
    TfLiteTensor* output = GetOutput(context, node, 0);
    for (int i = 0; i < input->dims->data[0]; ++i) output->data.f[i] = input->data.f[i] + kept->data.f[0];
    if (input->data.f[0] < 0) {
      context->ReportError(context, "negative input %g", static_cast<double>(input->data.f[0]));
      return kTfLiteError;
    }
    return kTfLiteOk;
  };
  return r;
}

TEST(Interpreter, CustomKernelsUseTheContextCalls) {
  ModelBuilder b;
  int in = b.AddTensor(Tensor({3}));
  int out = b.AddTensor(Tensor({3}));
  int probe = b.AddCustomCode("Probe");
  b.AddOperator(Op(probe, {in}, {out}).Custom({'a', 'b', 'c'}));
  b.SetInputs({in});
  b.SetOutputs({out});
  TfLiteRegistration registration = ProbeRegistration();
  MutableOpResolver resolver;
  resolver.AddCustom("Probe", &registration);
  Loaded loaded(b.Build(), resolver);
  ASSERT_TRUE(loaded.allocated);
  Interpreter& interpreter = *loaded.interpreter;
  EXPECT_EQ(interpreter.tensors_size(), 4u);  // two added by the kernel
  EXPECT_EQ(interpreter.tensor(2)->bytes, 12u);
  interpreter.typed_input_tensor<float>(0)[0] = 1;
  ASSERT_EQ(interpreter.Invoke(), kTfLiteOk);
  ASSERT_EQ(interpreter.Invoke(), kTfLiteOk);
  EXPECT_FLOAT_EQ(interpreter.typed_output_tensor<float>(0)[0], 3.0f);
  // A second allocation keeps the persistent tensor.
  ASSERT_EQ(interpreter.AllocateTensors(), kTfLiteOk);
  ASSERT_EQ(interpreter.Invoke(), kTfLiteOk);
  EXPECT_FLOAT_EQ(interpreter.typed_output_tensor<float>(0)[1], 3.0f);
  CaptureSink capture;
  interpreter.typed_input_tensor<float>(0)[0] = -2;
  EXPECT_EQ(interpreter.Invoke(), kTfLiteError);
  EXPECT_EQ(capture.Texts("tflite"),
            (std::vector<std::string>{"Tensors cannot be resized during invoke.", "negative input -2",
                                      "Node number 0 (Probe) failed to invoke."}));
}

TEST(OpResolver, FindsBuiltinsByVersionRangeAndCustomsByName) {
  TfLiteRegistration registration = ProbeRegistration();
  MutableOpResolver resolver;
  resolver.AddBuiltin(BuiltinOperator_SVDF, BuiltinKernel(BuiltinOperator_SVDF), 1, 4);
  resolver.AddCustom("Probe", &registration, 1, 1);
  EXPECT_EQ(resolver.FindOp(BuiltinOperator_SVDF, 0), nullptr);
  ASSERT_NE(resolver.FindOp(BuiltinOperator_SVDF, 4), nullptr);
  EXPECT_EQ(resolver.FindOp(BuiltinOperator_SVDF, 4)->version, 4);
  EXPECT_EQ(resolver.FindOp(BuiltinOperator_SVDF, 4)->builtin_code, BuiltinOperator_SVDF);
  EXPECT_EQ(resolver.FindOp(BuiltinOperator_SVDF, 5), nullptr);
  EXPECT_EQ(resolver.FindOp(BuiltinOperator_ADD, 1), nullptr);
  ASSERT_NE(resolver.FindOp("Probe", 1), nullptr);
  EXPECT_STREQ(resolver.FindOp("Probe", 1)->custom_name, "Probe");
  EXPECT_EQ(resolver.FindOp("Probe", 2), nullptr);
  EXPECT_EQ(resolver.FindOp("probe", 1), nullptr);
  EXPECT_EQ(resolver.BuiltinCount(), 4u);
}

// Models the interpreter refuses, each with the reason it reports.
TEST(Interpreter, RefusesModelsItCannotRunWithAReason) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string message;  // a reported text that must appear
  };
  std::vector<Case> cases;
  {
    std::vector<uint8_t> bytes = FullyConnectedModel().Build();
    bytes[4] = 'X';
    cases.push_back({"identifier", bytes, "The model's file identifier is not TFL3."});
  }
  cases.push_back({"version 2", FullyConnectedModel().Build(ModelBuilder::Version(2)),
                   "Model version 2 is not supported; this interpreter reads version 3."});
  cases.push_back({"no version", FullyConnectedModel().Build(ModelBuilder::WithoutVersion()),
                   "Model version 0 is not supported; this interpreter reads version 3."});
  {
    std::vector<uint8_t> bytes = FullyConnectedModel().Build();
    bytes.resize(bytes.size() / 2);
    cases.push_back({"truncated", bytes, "The model is not a valid model file: its tables do not verify."});
  }
  cases.push_back({"operator version outside the range", FullyConnectedModel(0, 5).Build(),
                   "Didn't find op for builtin opcode 'FULLY_CONNECTED' version '5'."});
  cases.push_back({"unknown fused activation", FullyConnectedModel(9).Build(),
                   "Operator 0 (FULLY_CONNECTED) has unsupported fused activation 9."});
  {
    ModelBuilder b = FullyConnectedModel();
    b.AddOperator(Op(b.AddOperatorCode(BuiltinOperator_LSTM), {3}, {0}));
    cases.push_back({"writes a graph input read before", b.Build(),
                     "Operator 0 reads tensor 0 before operator 1 writes it."});
  }
  {
    ModelBuilder b;
    int in = b.AddTensor(Tensor({2}));
    int out = b.AddTensor(Tensor({2}));
    b.AddOperator(Op(b.AddOperatorCode(BuiltinOperator_LSTM), {in}, {out}));
    b.SetInputs({in});
    b.SetOutputs({out});
    cases.push_back({"operator without a kernel", b.Build(),
                     "This operator has no kernel in this interpreter."});
  }
  {
    ModelBuilder b;
    int in = b.AddTensor(Tensor({2}));
    int out = b.AddTensor(Tensor({2}));
    b.AddOperator(Op(b.AddCustomCode("Nothing"), {in}, {out}));
    b.SetInputs({in});
    b.SetOutputs({out});
    cases.push_back({"unknown custom operator", b.Build(),
                     "Didn't find custom operator 'Nothing' version '1'."});
  }
  {
    ModelBuilder b;
    int in = b.AddTensor(Tensor({1, 3}));
    int w = b.AddTensor(Tensor({2, 3}).Data(FloatBytes({1, 2, 3, 4, 5})));
    int out = b.AddTensor(Tensor({1, 2}));
    b.AddOperator(Op(b.AddOperatorCode(BuiltinOperator_FULLY_CONNECTED), {in, w, -1}, {out}));
    b.SetInputs({in});
    b.SetOutputs({out});
    cases.push_back({"constant data of the wrong size", b.Build(),
                     "Tensor 1 ('') has 20 bytes of data for a shape of 24 bytes."});
  }
  {
    ModelBuilder b;
    int in = b.AddTensor(Tensor({1, 3}));
    int w = b.AddTensor(Tensor({2, 3}).Data(FloatBytes({1, 2, 3, 4, 5, 6})));
    b.AddOperator(Op(b.AddOperatorCode(BuiltinOperator_FULLY_CONNECTED), {in, w, 7}, {w}));
    b.SetInputs({in});
    cases.push_back({"tensor index out of range", b.Build(),
                     "Operator 0 (FULLY_CONNECTED) has input tensor 7 of 2."});
  }
  {
    ModelBuilder b;
    int in = b.AddTensor(Tensor({1, 3}));
    int w = b.AddTensor(Tensor({2, 3}).Data(FloatBytes({1, 2, 3, 4, 5, 6})));
    b.AddOperator(Op(b.AddOperatorCode(BuiltinOperator_FULLY_CONNECTED), {in, w, -1}, {w}));
    b.SetInputs({in});
    cases.push_back({"writes a constant", b.Build(),
                     "Operator 0 (FULLY_CONNECTED) writes constant tensor 1."});
  }
  {
    ModelBuilder b;
    int in = b.AddTensor(Tensor({1, 4}));
    int w = b.AddTensor(Tensor({2, 3}).Data(FloatBytes({1, 2, 3, 4, 5, 6})));
    int out = b.AddTensor(Tensor({1, 2}));
    b.AddOperator(Op(b.AddOperatorCode(BuiltinOperator_FULLY_CONNECTED), {in, w, -1}, {out}));
    b.SetInputs({in});
    b.SetOutputs({out});
    cases.push_back({"shapes that do not fit", b.Build(), "NumElements(input) % depth == 0 was not true."});
  }
  {
    ModelBuilder b;
    int in = b.AddTensor(Tensor({1 << 20, 1 << 20}));
    b.SetInputs({in});
    cases.push_back({"a tensor too large", b.Build(), "Tensor 0 ('') has a shape that cannot be held."});
  }
  {
    ModelBuilder b;
    int in = b.AddTensor(Tensor({2}));
    int out = b.AddTensor(Tensor({2}));
    int relu = b.AddOperatorCode(BuiltinOperator_RELU);
    b.AddOperator(Op(relu, {in}, {out}));
    b.AddOperator(Op(relu, {in}, {out}));
    b.SetInputs({in});
    b.SetOutputs({out});
    cases.push_back({"two writers", b.Build(), "Tensor 1 is written by operators 0 and 1."});
  }
  {
    ModelBuilder b;
    int in = b.AddTensor(Tensor({2}));
    int first = b.AddTensor(Tensor({2}));
    int second = b.AddTensor(Tensor({2}));
    int relu = b.AddOperatorCode(BuiltinOperator_RELU);
    b.AddOperator(Op(relu, {in}, {first}));
    b.AddOperator(Op(b.AddOperatorCode(BuiltinOperator_ADD), {first, second}, {second})
                      .Options(schema::BuiltinOptions_AddOptions, testing::ActivationOptions(0)));
    b.SetInputs({in});
    b.SetOutputs({second});
    cases.push_back({"writes its own input", b.Build(), "Operator 1 writes its own input tensor 2."});
  }
  MutableOpResolver resolver = AllBuiltins();
  for (const Case& c : cases) {
    CaptureSink capture;
    Loaded loaded(c.bytes, resolver);
    EXPECT_FALSE(loaded.allocated) << c.name;
    bool found = false;
    for (const std::string& text : capture.Texts("tflite")) {
      found = found || text.find(c.message) != std::string::npos;
    }
    EXPECT_TRUE(found) << c.name << ": " << ::testing::PrintToString(capture.Texts("tflite"));
  }
}

TEST(Interpreter, InvokeBeforeAllocationFails) {
  MutableOpResolver resolver = AllBuiltins();
  testing::AlignedBytes file(FullyConnectedModel().Build());
  auto model = FlatBufferModel::VerifyAndBuildFromBuffer(file.data(), file.size());
  ASSERT_NE(model, nullptr);
  std::unique_ptr<Interpreter> interpreter;
  ASSERT_EQ(InterpreterBuilder(*model, resolver)(&interpreter), kTfLiteOk);
  CaptureSink capture;
  EXPECT_EQ(interpreter->Invoke(), kTfLiteError);
  EXPECT_EQ(interpreter->tensor(99), nullptr);
  EXPECT_EQ(interpreter->input_tensor(1), nullptr);
}

TEST(Interpreter, VariableTensorsResetToTheirZeroPoint) {
  ModelBuilder b;
  int state = b.AddTensor(Tensor({4}).Type(schema::TensorType_INT8).Variable(true).Scales({0.5f}).ZeroPoints({-3}));
  int out = b.AddTensor(Tensor({4}).Type(schema::TensorType_INT8).Scales({0.5f}).ZeroPoints({-3}));
  b.AddOperator(Op(b.AddOperatorCode(BuiltinOperator_RELU), {state}, {out}));
  b.SetOutputs({out});
  MutableOpResolver resolver = AllBuiltins();
  Loaded loaded(b.Build(), resolver);
  ASSERT_TRUE(loaded.allocated);
  TfLiteTensor* tensor = loaded.interpreter->tensor(state);
  EXPECT_EQ(tensor->data.int8[3], -3);
  tensor->data.int8[3] = 9;
  loaded.interpreter->ResetVariableTensors();
  EXPECT_EQ(tensor->data.int8[3], -3);
  EXPECT_EQ(tensor->params.scale, 0.5f);
  EXPECT_EQ(tensor->params.zero_point, -3);
  EXPECT_EQ(tensor->quantization_channels, 1);
}

// Models far past anything a speech network needs, loaded (and, should they
// load, run for a second of 10 ms steps) in a child whose deadline only tells a
// load that ends from one that does not: each is refused at once, with its
// reason, in one pass over the model.
TEST(Interpreter, RefusesHugeGraphsWithoutAWorkOrScanPastTheirSize) {
  MutableOpResolver resolver = AllBuiltins();
  for (const testing::HugeModel& huge : testing::HugeModels()) {
    systest::ChildResult result = systest::RunInChild(
        [&] {
          CaptureSink capture;
          Loaded loaded(huge.bytes, resolver);
          if (loaded.allocated) {
            for (int step = 0; step < 100; ++step) loaded.interpreter->Invoke();
            return 1;
          }
          return testing::RefusalStatus(capture.Texts("tflite"), huge.refusal);
        },
        {.deadline = std::chrono::seconds(60)});
    EXPECT_TRUE(result.ok()) << huge.name << ": " << result.Describe();
  }
}

// The work of an invoke is summed over every operator of the graph: int8
// FULLY_CONNECTED operators [1, 4096] x [4096, 4096] each do 4096 x 4096
// multiply-adds and read and write 4096 + 4096 x 4096 + 4096 elements, and as
// many of them as fit the model-wide budget load while one more is refused.
TEST(Interpreter, SumsTheWorkOfAnInvokeOverTheGraph) {
  constexpr int64_t kSide = 4096;
  constexpr int64_t kPerOperator = 1 + kSide * kSide + kSide + kSide * kSide + kSide;
  const int fit = static_cast<int>(kMaxModelWork / kPerOperator);
  ASSERT_GE(fit, 2);
  MutableOpResolver resolver = AllBuiltins();
  {
    Loaded loaded(testing::SharedWeightsModel(fit, kSide, kSide), resolver);
    ASSERT_TRUE(loaded.allocated);
    EXPECT_EQ(loaded.interpreter->work_per_invoke(), fit * kPerOperator);
  }
  CaptureSink capture;
  Loaded past(testing::SharedWeightsModel(fit + 1, kSide, kSide), resolver);
  EXPECT_FALSE(past.allocated);
  ASSERT_NE(past.interpreter, nullptr);
  EXPECT_EQ(past.interpreter->work_per_invoke(), (fit + 1) * kPerOperator);
  EXPECT_EQ(past.interpreter->Invoke(), kTfLiteError);  // never run
}

// The speech networks sit far below the model-wide budget.
TEST(Interpreter, SpeechShapedModelsNeedAFractionOfTheBudget) {
  MutableOpResolver resolver = AllBuiltins();
  for (const auto& [name, bytes] :
       {std::pair{"keyword spotting", testing::KeywordSpottingModel()},
        std::pair{"hotword sized", testing::HotwordSizedModel()}}) {
    Loaded loaded(bytes, resolver);
    ASSERT_TRUE(loaded.allocated) << name;
    const int64_t work = loaded.interpreter->work_per_invoke();
    std::printf("%s model: %lld operations an invoke, budget %lld (%lldx)\n", name,
                static_cast<long long>(work), static_cast<long long>(kMaxModelWork),
                static_cast<long long>(kMaxModelWork / work));
    EXPECT_GT(work, 0) << name;
    EXPECT_LT(work * 100, kMaxModelWork) << name;
  }
}

}  // namespace
}  // namespace tflite
