#include "speechfront/hotword/hotword_detector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "speechfront/data/data_bounds.h"
#include "speechfront/data/fendle_log.h"

namespace speech_fendle {
namespace {

constexpr FieldSpec kTargetFields[] = {
    SF_FIELD(TargetConfig, 1, smoothing_window_size, kInt16, kRequired),
    SF_FIELD(TargetConfig, 2, threshold, kFloat, kRequired),
};

constexpr FieldSpec kThresholdEntryFields[] = {
    SF_FIELD(ThresholdTableEntryConfig, 1, threshold, kFloat, kRequired),
    SF_FIELD(ThresholdTableEntryConfig, 2, lower_threshold, kFloat, Default(-1.0f)),
    SF_FIELD(ThresholdTableEntryConfig, 3, enrollment_threshold, kFloat, Default(-1.0f)),
    SF_FIELD(ThresholdTableEntryConfig, 4, near_miss_threshold, kFloat, Default(-1.0f)),
    SF_FIELD(ThresholdTableEntryConfig, 5, cleaner_low_threshold, kFloat, Default(-1.0f)),
    SF_FIELD(ThresholdTableEntryConfig, 6, federated_caching_threshold, kFloat, Default(-1.0f)),
};

}  // namespace

constexpr StructSpec kTargetConfigSpec = SF_STRUCT(TargetConfig, "TargetConfig", kTargetFields);
constexpr StructSpec kThresholdTableEntryConfigSpec =
    SF_STRUCT(ThresholdTableEntryConfig, "ThresholdTableEntryConfig", kThresholdEntryFields);

namespace {

constexpr FieldSpec kHotwordFields[] = {
    SF_FIELD(HotwordConfig, 1, threshold, kFloat, kRequired),
    SF_FIELD(HotwordConfig, 5, lower_threshold, kFloat, Default(-1.0f)),
    SF_FIELD(HotwordConfig, 6, enrollment_threshold, kFloat, Default(-1.0f)),
    SF_FIELD(HotwordConfig, 8, near_miss_threshold, kFloat, Default(-1.0f)),
    SF_FIELD(HotwordConfig, 9, near_miss_min_frame_separation, kInt32, Default(-1)),
    SF_FIELD(HotwordConfig, 10, near_miss_max_frame_separation, kInt32, Default(-1)),
    SF_FIELD(HotwordConfig, 18, near_miss_timeout_frames, kInt32, Default(-1)),
    SF_FIELD(HotwordConfig, 14, cleaner_low_threshold, kFloat, Default(-1.0f)),
    SF_FIELD(HotwordConfig, 17, federated_caching_threshold, kFloat, Default(-1.0f)),
    SF_FIELD(HotwordConfig, 11, hotword_score_history_size, kInt32, Default(0)),
    SF_FIELD(HotwordConfig, 2, num_targets, kInt16, kRequired),
    SF_ARRAY(HotwordConfig, 3, target_ids, 2, 0, 2, 2, false, kRequired),
    SF_FIELD(HotwordConfig, 7, score_target_id, kInt16, Default(-1)),
    SF_FIELD(HotwordConfig, 251, phrase_size, kInt32, Default(0)),
    SF_ARRAY(HotwordConfig, 4, phrase, 251, 0, 1, 1, false, kNoDefault),
    SF_FIELD(HotwordConfig, 12, threshold_table_size, kInt16, Default(0)),
    SF_STRUCT_ARRAY(HotwordConfig, 13, threshold_table_config, kThresholdTableEntryConfigSpec, 12,
                    kNoDefault),
    SF_FIELD(HotwordConfig, 15, enable_sid, kInt32, Default(1)),
    SF_FIELD(HotwordConfig, 16, start_time_ms_offset, kInt32, Default(0)),
};

}  // namespace

constexpr StructSpec kHotwordConfigSpec = SF_STRUCT(HotwordConfig, "HotwordConfig", kHotwordFields);

namespace {

constexpr FieldSpec kDeepHotwordFields[] = {
    SF_FIELD(DeepHotwordConfig, 1, num_hotwords, kInt32, kRequired),
    SF_FIELD(DeepHotwordConfig, 2, num_targets, kInt32, kRequired),
    SF_STRUCT_ARRAY(DeepHotwordConfig, 3, hotwords, kHotwordConfigSpec, 1, kRequired),
    SF_STRUCT_ARRAY(DeepHotwordConfig, 4, targets, kTargetConfigSpec, 2, kRequired),
    SF_FIELD(DeepHotwordConfig, 5, sliding_window_size, kInt32, kRequired),
    SF_FIELD(DeepHotwordConfig, 6, num_slider_threshold_adjustment_factors, kInt16, Default(0)),
    SF_ARRAY(DeepHotwordConfig, 7, slider_threshold_adjustment_factors, 6, 0, 2, 16, false,
             kNoDefault),
};

bool Given(float value) { return value != -1.0f; }

// x x 32768 toward zero, held in the unsigned 16-bit range.
uint16_t ToQ15(float value) {
  const double scaled = static_cast<double>(value) * 32768.0;
  if (!(scaled > 0.0)) return 0;  // also NaN
  if (scaled >= 65535.0) return 65535;
  return static_cast<uint16_t>(scaled);
}

// The thresholds of a hotword or table entry; false when the lower or enrollment
// threshold lies above the threshold. A near-miss threshold may lie at or above
// the threshold: it is kept as given, and such a hotword tracks no near misses
// (TrackNearMiss).
bool ConvertThresholds(float threshold, float lower, float enrollment, float near_miss,
                       float cleaner_low, float federated, HotwordThresholds* out) {
  const uint16_t t = ToQ15(threshold);
  out->threshold = t;
  out->enrollment = Given(enrollment) ? ToQ15(enrollment) : t;
  out->lower = Given(lower) ? ToQ15(lower) : t;
  out->near_miss = Given(near_miss) ? ToQ15(near_miss) : t;
  out->cleaner_low = Given(cleaner_low) ? ToQ15(cleaner_low) : t;
  out->federated_caching = Given(federated) ? ToQ15(federated) : t;
  return out->enrollment <= t && out->lower <= t;
}

template <typename T>
T* Take(SpeechArena& arena, int64_t count) {
  if (count <= 0) return nullptr;
  return static_cast<T*>(arena.Allocate(16, static_cast<size_t>(count) * sizeof(T), true));
}

// Whether a count or span the configuration declares lies within `most`; logs
// the one that does not.
bool Within(const char* name, int64_t value, int64_t most) {
  if (value <= most) return true;
  LogError("DeepHotwordConfig: %s of %lld is above the %lld it may be.\n", name,
           static_cast<long long>(value), static_cast<long long>(most));
  return false;
}

// A product of 32-bit values formed in 32-bit signed arithmetic (wrapping).
int32_t Wrap32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

}  // namespace

constexpr StructSpec kDeepHotwordConfigSpec =
    SF_STRUCT(DeepHotwordConfig, "DeepHotwordConfig", kDeepHotwordFields);

namespace {

// The slider factors, copied as given (scoring does not use them); a count of 0
// must come without factors.
bool CopySliderFactors(const DeepHotwordConfig& config, SpeechArena& arena, HotwordDetector* d) {
  const int16_t factors = config.num_slider_threshold_adjustment_factors;
  if (factors < 0 || (factors == 0 && config.slider_threshold_adjustment_factors != nullptr) ||
      (factors > 0 && config.slider_threshold_adjustment_factors == nullptr)) {
    return false;
  }
  d->num_slider_factors = factors;
  if (factors > 0) {
    d->slider_factors = Take<int16_t>(arena, factors);
    if (d->slider_factors == nullptr) return false;
    std::memcpy(d->slider_factors, config.slider_threshold_adjustment_factors,
                static_cast<size_t>(factors) * sizeof(int16_t));
  }
  return true;
}

// A hotword's threshold table in Q15: every entry's lower and enrollment
// thresholds at most its threshold (its other thresholds in any order), the
// thresholds positive and strictly increasing.
bool ConvertThresholdTable(const HotwordConfig& c, SpeechArena& arena, HotwordParams* p) {
  p->threshold_table_size = c.threshold_table_size;
  if (c.threshold_table_size == 0) return true;
  p->threshold_table = Take<HotwordThresholds>(arena, c.threshold_table_size);
  if (p->threshold_table == nullptr) return false;
  uint16_t previous = 0;
  for (int16_t e = 0; e < c.threshold_table_size; ++e) {
    const ThresholdTableEntryConfig& t = c.threshold_table_config[e];
    HotwordThresholds& out = p->threshold_table[e];
    if (!ConvertThresholds(t.threshold, t.lower_threshold, t.enrollment_threshold,
                           t.near_miss_threshold, t.cleaner_low_threshold,
                           t.federated_caching_threshold, &out)) {
      return false;
    }
    if (out.threshold == 0 || (e > 0 && out.threshold <= previous)) return false;
    previous = out.threshold;
  }
  return true;
}

// One hotword's parameters from its configuration; false when it breaks a rule.
// `table_size` is the threshold table size every hotword of the stage must have.
// `span_steps` is how many network steps the longest span holds, which bounds
// the score history.
bool ConvertHotword(const HotwordConfig& c, int32_t stage_targets, int16_t table_size,
                    int64_t span_steps, SpeechArena& arena, HotwordParams* p) {
  if (!Within("a hotword's num_targets", c.num_targets, kMaxPhraseTargets) ||
      !Within("hotword_score_history_size", c.hotword_score_history_size, span_steps)) {
    return false;
  }
  if (c.threshold_table_size != table_size ||
      (c.threshold_table_size == 0 && c.threshold_table_config != nullptr) ||
      (c.threshold_table_size > 0 && c.threshold_table_config == nullptr)) {
    return false;
  }
  if (!ConvertThresholds(c.threshold, c.lower_threshold, c.enrollment_threshold,
                         c.near_miss_threshold, c.cleaner_low_threshold,
                         c.federated_caching_threshold, &p->thresholds)) {
    return false;
  }
  // The separations count only with a near-miss threshold of the hotword's own;
  // without one they stay 0.
  p->near_miss_timeout_frames = c.near_miss_timeout_frames;
  if (Given(c.near_miss_threshold)) {
    p->near_miss_min_frame_separation = c.near_miss_min_frame_separation;
    p->near_miss_max_frame_separation = c.near_miss_max_frame_separation;
  }
  if (p->near_miss_max_frame_separation < p->near_miss_min_frame_separation) return false;
  // Every target id and the score target must name one of the stage's targets.
  if (c.num_targets < 1 || c.target_ids == nullptr) return false;
  for (int16_t k = 0; k < c.num_targets; ++k) {
    if (c.target_ids[k] < 0 || c.target_ids[k] >= stage_targets) return false;
  }
  if (c.score_target_id < -1 || c.score_target_id >= stage_targets) return false;
  if (c.hotword_score_history_size < 0 || c.phrase_size < 0 ||
      (c.phrase_size > 0 && c.phrase == nullptr)) {
    return false;
  }
  p->hotword_score_history_size = c.hotword_score_history_size;
  p->num_targets = c.num_targets;
  p->target_ids = c.target_ids;
  p->phrase = c.phrase;
  p->phrase_size = c.phrase_size;
  p->score_target_id = c.score_target_id;
  p->enable_sid = c.enable_sid;
  p->start_time_ms_offset = c.start_time_ms_offset;
  return ConvertThresholdTable(c, arena, p);
}

}  // namespace

HotwordDetector* CreateHotwordDetector(const DeepHotwordConfig& config, int32_t frame_step_ms,
                                       int32_t frames_per_step, SpeechArena& arena) {
  if (frames_per_step < 1 || config.num_hotwords < 0 || config.num_targets < 0 ||
      (config.num_hotwords > 0 && config.hotwords == nullptr) ||
      (config.num_targets > 0 && config.targets == nullptr)) {
    return nullptr;
  }
  // Everything the score state holds is sized from these: the counts, and the
  // windows and history in front-end frames and network steps, each at most the
  // longest span.
  const int64_t span_frames = StepsInLongestSpan(frame_step_ms);
  const int64_t span_steps = StepsInLongestSpan(int64_t{frame_step_ms} * frames_per_step);
  if (!Within("num_hotwords", config.num_hotwords, kMaxStageHotwords) ||
      !Within("num_targets", config.num_targets, kMaxDetectorTargets) ||
      !Within("sliding_window_size", config.sliding_window_size, span_frames)) {
    return nullptr;
  }
  for (int32_t t = 0; t < config.num_targets; ++t) {
    if (!Within("smoothing_window_size", config.targets[t].smoothing_window_size, span_frames)) {
      return nullptr;
    }
  }
  auto* d = static_cast<HotwordDetector*>(arena.Allocate(16, sizeof(HotwordDetector), true));
  if (d == nullptr) return nullptr;
  *d = HotwordDetector{};
  d->num_hotwords = config.num_hotwords;
  d->num_targets = config.num_targets;
  d->window_steps = std::max(1, config.sliding_window_size / frames_per_step);
  d->frame_step_ms = frame_step_ms;
  d->frames_per_step = frames_per_step;
  if (!CopySliderFactors(config, arena, d)) return nullptr;

  // The hotwords. Their threshold tables all have the first one's size, which is
  // odd when not 0.
  d->hotwords = Take<HotwordParams>(arena, config.num_hotwords);
  if (config.num_hotwords > 0 && d->hotwords == nullptr) return nullptr;
  const int16_t table_size = config.num_hotwords > 0 ? config.hotwords[0].threshold_table_size : 0;
  if (table_size < 0 || (table_size != 0 && table_size % 2 == 0)) return nullptr;
  for (int32_t h = 0; h < config.num_hotwords; ++h) {
    const HotwordConfig& c = config.hotwords[h];
    if (!ConvertHotword(c, config.num_targets, table_size, span_steps, arena, &d->hotwords[h])) {
      return nullptr;
    }
    d->max_targets = std::max(d->max_targets, c.num_targets);
  }

  // The targets: smoothing windows in network steps (at least one) and Q15
  // thresholds.
  d->targets = Take<DetectorTarget>(arena, config.num_targets);
  if (config.num_targets > 0 && d->targets == nullptr) return nullptr;
  for (int32_t t = 0; t < config.num_targets; ++t) {
    const int32_t window = std::max(1, config.targets[t].smoothing_window_size / frames_per_step);
    d->targets[t].window = static_cast<int16_t>(window);
    d->targets[t].threshold = ToQ15(config.targets[t].threshold);
  }
  return d;
}

HotwordScoreState* CreateHotwordScoreState(const HotwordDetector& detector, SpeechArena& arena) {
  auto* s = static_cast<HotwordScoreState*>(arena.Allocate(16, sizeof(HotwordScoreState), true));
  if (s == nullptr) return nullptr;
  *s = HotwordScoreState{};
  const int64_t w = detector.window_steps;
  s->targets = Take<TargetScoreState>(arena, detector.num_targets);
  s->path = Take<uint16_t>(arena, w);
  s->back_pointers = Take<uint16_t>(arena, std::max(0, detector.max_targets - 1) * w);
  s->results = Take<HotwordStepResult>(arena, detector.num_hotwords);
  s->tracks = Take<HotwordTrack>(arena, detector.num_hotwords);
  if ((detector.num_targets > 0 && s->targets == nullptr) || s->path == nullptr ||
      (detector.max_targets > 1 && s->back_pointers == nullptr) ||
      (detector.num_hotwords > 0 && (s->results == nullptr || s->tracks == nullptr))) {
    return nullptr;
  }
  for (int32_t t = 0; t < detector.num_targets; ++t) {
    s->targets[t].smoothing = Take<uint16_t>(arena, detector.targets[t].window);
    s->targets[t].smoothed = Take<uint16_t>(arena, w);
    if (s->targets[t].smoothing == nullptr || s->targets[t].smoothed == nullptr) return nullptr;
  }
  for (int32_t h = 0; h < detector.num_hotwords; ++h) {
    HotwordTrack& track = s->tracks[h];
    track.target_ends = Take<int64_t>(arena, detector.max_targets);
    if (track.target_ends == nullptr) return nullptr;
    const int32_t history = detector.hotwords[h].hotword_score_history_size;
    if (history > 0) {
      track.history = Take<uint16_t>(arena, history);
      if (track.history == nullptr) return nullptr;
    }
  }
  ResetHotwordScoreState(detector, *s);
  return s;
}

void ResetHotwordScoreState(const HotwordDetector& detector, HotwordScoreState& s) {
  const size_t w = static_cast<size_t>(detector.window_steps);
  s.steps_seen = 0;
  s.write_pos = 0;
  s.enrollment = false;
  for (int32_t t = 0; t < detector.num_targets; ++t) {
    TargetScoreState& target = s.targets[t];
    std::memset(target.smoothing, 0, static_cast<size_t>(detector.targets[t].window) * 2);
    std::memset(target.smoothed, 0, w * 2);
    target.index = 0;
    target.filled = 0;
    target.sum = 0;
  }
  std::memset(s.path, 0, w * 2);
  if (s.back_pointers != nullptr) {
    std::memset(s.back_pointers, 0, static_cast<size_t>(detector.max_targets - 1) * w * 2);
  }
  for (int32_t h = 0; h < detector.num_hotwords; ++h) {
    HotwordTrack& track = s.tracks[h];
    int64_t* ends = track.target_ends;
    uint16_t* history = track.history;
    std::memset(ends, 0, static_cast<size_t>(detector.max_targets) * sizeof(int64_t));
    const int32_t history_size = detector.hotwords[h].hotword_score_history_size;
    if (history != nullptr) std::memset(history, 0, static_cast<size_t>(history_size) * 2);
    track = HotwordTrack{};
    track.target_ends = ends;
    track.history = history;
    s.results[h] = HotwordStepResult{};
    s.results[h].start_time_ms = -1;
    s.results[h].near_miss_time_ms = -1;
  }
}

namespace {

// The last window_steps network steps as the smoothed rings hold them: `steps`
// of them, step k (0 the oldest) at ring position At(k), the newest at `newest`.
struct SlidingWindow {
  int32_t size;  // ring length: window_steps
  int32_t steps;
  int32_t oldest;
  int32_t newest;
  int32_t At(int32_t k) const { return (oldest + k) % size; }
};

// How far one hotword's phrase matches the window: its score (Q15) and the
// detection's length in network steps.
struct PhraseMatch {
  uint32_t score;
  int64_t steps;
};

// Adds this step's posterior to every target's smoothing ring and stores the
// ring's mean in the target's smoothed ring at the write position, as 0 when it
// lies below the target's threshold. Each smoothing ring counts its own fill, so
// that a smoothing window longer than the sliding window still drops its oldest
// value.
void SmoothPosteriors(const HotwordDetector& detector, const uint16_t* posteriors,
                      HotwordScoreState& s) {
  for (int32_t t = 0; t < detector.num_targets; ++t) {
    TargetScoreState& target = s.targets[t];
    const int32_t window = detector.targets[t].window;
    if (target.filled >= window) target.sum -= target.smoothing[target.index];
    target.sum += posteriors[t];
    target.smoothing[target.index] = posteriors[t];
    target.filled = std::min(target.filled + 1, window);
    const int64_t smoothed = target.sum / window;
    target.smoothed[s.write_pos] =
        smoothed < detector.targets[t].threshold ? 0 : static_cast<uint16_t>(smoothed);
    target.index = (target.index + 1) % window;
  }
}

// Counts the step just smoothed into the sliding window and moves the write
// position on; returns the window as it now stands.
SlidingWindow AdvanceWindow(const HotwordDetector& detector, HotwordScoreState& s) {
  const int32_t w = detector.window_steps;
  s.steps_seen = std::min(s.steps_seen + 1, w);
  s.write_pos = (s.write_pos + 1) % w;
  const int32_t n = s.steps_seen;
  return SlidingWindow{w, n, n == w ? s.write_pos : 0, s.write_pos == 0 ? n - 1 : s.write_pos - 1};
}

// The first target's best path ending at each step k: the largest smoothed value
// of steps 0 ... k, and (in `back`) the step it came from, the later on a tie.
void StartBestPaths(const uint16_t* first, const SlidingWindow& window, uint16_t* path,
                    uint16_t* back) {
  uint32_t best = 0;
  int32_t best_k = 0;
  for (int32_t k = 0; k < window.steps; ++k) {
    const uint32_t v = first[window.At(k)];
    if (k == 0 || v >= best) {
      best = v;
      best_k = k;
    }
    path[k] = static_cast<uint16_t>(best);
    back[k] = static_cast<uint16_t>(best_k);
  }
}

// Extends the best paths by one more target placed at or after the previous
// target's step: the new path[k] is the largest path[k'] x smoothed[k'] (Q15) over
// k' <= k, held at 65535, and back[k] the k' it came from, the later on a tie.
// path[k] is read before it is overwritten, so one array serves both.
void ExtendBestPaths(const uint16_t* smoothed, const SlidingWindow& window, uint16_t* path,
                     uint16_t* back) {
  uint64_t running = 0;
  int32_t running_k = 0;
  for (int32_t k = 0; k < window.steps; ++k) {
    const uint64_t candidate = (uint64_t{path[k]} * smoothed[window.At(k)]) >> 15;
    if (k == 0 || candidate >= running) {
      running = candidate;
      running_k = k;
    }
    path[k] = static_cast<uint16_t>(std::min<uint64_t>(running, 65535));
    back[k] = static_cast<uint16_t>(running_k);
  }
}

// Follows the back pointers of targets m - 2 ... 0 from the newest step, where the
// last target sits, and writes each target's end frame; returns the step of the
// first target.
int32_t TraceTargetEnds(const HotwordDetector& detector, const HotwordScoreState& s,
                        const SlidingWindow& window, int32_t m, int64_t frame,
                        int64_t* target_ends) {
  const int32_t n = window.steps;
  int32_t position = n - 1;
  target_ends[m - 1] = frame;
  for (int32_t j = m - 2; j >= 0; --j) {
    position = s.back_pointers[static_cast<int64_t>(j) * window.size + position];
    target_ends[j] = frame + int64_t{position - n + 1} * detector.frames_per_step;
  }
  return position;
}

// A phrase of several targets: the best path through the window that visits its
// targets in phrase order, the last one at the newest step. The score is the
// product (Q15) of the targets' smoothed values along that path. The detection
// reaches back to the first step that fed the first target's smoothed value on
// the path, at most the whole window.
PhraseMatch MatchBestPath(const HotwordDetector& detector, const HotwordParams& p,
                          const SlidingWindow& window, int64_t frame, HotwordScoreState& s,
                          int64_t* target_ends) {
  const int32_t m = p.num_targets;
  const int32_t n = window.steps;
  uint16_t* path = s.path;
  StartBestPaths(s.targets[p.target_ids[0]].smoothed, window, path, s.back_pointers);
  for (int32_t j = 1; j <= m - 2; ++j) {
    ExtendBestPaths(s.targets[p.target_ids[j]].smoothed, window, path,
                    s.back_pointers + static_cast<int64_t>(j) * window.size);
  }
  const uint16_t last = s.targets[p.target_ids[m - 1]].smoothed[window.newest];
  const auto score =
      static_cast<uint32_t>(std::min<uint64_t>((uint64_t{last} * path[n - 1]) >> 15, 65535));
  const int32_t first_step = TraceTargetEnds(detector, s, window, m, frame, target_ends);
  const int32_t first_window = detector.targets[p.target_ids[0]].window;
  return PhraseMatch{score, n + std::min(0, first_window - 1 - first_step)};
}

// One hotword's phrase against the window, its target ends written to
// `target_ends`. Until the window holds a step per target nothing matches and
// every target ends at `frame`. A phrase of one target scores its newest smoothed
// value over its smoothing window (at most the window's steps).
PhraseMatch MatchPhrase(const HotwordDetector& detector, const HotwordParams& p,
                        const SlidingWindow& window, int64_t frame, HotwordScoreState& s,
                        int64_t* target_ends) {
  const int32_t m = p.num_targets;
  if (window.steps < m) {
    for (int32_t j = 0; j < m; ++j) target_ends[j] = frame;
    return PhraseMatch{0, 0};
  }
  if (m == 1) {
    target_ends[0] = frame;
    const int16_t target = p.target_ids[0];
    return PhraseMatch{s.targets[target].smoothed[window.newest],
                       std::min<int32_t>(window.steps, detector.targets[target].window)};
  }
  return MatchBestPath(detector, p, window, frame, s, target_ends);
}

// Whether the hotword fires at `score`, given the previous step's score: at or
// above the threshold, or on the step that falls from a peak in the low band (at
// least the lower threshold, or the enrollment threshold while enrolling, and
// below the threshold); the latter is a low-confidence firing. Sets fired,
// low_confidence and end_hint (the score has begun to fall after a firing; left
// as it was on other non-firing steps); returns true for a firing through the
// low band.
bool DecideFiring(const HotwordParams& p, const HotwordTrack& track, uint32_t score,
                  bool enrollment, HotwordStepResult& r) {
  const uint32_t prev = track.previous_score;
  const uint32_t threshold = p.thresholds.threshold;
  const uint32_t low = enrollment ? p.thresholds.enrollment : p.thresholds.lower;
  bool fired = false;
  bool through_low_band = false;
  if (score >= threshold) {
    fired = true;
    r.low_confidence = false;
    r.end_hint = score < prev;
  } else {
    r.low_confidence = low <= prev && prev < threshold;
    if (r.low_confidence && score < prev) {
      fired = true;
      through_low_band = true;
      r.end_hint = true;
    } else if (track.previous_fired) {
      r.end_hint = score < prev;
    }
  }
  r.fired = fired;
  return through_low_band;
}

// Keeps the last hotword_score_history_size scores in the hotword's ring.
void RecordScoreHistory(const HotwordParams& p, uint32_t score, HotwordTrack& track) {
  if (p.hotword_score_history_size <= 0) return;
  track.history[track.history_index] = static_cast<uint16_t>(score);
  track.history_index = (track.history_index + 1) % p.hotword_score_history_size;
}

// Near misses: a score above the near-miss threshold and below the threshold
// opens a candidate at this frame; a later score below the near-miss threshold
// arms it and closes the segment, whose maximum becomes the candidate's best
// score. An armed candidate is reported while its age lies within the frame
// separations, and forgotten once its age passes the maximum separation; the
// timeout is reported on the first step at which the candidate's age reaches
// near_miss_timeout_frames. A frame counter that ran backwards past the
// candidate's start is logged and reports nothing. Tracked only for a hotword with a near-miss threshold
// below its threshold and both separations given.
void TrackNearMiss(const HotwordDetector& detector, const HotwordParams& p, uint32_t score,
                   int64_t frame, HotwordTrack& track, HotwordStepResult& r) {
  r.near_miss = false;
  r.near_miss_timeout = false;
  r.near_miss_score = 0;
  r.near_miss_time_ms = -1;
  const uint32_t threshold = p.thresholds.threshold;
  const uint32_t near = p.thresholds.near_miss;
  if (near >= threshold || p.near_miss_min_frame_separation == -1 ||
      p.near_miss_max_frame_separation == -1) {
    return;
  }
  if (track.near_miss_start == 0) {
    if (score > near && score < threshold) {
      track.near_miss_start = frame;
      track.near_miss_segment_max = static_cast<uint16_t>(score);
    }
  } else if (score < near) {
    track.near_miss_armed = true;
    track.near_miss_best = std::max(track.near_miss_best, track.near_miss_segment_max);
    track.near_miss_segment_max = static_cast<uint16_t>(score);
  } else {
    track.near_miss_segment_max =
        std::max(track.near_miss_segment_max, static_cast<uint16_t>(score));
  }
  if (track.near_miss_start == 0) return;
  const int64_t age = frame - track.near_miss_start;
  const bool timed_out_before = track.near_miss_timed_out;
  if (age < 0) {
    LogError("Frames between previous near miss and now is negative: %lld.\n",
             static_cast<long long>(age));
  } else {
    if (p.near_miss_timeout_frames != -1 && age >= p.near_miss_timeout_frames) {
      track.near_miss_timed_out = true;
    }
    if (age >= p.near_miss_min_frame_separation && age <= p.near_miss_max_frame_separation) {
      r.near_miss = track.near_miss_armed;
    } else if (age > p.near_miss_max_frame_separation) {
      track.near_miss_start = 0;
      track.near_miss_armed = false;
      track.near_miss_best = 0;
      track.near_miss_segment_max = 0;
      track.near_miss_timed_out = false;
    }
    r.near_miss_timeout = track.near_miss_timed_out && !timed_out_before;
  }
  if (r.near_miss) {
    r.near_miss_score = track.near_miss_best;
    r.near_miss_time_ms = Wrap32((detector.frames_per_step + track.near_miss_start) *
                                 detector.frame_step_ms);
  }
}

// The detection's start (`steps` network steps back from `frame`, less the
// hotword's start offset) and end (the end of the newest step) in milliseconds,
// each product wrapped to 32 bits as the times are reported.
void ReportTimes(const HotwordDetector& detector, const HotwordParams& p, int64_t frame,
                 int64_t steps, HotwordStepResult& r) {
  const int32_t fps = detector.frames_per_step;
  r.start_time_ms =
      Wrap32(int64_t{Wrap32(int64_t{Wrap32(frame - int64_t{fps} * (steps - 1))} *
                            detector.frame_step_ms)} -
             p.start_time_ms_offset);
  r.end_time_ms = Wrap32(int64_t{Wrap32(frame + fps)} * detector.frame_step_ms);
}

// One hotword at this step: its phrase scored against the window (or its score
// target's value), the firing decision, the score history, near misses and the
// detection's times. Returns whether it fired.
bool ScoreHotword(const HotwordDetector& detector, int32_t h, const SlidingWindow& window,
                  int64_t frame, bool enrollment, HotwordScoreState& s) {
  const HotwordParams& p = detector.hotwords[h];
  HotwordStepResult& r = s.results[h];
  HotwordTrack& track = s.tracks[h];
  r.thresholds = p.thresholds;
  r.phrase = p.phrase;
  r.phrase_size = p.phrase_size;

  PhraseMatch match = MatchPhrase(detector, p, window, frame, s, track.target_ends);
  if (p.score_target_id >= 0) match.score = s.targets[p.score_target_id].smoothed[window.newest];
  track.detection_frames = match.steps * detector.frames_per_step;

  const bool through_low_band = DecideFiring(p, track, match.score, enrollment, r);
  RecordScoreHistory(p, match.score, track);
  TrackNearMiss(detector, p, match.score, frame, track, r);
  // A firing through the low band reports the peak it fell from.
  r.score = static_cast<uint16_t>(through_low_band ? track.previous_score : match.score);
  track.previous_score = static_cast<uint16_t>(match.score);
  track.previous_fired = r.fired;
  ReportTimes(detector, p, frame, match.steps, r);
  return r.fired;
}

}  // namespace

bool ScoreHotwordStep(const HotwordDetector& detector, const uint16_t* posteriors, int64_t frame,
                      bool enrollment, HotwordScoreState& s) {
  s.enrollment = enrollment;
  SmoothPosteriors(detector, posteriors, s);
  const SlidingWindow window = AdvanceWindow(detector, s);
  bool any = false;
  for (int32_t h = 0; h < detector.num_hotwords; ++h) {
    any = ScoreHotword(detector, h, window, frame, enrollment, s) || any;
  }
  return any;
}

}  // namespace speech_fendle
