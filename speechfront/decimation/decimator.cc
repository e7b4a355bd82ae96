#include "speechfront/decimation/decimator.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "speechfront/data/fendle_log.h"

namespace speech_fendle {

namespace {

constexpr int32_t kMode1History = 17;
constexpr int32_t kMode3History = 32;
constexpr int32_t kStageHistory = 14;
// Mode 2 needs six buffered values and two of look-ahead before it can write; a
// smaller work buffer would never produce output (and the two leading zeros
// would not fit), so it is never made smaller than this.
constexpr int32_t kMinMode2Buffer = 16;
// Stage outputs of mode 4 are written 8 entries before the stage's input.
constexpr int32_t kStageGap = 8;

// A halving stage or the rational stage: the unconsumed samples, and for the
// rational stage the accumulator of its step pattern.
struct StageState {
  int32_t accumulator;
  int16_t history[kStageHistory];
  int32_t count;
};

}  // namespace

struct DecimatorState {
  int32_t mode;
  struct {
    int16_t history[kMode1History];
    int32_t count;
    int32_t even_next;  // 1: the next output is the first of a pair
  } mode1;
  struct {
    int32_t s1;
    int32_t s2;
    int32_t* buffer;
    int32_t capacity;
    int32_t fill;
    uint16_t phase;
  } mode2;
  struct {
    int16_t history[kMode3History];
    int32_t count;
  } mode3;
  struct {
    int16_t* work;
    int32_t chunk;  // input samples taken per step at most
    int32_t pending;
    int32_t read_position;
    int32_t stage_count;
    StageState* halving;
    StageState rational;
  } mode4;
};

namespace {

int16_t Clamp(int32_t value, int32_t low, int32_t high) {
  return static_cast<int16_t>(value < low ? low : (value > high ? high : value));
}

// The concatenation of a stage's short history and the samples of one call,
// read without copying except where a window straddles the two.
class SampleStream {
 public:
  SampleStream(const int16_t* history, size_t history_count, const int16_t* input, size_t count)
      : history_(history), history_count_(history_count), input_(input), count_(count) {}

  size_t size() const { return history_count_ + count_; }
  size_t history_count() const { return history_count_; }

  // `span` consecutive samples from position q; q + span <= size().
  const int16_t* Window(size_t q, size_t span, int16_t* scratch) const {
    if (q >= history_count_) return input_ + (q - history_count_);
    size_t from_history = history_count_ - q;
    std::memcpy(scratch, history_ + q, from_history * sizeof(int16_t));
    std::memcpy(scratch + from_history, input_, (span - from_history) * sizeof(int16_t));
    return scratch;
  }

  // Makes samples [from, end) the new history.
  void KeepTail(size_t from, size_t end, int16_t* history, int32_t* history_count) const {
    size_t kept = 0;
    if (from < history_count_) {
      size_t old = (end < history_count_ ? end : history_count_) - from;
      std::memmove(history, history_ + from, old * sizeof(int16_t));
      kept = old;
      from = history_count_;
    }
    if (end > from) {
      std::memcpy(history + kept, input_ + (from - history_count_),
                  (end - from) * sizeof(int16_t));
      kept += end - from;
    }
    *history_count = static_cast<int32_t>(kept);
  }

