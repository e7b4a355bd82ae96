// platform/device/device_path.h
//
// Fixed device paths ("/sys/class/rfkill/...", "/data/vendor/ssrdump/", "/dev/ttyHS0")
// are written verbatim in the code and resolved here under a root prefix. The root
// is "/" on a device; tests point it at a temporary folder, either through the
// environment variable DEVICE_ROOT (read on first use) or with SetRoot().
//
// Example (root "/tmp/dev"):
//   platform::device::Resolve("/data/vendor/ssrdump/")  // "/tmp/dev/data/vendor/ssrdump/"
//   platform::device::Resolve("relative/file")           // "relative/file" (unchanged)
#pragma once

#include <string>
#include <string_view>

namespace platform::device {

// Root()
//
// The current root prefix, always ending in '/'.
std::string Root();

// SetRoot()
//
// Replaces the root prefix; an empty string restores DEVICE_ROOT or "/".
void SetRoot(std::string_view root);

// Resolve()
//
// An absolute device path placed under the root; relative paths are returned as
// given (they name files of the caller, not of the device).
std::string Resolve(std::string_view device_path);

}  // namespace platform::device
