// ispture/translators/bayer_translators.h
//
// The Bayer-domain blocks:
//  - TranslateDpc() / GetDefaultDpc(): defect pixel correction, as the pipeline
//    record (every threshold) or as the v9aa register (six strengths from one
//    threshold);
//  - TranslateDisparity() / GetDefaultDisparity(): green imbalance, as the
//    pipeline record or as the v9aa configuration with its 65-entry table;
//  - TranslateSensorGammaPro() / TranslateSensorGamma() and their defaults: the
//    129-point sensor curve into the pipeline record (14 fraction bits) or the
//    v9aa linearization table (15 fraction bits); a block without a curve is
//    logged and gets the identity;
//  - TranslateHqdnsB0() / GetDefaultHqdnsB0(): Bayer denoise (image size class,
//    white-balance strengths, the luma and chroma noise tables);
//  - TranslateDmsc() / GetDefaultDmsc(): demosaic.
// Failures are invalid-argument statuses; fields written before a failing check
// stay written.
//
// Example:
//   cadmo::DmscOutput out;
//   cadmo::DmscFixedOutput fixed;
//   cadmo::GetDefaultDmsc(out, fixed);  // pixel order 1 (RGGB), width 4032
#pragma once

#include <optional>

#include "cadmo/bayer_records.h"
#include "cadmo/colour_records.h"
#include "cadmo/geometry.h"
#include "cadmo/status.h"
#include "cadmo/tuning.h"
#include "cadmo_registers/bvq/v9aa_bayer.h"
#include "ispture/export.h"
#include "ispture/v9_shared/bvq/protos/disparity_param.pb.h"
#include "ispture/v9_shared/bvq/protos/dpc_param.pb.h"
#include "ispture/v9_shared/protos/common.pb.h"

namespace cadmo {

using cadmo_registers::bvq::v9aa::DpcConfigValue;
using cadmo_registers::bvq::v9aa::GreenImbalanceLutValue;
using cadmo_registers::bvq::v9aa::LinearizationLutValue;
using cadmo_registers::bvq::v9aa_generic::GreenImbalanceConfigValue;
using cadmo_registers::bvq::v9aa_generic::LinearizationConfigValue;

// --- defect pixel correction ------------------------------------------------------

// dpc_mode 0 writes the input's fields and the bypass bits without reading the
// block.
ISPTURE_EXPORT Status TranslateDpc(const TuningBlock& block, const DpcInput& input, DpcIppOutput& output);
// dpc_mode 0 writes the pixel order and clears enable without reading the block.
ISPTURE_EXPORT Status TranslateDpc(const TuningBlock& block, const DpcInput& input, DpcConfigValue* output);
// The default message on RGGB 4032 x 3024; the pipeline overload then writes the
// fixed record, the register overload its constant bits 1-49, 106-127 and 128-137.
ISPTURE_EXPORT Status GetDefaultDpc(DpcIppOutput& output, DpcIppFixedOutput& fixed_output);
ISPTURE_EXPORT Status GetDefaultDpc(DpcConfigValue* output);

// --- green imbalance ----------------------------------------------------------------

ISPTURE_EXPORT Status TranslateDisparity(const TuningBlock& block, const DisparityInput& input,
                                         DisparityIppOutput& output);
// A disabled block writes only enable = 0 (its dynamic part may be absent).
ISPTURE_EXPORT Status TranslateDisparity(const TuningBlock& block, const DisparityInput& input,
                                         GreenImbalanceConfigValue& config, GreenImbalanceLutValue& lut);
ISPTURE_EXPORT Status GetDefaultDisparity(DisparityIppOutput& output, DisparityIppFixedOutput& fixed_output);
ISPTURE_EXPORT Status GetDefaultDisparity(GreenImbalanceConfigValue& config, GreenImbalanceLutValue& lut);

// --- sensor gamma -------------------------------------------------------------------

// Tone-map mode 0 sets bypass without reading the block.
ISPTURE_EXPORT Status TranslateSensorGammaPro(const TuningBlock& block, SensorGammaIppOutput& output,
                                              TonemapMode mode);
// Tone-map mode 0 clears enable (after the block's type is checked).
ISPTURE_EXPORT Status TranslateSensorGamma(const TuningBlock& block, kestcam::BayerPattern bayer_pattern,
                                           LinearizationConfigValue& config, LinearizationLutValue& lut,
                                           TonemapMode mode);
// The identity curve; the pipeline overload then writes the fixed record.
ISPTURE_EXPORT Status GetDefaultSensorGammaPro(SensorGammaIppOutput& output,
                                               SensorGammaIppFixedOutput& fixed_output);
ISPTURE_EXPORT Status GetDefaultSensorGamma(LinearizationConfigValue& config, LinearizationLutValue& lut);

// --- Bayer denoise ------------------------------------------------------------------

// hqdns_mode 0 describes the image and sets bypass without reading the block.
ISPTURE_EXPORT Status TranslateHqdnsB0(const TuningBlock& block, const HqdnsConfig& config, HqdnsOutput& output);
// Fixed values for an image of `image_size`; without a pattern the record is
// marked so and uses the RGGB pixel order.
ISPTURE_EXPORT Status GetDefaultHqdnsB0(GenericSize<int> image_size, std::optional<kestcam::BayerPattern> pattern,
                                        HqdnsOutput& output, HqdnsFixedOutput& fixed_output);

// --- demosaic -----------------------------------------------------------------------

ISPTURE_EXPORT Status TranslateDmsc(const TuningBlock& block, const DmscInput& input, DmscOutput& output);
ISPTURE_EXPORT Status GetDefaultDmsc(DmscOutput& output, DmscFixedOutput& fixed_output);

namespace translators {

// The built-in messages of the defaults functions (enable true).
namespace dpc {
kestcam::brindlecove::DpcTuning GetDefaultTuning();
}  // namespace dpc
void SetDefaultTuning(kestcam::brindlecove::DisparityTuning* tuning);

// The image description of the denoise record: size, half sizes, pixel order
// (RGGB and the no-pattern mark when absent) and size class. An image below 32
// in either direction fails with "Invalid resolution parameters." and writes
// nothing.
Status SetSensorType(GenericSize<int> image_size, std::optional<kestcam::BayerPattern> pattern,
                     HqdnsOutput& output);

}  // namespace translators

}  // namespace cadmo
