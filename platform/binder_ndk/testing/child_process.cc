/*
 * Runs a helper program under this process's device root and finds the services it publishes.
 * Start builds the child's environment and hands the pid to a ChildProcess, whose Wait, Kill and
 * destructor share one flag telling whether the child was reaped.
 */
#include "platform/binder_ndk/testing/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/binder_ndk/service.h"
#include "platform/device/device_path.h"

extern char** environ;

namespace platform::binder_ndk::testing {

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::vector<std::string>& argv, int stdout_fd) {
  if (argv.empty()) return nullptr;
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // Drops an inherited DEVICE_ROOT (12 is the length of the prefix), so the entry added below is
    // the sole one.
    if (strncmp(*entry, "DEVICE_ROOT=", 12) != 0) env.emplace_back(*entry);
  }
  env.push_back("DEVICE_ROOT=" + platform::device::Root());
  std::vector<char*> args, envp;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // These pointers borrow from env, so env must not grow after this point.
  for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
  pid_t pid;
  const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return nullptr;
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid));
}

ChildProcess::~ChildProcess() {
  if (!_reaped) {
    Kill(SIGKILL);
    Wait();
  }
}

int ChildProcess::Wait() {
  // Once reaped, the pid may belong to another process, so the kept status is returned instead.
  if (_reaped) return _status;
  while (waitpid(_pid, &_status, 0) < 0 && errno == EINTR) {
  }
  _reaped = true;
  return _status;
}

void ChildProcess::Kill(int signal) {
  if (!_reaped) kill(_pid, signal);
}

AIBinder* WaitForService(const char* name, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Each look-up waits a few seconds of its own.
    if (AIBinder* binder = AServiceManager_getService(name)) return binder;
    // Checked between look-ups, so the wait can overrun the timeout by one look-up.
    if (std::chrono::steady_clock::now() >= deadline) return nullptr;
  }
}

std::string SelfPath() {
  char path[PATH_MAX];
  // readlink adds no terminator; the returned length bounds the string.
  ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length < 0) return "";
  return std::string(path, static_cast<size_t>(length));
}

}  // namespace platform::binder_ndk::testing
