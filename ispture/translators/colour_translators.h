// ispture/translators/colour_translators.h
//
// The colour blocks:
//  - TranslateClut() / GetDefaultClut(): the colour lookup table (YUV-to-RGB
//    matrix, three input curves and the 17 x 17 x 17 UV table, packed three
//    values to a word by ClutPacking());
//  - TranslateGamma() / GetDefaultGamma(): the per-channel gamma curves, as the
//    pipeline record (the tone curve it amounts to is handed back) or as the
//    register pair; a request tone map of mode 0 supplies the curve itself;
//  - TranslateCsc() / GetDefaultCsc(): the RGB-to-YUV conversion, as the 4:2:0
//    and 4:2:2 records and as the b0 register;
//  - TranslatePrc() / GetDefaultPrc(): the hue, saturation and value region
//    shift.
// Failures are invalid-argument statuses; fields written before a failing check
// stay written.
//
// Example:
//   cadmo::ClutDnsOutput out;
//   cadmo::GetDefaultClut(out);  // BT.601 matrix, identity input curves
#pragma once

#include <cstdint>

#include "cadmo/colour_records.h"
#include "cadmo/status.h"
#include "cadmo/tuning.h"
#include "cadmo_registers/bvq/itp.h"
#include "cadmo_registers/bvq/v9aa_gamma.h"
#include "cadmo_registers/bvq_b0/v9aa.h"
#include "ispture/export.h"

namespace kestcam::brindlecove {
class ClutDynamicParam;
}  // namespace kestcam::brindlecove

namespace cadmo {

using cadmo_registers::bvq::itp::PrcConfigurationValue;
using cadmo_registers::bvq::v9aa::GammaLutValue;
using cadmo_registers::bvq::v9aa_generic::GammaConfigValue;
using cadmo_registers::bvq_b0::v9aa::CscConfigValue;

// Packs three values of 0 to 1024 into one word: three 10-bit fields when all
// are below 1024, else a tag for the saturated one and two 11-bit fields.
uint32_t ClutPacking(uint16_t a, uint16_t b, uint16_t c);

// The two built-in UV tables that GetDefaultClut() translates, 4913 values
// each, appended to `tables`' lut_u and lut_v.
void FillDefaultClutUv(kestcam::brindlecove::ClutDynamicParam& tables);

// A `mode` of 0 bypasses the block without reading the tuning block.
ISPTURE_EXPORT Status TranslateClut(const TuningBlock& tuning_block, ClutDnsOutput& output, TonemapMode mode);
ISPTURE_EXPORT Status GetDefaultClut(ClutDnsOutput& output);

// A tone map of mode 0 turns the request's curve into the tuning (the block is
// not read) and hands that curve back; otherwise the block's tuning is used and
// its curve, resampled at 64 points, is moved into `output_curve`.
ISPTURE_EXPORT Status TranslateGamma(const TuningBlock& tuning_block, const Tonemap& tonemap,
                                     GammaItpOutput& output, TonemapCurve& output_curve);
// The green curve at 81 fixed positions.
ISPTURE_EXPORT Status TranslateGamma(const TuningBlock& tuning_block, const Tonemap& tonemap,
                                     GammaConfigValue& config, GammaLutValue& lut);
// A 1 / 2.2 power curve on every channel.
ISPTURE_EXPORT Status GetDefaultGamma(GammaItpOutput& output, GammaItpFixedOutput& fixed_output);
ISPTURE_EXPORT Status GetDefaultGamma(GammaConfigValue& config, GammaLutValue& lut);

// The 4:2:2 record and the register read no bit depths; the register reads no
// input at all and holds no offsets.
ISPTURE_EXPORT Status TranslateCsc(const TuningBlock& tuning_block, const CscInput& input, CscYuv420Output& output);
ISPTURE_EXPORT Status TranslateCsc(const TuningBlock& tuning_block, const CscInput& input, CscYuv422Output& output);
ISPTURE_EXPORT Status TranslateCsc(const TuningBlock& tuning_block, CscConfigValue* config);
// The full-range BT.601 conversion, 14-bit input to 10-bit output, V first.
ISPTURE_EXPORT Status GetDefaultCsc(CscYuv420Output& output, CscYuv420FixedOutput& fixed_output);
ISPTURE_EXPORT Status GetDefaultCsc(CscYuv422Output& output, CscYuv422FixedOutput& fixed_output);
ISPTURE_EXPORT Status GetDefaultCsc(CscConfigValue* config);

// A `mode` of 0 bypasses the block without reading the tuning block.
ISPTURE_EXPORT Status TranslatePrc(const TuningBlock& tuning_block, PrcOutput& output, TonemapMode mode);
// A bypassed, neutral record; clears the two configuration bits.
ISPTURE_EXPORT Status GetDefaultPrc(PrcOutput& output, PrcConfigurationValue* config);

}  // namespace cadmo
