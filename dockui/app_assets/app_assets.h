// dockui/app_assets/app_assets.h
//
// Where the running app finds its assets. The build gathers every component's
// assets into one folder, "assets" beside the module's file (libdockui.so);
// at start the app points the root asset bundle at it.
// - AppAssetFolder(): "<folder of the file holding this code>/assets", or
//   nullopt when the file cannot be told;
// - UseAppAssetFolder(folder): at start, unless a folder was already set (a
//   test's, an embedder's), makes `folder` the root bundle's folder and logs
//   it. A folder that does not exist is logged as a warning and left unset:
//   the app starts, drawing no pictures.
#pragma once

#include <optional>
#include <string>

namespace dockui {

inline constexpr char kAppAssetFolderName[] = "assets";

std::optional<std::string> AppAssetFolder();
void UseAppAssetFolder(const std::optional<std::string>& folder);

}  // namespace dockui
