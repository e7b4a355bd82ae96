// ispture/testing/bvq_tuning_defaults.h
//
// Ready-made tuning blocks for the offline harness, so an offline tool can run
// the block translators without a tuning file: an empty bundle, a default block
// of each of nine kinds (switched on or off by `enable`), and the defaults and
// modifiers of the temporal noise reduction (GTNR) pipeline.
//
// Example:
//   auto blc = cadmo_testing::GetBlcDefaults(true);     // offsets 3.2, 0, 0, 0
//   auto gtnr = cadmo_testing::gtnr::GetGtnrDefaults();
//   cadmo_testing::gtnr::SetGtnrMvlpfDefaults(gtnr.get());
#pragma once

#include <memory>

#include "cadmo/tuning.h"
#include "ispture/export.h"
#include "ispture/framework/isp_tuning_block.h"

namespace cadmo_testing {

// Gains of the R, Gr, Gb and B lens-shading tables.
struct LscGridGains {
  float r = 1.0f;
  float gr = 1.0f;
  float gb = 1.0f;
  float b = 1.0f;
};

ISPTURE_EXPORT std::unique_ptr<cadmo::IspTuningBundle> CreateEmptyBvqTuningBundle();

ISPTURE_EXPORT std::unique_ptr<cadmo::TuningBlock> GetGreenImbalanceDefaults(bool enable);
ISPTURE_EXPORT std::unique_ptr<cadmo::TuningBlock> GetBlcDefaults(bool enable);
ISPTURE_EXPORT std::unique_ptr<cadmo::TuningBlock> GetCscDefaults(bool enable);
// A one-point curve.
ISPTURE_EXPORT std::unique_ptr<cadmo::TuningBlock> GetGammaDefaults(bool enable);
ISPTURE_EXPORT std::unique_ptr<cadmo::TuningBlock> GetDpcDefaults(bool enable);
// Flat 33 x 25 tables of the given gains.
ISPTURE_EXPORT std::unique_ptr<cadmo::TuningBlock> GetLscDefaults(bool enable,
                                                                  const LscGridGains& gains);
ISPTURE_EXPORT std::unique_ptr<cadmo::TuningBlock> GetLscStatsDefaults(bool enable);
ISPTURE_EXPORT std::unique_ptr<cadmo::TuningBlock> GetLtmDefaults(bool enable);
ISPTURE_EXPORT std::unique_ptr<cadmo::TuningBlock> GetSensorGammaDefaults(bool enable);

namespace gtnr {

ISPTURE_EXPORT std::unique_ptr<cadmo::TuningBlock> GetGtnrDefaults();
ISPTURE_EXPORT std::unique_ptr<cadmo::TuningBlock> GetDenoiseChromaAndLuma();
ISPTURE_EXPORT std::unique_ptr<cadmo::TuningBlock> GetSharpenerDefaults(bool enable);
// A 65-point curve.
ISPTURE_EXPORT std::unique_ptr<cadmo::TuningBlock> GetGammaDefaults(bool enable);
ISPTURE_EXPORT std::unique_ptr<cadmo::TuningBlock> GetRgbYuvConversionDefaults(bool enable);

// Modifiers of a GTNR block; any other block is logged as an error and left as it is.
ISPTURE_EXPORT void SetGtnrDenoiseLowPowerMode(cadmo::TuningBlock* block);
ISPTURE_EXPORT void SetGtnrMvlpfDefaults(cadmo::TuningBlock* block);

}  // namespace gtnr
}  // namespace cadmo_testing
