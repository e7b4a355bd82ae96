// The motion-vector low-pass filter: its options, the field layout, the filter's
// weights, blend and inpainting, a plain per-vector reference, and calls it
// refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cadmo/time.h"
#include "ispture/translators/filter_motion_vectors.h"
#include "ispture/translators/motion_vector_buffer.h"
#include "platform/log/log.h"

namespace cadmo {
namespace {

// A field of an image of `size` pixels, followed by guard words that the filter
// must never touch.
struct MotionField {
  // The filter's output array ends right before these words, so a write that runs past the last
  // row changes one of them and GuardKept() returns false.
  static constexpr int kGuard = 16;
  static constexpr uint32_t kGuardWord = 0xDEADBEEFu;

  // A word holds the low byte in bits 0 to 7, y in bits 8 to 19 and x in bits 20 to 31. The stride
  // is the width rounded up to a multiple of eight, so 9 vectors take 16 words and 63 take 64.
  explicit MotionField(GenericSize<int> image) : size(image), mv(MvFilterDownsample(image)) {
    stride = 8 * ((mv.width + 7) / 8);
    words.assign(static_cast<size_t>(mv.height) * stride + kGuard, kGuardWord);
    // Vectors start as zero and only the low byte is filled. As 37 is odd, 256 consecutive words
    // get 256 different low bytes, so a low byte taken from a nearby word is noticed.
    for (size_t i = 0; i < words.size() - kGuard; ++i) words[i] = static_cast<uint32_t>(i * 37u) & 0xFFu;
  }
  // Components are cut to 12 bits, so they must lie within -2048 to 2047; -3 is stored as 0xFFD.
  // The low byte survives.
  void Set(int row, int col, int y, int x) {
    uint32_t& w = words[static_cast<size_t>(row) * stride + col];
    w = (w & 0xFFu) | ((static_cast<uint32_t>(y) & 0xFFFu) << 8) | ((static_cast<uint32_t>(x) & 0xFFFu) << 20);
  }
  // Covers the padding columns up to the stride as well, not just the width of the field.
  void Fill(int y, int x) {
    for (int r = 0; r < mv.height; ++r)
      for (int c = 0; c < stride; ++c) Set(r, c, y, x);
  }
  int Y(int row, int col) const { return YOf(words[static_cast<size_t>(row) * stride + col]); }
  int X(int row, int col) const { return XOf(words[static_cast<size_t>(row) * stride + col]); }
  // Shifting left by 12 pushes x out and brings y's sign bit to bit 31; the signed shift right by
  // 20 then extends it. A stored 0xFFD reads back as -3.
  static int YOf(uint32_t w) { return static_cast<int32_t>(w << 12) >> 20; }
  static int XOf(uint32_t w) { return static_cast<int32_t>(w) >> 20; }
  bool GuardKept() const {
    for (size_t i = words.size() - kGuard; i < words.size(); ++i)
      if (words[i] != kGuardWord) return false;
    return true;
  }

