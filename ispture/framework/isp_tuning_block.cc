#include "ispture/framework/isp_tuning_block.h"

#include <initializer_list>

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

namespace cadmo {

const kestcam::LscTables& LscTuningBlockInternal::GetLscTables() const {
  // Default instances all the way down when a level is absent.
  return lsc_tuning().dynamic_param().lsc_tables();
}

kestcam::LscTables* LscTuningBlockInternal::GetMutableLscTables() {
  return mutable_lsc_tuning()->mutable_dynamic_param()->mutable_lsc_tables();
}

kestcam::DimloStaticParam* LscTuningBlockInternal::GetMutableDimloStaticParam() {
  return mutable_lsc_tuning()->mutable_static_param()->mutable_dimlo_static_param();
}

kestcam::DimloDynamicParam* LscTuningBlockInternal::GetMutableDimloDynamicParam() {
  return mutable_lsc_tuning()->mutable_dynamic_param()->mutable_dimlo_dynamic_param();
}

bool LscTuningBlockInternal::IsDimloEnabled() const { return lsc_tuning().static_param().enable_dimlo(); }

void LscTuningBlockInternal::SetDimloEnabled(bool enabled) {
  mutable_lsc_tuning()->mutable_static_param()->set_enable_dimlo(enabled);
}

bool LscTuningBlockInternal::IsEnabled() const { return lsc_tuning().enable(); }

void LscTuningBlockInternal::SetEnabled(bool enabled) { mutable_lsc_tuning()->set_enable(enabled); }

bool LscTuningBlockInternal::IsAlscEnabled() const { return lsc_tuning().static_param().enable_alsc(); }

void LscTuningBlockInternal::SetAlscEnabled(bool enabled) {
  mutable_lsc_tuning()->mutable_static_param()->set_enable_alsc(enabled);
}

Status LscTuningBlockInternal::InitializeDefaultTuning(GenericSize<int> size) {
  if (size.width < 0 || size.height < 0) {
    return InvalidArgumentError("Specified height or width < 0.");
  }
  // Saturated: a product beyond what a list can hold is refused, not wrapped.
  const int64_t product = int64_t{size.width} * int64_t{size.height};
  if (product > INT32_MAX) return InvalidArgumentError("Specified height x width is too large.");
  kestcam::brindlecove::LscTuning* tuning = mutable_lsc_tuning();
  tuning->mutable_static_param()->set_enable_alsc(false);
  tuning->set_enable(true);
  kestcam::LscTables* tables = GetMutableLscTables();
  tables->set_width(size.width);
  tables->set_height(size.height);
  const int nodes = static_cast<int>(product);
  for (google::protobuf::RepeatedField<float>* list :
       {tables->mutable_lsc_grid_gain_r(), tables->mutable_lsc_grid_gain_gr(),
        tables->mutable_lsc_grid_gain_gb(), tables->mutable_lsc_grid_gain_b()}) {
    list->Resize(nodes, 1.0f);  // present values stay, a longer list is cut
  }
  return OkStatus();
}

const kestcam::DimloStaticParam& LscTuningBlockInternal::GetDimloStaticParam() const {
  return *const_cast<LscTuningBlockInternal*>(this)->GetMutableDimloStaticParam();
}

const kestcam::DimloDynamicParam& LscTuningBlockInternal::GetDimloDynamicParam() const {
  return *const_cast<LscTuningBlockInternal*>(this)->GetMutableDimloDynamicParam();
}

std::shared_ptr<const TuningBlock> IspTuningBundle::GetBlock(std::string_view name) const {
  // The map's heterogeneous look-up takes the base library's string view.
  auto it = blocks_.find(absl::string_view(name.data(), name.size()));
  return it == blocks_.end() ? nullptr : it->second;
}

Status IspTuningBundle::AddBlock(std::shared_ptr<const TuningBlock> block) {
  std::string name = block->GetName();
  blocks_.try_emplace(std::move(name), std::move(block));
  return OkStatus();
}

// The other 24 block types, compiled here once.
template class IspTuningBlock<kestcam::brindlecove::BlcTuning>;
template class IspTuningBlock<kestcam::brindlecove::CcmTuning>;
template class IspTuningBlock<kestcam::brindlecove::ClutTuning>;
template class IspTuningBlock<kestcam::brindlecove::DisparityTuning>;
template class IspTuningBlock<kestcam::brindlecove::DmscTuning>;
template class IspTuningBlock<kestcam::brindlecove::DpcTuning>;
template class IspTuningBlock<kestcam::brindlecove::EdgedetTuning>;
template class IspTuningBlock<kestcam::brindlecove::GammaTuning>;
template class IspTuningBlock<kestcam::brindlecove::GtnrTuning>;
template class IspTuningBlock<kestcam::brindlecove::GtnrSharpenerTuning>;
template class IspTuningBlock<kestcam::brindlecove::HqdnsTuning>;
template class IspTuningBlock<kestcam::brindlecove::LscStatsTuning>;
template class IspTuningBlock<kestcam::brindlecove::LtmDeltaYTuning>;
template class IspTuningBlock<kestcam::brindlecove::LtmTuning>;
template class IspTuningBlock<kestcam::brindlecove::NfltrTuning>;
template class IspTuningBlock<kestcam::brindlecove::NsmixTuning>;
template class IspTuningBlock<kestcam::brindlecove::PrcTuning>;
template class IspTuningBlock<kestcam::brindlecove::RgbYuvConversionTuning>;
template class IspTuningBlock<kestcam::brindlecove::SensorGammaTuning>;
template class IspTuningBlock<kestcam::brindlecove::SharpTuning>;
template class IspTuningBlock<kestcam::brindlecove::SkindTuning>;
template class IspTuningBlock<kestcam::brindlecove::SnaddTuning>;
template class IspTuningBlock<kestcam::brindlecove::StkTuning>;
template class IspTuningBlock<kestcam::brindlecove::WbTuning>;

namespace brindlecove {

bool IsSubBlockBypassed(uint32_t bypass_mask, std::string_view block_name) {
  // Built once, on first use, and kept until the process ends.
  static const auto* const kBits = new FlatHashMap<std::string, uint32_t>({
      {"BlcTuning", 1u << 0},
      {"CcmTuning", 1u << 1},
      {"ClutTuning", 1u << 2},
      {"DisparityTuning", 1u << 3},
      {"DmscTuning", 1u << 4},
      {"DpcTuning", 1u << 5},
      {"EdgedetTuning", 1u << 6},
      {"GammaTuning", 1u << 7},
      {"GtnrSharpenerTuning", 1u << 8},
      {"GtnrTuning", 1u << 9},
      {"HqdnsTuning", 1u << 10},
      {"LscTuning", 1u << 11},
      {"LscStatsTuning", 1u << 12},
      {"LtmTuning", 1u << 13},
      {"LtmDeltaYTuning", 1u << 14},
      {"NfltrTuning", 1u << 15},
      {"NsmixTuning", 1u << 16},
      {"PrcTuning", 1u << 17},
      {"RgbYuvConversionTuning", 1u << 18},
      {"SensorGammaTuning", 1u << 24},
      {"SharpTuning", 1u << 19},
      {"SkindTuning", 1u << 20},
      {"SnaddTuning", 1u << 21},
      {"StkTuning", 1u << 22},
      {"WbTuning", 1u << 23},
  });
  auto it = kBits->find(absl::string_view(block_name.data(), block_name.size()));
  return it != kBits->end() && (bypass_mask & it->second) != 0;
}

}  // namespace brindlecove
}  // namespace cadmo
