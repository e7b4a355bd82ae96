// ispture/translators/stk_online_translator.h
//
// Spatial noise reduction of the YUV pipeline: StkTuning with the frame's
// geometry, colour correction matrix and RGB/YUV conversion block becomes one
// StkOutput record (three banks of horizontal levels and a vertical level as
// (mantissa, shift) pairs, the luma strength curve, add-back gains, the radial
// gain, the gamma curves on fixed knots and the two colour matrices around the
// colour correction). Failures are invalid-argument statuses; a failing tuning
// check leaves the record untouched.
//
// Example:
//   cadmo::StkOutput out;
//   cadmo::StkFixedOutput fixed;
//   cadmo::Status s = cadmo::GetDefaultStkB0(input, out, fixed);
#pragma once

#include "cadmo/status.h"
#include "cadmo/tuning.h"
#include "cadmo/yuv_detail_records.h"
#include "ispture/export.h"

namespace cadmo {

// stk_mode 0 sets only bypass and the bank copies and reads no tuning.
ISPTURE_EXPORT Status TranslateStkB0(const StkInputConfig& input, const TuningBlock& block, StkOutput& out);

// Runs the translator on the built-in default message, then writes the fixed
// record; the input must name a conversion block and a matrix.
ISPTURE_EXPORT Status GetDefaultStkB0(const StkInputConfig& input, StkOutput& out, StkFixedOutput& fixed);

}  // namespace cadmo
