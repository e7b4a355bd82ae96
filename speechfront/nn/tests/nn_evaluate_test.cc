/*
 * Checks network evaluation against results worked out by hand or by plain reference arithmetic.
 * Most tests describe small layers, encode them with NetworkBuilder, load them through
 * LoadedNetwork and pass one input per Evaluate call. A closing identity layer with output
 * function 4 makes hidden activations readable as scores. Layer windows and counters live in the
 * runtime between calls, so tests that feed several inputs depend on their order, and a null
 * result means that no score was due on that call. Other tests call the kernels, activations,
 * output functions and fixed-point tables directly.
 */
#include "speechfront/nn/nn_evaluate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include "platform/tflite/builtin_op.h"
#include "platform/tflite/testing/model_builder.h"
#include "speechfront/nn/testing/network_builder.h"

namespace speech_fendle {
namespace {

using testing::FullyConnectedLayer;
using testing::LayerSpec;
using testing::LoadedNetwork;
using testing::NetworkBuilder;
namespace tfl = tflite::testing;

// n -> n identity, so that the last layer hands the hidden activations through.
LayerSpec Identity(int32_t n) {
  std::vector<int8_t> w(static_cast<size_t>(n * n), 0);
  // Weights are stored row by row, so output i reads input i through element i * n + i. With scale
  // 1 and zero biases, a signed byte passes through unchanged.
  for (int32_t i = 0; i < n; ++i) w[static_cast<size_t>(i * n + i)] = 1;
  return FullyConnectedLayer(n, n, w, std::vector<int32_t>(static_cast<size_t>(n), 0), 1);
}

// Reads the unsigned 16-bit scores as signed values, so a stored 65535 comes back as -1 and
// negative activations can be compared directly.
std::vector<int32_t> Scores(const uint16_t* scores, int32_t n) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < n; ++i) out.push_back(static_cast<int16_t>(scores[i]));
  return out;
}

// One first-layer kernel with its raw input. The size of expected also sets the width of the
// identity layer placed behind the kernel.
struct KernelCase {
  const char* name;
  LayerSpec first;
  std::vector<int16_t> input;
  std::vector<int32_t> expected;
};

// The stride is the distance in weights between the rows of two filters or nodes. It can exceed
// the patch size, as in the cases where 2 weights sit in rows of 8.
LayerSpec Patched(int32_t type, TwoDPatchConfig patch, int32_t in, int32_t out, int32_t stride,
                  std::vector<int8_t> weights, std::vector<int32_t> biases) {
  LayerSpec l;
  l.filter_type = type;
  l.patch = patch;
  l.input_dimension = in;
  l.output_dimension = out;
  l.weights_stride = stride;
  l.weights = std::move(weights);
  l.biases = std::move(biases);
  return l;
}

