// ispture/translators/lsc_online_translator.h
//
// Lens shading and its statistics:
//  - TranslateLsc() into the main ISP's pipeline record LscIppOutput: four
//    planes of 825 signed gains (8 fraction bits, gain minus one) over the 33 x 25
//    grid, with the grid's steps and origin;
//  - TranslateLsc() into the v9aa configuration LscConfigValue and the lookup
//    table LscLutValue (unsigned gains with 12 fraction bits, 2 x 2 nodes per
//    entry);
//  - TranslateLscStats() into the shading statistics' configuration
//    LscStatsConfigValue (cells of 128 x 96 pixels centred on the image).
// Failures are invalid-argument statuses; fields written before a failing check
// stay written.
//
// Example:
//   cadmo_registers::bvq::v9aa_generic::LscConfigValue config;
//   cadmo_registers::bvq::v9aa::LscLutValue lut;
//   cadmo::GetDefaultLsc(config, lut);  // 4032 x 3024: cells 63 x 63, every table value 4096
#pragma once

#include "cadmo/isp_records.h"
#include "cadmo/status.h"
#include "cadmo/tuning.h"
#include "cadmo_registers/bvq/v9aa.h"
#include "cadmo_registers/bvq/v9aa_generic.h"
#include "ispture/export.h"
#include "ispture/v9_shared/bvq/protos/lsc_stats_param.pb.h"
#include "ispture/v9_shared/protos/common.pb.h"

namespace cadmo {

using cadmo_registers::bvq::v9aa::LscLutValue;
using cadmo_registers::bvq::v9aa_generic::LscConfigValue;
using cadmo_registers::bvq::v9aa_generic::LscStatsConfigValue;

// lsc_mode 0 sets only the bypass flag, whatever the block.
ISPTURE_EXPORT Status TranslateLsc(const TuningBlock& block, const LscInput& input, LscIppOutput& output);
// lsc_mode is not read.
ISPTURE_EXPORT Status TranslateLsc(const TuningBlock& block, const LscInput& input, LscConfigValue& config,
                                   LscLutValue& lut);

// The fixed pipeline record only.
ISPTURE_EXPORT Status GetDefaultLsc(LscIppFixedOutput& fixed_output);
// Unity tables (every gain 1.0) on a 4032 x 3024 RGGB sensor.
ISPTURE_EXPORT Status GetDefaultLsc(LscConfigValue& config, LscLutValue& lut);

ISPTURE_EXPORT Status TranslateLscStats(const TuningBlock& block, const LscStatsInput& input,
                                        LscStatsConfigValue& output);
ISPTURE_EXPORT Status TranslateLscStats(const kestcam::brindlecove::LscStatsTuning& tuning,
                                        const LscStatsInput& input, LscStatsConfigValue& output);
// Luma coefficients 54, 92, 92, 18, thresholds 10 and 32000, 4032 x 3024 RGGB.
ISPTURE_EXPORT Status GetDefaultLscStats(LscStatsConfigValue& output);

}  // namespace cadmo
