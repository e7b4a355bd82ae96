/*
 * Redirects the process-wide device root to a temporary folder and gives tests file access below
 * it. The constructor saves the current root before replacing it, and the destructor puts it back,
 * so nested objects must end in reverse order.
 */
#include "platform/device/testing/scoped_device_root.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/device/device_path.h"

namespace platform::device::testing {

// folder_ is declared before dir_, so its path exists by the time dir_ is built from it.
ScopedDeviceRoot::ScopedDeviceRoot() : dir_(folder_.path() + "/"), previous_(device::Root()) {
  device::SetRoot(dir_);
}

// The folder goes with folder_, after the root is put back.
ScopedDeviceRoot::~ScopedDeviceRoot() { device::SetRoot(previous_); }

// Builds on dir_ rather than Resolve(), so an outer object still reaches its own files while an
// inner one holds the root. Leading slashes are dropped, so "/sys/x" and "sys/x" name the same
// file.
std::string ScopedDeviceRoot::Path(std::string_view device_path) const {
  while (!device_path.empty() && device_path.front() == '/') device_path.remove_prefix(1);
  return dir_ + std::string(device_path);
}

void ScopedDeviceRoot::MakeDirs(std::string_view device_path) const {
  std::filesystem::create_directories(Path(device_path));
}

void ScopedDeviceRoot::WriteFile(std::string_view device_path, std::string_view contents) const {
  std::filesystem::path path(Path(device_path));
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

std::string ScopedDeviceRoot::ReadFile(std::string_view device_path) const {
  std::ifstream in(Path(device_path), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool ScopedDeviceRoot::Exists(std::string_view device_path) const {
  return std::filesystem::exists(Path(device_path));
}

}  // namespace platform::device::testing
