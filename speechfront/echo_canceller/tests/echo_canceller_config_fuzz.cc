// Echo canceller configuration blobs through the parser and the creation of the
// canceller's data and state at 16 or 8 kHz, and, when they build, a delayed
// echo through the canceller and its flush: whole blobs, or byte changes to one
// of a few blobs of the struct writer (speechfront/testing/fuzz_input.h).
#include <algorithm>
#include <vector>

#include "speechfront/echo_canceller/echo_canceller.h"
#include "speechfront/echo_canceller/echo_canceller_state.h"
#include "speechfront/testing/fuzz_input.h"

namespace {

using namespace speech_fendle;

// Starts from the defaults, which a blob holding a single zero byte parses to, applies the change
// to a copy and writes that copy back out as a blob.
std::vector<uint8_t> Encode(void (*change)(EchoCancellerConfig&)) {
  SpeechArena arena = SpeechArena::Create();
  const uint8_t empty[] = {0};
  EchoCancellerConfig config = *ParseEchoCancellerConfig(empty, sizeof(empty), arena);
  change(config);
  std::vector<uint8_t> out;
  EncodeTaggedStruct(kEchoCancellerConfigSpec, &config, &out);
  arena.Destroy();
  return out;
}

// Keeps the windows short enough for the aligner to work within the 12000 samples Stream feeds:
// 150 ms is 2400 samples at 16 kHz, while the default 900 ms is 14400. The 20 ms step is 320
// samples there, the smallest that Small lets through.
void ShortWindows(EchoCancellerConfig& c) {
  c.aligner_config.min_reference_signal_ms = c.aligner_config.max_reference_signal_ms = 200;
  c.aligner_config.min_mixed_signal_ms = c.aligner_config.max_mixed_signal_ms = 150;
  c.aligner_config.signal_step_ms = 20;
  c.eraser_config.support_ms = 32;
}

std::vector<std::vector<uint8_t>> BaseBlobs() {
  return {
      Encode(ShortWindows),
      Encode([](EchoCancellerConfig& c) {
        ShortWindows(c);
        // With the minimum now below the 200 ms maximum, the reference window is no longer of one
        // fixed length.
        c.aligner_config.min_reference_signal_ms = 150;
        c.aligner_config.slide_reference_signal = 1;
        c.eraser_config.eraser_data_type = kFixedEraserData;
        c.eraser_config.frequency_smoothing_iterations = 1;
      }),
      Encode([](EchoCancellerConfig& c) {
        ShortWindows(c);
        // Latches after the first 300 mixed samples, so the eraser runs without waiting for the
        // aligner to find the echo.
        c.precomputed_alignment = 300;
      }),
      Encode([](EchoCancellerConfig&) {}),
  };
}

// Streams are only run where the transforms stay small and the attempts few.
bool Small(const EchoCancellerData& d) {
  // The shift binds tighter than the comparison, so the limit is 65536. A configuration over a
  // limit has still been through parsing and data creation; only its state and stream are skipped.
  return d.aligner.max_fft_size <= 1 << 16 && d.aligner.step >= 320 &&
         d.eraser.hop <= 4096 && d.eraser.frequency_smoothing_iterations <= 16 &&
         d.history <= 1 << 16;
}

// A pseudo-random reference and its echo 200 samples late, made here.
struct Signals {
  std::vector<int16_t> reference = std::vector<int16_t>(12000);
  std::vector<int16_t> mixed = std::vector<int16_t>(12000);
  Signals() {
    uint32_t noise = 777;
    for (size_t i = 0; i < reference.size(); ++i) {
      noise = noise * 1664525u + 1013904223u;
      // The upper 16 bits, 0 to 65535, are shifted to -32768 to 32767 and then quartered, which
      // gives -8192 to 8191.
      reference[i] = static_cast<int16_t>(static_cast<int32_t>(noise >> 16) - 32768) / 4;
      mixed[i] = i >= 200 ? reference[i - 200] : 0;
    }
  }
};

// Feeds both signals in pieces of at most 1000 samples, moving on only by what each call took, so
// that untaken samples are offered again. Both capacities fit in the 4096 samples of out.
void Stream(const EchoCancellerData& data, EchoCancellerState& state, uint8_t choice) {
  static const Signals signals;
  const int64_t total = static_cast<int64_t>(signals.mixed.size());
  std::vector<int16_t> out(4096);
  const int64_t capacity = choice & 0x40 ? 512 : 2048;
  int64_t r = 0, m = 0;
  for (int calls = 0; calls < 1000 && (r < total || m < total); ++calls) {
    // Becomes 0 once the reference is used up, while the mixed signal may still have samples to
    // give.
    const int64_t nr = std::min<int64_t>(1000, total - r);
    const int64_t nm = std::min<int64_t>(1000, total - m);
    const EchoCancellerResult got = ProcessEchoCanceller(signals.reference.data() + r, nr,
                                                         signals.mixed.data() + m, nm, data,
                                                         state, out.data(), capacity);
    r += got.reference_taken;
    m += got.mixed_taken;
    // A call that neither takes nor writes anything ends the loop early instead of using up the
    // 1000 calls.
    if (got.written == 0 && got.reference_taken == 0 && got.mixed_taken == 0) break;
  }
  for (int calls = 0; calls < 1000; ++calls) {
    // Drains the rest in pieces of up to 300 samples until a flush returns 0.
    if (FlushEchoCanceller(data, state, out.data(), 300) == 0) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::vector<uint8_t>> bases = BaseBlobs();
  // The first byte is read below for the rate and, in Stream, the output room, so an empty input
  // has to leave here. A first byte of 0x60 selects 8000 Hz and 512 samples.
  if (size == 0) return 0;
  const std::vector<uint8_t> bytes = speech_fendle::testing::FuzzedFile(data, size, bases);
  const int32_t sample_rate = data[0] & 0x20 ? 8000 : 16000;
  SpeechArena arena = SpeechArena::Create();
  EchoCancellerConfig* config = ParseEchoCancellerConfig(bytes.data(), bytes.size(), arena);
  EchoCancellerData* canceller = nullptr;
  // The order matters: canceller stays null until creation reports kOk, and Small dereferences it.
  if (config != nullptr &&
      CreateEchoCancellerData(sample_rate, *config, arena, &canceller).code ==
          EchoCancellerStatus::kOk &&
      Small(*canceller)) {
    EchoCancellerState* state = CreateEchoCancellerState(*canceller, arena);
    if (state != nullptr) Stream(*canceller, *state, data[0]);
  }
  // Config, data and state were made with this arena, so it goes only after the stream has ended.
  arena.Destroy();
  return 0;
}