 private:
  const int16_t* history_;
  size_t history_count_;
  const int16_t* input_;
  size_t count_;
};

// Mode 0: stateless 15-tap half-band filter; two inputs per output.
void DecimateMode0(const int16_t* x, size_t count, int16_t* out, size_t capacity,
                   size_t* taken, size_t* written) {
  size_t outputs = count >= 15 ? (count - 15) / 2 + 1 : 0;
  if (outputs > capacity) outputs = capacity;
  for (size_t j = 0; j < outputs; ++j) {
    const int16_t* w = x + 2 * j;
    int32_t sum = -8 * w[0] + 16 * w[2] - 25 * w[4] + 81 * w[6] + 128 * w[7] + 81 * w[8] -
                  25 * w[10] + 16 * w[12] - 8 * w[14];
    out[j] = Clamp(sum / 256, -32767, 32767);
  }
  *taken = 2 * outputs;
  *written = outputs;
}

// Mode 1: 3 inputs -> 2 outputs, phases of 9 and 10 taps (each summing to 270).
void DecimateMode1(const int16_t* x, size_t count, DecimatorState& state, int16_t* out,
                   size_t capacity, size_t* taken, size_t* written) {
  auto& s = state.mode1;
  SampleStream stream(s.history, static_cast<size_t>(s.count), x, count);
  int16_t scratch[10];
  size_t p = 0;
  size_t n = 0;
  bool even = s.even_next != 0;
  while (n < capacity) {
    size_t span = even ? 9 : 10;
    if (p + span > stream.size()) break;
    const int16_t* w = stream.Window(p, span, scratch);
    int32_t sum;
    if (even) {
      sum = 16 * w[0] - 4 * w[1] - 32 * w[2] + 71 * w[3] + 168 * w[4] + 71 * w[5] - 32 * w[6] -
            4 * w[7] + 16 * w[8];
      p += 1;
    } else {
      sum = 8 * w[0] + 6 * w[1] - 18 * w[2] + 20 * w[3] + 119 * w[4] + 119 * w[5] + 20 * w[6] -
            18 * w[7] + 6 * w[8] + 8 * w[9];
      p += 2;
    }
    out[n++] = Clamp(sum / 256, -32768, 32767);
    even = !even;
  }
  // Keep only what the next output needs; the rest stays with the caller.
  size_t next_span = even ? 9 : 10;
  size_t end = p + next_span - 1 < stream.size() ? p + next_span - 1 : stream.size();
  stream.KeepTail(p, end, s.history, &s.count);
  s.even_next = even ? 1 : 0;
  *taken = end - stream.history_count();
  *written = n;
}

// Mode 2 polyphase taps, one row per sixteenth of the phase accumulator.
constexpr int8_t kMode2Taps[10][6] = {
    {19, 33, 37, 34, 20, 1}, {17, 32, 36, 34, 22, 3}, {15, 30, 36, 35, 23, 5},
    {13, 29, 36, 35, 24, 7}, {11, 27, 36, 35, 26, 9}, {9, 26, 35, 36, 27, 11},
    {7, 24, 35, 36, 29, 13}, {5, 23, 35, 36, 30, 15}, {3, 22, 34, 37, 31, 17},
    {1, 20, 34, 37, 33, 19},
};

// Mode 2: 44100 -> 16000, 2 + 121/160 inputs per output.
void DecimateMode2(const int16_t* x, size_t count, DecimatorState& state, int16_t* out,
                   size_t capacity, size_t* taken, size_t* written) {
  auto& s = state.mode2;
  size_t in = 0;
  size_t n = 0;
  while (true) {
    size_t room = static_cast<size_t>(s.capacity - s.fill);
    size_t k = count - in < room ? count - in : room;
    for (size_t i = 0; i < k; ++i) {
      int32_t value = s.s1 + 64 * x[in + i] - (9 * s.s2) / 16;
      s.s2 = s.s1;
      s.s1 = value;
      s.buffer[s.fill + static_cast<int32_t>(i)] = value;
    }
    s.fill += static_cast<int32_t>(k);
    in += k;
    int32_t p = 0;
    size_t produced = 0;
    while (n < capacity && p + 6 <= s.fill) {
      const int8_t* taps = kMode2Taps[s.phase / 16];
      int32_t sum = 0;
      for (int t = 0; t < 6; ++t) sum += taps[t] * s.buffer[p + t];
      out[n++] = Clamp(sum >> 14, -32767, 32767);
      ++produced;
      if (s.phase + 121 >= 160) {
        p += 3;
        s.phase = static_cast<uint16_t>(s.phase - 39);
      } else {
        p += 2;
        s.phase = static_cast<uint16_t>(s.phase + 121);
      }
    }
    if (p > s.fill) p = s.fill;
    std::memmove(s.buffer, s.buffer + p, static_cast<size_t>(s.fill - p) * sizeof(int32_t));
    s.fill -= p;
    if (k == 0 && produced == 0) break;
  }
  *taken = in;
  *written = n;
}

// Mode 3: 17-tap filter, /3; the stream starts with 14 zeros.
void DecimateMode3(const int16_t* x, size_t count, DecimatorState& state, int16_t* out,
                   size_t capacity, size_t* taken, size_t* written) {
  auto& s = state.mode3;
  SampleStream stream(s.history, static_cast<size_t>(s.count), x, count);
  int16_t scratch[17];
  size_t p = 0;
  size_t n = 0;
  while (n < capacity && p + 17 <= stream.size()) {
    const int16_t* w = stream.Window(p, 17, scratch);
    int32_t sum = 5868 * w[8] + 4837 * (w[7] + w[9]) + 2305 * (w[6] + w[10]) -
                  1088 * (w[4] + w[12]) - 751 * (w[3] + w[13]) +
                  512 * (w[0] + w[1] + w[15] + w[16]);
    out[n++] = sum > 536870911 ? 32767 : Clamp(sum / 16384, -32767, 32767);
    p += 3;
  }
  size_t end = p + 16 < stream.size() ? p + 16 : stream.size();
  stream.KeepTail(p, end, s.history, &s.count);
  *taken = end - stream.history_count();
  *written = n;
}

// The 7-tap filter shared by the halving and rational stages.
int16_t StageFilter(const int16_t* w) {
  int32_t sum = -258 * w[0] + 2325 * w[2] + 4057 * w[3] + 2325 * w[4] - 258 * w[6];
  return sum >= 268435456 ? 32767 : Clamp(sum / 8192, -32767, 32767);
}

// One stage over its history and `count` new samples: steps of 2 for a halving
// stage, of 1 or 2 (mean numerator/denominator) for the rational stage. Writes
// every output to `out` (which may lie 8 entries before `x` in the same buffer:
// each output lands behind every sample still to be read) and keeps the rest.
size_t RunStage(StageState& s, const RationalStageParams* rational, const int16_t* x,
                size_t count, int16_t* out) {
  SampleStream stream(s.history, static_cast<size_t>(s.count), x, count);
  int16_t scratch[7];
  size_t p = 0;
  size_t n = 0;
  while (p + 7 <= stream.size()) {
    out[n++] = StageFilter(stream.Window(p, 7, scratch));
    if (rational == nullptr) {
      p += 2;
    } else if (s.accumulator + rational->increment >= rational->denominator) {
      s.accumulator += rational->increment - rational->denominator;
      p += 2;
    } else {
      s.accumulator += rational->increment;
      p += 1;
    }
  }
  stream.KeepTail(p, stream.size(), s.history, &s.count);
  return n;
}

// Mode 4: the rational stage (if any), then the halving stages, in one work
// buffer: stage k writes 8 entries before where it read, the first stage at
// 8 x (stages - 1), the last at the start (or straight into the output).
void DecimateMode4(const int16_t* x, size_t count, const DecimatorData& data,
                   DecimatorState& state, int16_t* out, size_t capacity, size_t* taken,
                   size_t* written) {
  auto& s = state.mode4;
  *taken = 0;
  *written = 0;
  if (s.pending > 0) {
    size_t k = static_cast<size_t>(s.pending) < capacity ? static_cast<size_t>(s.pending)
                                                         : capacity;
    std::memcpy(out, s.work + s.read_position, k * sizeof(int16_t));
    s.pending -= static_cast<int32_t>(k);
    s.read_position += static_cast<int32_t>(k);
    *written = k;
    return;
  }
  size_t n = count < static_cast<size_t>(s.chunk) ? count : static_cast<size_t>(s.chunk);
  if (n == 0) return;
  const int16_t* source = x;
  size_t length = n;
  bool direct = false;
  int32_t stages = s.stage_count;
  for (int32_t stage = 0; stage < stages; ++stage) {
    bool last = stage == stages - 1;
    int16_t* target = s.work + kStageGap * (stages - 1 - stage);
    if (last && capacity >= length) {
      target = out;
      direct = true;
    }
    bool rational = data.rational != nullptr && stage == 0;
    int32_t halving = data.rational != nullptr ? stage - 1 : stage;
    length = rational ? RunStage(s.rational, data.rational, source, length, target)
                      : RunStage(s.halving[halving], nullptr, source, length, target);
    source = target;
  }
  *taken = n;
  if (direct) {
    *written = length;
    return;
  }
  s.pending = static_cast<int32_t>(length);
  s.read_position = 0;
  size_t k = length < capacity ? length : capacity;
  std::memcpy(out, s.work, k * sizeof(int16_t));
  s.pending -= static_cast<int32_t>(k);
  s.read_position = static_cast<int32_t>(k);
  *written = k;
}

bool IsPair(int32_t input_rate, int32_t output_rate, int32_t in, int32_t out) {
  return input_rate == in && output_rate == out;
}

}  // namespace

DecimationParams ChooseDecimationParams(int32_t input_rate, int32_t output_rate,
                                        int decimal_digits) {
  DecimationParams params;
  if (IsPair(input_rate, output_rate, 16000, 8000) ||
      IsPair(input_rate, output_rate, 32000, 16000)) {
    params.mode = 0;
  } else if (IsPair(input_rate, output_rate, 24000, 16000)) {
    params.mode = 1;
  } else if (IsPair(input_rate, output_rate, 44100, 16000)) {
    params.mode = 2;
  } else if (IsPair(input_rate, output_rate, 48000, 16000)) {
    params.mode = 3;
  } else {
    params.mode = 4;
  }
  if (output_rate <= 0 || input_rate <= output_rate) return params;

  int64_t in = input_rate;
  int64_t expanded = output_rate;
  if (in >= 2 * expanded) {
    while (expanded * 2 <= in) {
      expanded *= 2;
      ++params.halvings;
    }
  }
  if (in == expanded) return params;

  // Best rational approximation of the remaining ratio (1 < m < 2) with a bounded
  // denominator: continued-fraction convergents, then the last semiconvergent.
  int64_t max_denominator = 1;
  for (int i = 0; i < decimal_digits; ++i) max_denominator *= 10;
  const float m = static_cast<float>(input_rate) / static_cast<float>(expanded);
  int64_t p_prev = 0, q_prev = 1;  // p_(k-1) / q_(k-1)
  int64_t p_cur = 1, q_cur = 0;    // p_k / q_k
  float x = m;
  for (int iteration = 0; iteration < 64; ++iteration) {
    float whole = std::floor(x);
    int64_t a = static_cast<int64_t>(whole);
    int64_t p_next = a * p_cur + p_prev;
    int64_t q_next = a * q_cur + q_prev;
    if (q_next > max_denominator) break;
    p_prev = p_cur;
    q_prev = q_cur;
    p_cur = p_next;
    q_cur = q_next;
    float remainder = x - whole;
    if (remainder == 0.0f) break;
    x = 1.0f / remainder;
  }
  int64_t w = (max_denominator - q_prev) / q_cur;
  int64_t p_semi = p_prev + w * p_cur;
  int64_t q_semi = q_prev + w * q_cur;
  float semi_error = std::fabs(static_cast<float>(p_semi) / static_cast<float>(q_semi) - m);
  float cur_error = std::fabs(static_cast<float>(p_cur) / static_cast<float>(q_cur) - m);
  if (semi_error < cur_error) {
    p_cur = p_semi;
    q_cur = q_semi;
  }
  params.numerator = static_cast<int32_t>(p_cur);
  params.denominator = static_cast<int32_t>(q_cur);
  return params;
}

int32_t ExtraSamplesNeeded(int32_t mode) {
  static constexpr int32_t kExtra[5] = {15, 0, 6, 0, 7};
  return mode >= 0 && mode < 5 ? kExtra[mode] : 0;
}

DecimatorData* CreateDecimatorData(const DecimationParams& params, SpeechArena& arena) {
  auto* data = static_cast<DecimatorData*>(arena.Allocate(16, sizeof(DecimatorData), true));
  if (data == nullptr) return nullptr;
  data->mode = params.mode;
  data->halvings = params.halvings;
  data->rational = nullptr;
  if (params.mode == 4 && params.denominator != 0) {
    if (!(params.denominator > 0) || !(params.numerator >= params.denominator) ||
        !(params.numerator <= 2 * params.denominator)) {
      return nullptr;
    }
    auto* rational = static_cast<RationalStageParams*>(
        arena.Allocate(16, sizeof(RationalStageParams), true));
    if (rational == nullptr) return nullptr;
    rational->denominator = params.denominator;
    rational->increment = params.numerator - params.denominator;
    data->rational = rational;
  }
  return data;
}

DecimatorState* CreateDecimatorState(const DecimatorData& data, int32_t ideal_buffer_size,
                                     SpeechArena& arena) {
  if (ideal_buffer_size <= 0) return nullptr;
  auto* state = static_cast<DecimatorState*>(arena.Allocate(16, sizeof(DecimatorState), true));
  if (state == nullptr) return nullptr;
  state->mode = data.mode;
  switch (data.mode) {
    case 0:
      break;
    case 1:
      // The stream starts with 8 zeros.
      state->mode1.count = 8;
      state->mode1.even_next = 1;
      break;
    case 2: {
      int32_t capacity = ideal_buffer_size < kMinMode2Buffer ? kMinMode2Buffer
                                                             : ideal_buffer_size;
      void* buffer = nullptr;
      if (!arena.AllocateArray(0, static_cast<size_t>(capacity), 1, 16, sizeof(int32_t),
                               &buffer)) {
        return nullptr;
      }
      state->mode2.buffer = static_cast<int32_t*>(buffer);
      state->mode2.capacity = capacity;
      state->mode2.fill = 2;  // two zero entries lead the buffer
      break;
    }
    case 3:
      state->mode3.count = 14;  // the stream starts with 14 zeros
      break;
    case 4: {
      int32_t stages = data.halvings + (data.rational != nullptr ? 1 : 0);
      if (stages <= 0) return nullptr;
      auto& s = state->mode4;
      s.stage_count = stages;
      s.chunk = ideal_buffer_size;
      size_t work_size = static_cast<size_t>(ideal_buffer_size) +
                         static_cast<size_t>(kStageGap) * static_cast<size_t>(stages - 1);
      void* work = nullptr;
      if (!arena.AllocateArray(0, work_size, 1, 16, sizeof(int16_t), &work)) return nullptr;
      s.work = static_cast<int16_t*>(work);
      if (data.halvings > 0) {
        void* halving = nullptr;
        if (!arena.AllocateArray(0, static_cast<size_t>(data.halvings), 1, 16,
                                 sizeof(StageState), &halving)) {
          return nullptr;
        }
        s.halving = static_cast<StageState*>(halving);
      }
      break;
    }
    default:
      return nullptr;
  }
  return state;
}

void DecimateStep(const int16_t* input, size_t count, const DecimatorData& data,
                  DecimatorState& state, int16_t* output, size_t capacity, size_t* taken,
                  size_t* written) {
  switch (data.mode) {
    case 0:
      return DecimateMode0(input, count, output, capacity, taken, written);
    case 1:
      return DecimateMode1(input, count, state, output, capacity, taken, written);
    case 2:
      return DecimateMode2(input, count, state, output, capacity, taken, written);
    case 3:
      return DecimateMode3(input, count, state, output, capacity, taken, written);
    case 4:
      return DecimateMode4(input, count, data, state, output, capacity, taken, written);
    default:
      LogError("Unknown decimation mode %d\n", data.mode);
      std::abort();
  }
}

}  // namespace speech_fendle
