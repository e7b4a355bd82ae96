// The reference source named in this kernel's check messages.
#define TF_LITE_KERNEL_SOURCE "tflite/kernels/svdf_3d"

#include "speechfront/nn/svdf_3d.h"

#include <flatbuffers/flexbuffers.h>

#include <cstring>
#include <new>
#include <string>

#include "platform/tflite/kernel_util.h"
#include "platform/tflite/tensor_utils.h"

namespace speech_fendle {
namespace {

using tflite::GetInput;
using tflite::GetOutput;
using tflite::GetTemporary;
using tflite::GetVariableInput;
using tflite::NumDimensions;
using tflite::SizeOfDimension;
namespace tensor_utils = tflite::tensor_utils;

// Input slots of the node, in the order the model lists them. Prepare insists on five, so a model
// without a bias still fills slot 3 with an absent tensor, which GetInput gives back as null.
constexpr int kInputTensor = 0;
constexpr int kWeightsFeatureTensor = 1;
constexpr int kWeightsTimeTensor = 2;
constexpr int kBiasTensor = 3;
constexpr int kStateTensor = 4;
constexpr int kOutputTensor = 0;
// The number reserved for any weight type, because Init does not see the weights. Float nodes use
// the first two and 8-bit nodes use all five.
constexpr int kTemporaries = 5;

// Per-node data that Init creates, Prepare and Invoke read through user_data, and Free deletes.
// Init has no status to return, so it records failures in the two flags below and Prepare turns
// them into errors.
struct OpData {
  int32_t activation = kTfLiteActNone;
  int32_t rank = 0;
  // Index of the first of the five consecutive tensors that AddTensors reserved; temporary i of
  // the node is this index plus i.
  int32_t scratch_tensor_index = 0;
  // Tells EvalHybrid that the float copy of the time weights is already in place; EvalHybrid sets
  // it after converting them, so later invokes skip the loop.
  bool float_weights_time_initialized = false;
  // Set when the options could not be used; prepare then fails.
  bool options_valid = true;
  // Kept apart from options_valid so that Prepare can name the activation condition in its error.
  bool activation_valid = true;
};

// Allocates the node data and decodes the options. A failed allocation gives null, which Prepare
// checks for before it reads any field. With options that do not verify, the fields keep their
// defaults and the node is refused later.
void* Init(TfLiteContext* context, const char* buffer, size_t length) {
  auto* op_data = new (std::nothrow) OpData;
  if (op_data == nullptr) return nullptr;
  const auto* bytes = reinterpret_cast<const uint8_t*>(buffer);
  // The options come from the model file: verified before they are read.
  if (bytes == nullptr || length == 0 || !flexbuffers::VerifyBuffer(bytes, length)) {
    op_data->options_valid = false;
  } else {
    const flexbuffers::Map options = flexbuffers::GetRoot(bytes, length).AsMap();
    op_data->float_weights_time_initialized = options["float_weights_time_initialized"].AsBool();
    // Narrowing to a signed byte wraps larger values: 300 becomes 44, and 128 becomes -128, which
    // Prepare refuses along with a missing key, read as 0.
    op_data->rank = static_cast<int8_t>(options["rank"].AsInt64());
    const std::string activation_string = options["fused_activation_function"].AsString().str();
    if (activation_string == "RELU") {
      op_data->activation = kTfLiteActRelu;
    } else if (activation_string == "NONE") {
      op_data->activation = kTfLiteActNone;
    } else {
      op_data->activation_valid = false;
    }
  }
  // Reserved here and not in Prepare, because Prepare may run again after a resize and would then
  // add five more tensors each time. The reservation is made even when the options were refused.
  if (context->AddTensors(context, kTemporaries, &op_data->scratch_tensor_index) != kTfLiteOk) {
    op_data->options_valid = false;
  }
  return op_data;
}

// Deleting null does nothing, so a node whose Init could not allocate needs no special case.
void Free(TfLiteContext*, void* buffer) { delete static_cast<OpData*>(buffer); }

// Type and allocation are set before the resize because the byte size depends on the type.
// ResizeTensor takes ownership of shape, so callers hand over a fresh array and must not free it.
TfLiteStatus SetTemporary(TfLiteContext* context, TfLiteTensor* tensor, TfLiteType type,
                          TfLiteAllocationType allocation, TfLiteIntArray* shape) {
  tensor->type = type;
  tensor->allocation_type = allocation;
  return context->ResizeTensor(context, tensor, shape);
}

// Checks the relations between tensors that the evaluation functions index by without testing
// again, then sizes the output and the temporaries. A shape rule loosened here must also be
// handled in ShapesOf, StackInput and FinishEval.
TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  auto* op_data = static_cast<OpData*>(node->user_data);
  // Covers a null from Init as well as unreadable options and a failed AddTensors, before any
  // other field is used.
  TF_LITE_ENSURE_AT(context, 96, op_data != nullptr && op_data->options_valid);
  if (!op_data->activation_valid) {
    // An activation other than these two cannot be applied: the model is refused.
    context->ReportError(context, "%s:%d %s was not true.", TF_LITE_KERNEL_SOURCE, 108,
                         "activation_string == \"RELU\" || activation_string == \"NONE\"");
    return kTfLiteError;
  }
  TF_LITE_ENSURE_EQ_AT(context, 153, node->outputs->size, 1);
  TF_LITE_ENSURE_EQ_AT(context, 154, node->inputs->size, 5);

