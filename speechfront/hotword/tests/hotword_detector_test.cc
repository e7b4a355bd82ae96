// Detector building and scoring over hand-made score sequences.
#include "speechfront/hotword/hotword_detector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log/log.h"

namespace speech_fendle {
namespace {

// One stage's configuration, kept alive with its arrays.
struct Stage {
  std::vector<TargetConfig> targets;
  std::vector<HotwordConfig> hotwords;
  // Holds one id list per hotword, in the order of hotwords. Build points each hotword at its
  // list, so a test can change an id here after adding the hotword.
  std::vector<std::vector<int16_t>> ids;
  std::vector<std::vector<ThresholdTableEntryConfig>> tables;
  // Points into the vectors above once Build has run, so the stage has to stay in place while the
  // configuration is in use.
  DeepHotwordConfig config{};

  // A hotword over `target_ids` with threshold `t`; the rest "not given".
  HotwordConfig& Add(std::vector<int16_t> target_ids, float t) {
    HotwordConfig h{};
    h.threshold = t;
    h.lower_threshold = h.enrollment_threshold = h.near_miss_threshold = -1.0f;
    h.cleaner_low_threshold = h.federated_caching_threshold = -1.0f;
    h.near_miss_min_frame_separation = h.near_miss_max_frame_separation = -1;
    h.near_miss_timeout_frames = -1;
    h.score_target_id = -1;
    h.enable_sid = 1;
    // Taken before the ids are moved away on the next line, after which the size could no longer
    // be relied on.
    h.num_targets = static_cast<int16_t>(target_ids.size());
    ids.push_back(std::move(target_ids));
    hotwords.push_back(h);
    return hotwords.back();
  }
  // Sets the pointers and counts from the vectors' present contents, so it must run after the last
  // Add and can be called again after an edit. It leaves a hotword's own num_targets and the
  // slider fields alone, which is how BuildRules can put bad values there and still call it.
  const DeepHotwordConfig& Build(int32_t sliding_window) {
    for (size_t i = 0; i < hotwords.size(); ++i) hotwords[i].target_ids = ids[i].data();
    config.num_hotwords = static_cast<int32_t>(hotwords.size());
    config.hotwords = hotwords.data();
    config.num_targets = static_cast<int32_t>(targets.size());
    config.targets = targets.data();
    config.sliding_window_size = sliding_window;
    return config;
  }
};

// What the first hotword's result held after one step, copied out because the next step overwrites
// the state.
struct Scored {
  bool fired;
  bool low_confidence;
  int score;
};

// Scores `steps` (one posterior vector per step) at frames 1, 2, ...
std::vector<Scored> ScoreAll(const DeepHotwordConfig& config, const std::vector<std::vector<uint16_t>>& steps,
                        bool enrollment = false) {
  SpeechArena arena = SpeechArena::Create();
  std::vector<Scored> out;
  // The two numbers are 10 ms per frame and one frame per network step, so frames and steps are
  // the same thing here.
  HotwordDetector* d = CreateHotwordDetector(config, 10, 1, arena);
  // ASSERT_NE needs a function that returns void. A failed build is recorded here and returns an
  // empty list, which the caller's size check then stops on.
  EXPECT_NE(d, nullptr);
  if (d != nullptr) {
    HotwordScoreState* s = CreateHotwordScoreState(*d, arena);
    int64_t frame = 1;
    for (const auto& p : steps) {
      ScoreHotwordStep(*d, p.data(), frame++, enrollment, *s);
      out.push_back({s->results[0].fired, s->results[0].low_confidence, s->results[0].score});
    }
  }
  // The detector and its state live in the arena, so it goes after the last step is scored. The
  // scores in out are separate copies.
  arena.Destroy();
  return out;
}

TEST(HotwordDetector, ScoreSequences) {
  struct Case {
    std::string name;
    std::vector<TargetConfig> targets;
    std::vector<int16_t> ids;
    // Fractions of 1.0, where -1 means not given. The posteriors and scores below are in Q15,
    // where 32768 is 1.0 and a threshold of 0.5 is 16384.
    float threshold, lower;
    std::vector<std::vector<uint16_t>> steps;
    std::vector<Scored> expected;
    bool enrollment = false;
    float enrollment_threshold = -1.0f;
  };
  // Thresholds are inclusive: 16384 fires and 16383 does not. Smoothing divides by the full window
  // from the first step, so 32000 over two steps starts at 16000. In the low band a firing waits
  // until the score falls, and then reports the previous step's score: 14000 followed by 13000
  // fires with 14000. In the enrollment case the lower threshold 0.45 is 14745, above each
  // posterior, so the firing there shows that the enrollment threshold 0.3, or 9830, marks the
  // bottom of the band.
  const std::vector<Case> cases = {
      {"single target fires at 16384",
       {{1, 0.0f}}, {0}, 0.5f, -1.0f,
       {{16000}, {16383}, {16384}, {16000}},
       {{false, false, 16000}, {false, false, 16383}, {true, false, 16384}, {false, false, 16000}}},
      {"smoothing over two steps",
       {{2, 0.0f}}, {0}, 0.5f, -1.0f,
       {{32000}, {0}, {20000}, {14000}},
       // sums 32000 / 2, 32000 / 2, 20000 / 2, 34000 / 2
       {{false, false, 16000}, {false, false, 16000}, {false, false, 10000}, {true, false, 17000}}},
      {"a smoothing window longer than the sliding window still drops old values",
       {{5, 0.0f}}, {0}, 0.5f, -1.0f,
       {{10000}, {10000}, {10000}, {10000}, {10000}, {0}, {0}},
       {{false, false, 2000}, {false, false, 4000}, {false, false, 6000}, {false, false, 8000},
        {false, false, 10000}, {false, false, 8000}, {false, false, 6000}}},
      {"low band fires after the peak",
       {{1, 0.0f}}, {0}, 0.5f, 0.3f,
       {{12000}, {14000}, {13000}, {12000}},
       // 0.3 -> 9830: the third step passes the peak inside the band
       {{false, false, 12000}, {false, true, 14000}, {true, true, 14000}, {true, true, 13000}}},
      {"without a lower threshold the band is empty",
       {{1, 0.0f}}, {0}, 0.5f, -1.0f,
       {{12000}, {14000}, {13000}},
       {{false, false, 12000}, {false, false, 14000}, {false, false, 13000}}},
      {"enrollment mode uses the enrollment threshold",
       {{1, 0.0f}}, {0}, 0.5f, 0.45f,
       {{12000}, {14000}, {13000}},
       {{false, false, 12000}, {false, true, 14000}, {true, true, 14000}},
       true, 0.3f},
      {"two targets score 0 until two steps are seen",
       {{1, 0.0f}, {1, 0.0f}}, {0, 1}, 0.5f, -1.0f,
       {{32768, 0}, {0, 32768}, {0, 0}},
       // path: best of target 0 so far x target 1 now
       {{false, false, 0}, {true, false, 32768}, {false, false, 0}}},
      {"a target below its threshold contributes 0",
       {{1, 0.6f}, {1, 0.0f}}, {0, 1}, 0.1f, -1.0f,
       {{19000, 0}, {0, 32768}, {20000, 0}, {0, 32768}},
       // 0.6 -> 19660: 19000 smoothed counts as 0
       {{false, false, 0}, {false, false, 0}, {false, false, 0}, {true, false, 20000}}},
      {"three targets multiply along the best ordered path",
       {{1, 0.0f}, {1, 0.0f}, {1, 0.0f}}, {0, 1, 2}, 0.2f, -1.0f,
       {{16384, 0, 0}, {0, 16384, 0}, {0, 0, 32768}, {0, 0, 32768}},
       // (16384 x 16384 >> 15) x 32768 >> 15 = 8192; then target 0's peak leaves
       // the three-step window
       {{false, false, 0}, {false, false, 0}, {true, false, 8192}, {false, false, 0}}},
      {"the path needs the targets in phrase order",
       {{1, 0.0f}, {1, 0.0f}}, {0, 1}, 0.2f, -1.0f,
       {{0, 32768}, {32768, 0}},
       {{false, false, 0}, {false, false, 0}}},
  };
  for (const Case& c : cases) {
    Stage stage;
    stage.targets = c.targets;
    HotwordConfig& h = stage.Add(c.ids, c.threshold);
    h.lower_threshold = c.lower;
    h.enrollment_threshold = c.enrollment_threshold;
    // The optional thresholds are set through h before Build hands out the configuration. The
    // sliding window is 3 steps in each case.
    const std::vector<Scored> got = ScoreAll(stage.Build(3), c.steps, c.enrollment);
    // Stops before the loop below could index past a shorter list, which is also what a detector
    // that failed to build returns.
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].fired, c.expected[i].fired) << c.name << " step " << i;
      EXPECT_EQ(got[i].low_confidence, c.expected[i].low_confidence) << c.name << " step " << i;
      EXPECT_EQ(got[i].score, c.expected[i].score) << c.name << " step " << i;
    }
  }
}

