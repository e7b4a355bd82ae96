// platform/toolkit/webview/engine_process.h
//
// EngineProcess: one running engine and its pipe. A reader thread splits the
// engine's output into NUL-ended messages (MessageFramer, in time linear in
// the bytes read) and hands each to `onMessage`; it
// keeps the last lines of the engine's error output, and calls `onExit` once
// with the cause when the engine has gone (exit, signal, or no first message
// within the start-up limit). Both callbacks run on the reader thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/toolkit/webview/web_engine.h"

namespace toolkit::webview::internal {

class EngineProcess {
 public:
  using MessageCallback = std::function<void(std::string message)>;
  using ExitCallback = std::function<void(std::string cause)>;

  // The engine's arguments (after the binary); its sandbox is turned off only
  // for an engine that `runsAsRoot`, which it cannot sandbox.
  static std::vector<std::string> Arguments(const std::string& profileDir, const WebEngineOptions& options,
                                            bool runsAsRoot);

  // Starts `binary`; a StateError when it cannot be started.
  EngineProcess(const std::string& binary, const WebEngineOptions& options, MessageCallback onMessage,
                ExitCallback onExit, std::chrono::milliseconds firstMessageLimit = std::chrono::seconds(30));
  // Asks the engine to close (Browser.close), waits a bounded time, kills it
  // if needed, reaps it and removes its profile folder.
  ~EngineProcess();
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Writes one message (a NUL is appended). False when the engine is gone.
  bool send(const std::string& message);
  // The last lines the engine wrote to its error output, joined by "\n".
  std::string errorTail() const;
  bool exited() const;

 private:
  void readLoop(std::chrono::milliseconds firstMessageLimit);
  // Waits for the engine to exit (killing it first when `kill`, or when it
  // has not exited within a bounded time); the cause in words.
  std::string reap(bool kill);

  MessageCallback onMessage_;
  ExitCallback onExit_;
  std::string profileDir_;
  pid_t pid_ = -1;
  int commandFd_ = -1;  // our end of the engine's fd 3
  int eventFd_ = -1;    // our end of the engine's fd 4
  int errorFd_ = -1;    // the engine's stderr
  mutable std::mutex mutex_;
  std::condition_variable readerDoneCv_;
  std::deque<std::string> errorLines_;
  bool exited_ = false;
  bool closing_ = false;
  bool readerDone_ = false;
  std::mutex writeMutex_;
  std::thread reader_;
};

}  // namespace toolkit::webview::internal
