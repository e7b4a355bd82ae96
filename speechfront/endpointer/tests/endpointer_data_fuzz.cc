// Endpointer data files through the loader and, when they load, a stream over
// a little audio with a reset half-way: whole files, or byte changes to one of a
// few synthetic files. The synthetic files carry no model id, so that the
// checksum does not stop the changed ones before the rest of the loader sees them.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/tflite/testing/model_builder.h"
#include "speechfront/endpointer/endpointer.h"
#include "speechfront/endpointer/testing/synthetic_endpointer.h"
#include "speechfront/testing/fuzz_input.h"

namespace {

using namespace speech_fendle;
using namespace speech_fendle::testing;

std::vector<std::vector<uint8_t>> BaseFiles() {
  std::vector<SyntheticEndpointerOptions> variants(4);
  variants[1].stacker_step = 3;
  variants[2].target_class = 1;
  variants[2].threshold = 0.3f;
  variants[3].machine = {2, 3, 4, 3, 2, 1, 2, 2};
  std::vector<std::vector<uint8_t>> out;
  for (SyntheticEndpointerOptions& o : variants) {
    o.model_id_text.reset();
    out.push_back(SyntheticEndpointerFile(o));
  }
  return out;
}

// Streams are only run for models whose state stays small.
bool Small(const EndpointerModel& m) {
  const EndpointerMachineConfig& c = m.machine;
  for (int32_t v : {c.endpoint_margin, c.onset_window, c.speech_on_window, c.offset_window,
                    c.onset_detect_dur, c.onset_confirm_dur, c.on_maintain_dur,
                    c.offset_confirm_dur}) {
    if (v > 4096) return false;
  }
  return m.frontend->window_values <= 1 << 16 && m.input->process_steps <= 64;
}

const std::vector<int16_t>& Audio() {
  // 0.3 s of near silence, 0.4 s of a 500 Hz tone, 0.3 s of near silence,
  // made here (no tools in a fuzz run).
  static const std::vector<int16_t> audio = [] {
    std::vector<int16_t> a(16000);
    for (size_t i = 0; i < a.size(); ++i) {
      const double amplitude = i >= 4800 && i < 11200 ? 12000.0 : 20.0;
      a[i] = static_cast<int16_t>(amplitude * std::sin(2.0 * M_PI * 500.0 * static_cast<double>(i) / 16000.0));
    }
    return a;
  }();
  return audio;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::vector<uint8_t>> bases = BaseFiles();
  if (size == 0) return 0;
  const std::vector<uint8_t> bytes = FuzzedFile(data, size, bases);
  const tflite::testing::AlignedBytes aligned(bytes);
  EndpointerData* loaded = LoadEndpointerData(aligned.data(), aligned.size(), 16000);
  if (loaded == nullptr) return 0;
  if (Small(*loaded->model)) {
    EndpointerState* state = CreateEndpointerState(*loaded->model);
    if (state != nullptr) {
      const bool reset = (data[0] & 0x10) != 0;
      const int32_t total = static_cast<int32_t>(Audio().size());
      int32_t at = 0;
      for (int calls = 0; at < total && calls < 400; ++calls) {
        const EndpointerStepResult r =
            ProcessEndpointer(*state, Audio().data() + at, std::min(800, total - at));
        at += r.samples_consumed;
        if (reset && calls == 20) ResetEndpointerState(*state);
      }
      DestroyEndpointerState(state);
    }
  }
  DestroyEndpointerData(loaded);
  return 0;
}