  const TfLiteTensor* input = GetInput(context, node, kInputTensor);
  TF_LITE_ENSURE_AT(context, 157, input != nullptr);
  const TfLiteTensor* weights_feature = GetInput(context, node, kWeightsFeatureTensor);
  TF_LITE_ENSURE_AT(context, 160, weights_feature != nullptr);
  const TfLiteTensor* weights_time = GetInput(context, node, kWeightsTimeTensor);
  TF_LITE_ENSURE_AT(context, 163, weights_time != nullptr);
  TF_LITE_ENSURE_EQ_AT(context, 165, input->type, kTfLiteFloat32);
  // The dimensions below are read by position: the ranks come first.
  TF_LITE_ENSURE_EQ_AT(context, 166, NumDimensions(input), 2);
  TF_LITE_ENSURE_EQ_AT(context, 167, NumDimensions(weights_feature), 3);
  TF_LITE_ENSURE_EQ_AT(context, 168, NumDimensions(weights_time), 3);

  const int rank = op_data->rank;
  const int batch_size = input->dims->data[0];
  const int channel_num = weights_feature->dims->data[0];
  const int num_filters = weights_feature->dims->data[1];
  const int feature_size = weights_feature->dims->data[2];
  const int memory_size = weights_time->dims->data[2];
  // A rank of 0 or less has no filters per unit.
  TF_LITE_ENSURE_AT(context, 176, rank > 0);
  // Each output unit sums rank neighbouring filters, so the filters must divide evenly: 8 filters
  // at rank 2 give 4 units. The test for a positive rank has to come first, as this line divides
  // by it.
  TF_LITE_ENSURE_EQ_AT(context, 177, num_filters % rank, 0);
  // Each filter keeps at least its newest activation.
  TF_LITE_ENSURE_AT(context, 178, memory_size > 0);
  const int num_units = num_filters / rank;
  // Taken in 64 bits because the int product in the check below could overflow: 65536 features by
  // 32768 channels is 2147483648, one more than INT32_MAX. The guard then fails before that
  // product is formed.
  const int64_t input_size = static_cast<int64_t>(feature_size) * channel_num;

