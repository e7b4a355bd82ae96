// Element-wise kernels: QUANTIZE, DEQUANTIZE, LOGISTIC, TANH, RELU (one input,
// an output of the same shape), ADD and MUL (two inputs broadcast against each
// other, as in array broadcasting: dimensions aligned from the end, a size of 1
// stretches), and SOFTMAX over the last dimension.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "platform/tflite/kernels/kernel_helpers.h"
#include "platform/tflite/kernels/kernels.h"
#include "platform/tflite/model.h"

namespace tflite::kernels {
namespace {

// --- one input ---------------------------------------------------------------

enum class Unary { kQuantize, kDequantize, kLogistic, kTanh, kRelu };

// Checks types and scales once here so that InvokeUnary can run without checks of its own. The
// kind is a template argument, so each operator gets its own pair of functions with the choice
// fixed.
template <Unary kind>
TfLiteStatus PrepareUnary(TfLiteContext* context, TfLiteNode* node) {
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 1);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, input != nullptr && output != nullptr);
  TF_LITE_ENSURE_OK(context, CheckNumeric(context, input, "input"));
  TF_LITE_ENSURE_OK(context, CheckNumeric(context, output, "output"));
  TF_LITE_ENSURE_OK(context, CheckPerTensor(context, input, "input"));
  TF_LITE_ENSURE_OK(context, CheckPerTensor(context, output, "output"));
  // The input may be any numeric type here, so an already quantized tensor can be given a new
  // scale. The output must carry exactly one scale, since without one WriteReal() would merely
  // round to whole numbers.
  if (kind == Unary::kQuantize) {
    TF_LITE_ENSURE(context, output->type == kTfLiteInt8 || output->type == kTfLiteUInt8 ||
                                output->type == kTfLiteInt16);
    TF_LITE_ENSURE(context, output->quantization_channels == 1);
  } else if (kind == Unary::kDequantize) {
    // The integer type is required on the reading side this time; ReadReal() applies the scale and
    // the output receives plain floats.
    TF_LITE_ENSURE(context, input->type == kTfLiteInt8 || input->type == kTfLiteUInt8 ||
                                input->type == kTfLiteInt16);
    TF_LITE_ENSURE_EQ(context, output->type, kTfLiteFloat32);
  } else {
    // With equal types, the numeric check on one side holds for both. The scales may still differ,
    // because reading and writing each use their own tensor's scale.
    TF_LITE_ENSURE_EQ(context, output->type, input->type);
  }
  return ResizeTo(context, output, input->dims);
}

// QUANTIZE and DEQUANTIZE have no arithmetic of their own: they take the default case, and the
// conversion happens inside ReadReal() and WriteReal(). An int8 value of 10 with scale 0.5 and
// zero point 2 is read as 0.5 x (10 - 2) = 4.0 and stored as that float when dequantizing.
template <Unary kind>
TfLiteStatus InvokeUnary(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  const int64_t count = NumElements(input);
  for (int64_t i = 0; i < count; ++i) {
    float x = ReadReal(input, i);
    switch (kind) {
      case Unary::kLogistic: x = 1.0f / (1.0f + std::exp(-x)); break;
      case Unary::kTanh: x = std::tanh(x); break;
      case Unary::kRelu: x = std::max(0.0f, x); break;
      default: break;
    }
    WriteReal(output, i, x);
  }
  return kTfLiteOk;
}

// --- two inputs, broadcast ---------------------------------------------------

struct Broadcast {
  // Number of leading entries in use in the arrays below; the entries after them keep their zeros.
  int rank = 0;
  int64_t out_dims[kMaxTensorRank]{};
  // Strides count elements, not bytes, and are indexed by output dimension, even for an input that
  // has fewer dimensions.
  int64_t stride_a[kMaxTensorRank]{};
  int64_t stride_b[kMaxTensorRank]{};
};

