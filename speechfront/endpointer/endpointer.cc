/*
 * Turns a tagged data file into an immutable model and runs audio streams through it, one labelled
 * frame at a time. Loading parses the file, builds front end, network and input view in a single
 * arena, and then checks the model id. Each stream state has its own arena but only borrows the
 * model, so states must be destroyed before the data they were created from. In a process call,
 * samples enter the front end, a complete window is stacked into the network input, and the score
 * of the target class becomes a label that steps the event machine.
 */
#include "speechfront/endpointer/endpointer.h"

#include <algorithm>
#include <cstring>

#include "speechfront/data/checksum.h"
#include "speechfront/data/fendle_log.h"
#include "speechfront/frontend/frontend_process.h"
#include "speechfront/nn/nn_evaluate.h"

namespace speech_fendle {
namespace {

// The number in each entry identifies the field in the file, so renumbering one would make
// existing files read differently. A file must supply the threshold, the front end and the machine
// config, while the other fields fall back to their defaults.
constexpr FieldSpec kConfigFields[] = {
    SF_FIELD(DnnEndpointerConfig, 1, threshold, kFloat, kRequired),
    SF_FIELD(DnnEndpointerConfig, 2, num_targets, kInt32, Default(2)),
    SF_FIELD(DnnEndpointerConfig, 3, target_class, kInt32, Default(0)),
    SF_INLINE(DnnEndpointerConfig, 4, frontend_config, kFrontendConfigSpec, kRequired),
    SF_INLINE(DnnEndpointerConfig, 5, ep_machine_config, kEndpointerMachineConfigSpec, kRequired),
    SF_FIELD(DnnEndpointerConfig, 6, OBSOLETE_stacker_step, kInt32, Default(0)),
};

}  // namespace

// Defined outside the unnamed namespace because the header declares it extern, which gives this
// constexpr object external linkage. It must also come before the file's field table, which embeds
// it.
constexpr StructSpec kDnnEndpointerConfigSpec =
    SF_STRUCT(DnnEndpointerConfig, "DnnEndpointerConfig", kConfigFields);

namespace {

// The network is optional to the reader, so a file without one still parses and is turned down in
// BuildModel with a message of its own. The model_id entry refers to field 254, its length.
constexpr FieldSpec kFileFields[] = {
    SF_INLINE(DnnEndpointerDataFile, 1, config, kDnnEndpointerConfigSpec, kRequired),
    SF_OPTIONAL(DnnEndpointerDataFile, 2, ep_nn_config, kNeuralNetConfigSpec, kNoDefault),
    SF_FIELD(DnnEndpointerDataFile, 254, model_id_length, kUint16, Default(0)),
    SF_ARRAY(DnnEndpointerDataFile, 255, model_id, 254, 0, 1, 16, false, kNoDefault),
};

// Returns null at the first part that cannot be built and frees nothing itself: all parts go into
// the caller's arena, which LoadEndpointerData destroys on failure.
EndpointerModel* BuildModel(const DnnEndpointerDataFile& file, int32_t sample_rate,
                            SpeechArena& arena) {
  auto* model = static_cast<EndpointerModel*>(arena.Allocate(16, sizeof(EndpointerModel), true));
  if (model == nullptr) return nullptr;
  *model = EndpointerModel{};
  model->config = file.config;
  model->threshold = file.config.threshold;
  model->num_targets = file.config.num_targets;
  model->target_class = file.config.target_class;
  model->machine = file.config.ep_machine_config;
  const FrontendConfig& frontend = model->config.frontend_config;
  model->frontend = CreateFrontendParams(frontend, sample_rate, -1, -1, nullptr, arena);
  if (model->frontend == nullptr) return nullptr;
  if (file.ep_nn_config == nullptr) {
    LogError("The endpointer data file has no network.\n");
    return nullptr;
  }
  model->network = CreateNnModel(frontend.OBSOLETE_stacker_step, *file.ep_nn_config, nullptr, arena);
  if (model->network == nullptr) return nullptr;
  const int32_t outputs = NnOutputCount(*model->network);
  // ProcessEndpointer indexes the scores with target_class without another check, so this test is
  // what keeps that read in bounds. With 2 outputs, only 0 and 1 pass.
  if (model->target_class < 0 || model->target_class >= outputs) {
    LogError("target_class %d is not one of the network's %d outputs.\n", model->target_class,
             outputs);
    return nullptr;
  }
  // One endpointer frame per window advance: the front end's stacker step of
  // frames (at least one).
  const int64_t frame_ms =
      int64_t{frontend.frame_step_ms} * std::max<int64_t>(1, frontend.OBSOLETE_stacker_step);
  // With a 10 ms frame step and a stacker step of 3, the machine is checked against 30 ms frames;
  // a stacker step of 0 counts as 1 and gives 10 ms.
  if (!ValidEndpointerMachineConfig(model->machine, frame_ms)) return nullptr;
  // The buffer size, the network runtime and the stacker all take their contexts from this one
  // view, so they agree on the shape of the input.
  model->input = static_cast<NnInputView*>(arena.Allocate(16, sizeof(NnInputView), true));
  if (model->input == nullptr) return nullptr;
  *model->input = NnInputView{nullptr,
                              static_cast<int16_t>(frontend.stacker_left_context),
                              static_cast<int16_t>(frontend.stacker_right_context),
                              1, 0, 1, 0};
  return model;
}

// Values the network input buffer holds: what the network reads and what the
// stacker writes, rounded up to 4.
int64_t InputValues(const EndpointerModel& model) {
  const NnInputView& view = *model.input;
  const int64_t stacked =
      int64_t{model.frontend->filterbank.num_channels} * (int64_t{view.left} + view.right + 1);
  // Taking the larger of the two keeps both the stacker's write and the network's read inside the
  // buffer. For 40 channels with contexts 2 and 1, the stacker writes 160 values; if the network
  // reads 162, the result is 164.
  const int64_t values = std::max<int64_t>(NnInputPadded(*model.network), stacked);
  return (values + 3) / 4 * 4;
}

}  // namespace

constexpr StructSpec kDnnEndpointerDataFileSpec =
    SF_STRUCT_HEADER(DnnEndpointerDataFile, "DnnEndpointerDataFile", true, kEndpointerDataMagic,
                     true, kEndpointerDataVersion, kFileFields);

EndpointerData* LoadEndpointerData(const uint8_t* data, size_t size, int32_t sample_rate) {
  SpeechArena arena = SpeechArena::Create();
  // Until the load succeeds, the local arena is the sole owner of everything built, so each
  // failure path must go through here.
  const auto fail = [&arena]() -> EndpointerData* {
    arena.Destroy();
    return nullptr;
  };
  auto* loaded = static_cast<EndpointerData*>(arena.Allocate(16, sizeof(EndpointerData), true));
  if (loaded == nullptr) return fail();
  *loaded = EndpointerData{};
  TaggedStructReader reader{data, size, 0};
  auto* file = ReadTaggedStructAs<DnnEndpointerDataFile>(kDnnEndpointerDataFileSpec, reader, arena);
  if (file == nullptr) return fail();
  loaded->model = BuildModel(*file, sample_rate, arena);
  if (loaded->model == nullptr) return fail();
  if (file->model_id != nullptr && file->model_id_length != 0) {
    const size_t length = file->model_id_length;
    const size_t offset = static_cast<size_t>(file->model_id - data);
    // Subtracting avoids the wraparound that offset + length could have. With size 100 and offset
    // 90, a length of 20 exceeds the 10 bytes left and fails. A negative pointer difference
    // becomes a huge offset and fails the first test.
    if (offset > size || length > size - offset) {
      LogError("Invalid model ID length found in data buffer.\n");
      return fail();
    }
    // Shorter ids carry no checksum.
    if (length >= kDataFileChecksumSize &&
        !CheckModelIdChecksum(data, size, file->model_id, length, "endpointer")) {
      return fail();
    }
    loaded->model_id = file->model_id;
    loaded->model_id_length = file->model_id_length;
  }
  loaded->arena = arena;
  return loaded;
}

void DestroyEndpointerData(EndpointerData* data) {
  if (data == nullptr) return;
  // The arena is copied out first because `data` itself lies in the memory that Destroy releases.
  SpeechArena arena = data->arena;
  arena.Destroy();
}

int32_t EndpointerIdealBufferBytes(const EndpointerModel& model) {
  const int64_t step = std::max<int64_t>(1, model.config.frontend_config.OBSOLETE_stacker_step);
  // Computed in 64 bits and capped at INT32_MAX below. A front-end step of 160 samples with a
  // stacker step of 2 gives 2 x 160 x 2 = 640 bytes.
  const int64_t bytes = 2 * int64_t{model.frontend->frame_step} * step;
  return bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
}

EndpointerState* CreateEndpointerState(const EndpointerModel& model) {
  SpeechArena arena = SpeechArena::Create();
  auto* s = static_cast<EndpointerState*>(arena.Allocate(16, sizeof(EndpointerState), true));
  const auto fail = [&arena, &s]() -> EndpointerState* {
    // The runtime is torn down while the arena it was created in still exists. The null test
    // covers failures that come before the runtime is made, as the state is cleared right after
    // its allocation.
    if (s != nullptr && s->runtime != nullptr) DestroyNnRuntime(s->runtime);
    arena.Destroy();
    return nullptr;
  };
  if (s == nullptr) return fail();
  *s = EndpointerState{};
  // Only the address is kept, so the model must stay alive and unchanged for as long as the state
  // is used.
  s->model = &model;
  s->machine = CreateEndpointerMachine(model.machine, arena);
  if (s->machine == nullptr) return fail();
  s->frontend = CreateFrontendState(1, *model.frontend, nullptr, arena);
  if (s->frontend == nullptr) return fail();
  s->runtime = CreateNnRuntime(*model.input, *model.network, arena);
  if (s->runtime == nullptr) return fail();
  const int64_t values = InputValues(model);
  // The limit keeps the byte count, two per value, within the int32 range.
  if (values > INT32_MAX / 2) return fail();
  s->input_size = NnInputSize(*model.network);
  s->output_count = NnOutputCount(*model.network);
  s->input = static_cast<int16_t*>(arena.Allocate(16, static_cast<size_t>(values) * 2, true));
  if (s->input == nullptr) return fail();
  s->arena = arena;
  return s;
}

void DestroyEndpointerState(EndpointerState* state) {
  if (state == nullptr) return;
  DestroyNnRuntime(state->runtime);
  SpeechArena arena = state->arena;
  arena.Destroy();
}

// Restarts the stream without allocating. All four parts are reset together, since audio, network
// history or a run of labels left in one of them would carry over into the next stream.
void ResetEndpointerState(EndpointerState& s) {
  ResetFrontendState(*s.frontend);
  std::memset(s.input, 0, static_cast<size_t>(InputValues(*s.model)) * sizeof(int16_t));
  ResetNnRuntime(*s.runtime);
  ResetEndpointerMachine(*s.machine);
}

int16_t EndpointerLabel(float threshold, uint16_t output) {
  const auto v = static_cast<float>(static_cast<int16_t>(output));
  // A threshold of 0.5 becomes 16384, so an output of 16384 is speech and 16383 is not. Outputs
  // from 0x8000 up read as negative. A threshold of 1.0 is out of reach, as the largest output is
  // 32767.
  return threshold * 32768.0f <= v ? 1 : 0;
}

EndpointerStepResult ProcessEndpointer(EndpointerState& s, const int16_t* samples, int32_t n) {
  const EndpointerModel& model = *s.model;
  const FrontendParams& params = *model.frontend;
  EndpointerStepResult result{};
  // The front end may take fewer than n samples; the caller passes the rest again, starting at
  // samples + samples_consumed. Samples count as consumed even when no window is complete yet and
  // the call returns without a frame.
  result.samples_consumed = PushSamples(samples, n, params, *s.frontend);
  if (!RunUntilWindow(params, *s.frontend)) return result;
  StackerView stacker;
  InitStackerView(&stacker, *model.input, params, *s.frontend, 0);
  // The window is copied out before AdvanceWindow moves the front end on, so the network sees the
  // frames that completed this window.
  CopyStackedInput(stacker, 0, s.input);
  AdvanceWindow(params, *s.frontend);
  // A network whose layers delay their first output labels its first frames as
  // no speech.
  const uint16_t* scores = EvaluateNetwork(s.input, *model.network, *s.runtime);
  const int16_t label =
      scores == nullptr ? 0 : EndpointerLabel(model.threshold, scores[model.target_class]);
  EndpointerMachineState& m = *s.machine;
  // The machine is stepped on frames without scores too, so its frame count keeps pace with the
  // front end's windows.
  StepEndpointerMachine(m, label);
  result.frame_done = true;
  result.event = m.event_label;
  result.event_timestamp_ms = m.event_frame * int64_t{model.config.frontend_config.frame_step_ms};
  return result;
}

}  // namespace speech_fendle
