/*
 * Checks that the version and build number follow the properties when these are set and the
 * defaults when they are not.
 */
#include "platform/toolkit/package_info/package_info.h"

#include <gtest/gtest.h>

#include "platform/properties/properties.h"
#include "platform/toolkit/runtime/isolate.h"

namespace toolkit {
namespace {

PackageInfo Read() {
  Isolate isolate;
  auto info = PackageInfo::fromPlatform();
  // Runs what is pending before value() is read; each call uses an isolate of its own.
  isolate.runUntilIdle();
  return info.value();
}

TEST(PackageInfoTest, TheVersionIsASettingWithADevelopmentDefault) {
  platform::properties::Reset();
  PackageInfo unset = Read();
  EXPECT_EQ(unset.version, "0.0.0");
  EXPECT_EQ(unset.buildNumber, "0");
  EXPECT_EQ(unset.packageName, "dockui");
  platform::properties::Set(PackageInfo::kVersionProperty, "2.31.4");
  platform::properties::Set(PackageInfo::kBuildNumberProperty, "1207");
  PackageInfo set = Read();
  EXPECT_EQ(set.version, "2.31.4");
  EXPECT_EQ(set.buildNumber, "1207");
  platform::properties::Reset();
}

}  // namespace
}  // namespace toolkit
