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

// The scale and zero point ReadReal() applies: 1 and 0 without quantization.
float RealScale(const TfLiteTensor* t);
int32_t RealZeroPoint(const TfLiteTensor* t);

// RealView<T>: ReadReal() over a tensor whose element type is known, so that
// inner loops run over the raw elements without a type switch per element. The
// arithmetic is ReadReal()'s, so results are bit for bit the same.
template <typename T>
struct RealView {
  const T* data;
  float scale;
  int32_t zero_point;
  float operator[](int64_t i) const { return scale * static_cast<float>(data[i] - zero_point); }
};
template <>
struct RealView<int32_t> {
  const int32_t* data;
  float scale;
  int32_t zero_point;
  float operator[](int64_t i) const {
    return scale * static_cast<float>(static_cast<int64_t>(data[i]) - zero_point);
  }
};
template <>
struct RealView<float> {
  const float* data;
  float operator[](int64_t i) const { return data[i]; }
};
// Tensors of other types read as 0, as ReadReal() reads them.
struct ZeroView {
  float operator[](int64_t) const { return 0.0f; }
};

// Calls f with the view that fits t's type; one instantiation of f per type.
template <typename F>
void WithRealView(const TfLiteTensor* t, F&& f) {
  switch (t->type) {
    case kTfLiteFloat32: f(RealView<float>{t->data.f}); break;
    case kTfLiteInt8: f(RealView<int8_t>{t->data.int8, RealScale(t), RealZeroPoint(t)}); break;
    case kTfLiteUInt8: f(RealView<uint8_t>{t->data.uint8, RealScale(t), RealZeroPoint(t)}); break;
    case kTfLiteInt16: f(RealView<int16_t>{t->data.i16, RealScale(t), RealZeroPoint(t)}); break;
    case kTfLiteInt32: f(RealView<int32_t>{t->data.i32, RealScale(t), RealZeroPoint(t)}); break;
    default: f(ZeroView{}); break;
  }
}

float ApplyActivation(float x, TfLiteFusedActivation activation);

// prepare checks shared by the kernels; each reports through the context.
TfLiteStatus CheckNumeric(TfLiteContext* context, const TfLiteTensor* t, const char* role);
// The format gives per-channel scales; these kernels apply one scale per tensor.
TfLiteStatus CheckPerTensor(TfLiteContext* context, const TfLiteTensor* t, const char* role);
// Resizes `output` to a copy of `dims`.
TfLiteStatus ResizeTo(TfLiteContext* context, TfLiteTensor* output, const TfLiteIntArray* dims);

}  // namespace tflite::kernels