  // Products that would not fit 32 bits cannot match a dimension.
  if (input_size > INT32_MAX) TF_LITE_ENSURE_AT(context, 183, input->dims->data[1] == input_size);
  TF_LITE_ENSURE_EQ_AT(context, 183, input->dims->data[1], weights_feature->dims->data[2] * channel_num);
  TF_LITE_ENSURE_EQ_AT(context, 184, weights_time->dims->data[1], num_filters);
  // Every channel has its own time weights, of the feature weights' type.
  TF_LITE_ENSURE_EQ_AT(context, 185, weights_time->dims->data[0], channel_num);
  // Invoke picks the float or hybrid path from the feature weights' type alone and reads the time
  // weights the same way, so a mixed pair would be read wrongly.
  TF_LITE_ENSURE_EQ_AT(context, 186, weights_time->type, weights_feature->type);

  const TfLiteTensor* bias = GetInput(context, node, kBiasTensor);
  // A null bias is legal and means that none is added. When present it has one value per output
  // unit and no batch dimension, so all batches share it.
  if (bias != nullptr) {
    TF_LITE_ENSURE_EQ_AT(context, 187, NumDimensions(bias), 1);
    const int64_t bias_size = static_cast<int64_t>(num_units) * channel_num;
    if (bias_size > INT32_MAX) TF_LITE_ENSURE_AT(context, 188, bias->dims->data[0] == bias_size);
    TF_LITE_ENSURE_EQ_AT(context, 188, bias->dims->data[0], num_units * channel_num);
    TF_LITE_ENSURE_EQ_AT(context, 189, bias->type, kTfLiteFloat32);
  }

  // The state is a variable tensor: it keeps its values between invokes, which is how a filter
  // remembers earlier inputs.
  TfLiteTensor* activation_state = GetVariableInput(context, node, kStateTensor);
  TF_LITE_ENSURE_AT(context, 194, activation_state != nullptr);
  TfLiteTensor* output = GetOutput(context, node, kOutputTensor);
  TF_LITE_ENSURE_AT(context, 196, output != nullptr);
  // Both are written as floats.
  TF_LITE_ENSURE_EQ_AT(context, 197, output->type, kTfLiteFloat32);
  TF_LITE_ENSURE_EQ_AT(context, 198, activation_state->type, kTfLiteFloat32);

  TF_LITE_ENSURE_EQ_AT(context, 199, NumDimensions(activation_state), 3);
  TF_LITE_ENSURE_EQ_AT(context, 200, SizeOfDimension(activation_state, 0), channel_num);
  TF_LITE_ENSURE_EQ_AT(context, 201, SizeOfDimension(activation_state, 1), batch_size);
  // Each filter owns memory_size consecutive floats, oldest first, so 8 filters with a memory of 4
  // need a last dimension of 32. The 64-bit product guards the int product below, as for the input
  // size.
  const int64_t state_size = static_cast<int64_t>(memory_size) * num_filters;
  if (state_size > INT32_MAX) {
    TF_LITE_ENSURE_AT(context, 203, SizeOfDimension(activation_state, 2) == state_size);
  }
  TF_LITE_ENSURE_EQ_AT(context, 203, SizeOfDimension(activation_state, 2), memory_size * num_filters);
  const int64_t output_size = static_cast<int64_t>(num_units) * channel_num;
  // Keeps num_units * channel_num within an int for the output shape below and for FinishEval.
  TF_LITE_ENSURE_AT(context, 204, output_size <= INT32_MAX);
  // A model asking for more work per invoke than any speech network is refused.
  const int64_t work = static_cast<int64_t>(batch_size) * channel_num * num_filters *
                       (static_cast<int64_t>(feature_size) + memory_size);
  // The estimate counts multiply-adds: each filter takes feature_size for the feature weights and
  // memory_size for the time weights. One batch, 2 channels, 8 filters, 40 features and a memory
  // of 10 give 1 x 2 x 8 x 50 = 800.
  TF_LITE_ENSURE_AT(context, 205, work <= tflite::kMaxKernelWork);
  node->work = work;

  TF_LITE_ENSURE_OK(context, context->ResizeTensor(
                                 context, output,
                                 tflite::BuildDims({batch_size, num_units * channel_num})));

