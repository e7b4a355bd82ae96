// The recognizer over the synthetic tone hotword made by sox.
#include "speechfront/hotword/hotword_recognizer.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/tflite/testing/model_builder.h"
#include "speechfront/hotword/speaker_model.h"
#include "speechfront/hotword/testing/synthetic_hotword.h"
#include "speechfront/nn/testing/network_builder.h"
#include "speechfront/testing/sox_audio.h"

namespace speech_fendle {
namespace {

using testing::SoxSamples;
using testing::SyntheticHotwordFile;
using testing::SyntheticHotwordOptions;

const std::vector<int16_t>& Hotword() {
  static const std::vector<int16_t> audio = SoxSamples(testing::kSyntheticHotwordEffects);
  return audio;
}

struct Detection {
  int64_t at_sample;  // where the call that detected stopped
  int64_t end_time_ms;
  bool low_confidence;
  int score;
};

// A hotword fires at every step its score stays above the threshold: firings
// less than 200 ms apart count as one utterance.
std::vector<Detection> Utterances(const std::vector<Detection>& all) {
  std::vector<Detection> out;
  int64_t last = -1000;
  for (const Detection& d : all) {
    if (d.end_time_ms - last > 200) out.push_back(d);
    last = d.end_time_ms;
  }
  return out;
}

class Recognizer {
 public:
  explicit Recognizer(const SyntheticHotwordOptions& o, int32_t channels = 1, int32_t use = 0,
                      int32_t slots = 0)
      : bytes_(SyntheticHotwordFile(o)) {
    loaded_ = LoadHotwordData(bytes_.data(), bytes_.size(), 16000, channels);
    if (loaded_ != nullptr) {
      state = CreateHotwordRecognizerState(*loaded_->model, channels, use, slots);
    }
  }
  ~Recognizer() {
    DestroyHotwordRecognizerState(state);
    DestroyLoadedHotwordData(loaded_);
  }
  bool ok() const { return state != nullptr; }

  // Feeds interleaved audio in calls of `chunk` frames, resuming after each
  // detection as a caller does.
  std::vector<Detection> Feed(const std::vector<int16_t>& samples, int64_t chunk = 1600) {
    std::vector<Detection> out;
    const int64_t frames = static_cast<int64_t>(samples.size()) / state->num_channels;
    int64_t at = 0;
    while (at < frames) {
      const int64_t n = std::min(chunk, frames - at);
      const int64_t used = ProcessInterleaved(*state, samples.data() + at * state->num_channels, n);
      EXPECT_TRUE(used == n || state->detected) << "stopped early without a detection";
      at += used;
      if (state->detected) {
        const HotwordStepResult& r = state->main.scores->results[0];
        out.push_back({at, r.end_time_ms, r.low_confidence, r.score});
      }
      if (used == 0) break;
    }
    return out;
  }

  // Feeds until the first call that detects; false when none does.
  bool FeedUntilDetection(const std::vector<int16_t>& samples) {
    int64_t at = 0;
    const int64_t frames = static_cast<int64_t>(samples.size());
    while (at < frames) {
      at += ProcessInterleaved(*state, samples.data() + at, std::min<int64_t>(1600, frames - at));
      if (state->detected) return true;
    }
    return false;
  }

  HotwordRecognizerState* state = nullptr;

