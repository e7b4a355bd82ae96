#include "platform/toolkit/webview/engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/webview/engine_framing.h"

extern char** environ;

namespace toolkit::webview::internal {

namespace {

const Logger& Log() { return Logger::Get("web_engine"); }

constexpr size_t kErrorLinesKept = 20;
constexpr size_t kErrorLineLength = 400;
// How long an engine may take to exit once asked to, before it is killed.
constexpr auto kExitLimit = std::chrono::seconds(5);

// A copy of `fd` numbered 10 or above (so that it never sits where the child
// expects its pipe), close-on-exec; the original is closed.
int Raise(int fd) {
  int raised = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  int saved = errno;
  close(fd);
  errno = saved;
  return raised;
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

// EngineProcess::Backlog: the bytes of the messages handed on that still
// live, how long there have been any, and the wake-up of a reader that waits
// for them to go. Messages are held on the reader thread and let go on the
// app's; a release that brings the bytes back under the bound wakes a reader
// that found them past it.
class EngineProcess::Backlog : public std::enable_shared_from_this<Backlog> {
 public:
  using Clock = std::chrono::steady_clock;

  Backlog() : wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~Backlog() { CloseFd(wakeFd_); }
  Backlog(const Backlog&) = delete;
  Backlog& operator=(const Backlog&) = delete;

  // A message of `text` is handed on; it counts until its last copy goes.
  Message hold(std::string text) {
    const size_t cost = text.size() + kWaitingOverheadBytes;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (bytes_ == 0) behindSince_ = Clock::now();
      bytes_ += cost;
    }
    return Message(new std::string(std::move(text)), [self = shared_from_this(), cost](const std::string* message) {
      delete message;
      self->release(cost);
    });
  }
  // Whether the reader must wait before it reads more; when it must, the
  // wake-up descriptor becomes readable once it may go on.
  bool full() {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_ = bytes_ > kMaxWaitingBytes;
    return waiting_;
  }
  Clock::duration behind() {
    std::lock_guard<std::mutex> lock(mutex_);
    return behindBefore_ + (bytes_ > 0 ? Clock::now() - behindSince_ : Clock::duration::zero());
  }
  // Wakes the reader (a release, or the process closing).
  void wake() {
    const uint64_t one = 1;
    while (write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
  // The reader takes the wake-ups that came.
  void woken() {
    uint64_t count = 0;
    while (read(wakeFd_, &count, sizeof count) < 0 && errno == EINTR) {
    }
  }
  int wakeFd() const { return wakeFd_; }

 private:
  void release(size_t cost) {
    bool wakeReader = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      bytes_ -= cost;
      if (bytes_ == 0) behindBefore_ += Clock::now() - behindSince_;
      wakeReader = waiting_ && bytes_ <= kMaxWaitingBytes;
      if (wakeReader) waiting_ = false;
    }
    if (wakeReader) wake();
  }

  std::mutex mutex_;
  size_t bytes_ = 0;
  bool waiting_ = false;
  Clock::time_point behindSince_;  // while bytes_ > 0
  Clock::duration behindBefore_ = Clock::duration::zero();
  int wakeFd_;
};

std::vector<std::string> EngineProcess::Arguments(const std::string& profileDir, const WebEngineOptions& options,
                                                 bool runsAsRoot) {
  std::vector<std::string> args = {
      "--headless",
      "--remote-debugging-pipe",
      "--user-data-dir=" + profileDir,
      "--disable-gpu",
      "--disable-dev-shm-usage",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-extensions",
      "--mute-audio",
      "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost",
  };
  // The engine refuses to start its sandbox as root; anyone else keeps it.
  if (runsAsRoot) args.push_back("--no-sandbox");
  const std::string spki = options.trustedTestSpkiSha256.value_or("");
  if (!spki.empty()) args.push_back("--ignore-certificate-errors-spki-list=" + spki);
  std::string publicEndpoints;
  for (const std::string& endpoint : options.publicTestEndpoints) {
    const bool plain = !endpoint.empty() && std::all_of(endpoint.begin(), endpoint.end(), [](unsigned char c) {
      return std::isalnum(c) || c == '.' || c == ':' || c == '[' || c == ']' || c == '-';
    });
    if (!plain) continue;
    publicEndpoints += (publicEndpoints.empty() ? "" : ",") + endpoint + "=public";
  }
  if (!publicEndpoints.empty()) args.push_back("--ip-address-space-overrides=" + publicEndpoints);
  return args;
}

EngineProcess::EngineProcess(const std::string& binary, const WebEngineOptions& options,
                             MessageCallback onMessage, ExitCallback onExit, SkipCallback onSkipped,
                             std::chrono::milliseconds firstMessageLimit)
    : onMessage_(std::move(onMessage)),
      onExit_(std::move(onExit)),
      onSkipped_(std::move(onSkipped)),
      backlog_(std::make_shared<Backlog>()) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/toolkit-web-XXXXXX";
  std::vector<char> dir(pattern.begin(), pattern.end());
  dir.push_back('\0');
  if (!mkdtemp(dir.data())) throw StateError(Errno("Cannot make the web engine's profile folder"));
  profileDir_ = dir.data();

  int command[2] = {-1, -1}, event[2] = {-1, -1}, error[2] = {-1, -1};
  auto fail = [&](const std::string& why) {
    for (int* pair : {command, event, error}) {
      CloseFd(pair[0]);
      CloseFd(pair[1]);
    }
    std::error_code ignored;
    std::filesystem::remove_all(profileDir_, ignored);
    throw StateError(why);
  };
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, command) != 0 ||
      socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, event) != 0 || pipe2(error, O_CLOEXEC) != 0) {
    fail(Errno("Cannot make the web engine's pipes"));
  }
  for (int* fd : {&command[1], &event[1], &error[1]}) {
    *fd = Raise(*fd);
    if (*fd < 0) fail(Errno("Cannot make the web engine's pipes"));
  }

  std::vector<std::string> args = Arguments(profileDir_, options, geteuid() == 0);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, error[1], 2);
  posix_spawn_file_actions_adddup2(&actions, command[1], 3);
  posix_spawn_file_actions_adddup2(&actions, event[1], 4);
  int rc = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    errno = rc;
    fail(Errno("Cannot start " + binary));
  }
  CloseFd(command[1]);
  CloseFd(event[1]);
  CloseFd(error[1]);
  commandFd_ = command[0];
  eventFd_ = event[0];
  errorFd_ = error[0];
  reader_ = std::thread([this, firstMessageLimit] { readLoop(firstMessageLimit); });
}

