/*
 * Converts between stored elements and the real values kernels compute with. A kernel reads
 * through ReadReal(), does its arithmetic in float, may apply an activation, and stores through
 * WriteReal(), which quantizes with saturation. Both directions take scale and zero point from the
 * same two functions, so an unquantized tensor uses 1 and 0 each way. The check functions run at
 * prepare, since reading and writing report no errors themselves.
 */
#include "platform/tflite/kernels/kernel_helpers.h"

#include <algorithm>

namespace tflite::kernels {

bool IsNumericType(TfLiteType type) {
  switch (type) {
    case kTfLiteFloat32:
    case kTfLiteInt8:
    case kTfLiteUInt8:
    case kTfLiteInt16:
    case kTfLiteInt32:
      return true;
    default:
      return false;
  }
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The limits are compared while the
// value is still a double, because converting an out-of-range double to int32 is undefined.
int32_t SaturatingRound(double v, int32_t low, int32_t high) {
  if (std::isnan(v)) return std::clamp<int32_t>(0, low, high);
  double r = std::round(v);
  if (r <= low) return low;
  if (r >= high) return high;
  return static_cast<int32_t>(r);
}

namespace {

float Scale(const TfLiteTensor* t) {
  return t->quantization_channels > 0 ? t->params.scale : 1.0f;
}

int32_t ZeroPoint(const TfLiteTensor* t) {
  return t->quantization_channels > 0 ? t->params.zero_point : 0;
}

// The zero point is added before rounding: a quotient of -2.5 with zero point 3 becomes 0.5 and
// rounds to 1.
int32_t Quantize(const TfLiteTensor* t, float value, int32_t low, int32_t high) {
  return SaturatingRound(static_cast<double>(value) / Scale(t) + ZeroPoint(t), low, high);
}

}  // namespace

float RealScale(const TfLiteTensor* t) { return Scale(t); }
int32_t RealZeroPoint(const TfLiteTensor* t) { return ZeroPoint(t); }

float ReadReal(const TfLiteTensor* t, int64_t i) {
  switch (t->type) {
    case kTfLiteFloat32: return t->data.f[i];
    case kTfLiteInt8: return Scale(t) * static_cast<float>(t->data.int8[i] - ZeroPoint(t));
    case kTfLiteUInt8: return Scale(t) * static_cast<float>(t->data.uint8[i] - ZeroPoint(t));
    case kTfLiteInt16: return Scale(t) * static_cast<float>(t->data.i16[i] - ZeroPoint(t));
    case kTfLiteInt32:
      // Subtracts in 64 bits, as the difference of two int32 values may not fit in 32.
      return Scale(t) * static_cast<float>(static_cast<int64_t>(t->data.i32[i]) - ZeroPoint(t));
    default: return 0.0f;
  }
}

void WriteReal(TfLiteTensor* t, int64_t i, float value) {
  switch (t->type) {
    case kTfLiteFloat32: t->data.f[i] = value; break;
    case kTfLiteInt8: t->data.int8[i] = static_cast<int8_t>(Quantize(t, value, -128, 127)); break;
    case kTfLiteUInt8: t->data.uint8[i] = static_cast<uint8_t>(Quantize(t, value, 0, 255)); break;
    case kTfLiteInt16:
      t->data.i16[i] = static_cast<int16_t>(Quantize(t, value, -32768, 32767));
      break;
    case kTfLiteInt32: t->data.i32[i] = Quantize(t, value, INT32_MIN, INT32_MAX); break;
    default: break;
  }
}

// The constant comes first in each max, so a NaN yields the lower bound in the three clamping
// cases; tanh and none pass it on.
float ApplyActivation(float x, TfLiteFusedActivation activation) {
  switch (activation) {
    case kTfLiteActRelu: return std::max(0.0f, x);
    case kTfLiteActReluN1To1: return std::min(1.0f, std::max(-1.0f, x));
    case kTfLiteActRelu6: return std::min(6.0f, std::max(0.0f, x));
    case kTfLiteActTanh: return std::tanh(x);
    case kTfLiteActNone: return x;
  }
  return x;
}

TfLiteStatus CheckNumeric(TfLiteContext* context, const TfLiteTensor* t, const char* role) {
  if (IsNumericType(t->type)) return kTfLiteOk;
  context->ReportError(context, "The %s tensor's type %s is not supported here.", role,
                       TfLiteTypeGetName(t->type));
  return kTfLiteError;
}

TfLiteStatus CheckPerTensor(TfLiteContext* context, const TfLiteTensor* t, const char* role) {
  // Accepts 0, meaning not quantized, as well as a single scale.
  if (t->quantization_channels <= 1) return kTfLiteOk;
  context->ReportError(context, "The %s tensor has per-channel scales, which are not supported.",
                       role);
  return kTfLiteError;
}

TfLiteStatus ResizeTo(TfLiteContext* context, TfLiteTensor* output, const TfLiteIntArray* dims) {
  TfLiteIntArray* copy = TfLiteIntArrayCopy(dims);
  if (copy == nullptr) return kTfLiteError;
  return context->ResizeTensor(context, output, copy);
}

}  // namespace tflite::kernels
