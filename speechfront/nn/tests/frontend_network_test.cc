// The front end and a hand-built network together over a sox tone pattern.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "speechfront/frontend/frontend_process.h"
#include "speechfront/nn/nn_evaluate.h"
#include "speechfront/nn/testing/network_builder.h"
#include "speechfront/testing/sox_audio.h"

namespace speech_fendle {
namespace {

using testing::FullyConnectedLayer;
using testing::LoadedNetwork;
using testing::NetworkBuilder;

// At 16 kHz the 10 ms step is 160 samples and the 25 ms window 400, the figures behind the frame
// ranges checked in the test. The 40 channels between 125 and 7500 Hz must agree with
// NearestChannel.
FrontendConfig ToneConfig() {
  FrontendConfig c{};
  c.frame_step_ms = 10;
  c.frame_size_ms = 25;
  c.stacker_left_context = 0;
  c.stacker_right_context = 0;
  c.OBSOLETE_stacker_step = 1;
  c.filterbank_config = {12, 40, 7500.0f, 125.0f, 64, 1};
  c.spectral_subtraction_config = {0.04f, 1.0f, 0, 0, 0.0f};
  c.auto_gain_control_config = {0, 30.0f, 10.0f, 10, 100.0f, 10};
  c.auto_scale_fft_input = 1;
  c.pcan_auto_gain_control_config = {0, 0.95f, 0.001f, 21};
  c.apply_log_to_filterbank_output = 1;
  return c;
}

// The filterbank channel whose centre lies nearest to `frequency`.
int NearestChannel(double frequency) {
  const auto mel = [](double f) { return 1127.0 * std::log1p(f / 700.0); };
  // Forty centres split the mel range into 41 equal steps, with channel 0 one step above the lower
  // edge, hence the final - 1. For 1000 Hz: (1000 - 185.2) / 63.1 is about 12.9, which rounds to
  // 13 and gives channel 12.
  const double lower = mel(125.0), step = (mel(7500.0) - lower) / 41.0;
  return static_cast<int>(std::lround((mel(frequency) - lower) / step)) - 1;
}

TEST(FrontendNetwork, ToneDetectorScoresEveryFrame) {
  // Unit 0: (feature of the 1 kHz channel - 300) / 4, saturated to a byte; unit 1:
  // 0. A fixed softmax over them with a = 16 tells tone from silence.
  const int c = NearestChannel(1000.0);
  ASSERT_EQ(c, 12);
  std::vector<int8_t> weights(80, 0);
  // The first 40 weights are unit 0's row, so index c picks its input c; the second row stays
  // zero.
  weights[static_cast<size_t>(c)] = 1;
  NetworkBuilder b;
  b.Add(FullyConnectedLayer(40, 2, weights, {-300, 0}, 4))
      .Add(FullyConnectedLayer(2, 2, {1, 0, 0, 1}, {0, 0}, 16))
      .OutputFunction(1);
  LoadedNetwork net(b.Encode());
  ASSERT_TRUE(net.ok());

  SpeechArena arena = SpeechArena::Create();
  FrontendConfig config = ToneConfig();
  FrontendParams* params = CreateFrontendParams(config, 16000, -1, -1, nullptr, arena);
  ASSERT_NE(params, nullptr);
  FrontendState* state = CreateFrontendState(1, *params, nullptr, arena);
  ASSERT_NE(state, nullptr);
  NnInputView* view = CreateNnInputView(nullptr, config, PatchBytes(*net.model), arena);
  ASSERT_NE(view, nullptr);

  // 0.3 s of silence, 0.3 s of 1 kHz, 0.3 s of silence.
  const std::vector<int16_t> audio = testing::SoxSamples("synth 0.3 sine 1000 vol 0.5 pad 0.3 0.3");
  ASSERT_EQ(audio.size(), 14400u);
  std::vector<std::pair<int, int>> scores;  // per frame
  std::vector<int16_t> input(static_cast<size_t>(NnInputPadded(*net.model)), 0);
  size_t at = 0;
  while (at < audio.size()) {
    // PushSamples may take fewer samples than offered, so `at` moves by what it returned, and the
    // inner loop drains the ready windows before more are pushed.
    at += static_cast<size_t>(PushSamples(audio.data() + at, static_cast<int32_t>(audio.size() - at),
                                          *params, *state));
    while (RunUntilWindow(*params, *state)) {
      StackerView stacker;
      InitStackerView(&stacker, *view, *params, *state, 0);
      ASSERT_LE(StackedInputSize(stacker), static_cast<int32_t>(input.size()));
      CopyStackedInput(stacker, 0, input.data());
      const uint16_t* s = EvaluateNetwork(input.data(), *net.model, *net.runtime);
      ASSERT_NE(s, nullptr);
      scores.emplace_back(s[0], s[1]);
      AdvanceWindow(*params, *state);
    }
  }
  // Frame f covers samples 160 f .. 160 f + 399: (14400 - 400) / 160 + 1 frames.
  ASSERT_EQ(scores.size(), 88u);
  // Silence has feature 0, so unit 0 is -300 / 4 = -75. The tone saturates at 127, which takes a
  // feature of at least 808, as (808 - 300) / 4 = 127.
  const std::pair<int, int> silence{425, 32357};  // softmax of (-75, 0) / 16
  const std::pair<int, int> tone{32767, 11};      // softmax of (127, 0) / 16
  for (int f = 0; f < 88; ++f) {
    const int first = 160 * f, last = 160 * f + 399;
    // The tone fills samples 4800 to 9599. Frames 28, 29, 58 and 59 straddle one of its edges and
    // mix tone with silence, so neither branch checks them; frames 30 to 57 lie wholly inside the
    // tone.
    if (last < 4800 || first >= 9600) {
      EXPECT_EQ(scores[static_cast<size_t>(f)], silence) << "frame " << f;
    } else if (first >= 4800 && last < 9600) {
      EXPECT_EQ(scores[static_cast<size_t>(f)], tone) << "frame " << f;
    }
  }
  // Releases the front end's arena; the network keeps its own, which its destructor destroys.
  arena.Destroy();
}

}  // namespace
}  // namespace speech_fendle
