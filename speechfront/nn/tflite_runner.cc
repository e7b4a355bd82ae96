/*
 * Wraps a TensorFlow Lite interpreter in a handle, so that callers deal in 16-bit features and
 * 32-bit results whatever types the tensors have. LoadModel refuses a model whose tensors the
 * later calls could not handle. For each step SetInput fills input 0, CopyState moves the trailing
 * state outputs of the previous run into the inputs, Invoke runs the graph and ReadOutputs
 * converts the results. The handle keeps no state count, so the caller must pass the number given
 * to LoadModel again wherever one is asked for.
 */
#include "speechfront/nn/tflite_runner.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "platform/tflite/interpreter.h"
#include "platform/tflite/kernel_util.h"
#include "platform/tflite/model.h"
#include "platform/tflite/schema.h"
#include "speechfront/data/fendle_log.h"
#include "speechfront/math/fixed_point.h"
#include "speechfront/nn/op_resolver.h"

namespace speech_fendle {

// Members are destroyed in reverse order, so the interpreter goes before the model it was built
// from and still refers to. Swapping the two declarations would break that.
struct ModelHandle {
  std::unique_ptr<tflite::FlatBufferModel> model;
  std::unique_ptr<tflite::Interpreter> interpreter;
};

namespace {

// Must accept the same types as the switch in SetInput, or a model could load and then fail at its
// first input; IsOutputType is tied to ConvertOutput in the same way.
bool IsInputType(TfLiteType type) {
  return type == kTfLiteFloat32 || type == kTfLiteInt16 || type == kTfLiteInt8;
}

bool IsOutputType(TfLiteType type) {
  return type == kTfLiteInt8 || type == kTfLiteInt32 || type == kTfLiteFloat32;
}

// Whether ReadOutputs converts output 1 too.
bool ReadsSecondOutput(size_t outputs, int num_state_tensors) {
  // With one state tensor, three outputs give 3 - 1 = 2 and the second is read, while two outputs
  // leave a single real one. The subtraction is signed because CheckLoadedModel calls this before
  // it has compared the state count with the outputs.
  return static_cast<int64_t>(outputs) - num_state_tensors == 2 ||
         (num_state_tensors == 0 && outputs >= 2);
}

TfLiteTensor* InputTensor(ModelHandle* handle, int i) {
  // A negative index is stopped here because the cast to size_t would turn it into a huge one.
  if (handle == nullptr || i < 0) return nullptr;
  return handle->interpreter->input_tensor(static_cast<size_t>(i));
}

TfLiteTensor* OutputTensor(ModelHandle* handle, int i) {
  if (handle == nullptr || i < 0) return nullptr;
  return handle->interpreter->output_tensor(static_cast<size_t>(i));
}

// Converts one output into `destination`; false for an unsupported type.
bool ConvertOutput(const TfLiteTensor* tensor, int32_t* destination, float scale) {
  const int64_t count = tflite::NumElements(tensor);
  switch (tensor->type) {
    case kTfLiteInt8:
      // -128 becomes -32768 and 127 becomes 32512; the scale argument affects float tensors only.
      for (int64_t i = 0; i < count; ++i) destination[i] = tensor->data.int8[i] * 256;
      return true;
    case kTfLiteInt32:
      std::memcpy(destination, tensor->data.i32, static_cast<size_t>(count) * sizeof(int32_t));
      return true;
    case kTfLiteFloat32:
      for (int64_t i = 0; i < count; ++i) destination[i] = SaturatingTruncate(tensor->data.f[i] * scale);
      return true;
    default:
      LogError("Unsupported output tensor type.");
      return false;
  }
}

// Checks what the front end relies on once the tensors are allocated.
bool CheckLoadedModel(tflite::Interpreter& interpreter, int num_state_tensors) {
  const TfLiteTensor* input = interpreter.input_tensor(0);
  if (input == nullptr || !IsInputType(input->type)) {
    LogError("Unsupported input tensor type.");
    return false;
  }
  const size_t outputs = interpreter.outputs().size();
  const size_t read = ReadsSecondOutput(outputs, num_state_tensors) ? 2 : 1;
  for (size_t i = 0; i < read; ++i) {
    const TfLiteTensor* output = interpreter.output_tensor(i);
    if (output == nullptr || !IsOutputType(output->type)) {
      LogError("Unsupported output tensor type.");
      return false;
    }
  }
  // Must precede the loop below, where outputs - num_state_tensors would wrap around for too large
  // a count.
  if (num_state_tensors < 0 || static_cast<size_t>(num_state_tensors) > outputs) {
    LogError("The model has %zu outputs for %d state tensors.\n", outputs, num_state_tensors);
    return false;
  }
  // Each state output is copied byte for byte over its input.
  for (int k = 0; k < num_state_tensors; ++k) {
    // With 3 outputs and 2 state tensors, output 1 pairs with input 1 and output 2 with input 2;
    // input 0 is left to the features.
    const size_t output_index = outputs - num_state_tensors + k;
    const TfLiteTensor* output = interpreter.output_tensor(output_index);
    const TfLiteTensor* state_input = interpreter.input_tensor(static_cast<size_t>(1 + k));
    if (output == nullptr || state_input == nullptr || output->bytes != state_input->bytes) {
      LogError("State output %zu does not match input %d in size.\n", output_index, 1 + k);
      return false;
    }
  }
  return true;
}

}  // namespace

ModelHandle* LoadModel(const void* model, size_t size, int num_state_tensors) {
  const auto* bytes = static_cast<const uint8_t*>(model);
  if (bytes == nullptr || size < 8 || std::memcmp(bytes + 4, "TFL3", 4) != 0) return nullptr;
  // Every offset in the file is checked against its size before one is followed.
  auto verified = tflite::FlatBufferModel::VerifyAndBuildFromBuffer(bytes, size);
  if (verified == nullptr) return nullptr;
  const tflite::schema::Model* root = verified->GetModel();
  if (!root->has_version() || root->version() != 3) return nullptr;

  std::unique_ptr<tflite::Interpreter> interpreter;
  {
    HotwordSpeakerIdCustomOpResolver resolver;
    if (tflite::InterpreterBuilder(*verified, resolver)(&interpreter) != kTfLiteOk) return nullptr;
  }
  // Settles tensor sizes and buffers, so CheckLoadedModel can compare byte counts only after it.
  if (interpreter->AllocateTensors() != kTfLiteOk) return nullptr;
  if (!CheckLoadedModel(*interpreter, num_state_tensors)) return nullptr;
  auto* handle = new (std::nothrow) ModelHandle;
  if (handle == nullptr) return nullptr;
  handle->model = std::move(verified);
  handle->interpreter = std::move(interpreter);
  return handle;
}

void DestroyModel(ModelHandle* handle) { delete handle; }

bool Invoke(ModelHandle* handle) {
  return handle != nullptr && handle->interpreter->Invoke() == kTfLiteOk;
}

void ResetVariables(ModelHandle* handle) {
  if (handle != nullptr) handle->interpreter->ResetVariableTensors();
}

// The width describes the caller's int16_t buffer, not the tensor: an int8 input of 400 elements
// still reports 400 and 2, because SetInput does the conversion.
bool InputSize(ModelHandle* handle, int i, int32_t* count, int32_t* width) {
  const TfLiteTensor* tensor = InputTensor(handle, i);
  *count = tensor == nullptr ? 0 : static_cast<int32_t>(tflite::NumElements(tensor));
  *width = tensor == nullptr ? 0 : 2;
  return true;
}

bool OutputSize(ModelHandle* handle, int i, int32_t* count, int32_t* width) {
  const TfLiteTensor* tensor = OutputTensor(handle, i);
  *count = tensor == nullptr ? 0 : static_cast<int32_t>(tflite::NumElements(tensor));
  *width = tensor == nullptr ? 0 : 4;
  return true;
}

int RealOutputCount(ModelHandle* handle, int num_state_tensors) {
  if (handle == nullptr) return 0;
  return static_cast<int>(handle->interpreter->outputs().size()) - num_state_tensors;
}

bool SetInput(ModelHandle* handle, const int16_t* values, int count, int32_t scale) {
  TfLiteTensor* tensor = InputTensor(handle, 0);
  // A smaller count is accepted and leaves the rest of the tensor as it was.
  if (tensor == nullptr || count < 0 || count > tflite::NumElements(tensor)) {
    LogError("%d input values do not fit input 0.\n", count);
    return false;
  }
  switch (tensor->type) {
    case kTfLiteFloat32: {
      const float divisor = static_cast<float>(scale);
      for (int i = 0; i < count; ++i) tensor->data.f[i] = static_cast<float>(values[i]) / divisor;
      return true;
    }
    case kTfLiteInt16: {
      // The tensor must be quantized exactly as the features are (a difference
      // that compares unordered passes).
      const float difference = std::fabs(tensor->params.scale - 1.0f / static_cast<float>(scale));
      // No tolerance is allowed, since the values are copied raw: for a scale of 256 the tensor
      // must have exactly 0.00390625.
      if (difference > 0.0f) {
        LogError("Input tensor scale %g is not 1.0f / input_scale (input_scale %d).\n",
                 static_cast<double>(tensor->params.scale), scale);
        return false;
      }
      std::memcpy(tensor->data.i16, values, static_cast<size_t>(count) * sizeof(int16_t));
      return true;
    }
    case kTfLiteInt8:
      for (int i = 0; i < count; ++i) {
        const int32_t x = values[i];
        // Adding 64 rounds to the nearest multiple of 128: 200 becomes 264, which shifts to 2 and
        // is stored as -126. From 32704 on the sum would reach 32768, shift to 256 and lose its
        // top bit in the mask, giving -128 instead of 127.
        const int32_t rounded = x >= 32704 ? x : x + 64;
        tensor->data.int8[i] = static_cast<int8_t>(((rounded >> 7) & 0xFF) ^ 0x80);
      }
      return true;
    default:
      LogError("Unsupported input tensor type.");
      return false;
  }
}

void CopyState(ModelHandle* handle, int first_input, int n) {
  if (handle == nullptr) return;
  const int outputs = static_cast<int>(handle->interpreter->outputs().size());
  for (int k = 0; k < n; ++k) {
    // If n exceeds the number of outputs, the first index is negative, OutputTensor returns null
    // and nothing is copied.
    const TfLiteTensor* source = OutputTensor(handle, outputs - n + k);
    TfLiteTensor* target = InputTensor(handle, first_input + k);
    if (source == nullptr || target == nullptr) return;
    // Sizes were matched at load for the model's own state count; a copy never
    // writes past the input.
    const size_t bytes = source->bytes < target->bytes ? source->bytes : target->bytes;
    std::memmove(target->data.raw, source->data.raw_const, bytes);
  }
}

// Works on the outputs, not the inputs, because the next CopyState overwrites the inputs from
// them; the run after it then starts from zeroed state.
void ClearState(ModelHandle* handle, int n) {
  if (handle == nullptr) return;
  const int outputs = static_cast<int>(handle->interpreter->outputs().size());
  for (int k = 0; k < n; ++k) {
    TfLiteTensor* tensor = OutputTensor(handle, outputs - n + k);
    if (tensor == nullptr) return;
    std::memset(tensor->data.raw, 0, tensor->bytes);
  }
}

bool ReadOutputs(ModelHandle* handle, int32_t* destination, int num_state_tensors, float scale) {
  const TfLiteTensor* first = OutputTensor(handle, 0);
  if (first == nullptr || !ConvertOutput(first, destination, scale)) return false;
  const size_t outputs = handle->interpreter->outputs().size();
  if (ReadsSecondOutput(outputs, num_state_tensors)) {
    const TfLiteTensor* second = OutputTensor(handle, 1);
    if (second == nullptr) return false;
    // If output 0 has 3 elements, output 1 starts at destination[3]. When this conversion fails,
    // the values of output 0 have already been written.
    return ConvertOutput(second, destination + tflite::NumElements(first), scale);
  }
  return true;
}

}  // namespace speech_fendle