 private:
  tflite::testing::AlignedBytes bytes_;
  LoadedHotwordData* loaded_ = nullptr;
};

TEST(HotwordRecognizer, DetectsTheTonePatternOnceAndResumesAfterIt) {
  ASSERT_EQ(Hotword().size(), 25600u);
  for (int64_t chunk : {int64_t{160}, int64_t{1600}, int64_t{25600}}) {
    Recognizer r({});
    ASSERT_TRUE(r.ok());
    const std::vector<Detection> all = r.Feed(Hotword(), chunk);
    const std::vector<Detection> d = Utterances(all);
    EXPECT_GT(all.size(), 1u) << "one firing per step while the 2 kHz tone lasts";
    ASSERT_EQ(d.size(), 1u) << chunk;
    // The 2 kHz tone starts at 0.8 s; the detection follows within a few frames.
    EXPECT_GE(d[0].end_time_ms, 800) << chunk;
    EXPECT_LE(d[0].end_time_ms, 900) << chunk;
    EXPECT_FALSE(d[0].low_confidence);
    EXPECT_GE(d[0].score, 16384);
    // The call stopped right after the step that detected, well before the end.
    EXPECT_LT(d[0].at_sample, 16000 * 9 / 10) << chunk;
  }
  // Neither tone alone is the hotword.
  Recognizer r({});
  EXPECT_TRUE(r.Feed(SoxSamples("synth 0.6 sine 1000 vol 0.5 pad 0.5 0.5")).empty());
  EXPECT_TRUE(r.Feed(SoxSamples("synth 0.6 sine 2000 vol 0.5 pad 0.5 0.5")).empty());
  // The tones in the wrong order are not either.
  EXPECT_TRUE(r.Feed(SoxSamples("synth 0.3 sine 2000 vol 0.5 pad 0.5 0 : synth 0.3 sine 1000 vol 0.5 pad 0 0.5")).empty());
}

TEST(HotwordRecognizer, EmptyCallsAndTheSecondChannel) {
  Recognizer r({}, 2, 1);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(ProcessInterleaved(*r.state, Hotword().data(), 0), 0);
  EXPECT_FALSE(r.state->detected);

  // The hotword on channel 1 and silence on channel 0, and the other way round.
  std::vector<int16_t> on_odd(Hotword().size() * 2, 0), on_even(Hotword().size() * 2, 0);
  for (size_t i = 0; i < Hotword().size(); ++i) {
    on_odd[2 * i + 1] = Hotword()[i];
    on_even[2 * i] = Hotword()[i];
  }
  EXPECT_EQ(Utterances(r.Feed(on_odd)).size(), 1u);
  Recognizer other({}, 2, 1);
  EXPECT_TRUE(other.Feed(on_even).empty());
  Recognizer first({}, 2, 0);
  EXPECT_EQ(Utterances(first.Feed(on_even)).size(), 1u);
}

TEST(HotwordRecognizer, AMultiChannelNetworkReadsEachChannel) {
  // The 1 kHz tone must come on channel 0 and the 2 kHz tone on channel 1.
  const std::vector<int16_t> low = SoxSamples("synth 0.3 sine 1000 vol 0.5 pad 0.5 0.8");
  const std::vector<int16_t> high = SoxSamples("synth 0.3 sine 2000 vol 0.5 pad 0.8 0.5");
  ASSERT_EQ(low.size(), high.size());
  const auto interleave = [](const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    std::vector<int16_t> out(2 * a.size());
    for (size_t i = 0; i < a.size(); ++i) {
      out[2 * i] = a[i];
      out[2 * i + 1] = b[i];
    }
    return out;
  };
  SyntheticHotwordOptions o;
  o.two_channel_network = true;
  Recognizer r(o, 2, 0);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.state->channels, 2);
  EXPECT_EQ(r.state->channel_stride, 40);
  EXPECT_EQ(Utterances(r.Feed(interleave(low, high))).size(), 1u);
  Recognizer swapped(o, 2, 0);
  EXPECT_TRUE(swapped.Feed(interleave(high, low)).empty());
  // Both tones on one channel are not the hotword for this network.
  Recognizer one(o, 2, 0);
  EXPECT_TRUE(one.Feed(interleave(Hotword(), std::vector<int16_t>(Hotword().size(), 0))).empty());