TEST(HotwordDetector, TimesTargetEndsAndScoreTarget) {
  Stage stage;
  // Smoothing windows are configured in frames, but the detector counts them in network steps, and
  // with three frames to a step this window smooths nothing.
  stage.targets = {{3, 0.0f}, {3, 0.0f}};  // 3 frames = 1 step of 3 frames
  HotwordConfig& h = stage.Add({0, 1}, 0.25f);
  // Subtracted from the reported start time, which is why the start below ends in 5 ms.
  h.start_time_ms_offset = 5;
  SpeechArena arena = SpeechArena::Create();
  HotwordDetector* d = CreateHotwordDetector(stage.Build(12), 10, 3, arena);
  ASSERT_NE(d, nullptr);
  // The sliding window is converted in the same way: 12 frames / 3 frames per step = 4 steps.
  EXPECT_EQ(d->window_steps, 4);
  EXPECT_EQ(d->targets[0].window, 1);
  HotwordScoreState* s = CreateHotwordScoreState(*d, arena);
  const std::vector<std::vector<uint16_t>> steps = {{32768, 0}, {0, 0}, {0, 32768}};
  // The three steps are scored at frames 30, 33 and 36. The variable is 39 after the loop, so the
  // checks below write out 36.
  int64_t frame = 30;
  for (const auto& p : steps) {
    ScoreHotwordStep(*d, p.data(), frame, false, *s);
    frame += 3;
  }
  const HotwordStepResult& r = s->results[0];
  EXPECT_TRUE(r.fired);
  // Both peaks are 1.0 in Q15, and their product 32768 x 32768 >> 15 is 32768 again.
  EXPECT_EQ(r.score, 32768);
  // Target 0 peaked two steps (6 frames) before the newest step at frame 36.
  EXPECT_EQ(s->tracks[0].target_ends[0], 30);
  EXPECT_EQ(s->tracks[0].target_ends[1], 36);
  // d = N + min(0, window - 1 - s) = 3 + min(0, 0 - 0) = 3 steps = 9 frames.
  EXPECT_EQ(s->tracks[0].detection_frames, 9);
  // The detection starts at frame 30, where target 0 peaked: 300 ms less the 5 ms offset gives
  // 295.
  EXPECT_EQ(r.start_time_ms, (36 - 3 * 2) * 10 - 5);
  // A step stands for three frames, so the newest one reaches up to frame 39 and the end is 390
  // ms. From 300 to 390 ms is the 9 detection frames at 10 ms each.
  EXPECT_EQ(r.end_time_ms, (36 + 3) * 10);

  // With a score target, the score is that target's smoothed value.
  stage.hotwords[0].score_target_id = 0;
  // A second detector is built from the edited configuration in the same arena, with a score state
  // of its own.
  HotwordDetector* scored = CreateHotwordDetector(stage.Build(12), 10, 3, arena);
  ASSERT_NE(scored, nullptr);
  HotwordScoreState* t = CreateHotwordScoreState(*scored, arena);
  const uint16_t step[] = {7000, 32768};
  ScoreHotwordStep(*scored, step, 3, false, *t);
  // The ordered path over two targets would still give 0 at this first step, so 7000 can only come
  // from the score target.
  EXPECT_EQ(t->results[0].score, 7000);  // even before two steps are seen
  ScoreHotwordStep(*scored, step, 6, false, *t);
  EXPECT_EQ(t->results[0].score, 7000);
  ResetHotwordScoreState(*scored, *t);
  // After a reset, -1 marks a start time that is not set.
  EXPECT_EQ(t->results[0].start_time_ms, -1);
  EXPECT_EQ(t->steps_seen, 0);
  arena.Destroy();
}

