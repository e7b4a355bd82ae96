// A method-channel round trip against the fake native host (two event-loop
// crossings and four codec passes) against the codec passes alone as baseline.
#include <benchmark/benchmark.h>

#include "platform/toolkit/channels/method_channel.h"
#include "platform/toolkit/testing/fake_native_host.h"

namespace toolkit {
namespace {

// The parentheses matter: Bytes(64, 1) is 64 bytes of value 1, while braces would make a two-byte
// array.
const EncodableValue kArguments(EncodableMap{{"call", Bytes(64, 1)}, {"request", Bytes(256, 2)}});

void BM_MethodChannelRoundTrip_Baseline(benchmark::State& state) {
  for (auto _ : state) {
    Bytes call = StandardMethodCodec::encodeMethodCall(MethodCall{"sendRequest", kArguments});
    MethodCall decoded = StandardMethodCodec::decodeMethodCall(call);
    // Only the 256-byte "request" value goes back, as in the fake host's handler below; the
    // 64-byte "call" value is encoded and decoded one way only.
    Bytes reply = StandardMethodCodec::encodeSuccessEnvelope(decoded.arguments.find("request")->as<Bytes>());
    benchmark::DoNotOptimize(StandardMethodCodec::decodeEnvelope(reply));
  }
}
BENCHMARK(BM_MethodChannelRoundTrip_Baseline);

void BM_MethodChannelRoundTrip(benchmark::State& state) {
  // The isolate comes first because the channel, given no messenger, looks one up through
  // Isolate::Current() in its constructor.
  Isolate isolate(std::make_shared<VirtualClock>());
  testing::FakeNativeHost host;
  host.answerMethod("bench", "sendRequest", [](const MethodCall& call) {
    return testing::HostReply::Success(call.arguments.find("request")->as<Bytes>());
  });
  MethodChannel channel("bench");
  for (auto _ : state) {
    Future<EncodableValue> reply = channel.invokeMethod("sendRequest", kArguments);
    // Both crossings are zero-delay timers, so the loop has to run until idle before reply.value()
    // has a result to read.
    isolate.runUntilIdle();
    benchmark::DoNotOptimize(reply.value());
  }
}
BENCHMARK(BM_MethodChannelRoundTrip);

}  // namespace
}  // namespace toolkit
