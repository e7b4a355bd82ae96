// Lens-shading table operations: calibration against golden and device tables
// (channel order and partial writes on failure), factorisation into block gains
// and residuals, halving, and bilinear crop-and-resize, each with the bad tables
// that must be refused before any list is indexed.
#include "ispture/framework/lsc_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace cadmo {
namespace {

using kestcam::LscTables;
using ::testing::ElementsAreArray;
using ::testing::Each;
using ::testing::FloatNear;
using ::testing::Pointwise;

using GridGain = std::function<float(int c, int r, int channel)>;

// Gains are appended row by row, so node (c, r) lands at index r * w + c, and channels 0 to 3 are
// R, Gr, Gb and B. A zero or negative size skips the loops and leaves empty lists under those
// dimensions, which the refusal cases below rely on.
LscTables MakeTables(int w, int h, const GridGain& gain) {
  LscTables t;
  t.set_width(w);
  t.set_height(h);
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      t.add_lsc_grid_gain_r(gain(c, r, 0));
      t.add_lsc_grid_gain_gr(gain(c, r, 1));
      t.add_lsc_grid_gain_gb(gain(c, r, 2));
      t.add_lsc_grid_gain_b(gain(c, r, 3));
    }
  }
  return t;
}

LscTables Constant(int w, int h, float g) {
  return MakeTables(w, h, [g](int, int, int) { return g; });
}

// Returns a copy, so values taken before a call can be compared with a table that the call changes
// in place. The channel must be 0 to 3; the index is not checked.
std::vector<float> ChannelValues(const LscTables& t, int channel) {
  const google::protobuf::RepeatedField<float>* lists[] = {&t.lsc_grid_gain_r(), &t.lsc_grid_gain_gr(),
                                                           &t.lsc_grid_gain_gb(), &t.lsc_grid_gain_b()};
  return {lists[channel]->begin(), lists[channel]->end()};
}

GenericRoi<int> WholeImage(int w, int h) { return GenericRoi<int>({w, h}, GenericRect<int>::FromLtrb(0, 0, w, h)); }

// ---- CalibrateLscTables ----

// Channel-dependent shading, tuned gains >= 1.
float Shading(int c, int r, int ch) { return 1.0f + 0.05f * static_cast<float>(c + 2 * r + ch); }

// Equal references give a ratio of 1 at every node, and the smallest tuned gain is 1.5, at node
// (0, 0) of R. Exact equality therefore also shows that a minimum above 1 is not scaled down to 1.
TEST(CalibrateLscTables, EqualReferencesLeaveTuningUnchanged) {
  const LscTables ref = MakeTables(5, 3, Shading);
  LscTables tuning =
      MakeTables(5, 3, [](int c, int r, int ch) { return 1.5f + 0.1f * static_cast<float>(c * r + ch); });
  const LscTables before = tuning;
  ASSERT_TRUE(CalibrateLscTables(ref, ref, &tuning).ok());
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(ChannelValues(tuning, ch), ChannelValues(before, ch));
}

TEST(CalibrateLscTables, ScaleOfTheDeviceTablesCancels) {
  const LscTables golden = MakeTables(5, 3, Shading);
  const LscTables device = MakeTables(5, 3, [](int c, int r, int ch) { return 2.0f * Shading(c, r, ch); });
  LscTables tuning = MakeTables(5, 3, [](int c, int, int) { return 1.0f + static_cast<float>(c); });
  const LscTables before = tuning;
  ASSERT_TRUE(CalibrateLscTables(device, golden, &tuning).ok());
  for (int ch = 0; ch < 4; ++ch)
    EXPECT_THAT(ChannelValues(tuning, ch), Pointwise(FloatNear(1e-5f), ChannelValues(before, ch)));
}