// Falling is judged against the previous step's score, and an equal score is not falling: the
// second 20000 leaves the hint off, while 19000 after it turns it on.
TEST(HotwordDetector, EndHintMarksTheScoreFallingAfterAFiring) {
  // Threshold 0.5 (16384), lower threshold 0.3 (9830). The hint is set by a
  // firing step and by the step after one; other steps leave it as it was.
  Stage stage;
  stage.targets = {{1, 0.0f}};
  // The hotword is added and its lower threshold set in one statement, before Build below reads
  // it.
  stage.Add({0}, 0.5f).lower_threshold = 0.3f;
  struct Step {
    uint16_t p;
    bool fired;
    bool end_hint;
  };
  // The 12000 is inside the band but rises from 6000, so it does not fire. The 11000 after it
  // falls within the band, so it fires and sets the hint. The 13000 does not fire, but it follows
  // a firing and rises, so the hint is cleared.
  const std::vector<Step> steps = {
      {20000, true, false},  {20000, true, false},  // fired, not falling
      {19000, true, true},                          // fired, falling
      {5000, false, true},                          // falling after a firing
      {6000, false, true},   {12000, false, true},  // kept
      {11000, true, true},                          // fired through the low band
      {13000, false, false},                        // rising after a firing
      {14000, false, false},                        // kept
      {17000, true, false},
  };
  SpeechArena arena = SpeechArena::Create();
  HotwordDetector* d = CreateHotwordDetector(stage.Build(3), 10, 1, arena);
  ASSERT_NE(d, nullptr);
  HotwordScoreState* s = CreateHotwordScoreState(*d, arena);
  int64_t frame = 0;
  for (const Step& step : steps) {
    // With a single target the posterior vector has one element, so the address of p serves as the
    // whole vector.
    ScoreHotwordStep(*d, &step.p, ++frame, false, *s);
    EXPECT_EQ(s->results[0].fired, step.fired) << "frame " << frame;
    EXPECT_EQ(s->results[0].end_hint, step.end_hint) << "frame " << frame;
  }
  arena.Destroy();
}

