/*
 * Checks the decimator's rate choice and its five modes, from single steps with exact counts to
 * long streams. The streaming tests build a fixture that chains parameter choice, data and state
 * creation in one arena, then feeds input in pieces and collects the output. That output is
 * compared with a differently cut run, with known DC gains, or with plain filters run over the
 * whole signal at once. The reference filters hold no history between calls, so a mismatch points
 * at what the streaming code carries over. Random inputs use fixed seeds, so a failure repeats.
 */
#include "speechfront/decimation/decimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace speech_fendle {
namespace {

// Owns the arena that data and state point into, so neither pointer may be used once the object is
// gone. If data cannot be created, state stays null; Run dereferences both without checking. The
// default member initializers create the arena before the constructor body allocates from it.
struct Decimator {
  Decimator(int in, int out, int ideal = 1024) {
    params = ChooseDecimationParams(in, out);
    data = CreateDecimatorData(params, arena);
    state = data == nullptr ? nullptr : CreateDecimatorState(*data, ideal, arena);
  }
  ~Decimator() { arena.Destroy(); }

  // Feeds `input` in pieces of at most `piece` samples, draining into an output
  // of `capacity` samples per call, the way the JNI stream does.
  std::vector<int16_t> Run(const std::vector<int16_t>& input, size_t piece, size_t capacity) {
    // piece must be above zero for non-empty input, or next never advances and the outer loop
    // cannot end.
    std::vector<int16_t> result;
    std::vector<int16_t> pending;
    size_t next = 0;
    std::vector<int16_t> out(capacity);
    while (true) {
      size_t add = std::min(piece, input.size() - next);
      pending.insert(pending.end(), input.begin() + next, input.begin() + next + add);
      next += add;
      // One round shares a single output buffer of capacity samples, so later steps see only the
      // room left. When that runs out, steps return zero for both counts and the untaken input
      // stays in pending for the next round.
      size_t consumed = 0, produced = 0;
      while (true) {
        size_t taken = 0, written = 0;
        DecimateStep(pending.data() + consumed, pending.size() - consumed, *data, *state,
                     out.data() + produced, capacity - produced, &taken, &written);
        consumed += taken;
        produced += written;
        // Both counts must be zero: mode 4 can write held results while taking nothing, and a step
        // can take samples into history without writing.
        if (taken == 0 && written == 0) break;
      }
      pending.erase(pending.begin(), pending.begin() + consumed);
      result.insert(result.end(), out.begin(), out.begin() + produced);
      // Rounds go on after the input ends, adding nothing, until one produces nothing. This drains
      // the backlog that builds up when capacity is smaller than what a piece yields. Input too
      // short for another output is dropped.
      if (next == input.size() && produced == 0 && add == 0) break;
    }
    return result;
  }

