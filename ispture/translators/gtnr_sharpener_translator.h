// ispture/translators/gtnr_sharpener_translator.h
//
// The sharpener after temporal noise reduction: TranslateGtnrSharpener() packs
// the block's curves, noise model and radial gain tables into the byte record
// GtnrSharpenerOutput (10-bit values, three to a little-endian word) and then
// remaps the noise model through the frame's tone-mapping gain curve (257
// gains, entry i at intensity i / 256), because tone mapping changes how bright
// each noise level ends up. Failures are invalid-argument statuses; bytes
// written before a failing check stay written.
//
// Example:
//   cadmo::GtnrSharpenerOutput out;
//   cadmo::GtnrSharpenerFixedOutput fixed;
//   cadmo::GetDefaultGtnrSharpener(out, fixed);  // soft clip 6 and 12, level-1 noise 136, 199, ...
#pragma once

#include "cadmo/containers.h"
#include "cadmo/gtnr_records.h"
#include "cadmo/status.h"
#include "cadmo/tuning.h"
#include "ispture/export.h"

namespace cadmo {

ISPTURE_EXPORT Status TranslateGtnrSharpener(const TuningBlock& block, Span<const float> gtm_gain_lut,
                                             GtnrSharpenerOutput& output);
ISPTURE_EXPORT Status GetDefaultGtnrSharpener(GtnrSharpenerOutput& output, GtnrSharpenerFixedOutput& fixed);

// The noise model's nodes 1 to 8 of each level, remapped so that the noise they
// give lands where the tone-mapping curve takes it; node 0 and every other bit
// keep their value. Fails unless the curve holds 257 gains.
Status AdaptNoiseModelFromGtm(Span<const float> gtm_gain_lut, GtnrSharpenerOutput& output);

}  // namespace cadmo
