/*
 * Reaches into a lens-shading tuning message, keeps tuning blocks under their names, and tests a
 * bypass mask against a table of block bits. The lens-shading methods hold no state of their own:
 * each goes through lsc_tuning() or mutable_lsc_tuning(), which the derived class backs with its
 * message. The bundle shares ownership of its blocks with whoever looks them up. The bypass test
 * depends on neither and reads only its arguments and a table built once.
 */
#include "ispture/framework/isp_tuning_block.h"

#include <initializer_list>

#include "ispture/framework/bvq_tuning_blocks.h"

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

// Both size checks come before the first mutable access, so a refused size leaves the message as
// it was. Zero is accepted and leaves all four lists empty.
Status LscTuningBlockInternal::InitializeDefaultTuning(GenericSize<int> size) {
  if (size.width < 0 || size.height < 0) {
    return InvalidArgumentError("Specified height or width < 0.");
  }
  // Saturated: a product beyond what a list can hold is refused, not wrapped.
  const int64_t product = int64_t{size.width} * int64_t{size.height};
  // The product is taken in 64 bits, so 65536 x 32768 = 2147483648 is seen as one above INT32_MAX
  // and refused, and the narrowing to int below cannot lose bits.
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
    // With 6 nodes, a list of 4 values keeps them and gains two of 1.0, while a list of 8 loses
    // its last two.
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
  // The name is copied out first because the block is moved from in the next statement. The block
  // must not be null, as it is dereferenced here.
  std::string name = block->GetName();
  blocks_.try_emplace(std::move(name), std::move(block));
  return OkStatus();
}

namespace brindlecove {

bool IsSubBlockBypassed(uint32_t bypass_mask, std::string_view block_name) {
  // Built once, on first use, and kept until the process ends.
  static const auto* const kBits = [] {
    auto* bits = new FlatHashMap<std::string, uint32_t>();
    for (const internal::BvqBlockEntry& entry : internal::kBvqBlocks) {
      // An entry with bypass bit 24 is stored as the mask 0x01000000. The shift is defined only
      // for bits 0 to 31.
      bits->emplace(std::string(entry.name), 1u << entry.bypass_bit);
    }
    return bits;
  }();
  auto it = kBits->find(absl::string_view(block_name.data(), block_name.size()));
  // A name that is not in the table counts as not bypassed, whatever the mask holds.
  return it != kBits->end() && (bypass_mask & it->second) != 0;
}

}  // namespace brindlecove
}  // namespace cadmo
