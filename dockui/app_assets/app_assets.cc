/*
 * Works out the asset folder from the location of the binary that holds this code and hands it to
 * the process-wide root asset bundle. The two steps are joined by an optional, so a failed lookup
 * reaches start-up as an empty value and ends in a warning.
 */
#include "dockui/app_assets/app_assets.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "platform/toolkit/localization/asset_bundle.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui {
namespace {

const toolkit::Logger& Log() { return toolkit::Logger::Get("AppAssets"); }

}  // namespace

std::optional<std::string> AppAssetFolder() {
  // The file that holds this very function: the module when linked into it.
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&AppAssetFolder), &info) == 0 || info.dli_fname == nullptr ||
      info.dli_fname[0] == '\0') {
    return std::nullopt;
  }
  std::error_code ec;
  // The loader may report a relative name, which is resolved against the current working directory
  // at the time of the call.
  std::filesystem::path file = std::filesystem::absolute(info.dli_fname, ec);
  if (ec) return std::nullopt;
  return (file.parent_path() / kAppAssetFolderName).string();
}

void UseAppAssetFolder(const std::optional<std::string>& folder) {
  if (toolkit::RootAssetBundle::AssetFolderSet()) {
    Log().info("Assets from " + toolkit::RootAssetBundle::AssetFolder() + " (set before start)");
    return;
  }
  if (!folder) {
    Log().warning("The app's asset folder is unknown: the module's file could not be found; pictures stay blank");
    return;
  }
  std::error_code ec;
  // With the error_code overload a failed check does not throw; it counts as a missing folder.
  if (!std::filesystem::is_directory(*folder, ec)) {
    Log().warning("The app's asset folder " + *folder + " is missing; pictures stay blank");
    return;
  }
  toolkit::RootAssetBundle::SetAssetFolder(*folder);
  Log().info("Assets from " + *folder);
}

}  // namespace dockui
