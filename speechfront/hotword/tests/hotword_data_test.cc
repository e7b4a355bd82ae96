// Loading hotword data files: model id and checksum, header, fix-ups and the
// model build's checks, with their log lines.
#include "speechfront/hotword/hotword_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log/log.h"
#include "platform/tflite/testing/model_builder.h"
#include "speechfront/hotword/testing/synthetic_hotword.h"

namespace speech_fendle {
namespace {

using testing::SyntheticHotwordFile;
using testing::SyntheticHotwordOptions;

// Loads one file at 16000 Hz for a test and owns the result. The file bytes are a member, and the
// destructor body runs before members are destroyed, so they outlive the loaded data. A refused
// file leaves loaded null, with the reason in log.
struct Load {
  explicit Load(const std::vector<uint8_t>& file, int32_t channels = 1) : bytes(file) {
    // Captures log lines during the constructor alone, so log holds what this load wrote and
    // nothing a test causes later.
    platform::log::CaptureSink capture;
    loaded = LoadHotwordData(bytes.data(), bytes.size(), 16000, channels);
    for (const auto& line : capture.Lines()) log.push_back(line.text);
  }
  ~Load() { DestroyLoadedHotwordData(loaded); }
  // Compares whole lines, so the expected text has to include the trailing newline.
  bool Logged(const std::string& text) const {
    for (const auto& line : log) {
      if (line == text) return true;
    }
    return false;
  }
  tflite::testing::AlignedBytes bytes;
  LoadedHotwordData* loaded = nullptr;
  std::vector<std::string> log;
};

TEST(HotwordData, SyntheticFileBuildsEveryStage) {
  SyntheticHotwordOptions o;
  o.coarse = o.reference = o.speaker = true;
  Load l(SyntheticHotwordFile(o));
  ASSERT_NE(l.loaded, nullptr);
  const HotwordModel& m = *l.loaded->model;
  EXPECT_NE(m.main.detector, nullptr);
  EXPECT_NE(m.coarse.detector, nullptr);
  EXPECT_NE(m.reference.detector, nullptr);
  EXPECT_NE(m.verifier, nullptr);
  EXPECT_EQ(m.verifier->id, 42);
  // The speaker input covers its 30 rewound frames: the front end's left context.
  EXPECT_EQ(m.speaker_input->rewind_steps, 30);
  // 31 is the 30 rewound steps plus one.
  EXPECT_EQ(m.speaker_input->process_steps, 31);
  EXPECT_EQ(m.frontend->left_context, 30);
  // The id is the 22 characters of text plus 23 bytes that hold the checksum and end in a zero
  // byte: 45 bytes here.
  ASSERT_EQ(l.loaded->model_id_length, std::string("synthetic-tone-hotword").size() + 23);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(l.loaded->model_id), 22),
            "synthetic-tone-hotword");
  EXPECT_EQ(l.loaded->model_id[l.loaded->model_id_length - 1], 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(l.loaded->model_id) % 16, 0u);
  // Changes the loaded model in place. m refers to that same model, so the checks below see the
  // coarse stage and its padding gone.
  DropCoarseStage(*l.loaded->model);
  EXPECT_EQ(m.coarse.detector, nullptr);
  EXPECT_EQ(m.config.coarse_pad_frames, 0);
}

TEST(HotwordData, ModelIdAndChecksum) {
  SyntheticHotwordOptions none;
  none.model_id_text.reset();
  Load without(SyntheticHotwordFile(none));
  ASSERT_NE(without.loaded, nullptr);
  EXPECT_EQ(without.loaded->model_id, nullptr);
  EXPECT_EQ(without.loaded->model_id_length, 0);

  SyntheticHotwordOptions short_id;
  // 22 bytes is one short of the 23 that follow the text in a good id, so there is no room even
  // for an empty text.
  short_id.raw_model_id = std::vector<uint8_t>(22, 'x');
  Load too_short(SyntheticHotwordFile(short_id));
  EXPECT_EQ(too_short.loaded, nullptr);
  EXPECT_TRUE(too_short.Logged("Invalid model ID length found in data buffer.\n"));

  // A byte before the checksum: in the header, in the networks' weights and in
  // the identifier text.
  const std::vector<uint8_t> good = SyntheticHotwordFile({});
  // The unchanged file must load, or the refusals below would prove nothing about the changed
  // byte.
  ASSERT_NE(Load(good).loaded, nullptr);
  // The id ends the file, so its text starts 23 + 22 bytes before the end. The last offset in the
  // loop, size - 24, is the final character of that text.
  const size_t id_text = good.size() - 23 - 22;
  for (size_t at : {size_t{0}, size_t{3}, good.size() / 2, id_text, good.size() - 24}) {
    std::vector<uint8_t> bad = good;
    bad[at] ^= 0x01;
    Load l(bad);
    EXPECT_EQ(l.loaded, nullptr) << at;
    // A header byte stops the reader first; past it, the checksum does.
    if (at > 4) {
      EXPECT_TRUE(l.Logged("Checksum of hotword data file differs.\n")) << at;
    }
  }
  std::vector<uint8_t> bad_checksum = good;
  // The last byte is the terminating zero, so size - 2 is the last byte before it. Here the
  // contents are intact and the stored checksum is what differs.
  bad_checksum[good.size() - 2] ^= 0x01;
  EXPECT_TRUE(Load(bad_checksum).Logged("Checksum of hotword data file differs.\n"));
}

