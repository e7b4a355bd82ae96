/*
 * Audio samples become log-compressed feature frames here, and consumers read those frames in
 * windows. PushSamples fills the sample ring, ComputeFrame turns one frame of it into a power
 * spectrum, and ProcessFrame reduces that spectrum to one frame of the feature ring;
 * RunUntilWindow repeats the last two until a window is there. The spectrum passes between them in
 * the FFT output buffer, so ProcessFrame must directly follow ComputeFrame on the same state and
 * get the shift it reported. AdvanceWindow and RewindWindow move the feature ring's read index and
 * keep frames_consumed in step, while a StackerView reads through its own copy of that index.
 */
#include "speechfront/frontend/frontend_process.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "speechfront/math/fixed_point.h"
#include "speechfront/math/window.h"

namespace speech_fendle {
namespace {

constexpr uint32_t kAgcUnit = 1u << 24;  // gain x level at full scale, Q9 x 15 bits

// Keeps the low 32 bits, so 2^31 becomes -2^31.
int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// 32-bit shifts of any count: counts of 32 or more leave nothing, negative counts
// shift the other way.
uint32_t ShiftLeft32(uint32_t v, int32_t bits) {
  // The range tests come first because C++ leaves shifts by 32 or more undefined. ShiftLeft32(40,
  // -3) gives 5.
  if (bits < 0) return bits <= -32 ? 0 : v >> -bits;
  return bits >= 32 ? 0 : v << bits;
}

// Float to unsigned 32-bit, saturating; NaN gives 0.
uint32_t SaturateToU32(double v) {
  // The test is negated because a comparison with NaN is false, which sends NaN down this path
  // too.
  if (!(v > 0.0)) return 0;
  if (v >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(v);
}

// Copies the k oldest elements of a plain ring into `out` and drops them.
void TakeRing(RingBuffer<int16_t>& ring, int16_t* out, uint64_t k) {
  // Two copies cover a range that runs over the end: with capacity 8, read index 6 and k = 5, two
  // elements come from the end and three from the start. The caller must make sure that k elements
  // are there.
  const uint64_t first = std::min(k, ring.capacity - ring.read_index);
  std::memcpy(out, ring.storage + ring.read_index, first * sizeof(int16_t));
  std::memcpy(out + first, ring.storage, (k - first) * sizeof(int16_t));
  AdvanceRead(ring, k);
}

// Pulls one tracker towards the peak pk, by about half the distance for u = 1 and a sixth for u =
// 3. From level 1000 and pk 2000 the level becomes 1500 or 1166. The distance d is taken before
// the level moves, and the variance becomes a third of d squared plus two thirds of its old value.
void UpdateAgcSide(int32_t& level, uint32_t& variance, uint16_t pk, int u) {
  const int32_t d = static_cast<int16_t>(pk - level);
  variance = static_cast<uint32_t>(d * d) / 3 + (variance / 3) * 2;
  const int32_t b = 256 / u;
  level = (b * pk + (512 - b) * level) >> 9;
}

uint32_t DivideOrZero(uint32_t a, uint32_t b) { return b == 0 ? 0 : a / b; }

// The level trackers and the target gain, once per completed peak window.
void UpdatePeakWindow(const AgcParams& p, AgcState& g) {
  const uint16_t pk = g.peak;
  // The first peak of 164 or more (164 * 200 = 32800) seeds both trackers. Smaller peaks before it
  // still move the levels through the branches below.
  if (!g.initialized && uint32_t{pk} * 200 > 32768) {
    g.initialized = 1;
    g.signal_level = g.noise_level = pk;
    g.signal_variance = g.noise_variance = uint32_t{pk} * pk;
  }
  // A window of pure zeros leaves levels, variances and gains alone and only restarts the count.
  if (pk != 0) {
    const int32_t s = g.signal_level;
    const int32_t n = g.noise_level;
    // Peaks outside the two levels pull the nearer one quickly. A peak between them goes slowly to
    // the side with the smaller squared distance per variance, and a tie goes to noise. With
    // levels 8000 and 1000 and both variances 1000000, a peak of 6000 scores 4 against 25 and
    // counts as signal.
    if (s < pk) {
      UpdateAgcSide(g.signal_level, g.signal_variance, pk, 1);
    } else if (n > pk) {
      UpdateAgcSide(g.noise_level, g.noise_variance, pk, 1);
    } else {
      const int32_t ds = static_cast<int16_t>(pk - s);
      const int32_t dn = static_cast<int16_t>(pk - n);
      if (DivideOrZero(static_cast<uint32_t>(ds * ds), g.signal_variance) <
          DivideOrZero(static_cast<uint32_t>(dn * dn), g.noise_variance)) {
        UpdateAgcSide(g.signal_level, g.signal_variance, pk, 3);
      } else {
        UpdateAgcSide(g.noise_level, g.noise_variance, pk, 3);
      }
    }
    // Both variances grow by a 32nd of their mean, at least 1, until they reach 2^28. A side that
    // gets no peaks thus widens and attracts them more easily later. Halving before adding keeps
    // the sum within 32 bits.
    const uint32_t spread = g.signal_variance / 2 + g.noise_variance / 2;
    const uint32_t inc = spread >= 32 ? spread >> 5 : 1;
    if (g.signal_variance < (1u << 28)) g.signal_variance += inc;
    if (g.noise_variance < (1u << 28)) g.noise_variance += inc;
    const int32_t ss = Sqrt32(g.signal_variance);
    const int32_t sn = Sqrt32(g.noise_variance);
    const int32_t sl = g.signal_level;
    const int32_t nl = g.noise_level;
    int64_t target;
    // If the bands of one deviation around the levels overlap, signal and noise can't be told
    // apart, and the gain is derived from the lower upper edge and max_snr. Otherwise the signal
    // level is brought to four fifths of full scale: level 8192 gives 2048 * 4 / 5 = 1638, about
    // 3.2 in Q9.
    if (sl - ss < nl + sn) {
      const int64_t divisor = int64_t{std::min(sl + ss, nl + sn)} * p.max_snr;
      target = divisor == 0 ? 0 : int64_t{kAgcUnit} / divisor;
      target = std::min<int64_t>(target, p.max_noise_gain);
    } else {
      target = sl == 0 ? 0 : ((int64_t{kAgcUnit} / sl) * 4) / 5;
      target = std::min<int64_t>(target, p.max_signal_gain);
    }
    // The gain never drops below unity, and above unity it is limited so that this peak just fits:
    // pk 16384 allows 1024. Unity needs no such limit, as 512 * 32768 is exactly kAgcUnit.
    if (target < 512) {
      target = 512;
    } else if (static_cast<uint32_t>(target) * pk > kAgcUnit) {
      target = kAgcUnit / pk;
    }
    g.target_gain = static_cast<uint32_t>(target);
    // Judged with the gain still in use, so the faster ramp in GainChunk ends once the peak of a
    // whole window fits.
    g.clipped = g.current_gain * pk > kAgcUnit;
  }
  g.peak_count = 0;
  g.peak = 0;
}

// Level measurement on the new samples, gain applied to the delayed ones.
void GainChunk(const int16_t* fresh, int32_t b, const AgcParams& p, AgcState& g) {
  const uint32_t ramp = p.ramp_samples;
  const uint32_t window = p.peak_window;
  for (int32_t k = 0; k < b; ++k) {
    const int32_t s = fresh[k];
    // The negation is done in 32 bits, so -32768 gives 32768, which fits the unsigned type.
    const uint16_t mag = static_cast<uint16_t>(s < 0 ? -s : s);
    g.peak_count += 1;
    g.ramp_count += 1;
    g.peak = std::max(g.peak, mag);
    // Both counters must end on the same sample, so peak_window has to be a multiple of
    // ramp_samples. With 160 and 1600 the trackers run at each tenth ramp end.
    if (static_cast<uint32_t>(g.ramp_count) == ramp &&
        static_cast<uint32_t>(g.peak_count) == window) {
      UpdatePeakWindow(p, g);
    }
    // A fresh sample that would clip lowers the target at once, without waiting for the window;
    // the delay gives the gain time to fall before that sample is output. At gain 1024, magnitude
    // 20000 exceeds the unit and the target becomes at most 838 * 4 / 5 = 670. A zero magnitude
    // can't get here, so the division is defined.
    if (g.current_gain * mag > kAgcUnit) {
      g.clipped = 1;
      g.target_gain = std::min(g.target_gain, ((kAgcUnit / mag) * 4) / 5);
    }
    // The gain changes only at ramp ends, by the share ramp / window of the remaining difference,
    // or five times that after clipping. With ramp 160, window 1600 and a difference of 1000 the
    // step is 100 or 500. Truncation makes the step 0 once the unclipped difference is below 10.
    if (static_cast<uint32_t>(g.ramp_count) == ramp) {
      g.ramp_count = 0;
      const int64_t change = int64_t{g.clipped ? 5 : 1} * Wrap32(ramp) *
                             Wrap32(int64_t{g.target_gain} - g.current_gain);
      const int32_t step = window == 0 ? 0 : Wrap32(Wrap32(change) / Wrap32(window));
      g.current_gain += static_cast<uint32_t>(step);
    }
    // The limits are the largest products that still fit 16 bits after the shift: 0xFFFFFF >> 9 is
    // 32767 and -0x1000000 >> 9 is -32768.
    const int32_t product = Wrap32(int64_t{static_cast<int32_t>(g.current_gain)} * g.chunk[k]);
    g.chunk[k] = product > 0xFFFFFF     ? int16_t{32767}
                 : product < -0x1000000 ? int16_t{-32768}
                                        : static_cast<int16_t>(product >> 9);
  }
}

}  // namespace

int32_t PushSamples(const int16_t* samples, int32_t n, const FrontendParams& params,
                    FrontendState& state) {
  if (n <= 0) return 0;
  const int32_t m =
      static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(n), RingFree(state.sample_ring)));
  AgcState& g = state.agc;
  if (!params.agc.enabled || g.chunk_size <= 0) {
    WriteRing(state.sample_ring, samples, static_cast<uint64_t>(m));
    return m;
  }
  // Clearing `empty` with the write index at 0 declares the line full, so the first TakeRing below
  // already finds a whole chunk.
  if (g.delay_ring.empty) {
    // After a reset the delay line holds buffer_samples zeros.
    g.delay_ring.write_index = 0;
    g.delay_ring.empty = g.delay_ring.capacity > 0 ? 0 : 1;
  }
  // Each pass handles at most chunk_size samples, the size of g.chunk: 400 samples with chunks of
  // 160 go as 160, 160 and 80. The delay line is full between passes, so the old samples must be
  // taken before the new ones are written, and the lag stays constant.
  for (int32_t done = 0; done < m;) {
    const int32_t b = std::min(m - done, g.chunk_size);
    TakeRing(g.delay_ring, g.chunk, static_cast<uint64_t>(b));
    WriteRing(g.delay_ring, samples + done, static_cast<uint64_t>(b));
    GainChunk(samples + done, b, params.agc, g);
    WriteRing(state.sample_ring, g.chunk, static_cast<uint64_t>(b));
    done += b;
  }
  return m;
}

