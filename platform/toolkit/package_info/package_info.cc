/*
 * Fills the record from two fixed names and two system properties, each with a default, and wraps
 * the result in a future.
 */
#include "platform/toolkit/package_info/package_info.h"

#include "platform/properties/properties.h"

namespace toolkit {

Future<PackageInfo> PackageInfo::fromPlatform() {
  PackageInfo info;
  info.appName = "dockui";
  info.packageName = "dockui";
  info.version = platform::properties::Get(kVersionProperty, kDefaultVersion);
  info.buildNumber = platform::properties::Get(kBuildNumberProperty, kDefaultBuildNumber);
  return MakeFuture(std::move(info));
}

}  // namespace toolkit
