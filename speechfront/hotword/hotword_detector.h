// speechfront/hotword/hotword_detector.h
//
// Hotword detector scoring: the detector configuration structs of the hotword
// data file (DeepHotwordConfig with its hotwords, targets and threshold tables),
// the fixed-point HotwordDetector built once per stage from them, the per-stage
// HotwordScoreState of a recognizer, and the scoring step that turns one network
// step's posteriors (Q15, 32768 = 1.0) into firings with confidence, near misses
// and times.
//
// Example:
//   HotwordDetector* detector = CreateHotwordDetector(config, 10, 3, arena);
//   HotwordScoreState* scores = CreateHotwordScoreState(*detector, arena);
//   if (ScoreHotwordStep(*detector, posteriors, frame, /*enrollment=*/false, *scores)) {
//     const HotwordStepResult& r = scores->results[0];  // r.fired, r.score, r.end_time_ms
//   }
//
// Scoring allocates nothing; every array is sized at creation.
#pragma once

#include <cstdint>

#include "speechfront/data/speech_arena.h"
#include "speechfront/data/tagged_struct.h"

namespace speech_fendle {

struct TargetConfig {
  int16_t smoothing_window_size;  // front-end frames
  float threshold;
};

struct ThresholdTableEntryConfig {
  float threshold;
  float lower_threshold;
  float enrollment_threshold;
  float near_miss_threshold;
  float cleaner_low_threshold;
  float federated_caching_threshold;
};

struct HotwordConfig {
  float threshold;
  float lower_threshold;
  float enrollment_threshold;
  float near_miss_threshold;
  int32_t near_miss_min_frame_separation;
  int32_t near_miss_max_frame_separation;
  int32_t near_miss_timeout_frames;
  float cleaner_low_threshold;
  float federated_caching_threshold;
  int32_t hotword_score_history_size;
  int16_t num_targets;
  const int16_t* target_ids;  // [num_targets], indices into the stage's targets
  int16_t score_target_id;
  int32_t phrase_size;
  const uint8_t* phrase;  // [phrase_size]
  int16_t threshold_table_size;
  ThresholdTableEntryConfig* threshold_table_config;
  int32_t enable_sid;
  int32_t start_time_ms_offset;
};

struct DeepHotwordConfig {
  int32_t num_hotwords;
  int32_t num_targets;
  HotwordConfig* hotwords;
  TargetConfig* targets;
  int32_t sliding_window_size;  // front-end frames
  int16_t num_slider_threshold_adjustment_factors;
  const int16_t* slider_threshold_adjustment_factors;
};

// How many of each a detector configuration may hold. A stage's targets are the
// network outputs its detector scores (the sub-word units of its phrases and a
// background: a few to a few dozen in real models); a hotword's phrase walks
// through some of them in order (a phrase of a few words has about a dozen
// units), and a stage detects a few hotwords at most. Each bound leaves a wide
// margin over that, and together with the longest span they keep a stage's score
// state within about 12 MB and its step within about 10 million products even at
// the finest front-end step (1 ms frames, one frame per network step).
inline constexpr int32_t kMaxDetectorTargets = 256;
inline constexpr int32_t kMaxPhraseTargets = 32;
inline constexpr int32_t kMaxStageHotwords = 32;

extern const StructSpec kTargetConfigSpec;
extern const StructSpec kThresholdTableEntryConfigSpec;
extern const StructSpec kHotwordConfigSpec;
extern const StructSpec kDeepHotwordConfigSpec;

// The six thresholds of a hotword or of a threshold table entry, Q15.
struct HotwordThresholds {
  uint16_t threshold;
  uint16_t lower;
  uint16_t enrollment;
  uint16_t near_miss;
  uint16_t cleaner_low;
  uint16_t federated_caching;
};

struct HotwordParams {
  HotwordThresholds thresholds;
  int32_t near_miss_min_frame_separation;
  int32_t near_miss_max_frame_separation;
  int32_t near_miss_timeout_frames;
  int32_t hotword_score_history_size;
  int16_t num_targets;
  const int16_t* target_ids;
  const uint8_t* phrase;
  int32_t phrase_size;
  int16_t score_target_id;  // -1: none
  int16_t threshold_table_size;
  HotwordThresholds* threshold_table;
  int32_t enable_sid;
  int32_t start_time_ms_offset;
};

struct DetectorTarget {
  int16_t window;      // network steps, >= 1
  uint16_t threshold;  // Q15
};

struct HotwordDetector {
  int32_t num_hotwords;
  int32_t num_targets;
  HotwordParams* hotwords;
  DetectorTarget* targets;
  int32_t window_steps;
  int32_t frame_step_ms;
  int32_t frames_per_step;
  int16_t num_slider_factors;
  int16_t* slider_factors;
  int16_t max_targets;  // largest num_targets of the hotwords
};

struct HotwordStepResult {
  bool fired;
  bool low_confidence;
  bool near_miss;
  uint16_t near_miss_score;
  int64_t near_miss_time_ms;  // -1: none
  bool near_miss_timeout;
  uint16_t score;
  HotwordThresholds thresholds;
  int64_t start_time_ms;
  int64_t end_time_ms;
  bool end_hint;
  float hotword_power;
  float background_power;
  const uint8_t* phrase;
  int32_t phrase_size;
};

struct TargetScoreState {
  uint16_t* smoothing;  // [window]
  int32_t index;
  int32_t filled;
  int64_t sum;
  uint16_t* smoothed;  // [window_steps]
};

struct HotwordTrack {
  int64_t* target_ends;  // [max_targets]
  uint16_t* history;     // [hotword_score_history_size]
  int32_t history_index;
  uint16_t previous_score;
  bool previous_fired;
  int64_t detection_frames;
  int64_t near_miss_start;  // 0: none
  bool near_miss_armed;
  uint16_t near_miss_best;
  uint16_t near_miss_segment_max;
  bool near_miss_timed_out;
};

struct HotwordScoreState {
  int32_t steps_seen;
  int32_t write_pos;
  TargetScoreState* targets;   // [num_targets]
  uint16_t* path;              // [window_steps]
  uint16_t* back_pointers;     // [(max_targets - 1) x window_steps]
  HotwordStepResult* results;  // [num_hotwords]
  HotwordTrack* tracks;        // [num_hotwords]
  bool enrollment;
};

// CreateHotwordDetector()
//
// Builds the detector of one stage. `frames_per_step` is the number of front-end
// frames per network output. None for a configuration that breaks a rule
// (threshold tables of even or unequal sizes, tables not strictly increasing, a
// lower or enrollment threshold above its threshold, a near-miss maximum
// separation below the minimum, slider factors counted as 0, a hotword without
// targets, a target id or score target outside the stage's targets), for counts
// past the bounds above, and for a window, smoothing window or score history
// that spans more than the longest span (speechfront/data/data_bounds.h) at
// `frame_step_ms` x `frames_per_step` per network step; and on arena
// exhaustion. Nothing is sized from a configuration before it is checked.
HotwordDetector* CreateHotwordDetector(const DeepHotwordConfig& config, int32_t frame_step_ms,
                                       int32_t frames_per_step, SpeechArena& arena);

// CreateHotwordScoreState() / ResetHotwordScoreState()
HotwordScoreState* CreateHotwordScoreState(const HotwordDetector& detector, SpeechArena& arena);
void ResetHotwordScoreState(const HotwordDetector& detector, HotwordScoreState& state);

// ScoreHotwordStep()
//
// Scores one network step: `posteriors` holds num_targets Q15 values, `frame` is
// the front-end frame counter. Each target's posterior is smoothed over its
// window; each hotword's score is then the best product of its targets' smoothed
// values along a path through the sliding window that visits them in phrase
// order, the last target at the newest step (or its score target's value). The
// score decides firing (at the threshold, or with low confidence on falling from
// a peak in the band below it) and feeds the near-miss tracking. Fills
// state.results; true when any hotword fired.
bool ScoreHotwordStep(const HotwordDetector& detector, const uint16_t* posteriors, int64_t frame,
                      bool enrollment, HotwordScoreState& state);

}  // namespace speech_fendle