  SpeechArena arena = SpeechArena::Create();
  DecimationParams params;
  DecimatorData* data = nullptr;
  DecimatorState* state = nullptr;
};

TEST(DecimationParams, ModeHalvingsAndRationalStageByRatePair) {
  struct Case {
    int in, out, mode, halvings, numerator, denominator;
  };
  // Halvings double the output rate while it still fits the input rate, and the fraction covers
  // the rest. For 48000 to 8000, 8000 doubles twice to 32000, leaving 48000/32000 = 3/2. For 44100
  // to 16000, one doubling leaves 44100/32000 = 441/320.
  const Case cases[] = {
      {16000, 8000, 0, 1, 0, 0},   {32000, 16000, 0, 1, 0, 0},   {24000, 16000, 1, 0, 3, 2},
      {44100, 16000, 2, 1, 441, 320}, {48000, 16000, 3, 1, 3, 2}, {48000, 8000, 4, 2, 3, 2},
      {32000, 8000, 4, 2, 0, 0},   {96000, 16000, 4, 2, 3, 2},   {64000, 16000, 4, 2, 0, 0},
      {22050, 16000, 4, 0, 441, 320}, {11025, 8000, 4, 0, 441, 320},
  };
  for (const Case& c : cases) {
    DecimationParams p = ChooseDecimationParams(c.in, c.out);
    EXPECT_EQ(p.mode, c.mode) << c.in << "->" << c.out;
    EXPECT_EQ(p.halvings, c.halvings) << c.in << "->" << c.out;
    // Modes 1 to 3 get a fraction too, although only mode 4 builds a stage from it. The mode 0
    // rows are the ones skipped here.
    if (c.mode == 4 || c.denominator != 0) {
      EXPECT_EQ(p.numerator, c.numerator) << c.in << "->" << c.out;
      EXPECT_EQ(p.denominator, c.denominator) << c.in << "->" << c.out;
    }
  }
}

TEST(DecimationParams, RatiosWithoutAShortFractionUseTheBestOneWithinTenThousand) {
  for (int in : {44000, 47999, 37111, 12345}) {
    DecimationParams p = ChooseDecimationParams(in, 8000);
    ASSERT_GT(p.denominator, 0) << in;
    EXPECT_LE(p.denominator, 10000) << in;
    // These bounds are the ones CreateDecimatorData enforces for mode 4; a fraction outside them
    // would yield no data.
    EXPECT_GE(p.numerator, p.denominator);
    EXPECT_LE(p.numerator, 2 * p.denominator);
    // The target is the ratio left after the halvings: 47999 with two halvings gives 47999/32000,
    // whose denominator is too large to be used as it stands.
    double ratio = static_cast<double>(in) / (8000 << p.halvings);
    double error = std::fabs(static_cast<double>(p.numerator) / p.denominator - ratio);
    // No fraction with a denominator of at most 10^4 is closer.
    for (int q = 1; q <= 10000; ++q) {
      // For a given q the nearest fraction has the rounded numerator, so one candidate per
      // denominator is enough for an exhaustive search.
      double best_p = std::round(ratio * q);
      ASSERT_GE(std::fabs(best_p / q - ratio), error - 1e-9) << in << ": " << best_p << "/" << q;
    }
  }
}

TEST(Decimator, ExtraSamplesNeededByMode) {
  // Modes 1 and 3 report 0 because their streams start with zeros already in the history: 8 zeros
  // plus one sample fill the first 9-tap window, and 14 zeros plus three samples fill the 17-tap
  // one.
  EXPECT_EQ(ExtraSamplesNeeded(0), 15);
  EXPECT_EQ(ExtraSamplesNeeded(1), 0);
  EXPECT_EQ(ExtraSamplesNeeded(2), 6);
  EXPECT_EQ(ExtraSamplesNeeded(3), 0);
  EXPECT_EQ(ExtraSamplesNeeded(4), 7);
}

TEST(Decimator, ModeZeroNeedsFifteenSamplesForOneOutputAndTakesTwo) {
  Decimator d(32000, 16000);
  std::vector<int16_t> x(15, 100);
  int16_t out[4];
  size_t taken = 0, written = 0;
  DecimateStep(x.data(), 14, *d.data, *d.state, out, 4, &taken, &written);
  EXPECT_EQ(taken, 0u);
  EXPECT_EQ(written, 0u);
  // Fifteen samples give (15 - 15) / 2 + 1 = 1 output. Only the two samples the window moves past
  // count as taken; mode 0 keeps no history, so the caller must pass the other 13 again.
  DecimateStep(x.data(), 15, *d.data, *d.state, out, 4, &taken, &written);
  EXPECT_EQ(taken, 2u);
  EXPECT_EQ(written, 1u);
  EXPECT_EQ(out[0], 100);  // the taps sum to 256
  DecimateStep(x.data(), 15, *d.data, *d.state, out, 0, &taken, &written);
  EXPECT_EQ(written, 0u);
}

// A constant input settles at v x (DC gain), truncated toward zero.
TEST(Decimator, ConstantInputsSettleAtTheFilterDcGains) {
  struct Case {
    int in, out, value, expected;
  };
  // Truncation happens once per stage: 1000 x 270/256 = 1054.7 gives 1054, and the two halving
  // stages go from 1000 to 999 to 998. The full-scale rows pin the clamps, whose lower limit is
  // -32768 in mode 1 but -32767 in modes 0 and 3.
  const Case cases[] = {
      {32000, 16000, 1000, 1000}, {32000, 16000, -32768, -32767},
      {24000, 16000, 1000, 1054}, {24000, 16000, -1000, -1054},  // x 270/256
      {24000, 16000, 32767, 32767}, {24000, 16000, -32768, -32768},
      {48000, 16000, 1000, 1130}, {48000, 16000, -1000, -1130},  // x 18522/16384
      {48000, 16000, 32767, 32767}, {48000, 16000, -32768, -32767},
      {64000, 16000, 1000, 998},  // x 8191/8192, truncated, in each of two stages
  };
  for (const Case& c : cases) {
    Decimator d(c.in, c.out);
    std::vector<int16_t> y = d.Run(std::vector<int16_t>(600, static_cast<int16_t>(c.value)), 600, 600);
    ASSERT_GT(y.size(), 40u);
    // The first 20 outputs are skipped because windows near the start of modes 1 and 3 still cover
    // the leading zeros.
    for (size_t i = 20; i < y.size() - 8; ++i) {
      ASSERT_EQ(y[i], c.expected) << c.in << "->" << c.out << " value " << c.value << " at " << i;
    }
  }
}

TEST(Decimator, ModeTwoHasUnitGainAtDc) {
  Decimator d(44100, 16000);
  std::vector<int16_t> y = d.Run(std::vector<int16_t>(4410, 10000), 4410, 4410);
  ASSERT_GT(y.size(), 1500u);
  // The pre-filter settles at 64 x 16/9 times the input and each tap row sums to 144, which
  // multiplies to 16384 and cancels the shift by 14. Skipping 200 outputs lets the recursion
  // settle; the tolerance covers integer rounding.
  for (size_t i = 200; i < y.size(); ++i) EXPECT_NEAR(y[i], 10000, 12) << i;
}

// Whatever the piece sizes and output capacities, the stream is the same.
TEST(Decimator, OutputDoesNotDependOnHowTheInputIsCut) {
  std::mt19937 random(3);
  std::vector<int16_t> input(20000);
  for (int16_t& v : input) v = static_cast<int16_t>(static_cast<int>(random() % 40000) - 20000);
  const int pairs[][2] = {{16000, 8000}, {24000, 16000}, {44100, 16000}, {48000, 16000},
                          {48000, 8000}, {32000, 8000}, {22050, 16000}, {96000, 16000}};
  for (const auto& pair : pairs) {
    // The temporary and its arena live until the end of this statement, and Run returns its
    // samples by value, so whole stays valid.
    std::vector<int16_t> whole = Decimator(pair[0], pair[1]).Run(input, input.size(), input.size());
    double expected = input.size() * static_cast<double>(pair[1]) / pair[0];
    EXPECT_NEAR(static_cast<double>(whole.size()), expected, 16) << pair[0] << "->" << pair[1];
    // The third value is the ideal buffer size. It limits mode 4 to 1, 16, 100 or 7 input samples
    // per step, while mode 2 raises anything below 16 to 16.
    for (auto [piece, capacity, ideal] : {std::tuple{1, 1, 1}, std::tuple{37, 5, 16},
                                          std::tuple{480, 160, 100}, std::tuple{999, 3000, 7}}) {
      Decimator d(pair[0], pair[1], ideal);
      EXPECT_EQ(d.Run(input, piece, capacity), whole)
          << pair[0] << "->" << pair[1] << " piece " << piece << " capacity " << capacity;
    }
  }
}

// The filters of modes 1 and 3 over the whole signal at once, with the leading
// zeros written out, as a check on the history kept between calls.
TEST(Decimator, ModesOneAndThreeMatchTheirFiltersOverTheWholeSignal) {
  std::mt19937 random(5);
  std::vector<int16_t> input(3000);
  for (int16_t& v : input) v = static_cast<int16_t>(static_cast<int>(random() % 65536) - 32768);

  std::vector<int32_t> x1(8, 0);
  x1.insert(x1.end(), input.begin(), input.end());
  std::vector<int16_t> mode1;
  // A pair of outputs advances three samples: the even window starts at 3m, the odd one at 3m + 1
  // and ends at 3m + 10, which must be a valid index.
  for (size_t m = 0; 3 * m + 10 <= x1.size() - 1; ++m) {
    const int32_t* w = &x1[3 * m];
    int32_t even = 16 * w[0] - 4 * w[1] - 32 * w[2] + 71 * w[3] + 168 * w[4] + 71 * w[5] -
                   32 * w[6] - 4 * w[7] + 16 * w[8];
    int32_t odd = 8 * w[1] + 6 * w[2] - 18 * w[3] + 20 * w[4] + 119 * w[5] + 119 * w[6] +
                  20 * w[7] - 18 * w[8] + 6 * w[9] + 8 * w[10];
    mode1.push_back(static_cast<int16_t>(std::clamp(even / 256, -32768, 32767)));
    mode1.push_back(static_cast<int16_t>(std::clamp(odd / 256, -32768, 32767)));
  }
  std::vector<int16_t> got1 = Decimator(24000, 16000).Run(input, 101, 77);
  // The reference is built in pairs, whereas the stream may end on a lone even output, so only the
  // common prefix is compared.
  ASSERT_GE(got1.size(), mode1.size());
  EXPECT_EQ(std::vector<int16_t>(got1.begin(), got1.begin() + mode1.size()), mode1);

  std::vector<int32_t> x3(14, 0);
  x3.insert(x3.end(), input.begin(), input.end());
  const int32_t taps[17] = {512, 512, 0, -751, -1088, 0, 2305, 4837, 5868,
                            4837, 2305, 0, -1088, -751, 0, 512, 512};
  std::vector<int16_t> mode3;
  for (size_t m = 0; 3 * m + 17 <= x3.size(); ++m) {
    int32_t sum = 0;
    for (int t = 0; t < 17; ++t) sum += taps[t] * x3[3 * m + t];
    mode3.push_back(sum > 536870911 ? 32767 : static_cast<int16_t>(std::clamp(sum / 16384, -32767, 32767)));
  }
  // A piece of 50 yields about 17 outputs but only 9 fit per round, so this also covers input
  // waiting with the caller.
  EXPECT_EQ(Decimator(48000, 16000).Run(input, 50, 9), mode3);
}

// Mode 2 (44100 -> 16000) over the whole signal: the recursive pre-filter into
// a buffer that starts with two zeros, then the ten-phase six-tap FIR.
std::vector<int16_t> ModeTwoReference(const std::vector<int16_t>& input) {
  std::vector<int32_t> buffer = {0, 0};
  int32_t s1 = 0, s2 = 0;
  for (int16_t x : input) {
    const int32_t v = s1 + 64 * x - 9 * s2 / 16;
    s2 = s1;
    s1 = v;
    buffer.push_back(v);
  }
  static const int32_t kTaps[10][6] = {{19, 33, 37, 34, 20, 1}, {17, 32, 36, 34, 22, 3}, {15, 30, 36, 35, 23, 5},
                                       {13, 29, 36, 35, 24, 7}, {11, 27, 36, 35, 26, 9}, {9, 26, 35, 36, 27, 11},
                                       {7, 24, 35, 36, 29, 13}, {5, 23, 35, 36, 30, 15}, {3, 22, 34, 37, 31, 17},
                                       {1, 20, 34, 37, 33, 19}};
  std::vector<int16_t> out;
  int a = 0;
  for (size_t p = 0; p + 5 < buffer.size();) {
    int32_t sum = 0;
    for (int t = 0; t < 6; ++t) sum += kTaps[a / 16][t] * buffer[p + t];
    // The limits are 32767 x 16384 - 1 and -32766 x 16384. Beyond them the shifted sum would reach
    // 32767 or -32767 anyway, so both branches agree with the clamp below.
    if (sum > 536854527) {
      out.push_back(32767);
    } else if (sum < -536838144) {
      out.push_back(-32767);
    } else {
      out.push_back(static_cast<int16_t>(std::clamp(sum >> 14, -32767, 32767)));
    }
    // From 0 the phase runs 121, 82, 43 with steps of 2, 3, 3. It stays within 0 to 159, which
    // keeps a / 16 inside the ten rows, and the mean step is 2 + 121/160 = 44100/16000.
    if (a + 121 >= 160) {
      p += 3;
      a -= 39;
    } else {
      p += 2;
      a += 121;
    }
  }
  return out;
}

// The seven-tap filter of mode 4's stages at position p.
int16_t ModeFourTap(const std::vector<int16_t>& x, size_t p) {
  // The caller must ensure that p + 6 is a valid index. Positions p + 1 and p + 5 have zero taps,
  // and the taps sum to 8191, just under unit gain.
  const int32_t sum = -258 * x[p] + 2325 * x[p + 2] + 4057 * x[p + 3] + 2325 * x[p + 4] - 258 * x[p + 6];
  if (sum >= 268435456) return 32767;
  return static_cast<int16_t>(std::clamp(sum / 8192, -32767, 32767));
}

std::vector<int16_t> Halved(const std::vector<int16_t>& x) {
  std::vector<int16_t> out;
  // Writing the bound as p + 6 < size avoids unsigned wraparound, so fewer than seven samples
  // simply give an empty result.
  for (size_t p = 0; p + 6 < x.size(); p += 2) out.push_back(ModeFourTap(x, p));
  return out;
}

// A step of numerator / denominator on average: 2 when d + c reaches b, else 1.
std::vector<int16_t> Rational(const std::vector<int16_t>& x, int numerator, int denominator) {
  const int c = numerator - denominator, b = denominator;
  int d = 0;
  std::vector<int16_t> out;
  for (size_t p = 0; p + 6 < x.size();) {
    out.push_back(ModeFourTap(x, p));
    // For 3/2, c = 1 and b = 2: d goes 0, 1, 0, 1 and the steps alternate 1, 2, a mean of 1.5.
    if (d + c >= b) {
      p += 2;
      d += c - b;
    } else {
      p += 1;
      d += c;
    }
  }
  return out;
}

// Modes 2 and 4 against their filters over the whole signal, however the stream
// is cut: the streamed output is the reference, up to the samples the reference
// has (the stream stops where the last call's input ran out).
TEST(Decimator, ModesTwoAndFourMatchTheirFiltersOverTheWholeSignal) {
  std::mt19937 random(9);
  std::vector<int16_t> input(4410);
  for (int16_t& v : input) v = static_cast<int16_t>(static_cast<int>(random() % 20000) - 10000);
  struct Case {
    int in, out;
    std::vector<int16_t> want;
  } cases[] = {
      {44100, 16000, ModeTwoReference(input)},
      {32000, 8000, Halved(Halved(input))},
      {48000, 8000, Halved(Halved(Rational(input, 3, 2)))},
  };
  for (const Case& c : cases) {
    Decimator d(c.in, c.out, 256);
    ASSERT_EQ(d.params.mode, c.in == 44100 ? 2 : 4);
    const std::vector<int16_t> got = d.Run(input, 97, 41);
    ASSERT_GT(c.want.size(), 500u);
    ASSERT_NEAR(static_cast<double>(got.size()), static_cast<double>(c.want.size()), 8) << c.in << "->" << c.out;
    const size_t n = std::min(got.size(), c.want.size());
    EXPECT_EQ(std::vector<int16_t>(got.begin(), got.begin() + n), std::vector<int16_t>(c.want.begin(), c.want.begin() + n))
        << c.in << "->" << c.out;
  }
}

TEST(Decimator, ModeFourHoldsResultsThatDoNotFitAndHandsThemOutFirst) {
  Decimator d(32000, 8000, 64);
  std::vector<int16_t> x(64, 500);
  int16_t out[64];
  size_t taken = 0, written = 0;
  // The 64 samples become 29 after the first halving and 12 after the second. Three fit, so nine
  // stay in the work buffer for the next call.
  DecimateStep(x.data(), x.size(), *d.data, *d.state, out, 3, &taken, &written);
  EXPECT_EQ(taken, 64u);
  EXPECT_EQ(written, 3u);
  // The rest waits; the next call hands it out and takes no input.
  DecimateStep(x.data(), x.size(), *d.data, *d.state, out, 64, &taken, &written);
  EXPECT_EQ(taken, 0u);
  EXPECT_GT(written, 0u);
  DecimateStep(x.data(), x.size(), *d.data, *d.state, out, 64, &taken, &written);
  EXPECT_EQ(taken, 64u);
}

TEST(Decimator, ASmallIdealBufferStillDecimatesMode2) {
  // An ideal size of 1 is raised to 16 entries, and the step refills that small buffer repeatedly.
  // The 441 samples should give about 441 x 160/441 = 160 outputs.
  Decimator d(44100, 16000, 1);
  ASSERT_NE(d.state, nullptr);
  std::vector<int16_t> y = d.Run(std::vector<int16_t>(441, 1000), 441, 441);
  EXPECT_NEAR(static_cast<double>(y.size()), 160, 3);
}

}  // namespace
}  // namespace speech_fendle
