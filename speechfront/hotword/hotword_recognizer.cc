#include "speechfront/hotword/hotword_recognizer.h"

#include <algorithm>
#include <cstring>

#include "speechfront/hotword/speaker_model.h"
#include "speechfront/nn/nn_evaluate.h"
#include "speechfront/nn/nn_geometry.h"

namespace speech_fendle {
namespace {

// Front ends run side by side at most (multi-channel main networks).
constexpr int32_t kMaxFrontends = 64;

// Values a network reads from the input buffer: its input, and what the stacker
// writes for each of its input channels. The evaluator reads up to
// NnInputPadded() values, which the buffer's rounding to 8 covers.
int64_t InputNeed(const NnModel* network, const NnInputView* view, const FrontendParams& params) {
  if (network == nullptr || view == nullptr) return 0;
  const int64_t stacked = int64_t{params.filterbank.num_channels} * (view->left + view->right + 1);
  int64_t patched = stacked;
  if (view->patch_layout != nullptr) {
    patched = int64_t{view->patch_layout->row_count} * view->patch_layout->patch_row_size;
  }
  const int64_t channels = std::max<int64_t>(1, view->num_input_channels);
  return std::max<int64_t>(NnInputSize(*network), std::max(stacked, patched) * channels);
}

// The networks that read the input buffer, with their views.
struct InputReader {
  const NnModel* network;
  const NnInputView* view;
};

// Whether the networks read the features of channel 0 in place, with no input
// buffer taken: the largest input is exactly the front end's window plus its
// rewind frames, with no left or right context and no patch layout. Reading in
// place must hand every network what a copy would, so beyond that the feature
// ring may hold no rewind frames (the networks would read its older frames in
// storage order rather than the window), every network reads one input channel
// (a copy puts the others after it) and none reads past the frame (a copy pads
// it with zeros).
bool ReadsInputInPlace(const HotwordModel& model, const InputReader* readers, int count,
                       int64_t largest) {
  const FrontendParams& params = *model.frontend;
  const int64_t rewind = std::max(model.config.rewind_frames, 0);
  if (params.left_context != 0 || params.right_context != 0 || rewind != 0 ||
      largest != int64_t{params.window_values} + rewind * params.filterbank.num_channels) {
    return false;
  }
  for (int i = 0; i < count; ++i) {
    const InputReader& r = readers[i];
    if (r.network == nullptr || r.view == nullptr) continue;
    if (r.view->patch_layout != nullptr || r.view->left != 0 || r.view->right != 0 ||
        r.view->num_input_channels > 1 || NnInputPadded(*r.network) > params.window_values) {
      return false;
    }
  }
  return true;
}

bool MakeStage(const HotwordStage& stage, SpeechArena& arena, StageState* out) {
  *out = StageState{};
  if (stage.detector == nullptr) return true;
  out->scores = CreateHotwordScoreState(*stage.detector, arena);
  out->runtime = CreateNnRuntime(*stage.input, *stage.network, arena);
  return out->scores != nullptr && out->runtime != nullptr;
}

void ResetStage(const HotwordStage& stage, StageState& s) {
  if (stage.detector == nullptr) return;
  ResetHotwordScoreState(*stage.detector, *s.scores);
  ResetNnRuntime(*s.runtime);
  s.fired = false;
}

// Copies the stacked input of step `j` for every input channel of `view`, and
// zeroes the rest of what the network reads.
void AssembleInput(HotwordRecognizerState& s, const NnInputView& view, const NnModel& network,
                   int32_t j, int64_t delay) {
  if (s.input_in_place) return;
  const FrontendParams& params = *s.model->frontend;
  const int32_t channels = std::max<int32_t>(1, view.num_input_channels);
  int64_t written = 0;
  for (int32_t k = 0; k < channels; ++k) {
    StackerView stacker;
    InitStackerView(&stacker, view, params, *s.frontends[k % s.channels],
                    static_cast<int32_t>(delay));
    int16_t* to = s.input + int64_t{k} * (channels > 1 ? s.channel_stride : 0);
    CopyStackedInput(stacker, j, to);
    written = std::max<int64_t>(written, (to - s.input) + StackedInputSize(stacker));
  }
  const int64_t need = std::min<int64_t>(NnInputPadded(network), s.input_size);
  if (written < need) {
    std::memset(s.input + written, 0, static_cast<size_t>(need - written) * sizeof(int16_t));
  }
}

// One stage step; true when a hotword fired.
bool RunStage(HotwordRecognizerState& s, const HotwordStage& stage, StageState& st) {
  bool evaluated = false;
  const int64_t frame = CurrentFrame(s);
  for (int32_t j = 0; j < std::max(1, stage.input->process_steps); ++j) {
    AssembleInput(s, *stage.input, *stage.network, j, 0);
    const uint16_t* scores = EvaluateNetwork(s.input, *stage.network, *st.runtime);
    if (scores == nullptr) continue;
    evaluated = true;
    st.fired = ScoreHotwordStep(*stage.detector, scores, frame, s.enrollment, *st.scores);
    if (st.fired) return true;
  }
  return !evaluated && st.fired;
}

// The main stage, with the detection frame and the powers of fired hotwords.
bool RunMainStage(HotwordRecognizerState& s) {
  const HotwordModel& model = *s.model;
  const bool fired = RunStage(s, model.main, s.main);
  s.has_results = true;
  const int32_t n = model.main.detector->num_hotwords;
  if (!fired) {
    std::fill(s.detection_lengths, s.detection_lengths + n, 0);
    return false;
  }
  s.main_detection_frame = CurrentFrame(s);
  for (int32_t h = 0; h < n; ++h) {
    HotwordStepResult& r = s.main.scores->results[h];
    s.detection_lengths[h] = s.main.scores->tracks[h].detection_frames;
    r.hotword_power = r.background_power = 0.0f;
    if (r.fired) {
      EnergyStatistics(static_cast<int32_t>(s.detection_lengths[h]), *model.frontend,
                       *s.frontends[0], &r.hotword_power, &r.background_power);
    }
  }
  return true;
}

void AdvanceAll(HotwordRecognizerState& s) {
  for (int32_t c = 0; c < s.channels; ++c) AdvanceWindow(*s.model->frontend, *s.frontends[c]);
}

// One decision step over the current window; true on a detection.
bool DecisionStep(HotwordRecognizerState& s) {
  const HotwordModel& model = *s.model;
  if (model.reference.detector != nullptr && RunStage(s, model.reference, s.reference)) {
    s.reference_detection_frame = CurrentFrame(s);
  }
  bool main_ran = false;
  bool main_fired = false;
  if (model.coarse.detector == nullptr) {
    main_fired = RunMainStage(s);
    main_ran = true;
  } else {
    const bool was_active = s.coarse_active;
    if (RunStage(s, model.coarse, s.coarse)) {
      s.coarse_detection_frame = CurrentFrame(s);
      s.pad_countdown = model.config.coarse_pad_frames;
      s.coarse_active = true;
      if (was_active) {
        main_fired = RunMainStage(s);
      } else {
        // Go back over the audio that led up to the coarse firing and run the
        // main stage step by step up to this frame again.
        const FrontendParams& params = *model.frontend;
        const int64_t target = s.frontends[0]->frames_consumed;
        s.coarse_frame_marker = target;
        for (int32_t c = 0; c < s.channels; ++c) RewindWindow(params, *s.frontends[c]);
        while (true) {
          main_fired = RunMainStage(s);
          if (s.frontends[0]->frames_consumed >= target) break;
          AdvanceAll(s);
        }
      }
      main_ran = true;
    } else if (was_active && s.pad_countdown > 0) {
      --s.pad_countdown;
      main_fired = RunMainStage(s);
      main_ran = true;
    } else if (was_active) {
      // The attempt is abandoned.
      s.coarse_active = false;
      s.main_detection_frame = -1;
      ResetStage(model.main, s.main);
      std::fill(s.detection_lengths, s.detection_lengths + model.main.detector->num_hotwords, 0);
    }
  }
  if (!main_ran) return false;
  bool speaker_found = false;
  if (main_fired) {
    VerifySpeaker(s, 0);
    speaker_found = s.has_speaker_result && s.verifier->speaker_detected != 0;
  }
  const int32_t n = model.main.detector->num_hotwords;
  HotwordStepResult* results = s.main.scores->results;
  for (int32_t h = 0; h < n; ++h) {
    if (results[h].fired && !results[h].low_confidence) return true;
  }
  bool any = false;
  for (int32_t h = 0; h < n; ++h) {
    if (!s.enrollment && !speaker_found) results[h].fired = false;
    any = any || results[h].fired;
  }
  return any;
}

// Pushes `frames` samples of each channel and runs decision steps until they are
// used up or a step detects; returns the frames consumed.
int64_t ProcessChannels(HotwordRecognizerState& s, const int16_t* const* channels, int64_t frames) {
  const FrontendParams& params = *s.model->frontend;
  int64_t consumed = 0;
  while (consumed < frames) {
    const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(frames - consumed, INT32_MAX));
    int32_t taken = chunk;
    for (int32_t c = 0; c < s.channels; ++c) {
      taken = std::min(taken, PushSamples(channels[c] + consumed, taken, params, *s.frontends[c]));
    }
    consumed += taken;
    while (RunUntilWindowAll(params, s.frontends, s.channels)) {
      const bool detected = DecisionStep(s);
      AdvanceAll(s);
      if (detected) {
        s.detected = true;
        return consumed;
      }
    }
    if (taken == 0) break;
  }
  return consumed;
}

// Saves and restores what the JNI layer reports of a call.
void SaveOutput(HotwordRecognizerState& s) {
  HotwordOutputCopy& c = s.output_copy;
  const int32_t n = s.model->main.detector->num_hotwords;
  std::copy(s.main.scores->results, s.main.scores->results + n, c.results);
  if (s.verifier == nullptr) return;
  const VerifierState& v = *s.verifier;
  c.best_speaker = v.best_speaker;
  c.speaker_detected = v.speaker_detected;
  c.should_adapt = v.should_adapt;
  c.authenticated = v.authenticated;
  c.threshold = v.threshold;
  c.adaptation_threshold = v.adaptation_threshold;
  c.authentication_threshold = v.authentication_threshold;
  std::copy(v.scores, v.scores + v.speaker_count, c.scores);
  std::copy(v.intervals, v.intervals + v.num_intervals, c.intervals);
}

void RestoreOutput(HotwordRecognizerState& s) {
  const HotwordOutputCopy& c = s.output_copy;
  const int32_t n = s.model->main.detector->num_hotwords;
  std::copy(c.results, c.results + n, s.main.scores->results);
  if (s.verifier == nullptr) return;
  VerifierState& v = *s.verifier;
  v.best_speaker = c.best_speaker;
  v.speaker_detected = c.speaker_detected;
  v.should_adapt = c.should_adapt;
  v.authenticated = c.authenticated;
  v.threshold = c.threshold;
  v.adaptation_threshold = c.adaptation_threshold;
  v.authentication_threshold = c.authentication_threshold;
  std::copy(c.scores, c.scores + v.speaker_count, v.scores);
  std::copy(c.intervals, c.intervals + v.num_intervals, v.intervals);
}

int64_t ProcessFrames(HotwordRecognizerState& s, const int16_t* const* channels, int64_t frames) {
  s.detected = false;
  s.has_results = false;
  s.has_speaker_result = false;
  int64_t consumed = ProcessChannels(s, channels, frames);
  // Make progress of at least one network step per call; what that continuation
  // reports is dropped. Its decision steps write the stage's per-hotword results
  // and the verifier's scores in place, so the call's own are kept aside and put
  // back: the caller sees the output of the step that ended the call.
  const int64_t step = int64_t{s.model->frontend->frame_step} * std::max(1, s.model->frontend->step);
  if (frames >= step && consumed < step) {
    const bool detected = s.detected, results = s.has_results, speaker = s.has_speaker_result;
    SaveOutput(s);
    const int16_t* rest[kMaxFrontends];
    for (int32_t c = 0; c < s.channels; ++c) rest[c] = channels[c] + consumed;
    consumed += ProcessChannels(s, rest, step - consumed);
    RestoreOutput(s);
    s.detected = detected;
    s.has_results = results;
    s.has_speaker_result = speaker;
  }
  return consumed;
}

}  // namespace