  // 42 inputs per channel: the second channel starts right after the first 42
  // values, not after the 88 of the buffer rounded up, split in two.
  o.filterbank_channels = 42;
  Recognizer odd(o, 2, 0);
  ASSERT_TRUE(odd.ok());
  EXPECT_EQ(odd.state->channel_stride, 42);
  EXPECT_EQ(Utterances(odd.Feed(interleave(low, high))).size(), 1u);
  Recognizer odd_swapped(o, 2, 0);
  EXPECT_TRUE(odd_swapped.Feed(interleave(high, low)).empty());
}

TEST(HotwordRecognizer, AFileWithOverlappingRowPatchesWhereNoKernelWalksRowsLoads) {
  // A reference network whose convolution reads patches of five rows one row
  // apart, and whose max pooling has no input rows: neither kernel reads the row
  // count, negative here, so the file loads and the main stage still detects.
  testing::LayerSpec convolution;
  convolution.filter_type = kConvolution;
  convolution.patch = TwoDPatchConfig{5, 2, 1, 2, 1, 0, 0};
  convolution.input_dimension = 40;
  convolution.output_dimension = 4;
  convolution.weights_stride = 10;
  convolution.weights.assign(10, 1);
  convolution.biases.assign(1, 0);
  testing::LayerSpec pooling;
  pooling.filter_type = kMaxPool;
  pooling.patch = TwoDPatchConfig{5, 2, 1, 2, 1, 0, 0};
  pooling.input_dimension = 4;
  pooling.output_dimension = 2;
  testing::NetworkBuilder reference;
  reference.Add(convolution)
      .Add(pooling)
      .Add(testing::FullyConnectedLayer(2, 3, std::vector<int8_t>(6, 1), {0, 0, 0}, 1))
      .OutputFunction(1);
  NeuralNetConfig config = reference.Config();
  SyntheticHotwordOptions o;
  o.reference = true;
  o.reference_network = &config;
  Recognizer r(o);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.state->model->reference.network->layers[0].output_rows, -4);
  EXPECT_EQ(Utterances(r.Feed(Hotword())).size(), 1u);
}

// The per-hotword results a call reports, as the JNI layer writes them.
using HotwordReport = std::vector<std::tuple<bool, bool, int, int64_t, int64_t, bool>>;
HotwordReport Reported(const HotwordRecognizerState& s) {
  HotwordReport out;
  for (int32_t h = 0; h < s.model->main.detector->num_hotwords; ++h) {
    const HotwordStepResult& r = s.main.scores->results[h];
    out.emplace_back(r.fired, r.low_confidence, r.score, r.start_time_ms, r.end_time_ms, r.end_hint);
  }
  return out;
}

// Everything a run of calls reports: per call the frames used, the detection
// and the main stage's per-hotword results.
using CallTrace = std::vector<std::tuple<int64_t, bool, HotwordReport>>;

CallTrace Trace(Recognizer& r, const std::vector<int16_t>& audio, int64_t chunk) {
  CallTrace out;
  for (int64_t at = 0; at < static_cast<int64_t>(audio.size());) {
    const int64_t n = std::min<int64_t>(chunk, static_cast<int64_t>(audio.size()) - at);
    const int64_t used = ProcessInterleaved(*r.state, audio.data() + at, n);
    out.emplace_back(used, r.state->detected, Reported(*r.state));
    if (used == 0) break;
    at += used;
  }
  return out;
}

bool InputInFeatureRing(const HotwordRecognizerState& s) {
  const RingBuffer<int16_t>& ring = s.frontends[0]->feature_ring;
  return s.input >= ring.storage && s.input < ring.storage + ring.capacity;
}

TEST(HotwordRecognizer, AOneFrameWindowIsReadInPlaceWithTheResultsOfACopy) {
  // Without rewind frames the front end's feature ring holds just the frame the
  // networks read, so they read it where it is; with rewind frames the ring holds
  // more and the frame is copied out. Both must report the same calls.
  int detections = 0;
  for (bool reference : {false, true}) {
    for (int32_t stacker_step : {1, 3}) {
      SyntheticHotwordOptions o;
      o.reference = reference;
      o.stacker_step = stacker_step;
      o.rewind_frames = 0;
      Recognizer in_place(o);
      o.rewind_frames = 20;
      Recognizer copied(o);
      ASSERT_TRUE(in_place.ok() && copied.ok());
      SCOPED_TRACE(::testing::Message() << "reference " << reference << ", stacker step "
                                        << stacker_step);
      EXPECT_TRUE(InputInFeatureRing(*in_place.state));
      EXPECT_FALSE(InputInFeatureRing(*copied.state));
      for (int64_t chunk : {160, 1600}) {
        const CallTrace a = Trace(in_place, Hotword(), chunk);
        EXPECT_EQ(a, Trace(copied, Hotword(), chunk)) << chunk;
        for (const auto& call : a) detections += std::get<1>(call) ? 1 : 0;
        ResetHotwordRecognizerState(*in_place.state);
        ResetHotwordRecognizerState(*copied.state);
      }
    }
  }
  EXPECT_GT(detections, 0);

  // A network over two channels reads the second one too: never in place.
  SyntheticHotwordOptions two;
  two.two_channel_network = true;
  two.rewind_frames = 0;
  Recognizer r(two, 2, 0);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(InputInFeatureRing(*r.state));
}