// Output shape of a op b, with the strides that map an output index back into
// each input (0 along a stretched dimension). False when the shapes do not fit.
bool MakeBroadcast(const TfLiteIntArray* a, const TfLiteIntArray* b, Broadcast* plan) {
  // The result has the longer rank, checked before anything is written because the plan's arrays
  // have a fixed length.
  const int rank = std::max(a->size, b->size);
  if (rank > kMaxTensorRank) return false;
  plan->rank = rank;
  int64_t stride_a = 1, stride_b = 1;
  // Walks from the last dimension so that each stride is the product of the input's dimensions
  // after it. For a = {2, 3} and b = {3}, the output is {2, 3}, a's strides are {3, 1} and b's are
  // {0, 1}, so b's three values are read again for each row.
  for (int d = rank - 1; d >= 0; --d) {
    // Aligns the shapes at their ends. A negative position means the shorter input lacks this
    // dimension, which then counts as size 1.
    const int ia = d - (rank - a->size), ib = d - (rank - b->size);
    const int64_t da = ia >= 0 ? a->data[ia] : 1;
    const int64_t db = ib >= 0 ? b->data[ib] : 1;
    if (da != db && da != 1 && db != 1) return false;
    plan->out_dims[d] = std::max(da, db);
    // A size of 1 stretched against 0 must give 0, where the maximum above would give 1; the
    // output is then empty and no element is read.
    if (da == 0 || db == 0) plan->out_dims[d] = 0;
    plan->stride_a[d] = da == 1 ? 0 : stride_a;
    plan->stride_b[d] = db == 1 ? 0 : stride_b;
    stride_a *= da;
    stride_b *= db;
  }
  return true;
}

// Serves ADD when kAdd is true and MUL otherwise; both read their options as TfLiteAddParams. The
// plan is built here only for the output shape, and InvokeBinary builds it again for the strides.
template <bool kAdd>
TfLiteStatus PrepareBinary(TfLiteContext* context, TfLiteNode* node) {
  const auto* params = static_cast<const TfLiteAddParams*>(node->builtin_data);
  TF_LITE_ENSURE(context, params != nullptr);
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 2);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* a = GetInput(context, node, 0);
  const TfLiteTensor* b = GetInput(context, node, 1);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, a != nullptr && b != nullptr && output != nullptr);
  for (const TfLiteTensor* t : {a, b, static_cast<const TfLiteTensor*>(output)}) {
    TF_LITE_ENSURE_OK(context, CheckNumeric(context, t, kAdd ? "ADD" : "MUL"));
    TF_LITE_ENSURE_OK(context, CheckPerTensor(context, t, kAdd ? "ADD" : "MUL"));
  }
  // Only the types must agree. Quantized inputs may have different scales, since each is read as
  // real values with its own.
  TF_LITE_ENSURE_EQ(context, a->type, b->type);
  TF_LITE_ENSURE_EQ(context, output->type, a->type);
  Broadcast plan;
  if (!MakeBroadcast(a->dims, b->dims, &plan)) {
    context->ReportError(context, "The two inputs' shapes cannot be broadcast together.");
    return kTfLiteError;
  }
  TfLiteIntArray* shape = TfLiteIntArrayCreate(plan.rank);
  // Each planned size is either an input's int dimension, 1 or 0, so the narrowing loses nothing.
  for (int d = 0; d < plan.rank; ++d) shape->data[d] = static_cast<int>(plan.out_dims[d]);
  return context->ResizeTensor(context, output, shape);
}