TEST(NnEvaluate, FirstLayerKernelsGiveHandComputedOutputs) {
  // For input 4, 5, 6 the first output is (32 + 10) / 2 = 21. The second is (2 - 5) / 2 = -1.5,
  // which becomes -1 because the division truncates toward zero.
  LayerSpec scaled = FullyConnectedLayer(3, 2, {1, 2, 3, -1, 0, 1}, {10, -5}, 2);
  LayerSpec relu = scaled;
  // Type 0 clamps before the division, so the second sum of -3 gives 0.
  relu.activation_type = 0;
  // The sums are 300 x 254 = 76200 and -76800, far outside a signed byte, and end at 127 and -128.
  LayerSpec saturating = FullyConnectedLayer(2, 2, {127, 127, -128, -128}, {0, 0}, 1);
  // Two patches of 1 x 2 values, rows 8 values apart in the input.
  const TwoDPatchConfig rows_of_two{1, 2, 1, 2, 1, 0, 0};
  // With a stride of 8 the two filters are (1, 2) and (3, -1). Locally connected, each patch has
  // its own filter: 5 + 12 = 17 and 21 - 8 + 100 = 113. As a convolution the first filter serves
  // both patches: 17 + 1 = 18 and 7 + 16 + 1 = 24.
  std::vector<int8_t> two_rows(16, 0);
  two_rows[0] = 1, two_rows[1] = 2, two_rows[8] = 3, two_rows[9] = -1;
  // Rows 0..2 of one column, patches of 2 rows, filters (1, 1) and (1, -1).
  const TwoDPatchConfig column{2, 1, 1, 1, 1, 3, 0};
  // Padding adds a third output row whose second patch row lies past the input and counts as zero.
  // It gives 3 and 3 + 10 = 13.
  const TwoDPatchConfig column_same{2, 1, 1, 1, 1, 3, 1};
  // In the grouped case output k sums every second product, so weights 1, 2, 3, 4 over ones give 1
  // + 3 = 4 and 2 + 4 - 1 = 5.
  std::vector<KernelCase> cases = {
      {"fully connected, scaled toward zero", scaled, {4, 5, 6}, {21, -1}},
      {"fully connected with ReLU", relu, {4, 5, 6}, {21, 0}},
      {"fully connected saturates to a byte", saturating, {300, 300}, {127, -128}},
      {"locally connected", Patched(kLocallyConnected, rows_of_two, 4, 2, 8, two_rows, {0, 100}),
       {5, 6, 0, 0, 0, 0, 0, 0, 7, 8}, {17, 113}},
      {"shared weights over row patches",
       Patched(kConvolution, rows_of_two, 4, 2, 8, two_rows, {1}), {5, 6, 0, 0, 0, 0, 0, 0, 7, 8},
       {18, 24}},
      {"convolution over rows, valid",
       Patched(kConvolution, column, 3, 4, 2, {1, 1, 1, -1}, {0, 0}), {1, 2, 3}, {3, -1, 5, -1}},
      {"convolution over rows, same",
       Patched(kConvolution, column_same, 3, 6, 2, {1, 1, 1, -1}, {0, 10}), {1, 2, 3},
       {3, 9, 5, 9, 3, 13}},
      {"grouped element-wise",
       Patched(kGroupedElementwise, {}, 4, 2, 2, {1, 2, 3, 4}, {0, -1}), {1, 1, 1, 1}, {4, 5}},
  };
  for (const KernelCase& c : cases) {
    SCOPED_TRACE(c.name);
    NetworkBuilder b;
    // Function 4 copies the last layer's outputs without scaling. Together with the identity layer
    // this shows the bytes the kernel produced.
    b.Add(c.first).Add(Identity(static_cast<int32_t>(c.expected.size()))).OutputFunction(4);
    LoadedNetwork net(b.Encode());
    ASSERT_TRUE(net.ok());
    const uint16_t* scores = net.Evaluate(c.input);
    ASSERT_NE(scores, nullptr);
    EXPECT_EQ(Scores(scores, net.runtime->output_count), c.expected);
  }
}

TEST(NnEvaluate, StreamingConvolutionComputesOnlyTheNewestRows) {
  // Three rows of 1 x 2 patches per filter, one filter summing its patch.
  LayerSpec first = Patched(kStreamingConvolution, {1, 2, 1, 2, 1, 0, 0}, 24, 3, 2,
                            {1, 1, 0, 0, 0, 0, 0, 0}, {0});
  NetworkBuilder b;
  b.Add(first).Add(Identity(3)).OutputFunction(4);
  LoadedNetwork net(b.Encode(), /*stacker_step=*/1);
  ASSERT_TRUE(net.ok());
  // The 24 inputs are 3 rows of 8, which gives the three patches. With a step of 1, one of them is
  // new on each call and the other two results are kept from earlier calls.
  EXPECT_EQ(net.model->layers[0].step, 1);
  EXPECT_EQ(net.model->layers[0].patch_count, 3);
  std::vector<int32_t> last;
  for (int16_t t = 1; t <= 4; ++t) {
    // Had an old row been read, 99 + 99 would have saturated to 127 and shown up in the result.
    std::vector<int16_t> input(24, 99);  // rows 0 and 1 are never read
    input[16] = t;
    input[17] = t;
    const uint16_t* scores = net.Evaluate(input);
    ASSERT_NE(scores, nullptr);
    last = Scores(scores, 3);
  }
  // Call t adds the output 2t at the end, so after four calls the outputs of calls 2, 3 and 4
  // remain, oldest first.
  EXPECT_EQ(last, (std::vector<int32_t>{4, 6, 8}));
}

