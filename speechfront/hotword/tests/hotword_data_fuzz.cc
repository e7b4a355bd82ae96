// Hotword data files through the loader and, when they load, a recognizer over
// a little audio: whole files, or byte changes to one of a few synthetic files.
// The synthetic files carry no model id, so that the checksum does not stop the
// changed ones before the rest of the loader sees them.
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/tflite/testing/model_builder.h"
#include "speechfront/hotword/hotword_recognizer.h"
#include "speechfront/hotword/testing/synthetic_hotword.h"
#include "speechfront/testing/fuzz_input.h"

namespace {

using namespace speech_fendle;
using namespace speech_fendle::testing;

std::vector<std::vector<uint8_t>> BaseFiles() {
  std::vector<SyntheticHotwordOptions> variants(4);
  variants[1].coarse = variants[1].speaker = variants[1].reference = true;
  variants[1].coarse_pad_frames = 5;
  variants[1].offset_from_last_hotword_target_for_rewind = 1;
  variants[2].stacker_step = 3;
  variants[2].lower_threshold = 0.3f;
  variants[3].speaker = true;
  variants[3].speaker_extra_layer = true;
  variants[3].minor_version = 0;
  std::vector<std::vector<uint8_t>> out;
  for (SyntheticHotwordOptions& o : variants) {
    o.model_id_text.reset();
    out.push_back(SyntheticHotwordFile(o));
  }
  return out;
}

// Recognizers are only run for models whose state stays small.
bool Small(const HotwordModel& m) {
  const auto stage_ok = [](const HotwordStage& s) {
    if (s.detector == nullptr) return true;
    for (int32_t h = 0; h < s.detector->num_hotwords; ++h) {
      if (s.detector->hotwords[h].hotword_score_history_size > 1 << 16) return false;
    }
    return s.detector->window_steps <= 4096 && s.detector->num_targets <= 256 &&
           s.detector->num_hotwords <= 256 && s.detector->max_targets <= 64 &&
           s.input->process_steps <= 64;
  };
  return m.frontend->window_values <= 1 << 16 && m.config.rewind_frames >= 0 &&
         m.config.rewind_frames <= 1000 && stage_ok(m.main) && stage_ok(m.coarse) &&
         stage_ok(m.reference) &&
         (m.speaker_input == nullptr || m.speaker_input->process_steps <= 256);
}

const std::vector<int16_t>& Audio() {
  // 0.5 s of a 1 kHz tone, then 0.5 s of 2 kHz, made here (no tools in a fuzz run).
  static const std::vector<int16_t> audio = [] {
    std::vector<int16_t> a(16000);
    for (size_t i = 0; i < a.size(); ++i) {
      const double f = i < 8000 ? 1000.0 : 2000.0;
      a[i] = static_cast<int16_t>(12000.0 * std::sin(2.0 * M_PI * f * static_cast<double>(i) / 16000.0));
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
  LoadedHotwordData* loaded = LoadHotwordData(aligned.data(), aligned.size(), 16000, 1);
  if (loaded == nullptr) return 0;
  if (Small(*loaded->model)) {
    const int32_t slots = loaded->model->verifier != nullptr ? 1 : 0;
    HotwordRecognizerState* state = CreateHotwordRecognizerState(*loaded->model, 1, 0, slots);
    if (state != nullptr) {
      state->enrollment = (data[0] & 0x10) != 0;
      int64_t at = 0;
      const int64_t total = static_cast<int64_t>(Audio().size());
      for (int calls = 0; at < total && calls < 64; ++calls) {
        at += ProcessInterleaved(*state, Audio().data() + at, std::min<int64_t>(1600, total - at));
        if (state->detected && slots > 0) {
          float score = 0;
          AdaptSpeakerModelSlot(*state, 0, &score);
        }
      }
      DestroyHotwordRecognizerState(state);
    }
  }
  DestroyLoadedHotwordData(loaded);
  return 0;
}
