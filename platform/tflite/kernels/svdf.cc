// SVDF: a rank-r singular-value-decomposition filter with a memory of past
// feature activations. Inputs: input [batch, input_size], weights_feature
// [num_filters, input_size], weights_time [num_filters, memory_size], optional
// bias [num_units], activation_state (variable) [batch, memory_size x num_filters];
// output [batch, num_units] with num_units = num_filters / rank.
//
// Per invoke: the state moves one element toward its start (each filter's memory
// loses its oldest value), the newest slot of each filter takes
// weights_feature . input, each filter's memory is weighted by weights_time, and
// each unit sums its rank consecutive filters, adds its bias and the activation.
#include <cstring>
#include <new>
#include <vector>

#include "platform/tflite/kernels/kernel_helpers.h"
#include "platform/tflite/kernels/kernels.h"

namespace tflite::kernels {
namespace {

struct SvdfData {
  std::vector<float> filters;  // one time-filtered value per filter
};

void* Init(TfLiteContext*, const char*, size_t) { return new (std::nothrow) SvdfData; }
void Free(TfLiteContext*, void* data) { delete static_cast<SvdfData*>(data); }

TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  const auto* params = static_cast<const TfLiteSVDFParams*>(node->builtin_data);
  auto* data = static_cast<SvdfData*>(node->user_data);
  TF_LITE_ENSURE(context, params != nullptr && data != nullptr);
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 5);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  const TfLiteTensor* weights_feature = GetInput(context, node, 1);
  const TfLiteTensor* weights_time = GetInput(context, node, 2);
  const TfLiteTensor* bias = GetInput(context, node, 3);
  TfLiteTensor* state = GetVariableInput(context, node, 4);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, input != nullptr && weights_feature != nullptr &&
                              weights_time != nullptr && state != nullptr && output != nullptr);
  for (const TfLiteTensor* t : {input, weights_feature, weights_time, bias,
                                static_cast<const TfLiteTensor*>(state),
                                static_cast<const TfLiteTensor*>(output)}) {
    if (t == nullptr) continue;
    TF_LITE_ENSURE_OK(context, CheckNumeric(context, t, "SVDF"));
    TF_LITE_ENSURE_OK(context, CheckPerTensor(context, t, "SVDF"));
  }
  TF_LITE_ENSURE(context, params->rank > 0);
  TF_LITE_ENSURE_EQ(context, NumDimensions(input), 2);
  TF_LITE_ENSURE_EQ(context, NumDimensions(weights_feature), 2);
  TF_LITE_ENSURE_EQ(context, NumDimensions(weights_time), 2);
  const int batch = SizeOfDimension(input, 0);
  const int input_size = SizeOfDimension(input, 1);
  const int num_filters = SizeOfDimension(weights_feature, 0);
  const int memory_size = SizeOfDimension(weights_time, 1);
  TF_LITE_ENSURE_EQ(context, SizeOfDimension(weights_feature, 1), input_size);
  TF_LITE_ENSURE_EQ(context, SizeOfDimension(weights_time, 0), num_filters);
  TF_LITE_ENSURE(context, memory_size > 0);
  TF_LITE_ENSURE_EQ(context, num_filters % params->rank, 0);
  const int num_units = num_filters / params->rank;
  if (bias != nullptr) TF_LITE_ENSURE_EQ(context, NumElements(bias), num_units);
  TF_LITE_ENSURE_EQ(context, NumElements(state),
                    static_cast<int64_t>(batch) * memory_size * num_filters);
  const int64_t work = static_cast<int64_t>(batch) * num_filters * (input_size + memory_size);
  TF_LITE_ENSURE(context, work <= kMaxKernelWork);
  node->work = work;
  data->filters.assign(static_cast<size_t>(num_filters), 0.0f);
  return context->ResizeTensor(context, output, BuildDims({batch, num_units}));
}

TfLiteStatus Invoke(TfLiteContext* context, TfLiteNode* node) {
  const auto* params = static_cast<const TfLiteSVDFParams*>(node->builtin_data);
  auto* data = static_cast<SvdfData*>(node->user_data);
  const TfLiteTensor* input = GetInput(context, node, 0);
  const TfLiteTensor* weights_feature = GetInput(context, node, 1);
  const TfLiteTensor* weights_time = GetInput(context, node, 2);
  const TfLiteTensor* bias = GetInput(context, node, 3);
  TfLiteTensor* state = GetVariableInput(context, node, 4);
  TfLiteTensor* output = GetOutput(context, node, 0);
  const int batch = SizeOfDimension(input, 0);
  const int input_size = SizeOfDimension(input, 1);
  const int num_filters = SizeOfDimension(weights_feature, 0);
  const int memory_size = SizeOfDimension(weights_time, 1);
  const int rank = params->rank;
  const int num_units = num_filters / rank;

  // Every filter memory loses its oldest value.
  const size_t element = TfLiteTypeGetSize(state->type);
  if (state->bytes > element) {
    std::memmove(state->data.uint8, state->data.uint8 + element, state->bytes - element);
  }
  for (int b = 0; b < batch; ++b) {
    // Each filter's newest memory value, then each filter over its memory. A
    // filter reads only its own memory row, so the two passes give what one pass
    // per filter gives; each has one loop per pair of element types.
    WithRealView(weights_feature, [&](auto wf) {
      WithRealView(input, [&](auto x) {
        for (int f = 0; f < num_filters; ++f) {
          float activation = 0.0f;
          const int64_t row = static_cast<int64_t>(f) * input_size;
          const int64_t column = static_cast<int64_t>(b) * input_size;
          for (int k = 0; k < input_size; ++k) activation += wf[row + k] * x[column + k];
          const int64_t memory = (static_cast<int64_t>(b) * num_filters + f) * memory_size;
          WriteReal(state, memory + memory_size - 1, activation);
        }
      });
    });
    WithRealView(weights_time, [&](auto wt) {
      WithRealView(state, [&](auto s) {
        for (int f = 0; f < num_filters; ++f) {
          const int64_t memory = (static_cast<int64_t>(b) * num_filters + f) * memory_size;
          const int64_t row = static_cast<int64_t>(f) * memory_size;
          float filtered = 0.0f;
          for (int m = 0; m < memory_size; ++m) filtered += wt[row + m] * s[memory + m];
          data->filters[f] = filtered;
        }
      });
    });
    for (int u = 0; u < num_units; ++u) {
      float sum = bias == nullptr ? 0.0f : ReadReal(bias, u);
      for (int r = 0; r < rank; ++r) sum += data->filters[static_cast<size_t>(u) * rank + r];
      WriteReal(output, static_cast<int64_t>(b) * num_units + u,
                ApplyActivation(sum, params->activation));
    }
  }
  return kTfLiteOk;
}

}  // namespace

const TfLiteRegistration* RegisterSvdf() {
  static const TfLiteRegistration registration = {Init, Free, Prepare, Invoke, 0, nullptr, 0};
  return &registration;
}

}  // namespace tflite::kernels