TEST(HotwordRecognizer, ACallReportsTheStepThatDetectedNotTheContinuationAfterIt) {
  // A call that detects before it has used one network step's worth of frames goes
  // on up to that many, and what it reports must still be the detecting step's
  // results. Checked against the same calls with the detecting one cut to the
  // fewest frames that still detect, fewer than a network step, so that nothing
  // goes on past the detection.
  int compared = 0;
  for (int32_t stacker_step : {2, 4}) {
    for (int64_t chunk : {640, 650, 700, 960, 1600}) {
      for (size_t lead : {0, 50, 100, 150}) {
        SyntheticHotwordOptions o;
        o.stacker_step = stacker_step;
        const int64_t step = 160 * stacker_step;
        std::vector<int16_t> audio(lead, 0);
        audio.insert(audio.end(), Hotword().begin(), Hotword().end());
        const int64_t frames = static_cast<int64_t>(audio.size());
        // Calls of `chunk` frames up to the first that detects.
        Recognizer whole(o);
        ASSERT_TRUE(whole.ok());
        int64_t start = 0, used = 0;
        while (start < frames) {
          used = ProcessInterleaved(*whole.state, audio.data() + start, std::min(chunk, frames - start));
          if (whole.state->detected || used == 0) break;
          start += used;
        }
        ASSERT_TRUE(whole.state->detected) << stacker_step << " " << chunk << " " << lead;
        // The same calls, the last of `m` frames.
        const auto detects_with = [&](int64_t m, std::vector<std::tuple<bool, bool, int, int64_t, int64_t, bool>>* out) {
          Recognizer cut(o);
          for (int64_t at = 0; at < start; at += chunk) {
            ProcessInterleaved(*cut.state, audio.data() + at, std::min(chunk, start - at));
          }
          ProcessInterleaved(*cut.state, audio.data() + start, m);
          if (out != nullptr) *out = Reported(*cut.state);
          return cut.state->detected;
        };
        int64_t low = 1, high = std::min(used, step - 1);
        if (!detects_with(high, nullptr)) continue;  // the detection took a whole step
        while (low < high) {
          const int64_t mid = (low + high) / 2;
          if (detects_with(mid, nullptr)) high = mid; else low = mid + 1;
        }
        std::vector<std::tuple<bool, bool, int, int64_t, int64_t, bool>> expected;
        ASSERT_TRUE(detects_with(low, &expected));
        EXPECT_EQ(Reported(*whole.state), expected)
            << "stacker step " << stacker_step << ", calls of " << chunk << ", lead " << lead;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 0);
}

TEST(HotwordRecognizer, LowConfidenceCountsOnlyInEnrollment) {
  // A threshold no softmax score reaches, with the low band from 0.3.
  SyntheticHotwordOptions o;
  o.threshold = 1.0f;
  o.lower_threshold = 0.3f;
  o.enrollment_threshold = 0.3f;
  Recognizer plain(o);
  ASSERT_TRUE(plain.ok());
  EXPECT_TRUE(plain.Feed(Hotword()).empty());

  Recognizer enrolling(o);
  enrolling.state->enrollment = true;
  const std::vector<Detection> d = Utterances(enrolling.Feed(Hotword()));
  ASSERT_EQ(d.size(), 1u);
  EXPECT_TRUE(d[0].low_confidence);
  // It fires once the score falls from its peak, as the 2 kHz tone ends.
  EXPECT_GE(d[0].end_time_ms, 1050);
  EXPECT_LE(d[0].end_time_ms, 1150);

  // A reset turns enrollment off again.
  ResetHotwordRecognizerState(*enrolling.state);
  EXPECT_FALSE(enrolling.state->enrollment);
  EXPECT_TRUE(enrolling.Feed(Hotword()).empty());
}

TEST(HotwordRecognizer, CoarseGating) {
  struct Case {
    int32_t pad;
    size_t detections;
  };
  // The coarse stage fires on the 1 kHz tone only: without padding the main stage
  // stops before the 2 kHz tone begins.
  for (const Case& c : {Case{0, 0}, Case{5, 1}, Case{60, 1}}) {
    SyntheticHotwordOptions o;
    o.coarse = true;
    o.coarse_pad_frames = c.pad;
    Recognizer r(o);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(Utterances(r.Feed(Hotword())).size(), c.detections) << "pad " << c.pad;
    EXPECT_FALSE(r.state->coarse_active && c.pad == 0);
  }
}

TEST(HotwordRecognizer, SpeakerVerificationAndAdaptation) {
  SyntheticHotwordOptions o;
  o.speaker = true;
  Recognizer r(o, 1, 0, 1);
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(r.FeedUntilDetection(Hotword()));
  EXPECT_TRUE(r.state->has_speaker_result);
  EXPECT_EQ(r.state->verifier->best_speaker, -1);  // slot 0 untrained
  EXPECT_GT(r.state->verifier->frames_accumulated, 0);

  float score = 0;
  ASSERT_EQ(AdaptSpeakerModelSlot(*r.state, 0, &score), kSlotOk);
  EXPECT_FLOAT_EQ(score, 0.5f);
  EXPECT_EQ(AdaptSpeakerModelSlot(*r.state, 1, &score), kSlotBadIndex);
  std::vector<uint8_t> model(static_cast<size_t>(SpeakerModelSerializedSize(8)));
  ASSERT_EQ(SerializeSpeakerModelSlot(*r.state, 0, model.data(), model.size()), kSlotOk);

  // The same speaker again: found, with a high score.
  ResetHotwordRecognizerState(*r.state);
  ASSERT_TRUE(r.FeedUntilDetection(Hotword()));
  EXPECT_EQ(r.state->verifier->best_speaker, 0);
  EXPECT_TRUE(r.state->verifier->speaker_detected);
  EXPECT_GT(r.state->verifier->scores[0], 0.9f);

  // A fresh recognizer loads the model into its slot.
  Recognizer again(o, 1, 0, 1);
  ASSERT_EQ(LoadSpeakerModelSlot(*again.state, 0, model.data(), model.size()), kSlotOk);
  ASSERT_TRUE(again.FeedUntilDetection(Hotword()));
  EXPECT_EQ(again.state->verifier->best_speaker, 0);
}

TEST(HotwordRecognizer, AFoundSpeakerLetsALowConfidenceFiringThrough) {
  // A threshold no score reaches: only the low band fires. The speaker enrolls in
  // enrollment mode, where low-confidence firings count.
  SyntheticHotwordOptions o;
  o.speaker = true;
  o.threshold = 1.0f;
  o.lower_threshold = o.enrollment_threshold = 0.3f;
  Recognizer enroll(o, 1, 0, 1);
  enroll.state->enrollment = true;
  ASSERT_TRUE(enroll.FeedUntilDetection(Hotword()));
  float score = 0;
  ASSERT_EQ(AdaptSpeakerModelSlot(*enroll.state, 0, &score), kSlotOk);
  std::vector<uint8_t> model(static_cast<size_t>(SpeakerModelSerializedSize(8)));
  ASSERT_EQ(SerializeSpeakerModelSlot(*enroll.state, 0, model.data(), model.size()), kSlotOk);

  Recognizer strangers(o, 1, 0, 1);
  EXPECT_TRUE(strangers.Feed(Hotword()).empty());
  Recognizer known(o, 1, 0, 1);
  ASSERT_EQ(LoadSpeakerModelSlot(*known.state, 0, model.data(), model.size()), kSlotOk);
  ASSERT_TRUE(known.FeedUntilDetection(Hotword()));
  EXPECT_TRUE(known.state->main.scores->results[0].low_confidence);
  EXPECT_TRUE(known.state->verifier->speaker_detected);
}

}  // namespace
}  // namespace speech_fendle
