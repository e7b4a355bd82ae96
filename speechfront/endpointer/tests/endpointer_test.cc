// The endpointer: the label machine over label timelines, loading data files
// with their refusals and log lines, and whole streams of sox and espeak-ng audio.
#include "speechfront/endpointer/endpointer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "platform/tflite/testing/model_builder.h"
#include "speechfront/endpointer/endpointer_machine.h"
#include "speechfront/endpointer/testing/synthetic_endpointer.h"
#include "speechfront/testing/sox_audio.h"

namespace speech_fendle {
namespace {

using testing::SyntheticEndpointerFile;
using testing::SyntheticEndpointerOptions;

// The same eight values as the defaults in kMachineFields and in SyntheticEndpointerOptions. The
// frame numbers expected below are worked out from them.
constexpr EndpointerMachineConfig kDefaults{20, 15, 40, 15, 9, 8, 10, 12};

struct Step {
  int32_t state;
  int8_t event;
  int64_t event_frame;
};

// The machine after each frame of `label(frame)`, frames 0 to frames - 1.
std::vector<Step> RunLabels(const std::function<int16_t(int64_t)>& label, int64_t frames,
                      EndpointerMachineState** keep = nullptr, SpeechArena* arena = nullptr) {
  // An arena of its own only when the caller gives none (it is destroyed below).
  SpeechArena local = arena == nullptr ? SpeechArena::Create() : SpeechArena();
  SpeechArena& a = arena != nullptr ? *arena : local;
  EndpointerMachineState* m = CreateEndpointerMachine(kDefaults, a);
  std::vector<Step> steps;
  for (int64_t f = 0; f < frames; ++f) {
    StepEndpointerMachine(*m, label(f));
    steps.push_back({m->state, m->event_label, m->event_frame});
  }
  // The machine lives in the arena, so `keep` is of use only to a caller that passes its own
  // arena; the local one is destroyed on the next line.
  if (keep != nullptr) *keep = m;
  if (arena == nullptr) local.Destroy();
  return steps;
}

// The first frame at which `pred` holds, or -1.
int64_t First(const std::vector<Step>& steps, const std::function<bool(const Step&)>& pred,
              int64_t from = 0) {
  // A `from` of -1, left by an earlier search that failed, becomes the largest size_t, so the loop
  // does not run and the result is -1 again.
  for (size_t f = static_cast<size_t>(from); f < steps.size(); ++f) {
    if (pred(steps[f])) return static_cast<int64_t>(f);
  }
  return -1;
}

TEST(EndpointerMachine, DefaultTimelines) {
  struct Case {
    const char* name;
    std::function<int16_t(int64_t)> label;
    int64_t frames;
    // Expected: first frame in each state of the list, and the event at a frame.
    std::vector<std::pair<int32_t, int64_t>> entered;  // (state, frame), searched in order
    int64_t event_at;
    int8_t event;
    int64_t event_frame;
  };
  // Speech from 30: the tenth speech label comes at 39, the onset is confirmed at 40, and the run
  // starts 20 frames before 30. Speech from creation: the first ten stored labels are frames 1 to
  // 10, so speech starts at 11 and its run is clamped to frame 0. Speech from 50 to 149: at 179
  // the newest 39 labels hold 9 speech ones, at 180 the offset window holds none, and background,
  // decided 20 frames late, first reaches frame 188 at 208.
  const std::vector<Case> cases = {
      {"speech from frame 30", [](int64_t f) { return f >= 30 ? 1 : 0; }, 120,
       {{kOnset, 39}, {kSpeech, 40}}, 40, 1, 10},
      {"speech from creation", [](int64_t) { return 1; }, 60, {{kSpeech, 11}}, 11, 1, 0},
      {"speech from 50 to 149", [](int64_t f) { return f >= 50 && f <= 149 ? 1 : 0; }, 260,
       {{kSpeech, 0}, {kOffset, 179}, {kNoSpeech, 180}}, 208, 0, 188},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Step> steps = RunLabels(c.label, c.frames);
    int64_t from = 0;
    for (const auto& [state, frame] : c.entered) {
      const int64_t at = First(steps, [&, state = state](const Step& s) { return s.state == state; }, from);
      // The frame of this entry is not checked. It only moves the search to the start of speech,
      // so that kNoSpeech is not found in the frames before it.
      if (state == kSpeech && frame == 0) {  // only that speech comes before the rest
        from = at;
        continue;
      }
      EXPECT_EQ(at, frame) << "state " << state;
      from = at;
    }
    const Step& s = steps[static_cast<size_t>(c.event_at)];
    EXPECT_EQ(s.event, c.event);
    EXPECT_EQ(s.event_frame, c.event_frame);
    // The event holds from then on, and before it was something else.
    for (size_t f = static_cast<size_t>(c.event_at); f < steps.size(); ++f) {
      ASSERT_EQ(steps[f].event, c.event) << "frame " << f;
      ASSERT_EQ(steps[f].event_frame, c.event_frame) << "frame " << f;
    }
    // Pins event_at as the exact frame of the change: one frame earlier, the label or its start
    // must differ.
    const Step& before = steps[static_cast<size_t>(c.event_at - 1)];
    EXPECT_TRUE(before.event != c.event || before.event_frame != c.event_frame);
  }
}

TEST(EndpointerMachine, TrailingMarginAfterOffset) {
  EndpointerMachineState* m = nullptr;
  SpeechArena arena = SpeechArena::Create();
  // 181 frames make frame 180, the one that finds the offset, the last step; one more step would
  // already cut the pending margin to 6.
  RunLabels([](int64_t f) { return f >= 50 && f <= 149 ? 1 : 0; }, 181, &m, &arena);
  EXPECT_EQ(m->state, kNoSpeech);
  // At frame 180 the speech end was 188 (180 - 12 + 20): 8 frames still to label.
  EXPECT_EQ(m->pending_margin, 8);
  arena.Destroy();
}

TEST(EndpointerMachine, FirstLabelCountsInNoWindow) {
  // A speech label only at frame 0 and at frames 1..9: nine stored labels, which
  // is not more than onset_detect_dur 9, so no onset; with frame 0 stored it
  // would be ten.
  const auto steps = RunLabels([](int64_t f) { return f <= 9 ? 1 : 0; }, 40);
  EXPECT_EQ(First(steps, [](const Step& s) { return s.state != kNoSpeech; }), -1);
  // The same nine labels at frames 1..10 after a leading 0 give no onset either,
  // and one more speech label gives one.
  const auto more = RunLabels([](int64_t f) { return f >= 1 && f <= 10 ? 1 : 0; }, 40);
  // Frames 1 to 10 are ten stored labels, and the tenth passes the limit of 9 at frame 10.
  EXPECT_EQ(First(more, [](const Step& s) { return s.state == kOnset; }), 10);
}

TEST(EndpointerMachine, ResetForgetsEverything) {
  SpeechArena arena = SpeechArena::Create();
  EndpointerMachineState* m = nullptr;
  const auto first = RunLabels([](int64_t f) { return f >= 30 ? 1 : 0; }, 100, &m, &arena);
  // By now the ring holds 39 speech labels, from frames 61 to 99. If they still counted in a
  // window sum, the second run would find its onset too early.
  ResetEndpointerMachine(*m);
  EXPECT_EQ(m->state, kNoSpeech);
  EXPECT_EQ(m->frame_index, 0);
  EXPECT_EQ(m->last_decided, -1);
  EXPECT_EQ(m->event_label, 0);
  // After the reset the same timeline gives the same steps, first label unstored.
  std::vector<Step> again;
  for (int64_t f = 0; f < 100; ++f) {
    StepEndpointerMachine(*m, f >= 30 ? 1 : 0);
    again.push_back({m->state, m->event_label, m->event_frame});
  }
  for (size_t f = 0; f < first.size(); ++f) {
    ASSERT_EQ(again[f].state, first[f].state) << f;
    ASSERT_EQ(again[f].event_frame, first[f].event_frame) << f;
  }
  arena.Destroy();
}

TEST(EndpointerMachine, LabelThreshold) {
  // The cases show the output read as a signed 16-bit number with 32768 for 1.0, and equality
  // counting as speech: 0.5 needs 16384, 65535 is -1 and falls below 0, 49152 is -16384 and just
  // meets -0.5, and 1.0 lies above the largest output, 32767.
  const struct {
    float threshold;
    uint16_t output;
    int16_t label;
  } cases[] = {
      {0.5f, 16384, 1},  {0.5f, 16383, 0},  {0.0f, 0, 1},     {0.0f, 32768, 0},
      {0.0f, 65535, 0},  {-0.5f, 49152, 1}, {-0.5f, 49151, 0}, {1.0f, 32767, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EndpointerLabel(c.threshold, c.output), c.label)
        << c.threshold << " " << c.output;
  }
}

// Loads a file and keeps the lines logged meanwhile; the capture ends with the constructor, so
// later lines are not in `log`. The destructor body runs before the members go, so the data is
// destroyed while `bytes` still exists. A refused file leaves `data` null.
struct Load {
  explicit Load(const std::vector<uint8_t>& file, int32_t rate = 16000) : bytes(file) {
    platform::log::CaptureSink capture;
    data = LoadEndpointerData(bytes.data(), bytes.size(), rate);
    for (const auto& line : capture.Lines()) log.push_back(line.text);
  }
  ~Load() { DestroyEndpointerData(data); }
  // An empty text is found in whatever line there is, so it asks only that something was logged.
  bool Logged(const std::string& text) const {
    for (const auto& line : log) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  tflite::testing::AlignedBytes bytes;
  EndpointerData* data = nullptr;
  std::vector<std::string> log;
};

TEST(EndpointerData, SyntheticFileLoads) {
  Load load(SyntheticEndpointerFile({}));
  ASSERT_NE(load.data, nullptr);
  const EndpointerModel& model = *load.data->model;
  EXPECT_EQ(model.target_class, 0);
  EXPECT_EQ(model.num_targets, 2);
  // One 10 ms step at 16 kHz is 160 samples of 2 bytes.
  EXPECT_EQ(EndpointerIdealBufferBytes(model), 320);
  // Compares just the 27 characters of the text, because the checksum follows them in the id.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(load.data->model_id)).substr(0, 27),
            "synthetic-energy-endpointer");
}

TEST(EndpointerData, MachineDefaultsFromAnEmptyStruct) {
  const uint8_t empty[] = {0};
  // The input holds no field, so each value below comes from the defaults in kMachineFields.
  TaggedStructReader reader{empty, sizeof(empty), 0};
  SpeechArena arena = SpeechArena::Create();
  auto* c = ReadTaggedStructAs<EndpointerMachineConfig>(kEndpointerMachineConfigSpec, reader, arena);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->endpoint_margin, 20);
  EXPECT_EQ(c->onset_window, 15);
  EXPECT_EQ(c->speech_on_window, 40);
  EXPECT_EQ(c->offset_window, 15);
  EXPECT_EQ(c->onset_detect_dur, 9);
  EXPECT_EQ(c->onset_confirm_dur, 8);
  EXPECT_EQ(c->on_maintain_dur, 10);
  EXPECT_EQ(c->offset_confirm_dur, 12);
  arena.Destroy();
}

TEST(EndpointerData, Refusals) {
  const auto with = [](const std::function<void(SyntheticEndpointerOptions&)>& change) {
    SyntheticEndpointerOptions o;
    change(o);
    return SyntheticEndpointerFile(o);
  };
  std::vector<uint8_t> wrong_tail = SyntheticEndpointerFile({});
  // Flips one bit of the checksum at the end and leaves the rest of the file as it was.
  wrong_tail[wrong_tail.size() - 2] ^= 1;
  // Without an id there is no checksum to fail first, so the refusal comes from the check on the
  // changed byte itself. The same holds for bad_version.
  std::vector<uint8_t> bad_magic = with([](auto& o) { o.model_id_text.reset(); });
  bad_magic[1] = 0x24;
  std::vector<uint8_t> bad_version = with([](auto& o) { o.model_id_text.reset(); });
  bad_version[3] = 1;
  // The machine cases each put one field below its least value of 1, so
  // ValidEndpointerMachineConfig names that field in the log. The rate cases use an unchanged
  // file, so the rate alone causes the refusal; at 99 Hz a 10 ms step is 0.99 of a sample.
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    int32_t rate;
    const char* log;
  } cases[] = {
      {"wrong checksum", wrong_tail, 16000, "Checksum of endpointer data file differs.\n"},
      {"long raw id", with([](auto& o) { o.raw_model_id = std::vector<uint8_t>(23, 'x'); }), 16000,
       "Checksum of endpointer data file differs.\n"},
      {"magic", bad_magic, 16000, "DnnEndpointerDataFile"},
      {"version", bad_version, 16000, "DnnEndpointerDataFile"},
      {"no config", {2, 0x25, 0x25, 0, 0}, 16000, "config"},
      {"no network", with([](auto& o) { o.network = false; }), 16000, "no network"},
      {"target class past the outputs", with([](auto& o) { o.target_class = 2; }), 16000,
       "target_class 2"},
      {"negative target class", with([](auto& o) { o.target_class = -1; }), 16000,
       "target_class -1"},
      {"onset window 0", with([](auto& o) { o.machine.onset_window = 0; }), 16000,
       "onset_window"},
      {"speech window 0", with([](auto& o) { o.machine.speech_on_window = 0; }), 16000,
       "speech_on_window"},
      {"offset duration -1", with([](auto& o) { o.machine.offset_confirm_dur = -1; }), 16000,
       "offset_confirm_dur"},
      {"maintain 0", with([](auto& o) { o.machine.on_maintain_dur = 0; }), 16000,
       "on_maintain_dur"},
      {"sample rate 0", SyntheticEndpointerFile({}), 0, "Sample rate"},
      {"sample rate -8000", SyntheticEndpointerFile({}), -8000, "Sample rate"},
      {"frame step under a sample", SyntheticEndpointerFile({}), 99, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Load load(c.file, c.rate);
    EXPECT_EQ(load.data, nullptr);
    EXPECT_TRUE(load.Logged(c.log)) << (load.log.empty() ? "(no log)" : load.log[0]);
  }
}

TEST(EndpointerData, ModelIdLengths) {
  // Raw ids are written without a checksum. The limit lies between 22 and 23 bytes: an id of 22
  // loads as it is, while one of 23 is long enough to be checked, and fails.
  const struct {
    const char* name;
    std::optional<std::vector<uint8_t>> raw;
    bool loads;
  } cases[] = {
      {"22 bytes, no checksum", std::vector<uint8_t>(22, 'x'), true},
      {"1 byte", std::vector<uint8_t>(1, 'x'), true},
      {"23 bytes, wrong", std::vector<uint8_t>(23, 'x'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SyntheticEndpointerOptions o;
    o.raw_model_id = c.raw;
    Load load(SyntheticEndpointerFile(o));
    EXPECT_EQ(load.data != nullptr, c.loads);
  }
  SyntheticEndpointerOptions none;
  // With neither a text nor a raw id, the file is written with a null id, and the loader gives
  // null back.
  none.model_id_text.reset();
  Load load(SyntheticEndpointerFile(none));
  ASSERT_NE(load.data, nullptr);
  EXPECT_EQ(load.data->model_id, nullptr);
}

// Owns a loaded file and a stream over it. The destructor body destroys the state before the
// member `load` goes, so the state never outlives the model it was made from. A refused file
// leaves `state` null, and Feed needs it non-null.
struct Stream {
  explicit Stream(const SyntheticEndpointerOptions& o = {}) : load(SyntheticEndpointerFile(o)) {
    state = load.data == nullptr ? nullptr : CreateEndpointerState(*load.data->model);
  }
  ~Stream() { DestroyEndpointerState(state); }
  // Feeds all of it in calls of `chunk` samples; the events of each frame.
  std::vector<EndpointerStepResult> Feed(const std::vector<int16_t>& audio, int32_t chunk) {
    std::vector<EndpointerStepResult> frames;
    size_t at = 0;
    // A call stops after one frame and may take fewer samples than offered, so `at` moves by what
    // was consumed. The break ends the loop when a call neither consumes samples nor completes a
    // frame.
    while (at < audio.size()) {
      const int32_t n = static_cast<int32_t>(std::min<size_t>(chunk, audio.size() - at));
      const EndpointerStepResult r = ProcessEndpointer(*state, audio.data() + at, n);
      if (r.frame_done) frames.push_back(r);
      at += static_cast<size_t>(r.samples_consumed);
      if (r.samples_consumed == 0 && !r.frame_done) break;
    }
    return frames;
  }
  Load load;
  EndpointerState* state = nullptr;
};

TEST(Endpointer, OneFramePerCall) {
  Stream s;
  ASSERT_NE(s.state, nullptr);
  const std::vector<int16_t> audio = testing::SoxSamples("synth 1 sine 1000 vol 0.5");
  ASSERT_FALSE(audio.empty());
  // A call of 100 samples completes no frame; one of the whole second completes
  // exactly one and takes what fits.
  EndpointerStepResult r = ProcessEndpointer(*s.state, audio.data(), 100);
  EXPECT_FALSE(r.frame_done);
  EXPECT_EQ(r.samples_consumed, 100);
  r = ProcessEndpointer(*s.state, audio.data() + 100, static_cast<int32_t>(audio.size()) - 100);
  EXPECT_TRUE(r.frame_done);
  EXPECT_GT(r.samples_consumed, 0);
  // One completed frame is one step of the label machine; the call with 100 samples made none.
  EXPECT_EQ(s.state->machine->frame_index, 1);
}

TEST(Endpointer, SpeechBetweenSilences) {
  const std::vector<int16_t> silence = testing::SoxSamples("trim 0 1.5");
  const std::vector<int16_t> speech = testing::EspeakSamples("hello there, how are you today");
  ASSERT_FALSE(silence.empty());
  ASSERT_FALSE(speech.empty());
  std::vector<int16_t> audio = silence;
  audio.insert(audio.end(), speech.begin(), speech.end());
  // Background after speech is reported late: in the default timeline it shows 59 frames after the
  // last speech label (208 against 149), about 0.6 s. The two silences leave ample room for that.
  audio.insert(audio.end(), silence.begin(), silence.end());
  audio.insert(audio.end(), silence.begin(), silence.end());
  // espeak-ng leaves quiet lead-in and tail: find where the speech is loud.
  const auto loud = [](int16_t v) { return v > 1000 || v < -1000; };
  size_t onset = silence.size(), offset = silence.size() + speech.size();
  for (size_t i = silence.size(); i < silence.size() + speech.size(); ++i) {
    if (loud(audio[i])) {
      onset = i;
      break;
    }
  }
  // Scans backwards, so `offset` ends one past the last loud sample.
  for (size_t i = silence.size() + speech.size(); i > silence.size(); --i) {
    if (loud(audio[i - 1])) {
      offset = i;
      break;
    }
  }
  // At 16 kHz, 16 samples make a millisecond.
  const double onset_ms = onset / 16.0, offset_ms = offset / 16.0;

  for (int32_t chunk : {160, 1600}) {
    SCOPED_TRACE(chunk);
    Stream s;
    ASSERT_NE(s.state, nullptr);
    const auto frames = s.Feed(audio, chunk);
    // Event 1 starts about the margin (200 ms) before the onset; event 0 starts
    // about the margin after the offset.
    int64_t speech_start = -1, speech_end = -1;
    for (const auto& f : frames) {
      // Takes the first speech run and the first background after it; the test on speech_start
      // skips the background that comes before.
      if (f.event == 1 && speech_start < 0) speech_start = f.event_timestamp_ms;
      if (f.event == 0 && speech_start >= 0 && speech_end < 0) speech_end = f.event_timestamp_ms;
    }
    EXPECT_NEAR(static_cast<double>(speech_start), onset_ms - 200, 120);
    EXPECT_NEAR(static_cast<double>(speech_end), offset_ms + 200, 250);
    EXPECT_EQ(frames.back().event, 0);
  }
}

TEST(Endpointer, ResetRestartsTheStream) {
  Stream s;
  const std::vector<int16_t> tone = testing::SoxSamples("synth 1 sine 1000 vol 0.5");
  const auto first = s.Feed(tone, 160);
  ResetEndpointerState(*s.state);
  EXPECT_EQ(s.state->machine->frame_index, 0);
  // The tone and the chunk size are the same as before, so a difference in the frames would point
  // to state that outlived the reset.
  const auto again = s.Feed(tone, 160);
  ASSERT_EQ(first.size(), again.size());
  for (size_t i = 0; i < first.size(); ++i) {
    ASSERT_EQ(first[i].event, again[i].event) << i;
    ASSERT_EQ(first[i].event_timestamp_ms, again[i].event_timestamp_ms) << i;
  }
  EXPECT_EQ(first.back().event, 1);  // a loud tone counts as speech
}

}  // namespace
}  // namespace speech_fendle
