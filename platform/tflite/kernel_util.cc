/*
 * Resolves a node's tensor positions through one range-checked lookup, so that an absent input,
 * output or temporary comes back as null, and measures or builds the dimension arrays that kernels
 * pass on when they resize an output.
 */
#include "platform/tflite/kernel_util.h"

namespace tflite {
namespace {

// Two ranges are checked: the position within the list, then the entry within the context's
// tensors. An entry of -1 fails the second check and gives null.
TfLiteTensor* TensorAt(const TfLiteContext* context, const TfLiteIntArray* list, int index) {
  if (list == nullptr || index < 0 || index >= list->size) return nullptr;
  int tensor = list->data[index];
  if (tensor < 0 || static_cast<size_t>(tensor) >= context->tensors_size) return nullptr;
  return &context->tensors[tensor];
}

}  // namespace

const TfLiteTensor* GetInput(const TfLiteContext* context, const TfLiteNode* node, int index) {
  return TensorAt(context, node->inputs, index);
}

TfLiteTensor* GetVariableInput(TfLiteContext* context, const TfLiteNode* node, int index) {
  TfLiteTensor* tensor = TensorAt(context, node->inputs, index);
  return tensor != nullptr && tensor->is_variable ? tensor : nullptr;
}

TfLiteTensor* GetOutput(TfLiteContext* context, const TfLiteNode* node, int index) {
  return TensorAt(context, node->outputs, index);
}

TfLiteTensor* GetTemporary(TfLiteContext* context, const TfLiteNode* node, int index) {
  return TensorAt(context, node->temporaries, index);
}

// An empty array gives 1 and a zero dimension gives 0; {2, 3, 4} gives 24.
int64_t NumElements(const TfLiteIntArray* dims) {
  if (dims == nullptr) return 1;
  int64_t count = 1;
  for (int i = 0; i < dims->size; ++i) count *= dims->data[i];
  return count;
}

TfLiteIntArray* BuildDims(std::initializer_list<int> dims) {
  TfLiteIntArray* array = TfLiteIntArrayCreate(static_cast<int>(dims.size()));
  int i = 0;
  for (int d : dims) array->data[i++] = d;
  return array;
}

}  // namespace tflite
