// The align, merge, motion-vector-filter and second-align stages of temporal
// noise reduction.
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "testing/systest/child.h"
#include "ispture/translators/fixed_fields.h"
#include "ispture/translators/gtnr_geometry.h"
#include "ispture/translators/gtnr_online_translator.h"
#include "ispture/translators/testing/fixed_record_checks.h"
#include "ispture/translators/testing/translator_checks.h"
#include "ispture/v9_shared/bvq/protos/blc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/gtnr_param.pb.h"

namespace cadmo {
namespace {

using kestcam::brindlecove::GtnrTuning;
using translators::testing::MakeBlock;
using translators::testing::PatternFilled;
using translators::testing::ScopeOpensAndCloses;
using A = GtnrAlignOutput;
using M = GtnrMergeOutput;

// A parse failure is recorded with EXPECT and the text is printed, but the function still returns
// whatever was parsed, so the calling test runs on and may report follow-up failures.
GtnrTuning ParseAlignMergeTuning(const std::string& text) {
  GtnrTuning t;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &t)) << text;
  return t;
}

// Most tests start from this text and then change one part of it. Some values lie outside the
// record's range on purpose: the thresholds 70 and -2 must come out as 63 and 0. The luma levels
// alternate so that a swapped or inverted flag shows.
const std::string kTuning =
    "enable: true static_param { num_pyramid_levels: 5 enable_luma_levels: [true, false, true, false, true] "
    "enable_mvlpf: true } dynamic_param { min_curr_weights: [0.4, 0.4, 0.5, 0.5, 0.5] noise_factors: [1, 0.5, 0.5, "
    "0.25, 0.25] motion_sigmoid_theta: 0.1 motion_sigmoid_slope_denominator: 0.5 motion_penalty_strength: 0.5 "
    "mvlpf_strength: 1.5 mvlpf_diff_thresholds: [4, 70, -2] }";

// Fixes the frame at 4032 x 3024 with a crop that covers it, so the output size alone decides the
// downscaling ratio: 2016 x 1512 gives 2 and 1008 x 756 gives 4. Without a frame count the tuned
// values apply unramped.
GtnrAlignInput Align(GenericSize<int> out, std::optional<int> frames = std::nullopt) {
  return {{4032, 3024}, GenericRect<int>::FromLtrb(0, 0, 4032, 3024), out, frames};
}

// Checks the align input size at three ratios. In these cases the expected width equals the output
// width shifted left by k: 2016 << 0 = 2016, 1008 << 1 = 2016 and 2016 << 1 = 4032.
TEST(GtnrAlign, SizeLevelsAndTheThresholdScaledToTheFrame) {
  auto block = MakeBlock(ParseAlignMergeTuning(kTuning));
  auto out = PatternFilled<A>();
  ASSERT_TRUE(TranslateGtnr(*block, Align({2016, 1512}), out).ok());  // ratio 2 on 5 levels: k = 0
  EXPECT_EQ(out.Get(A::kAlignInputWidth), 2016u);
  auto k1 = PatternFilled<A>();
  GtnrAlignInput in = Align({1008, 756});  // ratio 4: k = 1
  ASSERT_TRUE(TranslateGtnr(*block, in, k1).ok());
  EXPECT_EQ(k1.Get(A::kAlignInputWidth), 2016u);
  in = {{4032, 3024}, GenericRect<int>::FromLtrb(0, 0, 8064, 6048), {2016, 1512}, std::nullopt};
  // The crop is now 8064 wide on an output of 2016, so the ratio is 4 again. The record still
  // holds 2016 from the call before, so reading 4032 proves that this call wrote the field.
  ASSERT_TRUE(TranslateGtnr(*block, in, k1).ok());
  EXPECT_EQ(k1.Get(A::kAlignInputWidth), 4032u);
  EXPECT_EQ(k1.Get(A::kAlignInputHeight), 3024u);
  EXPECT_EQ(k1.Get(A::kAlignLevelShift), 3u);
  EXPECT_EQ(k1.Get(A::kAlignPyramidLevels), 5u);
  // With 5 levels the top one is reduced by 2 four times, and 2^4 = 16.
  EXPECT_EQ(k1.Get(A::kTopLevelScale), 16u);
  // The smaller of the two axis scales wins: 2.1 * 26 = 54.6 rounds to 55, while 2.8 * 26 = 72.8
  // would give 73.
  EXPECT_EQ(k1.Get(A::kMotionSigmoidTheta), 55u);  // min(round(2.1 * 26), round(2.8 * 26))
  EXPECT_EQ(k1.Get(A::kBypass), 0u);
  EXPECT_EQ(k1.Get(A::kInpaintingDisable), 1u);
}

