// RESHAPE and CONCATENATION.
//
// RESHAPE copies its input into the new shape: the shape input (a constant int32
// vector), else the options' new shape, else the output tensor's own shape; one
// dimension of -1 takes what is left. CONCATENATION joins its inputs along one
// axis (negative counts from the end); all other dimensions must agree.
#include <cstring>

#include "platform/tflite/kernels/kernel_helpers.h"
#include "platform/tflite/kernels/kernels.h"
#include "platform/tflite/model.h"

namespace tflite::kernels {
namespace {

TfLiteStatus PrepareReshape(TfLiteContext* context, TfLiteNode* node) {
  const auto* params = static_cast<const TfLiteReshapeParams*>(node->builtin_data);
  TF_LITE_ENSURE(context, params != nullptr);
  TF_LITE_ENSURE(context, NumInputs(node) == 1 || NumInputs(node) == 2);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  const TfLiteTensor* shape_input = GetInput(context, node, 1);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, input != nullptr && output != nullptr);
  TF_LITE_ENSURE_EQ(context, output->type, input->type);
  // Reshaping copies bytes without reading values, so any type with a known element size will do,
  // not just the numeric ones.
  TF_LITE_ENSURE(context, TfLiteTypeGetSize(input->type) > 0);

  int wanted[kMaxTensorRank];
  int rank = 0;
  // The shape is needed now, before any operator runs, so only a constant tensor can supply it. A
  // shape input that fails these tests is not an error; the next source is tried.
  if (shape_input != nullptr && IsConstantTensor(shape_input) &&
      shape_input->type == kTfLiteInt32 && NumDimensions(shape_input) == 1) {
    rank = SizeOfDimension(shape_input, 0);
    TF_LITE_ENSURE(context, rank <= kMaxTensorRank);
    for (int i = 0; i < rank; ++i) wanted[i] = shape_input->data.i32[i];
  } else if (params->num_dimensions >= 0) {
    rank = params->num_dimensions;
    TF_LITE_ENSURE(context, rank <= kMaxTensorRank);
    for (int i = 0; i < rank; ++i) wanted[i] = params->shape[i];
  } else {
    rank = NumDimensions(output);
    TF_LITE_ENSURE(context, rank <= kMaxTensorRank);
    for (int i = 0; i < rank; ++i) wanted[i] = output->dims->data[i];
  }
  // Position of the single -1, or -1 while none has been found; `known` multiplies the other
  // dimensions. For 24 elements and {2, -1, 4}, stretch is 1 and known is 8, so the missing size
  // is 24 / 8 = 3.
  int stretch = -1;
  int64_t known = 1;
  for (int i = 0; i < rank; ++i) {
    if (wanted[i] == -1) {
      TF_LITE_ENSURE(context, stretch == -1);
      stretch = i;
    } else {
      TF_LITE_ENSURE(context, wanted[i] >= 0);
      known *= wanted[i];
      // Checked after each factor, so the next product of two values below 2^31 stays within 64
      // bits.
      TF_LITE_ENSURE(context, known <= INT32_MAX);
    }
  }
  const int64_t count = NumElements(input);
  if (stretch >= 0) {
    // A 0 beside the -1 would leave the missing size undetermined and divide by zero. A remainder
    // is refused too: 10 elements do not fit {4, -1}.
    TF_LITE_ENSURE(context, known > 0 && count % known == 0);
    wanted[stretch] = static_cast<int>(count / known);
    known = count;
  }
  // Also covers shapes without a -1, whose product must match the input's element count exactly.
  if (known != count) {
    context->ReportError(context, "Cannot reshape %lld elements into %lld.",
                         static_cast<long long>(count), static_cast<long long>(known));
    return kTfLiteError;
  }
  TfLiteIntArray* shape = TfLiteIntArrayCreate(rank);
  for (int i = 0; i < rank; ++i) shape->data[i] = wanted[i];
  return context->ResizeTensor(context, output, shape);
}

TfLiteStatus InvokeReshape(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  // When both tensors share one buffer the data is already in place, and memcpy must not be given
  // overlapping regions.
  if (input->bytes > 0 && output->data.raw != input->data.raw_const &&
      input->bytes == output->bytes) {
    std::memcpy(output->data.raw, input->data.raw_const, input->bytes);
  }
  return kTfLiteOk;
}

// With rank 3, axis -1 becomes 2. An axis of -4 becomes -1, which PrepareConcatenation refuses.
int NormalizedAxis(const TfLiteConcatenationParams* params, int rank) {
  return params->axis < 0 ? params->axis + rank : params->axis;
}

// Measures every input against the first one: same rank and same sizes except along the axis,
// where the sizes add up. Shapes {2, 3} and {2, 5} joined on axis 1 give {2, 8}.
TfLiteStatus PrepareConcatenation(TfLiteContext* context, TfLiteNode* node) {
  const auto* params = static_cast<const TfLiteConcatenationParams*>(node->builtin_data);
  TF_LITE_ENSURE(context, params != nullptr);
  TF_LITE_ENSURE(context, NumInputs(node) >= 1);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* first = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, first != nullptr && output != nullptr);
  TF_LITE_ENSURE_OK(context, CheckNumeric(context, output, "output"));
  TF_LITE_ENSURE_OK(context, CheckPerTensor(context, output, "output"));
  const int rank = NumDimensions(first);
  const int axis = NormalizedAxis(params, rank);
  // A scalar first input has rank 0 and fails here for every axis, so there is always a dimension
  // to join.
  TF_LITE_ENSURE(context, axis >= 0 && axis < rank);
  int64_t joined = 0;
  for (int i = 0; i < NumInputs(node); ++i) {
    const TfLiteTensor* input = GetInput(context, node, i);
    TF_LITE_ENSURE(context, input != nullptr);
    TF_LITE_ENSURE_OK(context, CheckNumeric(context, input, "input"));
    TF_LITE_ENSURE_OK(context, CheckPerTensor(context, input, "input"));
    TF_LITE_ENSURE_EQ(context, input->type, output->type);
    // Has to precede the loop below, which uses the first input's rank to index this input's
    // dimensions.
    TF_LITE_ENSURE_EQ(context, NumDimensions(input), rank);
    for (int d = 0; d < rank; ++d) {
      if (d != axis) TF_LITE_ENSURE_EQ(context, input->dims->data[d], first->dims->data[d]);
    }
    joined += input->dims->data[axis];
    // Tested per input so that the total still fits the int stored in the output shape.
    TF_LITE_ENSURE(context, joined <= INT32_MAX);
  }
  TfLiteIntArray* shape = TfLiteIntArrayCopy(first->dims);
  shape->data[axis] = static_cast<int>(joined);
  return context->ResizeTensor(context, output, shape);
}