  GenericSize<int> size;
  GenericSize<int> mv;
  int stride = 0;
  std::vector<uint32_t> words;
};

// The output starts from the constructor's pattern, not from a copy of the input, so a vector that
// the filter leaves unwritten stays zero and fails wherever a test expects something else.
MotionField Filtered(const MvFilterOptions& options, const MotionField& in) {
  MotionField out(in.size);
  FilterMotionVectors(options, in.size, in.words.data(), out.words.data());
  return out;
}

// Fields not set here keep their defaults; a test that needs inpainting or a margin sets it
// afterwards.
MvFilterOptions Options(int filter_size, int strength, std::array<int32_t, 3> thresholds) {
  MvFilterOptions o;
  o.filter_size = filter_size;
  o.lowpass_strength = strength;
  o.lowpass_thresholds = thresholds;
  return o;
}

// The filter vector by vector, as plain integer arithmetic on a reflected copy of
// the field.
int ReflectRef(int i, int n) {
  // A single row or column has nothing to mirror. Without this exit, i = 1 would swing between 1
  // and -1 for ever.
  if (n == 1) return 0;
  while (i < 0 || i >= n) i = i < 0 ? -i : 2 * (n - 1) - i;
  // The edge itself is not repeated: for n = 5, -1 gives 1 and 5 gives 3. Short fields can need
  // several turns of the loop: for n = 2, -2 goes to 2 and then to 0.
  return i;
}

// Keeps the low 16 bits and reads them as signed, so 40000 becomes -25536. A threshold that wraps
// to a negative value matches no neighbour, because differences are never negative.
int16_t Wrap16(int v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// Copies y and x into grids that are r cells larger on each side, then weighs, blends and
// range-checks each word of the stride from them. The result has no guard words.
std::vector<uint32_t> Reference(const MvFilterOptions& o, const MotionField& in) {
  const int r = o.filter_size == 3 ? 1 : 2;
  const int w = in.mv.width, h = in.mv.height, columns = in.stride + 2 * r;
  std::vector<std::vector<int>> ys(h + 2 * r, std::vector<int>(columns)), xs = ys;
  for (int j = 0; j < h + 2 * r; ++j) {
    const int src = ReflectRef(j - r, h);
    for (int c = 0; c < columns; ++c) {
      int col = c - r;
      // Field columns from w + r on count as zero vectors, whatever the input holds there. With w
      // = 10, r = 1 and a stride of 16, column 10 mirrors column 8 while columns 11 to 16 are
      // zero.
      if (c >= w + 2 * r) {
        ys[j][c] = xs[j][c] = 0;
        continue;
      }
      if (col < 0 || (col >= w && col < w + r)) col = ReflectRef(col, w);
      ys[j][c] = in.Y(src, col);
      xs[j][c] = in.X(src, col);
    }
  }
  // Starting from the input gives each output word the low byte of the input word at the same
  // place.
  std::vector<uint32_t> out(in.words.begin(), in.words.end() - MotionField::kGuard);
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < in.stride; ++col) {
      const int yc = ys[row + r][col + r], xc = xs[row + r][col + r];
      int sw = 0, sy = 0, sx = 0;
      for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
          const int yn = ys[row + r + dy][col + r + dx], xn = xs[row + r + dy][col + r + dx];
          // The difference adds up both components: a neighbour that is off by 3 in x and 2 in y
          // counts as 5.
          const int d = std::abs(xc - xn) + std::abs(yc - yn);
          // Direct neighbours weigh 8 and the others 4, including the cells two steps straight
          // away in the 5 x 5 filter.
          const int base = (dy == 0 && dx == 0) ? 16 : (std::abs(dy) + std::abs(dx) == 1 ? 8 : 4);
          int weight = 0;
          // The centre keeps 16 whatever the thresholds are, so sw is at least 16 and the blend
          // never divides by zero.
          if (dy == 0 && dx == 0) weight = 16;
          else if (d <= Wrap16(o.lowpass_thresholds[0])) weight = base;
          else if (d <= Wrap16(o.lowpass_thresholds[1])) weight = base / 2;
          else if (d <= Wrap16(o.lowpass_thresholds[2])) weight = base / 4;
          sw += weight;
          sy += weight * yn;
          sx += weight * xn;
        }
      }
      // The weighted mean is rounded to a whole number first and then mixed with the centre in
      // sixteenths. Both steps round halves away from zero. Since the shift rounds down, negative
      // values need the smaller offset: b = 24 gives 32 >> 4 = 2 and b = -24 gives -17 >> 4 = -2.
      auto blend = [&](int sum, int centre) {
        const int f = static_cast<int>(std::round(static_cast<float>(sum) / static_cast<float>(sw)));
        const int b = Wrap16(o.lowpass_strength * f + (16 - o.lowpass_strength) * centre);
        return b < 0 ? (b + 7) >> 4 : (b + 8) >> 4;
      };
      int ry = blend(sy, yc), rx = blend(sx, xc);
      const int m = o.inpainting_margin;
      // The 64 x 64 block moved by the filtered vector must lie inside the image widened by m on
      // each side; landing exactly on the limit is accepted. If either component breaks this, both
      // go back to the input, so the result never mixes filtered and unfiltered parts.
      if (o.enable_inpainting && (64 * col + rx < -m || 64 * col + rx > in.size.width - 64 + m ||
                                  64 * row + ry < -m || 64 * row + ry > in.size.height - 64 + m)) {
        ry = yc;
        rx = xc;
      }
      uint32_t& word = out[static_cast<size_t>(row) * in.stride + col];
      word = (word & 0xFFu) | ((static_cast<uint32_t>(ry) & 0xFFFu) << 8) | ((static_cast<uint32_t>(rx) & 0xFFFu) << 20);
    }
  }
  return out;
}

