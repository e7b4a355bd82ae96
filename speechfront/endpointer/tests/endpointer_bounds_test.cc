// What an endpointer data file may declare: the label machine's windows,
// durations and margin reach at most the longest span of endpointer frames. A
// file past one is refused at load, before the label ring is sized from it (a
// window of 4 x 10^8 frames once made a stream take 822 MB); a file at the
// bounds loads and runs in little memory; the tests' and the device check's
// files lie far inside. Memory cases run in a child whose address space is
// limited: it loads the file and makes a stream of it, as the Java side would,
// and its exit status tells "refused at load" from "loaded".
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "platform/tflite/testing/model_builder.h"
#include "speechfront/data/data_bounds.h"
#include "speechfront/endpointer/endpointer.h"
#include "speechfront/endpointer/testing/synthetic_endpointer.h"
#include "testing/systest/child.h"

namespace speech_fendle {
namespace {

using testing::SyntheticEndpointerFile;
using testing::SyntheticEndpointerOptions;

// The synthetic files make one endpointer frame per 10 ms front-end frame (or
// per three with a stacker step of 3).
constexpr int32_t kSpanFrames = static_cast<int32_t>(StepsInLongestSpan(10));
static_assert(kSpanFrames == 1000);

constexpr int kRefusedAtLoad = 0;
constexpr int kMadeAStream = 1;
constexpr int kLoadedButNoStream = 2;

int LoadAndMakeStream(const std::vector<uint8_t>& file) {
  const tflite::testing::AlignedBytes bytes(file);
  EndpointerData* data = LoadEndpointerData(bytes.data(), bytes.size(), 16000);
  if (data == nullptr) return kRefusedAtLoad;
  EndpointerState* state = CreateEndpointerState(*data->model);
  const int code = state != nullptr ? kMadeAStream : kLoadedButNoStream;
  DestroyEndpointerState(state);
  DestroyEndpointerData(data);
  return code;
}

SyntheticEndpointerOptions WithMachine(int field, int32_t value) {
  SyntheticEndpointerOptions o;
  int32_t* fields[] = {&o.machine.endpoint_margin,   &o.machine.onset_window,
                       &o.machine.speech_on_window,  &o.machine.offset_window,
                       &o.machine.onset_detect_dur,  &o.machine.onset_confirm_dur,
                       &o.machine.on_maintain_dur,   &o.machine.offset_confirm_dur};
  *fields[field] = value;
  return o;
}

constexpr const char* kFieldNames[] = {"endpoint_margin",  "onset_window",      "speech_on_window",
                                       "offset_window",    "onset_detect_dur",  "onset_confirm_dur",
                                       "on_maintain_dur",  "offset_confirm_dur"};

TEST(EndpointerDataBounds, MachineFieldsPastTheLongestSpanAreRefusedAtLoad) {
  for (int field = 0; field < 8; ++field) {
    for (const int32_t value : {kSpanFrames + 1, 400000000, INT_MAX}) {
      SCOPED_TRACE(std::string(kFieldNames[field]) + " = " + std::to_string(value));
      const std::vector<uint8_t> file = SyntheticEndpointerFile(WithMachine(field, value));
      const systest::ChildResult child = systest::RunInChild(
          [&] {
            platform::log::SetSink([](auto, auto, auto) {});
            return LoadAndMakeStream(file);
          },
          {.address_space_headroom = 1ull << 30});
      EXPECT_TRUE(child.exited) << child.Describe();
      EXPECT_EQ(child.exit_code, kRefusedAtLoad) << child.Describe();
      EXPECT_LT(child.PeakMemoryGrowth(), 32ull << 20) << child.Describe();

      const tflite::testing::AlignedBytes bytes(file);
      platform::log::CaptureSink capture;
      EndpointerData* data = LoadEndpointerData(bytes.data(), bytes.size(), 16000);
      EXPECT_EQ(data, nullptr);
      DestroyEndpointerData(data);
      const std::string expected = "EndpointerMachineConfig." + std::string(kFieldNames[field]) +
                                   " is " + std::to_string(value) + ", above the 1000 frames";
      bool named = false;
      for (const auto& line : capture.Lines()) named = named || line.text.rfind(expected, 0) == 0;
      EXPECT_TRUE(named);
    }
  }
}

// Every field at the bound: the file loads, and a stream over it runs 20 s of
// audio (twice its windows) within a small memory.
TEST(EndpointerDataBounds, AFileAtEveryBoundLoadsAndRuns) {
  SyntheticEndpointerOptions o;
  o.machine = {kSpanFrames, kSpanFrames, kSpanFrames, kSpanFrames,
               kSpanFrames, kSpanFrames, kSpanFrames, kSpanFrames};
  const std::vector<uint8_t> file = SyntheticEndpointerFile(o);
  const systest::ChildResult child = systest::RunInChild(
      [&] {
        if (LoadAndMakeStream(file) != kMadeAStream) return 3;
        const tflite::testing::AlignedBytes bytes(file);
        EndpointerData* data = LoadEndpointerData(bytes.data(), bytes.size(), 16000);
        EndpointerState* state = CreateEndpointerState(*data->model);
        std::vector<int16_t> audio(320000);
        for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<int16_t>((i * 7919) % 4001);
        int64_t at = 0, frames = 0;
        while (at < static_cast<int64_t>(audio.size())) {
          const EndpointerStepResult r = ProcessEndpointer(
              *state, audio.data() + at, static_cast<int32_t>(audio.size() - at));
          if (r.samples_consumed == 0 && !r.frame_done) break;
          at += r.samples_consumed;
          frames += r.frame_done ? 1 : 0;
        }
        DestroyEndpointerState(state);
        DestroyEndpointerData(data);
        return frames >= 1990 ? 0 : 4;
      },
      {.address_space_headroom = 1ull << 30});
  EXPECT_TRUE(child.ok()) << child.Describe();
  EXPECT_LT(child.PeakMemoryGrowth(), 32ull << 20) << child.Describe();
}

// The endpointer files of the tests and the device check: every window, duration
// and margin spans at most a fifth of the longest span.
TEST(EndpointerDataBounds, EveryDataFileOfTheTestsLoadsFarInsideTheBounds) {
  SyntheticEndpointerOptions plain;
  SyntheticEndpointerOptions stacked;
  stacked.stacker_step = 3;
  for (const SyntheticEndpointerOptions& o : {plain, stacked}) {
    SCOPED_TRACE(o.stacker_step);
    const tflite::testing::AlignedBytes bytes(SyntheticEndpointerFile(o));
    EndpointerData* data = LoadEndpointerData(bytes.data(), bytes.size(), 16000);
    ASSERT_NE(data, nullptr);
    const EndpointerMachineConfig& m = data->model->machine;
    const int64_t frame_ms = int64_t{data->model->config.frontend_config.frame_step_ms} *
                             std::max(1, data->model->config.frontend_config.OBSOLETE_stacker_step);
    for (const int32_t frames : {m.endpoint_margin, m.onset_window, m.speech_on_window,
                                 m.offset_window, m.onset_detect_dur, m.onset_confirm_dur,
                                 m.on_maintain_dur, m.offset_confirm_dur}) {
      EXPECT_LE(frames * frame_ms * 5, kLongestSpanMs);
    }
    const FrontendParams& f = *data->model->frontend;
    EXPECT_LE(std::max(f.left_context, f.right_context) * frame_ms * 5, kLongestSpanMs);
    DestroyEndpointerData(data);
  }
}

}  // namespace
}  // namespace speech_fendle