// Treats each tensor as `outer` blocks and lays the inputs' blocks side by side within each output
// block. Joining {2, 3, 4} and {2, 5, 4} on axis 1 gives outer 2, inner 4 and an output block of
// 32 elements: 12 from the first input, then 20 from the second at offset 12.
TfLiteStatus InvokeConcatenation(TfLiteContext* context, TfLiteNode* node) {
  const auto* params = static_cast<const TfLiteConcatenationParams*>(node->builtin_data);
  TfLiteTensor* output = GetOutput(context, node, 0);
  const int rank = NumDimensions(output);
  const int axis = NormalizedAxis(params, rank);
  int64_t outer = 1;
  for (int d = 0; d < axis; ++d) outer *= output->dims->data[d];
  int64_t inner = 1;  // elements per step along the axis
  for (int d = axis + 1; d < rank; ++d) inner *= output->dims->data[d];
  const int64_t out_row = output->dims->data[axis] * inner;
  int64_t offset = 0;
  for (int i = 0; i < NumInputs(node); ++i) {
    const TfLiteTensor* input = GetInput(context, node, i);
    const int64_t row = input->dims->data[axis] * inner;
    // Raw bytes mean the same in both tensors only if scale and zero point match, and they may be
    // copied only if no activation has to change them. Otherwise each element goes through its
    // real value.
    const bool same = input->params.scale == output->params.scale &&
                      input->params.zero_point == output->params.zero_point &&
                      params->activation == kTfLiteActNone;
    for (int64_t o = 0; o < outer; ++o) {
      if (same) {
        const size_t element = TfLiteTypeGetSize(output->type);
        // The uint8 pointer serves as a byte address for any type, so positions counted in
        // elements are multiplied by the element size.
        std::memcpy(output->data.uint8 + (o * out_row + offset) * element,
                    input->data.uint8 + o * row * element, static_cast<size_t>(row) * element);
      } else {
        for (int64_t k = 0; k < row; ++k) {
          WriteReal(output, o * out_row + offset + k,
                    ApplyActivation(ReadReal(input, o * row + k), params->activation));
        }
      }
    }
    // Moves past this input's share of an output block, still counted in elements.
    offset += row;
  }
  return kTfLiteOk;
}

}  // namespace

const TfLiteRegistration* RegisterReshape() {
  // Neither operator here keeps per-node state, so the init and free entries are null.
  static const TfLiteRegistration registration = {nullptr, nullptr, PrepareReshape,
                                                  InvokeReshape, 0, nullptr, 0};
  return &registration;
}

const TfLiteRegistration* RegisterConcatenation() {
  static const TfLiteRegistration registration = {nullptr, nullptr, PrepareConcatenation,
                                                  InvokeConcatenation, 0, nullptr, 0};
  return &registration;
}

}  // namespace tflite::kernels
