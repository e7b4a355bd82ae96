// Fuzzes what a peer process can send on a binder connection: records of any
// bytes on the call socket of a service (the power-statistics provider stub),
// some with their body in a memory file or with a descriptor beside them. Every
// two-way call the records hold must be answered, and the connection must still
// answer a sound call after them; a call left unanswered aborts. One connection
// serves every input, as a peer's does: what an input leaves behind meets the
// next, and no input pays for a connection of its own.
//
// Input: records of [control byte][length, 2 bytes little-endian][bytes]. Control
// bit 0: the body after the header goes in a memory file; bit 1: a pipe end comes
// along; bit 2: the call reuses the last call number (else calls are numbered in
// order, so that no call waits for a gap).
#include <poll.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "aidl/corvane/powerstats.h"
#include "platform/binder/binder.h"
#include "platform/device/device_path.h"
#include "testing/systest/temp_dir.h"

namespace {

using namespace platform::binder;
namespace powerstats = aidl::corvane::vendor::powerstats;

// The wire as the stand-in speaks it.
struct Header {
  uint32_t kind, seq, handle, code, flags;
  int32_t status;
  uint32_t objects, fds;
};
constexpr uint32_t kCall = 1;
constexpr uint32_t kHello = 3;
constexpr uint32_t kBodyInFile = 0x100;

class Provider : public powerstats::BnMarloStateResidencyProvider {
 public:
  Status registerCallback(const std::string&, const sp<powerstats::IMarloStateResidencyCallback>& callback) override {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_callbacks.size() >= 8) _callbacks.clear();
    _callbacks.push_back(callback);
    return Status::ok();
  }
  Status unregisterCallback(const sp<powerstats::IMarloStateResidencyCallback>&) override {
    std::lock_guard<std::mutex> lock(_mutex);
    _callbacks.clear();
    return Status::ok();
  }

 private:
  std::mutex _mutex;
  std::vector<sp<powerstats::IMarloStateResidencyCallback>> _callbacks;
};

std::string g_path;

// The connection every input uses: its call socket, the end of its reply socket
// pair that this side reads, and the number of its next call.
struct Connection {
  int calls = -1;
  int replies = -1;
  uint32_t next = 1;
};
Connection g_connection;

bool SendRecord(int fd, const uint8_t* bytes, size_t length, const std::vector<int>& fds) {
  iovec part{const_cast<uint8_t*>(bytes), length};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 2)];
  if (!fds.empty()) {
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
    cmsghdr* cmsg = CMSG_FIRSTHDR(&message);
    cmsg->cmsg_level = SOL_SOCKET;
    cmsg->cmsg_type = SCM_RIGHTS;
    cmsg->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
    std::memcpy(CMSG_DATA(cmsg), fds.data(), sizeof(int) * fds.size());
  }
  ssize_t n;
  do {
    n = sendmsg(fd, &message, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);  // libFuzzer's timers interrupt
  return n == static_cast<ssize_t>(length);
}

// Reads one reply; its descriptors are closed. Returns its call number, -1 when
// none came in time, or -2 for a record too short to be a reply.
int64_t NextReply(int fd, int timeout_ms) {
  pollfd readable{fd, POLLIN, 0};
  int ready;
  do {
    ready = poll(&readable, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return -1;
  thread_local std::vector<uint8_t> buffer(1 << 16);
  iovec part{buffer.data(), buffer.size()};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 32)];
  message.msg_control = control;
  message.msg_controllen = sizeof(control);
  ssize_t n;
  do {
    n = recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  for (cmsghdr* cmsg = CMSG_FIRSTHDR(&message); cmsg != nullptr; cmsg = CMSG_NXTHDR(&message, cmsg)) {
    size_t count = (cmsg->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int received;
      std::memcpy(&received, CMSG_DATA(cmsg) + i * sizeof(int), sizeof(int));
      close(received);
    }
  }
  if (n < static_cast<ssize_t>(sizeof(Header))) return -2;
  Header header;
  std::memcpy(&header, buffer.data(), sizeof(header));
  return header.seq;
}

// Connects to the provider: the call socket, then the hello that hands over the
// service's end of the reply socket pair.
void Connect() {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, g_path.c_str(), g_path.size() + 1);
  int calls = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (connect(calls, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) abort();
  int replies[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, replies) != 0) abort();
  Header hello{kHello, 0, 0, 0, 0, 0, 0, 1};
  if (!SendRecord(calls, reinterpret_cast<const uint8_t*>(&hello), sizeof(hello), {replies[1]})) abort();
  close(replies[1]);
  g_connection = Connection{calls, replies[0], 1};
}

