// platform/tflite/tensor_utils.h
//
// The vector routines kernels share (matrix by batch of vectors, dot products,
// grouped sums, symmetric 8-bit quantization), all plain loops over float and
// int8 data.
//
// Example:
//   // result[b][r] += sum_c matrix[r][c] * vectors[b][c]
//   MatrixBatchVectorMultiplyAccumulate(matrix, rows, cols, vectors, batches, result);
#pragma once

#include <cstdint>

#include "platform/tflite/common.h"

namespace tflite::tensor_utils {

void MatrixBatchVectorMultiplyAccumulate(const float* matrix, int m_rows, int m_cols,
                                         const float* vectors, int n_batch, float* result);

// The 8-bit form: each batch's integer products are scaled by its factor.
void MatrixBatchVectorMultiplyAccumulate(const int8_t* matrix, int m_rows, int m_cols,
                                         const int8_t* vectors, const float* scaling_factors,
                                         int n_batch, float* result);

float VectorVectorDotProduct(const float* a, const float* b, int size);

// output[i] = sum of input[i * reduction_size .. (i + 1) * reduction_size - 1].
void ReductionSumVector(const float* input, float* output, int output_size, int reduction_size);

// batch_vector[b][i] += vector[i] for every batch.
void VectorBatchVectorAdd(const float* vector, int v_size, int n_batch, float* batch_vector);

bool IsZeroVector(const float* vector, int size);

// q = round(v / s) clamped to +-127 with s = max|v| / 127 (s = 1 for a zero
// vector, whose values all become 0).
void SymmetricQuantizeFloats(const float* values, int size, int8_t* quantized, float* min,
                             float* max, float* scaling_factor);

// out = activation(in), element by element; `in` and `out` may be the same.
void ApplyActivationToVector(const float* in, int size, TfLiteFusedActivation activation,
                             float* out);

}  // namespace tflite::tensor_utils
