// ispture/translators/blc_online_translator.h
//
// Black level and digital gain: one BlcTuning message drives
//  - the main ISP's pipeline record BlcIppOutput (16 offsets and 16 gains at
//    14-bit scale) with its BlcIppFixedOutput;
//  - the v9aa black-level register BlcConfigValue (four offsets at 15-bit scale);
//  - the v9aa digital-gain register DgConfigValue (stretch gain times digital
//    gain per channel), from TranslateBlc and from TranslateDg;
//  - GetDynamicBlc(): the four black levels by Bayer position.
// Failures are invalid-argument statuses; fields written before a failing check
// stay written.
//
// Example:
//   cadmo::BlcIppOutput record;
//   cadmo::BlcIppFixedOutput fixed;
//   cadmo::GetDefaultBlc(record, fixed);  // offsets 64 at 10 bits: every slot 31744, gains 1092
#pragma once

#include <array>

#include "cadmo/isp_records.h"
#include "cadmo/status.h"
#include "cadmo/tuning.h"
#include "cadmo_registers/bvq/v9aa.h"
#include "ispture/export.h"
#include "ispture/v9_shared/bvq/protos/blc_param.pb.h"
#include "ispture/v9_shared/protos/common.pb.h"

namespace cadmo {

using cadmo_registers::bvq::v9aa::BlcConfigValue;
using cadmo_registers::bvq::v9aa::DgConfigValue;

ISPTURE_EXPORT Status TranslateBlc(const TuningBlock& block, const BlcInput& input, BlcIppOutput& output);
ISPTURE_EXPORT Status TranslateBlc(const TuningBlock& block, const BlcInput& input, BlcConfigValue* output);
// sensor_type is not read.
ISPTURE_EXPORT Status TranslateBlc(const TuningBlock& block, const BlcInput& input, DgConfigValue* output);
// Reads the black-level block (BlcTuning).
ISPTURE_EXPORT Status TranslateDg(const TuningBlock& block, const DgInput& input, DgConfigValue& output);

// Run the translator on the default message (enable, offsets 64.0) with RGGB,
// a Bayer sensor, 10 bits and digital gain 1.0; the pipeline overload then
// writes the fixed record.
ISPTURE_EXPORT Status GetDefaultBlc(BlcIppOutput& output, BlcIppFixedOutput& fixed_output);
ISPTURE_EXPORT Status GetDefaultBlc(BlcConfigValue* output);
ISPTURE_EXPORT Status GetDefaultBlc(DgConfigValue* output);
ISPTURE_EXPORT Status GetDefaultDg(DgConfigValue& output);

// GetDynamicBlc()
//
// The first offset of each list, at Bayer positions 0 to 3 of `bayer_pattern`.
// A block that is not a BlcTuning, has no dynamic part or has an empty list
// gives 64.0 four times after an error line.
ISPTURE_EXPORT std::array<float, 4> GetDynamicBlc(const TuningBlock& block, kestcam::BayerPattern bayer_pattern);

namespace translators {

// Enable true, an empty static part and four offsets per list (kept when there,
// new ones 64.0, beyond the fourth dropped).
void SetDefaultTuning(kestcam::brindlecove::BlcTuning& tuning);

// The register offsets (first value of each list at 15-bit scale) and the
// stretch gains 32768 / (32768 - offset), for channels R, Gr, Gb, B.
Status CalculateV9AAOffsetGains(const kestcam::brindlecove::BlcTuning& tuning, int sensor_bit_depth,
                                std::array<double, 4>* offsets, std::array<double, 4>* gains);

}  // namespace translators
}  // namespace cadmo
