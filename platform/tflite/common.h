// platform/tflite/common.h
//
// The C-level types of the model interpreter stand-in: tensors, nodes, the
// context a kernel talks to, and kernel registrations. Kernels (the builtin ones
// here and custom ones such as the speech front end's) are written against these.
//
// A kernel's life: init (once per node, with its options) -> prepare (every
// AllocateTensors(): check inputs, resize outputs, request temporaries) ->
// invoke (every Invoke()) -> free. A kernel reports a failure through
// context->ReportError() and returns kTfLiteError.
//
// Example (a kernel's prepare):
//   TF_LITE_ENSURE_EQ(context, NumInputs(node), 1);
//   const TfLiteTensor* input = GetInput(context, node, 0);
//   TF_LITE_ENSURE(context, input != nullptr);
//   return context->ResizeTensor(context, GetOutput(context, node, 0),
//                                TfLiteIntArrayCopy(input->dims));
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef enum TfLiteStatus { kTfLiteOk = 0, kTfLiteError = 1 } TfLiteStatus;

// Element types the interpreter holds.
typedef enum TfLiteType {
  kTfLiteNoType = 0,
  kTfLiteFloat32 = 1,
  kTfLiteInt32 = 2,
  kTfLiteUInt8 = 3,
  kTfLiteInt64 = 4,
  kTfLiteBool = 6,
  kTfLiteInt16 = 7,
  kTfLiteInt8 = 9,
} TfLiteType;

// Name of a type for messages ("FLOAT32", "INT8", ...).
const char* TfLiteTypeGetName(TfLiteType type);
// Bytes per element, 0 for kTfLiteNoType.
size_t TfLiteTypeGetSize(TfLiteType type);

// A counted array of ints (dimensions, tensor indices).
typedef struct TfLiteIntArray {
  int size;
  int data[];
} TfLiteIntArray;

TfLiteIntArray* TfLiteIntArrayCreate(int size);
TfLiteIntArray* TfLiteIntArrayCopy(const TfLiteIntArray* source);
void TfLiteIntArrayFree(TfLiteIntArray* array);
bool TfLiteIntArrayEqual(const TfLiteIntArray* a, const TfLiteIntArray* b);

// Per-tensor affine quantization: real = scale x (q - zero_point).
typedef struct TfLiteQuantizationParams {
  float scale;
  int32_t zero_point;
} TfLiteQuantizationParams;

typedef enum TfLiteAllocationType {
  kTfLiteMemNone = 0,
  kTfLiteMmapRo,              // constant data in the model buffer (read-only)
  kTfLiteArenaRw,             // owned by the interpreter, reallocated on every allocation
  kTfLiteArenaRwPersistent,   // owned by the interpreter, kept across allocations
} TfLiteAllocationType;

typedef union TfLitePtrUnion {
  void* raw;
  const void* raw_const;
  float* f;
  int32_t* i32;
  int64_t* i64;
  int16_t* i16;
  int8_t* int8;
  uint8_t* uint8;
  bool* b;
} TfLitePtrUnion;

typedef struct TfLiteTensor {
  TfLiteType type;
  TfLitePtrUnion data;
  TfLiteIntArray* dims;
  TfLiteQuantizationParams params;
  int quantization_channels;  // scales the model gives (1 = per tensor, 0 = none)
  TfLiteAllocationType allocation_type;
  size_t bytes;
  const char* name;
  bool is_variable;
} TfLiteTensor;

typedef struct TfLiteNode {
  TfLiteIntArray* inputs;       // tensor indices; -1 for an optional input not given
  TfLiteIntArray* outputs;
  TfLiteIntArray* temporaries;  // set by the kernel's prepare; freed by the interpreter
  void* user_data;              // what init returned
  const void* builtin_data;     // parsed builtin options, or none
  const void* custom_initial_data;
  int custom_initial_data_size;
  // Multiply-adds one invoke of the node does, set by its kernel's prepare (0
  // for a kernel whose work is the elements it reads and writes); the
  // interpreter sums them over the model (see kMaxModelWork).
  int64_t work;
} TfLiteNode;

typedef struct TfLiteContext {
  size_t tensors_size;
  TfLiteTensor* tensors;  // may move when tensors are added
  void* impl_;
  // Takes ownership of new_size. Fails for constant tensors and during invoke.
  TfLiteStatus (*ResizeTensor)(struct TfLiteContext* context, TfLiteTensor* tensor,
                               TfLiteIntArray* new_size);
  void (*ReportError)(struct TfLiteContext* context, const char* format, ...)
      __attribute__((format(printf, 2, 3)));
  // Adds tensors (type none, no shape); the index of the first goes to *first.
  TfLiteStatus (*AddTensors)(struct TfLiteContext* context, int tensors_to_add, int* first);
  // Zeroed memory that lives as long as the interpreter; none on failure.
  void* (*AllocatePersistentBuffer)(struct TfLiteContext* context, size_t bytes);
} TfLiteContext;

