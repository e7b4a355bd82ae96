// ispture/translators/sharp_nfltr_edgedet_translators.h
//
// Three small blocks of the image pipeline:
//  - Sharp: local-contrast sharpening (threshold, suppression, power) and the
//    pixel order, from SharpTuning;
//  - Nfltr: the Bayer noise filter, normalised by the frame's inverse
//    white-balance gains (32 / gain, low 6 bits), from NfltrTuning;
//  - Edgedet: the edge detector's switch and low-power mode, from EdgedetTuning,
//    and the default of its magnitude control register.
// Failures are invalid-argument statuses and leave the records untouched.
//
// Example:
//   const float gains[4] = {1.5f, 1.0f, 1.0f, 2.0f};
//   cadmo::TranslateNfltr(block, {kestcam::RGGB, gains}, out);  // 21, 32, 16
#pragma once

#include "cadmo/status.h"
#include "cadmo/tuning.h"
#include "cadmo/yuv_detail_records.h"
#include "cadmo_registers/bvq/itp.h"
#include "ispture/export.h"
#include "ispture/v9_shared/protos/common.pb.h"

namespace cadmo {

ISPTURE_EXPORT Status TranslateSharpB0(const TuningBlock& block, kestcam::BayerPattern bayer_pattern,
                                       SharpItpOutput& out);
// The built-in default message on an RGGB frame, then the fixed record.
ISPTURE_EXPORT Status GetDefaultSharpB0(SharpItpOutput& out, SharpItpFixedOutput& fixed);

// A missing gain array is refused before anything is written.
ISPTURE_EXPORT Status TranslateNfltr(const TuningBlock& block, const NfltrInput& input, NfltrItpOutput& out);
// Fixed defaults written directly; always OK.
ISPTURE_EXPORT Status GetDefaultNfltr(NfltrItpOutput& out, NfltrItpFixedOutput& fixed);

ISPTURE_EXPORT Status TranslateEdgedet(const TuningBlock& block, EdgedetItpOutput& out);
// Clears bypass and low power and writes the register's two default fields; a
// null register is refused before anything is written.
ISPTURE_EXPORT Status GetDefaultEdgedet(EdgedetItpOutput& out,
                                        cadmo_registers::bvq::itp::EdgedetMagnitudeControlValue* reg);

}  // namespace cadmo
