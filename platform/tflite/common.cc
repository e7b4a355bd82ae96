/*
 * Implements the C helpers for element types and for the counted int arrays that hold shapes and
 * tensor indices. Arrays are single heap blocks made by Create or Copy and released by Free.
 */
#include "platform/tflite/common.h"

#include <cstdlib>
#include <cstring>

extern "C" {

const char* TfLiteTypeGetName(TfLiteType type) {
  switch (type) {
    case kTfLiteNoType: return "NOTYPE";
    case kTfLiteFloat32: return "FLOAT32";
    case kTfLiteInt32: return "INT32";
    case kTfLiteUInt8: return "UINT8";
    case kTfLiteInt64: return "INT64";
    case kTfLiteBool: return "BOOL";
    case kTfLiteInt16: return "INT16";
    case kTfLiteInt8: return "INT8";
  }
  // Reached only by a value outside the enum, for example a number cast to TfLiteType.
  return "UNKNOWN";
}

size_t TfLiteTypeGetSize(TfLiteType type) {
  switch (type) {
    case kTfLiteFloat32:
    case kTfLiteInt32:
      return 4;
    case kTfLiteInt64:
      return 8;
    case kTfLiteInt16:
      return 2;
    case kTfLiteUInt8:
    case kTfLiteInt8:
    case kTfLiteBool:
      return 1;
    case kTfLiteNoType:
      return 0;
  }
  return 0;
}

TfLiteIntArray* TfLiteIntArrayCreate(int size) {
  if (size < 0) return nullptr;
  // Header and elements share one zeroed block: with 4-byte ints, size 3 takes 4 + 12 = 16 bytes.
  auto* array = static_cast<TfLiteIntArray*>(
      std::calloc(1, sizeof(TfLiteIntArray) + sizeof(int) * static_cast<size_t>(size)));
  if (array != nullptr) array->size = size;
  return array;
}

TfLiteIntArray* TfLiteIntArrayCopy(const TfLiteIntArray* source) {
  if (source == nullptr) return nullptr;
  TfLiteIntArray* copy = TfLiteIntArrayCreate(source->size);
  // Null when the allocation failed, so callers must check the result.
  if (copy != nullptr) std::memcpy(copy->data, source->data, sizeof(int) * source->size);
  return copy;
}

void TfLiteIntArrayFree(TfLiteIntArray* array) { std::free(array); }

bool TfLiteIntArrayEqual(const TfLiteIntArray* a, const TfLiteIntArray* b) {
  // Also makes two null arrays equal; a single null is unequal to any array, even an empty one.
  if (a == b) return true;
  if (a == nullptr || b == nullptr || a->size != b->size) return false;
  return std::memcmp(a->data, b->data, sizeof(int) * a->size) == 0;
}

}  // extern "C"
