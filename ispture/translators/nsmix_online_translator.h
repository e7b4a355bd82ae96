// ispture/translators/nsmix_online_translator.h
//
// Noise and sharpness mixing of the YUV pipeline: NsmixTuning with the frame's
// sensor becomes one NsmixItpOutput record (suppress and power per detail class
// and brightness, anti-halo, flat-region, radial and limit controls, the noise
// shape, the high-frequency detector and the 32-entry noise gain curve).
// Failures are invalid-argument statuses; the words written before a failed
// list check stay written.
//
// Example:
//   cadmo::NsmixItpOutput out;
//   cadmo::NsmixItpFixedOutput fixed;
//   cadmo::GetDefaultNsmixB0(out, fixed);  // words 38 to 53 are left as they were
#pragma once

#include "cadmo/status.h"
#include "cadmo/tuning.h"
#include "cadmo/yuv_detail_records.h"
#include "ispture/export.h"

namespace cadmo {

// nsmix_mode 0 sets only bypass of the tuned words; the noise gain curve is
// written in either case.
ISPTURE_EXPORT Status TranslateNsmixB0(const TuningBlock& block, const NsmixInput& input, NsmixItpOutput& out);

// Everything but the noise gain curve from the built-in default message, then
// the fixed record.
ISPTURE_EXPORT Status GetDefaultNsmixB0(NsmixItpOutput& out, NsmixItpFixedOutput& fixed);

}  // namespace cadmo
