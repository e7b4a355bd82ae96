// ispture/framework/bvq_tuning_blocks.h
//
// The block registry of the chip's tuning: the 25 block messages that the
// controller tunes, in registry order (index 0 BlcTuning to 24 WbTuning), as a
// tuple of blocks, a tuple of shared blocks and a name-to-index map. The registry
// order is not the order of the bypass bits.
//
// Example:
//   auto names = cadmo::internal::BuildBvqBlockNameMap();
//   names.at("LscStatsTuning");  // 11
//   auto blocks = cadmo::internal::BuildBvqTuningBlocksTuple();  // 25 empty blocks
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <tuple>
#include <utility>

#include "cadmo/containers.h"
#include "ispture/framework/isp_tuning_block.h"
#include "ispture/v9_shared/bvq/protos/blc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/ccm_param.pb.h"
#include "ispture/v9_shared/bvq/protos/clut_param.pb.h"
#include "ispture/v9_shared/bvq/protos/disparity_param.pb.h"
#include "ispture/v9_shared/bvq/protos/dmsc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/dpc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/edgedet_param.pb.h"
#include "ispture/v9_shared/bvq/protos/gamma_param.pb.h"
#include "ispture/v9_shared/bvq/protos/gtnr_param.pb.h"
#include "ispture/v9_shared/bvq/protos/gtnr_sharpener_param.pb.h"
#include "ispture/v9_shared/bvq/protos/hqdns_param.pb.h"
#include "ispture/v9_shared/bvq/protos/lsc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/lsc_stats_param.pb.h"
#include "ispture/v9_shared/bvq/protos/ltm_delta_y_param.pb.h"
#include "ispture/v9_shared/bvq/protos/ltm_param.pb.h"
#include "ispture/v9_shared/bvq/protos/nfltr_param.pb.h"
#include "ispture/v9_shared/bvq/protos/nsmix_param.pb.h"
#include "ispture/v9_shared/bvq/protos/prc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/rgb_yuv_conversion_param.pb.h"
#include "ispture/v9_shared/bvq/protos/sensor_gamma_param.pb.h"
#include "ispture/v9_shared/bvq/protos/sharp_param.pb.h"
#include "ispture/v9_shared/bvq/protos/skind_param.pb.h"
#include "ispture/v9_shared/bvq/protos/snadd_param.pb.h"
#include "ispture/v9_shared/bvq/protos/stk_param.pb.h"
#include "ispture/v9_shared/bvq/protos/wb_param.pb.h"

namespace cadmo::internal {

// The block types of a list of block messages, in list order.
template <typename... Messages>
class TuningTypesOf {
 public:
  using BlockTuple = std::tuple<IspTuningBlock<Messages>...>;
  using BlockPointerTuple = std::tuple<std::shared_ptr<const IspTuningBlock<Messages>>...>;
  static constexpr size_t kCount = sizeof...(Messages);

  // One default-constructed block (empty message, no arena) per type.
  static BlockTuple BuildTuple() { return BlockTuple(IspTuningBlock<Messages>()...); }
};

namespace bvq = kestcam::brindlecove;
using TuningTypes = TuningTypesOf<
    bvq::BlcTuning, bvq::CcmTuning, bvq::ClutTuning, bvq::DisparityTuning, bvq::DmscTuning,
    bvq::DpcTuning, bvq::EdgedetTuning, bvq::GammaTuning, bvq::GtnrSharpenerTuning, bvq::GtnrTuning,
    bvq::HqdnsTuning, bvq::LscStatsTuning, bvq::LscTuning, bvq::LtmTuning, bvq::LtmDeltaYTuning,
    bvq::NfltrTuning, bvq::NsmixTuning, bvq::PrcTuning, bvq::RgbYuvConversionTuning,
    bvq::SensorGammaTuning, bvq::SharpTuning, bvq::SkindTuning, bvq::SnaddTuning, bvq::StkTuning,
    bvq::WbTuning>;

using BvqBlockTuple = TuningTypes::BlockTuple;
using BvqBlockPointerTuple = TuningTypes::BlockPointerTuple;

// Block message name (without package) -> registry index.
FlatHashMap<std::string_view, size_t> BuildBvqBlockNameMap();
BvqBlockTuple BuildBvqTuningBlocksTuple();

}  // namespace cadmo::internal