int32_t ComputeFrame(const FrontendParams& params, FrontendState& state, int32_t* shift) {
  RingBuffer<int16_t>& samples = state.sample_ring;
  const int32_t size = params.frame_size;
  const int32_t step = params.frame_step;
  // A step longer than the frame also needs its samples before it can be dropped.
  if (RingAvailable(samples) < static_cast<uint64_t>(std::max(size, step))) return 0;
  // The frame is read as one block even where it passes the end of the ring, which works because
  // CreateFrontendState asks for a mirrored sample ring.
  const int16_t* frame = samples.storage + samples.read_index;

  // Energy history: the mean square of the frame step's samples.
  RingBuffer<int32_t>& history = state.energy_history;
  // A history without capacity is skipped; a full one loses its oldest entry first.
  if (history.capacity > 0) {
    if (RingFree(history) == 0) AdvanceRead(history, 1);
    // A square can reach 2^30, so the sum needs 64 bits, while the mean fits a signed 32-bit entry
    // again.
    uint64_t sum = 0;
    for (int32_t i = 0; i < step; ++i) {
      sum += static_cast<uint32_t>(int32_t{frame[i]} * frame[i]);
    }
    const int32_t energy = static_cast<int32_t>(sum / static_cast<uint64_t>(step));
    WriteRing(history, &energy, 1);
  }

  RealFft16& fft = *state.fft;
  if (params.preemphasis != 0) {
    ApplyPreemphasisWindow(frame, params.window, size, params.preemphasis,
                           params.one_minus_preemphasis, fft.input);
  } else {
    ApplyWindow(frame, params.window, size, fft.input);
  }
  // Only now may the samples go, as `frame` points into the ring. Dropping just the step keeps the
  // overlap: with size 480 and step 160, 320 samples are used again.
  AdvanceRead(samples, static_cast<uint64_t>(step));
  if (fft.input_size > size) {
    std::memset(fft.input + size, 0, static_cast<size_t>(fft.input_size - size) * sizeof(int16_t));
  }

  int32_t s = 0;
  if (params.auto_scale_fft_input != 0) {
    uint32_t peak = 0;
    for (int32_t i = 0; i < size; ++i) {
      const int32_t x = fft.input[i];
      peak = std::max<uint32_t>(peak, static_cast<uint32_t>(x < 0 ? -x : x));
    }
    // Scales the frame so that its peak has bit 14 set, which uses the 16-bit transform's range
    // without overflowing the input. A peak of 1000 has 22 leading zeros, so s = 5 and it becomes
    // 32000. Silence is handled apart because __builtin_clz(0) is undefined.
    if (peak == 0 || size < 1) {
      s = 15;
    } else if ((peak & 0xC000) != 0) {
      s = 0;
    } else {
      s = __builtin_clz(peak) - 17;
    }
    for (int32_t i = 0; i < size; ++i) {
      fft.input[i] = static_cast<int16_t>(static_cast<uint16_t>(fft.input[i]) << s);
    }
  }
  ComputeRealFft16(fft);

  // Power spectrum, written over the transform's output.
  auto* power = reinterpret_cast<uint32_t*>(fft.output);
  for (int32_t k = params.filterbank.start_index; k < params.filterbank.end_index; ++k) {
    const int32_t re = fft.output[k].real;
    const int32_t im = fft.output[k].imag;
    // The squares are added unsigned because two parts of -32768 give 2^31, one more than a signed
    // int holds.
    power[k] = static_cast<uint32_t>(re * re) + static_cast<uint32_t>(im * im);
  }
  *shift = s;
  return 1;
}

