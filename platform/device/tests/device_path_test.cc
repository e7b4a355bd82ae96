/*
 * Checks how the root prefix is chosen and how paths are joined to it, first with SetRoot() and
 * DEVICE_ROOT directly, then through ScopedDeviceRoot. The root is shared by the whole process, so
 * tests that change it restore it before they finish.
 */
#include "platform/device/device_path.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/device/testing/scoped_device_root.h"

namespace platform::device {
namespace {

TEST(DevicePath, DefaultRootLeavesPathsUnchanged) {
  // Must come before SetRoot(""), which reads the variable again; a value inherited from the shell
  // would otherwise become the root.
  unsetenv("DEVICE_ROOT");
  SetRoot("");
  EXPECT_EQ(Root(), "/");
  EXPECT_EQ(Resolve("/data/vendor/ssrdump/"), "/data/vendor/ssrdump/");
}

TEST(DevicePath, RootPrefixesAbsolutePathsOnly) {
  SetRoot("/tmp/devx");
  EXPECT_EQ(Root(), "/tmp/devx/");
  EXPECT_EQ(Resolve("/dev/ttyHS0"), "/tmp/devx/dev/ttyHS0");
  EXPECT_EQ(Resolve("firmware.bin"), "firmware.bin");
  EXPECT_EQ(Resolve(""), "");
  SetRoot("");
}

TEST(DevicePath, EnvironmentRootIsUsedWhenNoneIsSet) {
  setenv("DEVICE_ROOT", "/tmp/envroot", 1);
  // Setting the variable is not enough once a root has been stored; the empty string forces a
  // fresh read.
  SetRoot("");
  EXPECT_EQ(Resolve("/proc/bluetooth/sleep/lpm"), "/tmp/envroot/proc/bluetooth/sleep/lpm");
  // The variable goes first, or the reset below would pick up "/tmp/envroot" again.
  unsetenv("DEVICE_ROOT");
  SetRoot("");
}

TEST(DevicePath, ScopedRootMakesAndRemovesATemporaryDevice) {
  std::string dir;
  {
    testing::ScopedDeviceRoot root;
    dir = root.dir();
    root.WriteFile("/sys/class/rfkill/rfkill0/type", "bluetooth\n");
    // Opens the file through the global Resolve() rather than root.Path(), which proves that code
    // unaware of the scoped root is redirected too.
    std::ifstream in(Resolve("/sys/class/rfkill/rfkill0/type"));
    std::string word;
    in >> word;
    EXPECT_EQ(word, "bluetooth");
    EXPECT_TRUE(root.Exists("/sys/class/rfkill"));
    EXPECT_EQ(root.ReadFile("/sys/class/rfkill/rfkill0/type"), "bluetooth\n");
  }
  EXPECT_FALSE(std::filesystem::exists(dir));
  EXPECT_EQ(Root(), "/");
}

TEST(DevicePath, InnerScopedRootHandsBackToTheOuterOne) {
  testing::ScopedDeviceRoot outer;
  {
    testing::ScopedDeviceRoot inner;
    EXPECT_EQ(Root(), inner.dir());
  }
  // The outer folder is expected back, not "/": the inner object restores what it found.
  EXPECT_EQ(Root(), outer.dir());
  EXPECT_EQ(Resolve("/data/x"), outer.Path("/data/x"));
}

}  // namespace
}  // namespace platform::device
