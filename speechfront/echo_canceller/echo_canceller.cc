/*
 * Removes the echo of a reference signal from a mixed signal in two phases that share
 * EchoCancellerState. Until the state latches, Align passes both signals to AlignerStep, which
 * correlates their signs to find a delay, while two rings keep recent samples and mixed samples
 * that no longer fit go out unprocessed; a precomputed alignment replaces this search with
 * PassThrough. Once latched with nothing pending, ProcessEchoCanceller calls Erase, which works
 * off those rings at the found delay and then pairs the caller's samples directly. EraserStep
 * gathers the pairs into overlapping frames and subtracts what the reference predicts.
 * FlushEchoCanceller hands out the remainder.
 */
#include "speechfront/echo_canceller/echo_canceller.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "speechfront/data/fendle_log.h"
#include "speechfront/math/window.h"

namespace speech_fendle {
namespace {

// ---- Rings of samples ----------------------------------------------------

int64_t Stored(const RingBuffer<int16_t>& ring) { return static_cast<int64_t>(RingAvailable(ring)); }

// Elements readable in a row from the read index.
int64_t ContiguousRun(const RingBuffer<int16_t>& ring) {
  // In a mirrored ring a read may run past the end of storage, so all stored samples form one run.
  // In a plain ring the run stops at the end of storage and the rest needs a second read from
  // index 0.
  if (RingIsMirrored(ring)) return Stored(ring);
  return std::min<int64_t>(Stored(ring), static_cast<int64_t>(ring.capacity - ring.read_index));
}

const int16_t* ReadPointer(const RingBuffer<int16_t>& ring) { return ring.storage + ring.read_index; }

// A zero or negative n does nothing, so callers can pass a plain difference such as needed minus
// free. An n above the stored count empties the ring.
void DropOldest(RingBuffer<int16_t>& ring, int64_t n) {
  if (n > 0) AdvanceRead(ring, static_cast<uint64_t>(std::min(n, Stored(ring))));
}

// Copies the oldest n samples out and drops them; n <= Stored().
void MoveOut(RingBuffer<int16_t>& ring, int16_t* to, int64_t n) {
  // A plain ring takes two rounds when the samples wrap. If n exceeded the stored count, run would
  // reach 0 and the loop would not end.
  while (n > 0) {
    const int64_t run = std::min(n, ContiguousRun(ring));
    std::memcpy(to, ReadPointer(ring), static_cast<size_t>(run) * sizeof(int16_t));
    AdvanceRead(ring, static_cast<uint64_t>(run));
    to += run;
    n -= run;
  }
}

int16_t Saturate(int64_t v) {
  return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

int32_t Saturate32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// ---- Aligner ---------------------------------------------------------------

void AppendSigns(SignRing& ring, int16_t& last, const int16_t* x, int64_t n) {
  // Each entry records whether the sample rose or held (1) or fell (0) against the one before it:
  // with last = 5, the samples 7, 7, 3 give 1, 1, 0. Because last is carried in the state,
  // splitting the input over several calls gives the same signs.
  for (int64_t i = 0; i < n; ++i) {
    ring.entries[ring.write_index] = x[i] >= last ? 1 : 0;
    last = x[i];
    if (++ring.write_index == ring.capacity) {
      ring.write_index = 0;
      ring.wrapped = 1;
    }
  }
}

// The stored signs, oldest first, as +-16384, zero-padded to n values.
void FillSigns(const SignRing& ring, int16_t* to, int32_t n) {
  const uint32_t stored = SignsStored(ring);
  // After a wrap the write index points at the oldest sign, the one the next append overwrites.
  // Before that the oldest is at 0.
  const uint32_t start = ring.wrapped ? ring.write_index : 0;
  for (uint32_t i = 0; i < stored; ++i) {
    uint32_t at = start + i;
    if (at >= ring.capacity) at -= ring.capacity;
    to[i] = ring.entries[at] ? 16384 : -16384;
  }
  // With a transform of at least g + h - 1 points, this padding keeps the circular correlation
  // from folding other lags onto the ones searched. The stored count must not exceed n.
  std::fill(to + stored, to + n, int16_t{0});
}

// Widening before the negation lets -32768 become 32768, which int16_t cannot hold.
int32_t Magnitude(int16_t v) { return v < 0 ? -int32_t{v} : v; }

// Correlates the two sign windows through the frequency domain and sets delay, confidence and,
// once a correlation has run, lag. The spectrum product is R conj(X), so output k sums reference[i
// + k] * mixed[i]: a peak at k means that the oldest mixed sign matches reference sign k. The
// failure paths leave delay and confidence at 0.
void AlignmentAttempt(const EchoCancellerData& data, EchoCancellerState& s) {
  const AlignerData& ad = data.aligner;
  AlignerState& a = s.aligner;
  const uint32_t g = SignsStored(a.reference_signs);
  const uint32_t h = SignsStored(a.mixed_signs);
  s.delay = 0;
  if (g < static_cast<uint32_t>(ad.min_reference) || h < static_cast<uint32_t>(ad.min_mixed)) {
    LogError("Not enough reference (have %zu, need %d) or mixed (have %zu, need %d) samples "
             "available.\n",
             static_cast<size_t>(g), ad.min_reference, static_cast<size_t>(h), ad.min_mixed);
    s.confidence = 0;
  } else if (static_cast<int64_t>(g) - h <= 1) {
    // The searched lags run from 0 to g - h and a peak at either end is rejected, so a difference
    // below 2 would leave no lag that could be accepted.
    LogError("There is not enough extra reference signal (compared to the mixed signal) to "
             "compute an alignment.\n");
    s.confidence = 0;
  } else {
    // Smallest power of two that holds the full linear correlation. Windows of 1.2 s and 0.9 s at
    // 16 kHz hold 19200 and 14400 signs, which need 33599 points and so take a 65536-point
    // transform.
    const uint64_t n = std::max<uint64_t>(2, [&] {
      uint64_t p = 1;
      while (p < uint64_t{g} + h - 1) p <<= 1;
      return p;
    }());
    const int32_t u = BitLength(n);
    // Level 0 is the largest prepared transform, and each further level has one bit less.
    const int32_t level = ad.max_fft_bits - u;
    if (level < 0 || level >= a.levels) {
      // Signals shorter than the smallest prepared transform: no estimate.
      LogError("No prepared FFT holds %zu reference and %zu mixed samples.\n",
               static_cast<size_t>(g), static_cast<size_t>(h));
      s.confidence = 0;
    } else {
      RealFft16& rf = *a.reference_fft_state[level];
      RealFft16& mf = *a.mixed_fft_state[level];
      InverseRealFft16& inv = *a.inverse_fft_state[level];
      // The loops below index inv.input up to rf.output_size, so unequal sizes would overrun it or
      // leave part of it unset.
      if (inv.input_size != rf.output_size) {
        LogError("%s:%d CHECK_INT_EQ(%s, %s)\n%s=%ld\n%s=%ld\n",
                 "speech/fendle/echo_canceller/aligner/aligner", __LINE__,
                 "state->inverse_fft_state[fft_index].input_size",
                 "state->reference_fft_state[fft_index].output_size",
                 "state->inverse_fft_state[fft_index].input_size",
                 static_cast<long>(inv.input_size),
                 "state->reference_fft_state[fft_index].output_size",
                 static_cast<long>(rf.output_size));
        std::abort();
      }
      FillSigns(a.reference_signs, rf.input, rf.input_size);
      ComputeRealFft16(rf);
      FillSigns(a.mixed_signs, mf.input, mf.input_size);
      ComputeRealFft16(mf);
      // The first pass finds the largest component of the cross-spectrum, and the second computes
      // the same products again and scales them, which saves a 32-bit buffer.
      int32_t m = 0;
      for (int32_t k = 0; k < rf.output_size; ++k) {
        const Complex16 r = rf.output[k], x = mf.output[k];
        const int32_t re = int32_t{r.real} * x.real + int32_t{r.imag} * x.imag;
        const int32_t im = int32_t{r.imag} * x.real - int32_t{r.real} * x.imag;
        m = std::max({m, re < 0 ? -re : re, im < 0 ? -im : im});
      }
      // One common shift brings the largest component to about 14 bits, so the products fit 16
      // bits with as much precision as possible. If m = 1000000 and BitLength gives 20, the shift
      // is 6 and m becomes 15625. A negative shift scales quiet spectra up instead.
      const int32_t shift = (m == 0 ? 0 : BitLength(static_cast<uint32_t>(m))) - 14;
      for (int32_t k = 0; k < rf.output_size; ++k) {
        const Complex16 r = rf.output[k], x = mf.output[k];
        const int32_t re = int32_t{r.real} * x.real + int32_t{r.imag} * x.imag;
        const int32_t im = int32_t{r.imag} * x.real - int32_t{r.real} * x.imag;
        if (shift >= 1) {
          inv.input[k] = {static_cast<int16_t>(re >> shift), static_cast<int16_t>(im >> shift)};
        } else {
          inv.input[k] = {static_cast<int16_t>(re * (1 << -shift)),
                          static_cast<int16_t>(im * (1 << -shift))};
        }
      }
      ComputeInverseRealFft16(inv);
      const int16_t* c = inv.output;
      const uint32_t last = g - h;
      uint32_t peak = 0;
      // Magnitudes are compared so that an echo with inverted polarity is found too. The strict
      // comparison in the loop keeps the earliest of equal peaks.
      int32_t peak_value = Magnitude(c[0]);
      for (uint32_t k = 1; k <= last; ++k) {
        if (Magnitude(c[k]) > peak_value) {
          peak_value = Magnitude(c[k]);
          peak = k;
        }
      }
      int32_t smallest = peak_value;
      for (uint32_t k = peak; k <= last; ++k) smallest = std::min(smallest, Magnitude(c[k]));
      // A maximum at either end may be the slope of a peak outside the searched lags, and values
      // that stay level from the peak to the last lag mark no position.
      if (peak == 0 || peak == last || peak_value <= smallest) {
        s.lag = -1;
        s.confidence = 0;
      } else {
        s.lag = static_cast<int32_t>(peak);
        // Undoes the scaling of the transforms and of the shift above, so that p is on the scale
        // of a count of signs. For u = 17 and shift = 3, e is -7 and the peak is multiplied by
        // 128.
        const int32_t e = 2 * (14 - u) - shift + 2;
        const uint64_t p = e > 0 ? static_cast<uint64_t>(peak_value) >> e
                                 : static_cast<uint64_t>(peak_value) << -e;
        // Counts the reference samples newer than the one that matches the newest mixed sample.
        // With g = 19200, h = 14400 and lag = 3200, last is 4800 and the delay is 1600 samples, or
        // 100 ms at 16 kHz. Erase relies on this count to line up its rings.
        s.delay = static_cast<int32_t>(last) - s.lag;
        // Q15 share of the mixed signs that agree, net of those that disagree: p = 3600 out of h =
        // 14400 gives 8192, a quarter.
        s.confidence = h == 0 ? 0 : static_cast<int32_t>(std::min<uint64_t>(p * 32768 / h, INT32_MAX));
      }
    }
  }
  if (s.confidence >= ad.latch_threshold_q15) s.latched = 1;
  // The next attempt waits for one step of new mixed samples. Without slide, reference_to_take
  // stays 0, so the reference window is frozen and later attempts differ in the mixed window
  // alone.
  a.mixed_to_take = static_cast<uint32_t>(ad.step);
  if (ad.slide) a.reference_to_take = static_cast<uint32_t>(ad.step);
}

// ---- Eraser ----------------------------------------------------------------

// Writes min(capacity, fill - hop) samples from the front of the output buffer.
int64_t DrainOutput(EraserState& e, int32_t hop, int16_t* out, int64_t capacity) {
  // The last hop samples stay behind because the next frame still has to be added to them.
  const int64_t n = std::min<int64_t>(capacity, e.output_fill - hop);
  if (n <= 0) return 0;
  std::memcpy(out, e.output, static_cast<size_t>(n) * sizeof(int16_t));
  // The buffer shifts down so that index 0 lines up with the start of the next frame. The freed
  // tail must be zero, since frames add to what is there.
  const int64_t rest = e.frame_size - n;
  std::memmove(e.output, e.output + n, static_cast<size_t>(rest) * sizeof(int16_t));
  std::memset(e.output + rest, 0, static_cast<size_t>(n) * sizeof(int16_t));
  e.output_fill -= static_cast<int32_t>(n);
  return n;
}

// Sums in a wider type for the fixed-point spectra, so that three 32-bit
// values add up without overflow.
template <typename T>
using Wide = std::conditional_t<std::is_integral_v<T>, int64_t, T>;

template <typename T>
T Mean3(Wide<T> a, Wide<T> b, Wide<T> c) {
  // Integer means truncate toward zero: 5, 5 and 6 give 5.
  return static_cast<T>((a + b + c) / Wide<T>(3));
}

// 3-tap means over neighbouring bins, mirrored at both ends.
template <typename T>
void Smooth(T* v, int32_t bins, int32_t iterations) {
  // Works in place, so previous keeps the unsmoothed left neighbour and first is computed before
  // v[1] changes. One pass turns 3, 0, 6 into 1, 3, 2. At least two bins are needed.
  for (int32_t it = 0; it < iterations; ++it) {
    T previous = v[0];
    const T first = Mean3<T>(v[0], v[1], v[1]);
    for (int32_t k = 1; k + 1 < bins; ++k) {
      const T current = v[k];
      v[k] = Mean3<T>(previous, current, v[k + 1]);
      previous = current;
    }
    v[bins - 1] = Mean3<T>(previous, previous, v[bins - 1]);
    v[0] = first;
  }
}

// The cross-spectrum, mirrored as its conjugate at both ends: there the
// imaginary part becomes a third.
template <typename S>
void SmoothCross(std::complex<S>* v, int32_t bins, int32_t iterations) {
  using C = std::complex<S>;
  // The mirrored neighbours have opposite imaginary parts, which cancel in the sum. With 6+3i at
  // bin 0 and 0+9i at bin 1, the new bin 0 is 2+1i.
  for (int32_t it = 0; it < iterations; ++it) {
    C previous = v[0];
    const C first(Mean3<S>(v[0].real(), v[1].real(), v[1].real()), Mean3<S>(v[0].imag(), 0, 0));
    for (int32_t k = 1; k + 1 < bins; ++k) {
      const C current = v[k];
      v[k] = C(Mean3<S>(previous.real(), current.real(), v[k + 1].real()),
               Mean3<S>(previous.imag(), current.imag(), v[k + 1].imag()));
      previous = current;
    }
    const C last = v[bins - 1];
    v[bins - 1] = C(Mean3<S>(previous.real(), previous.real(), last.real()),
                    Mean3<S>(last.imag(), 0, 0));
    v[0] = first;
  }
}

// Estimates for each bin a gain from reference to mixed, cross / power, and subtracts the
// reference times that gain from the mixed spectrum. The result is added to the overlap left in
// e.output. Both rings must offer frame_size samples in a row from their read index.
void FloatFrame(const EraserData& d, EraserState& e) {
  const int32_t n = d.frame_size;
  ApplyWindow(ReadPointer(e.reference), d.window, n, e.scratch);
  for (int32_t i = 0; i < n; ++i) e.reference_fft->input[i] = e.scratch[i] / 32767.0f;
  ApplyWindow(ReadPointer(e.mixed), d.window, n, e.scratch);
  for (int32_t i = 0; i < n; ++i) e.mixed_fft->input[i] = e.scratch[i] / 32767.0f;
  std::fill(e.reference_fft->input + n, e.reference_fft->input + d.fft_size, 0.0f);
  std::fill(e.mixed_fft->input + n, e.mixed_fft->input + d.fft_size, 0.0f);
  ComputeRealFftFloat(*e.reference_fft);
  ComputeRealFftFloat(*e.mixed_fft);
  const std::complex<float>* r = e.reference_fft->output;
  const std::complex<float>* x = e.mixed_fft->output;
  for (int32_t k = 0; k < e.bins; ++k) {
    e.power[k] = std::norm(r[k]);
    e.cross[k] = std::conj(r[k]) * x[k];
  }
  // Smoothing is what lets the near-end signal survive: without it cross * r / power equals x in
  // each bin with a nonzero reference, and the difference would be zero. Both spectra need the
  // same number of passes so that their ratio stays a gain.
  Smooth(e.power, e.bins, d.frequency_smoothing_iterations);
  SmoothCross(e.cross, e.bins, d.frequency_smoothing_iterations);
  std::complex<float>* y = e.clean_ifft->input;
  const float scale = 1.0f / static_cast<float>(d.frame_size);
  for (int32_t k = 0; k < e.bins; ++k) {
    // Zero power means there is no reference energy to predict from, so the mixed bin passes
    // unchanged instead of being divided by zero.
    const std::complex<float> v = e.power[k] == 0.0f ? x[k] : x[k] - e.cross[k] * r[k] / e.power[k];
    y[k] = v * scale;
  }
  ComputeInverseRealFftFloat(*e.clean_ifft);
  for (int32_t i = 0; i < n; ++i) {
    const float v = std::clamp(e.clean_ifft->output[i], -1.0f, 1.0f) * 32767.0f;
    e.output[i] = Saturate(int64_t{e.output[i]} + static_cast<int32_t>(v));
  }
}

// Integer counterpart of FloatFrame with the same gain and subtraction. Intermediate values use 64
// bits and saturate to 32, and the cleaned spectrum is shifted to 16 bits for the inverse
// transform.
void FixedFrame(const EraserData& d, EraserState& e) {
  const int32_t n = d.frame_size;
  ApplyWindow(ReadPointer(e.reference), d.window, n, e.reference_fft16->input);
  ApplyWindow(ReadPointer(e.mixed), d.window, n, e.mixed_fft16->input);
  std::fill(e.reference_fft16->input + n, e.reference_fft16->input + d.fft_size, int16_t{0});
  std::fill(e.mixed_fft16->input + n, e.mixed_fft16->input + d.fft_size, int16_t{0});
  ComputeRealFft16(*e.reference_fft16);
  ComputeRealFft16(*e.mixed_fft16);
  const Complex16* r = e.reference_fft16->output;
  const Complex16* x = e.mixed_fft16->output;
  for (int32_t k = 0; k < e.bins; ++k) {
    // The added 1 keeps the power positive, and a mean of three values of at least 1 is again at
    // least 1, so the division below has a nonzero divisor. Two components of -32768 would sum
    // past 32 bits, hence the saturation.
    e.power_fixed[k] =
        Saturate32(int64_t{r[k].real} * r[k].real + int64_t{r[k].imag} * r[k].imag + 1);
    // conj(R) X
    e.cross_fixed[k] = {
        Saturate32(int64_t{r[k].real} * x[k].real + int64_t{r[k].imag} * x[k].imag),
        Saturate32(int64_t{r[k].real} * x[k].imag - int64_t{r[k].imag} * x[k].real)};
  }
  Smooth(e.power_fixed, e.bins, d.frequency_smoothing_iterations);
  SmoothCross(e.cross_fixed, e.bins, d.frequency_smoothing_iterations);
  int32_t m = 0;
  for (int32_t k = 0; k < e.bins; ++k) {
    const std::complex<int32_t> c = e.cross_fixed[k];
    const int32_t p = e.power_fixed[k] == 0 ? 1 : e.power_fixed[k];
    // Without smoothing, r = (100, 0) and x = (50, 0) give a power of 10001 and a cross of 5000,
    // so er is 500000 / 10001 = 49 and a residue of 1 is left from truncation.
    const int64_t er = (int64_t{c.real()} * r[k].real - int64_t{c.imag()} * r[k].imag) / p;
    const int64_t ei = (int64_t{c.real()} * r[k].imag + int64_t{c.imag()} * r[k].real) / p;
    const int32_t yr = Saturate32((int64_t{x[k].real} - er) * d.frame_size);
    const int32_t yi = Saturate32((int64_t{x[k].imag} - ei) * d.frame_size);
    e.spectrum[k] = {yr, yi};
    // The magnitude of INT32_MIN does not fit an int32_t, so it counts as INT32_MAX.
    m = std::max({m, yr == INT32_MIN ? INT32_MAX : std::abs(yr), yi == INT32_MIN ? INT32_MAX : std::abs(yi)});
  }
  // Picks the smallest shift that fits the largest component into a signed 16-bit value: m =
  // 100000 has 15 leading zeros, so the shift is 2 and m becomes 25000. Zero is handled apart
  // because __builtin_clz(0) is undefined.
  const int32_t leading = m == 0 ? 32 : __builtin_clz(static_cast<uint32_t>(m));
  e.shift = (m != 0 && 17 - leading > 0) ? 17 - leading : 0;
  Complex16* y = e.clean_ifft16->input;
  for (int32_t k = 0; k < e.bins; ++k) {
    y[k] = {static_cast<int16_t>(e.spectrum[k].real() >> e.shift),
            static_cast<int16_t>(e.spectrum[k].imag() >> e.shift)};
  }
  ComputeInverseRealFft16(*e.clean_ifft16);
  for (int32_t i = 0; i < n; ++i) {
    // The shift is undone after the inverse transform, in 64 bits, so a loud frame saturates
    // instead of wrapping.
    e.output[i] = Saturate(int64_t{e.output[i]} + (int64_t{e.clean_ifft16->output[i]} << e.shift));
  }
}

// Samples written to the output and input pairs consumed. Callers advance their pointers or rings
// by taken, which can be 0 while written is not.
struct StepResult {
  int64_t written;
  int64_t taken;
};

// One eraser step over n pairs of samples (reference none: zeros).
StepResult EraserStep(const EraserData& d, EraserState& e, const int16_t* reference,
                      const int16_t* mixed, int64_t n, int16_t* out, int64_t capacity) {
  const int32_t hop = d.hop;
  // Finished samples go out first and no input is taken in that call, so the caller has to offer
  // the same input again. With a capacity of 0 the step goes on to accept input.
  if (capacity != 0 && e.output_fill > hop) return {DrainOutput(e, hop, out, capacity), 0};
  const int64_t t = std::min<int64_t>(n, static_cast<int64_t>(RingFree(e.reference)));
  if (reference != nullptr) {
    WriteRing(e.reference, reference, static_cast<uint64_t>(t));
  } else {
    static constexpr int16_t kZeros[256] = {};
    for (int64_t done = 0; done < t;) {
      const int64_t k = std::min<int64_t>(t - done, 256);
      WriteRing(e.reference, kZeros, static_cast<uint64_t>(k));
      done += k;
    }
  }
  WriteRing(e.mixed, mixed, static_cast<uint64_t>(t));
  // The first frame has no predecessor to overlap with, so the raw mixed signal under the falling
  // half of the window stands in for one. Priming ends with the first sample beyond hop: for hop =
  // 1024, fill = 1000 and t = 24 the fill reaches 1024, and the next sample sets primed without
  // writing here.
  if (!e.primed) {
    const int64_t room = hop - e.output_fill;
    const int64_t k = std::min(t, room);
    for (int64_t i = 0; i < k; ++i) {
      e.output[e.output_fill + i] = static_cast<int16_t>(
          (int32_t{mixed[i]} * d.window[d.frame_size / 2 + e.output_fill + i]) >> 12);
    }
    e.output_fill += static_cast<int32_t>(std::max<int64_t>(k, 0));
    if (t > room) e.primed = 1;
  }
  // A new frame is added from index 0, so the finished samples of the previous frame must have
  // left the buffer first.
  if (Stored(e.reference) >= d.frame_size && e.output_fill <= hop) {
    e.frame_done = 1;
    if (d.eraser_data_type == kFloatEraserData) {
      FloatFrame(d, e);
    } else {
      FixedFrame(d, e);
    }
    // Both rings advance by hop, not by a whole frame, so the remaining samples are windowed again
    // in the next frame.
    AdvanceRead(e.reference, static_cast<uint64_t>(hop));
    AdvanceRead(e.mixed, static_cast<uint64_t>(hop));
    e.output_fill = d.frame_size;
    return {DrainOutput(e, hop, out, capacity), t};
  }
  return {0, t};
}

EchoCancellerResult PassThrough(const int16_t* mixed, int64_t mixed_count, const EchoCancellerData& data,
                                EchoCancellerState& s, int16_t* out, int64_t capacity) {
  // No reference is taken while these mixed samples are copied, which creates the offset: with 160
  // left, mixed sample 160 is later paired with reference sample 0. With nothing left, a call
  // without samples latches at once.
  const int64_t n = std::min<int64_t>({s.passthrough_left, mixed_count, capacity});
  if (n > 0) std::memcpy(out, mixed, static_cast<size_t>(n) * sizeof(int16_t));
  s.passthrough_left -= static_cast<int32_t>(std::max<int64_t>(n, 0));
  if (s.passthrough_left == 0) {
    s.latched = 1;
    s.lag = -data.precomputed_alignment;
  }
  return {std::max<int64_t>(n, 0), 0, std::max<int64_t>(n, 0)};
}

EchoCancellerResult Align(const int16_t* reference, int64_t reference_count, const int16_t* mixed,
                          int64_t mixed_count, const EchoCancellerData& data, EchoCancellerState& s,
                          int16_t* out, int64_t capacity) {
  EchoCancellerResult r{0, 0, 0};
  if (capacity == 0) return r;
  while (true) {
    int64_t n = 0;
    // Samples the aligner has taken but that found no room in the delay ring are pending: they are
    // not reported as taken, so the caller gives them again, and they must not reach the aligner
    // twice. This branch is not entered once latched, because the loop stops then and
    // ProcessEchoCanceller switches to Erase.
    if (s.pending == 0) {
      const AlignerTaken taken = AlignerStep(reference + r.reference_taken,
                                             reference_count - r.reference_taken,
                                             mixed + r.mixed_taken, mixed_count - r.mixed_taken,
                                             data, s);
      if (taken.reference == 0 && taken.mixed == 0) break;
      RingBuffer<int16_t>& history = s.reference_history;
      const int64_t tr = taken.reference;
      // If the aligner took more than the history holds, the newest samples are the ones kept.
      const int64_t keep = std::min<int64_t>(tr, static_cast<int64_t>(history.capacity));
      DropOldest(history, keep - static_cast<int64_t>(RingFree(history)));
      WriteRing(history, reference + r.reference_taken + (tr - keep), static_cast<uint64_t>(keep));
      r.reference_taken += tr;
      n = taken.mixed;
    } else {
      // The pending samples are the first ones of this call's mixed input, as
      // many as the caller gives: the rest stay pending for a later call.
      n = std::min<int64_t>(s.pending, mixed_count - r.mixed_taken);
    }
    // Samples the aligner took that stay pending whatever is stored now.
    const int64_t held_back = s.pending - std::min<int64_t>(s.pending, n);
    int64_t stored = 0;
    if (n > 0) {
      RingBuffer<int16_t>& delay = s.mixed_delay;
      const int64_t f = static_cast<int64_t>(RingFree(delay));
      if (f < n) {
        // Makes room by sending the oldest delayed samples out unprocessed. For n = 100, 30 free
        // places and 50 places left in the output, k is 50, 80 samples are stored and 20 stay
        // pending.
        const int64_t k = std::min({n - f, capacity - r.written, Stored(delay)});
        MoveOut(delay, out + r.written, k);
        r.written += k;
        s.pending = static_cast<int32_t>(held_back + (n - f) - k);
        stored = k + f;
      } else {
        s.pending = static_cast<int32_t>(held_back);
        stored = n;
      }
      WriteRing(delay, mixed + r.mixed_taken, static_cast<uint64_t>(stored));
      r.mixed_taken += stored;
    }
    if (s.latched || r.written >= capacity) break;
    // No room, nothing to move out, or none of the pending samples given.
    if (s.pending != 0 && stored == 0) break;
  }
  return r;
}

EchoCancellerResult Erase(const int16_t* reference, int64_t reference_count, const int16_t* mixed,
                          int64_t mixed_count, const EchoCancellerData& data, EchoCancellerState& s,
                          int16_t* out, int64_t capacity) {
  const EraserData& d = data.eraser;
  EraserState& e = s.eraser;
  RingBuffer<int16_t>& rh = s.reference_history;
  RingBuffer<int16_t>& md = s.mixed_delay;
  EchoCancellerResult r{0, 0, 0};
  while (true) {
    // Samples left in the rings from the alignment phase precede the caller's, so they are used up
    // first. The case is chosen anew in each round from what the rings still hold.
    const int64_t rn = Stored(rh), mn = Stored(md);
    const int64_t written_before = r.written;
    const int64_t taken_before = r.reference_taken + r.mixed_taken;
    int16_t* to = out + r.written;
    const int64_t room = capacity - r.written;
    if (rn == 0 && mn == 0) {
      const int64_t n = std::min(reference_count - r.reference_taken, mixed_count - r.mixed_taken);
      const StepResult step = EraserStep(d, e, reference + r.reference_taken,
                                         mixed + r.mixed_taken, n, to, room);
      r.written += step.written;
      r.reference_taken += step.taken;
      r.mixed_taken += step.taken;
    } else if (mn > 0) {
      // The oldest delayed mixed sample belongs to the reference sample need places back from the
      // newest. With mn = 800 and delay = 160, need is 960: a history of 900 pairs the first 60
      // mixed samples with zeros, and one of 1000 drops its 40 oldest.
      const int64_t need = mn + s.delay;
      if (rn < need) {
        const int64_t n = std::min(ContiguousRun(md), need - rn);
        const StepResult step = EraserStep(d, e, nullptr, ReadPointer(md), n, to, room);
        AdvanceRead(md, static_cast<uint64_t>(step.taken));
        r.written += step.written;
      } else {
        DropOldest(rh, rn - need);
        while (Stored(rh) > 0 && Stored(md) > 0) {
          const int64_t n = std::min(ContiguousRun(rh), ContiguousRun(md));
          const StepResult step = EraserStep(d, e, ReadPointer(rh), ReadPointer(md), n,
                                             out + r.written, capacity - r.written);
          AdvanceRead(rh, static_cast<uint64_t>(step.taken));
          AdvanceRead(md, static_cast<uint64_t>(step.taken));
          r.written += step.written;
          if (step.written > 0 || step.taken == 0) break;
        }
      }
    } else {
      // The delay samples still in the history meet new mixed input while no new reference is
      // taken. This keeps the offset once the rings are empty and the caller's signals are paired
      // directly.
      const int64_t n = std::min(ContiguousRun(rh), mixed_count - r.mixed_taken);
      const StepResult step = EraserStep(d, e, ReadPointer(rh), mixed + r.mixed_taken, n, to, room);
      AdvanceRead(rh, static_cast<uint64_t>(step.taken));
      r.mixed_taken += step.taken;
      r.written += step.written;
    }
    // The ring levels are compared too, because a step on leftover samples can make progress
    // without changing either the written or the taken count.
    if (r.written == written_before && r.reference_taken + r.mixed_taken == taken_before &&
        Stored(rh) == rn && Stored(md) == mn) {
      break;
    }
  }
  return r;
}

}  // namespace

// Takes at most the samples still owed on each side and makes an attempt when both counts reach 0,
// so the two signals may arrive in unequal portions. Calling it after latching aborts.
AlignerTaken AlignerStep(const int16_t* reference, int64_t reference_count, const int16_t* mixed,
                         int64_t mixed_count, const EchoCancellerData& data,
                         EchoCancellerState& s) {
  if (s.latched) {
    LogError("Can't align after latching.\n");
    std::abort();
  }
  AlignerState& a = s.aligner;
  const int64_t tr = std::min<int64_t>(reference_count, a.reference_to_take);
  AppendSigns(a.reference_signs, a.last_reference, reference, tr);
  a.reference_total += tr;
  a.reference_to_take -= static_cast<uint32_t>(tr);
  const int64_t tm = std::min<int64_t>(mixed_count, a.mixed_to_take);
  AppendSigns(a.mixed_signs, a.last_mixed, mixed, tm);
  a.mixed_total += tm;
  a.mixed_to_take -= static_cast<uint32_t>(tm);
  if (a.reference_to_take != 0 || a.mixed_to_take != 0) return {tr, tm};
  AlignmentAttempt(data, s);
  return {tr, tm};
}

// Turns the lag between the two windows into an offset between positions counted from the start of
// the streams, as total minus stored is the position of a window's oldest sign. With lag = 4000
// and windows starting at 0 and 3200, the result is 800.
int32_t AlignmentIndex(const EchoCancellerState& s) {
  const AlignerState& a = s.aligner;
  const int64_t index = int64_t{s.lag} + (a.reference_total - SignsStored(a.reference_signs)) -
                        (a.mixed_total - SignsStored(a.mixed_signs));
  return static_cast<int32_t>(std::clamp<int64_t>(index, INT32_MIN, INT32_MAX));
}

EchoCancellerResult ProcessEchoCanceller(const int16_t* reference, int64_t reference_count,
                                         const int16_t* mixed, int64_t mixed_count,
                                         const EchoCancellerData& data, EchoCancellerState& s,
                                         int16_t* output, int64_t capacity) {
  // An attempt can latch while mixed samples are still pending. Align must store those first, or
  // they would be erased out of order.
  if (s.latched && s.pending == 0) {
    return Erase(reference, reference_count, mixed, mixed_count, data, s, output, capacity);
  }
  if (data.precomputed_alignment < 0) {
    return Align(reference, reference_count, mixed, mixed_count, data, s, output, capacity);
  }
  return PassThrough(mixed, mixed_count, data, s, output, capacity);
}

// Each call continues where the last one stopped, in stream order: finished output, the overlap,
// raw mixed samples, then the delay ring. When finished output is waiting, the call returns that
// alone, so the caller repeats until it gets 0 for a nonzero capacity.
int64_t FlushEchoCanceller(const EchoCancellerData& data, EchoCancellerState& s, int16_t* output,
                           int64_t capacity) {
  const EraserData& d = data.eraser;
  EraserState& e = s.eraser;
  int64_t written = 0;
  if (e.output_fill > d.hop) return DrainOutput(e, d.hop, output, capacity);
  // The overlap still in the buffer, completed with the raw mixed signal under
  // the rising half window.
  const int64_t k = std::min<int64_t>({capacity, e.output_fill, Stored(e.mixed)});
  const int16_t* x = ReadPointer(e.mixed);
  for (int64_t i = 0; i < k; ++i) {
    // The window index follows the fill, so a flush split over calls keeps its place: with hop =
    // 1024 a fill of 1024 starts at window[0], and after 100 samples the fill of 924 starts at
    // window[100].
    const int32_t windowed = (int32_t{x[i]} * d.window[d.hop - e.output_fill + i]) >> 12;
    output[i] = Saturate(int64_t{windowed} + e.output[i]);
  }
  if (k > 0) {
    const int64_t rest = e.frame_size - k;
    std::memmove(e.output, e.output + k, static_cast<size_t>(rest) * sizeof(int16_t));
    std::memset(e.output + rest, 0, static_cast<size_t>(k) * sizeof(int16_t));
    e.output_fill -= static_cast<int32_t>(k);
    AdvanceRead(e.mixed, static_cast<uint64_t>(k));
    written = k;
  }
  const int64_t raw = std::min(capacity - written, Stored(e.mixed));
  MoveOut(e.mixed, output + written, raw);
  written += raw;
  // The canceller's own delay ring, unprocessed.
  const int64_t delayed = std::min(capacity - written, Stored(s.mixed_delay));
  MoveOut(s.mixed_delay, output + written, delayed);
  return written + delayed;
}

}  // namespace speech_fendle