int32_t ProcessFrame(int32_t shift, const FrontendParams& params, FrontendState& state) {
  const FilterbankParams& fb = params.filterbank;
  const int32_t channels = fb.num_channels;
  const auto* power = reinterpret_cast<const uint32_t*>(state.fft->output);
  uint64_t* work = state.filterbank_work;

  // 1. Filterbank: each channel gets the weights of the bins above the previous
  // centre and the unweights of those below the next one.
  uint64_t w = 0;
  uint64_t u = 0;
  for (int32_t i = 0; i <= channels; ++i) {
    for (int32_t j = 0; j < fb.widths[i]; ++j) {
      const uint64_t p = power[fb.freq_starts[i] + j];
      const int32_t t = fb.weight_starts[i] + j;
      w += static_cast<uint64_t>(int64_t{fb.weights[t]}) * p;
      u += static_cast<uint64_t>(int64_t{fb.unweights[t]}) * p;
    }
    work[i - 1] = w;
    w = u;
    u = 0;
  }
  // 2. Square root, undoing the input scaling.
  for (int32_t c = 0; c < channels; ++c) {
    // Scaling the input by 2^shift scales the power by 2^(2 * shift), so after the root a plain
    // shift undoes it: 1048576 with shift 3 gives 1024, then 128.
    work[c] = shift >= 32 ? 0 : Sqrt64(work[c]) >> shift;
  }
  // 3. Noise reduction.
  const NoiseReductionParams& nr = params.noise_reduction;
  uint32_t* estimate = state.noise_estimates;
  if (nr.smoothing_bits != kNoiseReductionOff && estimate != nullptr) {
    const int32_t bits = nr.smoothing_bits;
    for (int32_t c = 0; c < channels; ++c) {
      const uint32_t v = static_cast<uint32_t>(work[c]);
      const uint64_t smoothing = c % 2 == 0 ? nr.smoothing : nr.alternate_smoothing;
      const uint64_t keep = c % 2 == 0 ? nr.one_minus_smoothing : nr.one_minus_alternate_smoothing;
      const uint32_t a = ShiftLeft32(v, bits);
      // The estimate is a Q14 running average kept with `bits` extra fraction bits. For v = 100,
      // bits 10, smoothing 410, keep 15974 and an estimate of 0, a is 102400, the estimate becomes
      // 2562 and r is 97.
      estimate[c] = static_cast<uint32_t>((a * smoothing + estimate[c] * keep) >> 14);
      uint32_t r;
      // With clamping the estimate never stays above the signal, so the subtraction can't wrap.
      // Without it the estimate may be higher, and the result is then 0.
      if (nr.clamping) {
        estimate[c] = std::min(estimate[c], a);
        r = ShiftLeft32(a - estimate[c], -bits);
      } else {
        r = a < estimate[c] ? 0 : ShiftLeft32(a - estimate[c], -bits);
      }
      // Leaves at least this Q14 share of the signal: with 4096, a value of 100 keeps 25 or more.
      const uint32_t floor = static_cast<uint32_t>((uint64_t{v} * nr.min_signal_remaining) >> 14);
      work[c] = std::max(r, floor);
    }
  }
  // 4. The new slot; a full ring drops its oldest frame first.
  RingBuffer<int16_t>& ring = state.feature_ring;
  const uint64_t values = static_cast<uint64_t>(channels);
  // The slot is filled later as one block, so the ring must hold a whole number of frames. `empty`
  // is cleared below because equal indices now mean a full ring.
  if (RingFree(ring) < values) AdvanceRead(ring, values);
  int16_t* slot = ring.storage + ring.write_index;
  ring.write_index += values;
  if (ring.write_index >= ring.capacity) ring.write_index = 0;
  ring.empty = 0;
  // 5. PCAN over the noise estimates.
  const PcanParams& pcan = params.pcan;
  // noise_count stays 0 when noise reduction is off, which skips both modes and keeps the null
  // estimates from being read.
  const int32_t normalised = std::min<int32_t>(state.noise_count, channels);
  if (pcan.mode == 1) {
    for (int32_t c = 0; c < normalised; ++c) {
      const double f = std::ldexp(static_cast<double>(static_cast<uint32_t>(work[c])), params.log_shift);
      const double n =
          std::ldexp(static_cast<double>(estimate[c]), params.log_shift - nr.smoothing_bits);
      // Divides the signal by a power of the offset noise estimate, whose extra smoothing bits are
      // removed above. The root then compresses small values: y = 1 gives about 0.32 and y = 7
      // about 5.73.
      const float y = static_cast<float>(f) *
                      std::pow(pcan.offset + static_cast<float>(n), -pcan.strength);
      const double z = std::sqrt(static_cast<double>(y) * y + 2.0) - 1.4142135;
      work[c] = SaturateToU32(std::max(z, 0.0) * params.output_scale + 0.5);
    }
  } else if (pcan.mode == 2 && pcan.table.values != nullptr) {
    for (int32_t c = 0; c < normalised; ++c) {
      const int64_t gain = WideDynamicFunction(estimate[c], pcan.table.values);
      const int64_t product = static_cast<int64_t>(static_cast<uint32_t>(work[c])) * gain;
      const int32_t shift_by = std::clamp(pcan.gain_shift, -63, 63);
      const uint32_t a = static_cast<uint32_t>(
          shift_by >= 0 ? product >> shift_by
                        : static_cast<int64_t>(static_cast<uint64_t>(product) << -shift_by));
      // The square and the line meet at 8192, where both give 64 with the same slope. Below that
      // limit a * a fits 32 bits.
      work[c] = a < 8192 ? (a * a) >> 20 : (a >> 6) - 64;
    }
  }
  // 6. Log compression into the slot.
  for (int32_t c = 0; c < channels; ++c) {
    const uint32_t v = static_cast<uint32_t>(work[c]);
    if (params.apply_log) {
      const uint32_t y = ShiftLeft32(v, params.log_shift);
      // Values of 0 and 1 skip the logarithm, which is undefined for 0 and zero for 1.
      slot[c] = y <= 1 ? int16_t{0}
                       : static_cast<int16_t>(std::min<uint32_t>(
                             ScaledLog(y, static_cast<uint32_t>(params.output_scale)), 32767));
    } else {
      slot[c] = static_cast<int16_t>(std::min<uint32_t>(v, 32767));
    }
  }
  // 7. The first frame after a reset also fills the left context.
  if (!state.primed) {
    for (int32_t copy = 0; copy < params.left_context; ++copy) {
      if (RingFree(ring) < values) break;
      std::memcpy(ring.storage + ring.write_index, slot, values * sizeof(int16_t));
      ring.write_index += values;
      if (ring.write_index >= ring.capacity) ring.write_index = 0;
    }
    state.primed = 1;
  }
  return RingAvailable(ring) >= static_cast<uint64_t>(params.window_values);
}

