// speechfront/endpointer/endpointer_machine.h
//
// The endpointer's four-state machine (no speech, onset, speech, offset) over
// per-frame speech labels. Each step takes one label, keeps the newest labels in
// a ring sized by the largest window, and extends the run of decided labels:
// speech is widened by the margin on both sides, so a stretch of speech labels
// reports its start `endpoint_margin` frames early and its end that much late.
// (event_label, event_frame) is the label of the current decided run and the
// frame it started at.
//
// Example:
//   EndpointerMachineState* m = CreateEndpointerMachine(config, arena);
//   StepEndpointerMachine(*m, label);  // once per endpointer frame
//   if (m->event_label == 1) { /* speech since frame m->event_frame */ }
#pragma once

#include <cstdint>

#include "speechfront/data/speech_arena.h"
#include "speechfront/data/tagged_struct.h"

namespace speech_fendle {

struct EndpointerMachineConfig {
  int32_t endpoint_margin;
  int32_t onset_window;
  int32_t speech_on_window;
  int32_t offset_window;
  int32_t onset_detect_dur;
  int32_t onset_confirm_dur;
  int32_t on_maintain_dur;
  int32_t offset_confirm_dur;
};

extern const StructSpec kEndpointerMachineConfigSpec;

enum EndpointerMachineStateValue : int32_t {
  kNoSpeech = 0,
  kOnset = 1,
  kSpeech = 2,
  kOffset = 3,
};

struct EndpointerMachineState {
  // Derived once from the config.
  int32_t margin;
  int32_t onset_win;
  int32_t speech_win;
  int32_t offset_win;
  int32_t detect_dur;
  int32_t confirm_dur;
  int32_t maintain_dur;
  int32_t offset_dur;
  int32_t offset_limit;
  uint32_t capacity;
  int16_t* labels;  // [capacity]
  // Run time.
  int32_t state;
  uint32_t read_index;
  uint32_t write_index;
  int32_t empty;
  int64_t frame_index;
  int64_t last_decided;
  int64_t onset_frame;
  int64_t pending_margin;
  int64_t event_frame;
  int8_t event_label;
};

// Whether the machine can run on `config` with endpointer frames `frame_ms`
// apart: every window and duration at least 1, the margin not negative, and
// each of them at most the frames of the longest span
// (speechfront/data/data_bounds.h), since the label ring is sized by the
// largest window and every step sums over a window. Logs the first field that
// breaks this.
bool ValidEndpointerMachineConfig(const EndpointerMachineConfig& config, int64_t frame_ms);

// A reset machine from the arena; none on arena exhaustion.
EndpointerMachineState* CreateEndpointerMachine(const EndpointerMachineConfig& config,
                                                SpeechArena& arena);
void ResetEndpointerMachine(EndpointerMachineState& machine);
void StepEndpointerMachine(EndpointerMachineState& machine, int16_t label);

}  // namespace speech_fendle
