// platform/toolkit/package_info/package_info.h
//
// PackageInfo: what the platform knows of the installed application package:
// its name, package name, version text and build number. The version and the
// build number are settings (system properties) the device image sets; a
// device without them reports the development version "0.0.0" and build "0".
//
// Example:
//   toolkit::PackageInfo info = co_await toolkit::PackageInfo::fromPlatform();
//   info.version;  // "2.31.4" with ro.dockui.app.version=2.31.4
#pragma once

#include <string>

#include "platform/toolkit/runtime/future.h"

namespace toolkit {

struct PackageInfo {
  static constexpr const char* kVersionProperty = "ro.dockui.app.version";
  static constexpr const char* kBuildNumberProperty = "ro.dockui.app.build_number";
  static constexpr const char* kDefaultVersion = "0.0.0";
  static constexpr const char* kDefaultBuildNumber = "0";

  std::string appName;
  std::string packageName;
  std::string version;
  std::string buildNumber;

  // The package's information, read once per call from the settings.
  static Future<PackageInfo> fromPlatform();
};

}  // namespace toolkit