TEST(HotwordDetector, BestPathVisitsTheTargetsInOrderWithinTheWindow) {
  // Frames 1, 2, ... one network step each, 10 ms per frame; the expectations are
  // those after the last step.
  struct Case {
    std::string name;
    std::vector<int16_t> smoothing;  // per target, in frames
    std::vector<int16_t> ids;
    int32_t sliding_window;
    std::vector<std::vector<uint16_t>> steps;
    int score;
    // The frame at which each target peaked on the best path, in phrase order.
    std::vector<int64_t> target_ends;
    // The length of the detection in frames, counted back from the newest one and including it.
    int64_t detection_frames;
  };
  // In the second case the 30000 at frame 4 comes after target 1's peak at frame 2, so the path
  // keeps the 20000 of frame 1. In the smoothing case target 0 peaks at frame 3, which gives
  // frames 3 to 6, and its two-step window adds one more: 5. In the capped case 65535 x 65535 >>
  // 15 is 131068, held at 65535, and multiplying by 32768 >> 15 leaves it there.
  const std::vector<Case> cases = {
      {"ties along the path go to the later step",
       {1, 1, 1}, {0, 1, 2}, 5,
       {{20000, 0, 0}, {20000, 0, 0}, {0, 32768, 0}, {0, 32768, 0}, {0, 0, 32768}},
       20000, {2, 4, 5}, 4},
      {"the first target's later, larger peak comes after the second target",
       {1, 1, 1}, {0, 1, 2}, 5,
       {{20000, 0, 0}, {0, 32768, 0}, {0, 0, 0}, {30000, 0, 0}, {0, 0, 32768}},
       20000, {1, 2, 5}, 5},
      {"a step that left the window no longer counts",
       {1, 1, 1}, {0, 1, 2}, 3,
       {{32768, 0, 0}, {0, 0, 0}, {20000, 0, 0}, {0, 32768, 0}, {0, 0, 32768}},
       20000, {3, 4, 5}, 3},
      {"the detection reaches back over the first target's smoothing window",
       // target 0 smoothed: 0, 16384, 32768 (frame 3), 16384, 0, 0
       {2, 1}, {0, 1}, 6,
       {{0, 0}, {32768, 0}, {32768, 0}, {0, 0}, {0, 0}, {0, 32768}},
       32768, {3, 6}, 5},
      {"a path above 1.0 is held at 65535 before the last target",
       {1, 1, 1}, {0, 1, 2}, 3,
       {{65535, 0, 0}, {0, 65535, 0}, {0, 0, 32768}},
       65535, {1, 2, 3}, 3},
      {"one target's detection spans the steps seen so far",
       {3}, {0}, 5, {{30000}}, 10000, {1}, 1},
      {"one target's detection spans its smoothing window",
       {3}, {0}, 5, {{30000}, {30000}, {30000}, {30000}}, 30000, {4}, 3},
  };
  for (const Case& c : cases) {
    Stage stage;
    for (int16_t window : c.smoothing) stage.targets.push_back({window, 0.0f});
    // The threshold does not decide what is checked here. The case that scores 10000 stays below
    // 16384, and its score and times are still expected to be filled in.
    stage.Add(c.ids, 0.5f);
    SpeechArena arena = SpeechArena::Create();
    // One frame per step again, so the smoothing and sliding windows keep their configured sizes.
    HotwordDetector* d = CreateHotwordDetector(stage.Build(c.sliding_window), 10, 1, arena);
    ASSERT_NE(d, nullptr) << c.name;
    HotwordScoreState* s = CreateHotwordScoreState(*d, arena);
    int64_t frame = 0;
    for (const auto& p : c.steps) ScoreHotwordStep(*d, p.data(), ++frame, false, *s);
    const HotwordStepResult& r = s->results[0];
    EXPECT_EQ(r.score, c.score) << c.name;
    for (size_t j = 0; j < c.target_ends.size(); ++j) {
      EXPECT_EQ(s->tracks[0].target_ends[j], c.target_ends[j]) << c.name << " target " << j;
    }
    EXPECT_EQ(s->tracks[0].detection_frames, c.detection_frames) << c.name;
    // The newest frame is part of the detection, hence the - 1, and the end is the start of the
    // following frame. In the first case frame 5 with 4 detection frames gives 20 to 60 ms.
    EXPECT_EQ(r.start_time_ms, (frame - (c.detection_frames - 1)) * 10) << c.name;
    EXPECT_EQ(r.end_time_ms, (frame + 1) * 10) << c.name;
    arena.Destroy();
  }
}

