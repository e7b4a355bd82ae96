/*
 * Plain loops over caller-owned arrays, with matrices stored row by row and batches of vectors
 * laid end to end. The functions keep no state and allocate nothing, so the caller sizes every
 * output. The int8 multiply takes one scale per batch, the kind of factor that the quantizer here
 * produces from float values.
 */
#include "platform/tflite/tensor_utils.h"

#include <algorithm>
#include <cmath>

namespace tflite::tensor_utils {

// Adds to result instead of overwriting it, so the caller must zero it or preload it, for example
// with a bias.
void MatrixBatchVectorMultiplyAccumulate(const float* matrix, int m_rows, int m_cols,
                                         const float* vectors, int n_batch, float* result) {
  for (int b = 0; b < n_batch; ++b) {
    const float* vector = vectors + static_cast<size_t>(b) * m_cols;
    float* out = result + static_cast<size_t>(b) * m_rows;
    for (int r = 0; r < m_rows; ++r) {
      const float* row = matrix + static_cast<size_t>(r) * m_cols;
      float sum = 0.0f;
      for (int c = 0; c < m_cols; ++c) sum += row[c] * vector[c];
      out[r] += sum;
    }
  }
}

void MatrixBatchVectorMultiplyAccumulate(const int8_t* matrix, int m_rows, int m_cols,
                                         const int8_t* vectors, const float* scaling_factors,
                                         int n_batch, float* result) {
  for (int b = 0; b < n_batch; ++b) {
    const int8_t* vector = vectors + static_cast<size_t>(b) * m_cols;
    float* out = result + static_cast<size_t>(b) * m_rows;
    for (int r = 0; r < m_rows; ++r) {
      const int8_t* row = matrix + static_cast<size_t>(r) * m_cols;
      // Each product is at most 128 * 128 = 16384 in magnitude, so rows of up to 131,071 columns
      // cannot overflow this sum.
      int32_t sum = 0;
      for (int c = 0; c < m_cols; ++c) sum += static_cast<int32_t>(row[c]) * vector[c];
      out[r] += scaling_factors[b] * static_cast<float>(sum);
    }
  }
}

float VectorVectorDotProduct(const float* a, const float* b, int size) {
  float sum = 0.0f;
  for (int i = 0; i < size; ++i) sum += a[i] * b[i];
  return sum;
}

void ReductionSumVector(const float* input, float* output, int output_size, int reduction_size) {
  for (int i = 0; i < output_size; ++i) {
    float sum = 0.0f;
    for (int r = 0; r < reduction_size; ++r) sum += input[static_cast<size_t>(i) * reduction_size + r];
    output[i] = sum;
  }
}

void VectorBatchVectorAdd(const float* vector, int v_size, int n_batch, float* batch_vector) {
  for (int b = 0; b < n_batch; ++b) {
    for (int i = 0; i < v_size; ++i) batch_vector[static_cast<size_t>(b) * v_size + i] += vector[i];
  }
}

// Negative zero counts as zero, NaN does not, and an empty vector gives true.
bool IsZeroVector(const float* vector, int size) {
  for (int i = 0; i < size; ++i) {
    if (vector[i] != 0.0f) return false;
  }
  return true;
}

void SymmetricQuantizeFloats(const float* values, int size, int8_t* quantized, float* min,
                             float* max, float* scaling_factor) {
  // Starting both bounds at 0 keeps zero inside the reported range; NaN loses both comparisons and
  // leaves them unchanged.
  float low = 0.0f, high = 0.0f;
  for (int i = 0; i < size; ++i) {
    low = std::min(low, values[i]);
    high = std::max(high, values[i]);
  }
  *min = low;
  *max = high;
  const float range = std::max(std::fabs(low), std::fabs(high));
  if (!(range > 0.0f) || !std::isfinite(range)) {
    *scaling_factor = 1.0f;
    std::fill(quantized, quantized + size, int8_t{0});
    return;
  }
  *scaling_factor = range / 127.0f;
  // For {-2, 1} the range is 2 and the inverse 63.5, giving -127 and 64.
  const float inverse = 127.0f / range;
  for (int i = 0; i < size; ++i) {
    float q = std::round(values[i] * inverse);
    // NaN must be replaced before the cast, which is undefined for it.
    if (!(q >= -127.0f)) q = -127.0f;  // also NaN
    if (q > 127.0f) q = 127.0f;
    quantized[i] = static_cast<int8_t>(q);
  }
}

void ApplyActivationToVector(const float* in, int size, TfLiteFusedActivation activation,
                             float* out) {
  for (int i = 0; i < size; ++i) {
    float x = in[i];
    // The constant comes first in max, so NaN turns into the lower bound in the three clamped
    // cases.
    switch (activation) {
      case kTfLiteActRelu: x = std::max(0.0f, x); break;
      case kTfLiteActReluN1To1: x = std::min(1.0f, std::max(-1.0f, x)); break;
      case kTfLiteActRelu6: x = std::min(6.0f, std::max(0.0f, x)); break;
      case kTfLiteActTanh: x = std::tanh(x); break;
      case kTfLiteActNone: break;
    }
    out[i] = x;
  }
}

}  // namespace tflite::tensor_utils