// Visits the output in storage order while an index per dimension tracks the position, from which
// the strides give the element to read in each input.
template <bool kAdd>
TfLiteStatus InvokeBinary(TfLiteContext* context, TfLiteNode* node) {
  const auto* params = static_cast<const TfLiteAddParams*>(node->builtin_data);
  const TfLiteTensor* a = GetInput(context, node, 0);
  const TfLiteTensor* b = GetInput(context, node, 1);
  TfLiteTensor* output = GetOutput(context, node, 0);
  Broadcast plan;
  // The result is not looked at because PrepareBinary has already refused shapes that do not fit.
  MakeBroadcast(a->dims, b->dims, &plan);
  const int64_t count = NumElements(output);
  // Float holds whole numbers exactly only up to 2^24, so 16777217 would be read as 16777216.
  // Unquantized int32 therefore takes an integer path, computed as unsigned because signed
  // overflow is undefined.
  const bool plain_int = a->type == kTfLiteInt32 && a->quantization_channels == 0 &&
                         output->quantization_channels == 0;
  int64_t index[kMaxTensorRank] = {};
  for (int64_t i = 0; i < count; ++i) {
    int64_t ia = 0, ib = 0;
    for (int d = 0; d < plan.rank; ++d) {
      ia += index[d] * plan.stride_a[d];
      ib += index[d] * plan.stride_b[d];
    }
    if (plain_int) {
      // Plain integers wrap as 32-bit values, without rounding through float.
      const uint32_t x = static_cast<uint32_t>(a->data.i32[ia]);
      const uint32_t y = static_cast<uint32_t>(b->data.i32[ib]);
      output->data.i32[i] = static_cast<int32_t>(kAdd ? x + y : x * y);
    } else {
      // The activation is applied to the real result, before WriteReal() rounds and clamps it to
      // the output's type.
      const float x = ReadReal(a, ia), y = ReadReal(b, ib);
      WriteReal(output, i, ApplyActivation(kAdd ? x + y : x * y, params->activation));
    }
    // Counts up like an odometer: the last dimension moves first, and one that reaches its size
    // returns to 0 and carries into the one before. For {2, 3} the index goes (0,0), (0,1), (0,2),
    // (1,0).
    for (int d = plan.rank - 1; d >= 0; --d) {
      if (++index[d] < plan.out_dims[d]) break;
      index[d] = 0;
    }
  }
  return kTfLiteOk;
}

// --- softmax -----------------------------------------------------------------

struct SoftmaxData {
  // Scratch for one row of scores, sized in PrepareSoftmax so that invoking allocates nothing. Its
  // length also serves as the depth in InvokeSoftmax.
  std::vector<float> row;
};

// A failed allocation gives null instead of throwing, and PrepareSoftmax turns that into an error.
void* InitSoftmax(TfLiteContext*, const char*, size_t) { return new (std::nothrow) SoftmaxData; }
// Deleting null does nothing, so a failed InitSoftmax needs no special case here.
void FreeSoftmax(TfLiteContext*, void* data) { delete static_cast<SoftmaxData*>(data); }

TfLiteStatus PrepareSoftmax(TfLiteContext* context, TfLiteNode* node) {
  auto* data = static_cast<SoftmaxData*>(node->user_data);
  TF_LITE_ENSURE(context, data != nullptr && node->builtin_data != nullptr);
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 1);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, input != nullptr && output != nullptr);
  TF_LITE_ENSURE_OK(context, CheckNumeric(context, input, "input"));
  TF_LITE_ENSURE_OK(context, CheckPerTensor(context, input, "input"));
  TF_LITE_ENSURE_OK(context, CheckPerTensor(context, output, "output"));
  // Equal types let the numeric check on the input cover the output as well.
  TF_LITE_ENSURE_EQ(context, output->type, input->type);
  // A scalar has no last dimension to normalize over.
  TF_LITE_ENSURE(context, NumDimensions(input) >= 1);
  data->row.assign(static_cast<size_t>(SizeOfDimension(input, NumDimensions(input) - 1)), 0.0f);
  return ResizeTo(context, output, input->dims);
}

