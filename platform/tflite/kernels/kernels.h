// The builtin kernels of the interpreter (see BuiltinKernel()).
#pragma once

#include "platform/tflite/common.h"

namespace tflite::kernels {

const TfLiteRegistration* RegisterFullyConnected();
const TfLiteRegistration* RegisterSvdf();
const TfLiteRegistration* RegisterQuantize();
const TfLiteRegistration* RegisterDequantize();
const TfLiteRegistration* RegisterReshape();
const TfLiteRegistration* RegisterConcatenation();
const TfLiteRegistration* RegisterAdd();
const TfLiteRegistration* RegisterMul();
const TfLiteRegistration* RegisterLogistic();
const TfLiteRegistration* RegisterTanh();
const TfLiteRegistration* RegisterRelu();
const TfLiteRegistration* RegisterSoftmax();
// For operators the resolver knows but this interpreter has no kernel for.
const TfLiteRegistration* RegisterNoKernel();

}  // namespace tflite::kernels
