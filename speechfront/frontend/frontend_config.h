// speechfront/frontend/frontend_config.h
//
// The five configuration structs of the audio front end, as the hotword and
// endpointer data files carry them (tagged struct encoding, no headers). Records
// keep the file's field order and widths; FrontendConfig embeds the four others.
#pragma once

#include <cstdint>

#include "speechfront/data/tagged_struct.h"

namespace speech_fendle {

struct FilterbankConfig {
  int32_t bits_NOT_USED;
  int32_t channels;
  float upper_band_limit;  // Hz
  float lower_band_limit;  // Hz
  int32_t output_scale;
  int32_t use_sqrt_correction_scale;
};

struct SpectralSubtractionConfig {
  float smoothing;
  float min_signal_remaining;
  int32_t clamping;
  int16_t smoothing_bits;
  float alternate_smoothing;
};

struct AutoGainControlConfig {
  int32_t enabled;
  float max_signal_gain;
  float max_noise_gain;
  int16_t max_snr;
  float buffer_ms;
  int32_t ramp_step_ms;
};

// PCAN modes: 0 off, 1 floating point, 2 fixed-point gain table.
struct PcanAutoGainControlConfig {
  int32_t mode;
  float strength;
  float offset;
  int16_t gain_bits;
};

struct FrontendConfig {
  uint32_t frame_step_ms;
  uint32_t frame_size_ms;
  float window_preemp;
  int32_t stacker_left_context;
  int32_t stacker_right_context;
  int32_t OBSOLETE_stacker_step;
  FilterbankConfig filterbank_config;
  SpectralSubtractionConfig spectral_subtraction_config;
  AutoGainControlConfig auto_gain_control_config;
  int32_t auto_scale_fft_input;
  PcanAutoGainControlConfig pcan_auto_gain_control_config;
  int32_t apply_log_to_filterbank_output;
};

extern const StructSpec kFilterbankConfigSpec;
extern const StructSpec kSpectralSubtractionConfigSpec;
extern const StructSpec kAutoGainControlConfigSpec;
extern const StructSpec kPcanAutoGainControlConfigSpec;
extern const StructSpec kFrontendConfigSpec;

}  // namespace speech_fendle