int64_t CurrentFrame(const HotwordRecognizerState& s) {
  return s.frontends[0]->frames_consumed + s.model->frontend->left_context;
}

HotwordAudioBufferSizes AudioBufferSizes(const HotwordModel& model, int32_t num_channels) {
  const FrontendParams& params = *model.frontend;
  const bool several = std::max<int32_t>(1, model.main.input->num_input_channels) > 1;
  HotwordAudioBufferSizes sizes{0, 0};
  if (num_channels > 1 || several) {
    // A product past 64 bits is a size no allocation can meet.
    int64_t samples = 0;
    if (__builtin_mul_overflow(int64_t{num_channels} * params.frame_step,
                               int64_t{std::max(1, params.step)}, &samples)) {
      samples = INT64_MAX / 2;
    }
    sizes.deinterleave = samples;
  }
  if (several) sizes.channel_pointers = std::max(num_channels, 1);
  return sizes;
}

HotwordRecognizerState* CreateHotwordRecognizerState(const HotwordModel& model,
                                                     int32_t num_channels,
                                                     int32_t channel_to_use, int32_t slot_count,
                                                     const HotwordAudioBuffers* buffers) {
  if (num_channels < 1 || channel_to_use < 0 || channel_to_use >= num_channels || slot_count < 0 ||
      (slot_count > 0 && model.verifier == nullptr)) {
    return nullptr;
  }
  SpeechArena arena = SpeechArena::Create();
  auto* s = static_cast<HotwordRecognizerState*>(
      arena.Allocate(16, sizeof(HotwordRecognizerState), true));
  if (s == nullptr) {
    arena.Destroy();
    return nullptr;
  }
  *s = HotwordRecognizerState{};
  s->arena = arena;
  s->model = &model;
  s->num_channels = num_channels;
  s->channel_to_use = channel_to_use;
  const FrontendParams& params = *model.frontend;
  const int32_t main_channels = std::max<int32_t>(1, model.main.input->num_input_channels);
  s->channels = std::max(1, std::min(std::min(model.num_channels, num_channels), main_channels));
  const auto fail = [s]() -> HotwordRecognizerState* {
    DestroyHotwordRecognizerState(s);
    return nullptr;
  };
  if (s->channels > kMaxFrontends) return fail();
  SpeechArena& a = s->arena;

  // Network input.
  const InputReader readers[] = {
      {model.main.network, model.main.input},
      {model.coarse.network, model.coarse.input},
      {model.reference.network, model.reference.input},
      {slot_count > 0 ? model.speaker_network : nullptr, model.speaker_input},
  };
  int64_t size = 0;
  for (const InputReader& r : readers) size = std::max(size, InputNeed(r.network, r.view, params));
  // Input channel k of a multi-channel network starts k strides in: the stride
  // divides the inputs themselves, not the buffer rounded up after them.
  const int64_t largest = size;
  size = RoundUpTo(size, 8);
  if (size <= 0 || size > INT32_MAX / 2) return fail();
  s->channel_stride = static_cast<int32_t>(largest / main_channels);
  s->input_in_place = ReadsInputInPlace(model, readers, 4, largest);
  if (s->input_in_place) {
    s->input_size = params.window_values;  // the feature ring, taken below
  } else {
    s->input_size = static_cast<int32_t>(size);
    s->input = static_cast<int16_t*>(a.Allocate(16, static_cast<size_t>(size) * 2, true));
    if (s->input == nullptr) return fail();
  }

  // Audio.
  const HotwordAudioBufferSizes sizes = AudioBufferSizes(model, num_channels);
  s->deinterleave_capacity = sizes.deinterleave;
  if (buffers != nullptr) {
    s->deinterleave = buffers->deinterleave;
    s->channel_pointers = buffers->channel_pointers;
  } else {
    if (sizes.deinterleave > 0) {
      s->deinterleave = static_cast<int16_t*>(
          a.Allocate(16, static_cast<size_t>(sizes.deinterleave) * sizeof(int16_t), true));
      if (s->deinterleave == nullptr) return fail();
    }
    if (sizes.channel_pointers > 0) {
      s->channel_pointers = static_cast<const int16_t**>(
          a.Allocate(16, static_cast<size_t>(sizes.channel_pointers) * sizeof(int16_t*), true));
      if (s->channel_pointers == nullptr) return fail();
    }
  }
  s->frontends = static_cast<FrontendState**>(
      a.Allocate(16, sizeof(FrontendState*) * static_cast<size_t>(s->channels), true));
  if (s->frontends == nullptr) return fail();
  const int32_t extra = std::max(model.config.rewind_frames, 0);
  for (int32_t c = 0; c < s->channels; ++c) {
    s->frontends[c] = CreateFrontendState(extra, params, nullptr, a);
    if (s->frontends[c] == nullptr) return fail();
  }
  if (s->input_in_place) s->input = s->frontends[0]->feature_ring.storage;

  // Stages.
  if (!MakeStage(model.main, a, &s->main) || !MakeStage(model.coarse, a, &s->coarse) ||
      !MakeStage(model.reference, a, &s->reference)) {
    return fail();
  }
  const int32_t hotwords = model.main.detector->num_hotwords;
  if (hotwords > 0) {
    s->detection_lengths =
        static_cast<int64_t*>(a.Allocate(16, sizeof(int64_t) * static_cast<size_t>(hotwords), true));
    if (s->detection_lengths == nullptr) return fail();
  }

  // Speaker verification.
  if (slot_count > 0) {
    s->verifier = CreateVerifierState(*model.verifier, NnOutputCount(*model.speaker_network),
                                      slot_count, a);
    s->speaker_runtime = CreateNnRuntime(*model.speaker_input, *model.speaker_network, a);
    s->slots = static_cast<VerifierModelSlot**>(
        a.Allocate(16, sizeof(VerifierModelSlot*) * static_cast<size_t>(slot_count), true));
    if (s->verifier == nullptr || s->speaker_runtime == nullptr || s->slots == nullptr) return fail();
    for (int32_t i = 0; i < slot_count; ++i) {
      s->slots[i] = CreateVerifierModelSlot(*model.verifier, *s->verifier, a);
      if (s->slots[i] == nullptr) return fail();
    }
    s->slot_count = slot_count;
  }

  // Room for the output of a call while processing goes on past it.
  HotwordOutputCopy& copy = s->output_copy;
  copy.results = static_cast<HotwordStepResult*>(
      a.Allocate(16, sizeof(HotwordStepResult) * static_cast<size_t>(std::max(hotwords, 1)), true));
  if (copy.results == nullptr) return fail();
  if (s->verifier != nullptr) {
    copy.scores = static_cast<float*>(a.Allocate(
        16, sizeof(float) * static_cast<size_t>(std::max(s->verifier->speaker_count, 1)), true));
    copy.intervals = static_cast<VerifierIntervalResult*>(a.Allocate(
        16, sizeof(VerifierIntervalResult) * static_cast<size_t>(std::max(s->verifier->num_intervals, 1)),
        true));
    if (copy.scores == nullptr || copy.intervals == nullptr) return fail();
  }
  ResetHotwordRecognizerState(*s);
  return s;
}

