// platform/binder_ndk/testing/child_process.h
//
// ChildProcess runs a program as a separate process under the current device
// root (DEVICE_ROOT is set to platform::device::Root() for it), so that binder
// services and clients of a test meet across a real process boundary. The child
// is killed and reaped when the object goes, if it has not ended before.
//
// Example:
//   auto child = ChildProcess::Start({SelfPath(), "--peer"});
//   AIBinder* service = WaitForService("my.service");
//   int status = child->Wait();          // waitpid status
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/binder_ndk/ibinder.h"

namespace platform::binder_ndk::testing {

class ChildProcess {
 public:
  // Null when the program cannot be started. With `stdout_fd`, the child's
  // standard output goes there.
  static std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& argv, int stdout_fd = -1);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return _pid; }
  // Waits for the child to end and returns its waitpid status.
  int Wait();
  void Kill(int signal);

 private:
  explicit ChildProcess(pid_t pid) : _pid(pid) {}

  pid_t _pid;
  bool _reaped = false;
  int _status = 0;
};

// The path of the running executable.
std::string SelfPath();

// The service published under `name`, waiting up to `timeout` for a child that is
// still starting on a busy machine; null after that.
AIBinder* WaitForService(const char* name, std::chrono::seconds timeout = std::chrono::seconds(30));

}  // namespace platform::binder_ndk::testing
