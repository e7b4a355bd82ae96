// cadmo/translator_metadata.h
//
// The camera service's record of one ISP block entry of a tuning dump: the tuning
// bundle that the frame's translators used and the block translator's own inputs.
//  - TuningTranslatorOpaqueMetadata<Inputs...>: the bundle and one value per input;
//    input<I>() reads the I-th.
//  - GtnrNmapTuningInput: what the noise-map stage of the temporal denoiser reads
//    besides its tuning.
// The entry's name says which instance stands behind a record (the aliases below).
//
// Example:
//   cadmo::DpcTranslatorMetadata record(bundle, cadmo::DpcInput{...});
//   record.input<0>().bayer_width;
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "cadmo/bayer_records.h"
#include "cadmo/geometry.h"
#include "cadmo/gtnr_records.h"
#include "cadmo/isp_records.h"
#include "cadmo/tuning.h"
#include "cadmo/tuning_metadata.h"
#include "cadmo/yuv_detail_records.h"

namespace kestcam {
class LscTables;
}  // namespace kestcam

namespace cadmo {

template <typename... Inputs>
class TuningTranslatorOpaqueMetadata : public OpaqueMetadata {
 public:
  explicit TuningTranslatorOpaqueMetadata(std::shared_ptr<const TuningBundle> tuning_bundle,
                                          Inputs... inputs)
      : tuning_bundle_(std::move(tuning_bundle)), inputs_(std::move(inputs)...) {}

  // Null when the camera service handed no bundle.
  const TuningBundle* tuning_bundle() const { return tuning_bundle_.get(); }

  template <std::size_t I>
  const auto& input() const {
    return std::get<I>(inputs_);
  }

 private:
  std::shared_ptr<const TuningBundle> tuning_bundle_;
  std::tuple<Inputs...> inputs_;
};

struct GtnrNmapTuningInput {
  GenericRect<int> itsc_out_crop;
  GenericSize<int> itsc_out_resolution;
  GenericSize<int> gp_input_resolution;
  std::array<double, 2> noise_model = {0, 0};
};

// The records by entry name.
using BlcTranslatorMetadata =  // Bayer pattern, sensor type, sensor bit depth, digital gain
    TuningTranslatorOpaqueMetadata<kestcam::BayerPattern, kestcam::SensorType, int, float>;
using PlainTranslatorMetadata = TuningTranslatorOpaqueMetadata<>;  // blocks without inputs
using DisparityTranslatorMetadata =  // ... as Blc, then Bayer width and height
    TuningTranslatorOpaqueMetadata<kestcam::BayerPattern, kestcam::SensorType, int, float, int, int>;
using CscTranslatorMetadata =  // input bit depth, output bit depth, YUV plane order
    TuningTranslatorOpaqueMetadata<int, int, int>;
using DmscTranslatorMetadata = TuningTranslatorOpaqueMetadata<DmscInput>;
using DpcTranslatorMetadata = TuningTranslatorOpaqueMetadata<DpcInput>;
using GtnrGpyrTranslatorMetadata = TuningTranslatorOpaqueMetadata<GtnrGpyrInput>;
using GtnrAlignTranslatorMetadata = TuningTranslatorOpaqueMetadata<GtnrAlignInput>;
using GtnrMergeTranslatorMetadata = TuningTranslatorOpaqueMetadata<GtnrMergeInput>;
using GtnrNmapTranslatorMetadata =  // the LSC tables may be null (nothing copied)
    TuningTranslatorOpaqueMetadata<GtnrNmapTuningInput, std::vector<float>,
                                   cadmo_api::ColorCorrectionTransformParams,
                                   cadmo_api::WhiteBalanceConfig,
                                   std::shared_ptr<const kestcam::LscTables>>;
using GtnrSharpenerTranslatorMetadata = TuningTranslatorOpaqueMetadata<std::vector<float>>;
using HqdnsTranslatorMetadata =
    TuningTranslatorOpaqueMetadata<HqdnsConfig, cadmo_api::WhiteBalanceConfig>;
using LscTranslatorMetadata =  // the block may be empty
    TuningTranslatorOpaqueMetadata<LscInput, std::shared_ptr<const TuningBlock>>;
using LscStatsTranslatorMetadata = TuningTranslatorOpaqueMetadata<LscStatsInput>;
using LtmTranslatorMetadata = TuningTranslatorOpaqueMetadata<GenericRect<int>>;
using NfltrTranslatorMetadata =
    TuningTranslatorOpaqueMetadata<kestcam::BayerPattern, cadmo_api::WhiteBalanceConfig>;
using NsmixTranslatorMetadata = TuningTranslatorOpaqueMetadata<NsmixInput>;
using BayerPatternTranslatorMetadata =  // sensor gamma and sharpening
    TuningTranslatorOpaqueMetadata<kestcam::BayerPattern>;
using StkTranslatorMetadata =
    TuningTranslatorOpaqueMetadata<StkInputConfig, cadmo_api::ColorCorrectionTransformParams>;

}  // namespace cadmo
