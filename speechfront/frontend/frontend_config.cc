/*
 * Describes the layout of the five front-end structs as constant tables, so that tagged data can
 * be matched to C++ members without hand-written parsing for each struct. Each row ties a field
 * number to a member, its stored kind, and either a required mark, a default or no default. A
 * struct spec then wraps each table, and the FrontendConfig table refers to the four other specs
 * for its embedded structs. Everything is constexpr, so there is no initialization order to
 * respect at run time.
 */
#include "speechfront/frontend/frontend_config.h"

#include <cstddef>

namespace speech_fendle {
namespace {

// The kind in a row has to agree with the member's type in the struct, here int32_t or float.
// Channels, both band limits and the output scale have no sensible fallback and are required.
constexpr FieldSpec kFilterbankFields[] = {
    SF_FIELD(FilterbankConfig, 1, bits_NOT_USED, kInt32, Default(12)),
    SF_FIELD(FilterbankConfig, 2, channels, kInt32, kRequired),
    SF_FIELD(FilterbankConfig, 3, upper_band_limit, kFloat, kRequired),
    SF_FIELD(FilterbankConfig, 4, lower_band_limit, kFloat, kRequired),
    SF_FIELD(FilterbankConfig, 5, output_scale, kInt32, kRequired),
    SF_FIELD(FilterbankConfig, 6, use_sqrt_correction_scale, kInt32, Default(1)),
};

// The default alternate_smoothing of 0 is not used as a coefficient: CreateFrontendParams takes
// smoothing instead whenever the alternate is not positive.
constexpr FieldSpec kSpectralSubtractionFields[] = {
    SF_FIELD(SpectralSubtractionConfig, 1, smoothing, kFloat, Default(0.04f)),
    SF_FIELD(SpectralSubtractionConfig, 2, min_signal_remaining, kFloat, Default(0.05f)),
    SF_FIELD(SpectralSubtractionConfig, 3, clamping, kInt32, Default(0)),
    SF_FIELD(SpectralSubtractionConfig, 4, smoothing_bits, kInt16, Default(0)),
    SF_FIELD(SpectralSubtractionConfig, 5, alternate_smoothing, kFloat, Default(0.0f)),
};

constexpr FieldSpec kAutoGainControlFields[] = {
    SF_FIELD(AutoGainControlConfig, 1, enabled, kInt32, Default(0)),
    SF_FIELD(AutoGainControlConfig, 2, max_signal_gain, kFloat, Default(30.0f)),
    SF_FIELD(AutoGainControlConfig, 3, max_noise_gain, kFloat, Default(10.0f)),
    SF_FIELD(AutoGainControlConfig, 4, max_snr, kInt16, Default(10)),
    SF_FIELD(AutoGainControlConfig, 5, buffer_ms, kFloat, Default(100.0f)),
    SF_FIELD(AutoGainControlConfig, 6, ramp_step_ms, kInt32, Default(10)),
};

// Mode defaults to 0, so the defaults for strength, offset and gain_bits have no effect until a
// configuration selects mode 1 or 2.
constexpr FieldSpec kPcanAutoGainControlFields[] = {
    SF_FIELD(PcanAutoGainControlConfig, 1, mode, kEnum32, Default(0)),
    SF_FIELD(PcanAutoGainControlConfig, 2, strength, kFloat, Default(0.95f)),
    SF_FIELD(PcanAutoGainControlConfig, 3, offset, kFloat, Default(0.001f)),
    SF_FIELD(PcanAutoGainControlConfig, 4, gain_bits, kInt16, Default(21)),
};

}  // namespace

// A namespace-scope constexpr variable normally has internal linkage. The earlier extern
// declaration in the header is what lets other source files link to this spec and the ones below.
constexpr StructSpec kFilterbankConfigSpec =
    SF_STRUCT(FilterbankConfig, "FilterbankConfig", kFilterbankFields);
constexpr StructSpec kSpectralSubtractionConfigSpec =
    SF_STRUCT(SpectralSubtractionConfig, "SpectralSubtractionConfig", kSpectralSubtractionFields);
constexpr StructSpec kAutoGainControlConfigSpec =
    SF_STRUCT(AutoGainControlConfig, "AutoGainControlConfig", kAutoGainControlFields);
constexpr StructSpec kPcanAutoGainControlConfigSpec = SF_STRUCT(
    PcanAutoGainControlConfig, "PcanAutoGainControlConfig", kPcanAutoGainControlFields);

namespace {

// The embedded rows use the four specs above in a constant expression, so those specs must be
// defined first. Of the embedded structs, only the filterbank is required.
constexpr FieldSpec kFrontendFields[] = {
    SF_FIELD(FrontendConfig, 1, frame_step_ms, kUint32, kRequired),
    SF_FIELD(FrontendConfig, 2, frame_size_ms, kUint32, kRequired),
    SF_FIELD(FrontendConfig, 3, window_preemp, kFloat, kRequired),
    SF_FIELD(FrontendConfig, 4, stacker_left_context, kInt32, kRequired),
    SF_FIELD(FrontendConfig, 5, stacker_right_context, kInt32, kRequired),
    SF_FIELD(FrontendConfig, 6, OBSOLETE_stacker_step, kInt32, Default(3)),
    SF_INLINE(FrontendConfig, 7, filterbank_config, kFilterbankConfigSpec, kRequired),
    SF_INLINE(FrontendConfig, 8, spectral_subtraction_config, kSpectralSubtractionConfigSpec,
              kNoDefault),
    SF_INLINE(FrontendConfig, 9, auto_gain_control_config, kAutoGainControlConfigSpec,
              kNoDefault),
    SF_FIELD(FrontendConfig, 10, auto_scale_fft_input, kInt32, Default(0)),
    SF_INLINE(FrontendConfig, 11, pcan_auto_gain_control_config, kPcanAutoGainControlConfigSpec,
              kNoDefault),
    SF_FIELD(FrontendConfig, 12, apply_log_to_filterbank_output, kInt32, Default(1)),
};

}  // namespace

constexpr StructSpec kFrontendConfigSpec =
    SF_STRUCT(FrontendConfig, "FrontendConfig", kFrontendFields);

}  // namespace speech_fendle
