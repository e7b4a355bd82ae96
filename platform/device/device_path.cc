/*
 * Keeps one root prefix for the whole process behind a mutex and places absolute device paths
 * under it. The prefix comes from DEVICE_ROOT or SetRoot() and passes through Normalise() either
 * way, so once set it is never empty and ends in '/'. Root() relies on the first to detect first
 * use, Resolve() on the second to join paths.
 */
#include "platform/device/device_path.h"

#include <cstdlib>
#include <mutex>

namespace platform::device {
namespace {

struct RootState {
  std::mutex mutex;
  std::string root;  // empty until first use
};

RootState& State() {
  static RootState state;
  return state;
}

std::string Normalise(std::string_view root) {
  std::string result(root.empty() ? std::string_view("/") : root);
  if (result.back() != '/') result += '/';
  return result;
}

std::string FromEnvironment() {
  const char* env = std::getenv("DEVICE_ROOT");
  return Normalise(env == nullptr ? "" : env);
}

}  // namespace

std::string Root() {
  RootState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.root.empty()) state.root = FromEnvironment();
  return state.root;
}

void SetRoot(std::string_view root) {
  RootState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.root = root.empty() ? FromEnvironment() : Normalise(root);
}

std::string Resolve(std::string_view device_path) {
  if (device_path.empty() || device_path.front() != '/') return std::string(device_path);
  std::string root = Root();
  if (root == "/") return std::string(device_path);
  // Drops the path's own slash because root ends in one: "/tmp/devx/" and "/dev/ttyHS0" give
  // "/tmp/devx/dev/ttyHS0".
  return root + std::string(device_path.substr(1));
}

}  // namespace platform::device