void DestroyHotwordRecognizerState(HotwordRecognizerState* s) {
  if (s == nullptr) return;
  for (StageState* stage : {&s->main, &s->coarse, &s->reference}) DestroyNnRuntime(stage->runtime);
  DestroyNnRuntime(s->speaker_runtime);
  SpeechArena arena = s->arena;
  arena.Destroy();
}

void ResetHotwordRecognizerState(HotwordRecognizerState& s) {
  const HotwordModel& model = *s.model;
  for (int32_t c = 0; c < s.channels; ++c) ResetFrontendState(*s.frontends[c]);
  // In place the input is the feature ring, which the front-end reset zeroes.
  if (!s.input_in_place) std::memset(s.input, 0, static_cast<size_t>(s.input_size) * 2);
  ResetStage(model.main, s.main);
  ResetStage(model.coarse, s.coarse);
  ResetStage(model.reference, s.reference);
  s.coarse_active = false;
  s.pad_countdown = 0;
  s.main_detection_frame = s.coarse_detection_frame = s.reference_detection_frame = -1;
  s.coarse_frame_marker = -1;
  if (s.verifier != nullptr) ResetVerifierState(*s.verifier);
  if (s.speaker_runtime != nullptr) ResetNnRuntime(*s.speaker_runtime);
  if (s.detection_lengths != nullptr) {
    std::fill(s.detection_lengths, s.detection_lengths + model.main.detector->num_hotwords, 0);
  }
  s.enrollment = false;
  s.detected = s.has_results = s.has_speaker_result = false;
}

