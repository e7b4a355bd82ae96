// ImageWidgetTest: a widget test of the image widgets over their own pictures
// (the app's assets are read from the widgets' folders for the test's life),
// with the image cache emptied before the test and forgotten after it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/toolkit/images/image_cache.h"
#include "platform/toolkit/localization/asset_bundle.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace dockui::presenter::testing {

class ImageWidgetTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override {
    toolkit::ImageCache::Instance().clear();
    previousAssets_ = toolkit::RootAssetBundle::AssetFolder();
    toolkit::RootAssetBundle::SetAssetFolder(
        (std::filesystem::path(std::getenv("SYS_TEST_SOURCE_DIR")) / "..").lexically_normal().string());
  }
  void TearDown() override {
    toolkit::RootAssetBundle::SetAssetFolder(previousAssets_);
    toolkit::ImageCache::Instance().clear();
    toolkit::ImageCache::Instance().clearLiveImages();
  }

 private:
  std::string previousAssets_;
};

}  // namespace dockui::presenter::testing