// At frame 0 the record holds the starting values, and at frame 5 the tuned ones. The tuned slope
// and penalty of 0.5 match half of the starting 15 and 255, rounded up to 8 and 128. The thetas
// are 10 * 2.1 = 21 and 26 * 2.1 = 54.6, rounded to 55. A missing frame count behaves like a
// finished ramp. The frames in between are not pinned here.
TEST(GtnrAlign, BrightnessConvergenceRampsTowardsTheTunedValues) {
  auto block = MakeBlock(ParseAlignMergeTuning(kTuning));
  struct Case {
    std::optional<int> frames;
    uint64_t slope, penalty, theta;
  };
  // 4032 x 3024 frame: theta scaled by 2.1.
  for (const Case& c : std::vector<Case>{{0, 15, 255, 21}, {5, 8, 128, 55}, {std::nullopt, 8, 128, 55}}) {
    A out;
    ASSERT_TRUE(TranslateGtnr(*block, Align({4032, 3024}, c.frames), out).ok());
    EXPECT_EQ(out.Get(A::kMotionSigmoidSlope), c.slope);
    EXPECT_EQ(out.Get(A::kMotionPenaltyStrength), c.penalty);
    EXPECT_EQ(out.Get(A::kMotionSigmoidTheta), c.theta);
  }
}

// The first depth is the one the messages call itp out or input, the second is the merge output.
// The size limits how many pyramid levels the merge can use, so the default of 4032 x 3024 keeps
// all 5.
GtnrMergeInput Merge(int in_depth, int out_depth, GenericSize<int> gp = {4032, 3024}) {
  return {in_depth, out_depth, gp, std::nullopt};
}

// Revision B0 writes the zero-motion sensitivity before the align step checks
// the message's parts, so a refused block has already set it.
TEST(GtnrAlign, B0WritesTheZeroMotionSensitivityBeforeItsChecks) {
  GtnrTuning t = ParseAlignMergeTuning(kTuning);
  t.mutable_dynamic_param()->set_zero_motion_vector_sensitivity(0.5f);
  // Removing the static part is what makes the call fail, while the dynamic part with the
  // sensitivity stays in place to be written first.
  t.clear_static_param();
  auto out = PatternFilled<A>();
  EXPECT_EQ(TranslateGtnrB0(*MakeBlock(t), Align({2016, 1512}), out).message(),
            "Tuning data doesn't have static info.");
  // The sensitivity of 0.5 is stored as 32 even though the call returned an error.
  EXPECT_EQ(out.Get(A::kZeroMvSensitivity), 32u);
  // The bypass bit is compared with a freshly filled record, which shows that the failed call
  // stopped before writing it.
  EXPECT_EQ(out.Get(A::kBypass), translators::testing::PatternFilled<A>().Get(A::kBypass));
}

