/*
 * Maps an operator code to a name for messages and to the kernel registration that runs it. The
 * two switches are independent: a code such as SUB has a name but no kernel, and falls to the
 * default of the second.
 */
#include "platform/tflite/builtin_op.h"

#include <cstdio>

#include "platform/tflite/kernels/kernels.h"

namespace tflite {

const char* BuiltinOperatorName(int32_t code) {
  switch (code) {
// Each use expands to a case label and a return of the stringized name: NAME(ADD) becomes case
// BuiltinOperator_ADD: return "ADD". A new enumerator needs its own entry here, or it prints as a
// number.
#define NAME(op) \
  case BuiltinOperator_##op: return #op;
    NAME(ADD) NAME(CONCATENATION) NAME(DEPTHWISE_CONV_2D) NAME(DEQUANTIZE) NAME(FULLY_CONNECTED)
    NAME(L2_NORMALIZATION) NAME(LOGISTIC) NAME(LSTM) NAME(MAX_POOL_2D) NAME(MUL) NAME(RELU)
    NAME(RESHAPE) NAME(SOFTMAX) NAME(SVDF) NAME(TANH) NAME(CUSTOM) NAME(PAD) NAME(TRANSPOSE)
    NAME(MEAN) NAME(SUB) NAME(DIV) NAME(STRIDED_SLICE) NAME(SPLIT) NAME(CAST) NAME(MAXIMUM)
    NAME(LESS) NAME(NEG) NAME(GREATER) NAME(GREATER_EQUAL) NAME(LESS_EQUAL) NAME(SLICE)
    NAME(SIN) NAME(EXPAND_DIMS) NAME(SUM) NAME(SQRT) NAME(RSQRT) NAME(SHAPE) NAME(PACK)
    NAME(LOGICAL_AND) NAME(LOGICAL_NOT) NAME(UNPACK) NAME(FLOOR_DIV) NAME(SQUARE) NAME(FILL)
    NAME(FLOOR_MOD) NAME(SQUARED_DIFFERENCE) NAME(ABS) NAME(GATHER_ND) NAME(COS)
    NAME(QUANTIZE) NAME(SCATTER_ND) NAME(SELECT_V2) NAME(PLACEHOLDER_FOR_GREATER_OP_CODES)
    NAME(CUMSUM) NAME(BROADCAST_TO)
#undef NAME
    default: {
      // Each thread has its own buffer, so the pointer stays valid after return, but the thread's
      // next unknown code overwrites the text. The longest result, "builtin -2147483648", takes 20
      // bytes with its terminator.
      static thread_local char text[24];
      std::snprintf(text, sizeof(text), "builtin %d", static_cast<int>(code));
      return text;
    }
  }
}

const TfLiteRegistration* BuiltinKernel(int32_t code) {
  switch (code) {
    case BuiltinOperator_ADD: return kernels::RegisterAdd();
    case BuiltinOperator_CONCATENATION: return kernels::RegisterConcatenation();
    case BuiltinOperator_DEQUANTIZE: return kernels::RegisterDequantize();
    case BuiltinOperator_FULLY_CONNECTED: return kernels::RegisterFullyConnected();
    case BuiltinOperator_LOGISTIC: return kernels::RegisterLogistic();
    case BuiltinOperator_MUL: return kernels::RegisterMul();
    case BuiltinOperator_QUANTIZE: return kernels::RegisterQuantize();
    case BuiltinOperator_RELU: return kernels::RegisterRelu();
    case BuiltinOperator_RESHAPE: return kernels::RegisterReshape();
    case BuiltinOperator_SOFTMAX: return kernels::RegisterSoftmax();
    case BuiltinOperator_SVDF: return kernels::RegisterSvdf();
    case BuiltinOperator_TANH: return kernels::RegisterTanh();
    // Unknown codes and named operators without a kernel both end here, so the failure surfaces in
    // the registration's prepare rather than in this lookup.
    default: return kernels::RegisterNoKernel();
  }
}

}  // namespace tflite
