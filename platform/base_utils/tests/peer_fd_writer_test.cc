#include "platform/base_utils/peer_fd_writer.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/base_utils/testing/peer_ends.h"

namespace platform::base {
namespace {

using namespace std::chrono_literals;

const char* Name(PeerWriteResult result) {
  switch (result) {
    case PeerWriteResult::kDone:
      return "kDone";
    case PeerWriteResult::kReaderGone:
      return "kReaderGone";
    case PeerWriteResult::kTimedOut:
      return "kTimedOut";
    case PeerWriteResult::kBadDescriptor:
      return "kBadDescriptor";
    case PeerWriteResult::kFailed:
      return "kFailed";
  }
  return "?";
}

}  // namespace

void PrintTo(PeerWriteResult result, std::ostream* out) { *out << Name(result); }

namespace {

// SIGPIPE's default action for the test's time: a SIGPIPE left to this process
// ends it, so a test that goes on has none left over.
class DefaultSigpipe {
 public:
  DefaultSigpipe() {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &action, &_old);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &pipe, &_oldMask);
  }
  ~DefaultSigpipe() {
    pthread_sigmask(SIG_SETMASK, &_oldMask, nullptr);
    sigaction(SIGPIPE, &_old, nullptr);
  }

 private:
  struct sigaction _old;
  sigset_t _oldMask;
};

// A descriptor handed to the writer, and the far side it reaches.
struct Peer {
  int fd = -1;
  // Once the writer is gone and `fd` is closed: what reached the far side.
  std::function<std::string()> received = [] { return std::string(); };
  // Runs after the writer is made, before it writes.
  std::function<void()> before_write = [] {};
};

Peer From(testing::PeerEnd end) { return {.fd = end.fd, .received = std::move(end.received)}; }

Peer PipeWithoutReader() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return {};
  close(ends[0]);
  return {.fd = ends[1]};
}

Peer SocketNobodyReads() {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return {};
  return {.fd = pair[0], .received = [other = pair[1]] { return testing::DrainAndClose(other); }};
}

// The pseudo-terminal's far side is read until `size` bytes or its end: a
// terminal's master may miss the end while bytes are still on their way.
Peer TerminalReadByAThread(size_t size) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {};
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios raw;
  if (terminal < 0 || tcgetattr(terminal, &raw) != 0) return {};
  cfmakeraw(&raw);
  if (tcsetattr(terminal, TCSANOW, &raw) != 0) return {};
  return {.fd = terminal, .received = testing::ReadOnAThread(master, size)};
}

// A pseudo-terminal whose far side is never read until the writer is done: the
// terminal fills, and its poll keeps saying there is room for a byte.
Peer TerminalNobodyReads() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {};
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios raw;
  if (terminal < 0 || tcgetattr(terminal, &raw) != 0) return {};
  cfmakeraw(&raw);
  if (tcsetattr(terminal, TCSANOW, &raw) != 0) return {};
  return {.fd = terminal, .received = [master] { return testing::DrainAndClose(master); }};
}