EngineProcess::~EngineProcess() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  // A reader held back by messages nobody takes any more reads on, to see
  // the engine go.
  backlog_->wake();
  send(R"({"id":2147483647,"method":"Browser.close","params":{}})");
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!readerDoneCv_.wait_for(lock, kExitLimit, [this] { return readerDone_; }) && !exited_) {
      ::kill(pid_, SIGKILL);
    }
  }
  reader_.join();
  CloseFd(commandFd_);
  CloseFd(eventFd_);
  CloseFd(errorFd_);
  std::error_code ignored;
  std::filesystem::remove_all(profileDir_, ignored);
}

bool EngineProcess::send(const std::string& message) {
  std::lock_guard<std::mutex> lock(writeMutex_);
  std::string framed = message;
  framed.push_back('\0');
  size_t at = 0;
  while (at < framed.size()) {
    ssize_t n = ::send(commandFd_, framed.data() + at, framed.size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

std::string EngineProcess::errorTail() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string out;
  for (const auto& line : errorLines_) {
    if (!out.empty()) out += "\n";
    out += line;
  }
  return out;
}

bool EngineProcess::exited() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return exited_;
}

void EngineProcess::readLoop(std::chrono::milliseconds firstMessageLimit) {
  const auto deadline = std::chrono::steady_clock::now() + firstMessageLimit;
  bool gotMessage = false;
  bool errorOpen = true;
  MessageFramer framer({.maxMessageBytes = kMaxMessageBytes, .maxEventBytes = kMaxEventBytes});
  std::string errors;
  std::string cause;
  bool kill = false;
  char chunk[65536];
  auto closing = [this] {
    std::lock_guard<std::mutex> lock(mutex_);
    return closing_;
  };
  for (;;) {
    // Once closing, what the engine still writes is read and dropped.
    const bool holdBack = backlog_->full() && !closing();
    pollfd fds[3] = {{holdBack ? -1 : eventFd_, POLLIN, 0},
                     {errorOpen ? errorFd_ : -1, POLLIN, 0},
                     {holdBack ? backlog_->wakeFd() : -1, POLLIN, 0}};
    // The engine's helpers may hold its pipe a little longer than the
    // engine itself lives, so its exit is also looked for every so often.
    int timeout = 250;
    if (!gotMessage) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        cause = "no answer within " + std::to_string(firstMessageLimit.count() / 1000) + " s";
        kill = true;
        break;
      }
      timeout = std::min(timeout, static_cast<int>(left.count()));
    }
    int ready = poll(fds, 3, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      cause = Errno("poll failed");
      kill = true;
      break;
    }
    if (ready == 0) {
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_) {
        cause = "the engine ended";
        break;
      }
      continue;
    }
    if (fds[1].revents != 0) {
      ssize_t n = read(errorFd_, chunk, sizeof chunk);
      if (n <= 0) {
        errorOpen = false;
      } else {
        errors.append(chunk, static_cast<size_t>(n));
        std::lock_guard<std::mutex> lock(mutex_);
        // Of the complete lines only the last kErrorLinesKept can be kept:
        // they are found by counting newlines back from the last one, taken
        // in one pass and erased once with all before them. Taking every line
        // in turn made a read of 64 KiB of empty lines cost a string per line.
        const size_t last = errors.rfind('\n');
        if (last != std::string::npos) {
          size_t start = 0;
          size_t lines = 1;
          for (size_t nl = last; nl > 0; ++lines) {
            const size_t before = errors.rfind('\n', nl - 1);
            if (before == std::string::npos) break;
            if (lines == kErrorLinesKept) {
              start = before + 1;
              break;
            }
            nl = before;
          }
          for (size_t nl; (nl = errors.find('\n', start)) != std::string::npos; start = nl + 1) {
            errorLines_.push_back(errors.substr(start, std::min(nl - start, kErrorLineLength)));
            if (errorLines_.size() > kErrorLinesKept) errorLines_.pop_front();
          }
          errors.erase(0, last + 1);
        }
        if (errors.size() > kErrorLineLength) errors.resize(kErrorLineLength);
      }
    }
    if (fds[2].revents != 0) backlog_->woken();
    if (fds[0].revents != 0) {
      ssize_t n = read(eventFd_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        cause = "the engine closed its pipe";
        break;
      }
      const bool dropping = closing();
      const bool intact = framer.append(
          chunk, static_cast<size_t>(n),
          [&](std::string message) {
            gotMessage = true;
            if (!dropping) onMessage_(backlog_->hold(std::move(message)));
          },
          [&](size_t bytes, std::string_view head) {
            gotMessage = true;
            if (!dropping && onSkipped_) onSkipped_(bytes, EventMethod(head));
          });
      if (!intact) {
        cause = "a message of more than " + std::to_string(kMaxMessageBytes) + " bytes";
        kill = true;
        break;
      }
    }
  }
  std::string how = reap(kill);
  if (!closing()) {
    Log().warning("The web engine has gone: " + cause + " (" + how + ")");
    onExit_(cause + " (" + how + ")");
  }
  std::lock_guard<std::mutex> lock(mutex_);
  readerDone_ = true;
  readerDoneCv_.notify_all();
}

std::chrono::steady_clock::duration EngineProcess::behind() const { return backlog_->behind(); }

std::string EngineProcess::reap(bool kill) {
  if (kill) ::kill(pid_, SIGKILL);
  const auto deadline = std::chrono::steady_clock::now() + kExitLimit;
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (done == 0) {
    ::kill(pid_, SIGKILL);
    done = waitpid(pid_, &status, 0);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    exited_ = true;
  }
  if (done < 0) return Errno("waitpid failed");
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "ended";
}

}  // namespace toolkit::webview::internal
