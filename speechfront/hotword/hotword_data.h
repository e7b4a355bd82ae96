// speechfront/hotword/hotword_data.h
//
// The hotword data file: FendleHotwordDataFile (magic "ss", version 6) with its
// FendleHotwordConfig, the networks of up to four stages (hotword, coarse,
// speaker identification, reference) and a model id that ends in the checksum
// of the file. LoadHotwordData() reads a 16-byte-aligned buffer in place, checks
// the model id, applies the fix-ups of minor version 0 and builds the immutable
// HotwordModel; every record lives in one arena owned by LoadedHotwordData, and
// every array points into the buffer, which must outlive it.
//
// Example:
//   LoadedHotwordData* loaded = LoadHotwordData(buffer, size, 16000, 1);
//   if (loaded != nullptr) {
//     const HotwordModel& model = *loaded->model;  // model.main.detector, ...
//     DestroyLoadedHotwordData(loaded);
//   }
#pragma once

#include <cstddef>
#include <cstdint>

#include "speechfront/data/speech_arena.h"
#include "speechfront/data/tagged_struct.h"
#include "speechfront/frontend/frontend_config.h"
#include "speechfront/frontend/frontend_params.h"
#include "speechfront/hotword/hotword_detector.h"
#include "speechfront/nn/nn_config.h"
#include "speechfront/nn/nn_model.h"
#include "speechfront/nn/verifier_params.h"

namespace speech_fendle {

struct FendleHotwordConfig {
  int32_t flags;
  FrontendConfig frontend_config;
  DeepHotwordConfig hotword_config;
  FrontendToNNInputConfig* hotword_frontend_to_nn_input;
  DeepVerifierConfig* speaker_id_config;
  FrontendToNNInputConfig* speaker_id_frontend_to_nn_input;
  DeepHotwordConfig* coarse_hotword_config;
  FrontendToNNInputConfig* coarse_hotword_frontend_to_nn_input;
  int32_t rewind_frames;
  int32_t coarse_pad_frames;
  int32_t audio_pad_ms;
  int32_t maximum_audio_preamble_ms;
  DeepHotwordConfig* reference_hotword_config;
  FrontendToNNInputConfig* reference_hotword_frontend_to_nn_input;
};

struct FendleHotwordDataFile {
  int32_t minor_version;
  FendleHotwordConfig config;
  NeuralNetConfig* hotword_nn_config;
  NeuralNetConfig* coarse_hotword_nn_config;
  NeuralNetConfig* speaker_id_nn_config;
  NeuralNetConfig* reference_hotword_nn_config;
  uint16_t model_id_length;
  const uint8_t* model_id;
};

inline constexpr uint16_t kHotwordDataMagic = 0x7373;  // "ss"
inline constexpr uint16_t kHotwordDataVersion = 6;
// Reported when a file does not load.
inline constexpr int32_t kFendleVersion = 503097624;

extern const StructSpec kFendleHotwordConfigSpec;
extern const StructSpec kFendleHotwordDataFileSpec;

// One detection stage: detector, network and the network's input view.
struct HotwordStage {
  HotwordDetector* detector;
  NnModel* network;
  NnInputView* input;
};

struct HotwordModel {
  FendleHotwordConfig config;
  FrontendParams* frontend;
  HotwordStage main;
  VerifierParams* verifier;  // with the speaker network, or none
  NnModel* speaker_network;
  NnInputView* speaker_input;
  HotwordStage coarse;     // all none without a coarse stage
  HotwordStage reference;  // all none without a reference stage
  int32_t num_channels;
};

struct LoadedHotwordData {
  HotwordModel* model;
  SpeechArena arena;
  const uint8_t* model_id;  // inside the buffer, or none
  uint16_t model_id_length;
};

// LoadHotwordData()
//
// None, after logging why, when the buffer is no valid hotword data file for
// `sample_rate` and `num_channels`. Nothing stays allocated on failure.
LoadedHotwordData* LoadHotwordData(const uint8_t* data, size_t size, int32_t sample_rate,
                                   int32_t num_channels);

// BuildHotwordModel()
//
// The model from a file already read, in `arena`; none on any failure.
HotwordModel* BuildHotwordModel(const FendleHotwordDataFile& file, int32_t sample_rate,
                                int32_t num_channels, SpeechArena& arena);

// Removes the coarse stage: recognizers then run without a first stage.
void DropCoarseStage(HotwordModel& model);

// Releases everything of a loaded file (the record itself included).
void DestroyLoadedHotwordData(LoadedHotwordData* loaded);

// Bytes of 16-bit audio over all channels that advance the model by one network
// step: channels x 2 x front-end step in samples x stacker step.
int32_t IdealBufferBytes(const HotwordModel& model);

}  // namespace speech_fendle
