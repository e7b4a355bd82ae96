/*
 * Fills the operator table through which a TensorFlow Lite interpreter finds the kernel for each
 * operator in a model. The constructor does all the work: one local helper registers rows of
 * builtin operators with their version ranges, and a single custom operator is added by name
 * between the two batches.
 */
#include "speechfront/nn/op_resolver.h"

#include "platform/tflite/builtin_op.h"
#include "speechfront/nn/svdf_3d.h"

namespace speech_fendle {

using namespace tflite;  // the builtin operator names

// A model that uses an operator or version outside these tables cannot be given an interpreter, so
// a new model may need a new row or a wider range here.
HotwordSpeakerIdCustomOpResolver::HotwordSpeakerIdCustomOpResolver() {
  struct Builtin {
    BuiltinOperator op;
    // Both ends are inclusive: {2, 2} for DEQUANTIZE accepts version 2 and leaves version 1
    // unresolved.
    int min_version;
    int max_version;
  };
  auto add = [this](std::initializer_list<Builtin> builtins) {
    // One kernel serves the whole range, so raise max_version only if that kernel handles the
    // added versions.
    for (const Builtin& b : builtins) AddBuiltin(b.op, BuiltinKernel(b.op), b.min_version, b.max_version);
  };
  add({
      {BuiltinOperator_QUANTIZE, 1, 1},
      {BuiltinOperator_DEQUANTIZE, 2, 2},
      {BuiltinOperator_FULLY_CONNECTED, 1, 9},
      {BuiltinOperator_LSTM, 1, 4},
      {BuiltinOperator_SOFTMAX, 1, 2},
      {BuiltinOperator_SVDF, 1, 4},
  });
  // Custom operators are matched by name, not by enum value, so this one cannot be a Builtin row,
  // and the name must equal the one stored in the model.
  AddCustom(kSvdf3DName, RegisterSvdf3D(), 1, 1);
  add({
      {BuiltinOperator_CONCATENATION, 1, 1},
      {BuiltinOperator_RESHAPE, 1, 4},
      {BuiltinOperator_LOGISTIC, 1, 4},
      {BuiltinOperator_STRIDED_SLICE, 1, 4},
      {BuiltinOperator_MUL, 1, 4},
      {BuiltinOperator_SUM, 1, 4},
      {BuiltinOperator_ADD, 1, 4},
      {BuiltinOperator_SUB, 1, 4},
      {BuiltinOperator_RELU, 1, 4},
      {BuiltinOperator_TANH, 1, 4},
      {BuiltinOperator_SPLIT, 1, 4},
      {BuiltinOperator_DEPTHWISE_CONV_2D, 1, 6},
      {BuiltinOperator_UNPACK, 1, 4},
      {BuiltinOperator_PAD, 1, 1},
      {BuiltinOperator_MAX_POOL_2D, 1, 1},
      {BuiltinOperator_SHAPE, 1, 1},
      {BuiltinOperator_FLOOR_DIV, 1, 1},
      {BuiltinOperator_FILL, 1, 1},
      {BuiltinOperator_EXPAND_DIMS, 1, 1},
      {BuiltinOperator_SELECT_V2, 1, 1},
      {BuiltinOperator_GREATER, 1, 1},
      {BuiltinOperator_SLICE, 1, 1},
      {BuiltinOperator_CAST, 1, 1},
      {BuiltinOperator_COS, 1, 1},
      {BuiltinOperator_SIN, 1, 1},
      {BuiltinOperator_MAXIMUM, 1, 3},
      {BuiltinOperator_LOGICAL_AND, 1, 1},
      {BuiltinOperator_LOGICAL_NOT, 1, 1},
      {BuiltinOperator_MEAN, 1, 1},
      {BuiltinOperator_SQUARED_DIFFERENCE, 1, 1},
      {BuiltinOperator_RSQRT, 1, 1},
      {BuiltinOperator_TRANSPOSE, 1, 1},
      {BuiltinOperator_PACK, 1, 1},
      {BuiltinOperator_GATHER_ND, 1, 1},
      {BuiltinOperator_L2_NORMALIZATION, 1, 1},
      {BuiltinOperator_CUMSUM, 1, 1},
      {BuiltinOperator_DIV, 1, 2},
      {BuiltinOperator_BROADCAST_TO, 2, 2},
      {BuiltinOperator_GREATER_EQUAL, 1, 1},
      {BuiltinOperator_LESS_EQUAL, 1, 1},
      {BuiltinOperator_SCATTER_ND, 1, 1},
      {BuiltinOperator_FLOOR_MOD, 1, 1},
      {BuiltinOperator_SQUARE, 1, 1},
      {BuiltinOperator_SQRT, 1, 1},
      {BuiltinOperator_LESS, 1, 1},
      {BuiltinOperator_ABS, 1, 1},
      {BuiltinOperator_NEG, 1, 1},
  });
}

}  // namespace speech_fendle