// TranslateGtnr accepts only equal depths, while TranslateGtnrB0 may take 10 bits in and write 8.
// Both accept just 8 and 10 as depths.
TEST(GtnrMerge, BitDepthsByRevision) {
  auto block = MakeBlock(ParseAlignMergeTuning(kTuning));
  M out;
  Status a0 = TranslateGtnr(*block, Merge(10, 8), out);
  EXPECT_EQ(a0.message(), "Gtnr merge out bit depth is 8 and input bit depth is 10 but in A0, these should be matched.");
  auto b0 = PatternFilled<M>();
  ASSERT_TRUE(TranslateGtnrB0(*block, Merge(10, 8), b0).ok());
  // The two depths go to separate flags, so 10 in and 8 out sets the itp flag and clears both
  // merge output flags. The pattern fill makes sure the zeros were really written.
  EXPECT_EQ(b0.Get(M::kItpOut10Bit), 1u);
  EXPECT_EQ(b0.Get(M::kMergeOut10Bit), 0u);
  EXPECT_EQ(b0.Get(M::kMergeOut10BitFull), 0u);
  // Equal depths get past the matching check, so this reaches the range check. Both depths are
  // wrong here and the message names the itp one, which is therefore tested first.
  EXPECT_EQ(TranslateGtnr(*block, Merge(12, 12), out).message(),
            "Gtnr itp out bit depth is 12, but it should be either 8 or 10.");
  EXPECT_EQ(TranslateGtnrB0(*block, Merge(8, 9), out).message(),
            "Gtnr merge out bit depth is 9, but it should be either 8 or 10.");
}

// Covers three things that the merge derives from tuning and frame size: the disable flag of each
// luma level, the alignment error shift, and the required length of the per-level lists.
TEST(GtnrMerge, LumaLevelsAlignmentShiftAndListChecks) {
  struct Levels {
    GenericSize<int> gp;
    // The flags are the inverse of enable_luma_levels, so true, false, true, false, true becomes
    // 0, 1, 0, 1, 0. A 1920 x 1080 frame carries only 4 levels, so level 4 is disabled although
    // the tuning enables it. At 260 x 132 only 2 levels remain and the flags from level 2 up are
    // left unwritten.
    std::vector<uint64_t> disabled;  // levels 0 to 4; 9 = kept from the pattern
  };
  for (const Levels& c : std::vector<Levels>{{{4032, 3024}, {0, 1, 0, 1, 0}},
                                             {{1920, 1080}, {0, 1, 0, 1, 1}},
                                             {{640, 480}, {0, 1, 0, 1, 1}},
                                             {{260, 132}, {0, 1, 9, 9, 9}}}) {
    auto out = PatternFilled<M>();
    ASSERT_TRUE(TranslateGtnr(*MakeBlock(ParseAlignMergeTuning(kTuning)), Merge(10, 10, c.gp), out).ok()) << c.gp;
    for (int level = 0; level < 5; ++level) {
      // The marker 9 is replaced by what the fill pattern holds in that field, so an untouched
      // flag is checked as strictly as a written one.
      const uint64_t want = c.disabled[level] == 9 ? PatternFilled<M>().Get(M::LumaLevelDisable(level)) : c.disabled[level];
      EXPECT_EQ(out.Get(M::LumaLevelDisable(level)), want) << c.gp << " level " << level;
    }
  }
  // The expected codes follow 6 - 4 * shift: 0.5 gives 4 and 1 gives 2. A shift of -1 would give
  // 10, but it is held at the code for 0, which is 6.
  for (auto [shift, want] : std::vector<std::pair<float, uint64_t>>{{0, 6}, {1, 2}, {0.5f, 4}, {-1, 6}}) {
    GtnrTuning t = ParseAlignMergeTuning(kTuning);
    t.mutable_dynamic_param()->set_alignment_error_shift(shift);
    M out;
    ASSERT_TRUE(TranslateGtnr(*MakeBlock(t), Merge(8, 8), out).ok());
    EXPECT_EQ(out.Get(M::kAlignmentErrorShift), want) << shift;
  }
  // Each of these tunings breaks exactly one list, so the message must name that list and the
  // number of entries left in it. An empty list is refused in the same way as a short one.
  GtnrTuning few = ParseAlignMergeTuning(kTuning);
  few.mutable_dynamic_param()->mutable_min_curr_weights()->Truncate(3);
  GtnrTuning no_factors = ParseAlignMergeTuning(kTuning);
  no_factors.mutable_dynamic_param()->clear_noise_factors();
  GtnrTuning few_levels = ParseAlignMergeTuning(kTuning);
  few_levels.mutable_static_param()->mutable_enable_luma_levels()->Truncate(4);
  const std::vector<std::pair<GtnrTuning, std::string>> bad = {
      {few, "GTNR tuning parameter 'min_curr_weights' has wrong size value: 3"},
      {no_factors, "GTNR tuning parameter 'noise_factors' has wrong size value: 0"},
      {few_levels, "GTNR tuning parameter 'enable_luma_levels' has wrong size value: 4"}};
  for (const auto& [tuning, message] : bad) {
    M out;
    const Status s = TranslateGtnr(*MakeBlock(tuning), Merge(8, 8), out);
    EXPECT_EQ(s.code(), StatusCode::kInvalidArgument);
    EXPECT_EQ(s.message(), message);
  }
  M out;
  // A 100 x 100 frame limits the 5 tuned levels to 1, and the merge needs at least 2. The tuning
  // itself is valid, so the frame size alone causes the refusal.
  EXPECT_EQ(TranslateGtnr(*MakeBlock(ParseAlignMergeTuning(kTuning)), Merge(8, 8, {100, 100}), out).message(),
            "Gtnr number of pyramid level is 1, but it should not be less than 2");
}

