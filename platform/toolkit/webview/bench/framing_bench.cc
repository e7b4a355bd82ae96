// One large engine message (a screenshot, a page's posted text) framed as the
// reader thread frames it, in the engine's 64 KiB reads, against one plain
// memchr for its end over the same bytes. The ratio stays the same from
// 1 MiB to 64 MiB when framing is linear in the bytes read.
//
// The allocator is told to keep the memory it frees (no separate mappings for
// large blocks, no trimming), so that each iteration's buffers come back
// already mapped: otherwise the first touch of every fresh page of a large
// block, a kernel cost per byte that varies widely between machines and that
// smaller blocks reused from the heap never pay, would outweigh the framing.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/toolkit/webview/engine_framing.h"
#include "testing/sysbench/goals.h"

namespace {

using toolkit::webview::internal::MessageFramer;

constexpr size_t kReadBytes = 65536;

const bool kFreedMemoryKept = [] {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  return true;
}();

// `bytes` of message text (no NUL in it) and the NUL that ends it.
std::string Message(size_t bytes) {
  std::string text(bytes, 'x');
  for (size_t i = 0; i < bytes; i += 61) text[i] = static_cast<char>('a' + i % 26);
  text.push_back('\0');
  return text;
}

void BM_Framing_Baseline(benchmark::State& state) {
  benchmark::DoNotOptimize(kFreedMemoryKept);
  const std::string stream = Message(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    const void* end = std::memchr(stream.data(), '\0', stream.size());
    benchmark::DoNotOptimize(end);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_Framing_Baseline)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMicrosecond);

// Frames `stream` in the engine's reads; the bytes of the messages framed.
size_t FrameAll(const std::string& stream) {
  MessageFramer framer(256u << 20);
  size_t framed = 0;
  for (size_t at = 0; at < stream.size(); at += kReadBytes) {
    const size_t n = std::min(kReadBytes, stream.size() - at);
    framer.append(stream.data() + at, n, [&](std::string message) { framed += message.size(); });
  }
  return framed;
}

void BM_Framing(benchmark::State& state) {
  benchmark::DoNotOptimize(kFreedMemoryKept);
  const std::string stream = Message(static_cast<size_t>(state.range(0)));
  // One pass before timing grows the heap to what framing needs.
  benchmark::DoNotOptimize(FrameAll(stream));
  for (auto _ : state) benchmark::DoNotOptimize(FrameAll(stream));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_Framing)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMicrosecond);
// A copy into the pending message and its growth cost a few times the one
// search; a search from the start after every read costs hundreds at 64 MiB.
SYS_BENCHMARK_GOAL(BM_Framing, sysbench::RatioAtMost(16));

}  // namespace
