// ispture/translators/ltm_online_translator.h
//
// The tone-mapping stage:
//  - TranslateLtm() into the local tone-mapping register image LtmItpOutput:
//    bypass bits, the guide map (128 entries, 0 to 32767), the grid geometry and
//    scales, the slope precision and the packed bilateral grid of the frame's
//    tone-mapping data;
//  - GetGtmEnabled(), GetGtmLut() and TranslateLtm() into the global tone map's
//    registers GtmConfigValue and GtmLutValue (257 entries in unsigned Q11);
//  - TranslateLtmGamma(): the 32-knot gamma of LtmGammaItpOutput from the green
//    curve of a GammaTuning block;
//  - TranslateLtm() of the delta-Y table (LtmDeltaYTuning) and of the
//    tone-mapping network's strengths (LtmTuning).
// Failures are invalid-argument statuses; fields written before a failing check
// stay written.
//
// Example:
//   cadmo::LtmItpOutput out;
//   cadmo::LtmItpFixedOutput fixed;
//   cadmo::GetDefaultLtm(out, fixed);  // identity grid: slopes 16384, biases 0, precision 14
#pragma once

#include <cstdint>
#include <memory>

#include "cadmo/containers.h"
#include "cadmo/geometry.h"
#include "cadmo/local_tone_mapping_data.h"
#include "cadmo/ltm_records.h"
#include "cadmo/status.h"
#include "cadmo/tuning.h"
#include "cadmo_registers/bvq/v9aa.h"
#include "cadmo_registers/bvq/v9aa_generic.h"
#include "ispture/export.h"

namespace cadmo {

using cadmo_registers::bvq::v9aa::GtmLutValue;
using cadmo_registers::bvq::v9aa_generic::GtmConfigValue;

// `ltm_roi` is the part of the image the grid covers.
ISPTURE_EXPORT Status TranslateLtm(const TuningBlock& tuning_block, const GenericRect<int>& ltm_roi,
                                   const LocalToneMappingDataV1& ltm_data, LtmItpOutput& output);
// The identity grid over a 4032 x 3024 image, and the fixed registers.
ISPTURE_EXPORT Status GetDefaultLtm(LtmItpOutput& output, LtmItpFixedOutput& fixed_output);
// {0, 0, 4032, 3024}.
ISPTURE_EXPORT GenericRect<int> GetDefaultLtmRoi();
// The standard shape with an identity guide curve and slopes 1, biases 0.
ISPTURE_EXPORT StatusOr<std::unique_ptr<LocalToneMappingDataV1>> GetDefaultLocalToneMappingDataV1();

ISPTURE_EXPORT StatusOr<bool> GetGtmEnabled(const TuningBlock& tuning_block);
// Entries 0 to 256 of `lut`; a span of fewer than 257 entries is refused.
ISPTURE_EXPORT Status GetGtmLut(const LocalToneMappingDataV1& ltm_data, Span<unsigned short> lut);
ISPTURE_EXPORT Status TranslateLtm(const TuningBlock& tuning_block, const LocalToneMappingDataV1& ltm_data,
                                   GtmConfigValue& config, GtmLutValue& lut);

// `ltm_block` holds an LtmTuning, `gamma_block` a GammaTuning.
ISPTURE_EXPORT Status TranslateLtmGamma(const TuningBlock& ltm_block, const TuningBlock& gamma_block,
                                        LtmGammaItpOutput& output);
// A gamma-2.2 curve with both blocks enabled.
ISPTURE_EXPORT Status GetDefaultLtmGamma(LtmGammaItpOutput& output, LtmGammaItpFixedOutput& fixed_output);

// The block holds an LtmDeltaYTuning.
ISPTURE_EXPORT Status TranslateLtm(const TuningBlock& tuning_block, LtmDeltaYOutput& output);
// The block holds an LtmTuning.
ISPTURE_EXPORT Status TranslateLtm(const TuningBlock& tuning_block, LtmHdrnetV2Output& output);

}  // namespace cadmo