typedef struct TfLiteRegistration {
  void* (*init)(TfLiteContext* context, const char* buffer, size_t length);
  void (*free)(TfLiteContext* context, void* buffer);
  TfLiteStatus (*prepare)(TfLiteContext* context, TfLiteNode* node);
  TfLiteStatus (*invoke)(TfLiteContext* context, TfLiteNode* node);
  int32_t builtin_code;
  const char* custom_name;
  int version;
} TfLiteRegistration;

// Fused activations of the builtin options (the model's ActivationFunctionType).
typedef enum TfLiteFusedActivation {
  kTfLiteActNone = 0,
  kTfLiteActRelu = 1,
  kTfLiteActReluN1To1 = 2,
  kTfLiteActRelu6 = 3,
  kTfLiteActTanh = 4,
} TfLiteFusedActivation;

typedef struct TfLiteFullyConnectedParams {
  TfLiteFusedActivation activation;
  bool keep_num_dims;
  bool asymmetric_quantize_inputs;
} TfLiteFullyConnectedParams;

typedef struct TfLiteSVDFParams {
  int rank;
  TfLiteFusedActivation activation;
  bool asymmetric_quantize_inputs;
} TfLiteSVDFParams;

#define TFLITE_RESHAPE_PARAMS_MAX_DIMENSION_COUNT 8
typedef struct TfLiteReshapeParams {
  int shape[TFLITE_RESHAPE_PARAMS_MAX_DIMENSION_COUNT];
  int num_dimensions;  // -1 when the options give no shape
} TfLiteReshapeParams;

typedef struct TfLiteConcatenationParams {
  int axis;
  TfLiteFusedActivation activation;
} TfLiteConcatenationParams;

typedef struct TfLiteAddParams {
  TfLiteFusedActivation activation;
  bool pot_scale_int16;
} TfLiteAddParams;

typedef struct TfLiteMulParams {
  TfLiteFusedActivation activation;
} TfLiteMulParams;

typedef struct TfLiteSoftmaxParams {
  float beta;
} TfLiteSoftmaxParams;

}  // extern "C"

// Checks for kernels: report "<file>:<line> <condition> was not true." or
// "<file>:<line> <a> != <b> (<a value> != <b value>)" through the context and
// return kTfLiteError. TF_LITE_KERNEL_SOURCE names the kernel's source in the
// messages; a kernel file may define it before including this header.
#ifndef TF_LITE_KERNEL_SOURCE
#define TF_LITE_KERNEL_SOURCE __FILE__
#endif

#define TF_LITE_ENSURE(context, condition)                                              \
  do {                                                                                  \
    if (!(condition)) {                                                                 \
      (context)->ReportError((context), "%s:%d %s was not true.", TF_LITE_KERNEL_SOURCE, \
                             __LINE__, #condition);                                     \
      return kTfLiteError;                                                              \
    }                                                                                   \
  } while (0)

#define TF_LITE_ENSURE_EQ(context, a, b)                                                 \
  do {                                                                                   \
    if ((a) != (b)) {                                                                    \
      (context)->ReportError((context), "%s:%d %s != %s (%d != %d)", TF_LITE_KERNEL_SOURCE, \
                             __LINE__, #a, #b, static_cast<int>(a), static_cast<int>(b)); \
      return kTfLiteError;                                                               \
    }                                                                                    \
  } while (0)

// The same checks with the line given, for kernels whose messages name fixed
// lines of their reference source.
#define TF_LITE_ENSURE_AT(context, line, condition)                                     \
  do {                                                                                  \
    if (!(condition)) {                                                                 \
      (context)->ReportError((context), "%s:%d %s was not true.", TF_LITE_KERNEL_SOURCE, \
                             (line), #condition);                                       \
      return kTfLiteError;                                                              \
    }                                                                                   \
  } while (0)

#define TF_LITE_ENSURE_EQ_AT(context, line, a, b)                                        \
  do {                                                                                   \
    if ((a) != (b)) {                                                                    \
      (context)->ReportError((context), "%s:%d %s != %s (%d != %d)", TF_LITE_KERNEL_SOURCE, \
                             (line), #a, #b, static_cast<int>(a), static_cast<int>(b));  \
      return kTfLiteError;                                                               \
    }                                                                                    \
  } while (0)

#define TF_LITE_ENSURE_OK(context, status)          \
  do {                                              \
    if ((status) != kTfLiteOk) return kTfLiteError; \
  } while (0)
