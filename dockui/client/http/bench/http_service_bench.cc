// Response bodies of 1 MB and 64 MB, sent by a loopback server in 4 KB chunks,
// read whole through the HTTP service's "Send", against reading the same
// bytes from the same server with a plain socket loop. The cost per byte at
// 64 MB stays within twice that at 1 MB when the body is never copied over
// and over.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "dockui/client/http/http_service.h"
#include "platform/toolkit/testing/loopback_server.h"

namespace ferrane::http {
namespace {

constexpr size_t kChunk = 4096;

std::string Path(int64_t size) { return "/body/" + std::to_string(size); }

toolkit::testing::LoopbackServer& Server() {
  static toolkit::testing::LoopbackServer* server = [] {
    auto* s = new toolkit::testing::LoopbackServer(toolkit::testing::LoopbackServer::Options{});
    for (int64_t size : {int64_t(1) << 20, int64_t(64) << 20}) {
      s->route("GET", Path(size),
               toolkit::testing::Answer{.chunks = std::vector<std::string>(size / kChunk, std::string(kChunk, 'b'))});
    }
    return s;
  }();
  return *server;
}

void BM_Send(benchmark::State& state) {
  const int64_t size = state.range(0);
  toolkit::Isolate isolate;
  // A cap of the client's own that holds the largest body: without one the
  // service would cap it at the toolkit's default.
  toolkit::HttpClientSettings settings;
  settings.maxResponseBytes = int64_t(64) << 20;
  HttpSender sender(std::make_shared<toolkit::HttpClient>(settings));
  Ref<hs::HttpRequest> request;
  request.mutate()->set_method(hs::GET);
  request.mutate()->set_url(Server().url(Path(size)));
  for (auto _ : state) {
    auto sent = sender.send(request);
    isolate.runUntil([&] { return sent.isCompleted(); }, toolkit::Seconds(120));
    if (!sent.hasValue() || static_cast<int64_t>(sent.value()->body().size()) != size) {
      state.SkipWithError("no whole body");
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

// The same request on a socket of its own; reads the head and then the body's
// bytes into one buffer.
void BM_Send_Baseline(benchmark::State& state) {
  const int64_t size = state.range(0);
  const std::string head = "GET " + Path(size) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  std::string buffer(1 << 16, '\0');
  for (auto _ : state) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(Server().port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::write(fd, head.data(), head.size()) != static_cast<ssize_t>(head.size())) {
      state.SkipWithError("no connection");
      if (fd >= 0) ::close(fd);
      break;
    }
    std::string received;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) received.append(buffer.data(), n);
    ::close(fd);
    if (received.size() < static_cast<size_t>(size)) {
      state.SkipWithError("short body");
      break;
    }
    benchmark::DoNotOptimize(received.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

BENCHMARK(BM_Send)->Arg(int64_t(1) << 20)->Arg(int64_t(64) << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Send_Baseline)->Arg(int64_t(1) << 20)->Arg(int64_t(64) << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ferrane::http
