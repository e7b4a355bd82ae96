// ispture/framework/v9agui_tuning.h
//
// The remote tuning link to a PC tuning tool over the camera's network link:
//  - V9aguiTuningProvider: a tuning data provider that sends the use cases it
//    loads and every block it fills, and takes back what the tool edited;
//  - V9aGuiTuningController: a controller that sends each request's
//    coordinates and tuning use case and tunes at the tool's overrides;
//  - LinkTag(): the 64-bit tag of a message name on the link.
// The properties "vendor.camera.debug.v9a_network.isp_tuning_param" and
// "vendor.camera.debug.v9a_network.isp_input" switch the two directions on; each
// object reads them once, at construction.
//
// Example:
//   kestcam::LinkTag("[kestcam.TuningUsecase]");   // same tag on every call
//   auto p = kestcam::V9aguiTuningProvider::CreateTuningProvider({dir}, descriptor, manager);
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/descriptor.h>

#include "ispture/framework/common_tuning_controller.h"
#include "ispture/framework/rate_limit.h"
#include "ispture/framework/tuning_provider_base.h"
#include "ispture/v9_shared/protos/camera_state.pb.h"
#include "ispture/v9_shared/protos/tuning_usecase.pb.h"
#include "v9a_coordinator/communication_manager.h"

namespace kestcam {

// Hash of the name's bytes: start 0x100000001B3, per byte (tag ^ b) * 0xCBF29CE484222325.
uint64_t LinkTag(std::string_view name);
// "[" + full type name + "]" + key.
std::string LinkName(const google::protobuf::Message& message, std::string_view key = {});

class V9aguiTuningProvider : public TuningProviderBase {
 public:
  static cadmo::StatusOr<std::unique_ptr<TuningProviderBase>> CreateTuningProvider(
      const std::vector<std::string>& paths, const google::protobuf::Descriptor* tuning_tree_set_descriptor,
      v9a_coordinator::CommunicationManager* manager);

  // The tree sets' schema reaches the provider through Load, which parses with it.
  V9aguiTuningProvider(const google::protobuf::Descriptor* tuning_tree_set_descriptor,
                       v9a_coordinator::CommunicationManager* manager);

  // The base fill, then (with isp_tuning_param) one exchange of the filled block.
  cadmo::Status FillSubBlockTuning(const TuningUsecase& usecase, const CameraState& state,
                                   google::protobuf::Message* sub_block_tuning, bool fallback,
                                   bool bypass) const override;
  // Takes the tool's edited tree sets of the use case's forest; true when any
  // tree set was replaced.
  bool CheckUpdateTuningUsecaseData(const TuningUsecase& usecase, int64_t frame_number);

  bool isp_tuning_param_enabled() const { return isp_tuning_param_enabled_; }

 protected:
  void PostParseTuningUsecaseData(TuningUsecaseData* data) override;

 private:
  TuningUsecaseData received_usecase_data_;
  // An empty forest is said once for each of the three forests (SDR, HDR,
  // sensor only), not once a frame.
  cadmo::CauseLimiter empty_forests_said_{3, 10};
  // Serialises updates of the forests (the holder above is used only under it).
  std::mutex mutex_;
  bool isp_tuning_param_enabled_ = false;
  v9a_coordinator::CommunicationManager* manager_;
};

// A copy of `point` at the tool's coordinates and use case (as overrides), with a
// new unsignalled fence of its own.
cadmo::CommonTuningPoint GetOverriddenCommonTuningPoint(const LevelCoordinates& coordinates,
                                                        const TuningUsecase& usecase,
                                                        const cadmo::CommonTuningPoint& point);

template <typename BlockTuple, typename BlockPointerTuple>
class V9aGuiTuningController : public cadmo::CommonTuningController<BlockTuple, BlockPointerTuple> {
  using Base = cadmo::CommonTuningController<BlockTuple, BlockPointerTuple>;

 public:
  V9aGuiTuningController(std::string_view instance_name, cadmo::ProductId product_id,
                         std::unique_ptr<TuningProviderBase> provider,
                         const cadmo::FlatHashMap<std::string_view, size_t>& block_name_map,
                         BlockTuple (*create_blocks)(), bool (*is_sub_block_bypassed)(uint32_t, std::string_view),
                         v9a_coordinator::CommunicationManager* manager);

  // Always true: every request is tuned afresh.
  cadmo::StatusOr<bool> IsTuningPointUpdated(const cadmo::TuningPoint&, const cadmo::TuningPoint&) const override {
    return true;
  }
  cadmo::StatusOr<std::optional<cadmo::CommonTuningPoint>> CheckUpdateTuningData(
      const cadmo::CommonTuningPoint& point) const;
  cadmo::StatusOr<std::shared_ptr<const cadmo::TuningBundle>> FillSubBlocksTuning(
      const cadmo::CommonTuningPoint& point, const cadmo::FlatHashSet<std::string_view>& block_names) const override;

 private:
  cadmo::ProductId product_id_;
  v9a_coordinator::CommunicationManager* manager_;
  bool isp_tuning_param_enabled_ = false;
  bool isp_input_enabled_ = false;
};

}  // namespace kestcam
