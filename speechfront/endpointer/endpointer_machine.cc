/*
 * Turns one speech label per frame into a growing run of decided labels. A step stores the label
 * in a ring, spends margin left over from the last offset, picks the next state from sums over the
 * newest labels, and hands a frame and a label to Extend, which only moves forward. Background is
 * decided late, so that speech can still start a margin before its onset. CreateEndpointerMachine
 * sizes the ring from a config that is expected to have passed ValidEndpointerMachineConfig, and
 * resets the machine for its first step.
 */
#include "speechfront/endpointer/endpointer_machine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "speechfront/data/data_bounds.h"
#include "speechfront/data/fendle_log.h"

namespace speech_fendle {
namespace {

constexpr FieldSpec kMachineFields[] = {
    SF_FIELD(EndpointerMachineConfig, 1, endpoint_margin, kInt32, Default(20)),
    SF_FIELD(EndpointerMachineConfig, 2, onset_window, kInt32, Default(15)),
    SF_FIELD(EndpointerMachineConfig, 3, speech_on_window, kInt32, Default(40)),
    SF_FIELD(EndpointerMachineConfig, 4, offset_window, kInt32, Default(15)),
    SF_FIELD(EndpointerMachineConfig, 5, onset_detect_dur, kInt32, Default(9)),
    SF_FIELD(EndpointerMachineConfig, 6, onset_confirm_dur, kInt32, Default(8)),
    SF_FIELD(EndpointerMachineConfig, 7, on_maintain_dur, kInt32, Default(10)),
    SF_FIELD(EndpointerMachineConfig, 8, offset_confirm_dur, kInt32, Default(12)),
};

uint32_t Held(const EndpointerMachineState& m) {
  // Equal indices mean either an empty or a full ring, and `empty` tells them apart: at capacity
  // 39 with both at 5, a full ring gives 39 - 5 + 5 = 39.
  if (m.empty) return 0;
  if (m.write_index > m.read_index) return m.write_index - m.read_index;
  return m.capacity - m.read_index + m.write_index;
}

void Append(EndpointerMachineState& m, int16_t label) {
  if (!m.empty && m.write_index == m.read_index) {
    m.read_index = m.read_index + 1 == m.capacity ? 0 : m.read_index + 1;  // drop the oldest
  }
  m.labels[m.write_index] = label;
  m.write_index = m.write_index + 1 == m.capacity ? 0 : m.write_index + 1;
  m.empty = 0;
}

// The i-th newest label (0 the newest); i < Held().
int16_t Newest(const EndpointerMachineState& m, uint32_t i) {
  const uint32_t back = i + 1;
  const uint32_t at = m.write_index >= back ? m.write_index - back : m.capacity + m.write_index - back;
  return m.labels[at];
}

int32_t WindowSum(const EndpointerMachineState& m, int32_t w) {
  const uint32_t n = std::min<uint32_t>(Held(m), static_cast<uint32_t>(std::max(w, 0)));
  int32_t sum = 0;
  for (uint32_t i = 0; i < n; ++i) sum += Newest(m, i);
  return sum;
}

void Extend(EndpointerMachineState& m, int64_t frame, int8_t label) {
  // Frames already decided keep their label, so callers may pass an earlier frame without harm. A
  // changed label starts its run at the first undecided frame, not at `frame`.
  if (frame <= m.last_decided) return;
  if (m.event_label != label) {
    m.event_label = label;
    m.event_frame = m.last_decided + 1;
  }
  m.last_decided = frame;
}

// The frame up to which speech is decided while speech lasts.
int64_t SpeechEnd(const EndpointerMachineState& m) {
  // While a sum still passes its limit, each background label lowers c1 and c2 by one as
  // frame_index rises by one, so the end stays put. At the defaults, with speech up to frame 149,
  // frame 160 sees 11 zeros: the sum passes 9 at i = 20, c2 = 39 - 20 + 1 = 20, reach = 160 + 20 -
  // 12 - 1 = 167, and the end is 187.
  const uint32_t n = Held(m);
  int32_t c1 = -1;
  int32_t sum = 0;
  const uint32_t n1 = std::min<uint32_t>(n, static_cast<uint32_t>(m.offset_win));
  for (uint32_t i = 0; i < n1; ++i) {
    sum += Newest(m, i);
    if (sum > m.offset_limit) {
      c1 = m.offset_win - static_cast<int32_t>(i);
      break;
    }
  }
  int32_t c2 = 0;
  sum = 0;
  const uint32_t n2 = std::min<uint32_t>(n, static_cast<uint32_t>(m.speech_win));
  for (uint32_t i = 0; i < n2; ++i) {
    sum += Newest(m, i);
    if (sum > m.maintain_dur) {
      c2 = m.speech_win - static_cast<int32_t>(i) + 1;
      break;
    }
  }
  const int32_t reach = static_cast<int32_t>(m.frame_index) + std::max({c1, c2, 0}) -
                        m.offset_dur - 1;
  return m.margin + std::max(0, reach);
}

}  // namespace

constexpr StructSpec kEndpointerMachineConfigSpec =
    SF_STRUCT(EndpointerMachineConfig, "EndpointerMachineConfig", kMachineFields);

bool ValidEndpointerMachineConfig(const EndpointerMachineConfig& c, int64_t frame_ms) {
  const struct {
    const char* name;
    int32_t value;
    int32_t least;
  } limits[] = {
      {"endpoint_margin", c.endpoint_margin, 0},     {"onset_window", c.onset_window, 1},
      {"speech_on_window", c.speech_on_window, 1},   {"offset_window", c.offset_window, 1},
      {"onset_detect_dur", c.onset_detect_dur, 1},   {"onset_confirm_dur", c.onset_confirm_dur, 1},
      {"on_maintain_dur", c.on_maintain_dur, 1},     {"offset_confirm_dur", c.offset_confirm_dur, 1},
  };
  const int64_t most = StepsInLongestSpan(frame_ms);
  for (const auto& limit : limits) {
    if (limit.value < limit.least) {
      LogError("EndpointerMachineConfig.%s is %d, below %d.\n", limit.name, limit.value,
               limit.least);
      return false;
    }
    if (limit.value > most) {
      LogError("EndpointerMachineConfig.%s is %d, above the %lld frames of the longest span.\n",
               limit.name, limit.value, static_cast<long long>(most));
      return false;
    }
  }
  return true;
}

EndpointerMachineState* CreateEndpointerMachine(const EndpointerMachineConfig& c,
                                                SpeechArena& arena) {
  auto* m = static_cast<EndpointerMachineState*>(
      arena.Allocate(16, sizeof(EndpointerMachineState), true));
  if (m == nullptr) return nullptr;
  *m = EndpointerMachineState{};
  m->margin = c.endpoint_margin;
  m->onset_win = c.onset_window;
  // This window and maintain_dur are both kept one lower than configured: 40 and 10 become 39 and
  // 9, so speech goes on while the newest 39 labels hold at least 10 speech ones.
  m->speech_win = c.speech_on_window - 1;
  m->offset_win = c.offset_window;
  m->detect_dur = c.onset_detect_dur;
  m->confirm_dur = c.onset_confirm_dur;
  m->maintain_dur = c.on_maintain_dur - 1;
  m->offset_dur = c.offset_confirm_dur;
  // With labels of 0 and 1, at most 15 - 12 = 3 speech labels in the window means at least 12
  // background ones. A duration longer than the window clamps to 0, which asks for a window
  // without speech.
  m->offset_limit = std::max(0, c.offset_window - c.offset_confirm_dur);
  m->capacity = std::max({static_cast<uint32_t>(c.onset_window),
                          static_cast<uint32_t>(c.on_maintain_dur - 1),
                          static_cast<uint32_t>(c.offset_window),
                          static_cast<uint32_t>(c.speech_on_window - 1)});
  if (m->capacity == 0) m->capacity = 1;
  m->labels = static_cast<int16_t*>(arena.Allocate(16, size_t{m->capacity} * sizeof(int16_t), true));
  if (m->labels == nullptr) return nullptr;
  ResetEndpointerMachine(*m);
  return m;
}

void ResetEndpointerMachine(EndpointerMachineState& m) {
  m.state = kNoSpeech;
  m.read_index = m.write_index = 0;
  m.empty = 1;
  std::memset(m.labels, 0, size_t{m.capacity} * sizeof(int16_t));
  m.frame_index = 0;
  m.last_decided = -1;
  m.onset_frame = m.pending_margin = m.event_frame = 0;
  m.event_label = 0;
}

void StepEndpointerMachine(EndpointerMachineState& m, int16_t x) {
  // The label of frame 0 is not kept: windows count from the second frame on.
  if (m.frame_index >= 1) Append(m, x);

  // Trailing margin after an offset: speech labels for up to pending_margin
  // more frames, as the frames arrive.
  int64_t g = m.pending_margin;
  if (m.pending_margin >= 1) {
    if (m.frame_index > m.last_decided) {
      const int64_t old_last = m.last_decided;
      const int64_t end = std::min(m.frame_index, m.last_decided + 1 + m.pending_margin);
      Extend(m, end, 1);
      // At the defaults an offset at frame 180 leaves last_decided at 179 and 8 frames pending;
      // frame 181 then labels both 180 and 181, leaving 179 + 8 - 181 = 6.
      m.pending_margin = old_last + m.pending_margin - end;
      g = m.pending_margin;
    } else {
      g = 1;
    }
  }

  switch (m.state) {
    case kNoSpeech: {
      const int32_t s = WindowSum(m, m.onset_win);
      if (s > m.detect_dur) {
        m.state = kOnset;
        // With speech from frame 30, the tenth label passes the limit of 9 at frame 39, and 39 - 9
        // = 30 recovers the onset. Background is decided only up to 30 - 20 - 1 = 9, which leaves
        // the margin free for speech.
        m.onset_frame = std::max<int64_t>(0, m.frame_index - m.detect_dur);
        Extend(m, m.onset_frame - m.margin - 1, 0);
      } else {
        // Holds back the margin and one frame more for each speech label in the window, since
        // these may yet become an onset: frame 38 with s = 9 decides up to frame 9.
        Extend(m, std::max<int64_t>(0, m.frame_index - m.margin - s + 1) - 1, 0);
      }
      break;
    }
    case kOnset: {
      const int32_t s = WindowSum(m, m.onset_win);
      if (s >= m.confirm_dur) {
        m.state = kSpeech;
        // The clamp makes an onset within a margin of the start decide no background, so its
        // speech run begins at frame 0.
        Extend(m, std::max<int64_t>(0, m.onset_frame - m.margin) - 1, 0);
        Extend(m, std::min(SpeechEnd(m), m.frame_index), 1);
      } else if (s <= m.detect_dur) {
        m.state = kNoSpeech;
      }
      break;
    }
    case kSpeech: {
      if (WindowSum(m, m.speech_win) <= m.maintain_dur) m.state = kOffset;
      // While g is positive, the margin block above has already labelled this frame as speech.
      if (g == 0) Extend(m, std::min(SpeechEnd(m), m.frame_index), 1);
      break;
    }
    case kOffset: {
      const int32_t s = WindowSum(m, m.offset_win);
      if (s <= m.offset_limit) {
        m.state = kNoSpeech;
        // At frame 180 this is 180 - 12 + 20 = 188, the first frame after the widened speech. It
        // lies ahead of the input, so 8 frames go to pending_margin.
        int64_t f = std::max<int64_t>(0, m.frame_index - m.offset_dur) + m.margin;
        if (f > m.frame_index) {
          m.pending_margin = f - m.frame_index;
          f = m.frame_index;
        }
        Extend(m, f - 1, 1);
      } else if (s >= m.maintain_dur) {
        m.state = kSpeech;
        Extend(m, std::min(SpeechEnd(m), m.frame_index), 1);
      }
      break;
    }
    default:
      LogError("Unknown EP state\n");
      std::abort();
  }
  m.frame_index += 1;
}

}  // namespace speech_fendle
