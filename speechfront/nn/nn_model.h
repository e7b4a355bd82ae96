// speechfront/nn/nn_model.h
//
// What the speech front end derives from a NeuralNetConfig at load time (NnModel
// with one NnLayer per layer), how a network reads stacked feature frames
// (NnInputView with its optional PatchLayout, and the context bounds that size
// the front end), and the per-instance NnRuntime with its inter-layer buffers,
// frame counters and outputs. All records live in the caller's arena; weights,
// biases and embedded models stay in the data file, which must outlive them.
//
// Every index and size that a data file gives is checked here, once, so that
// evaluation never reads or writes outside the weights, biases, inter-layer
// buffers, scratch or the caller's input of NnInputPadded(model) values.
//
// Example:
//   NnModel* model = CreateNnModel(1, *net_config, nullptr, arena);
//   NnInputView* view = CreateNnInputView(input_config, frontend_config,
//                                         PatchBytes(*model), arena);
//   NnRuntime* runtime = CreateNnRuntime(*view, *model, arena);
//   ...
//   DestroyNnRuntime(runtime);  // the interpreter, if any; the rest goes with the arena
#pragma once

#include <array>
#include <cstdint>

#include "speechfront/data/speech_arena.h"
#include "speechfront/frontend/frontend_config.h"
#include "speechfront/nn/nn_config.h"
#include "speechfront/nn/tflite_runner.h"

namespace speech_fendle {

struct PatchLayout {
  uint8_t row_count;      // patch rows per window
  uint8_t column_count;   // patches across the channels
  int16_t padded_patch_size;
  int16_t patch_row_size;  // padded_patch_size x column_count
  uint8_t patch_rows;
  uint8_t patch_cols;
  uint8_t stride_rows;
  uint8_t stride_cols;
};

struct NnInputView {
  PatchLayout* patch_layout;  // or none
  int16_t left;
  int16_t right;
  int32_t step;  // >= 1
  int32_t rewind_steps;
  int32_t process_steps;
  uint8_t num_input_channels;
};

struct NnLayer {
  int32_t weights_size;
  const int8_t* weights;
  int32_t biases_size;
  const int32_t* biases;
  int32_t output_scale;
  int32_t input_dimension;
  int32_t output_dimension;
  int32_t weights_stride;
  int32_t bytes_per_weight;
  int32_t bytes_per_bias;
  int32_t activation_type;
  int16_t delay_before_output;
  int32_t filter_type;
  uint8_t patch_rows;
  uint8_t patch_cols;
  uint8_t stride_rows;
  uint8_t stride_cols;
  int16_t node_depth;
  int16_t patch_size;
  int16_t patch_count;
  int16_t step;
  int16_t input_rows;
  int32_t padding_type;
  uint8_t pad_top;
  int16_t output_rows;
  int32_t use_partial_input;
  int32_t index;
  // Derived at load: bytes from one weight row to the next (0 for a
  // bytes_per_weight that is not 1, 2, 4 or 8).
  int32_t row_advance;
};

struct NnModel {
  uint32_t num_layers;
  NnLayer* layers;
  uint8_t weight_type;
  uint8_t bias_type;
  uint32_t flags;
  int32_t model_type;
  uint32_t output_scale;
  uint32_t output_function;
  uint32_t interpreter_memory_size;  // always 0
  int32_t external_model_size;
  const uint8_t* external_model;
  int32_t num_state_tensors;
  // Derived at load: int16 values between input rows of the first layer, and the
  // scratch the layers need.
  uint16_t row_stride;
  int32_t scratch_bytes;
};

struct NnRuntime {
  int32_t* outputs;  // [output_count]
  int32_t buffer_bytes;
  int8_t* buffer;    // [buffer_bytes rounded up to 8]
  uint16_t num_layers;
  int8_t** layer_inputs;  // [num_layers - 1]
  int16_t* counters;
  int16_t* initial_counters;
  uint16_t row_stride;
  int32_t output_count;
  float* float_outputs;
  uint16_t* scores;
  ModelHandle* interpreter;  // embedded models
  int32_t scratch_bytes;
  uint8_t* scratch;
  int32_t interpreter_memory_bytes;  // 0
  uint8_t* interpreter_memory;       // none
  int32_t model_type;
  int32_t num_state_tensors;
};

// CreateNnInputView()
//
// From the stacker config (or, without one, the front end's stacker contexts with
// one step and no rewind) and the first layer's patch bytes (patch_rows,
// patch_cols, stride_rows, stride_cols). None on arena exhaustion.
NnInputView* CreateNnInputView(const FrontendToNNInputConfig* input,
                               const FrontendConfig& frontend, std::array<uint8_t, 4> patch,
                               SpeechArena& arena);

// The first layer's patch bytes, all 0 for a model without layers.
std::array<uint8_t, 4> PatchBytes(const NnModel& model);

// ContextBounds()
//
// The largest left (left + step x rewind_steps) and right (right + (process_steps
// - rewind_steps - 1) x step, at least 0) context over the views; both -1 for no
// views. Example: left 5, right 0, step 1, rewind 2, process 1 -> (7, 0).
struct NnContext {
  int32_t max_left;
  int32_t max_right;
};
NnContext ContextBounds(const NnInputView* const* views, int count);

// CreateNnModel()
//
// `stacker_step` is the front end's OBSOLETE_stacker_step. `memory` is the record
// to fill or none. None, after logging why, for an invalid model type, a layer
// that reads or writes outside its arrays or buffers, an output function that
// cannot be evaluated, an embedded model that does not load or has other than two
// layers or one or two real outputs, and on arena exhaustion.
NnModel* CreateNnModel(int32_t stacker_step, const NeuralNetConfig& config, NnModel* memory,
                       SpeechArena& arena);

int32_t NnDecimation(const NnModel& model);
int32_t NnOutputCount(const NnModel& model);
// int16 values the first layer reads; callers pass NnInputPadded() values, the
// ones past NnInputSize() zero.
int32_t NnInputSize(const NnModel& model);
int32_t NnInputPadded(const NnModel& model);

// CreateNnRuntime() / ResetNnRuntime() / DestroyNnRuntime()
//
// A reset runtime for one instance of the network, read through `view`. None,
// after logging, for layer dimensions that do not chain, an initial delay the
// view cannot produce, or an embedded model that does not load.
NnRuntime* CreateNnRuntime(const NnInputView& view, const NnModel& model, SpeechArena& arena);
void ResetNnRuntime(NnRuntime& runtime);
void DestroyNnRuntime(NnRuntime* runtime);

// ClearNnState()
//
// Embedded models: zeroes the last num_state_tensors outputs; nothing otherwise.
void ClearNnState(const NnModel& model, NnRuntime& runtime);

inline constexpr int32_t RoundUp8(int32_t value) { return (value + 7) & ~7; }

}  // namespace speech_fendle