TEST(HotwordData, HeaderAndBuildFailuresAreLogged) {
  std::vector<uint8_t> version5 = SyntheticHotwordFile({});
  ASSERT_EQ(version5[1] | (version5[2] << 8), 0x7373);  // after the field count: "ss"
  // The byte right after the two identifier characters holds the version. The rest of the file is
  // unchanged, checksum included, yet the version message is the one expected.
  version5[3] = 5;
  Load v(version5);
  EXPECT_EQ(v.loaded, nullptr);
  EXPECT_TRUE(v.Logged("Invalid version number for FendleHotwordDataFile.\n"));

  struct Case {
    std::string name;
    SyntheticHotwordOptions options;
    std::string log;  // empty: loads
  };
  std::vector<Case> cases;
  {
    SyntheticHotwordOptions o;
    o.detector_targets = 4;
    cases.push_back({"more targets than outputs", o,
                     "The hotword detector scores 4 targets, but its network has 3 outputs.\n"});
  }
  {
    SyntheticHotwordOptions o;
    o.speaker = true;
    // The offset counts back from the last target. With two targets, 0 is the last and 1 the
    // first, so 2 points before the phrase and the next case's 1 is the largest that loads.
    o.offset_from_last_hotword_target_for_rewind = 2;
    cases.push_back({"rewind target past the hotword's targets", o,
                     "offset_from_last_hotword_target_for_rewind 2 is not below the 2 targets of "
                     "hotword 0.\n"});
    o.offset_from_last_hotword_target_for_rewind = 1;
    cases.push_back({"rewind from the first target", o, ""});
  }
  {
    SyntheticHotwordOptions o;
    o.lower_threshold = 0.6f;
    cases.push_back({"lower threshold above the threshold", o,
                     "The hotword detector configuration is invalid.\n"});
  }
  {
    SyntheticHotwordOptions o;
    o.speaker = true;
    o.speaker_extra_layer = true;
    cases.push_back({"minor version 1 keeps a three-layer speaker network", o, ""});
  }
  {
    // A window that never moves on would keep the recognizer scoring the same
    // features forever.
    SyntheticHotwordOptions o;
    o.stacker_step = 0;
    cases.push_back({"stacker step 0", o, "The front end's stacker step 0 is not positive.\n"});
    o.stacker_step = -1493172223;
    cases.push_back({"negative stacker step", o,
                     "The front end's stacker step -1493172223 is not positive.\n"});
  }
  for (const Case& c : cases) {
    Load l(SyntheticHotwordFile(c.options));
    EXPECT_EQ(l.loaded != nullptr, c.log.empty()) << c.name;
    // A case that should load has no message to look for. In a failed check the first captured
    // line is printed, if there is one, to show what was logged instead.
    if (!c.log.empty()) {
      EXPECT_TRUE(l.Logged(c.log)) << c.name << ": " << (l.log.empty() ? "" : l.log[0]);
    }
  }
}

TEST(HotwordData, MinorVersionZeroFixUps) {
  SyntheticHotwordOptions o;
  o.speaker = true;
  o.speaker_extra_layer = true;  // the third layer is dropped
  o.minor_version = 0;
  Load l(SyntheticHotwordFile(o));
  ASSERT_NE(l.loaded, nullptr);
  const HotwordModel& m = *l.loaded->model;
  EXPECT_EQ(m.speaker_network->num_layers, 2u);
  EXPECT_EQ(m.speaker_network->output_function, 2u);
  // With the third layer gone, the network's output count is that of its second layer.
  EXPECT_EQ(NnOutputCount(*m.speaker_network), 8);
  EXPECT_EQ(m.main.network->layers[1].activation_type, 1);

  // The minor version is the one option changed, so the differences below come from it alone.
  o.minor_version = 1;
  Load kept(SyntheticHotwordFile(o));
  ASSERT_NE(kept.loaded, nullptr);
  EXPECT_EQ(kept.loaded->model->speaker_network->num_layers, 3u);
  EXPECT_EQ(kept.loaded->model->speaker_network->output_function, 0u);
}

TEST(HotwordData, IdealBufferBytes) {
  SyntheticHotwordOptions o;
  o.stacker_step = 3;
  Load two(SyntheticHotwordFile(o), 2);
  ASSERT_NE(two.loaded, nullptr);
  // Two bytes per sample, 2 channels, 160 samples per 10 ms frame at 16000 Hz and 3 frames per
  // stacker step. The mono file below steps one frame at a time: 2 x 1 x 160 x 1 = 320.
  EXPECT_EQ(IdealBufferBytes(*two.loaded->model), 1920);  // 2 x 2 x 160 x 3
  EXPECT_EQ(two.loaded->model->main.detector->frames_per_step, 3);
  Load one(SyntheticHotwordFile({}), 1);
  EXPECT_EQ(IdealBufferBytes(*one.loaded->model), 320);
}

}  // namespace
}  // namespace speech_fendle