TEST(HotwordDetector, NearMisses) {
  // Threshold 0.5 (16384), near miss 0.25 (8192), separations 2..4 frames.
  Stage stage;
  stage.targets = {{1, 0.0f}};
  HotwordConfig& h = stage.Add({0}, 0.5f);
  // Has to be below the threshold for near misses to be tracked: scores from 8192 up to 16383 can
  // start one.
  h.near_miss_threshold = 0.25f;
  h.near_miss_min_frame_separation = 2;
  h.near_miss_max_frame_separation = 4;
  h.near_miss_timeout_frames = 3;
  SpeechArena arena = SpeechArena::Create();
  HotwordDetector* d = CreateHotwordDetector(stage.Build(4), 10, 1, arena);
  ASSERT_NE(d, nullptr);
  HotwordScoreState* s = CreateHotwordScoreState(*d, arena);
  struct Step {
    uint16_t p;
    bool near_miss;
    int near_score;
    // The time of the candidate's peak, not of the report: 15000 came at frame 2, so 20 ms. It is
    // -1 while nothing is reported.
    int64_t near_time;
    bool timeout;
  };
  // The candidate starts at frame 1 (score 12000), peaks at 15000, drops below
  // the near-miss threshold at frame 3 (armed); reported from age 2 to 4, the
  // timeout raised once at age 3; cleared at age 5.
  const std::vector<Step> steps = {
      {12000, false, 0, -1, false}, {15000, false, 0, -1, false}, {1000, true, 15000, 20, false},
      {1000, true, 15000, 20, true},  {1000, true, 15000, 20, false}, {1000, false, 0, -1, false}};
  // Frames start at 1 because a near_miss_start of 0 means that there is no candidate.
  int64_t frame = 1;
  for (const Step& step : steps) {
    ScoreHotwordStep(*d, &step.p, frame, false, *s);
    const HotwordStepResult& r = s->results[0];
    EXPECT_EQ(r.near_miss, step.near_miss) << "frame " << frame;
    EXPECT_EQ(r.near_miss_score, step.near_score) << "frame " << frame;
    EXPECT_EQ(r.near_miss_time_ms, step.near_time) << "frame " << frame;
    EXPECT_EQ(r.near_miss_timeout, step.timeout) << "frame " << frame;
    ++frame;
  }
  // Once the candidate is too old its start is cleared, so a later score can begin a new one.
  EXPECT_EQ(s->tracks[0].near_miss_start, 0);

  // Without a timeout the same near misses are reported and no timeout ever is.
  stage.hotwords[0].near_miss_timeout_frames = -1;
  // Built from the edited configuration with a fresh state, so the same steps can be replayed from
  // frame 1.
  HotwordDetector* untimed = CreateHotwordDetector(stage.Build(4), 10, 1, arena);
  ASSERT_NE(untimed, nullptr);
  HotwordScoreState* u = CreateHotwordScoreState(*untimed, arena);
  int64_t untimed_frame = 1;
  for (const Step& step : steps) {
    ScoreHotwordStep(*untimed, &step.p, untimed_frame, false, *u);
    EXPECT_EQ(u->results[0].near_miss, step.near_miss) << "frame " << untimed_frame;
    EXPECT_FALSE(u->results[0].near_miss_timeout) << "frame " << untimed_frame;
    ++untimed_frame;
  }

  // A frame counter that runs backwards is logged and reports nothing.
  platform::log::CaptureSink capture;
  const uint16_t p = 12000;
  // 12000 is above the near-miss threshold and starts a candidate at frame 20. The next call, at
  // frame 10, then gives it an age of 10 - 20 = -10.
  ScoreHotwordStep(*d, &p, 20, false, *s);
  ScoreHotwordStep(*d, &p, 10, false, *s);
  EXPECT_FALSE(s->results[0].near_miss);
  ASSERT_EQ(capture.Lines().size(), 1u);
  EXPECT_EQ(capture.Lines()[0].text, "Frames between previous near miss and now is negative: -10.\n");

  // Left at -1, the near-miss threshold is the threshold and nothing is tracked.
  Stage plain;
  plain.targets = {{1, 0.0f}};
  HotwordConfig& q = plain.Add({0}, 0.5f);
  // Separations this wide would report a near miss at nearly any age, so the absence of one has to
  // come from the threshold.
  q.near_miss_min_frame_separation = 0;
  q.near_miss_max_frame_separation = 100;
  HotwordDetector* off = CreateHotwordDetector(plain.Build(4), 10, 1, arena);
  ASSERT_NE(off, nullptr);
  EXPECT_EQ(off->hotwords[0].thresholds.near_miss, off->hotwords[0].thresholds.threshold);
  HotwordScoreState* t = CreateHotwordScoreState(*off, arena);
  // 12000 and 15000 are the scores that started and raised a near miss above. The frame counter
  // carries on from that run, which does no harm to a state that is new.
  for (uint16_t v : {12000, 15000, 1000, 1000, 1000}) ScoreHotwordStep(*off, &v, frame++, false, *t);
  EXPECT_FALSE(t->results[0].near_miss);
  EXPECT_EQ(t->tracks[0].near_miss_start, 0);
  arena.Destroy();
}

