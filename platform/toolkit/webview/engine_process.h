// platform/toolkit/webview/engine_process.h
//
// EngineProcess: one running engine and its pipe. A reader thread splits the
// engine's output into NUL-ended messages (MessageFramer, in time linear in
// the bytes read) and hands each to `onMessage`; it
// keeps the last lines of the engine's error output, and calls `onExit` once
// with the cause when the engine has gone (exit, signal, or no first message
// within the start-up limit). The callbacks run on the reader thread.
//
// What the engine writes is bounded on the app's side:
// - a message handed on counts as waiting until its last copy goes; while
//   more than kMaxWaitingBytes wait, the pipe is not read, and the engine
//   holds what it has still to write (a page that posts without pause is
//   slowed to the pace at which the app takes its messages, and loses none);
// - an event past kMaxEventBytes (a page's channel message or console text,
//   which the page sizes) is skipped unread and reported to `onSkipped`;
// - any other message past kMaxMessageBytes breaks the stream, and the
//   engine is ended.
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
  // The largest message, an answer to one of the app's commands: a page's
  // screenshot, a few MiB, is the largest of those.
  static constexpr size_t kMaxMessageBytes = 256u << 20;
  // The largest event. A real page's channel messages are a few KiB.
  static constexpr size_t kMaxEventBytes = 16u << 20;
  // The bytes of messages handed on and not yet let go, past which the pipe
  // is not read. Each message counts its text and kWaitingOverheadBytes for
  // what holds it while it waits (its task on the app's loop).
  static constexpr size_t kMaxWaitingBytes = 32u << 20;
  static constexpr size_t kWaitingOverheadBytes = 512;

  // One message of the engine; it counts as waiting while a copy lives.
  using Message = std::shared_ptr<const std::string>;
  using MessageCallback = std::function<void(Message message)>;
  using ExitCallback = std::function<void(std::string cause)>;
  // An event skipped for its size: its bytes and its method ("" if unknown).
  using SkipCallback = std::function<void(size_t bytes, std::string method)>;

  // The engine's arguments (after the binary); its sandbox is turned off only
  // for an engine that `runsAsRoot`, which it cannot sandbox.
  static std::vector<std::string> Arguments(const std::string& profileDir, const WebEngineOptions& options,
                                            bool runsAsRoot);

  // Starts `binary`; a StateError when it cannot be started.
  EngineProcess(const std::string& binary, const WebEngineOptions& options, MessageCallback onMessage,
                ExitCallback onExit, SkipCallback onSkipped = nullptr,
                std::chrono::milliseconds firstMessageLimit = std::chrono::seconds(30));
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
  // How long, in all, the app has been behind the engine: holding messages
  // of it that it had not yet let go (the current stretch included). An
  // answer may wait behind those meanwhile, on the app's loop or, while the
  // pipe is not read, in the engine.
  std::chrono::steady_clock::duration behind() const;

 private:
  void readLoop(std::chrono::milliseconds firstMessageLimit);
  // Waits for the engine to exit (killing it first when `kill`, or when it
  // has not exited within a bounded time); the cause in words.
  std::string reap(bool kill);

  class Backlog;

  MessageCallback onMessage_;
  ExitCallback onExit_;
  SkipCallback onSkipped_;
  // Shared with every message handed on, which may outlive this object.
  std::shared_ptr<Backlog> backlog_;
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