// The service calls nothing on this side, but whatever it sends on the call
// socket is read and dropped, so that nothing piles up across inputs.
void DropIncoming(int fd) {
  pollfd readable{fd, POLLIN, 0};
  while (poll(&readable, 1, 0) > 0 && readable.revents == POLLIN) NextReply(fd, 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static bool done = false;  // libFuzzer calls this; the corpus replay does not
  if (done) return 0;
  done = true;
  // The device root of the service's socket for the process, removed at exit.
  static const systest::TempDir root("binderfuzz");
  platform::device::SetRoot(root.path());
  sp<Provider> provider = make<Provider>();
  if (addService("fuzz.provider", provider->asBinder()) != OK) abort();
  g_path = servicePath("fuzz.provider");
  Connect();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool initialized = (LLVMFuzzerInitialize(nullptr, nullptr), true);
  (void)initialized;
  const int calls = g_connection.calls;
  const int replies = g_connection.replies;
  DropIncoming(calls);
  uint32_t& next = g_connection.next;
  // A call may repeat the number of one before it in this input, never one of an
  // earlier input, so that an input does what it does when run alone.
  const uint32_t first = next;
  std::map<uint32_t, int> unanswered;  // call number -> replies still due
  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t control = data[at];
    size_t length = data[at + 1] | (static_cast<size_t>(data[at + 2]) << 8);
    at += 3;
    if (length > size - at) length = size - at;
    std::vector<uint8_t> record(data + at, data + at + length);
    at += length;

    std::vector<int> fds;
    int pipe_fds[2] = {-1, -1};
    int body = -1;
    if (record.size() >= sizeof(Header)) {
      Header header;
      std::memcpy(&header, record.data(), sizeof(header));
      if ((header.kind & ~kBodyInFile) == kCall) {
        header.seq = (control & 4) != 0 && next > first ? next - 1 : next++;
        if ((header.flags & FLAG_ONEWAY) == 0) ++unanswered[header.seq];
      }
      if ((control & 1) != 0) {
        header.kind |= kBodyInFile;
        body = memfd_create("body", MFD_CLOEXEC);
        const size_t rest = record.size() - sizeof(Header);
        if (body < 0 || write(body, record.data() + sizeof(Header), rest) != static_cast<ssize_t>(rest)) abort();
        record.resize(sizeof(Header));
      }
      std::memcpy(record.data(), &header, sizeof(header));
    }
    if ((control & 2) != 0) {
      if (pipe(pipe_fds) != 0) abort();
      fds.push_back(pipe_fds[1]);
    }
    if (body >= 0) fds.push_back(body);
    SendRecord(calls, record.data(), record.size(), fds);
    for (int fd : {pipe_fds[0], pipe_fds[1], body}) {
      if (fd >= 0) close(fd);
    }
  }

  // A sound call after them: the provider's interface descriptor.
  const uint32_t last = next++;
  Header sound{kCall, last, 0, INTERFACE_TRANSACTION, 0, 0, 0, 0};
  if (!SendRecord(calls, reinterpret_cast<const uint8_t*>(&sound), sizeof(sound), {})) abort();
  ++unanswered[last];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!unanswered.empty()) {
    const int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    const int64_t seq = left > 0 ? NextReply(replies, left) : -1;
    if (seq == -2) {
      fprintf(stderr, "a reply too short to say whose it is\n");
      abort();
    }
    if (seq < 0) {
      fprintf(stderr, "%zu calls went unanswered, the first number %u\n", unanswered.size(), unanswered.begin()->first);
      abort();
    }
    auto it = unanswered.find(static_cast<uint32_t>(seq));
    if (it == unanswered.end()) {
      fprintf(stderr, "a reply to call %lld, which was not made or was answered already\n",
              static_cast<long long>(seq));
      abort();
    }
    if (--it->second == 0) unanswered.erase(it);
  }
  return 0;
}
