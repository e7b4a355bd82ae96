// One two-way call to an object in another process, against a bare round trip of
// the same bytes over a Unix-domain socket pair between two processes.
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/binder/binder.h"
#include "platform/binder/interface.h"
#include "platform/device/testing/scoped_device_root.h"

namespace {

using namespace platform::binder;

constexpr size_t kPayload = 64;

class Echo : public BBinder {
 public:
  Echo() : BBinder("bench.IEcho") {}

 protected:
  status_t onTransact(uint32_t, const Parcel& data, Parcel* reply, uint32_t) override {
    std::vector<uint8_t> bytes;
    if (status_t status = data.readByteVector(&bytes); status != OK) return status;
    return reply->writeByteVector(bytes);
  }
};

// A child process that runs `serve` and is killed at the end.
class Child {
 public:
  template <typename F>
  explicit Child(F serve) {
    _pid = fork();
    if (_pid == 0) {
      serve();
      _exit(0);
    }
  }
  ~Child() {
    if (_pid > 0) {
      kill(_pid, SIGKILL);
      waitpid(_pid, nullptr, 0);
    }
  }

 private:
  pid_t _pid = -1;
};

void BM_BinderTwoWayCall(benchmark::State& state) {
  platform::device::testing::ScopedDeviceRoot root;
  Child server([] {
    if (addService("bench.echo", make<Echo>()) == OK) joinThreadPool();
  });
  sp<IBinder> echo = waitForService("bench.echo", std::chrono::seconds(5));
  if (!echo) {
    state.SkipWithError("no service");
    return;
  }
  const std::vector<uint8_t> bytes(kPayload, 0x5A);
  for (auto _ : state) {
    Parcel data, reply;
    data.writeByteVector(bytes);
    if (echo->transact(1, data, &reply) != OK) {
      state.SkipWithError("call failed");
      break;
    }
  }
}
BENCHMARK(BM_BinderTwoWayCall)->UseRealTime()->MinTime(1.0);

// The same bytes a call carries (its header, the length and the payload), echoed
// by a process that reads and writes its end of a socket pair.
void BM_BinderTwoWayCall_Baseline(benchmark::State& state) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    state.SkipWithError("no socket pair");
    return;
  }
  Child echo([&] {
    close(pair[0]);
    char buffer[4096];
    for (;;) {
      ssize_t n = recv(pair[1], buffer, sizeof(buffer), 0);
      if (n <= 0 || send(pair[1], buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) return;
    }
  });
  close(pair[1]);
  std::vector<char> message(32 + 4 + kPayload, 0x5A), answer(4096);
  for (auto _ : state) {
    if (send(pair[0], message.data(), message.size(), MSG_NOSIGNAL) < 0 ||
        recv(pair[0], answer.data(), answer.size(), 0) <= 0) {
      state.SkipWithError("round trip failed");
      break;
    }
  }
  close(pair[0]);
}
BENCHMARK(BM_BinderTwoWayCall_Baseline)->UseRealTime()->MinTime(1.0);

}  // namespace