// Every kind of peer gets its answer, none holds the writer past the deadline,
// what the writer says was taken is exactly what arrived, and the peer's open
// file description keeps its flags all along (O_NONBLOCK above all, which the
// peer would see on its own writes and reads).
TEST(PeerFdWriter, AnswersForEveryPeerWithoutSigpipeAndLeavesThePeersFlagsAlone) {
  DefaultSigpipe sigpipe_ends_the_process;
  const std::string big(1 << 20, 'b');  // more than a pipe, a socket or a terminal holds
  struct Case {
    const char* what;
    std::function<Peer()> make;
    std::chrono::milliseconds deadline;  // from the start of the write
    PeerWriteResult expected;
    bool some_taken;  // else none: the peer takes some bytes (and not all unless kDone)
    // What is written: all of `big`, or less where the writer takes a byte at a
    // time (a terminal), which costs two calls a byte.
    size_t size = 1 << 20;
  } cases[] = {
      {"a pipe whose reader has gone", PipeWithoutReader, 60s, PeerWriteResult::kReaderGone, false},
      {"a pipe whose reader goes once the writer is made",
       [] {
         int ends[2];
         if (pipe2(ends, O_CLOEXEC) != 0) return Peer{};
         return Peer{.fd = ends[1], .before_write = [read_end = ends[0]] { close(read_end); }};
       },
       60s, PeerWriteResult::kReaderGone, false},
      {"a pipe nobody reads", [] { return From(testing::PipeNobodyReads()); }, 200ms, PeerWriteResult::kTimedOut,
       true},
      {"a pipe nobody reads, past its deadline already", [] { return From(testing::PipeNobodyReads()); }, -1ms,
       PeerWriteResult::kTimedOut, true},
      {"a pipe read to its end by another thread", [] { return From(testing::PipeReadByAThread()); }, 60s,
       PeerWriteResult::kDone, true},
      {"the read end of a pipe",
       [] {
         int ends[2];
         if (pipe2(ends, O_CLOEXEC) != 0) return Peer{};
         close(ends[1]);
         const int probe = fcntl(ends[0], F_DUPFD_CLOEXEC, 0);
         return Peer{.fd = ends[0], .received = [probe] { return testing::DrainAndClose(probe); }};
       },
       200ms, PeerWriteResult::kBadDescriptor, false},
      {"a descriptor that is not open", [] { return Peer{.fd = 1000}; }, 200ms, PeerWriteResult::kBadDescriptor, false},
      {"a socket whose peer has gone",
       [] {
         int pair[2];
         if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return Peer{};
         close(pair[1]);
         return Peer{.fd = pair[0]};
       },
       60s, PeerWriteResult::kReaderGone, false},
      {"a socket nobody reads", SocketNobodyReads, 200ms, PeerWriteResult::kTimedOut, true},
      {"a socket read by another thread",
       [] {
         int pair[2];
         if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return Peer{};
         return Peer{.fd = pair[0], .received = testing::ReadOnAThread(pair[1])};
       },
       60s, PeerWriteResult::kDone, true},
      {"a regular file", [] { return From(testing::RegularFile()); }, 60s, PeerWriteResult::kDone, true},
      {"a terminal read by another thread", [] { return TerminalReadByAThread(64 << 10); }, 60s,
       PeerWriteResult::kDone, true, 64 << 10},
      {"a terminal nobody reads", TerminalNobodyReads, 200ms, PeerWriteResult::kTimedOut, true},
  };
  ASSERT_EQ(fcntl(1000, F_GETFD), -1) << "descriptor 1000 is open";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Peer peer = c.make();
    ASSERT_GE(peer.fd, 0);
    const int flags = fcntl(peer.fd, F_GETFL);
    int waits = 0;
    int flags_while_waiting = flags;
    size_t written = 0;
    PeerWriteResult result;
    {
      PeerFdWriter writer(peer.fd);
      writer.OnFirstWait([&] {
        ++waits;
        flags_while_waiting = fcntl(peer.fd, F_GETFL);
      });
      peer.before_write();
      result = writer.Write(big.data(), c.size, std::chrono::steady_clock::now() + c.deadline, &written);
    }
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(fcntl(peer.fd, F_GETFL), flags);
    EXPECT_EQ(flags_while_waiting, flags) << "the peer's flags changed while the writer waited";
    if (c.expected == PeerWriteResult::kTimedOut) {
      EXPECT_EQ(waits, 1) << "the wait hook did not run before the deadline";
    }
    EXPECT_LE(waits, 1);
    close(peer.fd);
    const std::string received = peer.received();
    EXPECT_EQ(written, c.expected == PeerWriteResult::kDone ? c.size : received.size());
    EXPECT_TRUE(received == big.substr(0, written)) << received.size() << " bytes arrived, " << written << " said";
    EXPECT_EQ(written > 0, c.some_taken) << written;
  }
}

// A write to a pipe whose reader has gone raises SIGPIPE at the writing thread:
// the writer takes that one back, and leaves one that was already waiting for
// the thread (someone else's) where it was.
TEST(PeerFdWriter, TakesBackTheSigpipeItRaisedAndNoOther) {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigset_t old_mask;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask), 0);
  for (const bool waiting_before : {false, true}) {
    SCOPED_TRACE(waiting_before ? "one waiting before" : "none waiting before");
    if (waiting_before) {
      ASSERT_EQ(pthread_kill(pthread_self(), SIGPIPE), 0);
    }
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    {
      PeerFdWriter writer(ends[1]);
      close(ends[0]);
      EXPECT_EQ(writer.Write("x", 1, std::chrono::steady_clock::now() + 60s), PeerWriteResult::kReaderGone);
    }
    close(ends[1]);
    sigset_t pending;
    ASSERT_EQ(sigpending(&pending), 0);
    EXPECT_EQ(sigismember(&pending, SIGPIPE) == 1, waiting_before);
    sigset_t mask;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &mask), 0);
    EXPECT_EQ(sigismember(&mask, SIGPIPE), 1) << "the thread's mask was not restored";
    const timespec now{0, 0};
    while (sigtimedwait(&pipe_signal, nullptr, &now) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
}

}  // namespace
}  // namespace platform::base
