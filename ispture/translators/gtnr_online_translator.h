// ispture/translators/gtnr_online_translator.h
//
// The pyramid stage of temporal noise reduction: TranslateGtnr() writes the
// stage's registers (GtnrGpyrOutput) from the block message and the frame
// geometry: bypass, level count, pixel order and bit depth, the halved crop, the
// luma downscaler that absorbs a residual downscaling between 1 and 2, a threshold
// and a 129-entry tone curve whose strength follows the tone-mapping gain.
// Failures are invalid-argument statuses; fields written before a failing check
// stay written.
//
// Example:
//   cadmo::GtnrGpyrOutput out;
//   cadmo::GtnrGpyrFixedOutput fixed;
//   cadmo::GetDefaultGtnr(out, fixed);  // 5 levels, a 4032 x 3024 crop, the curve of gain 1
#pragma once

#include <array>
#include <cstdint>

#include "cadmo/gtnr_records.h"
#include "cadmo/status.h"
#include "cadmo/tuning.h"
#include "ispture/export.h"

namespace kestcam::brindlecove {
class GammaTuning;
}  // namespace kestcam::brindlecove

namespace cadmo {

ISPTURE_EXPORT Status TranslateGtnr(const TuningBlock& block, const GtnrGpyrInput& input, GtnrGpyrOutput& output);
ISPTURE_EXPORT Status GetDefaultGtnr(GtnrGpyrOutput& output, GtnrGpyrFixedOutput& fixed);

// The align stage; the B0 revision adds the zero-motion sensitivity.
ISPTURE_EXPORT Status TranslateGtnr(const TuningBlock& block, const GtnrAlignInput& input, GtnrAlignOutput& output);
ISPTURE_EXPORT Status TranslateGtnrB0(const TuningBlock& block, const GtnrAlignInput& input, GtnrAlignOutput& output);
// The three differ in fixed word 5 only.
ISPTURE_EXPORT Status GetDefaultGtnr(GtnrAlignOutput& output, GtnrAlignFixedOutput& fixed);
ISPTURE_EXPORT Status GetDefaultGtnrB0(GtnrAlignOutput& output, GtnrAlignFixedOutput& fixed);
ISPTURE_EXPORT Status GetDefaultGtnrPro(GtnrAlignOutput& output, GtnrAlignFixedOutput& fixed);

// The merge stage: A0 needs equal input and output bit depths (8 or 10); B0 takes
// them independently and honours low power.
ISPTURE_EXPORT Status TranslateGtnr(const TuningBlock& block, const GtnrMergeInput& input, GtnrMergeOutput& output);
ISPTURE_EXPORT Status TranslateGtnrB0(const TuningBlock& block, const GtnrMergeInput& input, GtnrMergeOutput& output);
ISPTURE_EXPORT Status GetDefaultGtnr(GtnrMergeOutput& output, GtnrMergeFixedOutput& fixed);

// The motion-vector filter's parameters; a disabled filter keeps strength and
// thresholds.
ISPTURE_EXPORT Status TranslateGtnr(const TuningBlock& block, GtnrMvlpfOutput& output);
// The second align mode.
ISPTURE_EXPORT Status TranslateGtnr(const TuningBlock& block, const Tarn60AlignInput& input, Tarn60AlignOutput& output);

// The noise-map stage: colour and white-balance scaling of the sensor noise,
// the intensity tables, the shading-grid steps, the lens-shading gains on its
// 17 x 13 grid over the crop (weakened by `radial_gain`) and the coded noise
// model. Words written before a failing step stay written.
ISPTURE_EXPORT Status TranslateGtnr(const TuningBlock& block, const GtnrNmapInput& input, GtnrNmapOutput& output);
ISPTURE_EXPORT Status GetDefaultGtnr(GtnrNmapOutput& output, GtnrNmapFixedOutput& fixed);

namespace translators {
// The noise-map intensity tables (words 16 to 271): per intensity the squared
// noise gain of the tunable gains, the gamma slope and the tone-mapping gain,
// and the inverse of the pyramid's compression curve. Needs at least 32 gains,
// a gamma curve of 1 to 256 knots with as many inputs as outputs and 256
// tone-mapping gains; on failure no table word is written.
Status WriteGtnrIntensityTables(Span<const float> noise_scale_gains, const kestcam::brindlecove::GammaTuning* gamma,
                                Span<const float> gtm_gain, GtnrNmapOutput& output);
// The inverse-curve bytes of the noise-map defaults.
extern const std::array<uint8_t, GtnrNmapOutput::kIntensityEntries> kGtnrDefaultInverseCurve;

// The pyramid's tone curve for gain `gain` (1 to 16): non-decreasing, 0 to 255.
std::array<uint8_t, GtnrGpyrOutput::kToneCurveEntries> GtnrToneCurve(float gain);
}  // namespace translators

}  // namespace cadmo
