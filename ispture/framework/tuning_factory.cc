// The provider and controller factories.
#include "ispture/framework/tuning_factory.h"

#include <string>
#include <vector>

#include "cadmo/log.h"
#include "cadmo/system_properties.h"
#include "ispture/framework/bvq_sensor_eeprom_calibration.h"
#include "ispture/framework/bvq_tuning_blocks.h"
#include "ispture/framework/common_tuning_controller.h"
#include "ispture/framework/tuning_eeprom_util.h"
#include "ispture/v9_shared/bvq/protos/tuning_tree_set.pb.h"
#include "ispture/framework/v9agui_tuning.h"
#include "platform/device/device_path.h"

namespace cadmo {
namespace {

constexpr const char* kRedirectDir = "/data/vendor/camera/etc/";
constexpr const char* kApexDir = "/apex/com.veltra.marlo.camera.hal/etc/lib64/camera/";
constexpr const char* kInstanceName = "bvq-tuning-controller";

// A property that is unset or does not read as a bool counts as false, so each debug switch is off
// by default.
bool ReadFlag(std::string_view name) {
  auto v = SystemProperties::GetInstance().GetAs<bool>(name);
  return v.ok() && *v;
}

// The tuning-parameter property first; the input property only when the first
// did not decide.
bool RemoteTuningRequested() {
  return ReadFlag("vendor.camera.debug.v9a_network.isp_tuning_param") ||
         ReadFlag("vendor.camera.debug.v9a_network.isp_input");
}

}  // namespace

// CreateTuningProvider only asks whether the result is 0; platforms 1 and 2 get the same provider
// class. A product without a case here falls to the default and gets no chip provider, though
// remote tuning is still open to it.
int ProductPlatform(ProductId product) {
  switch (product) {
    case ProductId::kProductA: case ProductId::kProductB: case ProductId::kProductC:
    case ProductId::kProductE: case ProductId::kProductF: case ProductId::kProductG:
    case ProductId::kProductI: case ProductId::kProductN:
      return 1;
    case ProductId::kProductH: case ProductId::kProductK: case ProductId::kProductL:
    case ProductId::kProductM: case ProductId::kProductO: case ProductId::kProductP:
      return 2;
    default:
      return 0;
  }
}

// Chooses between the remote and the chip provider and reports each failure as an empty pointer.
// The controller is built even then, so callers of this function must test the result themselves.
std::unique_ptr<kestcam::TuningProviderBase> CreateTuningProvider(ProductId product,
                                                                  const LensShadingCalibrationMap& calibration) {
  std::string dir = kApexDir;
  if (ReadFlag("vendor.camera.debug.redirect_tuning_binary")) {
    LogLine(LogSeverity::kInfo, "ispture/tuning_provider_factory", PublishedLine(0),
            std::string("Redirecting tuning binary paths to ") + kRedirectDir);
    dir = kRedirectDir;
  }
  // A single folder is handed on, not a list of files; the provider's load lists the folder and
  // sorts its files by name.
  const std::vector<std::string> paths = {platform::device::Resolve(dir)};
  // The remote branch returns before the calibration is converted, so EEPROM data has no effect on
  // remote tuning. If the remote provider cannot be made, the chip provider is not tried in its
  // place.
  if (RemoteTuningRequested()) {
    auto remote = kestcam::V9aguiTuningProvider::CreateTuningProvider(
        paths, kestcam::brindlecove::TuningTreeSet::descriptor(),
        v9a_coordinator::CommunicationManager::GetSharedInstance());
    if (!remote.ok()) return nullptr;
    return std::move(*remote);
  }
  // Empty when no module gave usable tables; the chip provider is then created with a null map.
  auto eeprom = internal::BuildTuningEepromData(product, calibration);
  if (ProductPlatform(product) == 0) return nullptr;
  // Only a raw pointer is passed, and the map is freed when this function returns, so the provider
  // may read it during creation but must not keep it.
  auto chip = kestcam::brindlecove::TuningProvider::Create(paths, eeprom.get());
  if (!chip.ok()) return nullptr;
  return std::move(*chip);
}

StatusOr<std::shared_ptr<TuningController>> CreateTuningController(ProductId product,
                                                                   const LensShadingCalibrationMap& calibration) {
  // May be empty. Both controllers below take ownership of it, and both are built over the same
  // block tuple, name map and bypass test.
  std::unique_ptr<kestcam::TuningProviderBase> provider = CreateTuningProvider(product, calibration);
  const FlatHashMap<std::string_view, size_t> names = internal::BuildBvqBlockNameMap();
  if (RemoteTuningRequested()) {
    return std::shared_ptr<TuningController>(
        std::make_shared<kestcam::V9aGuiTuningController<internal::BvqBlockTuple, internal::BvqBlockPointerTuple>>(
            kInstanceName, product, std::move(provider), names, &internal::BuildBvqTuningBlocksTuple,
            &brindlecove::IsSubBlockBypassed, v9a_coordinator::CommunicationManager::GetSharedInstance()));
  }
  return std::shared_ptr<TuningController>(
      std::make_shared<CommonTuningController<internal::BvqBlockTuple, internal::BvqBlockPointerTuple>>(
          kInstanceName, product, std::move(provider), names, &internal::BuildBvqTuningBlocksTuple,
          &brindlecove::IsSubBlockBypassed));
}

}  // namespace cadmo
