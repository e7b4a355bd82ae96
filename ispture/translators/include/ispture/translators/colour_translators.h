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
#include "ispture/export.h"

namespace cadmo {

// Packs three values of 0 to 1024 into one word: three 10-bit fields when all
// are below 1024, else a tag for the saturated one and two 11-bit fields.
uint32_t ClutPacking(uint16_t a, uint16_t b, uint16_t c);

// A `mode` of 0 bypasses the block without reading the tuning block.
ISPTURE_EXPORT Status TranslateClut(const TuningBlock& tuning_block, ClutDnsOutput& output, TonemapMode mode);
ISPTURE_EXPORT Status GetDefaultClut(ClutDnsOutput& output);

}  // namespace cadmo
