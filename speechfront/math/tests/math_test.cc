/*
 * Checks the fixed-point math against independent references: values worked out by hand, the float
 * FFT, exact 128-bit root comparisons and the standard logarithm. Tests that need buffers take
 * them from a fixture's arena, while the window, root and logarithm tests use plain arrays or
 * values. Random inputs come from generators with fixed seeds, so a failing case repeats on the
 * next run. Where rounding allows a difference, the permitted error is derived from the number of
 * FFT stages or the spacing of the table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "speechfront/math/tests/float_fft_reference.h"
#include "platform/log/log.h"
#include "speechfront/math/fixed_point.h"
#include "speechfront/math/real_fft16.h"
#include "speechfront/math/ring_buffer.h"
#include "speechfront/math/wide_dynamic.h"
#include "speechfront/math/window.h"

namespace speech_fendle {
namespace {

// Gives each test an arena of its own, since gtest builds a new fixture per test. Nothing
// allocated from it is released singly, so pointers into it are valid only until TearDown.
class ArenaTest : public ::testing::Test {
 protected:
  void TearDown() override { arena_.Destroy(); }
  SpeechArena arena_ = SpeechArena::Create();
};

// --- Ring buffers ------------------------------------------------------------

using RingBufferTest = ArenaTest;

TEST_F(RingBufferTest, CoincidingPositionsMeanEmptyOrFullByTheFlag) {
  RingBuffer<int16_t> ring;
  ASSERT_TRUE(AllocateRing(ring, 8, false, 0, arena_));
  EXPECT_EQ(RingAvailable(ring), 0u);
  EXPECT_EQ(RingFree(ring), 8u);
  const int16_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  WriteRing(ring, block, 5);
  AdvanceRead(ring, 3);
  EXPECT_EQ(RingAvailable(ring), 2u);
  // Writing exactly the free space makes it full: positions coincide, not empty.
  WriteRing(ring, block, RingFree(ring));
  // After 5 writes and 3 reads, 6 more writes bring write_index to (5 + 6) mod 8 = 3, which is
  // also read_index. Only the empty flag tells this state from an empty ring.
  EXPECT_EQ(ring.read_index, ring.write_index);
  EXPECT_EQ(ring.empty, 0);
  EXPECT_EQ(RingAvailable(ring), 8u);
  EXPECT_EQ(RingFree(ring), 0u);
  // write_index wrapped past capacity: d < 0 gives capacity + d.
  AdvanceRead(ring, 7);
  EXPECT_EQ(RingAvailable(ring), 1u);
  AdvanceRead(ring, 1);
  // The last read brings the positions together again at 3, this time with the flag set.
  EXPECT_EQ(ring.empty, 1);
  EXPECT_EQ(RingAvailable(ring), 0u);
  // The wrapped block landed at the start of storage.
  EXPECT_EQ(ring.storage[0], 4);
  EXPECT_EQ(ring.storage[2], 6);
}

TEST_F(RingBufferTest, AMirroredRingReadsAnyFullRunWithoutWrapping) {
  RingBuffer<int16_t> ring;
  constexpr uint64_t kCapacity = 12;
  ASSERT_TRUE(AllocateRing(ring, kCapacity, true, 1, arena_));
  // Mirroring doubles the storage to 2 x 12; the lead slot in front of it is not counted.
  EXPECT_EQ(ring.storage_count, 24);
  int16_t next = 0;
  for (int round = 0; round < 30; ++round) {
    // Blocks of 5 and 7 move the read position through every residue.
    uint64_t k = round % 2 == 0 ? 5 : 7;
    // Drops just enough old values to make room: with 12 held and k = 5 it skips 12 - 7 = 5,
    // leaving 7 and space for 5.
    if (RingFree(ring) < k) AdvanceRead(ring, RingAvailable(ring) - (kCapacity - k));
    std::vector<int16_t> block(k);
    for (int16_t& v : block) v = ++next;
    WriteRing(ring, block.data(), k);
    uint64_t available = RingAvailable(ring);
    // The run is read by plain indexing with no wrap, which works only because the second half of
    // the storage repeats the first.
    const int16_t* run = ring.storage + ring.read_index;
    for (uint64_t i = 0; i < available; ++i) {
      // Values count up from 1, so the oldest one held is next - available + 1. After round 2,
      // next is 17 with 12 held from read_index 5: run[0] must be 6, and the run extends to
      // storage[16], past the capacity of 12.
      ASSERT_EQ(run[i], static_cast<int16_t>(next - available + 1 + i)) << round << " " << i;
    }
  }
  // Reset zeroes the storage and the lead slot.
  ring.storage[-1] = 9;
  ResetRing(ring);
  EXPECT_EQ(ring.storage[-1], 0);
  EXPECT_EQ(ring.storage[23], 0);
  EXPECT_EQ(RingAvailable(ring), 0u);
}

TEST_F(RingBufferTest, AllocationFailsWhenTheArenaIsExhausted) {
  // A fixed arena of zero bytes cannot satisfy even a request for four elements.
  SpeechArena empty = SpeechArena::CreateFixed(nullptr, 0);
  platform::log::CaptureSink quiet;
  RingBuffer<int32_t> ring;
  EXPECT_FALSE(AllocateRing(ring, 4, false, 0, empty));
}

// --- FFT ---------------------------------------------------------------------

using RealFft16Test = ArenaTest;

// The fixed-point transform is the float transform divided by N, one halving per
// stage: each of the log2(N) stages rounds (up to one unit) and divides by 2 as a
// multiplication by 16383/32768, a relative shortfall of 2^-14 per stage.
double Tolerance(double magnitude, int n) {
  // For n = 512 and a magnitude of 16000 this gives 9 + 16000 x 9 / 16384, about 17.8 units.
  const double stages = std::log2(n);
  return stages + std::fabs(magnitude) * stages / 16384.0;
}

// The largest error beyond Tolerance() over all bins (<= 0 when within it).
double MaxForwardExcess(const std::vector<int16_t>& signal, SpeechArena& arena) {
  const int n = static_cast<int>(signal.size());
  // The transform stays in the caller's arena after the return, so the 23 calls per size in the
  // next test all draw on the same arena until TearDown.
  FftSize* size = CreateFftSize(n, arena);
  RealFft16* fft = CreateRealFft16(*size, arena);
  EXPECT_NE(fft, nullptr);
  std::copy(signal.begin(), signal.end(), fft->input);
  ComputeRealFft16(*fft);
  testing::FloatRealFft reference(n, false);
  std::vector<float> input(signal.begin(), signal.end());
  std::vector<std::complex<float>> expected(n / 2 + 1);
  reference.Forward(input.data(), expected.data());
  double worst = -1e9;
  for (int k = 0; k <= n / 2; ++k) {
    // The reference output is unscaled, so dividing by n brings it to the fixed-point scale. Real
    // and imaginary parts are judged separately, each with a tolerance from its own expected
    // magnitude.
    const double re = expected[k].real() / n, im = expected[k].imag() / n;
    worst = std::max(worst, std::fabs(fft->output[k].real - re) - Tolerance(re, n));
    worst = std::max(worst, std::fabs(fft->output[k].imag - im) - Tolerance(im, n));
  }
  return worst;
}

TEST_F(RealFft16Test, ForwardMatchesTheFloatTransformScaledByN) {
  std::mt19937 random(11);
  for (int n : {64, 256, 512}) {
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<int16_t> noise(n);
      // The remainder 0..65535 less 32768 covers the whole int16_t range, including -32768.
      for (int16_t& v : noise) v = static_cast<int16_t>(static_cast<int>(random() % 65536) - 32768);
      EXPECT_LE(MaxForwardExcess(noise, arena_), 0) << "noise, n " << n;
    }
    // The first frequency falls exactly on a bin, the second halfway between bins 7 and 8 so that
    // its energy spreads, and the third just below a quarter of the sample rate, 15.7 for n = 64.
    for (double frequency : {1.0, 7.5, n / 4.0 - 0.3}) {
      std::vector<int16_t> sine(n);
      for (int i = 0; i < n; ++i) {
        sine[i] = static_cast<int16_t>(std::lround(30000 * std::sin(2 * M_PI * frequency * i / n)));
      }
      EXPECT_LE(MaxForwardExcess(sine, arena_), 0) << "sine " << frequency << ", n " << n;
    }
  }
}

TEST_F(RealFft16Test, AFullScaleSinePeaksAtItsBin) {
  FftSize* size = CreateFftSize(512, arena_);
  RealFft16* fft = CreateRealFft16(*size, arena_);
  ASSERT_NE(fft, nullptr);
  EXPECT_EQ(fft->input_size, 512);
  EXPECT_EQ(fft->output_size, 257);
  // Exactly 32 cycles fit into the 512 samples, so the energy belongs to bin 32 and its neighbour,
  // bin 31, should hold nothing but rounding error.
  for (int i = 0; i < 512; ++i) fft->input[i] = static_cast<int16_t>(32000 * std::cos(2 * M_PI * 32 * i / 512));
  ComputeRealFft16(*fft);
  // A cosine of amplitude A has A/2 at its bin once divided by N.
  EXPECT_NEAR(fft->output[32].real, 16000, Tolerance(16000, 512));
  EXPECT_NEAR(fft->output[31].real, 0, 2);
  ClearRealFft16(*fft);
  EXPECT_EQ(fft->output[32].real, 0);
  EXPECT_EQ(fft->input[0], 0);
}

TEST_F(RealFft16Test, InverseMatchesTheFloatInverseScaledByN) {
  std::mt19937 random(13);
  constexpr int n = 256;
  FftSize* size = CreateFftSize(n, arena_);
  InverseRealFft16* inverse = CreateInverseRealFft16(*size, arena_);
  ASSERT_NE(inverse, nullptr);
  EXPECT_EQ(inverse->input_size, n / 2 + 1);
  std::vector<std::complex<float>> spectrum(n / 2 + 1);
  for (int k = 0; k <= n / 2; ++k) {
    // Whole numbers from -10000 to 9999 convert to int16_t without loss, so both transforms start
    // from the same spectrum.
    float re = static_cast<float>(static_cast<int>(random() % 20000) - 10000);
    // Bins 0 and n/2 of a real signal's spectrum have no imaginary part.
    float im = k == 0 || k == n / 2 ? 0 : static_cast<float>(static_cast<int>(random() % 20000) - 10000);
    spectrum[k] = {re, im};
    inverse->input[k] = {static_cast<int16_t>(re), static_cast<int16_t>(im)};
  }
  ComputeInverseRealFft16(*inverse);
  testing::FloatRealFft reference(n, true);
  std::vector<float> expected(n);
  reference.Inverse(spectrum.data(), expected.data());
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(inverse->output[i], expected[i] / n, Tolerance(expected[i] / n, n)) << i;
  }
}

TEST_F(RealFft16Test, AnOddSizeIsRefused) {
  FftSize* size = CreateFftSize(401, arena_);
  ::testing::internal::CaptureStderr();
  // Both directions refuse, each printing the line once, so the captured text holds it twice.
  EXPECT_EQ(CreateRealFft16(*size, arena_), nullptr);
  EXPECT_EQ(CreateInverseRealFft16(*size, arena_), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Real FFT optimization must be even.\nReal FFT optimization must be even.\n");
}

// --- Window ------------------------------------------------------------------

TEST(Window, HannWindowAtHalfIntegerPositionsInQ12) {
  int16_t four[4];
  PopulateWindow(4, four);
  // The first position, 0.5 of 4, gives 4096 x (0.5 - 0.5 cos(pi / 4)) = 599.8, rounded to 600;
  // the next gives 3496.1.
  EXPECT_EQ(std::vector<int16_t>(four, four + 4), (std::vector<int16_t>{600, 3496, 3496, 600}));
  std::vector<int16_t> window(400, -1);
  PopulateWindow(400, window.data());
  EXPECT_EQ(window[0], 0);         // 4096 x (0.5 - 0.5 cos(pi / 400)) rounds to 0
  // The peak at position 200 falls between two samples; those at 199.5 and 200.5 both give about
  // 4095.94 and round to 4096.
  EXPECT_EQ(window[199], 4096);
  EXPECT_EQ(window[200], 4096);
  // Samples i and n - 1 - i lie equally far from the centre, so the window must be symmetric.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(window[i], window[399 - i]) << i;
  int16_t untouched = 77;
  PopulateWindow(0, &untouched);
  EXPECT_EQ(untouched, 77);
}

TEST(Window, ApplyWindowShiftsArithmetically) {
  const int16_t x[3] = {-1, 32767, -32768};
  const int16_t w[3] = {4095, 4096, 2048};
  int16_t out[3];
  ApplyWindow(x, w, 3, out);
  EXPECT_EQ(out[0], -1);  // -4095 >> 12 rounds toward minus infinity
  // 4096 is 1.0 in Q12, so the largest sample passes unchanged, and 2048 halves the smallest one.
  EXPECT_EQ(out[1], 32767);
  EXPECT_EQ(out[2], -16384);
}

TEST(Window, PreemphasisDividesTowardZero) {
  const int16_t x[3] = {-1, -1, 1000};
  const int16_t w[3] = {4096, 1, 4096};
  int16_t out[3] = {99, 99, 99};
  // p = 0.97 -> 3973, 1 - p -> 123.
  ApplyPreemphasisWindow(x, w, 3, 3973, 123, out);
  EXPECT_EQ(out[0], 0);    // (-1 x 123) / 4096 = 0, not -1
  EXPECT_EQ(out[1], 0);    // y = (-4096 + 3973) / 4096 = 0; then 1 x 0
  EXPECT_EQ(out[2], 1000); // y = (4096000 + 3973) / 4096 = 1000
  const int16_t neg[2] = {-1, 0};
  int16_t one[2] = {5, 5};
  ApplyPreemphasisWindow(neg, w, 1, 0, 4096, one);
  EXPECT_EQ(one[0], -1);   // -1 x 4096 / 4096 stays -1
  EXPECT_EQ(one[1], 5);    // n < 2 writes out[0] only
}

// --- Roots and logarithm -----------------------------------------------------

uint64_t RoundedRoot(unsigned __int128 x, uint64_t max_root) {
  // The floating-point root is only a first guess. The two loops then move it to the floor of the
  // true root by exact comparison, in 128 bits because r + 1 can reach 2^32, whose square no
  // longer fits 64 bits.
  uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<long double>(x)));
  while (static_cast<unsigned __int128>(r) * r > x) --r;
  while (static_cast<unsigned __int128>(r + 1) * (r + 1) <= x) ++r;
  // (r + 0.5)^2 is r^2 + r + 0.25, so a remainder above r means the root is nearer r + 1: 3 leaves
  // 2 over r = 1 and gives 2, while 2 leaves 1 and stays at 1. At max_root the step is skipped so
  // that the result keeps its width.
  if (x - static_cast<unsigned __int128>(r) * r > r && r != max_root) ++r;
  return r;
}

TEST(IntegerRoots, AreExactRoundedRoots) {
  EXPECT_EQ(Sqrt32(0), 0);
  EXPECT_EQ(Sqrt32(1), 1);
  EXPECT_EQ(Sqrt32(2), 1);
  EXPECT_EQ(Sqrt32(3), 2);
  EXPECT_EQ(Sqrt32(0xFFFFFFFF), 0xFFFF);  // no rounding past the maximum
  // This is 0xFFFF squared, a perfect square that leaves no remainder.
  EXPECT_EQ(Sqrt32(0xFFFE0001), 0xFFFF);
  EXPECT_EQ(Sqrt64(0xFFFFFFFFu), 0xFFFFu);  // the 32-bit path
  EXPECT_EQ(Sqrt64(0x100000000ull), 0x10000u);
  EXPECT_EQ(Sqrt64(0xFFFFFFFFFFFFFFFFull), 0xFFFFFFFFu);
  std::mt19937_64 random(17);
  for (int i = 0; i < 200000; ++i) {
    uint32_t x32 = static_cast<uint32_t>(random() >> (random() % 32));
    ASSERT_EQ(Sqrt32(x32), RoundedRoot(x32, 0xFFFF)) << x32;
    // A shift of 0 to 63 spreads the values over all magnitudes, so both sides of the 32-bit limit
    // are exercised.
    uint64_t x64 = random() >> (random() % 64);
    // The cap depends on the input's size: 0xFFFFFFFF gives 0xFFFF although its root is nearer
    // 0x10000, whereas 0x100000000 does give 0x10000.
    uint64_t expected = x64 <= 0xFFFFFFFFu ? RoundedRoot(x64, 0xFFFF) : RoundedRoot(x64, 0xFFFFFFFFu);
    ASSERT_EQ(Sqrt64(x64), expected) << x64;
  }
}

TEST(ScaledLog, TableHoldsItsSpecifiedValues) {
  EXPECT_EQ(std::vector<uint16_t>(kLogLookup, kLogLookup + 6),
            (std::vector<uint16_t>{0, 224, 442, 654, 861, 1063}));
  // Both ends are 0 because log2(1 + f) meets the straight line f at f = 0 and f = 1.
  EXPECT_EQ(kLogLookup[128], 0);
  EXPECT_EQ(*std::max_element(kLogLookup, kLogLookup + 129), 5641);
  // The gap is widest where the slope of log2(1 + f) is 1, at f = 1 / ln 2 - 1 = 0.4427, and
  // 0.4427 x 128 = 56.7.
  EXPECT_EQ(std::max_element(kLogLookup, kLogLookup + 129) - kLogLookup, 57);
  for (int i = 0; i <= 128; ++i) {
    // An entry is the height of log2(1 + f) above the line f in Q16 at f = i / 128, the line being
    // 65536 x i / 128 = 512 x i. For i = 1 that is 735.8 - 512 = 223.8, stored as 224.
    EXPECT_EQ(kLogLookup[i], std::lround(65536 * std::log2(1 + i / 128.0) - 512 * i)) << i;
  }
}

TEST(ScaledLog, IsExactAtPowersOfTwoAndCloseToLnElsewhere) {
  // The result is ln(x) x scale: ln in Q16, times scale / 65536.
  EXPECT_EQ(ScaledLog(2, 65536), 45426u);
  // ln 2 x 1024 = 709.78, which rounds up to 710.
  EXPECT_EQ(ScaledLog(2, 1024), 710u);
  EXPECT_EQ(ScaledLog(4, 1024), 1420u);
  EXPECT_EQ(ScaledLog(1u << 20, 1024), 14196u);
  // Between table points the interpolation term adds at most one unit, so the
  // result stays within the table's step of ln (0.0034 in log2, 0.0024 in ln),
  // plus rounding. Scales up to 2048 keep ln x scale within 32 bits.
  std::mt19937 random(19);
  for (int i = 0; i < 100000; ++i) {
    uint32_t x = 2 + static_cast<uint32_t>(random() >> (random() % 31));
    for (uint32_t scale : {1u, 64u, 2048u}) {
      double expected = std::log(static_cast<double>(x)) * scale;
      // At scale 2048 the permitted error is 6.12; at scale 1 it is almost entirely the one unit
      // for rounding.
      ASSERT_NEAR(ScaledLog(x, scale), expected, 0.0025 * scale + 1.0) << x << " scale " << scale;
    }
  }
}

// --- Wide dynamic function ---------------------------------------------------

using WideDynamicTest = ArenaTest;

// The cap takes effect near x = 2^26, where 4 x 8192 = 32768 would no longer fit the 16-bit
// result.
int16_t SqrtGain(uint32_t x, const void*) {
  return static_cast<int16_t>(std::min(32767.0, 4.0 * std::sqrt(static_cast<double>(x))));
}

TEST_F(WideDynamicTest, TableHoldsEachOctavesQuadratic) {
  WideDynamicTable table;
  ASSERT_TRUE(BuildWideDynamicTable(SqrtGain, nullptr, &table, arena_));
  EXPECT_EQ(table.count, 125);
  EXPECT_EQ(table.values[0], 0);
  EXPECT_EQ(table.values[1], 4);
  // Octave m = 5: x from 16 to 32.
  const int16_t y0 = SqrtGain(16, nullptr), y1 = SqrtGain(24, nullptr), y2 = SqrtGain(32, nullptr);
  EXPECT_EQ(table.values[14], y0);
  // Here y0 = 16, y1 = 19 and y2 = 22, so a1 = 76 - 48 - 22 = 6 and a2 = 22 - 16 - 6 = 0.
  EXPECT_EQ(table.values[15], 4 * y1 - 3 * y0 - y2);
  EXPECT_EQ(table.values[16], y2 - y0 - (4 * y1 - 3 * y0 - y2));
  // Octave m fills entries 4m - 6 to 4m - 4, which leaves 5, 9, and so on up to 121 as gaps
  // between the 31 octaves.
  for (int group = 0; group < 30; ++group) EXPECT_EQ(table.values[5 + 4 * group], 0) << group;
  // The first three entries are returned unchanged; octave starts give y0; the
  // quadratic follows the gain in between.
  for (uint32_t x : {0u, 1u, 2u}) EXPECT_EQ(WideDynamicFunction(x, table.values), table.values[x]);
  for (int m = 2; m <= 30; ++m) {
    uint32_t x0 = 1u << (m - 1);
    EXPECT_EQ(WideDynamicFunction(x0, table.values), SqrtGain(x0, nullptr)) << m;
    uint32_t mid = x0 + x0 / 2;
    // The middle of an octave is one of the three points the quadratic is fitted through, so only
    // rounding can separate the two values.
    EXPECT_NEAR(WideDynamicFunction(mid, table.values), SqrtGain(mid, nullptr), 1) << m;
  }
  // Growing x by a quarter each time samples every octave at about three places. The constant 2
  // covers small x, where truncation to whole gains outweighs one percent.
  for (uint32_t x = 3; x < 5000000; x = x * 5 / 4 + 1) {
    EXPECT_NEAR(WideDynamicFunction(x, table.values), SqrtGain(x, nullptr), 0.01 * SqrtGain(x, nullptr) + 2) << x;
  }
}

TEST_F(WideDynamicTest, RefusesASmallTableAndUnrepresentableCoefficients) {
  int16_t storage[124];
  // One entry short of what the builder needs, so it must refuse before writing.
  WideDynamicTable small{storage, 124};
  EXPECT_FALSE(BuildWideDynamicTable(SqrtGain, nullptr, &small, arena_));
  int16_t room[125];
  WideDynamicTable given{room, 125};
  EXPECT_TRUE(BuildWideDynamicTable(SqrtGain, nullptr, &given, arena_));
  // Storage supplied by the caller is filled in place, not replaced by an arena block.
  EXPECT_EQ(given.values, room);
  // A step from 0 to full scale within one octave needs a1 = 4 x 32767 - ...
  auto step = [](uint32_t x, const void*) -> int16_t { return x >= 96 ? 32767 : 0; };
  WideDynamicTable table;
  EXPECT_FALSE(BuildWideDynamicTable(step, nullptr, &table, arena_));
}

}  // namespace
}  // namespace speech_fendle
