/*
 * Reads an asset in one synchronous pass: the key is checked, joined to the process-wide folder
 * and the whole file is copied into memory, so the returned future is already complete. Each way
 * to fail ends in the same AssetLoadError, which names the key but not the cause. The folder is
 * looked up on each load, so changing it affects later loads of the shared bundle as well.
 */
#include "platform/toolkit/localization/asset_bundle.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace toolkit {
namespace {

// Being a function-local static, the string is built on first use and does not depend on the
// initialisation order of other files.
std::string& Folder() {
  static std::string folder = "assets";
  return folder;
}

bool& FolderSet() {
  static bool set = false;
  return set;
}

// Whether `key` names a file below the folder: relative, without "." or ".."
// segments and without NUL.
bool SafeKey(const std::string& key) {
  // A NUL has to be refused because C file functions stop at it: "a.html\0x" would open "a.html".
  if (key.empty() || key.find('\0') != std::string::npos || key.front() == '/') return false;
  std::filesystem::path path(key);
  if (path.is_absolute() || path.has_root_name()) return false;
  // The check goes segment by segment, so "a/../../b" is refused while a name such as "a..b"
  // passes.
  for (const auto& part : path) {
    if (part == ".." || part == ".") return false;
  }
  return true;
}

}  // namespace

AssetLoadError::AssetLoadError(const std::string& key)
    : Error(ErrorKind::kOther, "Unable to load asset: \"" + key + "\".") {}

std::shared_ptr<RootAssetBundle> RootAssetBundle::Instance() {
  static std::shared_ptr<RootAssetBundle> bundle = std::make_shared<RootAssetBundle>();
  return bundle;
}

void RootAssetBundle::SetAssetFolder(std::string folder) {
  Folder() = std::move(folder);
  FolderSet() = true;
}
std::string RootAssetBundle::AssetFolder() { return Folder(); }
bool RootAssetBundle::AssetFolderSet() { return FolderSet(); }

Future<std::shared_ptr<const std::vector<uint8_t>>> RootAssetBundle::load(const std::string& key) {
  using Result = std::shared_ptr<const std::vector<uint8_t>>;
  // The key is shown as text: a NUL in it is written as \0.
  std::string shown;
  for (char c : key) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
  if (!SafeKey(key)) return Future<Result>::Failed(AssetLoadError(shown));
  std::filesystem::path path = std::filesystem::path(Folder()) / key;
  std::error_code ec;
  // Directories are refused here too. With the error code overload, a failed lookup yields false
  // instead of an exception.
  if (!std::filesystem::is_regular_file(path, ec)) return Future<Result>::Failed(AssetLoadError(shown));
  std::ifstream in(path, std::ios::binary);
  if (!in) return Future<Result>::Failed(AssetLoadError(shown));
  auto bytes = std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return MakeFuture(Result(std::move(bytes)));
}

}  // namespace toolkit