TEST(HotwordDetector, ANearMissThresholdAboveTheThresholdLoadsAndTracksNothing) {
  // Threshold 0.5 (16384), near miss 0.6 (19660), with separations and a
  // timeout that would report near misses below the threshold.
  Stage stage;
  stage.targets = {{1, 0.0f}};
  HotwordConfig& h = stage.Add({0}, 0.5f);
  h.near_miss_threshold = 0.6f;
  h.near_miss_min_frame_separation = 1;
  h.near_miss_max_frame_separation = 100;
  h.near_miss_timeout_frames = 1;
  // The first value is the entry's threshold and the fourth its near-miss threshold, so the table
  // is checked with the same inversion as the hotword itself.
  static ThresholdTableEntryConfig entry[1] = {{0.5f, -1, -1, 0.7f, -1, -1}};
  h.threshold_table_size = 1;
  h.threshold_table_config = entry;
  SpeechArena arena = SpeechArena::Create();
  HotwordDetector* d = CreateHotwordDetector(stage.Build(4), 10, 1, arena);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->hotwords[0].thresholds.near_miss, 19660);
  EXPECT_EQ(d->hotwords[0].thresholds.threshold, 16384);
  // 0.7 x 32768 is 22937.6, truncated. The entry's value is kept as given and not lowered to its
  // threshold of 0.5.
  EXPECT_EQ(d->hotwords[0].threshold_table[0].near_miss, 22937);
  HotwordScoreState* s = CreateHotwordScoreState(*d, arena);
  // Scores between the two thresholds, falls below both, then one firing.
  const std::vector<uint16_t> posteriors = {17000, 18000, 1000, 1000, 17000, 1000, 30000, 1000};
  int64_t frame = 1;
  for (uint16_t p : posteriors) {
    ScoreHotwordStep(*d, &p, frame, false, *s);
    const HotwordStepResult& r = s->results[0];
    EXPECT_FALSE(r.near_miss) << "frame " << frame;
    EXPECT_FALSE(r.near_miss_timeout) << "frame " << frame;
    EXPECT_EQ(r.near_miss_time_ms, -1) << "frame " << frame;
    // The higher near-miss threshold does not hold back a firing: 17000 fires although it is below
    // 19660.
    EXPECT_EQ(r.fired, p >= 16384) << "frame " << frame;
    ++frame;
  }
  // No candidate is left behind either, not even one that was started and not reported.
  EXPECT_EQ(s->tracks[0].near_miss_start, 0);
  arena.Destroy();
}