TEST(MvFilterOptions, ChecksInOrderAgainstTheLimits) {
  struct Case {
    MvFilterOptions options;
    const char* error;  // empty when accepted
  };
  // Each case edits options that pass the check, so an error can only come from the edit.
  auto with = [](auto change) {
    MvFilterOptions o = Options(3, 16, {4, 8, 16});
    change(o);
    return o;
  };
  // Some cases break two rules at once to pin down which one is reported: strength before filter
  // size, margin before a negative threshold, and the lower index of two negative thresholds. The
  // limit of 63 counts only with `enable` set, which is why {100, 100, 100} passes without it.
  const std::vector<Case> cases = {
      {with([](auto&) {}), ""},
      {with([](auto& o) { o.filter_size = 5; o.lowpass_strength = 0; o.inpainting_margin = 255; }), ""},
      {with([](auto& o) { o.lowpass_strength = 17; o.filter_size = 4; }), "Invalid lowpass filter strength: 17"},
      {with([](auto& o) { o.lowpass_strength = -1; }), "Invalid lowpass filter strength: -1"},
      {with([](auto& o) { o.inpainting_margin = 256; o.lowpass_thresholds[0] = -1; }), "Invalid inpainting margin: 256"},
      {with([](auto& o) { o.lowpass_thresholds = {0, -3, -4}; }), "Lowpass filter threshold 1 is negative: -3"},
      {with([](auto& o) { o.enable = true; o.lowpass_thresholds = {63, 63, 64}; }),
       "Lowpass filter threshold 2 is: 64, which exceeds hardware limit: 63"},
      {with([](auto& o) { o.lowpass_thresholds = {100, 100, 100}; }), ""},
      {with([](auto& o) { o.enable = true; o.lowpass_thresholds = {63, 63, 63}; }), ""},
      {with([](auto& o) { o.filter_size = 4; }), "Invalid filter size: 4"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Status s = ValidateMvFilterOptions(cases[i].options);
    if (*cases[i].error == 0) {
      EXPECT_TRUE(s.ok()) << i << ": " << s.message();
    } else {
      EXPECT_EQ(s.code(), StatusCode::kInvalidArgument) << i;
      EXPECT_EQ(s.message(), cases[i].error) << i;
    }
  }
}

TEST(MotionVectorField, OneVectorPerBlockInRowsOfEightWords) {
  struct Case {
    GenericSize<int> image, field;
    int stride;
  };
  // Partial blocks count as whole ones: 3024 / 64 = 47.25 needs 48 rows. GetStride() is in words
  // and GetBufferSize() in bytes.
  for (const Case& c : std::vector<Case>{{{4032, 3024}, {63, 48}, 64},
                                         {{64, 64}, {1, 1}, 8},
                                         {{65, 129}, {2, 3}, 8},
                                         {{576, 64}, {9, 1}, 16}}) {
    EXPECT_EQ(MvFilterDownsample(c.image), c.field);
    std::vector<uint32_t> words(static_cast<size_t>(c.field.height) * c.stride);
    MotionVectorBuffer b(c.field, words.data());
    EXPECT_EQ(b.GetStride(), c.stride);
    EXPECT_EQ(b.GetBufferSize(), words.size() * 4);
  }
  EXPECT_EQ(UnsafeDivideAndRoundUp<int>(129, 64), 3);
}

TEST(MotionVectorField, LanesAreSignExtendedAndWritesKeepTheLowByte) {
  std::vector<uint32_t> words(8, 0x5Au);
  MotionVectorBuffer b({8, 1}, words.data());
  // Both ends of the 12-bit range occur in each component, paired with the opposite sign in the
  // other, so a sign bit leaking between y and x changes a lane.
  const MvLanes y = {-2048, 2047, -1, 0, 1, 5, -5, 100};
  const MvLanes x = {2047, -2048, 0, -1, 7, -7, 300, -300};
  b.SetMvVecYX(0, 0, y, x);
  MvLanes ry, rx;
  b.GetMvVecYX(0, 0, ry, rx);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(ry[i], y[i]) << i;
    EXPECT_EQ(rx[i], x[i]) << i;
    EXPECT_EQ(words[i] & 0xFFu, 0x5Au) << i;
  }
  // x = 2047 gives 7FF at the top, y = -2048 gives 800 below it, and the low byte stays 5A.
  EXPECT_EQ(words[0], 0x7FF8005Au);
}