int64_t ProcessInterleaved(HotwordRecognizerState& s, const int16_t* samples, int64_t frames) {
  if (frames <= 0) {
    s.detected = s.has_results = s.has_speaker_result = false;
    return 0;
  }
  if (s.num_channels == 1 && s.channels == 1) {
    const int16_t* one[1] = {samples};
    return ProcessFrames(s, one, frames);
  }
  // Deinterleave chunk by chunk: one channel, or every channel the main network
  // reads, each in its own part of the buffer.
  const int32_t n = s.num_channels;
  const int64_t per_chunk = s.channels == 1 ? s.deinterleave_capacity : s.deinterleave_capacity / n;
  if (per_chunk <= 0 || s.deinterleave == nullptr) return 0;
  const int16_t* one[1];
  const int16_t** pointers = s.channels == 1 ? one : s.channel_pointers;
  if (pointers == nullptr) return 0;
  int64_t consumed = 0;
  bool detected = false, results = false, speaker = false;
  while (consumed < frames && !detected) {
    const int64_t count = std::min(per_chunk, frames - consumed);
    for (int32_t c = 0; c < s.channels; ++c) {
      const int32_t source = s.channels == 1 ? s.channel_to_use : c;
      int16_t* to = s.deinterleave + int64_t{c} * per_chunk;
      const int16_t* from = samples + consumed * n + source;
      for (int64_t f = 0; f < count; ++f) to[f] = from[f * n];
      pointers[c] = to;
    }
    const int64_t used = ProcessFrames(s, pointers, count);
    consumed += used;
    detected = s.detected;
    results = results || s.has_results;
    speaker = speaker || s.has_speaker_result;
    if (used < count && !detected) break;
  }
  s.detected = detected;
  s.has_results = results;
  s.has_speaker_result = speaker;
  return consumed;
}

