// platform/tflite/kernel_util.h
//
// Small accessors kernels use on their node and tensors.
//
// Example:
//   const TfLiteTensor* input = GetInput(context, node, 0);       // none if absent
//   int batch = SizeOfDimension(input, 0);
//   const float* values = GetTensorData<float>(input);
#pragma once

#include <initializer_list>

#include "platform/tflite/common.h"

namespace tflite {

// The most multiply-accumulates a kernel agrees to do in one invoke. The speech
// networks need a few million; a corrupted model asking for more is refused at
// prepare rather than left to run for hours.
inline constexpr int64_t kMaxKernelWork = int64_t{1} << 24;

// The most work one invoke of a whole model may do, summed over its operators
// when the tensors are allocated: each kernel's multiply-adds (TfLiteNode::work)
// plus one for every element an operator reads or writes. A recognizer invokes
// its networks once per network step of 10 ms; a hotword-sized network does
// some 3 x 10^5 of these a step and the largest speech networks a few million.
// 2^28, sixteen kernels at the kernel bound, is some fifty times the largest,
// and at the 10^9 multiply-adds a second these kernels run (the front-end
// benchmark's hotword-sized model) an invoke within it takes a quarter second
// at most: a model past it is refused at load rather than run for seconds or
// minutes every step.
inline constexpr int64_t kMaxModelWork = int64_t{1} << 28;

inline int NumInputs(const TfLiteNode* node) { return node->inputs->size; }
inline int NumOutputs(const TfLiteNode* node) { return node->outputs->size; }

// The tensor at position `index` of the node's inputs, outputs or temporaries;
// none when the position is past the end or the input is optional and absent.
const TfLiteTensor* GetInput(const TfLiteContext* context, const TfLiteNode* node, int index);
TfLiteTensor* GetVariableInput(TfLiteContext* context, const TfLiteNode* node, int index);
TfLiteTensor* GetOutput(TfLiteContext* context, const TfLiteNode* node, int index);
TfLiteTensor* GetTemporary(TfLiteContext* context, const TfLiteNode* node, int index);

inline int NumDimensions(const TfLiteTensor* t) { return t->dims == nullptr ? 0 : t->dims->size; }
// The size of dimension `d`, or 0 when the tensor has no such dimension.
inline int SizeOfDimension(const TfLiteTensor* t, int d) {
  return d >= 0 && d < NumDimensions(t) ? t->dims->data[d] : 0;
}
// Product of the dimensions (1 for a scalar).
int64_t NumElements(const TfLiteIntArray* dims);
inline int64_t NumElements(const TfLiteTensor* t) { return NumElements(t->dims); }
inline bool IsConstantTensor(const TfLiteTensor* t) { return t->allocation_type == kTfLiteMmapRo; }

template <typename T>
T* GetTensorData(TfLiteTensor* t) {
  return t == nullptr ? nullptr : static_cast<T*>(t->data.raw);
}
template <typename T>
const T* GetTensorData(const TfLiteTensor* t) {
  return t == nullptr ? nullptr : static_cast<const T*>(t->data.raw_const);
}

// A dimension array from a list: BuildDims({2, 3}).
TfLiteIntArray* BuildDims(std::initializer_list<int> dims);

}  // namespace tflite