TEST(FilterMotionVectors, AnEqualFieldStaysAsItIs) {
  MotionField in({700, 400});  // 11 x 7 vectors
  in.Fill(-3, 17);
  for (int size : {3, 5}) {
    for (int strength : {0, 1, 8, 15, 16}) {
      const MotionField out = Filtered(Options(size, strength, {4, 8, 16}), in);
      for (int r = 0; r < in.mv.height; ++r) {
        // Padding is left out of the comparison: beyond the mirrored columns it counts as zero, as
        // in Reference(), and does not keep the filled vector.
        for (int c = 0; c < in.mv.width; ++c) {
          ASSERT_EQ(out.words[r * in.stride + c], in.words[r * in.stride + c]) << size << " " << strength;
        }
      }
    }
  }
}

TEST(FilterMotionVectors, NeighboursWithinTheThresholdsAreAveragedAndBlended) {
  // 3 x 3: a centre x of 10 among eight neighbours of 12 (D = 2) filters to 11.5.
  MotionField in({192, 192});
  in.Fill(0, 12);
  in.Set(1, 1, 0, 10);
  // The weights are 16 + 4 * 8 + 4 * 4 = 64 and the x sum is 16 * 10 + 48 * 12 = 736; 736 / 64 =
  // 11.5 rounds to 12.
  EXPECT_EQ(Filtered(Options(3, 16, {4, 8, 16}), in).X(1, 1), 12);
  // 8 * 12 + 8 * 10 = 176, and (176 + 8) >> 4 = 11.
  EXPECT_EQ(Filtered(Options(3, 8, {4, 8, 16}), in).X(1, 1), 11);
  EXPECT_EQ(Filtered(Options(3, 0, {4, 8, 16}), in).X(1, 1), 10);
}

TEST(FilterMotionVectors, DiscontinuitiesBeyondTheThresholdsAreKept) {
  MotionField in({320, 320});
  in.Fill(0, 0);
  in.Set(2, 2, 0, 40);
  for (int size : {3, 5}) {
    // The difference of 40 is above the last threshold, so the outlier and its neighbours give
    // each other weight 0. Strength 16 blends nothing of the input back that could hide a leak.
    const MotionField out = Filtered(Options(size, 16, {4, 8, 16}), in);
    for (int r = 0; r < 5; ++r) {
      for (int c = 0; c < 5; ++c) EXPECT_EQ(out.X(r, c), r == 2 && c == 2 ? 40 : 0) << size << " " << r << c;
    }
  }
}

TEST(FilterMotionVectors, StrengthZeroReturnsTheInputVectors) {
  std::mt19937 rng(7);
  // The full 12-bit range matters here: at strength 0 the blend works on 16 * centre, whose
  // extremes -32768 and 32752 still fit in 16 bits.
  std::uniform_int_distribution<int> component(-2048, 2047);
  MotionField in({1000, 500});
  for (int r = 0; r < in.mv.height; ++r)
    for (int c = 0; c < in.stride; ++c) in.Set(r, c, component(rng), component(rng));
  for (int size : {3, 5}) {
    const MotionField out = Filtered(Options(size, 0, {63, 63, 63}), in);
    for (int r = 0; r < in.mv.height; ++r) {
      for (int c = 0; c < in.mv.width; ++c) {
        ASSERT_EQ(out.words[r * in.stride + c], in.words[r * in.stride + c]) << size << " " << r << " " << c;
      }
    }
  }
}

