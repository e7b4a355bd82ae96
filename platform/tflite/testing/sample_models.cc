/*
 * Builds complete model files in memory for tests and checks how oversized ones are refused. Two
 * models have fixed layouts: a small one that chains many operator kinds, and a larger one with
 * int8 weights between float tensors. Two more take their sizes as parameters, and HugeModels
 * pairs large instances of them with the text expected in the log. RefusalStatus then searches the
 * logged messages for that text. Weights come from formulas, so each build yields the same bytes.
 */
#include "platform/tflite/testing/sample_models.h"

#include <cstdio>

#include "platform/tflite/builtin_op.h"
#include "platform/tflite/kernel_util.h"
#include "platform/tflite/testing/model_builder.h"

namespace tflite::testing {
namespace {

// Gives values from -127 to 127, never -128. The subtraction wraps in size_t and the cast brings
// back the negative: i = 0 gives 11 - 127 = -116, i = 1 gives -79. As 37 and 255 share no factor,
// the pattern repeats only after 255 elements.
std::vector<int8_t> PatternWeights(size_t n) {
  std::vector<int8_t> w(n);
  for (size_t i = 0; i < n; ++i) w[i] = static_cast<int8_t>((i * 37 + 11) % 255 - 127);
  return w;
}

}  // namespace

std::vector<uint8_t> KeywordSpottingModel() {
  ModelBuilder b;
  using schema::TensorType_INT8;
  using schema::TensorType_INT32;
  int features = b.AddTensor(Tensor({1, 8}).Name("features"));
  // A feature of 0.5 is stored as 0.5 / 0.05 + 1 = 11.
  int q = b.AddTensor(Tensor({1, 8}).Type(TensorType_INT8).Scales({0.05f}).ZeroPoints({1}));
  std::vector<int8_t> w1(6 * 8);
  // Weights run from -25 to 25: the first three are -25, 12 and -2.
  for (size_t i = 0; i < w1.size(); ++i) w1[i] = static_cast<int8_t>((i * 37) % 51 - 25);
  int weights1 = b.AddTensor(Tensor({6, 8}).Type(TensorType_INT8).Data(Int8Bytes(w1)).Scales({0.02f}).ZeroPoints({0}));
  // The bias scale is the input scale times the weight scale, 0.05 * 0.02 = 0.001, so the first
  // bias of 10 means 0.01. Changing either of those scales means changing this one.
  int bias1 = b.AddTensor(Tensor({6}).Type(TensorType_INT32).Data(Int32Bytes({10, -20, 30, -40, 50, -60})).Scales({0.001f}).ZeroPoints({0}));
  // With this zero point a real 0 is stored as -5, and the type covers about -12.3 to 13.2.
  int hidden_q = b.AddTensor(Tensor({1, 6}).Type(TensorType_INT8).Scales({0.1f}).ZeroPoints({-5}));
  int hidden = b.AddTensor(Tensor({1, 6}));
  std::vector<float> feature_weights(4 * 6), time_weights(4 * 3);
  for (size_t i = 0; i < feature_weights.size(); ++i) feature_weights[i] = 0.1f * static_cast<float>(i % 7) - 0.3f;
  for (size_t i = 0; i < time_weights.size(); ++i) time_weights[i] = 0.2f * static_cast<float>(i % 5) - 0.4f;
  int wf = b.AddTensor(Tensor({4, 6}).Data(FloatBytes(feature_weights)));
  int wt = b.AddTensor(Tensor({4, 3}).Data(FloatBytes(time_weights)));
  int svdf_bias = b.AddTensor(Tensor({2}).Data(FloatBytes({0.1f, -0.1f})));
  // The 12 state values are 4 filters times 3 time steps, the two dimensions of wt. With rank 2
  // the 4 filters give 2 outputs, which fixes the sizes of svdf_bias and svdf_out.
  int state = b.AddTensor(Tensor({1, 12}).Variable(true));
  int svdf_out = b.AddTensor(Tensor({1, 2}));
  int flat = b.AddTensor(Tensor({2}));
  int joined = b.AddTensor(Tensor({4}));
  int offsets = b.AddTensor(Tensor({4}).Data(FloatBytes({0.5f, -0.5f, 1.0f, 0.0f})));
  int added = b.AddTensor(Tensor({4}));
  int gated = b.AddTensor(Tensor({4}));
  int sigmoid = b.AddTensor(Tensor({4}));
  int squashed = b.AddTensor(Tensor({4}));
  int rectified = b.AddTensor(Tensor({4}));
  int row = b.AddTensor(Tensor({1, 4}));
  std::vector<float> w2(4 * 4);
  // In a 4 x 4 matrix the multiples of 5 are the diagonal, so each output is a quarter of the
  // row's sum plus three quarters of its own input: {1, 0, 0, 0} gives {1, 0.25, 0.25, 0.25}.
  for (size_t i = 0; i < w2.size(); ++i) w2[i] = i % 5 == 0 ? 1.0f : 0.25f;
  int weights2 = b.AddTensor(Tensor({4, 4}).Data(FloatBytes(w2)));
  int logits = b.AddTensor(Tensor({1, 4}));
  int probabilities = b.AddTensor(Tensor({1, 4}).Name("probabilities"));

  int quantize = b.AddOperatorCode(BuiltinOperator_QUANTIZE);
  int fc = b.AddOperatorCode(BuiltinOperator_FULLY_CONNECTED);
  int dequantize = b.AddOperatorCode(BuiltinOperator_DEQUANTIZE, 2);
  int svdf = b.AddOperatorCode(BuiltinOperator_SVDF);
  int reshape = b.AddOperatorCode(BuiltinOperator_RESHAPE);
  int concat = b.AddOperatorCode(BuiltinOperator_CONCATENATION);
  int add = b.AddOperatorCode(BuiltinOperator_ADD);
  int mul = b.AddOperatorCode(BuiltinOperator_MUL);
  int logistic = b.AddOperatorCode(BuiltinOperator_LOGISTIC);
  int tanh = b.AddOperatorCode(BuiltinOperator_TANH);
  int relu = b.AddOperatorCode(BuiltinOperator_RELU);
  int softmax = b.AddOperatorCode(BuiltinOperator_SOFTMAX);
  // Operators are added in execution order: each one reads only graph inputs, constants, the
  // variable state or outputs of earlier operators.
  b.AddOperator(Op(quantize, {features}, {q}));
  b.AddOperator(Op(fc, {q, weights1, bias1}, {hidden_q}).Options(schema::BuiltinOptions_FullyConnectedOptions, FullyConnectedOptions(1)));
  b.AddOperator(Op(dequantize, {hidden_q}, {hidden}));
  b.AddOperator(Op(svdf, {hidden, wf, wt, svdf_bias, state}, {svdf_out}).Options(schema::BuiltinOptions_SVDFOptions, SvdfOptions(2)));
  b.AddOperator(Op(reshape, {svdf_out}, {flat}).Options(schema::BuiltinOptions_ReshapeOptions, ReshapeOptions({2})));
  // The same tensor is passed twice, so 2 + 2 elements are joined along the last axis into 4.
  b.AddOperator(Op(concat, {flat, flat}, {joined}).Options(schema::BuiltinOptions_ConcatenationOptions, ConcatenationOptions(-1)));
  b.AddOperator(Op(add, {joined, offsets}, {added}).Options(schema::BuiltinOptions_AddOptions, ActivationOptions(0)));
  // Both this operator and the tanh read added, so its contents must survive until the second has
  // run.
  b.AddOperator(Op(logistic, {added}, {sigmoid}));
  b.AddOperator(Op(tanh, {added}, {squashed}));
  b.AddOperator(Op(mul, {sigmoid, squashed}, {gated}).Options(schema::BuiltinOptions_MulOptions, ActivationOptions(0)));
  b.AddOperator(Op(relu, {gated}, {rectified}));
  // The -1 stands for the dimension left over: 4 elements / 1 = 4.
  b.AddOperator(Op(reshape, {rectified}, {row}).Options(schema::BuiltinOptions_ReshapeOptions, ReshapeOptions({1, -1})));
  // An input index of -1 marks the optional bias as absent. No options are attached, so the file
  // holds no option table for this operator.
  b.AddOperator(Op(fc, {row, weights2, -1}, {logits}));
  b.AddOperator(Op(softmax, {logits}, {probabilities}).Options(schema::BuiltinOptions_SoftmaxOptions, SoftmaxOptions(1.0f)));
  b.SetInputs({features});
  b.SetOutputs({probabilities});
  return b.Build();
}

// The constants come to 155,776 bytes of int8 weights and 5,376 bytes of floats, most of them in
// the 128 x 960 first layer.
std::vector<uint8_t> HotwordSizedModel() {
  constexpr int kInputs = 960;
  constexpr int kHidden = 128;
  constexpr int kMemory = 10;
  ModelBuilder b;
  using schema::TensorType_INT8;
  // n must equal the product of shape, since nothing here compares the two.
  const auto int8_tensor = [&](std::vector<int> shape, size_t n) {
    return b.AddTensor(Tensor(std::move(shape)).Type(TensorType_INT8).Data(Int8Bytes(PatternWeights(n)))
                           .Scales({0.002f}).ZeroPoints({0}));
  };
  int in = b.AddTensor(Tensor({1, kInputs}));
  int w1 = int8_tensor({kHidden, kInputs}, static_cast<size_t>(kHidden * kInputs));
  int h1 = b.AddTensor(Tensor({1, kHidden}));
  int w2 = int8_tensor({kHidden, kHidden}, static_cast<size_t>(kHidden * kHidden));
  int h2 = b.AddTensor(Tensor({1, kHidden}));
  int wf = int8_tensor({kHidden, kHidden}, static_cast<size_t>(kHidden * kHidden));
  int wt = b.AddTensor(Tensor({kHidden, kMemory}).Data(FloatBytes(std::vector<float>(kHidden * kMemory, 0.1f))));
  // Rank 2 folds the 128 filters into 64 outputs, so this bias and h3 have kHidden / 2 elements. A
  // different rank in the SVDF options would change both.
  int bias = b.AddTensor(Tensor({kHidden / 2}).Data(FloatBytes(std::vector<float>(kHidden / 2, 0.0f))));
  // Holds 128 * 10 = 1280 floats, one per filter and time step.
  int state = b.AddTensor(Tensor({1, kHidden * kMemory}).Variable());
  int h3 = b.AddTensor(Tensor({1, kHidden / 2}));
  // The element count 2 * (kHidden / 2) equals kHidden only while kHidden is even.
  int w4 = int8_tensor({2, kHidden / 2}, static_cast<size_t>(kHidden));
  int out = b.AddTensor(Tensor({1, 2}));
  int fc = b.AddOperatorCode(BuiltinOperator_FULLY_CONNECTED);
  int svdf = b.AddOperatorCode(BuiltinOperator_SVDF);
  b.AddOperator(Op(fc, {in, w1, -1}, {h1}).Options(schema::BuiltinOptions_FullyConnectedOptions,
                                                   FullyConnectedOptions(1)));
  b.AddOperator(Op(fc, {h1, w2, -1}, {h2}).Options(schema::BuiltinOptions_FullyConnectedOptions,
                                                   FullyConnectedOptions(1)));
  b.AddOperator(Op(svdf, {h2, wf, wt, bias, state}, {h3})
                    .Options(schema::BuiltinOptions_SVDFOptions, SvdfOptions(2)));
  b.AddOperator(Op(fc, {h3, w4, -1}, {out}));
  b.SetInputs({in});
  b.SetOutputs({out});
  return b.Build();
}

// Makes one concatenation whose last input is also its last output. The graph input is tensor 0
// and the outputs are tensors 1 to outputs, so the clashing index equals outputs. It sits at the
// end of both lists, where a front-to-back scan meets it last.
std::vector<uint8_t> SelfWritingWideOperatorModel(int outputs, int inputs) {
  ModelBuilder b;
  int in = b.AddTensor(Tensor({1}));
  std::vector<int> written(static_cast<size_t>(outputs));
  for (int& t : written) t = b.AddTensor(Tensor({1}));
  std::vector<int> read(static_cast<size_t>(inputs), in);
  // back() is undefined on an empty vector, so with no inputs or no outputs there is no clash.
  if (!read.empty() && !written.empty()) read.back() = written.back();
  // read is moved, but written is copied because SetOutputs still needs it.
  b.AddOperator(Op(b.AddOperatorCode(BuiltinOperator_CONCATENATION), std::move(read), written)
                    .Options(schema::BuiltinOptions_ConcatenationOptions, ConcatenationOptions(0)));
  b.SetInputs({in});
  b.SetOutputs(std::move(written));
  return b.Build();
}

// All operators read one constant, so the file stores units * depth weight bytes once while the
// multiplications grow with operators as well.
std::vector<uint8_t> SharedWeightsModel(int operators, int units, int depth) {
  ModelBuilder b;
  using schema::TensorType_INT8;
  int in = b.AddTensor(Tensor({1, depth}).Type(TensorType_INT8).Scales({0.01f}).ZeroPoints({0}));
  int weights = b.AddTensor(Tensor({units, depth}).Type(TensorType_INT8)
                                .Data(std::vector<uint8_t>(static_cast<size_t>(units) * depth, 1))
                                .Scales({0.01f}).ZeroPoints({0}));
  int fc = b.AddOperatorCode(BuiltinOperator_FULLY_CONNECTED);
  std::vector<int> outputs;
  for (int i = 0; i < operators; ++i) {
    // Every operator gets its own output tensor, and all of them become graph outputs.
    outputs.push_back(b.AddTensor(Tensor({1, units})));
    b.AddOperator(Op(fc, {in, weights, -1}, {outputs.back()}));
  }
  b.SetInputs({in});
  b.SetOutputs(std::move(outputs));
  return b.Build();
}

std::vector<HugeModel> HugeModels() {
  std::vector<HugeModel> models;
  // The expected text depends on the sizes passed: 100000 outputs make tensor 100000 the one both
  // written and read.
  models.push_back({"one operator of 10^5 outputs and 4 x 10^6 inputs",
                    SelfWritingWideOperatorModel(100000, 4000000),
                    "Operator 0 writes its own input tensor 100000."});
  // 10,000 operators over 2^24 weights need 167,772,160,000 multiplications from a constant of
  // 16,777,216 bytes. The text takes its limit from kMaxModelWork, so it follows changes to that
  // constant.
  models.push_back({"10,000 small operators reading one shared 16 MB constant",
                    SharedWeightsModel(10000, 1, 1 << 24),
                    "this interpreter runs at most " + std::to_string(kMaxModelWork) + "."});
  return models;
}

// Returns 0 as soon as one message contains the refusal as a substring. Otherwise it prints
// everything logged to stderr, so that the actual message can be compared, and returns 2; an empty
// log also ends there.
int RefusalStatus(const std::vector<std::string>& logged, const std::string& refusal) {
  for (const std::string& text : logged) {
    if (text.find(refusal) != std::string::npos) return 0;
  }
  for (const std::string& text : logged) std::fprintf(stderr, "logged: %s\n", text.c_str());
  return 2;
}

}  // namespace tflite::testing
