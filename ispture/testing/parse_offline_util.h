// ispture/testing/parse_offline_util.h
//
// The input side of the offline harness, which replays the tuning of a captured
// frame outside the camera service:
//  - CreateBvqTuningBlockFromAny(): a stored block message (an Any holding one of
//    the registry's block messages) as a live tuning block;
//  - gtnr::ParseOffline*(): the JSON form of one offline input message parsed
//    into the values the translators take, or into a tuning block.
//
// Example:
//   auto block = cadmo_testing::CreateBvqTuningBlockFromAny(any);   // WbTuning block
//   auto wb = cadmo_testing::gtnr::ParseOfflineWhiteBalanceConfig(
//       R"({"dynamicParam": {"wbGains": [2.0, 1.0, 1.5]}})");     // gains 2, 1, 1, 1.5
#pragma once

#include <google/protobuf/any.pb.h>
#include <google/protobuf/util/json_util.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cadmo/containers.h"
#include "cadmo/geometry.h"
#include "cadmo/status.h"
#include "cadmo/tuning.h"
#include "cadmo/tuning_metadata.h"
#include "ispture/export.h"
#include "ispture/framework/isp_tuning_block.h"
#include "ispture/v9_shared/bvq/protos/gamma_param.pb.h"
#include "ispture/v9_shared/bvq/protos/gtnr_param.pb.h"
#include "ispture/v9_shared/bvq/protos/gtnr_sharpener_param.pb.h"
#include "ispture/v9_shared/bvq/protos/rgb_yuv_conversion_param.pb.h"
#include "ispture/v9_shared/protos/lsc_tables.pb.h"

namespace cadmo_testing {

using TuningBlockFactory =
    std::function<cadmo::StatusOr<std::unique_ptr<cadmo::TuningBlock>>(const google::protobuf::Any&)>;
// Full message name ("kestcam.brindlecove.BlcTuning") -> factory.
using TuningBlockFactoryMap = cadmo::FlatHashMap<std::string, TuningBlockFactory>;

namespace internal {

// The block of the message type the Any's type URL names (after its last "/"):
// invalid-argument (the URL) without a "/", not-found (the type name) when no
// factory is registered, else what the factory returns.
ISPTURE_EXPORT cadmo::StatusOr<std::unique_ptr<cadmo::TuningBlock>> CreateTuningBlockFromAny(
    const google::protobuf::Any& any, const TuningBlockFactoryMap& registry);

// Registers X's factory under X's full name, replacing any factory there. The
// factory unpacks the Any into a new block of X; unknown "Unpack failed: <name>"
// when the Any does not hold an X.
template <typename X>
void RegisterFactory(TuningBlockFactoryMap* registry) {
  const std::string name = X::descriptor()->full_name();
  (*registry)[name] = [name](const google::protobuf::Any& any)
      -> cadmo::StatusOr<std::unique_ptr<cadmo::TuningBlock>> {
    auto block = std::make_unique<cadmo::IspTuningBlock<X>>();
    if (!any.UnpackTo(block->mutable_tuning())) {
      return cadmo::Status(cadmo::StatusBuilder(cadmo::StatusCode::kUnknown,
                                                {__LINE__, "ispture/testing/parse_offline_util"})
                           << "Unpack failed: " << name);
    }
    return std::unique_ptr<cadmo::TuningBlock>(std::move(block));
  };
}

// A new block of X from the JSON form of X; for an empty text a disabled block
// (X's enable and its static_param's enable present and false); empty on a
// parse failure.
template <typename X>
std::unique_ptr<cadmo::IspTuningBlock<X>> CreateTuningBlockFromJsonProto(std::string_view json);

// Sets static_param.enable of a block message (creating static_param); through
// reflection, as the schema marks the field deprecated.
void SetStaticEnable(google::protobuf::Message* tuning, bool enable);

}  // namespace internal

// Registers the registry's block message types.
void RegisterBvqTuningBlocks(TuningBlockFactoryMap* registry);

// CreateTuningBlockFromAny() over the built-in registry of the block types.
ISPTURE_EXPORT cadmo::StatusOr<std::unique_ptr<cadmo::TuningBlock>> CreateBvqTuningBlockFromAny(
    const google::protobuf::Any& any);

namespace gtnr {

// The nine gains of CcmTuning.dynamic_param.ccm_gains.
ISPTURE_EXPORT cadmo::StatusOr<cadmo_api::ColorCorrectionTransformParams>
ParseOfflineColorCorrectionTransformParams(std::string_view json);
// (g0, g1, g1, g2) of the first three WbTuning.dynamic_param.wb_gains.
ISPTURE_EXPORT cadmo::StatusOr<cadmo_api::WhiteBalanceConfig> ParseOfflineWhiteBalanceConfig(
    std::string_view json);
// TranslatorInput.gtm_gain_lut (exactly 256 values) into `gtm_gain_lut`; left
// untouched on failure.
ISPTURE_EXPORT cadmo::Status ParseOfflineTranslatorInput(std::string_view json,
                                                         std::array<float, 256>& gtm_gain_lut);
// TranslatorInput.sharpener_gtm_gain_lut (exactly 257 values).
ISPTURE_EXPORT cadmo::Status ParseOfflineTranslatorSharpenerInput(
    std::string_view json, std::array<float, 257>& sharpener_gtm_gain_lut);
// Blocks of the JSON text (see CreateTuningBlockFromJsonProto); the GTNR block
// also gets 32 noise-scale gains of 1.0 when it has none.
ISPTURE_EXPORT std::unique_ptr<cadmo::IspTuningBlock<kestcam::brindlecove::GammaTuning>>
ParseOfflineBvqGammaTuningBlock(std::string_view json);
ISPTURE_EXPORT std::unique_ptr<cadmo::IspTuningBlock<kestcam::brindlecove::GtnrTuning>>
ParseOfflineBvqGtnrTuningBlock(std::string_view json);
ISPTURE_EXPORT std::unique_ptr<cadmo::IspTuningBlock<kestcam::brindlecove::GtnrSharpenerTuning>>
ParseOfflineBvqGtnrSharpenerTuningBlock(std::string_view json);
ISPTURE_EXPORT std::unique_ptr<cadmo::IspTuningBlock<kestcam::brindlecove::RgbYuvConversionTuning>>
ParseOfflineBvqRgbYuvConversionTuningBlock(std::string_view json);
ISPTURE_EXPORT cadmo::StatusOr<kestcam::LscTables> ParseOfflineLscTables(std::string_view json);
// The frame geometry and noise model, set in this order; the outputs of the
// steps before a failing one keep their new values.
ISPTURE_EXPORT cadmo::Status ParseOfflineCameraFrameConfig(std::string_view json,
                                                           cadmo::GenericSize<int>& ipp_output_size,
                                                           cadmo::GenericRect<int>& itsc_crop,
                                                           cadmo::GenericSize<int>& itsc_output_size,
                                                           std::array<double, 2>& noise_model);

}  // namespace gtnr
}  // namespace cadmo_testing