TEST(FilterMotionVectors, InpaintingDropsVectorsThatLeaveTheFrame) {
  // All x are -8; column 0 has y 0, the others 8, so filtering moves y.
  MotionField in({192, 192});
  in.Fill(8, -8);
  for (int r = 0; r < 3; ++r) in.Set(r, 0, 0, -8);
  MvFilterOptions o = Options(3, 16, {16, 16, 16});
  // Column -1 mirrors column 1, so half of the weight of 64 falls on y = 8 and half on y = 0: 32 *
  // 8 / 64 = 4.
  EXPECT_EQ(Filtered(o, in).Y(1, 0), 4);  // filtered
  o.enable_inpainting = true;
  const MotionField out = Filtered(o, in);
  EXPECT_EQ(out.Y(1, 0), 0);  // 0 - 8 is left of the frame: the input vector
  // Column 0 holds 16 of the 64 weights with y = 0, which leaves 48 * 8 / 64 = 6.
  EXPECT_EQ(out.Y(1, 1), 6);  // 64 - 8 is inside: filtered
  EXPECT_EQ(out.X(1, 1), -8);
  o.inpainting_margin = 8;  // -8 is now within the margin
  EXPECT_EQ(Filtered(o, in).Y(1, 0), 4);
}

TEST(FilterMotionVectors, EqualsThePlainReferenceOnRandomFields) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> component(-2048, 2047);
  std::uniform_int_distribution<int> small(-20, 20);
  std::uniform_int_distribution<uint32_t> word;
  const std::vector<GenericSize<int>> images = {{4032, 3024}, {1000, 200}, {64, 192}, {100, 129}, {150, 300},
                                                {520, 130},   {1, 200},    {600, 65}};
  int round = 0;
  for (const auto& image : images) {
    for (int size : {3, 5}) {
      for (bool smooth : {false, true}) {
        MotionField in(image);
        // The filter refuses fields with too few rows to mirror and copies them, which Reference()
        // does not model. Among these images only 600 x 65 with size 5 is skipped, having two
        // rows.
        if (MvFilterDownsample(image).height < (size == 3 ? 2 : 3)) continue;
        for (auto& w : in.words) w = word(rng);
        // The loop above also overwrote the guard. Cutting those words off and growing the vector
        // again refills them with the guard value.
        in.words.resize(in.words.size() - MotionField::kGuard);
        in.words.resize(in.words.size() + MotionField::kGuard, MotionField::kGuardWord);
        if (smooth) {  // small differences, so that every weight step is used
          for (int r = 0; r < in.mv.height; ++r)
            for (int c = 0; c < in.stride; ++c) in.Set(r, c, small(rng), small(rng));
        }
        // 30 rounds run, so the strength takes each value from 0 to 16, while the thresholds move
        // within 0 to 4, 3 to 9 and 10 to 20.
        MvFilterOptions o = Options(size, round % 17, {round % 5, 3 + round % 7, 10 + round % 11});
        o.enable_inpainting = round % 2 == 0;
        o.inpainting_margin = (round * 13) % 40;
        ++round;
        const MotionField out = Filtered(o, in);
        const std::vector<uint32_t> want = Reference(o, in);
        SCOPED_TRACE(::testing::Message() << image << " size " << size << " smooth " << smooth);
        ASSERT_TRUE(out.GuardKept());
        // Whole words are compared up to the stride, so padding columns and low bytes have to
        // match too.
        for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(out.words[i], want[i]) << "word " << i;
      }
    }
  }
}