// A level count anywhere up to the int32 limit translates, frame after frame, as
// the most levels the frame can carry: the same records as with 5 levels for a
// 4032 x 3024 frame, and each call returns at once. Run in a child, so that a
// search counting down from 2^31 (seconds a call) ends at the deadline as a
// failure instead of holding the test.
TEST(GtnrMerge, LevelCountsUpToTheInt32LimitTranslateAsTheFrameAllows) {
  // Runs both merge revisions and the second align for one level count and packs everything
  // comparable into a tuple. The success flag is part of it, so a refused call also differs from
  // the baseline. Both merge records start from the same pattern, which makes bits that nobody
  // writes compare equal.
  const auto records = [](int levels) {
    GtnrTuning t = ParseAlignMergeTuning(kTuning);
    t.mutable_static_param()->set_num_pyramid_levels(levels);
    auto block = MakeBlock(t);
    auto merge = PatternFilled<M>();
    auto merge_b0 = PatternFilled<M>();
    Tarn60AlignOutput second;
    const bool ok = TranslateGtnr(*block, Merge(10, 10), merge).ok() &&
                    TranslateGtnrB0(*block, Merge(10, 10), merge_b0).ok() &&
                    TranslateGtnr(*block, Tarn60AlignInput{{4032, 3024}, {2016, 1512}}, second).ok();
    return std::make_tuple(ok, merge.words, merge_b0.words, second.alignHeight);
  };
  // The baseline is computed and checked before the child starts. Without the check, counts that
  // all fail in the same way could match a failed baseline.
  const auto five = records(5);
  ASSERT_TRUE(std::get<0>(five));
  const systest::ChildResult child = systest::RunInChild(
      [&] {
        // Thirty rounds of seven counts make 210 calls of records, so even a small delay per call
        // adds up towards the deadline.
        for (int frame = 0; frame < 30; ++frame) {
          for (int levels : {INT32_MAX, INT32_MAX - 1, 1 << 30, 1 << 20, 25, 24, 6}) {
            // The exit code tells where it failed: 10 to 39 is the round in which a record
            // differed, and 2, 3 and 4 belong to the direct limit checks below.
            if (records(levels) != five) return 10 + frame;
          }
        }
        // The widest frame an int describes carries 24 levels; one pixel less
        // on a side keeps it at 24 too, for any count above.
        if (LimitPyramidLevels({INT32_MAX, INT32_MAX}, INT32_MAX) != 24) return 2;
        // A frame needs at least 65 << n by 33 << n to carry n levels. With n = 24 that is
        // 1090519040 x 553648128, which still fits an int, while 65 << 25 would not. The next
        // check halves both sides and must lose exactly one level.
        if (LimitPyramidLevels({65 << 24, 33 << 24}, INT32_MAX) != 24) return 3;
        if (LimitPyramidLevels({65 << 23, 33 << 23}, INT32_MAX) != 23) return 4;
        return 0;
      },
      {.deadline = std::chrono::seconds(120)});
  EXPECT_TRUE(child.ok()) << child.Describe();
}

