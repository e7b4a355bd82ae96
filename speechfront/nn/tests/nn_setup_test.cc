/*
 * Checks how an encoded network configuration becomes a model and a runtime, and which
 * configurations are refused. Most tests start from a small valid network, change a few fields,
 * encode it and load it through LoadedNetwork, then read the derived geometry, counters or log
 * lines. Refusals are compared with the logged text, so a CaptureSink has to exist before the load
 * begins. The remaining tests build input views, patch layouts and verifier records directly in a
 * SpeechArena, which is destroyed after the last look at them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "platform/tflite/builtin_op.h"
#include "platform/tflite/testing/model_builder.h"
#include "speechfront/nn/nn_config.h"
#include "speechfront/nn/nn_model.h"
#include "speechfront/nn/testing/network_builder.h"
#include "speechfront/nn/verifier_params.h"

namespace speech_fendle {
namespace {

using platform::log::CaptureSink;
using testing::FullyConnectedLayer;
using testing::LayerSpec;
using testing::LoadedNetwork;
using testing::NetworkBuilder;
namespace tfl = tflite::testing;

// in -> out fully connected with weights all 1 and biases 0.
LayerSpec Dense(int32_t in, int32_t out) {
  // One weight for every pair of input and output, without padding: Dense(3, 2) holds 6 weights
  // and 2 biases.
  return FullyConnectedLayer(in, out, std::vector<int8_t>(static_cast<size_t>(in * out), 1),
                             std::vector<int32_t>(static_cast<size_t>(out), 0), 1);
}

// Returns the builder rather than the bytes, so a test can still change the model type, the output
// function or the embedded model before it calls Encode.
NetworkBuilder TwoLayers(LayerSpec first, LayerSpec second) {
  NetworkBuilder b;
  b.Add(std::move(first)).Add(std::move(second));
  return b;
}

// input float [1, 2] -> FULLY_CONNECTED [3, 4] -> outputs float [1, 1] (x `outputs`).
std::vector<uint8_t> DenseModelWithOutputs(int outputs) {
  tfl::ModelBuilder b;
  int in = b.AddTensor(tfl::Tensor({1, 2}));
  int w = b.AddTensor(tfl::Tensor({1, 2}).Data(tfl::FloatBytes({3, 4})));
  int fc = b.AddOperatorCode(tflite::BuiltinOperator_FULLY_CONNECTED);
  std::vector<int> outs;
  // Every output gets its own operator over the same input and weights, so the number of outputs
  // varies while the input stays at two values.
  for (int i = 0; i < outputs; ++i) {
    int out = b.AddTensor(tfl::Tensor({1, 1}));
    b.AddOperator(tfl::Op(fc, {in, w, -1}, {out}));
    outs.push_back(out);
  }
  b.SetInputs({in});
  b.SetOutputs(outs);
  return b.Build();
}

TEST(NnSetup, ConfigTablesAreConsistent) {
  // The specs are the tables that describe the encoded fields. Checking them separately shows a
  // broken table by name instead of as a puzzling load failure.
  for (const StructSpec* spec :
       {&kTwoDPatchConfigSpec, &kLayerConfigSpec, &kNeuralNetConfigSpec,
        &kFrontendToNNInputStackerConfigSpec, &kFrontendToNNInputConfigSpec,
        &kConfidenceIntervalConfigSpec, &kDeepVerifierConfigSpec}) {
    EXPECT_TRUE(ValidateStructSpec(*spec)) << spec->name;
  }
}

TEST(NnSetup, EncodedNetworkReadsBackWithWeightsInPlace) {
  NetworkBuilder b = TwoLayers(Dense(3, 2), Dense(2, 1));
  std::vector<uint8_t> bytes = b.Encode();
  ASSERT_FALSE(bytes.empty());
  LoadedNetwork net(bytes);
  ASSERT_TRUE(net.ok());
  EXPECT_EQ(net.config->num_layers, 2);
  EXPECT_EQ(net.config->model_output_scale, 1.0f);
  const uint8_t* start = net.bytes.data();
  // The layer points into the loaded bytes instead of holding a copy, so those bytes must stay
  // alive and in place as long as the model is used.
  const auto* weights = reinterpret_cast<const uint8_t*>(net.model->layers[0].weights);
  EXPECT_GE(weights, start);
  EXPECT_LT(weights, start + net.bytes.size());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(weights) % 16, 0u);
  EXPECT_EQ(NnOutputCount(*net.model), 1);
  EXPECT_EQ(NnInputSize(*net.model), 3);
  // The three inputs are rounded up to the next multiple of 8, the size a caller's buffer has to
  // provide.
  EXPECT_EQ(NnInputPadded(*net.model), 8);
  EXPECT_EQ(NnDecimation(*net.model), 1);
}

// A configuration to be refused and the log lines it must cause. The blob is a function so that it
// is built inside the loop, where a failed expectation in the builder is reported under the name
// of the case.
struct FailingCase {
  const char* name;
  std::function<std::vector<uint8_t>()> bytes;
  std::vector<std::string> lines;  // each must appear, in this order
  int32_t stacker_step = 1;
};

TEST(NnSetup, RefusedConfigurationsLogWhy) {
  const std::vector<FailingCase> cases = {
      {"only the magic", [] { return std::vector<uint8_t>{1, 128, 0}; },
       {"num_layers has not been set in NeuralNetConfig.\n"}},
      {"model type 1", [] { return TwoLayers(Dense(2, 2), Dense(2, 1)).ModelType(1).Encode(); },
       {"Invalid model type: 1\n"}},
      {"model type 4", [] { return TwoLayers(Dense(2, 2), Dense(2, 1)).ModelType(4).Encode(); },
       {"Invalid model type: 4\n"}},
      {"delay with a stacker step",
       [] {
         LayerSpec first = Dense(2, 2);
         // The same delay would get past this check with a stacker step of 1. The case sets a step
         // of 3 after its expected line.
         first.delay_before_output = 2;
         return TwoLayers(first, Dense(2, 1)).Encode();
       },
       {"Layer 0 requires a delay_before_output, but this is only supported with stacker_step "
        "of 1\n"},
       3},
      {"one layer", [] { NetworkBuilder b; b.Add(Dense(2, 1)); return b.Encode(); },
       {"A network needs at least two layers, not 1.\n"}},
      {"output function 6",
       [] { return TwoLayers(Dense(2, 2), Dense(2, 1)).OutputFunction(6).Encode(); },
       {"Unknown network output function 6\n"}},
      {"weight rows past the weights",
       [] {
         // Two rows of 8 weights are needed, and the shortened list covers just the first.
         LayerSpec first = Dense(8, 2);
         first.weights.resize(8);
         return TwoLayers(first, Dense(2, 1)).Encode();
       },
       {"Layer 0 reads 16 weight bytes, but has 8.\n"}},
      {"fewer biases than outputs",
       [] {
         LayerSpec first = Dense(2, 2);
         // Two outputs need one bias each, so a single bias is too few.
         first.biases.resize(1);
         return TwoLayers(first, Dense(2, 1)).Encode();
       },
       {"Layer 0 reads 2 biases, but has 1.\n"}},
      {"weights_size x bytes_per_weight beyond 32 bits",
       [] {
         std::vector<uint8_t> bytes = TwoLayers(Dense(2, 2), Dense(2, 1)).Encode();
         // Layer 0 claims 0x40000002 four-byte weights: 8 bytes when the product is
         // taken in 32 bits.
         const uint8_t size[] = {254, 4, 0, 0, 0};
         // The pattern is the marker 254 followed by the little-endian size 4, which is the 2 x 2
         // weights of layer 0.
         auto at = std::search(bytes.begin(), bytes.end(), std::begin(size), std::end(size));
         EXPECT_NE(at, bytes.end());
         // Changing the lowest and the highest byte of the little-endian size turns 4 into
         // 0x40000002.
         at[1] = 2;
         at[4] = 0x40;
         const uint8_t width[] = {7, 1};
         // The search begins at the size just changed, so it takes the first 7, 1 pair behind it.
         // Its second byte, the width, goes from 1 to 4 bytes per weight.
         auto w = std::search(at, bytes.end(), std::begin(width), std::end(width));
         EXPECT_NE(w, bytes.end());
         w[1] = 4;
         return bytes;
       },
       {"Could not offset into loaded data for LayerConfig.weights\n"}},
      {"outputs past the next layer's input",
       [] { return TwoLayers(Dense(2, 4), Dense(2, 1)).Encode(); },
       {"Layer index 0 has an output dimension 4, which is greater than the input dimension 2 "
        "of the subsequent layer\n"}},
      {"output dimension not a divisor",
       [] { return TwoLayers(Dense(2, 3), Dense(4, 1)).Encode(); },
       {"Layer index 0's output dimension (3) is not a divisor of the subsequent layer's input "
        "dimension (4)\n"}},
      {"delay longer than the window",
       [] {
         LayerSpec first = Dense(2, 2);
         // The stacker step stays at its default of 1, so the check on delays with larger steps
         // does not apply and the refusal comes from working out the initial delay.
         first.delay_before_output = 3;
         return TwoLayers(first, Dense(2, 1)).Encode();
       },
       {"Invalid initial delay generated - invalid stacker config?\n"}},
      {"delayed outputs overrun the next input",
       [] {
         LayerSpec second = Dense(4, 1);
         // The window of 4 inputs holds two runs of the 2-output layer 0, and a delay of 3 runs
         // goes beyond that. The flag below permits a partly filled window but does not lift this
         // limit.
         second.delay_before_output = 3;
         second.use_partial_input = 1;
         return TwoLayers(Dense(2, 2), second).Encode();
       },
       {"Layer 0's 2 outputs per run do not fit the 4 inputs of layer 1.\n"}},
      {"embedded model with one layer",
       [] {
         NetworkBuilder b;
         // The embedded model itself is valid, so the refusal rests on the layer count alone.
         b.Add(Dense(2, 1)).Embedded(DenseModelWithOutputs(1), 0);
         return b.Encode();
       },
       {"An embedded model needs 2 layers, not 1.\n"}},
      {"embedded model with three outputs",
       [] { return TwoLayers(Dense(2, 1), Dense(2, 1)).Embedded(DenseModelWithOutputs(3), 0).Encode(); },
       {"An embedded model needs one or two outputs besides its state, not 3.\n"}},
      {"embedded model that is not a model",
       [] {
         return TwoLayers(Dense(2, 1), Dense(2, 1))
             .Embedded(std::vector<uint8_t>(64, 7), 0)
             .Encode();
       },
       {"The embedded model cannot be loaded.\n"}},
  };
  for (const FailingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Created inside the loop, so each case sees its own messages and none from the case before.
    CaptureSink capture;
    LoadedNetwork net(c.bytes(), c.stacker_step);
    EXPECT_FALSE(net.ok());
    std::vector<std::string> texts = capture.Texts("SpeechFendle");
    size_t at = 0;
    for (const std::string& line : c.lines) {
      auto found = std::find(texts.begin() + static_cast<long>(at), texts.end(), line);
      EXPECT_NE(found, texts.end()) << line;
      // The next search starts behind the line just found, which enforces the order while allowing
      // other messages in between. After a missing line the position stays put, so the later lines
      // are still looked for.
      if (found != texts.end()) at = static_cast<size_t>(found - texts.begin()) + 1;
    }
  }
}

TEST(NnSetup, DeprecatedPatchBecomesALocallyConnectedSquare) {
  LayerSpec first = Dense(18, 4);
  // Each of the four nodes has its own 9 weights, stored in a row of 16.
  first.weights.assign(4 * 16, 1);
  first.weights_stride = 16;
  // This single number stands for a square patch whose strides equal its sides, so the patches
  // touch without overlapping.
  first.patch_dimension = 3;
  LoadedNetwork net(TwoLayers(first, Dense(4, 1)).Encode());
  ASSERT_TRUE(net.ok());
  const NnLayer& layer = net.model->layers[0];
  EXPECT_EQ(layer.filter_type, kLocallyConnected);
  EXPECT_EQ(layer.patch_rows, 3);
  EXPECT_EQ(layer.patch_cols, 3);
  EXPECT_EQ(layer.stride_rows, 3);
  EXPECT_EQ(layer.stride_cols, 3);
  EXPECT_EQ(layer.patch_size, 9);
  EXPECT_EQ(layer.patch_count, 2);  // 18 inputs / 9
  EXPECT_EQ(layer.node_depth, 2);   // 4 outputs / 2 patches
  EXPECT_EQ(net.model->row_stride, 16);
  EXPECT_EQ(NnInputSize(*net.model), 32);  // two patches padded to 16
}

TEST(NnSetup, InitialCountersFollowDelaysAndPartialInput) {
  struct Case {
    const char* name;
    int32_t out0, in1;
    int16_t delay1;
    int32_t partial1;
    // Without partial input the counter starts at the delay minus the runs that fill the window: 2
    // - 4 / 1 = -2 and 0 - 2 / 2 = -1. With partial input it starts at 0, and the window need not
    // be a multiple of the previous layer's outputs, as with 6 inputs over 4 outputs.
    int16_t expected;
  } cases[] = {
      {"four outputs per run, delay 2", 1, 4, 2, 0, -2},
      {"one output per run, delay 0", 2, 2, 0, 0, -1},
      {"partial input, not a divisor", 4, 6, 1, 1, 0},
      {"partial input, delay 2", 2, 4, 2, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerSpec second = Dense(c.in1, 1);
    second.delay_before_output = c.delay1;
    second.use_partial_input = c.partial1;
    LoadedNetwork net(TwoLayers(Dense(2, c.out0), second).Encode());
    ASSERT_TRUE(net.ok());
    EXPECT_EQ(net.runtime->initial_counters[0], 0);
    EXPECT_EQ(net.runtime->initial_counters[1], c.expected);
    // The running counters begin as a copy of the initial ones.
    EXPECT_EQ(net.runtime->counters[1], c.expected);
  }
}

TEST(NnSetup, ConvolutionGeometryFromPatchInfo) {
  struct Case {
    const char* name;
    int32_t padding;
    int8_t patch_rows;
    int16_t input_rows;
    int8_t stride_rows;
    // Without padding the count is (rows - patch) / stride + 1, so 5 rows, patch 2 and stride 2
    // give 3 / 2 + 1 = 2. With padding it is rows / stride rounded up.
    int16_t output_rows;
    // Half of the missing rows go on top, rounded down. For patch 5, 6 rows and stride 2 the three
    // patches span 2 x 2 + 5 = 9 rows, so 3 are missing and 1 goes on top.
    uint8_t pad_top;
  } cases[] = {
      {"valid", 0, 2, 5, 1, 4, 0},
      {"valid, stride 2", 0, 2, 5, 2, 2, 0},
      {"same", 1, 2, 5, 1, 5, 0},
      {"same, stride 2", 1, 2, 6, 2, 3, 0},
      {"same, patch of 3 pads one row", 1, 3, 5, 1, 5, 1},
      {"same, patch of 5 and stride 2", 1, 5, 6, 2, 3, 1},
      {"stride 0 produces no rows", 0, 2, 5, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerSpec first;
    first.filter_type = kConvolution;
    first.patch = TwoDPatchConfig{c.patch_rows, 1, c.stride_rows, 1, 1, c.input_rows, c.padding};
    first.input_dimension = c.input_rows;
    // Three filters for every output row. With stride 0 this makes the layer's output dimension
    // zero, and the network is still expected to load.
    first.output_dimension = c.output_rows * 3;
    first.weights_stride = 2;
    first.weights.assign(6, 1);
    first.biases.assign(3, 0);
    // The maximum keeps the second layer at one input or more when the first has no output rows.
    LoadedNetwork net(TwoLayers(first, Dense(std::max(c.output_rows * 3, 1), 1)).Encode());
    ASSERT_TRUE(net.ok());
    const NnLayer& layer = net.model->layers[0];
    EXPECT_EQ(layer.patch_count, 3);  // 6 weights / stride 2
    EXPECT_EQ(layer.output_rows, c.output_rows);
    EXPECT_EQ(layer.pad_top, c.pad_top);
    EXPECT_EQ(net.model->row_stride, 0);
    EXPECT_EQ(NnInputSize(*net.model), c.input_rows);
  }
}

// Locally connected and streaming first layers never walk rows, so overlapping
// row patches over fewer rows than a patch holds (or no row geometry at all)
// load, keeping the row count the geometry derives.
TEST(NnSetup, LayersWithoutRowKernelsLoadWithOverlappingRowPatches) {
  for (int32_t filter_type : {kLocallyConnected, kStreamingConvolution}) {
    // With 5-row patches these derive row counts of -4, -1 and 4, so two of the three are negative
    // and must still load.
    for (int16_t input_rows : {0, 3, 8}) {
      SCOPED_TRACE(::testing::Message() << "filter type " << filter_type << ", input rows "
                                      << input_rows);
      LayerSpec first;
      first.filter_type = filter_type;
      // 5-row patches one row apart: they overlap.
      first.patch = TwoDPatchConfig{5, 2, 1, 2, 0, input_rows, 0};
      first.input_dimension = 20;  // two 5 x 2 patches
      first.output_dimension = 2;
      first.weights_stride = 10;
      // A locally connected layer has 10 weights and a bias for each of its two patches, while the
      // streaming layer shares one filter of 10 weights and one bias between them.
      first.weights.assign(filter_type == kLocallyConnected ? 20 : 10, 1);
      first.biases.assign(filter_type == kLocallyConnected ? 2 : 1, 0);
      LoadedNetwork net(TwoLayers(first, Dense(2, 1)).Encode());
      ASSERT_TRUE(net.ok());
      const NnLayer& layer = net.model->layers[0];
      EXPECT_EQ(layer.patch_size, 10);
      EXPECT_EQ(layer.output_rows, input_rows - 5 + 1);
    }
  }
}

// Five-row patches one row apart (they overlap) over fewer rows than a patch
// holds derive a negative row count. Only the kernels that walk rows read it:
// an inner convolution, a first convolution without a row stride, and max
// pooling over input rows. Every other layer kind loads and evaluates.
TEST(NnSetup, ANegativeRowCountIsRefusedOnlyWhereAKernelReadsIt) {
  // The position decides which evaluation path runs the layer. A first layer is followed by one
  // dense layer, a last layer is preceded by one, and an inner layer has one on each side.
  enum Position { kFirst, kInner, kLast };
  struct Case {
    int32_t filter_type;
    Position position;
    int16_t input_rows;
    int8_t stride_cols;
    bool loads;
  } cases[] = {
      {kFullyConnected, kFirst, 0, 2, true},
      {kLocallyConnected, kFirst, 0, 2, true},
      {kConvolution, kFirst, 0, 2, true},
      {kMaxPool, kFirst, 0, 2, true},
      {kStreamingConvolution, kFirst, 0, 2, true},
      {kGroupedElementwise, kFirst, 0, 2, true},
      {kFullyConnected, kInner, 0, 2, true},
      {kLocallyConnected, kInner, 0, 2, true},
      {kConvolution, kInner, 0, 2, false},
      {kMaxPool, kInner, 0, 2, true},
      {kStreamingConvolution, kInner, 0, 2, true},
      {kGroupedElementwise, kInner, 0, 2, true},
      {kConvolution, kLast, 0, 2, true},
      {kMaxPool, kLast, 3, 2, true},
      // The kernels that walk rows.
      {kConvolution, kFirst, 0, 0, false},  // no row stride: convolution over rows
      {kConvolution, kFirst, 3, 2, false},
      {kMaxPool, kInner, 3, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "filter type " << c.filter_type << ", position "
                                      << c.position << ", input rows " << c.input_rows
                                      << ", stride cols " << int{c.stride_cols});
    LayerSpec layer;
    layer.filter_type = c.filter_type;
    layer.patch = TwoDPatchConfig{5, 2, 1, c.stride_cols, 1, c.input_rows, 0};
    layer.input_dimension = 32;
    layer.output_dimension = 2;
    // A fully connected row spans the 32 inputs, the other kinds use 5 x 2 = 10 weights. The 64
    // weights assigned below cover two rows of either length.
    layer.weights_stride = c.filter_type == kFullyConnected ? 32 : 10;
    layer.weights.assign(64, 1);
    layer.biases.assign(2, 1);
    NetworkBuilder b;
    if (c.position != kFirst) b.Add(Dense(32, 32));
    b.Add(layer);
    if (c.position != kLast) b.Add(Dense(2, 1));
    CaptureSink capture;
    LoadedNetwork net(b.Encode());
    const std::string refusal = "Layer " + std::to_string(c.position == kFirst ? 0 : 1) +
                                " has a patch geometry its fields cannot hold.\n";
    // The check works both ways: the message must appear for refused layers and must be absent for
    // those that load.
    EXPECT_EQ(capture.Contains(refusal), !c.loads);
    if (!c.loads) {
      EXPECT_EQ(net.model, nullptr);
      continue;
    }
    EXPECT_TRUE(net.ok());
    // EXPECT_TRUE does not end the test, so this keeps a failed load from reaching the null model
    // below.
    if (!net.ok()) continue;
    const NnLayer& loaded = net.model->layers[c.position == kFirst ? 0 : 1];
    EXPECT_EQ(loaded.filter_type, c.filter_type);
    if (c.filter_type != kFullyConnected && c.filter_type != kGroupedElementwise) {
      // Zero input rows give -4 and three give -1, kept as they are in the loaded layer.
      EXPECT_EQ(loaded.output_rows, c.input_rows - 5 + 1);
    }
    // The whole network runs over an input of the size it reads.
    const std::vector<int16_t> input(static_cast<size_t>(NnInputSize(*net.model)), 7);
    // With no delays set, one input is enough to produce a score.
    EXPECT_NE(net.Evaluate(input), nullptr);
  }
}

TEST(NnSetup, StackerViewsGiveContextBounds) {
  SpeechArena arena = SpeechArena::Create();
  FrontendConfig frontend{};
  frontend.stacker_left_context = 3;
  frontend.stacker_right_context = 1;
  frontend.filterbank_config.channels = 40;
  FrontendToNNInputConfig rewinding{{5, 0, 1, 2, 1}, 1};
  FrontendToNNInputConfig ahead{{2, 1, 0, 0, 3}, 2};
  NnInputView* a = CreateNnInputView(&rewinding, frontend, {0, 0, 0, 0}, arena);
  NnInputView* b = CreateNnInputView(&ahead, frontend, {0, 0, 0, 0}, arena);
  // Without a stacker configuration the view falls back to the frontend's own context of 3 frames
  // to the left and 1 to the right.
  NnInputView* plain = CreateNnInputView(nullptr, frontend, {0, 0, 0, 0}, arena);
  ASSERT_TRUE(a && b && plain);
  EXPECT_EQ(b->step, 1);  // a step of 0 means 1
  EXPECT_EQ(b->num_input_channels, 2);
  EXPECT_EQ(plain->left, 3);
  EXPECT_EQ(plain->right, 1);
  EXPECT_EQ(plain->process_steps, 1);

  const NnInputView* one[] = {a};
  NnContext bounds = ContextBounds(one, 1);
  // The left context of 5 grows by a rewind of 2 frames to 7. The right bound stays at 0 although
  // the rewind leaves no frames ahead.
  EXPECT_EQ(bounds.max_left, 7);
  EXPECT_EQ(bounds.max_right, 0);
  const NnInputView* all[] = {a, b, plain};
  // Each bound is the largest over the views, so the left one comes from the first view and the
  // right one from the second.
  bounds = ContextBounds(all, 3);
  EXPECT_EQ(bounds.max_left, 7);
  EXPECT_EQ(bounds.max_right, 3);  // 1 + (3 - 0 - 1) x 1
  bounds = ContextBounds(nullptr, 0);
  // With no views both bounds are -1, which tells this case apart from a real bound of 0.
  EXPECT_EQ(bounds.max_left, -1);
  EXPECT_EQ(bounds.max_right, -1);
  arena.Destroy();
}

TEST(NnSetup, PatchLayoutsOfTheFirstLayer) {
  SpeechArena arena = SpeechArena::Create();
  FrontendConfig frontend{};
  frontend.filterbank_config.channels = 40;
  // Four frames to the left plus the current one, at 40 channels each, make a window of 200
  // values.
  FrontendToNNInputConfig window{{4, 0, 1, 0, 1}, 1};  // 5 frames
  struct Case {
    const char* name;
    // Patch rows and columns, then row and column strides. The frontend has 40 channels, so 8-wide
    // disjoint patches give 5 columns.
    std::array<uint8_t, 4> patch;
    bool has_layout;
    // The padded size is the patch size rounded up to a multiple of 8, and the row size is that
    // times the column count. A 5 x 1 patch takes 8 values, and 40 of them take 320. For
    // overlapping patches the counts and sizes stay zero.
    std::array<int, 8> expected;  // rows, cols, patch rows, cols, strides, padded, row size
  } cases[] = {
      {"no patch", {0, 0, 0, 0}, false, {}},
      {"disjoint 5 x 8 patches", {5, 8, 5, 8}, true, {1, 5, 5, 8, 5, 8, 40, 200}},
      {"whole window rows become 5 x 1", {5, 4, 1, 2}, true, {1, 40, 5, 1, 5, 1, 8, 320}},
      {"overlapping patches keep only their bytes", {3, 4, 1, 2}, true, {0, 0, 3, 4, 1, 2, 0, 0}},
      {"disjoint 1 x 8 rows", {1, 8, 1, 8}, true, {5, 5, 1, 8, 1, 8, 8, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NnInputView* view = CreateNnInputView(&window, frontend, c.patch, arena);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->patch_layout != nullptr, c.has_layout);
    // The case without a patch has a null layout, so it must stop before the dereference below.
    if (!c.has_layout) continue;
    const PatchLayout& l = *view->patch_layout;
    EXPECT_EQ((std::array<int, 8>{l.row_count, l.column_count, l.patch_rows, l.patch_cols,
                                  l.stride_rows, l.stride_cols, l.padded_patch_size,
                                  l.patch_row_size}),
              c.expected);
  }
  arena.Destroy();
}

TEST(NnSetup, EmbeddedModelIsMeasuredAtLoad) {
  LoadedNetwork net(TwoLayers(Dense(2, 1), Dense(2, 1)).Embedded(DenseModelWithOutputs(2), 0).Encode());
  ASSERT_TRUE(net.ok());
  EXPECT_EQ(net.model->model_type, kEmbeddedModel);
  EXPECT_EQ(net.model->layers[0].input_dimension, 2);
  // The configuration declares one output for this layer. The value of 2 comes from the model's
  // own output tensors and replaces it.
  EXPECT_EQ(net.model->layers[1].output_dimension, 2);  // two outputs of one value
  EXPECT_EQ(net.runtime->buffer_bytes, 1);
  EXPECT_NE(net.runtime->interpreter, nullptr);
}

TEST(NnSetup, VerifierThresholdsConvertToQ8AndBack) {
  SpeechArena arena = SpeechArena::Create();
  // Both signs and a value too large for 16 bits are included: 200 x 256 = 51200 is limited to
  // 32767.
  ConfidenceIntervalConfig intervals[] = {{3, 0.5f, 0.75f}, {4, -0.999f, 200.0f}};
  DeepVerifierConfig config{};
  config.id = 77;
  config.threshold = -0.5f;
  config.dvector_type = 1;
  config.adaptation_threshold = 0.7f;
  config.authentication_threshold = 1.0f;
  config.max_voice_unlock_impostor_attempts = 5;
  config.num_intervals = 2;
  config.intervals = intervals;
  // -1 is the smallest value shown to be accepted here. The end of the test lowers it to -2 and
  // expects a refusal.
  config.offset_from_last_hotword_target_for_rewind = -1;
  VerifierParams* params = CreateVerifierParams(config, arena);
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(params->id, 77);
  // Thresholds are stored as value x 256 with the fraction dropped, so -0.5 becomes -128.
  EXPECT_EQ(params->threshold, -128);
  EXPECT_EQ(params->adaptation_threshold, 179);  // 179.2 toward zero
  EXPECT_EQ(params->authentication_threshold, 256);
  EXPECT_EQ(params->intervals[0].left_boundary_inclusive, 128);
  EXPECT_EQ(params->intervals[0].right_boundary_exclusive, 192);
  EXPECT_EQ(params->intervals[1].left_boundary_inclusive, -255);  // -255.7 toward zero
  EXPECT_EQ(params->intervals[1].right_boundary_exclusive, 32767);  // saturated

  VerifierState* state = CreateVerifierState(*params, 13, 2, arena);
  ASSERT_NE(state, nullptr);
  // The state converts back to float. -0.5 and the boundary 0.5 are multiples of 1/256 and return
  // exactly, whereas 0.7 stored as 179 would come back as 0.69921875.
  EXPECT_EQ(state->threshold, -0.5f);
  EXPECT_EQ(state->intervals[0].label, 3u);
  EXPECT_EQ(state->intervals[0].left, 0.5f);
  // -1 says that no speaker has been chosen yet, since 0 would be a usable index.
  EXPECT_EQ(state->best_speaker, -1);
  EXPECT_EQ(state->accumulator[15], 0);  // 13 rounded up to 16

  // The slot draws on both records, so the parameters and the state have to exist before it.
  VerifierModelSlot* slot = CreateVerifierModelSlot(*params, *state, arena);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->verifier_id, 77);
  EXPECT_EQ(slot->dvector_type, 1u);
  EXPECT_EQ(slot->magnitude, 1);
  EXPECT_EQ(slot->train_count, 0);
  // The slot reports the requested 13 activations, not the padded 16 of the accumulator.
  EXPECT_EQ(slot->activations_size, 13);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(slot->activations) % 8, 0u);

  config.offset_from_last_hotword_target_for_rewind = -2;
  // The capture starts here, after the accepted configuration, so the message found below belongs
  // to the refused one.
  CaptureSink capture;
  EXPECT_EQ(CreateVerifierParams(config, arena), nullptr);
  EXPECT_TRUE(capture.Contains("offset_from_last_hotword_target_for_rewind -2"));
  arena.Destroy();
}

}  // namespace
}  // namespace speech_fendle