void VerifySpeaker(HotwordRecognizerState& s, int64_t extra_rewind) {
  const HotwordModel& model = *s.model;
  if (s.slot_count == 0 || s.verifier == nullptr) return;
  const HotwordDetector& detector = *model.main.detector;
  int32_t first = -1;
  for (int32_t h = 0; h < detector.num_hotwords && first < 0; ++h) {
    if (s.main.scores->results[h].fired && detector.hotwords[h].enable_sid != 0) first = h;
  }
  if (first < 0) return;
  int64_t rewind = extra_rewind;
  const int32_t b = model.verifier->offset_from_last_hotword_target_for_rewind;
  if (b >= 0) {
    const int32_t index = detector.hotwords[first].num_targets - 1 - b;  // checked at load
    rewind += CurrentFrame(s) - s.main.scores->tracks[first].target_ends[index];
  }
  ResetVerifierState(*s.verifier);
  ResetNnRuntime(*s.speaker_runtime);
  for (int32_t j = 0; j < std::max(1, model.speaker_input->process_steps); ++j) {
    AssembleInput(s, *model.speaker_input, *model.speaker_network, j, rewind);
    const uint16_t* outputs = EvaluateNetwork(s.input, *model.speaker_network, *s.speaker_runtime);
    if (outputs != nullptr) PoolSpeakerOutputs(outputs, model.verifier->dvector_type, *s.verifier);
  }
  ScoreSpeakers(*model.verifier, s.slots, s.slot_count, *s.verifier);
  s.has_speaker_result = true;
  ResetNnRuntime(*s.speaker_runtime);
}