// Covers the motion vector filter, both enabled and disabled, then the second align, and last the
// refusals for missing or foreign tuning data.
TEST(GtnrMvlpfAndSecondAlign, ParametersWithinTheLimits) {
  GtnrMvlpfOutput mv;
  ASSERT_TRUE(TranslateGtnr(*MakeBlock(ParseAlignMergeTuning(kTuning)), mv).ok());
  EXPECT_EQ(mv.strength, 16);
  // The first threshold, 4, passes unchanged, 70 is cut to 63 and -2 is raised to 0.
  EXPECT_EQ(mv.diffThresholds, (std::array<int32_t, 3>{4, 63, 0}));
  GtnrTuning off = ParseAlignMergeTuning(kTuning);
  off.mutable_static_param()->set_enable_mvlpf(false);
  // The list now has a single entry, which an enabled filter would refuse. The call must still
  // succeed, because a disabled filter does not look at the list.
  off.mutable_dynamic_param()->mutable_mvlpf_diff_thresholds()->Truncate(1);
  // Starts with the filter enabled and with recognisable values, so the checks below can show that
  // only the enable flag is cleared and that strength and thresholds stay as they were.
  GtnrMvlpfOutput kept{1, 7, {1, 2, 3}, 0};
  ASSERT_TRUE(TranslateGtnr(*MakeBlock(off), kept).ok());
  EXPECT_EQ(kept.enable, 0);
  EXPECT_EQ(kept.strength, 7);
  EXPECT_EQ(kept.diffThresholds, (std::array<int32_t, 3>{1, 2, 3}));
  GtnrTuning two = ParseAlignMergeTuning(kTuning);
  // The filter is still enabled here, so a list of two entries is an error, unlike in the disabled
  // case above.
  two.mutable_dynamic_param()->mutable_mvlpf_diff_thresholds()->Truncate(2);
  EXPECT_EQ(TranslateGtnr(*MakeBlock(two), mv).message(),
            "GTNR tuning parameter 'mvlpf_diff_thresholds' has wrong size value: 2");
  Tarn60AlignOutput second;
  ASSERT_TRUE(
      TranslateGtnr(*MakeBlock(ParseAlignMergeTuning(kTuning)), Tarn60AlignInput{{4032, 3024}, {2016, 1512}}, second)
          .ok());
  EXPECT_EQ(second.alignHeight, 1496);
  GtnrTuning no_dynamic = ParseAlignMergeTuning(kTuning);
  no_dynamic.clear_dynamic_param();
  EXPECT_EQ(TranslateGtnr(*MakeBlock(no_dynamic), mv).message(), "GTNR tuning data doesn't have dynamic info.");
  // A block that holds another kind of tuning has to be refused by its type, before any GTNR field
  // is read.
  auto blc = MakeBlock(kestcam::brindlecove::BlcTuning());
  EXPECT_EQ(TranslateGtnr(*blc, mv).message(),
            "Tuning block passed to TranslateGtnr is does not contain GTNR data!");
  A a;
  // The align step words this error without the GTNR prefix that the filter uses above. The tests
  // compare whole messages, so the two texts must be kept apart.
  EXPECT_EQ(TranslateGtnr(*MakeBlock(no_dynamic), Align({2016, 1512}), a).message(),
            "Tuning data doesn't have dynamic info.");
  // The early return for a foreign block must close the trace scope too.
  EXPECT_TRUE(ScopeOpensAndCloses("TranslateGtnrB0", [&] { (void)TranslateGtnrB0(*blc, Align({2016, 1512}), a); }));
}

