/*
 * Turns a hotword data file held in memory into the model that recognizers run on. The field
 * tables drive the reader that fills the file records; the loader then checks the model id,
 * patches files of minor version 0 and hands the records to the builder, in that order, because
 * the networks are created from the patched values. The builder sets up the main stage first,
 * since the speaker checks read its detector, and the front end last, since its context must cover
 * the input views of all stages. Any failure returns null up to the loader, which drops the whole
 * arena at once.
 */
#include "speechfront/hotword/hotword_data.h"

#include <cstring>
#include <utility>

#include "speechfront/data/checksum.h"
#include "speechfront/data/data_bounds.h"
#include "speechfront/data/fendle_log.h"

namespace speech_fendle {
namespace {

// Rows follow the member order of the struct, while the numbers identify the fields in the file,
// so 10 stands between 3 and 4. Optional records are pointers that the builder tests for null;
// scalar fields that are absent take their default, such as 2000 for maximum_audio_preamble_ms.
constexpr FieldSpec kConfigFields[] = {
    SF_FIELD(FendleHotwordConfig, 1, flags, kInt32, Default(0)),
    SF_INLINE(FendleHotwordConfig, 2, frontend_config, kFrontendConfigSpec, kRequired),
    SF_INLINE(FendleHotwordConfig, 3, hotword_config, kDeepHotwordConfigSpec, kRequired),
    SF_OPTIONAL(FendleHotwordConfig, 10, hotword_frontend_to_nn_input,
                kFrontendToNNInputConfigSpec, kNoDefault),
    SF_OPTIONAL(FendleHotwordConfig, 4, speaker_id_config, kDeepVerifierConfigSpec, kNoDefault),
    SF_OPTIONAL(FendleHotwordConfig, 11, speaker_id_frontend_to_nn_input,
                kFrontendToNNInputConfigSpec, kNoDefault),
    SF_OPTIONAL(FendleHotwordConfig, 5, coarse_hotword_config, kDeepHotwordConfigSpec, kNoDefault),
    SF_OPTIONAL(FendleHotwordConfig, 12, coarse_hotword_frontend_to_nn_input,
                kFrontendToNNInputConfigSpec, kNoDefault),
    SF_FIELD(FendleHotwordConfig, 6, rewind_frames, kInt32, Default(0)),
    SF_FIELD(FendleHotwordConfig, 7, coarse_pad_frames, kInt32, Default(0)),
    SF_FIELD(FendleHotwordConfig, 8, audio_pad_ms, kInt32, Default(0)),
    SF_FIELD(FendleHotwordConfig, 9, maximum_audio_preamble_ms, kInt32, Default(2000)),
    SF_OPTIONAL(FendleHotwordConfig, 13, reference_hotword_config, kDeepHotwordConfigSpec,
                kNoDefault),
    SF_OPTIONAL(FendleHotwordConfig, 14, reference_hotword_frontend_to_nn_input,
                kFrontendToNNInputConfigSpec, kNoDefault),
};

}  // namespace

// Defined outside the unnamed namespace because the header declares it extern; that earlier
// declaration gives the constexpr object external linkage. It also has to precede the file table,
// which embeds it.
constexpr StructSpec kFendleHotwordConfigSpec =
    SF_STRUCT(FendleHotwordConfig, "FendleHotwordConfig", kConfigFields);

namespace {

// The networks are all optional at this level, the main one included. It is BuildHotwordModel()
// that refuses a file without a main network, so that the log can name the reason.
constexpr FieldSpec kFileFields[] = {
    SF_FIELD(FendleHotwordDataFile, 5, minor_version, kInt32, Default(0)),
    SF_INLINE(FendleHotwordDataFile, 1, config, kFendleHotwordConfigSpec, kRequired),
    SF_OPTIONAL(FendleHotwordDataFile, 2, hotword_nn_config, kNeuralNetConfigSpec, kNoDefault),
    SF_OPTIONAL(FendleHotwordDataFile, 3, coarse_hotword_nn_config, kNeuralNetConfigSpec,
                kNoDefault),
    SF_OPTIONAL(FendleHotwordDataFile, 4, speaker_id_nn_config, kNeuralNetConfigSpec, kNoDefault),
    SF_OPTIONAL(FendleHotwordDataFile, 6, reference_hotword_nn_config, kNeuralNetConfigSpec,
                kNoDefault),
    SF_FIELD(FendleHotwordDataFile, 254, model_id_length, kUint16, Default(0)),
    SF_ARRAY(FendleHotwordDataFile, 255, model_id, 254, 0, 1, 16, false, kNoDefault),
};

// Sets up one detection stage; false on any failure. A detector that scores
// more targets than the network has outputs is refused.
bool BuildStage(const NeuralNetConfig& network, const DeepHotwordConfig* detector,
                const FrontendToNNInputConfig* input, const FrontendConfig& frontend,
                const char* stage_name, SpeechArena& arena, HotwordStage* stage) {
  // Only the coarse and reference stages can arrive here with null: their configurations are
  // optional records, while the main stage passes the address of an inline one.
  if (detector == nullptr) {
    LogError("The %s stage has a network but no detector configuration.\n", stage_name);
    return false;
  }
  const int32_t stacker_step = frontend.OBSOLETE_stacker_step;
  stage->network = CreateNnModel(stacker_step, network, nullptr, arena);
  if (stage->network == nullptr) return false;
  if (detector->num_targets > NnOutputCount(*stage->network)) {
    LogError("The %s detector scores %d targets, but its network has %d outputs.\n", stage_name,
             detector->num_targets, NnOutputCount(*stage->network));
    return false;
  }
  // Front-end frames between two network evaluations: a stacker step of 3 with a decimation of 2
  // gives 6. The product is formed in 64 bits and checked before it is narrowed for the detector.
  const int64_t frames_per_step =
      int64_t{stacker_step < 1 ? 1 : stacker_step} * NnDecimation(*stage->network);
  if (frames_per_step > INT32_MAX) return false;
  stage->detector = CreateHotwordDetector(*detector, static_cast<int32_t>(frontend.frame_step_ms),
                                          static_cast<int32_t>(frames_per_step), arena);
  if (stage->detector == nullptr) {
    LogError("The %s detector configuration is invalid.\n", stage_name);
    return false;
  }
  // Comes after the network because the view needs its patch size. On failure the stage may stay
  // partly filled; whoever owns the arena releases it.
  stage->input = CreateNnInputView(input, frontend, PatchBytes(*stage->network), arena);
  return stage->input != nullptr;
}

// Whether a network input view reaches no further than the longest span of
// front-end frames: its stacking step, rewind and processed steps (each stage
// step evaluates the network once per processed step), and the contexts they
// add up to before and after the current frame (which size the front end's
// feature ring). Logs the first that does not.
bool ViewWithinSpan(const NnInputView& v, int64_t span_frames, const char* stage_name) {
  // Rewound steps widen the left side and the remaining steps the right. With left 5, right 10,
  // step 3, 4 rewind steps and 6 processed steps, the reach is 5 + 3 * 4 = 17 frames to the left
  // and 10 + (6 - 4 - 1) * 3 = 13 to the right.
  const int64_t left = int64_t{v.left} + int64_t{v.step} * v.rewind_steps;
  const int64_t right = int64_t{v.right} + (int64_t{v.process_steps} - v.rewind_steps - 1) * v.step;
  // The parts are checked as well as the sums, because a negative context could cancel a large
  // rewind and leave a small total. Magnitudes are taken in 64 bits, where negating the lowest
  // 32-bit value is well defined.
  const struct {
    const char* name;
    int64_t value;
  } reaches[] = {
      {"stacked frame step", v.step},
      {"stacked left context", v.left < 0 ? -int64_t{v.left} : v.left},
      {"stacked right context", v.right < 0 ? -int64_t{v.right} : v.right},
      {"rewind steps", v.rewind_steps < 0 ? -int64_t{v.rewind_steps} : v.rewind_steps},
      // The current step and the rewound ones after it.
      {"steps processed after the current one",
       v.process_steps < 1 ? 1 - int64_t{v.process_steps} : int64_t{v.process_steps} - 1},
      {"left context", left < 0 ? -left : left},
      {"right context", right < 0 ? -right : right},
  };
  for (const auto& reach : reaches) {
    // A reach exactly equal to the span is accepted.
    if (reach.value > span_frames) {
      LogError("The %s input's %s of %lld frames is longer than the %lld frames of the longest "
               "span.\n",
               stage_name, reach.name, static_cast<long long>(reach.value),
               static_cast<long long>(span_frames));
      return false;
    }
  }
  return true;
}

// Changes the records in place, so it must run before any network is built from them, and only
// once: a second run would remove another layer from a quantized speaker network. The reference
// network is left as it is.
void FixUpMinorVersionZero(FendleHotwordDataFile& file) {
  for (NeuralNetConfig* net : {file.hotword_nn_config, file.coarse_hotword_nn_config}) {
    if (net != nullptr && net->num_layers >= 1 && net->layers != nullptr) {
      net->layers[net->num_layers - 1].activation_type = 1;
    }
  }
  if (NeuralNetConfig* speaker = file.speaker_id_nn_config; speaker != nullptr) {
    speaker->output_function = 2;
    // Drops the last layer by lowering the count, so 5 layers become 4; the layer data itself is
    // not touched.
    if (speaker->model_type == kQuantizedModel && speaker->num_layers > 0) --speaker->num_layers;
  }
}

}  // namespace

// Unlike the nested configuration, the file record carries a header, whose magic and version come
// from the constants in the header file.
constexpr StructSpec kFendleHotwordDataFileSpec =
    SF_STRUCT_HEADER(FendleHotwordDataFile, "FendleHotwordDataFile", true, kHotwordDataMagic, true,
                     kHotwordDataVersion, kFileFields);

HotwordModel* BuildHotwordModel(const FendleHotwordDataFile& file, int32_t sample_rate,
                                int32_t num_channels, SpeechArena& arena) {
  auto* model = static_cast<HotwordModel*>(arena.Allocate(16, sizeof(HotwordModel), true));
  if (model == nullptr) return nullptr;
  *model = HotwordModel{};
  // The model keeps its own copy of the configuration, which DropCoarseStage() may later edit. The
  // copy is shallow: its optional pointers still lead to the records that were read.
  model->config = file.config;
  const FendleHotwordConfig& config = model->config;
  const FrontendConfig& frontend = config.frontend_config;

  // The recognizer moves the feature window on by the stacker step after every
  // decision step; a step below 1 never moves it, so processing would never end.
  if (frontend.OBSOLETE_stacker_step < 1) {
    LogError("The front end's stacker step %d is not positive.\n", frontend.OBSOLETE_stacker_step);
    return nullptr;
  }

  // Main stage.
  if (file.hotword_nn_config == nullptr) {
    LogError("The hotword data file has no hotword network.\n");
    return nullptr;
  }
  if (!BuildStage(*file.hotword_nn_config, &config.hotword_config,
                  config.hotword_frontend_to_nn_input, frontend, "hotword", arena, &model->main)) {
    return nullptr;
  }

  // Speaker stage.
  if (file.speaker_id_nn_config != nullptr) {
    // The speaker stage is not built with BuildStage() because it ends in a verifier instead of a
    // detector.
    model->speaker_network =
        CreateNnModel(frontend.OBSOLETE_stacker_step, *file.speaker_id_nn_config, nullptr, arena);
    if (model->speaker_network == nullptr) return nullptr;
    // Both records are needed only when there is a speaker network; without one they are ignored.
    if (config.speaker_id_config == nullptr || config.speaker_id_frontend_to_nn_input == nullptr) {
      LogError("The speaker network comes without its verifier or input configuration.\n");
      return nullptr;
    }
    model->verifier = CreateVerifierParams(*config.speaker_id_config, arena);
    if (model->verifier == nullptr) return nullptr;
    // The rewind reads the target end at (target count - 1 - b): b must name one
    // of every hotword's targets.
    const int32_t b = model->verifier->offset_from_last_hotword_target_for_rewind;
    // With 3 targets and b = 1 the rewind reads target 1; b = 3 would read target -1. This needs
    // the main detector, so the main stage must already exist.
    for (int32_t h = 0; h < model->main.detector->num_hotwords; ++h) {
      if (b >= model->main.detector->hotwords[h].num_targets) {
        LogError("offset_from_last_hotword_target_for_rewind %d is not below the %d targets of "
                 "hotword %d.\n",
                 b, model->main.detector->hotwords[h].num_targets, h);
        return nullptr;
      }
    }
    // Works on a copy, so the overrides below do not alter the record that was read.
    FrontendToNNInputConfig speaker_input = *config.speaker_id_frontend_to_nn_input;
    FrontendToNNInputStackerConfig& stacker = speaker_input.stacker;
    const DeepVerifierConfig& verifier = *config.speaker_id_config;
    // The older verifier fields override the stacker settings, and this one wins if both are set.
    // A value of 20 gives 20 rewind steps and 21 processed steps, the extra one being the current
    // step, spaced by the front end's stacker step. If neither is set, the stacker keeps the
    // values from the file.
    if (verifier.OBSOLETE_rewind_frames >= 0) {
      stacker.rewind_steps = verifier.OBSOLETE_rewind_frames;
      stacker.process_steps = verifier.OBSOLETE_rewind_frames + 1;
      stacker.stacked_frame_step = frontend.OBSOLETE_stacker_step;
    } else if (verifier.OBSOLETE_unstacked_rewind_frames != -1) {
      // Converts unstacked frames into steps: 60 frames at a stacked step of 3 give 20 rewind
      // steps and 21 processed ones. A step of 0 yields no rewind instead of a division by zero.
      // The division has to come before the stacked step is overwritten with 1 below.
      stacker.rewind_steps = stacker.stacked_frame_step == 0
                                 ? 0
                                 : verifier.OBSOLETE_unstacked_rewind_frames /
                                       stacker.stacked_frame_step;
      stacker.process_steps = stacker.rewind_steps + 1;
      stacker.stacked_frame_step = 1;
    }
    model->speaker_input =
        CreateNnInputView(&speaker_input, frontend, PatchBytes(*model->speaker_network), arena);
    if (model->speaker_input == nullptr) return nullptr;
  }

  // Coarse and reference stages.
  if (file.coarse_hotword_nn_config != nullptr &&
      !BuildStage(*file.coarse_hotword_nn_config, config.coarse_hotword_config,
                  config.coarse_hotword_frontend_to_nn_input, frontend, "coarse", arena,
                  &model->coarse)) {
    return nullptr;
  }
  if (file.reference_hotword_nn_config != nullptr &&
      !BuildStage(*file.reference_hotword_nn_config, config.reference_hotword_config,
                  config.reference_hotword_frontend_to_nn_input, frontend, "reference", arena,
                  &model->reference)) {
    return nullptr;
  }

  // The front end, with the contexts that every input needs. The inputs and the
  // rewound frames kept beside them reach at most the longest span.
  const int64_t span_frames = StepsInLongestSpan(frontend.frame_step_ms);
  // The limit depends on the frame step, since it counts how many frames fit into the longest
  // span.
  if (config.rewind_frames > span_frames) {
    LogError("rewind_frames %d is longer than the %lld frames of the longest span.\n",
             config.rewind_frames, static_cast<long long>(span_frames));
    return nullptr;
  }
  // One slot for each possible view: hotword, speaker, coarse and reference. A further stage would
  // need a larger array.
  const NnInputView* views[4];
  int count = 0;
  for (const auto& [view, name] : {std::pair{model->main.input, "hotword"},
                                   std::pair{model->speaker_input, "speaker"},
                                   std::pair{model->coarse.input, "coarse"},
                                   std::pair{model->reference.input, "reference"}}) {
    // A stage that was not built still has the null view from the initial reset of the model. The
    // main view is set by now, so at least one view is always collected.
    if (view == nullptr) continue;
    if (!ViewWithinSpan(*view, span_frames, name)) return nullptr;
    views[count++] = view;
  }
  // One front end feeds every stage, so it is created with context bounds taken over all the
  // collected views.
  const NnContext context = ContextBounds(views, count);
  model->frontend = CreateFrontendParams(frontend, sample_rate, context.max_left,
                                         context.max_right, nullptr, arena);
  if (model->frontend == nullptr) return nullptr;
  model->num_channels = num_channels;
  return model;
}

LoadedHotwordData* LoadHotwordData(const uint8_t* data, size_t size, int32_t sample_rate,
                                   int32_t num_channels) {
  SpeechArena arena = SpeechArena::Create();
  auto* loaded =
      static_cast<LoadedHotwordData*>(arena.Allocate(16, sizeof(LoadedHotwordData), true));
  // The loaded record, the file records and the model share one arena, so destroying it undoes a
  // load that stopped at any point.
  const auto fail = [&arena]() -> LoadedHotwordData* {
    arena.Destroy();
    return nullptr;
  };
  if (loaded == nullptr) return fail();
  TaggedStructReader reader{data, size, 0};
  auto* file = ReadTaggedStructAs<FendleHotwordDataFile>(kFendleHotwordDataFileSpec, reader, arena);
  if (file == nullptr) return fail();

  *loaded = LoadedHotwordData{};
  if (file->model_id_length != 0 && file->model_id != nullptr) {
    const size_t length = file->model_id_length;
    // The id is a pointer into the buffer, so subtracting the start gives its position there.
    const size_t offset = static_cast<size_t>(file->model_id - data);
    // Testing the offset first keeps `size - offset` from wrapping, and comparing against that
    // difference avoids overflow in a sum. With size 1000 and offset 990, a length of 20 exceeds
    // the 10 bytes left and is refused. An id shorter than the checksum cannot hold one.
    if (length < kDataFileChecksumSize || offset > size || length > size - offset) {
      LogError("Invalid model ID length found in data buffer.\n");
      return fail();
    }
    if (!CheckModelIdChecksum(data, size, file->model_id, length, "hotword")) return fail();
    loaded->model_id = file->model_id;
    loaded->model_id_length = file->model_id_length;
  }
  // Has to happen before the build, which creates the networks from these records.
  if (file->minor_version == 0) FixUpMinorVersionZero(*file);
  loaded->model = BuildHotwordModel(*file, sample_rate, num_channels, arena);
  if (loaded->model == nullptr || loaded->model->main.detector == nullptr) return fail();
  // Stored once all allocations are done; from here on the caller releases the arena through
  // DestroyLoadedHotwordData().
  loaded->arena = arena;
  return loaded;
}

void DropCoarseStage(HotwordModel& model) {
  // Only the pointers are cleared. The stage's memory stays in the arena until the whole file is
  // released, and the front end keeps the context it was created with, coarse input included.
  model.coarse = HotwordStage{};
  model.config.coarse_hotword_config = nullptr;
  model.config.coarse_pad_frames = 0;
}

void DestroyLoadedHotwordData(LoadedHotwordData* loaded) {
  if (loaded == nullptr) return;
  // The handle is copied out first because `loaded` itself lives in the arena and its memory goes
  // away during the call.
  SpeechArena arena = loaded->arena;
  arena.Destroy();
}

int32_t IdealBufferBytes(const HotwordModel& model) {
  const int64_t step = model.frontend->step < 1 ? 1 : model.frontend->step;
  // One channel with a frame step of 160 samples and a stacker step of 3 needs 1 * 2 * 160 * 3 =
  // 960 bytes. A result too large for 32 bits is capped at INT32_MAX.
  const int64_t bytes = int64_t{model.num_channels} * 2 * model.frontend->frame_step * step;
  return bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
}

}  // namespace speech_fendle
