// A binder client that tries to hold a service's connections for itself, for the
// tests of whoever serves over the binder stand-in. It prints "holding N" (the
// connections it holds after its first round) on one line, then keeps going
// until it is killed.
//
//   platform_binder_hostile_peer NAME fork-connect COUNT PERIOD_MS
//       Each connection is opened by a short-lived child on a socket the process
//       shares with it; the child ends and the process says the hello itself.
//   platform_binder_hostile_peer NAME fork-hello COUNT PERIOD_MS
//       Each child connects and says the hello, then ends; the process keeps the
//       connection and calls on it.
//   platform_binder_hostile_peer NAME keep-alive COUNT PERIOD_MS
//       COUNT connections looked up as any client does.
// Every PERIOD_MS, each connection held carries one call (the interface
// descriptor), and keep-alive looks up again the ones that died.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/binder/binder.h"
#include "platform/binder/testing/raw_wire.h"

namespace platform::binder::testing {
namespace {

// A connection opened by hand: its call socket, its end of the reply socket and
// the number of its next call.
struct RawConnection {
  int calls = -1;
  int replies = -1;
  uint32_t seq = 1;
};

bool SendHello(int calls, int reply_end) {
  const WireHeader hello{kWireHello, 0, 0, 0, 0, 0, 0, 1};
  return SendRaw(calls, &hello, sizeof(hello), reply_end);
}

// The next header on `fd` within `wait_ms`, or kind 0.
WireHeader NextHeader(int fd, int wait_ms) {
  WireHeader header{};
  pollfd readable{fd, POLLIN, 0};
  if (poll(&readable, 1, wait_ms) <= 0) return header;
  char bytes[4096];
  const ssize_t n = recv(fd, bytes, sizeof(bytes), MSG_DONTWAIT);
  if (n >= static_cast<ssize_t>(sizeof(header))) std::memcpy(&header, bytes, sizeof(header));
  return header;
}

bool Welcomed(int calls) {
  for (int tries = 0; tries < 2; ++tries) {
    // A refusal may arrive as a reset first: the answer is read after it.
    const WireHeader answer = NextHeader(calls, 10000);
    if (answer.kind != 0) return answer.kind == kWireWelcome;
  }
  return false;
}

// One connection opened by a child on sockets this process shares with it;
// with `child_says_hello`, the child also says the hello and waits for the
// answer. Invalid when the service refused it.
RawConnection OpenThroughChild(const std::string& name, bool child_says_hello) {
  RawConnection connection;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = servicePath(name);
  if (path.size() >= sizeof(address.sun_path)) return connection;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int calls = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  int replies[2];
  if (calls < 0 || socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, replies) != 0) return connection;
  const pid_t child = fork();
  if (child == 0) {
    if (connect(calls, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) _exit(1);
    if (!child_says_hello) _exit(0);
    _exit(SendHello(calls, replies[1]) && Welcomed(calls) ? 0 : 1);
  }
  int status = 1;
  while (child > 0 && waitpid(child, &status, 0) < 0) {
  }
  bool held = child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (held && !child_says_hello) held = SendHello(calls, replies[1]) && Welcomed(calls);
  close(replies[1]);
  if (!held) {
    close(calls);
    close(replies[0]);
    return connection;
  }
  connection.calls = calls;
  connection.replies = replies[0];
  return connection;
}

// One call on a connection opened by hand; false when it is gone.
bool CallRaw(RawConnection* connection) {
  WireHeader call{kWireCall, connection->seq++, 0, INTERFACE_TRANSACTION, 0, 0, 0, 0};
  if (send(connection->calls, &call, sizeof(call), MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof(call))) return false;
  const WireHeader reply = NextHeader(connection->replies, 10000);
  return reply.kind == kWireReply && reply.seq == call.seq;
}

int Run(const std::string& name, const std::string& mode, size_t count, int period_ms) {
  const bool raw = mode == "fork-connect" || mode == "fork-hello";
  if (!raw && mode != "keep-alive") return 2;
  std::vector<RawConnection> by_hand;
  std::vector<sp<IBinder>> looked_up;
  for (size_t i = 0; i < count; ++i) {
    if (raw) {
      RawConnection connection = OpenThroughChild(name, mode == "fork-hello");
      if (connection.calls >= 0) by_hand.push_back(connection);
    } else {
      looked_up.push_back(lookupService(name).binder);
    }
  }
  for (bool first = true;; first = false) {
    size_t held = 0;
    for (RawConnection& connection : by_hand) {
      if (connection.calls >= 0 && CallRaw(&connection)) {
        ++held;
      } else if (connection.calls >= 0) {
        close(connection.calls);
        close(connection.replies);
        connection.calls = -1;
      }
    }
    for (sp<IBinder>& binder : looked_up) {
      if (!binder || !binder->isAlive() || binder->getInterfaceDescriptor().empty()) binder = lookupService(name).binder;
      if (binder) ++held;
    }
    if (first) {
      printf("holding %zu\n", held);
      fflush(stdout);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(period_ms));
  }
}

}  // namespace
}  // namespace platform::binder::testing

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s NAME fork-connect|fork-hello|keep-alive COUNT PERIOD_MS\n", argv[0]);
    return 2;
  }
  return platform::binder::testing::Run(argv[1], argv[2], std::strtoul(argv[3], nullptr, 10),
                                        static_cast<int>(std::strtol(argv[4], nullptr, 10)));
}