TEST(CalibrateLscTables, ScalesByGoldenOverDeviceAtEachNodeAndNormalises) {
  // Device shading differs from golden by 0.5 at one node of channel R: after
  // normalisation by the maxima, that node's gain is halved (then the smallest
  // gain 0.5 is lifted back to 1, doubling everything).
  const LscTables golden = Constant(2, 1, 2.0f);
  LscTables device = golden;
  device.set_lsc_grid_gain_r(1, 4.0f);  // R max 4: ratio 2 -> node 0 scaled by 2 * 2 / 2, node 1 by 1
  LscTables tuning = Constant(2, 1, 1.0f);
  // Each reference list is first divided by its own maximum: golden R becomes {1, 1} and device R
  // {2, 4} / 4 = {0.5, 1}. The tuned gains are multiplied by golden over device, here 2 and 1.
  ASSERT_TRUE(CalibrateLscTables(device, golden, &tuning).ok());
  // R: {2, 1}; other channels {1, 1}. Smallest 1: no normalisation.
  EXPECT_THAT(ChannelValues(tuning, 0), ElementsAreArray({2.0f, 1.0f}));
  EXPECT_THAT(ChannelValues(tuning, 3), ElementsAreArray({1.0f, 1.0f}));

  // Equal references isolate the lift to 1. The smallest gain over the four channels, 0.25 in B,
  // divides all the lists: B becomes {2, 1} and R {2, 2}. A minimum taken per channel would give R
  // {1, 1} and shift the balance between channels.
  LscTables low = Constant(2, 1, 0.5f);
  low.set_lsc_grid_gain_b(1, 0.25f);
  ASSERT_TRUE(CalibrateLscTables(golden, golden, &low).ok());
  EXPECT_THAT(ChannelValues(low, 3), ElementsAreArray({2.0f, 1.0f}));
  EXPECT_THAT(ChannelValues(low, 0), ElementsAreArray({2.0f, 2.0f}));
}

