// Local-contrast sharpening, the Bayer noise filter and the edge detector.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "ispture/translators/sharp_nfltr_edgedet_translators.h"
#include "ispture/translators/testing/translator_checks.h"
#include "ispture/v9_shared/bvq/protos/edgedet_param.pb.h"
#include "ispture/v9_shared/bvq/protos/nfltr_param.pb.h"
#include "ispture/v9_shared/bvq/protos/sharp_param.pb.h"
#include "ispture/v9_shared/bvq/protos/skind_param.pb.h"

namespace cadmo {
namespace {

using cadmo_registers::bvq::itp::EdgedetMagnitudeControlValue;
using kestcam::brindlecove::EdgedetTuning;
using kestcam::brindlecove::NfltrTuning;
using kestcam::brindlecove::SharpTuning;
using translators::testing::kPattern;
using translators::testing::MakeBlock;
using translators::testing::PatternFilled;
using translators::testing::ScopeOpensAndCloses;
using translators::testing::UnnamedBitsKept;

// Serves the noise filter and the edge detector as well as sharpening, as the three message types
// share these setters. Both parts are marked present but left empty, which is enough for a block
// to translate.
template <typename T>
T SharpMessage() {
  T t;
  t.set_enable(true);
  t.mutable_static_param();
  t.mutable_dynamic_param();
  return t;
}

// What the power field holds when the power adds nothing. Its low byte is zero, so the codes added
// in the table, 64 and 126, do not disturb the bits above.
constexpr uint32_t kLcPowerConstant = 0x3E100;
constexpr std::array<float, 4> kSharpUnitGains = {1.0f, 1.0f, 1.0f, 1.0f};

// Each case sets at most one parameter, and the others must show their codes for an unset value.
// An unset suppression is 0 and so reads 255 in the power and threshold cases.
TEST(SharpFields, SuppressionPowerThresholdAndPixelOrder) {
  using P = kestcam::brindlecove::SharpDynamicParam;
  struct Case {
    std::string name;
    std::function<void(P&)> set;
    kestcam::BayerPattern pattern;
    uint64_t power, threshold, suppression, pixel_order;
  };
  // Suppression fits 255 - 510 x s: 0.453 gives 23.97, stored as 24, and 1.0 gives -255, stored in
  // nine bits as 512 - 255 = 257. A power of 2.0 stops at 126 and a negative one adds 0. A
  // threshold of 0.00293 on a full scale of 1023 is 2.997, so 3. The pixel orders are GRBG 0, RGGB
  // 1 and BGGR 2, unlike the sensor gamma register, where BGGR is 3.
  const Case cases[] = {
      {"suppression 0", [](P&) {}, kestcam::RGGB, kLcPowerConstant, 0, 255, 1},
      {"suppression 0.5", [](P& d) { d.set_lc_suppression(0.5f); }, kestcam::GRBG, kLcPowerConstant, 0, 0, 0},
      {"suppression 1", [](P& d) { d.set_lc_suppression(1.0f); }, kestcam::BGGR, kLcPowerConstant, 0, 257, 2},
      {"suppression 0.453", [](P& d) { d.set_lc_suppression(0.453f); }, kestcam::RGGB, kLcPowerConstant, 0, 24, 1},
      {"power 2.0", [](P& d) { d.set_lc_power(2.0f); }, kestcam::RGGB, kLcPowerConstant + 126, 0, 255, 1},
      {"power 0.5", [](P& d) { d.set_lc_power(0.5f); }, kestcam::RGGB, kLcPowerConstant + 64, 0, 255, 1},
      {"power negative", [](P& d) { d.set_lc_power(-1.0f); }, kestcam::RGGB, kLcPowerConstant, 0, 255, 1},
      {"threshold", [](P& d) { d.set_lc_threshold(0.00293f); }, kestcam::RGGB, kLcPowerConstant, 3, 255, 1},
      {"threshold high", [](P& d) { d.set_lc_threshold(2.0f); }, kestcam::RGGB, kLcPowerConstant, 1023, 255, 1},
  };
  using O = SharpItpOutput;
  for (const Case& c : cases) {
    // A new message for each case keeps a parameter set by one case out of the next.
    SharpTuning m = SharpMessage<SharpTuning>();
    c.set(*m.mutable_dynamic_param());
    auto block = MakeBlock(m);
    auto out = PatternFilled<O>();
    Status s;
    ASSERT_TRUE(ScopeOpensAndCloses("TranslateSharpB0", [&] { s = TranslateSharpB0(*block, c.pattern, out); }));
    ASSERT_TRUE(s.ok()) << c.name << ": " << s.message();
    EXPECT_EQ(out.Get(O::kLcPower), c.power) << c.name;
    EXPECT_EQ(out.Get(O::kLcThreshold), c.threshold) << c.name;
    EXPECT_EQ(out.Get(O::kLcSuppression), c.suppression) << c.name;
    EXPECT_EQ(out.Get(O::kPixelOrder), c.pixel_order) << c.name;
    // The two parts of word 3 checked here are written with the same values whatever the
    // parameters are.
    EXPECT_EQ(out.Get(O::kWord3Constant), 128u) << c.name;
    EXPECT_EQ(out.Get(O::kWord3Zero), 0u) << c.name;
    EXPECT_EQ(out.Get(O::kBypass), 0u) << c.name;
    // kLowPower has no expected value in the table; it is named because the translator may write
    // it.
    EXPECT_TRUE(UnnamedBitsKept(out, {O::kBypass, O::kLowPower, O::kLcPower, O::kLcThreshold, O::kWord3Constant,
                                      O::kLcSuppression, O::kWord3Zero, O::kPixelOrder}))
        << c.name;
  }
}

// An inverse gain is 32 / gain, rounded and cut to six bits by wrapping, not by limiting. The two
// middle gains are averaged first to give the single green value.
TEST(NfltrFields, InverseWhiteBalanceGainsWrapInSixBits) {
  struct Case {
    std::array<float, 4> gains;
    uint64_t first, green, last;
  };
  // In the second case 32 / 0.4 = 80 wraps to 80 - 64 = 16, the greens average 0.6 and give 53.3,
  // so 53, and 32 / 0.33 = 96.97 rounds to 97 and wraps to 33. In the third case 0.9 and 1.1
  // average 1.0, which gives 32.
  const Case cases[] = {
      {{1.5f, 1.0f, 1.0f, 2.0f}, 21, 32, 16},
      {{0.4f, 0.5f, 0.7f, 0.33f}, 16, 53, 33},
      {{1.0f, 0.9f, 1.1f, 32.0f}, 32, 32, 1},
  };
  using O = NfltrItpOutput;
  for (const Case& c : cases) {
    NfltrTuning m = SharpMessage<NfltrTuning>();
    // Disabling the filter sets bypass, but the gains and the pixel order must still be written.
    m.set_enable(false);
    auto block = MakeBlock(m);
    auto out = PatternFilled<O>();
    Status s;
    // The input holds a bare pointer to the gains, so the array has to outlive the call; here it
    // belongs to the case table.
    ASSERT_TRUE(ScopeOpensAndCloses("TranslateNfltr",
                                    [&] { s = TranslateNfltr(*block, NfltrInput{kestcam::GBRG, c.gains.data()}, out); }));
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(out.Get(O::kInverseGainFirst), c.first) << c.gains[0];
    EXPECT_EQ(out.Get(O::kInverseGainGreen), c.green) << c.gains[1];
    EXPECT_EQ(out.Get(O::kInverseGainLast), c.last) << c.gains[3];
    EXPECT_EQ(out.Get(O::kBypass), 1u);
    EXPECT_EQ(out.Get(O::kPixelOrder), 3u);
    EXPECT_TRUE(UnnamedBitsKept(
        out, {O::kBypass, O::kInverseGainFirst, O::kInverseGainGreen, O::kInverseGainLast, O::kPixelOrder}));
  }
}

// Bypass and low power each occupy bit 0 of their own word, so the expected words are the pattern
// with that one bit set.
TEST(EdgedetFields, SwitchAndLowPower) {
  EdgedetTuning m = SharpMessage<EdgedetTuning>();
  m.set_enable(false);
  m.mutable_static_param()->set_enable_low_power(true);
  auto block = MakeBlock(m);
  auto out = PatternFilled<EdgedetItpOutput>();
  Status s;
  ASSERT_TRUE(ScopeOpensAndCloses("TranslateEdgedet", [&] { s = TranslateEdgedet(*block, out); }));
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(out.words[0], kPattern | 1u);
  EXPECT_EQ(out.words[1], kPattern | 1u);
}

// The three blocks' shared checks, in order, with the record left untouched.
TEST(SmallBlockFailures, ChecksInOrderAndNothingWritten) {
  using Run = std::function<Status(const TuningBlock&)>;
  const std::array<float, 4> gains = kSharpUnitGains;
  // The records stand outside the table because its lambdas capture them by reference: the run
  // lambda and the untouched check of one row must look at the same record.
  auto sharp = PatternFilled<SharpItpOutput>();
  auto nfltr = PatternFilled<NfltrItpOutput>();
  auto edgedet = PatternFilled<EdgedetItpOutput>();
  // Hides the three different message and record types behind plain functions, so that one loop
  // can put each translator through the same checks.
  struct Translator {
    std::string scope;
    Run run;
    std::function<bool()> untouched;
    std::function<std::unique_ptr<TuningBlock>(bool dynamic, bool stat)> block;
  };
  // Returns a builder that holds its own copy of the message, since the temporary passed in is
  // gone by the time the builder runs. Each call copies it again, so parts cleared for one block
  // are still there for the next.
  const auto blocks = [](auto message) {
    return [message](bool dynamic, bool stat) -> std::unique_ptr<TuningBlock> {
      auto m = message;
      if (!dynamic) m.clear_dynamic_param();
      if (!stat) m.clear_static_param();
      return MakeBlock(m);
    };
  };
  const Translator translators[] = {
      {"TranslateSharpB0", [&](const TuningBlock& b) { return TranslateSharpB0(b, kestcam::RGGB, sharp); },
       [&] { return bool(UnnamedBitsKept(sharp, {})); }, blocks(SharpMessage<SharpTuning>())},
      {"TranslateNfltr", [&](const TuningBlock& b) { return TranslateNfltr(b, {kestcam::RGGB, gains.data()}, nfltr); },
       [&] { return bool(UnnamedBitsKept(nfltr, {})); }, blocks(SharpMessage<NfltrTuning>())},
      {"TranslateEdgedet", [&](const TuningBlock& b) { return TranslateEdgedet(b, edgedet); },
       [&] { return bool(UnnamedBitsKept(edgedet, {})); }, blocks(SharpMessage<EdgedetTuning>())},
  };
  // None of the three translators takes this message type, so one block serves as the foreign
  // block for each row.
  auto other = MakeBlock(kestcam::brindlecove::SkindTuning());
  for (const Translator& t : translators) {
    struct Case {
      const TuningBlock* block;
      std::string message;
    };
    // Both parts are missing here, yet the error must name the dynamic one: this pins that it is
    // checked before the static part.
    auto no_dynamic = t.block(false, false);
    auto no_static = t.block(true, false);
    const Case cases[] = {{other.get(), "Invalid TuningBlock!"},
                          {no_dynamic.get(), "Tuning data doesn't have region info."},
                          {no_static.get(), "Tuning data doesn't have static info."}};
    // The failing blocks have to run before the good one at the end of the loop, because a
    // successful run writes the record and the untouched check would no longer hold.
    for (const Case& c : cases) {
      Status s;
      ASSERT_TRUE(ScopeOpensAndCloses(t.scope, [&] { s = t.run(*c.block); })) << t.scope;
      EXPECT_EQ(s.code(), StatusCode::kInvalidArgument) << t.scope;
      EXPECT_EQ(s.message(), c.message) << t.scope;
      EXPECT_TRUE(t.untouched()) << t.scope << ": " << c.message;
    }
    // The empty dynamic part is present: the block translates.
    EXPECT_TRUE(t.run(*t.block(true, true)).ok()) << t.scope;
  }

  // A frame without white-balance gains is refused instead of read.
  auto block = MakeBlock(SharpMessage<NfltrTuning>());
  // The good run in the loop has written this record, so it needs a fresh pattern before it can be
  // checked as untouched.
  nfltr = PatternFilled<NfltrItpOutput>();
  Status s = TranslateNfltr(*block, NfltrInput{kestcam::RGGB, nullptr}, nfltr);
  EXPECT_EQ(s.code(), StatusCode::kInvalidArgument);
  EXPECT_EQ(s.message(), "White-balance gains are missing.");
  EXPECT_TRUE(UnnamedBitsKept(nfltr, {}));
}

TEST(SmallBlockDefaults, SharpNfltrAndEdgedet) {
  auto sharp = PatternFilled<SharpItpOutput>();
  auto sharp_fixed = PatternFilled<SharpItpFixedOutput>();
  Status s;
  ASSERT_TRUE(ScopeOpensAndCloses("GetDefaultSharpB0", [&] { s = GetDefaultSharpB0(sharp, sharp_fixed); }));
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(sharp.Get(SharpItpOutput::kPixelOrder), 1u);
  // The codes 3 and 24 are the ones the table above expects for a threshold of 0.00293 and a
  // suppression of 0.453.
  EXPECT_EQ(sharp.Get(SharpItpOutput::kLcThreshold), 3u);
  EXPECT_EQ(sharp.Get(SharpItpOutput::kLcSuppression), 24u);
  EXPECT_EQ(sharp.Get(SharpItpOutput::kLcPower), kLcPowerConstant);
  EXPECT_EQ(sharp.Get(SharpItpOutput::kBypass), 0u);
  EXPECT_EQ(sharp_fixed.words[0], 0x04081000u);
  EXPECT_EQ(sharp_fixed.words[6] & 0xFFFF, 1048u);
  // The low 25 bits are written, and the top seven keep the pattern.
  EXPECT_EQ(sharp_fixed.words[8], (kPattern & 0xFE000000u) | 0x800004u);
  EXPECT_EQ(sharp_fixed.words[5], kPattern | 1u);

  auto nfltr = PatternFilled<NfltrItpOutput>();
  auto nfltr_fixed = PatternFilled<NfltrItpFixedOutput>();
  ASSERT_TRUE(ScopeOpensAndCloses("GetDefaultNfltr", [&] { s = GetDefaultNfltr(nfltr, nfltr_fixed); }));
  ASSERT_TRUE(s.ok());
  // Read back through 32 / gain, 30 stands for a first gain of about 1.07, 32 for a green gain of
  // 1.0 and 18 for a last gain of about 1.78.
  EXPECT_EQ(nfltr.Get(NfltrItpOutput::kInverseGainFirst), 30u);
  EXPECT_EQ(nfltr.Get(NfltrItpOutput::kInverseGainGreen), 32u);
  EXPECT_EQ(nfltr.Get(NfltrItpOutput::kInverseGainLast), 18u);
  EXPECT_EQ(nfltr.Get(NfltrItpOutput::kPixelOrder), 1u);
  EXPECT_EQ(nfltr.words[0], kPattern & ~1u);
  EXPECT_EQ(nfltr_fixed.words[0], (kPattern & ~0xFFu) | 63u);
  // The mask clears two five-bit groups, at bits 0 to 4 and 16 to 20, and keeps the bits around
  // them.
  EXPECT_EQ(nfltr_fixed.words[3], kPattern & ~0x1F001Fu);
  EXPECT_EQ(nfltr_fixed.words[7], kPattern & ~0x7FFu);

  // A null register is refused before the record is touched.
  auto edgedet = PatternFilled<EdgedetItpOutput>();
  ASSERT_TRUE(ScopeOpensAndCloses("GetDefaultEdgedet", [&] { s = GetDefaultEdgedet(edgedet, nullptr); }));
  EXPECT_EQ(s.code(), StatusCode::kInvalidArgument);
  EXPECT_EQ(s.message(), "Output is null pointer!");
  EXPECT_TRUE(UnnamedBitsKept(edgedet, {}));
  auto reg = PatternFilled<EdgedetMagnitudeControlValue>();
  ASSERT_TRUE(GetDefaultEdgedet(edgedet, &reg).ok());
  EXPECT_EQ(edgedet.words[0], kPattern & ~1u);
  EXPECT_EQ(edgedet.words[1], kPattern & ~1u);
  // Three bits are written: 0 and 9 are set and 8 is cleared. The other bits keep the pattern.
  EXPECT_EQ(reg.words[0], (kPattern & ~0x301u) | 0x201u);
}

}  // namespace
}  // namespace cadmo