// A short check of selected default values. The three variants share the align record and differ
// in the fixed record's word 5, whose low and high fields carry the same number.
TEST(GtnrAlignMerge, Defaults) {
  for (auto [fn, word5] : std::vector<std::pair<Status (*)(A&, GtnrAlignFixedOutput&), uint64_t>>{
           {&GetDefaultGtnr, 127}, {&GetDefaultGtnrB0, 0}, {&GetDefaultGtnrPro, 255}}) {
    auto out = PatternFilled<A>();
    auto fixed = PatternFilled<GtnrAlignFixedOutput>();
    ASSERT_TRUE(fn(out, fixed).ok());
    // The mask keeps bits 0 to 8, the part of word 5 that the field table below lists as {5, 0, 8,
    // 129}.
    EXPECT_EQ(out.words[5] & 0x1FF, 129u);
    EXPECT_EQ(out.Get(A::kMatchingErrorWeighting), 0x602Bu);
    // Word 9 must still hold the fill pattern, because the defaults leave it alone.
    EXPECT_EQ(out.words[9], translators::testing::kPattern);
    EXPECT_EQ(fixed.Get(GtnrAlignFixedOutput::kWord5Low), word5);
    EXPECT_EQ(fixed.Get(GtnrAlignFixedOutput::kWord5High), word5);
  }
  M merge;
  GtnrMergeFixedOutput fixed;
  ASSERT_TRUE(GetDefaultGtnr(merge, fixed).ok());
  EXPECT_EQ(merge.Get(M::MinCurrWeight(0)), 410u);
  EXPECT_EQ(merge.Get(M::kAlignmentErrorMultiplier), 819u);
  EXPECT_EQ(fixed.words[0], 0x08342211u);
}

using translators::FixedField;
using translators::testing::FixedRecordMatches;
using translators::testing::UnnamedBitsKept;

// Each table row gives the word, the lowest bit, the highest bit and the expected value. For
// example {1, 16, 28, 3024} says that bits 16 to 28 of word 1 hold 3024.
TEST(GtnrAlignMerge, DefaultsFieldByField) {
  // Word 9 of the align output is not written.
  const FixedField align_output[] = {
      {0, 0, 0, 0},  {1, 0, 12, 4032}, {1, 16, 28, 3024}, {2, 0, 2, 5},      {3, 0, 2, 2},   {4, 0, 7, 8},
      {5, 0, 8, 129}, {6, 0, 0, 0},    {7, 0, 15, 0x602B}, {8, 0, 3, 2},     {10, 0, 7, 255}, {11, 0, 6, 16},
  };
  // Inside this test the local type hides the helper function Align, so the helper cannot be
  // called here by its plain name.
  struct Align {
    std::string name;
    Status (*fn)(A&, GtnrAlignFixedOutput&);
    uint32_t word5;
  };
  for (const Align& c : std::vector<Align>{
           {"GetDefaultGtnr", &GetDefaultGtnr, 127}, {"GetDefaultGtnrB0", &GetDefaultGtnrB0, 0},
           {"GetDefaultGtnrPro", &GetDefaultGtnrPro, 255}}) {
    // Built inside the loop because the two word 5 rows depend on the variant.
    const FixedField align_fixed[] = {
        {0, 0, 4, 16},   {0, 8, 12, 16},  {0, 16, 20, 12}, {0, 24, 28, 12}, {1, 0, 3, 2},
        {2, 0, 2, 3},    {2, 8, 10, 4},   {2, 16, 18, 4},  {2, 24, 26, 4},  {3, 0, 2, 6},
        {3, 8, 10, 6},   {3, 16, 18, 6},  {3, 24, 26, 3},  {4, 0, 15, 0x7333},
        {5, 0, 7, c.word5}, {5, 16, 23, c.word5}, {6, 0, 0, 1}, {7, 0, 3, 1},
    };
    auto out = PatternFilled<A>();
    auto fixed = PatternFilled<GtnrAlignFixedOutput>();
    // A failing ASSERT inside the lambda leaves only the lambda, so the table checks after it
    // still run and report for the same variant.
    EXPECT_TRUE(ScopeOpensAndCloses(c.name, [&] { ASSERT_TRUE(c.fn(out, fixed).ok()); })) << c.name;
    EXPECT_TRUE(FixedRecordMatches(out, align_output)) << c.name;
    EXPECT_TRUE(FixedRecordMatches(fixed, align_fixed)) << c.name;
  }
  const FixedField merge_output[] = {
      {0, 0, 0, 0},      {0, 4, 4, 0},     {0, 8, 8, 0},      {0, 16, 16, 0},   {0, 20, 20, 0},   {0, 24, 24, 0},
      {0, 28, 28, 0},    {0, 31, 31, 0},   {1, 0, 0, 1},      {1, 4, 4, 1},     {1, 8, 8, 1},     {2, 0, 3, 5},
      {3, 0, 9, 410},    {3, 16, 25, 410}, {4, 0, 9, 512},    {4, 16, 25, 512}, {5, 0, 9, 512},   {5, 16, 25, 512},
      {6, 0, 7, 128},    {6, 8, 15, 64},   {6, 16, 23, 64},   {6, 24, 31, 32},  {7, 0, 7, 32},    {7, 8, 15, 32},
      {8, 0, 1, 0},      {8, 16, 16, 0},   {9, 0, 15, 0x0400}, {9, 16, 23, 64}, {10, 0, 2, 6},    {10, 16, 25, 819},
      {11, 0, 1, 3},     {12, 0, 0, 0},    {12, 4, 4, 0},
  };
  // The first word is written byte by byte: 17, 34, 52 and 8 are 0x11, 0x22, 0x34 and 0x08, which
  // together give 0x08342211, the value the shorter defaults test expects.
  const FixedField merge_fixed[] = {{0, 0, 31, 17u | 34u << 8 | 52u << 16 | 8u << 24},
                                    {1, 0, 31, 0x80808080u},
                                    {2, 0, 31, 0x80808080u}};
  auto merge = PatternFilled<M>();
  auto fixed = PatternFilled<GtnrMergeFixedOutput>();
  // The recorder has to exist before the call, or an opened scope would go unnoticed.
  cadmo::testing::TraceRecorder traces;
  ASSERT_TRUE(GetDefaultGtnr(merge, fixed).ok());
  EXPECT_TRUE(traces.Events().empty());  // the merge defaults open no scope
  EXPECT_TRUE(FixedRecordMatches(merge, merge_output));
  EXPECT_TRUE(FixedRecordMatches(fixed, merge_fixed));
}

