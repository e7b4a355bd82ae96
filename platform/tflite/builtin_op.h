// platform/tflite/builtin_op.h
//
// Builtin operator codes of the model format, as far as this interpreter knows
// them by name, and the registrations of its builtin kernels.
#pragma once

#include <cstdint>

#include "platform/tflite/common.h"

namespace tflite {

enum BuiltinOperator : int32_t {
  BuiltinOperator_ADD = 0,
  BuiltinOperator_CONCATENATION = 2,
  BuiltinOperator_DEPTHWISE_CONV_2D = 4,
  BuiltinOperator_DEQUANTIZE = 6,
  BuiltinOperator_FULLY_CONNECTED = 9,
  BuiltinOperator_L2_NORMALIZATION = 11,
  BuiltinOperator_LOGISTIC = 14,
  BuiltinOperator_LSTM = 16,
  BuiltinOperator_MAX_POOL_2D = 17,
  BuiltinOperator_MUL = 18,
  BuiltinOperator_RELU = 19,
  BuiltinOperator_RESHAPE = 22,
  BuiltinOperator_SOFTMAX = 25,
  BuiltinOperator_SVDF = 27,
  BuiltinOperator_TANH = 28,
  BuiltinOperator_CUSTOM = 32,
  BuiltinOperator_PAD = 34,
  BuiltinOperator_TRANSPOSE = 39,
  BuiltinOperator_MEAN = 40,
  BuiltinOperator_SUB = 41,
  BuiltinOperator_DIV = 42,
  BuiltinOperator_STRIDED_SLICE = 45,
  BuiltinOperator_SPLIT = 49,
  BuiltinOperator_CAST = 53,
  BuiltinOperator_MAXIMUM = 55,
  BuiltinOperator_LESS = 58,
  BuiltinOperator_NEG = 59,
  BuiltinOperator_GREATER = 61,
  BuiltinOperator_GREATER_EQUAL = 62,
  BuiltinOperator_LESS_EQUAL = 63,
  BuiltinOperator_SLICE = 65,
  BuiltinOperator_SIN = 66,
  BuiltinOperator_EXPAND_DIMS = 70,
  BuiltinOperator_SUM = 74,
  BuiltinOperator_SQRT = 75,
  BuiltinOperator_RSQRT = 76,
  BuiltinOperator_SHAPE = 77,
  BuiltinOperator_PACK = 83,
  BuiltinOperator_LOGICAL_AND = 86,
  BuiltinOperator_LOGICAL_NOT = 87,
  BuiltinOperator_UNPACK = 88,
  BuiltinOperator_FLOOR_DIV = 90,
  BuiltinOperator_SQUARE = 92,
  BuiltinOperator_FILL = 94,
  BuiltinOperator_FLOOR_MOD = 95,
  BuiltinOperator_SQUARED_DIFFERENCE = 99,
  BuiltinOperator_ABS = 101,
  BuiltinOperator_GATHER_ND = 107,
  BuiltinOperator_COS = 108,
  BuiltinOperator_QUANTIZE = 114,
  BuiltinOperator_SCATTER_ND = 122,
  BuiltinOperator_SELECT_V2 = 123,
  BuiltinOperator_PLACEHOLDER_FOR_GREATER_OP_CODES = 127,
  BuiltinOperator_CUMSUM = 128,
  BuiltinOperator_BROADCAST_TO = 130,
};

// The operator's name for messages ("FULLY_CONNECTED"), or "builtin <code>".
const char* BuiltinOperatorName(int32_t code);

// BuiltinKernel()
//
// The registration of a builtin operator. Operators with a kernel here: ADD,
// CONCATENATION, DEQUANTIZE, FULLY_CONNECTED, LOGISTIC, MUL, QUANTIZE, RELU,
// RESHAPE, SOFTMAX, SVDF, TANH. Any other code gets a registration whose prepare
// reports that the operator has no kernel, so a model using it fails to load.
const TfLiteRegistration* BuiltinKernel(int32_t code);

}  // namespace tflite