  const bool is_hybrid =
      weights_feature->type == kTfLiteUInt8 || weights_feature->type == kTfLiteInt8;
  // An earlier Prepare may have left an array here, so it is released before being replaced;
  // otherwise each new Prepare would leak one.
  TfLiteIntArrayFree(node->temporaries);
  node->temporaries = TfLiteIntArrayCreate(is_hybrid ? 5 : 2);
  for (int i = 0; i < node->temporaries->size; ++i) {
    node->temporaries->data[i] = op_data->scratch_tensor_index + i;
  }

  // Scratch serves two stages in turn: first the feature activations, channel first, then the
  // time-filtered values, batch first. Both layouts hold the same number of floats, so one shape
  // is enough.
  TfLiteTensor* scratch = GetTemporary(context, node, 0);
  TF_LITE_ENSURE_AT(context, 232, scratch != nullptr);
  TF_LITE_ENSURE_OK(context, SetTemporary(context, scratch, kTfLiteFloat32, kTfLiteArenaRw,
                                          tflite::BuildDims({channel_num, batch_size, num_filters})));
  // Holds the input rearranged channel first, so that each channel's batches form one contiguous
  // block for the matrix multiply.
  TfLiteTensor* stacked_input = GetTemporary(context, node, 1);
  TF_LITE_ENSURE_AT(context, 246, stacked_input != nullptr);
  TF_LITE_ENSURE_OK(context, SetTemporary(context, stacked_input, kTfLiteFloat32, kTfLiteArenaRw,
                                          tflite::BuildDims({channel_num, batch_size, feature_size})));
  if (is_hybrid) {
    TfLiteTensor* stacked_input_quantized = GetTemporary(context, node, 2);
    TF_LITE_ENSURE_AT(context, 262, stacked_input_quantized != nullptr);
    TF_LITE_ENSURE_OK(context, SetTemporary(context, stacked_input_quantized, weights_feature->type,
                                            kTfLiteArenaRw,
                                            tflite::BuildDims({channel_num, batch_size, feature_size})));
    // One factor per batch is enough because EvalHybrid finishes a channel's multiply before it
    // refills them for the next channel.
    TfLiteTensor* scaling_factors = GetTemporary(context, node, 3);
    TF_LITE_ENSURE_AT(context, 278, scaling_factors != nullptr);
    TF_LITE_ENSURE_OK(context, SetTemporary(context, scaling_factors, kTfLiteFloat32,
                                            kTfLiteArenaRw, tflite::BuildDims({batch_size})));
    // Persistent, unlike the other temporaries, because the converted weights must survive from
    // one invoke to the next. The dimensions are copied since the resize takes ownership of the
    // array, while the original belongs to weights_time.
    TfLiteTensor* float_weights_time = GetTemporary(context, node, 4);
    TF_LITE_ENSURE_AT(context, 295, float_weights_time != nullptr);
    TF_LITE_ENSURE_OK(context, SetTemporary(context, float_weights_time, kTfLiteFloat32,
                                            kTfLiteArenaRwPersistent,
                                            TfLiteIntArrayCopy(weights_time->dims)));
  }
  return kTfLiteOk;
}

// Shapes as prepare checked them.
struct Shapes {
  int batch_size, channel_num, num_filters, feature_size, memory_size, rank, num_units;
};

// Makes no checks of its own: the positions it reads and the division by rank rely on a successful
// Prepare.
Shapes ShapesOf(const TfLiteTensor* input, const TfLiteTensor* weights_feature,
                const TfLiteTensor* weights_time, int rank) {
  Shapes s;
  s.batch_size = input->dims->data[0];
  s.channel_num = weights_feature->dims->data[0];
  s.num_filters = weights_feature->dims->data[1];
  s.feature_size = weights_feature->dims->data[2];
  s.memory_size = weights_time->dims->data[2];
  s.rank = rank;
  s.num_units = s.num_filters / rank;
  return s;
}

// Steps that the float and hybrid paths share, once scratch holds the feature
// activations ([channel][batch][filter]): the activations become the newest
// memory entries, the time filter runs over each memory, ranks are summed, the
// bias and the activation applied.
void FinishEval(const Shapes& s, const float* weights_time, const TfLiteTensor* bias,
                float* state, float* scratch, float* output, TfLiteFusedActivation activation) {
  const int memory = s.memory_size;
  // Stores each new activation in the last slot of its filter's memory. With 2 batches, 8 filters
  // and a memory of 4, channel 1, batch 0, filter 3 is unit (1 x 2 + 0) x 8 + 3 = 19, whose memory
  // is floats 76 to 79, so the value goes to 79.
  for (int c = 0; c < s.channel_num; ++c) {
    for (int b = 0; b < s.batch_size; ++b) {
      for (int f = 0; f < s.num_filters; ++f) {
        const size_t unit = (static_cast<size_t>(c) * s.batch_size + b) * s.num_filters + f;
        state[unit * memory + memory - 1] = scratch[unit];
      }
    }
  }
  // Reorders from channel first to batch first, as the output needs, while filtering. In the
  // example above, with 2 channels, unit 19 lands at (0 x 2 + 1) x 8 + 3 = 11. Scratch may be
  // overwritten because the loop above has already copied all its activations into the state;
  // merging the two loops would destroy values not yet copied.
  for (int b = 0; b < s.batch_size; ++b) {
    for (int c = 0; c < s.channel_num; ++c) {
      for (int f = 0; f < s.num_filters; ++f) {
        const size_t unit = (static_cast<size_t>(c) * s.batch_size + b) * s.num_filters + f;
        // The batch is absent from this index: all batches of a channel share its time weights.
        const float* weights = weights_time + (static_cast<size_t>(c) * s.num_filters + f) * memory;
        scratch[(static_cast<size_t>(b) * s.channel_num + c) * s.num_filters + f] =
            tensor_utils::VectorVectorDotProduct(weights, state + unit * memory, memory);
      }
    }
  }
  const int output_units = s.num_units * s.channel_num;
  // Adds up each run of rank neighbouring values: at rank 2, scratch values 1, 2, 3, 4 become
  // outputs 3 and 7.
  tensor_utils::ReductionSumVector(scratch, output, s.batch_size * output_units, s.rank);
  if (bias != nullptr) {
    tensor_utils::VectorBatchVectorAdd(bias->data.f, output_units, s.batch_size, output);
  }
  // Works in place and comes after the bias, so that RELU clips the biased sum.
  tensor_utils::ApplyActivationToVector(output, s.batch_size * output_units, activation, output);
}

// Every filter memory loses its oldest value (the whole buffer moves by one).
void ShiftState(TfLiteTensor* state) {
  const size_t count = state->bytes / sizeof(float);
  // A single shift serves all memories: at a memory of 3, values 1 2 3 4 5 6 become 2 3 4 5 6 6.
  // The last slot of each memory then holds a stray value, here the 4 and the second 6, which
  // FinishEval overwrites, so the shift must run before it. The ranges overlap, hence memmove, and
  // the count test keeps count - 1 from wrapping at zero.
  if (count > 1) std::memmove(state->data.f, state->data.f + 1, (count - 1) * sizeof(float));
}

// Turns [batch][channel][feature] into [channel][batch][feature]. With 2 batches, 2 channels and 3
// features, batch 1 of channel 0 moves from offset 6 to offset 3.
void StackInput(const Shapes& s, const float* input, float* stacked) {
  for (int c = 0; c < s.channel_num; ++c) {
    for (int b = 0; b < s.batch_size; ++b) {
      std::memcpy(stacked + (static_cast<size_t>(c) * s.batch_size + b) * s.feature_size,
                  input + static_cast<size_t>(b) * s.feature_size * s.channel_num +
                      static_cast<size_t>(c) * s.feature_size,
                  sizeof(float) * s.feature_size);
    }
  }
}

// Float path: age the memories, compute the feature activations for each channel, then let
// FinishEval do the rest. Each call advances the state by one step, so running it twice on the
// same input is not neutral.
TfLiteStatus EvalFloat(const Shapes& s, const TfLiteTensor* input,
                       const TfLiteTensor* weights_feature, const TfLiteTensor* weights_time,
                       const TfLiteTensor* bias, TfLiteTensor* state, TfLiteTensor* scratch,
                       TfLiteTensor* stacked_input, TfLiteTensor* output,
                       TfLiteFusedActivation activation) {
  ShiftState(state);
  // The multiply below adds to its result, so values left from the previous use of scratch would
  // leak into the activations.
  std::memset(scratch->data.f, 0, scratch->bytes);
  StackInput(s, input->data.f, stacked_input->data.f);
  for (int c = 0; c < s.channel_num; ++c) {
    tensor_utils::MatrixBatchVectorMultiplyAccumulate(
        weights_feature->data.f + static_cast<size_t>(c) * s.num_filters * s.feature_size,
        s.num_filters, s.feature_size,
        stacked_input->data.f + static_cast<size_t>(c) * s.batch_size * s.feature_size,
        s.batch_size, scratch->data.f + static_cast<size_t>(c) * s.batch_size * s.num_filters);
  }
  FinishEval(s, weights_time->data.f, bias, state->data.f, scratch->data.f, output->data.f,
             activation);
  return kTfLiteOk;
}

// 8-bit path: the feature multiply runs on bytes and yields floats in scratch, after which
// FinishEval works as for float weights, using the dequantized time weights.
TfLiteStatus EvalHybrid(const Shapes& s, OpData* op_data, const TfLiteTensor* input,
                        const TfLiteTensor* weights_feature, const TfLiteTensor* weights_time,
                        const TfLiteTensor* bias, TfLiteTensor* state, TfLiteTensor* scratch,
                        TfLiteTensor* stacked_input, TfLiteTensor* stacked_input_quantized,
                        TfLiteTensor* scaling_factors, TfLiteTensor* float_weights_time,
                        TfLiteTensor* output, TfLiteFusedActivation activation) {
  // 8-bit weights are read as signed bytes, uint8 and int8 alike.
  if (!op_data->float_weights_time_initialized) {
    const auto* time8 = static_cast<const int8_t*>(weights_time->data.raw_const);
    const int64_t count = tflite::NumElements(weights_time);
    for (int64_t i = 0; i < count; ++i) {
      // Plain scaling without a zero point: at a scale of 0.5, byte -3 becomes -1.5.
      float_weights_time->data.f[i] = weights_time->params.scale * static_cast<float>(time8[i]);
    }
    op_data->float_weights_time_initialized = true;
  }
  ShiftState(state);
  std::memset(scratch->data.f, 0, scratch->bytes);
  const int input_count = s.batch_size * s.feature_size * s.channel_num;
  // An all-zero input has zero activations, which the cleared scratch already holds, so quantizing
  // and multiplying are skipped. The shift above and FinishEval still run, because time must pass
  // for the memories during silence too.
  if (!tensor_utils::IsZeroVector(input->data.f, input_count)) {
    StackInput(s, input->data.f, stacked_input->data.f);
    const auto* feature8 = static_cast<const int8_t*>(weights_feature->data.raw_const);
    auto* quantized = static_cast<int8_t*>(stacked_input_quantized->data.raw);
    float* factors = scaling_factors->data.f;
    for (int c = 0; c < s.channel_num; ++c) {
      const size_t slice = static_cast<size_t>(c) * s.batch_size * s.feature_size;
      for (int b = 0; b < s.batch_size; ++b) {
        const size_t offset = slice + static_cast<size_t>(b) * s.feature_size;
        float low, high;
        // Each batch row of a channel gets its own range, so a loud row does not cost a quiet one
        // its precision. The low and high results are required by the call and not used further.
        tensor_utils::SymmetricQuantizeFloats(stacked_input->data.f + offset, s.feature_size,
                                              quantized + offset, &low, &high, &factors[b]);
        // Folds the weight scale in, so that one factor turns the integer sum into a float: an
        // input factor of 0.01 and a weight scale of 0.5 give 0.005, and an integer sum of 200
        // adds 1.0.
        factors[b] *= weights_feature->params.scale;
      }
      tensor_utils::MatrixBatchVectorMultiplyAccumulate(
          feature8 + static_cast<size_t>(c) * s.num_filters * s.feature_size, s.num_filters,
          s.feature_size, quantized + slice, factors, s.batch_size,
          scratch->data.f + static_cast<size_t>(c) * s.batch_size * s.num_filters);
    }
  }
  FinishEval(s, float_weights_time->data.f, bias, state->data.f, scratch->data.f,
             output->data.f, activation);
  return kTfLiteOk;
}

// Runs one step of the layer. The tensors are looked up afresh on each call, and a null bias is
// passed on as it is, since FinishEval accepts it.
TfLiteStatus Invoke(TfLiteContext* context, TfLiteNode* node) {
  auto* op_data = static_cast<OpData*>(node->user_data);
  const TfLiteTensor* input = GetInput(context, node, kInputTensor);
  TF_LITE_ENSURE_AT(context, 482, input != nullptr);
  const TfLiteTensor* weights_feature = GetInput(context, node, kWeightsFeatureTensor);
  TF_LITE_ENSURE_AT(context, 485, weights_feature != nullptr);
  const TfLiteTensor* weights_time = GetInput(context, node, kWeightsTimeTensor);
  TF_LITE_ENSURE_AT(context, 488, weights_time != nullptr);
  const TfLiteTensor* bias = GetInput(context, node, kBiasTensor);
  TfLiteTensor* scratch = GetTemporary(context, node, 0);
  TF_LITE_ENSURE_AT(context, 495, scratch != nullptr);
  TfLiteTensor* stacked_input = GetTemporary(context, node, 1);
  TF_LITE_ENSURE_AT(context, 499, stacked_input != nullptr);
  TfLiteTensor* state = GetVariableInput(context, node, kStateTensor);
  TfLiteTensor* output = GetOutput(context, node, kOutputTensor);
  TF_LITE_ENSURE_AT(context, 504, output != nullptr && state != nullptr);

  const Shapes shapes = ShapesOf(input, weights_feature, weights_time, op_data->rank);
  const auto activation = static_cast<TfLiteFusedActivation>(op_data->activation);
  switch (weights_feature->type) {
    case kTfLiteFloat32:
      return EvalFloat(shapes, input, weights_feature, weights_time, bias, state, scratch,
                       stacked_input, output, activation);
    case kTfLiteUInt8:
    case kTfLiteInt8: {
      // Temporaries 2 to 4 exist just for 8-bit weights, so they are fetched inside this case and
      // not with the other two above.
      TfLiteTensor* stacked_input_quantized = GetTemporary(context, node, 2);
      TF_LITE_ENSURE_AT(context, 517, stacked_input_quantized != nullptr);
      TfLiteTensor* scaling_factors = GetTemporary(context, node, 3);
      TF_LITE_ENSURE_AT(context, 520, scaling_factors != nullptr);
      TfLiteTensor* float_weights_time = GetTemporary(context, node, 4);
      TF_LITE_ENSURE_AT(context, 523, float_weights_time != nullptr);
      return EvalHybrid(shapes, op_data, input, weights_feature, weights_time, bias, state,
                        scratch, stacked_input, stacked_input_quantized, scaling_factors,
                        float_weights_time, output, activation);
    }
    default:
      // Prepare compares the two weight types with each other but does not restrict them, so any
      // other type is refused here.
      context->ReportError(context, "Type %d not currently supported.", weights_feature->type);
      return kTfLiteError;
  }
}

}  // namespace

// Returns the same static record on each call; it lives as long as the program, and callers must
// not free it.
const TfLiteRegistration* RegisterSvdf3D() {
  static const TfLiteRegistration registration = {Init, Free, Prepare, Invoke, 0, nullptr, 0};
  return &registration;
}

}  // namespace speech_fendle