int32_t RunUntilWindow(const FrontendParams& params, FrontendState& state) {
  // A window already present is reported again without any work, so callers must call
  // AdvanceWindow to get the next one. On 0 the finished frames stay in the ring and a later call
  // continues from there.
  while (RingAvailable(state.feature_ring) < static_cast<uint64_t>(params.window_values)) {
    int32_t shift = 0;
    if (!ComputeFrame(params, state, &shift)) return 0;
    ProcessFrame(shift, params, state);
  }
  return 1;
}

int32_t RunUntilWindowAll(const FrontendParams& params, FrontendState* const* states,
                          int32_t count) {
  int32_t all = 1;
  for (int32_t i = 0; i < count; ++i) {
    // The loop doesn't stop at the first state that lacks samples, so the others still make
    // progress.
    if (!RunUntilWindow(params, *states[i])) all = 0;
  }
  return all;
}

void AdvanceWindow(const FrontendParams& params, FrontendState& state) {
  if (params.step <= 0) return;
  RingBuffer<int16_t>& ring = state.feature_ring;
  const uint64_t k = std::min<uint64_t>(
      static_cast<uint64_t>(params.filterbank.num_channels) * static_cast<uint64_t>(params.step),
      RingAvailable(ring));
  if (k > 0) AdvanceRead(ring, k);
  state.frames_consumed += params.step;
}

