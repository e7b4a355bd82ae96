// Shared pieces of the builtin kernels. Every builtin kernel computes in real
// (float) arithmetic: quantized values are read as scale x (q - zero_point) and
// written back as round(real / scale) + zero_point, clamped to the type.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/tflite/common.h"
#include "platform/tflite/kernel_util.h"

namespace tflite::kernels {

// Types whose elements the kernels read and write: float32, int8, uint8, int16, int32.
bool IsNumericType(TfLiteType type);

// Nearest integer of v, clamped to [low, high]; NaN gives 0 (or low when 0 is
// outside the range).
int32_t SaturatingRound(double v, int32_t low, int32_t high);

// Element i of a numeric tensor as a real value; integer tensors without
// quantization read as their plain values.
float ReadReal(const TfLiteTensor* t, int64_t i);
// Stores a real value into element i, quantizing for integer types.
void WriteReal(TfLiteTensor* t, int64_t i, float value);

float ApplyActivation(float x, TfLiteFusedActivation activation);

// prepare checks shared by the kernels; each reports through the context.
TfLiteStatus CheckNumeric(TfLiteContext* context, const TfLiteTensor* t, const char* role);
// The format gives per-channel scales; these kernels apply one scale per tensor.
TfLiteStatus CheckPerTensor(TfLiteContext* context, const TfLiteTensor* t, const char* role);
// Resizes `output` to a copy of `dims`.
TfLiteStatus ResizeTo(TfLiteContext* context, TfLiteTensor* output, const TfLiteIntArray* dims);

}  // namespace tflite::kernels
