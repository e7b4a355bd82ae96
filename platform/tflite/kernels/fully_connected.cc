// FULLY_CONNECTED: output[b][u] = activation(bias[u] + sum_k weights[u][k] x input[b][k]).
// Inputs: input (any shape whose element count is a multiple of the depth),
// weights [units, depth], optional bias [units]. Float, int8 and mixed (float
// input with 8-bit weights) tensors.
#include "platform/tflite/kernels/kernel_helpers.h"
#include "platform/tflite/kernels/kernels.h"

namespace tflite::kernels {
namespace {

TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  const auto* params = static_cast<const TfLiteFullyConnectedParams*>(node->builtin_data);
  TF_LITE_ENSURE(context, params != nullptr);
  TF_LITE_ENSURE(context, NumInputs(node) == 2 || NumInputs(node) == 3);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  const TfLiteTensor* weights = GetInput(context, node, 1);
  // With two inputs, position 2 is past the end and gives null, the same result as a bias that is
  // listed but absent. Both mean no bias.
  const TfLiteTensor* bias = GetInput(context, node, 2);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, input != nullptr && weights != nullptr && output != nullptr);
  for (const TfLiteTensor* t : {input, weights, bias, static_cast<const TfLiteTensor*>(output)}) {
    if (t == nullptr) continue;
    TF_LITE_ENSURE_OK(context, CheckNumeric(context, t, "fully connected"));
    TF_LITE_ENSURE_OK(context, CheckPerTensor(context, t, "fully connected"));
  }
  TF_LITE_ENSURE_EQ(context, NumDimensions(weights), 2);
  const int units = SizeOfDimension(weights, 0);
  const int depth = SizeOfDimension(weights, 1);
  // Must come before the remainder and the division below, which would otherwise divide by zero.
  TF_LITE_ENSURE(context, depth > 0);
  TF_LITE_ENSURE(context, NumElements(input) % depth == 0);
  // The input's own shape does not matter here, only its element count: {2, 3, 4} with depth 12
  // makes a batch of 2.
  const int64_t batch = NumElements(input) / depth;
  if (bias != nullptr) TF_LITE_ENSURE_EQ(context, NumElements(bias), units);
  TF_LITE_ENSURE(context, batch * units * depth <= kMaxKernelWork);
  // Recorded for the limit on the whole model's work, beside the limit on this one kernel above.
  node->work = batch * units * depth;
  TfLiteIntArray* shape = nullptr;
  // Keeping the dimensions replaces just the last one, which must then equal the depth. With depth
  // 8 and 4 units, an input of {2, 5, 8} gives {2, 5, 4}; without the option it gives {10, 4}.
  if (params->keep_num_dims) {
    TF_LITE_ENSURE(context, NumDimensions(input) >= 1);
    TF_LITE_ENSURE_EQ(context, SizeOfDimension(input, NumDimensions(input) - 1), depth);
    shape = TfLiteIntArrayCopy(input->dims);
    shape->data[shape->size - 1] = units;
  } else {
    TF_LITE_ENSURE(context, batch <= INT32_MAX);
    shape = BuildDims({static_cast<int>(batch), units});
  }
  return context->ResizeTensor(context, output, shape);
}

// Derives batch, units and depth again from the tensors, as Prepare did, and relies on its checks
// for a nonzero depth and matching element counts.
TfLiteStatus Invoke(TfLiteContext* context, TfLiteNode* node) {
  const auto* params = static_cast<const TfLiteFullyConnectedParams*>(node->builtin_data);
  const TfLiteTensor* input = GetInput(context, node, 0);
  const TfLiteTensor* weights = GetInput(context, node, 1);
  const TfLiteTensor* bias = GetInput(context, node, 2);
  TfLiteTensor* output = GetOutput(context, node, 0);
  const int units = SizeOfDimension(weights, 0);
  const int depth = SizeOfDimension(weights, 1);
  const int64_t batch = NumElements(input) / depth;
  // One loop per pair of element types, over the raw elements.
  WithRealView(weights, [&](auto w) {
    WithRealView(input, [&](auto x) {
      for (int64_t b = 0; b < batch; ++b) {
        for (int u = 0; u < units; ++u) {
          // The bias is read with its own scale, so it adds directly to a sum in real units.
          float sum = bias == nullptr ? 0.0f : ReadReal(bias, u);
          // Widened before multiplying, so that the offset is computed in 64 bits.
          const int64_t row = static_cast<int64_t>(u) * depth;
          const int64_t column = b * depth;
          // Weights {1, 2}, input {3, 4} and bias 1 give 1 + 3 + 8 = 12. The views have already
          // applied scale and zero point, so no later rescaling of the sum is needed.
          for (int k = 0; k < depth; ++k) sum += w[row + k] * x[column + k];
          WriteReal(output, b * units + u, ApplyActivation(sum, params->activation));
        }
      }
    });
  });
  return kTfLiteOk;
}

}  // namespace

const TfLiteRegistration* RegisterFullyConnected() {
  // No init or free: everything Invoke needs comes from the node's tensors and options.
  static const TfLiteRegistration registration = {nullptr, nullptr, Prepare, Invoke, 0, nullptr, 0};
  return &registration;
}

}  // namespace tflite::kernels