// The option check accepts thresholds in any order; each neighbour takes the
// weight of the first threshold its difference is within.
TEST(FilterMotionVectors, ThresholdsInAnyOrderGiveTheFirstWeightThatHolds) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> small(-20, 20);
  // With {20, 10, 5} a difference within 10 is already within 20, so only the full weight occurs.
  // {10, 2, 20} skips the half weight and gives a quarter from 11 to 20; {5, 20, 2} gives half
  // from 6 to 20.
  const std::array<int32_t, 3> orders[] = {{10, 2, 20}, {20, 10, 5}, {5, 20, 2}, {30, 0, 30}};
  for (const auto& thresholds : orders) {
    for (int size : {3, 5}) {
      SCOPED_TRACE(::testing::Message() << "thresholds " << thresholds[0] << ", " << thresholds[1] << ", "
                                        << thresholds[2] << ", size " << size);
      MotionField in({600, 200});
      for (int r = 0; r < in.mv.height; ++r)
        for (int c = 0; c < in.stride; ++c) in.Set(r, c, small(rng), small(rng));
      const MvFilterOptions o = Options(size, 16, thresholds);
      const MotionField out = Filtered(o, in);
      const std::vector<uint32_t> want = Reference(o, in);
      ASSERT_TRUE(out.GuardKept());
      for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(out.words[i], want[i]) << "word " << i;
    }
  }
}

TEST(FilterMotionVectors, RefusedCallsCopyTheInputAndLogOncePerSecond) {
  testing::FakeClock clock(FromUnixSeconds(3'000'000));
  platform::log::CaptureSink sink;
  // Counting by the fixed start of the message ignores other log texts and leaves the reason after
  // the colon open.
  auto refusals = [&] {
    int n = 0;
    for (const auto& t : sink.Texts()) n += t.find("Motion vectors are copied unfiltered: ") != std::string::npos;
    return n;
  };
  struct Case {
    GenericSize<int> image;
    MvFilterOptions options;
  };
  const std::vector<Case> cases = {
      {{640, 64}, Options(3, 16, {4, 8, 16})},    // one row: the reflection would leave the field
      {{640, 128}, Options(5, 16, {4, 8, 16})},   // two rows for the 5 x 5 filter
      {{640, 640}, Options(4, 16, {4, 8, 16})},   // options the validation refuses
      {{640, 640}, Options(3, 20, {4, 8, 16})},
  };
  for (const auto& c : cases) {
    MotionField in(c.image);
    // The vector bits are not zero here, unlike those the output starts with, so a call that
    // writes nothing fails the comparison.
    for (size_t i = 0; i + MotionField::kGuard < in.words.size(); ++i) in.words[i] = 0x12345600u + i;
    // Exactly the field, so that a read past it shows under the address sanitizer.
    std::vector<uint32_t> input(in.words.begin(), in.words.end() - MotionField::kGuard);
    MotionField out(c.image);
    FilterMotionVectors(c.options, c.image, input.data(), out.words.data());
    EXPECT_EQ(std::vector<uint32_t>(out.words.begin(), out.words.end() - MotionField::kGuard), input) << c.image;
    EXPECT_TRUE(out.GuardKept());
  }
  // Four refusals without the clock moving leave one message.
  EXPECT_EQ(refusals(), 1);
  MotionField out({640, 640});
  // With a null pointer or a size that is not positive there is nothing to copy, so the output
  // must stay exactly as it was.
  const std::vector<uint32_t> before = out.words;
  FilterMotionVectors(Options(3, 16, {4, 8, 16}), {640, 640}, nullptr, out.words.data());
  EXPECT_EQ(out.words, before);
  FilterMotionVectors(Options(3, 16, {4, 8, 16}), {640, 640}, out.words.data(), nullptr);
  FilterMotionVectors(Options(3, 16, {4, 8, 16}), {0, 640}, out.words.data(), out.words.data());
  FilterMotionVectors(Options(3, 16, {4, 8, 16}), {-64, 640}, out.words.data(), out.words.data());
  EXPECT_EQ(out.words, before);
  EXPECT_EQ(refusals(), 1);
  clock.Advance(Seconds(1));
  // A second later the next refusal is logged again, which also shows that calls with null
  // pointers are reported and not dropped silently.
  FilterMotionVectors(Options(3, 16, {4, 8, 16}), {640, 640}, nullptr, nullptr);
  EXPECT_EQ(refusals(), 2);
}

}  // namespace
}  // namespace cadmo
