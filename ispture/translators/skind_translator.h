// ispture/translators/skind_translator.h
//
// Colour-region detection of the YUV pipeline: SkindTuning becomes one
// SkindOutput record holding five hue/saturation/value boxes with soft edges
// (skin, second skin, sky, grass and an extra region) and their switches. Hue
// comes in degrees, the rest in fractions; every region is written whether or
// not it is switched on. Failures are invalid-argument statuses and leave the
// record untouched.
//
// Example:
//   cadmo::SkindOutput out;
//   cadmo::SkindFixedOutput fixed;
//   cadmo::GetDefaultSkind(out, fixed);  // skin hue box -30 to 75 (of 768)
#pragma once

#include "cadmo/status.h"
#include "cadmo/tuning.h"
#include "cadmo/yuv_detail_records.h"
#include "ispture/export.h"

namespace cadmo {

ISPTURE_EXPORT Status TranslateSkind(const TuningBlock& block, SkindOutput& out);

// Fixed default regions written directly (no message); always OK.
ISPTURE_EXPORT Status GetDefaultSkind(SkindOutput& out, SkindFixedOutput& fixed);

}  // namespace cadmo