TEST(NnEvaluate, InnerLayerKernelsGiveHandComputedOutputs) {
  struct Case {
    const char* name;
    LayerSpec inner;
    std::vector<int16_t> input;  // through a 4 -> 4 identity first layer
    std::vector<int32_t> expected;
  };
  // Two disjoint blocks of two columns: 1, 5 and -3, 2 have the maxima 5 and 2.
  const TwoDPatchConfig pairs{1, 2, 1, 2, 1, 0, 0};
  // One 2 x 2 patch covers both input rows, so the four values collapse into a single maximum.
  const TwoDPatchConfig columns{2, 2, 1, 1, 1, 2, 0};
  std::vector<int8_t> lc_weights(16, 0);
  lc_weights[0] = 1, lc_weights[1] = 1, lc_weights[8] = 2, lc_weights[9] = -1;
  LayerSpec leaky = FullyConnectedLayer(4, 2, {1, 1, 1, 1, 1, -1, 1, -1}, {0, -10}, 1);
  // The second sum is 1 - 2 + 3 - 4 - 10 = -12. Type 2 divides values at or below zero by 5,
  // truncating, which gives -2.
  leaky.activation_type = 2;
  // Filter (1, -1) slides over four rows of one value and yields three differences: 1 - 4, 4 - 9
  // and 9 - 16.
  const TwoDPatchConfig rows_of_column{2, 1, 1, 1, 1, 4, 0};
  std::vector<Case> cases = {
      {"convolution over rows", Patched(kConvolution, rows_of_column, 4, 3, 2, {1, -1}, {0}),
       {1, 4, 9, 16}, {-3, -5, -7}},
      {"max pool over column blocks", Patched(kMaxPool, pairs, 4, 2, 0, {}, {}), {1, 5, -3, 2},
       {5, 2}},
      {"max pool over rows", Patched(kMaxPool, columns, 4, 1, 0, {}, {}), {1, 4, 3, 2}, {4}},
      {"fully connected with leaky activation", leaky, {1, 2, 3, 4}, {10, -2}},
      {"grouped element-wise", Patched(kGroupedElementwise, {}, 4, 2, 2, {1, 1, -1, 2}, {0, 0}),
       {3, 4, 5, 6}, {-2, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetworkBuilder b;
    // The input reaches the inner layer as activations, so the values of a case must fit a signed
    // byte to arrive unchanged.
    b.Add(Identity(4)).Add(c.inner).Add(Identity(static_cast<int32_t>(c.expected.size())));
    LoadedNetwork net(b.OutputFunction(4).Encode());
    ASSERT_TRUE(net.ok());
    const uint16_t* scores = net.Evaluate(c.input);
    ASSERT_NE(scores, nullptr);
    EXPECT_EQ(Scores(scores, net.runtime->output_count), c.expected);
  }
}

TEST(NnEvaluate, InnerLocallyConnectedPatchesStartEvery16Bytes) {
  // Layer 0 places x0, x1 at 0 and 1 and x0 + x1, x0 - x1 at 16 and 17; the inner
  // layer's two 1 x 2 patches start at 0 and 16 (the patch size rounded up to 16).
  std::vector<int8_t> spread(48, 0);
  // Output r uses elements 2r and 2r + 1, so elements 32 to 35 are the weights of outputs 16 and
  // 17.
  spread[0] = 1, spread[3] = 1, spread[32] = 1, spread[33] = 1, spread[34] = 1, spread[35] = -1;
  // The weights themselves are packed with a stride of 2, unlike the patches they read. For 3 and
  // 5, the second patch holds 8 and -2, so 2 x 8 - 2 = 14.
  LayerSpec inner = Patched(kLocallyConnected, {1, 2, 1, 2, 1, 0, 0}, 24, 2, 2, {1, 1, 2, 1}, {0, 0});
  NetworkBuilder b;
  b.Add(FullyConnectedLayer(2, 24, spread, std::vector<int32_t>(24, 0), 1))
      .Add(inner)
      .Add(Identity(2))
      .OutputFunction(4);
  LoadedNetwork net(b.Encode());
  ASSERT_TRUE(net.ok());
  const uint16_t* scores = net.Evaluate({3, 5});
  ASSERT_NE(scores, nullptr);
  EXPECT_EQ(Scores(scores, 2), (std::vector<int32_t>{8, 14}));  // x0 + x1, 3 x0 + x1
}

TEST(NnEvaluate, DelayedLayerRunsOnEverySecondOutput) {
  // Layer 1 reads four outputs of layer 0 and runs every second one; the weights
  // 1, 2, 4, 8 show which outputs sit in which slot.
  LayerSpec second = FullyConnectedLayer(4, 1, {1, 2, 4, 8}, {0}, 1);
  // The window needs four outputs before its first run and then moves on by two, so scores are due
  // on calls 4, 6 and 8.
  second.delay_before_output = 2;
  NetworkBuilder b;
  b.Add(FullyConnectedLayer(1, 1, {1}, {0}, 1)).Add(second).OutputFunction(4);
  LoadedNetwork net(b.Encode());
  ASSERT_TRUE(net.ok());
  EXPECT_EQ(NnDecimation(*net.model), 2);
  std::vector<std::optional<int32_t>> got;
  for (int16_t t = 1; t <= 8; ++t) {
    const uint16_t* scores = net.Evaluate({t});
    // A call without a score is recorded as an empty optional, so the comparison covers when
    // scores appear as well as their values.
    got.push_back(scores == nullptr ? std::nullopt : std::optional<int32_t>(scores[0]));
  }
  // The oldest output sits in slot 0. Call 4 sees 1, 2, 3, 4 and gives 49, and call 8 sees 5, 6,
  // 7, 8 and gives 109. These sums stay below 127, so saturation hides nothing.
  const std::vector<std::optional<int32_t>> expected = {
      std::nullopt, std::nullopt, std::nullopt, 1 + 4 + 12 + 32,
      std::nullopt, 3 + 8 + 20 + 48, std::nullopt, 5 + 12 + 28 + 64};
  EXPECT_EQ(got, expected);

  // A reset starts the wait over.
  ResetNnRuntime(*net.runtime);
  EXPECT_EQ(net.Evaluate({1}), nullptr);
}

TEST(NnEvaluate, PartialInputScoresEveryCall) {
  LayerSpec second = FullyConnectedLayer(2, 1, {1, 1}, {0}, 1);
  // Without this flag the two-input window would wait for a second output of layer 0. With it the
  // first call already gives a score.
  second.use_partial_input = 1;
  second.delay_before_output = 1;
  NetworkBuilder b;
  b.Add(FullyConnectedLayer(1, 1, {1}, {0}, 1)).Add(second).OutputFunction(4);
  LoadedNetwork net(b.Encode());
  ASSERT_TRUE(net.ok());
  for (int16_t t = 1; t <= 3; ++t) EXPECT_NE(net.Evaluate({t}), nullptr) << t;
}

TEST(NnEvaluate, Activations) {
  struct Case {
    // Type 0 clamps negatives to zero, type 2 divides values at or below zero by 5 toward zero,
    // and types 1 and 7 pass the value on. INT32_MIN / 5 is -429496729.6, which truncates to the
    // listed value.
    int32_t x, type, expected;
  } cases[] = {{-7, 2, -1}, {-4, 2, 0}, {-5, 2, -1}, {9, 2, 9},  {INT32_MIN, 2, -429496729},
               {-3, 0, 0},  {3, 0, 3},  {-3, 1, -3}, {-3, 7, -3}};
  for (const Case& c : cases) {
    EXPECT_EQ(Activate(c.x, c.type), c.expected) << c.x << " type " << c.type;
  }
}

// A runtime over caller-held arrays, for the output functions alone.
struct Outputs {
  explicit Outputs(std::vector<int32_t> values)
      : outputs(std::move(values)), scores(outputs.size()), floats(outputs.size()) {
    // The runtime borrows the three vectors, so they must not be resized while it is in use. A
    // copied Outputs would still point into the original.
    runtime.outputs = outputs.data();
    runtime.output_count = static_cast<int32_t>(outputs.size());
    runtime.scores = scores.data();
    runtime.float_outputs = floats.data();
  }
  // Scores are widened as unsigned values, so a result of -4 is listed as 65532.
  std::vector<int32_t> Apply(uint32_t function, int32_t a) {
    ApplyOutputFunction(function, a, runtime);
    return std::vector<int32_t>(scores.begin(), scores.end());
  }
  // Declared before scores and floats because members are initialized in this order and both take
  // their size from it.
  std::vector<int32_t> outputs;
  std::vector<uint16_t> scores;
  std::vector<float> floats;
  NnRuntime runtime{};
};

TEST(NnEvaluate, OutputFunctions) {
  struct Case {
    const char* name;
    uint32_t function;
    int32_t a;
    // For softmax and sigmoid, 32768 stands for 1.0 and results stop at 32767: seven equal outputs
    // give 32768 / 7 = 4681. Function 2 divides by a and limits to a signed byte, so 9 / 2 = 4.
    // Functions 4 and 5 keep the low 16 bits, so 30000 x 3 = 90000 becomes 24464.
    std::vector<int32_t> outputs;
    std::vector<int32_t> scores;
  } cases[] = {
      {"fixed softmax of one", 1, 256, {5}, {32767}},
      {"fixed softmax of two equal", 1, 256, {7, 7}, {16384, 16384}},
      {"fixed softmax of three equal", 1, 256, {-4, -4, -4}, {10922, 10922, 10922}},
      {"fixed softmax of seven equal", 1, 1, {0, 0, 0, 0, 0, 0, 0}, std::vector<int32_t>(7, 4681)},
      {"fixed softmax, one far ahead", 1, 1, {1000000, 0}, {32767, 0}},
      {"fixed softmax, scale 0", 1, 0, {1, 2}, {16384, 16384}},
      {"fixed sigmoid", 3, 256, {0, 256, -256, 10000000, -10000000}, {16384, 23955, 8812, 32767, 0}},
      {"clamp", 2, 2, {9, -9, 1000, -1000}, {4, 65532, 127, 65408}},
      {"clamp with scale 0", 2, 0, {9, -9, 1000}, {0, 0, 0}},
      {"copy", 4, 3, {70000, -1}, {70000 & 0xFFFF, 65535}},
      {"scale", 5, 3, {7, 30000}, {21, 90000 & 0xFFFF}},
      {"float softmax of equal", 0, 10, {4, 4}, {16384, 16384}},
      {"float softmax, one far ahead", 0, 1, {100, 0}, {32767, 0}},
      {"float softmax, scale 0", 0, 0, {1, 1}, {0, 0}},
  };
  for (const auto& c : cases) {
    Outputs o(c.outputs);
    EXPECT_EQ(o.Apply(c.function, c.a), c.scores) << c.name;
  }
  // The outputs differ by only 2 at scale 1, yet the larger one must still get the strictly larger
  // 16-bit score.
  Outputs two({3, 1});
  two.Apply(1, 1);
  EXPECT_LE(two.scores[0], 32767);
  EXPECT_GT(two.scores[0], two.scores[1]);
  EXPECT_FLOAT_EQ(two.floats[0], two.scores[0] / 32768.0f);
}

TEST(NnEvaluate, TableEdges) {
  // Results are scaled by 2^25 and arguments by 2^16. ExpQ25(0) is therefore 2^25 for 1.0, and the
  // argument 1 << 21 stands for 32, where the result has reached zero.
  EXPECT_EQ(ExpQ25(0), 33554432);
  EXPECT_EQ(ExpQ25(1), 33553920);
  EXPECT_EQ(ExpQ25(1u << 21), 0);
  // Segment starts: exp(-1/4), exp(-1/2), exp(-1), exp(-2), exp(-4), exp(-8).
  EXPECT_EQ(ExpQ25(16384), 26132218);
  EXPECT_EQ(ExpQ25(32768), 20351792);
  EXPECT_EQ(ExpQ25(65536), 12343986);
  EXPECT_EQ(ExpQ25(131072), 4541099);
  EXPECT_EQ(ExpQ25(262144), 614571);
  EXPECT_EQ(ExpQ25(524288), 11256);
  EXPECT_EQ(ExpQ25(UINT32_MAX), 0);
  EXPECT_EQ(SigmoidQ25(0, false), 16777216);
  EXPECT_EQ(SigmoidQ25(0, true), 16777216);
  // The flag selects the negated argument. The two results for 65536 add up to 2^25, as sigmoid(1)
  // + sigmoid(-1) = 1 requires.
  EXPECT_EQ(SigmoidQ25(65536, false), 24530255);
  EXPECT_EQ(SigmoidQ25(65536, true), 9024177);
  EXPECT_EQ(SigmoidQ25(1u << 21, false), 33554432);
  EXPECT_EQ(SigmoidQ25(1u << 21, true), 0);
}

TEST(NnEvaluate, TablesFollowTheExponentialAndLogistic) {
  // The segments are fine up to 2^14 (1/4) and coarse beyond: arguments above
  // 2^14 are quantized to 512 or more before the polynomial.
  struct Range {
    // Each range includes from and excludes to. The last one ends at 64.0 and so passes the
    // argument of 32 where the tables flatten out.
    uint32_t from, to;
    double exp_tolerance, sigmoid_tolerance;
  } ranges[] = {{0, 1u << 14, 2e-3, 1e-4}, {1u << 14, 1u << 16, 2e-2, 3e-3},
                {1u << 16, 1u << 22, 3.1e-2, 7e-3}};
  for (const Range& r : ranges) {
    double exp_error = 0, sigmoid_error = 0;
    // A step of 7 has no factor in common with the power-of-two segments, so the samples fall at
    // varying offsets inside them.
    for (uint32_t g = r.from; g < r.to; g += 7) {
      const double x = g / 65536.0;
      exp_error = std::max(exp_error, std::abs(ExpQ25(g) / 33554432.0 - std::exp(-x)));
      sigmoid_error = std::max(
          sigmoid_error, std::abs(SigmoidQ25(g, false) / 33554432.0 - 1 / (1 + std::exp(-x))));
      sigmoid_error = std::max(
          sigmoid_error, std::abs(SigmoidQ25(g, true) / 33554432.0 - 1 / (1 + std::exp(x))));
    }
    EXPECT_LT(exp_error, r.exp_tolerance) << r.from;
    EXPECT_LT(sigmoid_error, r.sigmoid_tolerance) << r.from;
  }
}

// act(), then the signed division by the output scale (truncating), limited to
// a signed byte.
int8_t Requantized(int64_t acc, int32_t activation_type, int32_t output_scale) {
  // The sums passed in by the kernel test fit 32 bits. At 344 inputs they reach at most 344 x 128
  // x 32768 plus a bias of 2^21, about 1.44 billion, so this conversion loses nothing.
  int32_t x = static_cast<int32_t>(acc);
  if (activation_type == 0) x = std::max(x, 0);
  // Negating in 64 bits keeps INT32_MIN representable. Dividing the positive value truncates
  // toward zero, so -7 becomes -(7 / 5) = -1.
  if (activation_type == 2 && x <= 0) x = -(-(int64_t{x}) / 5);
  // A zero scale gives zero and must be handled before the division.
  if (output_scale == 0) return 0;
  return static_cast<int8_t>(std::clamp<int64_t>(int64_t{x} / output_scale, -128, 127));
}

// Both kernel forms give, for each output k, requantized bias[k] + w_k . x.
TEST(NnEvaluate, GroupedAndScalarKernelsGiveThePlainDotProduct) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(-128, 127);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  for (int trial = 0; trial < 50; ++trial) {
    // The input size runs from 1 to 344 and the output count from 1 to 5, which covers sizes off
    // the multiples of 8 and incomplete groups of outputs.
    const int32_t in = 1 + trial * 7;
    const int32_t out = 1 + trial % 5;
    std::vector<int8_t> weights(static_cast<size_t>(RoundUp8(in) * out));
    // The padding at the end of each weight row is random too. The matching inputs below stay
    // zero, so a kernel that works through whole groups of 8 still gets the plain sum.
    for (auto& w : weights) w = static_cast<int8_t>(byte(random));
    std::vector<int32_t> biases(static_cast<size_t>(out));
    for (auto& b : biases) b = sample(random) * 64;
    std::vector<int16_t> features(static_cast<size_t>(RoundUp8(in)), 0);
    std::vector<int8_t> activations(static_cast<size_t>(RoundUp8(in)), 0);
    for (int32_t i = 0; i < in; ++i) {
      features[static_cast<size_t>(i)] = static_cast<int16_t>(sample(random));
      activations[static_cast<size_t>(i)] = static_cast<int8_t>(byte(random));
    }
    NnLayer layer{};
    // A locally connected layer with one patch as wide as the input computes the same product as a
    // fully connected one, so a single reference serves both.
    layer.filter_type = trial % 2 == 0 ? kFullyConnected : kLocallyConnected;
    layer.input_dimension = in;
    layer.output_dimension = out;
    layer.weights = weights.data();
    layer.biases = biases.data();
    layer.row_advance = RoundUp8(in);
    layer.output_scale = 1 + trial * 50;
    // The layer type alternates and the activation cycles through three values, so six successive
    // trials meet every pairing.
    layer.activation_type = trial % 3;
    layer.patch_size = static_cast<int16_t>(in);
    layer.patch_count = 1;
    layer.node_depth = static_cast<int16_t>(out);
    std::vector<int8_t> from_features(static_cast<size_t>(out)), from_activations(static_cast<size_t>(out));
    for (int32_t k = 0; k < out; ++k) {
      // Both sums start at the bias and share the weights. They differ in whether 16-bit features
      // or 8-bit activations are multiplied.
      int64_t f = biases[static_cast<size_t>(k)], g = biases[static_cast<size_t>(k)];
      for (int32_t i = 0; i < in; ++i) {
        const int64_t w = weights[static_cast<size_t>(k * layer.row_advance + i)];
        f += w * features[static_cast<size_t>(i)];
        g += w * activations[static_cast<size_t>(i)];
      }
      from_features[static_cast<size_t>(k)] = Requantized(f, layer.activation_type, layer.output_scale);
      from_activations[static_cast<size_t>(k)] = Requantized(g, layer.activation_type, layer.output_scale);
    }
    for (KernelForm form : {KernelForm::kScalar, KernelForm::kGrouped}) {
      std::vector<int8_t> got(static_cast<size_t>(out));
      LayerFromFeatures(features.data(), layer, 8, got.data(), nullptr, form);
      EXPECT_EQ(got, from_features) << "features, trial " << trial << ", form " << static_cast<int>(form);
      // The same buffer is reused, so this kernel has to overwrite each result left by the call
      // before.
      LayerFromActivations(activations.data(), layer, got.data(), nullptr, form);
      EXPECT_EQ(got, from_activations) << "activations, trial " << trial << ", form " << static_cast<int>(form);
    }
  }
}

// input float [1, 2] -> FULLY_CONNECTED with weights (3, 4) -> float [1, 1].
std::vector<uint8_t> DenseModel() {
  tfl::ModelBuilder b;
  int in = b.AddTensor(tfl::Tensor({1, 2}));
  int w = b.AddTensor(tfl::Tensor({1, 2}).Data(tfl::FloatBytes({3, 4})));
  int out = b.AddTensor(tfl::Tensor({1, 1}));
  b.AddOperator(tfl::Op(b.AddOperatorCode(tflite::BuiltinOperator_FULLY_CONNECTED), {in, w, -1},
                        {out}));
  b.SetInputs({in});
  b.SetOutputs({out});
  return b.Build();
}

TEST(NnEvaluate, EmbeddedModelEvaluatesThroughTheSameCall) {
  NetworkBuilder b;
  // Layer 0's scale divides the features (256 = 1.0); layer 1's feeds the output
  // function; the model scale multiplies the float output.
  b.Add(FullyConnectedLayer(1, 1, {}, {}, 256))
      .Add(FullyConnectedLayer(1, 1, {}, {}, 1))
      .Embedded(DenseModel(), 0)
      .ModelOutputScale(10.0f)
      .OutputFunction(4);
  // The layers declare 1 x 1 and hold no weights. The sizes that count come from the model, which
  // is why the input below has two values.
  LoadedNetwork net(b.Encode());
  ASSERT_TRUE(net.ok());
  const uint16_t* scores = net.Evaluate({256, 512});
  ASSERT_NE(scores, nullptr);
  EXPECT_EQ(scores[0], 110);  // (1 x 3 + 2 x 4) x 10
  ClearNnState(*net.model, *net.runtime);
  DestroyNnRuntime(net.runtime);
  // The runtime struct is still read after DestroyNnRuntime: the call is expected to null the
  // interpreter pointer, not to free the struct.
  EXPECT_EQ(net.runtime->interpreter, nullptr);
}

}  // namespace
}  // namespace speech_fendle
