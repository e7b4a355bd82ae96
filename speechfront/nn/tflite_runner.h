// speechfront/nn/tflite_runner.h
//
// The runner of the networks embedded as model files in the data files: loads a
// model with the speech front end's operation set, writes the 16-bit feature
// window into input 0 in that tensor's type, feeds state outputs back into
// inputs, invokes, and reads outputs 0 and 1 as 32-bit integers.
//
// A model with n state tensors has n trailing outputs that are fed back, byte for
// byte, into inputs 1..n before every invoke.
//
// Example:
//   ModelHandle* model = LoadModel(bytes, size, /*num_state_tensors=*/1);
//   SetInput(model, features, count, /*scale=*/256);
//   CopyState(model, 1, 1);
//   if (Invoke(model)) ReadOutputs(model, scores, 1, 1.0f);
//   DestroyModel(model);
#pragma once

#include <cstddef>
#include <cstdint>

namespace speech_fendle {

struct ModelHandle;

// LoadModel()
//
// None unless the bytes are a model file ("TFL3", verified over `size` before
// anything in it is followed) of schema version 3 whose operators all resolve,
// whose tensors allocate, whose input 0 is float32, int16 or int8, whose outputs
// read by ReadOutputs are int8, int32 or float32, and whose `num_state_tensors`
// state outputs each match the byte size of the input they are fed back into.
// The bytes must stay alive and unchanged until DestroyModel().
ModelHandle* LoadModel(const void* model, size_t size, int num_state_tensors = 0);
void DestroyModel(ModelHandle* handle);

bool Invoke(ModelHandle* handle);
void ResetVariables(ModelHandle* handle);

// Element count of input (output) i and the width the front end gives it: 2 bytes
// per input value, 4 per output value; (0, 0) for an index without a tensor.
// Both always succeed.
bool InputSize(ModelHandle* handle, int i, int32_t* count, int32_t* width);
bool OutputSize(ModelHandle* handle, int i, int32_t* count, int32_t* width);

// Outputs less the state outputs; 0 without a handle.
int RealOutputCount(ModelHandle* handle, int num_state_tensors);

// SetInput()
//
// Writes `count` features into input 0: float32 gets x / scale; int16 the values
// unchanged (the tensor's scale must be exactly 1 / scale); int8 bits 7..14 of
// x + 64 (of x from 32704) with the top bit inverted, so 0 -> -128 and 32767 ->
// 127. False, after logging, for any other type, a scale mismatch, or more values
// than the tensor holds.
bool SetInput(ModelHandle* handle, const int16_t* values, int count, int32_t scale);

// Copies state output (outputs - n + k) into input (first_input + k), k < n.
void CopyState(ModelHandle* handle, int first_input, int n);
// Zeroes the last n outputs.
void ClearState(ModelHandle* handle, int n);

// ReadOutputs()
//
// Output 0 into destination (int8 x 256, int32 copied, float32 x scale rounded
// toward zero and saturated), then output 1 after it when the model has two real
// outputs, or no state tensors and at least two outputs. `destination` holds
// both. False, after logging, for an output of another type.
bool ReadOutputs(ModelHandle* handle, int32_t* destination, int num_state_tensors, float scale);

}  // namespace speech_fendle