// Lists the fields that the align translator may change, for use with UnnamedBitsKept. A
// translator that starts writing another field needs it added here. Only revision B0 writes the
// zero-motion sensitivity.
std::vector<cadmo_registers::BitField> AlignFields(bool b0) {
  std::vector<cadmo_registers::BitField> f = {
      A::kBypass,          A::kAlignInputWidth,         A::kAlignInputHeight,  A::kAlignPyramidLevels,
      A::kAlignLevelShift, A::kValidGradientIntensity, A::kZeroMvCheckEnable, A::kInpaintingDisable,
      A::kMatchingErrorWeighting, A::kMotionSigmoidSlope, A::kMotionSigmoidTheta, A::kMotionPenaltyStrength,
      A::kTopLevelScale};
  if (b0) f.push_back(A::kZeroMvSensitivity);
  return f;
}

std::vector<cadmo_registers::BitField> MergeFields() {
  std::vector<cadmo_registers::BitField> f = {
      M::kBypass,       M::kBypass1,           M::kBypass2,          M::kItpOut10Bit,     M::kMergeOut10Bit,
      M::kMergeOut10BitFull, M::kMergePyramidLevels, M::kWord8Low,   M::kWord8Bit16,      M::kWord9Constant,
      M::kCMiddle,      M::kAlignmentErrorShift, M::kAlignmentErrorMultiplier, M::kMergeLevelCode,
      M::kLargeTileHeight, M::kLargeTileHeight1};
  for (int n = 0; n < 5; ++n) f.push_back(M::LumaLevelDisable(n));
  // The record has six weight and noise slots, one more than the five entries in the tuning lists,
  // so the sixth pair has to be named as well.
  for (int n = 0; n < 6; ++n) f.insert(f.end(), {M::MinCurrWeight(n), M::NoiseFactor(n)});
  return f;
}

