// The value parsers' work on long texts grows with their length: a link of
// "http://" repeated over 448 KiB (a repair per 7 bytes) against the same link
// of 56 KiB, at most 1.5 times the 8 times longer text's share.
#include <benchmark/benchmark.h>

#include <string>

#include "codescan/common/barcode.h"
#include "codescan/driver/value_parser.h"
#include "testing/sysbench/goals.h"

namespace {

void ParseRepeatedLink(benchmark::State& state, size_t bytes) {
  std::string raw;
  while (raw.size() + 7 <= bytes) raw += "http://";
  raw += "host.example/a";
  for (auto _ : state) {
    linnwader::Barcode b;
    b.format = linnwader::kFormatQrCode;
    b.rawValue = raw;
    linnwader::ValueParser::Parse(&b);
    benchmark::DoNotOptimize(b.url.url.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw.size()));
}

void BM_RepeatedLink_56KiB(benchmark::State& state) { ParseRepeatedLink(state, 56 << 10); }
void BM_RepeatedLink_448KiB(benchmark::State& state) { ParseRepeatedLink(state, 448 << 10); }

}  // namespace

BENCHMARK(BM_RepeatedLink_56KiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RepeatedLink_448KiB)->Unit(benchmark::kMicrosecond);
SYS_BENCHMARK_GOAL(BM_RepeatedLink_448KiB, sysbench::RatioAtMost(1.5 * 8, "BM_RepeatedLink_56KiB"));