TEST(HotwordDetector, BuildRules) {
  struct Case {
    std::string name;
    // A plain function pointer, so the lambdas cannot capture. The tables they use are static for
    // that reason.
    void (*edit)(Stage&);
    bool builds;
  };
  // Increasing thresholds, so the number of entries is the one thing wrong with this table: sizes
  // 1 and 3 build below, and 2 does not.
  static ThresholdTableEntryConfig two[2] = {{0.5f, -1, -1, -1, -1, -1}, {0.6f, -1, -1, -1, -1, -1}};
  static ThresholdTableEntryConfig three[3] = {
      {0.5f, -1, -1, -1, -1, -1}, {0.6f, -1, -1, -1, -1, -1}, {0.7f, -1, -1, -1, -1, -1}};
  // Has an accepted size, but 0.4 follows 0.5.
  static ThresholdTableEntryConfig falling[3] = {
      {0.5f, -1, -1, -1, -1, -1}, {0.4f, -1, -1, -1, -1, -1}, {0.7f, -1, -1, -1, -1, -1}};
  // The second value is the entry's lower threshold, which must not be above the entry's own
  // threshold, as for a hotword.
  static ThresholdTableEntryConfig entry_low_above[1] = {{0.5f, 0.6f, -1, -1, -1, -1}};
  static ThresholdTableEntryConfig entry_near_above[1] = {{0.5f, -1, -1, 0.6f, -1, -1}};
  static const int16_t factors[2] = {3, 4};
  // The lower and enrollment thresholds may equal the threshold but not exceed it, while the
  // near-miss threshold may. The order of the separations matters only when a near-miss threshold
  // is given. Slider factors need a count that is not 0, and target ids, the score target
  // included, must be below the stage's 2 targets.
  const std::vector<Case> cases = {
      {"plain", [](Stage&) {}, true},
      {"threshold table of 3", [](Stage& s) {
         s.hotwords[0].threshold_table_size = 3;
         s.hotwords[0].threshold_table_config = three;
       }, true},
      {"threshold table of 2", [](Stage& s) {
         s.hotwords[0].threshold_table_size = 2;
         s.hotwords[0].threshold_table_config = two;
       }, false},
      {"table thresholds not increasing", [](Stage& s) {
         s.hotwords[0].threshold_table_size = 3;
         s.hotwords[0].threshold_table_config = falling;
       }, false},
      {"table entry lower above its threshold", [](Stage& s) {
         s.hotwords[0].threshold_table_size = 1;
         s.hotwords[0].threshold_table_config = entry_low_above;
       }, false},
      {"lower threshold above the threshold",
       [](Stage& s) { s.hotwords[0].lower_threshold = 0.6f; }, false},
      {"enrollment threshold above the threshold",
       [](Stage& s) { s.hotwords[0].enrollment_threshold = 0.6f; }, false},
      {"lower threshold equal to the threshold",
       [](Stage& s) { s.hotwords[0].lower_threshold = 0.5f; }, true},
      {"near-miss threshold above the threshold",
       [](Stage& s) { s.hotwords[0].near_miss_threshold = 0.6f; }, true},
      {"table entry near-miss threshold above its threshold", [](Stage& s) {
         s.hotwords[0].threshold_table_size = 1;
         s.hotwords[0].threshold_table_config = entry_near_above;
       }, true},
      {"near-miss max below min", [](Stage& s) {
         s.hotwords[0].near_miss_threshold = 0.2f;
         s.hotwords[0].near_miss_min_frame_separation = 10;
         s.hotwords[0].near_miss_max_frame_separation = 5;
       }, false},
      {"separations ignored without a near-miss threshold", [](Stage& s) {
         s.hotwords[0].near_miss_min_frame_separation = 10;
         s.hotwords[0].near_miss_max_frame_separation = 5;
       }, true},
      {"slider factors", [](Stage& s) {
         s.config.num_slider_threshold_adjustment_factors = 2;
         s.config.slider_threshold_adjustment_factors = factors;
       }, true},
      {"slider factors counted as 0",
       [](Stage& s) { s.config.slider_threshold_adjustment_factors = factors; }, false},
      {"target id past the stage's targets", [](Stage& s) { s.ids[0][1] = 2; }, false},
      {"negative target id", [](Stage& s) { s.ids[0][0] = -1; }, false},
      {"score target past the stage's targets",
       [](Stage& s) { s.hotwords[0].score_target_id = 2; }, false},
      {"hotword without targets", [](Stage& s) { s.hotwords[0].num_targets = 0; }, false},
  };
  for (const Case& c : cases) {
    // A new stage for each case, so that one edit cannot carry over into the next.
    Stage stage;
    stage.targets = {{1, 0.0f}, {1, 0.0f}};
    stage.Add({0, 1}, 0.5f);
    stage.Build(10);
    c.edit(stage);
    // Brings the configuration up to date with the edited vectors. Values the edit put directly
    // into the configuration's slider fields stay as they are.
    stage.Build(10);
    SpeechArena arena = SpeechArena::Create();
    HotwordDetector* d = CreateHotwordDetector(stage.config, 10, 1, arena);
    // Not an assertion, so a wrong case is reported by name and the remaining ones still run.
    EXPECT_EQ(d != nullptr, c.builds) << c.name;
    arena.Destroy();
  }
}

