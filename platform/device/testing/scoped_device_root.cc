#include "platform/device/testing/scoped_device_root.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/device/device_path.h"

namespace platform::device::testing {

ScopedDeviceRoot::ScopedDeviceRoot() : previous_(device::Root()) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/devroot.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  dir_ = pattern + "/";
  device::SetRoot(dir_);
}

ScopedDeviceRoot::~ScopedDeviceRoot() {
  device::SetRoot(previous_);
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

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