// Runs each translator once with success and then through its error returns. The scope must close
// on every path tried, and after a success bits outside the named fields must be unchanged.
TEST(GtnrAlignMerge, TranslatorsKeepUnnamedBitsAndCloseTheirScopes) {
  auto block = MakeBlock(ParseAlignMergeTuning(kTuning));
  auto blc = MakeBlock(kestcam::brindlecove::BlcTuning());
  GtnrTuning no_static = ParseAlignMergeTuning(kTuning);
  no_static.clear_static_param();
  auto partial = MakeBlock(no_static);
  using AlignFn = Status (*)(const TuningBlock&, const GtnrAlignInput&, A&);
  using MergeFn = Status (*)(const TuningBlock&, const GtnrMergeInput&, M&);
  for (auto [name, fn, b0] : std::vector<std::tuple<std::string, AlignFn, bool>>{
           {"TranslateGtnr", &TranslateGtnr, false}, {"TranslateGtnrB0", &TranslateGtnrB0, true}}) {
    auto out = PatternFilled<A>();
    // The init capture fn = fn is needed because a structured binding cannot be captured by a
    // plain [&] before C++20.
    EXPECT_TRUE(ScopeOpensAndCloses(name, [&, fn = fn] { ASSERT_TRUE(fn(*block, Align({2016, 1512}), out).ok()); }));
    EXPECT_TRUE(UnnamedBitsKept(out, AlignFields(b0))) << name;
    EXPECT_TRUE(ScopeOpensAndCloses(name, [&, fn = fn] { EXPECT_FALSE(fn(*partial, Align({2016, 1512}), out).ok()); }));
    // An output of 4032 x 1512 gives a width ratio of 1 and a height ratio of 2, so the call fails
    // on geometry, later than the missing static part in the line before.
    EXPECT_TRUE(ScopeOpensAndCloses(name, [&, fn = fn] { EXPECT_FALSE(fn(*block, Align({4032, 1512}), out).ok()); }));
  }
  // TranslateGtnr is overloaded, and the function pointer type MergeFn is what selects the merge
  // version here.
  for (auto [name, fn] : std::vector<std::pair<std::string, MergeFn>>{{"TranslateGtnr", &TranslateGtnr},
                                                                      {"TranslateGtnrB0", &TranslateGtnrB0}}) {
    auto out = PatternFilled<M>();
    EXPECT_TRUE(ScopeOpensAndCloses(name, [&, fn = fn] { ASSERT_TRUE(fn(*block, Merge(10, 10), out).ok()); }));
    EXPECT_TRUE(UnnamedBitsKept(out, MergeFields())) << name;
    EXPECT_TRUE(ScopeOpensAndCloses(name, [&, fn = fn] { EXPECT_FALSE(fn(*blc, Merge(10, 10), out).ok()); }));
    EXPECT_TRUE(ScopeOpensAndCloses(name, [&, fn = fn] { EXPECT_FALSE(fn(*partial, Merge(10, 10), out).ok()); }));
  }
  GtnrMvlpfOutput mv;
  Tarn60AlignOutput second;
  EXPECT_TRUE(ScopeOpensAndCloses("TranslateGtnr", [&] { ASSERT_TRUE(TranslateGtnr(*block, mv).ok()); }));
  EXPECT_TRUE(ScopeOpensAndCloses("TranslateGtnr", [&] { EXPECT_FALSE(TranslateGtnr(*partial, mv).ok()); }));
  const Tarn60AlignInput tarn60{{4032, 3024}, {2016, 1512}};
  EXPECT_TRUE(ScopeOpensAndCloses("TranslateGtnr", [&] { ASSERT_TRUE(TranslateGtnr(*block, tarn60, second).ok()); }));
  EXPECT_TRUE(ScopeOpensAndCloses("TranslateGtnr",
                                  [&] { EXPECT_FALSE(TranslateGtnr(*block, Tarn60AlignInput{{100, 100}, {}}, second).ok()); }));
}

}  // namespace
}  // namespace cadmo