// The expected flags show the order of work: B, Gb, Gr, then R, stopping at the first list that is
// refused. A bad B leaves the four lists untouched, while a bad R comes after the other three were
// written. After an error the tuning table may be partly calibrated.
TEST(CalibrateLscTables, Failures) {
  const LscTables golden = MakeTables(2, 2, Shading);
  // The factor 1.5 moves the ratio away from 1 in both columns. For R the maxima are 1.65 (device)
  // and 1.15 (golden), so column 0 is scaled by (1 / 1.15) / (1.5 / 1.65) = 0.957 and column 1 by
  // 1.65 / 1.15 = 1.435.
  const LscTables device =
      MakeTables(2, 2, [](int c, int r, int ch) { return Shading(c, r, ch) * (c == 0 ? 1.5f : 1.0f); });
  const LscTables tuned = Constant(2, 2, 1.2f);
  struct Case {
    std::string name;
    std::function<void(LscTables& device, LscTables& golden, LscTables& tuning)> change;
    std::string message;
    std::vector<bool> calibrated;  // R, Gr, Gb, B
  };
  const std::string kReference = "Device or golden EEPROM LscTables' value is smaller than 0.1";
  // In the last case the references are fine, but the R gain of 0.05 comes out as 0.05 * 1.435 =
  // 0.072. That is under the limit of 0.1, so the table is refused instead of lifted, with the
  // four lists already rewritten.
  const std::vector<Case> cases = {
      {"device gain 0.05 in Gr", [](LscTables& d, LscTables&, LscTables&) { d.set_lsc_grid_gain_gr(3, 0.05f); },
       kReference, {false, false, true, true}},
      {"golden gain 0.05 in B", [](LscTables&, LscTables& g, LscTables&) { g.set_lsc_grid_gain_b(0, 0.05f); },
       kReference, {false, false, false, false}},
      {"device NaN-free but R list shorter", [](LscTables& d, LscTables&, LscTables&) {
         d.mutable_lsc_grid_gain_r()->RemoveLast(); },
       "grid_gain size mismatch.", {false, true, true, true}},
      {"tuning Gb list longer", [](LscTables&, LscTables&, LscTables& t) { t.add_lsc_grid_gain_gb(1.0f); },
       "grid_gain size mismatch.", {false, false, false, true}},
      {"calibrated gain below 0.1", [](LscTables&, LscTables&, LscTables& t) { t.set_lsc_grid_gain_r(1, 0.05f); },
       "LscTables' value is smaller than 0.1", {true, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LscTables d = device, g = golden, t = tuned;
    c.change(d, g, t);
    const LscTables before = t;
    Status s = CalibrateLscTables(d, g, &t);
    EXPECT_EQ(s, InvalidArgumentError(c.message));
    for (int ch = 0; ch < 4; ++ch) {
      // Column 0 of the device is 1.5x brighter, so calibration changes every list.
      EXPECT_EQ(ChannelValues(t, ch) != ChannelValues(before, ch), c.calibrated[ch]) << "channel " << ch;
    }
  }
  EXPECT_EQ(CalibrateLscTables(device, golden, nullptr), InvalidArgumentError("tuning is nullptr."));
}

TEST(CalibrateLscTables, UnequalChannelLengthsFailAfterCalibratingAll) {
  // Lengths 4, 4, 4, 6 with matching references: each channel is calibrated,
  // then the table as a whole is refused.
  LscTables golden = Constant(2, 2, 1.0f);
  LscTables device = Constant(2, 2, 1.0f);
  device.set_lsc_grid_gain_r(0, 2.0f);
  device.set_lsc_grid_gain_gr(0, 2.0f);
  device.set_lsc_grid_gain_gb(0, 2.0f);
  for (LscTables* t : {&golden, &device}) {
    t->add_lsc_grid_gain_b(1.0f);
    t->add_lsc_grid_gain_b(1.0f);
  }
  // Node 0 is now the device maximum in each channel, and golden is flat. Node 0 is scaled by 1 /
  // (2 / 2) = 1 and the others by 1 / (1 / 2) = 2, so a 2 at index 1 proves that a list was
  // calibrated before the refusal.
  device.set_lsc_grid_gain_b(0, 2.0f);
  LscTables tuning = Constant(2, 2, 1.0f);
  tuning.add_lsc_grid_gain_b(1.0f);
  tuning.add_lsc_grid_gain_b(1.0f);
  EXPECT_EQ(CalibrateLscTables(device, golden, &tuning), InvalidArgumentError("LscTables dimensions are wrong."));
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(ChannelValues(tuning, ch)[1], 2.0f) << ch;
}

TEST(CalibrateLscTables, EmptyTablesAreLeftAlone) {
  LscTables empty, tuning;
  EXPECT_TRUE(CalibrateLscTables(empty, empty, &tuning).ok());
  EXPECT_EQ(tuning.ByteSizeLong(), 0u);
}

// ---- FactorizeLsc ----

TEST(FactorizeLsc, ThreeByThreeHasOneBlockGainEverywhere) {
  // A 3 x 3 table has (3 - 1) / 2 = 1 block in each direction. Its gain is the smallest value over
  // the nodes and the four channels, 2.0 at node (0, 0) of R. Division by 2 is exact in binary
  // floating point, which allows the exact comparison.
  const LscTables full =
      MakeTables(3, 3, [](int c, int r, int ch) { return 2.0f + 0.25f * static_cast<float>(c + r + ch); });
  LscTables residual;
  std::vector<float> gains;
  ASSERT_TRUE(FactorizeLsc(full, residual, gains).ok());
  EXPECT_THAT(gains, ElementsAreArray({2.0f}));
  for (int ch = 0; ch < 4; ++ch) {
    std::vector<float> expected = ChannelValues(full, ch);
    for (float& g : expected) g /= 2.0f;
    EXPECT_EQ(ChannelValues(residual, ch), expected);
  }
}

TEST(FactorizeLsc, GainsBelowOneGiveUnitBlocks) {
  // The largest gain is 0.3 + 0.02 * (4 + 6 + 3) = 0.56, so the block gains are held at 1 and the
  // residual is the input itself. The stale 9 in the gains must be replaced, not appended to: 5 x
  // 7 nodes give 2 * 3 = 6 blocks.
  const LscTables full =
      MakeTables(5, 7, [](int c, int r, int ch) { return 0.3f + 0.02f * static_cast<float>(c + r + ch); });
  LscTables residual;
  std::vector<float> gains = {9.0f};
  ASSERT_TRUE(FactorizeLsc(full, residual, gains).ok());
  EXPECT_EQ(gains.size(), 6u);
  EXPECT_THAT(gains, Each(1.0f));
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(ChannelValues(residual, ch), ChannelValues(full, ch));
}

// The property to keep for arbitrary gains: one multiplier per node, shared by the four channels
// and not below 1, times the residual gives the input back. It is recovered from R as full /
// residual and then tried on Gr, Gb and B. The fixed seed makes a failure repeatable.
TEST(FactorizeLsc, FullIsResidualTimesACommonSmoothGrid) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> gain(0.5f, 4.0f);
  for (auto [w, h] : {std::pair{33, 25}, std::pair{3, 5}, std::pair{7, 3}, std::pair{9, 9}, std::pair{5, 11}}) {
    SCOPED_TRACE(::testing::Message() << w << " x " << h);
    const LscTables full = MakeTables(w, h, [&](int, int, int) { return gain(rng); });
    LscTables residual;
    std::vector<float> gains;
    ASSERT_TRUE(FactorizeLsc(full, residual, gains).ok());
    ASSERT_EQ(gains.size(), static_cast<size_t>((w - 1) / 2 * ((h - 1) / 2)));
    ASSERT_EQ(residual.width(), w);
    const std::vector<float> r0 = ChannelValues(residual, 0), f0 = ChannelValues(full, 0);
    for (int k = 0; k < w * h; ++k) {
      const float m = f0[k] / r0[k];
      EXPECT_GE(m, 1.0f - 1e-6f) << k;
      for (int ch = 1; ch < 4; ++ch) {
        EXPECT_NEAR(ChannelValues(residual, ch)[k] * m, ChannelValues(full, ch)[k], 1e-5f * ChannelValues(full, ch)[k])
            << k;
      }
    }
    // Block centres carry the block gains.
    const int hw = (w - 1) / 2;
    // Block b has block column b % hw and block row b / hw, and its centre node is twice that plus
    // one in each direction. For 9 x 9 nodes hw is 4, so block 5 is at (1, 1) and its centre is
    // node (3, 3), index 3 * 9 + 3 = 30.
    for (size_t b = 0; b < gains.size(); ++b) {
      const int node = (2 * static_cast<int>(b / hw) + 1) * w + 2 * static_cast<int>(b % hw) + 1;
      EXPECT_NEAR(f0[node] / r0[node], gains[b], 1e-5f * gains[b]);
    }
  }
}

TEST(FactorizeLsc, ATableOf33By25Has192BlockGains) {
  LscTables residual;
  std::vector<float> gains;
  ASSERT_TRUE(FactorizeLsc(Constant(33, 25, 1.5f), residual, gains).ok());
  EXPECT_EQ(gains.size(), 192u);
  EXPECT_THAT(gains, Each(1.5f));
  EXPECT_THAT(ChannelValues(residual, 2), Each(1.0f));
}

TEST(FactorizeLsc, ResidualMayBeTheInput) {
  LscTables t = MakeTables(5, 5, [](int c, int r, int) { return 1.0f + static_cast<float>(c * r); });
  LscTables separate;
  std::vector<float> gains, gains2;
  // The separate result is computed first, because the second call overwrites its own input. Equal
  // results show that no gain is read back after it was overwritten.
  ASSERT_TRUE(FactorizeLsc(t, separate, gains).ok());
  ASSERT_TRUE(FactorizeLsc(t, t, gains2).ok());
  EXPECT_EQ(gains, gains2);
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(ChannelValues(t, ch), ChannelValues(separate, ch));
}

TEST(FactorizeLsc, RefusesTablesItCannotFactorise) {
  LscTables short_lists = Constant(5, 5, 1.0f);
  short_lists.mutable_lsc_grid_gain_gb()->RemoveLast();
  struct Case {
    LscTables full;
    std::string message;
  };
  // Parity is tested before the minimum size: 0 is even and gets the first message, while 1 x 1
  // and 3 x 1 reach the size test. So do -1 and -3, whose remainder by 2 is -1 in C++ and not 0.
  // The last table claims 25 nodes but has 24 gains in Gb, so indexing by its dimensions would run
  // past the list.
  const std::vector<Case> cases = {
      {Constant(4, 5, 1.0f), "full_lsc dimensions must be odd."},
      {Constant(5, 4, 1.0f), "full_lsc dimensions must be odd."},
      {Constant(0, 0, 1.0f), "full_lsc dimensions must be odd."},
      {Constant(1, 1, 1.0f), "full_lsc dimensions must be at least 3 x 3."},
      {Constant(3, 1, 1.0f), "full_lsc dimensions must be at least 3 x 3."},
      {[] { LscTables t; t.set_width(-1); t.set_height(-3); return t; }(),
       "full_lsc dimensions must be at least 3 x 3."},
      {short_lists, "full_lsc gain lists are shorter than width x height."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.full.ShortDebugString().substr(0, 40));
    LscTables residual = Constant(1, 1, 7.0f);
    std::vector<float> gains = {7.0f};
    EXPECT_EQ(FactorizeLsc(c.full, residual, gains), InvalidArgumentError(c.message));
    EXPECT_THAT(gains, ElementsAreArray({7.0f}));
    EXPECT_EQ(residual.width(), 1);
  }
}

// ---- LscDownsample2x ----

float Index(int c, int r, int ch) { return static_cast<float>(1000 * ch + 100 * r + c); }

// An odd size n keeps nodes 0, 2 up to n - 1, which is (n + 1) / 2 of them, so 33 becomes 17 and
// the last node stays on the edge. Output node (3, 5) is input node (6, 10), for Gr 1000 + 1000 +
// 6 = 2006.
TEST(LscDownsample2x, KeepsEvenNodesCornersIncluded) {
  const LscTables in = MakeTables(33, 25, Index);
  LscTables out;
  ASSERT_TRUE(LscDownsample2x(in, &out).ok());
  EXPECT_EQ(out.width(), 17);
  EXPECT_EQ(out.height(), 13);
  for (int ch = 0; ch < 4; ++ch) {
    const std::vector<float> o = ChannelValues(out, ch);
    ASSERT_EQ(o.size(), 17u * 13u);
    EXPECT_EQ(o[0], Index(0, 0, ch));
    EXPECT_EQ(o[16], Index(32, 0, ch));
    EXPECT_EQ(o[12 * 17 + 16], Index(32, 24, ch));
    EXPECT_EQ(o[5 * 17 + 3], Index(6, 10, ch));
  }
}

TEST(LscDownsample2x, OutputMayBeTheInputOrAlreadySized) {
  LscTables t = MakeTables(5, 3, Index);
  ASSERT_TRUE(LscDownsample2x(t, &t).ok());
  EXPECT_EQ(t.width(), 3);
  EXPECT_THAT(ChannelValues(t, 1), ElementsAreArray({Index(0, 0, 1), Index(2, 0, 1), Index(4, 0, 1), Index(0, 2, 1),
                                                     Index(2, 2, 1), Index(4, 2, 1)}));
  LscTables sized = Constant(3, 2, 9.0f);
  ASSERT_TRUE(LscDownsample2x(MakeTables(5, 3, Index), &sized).ok());
  EXPECT_EQ(ChannelValues(sized, 1), ChannelValues(t, 1));
}

TEST(LscDownsample2x, RefusesBadInputAndOutput) {
  LscTables short_lists = Constant(5, 3, 1.0f);
  short_lists.mutable_lsc_grid_gain_r()->RemoveLast();
  LscTables wrong_lists = Constant(3, 2, 1.0f);
  wrong_lists.mutable_lsc_grid_gain_b()->RemoveLast();
  struct Case {
    LscTables in;
    LscTables out;
    std::string message;
  };
  // An empty output is sized by the call, so the first five cases fail on the input alone. The
  // last output has the right 3 x 2 dimensions but 5 gains in B instead of 6, too few to be filled
  // by index.
  const std::vector<Case> cases = {
      {Constant(32, 25, 1.0f), {}, "Input Lsc dimensions must be odd."},
      {Constant(33, 24, 1.0f), {}, "Input Lsc dimensions must be odd."},
      {Constant(0, 25, 1.0f), {}, "Input Lsc dimensions must be odd."},
      {[] { LscTables t = Constant(1, 1, 1.0f); t.set_width(-1); return t; }(), {}, "Input Lsc dimensions must be odd."},
      {short_lists, {}, "Input gain lists are shorter than width x height."},
      {Constant(5, 3, 1.0f), wrong_lists, "out has the halved dimensions but gain lists of another length."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    LscTables out = c.out;
    EXPECT_EQ(LscDownsample2x(c.in, &out), InvalidArgumentError(c.message));
  }
  EXPECT_EQ(LscDownsample2x(Constant(3, 3, 1.0f), nullptr), InvalidArgumentError("out is nullptr."));
}

// ---- LscCropAndResize ----

// A gain linear in image coordinates, different per channel.
float Ramp(float x, float y, int ch) { return 1.0f + 0.001f * x + 0.002f * y + 0.5f * static_cast<float>(ch); }

// Node c stands at c * image_w / (w - 1), so the outer nodes lie on the image edges: 17 columns
// over 4000 pixels are 250 apart. Both w and h must be at least 2, or the division is by zero.
LscTables RampGrid(int w, int h, int image_w, int image_h) {
  return MakeTables(w, h, [&](int c, int r, int ch) {
    return Ramp(static_cast<float>(c) * image_w / (w - 1), static_cast<float>(r) * image_h / (h - 1), ch);
  });
}

// The surplus R entry tells a copy from a resample, which would build lists of 4 * 3 = 12. The
// size arguments are height first, then width. LscCrop takes the size from its input, so it copies
// here too and R keeps 13 entries.
TEST(LscCropAndResize, WholeImageOfTheSameSizeCopies) {
  LscTables in = MakeTables(4, 3, Index);
  in.add_lsc_grid_gain_r(5.0f);  // copied as it is
  LscTables out;
  ASSERT_TRUE(LscCropAndResize(WholeImage(400, 300), 3, 4, in, &out).ok());
  EXPECT_EQ(out.SerializeAsString(), in.SerializeAsString());
  ASSERT_TRUE(LscCrop(WholeImage(400, 300), in, &in).ok());
  EXPECT_EQ(ChannelValues(in, 0).size(), 13u);
}

// Bilinear interpolation reproduces a linear function, so the expected gain follows from the
// position alone. For the crop from 500 to 3500 with 33 output columns the step is 93.75; column 1
// lies at 593.75, between input columns 2 (500) and 3 (750) with weight 0.375.
TEST(LscCropAndResize, ReproducesALinearRampAtEveryNode) {
  struct Case {
    GenericRect<int> crop;
    int in_w, in_h, out_w, out_h;
  };
  const int iw = 4000, ih = 3000;
  // The one-pixel crops place the output nodes well inside one input interval. The crop at (3999,
  // 2999) ends exactly on the last input node, where no neighbour to the right or below may be
  // read.
  const Case cases[] = {
      {GenericRect<int>::FromLtrb(0, 0, iw, ih), 17, 13, 33, 25},
      {GenericRect<int>::FromLtrb(500, 300, 3500, 2800), 17, 13, 33, 25},
      {GenericRect<int>::FromLtrb(1000, 750, 3000, 2250), 33, 25, 33, 25},
      {GenericRect<int>::FromLtrb(0, 0, 1, 1), 2, 2, 3, 3},
      {GenericRect<int>::FromLtrb(3999, 2999, 4000, 3000), 5, 4, 2, 2},
      {GenericRect<int>::FromLtrb(10, 20, 3990, 2970), 33, 25, 17, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.crop << " " << c.in_w << "x" << c.in_h << " -> " << c.out_w << "x" << c.out_h);
    const LscTables in = RampGrid(c.in_w, c.in_h, iw, ih);
    LscTables out;
    ASSERT_TRUE(LscCropAndResize(GenericRoi<int>({iw, ih}, c.crop), c.out_h, c.out_w, in, &out).ok());
    ASSERT_EQ(out.width(), c.out_w);
    ASSERT_EQ(out.height(), c.out_h);
    for (int ch = 0; ch < 4; ++ch) {
      const std::vector<float> o = ChannelValues(out, ch);
      ASSERT_EQ(o.size(), static_cast<size_t>(c.out_w * c.out_h));
      for (int i = 0; i < c.out_h; ++i) {
        for (int j = 0; j < c.out_w; ++j) {
          const float x = c.crop.left() + static_cast<float>(j) * c.crop.width() / (c.out_w - 1);
          const float y = c.crop.top() + static_cast<float>(i) * c.crop.height() / (c.out_h - 1);
          EXPECT_NEAR(o[i * c.out_w + j], Ramp(x, y, ch), 2e-4f) << j << "," << i;
        }
      }
    }
  }
}

// Twice as many intervals over the same image leave the corners in place: output index 32 is input
// index 16. The gain is not linear, so nodes in between are not compared.
TEST(LscCropAndResize, FinerGridOverTheWholeImageKeepsTheCorners) {
  const LscTables in =
      MakeTables(17, 13, [](int c, int r, int ch) { return 1.0f + std::sin(0.3f * c) + 0.1f * r * r + ch; });
  LscTables out;
  ASSERT_TRUE(LscCropAndResize(WholeImage(1600, 1200), 25, 33, in, &out).ok());
  for (int ch = 0; ch < 4; ++ch) {
    const std::vector<float> i = ChannelValues(in, ch), o = ChannelValues(out, ch);
    EXPECT_EQ(o[0], i[0]);
    EXPECT_NEAR(o[32], i[16], 1e-5f);
    EXPECT_NEAR(o[24 * 33], i[12 * 17], 1e-4f);
    EXPECT_NEAR(o[24 * 33 + 32], i[12 * 17 + 16], 1e-4f);
  }
}

TEST(LscCropAndResize, OneColumnSitsAtTheLeftEdge) {
  const LscTables in = RampGrid(5, 5, 1000, 1000);
  LscTables out;
  // One column leaves no interval to divide the crop width by, so it is placed at the crop's left
  // edge, x = 250. Entry 4 is the last of five rows, y = 1000, and the gain is 1 + 0.25 + 2 =
  // 3.25.
  ASSERT_TRUE(LscCropAndResize(GenericRoi<int>({1000, 1000}, GenericRect<int>::FromLtrb(250, 0, 750, 1000)), 5, 1, in,
                               &out).ok());
  EXPECT_NEAR(ChannelValues(out, 0)[4], Ramp(250, 1000, 0), 1e-5f);
}

TEST(LscCropAndResize, OutputMayBeTheInput) {
  const GenericRoi<int> roi({800, 600}, GenericRect<int>::FromLtrb(100, 50, 700, 550));
  LscTables t = RampGrid(9, 7, 800, 600);
  LscTables separate;
  // LscCrop keeps the input's grid, hence height 7 and width 9 here. This call comes first because
  // the next one overwrites t.
  ASSERT_TRUE(LscCropAndResize(roi, 7, 9, t, &separate).ok());
  ASSERT_TRUE(LscCrop(roi, t, &t).ok());
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(ChannelValues(t, ch), ChannelValues(separate, ch));
}

TEST(LscCropAndResize, RefusesWhatItCannotResample) {
  const GenericRoi<int> whole = WholeImage(100, 100);
  const GenericRoi<int> no_width({100, 100}, GenericRect<int>::FromLtrb(10, 10, 10, 50));
  const GenericRoi<int> no_height({100, 100}, GenericRect<int>::FromLtrb(10, 10, 50, 10));
  LscTables short_lists = Constant(3, 3, 1.0f);
  short_lists.mutable_lsc_grid_gain_gr()->RemoveLast();
  struct Case {
    const GenericRoi<int>* roi;
    int height, width;
    LscTables in;
    std::string message;
  };
  // In the first case both the input width and the crop are bad, and the input is the one
  // reported, which fixes the order of the tests. 65536 * 65536 is 2^32 and wraps to 0 in 32 bits,
  // so the node count has to be judged without wrapping.
  const std::vector<Case> cases = {
      {&no_width, 25, 33, Constant(0, 3, 1.0f), "Input width or height <= 0."},
      {&whole, 25, 33, Constant(3, -1, 1.0f), "Input width or height <= 0."},
      {&no_width, 25, 33, Constant(3, 3, 1.0f), "Crop margins are wrong."},
      {&no_height, 25, 33, Constant(3, 3, 1.0f), "Crop margins are wrong."},
      {&whole, 25, -1, Constant(3, 3, 1.0f), "Output width or height < 0."},
      {&whole, -25, 33, Constant(3, 3, 1.0f), "Output width or height < 0."},
      {&whole, 25, 33, Constant(1, 3, 1.0f), "Input width and height must be at least 2 to resample."},
      {&whole, 25, 33, Constant(3, 1, 1.0f), "Input width and height must be at least 2 to resample."},
      {&whole, 25, 33, short_lists, "Input gain lists are shorter than width x height."},
      {&whole, 65536, 65536, Constant(3, 3, 1.0f), "Output grid is too large."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    LscTables out = Constant(1, 1, 7.0f);
    EXPECT_EQ(LscCropAndResize(*c.roi, c.height, c.width, c.in, &out), InvalidArgumentError(c.message));
    EXPECT_EQ(out.width(), 1);
  }
  EXPECT_EQ(LscCropAndResize(whole, 3, 3, Constant(3, 3, 1.0f), nullptr), InvalidArgumentError("output is nullptr."));
  // A one-node input over the whole image at its own size is a plain copy.
  LscTables out;
  EXPECT_TRUE(LscCropAndResize(whole, 1, 1, Constant(1, 1, 2.0f), &out).ok());
  EXPECT_THAT(ChannelValues(out, 3), ElementsAreArray({2.0f}));
}

}  // namespace
}  // namespace cadmo