int AdaptSpeakerModelSlot(HotwordRecognizerState& s, int32_t index, float* model_score) {
  if (index < 0 || index >= s.slot_count) return kSlotBadIndex;
  VerifySpeaker(s, std::max(1, s.model->config.frontend_config.OBSOLETE_stacker_step));
  *model_score = AdaptSpeakerSlot(s.model->verifier->dvector_type, *s.verifier, *s.slots[index]);
  return kSlotOk;
}

int ClearSpeakerModelSlot(HotwordRecognizerState& s, int32_t index) {
  if (index < 0 || index >= s.slot_count) return kSlotBadIndex;
  ClearVerifierModelSlot(*s.slots[index]);
  return kSlotOk;
}

int LoadSpeakerModelSlot(HotwordRecognizerState& s, int32_t index, const uint8_t* bytes,
                         size_t size) {
  if (index < 0 || index >= s.slot_count) return kSlotBadIndex;
  if (s.model->verifier == nullptr || s.model->speaker_network == nullptr) return kSlotIncompatible;
  return LoadSpeakerSlot(bytes, size, *s.model->verifier, *s.slots[index]);
}

int SerializeSpeakerModelSlot(const HotwordRecognizerState& s, int32_t index, uint8_t* buffer,
                              size_t size) {
  if (index < 0 || index >= s.slot_count) return kSlotBadIndex;
  return SerializeSpeakerSlot(*s.slots[index], buffer, size);
}

}  // namespace speech_fendle
