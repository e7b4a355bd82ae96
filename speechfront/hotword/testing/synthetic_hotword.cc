/*
 * Builds the configuration of a tone-detecting hotword file in memory and encodes it to bytes.
 * SyntheticHotwordFile fills local structs that point at one another, attaches the optional stages
 * by setting their pointers, encodes the whole and patches the checksum in last. The network
 * weights are placed by SyntheticChannel, which repeats the frequency range of
 * SyntheticFrontendConfig, so the two must agree or the units listen to the wrong channels.
 */
#include "speechfront/hotword/testing/synthetic_hotword.h"

#include <cmath>
#include <cstring>

#include "speechfront/data/checksum.h"
#include "speechfront/hotword/hotword_data.h"
#include "speechfront/nn/testing/network_builder.h"

namespace speech_fendle::testing {

FrontendConfig SyntheticFrontendConfig(int32_t stacker_step, int32_t channels) {
  FrontendConfig c{};
  c.frame_step_ms = 10;
  c.frame_size_ms = 25;
  c.stacker_left_context = 0;
  c.stacker_right_context = 0;
  c.OBSOLETE_stacker_step = stacker_step;
  // The 7500 and 125 Hz limits are repeated in SyntheticChannel and have to change there too.
  c.filterbank_config = {12, channels, 7500.0f, 125.0f, 64, 1};
  c.spectral_subtraction_config = {0.04f, 1.0f, 0, 0, 0.0f};
  c.auto_gain_control_config = {0, 30.0f, 10.0f, 10, 100.0f, 10};
  c.auto_scale_fft_input = 1;
  c.pcan_auto_gain_control_config = {0, 0.95f, 0.001f, 21};
  c.apply_log_to_filterbank_output = 1;
  return c;
}

namespace {

// Units (feature of the 1 kHz channel - 300) / 4, the same for 2 kHz, and 0,
// under a fixed softmax of a / 16: each tone's unit wins while it plays.
NetworkBuilder ToneNetwork(int32_t channels, bool two_channels = false) {
  // With two audio channels the inputs are all features of channel 0, then all of channel 1.
  const int32_t inputs = two_channels ? 2 * channels : channels;
  std::vector<int8_t> weights(static_cast<size_t>(3 * inputs), 0);
  // Weights are stored one row of `inputs` per unit. With 40 filterbank channels the 1 kHz weight
  // is at 12 and the 2 kHz weight at 40 + 20 = 60, or at 80 + 40 + 20 = 140 for two audio
  // channels. The third row stays zero.
  weights[static_cast<size_t>(SyntheticChannel(1000.0, channels))] = 1;
  weights[static_cast<size_t>(inputs + (two_channels ? channels : 0) +
                              SyntheticChannel(2000.0, channels))] = 1;
  NetworkBuilder b;
  // A feature of 460 gives (460 - 300) / 4 = 40 and wins over the constant 0 of the third unit; a
  // feature of 0 gives -75 and loses to it.
  b.Add(FullyConnectedLayer(inputs, 3, weights, {-300, -300, 0}, 4))
      .Add(FullyConnectedLayer(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, 16))
      .OutputFunction(1);
  return b;
}

// Eight outputs, each a filterbank channel / 8, clamped to a signed byte.
NetworkBuilder SpeakerNetwork(int32_t filterbank, bool extra_layer) {
  std::vector<int8_t> weights(static_cast<size_t>(8 * filterbank), 0);
  // The highest fixed channel is 36, so the filterbank needs at least 37 channels for each weight
  // to stay in its own row.
  const int channels[8] = {SyntheticChannel(1000.0, filterbank), SyntheticChannel(2000.0, filterbank),
                           3, 8, 16, 24, 30, 36};
  for (int k = 0; k < 8; ++k) weights[static_cast<size_t>(k * filterbank + channels[k])] = 1;
  std::vector<int8_t> identity(64, 0);
  // Steps of 9 walk the diagonal of the 8 x 8 matrix, so this layer passes its inputs through and
  // the network still has eight outputs if a third layer is dropped.
  for (int k = 0; k < 8; ++k) identity[static_cast<size_t>(k * 9)] = 1;
  NetworkBuilder b;
  b.Add(FullyConnectedLayer(filterbank, 8, weights, std::vector<int32_t>(8, 0), 8))
      .Add(FullyConnectedLayer(8, 8, identity, std::vector<int32_t>(8, 0), 1));
  if (extra_layer) {
    b.Add(FullyConnectedLayer(8, 2, std::vector<int8_t>(16, 1), {0, 0}, 1)).OutputFunction(0);
  } else {
    b.OutputFunction(2);
  }
  return b;
}

}  // namespace

std::vector<uint8_t> ModelIdBytes(const std::optional<std::string>& text,
                                  const std::optional<std::vector<uint8_t>>& raw) {
  std::vector<uint8_t> id;
  // A raw id wins over the text. The default text has 22 characters, so with 23 zero bytes
  // reserved for the checksum the id is 45 bytes long.
  if (raw) {
    id = *raw;
  } else if (text) {
    id.assign(text->begin(), text->end());
    id.resize(id.size() + kDataFileChecksumSize, 0);
  }
  return id;
}

bool EndWithChecksum(std::vector<uint8_t>& file) {
  char checksum[kDataFileChecksumSize];
  if (!ComputeDataFileChecksum(file.data(), file.size(), checksum)) return false;
  // Relies on the model id being the last thing in the encoded file, with its reserved bytes at
  // the very end. The bytes must not change after this.
  std::memcpy(file.data() + file.size() - kDataFileChecksumSize, checksum, kDataFileChecksumSize);
  return true;
}

int SyntheticChannel(double frequency, int32_t channels) {
  const auto mel = [](double f) { return 1127.0 * std::log1p(f / 700.0); };
  // The range is cut into channels + 1 equal mel steps and channel k is centred k + 1 steps above
  // the lower limit, hence the final - 1. For 40 channels a step is about 63.1 mel; 1000 Hz lies
  // 12.9 steps up, which rounds to 13 and gives channel 12.
  const double lower = mel(125.0), step = (mel(7500.0) - lower) / (channels + 1.0);
  return static_cast<int>(std::lround((mel(frequency) - lower) / step)) - 1;
}

std::vector<uint8_t> SyntheticHotwordFile(const SyntheticHotwordOptions& o) {
  // Main detector: targets 0 (1 kHz) then 1 (2 kHz), smoothed over 3 frames.
  TargetConfig targets[4] = {{3, 0.0f}, {3, 0.0f}, {3, 0.0f}, {3, 0.0f}};
  const int16_t ids[2] = {0, 1};
  HotwordConfig hotword{};
  hotword.threshold = o.threshold;
  hotword.lower_threshold = o.lower_threshold;
  hotword.enrollment_threshold = o.enrollment_threshold;
  hotword.near_miss_threshold = hotword.cleaner_low_threshold = -1.0f;
  hotword.federated_caching_threshold = -1.0f;
  hotword.near_miss_min_frame_separation = hotword.near_miss_max_frame_separation = -1;
  hotword.near_miss_timeout_frames = -1;
  hotword.num_targets = 2;
  hotword.target_ids = ids;
  hotword.score_target_id = -1;
  hotword.phrase_size = static_cast<int32_t>(o.phrase.size());
  // Points into the caller's options, which outlive the encoding; an empty phrase is stored as
  // null with size 0.
  hotword.phrase = o.phrase.empty() ? nullptr : reinterpret_cast<const uint8_t*>(o.phrase.data());
  hotword.enable_sid = 1;
  hotword.hotword_score_history_size = o.score_history_size;

  FendleHotwordDataFile file{};
  file.minor_version = o.minor_version;
  FendleHotwordConfig& config = file.config;
  config.frontend_config = SyntheticFrontendConfig(o.stacker_step, o.filterbank_channels);
  // `targets` has four entries, so `detector_targets` can be at most 4.
  config.hotword_config = {1, o.detector_targets, &hotword, targets, o.sliding_window_size, 0,
                           nullptr};
  config.rewind_frames = o.rewind_frames;
  config.maximum_audio_preamble_ms = 2000;

  NetworkBuilder main = ToneNetwork(o.filterbank_channels, o.two_channel_network);
  NeuralNetConfig main_config = main.Config();
  // The file holds a pointer, not a copy, so this config and the ones below must stay alive until
  // the encoding.
  file.hotword_nn_config = &main_config;
  FrontendToNNInputConfig two_channel_input{{0, 0, 1, 0, 1}, 2};
  if (o.two_channel_network) config.hotword_frontend_to_nn_input = &two_channel_input;

  // Coarse: the 1 kHz tone alone.
  const int16_t coarse_ids[1] = {0};
  // Starts as a copy, so whatever is not overridden below, such as the score history size, follows
  // the main hotword. The threshold is fixed and ignores the option.
  HotwordConfig coarse_hotword = hotword;
  coarse_hotword.num_targets = 1;
  coarse_hotword.target_ids = coarse_ids;
  coarse_hotword.lower_threshold = coarse_hotword.enrollment_threshold = -1.0f;
  coarse_hotword.threshold = 0.5f;
  coarse_hotword.phrase_size = 0;
  coarse_hotword.phrase = nullptr;
  DeepHotwordConfig coarse = {1, 3, &coarse_hotword, targets, 100, 0, nullptr};
  NetworkBuilder coarse_net = ToneNetwork(o.filterbank_channels);
  NeuralNetConfig coarse_config = coarse_net.Config();
  // The stage is always built but becomes part of the file only through these pointers, which are
  // otherwise null.
  if (o.coarse) {
    config.coarse_hotword_config = &coarse;
    config.coarse_pad_frames = o.coarse_pad_frames;
    file.coarse_hotword_nn_config = &coarse_config;
  }
  NetworkBuilder reference_net = ToneNetwork(o.filterbank_channels);
  NeuralNetConfig reference_config = reference_net.Config();
  // Shares the main hotword, so it follows the same thresholds and needs both tones.
  DeepHotwordConfig reference = {1, 3, &hotword, targets, 100, 0, nullptr};
  if (o.reference) {
    config.reference_hotword_config = &reference;
    file.reference_hotword_nn_config =
        o.reference_network != nullptr ? o.reference_network : &reference_config;
  }

  // Speaker identification.
  ConfidenceIntervalConfig intervals[2] = {{1, 0.5f, 0.75f}, {2, 0.75f, 1.01f}};
  DeepVerifierConfig verifier{};
  verifier.id = o.verifier_id;
  // The three limits rise, so scores can separate the decisions: 0.8 is enough to detect and adapt
  // but not to authenticate.
  verifier.threshold = 0.5f;
  verifier.dvector_type = o.dvector_type;
  verifier.OBSOLETE_rewind_frames = o.speaker_rewind_frames;
  verifier.OBSOLETE_unstacked_rewind_frames = -1;
  verifier.adaptation_threshold = 0.75f;
  verifier.authentication_threshold = 0.9f;
  verifier.max_voice_unlock_impostor_attempts = 3;
  verifier.num_intervals = 2;
  // The two intervals meet at 0.75, and the second ends at 1.01 because the upper bound is
  // exclusive and a score of 1.0 should still fall inside.
  verifier.intervals = intervals;
  verifier.offset_from_last_hotword_target_for_rewind = o.offset_from_last_hotword_target_for_rewind;
  FrontendToNNInputConfig speaker_input{{0, 0, 1, 0, 1}, 1};
  NetworkBuilder speaker = SpeakerNetwork(o.filterbank_channels, o.speaker_extra_layer);
  NeuralNetConfig speaker_config = speaker.Config();
  if (o.speaker) {
    config.speaker_id_config = &verifier;
    config.speaker_id_frontend_to_nn_input = &speaker_input;
    file.speaker_id_nn_config = &speaker_config;
  }

  // The model id, its checksum patched in once the bytes are known.
  const std::vector<uint8_t> id = ModelIdBytes(o.model_id_text, o.raw_model_id);
  file.model_id_length = static_cast<uint16_t>(id.size());
  file.model_id = id.empty() ? nullptr : id.data();

  std::vector<uint8_t> bytes;
  // Encoding has to come first because the checksum is computed over the finished bytes.
  if (!EncodeTaggedStruct(kFendleHotwordDataFileSpec, &file, &bytes)) return {};
  // Raw ids and files without an id have no bytes reserved, so a checksum would overwrite real
  // content.
  if (!o.raw_model_id && o.model_id_text && !EndWithChecksum(bytes)) return {};
  return bytes;
}

}  // namespace speech_fendle::testing
