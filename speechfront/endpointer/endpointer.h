// speechfront/endpointer/endpointer.h
//
// The endpointer: the data file DnnEndpointerDataFile (magic 0x2525, version 0)
// with its DnnEndpointerConfig, the immutable EndpointerModel built from it, and
// the per-stream EndpointerState that runs the audio front end, one network and
// the label machine. One process call computes at most one endpointer frame:
// the network's output `target_class` against `threshold` gives the frame's
// speech label, and the machine turns the labels into an event (0 no speech, 1
// speech) with the first frame of its run.
//
// Example:
//   EndpointerData* data = LoadEndpointerData(buffer, size, 16000);  // 16-byte aligned
//   EndpointerState* state = CreateEndpointerState(*data->model);
//   EndpointerStepResult r = ProcessEndpointer(*state, samples, n);
//   // r.samples_consumed <= n; r.frame_done: r.event, r.event_timestamp_ms
//   DestroyEndpointerState(state);
//   DestroyEndpointerData(data);
#pragma once

#include <cstddef>
#include <cstdint>

#include "speechfront/data/speech_arena.h"
#include "speechfront/data/tagged_struct.h"
#include "speechfront/endpointer/endpointer_machine.h"
#include "speechfront/frontend/frontend_config.h"
#include "speechfront/frontend/frontend_params.h"
#include "speechfront/frontend/frontend_state.h"
#include "speechfront/nn/nn_config.h"
#include "speechfront/nn/nn_model.h"

namespace speech_fendle {

struct DnnEndpointerConfig {
  float threshold;
  int32_t num_targets;
  int32_t target_class;
  FrontendConfig frontend_config;
  EndpointerMachineConfig ep_machine_config;
  int32_t OBSOLETE_stacker_step;
};

struct DnnEndpointerDataFile {
  DnnEndpointerConfig config;
  NeuralNetConfig* ep_nn_config;
  uint16_t model_id_length;
  const uint8_t* model_id;
};

inline constexpr uint16_t kEndpointerDataMagic = 0x2525;
inline constexpr uint16_t kEndpointerDataVersion = 0;

extern const StructSpec kDnnEndpointerConfigSpec;
extern const StructSpec kDnnEndpointerDataFileSpec;

struct EndpointerModel {
  DnnEndpointerConfig config;
  float threshold;
  int32_t num_targets;
  int32_t target_class;
  FrontendParams* frontend;
  EndpointerMachineConfig machine;
  NnModel* network;
  NnInputView* input;  // the stacker contexts of the front-end config, one step
};

struct EndpointerData {
  EndpointerModel* model;
  SpeechArena arena;
  const uint8_t* model_id;  // inside the buffer, or none
  uint16_t model_id_length;
};

// LoadEndpointerData()
//
// None, after logging why, when the buffer is no endpointer data file that can
// run at `sample_rate`: reader failures, a model id of 23 bytes or more whose
// tail is not the file's checksum, no network, `target_class` outside the
// network's outputs, machine windows or durations below 1, a front end that
// cannot be built. The buffer must outlive the result.
EndpointerData* LoadEndpointerData(const uint8_t* data, size_t size, int32_t sample_rate);
void DestroyEndpointerData(EndpointerData* data);

// Audio bytes per endpointer frame: 2 x front-end step in samples x stacker step.
int32_t EndpointerIdealBufferBytes(const EndpointerModel& model);

struct EndpointerState {
  const EndpointerModel* model;
  FrontendState* frontend;
  int32_t input_size;
  int16_t* input;  // [input_size rounded up to 4]
  int32_t output_count;
  NnRuntime* runtime;
  EndpointerMachineState* machine;
  SpeechArena arena;
};

// A fresh stream over `model` in its own arena; none when it cannot be built.
EndpointerState* CreateEndpointerState(const EndpointerModel& model);
void DestroyEndpointerState(EndpointerState* state);
void ResetEndpointerState(EndpointerState& state);

struct EndpointerStepResult {
  bool frame_done;
  int32_t samples_consumed;
  int64_t event_timestamp_ms;
  int32_t event;
};

// Pushes what fits of the samples into the front end and computes one
// endpointer frame when a window is complete.
EndpointerStepResult ProcessEndpointer(EndpointerState& state, const int16_t* samples, int32_t n);

// The label of one network output: 1 when threshold x 32768 <= the output read
// as a signed 16-bit value.
int16_t EndpointerLabel(float threshold, uint16_t output);

}  // namespace speech_fendle
