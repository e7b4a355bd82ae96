// dockui/app_assets/testing/app_assets.h
//
// The app's whole asset set for tests: the folder that the build gathers every
// component's assets into (the dockui_assets target), which the shipped module
// reads. A screen under test then draws the pictures of every component it
// uses (the kit's checkbox and image placeholders, another feature's icons),
// as in the app.
// - GatheredAppAssetFolder(): $DOCKUI_APP_ASSETS when set and not empty,
//   else the build's gathered folder;
// - ScopedAppAssets: points the root asset bundle at that folder while it
//   lives and puts back the folder that was set before.
// Linking dockui_app_assets_testing builds the gathered folder first.
//
// Example:
//   class NotesPageTest : public toolkit::testing::WidgetTest {
//     dockui::testing::ScopedAppAssets assets_;
//   };
#pragma once

#include <cstdlib>
#include <string>

#include "platform/toolkit/localization/asset_bundle.h"

namespace dockui::testing {

inline std::string GatheredAppAssetFolder() {
  const char* folder = std::getenv("DOCKUI_APP_ASSETS");
  if (folder != nullptr && folder[0] != '\0') return folder;
  return DOCKUI_GATHERED_APP_ASSETS;
}

class ScopedAppAssets {
 public:
  ScopedAppAssets() : previous_(toolkit::RootAssetBundle::AssetFolder()) {
    toolkit::RootAssetBundle::SetAssetFolder(GatheredAppAssetFolder());
  }
  ~ScopedAppAssets() { toolkit::RootAssetBundle::SetAssetFolder(previous_); }
  ScopedAppAssets(const ScopedAppAssets&) = delete;
  ScopedAppAssets& operator=(const ScopedAppAssets&) = delete;

 private:
  std::string previous_;
};

}  // namespace dockui::testing