// Normalizes each run of `depth` consecutive elements to sum to about 1, before any rounding to a
// quantized output. Scores {1, 3} with beta 1 become exp(-2) = 0.135 and exp(0) = 1, whose sum
// 1.135 gives 0.119 and 0.881.
TfLiteStatus InvokeSoftmax(TfLiteContext* context, TfLiteNode* node) {
  const auto* params = static_cast<const TfLiteSoftmaxParams*>(node->builtin_data);
  auto* data = static_cast<SoftmaxData*>(node->user_data);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  const int64_t depth = static_cast<int64_t>(data->row.size());
  // An empty last dimension leaves nothing to write, and the division below would be by zero.
  if (depth == 0) return kTfLiteOk;
  const int64_t rows = NumElements(input) / depth;
  for (int64_t r = 0; r < rows; ++r) {
    float largest = -INFINITY;
    for (int64_t k = 0; k < depth; ++k) {
      data->row[k] = ReadReal(input, r * depth + k) * params->beta;
      largest = std::max(largest, data->row[k]);
    }
    float sum = 0.0f;
    for (int64_t k = 0; k < depth; ++k) {
      // Subtracting the largest score does not change the ratios but keeps every exponent of
      // finite scores at or below 0. Scores of {1000, 1000} would overflow float directly;
      // shifted, they give 1 and 1, hence 0.5 each. The largest contributes 1, so the sum cannot
      // be 0.
      data->row[k] = std::exp(data->row[k] - largest);
      sum += data->row[k];
    }
    for (int64_t k = 0; k < depth; ++k) WriteReal(output, r * depth + k, data->row[k] / sum);
  }
  return kTfLiteOk;
}

// --- no kernel ---------------------------------------------------------------

TfLiteStatus PrepareNoKernel(TfLiteContext* context, TfLiteNode*) {
  // Failing at prepare, with a message, reports the operator before an invoke is attempted.
  context->ReportError(context, "This operator has no kernel in this interpreter.");
  return kTfLiteError;
}

TfLiteStatus InvokeNoKernel(TfLiteContext*, TfLiteNode*) { return kTfLiteError; }

}  // namespace

// The entries are init, free, prepare and invoke. The first two are null because these kernels
// keep nothing per node. The registration is a function-local static, so the returned pointer
// stays valid for the whole run.
#define UNARY_REGISTRATION(function, kind)                                                  \
  const TfLiteRegistration* function() {                                                   \
    static const TfLiteRegistration registration = {                                       \
        nullptr, nullptr, PrepareUnary<kind>, InvokeUnary<kind>, 0, nullptr, 0};           \
    return &registration;                                                                  \
  }
UNARY_REGISTRATION(RegisterQuantize, Unary::kQuantize)
UNARY_REGISTRATION(RegisterDequantize, Unary::kDequantize)
UNARY_REGISTRATION(RegisterLogistic, Unary::kLogistic)
UNARY_REGISTRATION(RegisterTanh, Unary::kTanh)
UNARY_REGISTRATION(RegisterRelu, Unary::kRelu)
#undef UNARY_REGISTRATION

const TfLiteRegistration* RegisterAdd() {
  static const TfLiteRegistration registration = {
      nullptr, nullptr, PrepareBinary<true>, InvokeBinary<true>, 0, nullptr, 0};
  return &registration;
}

const TfLiteRegistration* RegisterMul() {
  static const TfLiteRegistration registration = {
      nullptr, nullptr, PrepareBinary<false>, InvokeBinary<false>, 0, nullptr, 0};
  return &registration;
}

const TfLiteRegistration* RegisterSoftmax() {
  // The only kernel here with init and free entries, which create and delete the scratch row held
  // in the node's user_data.
  static const TfLiteRegistration registration = {InitSoftmax, FreeSoftmax, PrepareSoftmax,
                                                  InvokeSoftmax, 0, nullptr, 0};
  return &registration;
}

const TfLiteRegistration* RegisterNoKernel() {
  static const TfLiteRegistration registration = {nullptr, nullptr, PrepareNoKernel,
                                                  InvokeNoKernel, 0, nullptr, 0};
  return &registration;
}

}  // namespace tflite::kernels
