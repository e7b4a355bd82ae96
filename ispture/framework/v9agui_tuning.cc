// The remote tuning link: provider and controller exchanges with the tuning tool.
#include "ispture/framework/v9agui_tuning.h"

#include <cmath>
#include <limits>
#include <utility>

#include "cadmo/log.h"
#include "cadmo/system_properties.h"
#include "ispture/framework/bvq_tuning_blocks.h"
#include "ispture/framework/tuning_controller_util.h"

namespace kestcam {
namespace {

// Each exchange and log line below reports one of these names together with a PublishedLine number
// as its source position.
constexpr const char* kProviderFile = "ispture/v9agui/v9agui_tuning_provider";
constexpr const char* kControllerFile = "ispture/v9agui/v9agui_tuning_controller";
constexpr uint32_t kProviderClass = 256;
constexpr uint32_t kControllerClass = 16;

// A property that is missing or does not read as a bool counts as off, so the link stays idle
// unless it is switched on.
bool ReadFlag(std::string_view name) {
  auto v = cadmo::SystemProperties::GetInstance().GetAs<bool>(name);
  return v.ok() && *v;
}

// Truncation toward zero, saturated to the int32 range; NaN gives 0.
int32_t TruncateToInt32(float value) {
  // NaN compares false with both bounds below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  // The bound is 2^31, which a float holds exactly. The int32 maximum 2147483647 has no float of
  // its own, so the test is >= against the next power of two.
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Saturates instead of wrapping: frame 2147483648 is sent as 2147483647, not as a negative number.
int32_t Frame32(int64_t frame) {
  if (frame > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (frame < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(frame);
}

// Sends the message under its name and the tag hashed from that name. The message goes by
// non-const pointer, so the tool's reply can land in the caller's object. A null manager gives
// false and leaves the message untouched. The callers below drop the result, so a failed exchange
// does not fail the tuning itself.
template <typename M>
bool Exchange(v9a_coordinator::CommunicationManager* manager, const char* file, int line, const char* function,
              uint32_t class_value, const std::string& name, M* message, int32_t frame) {
  return manager != nullptr &&
         manager->SendRecv(file, line, function, class_value, name, LinkTag(name), message, frame, 0, true);
}

}  // namespace

// The product wraps modulo 2^64, and reading bytes as unsigned char keeps values from 0x80 up from
// being sign-extended. Names from LinkName begin with "[" (0x5B), so their first xor gives
// 0x100000001E8. An empty name returns the start value. The two constants have the opposite roles
// to those in FNV-1a, so a stock FNV-1a function gives different tags.
uint64_t LinkTag(std::string_view name) {
  uint64_t tag = 0x100000001B3ull;
  for (unsigned char b : name) tag = (tag ^ b) * 0xCBF29CE484222325ull;
  return tag;
}

// Without a key, messages of one type share a name and therefore a tag; a key gives each use case
// its own.
std::string LinkName(const google::protobuf::Message& message, std::string_view key) {
  return "[" + message.GetDescriptor()->full_name() + "]" + std::string(key);
}

// Loading is a separate step after construction, so that virtual hooks such as
// PostParseTuningUsecaseData reach this class with its flag and manager already set. When the load
// fails, the half-filled provider is destroyed and the caller gets the load's status.
cadmo::StatusOr<std::unique_ptr<TuningProviderBase>> V9aguiTuningProvider::CreateTuningProvider(
    const std::vector<std::string>& paths, const google::protobuf::Descriptor* descriptor,
    v9a_coordinator::CommunicationManager* manager) {
  auto provider = std::make_unique<V9aguiTuningProvider>(descriptor, manager);
  if (cadmo::Status loaded = provider->Load(paths, descriptor, nullptr); !loaded.ok()) return loaded;
  return std::unique_ptr<TuningProviderBase>(std::move(provider));
}

// The manager is kept as a plain pointer and not owned, so it must outlive the provider; null is
// accepted and turns the exchanges into no-ops. The thread pool is configured whether or not the
// flag is on.
V9aguiTuningProvider::V9aguiTuningProvider(const google::protobuf::Descriptor* /*tuning_tree_set_descriptor*/,
                                           v9a_coordinator::CommunicationManager* manager)
    : isp_tuning_param_enabled_(ReadFlag("vendor.camera.debug.v9a_network.isp_tuning_param")),
      manager_(manager) {
  v9a_coordinator::ThreadPoolManager::Instance()->Configure();
}

// Offers a parsed use case to the tool, which may edit it in place. The name joins the message
// type and the encoded use case; CheckUpdateTuningUsecaseData builds its names from the same type
// and the forest's keys. No request belongs to a load, hence frame 0.
void V9aguiTuningProvider::PostParseTuningUsecaseData(TuningUsecaseData* data) {
  if (!isp_tuning_param_enabled_) return;
  Exchange(manager_, kProviderFile, cadmo::PublishedLine(53), "PostParseTuningUsecaseData", kProviderClass,
           LinkName(*data, EncodeUsecaseKey(data->tuning_usecase())), data, 0);
}

// The base fills the block first, so the tool sees finished values and its edits come last. A
// failed fill returns before anything is sent.
cadmo::Status V9aguiTuningProvider::FillSubBlockTuning(const TuningUsecase& usecase, const CameraState& state,
                                                       google::protobuf::Message* block, bool fallback,
                                                       bool bypass) const {
  cadmo::Status filled = TuningProviderBase::FillSubBlockTuning(usecase, state, block, fallback, bypass);
  if (!filled.ok()) return filled;
  if (isp_tuning_param_enabled_) {
    // The name holds the block's type alone, so the same block type of different use cases shares
    // one tag. The frame comes from the level coordinates: a frame count of 41.9 is sent as 41.
    Exchange(manager_, kProviderFile, cadmo::PublishedLine(66), "FillSubBlockTuning", kProviderClass, LinkName(*block),
             block, TruncateToInt32(state.level_coordinates().frame_count()));
  }
  return cadmo::OkStatus();
}

// Polls the link for edits to the use cases of one forest and writes them into the stored tree
// sets. One key that fails to unpack is logged and does not stop the others; a single replaced set
// is enough for true.
bool V9aguiTuningProvider::CheckUpdateTuningUsecaseData(const TuningUsecase& usecase, int64_t frame_number) {
  if (!isp_tuning_param_enabled_) return false;
  const TuningForestMap& forest = GetTargetTuningForestMap(usecase);
  if (forest.empty()) {
    // The forest's address tells the three forests apart.
    if (empty_forests_said_.ShouldLog(std::to_string(reinterpret_cast<uintptr_t>(&forest)))) {
      cadmo::LogLine(cadmo::LogSeverity::kError, kProviderFile, cadmo::PublishedLine(77), "TuningForestMap is empty.");
    }
    return false;
  }
  // Held over the whole loop, because the shared holder carries one key's payload from Clear to
  // ReplaceTreeSet and a second caller in between would mix two use cases.
  std::lock_guard<std::mutex> lock(mutex_);
  bool updated = false;
  for (const auto& [key, tree_set] : forest) {
    // The holder serves here only to supply the message type; its contents do not affect the name.
    const std::string name = LinkName(received_usecase_data_, key);
    auto header = manager_ != nullptr ? manager_->FindTagHeader(LinkTag(name)) : std::nullopt;
    // Keys without a fresh payload are skipped, so their stored trees are not replaced from an
    // emptied holder. With a null manager this skips each key and the result is false.
    if (!header.has_value() || !header->updated) continue;
    // Emptied first: the holder serves every use case, and a payload that does
    // not parse must find nothing of an earlier one to unpack.
    received_usecase_data_.Clear();
    Exchange(manager_, kProviderFile, cadmo::PublishedLine(90), "CheckUpdateTuningUsecaseData", kProviderClass, name,
             &received_usecase_data_, Frame32(frame_number));
    // The stored tree set itself takes the tool's trees, so that every use case
    // sharing it (a fallback of this one) tunes with the edit.
    if (ReplaceTreeSet(received_usecase_data_.tuning_tree_set(), tree_set.get())) {
      updated = true;
    } else {
      cadmo::LogLine(cadmo::LogSeverity::kError, kProviderFile, cadmo::PublishedLine(97),
                     "Failed to unpack tuning_tree_set. Name: " + key);
    }
  }
  return updated;
}

// Coordinates, sensor, sensor mode and camera use case come from the tool's messages; the
// request's own use case, tuning info, bring-up flag and frame number are kept. Edits to other
// fields of the tool's use case are dropped here.
cadmo::CommonTuningPoint GetOverriddenCommonTuningPoint(const LevelCoordinates& c, const TuningUsecase& usecase,
                                                        const cadmo::CommonTuningPoint& point) {
  cadmo::TuningCoordinates t;
  t.led_influence = c.led_influence();
  t.cct = c.cct();
  t.bv = c.bv();
  t.real_gain = c.real_gain();
  t.exp_ratio = c.exp_ratio();
  // Copied separately from cct, with no conversion: an edit of one leaves the other as it was.
  t.mired_cct = c.mired_cct();
  t.scaler_ratio = c.scaler_ratio();
  t.pre_scaler_ratio = c.pre_scaler_ratio();
  t.frame_count = TruncateToInt32(c.frame_count());
  t.exposure_time_msecs = c.exposure_time_msecs();
  t.drc_gain = c.drc_gain();
  t.dark_boost = c.dark_boost();
  t.portrait_gain = c.portrait_gain();
  t.ltm_digital_gain = c.ltm_digital_gain();
  t.lens_position = c.lens_position();
  // The one coordinate whose name differs between the two types.
  t.staggered_hdr_ratio = c.varrow_ratio();
  return cadmo::CommonTuningPoint(point.use_case_, point.tuning_info_, t, point.use_sensor_bringup_tuning_,
                                  cadmo::CameraSensor{usecase.camera_sensor()}, usecase.sensor_mode(),
                                  usecase.camera_usecase(), point.frame_number_);
}

// The provider moves into the base, and its type is not checked here; CheckUpdateTuningData does
// that on each call. The product id is kept because building a request's use case needs it.
template <typename BT, typename BPT>
V9aGuiTuningController<BT, BPT>::V9aGuiTuningController(
    std::string_view instance_name, cadmo::ProductId product_id, std::unique_ptr<TuningProviderBase> provider,
    const cadmo::FlatHashMap<std::string_view, size_t>& block_name_map, BT (*create_blocks)(),
    bool (*is_sub_block_bypassed)(uint32_t, std::string_view), v9a_coordinator::CommunicationManager* manager)
    : Base(instance_name, product_id, std::move(provider), block_name_map, create_blocks, is_sub_block_bypassed),
      product_id_(product_id),
      manager_(manager),
      isp_tuning_param_enabled_(ReadFlag("vendor.camera.debug.v9a_network.isp_tuning_param")),
      isp_input_enabled_(ReadFlag("vendor.camera.debug.v9a_network.isp_input")) {}

// Handles two independent directions: edited tuning data goes into the provider's trees, while
// edited coordinates and use case come back as a new point. An empty optional means the caller
// should tune at its own point.
template <typename BT, typename BPT>
cadmo::StatusOr<std::optional<cadmo::CommonTuningPoint>> V9aGuiTuningController<BT, BPT>::CheckUpdateTuningData(
    const cadmo::CommonTuningPoint& point) const {
  // Checked before the flags, so another provider type fails the request even with both directions
  // off.
  auto* provider = dynamic_cast<V9aguiTuningProvider*>(this->mutable_tuning_provider());
  if (provider == nullptr) {
    return cadmo::InternalError("The tuning_provider is nullptr or not in V9aguiTuningProvider type");
  }
  auto usecase = Base::GenerateTuningUseCase(point, product_id_);
  CADMO_RETURN_IF_ERROR(usecase.status(), cadmo::PublishedLine(123), kControllerFile);
  if (isp_tuning_param_enabled_ && provider->CheckUpdateTuningUsecaseData(**usecase, point.frame_number_)) {
    cadmo::LogLine(cadmo::LogSeverity::kVerbose, kControllerFile, cadmo::PublishedLine(129),
                   "TuningUsecaseData are updated");
  }
  if (!isp_input_enabled_) return std::optional<cadmo::CommonTuningPoint>();
  LevelCoordinates coordinates;
  cadmo::ConvertToLevelCoordinates(point.coordinates_, &coordinates);
  // A copy, since the exchange below may write into it.
  TuningUsecase tuning_usecase = **usecase;
  const int32_t frame = Frame32(point.frame_number_);
  // The two exchanges differ in type name and so in tag. If neither brings a reply, the point
  // below is still built, from the values that were sent.
  Exchange(manager_, kControllerFile, cadmo::PublishedLine(140), "CheckUpdateTuningData", kControllerClass,
           LinkName(coordinates), &coordinates, frame);
  Exchange(manager_, kControllerFile, cadmo::PublishedLine(143), "CheckUpdateTuningData", kControllerClass,
           LinkName(tuning_usecase), &tuning_usecase, frame);
  return std::optional<cadmo::CommonTuningPoint>(GetOverriddenCommonTuningPoint(coordinates, tuning_usecase, point));
}

// The link is consulted before the base fill, so edits and overrides already count for this
// request. An error from the check ends the request without a fill.
template <typename BT, typename BPT>
cadmo::StatusOr<std::shared_ptr<const cadmo::TuningBundle>> V9aGuiTuningController<BT, BPT>::FillSubBlocksTuning(
    const cadmo::CommonTuningPoint& point, const cadmo::FlatHashSet<std::string_view>& block_names) const {
  auto updated = CheckUpdateTuningData(point);
  CADMO_RETURN_IF_ERROR(updated.status(), cadmo::PublishedLine(100), kControllerFile);
  return Base::FillSubBlocksTuning(updated->has_value() ? **updated : point, block_names);
}

// The member templates are defined in this source file, so another pair of block tuples needs its
// own instantiation line here to link.
template class V9aGuiTuningController<cadmo::internal::BvqBlockTuple, cadmo::internal::BvqBlockPointerTuple>;

}  // namespace kestcam
