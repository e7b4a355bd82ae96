// platform/device/testing/scoped_device_root.h
//
// ScopedDeviceRoot makes a fresh temporary folder, points the device root at it
// for its lifetime, and removes the folder afterwards, putting back the root
// that was current before (so an inner one can take over from an outer one). Files of the "device" are
// then made and read by their device paths.
//
// Example:
//   platform::device::testing::ScopedDeviceRoot root;
//   root.WriteFile("/sys/class/rfkill/rfkill0/type", "bluetooth\n");
//   platform::device::Resolve("/sys/class/rfkill/rfkill0/type");  // inside root.dir()
#pragma once

#include <string>
#include <string_view>

#include "testing/systest/temp_dir.h"

namespace platform::device::testing {

class ScopedDeviceRoot {
 public:
  ScopedDeviceRoot();
  ~ScopedDeviceRoot();
  ScopedDeviceRoot(const ScopedDeviceRoot&) = delete;
  ScopedDeviceRoot& operator=(const ScopedDeviceRoot&) = delete;

  // The temporary folder (ends in '/').
  const std::string& dir() const { return dir_; }
  // The real path of a device path under this root.
  std::string Path(std::string_view device_path) const;
  // Creates the parent folders, then writes the file (replacing it).
  void WriteFile(std::string_view device_path, std::string_view contents) const;
  // The whole file, or an empty string when it does not exist.
  std::string ReadFile(std::string_view device_path) const;
  bool Exists(std::string_view device_path) const;
  void MakeDirs(std::string_view device_path) const;

 private:
  systest::TempDir folder_{"devroot"};
  std::string dir_;
  std::string previous_;
};

}  // namespace platform::device::testing
