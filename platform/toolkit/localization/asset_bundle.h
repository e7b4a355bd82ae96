// platform/toolkit/localization/asset_bundle.h
//
// The app's assets by key:
// - AssetBundle: load(key) yields the asset's bytes;
// - RootAssetBundle: the bundle over the app's asset folder, chosen at start
//   (SetAssetFolder; tests point it at fixtures; until one is set it is
//   "assets" of the working folder). A key names a file below the
//   folder; keys that would leave it ("..", absolute paths, NUL) are not found;
// - AssetLoadError: the toolkit's error for an asset that cannot be loaded,
//   naming the key.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/future.h"

namespace toolkit {

class AssetLoadError final : public Error {
 public:
  explicit AssetLoadError(const std::string& key);
  std::string typeName() const override { return "AssetLoadError"; }
};

class AssetBundle {
 public:
  virtual ~AssetBundle() = default;
  virtual Future<std::shared_ptr<const std::vector<uint8_t>>> load(const std::string& key) = 0;
};

class RootAssetBundle final : public AssetBundle {
 public:
  // The app's bundle, over the folder set last.
  static std::shared_ptr<RootAssetBundle> Instance();
  static void SetAssetFolder(std::string folder);
  static std::string AssetFolder();
  // Whether SetAssetFolder has chosen the folder (rather than the default).
  static bool AssetFolderSet();
  Future<std::shared_ptr<const std::vector<uint8_t>>> load(const std::string& key) override;
};

}  // namespace toolkit