void RewindWindow(const FrontendParams& params, FrontendState& state) {
  RingBuffer<int16_t>& ring = state.feature_ring;
  const int64_t channels = params.filterbank.num_channels;
  const int64_t step = params.step;
  if (channels <= 0 || step <= 0) return;
  // Only the free part of the ring can still hold consumed frames, and only whole steps are taken
  // back. With room for 10 frames, 7 consumed and step 2, it goes back 3 steps and leaves 1 in
  // frames_consumed.
  const int64_t room = static_cast<int64_t>(ring.capacity - RingAvailable(ring)) / channels;
  const int64_t m = std::min<int64_t>(state.frames_consumed, room) / step;
  if (m <= 0) return;
  const uint64_t o = static_cast<uint64_t>(channels * step * m);
  // Wraps backwards without going below zero in unsigned arithmetic: read index 100, o = 240 and
  // capacity 2000 give 1860.
  ring.read_index = o > ring.read_index ? ring.read_index + ring.capacity - o : ring.read_index - o;
  ring.empty = 0;
  state.frames_consumed -= step * m;
}

void EnergyStatistics(int32_t frames, const FrontendParams& params, const FrontendState& state,
                      float* recent, float* earlier) {
  const RingBuffer<int32_t>& history = state.energy_history;
  const int64_t a = static_cast<int64_t>(RingAvailable(history));
  // Entries count from the oldest. With 100 of them, 30 frames and right_context 5, the split is
  // 65: the first 65 are earlier, the last 35 recent. A short history puts everything in the
  // recent part.
  const int64_t split = std::max<int64_t>(0, a - frames - params.right_context);
  const auto mean = [&history](int64_t from, int64_t to) {
    if (to <= from) return 0.0f;
    int64_t sum = 0;
    for (int64_t i = from; i < to; ++i) {
      sum += history.storage[(history.read_index + static_cast<uint64_t>(i)) % history.capacity];
    }
    const int32_t m = static_cast<int32_t>(static_cast<uint32_t>(sum / (to - from)));
    return static_cast<float>(m / 2147483647.0);
  };
  *earlier = mean(0, std::min(split, a));
  *recent = mean(std::min(split, a), a);
}