TEST(HotwordDetector, ThresholdsInQ15) {
  Stage stage;
  stage.targets = {{25, 0.1f}};
  HotwordConfig& h = stage.Add({0}, 0.5f);
  h.lower_threshold = 0.3f;
  h.cleaner_low_threshold = 0.9f;  // no ordering rule
  SpeechArena arena = SpeechArena::Create();
  // With three frames per step both windows are divided by 3 and rounded down: 25 frames become 8
  // steps and 100 become 33.
  HotwordDetector* d = CreateHotwordDetector(stage.Build(100), 10, 3, arena);
  ASSERT_NE(d, nullptr);
  const HotwordThresholds& t = d->hotwords[0].thresholds;
  EXPECT_EQ(t.threshold, 16384);
  EXPECT_EQ(t.lower, 9830);  // 0.3 x 32768 = 9830.4, truncated
  // The enrollment and federated caching thresholds were left at -1, so they take the hotword's
  // threshold.
  EXPECT_EQ(t.enrollment, 16384);
  // 0.9 x 32768 is 29491.2, truncated. It is above the threshold of 16384 and is accepted all the
  // same.
  EXPECT_EQ(t.cleaner_low, 29491);
  EXPECT_EQ(t.federated_caching, 16384);
  EXPECT_EQ(d->targets[0].window, 8);  // 25 frames / 3
  // Target thresholds are converted in the same way: 0.1 x 32768 is 3276.8, which becomes 3276.
  EXPECT_EQ(d->targets[0].threshold, 3276);
  EXPECT_EQ(d->window_steps, 33);
  arena.Destroy();
}

}  // namespace
}  // namespace speech_fendle