void InitStackerView(StackerView* view, const NnInputView& input_view,
                     const FrontendParams& params, const FrontendState& state,
                     int32_t delay_frames) {
  *view = StackerView{};
  view->process_steps = input_view.process_steps;
  view->left = input_view.left;
  view->right = input_view.right;
  view->stride = input_view.step;
  const int32_t channels = params.filterbank.num_channels;
  view->channels = channels;
  // Skips the left context this input doesn't use, less the rewound steps: contexts 5 and 2 with
  // step 2 and one rewind step give one frame. The offset may be negative, which CopyStackedInput
  // wraps.
  view->start_offset = Wrap32(
      (int64_t{params.left_context} - input_view.left -
       int64_t{input_view.step} * input_view.rewind_steps) * channels);
  // The view keeps this pointer, so input_view must outlive it.
  view->input_view = &input_view;
  view->ring = state.feature_ring;
  const int64_t capacity = static_cast<int64_t>(view->ring.capacity);
  if (capacity > 0) {
    // Moves only the view's read index. The second remainder is needed because C++ keeps the sign:
    // capacity 400, index 40 and a delay of 80 values give -40, then 360.
    const int64_t back = (int64_t{delay_frames} * channels) % capacity;
    view->ring.read_index =
        static_cast<uint64_t>(((static_cast<int64_t>(view->ring.read_index) - back) % capacity +
                               capacity) % capacity);
  }
  view->reserved = 0;
}

int32_t StackedInputSize(const StackerView& view) {
  const PatchLayout* layout = view.input_view == nullptr ? nullptr : view.input_view->patch_layout;
  if (layout == nullptr) {
    return view.channels * (int32_t{view.left} + view.right + 1);
  }
  return int32_t{layout->row_count} * layout->patch_row_size;
}

void CopyStackedInput(const StackerView& view, int32_t j, int16_t* destination) {
  const int64_t capacity = static_cast<int64_t>(view.ring.capacity);
  if (capacity <= 0 || view.ring.storage == nullptr) return;
  const int16_t* ring = view.ring.storage;
  const auto wrap = [capacity](int64_t position) {
    return ((position % capacity) + capacity) % capacity;
  };
  // Inputs lie `stride` frames apart. Nothing checks that the j-th one lies within the frames
  // available, so the caller must keep j in range.
  const int64_t start = wrap(static_cast<int64_t>(view.ring.read_index) + view.start_offset +
                             int64_t{j} * view.stride * view.channels);
  const PatchLayout* layout = view.input_view == nullptr ? nullptr : view.input_view->patch_layout;
  if (layout == nullptr) {
    const int64_t count = int64_t{view.channels} * (int64_t{view.left} + view.right + 1);
    for (int64_t i = 0; i < count; ++i) destination[i] = ring[wrap(start + i)];
    return;
  }
  const int64_t pc = layout->patch_cols;
  const int64_t pr = layout->patch_rows;
  const int64_t ps = layout->padded_patch_size;
  const int64_t cols = layout->column_count;
  for (int64_t r = 0; r < layout->row_count; ++r) {
    for (int64_t q = 0; q < pr; ++q) {
      const int64_t frame = start + (r * pr + q) * view.channels;
      for (int64_t k = 0; k < cols; ++k) {
        // A patch covers pr frames by pc channels and takes ps values in the destination. With pc
        // 8, pr 2, ps 16, 5 columns and 40 channels, r = 1, k = 2, q = 1 reads channels 16 to 23
        // of frame 3 and writes from index 80 + 32 + 8 = 120.
        int16_t* to = destination + r * cols * ps + k * ps + q * pc;
        for (int64_t v = 0; v < pc; ++v) to[v] = ring[wrap(frame + k * pc + v)];
      }
    }
  }
}

}  // namespace speech_fendle
